// The DBF writer: the bytes of header, descriptors, records and memo blocks,
// and what dbfread, DBD::XBase and LibreOffice read back from every flavour.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "export/ExportProgress.h"
#include "export/WizardDlg.h"
#include "export/writers/ExportToDBF.h"
#include "platform/db/Fields.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "tablefiles/TableFileErrors.h"
#include "tests/db/TestDataSet.h"
#include "tests/export/closing_messages.h"
#include "tests/export/dbf_read_back.h"
#include "tests/export/interop.h"
#include "tests/export/wizard_run.h"

using namespace SME;

namespace dbf_writer_test {

namespace {

namespace fs = std::filesystem;
using interop::ReadBytes;

struct Row {
  Integer Id;
  const char16_t* Name;
  double Price;
  TDateTime Born;
  bool Ok;
  const char16_t* Note;  // nullptr: null
};

const std::vector<Row> kRows = {
    {1, u"Ana", 3.5, 36526, true, u"Short note"},
    {2, u"Žiga; \"Čopič\"", -12.25, 44000, false, nullptr},
    {3, u"Špela", 0, 45000, true, u"   "},
    {4, u"Long", 1234567.891, 40000, false, u"Line one\r\nline two with ščž"},
};

void Fill(TTestDataSet& ds, const std::vector<Row>& rows, bool memo) {
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.FieldDefs().Add(u"NAME", ftString, 20);
  ds.FieldDefs().Add(u"PRICE", ftFloat);
  ds.FieldDefs().Add(u"BORN", ftDate);
  ds.FieldDefs().Add(u"OK", ftBoolean);
  if (memo) ds.FieldDefs().Add(u"NOTE", ftMemo);
  ds.Open();
  for (const Row& row : rows) {
    ds.Append();
    ds.FieldByName(u"ID")->SetAsInteger(row.Id);
    ds.FieldByName(u"NAME")->SetAsString(row.Name);
    ds.FieldByName(u"PRICE")->SetAsFloat(row.Price);
    ds.FieldByName(u"BORN")->SetAsDateTime(row.Born);
    ds.FieldByName(u"OK")->SetAsBoolean(row.Ok);
    if (memo && row.Note != nullptr) ds.FieldByName(u"NOTE")->SetAsString(row.Note);
    ds.Post();
  }
  ds.First();
}

// One record; a null variant leaves the field null.
void AppendValues(TDataSet& ds, std::initializer_list<Variant> values) {
  ds.Append();
  Integer no = 1;
  for (const Variant& value : values) {
    if (!value.IsNull()) ds.Fields().FieldByNumber(no)->SetAsVariant(value);
    ++no;
  }
  ds.Post();
}

void Prepare(TRODirezaToDBF& writer, TDataSet& ds, const fs::path& file) {
  writer.SetDataSet(&ds);
  writer.ColumnSource = csDataSet;
  writer.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
  writer.AnimatedStatus = false;
  writer.FileName = Utf8ToString(file.string());
}

TSMEColumn& AddColumn(TRODirezaToDBF& writer, const char16_t* field, TCellType type, Integer width) {
  TSMEColumn& column = writer.Columns.Add();
  column.FieldName = field;
  column.Title.Caption = field;
  column.DataType = type;
  column.Width = width;
  return column;
}

Cardinal LE32(const std::string& bytes, size_t at) {
  return static_cast<Byte>(bytes[at]) | static_cast<Byte>(bytes[at + 1]) << 8 |
         static_cast<Byte>(bytes[at + 2]) << 16 | static_cast<Cardinal>(static_cast<Byte>(bytes[at + 3])) << 24;
}
Cardinal LE16(const std::string& bytes, size_t at) {
  return static_cast<Byte>(bytes[at]) | static_cast<Byte>(bytes[at + 1]) << 8;
}
Cardinal BE32(const std::string& bytes, size_t at) {
  return static_cast<Cardinal>(static_cast<Byte>(bytes[at])) << 24 | static_cast<Byte>(bytes[at + 1]) << 16 |
         static_cast<Byte>(bytes[at + 2]) << 8 | static_cast<Byte>(bytes[at + 3]);
}

class DbfWriterTest : public testing::Test {
 protected:
  void SetUp() override { dir = interop::TempDir("dbf"); }
  void TearDown() override { interop::RemoveTempDir(dir); }

  // The dataset from its first row through the wizard into a DBF file,
  // the closing message shown; on the typed road, or, with stringRoad,
  // through a cell handler that changes nothing. Returns the statistic.
  TSMEStatistic WizardRun(TTestDataSet& ds, const fs::path& file, bool stringRoad,
                          const std::function<void(TSMEWizardDlg&)>& setup = nullptr) {
    ds.First();
    TSMEWizardDlg wizard;
    PrepareWizard(wizard, ds, teDBase, file, true);
    if (setup) setup(wizard);
    if (stringRoad) wizard.OnGetCellParams = [](auto*, TField*, String&, TFont&, TAlignment&, TColor&, TCellType&) {};
    wizard.ExecuteWithoutDialog();
    EXPECT_EQ(wizard.Statistic.Result, erCompleted);
    return wizard.Statistic;
  }

  // The sample rows with their memos as a table of that flavour; returns
  // the flavour the run ended with.
  // With stringRoad every cell goes through OnGetCellParams and WriteData.
  TDBFVersion WriteSample(const fs::path& file, TDBFVersion version, TDBFMemoType memo = dmDBT,
                          bool stringRoad = false) {
    TTestDataSet ds;
    Fill(ds, kRows, true);
    TRODirezaToDBF writer;
    Prepare(writer, ds, file);
    if (stringRoad)
      writer.OnGetCellParams = [](TSMECustomBaseComponent*, TField*, String&, TFont&, TAlignment&, TColor&, TCellType&) {};
    writer.DBFVersion = version;
    writer.DBFMemoType = memo;
    writer.Execute();
    EXPECT_EQ(writer.Statistic.Result, erCompleted);
    return writer.DBFVersion;
  }

  // The rows of ds added to the table in the file, written in the
  // character set.
  TSMEStatistic AppendTo(TTestDataSet& ds, const fs::path& file, TCharacterSet set) {
    ds.First();
    TRODirezaToDBF writer;
    Prepare(writer, ds, file);
    writer.AppendsToTable = true;
    writer.Options |= OptionBit(soMergeData);
    writer.CharacterSet = set;
    writer.Execute();
    return writer.Statistic;
  }

  fs::path dir;
};

TEST_F(DbfWriterTest, HeaderDescriptorsAndRecordsAreLaidOutByteForByte) {
  TTestDataSet ds;
  Fill(ds, {kRows[0]}, false);
  TRODirezaToDBF writer;
  Prepare(writer, ds, dir / "t.dbf");
  AddColumn(writer, u"ID", ctInteger, 0);
  AddColumn(writer, u"NAME", ctString, 20);
  AddColumn(writer, u"PRICE", ctDouble, 10);
  AddColumn(writer, u"BORN", ctDate, 10);
  AddColumn(writer, u"OK", ctBoolean, 10);
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
  const std::string bytes = ReadBytes(dir / "t.dbf");
  EXPECT_FALSE(fs::exists(dir / "t.dbt"));  // no memo column, no memo file
  EXPECT_EQ(static_cast<Byte>(bytes[0]), 0x03);
  Word year, month, day;
  DecodeDate(Date(), year, month, day);
  EXPECT_EQ(static_cast<Byte>(bytes[1]), year - 1900);
  EXPECT_EQ(LE32(bytes, 4), 1u);
  const Cardinal headerSize = LE16(bytes, 8);
  EXPECT_EQ(headerSize, 5u * 32 + 33);
  // ID N 11, NAME C 20, PRICE N 20 (the decimals its values needed), BORN
  // D 8, OK L 1, and the flag.
  EXPECT_EQ(LE16(bytes, 10), 1u + 11 + 20 + 20 + 8 + 1);
  struct Descriptor {
    const char* name;
    char type;
    Cardinal address, length, decimals;
  };
  const Descriptor expected[] = {{"ID", 'N', 1, 11, 0}, {"NAME", 'C', 12, 20, 0}, {"PRICE", 'N', 32, 20, 1},
                                 {"BORN", 'D', 52, 8, 0}, {"OK", 'L', 60, 1, 0}};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(expected[i].name);
    const size_t at = 32 + 32 * i;
    EXPECT_EQ(std::string(bytes.data() + at), expected[i].name);
    EXPECT_EQ(bytes[at + 11], expected[i].type);
    EXPECT_EQ(LE32(bytes, at + 12), expected[i].address);
    EXPECT_EQ(static_cast<Byte>(bytes[at + 16]), expected[i].length);
    EXPECT_EQ(static_cast<Byte>(bytes[at + 17]), expected[i].decimals);
  }
  EXPECT_EQ(bytes[headerSize - 1], '\x0D');
  EXPECT_EQ(bytes.substr(headerSize),
            std::string(" ") + "          1" + "Ana                 " + std::string(17, ' ') + "3.5" + "20000101" + "T");
}

// Under the DOS character set the texts arrive as OEM bytes and stay so:
// converted once, never again to the ANSI code page.
TEST_F(DbfWriterTest, OemTextIsConvertedOnce) {
  TTestDataSet ds;
  Fill(ds, {kRows[1]}, true);
  TRODirezaToDBF writer;
  Prepare(writer, ds, dir / "oem.dbf");
  writer.CharacterSet = csASCII_MSDOS;
  writer.Execute();
  const std::string table = ReadBytes(dir / "oem.dbf");
  const std::string name = StringToCodePage(u"Žiga; \"Čopič\"", OemCodePage());
  EXPECT_NE(table.find(name), std::string::npos);
  EXPECT_EQ(table.find(StringToAnsi(u"Žiga")), std::string::npos);
}

// The header names the code page of its texts, so readers need not guess
// it: dbfread, told no encoding, reads every letter; a LanguageID set by the
// caller wins.
TEST_F(DbfWriterTest, TheLanguageDriverByteNamesTheCodePageWritten) {
  const int savedAnsi = AnsiCodePage(), savedOem = OemCodePage();
  const struct {
    int Ansi, Oem;
    TCharacterSet Set;
    Byte LanguageID, Expected;
  } cases[] = {{1250, 852, csANSI_WINDOWS, 0, 0xC8}, {1252, 852, csANSI_WINDOWS, 0, 0x03},
               {1251, 866, csUnicode, 0, 0xC9},      {1250, 852, csASCII_MSDOS, 0, 0x64},
               {1250, 437, csASCII_MSDOS, 0, 0x01},  {1250, 852, csANSI_WINDOWS, 0x57, 0x57}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Ansi << " " << c.Oem << " " << static_cast<int>(c.Set));
    SetAnsiCodePage(c.Ansi);
    SetOemCodePage(c.Oem);
    TTestDataSet ds;
    Fill(ds, {kRows[1]}, false);
    TRODirezaToDBF writer;
    Prepare(writer, ds, dir / "lang.dbf");
    writer.CharacterSet = c.Set;
    writer.LanguageID = c.LanguageID;
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
    EXPECT_EQ(static_cast<Byte>(ReadBytes(dir / "lang.dbf")[29]), c.Expected);
    // Code pages 1250 and 852 both hold the letters; 437 does not.
    if (c.Ansi == 1250 && c.Oem == 852 && c.LanguageID == 0 && interop::HavePython("dbfread")) {
      const interop::Result read = interop::Run(
          "/usr/bin/python3 -c \"import sys; from dbfread import DBF; print(ascii(list(DBF(sys.argv[1]))[0]['NAME']))\" '" +
          (dir / "lang.dbf").string() + "'");
      EXPECT_EQ(read.Output, "'\\u017diga; \"\\u010copi\\u010d\"'\n");
    }
  }
  SetAnsiCodePage(savedAnsi);
  SetOemCodePage(savedOem);
}

TEST_F(DbfWriterTest, HeaderSizeFollowsTheDescriptorLayout) {
  const struct {
    TDBFVersion version;
    Byte versionByte;
    Cardinal headerSize;
  } cases[] = {{dBase3, 0x03, 129}, {dBase7, 0x04, 213}, {VFP3, 0x30, 392}, {dBase5, 0x04, 213}, {FoxPro2, 0xFA, 129}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.version));
    TTestDataSet ds;
    ds.FieldDefs().Add(u"A", ftInteger);
    ds.FieldDefs().Add(u"B", ftString, 5);
    ds.FieldDefs().Add(u"C", ftDate);
    ds.Open();
    AppendValues(ds, {Variant(7), Variant(u"xy"), Variant::Null()});
    TRODirezaToDBF writer;
    Prepare(writer, ds, dir / "h.dbf");
    writer.DBFVersion = c.version;
    writer.Execute();
    const std::string bytes = ReadBytes(dir / "h.dbf");
    ASSERT_GT(bytes.size(), 40u);
    EXPECT_EQ(static_cast<Byte>(bytes[0]), c.versionByte);
    EXPECT_EQ(LE16(bytes, 8), c.headerSize);
    EXPECT_EQ(bytes.size(), c.headerSize + LE16(bytes, 10));
    if (c.version == dBase7) {
      EXPECT_EQ(bytes.substr(32, 8), "DBWINUS0");
      EXPECT_EQ(bytes.substr(68, 1), "A");
      EXPECT_EQ(bytes[68 + 32], 'N');
      EXPECT_EQ(static_cast<Byte>(bytes[68 + 33]), 11);
    }
  }
}

TEST_F(DbfWriterTest, UniqueFieldNames) {
  TRODirezaToDBF writer;
  TTestDataSet ds;
  ds.FieldDefs().Add(u"X", ftInteger);
  ds.Open();
  Prepare(writer, ds, dir / "n.dbf");
  const char16_t* titles[] = {u"Amount", u"Amount", u"Amount", u"Total9", u"Total9", u"ABCDEFGHIJKL", u"ABCDEFGHIJ",
                              u"Unit Price", u"7", u"7"};
  for (const char16_t* title : titles) {
    TSMEColumn& column = writer.Columns.Add();
    column.FieldName = u"X";
    column.Title.Caption = title;
    column.DataType = ctInteger;
  }
  writer.Execute();
  const std::string bytes = ReadBytes(dir / "n.dbf");
  const char* expected[] = {"Amount", "Amount1", "Amount2", "Total9", "Total10", "ABCDEFGHIJ", "ABCDEFGHI1",
                            "Unit_Price", "7", "8"};
  for (size_t i = 0; i < std::size(expected); ++i)
    EXPECT_EQ(std::string(bytes.data() + 32 + 32 * i, strnlen(bytes.data() + 32 + 32 * i, 11)), expected[i]) << i;
}

// A width no field can have, which a host may set, gives the default
// field, as no width does: a text column 10 characters, an integer 11;
// dbfread reads the values whole.
TEST_F(DbfWriterTest, AColumnWidthBelowOneTakesTheDefault) {
  if (!interop::HavePython("dbfread")) GTEST_SKIP() << "python3-dbfread is not installed";
  TTestDataSet ds;
  ds.FieldDefs().Add(u"T", ftString, 20);
  ds.FieldDefs().Add(u"N", ftInteger);
  ds.Open();
  AppendValues(ds, {Variant(u"ten chars!"), Variant(-123456789)});
  for (const Integer width : {0, -5, -300}) {
    SCOPED_TRACE(width);
    ds.First();
    TRODirezaToDBF writer;
    Prepare(writer, ds, dir / "w.dbf");
    AddColumn(writer, u"T", ctString, width);
    AddColumn(writer, u"N", ctInteger, width);
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
    const std::string bytes = ReadBytes(dir / "w.dbf");
    EXPECT_EQ(static_cast<Byte>(bytes[32 + 16]), 10);
    EXPECT_EQ(static_cast<Byte>(bytes[64 + 16]), 11);
    EXPECT_EQ(interop::Run("/usr/bin/python3 -c \"import sys; from dbfread import DBF; print([tuple(r.values()) for "
                           "r in DBF(sys.argv[1])])\" '" + (dir / "w.dbf").string() + "'")
                  .Output,
              "[('ten chars!', -123456789)]\n");
  }
}

TEST_F(DbfWriterTest, NumbersDatesAndLogicals) {
  TTestDataSet ds;
  ds.FieldDefs().Add(u"F", ftFloat);
  ds.FieldDefs().Add(u"S", ftSmallint);
  ds.FieldDefs().Add(u"D", ftDate);
  ds.FieldDefs().Add(u"L", ftBoolean);
  ds.Open();
  AppendValues(ds, {Variant(1e20), Variant(123), Variant::Null(), Variant::Null()});  // too wide for N 20
  AppendValues(ds, {Variant::Null(), Variant::Null(), Variant::Null(), Variant(false)});
  AppendValues(ds, {Variant(-0.004), Variant(-7), Variant(TDateTime(2)), Variant(true)});
  for (bool blankIfZero : {false, true}) {
    SCOPED_TRACE(blankIfZero);
    TRODirezaToDBF writer;
    Prepare(writer, ds, dir / "v.dbf");
    AddColumn(writer, u"F", ctDouble, 10);
    AddColumn(writer, u"S", ctInteger, 10);
    AddColumn(writer, u"D", ctDate, 10);
    AddColumn(writer, u"L", ctBoolean, 10);
    writer.BlankIfZero = blankIfZero;
    writer.Execute();
    const std::string bytes = ReadBytes(dir / "v.dbf");
    const size_t start = LE16(bytes, 8), size = LE16(bytes, 10);
    ASSERT_EQ(bytes.size(), start + 3 * size);
    EXPECT_EQ(bytes.substr(start, size), std::string(" ") + std::string(20, '*') + "        123" + "        " + " ");
    // A null number is blanks, with or without BlankIfZero.
    EXPECT_EQ(bytes.substr(start + size, size), std::string(" ") + std::string(20, ' ') + std::string(11, ' ') + "        " + "F");
    EXPECT_EQ(bytes.substr(start + 2 * size, size), std::string(" ") + std::string(14, ' ') + "-0.004" + "         -7" + "19000101" + "T");
    // The stars are counted, for the run to tell.
    EXPECT_EQ(writer.Statistic.CutNumbers, 1);
  }
}

// A real number column with no precision keeps the digits that read back
// as the value, through the wizard as a user runs it; one with a precision
// keeps that; a value the 20 characters cannot hold whole is counted and
// told at the end of the run.
TEST_F(DbfWriterTest, RealNumbersKeepTheirDigits) {
  if (!interop::HavePython("dbfread")) GTEST_SKIP() << "python3-dbfread is not installed";
  std::vector<std::string> messages;
  ExportDisplay() = TExportDisplay();
  ExportDisplay().ShowMessage = [&messages](const String& text, TExportMessageKind) {
    messages.push_back(StringToUtf8(text));
  };
  TTestDataSet ds;
  ds.FieldDefs().Add(u"F", ftFloat);
  ds.FieldDefs().Add(u"C", ftCurrency);
  ds.FieldDefs().Add(u"B", ftBCD, 4);
  ds.Open();
  const double sum = 0.1 + 0.2;
  AppendValues(ds, {Variant(3.14159), Variant(0.974), Variant(Currency::FromScaled(12345))});
  AppendValues(ds, {Variant(sum), Variant(-1234567.5), Variant(Currency::FromScaled(-5))});
  AppendValues(ds, {Variant(-2.5e-7), Variant(0.0), Variant(Currency::FromScaled(0))});
  // Too many decimals for 20 characters: rounded to what fits, counted.
  AppendValues(ds, {Variant(1.0 / 3e6), Variant::Null(), Variant::Null()});
  ds.First();
  TSMEWizardDlg wizard;
  wizard.SetDataSet(&ds);
  wizard.ColumnSource = csDataSet;
  wizard.AnimatedStatus = false;
  wizard.SetTableType(teDBase);
  wizard.FileName = Utf8ToString((dir / "real.dbf").string());
  wizard.ExecuteWithoutDialog();
  ASSERT_EQ(wizard.Statistic.Result, erCompleted);
  EXPECT_EQ(wizard.Statistic.CutNumbers, 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("1 number did not fit its field"), std::string::npos) << messages[0];
  ExportDisplay() = TExportDisplay();

  const interop::Result read = interop::Run("/usr/bin/python3 read_dbf.py '" + (dir / "real.dbf").string() + "'");
  ASSERT_EQ(read.Status, 0) << read.Output;
  EXPECT_EQ(read.Output,
            "{\"fields\": [\"F\", \"C\", \"B\"], \"records\": ["
            "[3.14159, 0.974, 1.2345], [0.30000000000000004, -1234567.5, -0.0005], [-2.5e-07, 0.0, 0.0], "
            "[3.33333333333e-07, null, null]]}\n");
  // The header's decimals are the most any value of the column needed.
  const std::string bytes = ReadBytes(dir / "real.dbf");
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(bytes[32 + 32 * k + 11], 'N') << k;
    EXPECT_EQ(static_cast<Byte>(bytes[32 + 32 * k + 16]), 20) << k;
  }
  EXPECT_EQ(static_cast<Byte>(bytes[32 + 17]), 18);
  EXPECT_EQ(static_cast<Byte>(bytes[64 + 17]), 3);
  EXPECT_EQ(static_cast<Byte>(bytes[96 + 17]), 4);

  // A column with a precision keeps it.
  TRODirezaToDBF writer;
  Prepare(writer, ds, dir / "fixed.dbf");
  AddColumn(writer, u"F", ctDouble, 10).Precision = 3;
  writer.Execute();
  const std::string fixed = ReadBytes(dir / "fixed.dbf");
  EXPECT_EQ(static_cast<Byte>(fixed[32 + 16]), 15);
  EXPECT_EQ(static_cast<Byte>(fixed[32 + 17]), 3);
  EXPECT_EQ(fixed.substr(LE16(fixed, 8), 16), std::string(" ") + std::string(10, ' ') + "3.142");
  // Every value of the column had more decimals than its precision keeps:
  // each rounding is counted for the run to tell.
  EXPECT_EQ(writer.Statistic.CutNumbers, 4);
}

// A number column with a precision keeps that many decimals, as its field
// declares; a value that had more is rounded to them and counted, on both
// roads (typed values and the texts a cell handler sees), and told at the
// end of the run. dbfread reads what the file holds.
TEST_F(DbfWriterTest, ADecimalFieldRoundsToItsPrecisionAndTellsIt) {
  if (!interop::HavePython("dbfread")) GTEST_SKIP() << "python3-dbfread is not installed";
  TTestDataSet ds;
  ds.FieldDefs().Add(u"F", ftFloat);
  ds.FieldDefs().Add(u"C", ftCurrency);
  ds.Open();
  // F and C, each rounded where its value has more than 2 decimals.
  AppendValues(ds, {Variant(3.5), Variant(Currency::FromScaled(12500))});
  AppendValues(ds, {Variant(3.14159), Variant(Currency::FromScaled(12345))});
  AppendValues(ds, {Variant(0.1 + 0.2), Variant(Currency::FromScaled(-100))});
  AppendValues(ds, {Variant(-0.001), Variant::Null()});
  for (bool stringRoad : {false, true}) {
    SCOPED_TRACE(stringRoad);
    TClosingMessages messages;
    const fs::path file = dir / "precision.dbf";
    const TSMEStatistic statistic = WizardRun(ds, file, stringRoad, [](TSMEWizardDlg& wizard) {
      wizard.DataFormats.DecimalSeparator = u'.';
      wizard.BuildDefaultColumns();
      wizard.Columns[0].Precision = 2;
      wizard.Columns[1].Precision = 2;
    });
    // Both roads round 0.1 + 0.2 and count it: the text a cell handler
    // sees holds every digit of the value (it was 0.3 already, and the
    // rounding went untold there).
    const Integer rounded = 4;
    EXPECT_EQ(statistic.CutNumbers, rounded);
    EXPECT_NE(messages.Only().find(std::to_string(rounded) + " numbers did not fit their field"), std::string::npos)
        << messages.Only();
    const interop::Result read = interop::Run("/usr/bin/python3 read_dbf.py '" + file.string() + "'");
    ASSERT_EQ(read.Status, 0) << read.Output;
    EXPECT_EQ(read.Output, "{\"fields\": [\"F\", \"C\"], \"records\": [[3.5, 1.25], [3.14, 1.23], [0.3, -0.01], "
                           "[0.0, null]]}\n");
  }
}

// A date-time column is a "D" field, which holds the day: a value with a
// time of day loses it, on either road, and the run counts it and tells it.
TEST_F(DbfWriterTest, ADateTimeWithATimeOfDayIsToldItsTimeIsNotKept) {
  if (!interop::HavePython("dbfread")) GTEST_SKIP() << "python3-dbfread is not installed";
  TTestDataSet ds;
  ds.FieldDefs().Add(u"AT", ftDateTime);
  ds.Open();
  AppendValues(ds, {Variant::FromDateTime(EncodeDate(2024, 2, 29))});
  AppendValues(ds, {Variant::FromDateTime(EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 0, 0))});
  AppendValues(ds, {Variant::Null()});
  // Before 1899 the day counts down and the time of day still up.
  AppendValues(ds, {Variant::FromDateTime(EncodeDateTime(1850, 6, 15, 6, 0, 0, 0))});
  for (bool stringRoad : {false, true}) {
    SCOPED_TRACE(stringRoad);
    TClosingMessages messages;
    const fs::path file = dir / "times.dbf";
    EXPECT_EQ(WizardRun(ds, file, stringRoad).DroppedTimes, 2);
    EXPECT_NE(messages.Only().find("2 date-times were written without their time of day: the field holds dates only."),
              std::string::npos)
        << messages.Only();
    const interop::Result read = interop::Run("/usr/bin/python3 read_dbf.py '" + file.string() + "'");
    ASSERT_EQ(read.Status, 0) << read.Output;
    EXPECT_EQ(read.Output, "{\"fields\": [\"AT\"], \"records\": [[\"2024-02-29\"], [\"2024-02-29\"], [null], "
                           "[\"1850-06-15\"]]}\n");
  }
}

TEST_F(DbfWriterTest, DbfreadReadsANullNumberAsNone) {
  if (!interop::HavePython("dbfread")) GTEST_SKIP() << "python3-dbfread is not installed";
  TTestDataSet ds;
  ds.FieldDefs().Add(u"F", ftFloat);
  ds.FieldDefs().Add(u"I", ftInteger);
  ds.Open();
  AppendValues(ds, {Variant(0.0), Variant(0)});
  AppendValues(ds, {Variant::Null(), Variant::Null()});
  TRODirezaToDBF writer;
  Prepare(writer, ds, dir / "n.dbf");
  writer.Execute();
  const interop::Result read = interop::Run("/usr/bin/python3 read_dbf.py '" + (dir / "n.dbf").string() + "'");
  ASSERT_EQ(read.Status, 0) << read.Output;
  EXPECT_EQ(read.Output, "{\"fields\": [\"F\", \"I\"], \"records\": [[0.0, 0], [null, null]]}\n");
}

// The DBF target writes new tables only: with "Merge existing file"
// (soMergeData) set by a host or a saved specification, where the wizard
// offers none, the run is refused before it writes, naming the option,
// and the table keeps its rows (it was replaced by the new rows and the
// run said "successfully generated"). The writer and the wizard alike;
// dbfread reads the table as it was.
TEST_F(DbfWriterTest, AMergeIsRefusedAndTheTableKeepsItsRows) {
  if (!interop::HavePython("dbfread")) GTEST_SKIP() << "python3-dbfread is not installed";
  const fs::path file = dir / "keep.dbf";
  {
    TTestDataSet old;
    old.FieldDefs().Add(u"I", ftInteger);
    old.Open();
    for (Integer i : {777, 2, 3, 4, 5, 6, 7, 8}) AppendValues(old, {Variant(i)});
    TRODirezaToDBF writer;
    Prepare(writer, old, file);
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
  }
  const std::string kept = "{\"fields\": [\"I\"], \"records\": [[777], [2], [3], [4], [5], [6], [7], [8]]}\n";
  ASSERT_EQ(interop::Run("/usr/bin/python3 read_dbf.py '" + file.string() + "'").Output, kept);
  TTestDataSet ds;
  ds.FieldDefs().Add(u"I", ftInteger);
  ds.Open();
  AppendValues(ds, {Variant(1)});
  for (const bool wizardRoad : {false, true}) {
    SCOPED_TRACE(wizardRoad ? "the wizard" : "the writer");
    ds.First();
    TClosingMessages messages;
    TSMEStatistic statistic;
    if (wizardRoad) {
      TSMEWizardDlg wizard;
      PrepareWizard(wizard, ds, teDBase, file, true);
      wizard.Options |= OptionBit(soMergeData);
      wizard.ExecuteWithoutDialog();
      statistic = wizard.Statistic;
    } else {
      TRODirezaToDBF writer;
      Prepare(writer, ds, file);
      writer.Options |= OptionBit(soMergeData);
      writer.Options |= OptionBit(soShowMessage);
      writer.Execute();
      statistic = writer.Statistic;
    }
    EXPECT_NE(statistic.Result, erCompleted);
    EXPECT_TRUE(statistic.NothingWritten);
    EXPECT_NE(messages.Only().find("cannot merge rows into " + file.string() +
                                   ": clear the option \"Merge existing file\" (soMergeData)"),
              std::string::npos)
        << messages.Only();
    EXPECT_EQ(interop::Run("/usr/bin/python3 read_dbf.py '" + file.string() + "'").Output, kept);
  }
}

// The wizard's road (dBase III) and the database library's (dBase IV) with
// a memo column, and FoxPro's memo file.
TEST_F(DbfWriterTest, MemoBlocksOfEachKind) {
  const std::string note = "Short note";
  const std::string longNote = "Line one\r\nline two with \x9A\xE8\x9E";  // ščž in 1250
  {
    EXPECT_EQ(WriteSample(dir / "d3.dbf", dBase3), dBase3Memo);
    const std::string table = ReadBytes(dir / "d3.dbf"), memo = ReadBytes(dir / "d3.dbt");
    EXPECT_EQ(static_cast<Byte>(table[0]), 0x83);
    EXPECT_EQ(LE32(memo, 0), 3u);  // blocks 1 and 2 used
    EXPECT_EQ(static_cast<Byte>(memo[16]), 0x03);
    EXPECT_EQ(LE16(memo, 20), 512u);
    EXPECT_EQ(memo.size(), 3u * 512);
    EXPECT_EQ(memo.substr(512, note.size() + 3), note + "\x1A\x1A" + std::string(1, '\0'));
    EXPECT_EQ(memo.substr(1024, longNote.size() + 2), longNote + "\x1A\x1A");
    const size_t start = LE16(table, 8), size = LE16(table, 10);
    const auto memoField = [&](int record) { return table.substr(start + size * record + size - 10, 10); };
    EXPECT_EQ(memoField(0), "         1");
    EXPECT_EQ(memoField(1), std::string(10, ' '));  // null
    EXPECT_EQ(memoField(2), std::string(10, ' '));  // blanks only
    EXPECT_EQ(memoField(3), "         2");
  }
  {
    EXPECT_EQ(WriteSample(dir / "d4.dbf", dBase4), dBase4Memo);
    const std::string table = ReadBytes(dir / "d4.dbf"), memo = ReadBytes(dir / "d4.dbt");
    EXPECT_EQ(static_cast<Byte>(table[0]), 0x8B);
    EXPECT_EQ(static_cast<Byte>(memo[16]), 0);  // 3 would claim dBase III blocks
    EXPECT_EQ(memo.substr(512, 4), std::string("\xFF\xFF\x08\x00", 4));
    EXPECT_EQ(LE32(memo, 516), note.size() + 8);  // dBase IV counts its block header
    EXPECT_EQ(memo.substr(520, note.size()), note);
  }
  {
    EXPECT_EQ(WriteSample(dir / "fp.dbf", FoxPro), FoxProMemo);
    const std::string table = ReadBytes(dir / "fp.dbf"), memo = ReadBytes(dir / "fp.fpt");
    EXPECT_FALSE(fs::exists(dir / "fp.dbt"));
    EXPECT_EQ(static_cast<Byte>(table[0]), 0xF5);
    EXPECT_EQ(BE32(memo, 0), 3u);
    EXPECT_EQ(memo.substr(6, 2), std::string("\x02\x00", 2));
    EXPECT_EQ(BE32(memo, 512), 1u);
    EXPECT_EQ(BE32(memo, 516), note.size());  // FoxPro counts the text alone
    EXPECT_EQ(memo.substr(520, note.size()), note);
  }
}

TEST_F(DbfWriterTest, TypedCellsAndTextsGiveTheSameBytes) {
  for (TDBFVersion version : {dBase3, dBase4, FoxPro}) {
    SCOPED_TRACE(static_cast<int>(version));
    WriteSample(dir / "typed.dbf", version);
    WriteSample(dir / "texts.dbf", version, dmDBT, true);
    EXPECT_EQ(ReadBytes(dir / "typed.dbf"), ReadBytes(dir / "texts.dbf"));
    const char* memo = version == FoxPro ? ".fpt" : ".dbt";
    EXPECT_EQ(ReadBytes((dir / "typed").concat(memo)), ReadBytes((dir / "texts").concat(memo)));
  }
}

TEST_F(DbfWriterTest, RecordCountMatchesTheRecordsWritten) {
  TTestDataSet ds;
  Fill(ds, kRows, false);
  {
    TRODirezaToDBF writer;
    Prepare(writer, ds, dir / "skip.dbf");
    int seen = 0;
    writer.OnBeforeRecord = [&](TSMECustomBaseComponent*, bool& accept) { accept = seen++ % 2 == 0; };
    writer.Execute();
    const std::string bytes = ReadBytes(dir / "skip.dbf");
    EXPECT_EQ(LE32(bytes, 4), 2u);
    EXPECT_EQ(bytes.size(), LE16(bytes, 8) + 2 * LE16(bytes, 10));
  }
  {
    TRODirezaToDBF writer;
    Prepare(writer, ds, dir / "cancel.dbf");
    writer.OnProgress = [](TSMECustomBaseComponent*, Integer written, Integer, bool& abort) { abort = written == 3; };
    writer.Execute();
    EXPECT_EQ(writer.Statistic.Result, erCanceled);
    EXPECT_FALSE(fs::exists(dir / "cancel.dbf")) << "a cancelled run leaves no file";
  }
  {
    TRODirezaToDBF writer;
    Prepare(writer, ds, dir / "split.dbf");
    writer.RowsPerFile = 3;
    writer.Execute();
    EXPECT_EQ(LE32(ReadBytes(dir / "split.dbf"), 4), 3u);
    EXPECT_EQ(LE32(ReadBytes(dir / "split001.dbf"), 4), 1u);
  }
}

// The header keeps its own size and the record's in 16 bits: a table
// whose sizes do not fit is refused whole, and the table already there
// stays as it was.
TEST_F(DbfWriterTest, SizesTheHeaderCannotHoldAreAClearErrorAndKeepTheOldTable) {
  struct Case {
    TFieldType Type;
    Integer Columns;
    Integer Width;
    const char16_t* Message;
  };
  const Case cases[] = {
      // 2047 descriptors of 32 bytes and the terminator: a header of 65,537
      // bytes (2046 make 65,505).
      {ftInteger, 2047, 10, u"65535 bytes of field descriptors: 2047 fields are too many."},
      // 257 character fields of 255 bytes and the deletion flag: records of
      // 65,536 bytes, one more than 16 bits hold.
      {ftString, 257, 255, u"A DBF record holds at most 65535 bytes; these fields take 65536."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Columns);
    TTestDataSet ds;
    ds.FieldDefs().Add(u"X", c.Type, c.Type == ftString ? 255 : 0);
    ds.Open();
    const fs::path file = dir / "wide.dbf";
    std::ofstream(file, std::ios::binary) << "the old table";
    TRODirezaToDBF writer;
    Prepare(writer, ds, file);
    for (Integer i = 0; i < c.Columns; ++i)
      AddColumn(writer, u"X", c.Type == ftString ? ctString : ctInteger, c.Width).Title.Caption = u"F" + IntToStr(i);
    try {
      writer.Execute();
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(e.Message().find(c.Message), String::npos) << StringToUtf8(e.Message());
    }
    EXPECT_EQ(ReadBytes(file), "the old table");
  }
}

// 256 character fields of 255 bytes, one of 254 and the deletion flag: the
// largest record the header holds, 65,535 bytes, as an independent reader
// reads it.
TEST_F(DbfWriterTest, TheLargestRecordTheHeaderHoldsIsWritten) {
  if (!interop::HavePython("dbfread")) GTEST_SKIP() << "python3-dbfread is not installed";
  TTestDataSet ds;
  ds.FieldDefs().Add(u"X", ftString, 255);
  ds.Open();
  AppendValues(ds, {Variant(String(u"last"))});
  const fs::path file = dir / "widest.dbf";
  TRODirezaToDBF writer;
  Prepare(writer, ds, file);
  for (Integer i = 0; i < 257; ++i)
    AddColumn(writer, u"X", ctString, i < 256 ? 255 : 254).Title.Caption = u"F" + IntToStr(i);
  writer.Execute();
  const std::string bytes = ReadBytes(file);
  EXPECT_EQ(LE16(bytes, 10), 65535u);
  EXPECT_EQ(bytes.size(), 257u * 32 + 33 + 65535);
  const interop::Result read = interop::Run(
      "/usr/bin/python3 -c \"import sys; from dbfread import DBF; t = DBF(sys.argv[1]); r = list(t); "
      "print(len(t.fields), t.header.recordlen, len(r), r[0][t.field_names[-1]])\" '" +
      file.string() + "'");
  ASSERT_EQ(read.Status, 0) << read.Output;
  EXPECT_EQ(read.Output, "257 65535 1 last\n");
}

// ---------------------------------------------------------------------------
// Independent readers

struct Flavour {
  TDBFVersion Version;
  TDBFMemoType Memo;
  const char* MemoExtension;
};

const Flavour kFlavours[] = {
    {dBase3, dmDBT, ".dbt"},   {dBase3Plus, dmDBT, ".dbt"}, {FoxPro, dmDBT, ".fpt"},     {dBase4, dmDBT, ".dbt"},
    {VFP3, dmFPT, ".fpt"},     {FoxBASE1, dmDBT, ".dbt"},
    {FoxBASE2, dmFPT, ".fpt"}, {VFP3AutoIncrement, dmFPT, ".fpt"}, {HyperSix, dmDBT, ".dbt"},
    {VFP3Binary, dmFPT, ".fpt"}, {dBase4SQL, dmDBT, ".dbt"}, {dBase4SQLSys, dmDBT, ".dbt"}, {FoxPro2, dmFPT, ".fpt"},
    {dBase3, dmFPT, ".fpt"},   {dBase4, dmFPT, ".fpt"},
    // The FoxPro flavours keep their memos in a FoxPro memo file, where
    // their readers look, whatever memo kind the run asked for.
    {VFP3, dmDBT, ".fpt"},     {FoxPro2, dmDBT, ".fpt"}};

const char kExpectedRecords[] =
    "[[1, \"Ana\", 3.5, \"2000-01-01\", true, \"Short note\"], "
    "[2, \"\\u017diga; \\\"\\u010copi\\u010d\\\"\", -12.25, \"2020-06-18\", false, null], "
    "[3, \"\\u0160pela\", 0.0, \"2023-03-15\", true, null], "
    "[4, \"Long\", 1234567.891, \"2009-07-06\", false, \"Line one\\r\\nline two with \\u0161\\u010d\\u017e\"]]";

// The same records as the import's reader gives them.
const std::vector<std::vector<std::string>> kRecordsReadBack = {
    {"1", "Ana", "3.5", "2000-01-01", "T", "Short note"},
    {"2", "Žiga; \"Čopič\"", "-12.25", "2020-06-18", "F", ""},
    {"3", "Špela", "0", "2023-03-15", "T", ""},
    {"4", "Long", "1234567.891", "2009-07-06", "F", "Line one\r\nline two with ščž"}};

// Every flavour with its memos, read by dbfread and by the import's reader:
// a Visual FoxPro header keeps its back-link area whichever of its version
// bytes it has, and a memo field of ten bytes holds its block as digits.
TEST_F(DbfWriterTest, DbfreadReadsEveryFlavourWithItsMemos) {
  if (!interop::HavePython("dbfread")) GTEST_SKIP() << "python3-dbfread is not installed";
  for (const Flavour& flavour : kFlavours) {
    SCOPED_TRACE(static_cast<int>(flavour.Version));
    SCOPED_TRACE(flavour.MemoExtension);
    const fs::path file = dir / ("f" + std::to_string(flavour.Version) + "_" + std::to_string(flavour.Memo) + ".dbf");
    WriteSample(file, flavour.Version, flavour.Memo);
    fs::path memo = file;
    ASSERT_TRUE(fs::exists(memo.replace_extension(flavour.MemoExtension)));
    EXPECT_EQ(ReadDbfBack(file.string()), kRecordsReadBack);
    const interop::Result read = interop::Run("/usr/bin/python3 read_dbf.py '" + file.string() + "'");
    ASSERT_EQ(read.Status, 0) << read.Output;
    EXPECT_EQ(read.Output, std::string("{\"fields\": [\"ID\", \"NAME\", \"PRICE\", \"BORN\", \"OK\", \"NOTE\"], "
                                       "\"records\": ") + kExpectedRecords + "}\n");
  }
}

TEST_F(DbfWriterTest, XBaseReadsMemosOfTheDBaseKinds) {
  if (std::system("perl -MXBase -e 1 >/dev/null 2>&1") != 0) GTEST_SKIP() << "libdbd-xbase-perl is not installed";
  for (TDBFVersion version : {dBase3, dBase4, FoxPro}) {
    SCOPED_TRACE(static_cast<int>(version));
    const fs::path file = dir / ("x" + std::to_string(version) + ".dbf");
    WriteSample(file, version);
    const interop::Result read = interop::Run("perl read_dbf.pl '" + file.string() + "' | iconv -f cp1250 -t utf-8");
    ASSERT_EQ(read.Status, 0) << read.Output;
    EXPECT_EQ(read.Output,
              "ID|NAME|PRICE|BORN|OK|NOTE\n"
              "1|Ana|3.5|20000101|1|Short note\n"
              "2|Žiga; \"Čopič\"|-12.25|20200618|0|<null>\n"
              "3|Špela|0|20230315|1|<null>\n"
              "4|Long|1234567.891|20090706|0|Line one\r\nline two with ščž\n");
  }
}

TEST_F(DbfWriterTest, LibreOfficeReadsEveryRecordAndMemo) {
  if (!interop::Have("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  std::vector<fs::path> files;
  for (TDBFVersion version : {dBase3, dBase4, FoxPro, VFP3}) {
    files.push_back(dir / ("lo" + std::to_string(version) + ".dbf"));
    // Visual FoxPro tables keep their memos in .fpt files only.
    WriteSample(files.back(), version, version == VFP3 ? dmFPT : dmDBT);
  }
  // dBase import in code page 1250 (LibreOffice's encoding number 33).
  const auto csvs = interop::LibreOfficeConvert(files, interop::kLibreOfficeCsv, "csv", dir, "dBase:33");
  for (const fs::path& csv : csvs) {
    SCOPED_TRACE(csv.string());
    EXPECT_EQ(ReadBytes(csv),
              "\"ID,N,11,0\",\"NAME,C,20\",\"PRICE,N,20,3\",\"BORN,D\",\"OK,L\",\"NOTE,M\"\n"
              "1,\"Ana\",3.500,01/01/00,TRUE,\"Short note\"\n"
              "2,\"Žiga; \"\"Čopič\"\"\",-12.250,06/18/20,FALSE,\n"
              "3,\"Špela\",0.000,03/15/23,TRUE,\n"
              "4,\"Long\",1234567.891,07/06/09,FALSE,\"Line one\nline two with ščž\"\n");
  }
}

// Rows added to a dBase 7 table go into the fields of their names, names
// longer than ten characters whole: columns in another order than the
// fields never swap their values. The table is built from the published
// layout (48-byte descriptors after a 36-byte language block).
TEST_F(DbfWriterTest, RowsAddedToADBase7TableFindTheirLongNamedFields) {
  std::string table(32 + 36, '\0');
  table[0] = 0x04;
  table[4] = 1;
  const Word headerSize = 32 + 36 + 2 * 48 + 1, recordSize = 1 + 10 + 10;
  table[8] = static_cast<char>(headerSize & 0xFF);
  table[9] = static_cast<char>(headerSize >> 8);
  table[10] = static_cast<char>(recordSize);
  table[29] = 0x03;
  for (const char* name : {"FIRST_LONG_FIELD_NAME", "SECOND_LONG_FIELD_NAME"}) {
    std::string d(48, '\0');
    d.replace(0, std::strlen(name), name);
    d[32] = 'C';
    d[33] = 10;
    table += d;
  }
  table += "\r";
  table += " first     second    ";
  table += "\x1A";
  std::ofstream(dir / "long.dbf", std::ios::binary) << table;
  TTestDataSet ds;
  ds.FieldDefs().Add(u"SECOND_LONG_FIELD_NAME", ftString, 10);
  ds.FieldDefs().Add(u"FIRST_LONG_FIELD_NAME", ftString, 10);
  ds.Open();
  AppendValues(ds, {Variant(u"two"), Variant(u"one")});
  ds.First();
  ASSERT_EQ(AppendTo(ds, dir / "long.dbf", csANSI_WINDOWS).Result, erCompleted);
  const std::string bytes = ReadBytes(dir / "long.dbf");
  EXPECT_EQ(bytes.substr(headerSize, 2 * recordSize), " first     second     one       two       ");
  EXPECT_EQ(LE32(bytes, 4), 2u);
}

// Rows added to a Clipper table with a character field of 300 bytes (its
// length's high byte in the decimals byte, the record size confirming it)
// fill the whole field, as the import reads it; dbfread reads the old rows
// and the new one whole.
TEST_F(DbfWriterTest, RowsAddedToAClipperTableFillItsWideField) {
  fs::copy_file("../tablefiles/fixtures/dbf/clipper_wide.dbf", dir / "wide.dbf");
  const std::string wide = std::string(280, 'w') + "the new row's end";
  TTestDataSet ds;
  ds.FieldDefs().Add(u"CODE", ftString, 4);
  ds.FieldDefs().Add(u"BODY", ftString, 300);
  ds.FieldDefs().Add(u"QTY", ftInteger);
  ds.Open();
  AppendValues(ds, {Variant(u"D4"), Variant(Utf8ToString(wide)), Variant(12)});
  ds.First();
  ASSERT_EQ(AppendTo(ds, dir / "wide.dbf", csANSI_WINDOWS).Result, erCompleted);
  const std::string bytes = ReadBytes(dir / "wide.dbf");
  EXPECT_EQ(LE32(bytes, 4), 4u);
  EXPECT_EQ(bytes.substr(0x81 + 3 * 310, 310), " D4  " + wide + std::string(300 - wide.size(), ' ') + "   12");
  if (interop::HavePython("dbfread")) {
    const interop::Result read = interop::Run(
        "/usr/bin/python3 -c \"import sys; from dbfread import DBF; "
        "print([(r['CODE'], len(r['BODY']), r['BODY'][-17:], r['QTY']) for r in DBF(sys.argv[1])])\" '" +
        (dir / "wide.dbf").string() + "'");
    EXPECT_EQ(read.Output, "[('A1', 272, 'nd of a wide text', 7), ('B2', 5, 'short', -3), ('C3', 0, '', 0), "
                           "('D4', 297, \"the new row's end\", 12)]\n");
  }
}

// A table that names no code page (LibreOffice writes none) gets the added
// texts in the run's character set, as a new table does: here DOS 852,
// which dbfread reads back.
TEST_F(DbfWriterTest, RowsAddedToATableOfNoCodePageTakeTheRunsCharacterSet) {
  const int savedAnsi = AnsiCodePage(), savedOem = OemCodePage();
  SetAnsiCodePage(1250);
  SetOemCodePage(852);
  fs::copy_file("../import/fixtures/dbf/people.dbf", dir / "people.dbf");
  fs::copy_file("../import/fixtures/dbf/people.dbt", dir / "people.dbt");
  ASSERT_EQ(ReadBytes(dir / "people.dbf")[29], '\0');
  TTestDataSet ds;
  ds.FieldDefs().Add(u"NAME", ftString, 20);
  ds.FieldDefs().Add(u"NOTE", ftMemo);
  ds.Open();
  AppendValues(ds, {Variant(u"Čopič"), Variant(u"memo Šk")});
  ds.First();
  EXPECT_EQ(AppendTo(ds, dir / "people.dbf", csASCII_MSDOS).Result, erCompleted);
  const std::string bytes = ReadBytes(dir / "people.dbf");
  EXPECT_NE(bytes.find(StringToCodePage(u"Čopič", 852)), std::string::npos);
  EXPECT_NE(ReadBytes(dir / "people.dbt").find(StringToCodePage(u"memo Šk", 852)), std::string::npos);
  if (interop::HavePython("dbfread")) {
    const interop::Result read = interop::Run(
        "/usr/bin/python3 -c \"import sys; from dbfread import DBF; r = list(DBF(sys.argv[1], encoding='cp852'))[-1]; "
        "print(ascii(r['NAME'].rstrip()), ascii(r['NOTE']))\" '" + (dir / "people.dbf").string() + "'");
    EXPECT_EQ(read.Output, "'\\u010copi\\u010d' 'memo \\u0160k'\n");
  }
  SetAnsiCodePage(savedAnsi);
  SetOemCodePage(savedOem);
}

// A host that adds rows without ever starting the import reads why a
// damaged table, or one beside another table's memo file, is refused: the
// words and the file's name, and the table and memo file stay as they were.
TEST_F(DbfWriterTest, AppendRefusesADamagedTableInItsOwnWords) {
  const std::string table = ReadBytes("../import/fixtures/dbf/people.dbf");
  const std::string memo = ReadBytes("../import/fixtures/dbf/people.dbt");
  const size_t headerSize = LE16(table, 8), recordSize = LE16(table, 10);
  ASSERT_EQ(LE32(table, 4), 4u);
  std::string shifted = table;
  shifted[8] = static_cast<char>(headerSize + 1);
  std::string foreignMemo = memo;
  foreignMemo.replace(24, 8, std::string("TBLS\x04\x03\x02\x01", 8));
  const struct {
    const char* Name;
    std::string Table, Memo;
    std::string Reason;
  } cases[] = {
      {"cut in the header", table.substr(0, 100), memo,
       "people.dbf: the file ends at byte 100, inside its header of 225 bytes"},
      {"cut in the records", table.substr(0, headerSize + 2 * recordSize + 20), memo,
       "people.dbf: the file holds 2 whole records of the 4 its header announces"},
      {"records shifted", shifted, memo,
       "people.dbf: record 1 does not begin with a deletion flag (\" \" or \"*\"): its records do not lie where the "
       "header places them"},
      {"another table's memo file", table, foreignMemo, "people.dbt: the memo file belongs to another table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::ofstream(dir / "people.dbf", std::ios::binary | std::ios::trunc) << c.Table;
    std::ofstream(dir / "people.dbt", std::ios::binary | std::ios::trunc) << c.Memo;
    TTestDataSet ds;
    ds.FieldDefs().Add(u"NAME", ftString, 20);
    ds.FieldDefs().Add(u"NOTE", ftMemo);
    ds.Open();
    AppendValues(ds, {Variant(u"added"), Variant(u"a memo")});
    try {
      AppendTo(ds, dir / "people.dbf", csANSI_WINDOWS);
      ADD_FAILURE() << "appended";
    } catch (const ETableFileError& e) {
      EXPECT_EQ(StringToUtf8(e.Message()), "Invalid file version or file format. (" + c.Reason + ")");
    }
    EXPECT_EQ(ReadBytes(dir / "people.dbf"), c.Table);
    EXPECT_EQ(ReadBytes(dir / "people.dbt"), c.Memo);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
  }
}

// A table whose memo file is not there is refused as the run's file, not
// as its data: a wizard comes back on its last page for another name. The
// table stays as it was and no memo file is made.
TEST_F(DbfWriterTest, AnAppendWithoutItsMemoFileRefusesTheFile) {
  const std::string table = ReadBytes("../import/fixtures/dbf/people.dbf");
  std::ofstream(dir / "people.dbf", std::ios::binary) << table;
  TTestDataSet ds;
  ds.FieldDefs().Add(u"NAME", ftString, 20);
  ds.Open();
  AppendValues(ds, {Variant(u"added")});
  TRODirezaToDBF writer;
  Prepare(writer, ds, dir / "people.dbf");
  writer.AppendsToTable = true;
  writer.Options |= OptionBit(soMergeData);
  try {
    writer.Execute();
    ADD_FAILURE() << "appended";
  } catch (const ETableFileError& e) {
    EXPECT_EQ(StringToUtf8(e.Message()), "Rows cannot be added to the table: its memo file " +
                                             (dir / "people.dbt").string() + " is missing or empty.");
  }
  EXPECT_TRUE(writer.Statistic.NothingWritten);
  EXPECT_EQ(ReadBytes(dir / "people.dbf"), table);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

}  // namespace

}  // namespace dbf_writer_test
