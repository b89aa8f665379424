// The database table writer: Paradox tables read back by pxlib and by the
// import's Paradox reader, dBase and FoxPro tables by dbfread, ASCII tables
// by Python's csv module; every value, nulls, whole memos and blob bytes,
// the table's own numbering, rows added to existing tables, and failed runs
// that leave no table behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "export/writers/ExportToBDE.h"
#include "tablefiles/ParadoxTableWriter.h"
#include "tablefiles/TableFileErrors.h"
#include "platform/db/Fields.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "tests/db/TestDataSet.h"
#include "tests/export/number_locales.h"
#include "tests/export/run_tool.h"
#include "tests/export/dbf_read_back.h"
#include "tests/export/paradox_read_back.h"
#include "tests/support/exception_message.h"
#include "tests/support/build_path.h"

using namespace SME;

namespace bde_writer_test {

namespace fs = std::filesystem;

namespace {

const String kLongMemo = String(5000, u'm') + u" konec Ž";

std::vector<Byte> BlobBytes(size_t size) {
  std::vector<Byte> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<Byte>(i * 7 % 256);
  return bytes;
}

// Every kind of field; row 2 is null but for ID and SMALL (zero is not
// null), row 3 has a memo and a blob short enough for their records.
void Fill(TTestDataSet& ds) {
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.FieldDefs().Add(u"NAME", ftString, 20);
  ds.FieldDefs().Add(u"PRICE", ftFloat);
  ds.FieldDefs().Add(u"BORN", ftDate);
  ds.FieldDefs().Add(u"OK", ftBoolean);
  ds.FieldDefs().Add(u"AT", ftTime);
  ds.FieldDefs().Add(u"STAMP", ftDateTime);
  ds.FieldDefs().Add(u"BIG", ftLargeint);
  ds.FieldDefs().Add(u"NOTE", ftMemo);
  ds.FieldDefs().Add(u"PIC", ftBlob);
  ds.FieldDefs().Add(u"WIDE", ftWideString, 10);
  ds.FieldDefs().Add(u"SMALL", ftSmallint);
  ds.Open();
  ds.Append();
  ds.FieldByName(u"ID")->SetAsInteger(1);
  ds.FieldByName(u"NAME")->SetAsString(u"Žiga \"x\", 'y'");
  ds.FieldByName(u"PRICE")->SetAsFloat(-12.25);
  ds.FieldByName(u"BORN")->SetAsDateTime(EncodeDate(2024, 2, 29));
  ds.FieldByName(u"OK")->SetAsBoolean(true);
  ds.FieldByName(u"AT")->SetAsDateTime(EncodeTime(13, 45, 30, 0));
  ds.FieldByName(u"STAMP")->SetAsDateTime(EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 0));
  ds.FieldByName(u"BIG")->SetAsLargeInt(1099511627776LL);
  ds.FieldByName(u"NOTE")->SetAsString(kLongMemo);
  ds.FieldByName(u"PIC")->SetAsBytes(BlobBytes(300));
  ds.FieldByName(u"WIDE")->SetAsString(u"ŠČ");
  ds.FieldByName(u"SMALL")->SetAsInteger(-5);
  ds.Post();
  ds.Append();
  ds.FieldByName(u"ID")->SetAsInteger(2);
  ds.FieldByName(u"SMALL")->SetAsInteger(0);
  ds.Post();
  ds.Append();
  ds.FieldByName(u"ID")->SetAsInteger(3);
  ds.FieldByName(u"NAME")->SetAsString(u"C");
  ds.FieldByName(u"NOTE")->SetAsString(u"tiny");
  ds.FieldByName(u"PIC")->SetAsBytes(BlobBytes(3));
  ds.Post();
  ds.First();
}

class BdeWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = FreshFolder("bde_writer");
    FormatSettings.DecimalSeparator = u',';
    Fill(Data);
  }
  void TearDown() override { fs::remove_all(Dir); }

  // The rows of data, else those of Data.
  void Run(TRODirezaToBDE& writer, const fs::path& file, TTableType type, TTestDataSet* data = nullptr) {
    writer.SetDataSet(data != nullptr ? data : &Data);
    writer.ColumnSource = csDataSet;
    writer.AnimatedStatus = false;
    writer.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
    writer.SetBDETableType(type);
    writer.FileName = Utf8ToString(file.string());
    writer.Execute();
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path Dir;
  TTestDataSet Data;
};

std::string Ansi(const char16_t* text) { return StringToAnsi(text); }

std::string FileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(BdeWriterTest, ParadoxTableReadsBackWithOurReaderEveryValueNullMemoAndBlob) {
  TRODirezaToBDE writer;
  Run(writer, Dir / "people.db", ttParadox);
  EXPECT_EQ(writer.Statistic.Result, erCompleted);
  EXPECT_EQ(writer.Statistic.TotalCount, 3);
  EXPECT_EQ(Files(), (std::vector<std::string>{"people.db", "people.mb"}));

  const TParadoxReadBack table = ReadParadoxBack((Dir / "people.db").string());
  EXPECT_EQ(table.TableName, "people");
  EXPECT_EQ(table.Fields, (std::vector<std::string>{"ID:LongInt", "NAME:Char", "PRICE:Number", "BORN:Date",
                                                    "OK:Logical", "AT:Time", "STAMP:TimeStamp", "BIG:Number",
                                                    "NOTE:MEMO", "PIC:BLOB", "WIDE:Char", "SMALL:ShortInt"}));
  ASSERT_EQ(table.Cells.size(), 3u);
  const std::vector<std::string> row1 = {"1", "Žiga \"x\", 'y'", "-12.25", "2024-02-29", "T", "13:45:30",
                                         "1999-12-31 23:59:58"};
  for (size_t c = 0; c < row1.size(); ++c) EXPECT_EQ(table.Cells[0][c], row1[c]) << c;
  EXPECT_EQ(table.Exact[0][7], "1099511627776");
  EXPECT_EQ(table.Cells[0][8], StringToUtf8(kLongMemo));
  const std::vector<Byte> blob = BlobBytes(300);
  // The reader hands blob bytes on as text of the ANSI code page.
  EXPECT_EQ(table.Exact[0][9], StringToAnsi(AnsiToString(std::string(blob.begin(), blob.end()))));
  EXPECT_EQ(table.Cells[0][10], "ŠČ");
  EXPECT_EQ(table.Cells[0][11], "-5");
  for (size_t c = 1; c < 11; ++c) EXPECT_EQ(table.Cells[1][c], "") << c;
  EXPECT_EQ(table.Cells[1][11], "0");
  EXPECT_EQ(table.Cells[2][8], "tiny");
  EXPECT_EQ(table.Exact[2][9], std::string("\x00\x07\x0e", 3));
}

#ifdef READ_PARADOX
TEST_F(BdeWriterTest, PxlibReadsTheParadoxTable) {
  TRODirezaToBDE writer;
  Run(writer, Dir / "people.db", ttParadox);
  const ToolResult read = RunTool(BesideTestExecutable(READ_PARADOX) + " '" + (Dir / "people.db").string() + "'");
  ASSERT_EQ(read.ExitCode, 0) << read.Output;
  EXPECT_EQ(read.Output, "ID:4\tNAME:1\tPRICE:6\tBORN:2\tOK:9\tAT:20\tSTAMP:21\tBIG:6\tNOTE:12\tPIC:13\tWIDE:1\tSMALL:3\n"
                         "1\t" + Ansi(u"Žiga \"x\", 'y'") + "\t-12.25\t2024-02-29\tT\t13:45:30\t1999-12-31 23:59:58\t"
                         "1.099511628e+12\t<5008>\t<300>\t" + Ansi(u"ŠČ") + "\t-5\n"
                         "2\t\t\t\t\t\t\t\t\t\t\t0\n"
                         "3\tC\t\t\t\t\t\t\t<4>\t<3>\t\t\n");
}

// A Paradox Number or Money field holds a double: a 64-bit integer past
// 2^53 or a decimal of more digits than a double shows again is written as
// its nearest double (from its digits, not through an inexact division)
// and counted in the closing text, as the other formats of doubles do;
// pxlib reads every value as that double. Under the program's formats and
// English ones.
TEST_F(BdeWriterTest, NumbersADoubleDoesNotHoldAreCountedInParadox) {
  const struct {
    Int64 L;
    const char16_t* F;  // FMTBcd
    const char16_t* B;  // BCD
  } rows[] = {{9007199254740993, u"12345678901234567890.123", u"922337203685477.5807"},
              {INT64_MAX, u"1.5", u"1234.5678"},
              {5, u"0.1", u"-922337203685.4775"},
              {-9007199254740992, u"-7", u"99999999999999.9"}};
  ForEachNumberLocale([&] {
    TTestDataSet ds;
    ds.FieldDefs().Add(u"L", ftLargeint);
    ds.FieldDefs().Add(u"F", ftFMTBcd, 3)->SetPrecision(30);
    ds.FieldDefs().Add(u"B", ftBCD, 4)->SetPrecision(19);
    ds.Open();
    std::string expected = "L:6\tF:6\tB:6\n";
    for (const auto& r : rows) {
      ds.Append();
      ds.FieldByName(u"L")->SetAsLargeInt(r.L);
      ds.FieldByName(u"F")->SetAsBCD(StrToBcd(r.F));
      ds.FieldByName(u"B")->SetAsBCD(StrToBcd(r.B));
      ds.Post();
      // The nearest double of each value, as %.17g shows it.
      char line[128];
      std::snprintf(line, sizeof line, "%.17g\t%.17g\t%.17g\n", static_cast<double>(r.L),
                    std::strtod(StringToUtf8(r.F).c_str(), nullptr), std::strtod(StringToUtf8(r.B).c_str(), nullptr));
      expected += line;
    }
    ds.First();
    TRODirezaToBDE writer;
    Run(writer, Dir / "wide.db", ttParadox, &ds);
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
    // 2^53 + 1, 2^63 - 1, the FMTBcd of 23 digits and the BCD of 19.
    EXPECT_EQ(writer.Statistic.CutNumbers, 4);
    EXPECT_NE(writer.RunNotes().Text(u"", u" ").find(u"4 numbers did not fit their field"), String::npos);
    const ToolResult read =
        RunTool(BesideTestExecutable(READ_PARADOX) + " '" + (Dir / "wide.db").string() + "' exact");
    ASSERT_EQ(read.ExitCode, 0) << read.Output;
    EXPECT_EQ(read.Output, expected);
  });
}
#endif

// Enough records for a chain of blocks, through pxlib and our reader alike.
TEST(ParadoxTableWriter, RecordsSpanAChainOfBlocks) {
  const fs::path dir = FreshFolder("paradox_blocks");
  const String file = Utf8ToString((dir / "blocks.db").string());
  {
    TSafeFileWriter out(file);
    TParadoxTableWriter table(out.Stream(), nullptr, u"blocks", {{u"No", pxfLong, 0}, {u"Text", pxfAlpha, 200}});
    for (Integer r = 0; r < 100; ++r) table.AppendRecord({Variant(r), Variant(String(u"row ") + IntToStr(r))});
    table.Finish();
    out.Commit();
  }
  const TParadoxReadBack read = ReadParadoxBack((dir / "blocks.db").string());
  ASSERT_EQ(read.Cells.size(), 100u);
  EXPECT_EQ(read.Cells[0], (std::vector<std::string>{"0", "row 0"}));
  EXPECT_EQ(read.Cells[99], (std::vector<std::string>{"99", "row 99"}));
#ifdef READ_PARADOX
  const ToolResult px = RunTool(BesideTestExecutable(READ_PARADOX) + " '" + (dir / "blocks.db").string() + "'");
  ASSERT_GE(px.Output.size(), 10u) << px.Output;
  EXPECT_EQ(px.Output.substr(px.Output.size() - 10), "99\trow 99\n");
#endif
  fs::remove_all(dir);
}

// Values the format encodes in its own way, byte for byte.
TEST(ParadoxTableWriter, EncodesNumbersBigEndianWithTheSignFlippedAndBlankAsZeros) {
  TMemoryStream stream;
  TParadoxTableWriter table(stream, nullptr, u"t",
                            {{u"S", pxfShort, 0}, {u"L", pxfLogical, 0}, {u"N", pxfNumber, 0}, {u"A", pxfAlpha, 5}});
  struct TCase {
    size_t Field;
    Variant Value;
    std::string Bytes;
  };
  const TCase cases[] = {
      {0, Variant(-5), std::string("\x7F\xFB", 2)},    {0, Variant(5), std::string("\x80\x05", 2)},
      {0, Variant::Null(), std::string("\0\0", 2)},    {1, Variant(true), "\x81"},
      {1, Variant(false), "\x80"},                     {2, Variant(-12.5), "\x3F\xD6\xFF\xFF\xFF\xFF\xFF\xFF"},
      {2, Variant(0.0), std::string("\x80\0\0\0\0\0\0\0", 8)},
      {3, Variant(u"abcdefg"), "abcde"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(StringToUtf8(VarToStr(c.Value)));
    std::string out(c.Bytes.size(), '?');
    table.EncodeField(c.Field, c.Value, out.data());
    EXPECT_EQ(out, c.Bytes);
  }
  // The Alpha text cut to its field's 5 bytes is counted.
  EXPECT_EQ(table.CutTexts(), 1);
  ExpectError<EDatabaseError>([&] { std::string out(2, 0); table.EncodeField(0, Variant(40000), out.data()); },
                              u"The value 40000 does not fit the Paradox field S.");
}

TEST_F(BdeWriterTest, DBaseAndFoxProTablesReadBackWithDbfread) {
  if (!HasPythonModule("dbfread")) GTEST_SKIP() << "python3-dbfread is not installed";
  // dbfread ends a dBase IV memo at its 0x1F terminator, which the blob's
  // 42nd byte happens to be; FoxPro memos carry their length.
  for (const auto& [type, file, memo, blobBytes] : {std::tuple{ttDBase, "people.dbf", "people.dbt", 41},
                                                    std::tuple{ttFoxPro, "fox.dbf", "fox.fpt", 300}}) {
    SCOPED_TRACE(file);
    Data.First();
    TRODirezaToBDE writer;
    Run(writer, Dir / file, type);
    EXPECT_EQ(writer.Statistic.Result, erCompleted);
    EXPECT_EQ(writer.Statistic.TotalCount, 3);
    EXPECT_TRUE(fs::exists(Dir / memo));
    // dbfread reads every memo as text: undecodable bytes are kept as
    // surrogates and turned back into the bytes they were.
    const ToolResult read = RunPython(Dir,
                                      "import sys\n"
                                      "from dbfread import DBF\n"
                                      "t = DBF(sys.argv[1], encoding='cp1250', char_decode_errors='surrogateescape')\n"
                                      "print(' '.join(t.field_names))\n"
                                      "for r in t:\n"
                                      "    pic = r['PIC'].encode('cp1250', 'surrogateescape').hex() if r['PIC'] else None\n"
                                      "    note = (len(r['NOTE']), r['NOTE'][-8:]) if r['NOTE'] else None\n"
                                      "    print(r['ID'], r['NAME'], r['PRICE'], r['BORN'], r['OK'], note, pic)\n",
                                      Dir / file);
    std::string hex;
    for (Byte b : BlobBytes(static_cast<size_t>(blobBytes))) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", b);
      hex += two;
    }
    // A dBase table has no null text (blanks); a null number is blanks too,
    // which reads as None.
    EXPECT_EQ(read.Output, "ID NAME PRICE BORN OK AT STAMP BIG NOTE PIC WIDE SMALL\n"
                           "1 Žiga \"x\", 'y' -12.25 2024-02-29 True (5008, ' konec Ž') " + hex + "\n"
                           "2  None None None None None\n"
                           "3 C None None None (4, 'tiny') 00070e\n");
  }
}

TEST_F(BdeWriterTest, AsciiTableIsDelimitedTextWithItsSchema) {
  if (!HasPythonModule("csv")) GTEST_SKIP();
  TRODirezaToBDE writer;
  Run(writer, Dir / "people.txt", ttASCII);
  EXPECT_EQ(Files(), (std::vector<std::string>{"people.sch", "people.txt"}));
  std::ifstream schema(Dir / "people.sch", std::ios::binary);
  const std::string sch{std::istreambuf_iterator<char>(schema), {}};
  EXPECT_EQ(sch.substr(0, sch.find("FIELD3")),
            "[people]\r\nFILETYPE = VARYING\r\nCHARSET = ANSIINTL\r\nDELIMITER = \"\r\nSEPARATOR = ,\r\n"
            "FIELD1 = ID,LONGINT,11,00,00\r\nFIELD2 = NAME,CHAR,20,00,11\r\n");
  const ToolResult read = RunPython(Dir,
                                    "import csv, sys\n"
                                    "for row in csv.reader(open(sys.argv[1], encoding='cp1250', newline='')):\n"
                                    "    print('|'.join(x if len(x) < 40 else str(len(x)) for x in row))\n",
                                    Dir / "people.txt");
  EXPECT_EQ(read.Output,
            "1|Žiga \"x\", 'y'|-12.25|2024-02-29|T|13:45:30|1999-12-31 23:59:58|1099511627776|5008|600|ŠČ|-5\n"
            "2|||||||||||0\n"
            "3|C|||||||tiny|00070E||\n");
}

// Numbers keep every digit: a double as the shortest decimal that reads
// back as it (15 digits lose the last ones of some, and the largest ones'
// 15 digits read past the greatest double), a single as its own shortest
// decimal, exact decimals as their digits; a currency field holds a double,
// written in plain digits as a currency is (where 100000 was "1e+05").
TEST_F(BdeWriterTest, AsciiTableNumbersReadBackAsTheyWere) {
  if (!HasPythonModule("csv")) GTEST_SKIP();
  TTestDataSet ds;
  ds.FieldDefs().Add(u"F", ftFloat);
  ds.FieldDefs().Add(u"S", ftSingle);
  ds.FieldDefs().Add(u"CU", ftCurrency);
  ds.FieldDefs().Add(u"BC", ftBCD, 4)->SetPrecision(18);
  ds.FieldDefs().Add(u"FB", ftFMTBcd, 6)->SetPrecision(30);
  ds.Open();
  const struct {
    double Float;
    float Single;
    Int64 Currency;  // ten-thousandths
    const char16_t* Fmt;
    const char* Line;  // as Python's csv module reads it
  } rows[] = {
      {0.1 + 0.2, 0.1f, 9223372036854775807LL, u"123456789012345678901234.567891",
       "0.30000000000000004|0.1|922337203685477.6|922337203685477.5807|123456789012345678901234.567891"},
      {-1.7976931348623157e308, 3.4028235e38f, -12345678901234567LL, u"-0.000001",
       "-1.7976931348623157e+308|3.4028235e+38|-1234567890123.4568|-1234567890123.4567|-0.000001"},
      {1.0 / 3, 1.0f / 3, 1, u"0", "0.3333333333333333|0.33333334|0.0001|0.0001|0"},
      {2.5, 1e5f, 1000000000, u"100000", "2.5|1e+05|100000|100000|100000"},
      {9007199254740991.0, -2.5f, 10000, u"1.5", "9007199254740991|-2.5|1|1|1.5"},
      {4.9406564584124654e-324, 1e-45f, 0, u"-7", "5e-324|1e-45|0|0|-7"},
  };
  for (const auto& row : rows) {
    ds.Append();
    ds.FieldByName(u"F")->SetAsFloat(row.Float);
    ds.FieldByName(u"S")->SetAsFloat(row.Single);
    ds.FieldByName(u"CU")->SetAsCurrency(Currency::FromScaled(row.Currency));
    ds.FieldByName(u"BC")->SetAsCurrency(Currency::FromScaled(row.Currency));
    ds.FieldByName(u"FB")->SetAsBCD(StrToBcd(row.Fmt));
    ds.Post();
  }
  ds.First();
  TRODirezaToBDE writer;
  Run(writer, Dir / "numbers.txt", ttASCII, &ds);
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
  std::string expected;
  for (const auto& row : rows) expected += std::string(row.Line) + "\n";
  EXPECT_EQ(RunPython(Dir,
                      "import csv, sys\n"
                      "for row in csv.reader(open(sys.argv[1], encoding='cp1250', newline='')):\n"
                      "    print('|'.join(row))\n",
                      Dir / "numbers.txt")
                .Output,
            expected);
}

// A dBase or FoxPro table is written by a run of the DBF writer inside this
// one: what that run could not write as it was is told at this run's end.
TEST_F(BdeWriterTest, TheDBaseRoadTellsWhatItsTableRunCounted) {
  Data.Append();
  Data.FieldByName(u"ID")->SetAsInteger(4);
  Data.FieldByName(u"WIDE")->SetAsString(u"中文 ok");
  Data.Post();
  Data.First();
  TRODirezaToBDE writer;
  Run(writer, Dir / "t.dbf", ttDBase);
  EXPECT_EQ(writer.Statistic.Result, erCompleted);
  EXPECT_EQ(writer.Statistic.ReplacedCharacters, 2);
}

// The table numbers its auto-increment records itself, whatever the source holds.
TEST(BdeWriter, AnAutoIncrementFieldIsLeftToTheTable) {
  const fs::path dir = FreshFolder("bde_autoinc");
  TTestDataSet ds;
  ds.FieldDefs().Add(u"N", ftAutoInc);
  ds.FieldDefs().Add(u"NAME", ftString, 5);
  ds.Open();
  for (const char16_t* name : {u"a", u"b"}) {
    ds.Append();
    ds.FieldByName(u"NAME")->SetAsString(name);
    ds.Post();
  }
  ds.First();
  TRODirezaToBDE writer;
  writer.SetDataSet(&ds);
  writer.ColumnSource = csDataSet;
  writer.AnimatedStatus = false;
  writer.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
  writer.OnBeforeRecord = [&](TSMECustomBaseComponent*, bool& accept) { accept = ds.FieldByName(u"NAME")->AsString() != u"a"; };
  writer.FileName = Utf8ToString((dir / "n.db").string());
  writer.Execute();
  const TParadoxReadBack table = ReadParadoxBack(StringToUtf8(writer.FileName));
  EXPECT_EQ(table.Fields, (std::vector<std::string>{"N:AutoInc", "NAME:Char"}));
  EXPECT_EQ(table.Cells, (std::vector<std::vector<std::string>>{{"1", "b"}}));
  // Records added later go on with the table's numbers.
  ds.First();
  writer.OnBeforeRecord = nullptr;
  writer.Options |= OptionBit(soMergeData);
  writer.Execute();
  EXPECT_EQ(ReadParadoxBack(StringToUtf8(writer.FileName)).Cells,
            (std::vector<std::vector<std::string>>{{"1", "b"}, {"2", "a"}, {"3", "b"}}));
  // A table whose header's count was left at 0, as some writers leave it,
  // goes on past the highest number its records hold.
  {
    std::fstream patch(dir / "n.db", std::ios::in | std::ios::out | std::ios::binary);
    patch.seekp(0x49);
    patch.write("\0\0\0\0", 4);
  }
  ds.First();
  writer.Execute();
  const std::vector<std::vector<std::string>> numbered = {{"1", "b"}, {"2", "a"}, {"3", "b"}, {"4", "a"}, {"5", "b"}};
  EXPECT_EQ(ReadParadoxBack(StringToUtf8(writer.FileName)).Cells, numbered);
#ifdef READ_PARADOX
  const ToolResult read = RunTool(BesideTestExecutable(READ_PARADOX) + " '" + (dir / "n.db").string() + "'");
  ASSERT_EQ(read.ExitCode, 0) << read.Output;
  EXPECT_EQ(read.Output, "N:22\tNAME:1\n1\tb\n2\ta\n3\tb\n4\ta\n5\tb\n");
#endif
  fs::remove_all(dir);
}

// A run that fails leaves no table, and an earlier table of the name whole;
// rows are never appended to a table the run did not make.
TEST_F(BdeWriterTest, AFailedRunLeavesNoHalfWrittenTable) {
  for (TTableType type : {ttParadox, ttASCII, ttDBase}) {
    SCOPED_TRACE(type);
    for (const char* name : {"new.db", "old.db"}) {
      fs::remove_all(Dir);
      fs::create_directories(Dir);
      if (std::string(name) == "old.db") std::ofstream(Dir / name) << "old table";
      Data.First();
      TRODirezaToBDE writer;
      Integer seen = 0;
      writer.OnBeforeRecord = [&](TSMECustomBaseComponent*, bool&) {
        if (++seen == 2) throw EDatabaseError(u"disk full");
      };
      EXPECT_EQ(ExceptionMessage<EDatabaseError>([&] { Run(writer, Dir / name, type); }), "disk full");
      EXPECT_EQ(writer.Statistic.Result, erFailed);
      if (std::string(name) == "new.db") {
        EXPECT_TRUE(Files().empty()) << Files().front();
      } else {
        // Every writer replaces the old table only when done.
        EXPECT_EQ(Files(), std::vector<std::string>{"old.db"});
        EXPECT_EQ(FileBytes(Dir / name), "old table");
      }
    }
  }
  // Rows are added to an ASCII table only by making it anew; a file that
  // is no table of its kind is not added to. Either stays as it was. The
  // reasons are the table files' own words, with no import unit started.
  const struct {
    const char* Name;
    TTableType Type;
    std::string Message;
  } refused[] = {
      {"keep.txt", ttASCII,
       "Rows cannot be added to the existing table " + (Dir / "keep.txt").string() + "; choose a new file name."},
      {"keep.db", ttParadox, "Invalid file version or file format. (keep.db: it is not a Paradox table)"},
      {"keep.dbf", ttDBase,
       "Invalid file version or file format. (keep.dbf: the file ends at byte 9, inside its header of 32 bytes)"},
      // A dBase table given to the Paradox target is named for what it is not.
      {"people.dbf", ttParadox, "Invalid file version or file format. (people.dbf: it is not a Paradox table)"},
  };
  fs::copy_file("../import/fixtures/dbf/people.dbf", Dir / "people.dbf");
  for (const auto& c : refused) {
    SCOPED_TRACE(c.Name);
    if (!fs::exists(Dir / c.Name)) std::ofstream(Dir / c.Name) << "old table";
    const std::string before = FileBytes(Dir / c.Name);
    Data.First();
    TRODirezaToBDE writer;
    writer.Options |= OptionBit(soMergeData);
    EXPECT_EQ(ExceptionMessage([&] { Run(writer, Dir / c.Name, c.Type); }), c.Message);
    EXPECT_EQ(FileBytes(Dir / c.Name), before);
    // The file is refused, not the run's data: a wizard asks for another.
    EXPECT_TRUE(writer.Statistic.NothingWritten);
  }
}

// Rows added to a dBase III table with its memo file that LibreOffice made:
// each column goes to the field of its name, one without such a field to
// the field at its place; the old records and memos stay, dbfread and our
// reader read both, and a number the field cannot hold whole is told.
TEST_F(BdeWriterTest, RowsAreAddedToAnExistingDBaseTable) {
  if (!HasPythonModule("dbfread")) GTEST_SKIP() << "python3-dbfread is not installed";
  for (const char* ext : {".dbf", ".dbt"})
    fs::copy_file(fs::path("../import/fixtures/dbf/people") += ext, fs::path(Dir / "people") += ext);
  TTestDataSet ds;
  ds.FieldDefs().Add(u"WHO", ftString, 20);
  ds.FieldDefs().Add(u"amount", ftFloat);
  ds.FieldDefs().Add(u"COUNT", ftInteger);
  ds.FieldDefs().Add(u"BORN", ftDate);
  ds.FieldDefs().Add(u"OK", ftBoolean);
  ds.FieldDefs().Add(u"NOTE", ftMemo);
  ds.Open();
  ds.Append();
  ds.FieldByName(u"WHO")->SetAsString(u"Žan");
  ds.FieldByName(u"amount")->SetAsFloat(3.14159);
  ds.FieldByName(u"COUNT")->SetAsInteger(-7);
  ds.FieldByName(u"BORN")->SetAsDateTime(EncodeDate(2024, 2, 29));
  ds.FieldByName(u"OK")->SetAsBoolean(true);
  ds.FieldByName(u"NOTE")->SetAsString(kLongMemo);
  ds.Post();
  ds.Append();
  ds.FieldByName(u"NOTE")->SetAsString(u"short");
  ds.Post();
  ds.First();
  TRODirezaToBDE writer;
  writer.SetDataSet(&ds);
  writer.ColumnSource = csDataSet;
  writer.AnimatedStatus = false;
  writer.Options = static_cast<TSMOptions>((writer.Options | OptionBit(soMergeData)) & ~OptionBit(soShowMessage));
  writer.SetBDETableType(ttDBase);
  writer.FileName = Utf8ToString((Dir / "people.dbf").string());
  writer.Execute();
  EXPECT_EQ(writer.Statistic.Result, erCompleted);
  EXPECT_EQ(writer.Statistic.CutNumbers, 1);
  EXPECT_EQ(Files(), (std::vector<std::string>{"people.dbf", "people.dbt"}));

  const ToolResult read = RunPython(Dir,
                                    "import sys\n"
                                    "from dbfread import DBF\n"
                                    "t = DBF(sys.argv[1], encoding='cp1252')\n"
                                    "print(len(t), ' '.join(t.field_names))\n"
                                    "for r in t:\n"
                                    "    note = (len(r['NOTE']), r['NOTE'][-8:]) if r['NOTE'] else None\n"
                                    "    print(r['NAME'], r['AMOUNT'], r['COUNT'], r['BORN'], r['OK'], note)\n",
                                    Dir / "people.dbf");
  EXPECT_EQ(read.Output, "6 NAME AMOUNT COUNT BORN OK NOTE\n"
                         "Anna 12.5 3 2001-02-03 True (10, 'rst memo')\n"
                         "Björn -0.75 -12 1999-12-31 False None\n"
                         " 0.0 0 None False (77, ' be sure')\n"
                         "Zoë 1234567.89 999999 1900-01-01 True None\n"
                         "Žan 3.14 -7 2024-02-29 True (5008, ' konec Ž')\n"
                         " None None None None (5, 'short')\n");
  const auto ours = ReadDbfBack((Dir / "people.dbf").string());
  ASSERT_EQ(ours.size(), 6u);
  EXPECT_EQ(ours[0][5], "first memo");
  EXPECT_EQ(ours[4][0].substr(0, 4), "Žan");
  EXPECT_EQ(ours[4][5], StringToUtf8(kLongMemo));
  EXPECT_EQ(ours[5][5], "short");

  // A column past the table's fields has nowhere to go.
  ds.FieldDefs().Clear();
  ds.Close();
  for (const char16_t* name : {u"A", u"B", u"C", u"D", u"E", u"F", u"SEVENTH"}) ds.FieldDefs().Add(name, ftString, 5);
  ds.Open();
  ds.Append();
  ds.Post();
  TRODirezaToBDE more;
  more.SetDataSet(&ds);
  more.ColumnSource = csDataSet;
  more.AnimatedStatus = false;
  more.Options = writer.Options;
  more.SetBDETableType(ttDBase);
  more.FileName = writer.FileName;
  const std::string before = FileBytes(Dir / "people.dbf");
  EXPECT_EQ(ExceptionMessage<EDatabaseError>([&] { more.Execute(); }), "Field 'SEVENTH' not found");
  EXPECT_EQ(FileBytes(Dir / "people.dbf"), before);
}

// Records added to a Paradox table, twice: three in a block of their own,
// then enough for a chain of new blocks; memos and blobs go to the end of
// its .mb file, whose stamp still fits the table. Our reader and pxlib read
// the old records and the new.
TEST_F(BdeWriterTest, RecordsAreAddedToAnExistingParadoxTable) {
  TRODirezaToBDE first;
  Run(first, Dir / "people.db", ttParadox);
  const TParadoxReadBack before = ReadParadoxBack((Dir / "people.db").string());
  for (const int extra : {0, 100}) {
    Data.Last();
    for (int i = 0; i < extra; ++i) {
      Data.Append();
      Data.FieldByName(u"ID")->SetAsInteger(4 + i);
      Data.FieldByName(u"NOTE")->SetAsString(i % 10 == 0 ? kLongMemo : u"n");
      Data.Post();
    }
    Data.First();
    TRODirezaToBDE writer;
    writer.Options |= OptionBit(soMergeData);
    Run(writer, Dir / "people.db", ttParadox);
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"people.db", "people.mb"}));
  const TParadoxReadBack after = ReadParadoxBack((Dir / "people.db").string());
  EXPECT_EQ(after.Fields, before.Fields);
  ASSERT_EQ(after.Cells.size(), 109u);
  for (size_t r = 0; r < 9; ++r) EXPECT_EQ(after.Exact[r], before.Exact[r % 3]) << r;
  for (size_t r = 9; r < 109; ++r) {
    EXPECT_EQ(after.Cells[r][0], std::to_string(r - 5)) << r;
    EXPECT_EQ(after.Cells[r][8], (r - 9) % 10 == 0 ? StringToUtf8(kLongMemo) : "n") << r;
  }
#ifdef READ_PARADOX
  const ToolResult read = RunTool(BesideTestExecutable(READ_PARADOX) + " '" + (Dir / "people.db").string() + "'");
  ASSERT_EQ(read.ExitCode, 0) << read.Output;
  const std::string rows = "1\t" + Ansi(u"Žiga \"x\", 'y'") + "\t-12.25\t2024-02-29\tT\t13:45:30\t1999-12-31 23:59:58\t"
                           "1.099511628e+12\t<5008>\t<300>\t" + Ansi(u"ŠČ") + "\t-5\n"
                           "2\t\t\t\t\t\t\t\t\t\t\t0\n"
                           "3\tC\t\t\t\t\t\t\t<4>\t<3>\t\t\n";
  std::string expected = "ID:4\tNAME:1\tPRICE:6\tBORN:2\tOK:9\tAT:20\tSTAMP:21\tBIG:6\tNOTE:12\tPIC:13\tWIDE:1\tSMALL:3\n" +
                         rows + rows + rows;
  for (int i = 0; i < 100; ++i)
    expected += std::to_string(4 + i) + "\t\t\t\t\t\t\t\t" + (i % 10 == 0 ? "<5008>" : "<1>") + "\t\t\t\n";
  EXPECT_EQ(read.Output, expected);
#endif
}

// Writes the rows of ds to a table of the kind, or adds them to it; returns
// the run's statistic.
TSMEStatistic WriteTable(TTestDataSet& ds, const fs::path& file, TTableType type, bool append) {
  ds.First();
  TRODirezaToBDE writer;
  writer.SetDataSet(&ds);
  writer.ColumnSource = csDataSet;
  writer.AnimatedStatus = false;
  writer.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
  if (append) writer.Options |= OptionBit(soMergeData);
  writer.SetBDETableType(type);
  writer.FileName = Utf8ToString(file.string());
  writer.Execute();
  return writer.Statistic;
}

TSMEStatistic Append(TTestDataSet& ds, const fs::path& file, TTableType type) {
  return WriteTable(ds, file, type, true);
}

// A table of ID, NOTE and NAME made by our writer, of the kind and at the
// path given, to add rows to.
void MakeTable(const fs::path& file, TTableType type, const String& note = u"old memo") {
  TTestDataSet ds;
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.FieldDefs().Add(u"NOTE", ftMemo);
  ds.FieldDefs().Add(u"NAME", ftString, 20);
  ds.Open();
  ds.Append();
  ds.FieldByName(u"ID")->SetAsInteger(1);
  ds.FieldByName(u"NOTE")->SetAsString(note);
  ds.FieldByName(u"NAME")->SetAsString(u"old");
  ds.Post();
  WriteTable(ds, file, type, false);
}

std::vector<std::vector<std::string>> ReadTableBack(const fs::path& file, TTableType type) {
  return type == ttParadox ? ReadParadoxBack(file.string()).Cells : ReadDbfBack(file.string());
}

// A column named like a field takes it; a column that reaches a field only
// by its place never takes one a name took: NOTE's memos would vanish under
// EXTRA's numbers. The run is refused before any row, the table unchanged;
// in the other order each column has a field of its own.
TEST_F(BdeWriterTest, TwoColumnsNeverFillOneFieldOfAnExistingTable) {
  for (const auto& table : {std::pair{"t.dbf", ttDBase}, {"t.db", ttParadox}}) {
    SCOPED_TRACE(table.first);
    const TTableType type = table.second;
    const fs::path file = Dir / table.first;
    MakeTable(file, type);
    const std::string before = FileBytes(file);
    for (const bool noteFirst : {true, false}) {
      TTestDataSet ds;
      if (noteFirst) ds.FieldDefs().Add(u"NOTE", ftMemo);
      ds.FieldDefs().Add(u"EXTRA", ftInteger);
      if (!noteFirst) ds.FieldDefs().Add(u"NOTE", ftMemo);
      ds.Open();
      ds.Append();
      ds.FieldByName(u"NOTE")->SetAsString(u"new memo");
      ds.FieldByName(u"EXTRA")->SetAsInteger(7);
      ds.Post();
      if (noteFirst) {
        EXPECT_EQ(ExceptionMessage([&] { Append(ds, file, type); }), "Field 'EXTRA' not found");
        EXPECT_EQ(FileBytes(file), before);
        continue;
      }
      EXPECT_EQ(Append(ds, file, type).Result, erCompleted);
      const auto rows = ReadTableBack(file, type);
      ASSERT_EQ(rows.size(), 2u);
      EXPECT_EQ(rows[1][0], "7");
      EXPECT_EQ(rows[1][1], "new memo");
      EXPECT_EQ(rows[1][2], "");
    }
  }
}

// A table whose texts are in another code page than the process's (1250)
// gets the new texts in its own page, what the page lacks written as "?"
// and counted: the dBase table by its language byte, the Paradox table by
// its code page field. dbfread, which takes the page from the language
// byte, and our reader read the same.
TEST_F(BdeWriterTest, AddedTextsAreWrittenInTheTablesOwnCodePage) {
  for (const auto& [name, type] : {std::pair{"t.dbf", ttDBase}, {"t.db", ttParadox}}) {
    SCOPED_TRACE(name);
    const fs::path file = Dir / name;
    MakeTable(file, type);
    {
      std::fstream patch(file, std::ios::in | std::ios::out | std::ios::binary);
      // Windows 1252: the language byte 0x03, or the code page 1252 (0x04E4).
      if (type == ttDBase) {
        patch.seekp(29);
        patch.put('\x03');
      } else {
        patch.seekp(0x6A);
        patch.write("\xE4\x04", 2);
      }
    }
    TTestDataSet ds;
    ds.FieldDefs().Add(u"NAME", ftString, 20);
    ds.FieldDefs().Add(u"NOTE", ftMemo);
    ds.Open();
    ds.Append();
    ds.FieldByName(u"NAME")->SetAsString(u"Łódź ő €");
    ds.FieldByName(u"NOTE")->SetAsString(u"Łódź ő €");
    ds.Post();
    const TSMEStatistic statistic = Append(ds, file, type);
    EXPECT_EQ(statistic.Result, erCompleted);
    EXPECT_EQ(statistic.ReplacedCharacters, 6);
    const auto rows = ReadTableBack(file, type);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][2].substr(0, 11), "?ód? ? €");
    if (type == ttParadox || !HasPythonModule("dbfread")) continue;
    const ToolResult read = RunPython(Dir,
                                      "import sys\nfrom dbfread import DBF\n"
                                      "for r in DBF(sys.argv[1]): print(r['NAME'].rstrip() + '|' + r['NOTE'])\n",
                                      file);
    EXPECT_EQ(read.Output, "old|old memo\n?ód? ? €|?ód? ? €\n");
  }
}

// An append reads the table as the import reads it: a dBase table named in
// capitals finds its memo file in capitals, and a Paradox table of version
// 13, whose name takes 79 bytes of its header, gives its fields their names,
// so each column goes to the field of its name.
TEST_F(BdeWriterTest, AnAppendReadsTheTableAsTheImportDoes) {
  fs::copy_file("../import/fixtures/dbf/people.dbf", Dir / "PEOPLE.DBF");
  fs::copy_file("../import/fixtures/dbf/people.dbt", Dir / "PEOPLE.DBT");
  const fs::path paradox = Dir / "t.db";
  MakeTable(paradox, ttParadox);
  {
    std::string bytes = FileBytes(paradox);
    const size_t headerSize = Byte(bytes[2]) | Byte(bytes[3]) << 8;
    const size_t name = 0x78 + 3 * 2 + 4 + 3 * 4;  // after the field entries and the pointers
    bytes.erase(name + 79, 261 - 79);
    bytes.insert(headerSize - (261 - 79), 261 - 79, '\0');
    bytes[0x39] = 13;
    std::ofstream(paradox, std::ios::binary | std::ios::trunc) << bytes;
  }
  for (const auto& [name, type] : {std::pair{"PEOPLE.DBF", ttDBase}, {"t.db", ttParadox}}) {
    SCOPED_TRACE(name);
    TTestDataSet ds;
    ds.FieldDefs().Add(u"NOTE", ftMemo);
    ds.FieldDefs().Add(u"NAME", ftString, 10);
    ds.Open();
    ds.Append();
    ds.FieldByName(u"NOTE")->SetAsString(u"added");
    ds.FieldByName(u"NAME")->SetAsString(u"Maribor");
    ds.Post();
    EXPECT_EQ(Append(ds, Dir / name, type).Result, erCompleted);
    const auto rows = ReadTableBack(Dir / name, type);
    ASSERT_FALSE(rows.empty());
    const size_t nameAt = type == ttDBase ? 0 : 2, noteAt = type == ttDBase ? 5 : 1;
    EXPECT_EQ(rows.back()[nameAt].substr(0, 7), "Maribor");
    EXPECT_EQ(rows.back()[noteAt], "added");
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"PEOPLE.DBF", "PEOPLE.DBT", "t.db", "t.mb"}));
  if (!HasPythonModule("dbfread")) return;
  const ToolResult read = RunPython(Dir,
                                    "import sys\nfrom dbfread import DBF\n"
                                    "r = list(DBF(sys.argv[1], encoding='cp1250'))[-1]\nprint(r['NAME'], r['NOTE'])\n",
                                    Dir / "PEOPLE.DBF");
  EXPECT_EQ(read.Output, "Maribor added\n");
}

// A column that would reach an existing table's auto-increment field by its
// place has no field: the table numbers that field itself, so the column's
// values would vanish. The run is refused before any row, the table
// unchanged; by its name the column still reaches the field, which the
// table goes on numbering.
TEST_F(BdeWriterTest, AnAutoIncrementFieldIsNotTakenByPlace) {
  const fs::path file = Dir / "n.db";
  {
    TTestDataSet ds;
    ds.FieldDefs().Add(u"N", ftAutoInc);
    ds.FieldDefs().Add(u"NAME", ftString, 5);
    ds.Open();
    ds.Append();
    ds.FieldByName(u"NAME")->SetAsString(u"a");
    ds.Post();
    WriteTable(ds, file, ttParadox, false);
  }
  const std::string before = FileBytes(file);
  for (const char16_t* first : {u"X", u"N"}) {
    TTestDataSet ds;
    ds.FieldDefs().Add(first, ftInteger);
    ds.FieldDefs().Add(u"NAME", ftString, 5);
    ds.Open();
    ds.Append();
    ds.Fields().Fields(0)->SetAsInteger(70);
    ds.FieldByName(u"NAME")->SetAsString(u"b");
    ds.Post();
    if (String(first) == u"X") {
      EXPECT_EQ(ExceptionMessage([&] { Append(ds, file, ttParadox); }), "Field 'X' not found");
      EXPECT_EQ(FileBytes(file), before);
      continue;
    }
    EXPECT_EQ(Append(ds, file, ttParadox).Result, erCompleted);
    EXPECT_EQ(ReadParadoxBack(file.string()).Cells, (std::vector<std::vector<std::string>>{{"1", "a"}, {"2", "b"}}));
  }
}

// A table whose header carries a password's checksum is encrypted, whether
// it is the checksum of the first header (before version 4) or of the
// header extension, and so is one that counts auxiliary passwords (0x3D):
// records are never added to it.
TEST_F(BdeWriterTest, RecordsAreNotAddedToAnEncryptedParadoxTable) {
  const fs::path file = Dir / "t.db";
  for (const size_t at : {size_t{0x25}, size_t{0x5C}, size_t{0x3D}}) {
    SCOPED_TRACE(at);
    MakeTable(file, ttParadox);
    {
      std::fstream patch(file, std::ios::in | std::ios::out | std::ios::binary);
      patch.seekp(static_cast<std::streamoff>(at));
      patch.write("\x78\x56\x34\x12", 4);
    }
    const std::string before = FileBytes(file);
    TTestDataSet ds;
    ds.FieldDefs().Add(u"ID", ftInteger);
    ds.Open();
    ds.Append();
    ds.FieldByName(u"ID")->SetAsInteger(2);
    ds.Post();
    EXPECT_EQ(ExceptionMessage([&] { Append(ds, file, ttParadox); }),
              "Records cannot be added to the Paradox table t: it is encrypted.");
    EXPECT_EQ(FileBytes(file), before);
  }
}

// A host that only writes tables (this program never starts the import's
// unit) reads a damaged table's refusal in the library's own words, naming
// the file at fault: a table cut inside its header or its records, one that
// is no Paradox table, and one beside the BLOB file of another table. The
// table and its BLOB file stay as they were, and nothing is left beside them.
TEST_F(BdeWriterTest, AnAppendToADamagedParadoxTableIsRefusedInItsOwnWords) {
  const fs::path file = Dir / "t.db", blobs = Dir / "t.mb";
  // Another table's BLOB file: its long memo gives it blocks and a stamp of its own.
  const fs::path otherBlobs = Dir / "other" / "t.mb";
  fs::create_directories(otherBlobs.parent_path());
  MakeTable(otherBlobs.parent_path() / "t.db", ttParadox, kLongMemo);
  const auto cutTo = [&](size_t size) { return [&, size] { fs::resize_file(file, size); }; };
  const auto patch = [&](size_t at, std::string bytes) {
    return [&, at, bytes] {
      std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
      out.seekp(static_cast<std::streamoff>(at));
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
  };
  // The table of MakeTable: a header of 2048 bytes, then block 1 whose
  // 6-byte head is followed by the record of 44 bytes.
  const struct {
    const char* Name;
    std::function<void()> Damage;
    const char* Reason;
  } cases[] = {
      {"cut inside the header", cutTo(0x90), "(t.db: the file ends at byte 144, inside its header and field descriptions)"},
      {"cut inside the record", cutTo(2048 + 6 + 20), "(t.db: the file ends before block 1 of its records)"},
      {"chain names a block beyond the file", patch(0x0E, std::string("\x28\x00", 2)),
       "(t.db: the file ends before block 40 of its records)"},
      {"no record size", patch(0, std::string("\0\0", 2)), "(t.db: it is not a Paradox table)"},
      {"BLOB file of another table", [&] { fs::copy_file(otherBlobs, blobs, fs::copy_options::overwrite_existing); },
       "(t.mb: the BLOB file belongs to another table)"},
      // The import reads the old memo as cut: new values in its place would
      // read as its own.
      {"BLOB file cut inside a value",
       [&] {
         MakeTable(file, ttParadox, kLongMemo);
         fs::resize_file(blobs, 4096 + 100);
       },
       "(t.mb: the value at 4096 is cut short)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    MakeTable(file, ttParadox);
    c.Damage();
    const std::string table = FileBytes(file), blobFile = FileBytes(blobs);
    TTestDataSet ds;
    ds.FieldDefs().Add(u"ID", ftInteger);
    ds.Open();
    ds.Append();
    ds.FieldByName(u"ID")->SetAsInteger(2);
    ds.Post();
    EXPECT_EQ(ExceptionMessage<ETableFileError>([&] { Append(ds, file, ttParadox); }),
              std::string("Invalid file version or file format. ") + c.Reason);
    EXPECT_EQ(FileBytes(file), table);
    EXPECT_EQ(FileBytes(blobs), blobFile);
    EXPECT_EQ(Files(), (std::vector<std::string>{"other", "t.db", "t.mb"}));
  }
}

// A table named in capitals gets its memo or BLOB file in capitals, as the
// programs that read it look for it; rows are added to such a table with
// its memos where they belong. pxlib and dbfread read what was written.
TEST_F(BdeWriterTest, ATableNamedInCapitalsHasItsCompanionInCapitals) {
  for (const auto& [name, type, companion] :
       {std::tuple{"PEOPLE.DB", ttParadox, "PEOPLE.MB"}, {"PEOPLE.DBF", ttDBase, "PEOPLE.DBT"}}) {
    SCOPED_TRACE(name);
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    MakeTable(Dir / name, type);
    EXPECT_EQ(Files(), (std::vector<std::string>{name, companion}));
    TTestDataSet ds;
    ds.FieldDefs().Add(u"ID", ftInteger);
    ds.FieldDefs().Add(u"NOTE", ftMemo);
    ds.Open();
    ds.Append();
    ds.FieldByName(u"ID")->SetAsInteger(2);
    ds.FieldByName(u"NOTE")->SetAsString(kLongMemo);
    ds.Post();
    EXPECT_EQ(Append(ds, Dir / name, type).Result, erCompleted);
    EXPECT_EQ(Files(), (std::vector<std::string>{name, companion}));
    const auto rows = ReadTableBack(Dir / name, type);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], "old memo");
    EXPECT_EQ(rows[1][1], StringToUtf8(kLongMemo));
    if (type == ttDBase && HasPythonModule("dbfread")) {
      const ToolResult read =
          RunPython(Dir, "import sys\nfrom dbfread import DBF\nfor r in DBF(sys.argv[1]): print(r['ID'], len(r['NOTE']))\n",
                    Dir / name);
      EXPECT_EQ(read.Output, "1 8\n2 " + std::to_string(StringToAnsi(kLongMemo).size()) + "\n");
    }
#ifdef READ_PARADOX
    if (type == ttParadox) {
      const ToolResult read = RunTool(BesideTestExecutable(READ_PARADOX) + " '" + (Dir / name).string() + "'");
      ASSERT_EQ(read.ExitCode, 0) << read.Output;
      EXPECT_EQ(read.Output, "ID:4\tNOTE:12\tNAME:1\n1\t<8>\told\n2\t<" +
                                 std::to_string(StringToAnsi(kLongMemo).size()) + ">\t\n");
    }
#endif
  }
}

}  // namespace

}  // namespace bde_writer_test
