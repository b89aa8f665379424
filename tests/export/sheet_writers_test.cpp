// The SYLK, DIF, WK1 and WQ1 writers: their records byte for byte, and what
// LibreOffice and gnumeric's ssconvert read back from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <vector>

#include "export/writers/ExportToDIF.h"
#include "export/writers/ExportToSYLK.h"
#include "export/writers/ExportToWorksheet.h"
#include "export/writers/ExportToXLS.h"
#include "export/ExportProgress.h"
#include "export/RowSources.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Strings.h"
#include "tests/db/TestDataSet.h"
#include "tests/export/closing_messages.h"
#include "tests/export/interop.h"
#include "tests/export/wizard_run.h"

using namespace SME;

namespace sheet_writers_test {

namespace {

namespace fs = std::filesystem;
using interop::ReadBytes;

struct Row {
  Integer Id;
  const char16_t* Name;
  double Amount;
  Integer Big;
};

const std::vector<Row> kRows = {
    {1, u"Ana; Bine", 3.5, 40000},
    {2, u"Say \"hi\"", -12.25, -5},
    {3, u"Line one\r\nline two", 0, 32767},
    {4, u"Žiga Čopič šđ", 1e10, 0},
};

void Fill(TTestDataSet& ds) {
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.FieldDefs().Add(u"NAME", ftWideString, 40);
  ds.FieldDefs().Add(u"AMOUNT", ftFloat);
  ds.FieldDefs().Add(u"BIG", ftInteger);
  ds.Open();
  for (const Row& row : kRows) {
    ds.Append();
    ds.FieldByName(u"ID")->SetAsInteger(row.Id);
    ds.FieldByName(u"NAME")->SetAsString(row.Name);
    ds.FieldByName(u"AMOUNT")->SetAsFloat(row.Amount);
    ds.FieldByName(u"BIG")->SetAsInteger(row.Big);
    ds.Post();
  }
  ds.First();
}

// The sample with a title row, every text right-aligned but the name.
void Write(TRODirezaToCellFile& writer, const fs::path& file) {
  TTestDataSet ds;
  Fill(ds);
  writer.SetDataSet(&ds);
  writer.ColumnSource = csDataSet;
  writer.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
  writer.AnimatedStatus = false;
  writer.AddTitle = true;
  writer.DataFormats.DecimalSeparator = u'.';
  writer.FileName = Utf8ToString(file.string());
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
}

std::string Ansi(const char* utf8) { return StringToAnsi(Utf8ToString(utf8)); }

struct Record {
  Word Opcode;
  std::string Data;
};

// The records of a WK1 or WQ1 file.
std::vector<Record> Records(const std::string& bytes) {
  std::vector<Record> records;
  for (size_t at = 0; at + 4 <= bytes.size();) {
    const Word opcode = static_cast<Byte>(bytes[at]) | static_cast<Byte>(bytes[at + 1]) << 8;
    const size_t length = static_cast<Byte>(bytes[at + 2]) | static_cast<Byte>(bytes[at + 3]) << 8;
    records.push_back({opcode, bytes.substr(at + 4, length)});
    at += 4 + length;
  }
  return records;
}

Cardinal Word16(const std::string& data, size_t at) {
  return static_cast<Byte>(data[at]) | static_cast<Byte>(data[at + 1]) << 8;
}

// The cell record at that row and column (format, column, row first).
const Record* Cell(const std::vector<Record>& records, Cardinal row, Cardinal column) {
  for (const Record& r : records)
    if (r.Opcode >= 12 && r.Opcode <= 15 && Word16(r.Data, 1) == column && Word16(r.Data, 3) == row) return &r;
  return nullptr;
}

// The dataset's rows, without a title, as a WK1 or WQ1 file; its bytes.
std::string WriteSheet(bool quattro, TTestDataSet& ds, const fs::path& file) {
  std::unique_ptr<TRODirezaToCellFile> writer;
  if (quattro) writer = std::make_unique<TRODirezaToQuattro>();
  else writer = std::make_unique<TRODirezaToWKS>();
  writer->SetDataSet(&ds);
  writer->ColumnSource = csDataSet;
  writer->Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
  writer->AnimatedStatus = false;
  writer->FileName = Utf8ToString(file.string());
  writer->Execute();
  EXPECT_EQ(writer->Statistic.Result, erCompleted);
  return ReadBytes(file);
}

class SheetWritersTest : public testing::Test {
 protected:
  void SetUp() override { dir = interop::TempDir("sheets"); }
  void TearDown() override { interop::RemoveTempDir(dir); }
  fs::path dir;
};

TEST_F(SheetWritersTest, SylkRecordsEscapeSemicolonsAndLineBreaks) {
  TRODirezaToSYLK writer;
  Write(writer, dir / "s.slk");
  const std::string bytes = ReadBytes(dir / "s.slk");
  // A title row and four records: 5 rows; four columns and the one more
  // the base announces.
  EXPECT_EQ(bytes.substr(0, 36), "ID;PRODireza 4.99;N;E\r\nB;Y6;X6\r\nF;W1");
  EXPECT_NE(bytes.find("C;Y1;X2;K\"NAME\"\r\nF;FG0L\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("C;Y2;X1;K\"1\"\r\nF;FG0R\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("C;Y2;X2;K\"Ana;; Bine\"\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("C;Y4;X2;K\"Line one\x1B :line two\"\r\n"), std::string::npos);
  // Unicode text goes out in the ANSI code page: SYLK is an 8-bit format.
  EXPECT_NE(bytes.find("C;Y5;X2;K\"" + Ansi("Žiga Čopič šđ") + "\"\r\n"), std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - 3), "E\r\n");
}

TEST_F(SheetWritersTest, DifTuplesOfStrings) {
  TRODirezaToDIF writer;
  Write(writer, dir / "d.dif");
  const std::string bytes = ReadBytes(dir / "d.dif");
  const std::string head =
      "TABLE\r\n0,1\r\n\"RODireza 4.99\"\r\nVECTORS\r\n0,6\r\n\"\"\r\nTUPLES\r\n0,6\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n";
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  EXPECT_NE(bytes.find("-1,0\r\nBOT\r\n1,0\r\n\"1\"\r\n1,0\r\n\"Ana; Bine\"\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("1,0\r\n\"Say \"hi\"\"\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("1,0\r\n\"" + Ansi("Žiga Čopič šđ") + "\"\r\n"), std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - 11), "-1,0\r\nEOD\r\n");
}

TEST_F(SheetWritersTest, WorksheetCellsPrefixesAndRange) {
  for (bool quattro : {false, true}) {
    SCOPED_TRACE(quattro);
    std::unique_ptr<TRODirezaToCellFile> writer;
    if (quattro) writer = std::make_unique<TRODirezaToQuattro>();
    else writer = std::make_unique<TRODirezaToWKS>();
    // The second record's name right-aligned, the third's centred.
    writer->OnGetCellParams = [](TSMECustomBaseComponent* sender, TField* field, String&, TFont&, TAlignment& alignment,
                                 TColor&, TCellType&) {
      if (field == nullptr || field->FieldName() != u"NAME") return;
      const Integer row = sender->Statistic.CurrentRow;
      if (row == 2) alignment = taRightJustify;
      if (row == 3) alignment = taCenter;
    };
    const fs::path file = dir / (quattro ? "q.wq1" : "w.wk1");
    Write(*writer, file);
    const auto records = Records(ReadBytes(file));
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records[0].Opcode, 0);
    EXPECT_EQ(Word16(records[0].Data, 0), quattro ? 0x5120u : 0x0404u);
    EXPECT_EQ(records.back().Opcode, 1);
    EXPECT_TRUE(records.back().Data.empty());
    ASSERT_EQ(records[1].Opcode, 6);
    // The range of the cells written: columns 0 to 3, rows 0 to 4.
    EXPECT_EQ(records[1].Data, std::string("\0\0\0\0\x03\0\x04\0", 8));
    // A Quattro label counts its text in a byte after the prefix.
    const auto labelOf = [quattro](const std::string& prefix, const std::string& text) {
      return prefix + (quattro ? std::string(1, static_cast<char>(text.size())) : std::string()) + text +
             std::string(1, '\0');
    };
    const char label = quattro ? 0 : '\xF1';
    const struct {
      Cardinal row, column;
      Word opcode;
      std::string data;  // after format, column and row
    } cells[] = {
        {0, 1, 15, labelOf("'", "NAME")},
        {1, 1, 15, labelOf("'", "Ana; Bine")},
        {2, 1, 15, labelOf("\"", "Say \"hi\"")},
        {3, 1, 15, labelOf("^", "Line one\r\nline two")},
        {4, 1, 15, labelOf("'", Ansi("Žiga Čopič šđ"))},
        {1, 0, 13, std::string("\x01\x00", 2)},
        {2, 3, 13, std::string("\xFB\xFF", 2)},    // -5
        {3, 3, 13, std::string("\xFF\x7F", 2)},    // 32767
        {1, 3, 14, std::string("\0\0\0\0\0\x88\xE3\x40", 8)},  // 40000 does not fit 16 bits
        {1, 2, 14, std::string("\0\0\0\0\0\0\x0C\x40", 8)},    // 3.5
    };
    for (const auto& c : cells) {
      SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
      const Record* r = Cell(records, c.row, c.column);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->Opcode, c.opcode);
      const char format = quattro ? 0 : c.opcode == 13 ? '\x82' : label;
      EXPECT_EQ(r->Data, std::string(1, format) + r->Data.substr(1, 4) + c.data);
    }
    std::vector<Cardinal> widths;
    for (const Record& r : records)
      if (r.Opcode == 8) widths.push_back(static_cast<Byte>(r.Data[2]));
    EXPECT_EQ(widths.size(), quattro ? 4u : 0u);
  }
}

TEST_F(SheetWritersTest, QuattroWidthOfTenIsWrittenAsTwelve) {
  TTestDataSet ds;
  Fill(ds);
  TRODirezaToQuattro writer;
  writer.SetDataSet(&ds);
  writer.ColumnSource = csDataSet;
  writer.AnimatedStatus = false;
  writer.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
  writer.FileName = Utf8ToString((dir / "w.wq1").string());
  writer.BuildDefaultColumns();
  writer.Columns[0].Width = 10;
  writer.Columns[1].Width = 0;  // no record
  writer.Columns[2].Width = 300;
  writer.Execute();
  std::vector<std::string> widths;
  for (const Record& r : Records(ReadBytes(dir / "w.wq1")))
    if (r.Opcode == 8) widths.push_back(r.Data);
  ASSERT_EQ(widths.size(), 3u);
  EXPECT_EQ(widths[0], std::string("\0\0\x0C", 3));
  EXPECT_EQ(widths[1], std::string("\x02\0\xFF", 3));
}

TEST_F(SheetWritersTest, RowsBeyondTheSheetAreAClearError) {
  TSMECustomDataEngine engine;
  engine.OnCount = [](TSMECustomDataEngine*, Integer& count) { count = 70000; };
  engine.OnFillColumns = [](TSMEColumns* columns) {
    String name(u"A");
    columns->Add().FieldName.swap(name);
  };
  TRODirezaToWKS writer;
  writer.SetDataEngine(&engine);
  writer.ColumnSource = csDataEngine;
  writer.AnimatedStatus = false;
  writer.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
  writer.FileName = Utf8ToString((dir / "big.wk1").string());
  EXPECT_THROW(writer.Execute(), ERangeError);
}

// A sheet holds 256 columns; a run over 300 keeps the file and says how many
// columns it left out, in the statistic and the closing message.
TEST_F(SheetWritersTest, ColumnsPastTheSheetAreCountedAndNamed) {
  std::vector<std::string> messages;
  ExportDisplay() = TExportDisplay();
  ExportDisplay().ShowMessage = [&messages](const String& text, TExportMessageKind) { messages.push_back(StringToUtf8(text)); };
  TRODirezaToWKS wk1;
  TRODirezaToQuattro wq1;
  for (TRODirezaToWorksheet* writer : {static_cast<TRODirezaToWorksheet*>(&wk1), static_cast<TRODirezaToWorksheet*>(&wq1)}) {
    SCOPED_TRACE(writer->ClassName());
    messages.clear();
    TTestDataSet ds;
    for (int f = 1; f <= 300; ++f) ds.FieldDefs().Add(u"F" + IntToStr(f), ftInteger);
    ds.Open();
    ds.Append();
    for (int f = 0; f < 300; ++f) ds.Fields()[f]->SetAsInteger(f);
    ds.Post();
    ds.First();
    const fs::path file = dir / ("wide" + StringToUtf8(writer->Extension()));
    writer->SetDataSet(&ds);
    writer->ColumnSource = csDataSet;
    writer->AnimatedStatus = false;
    writer->FileName = Utf8ToString(file.string());
    writer->Execute();
    EXPECT_EQ(writer->Statistic.Result, erCompleted);
    EXPECT_EQ(writer->Statistic.OmittedColumns, 44);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("44 columns were left out: the file holds only 256 columns."), std::string::npos)
        << messages[0];
    const std::vector<Record> records = Records(interop::ReadBytes(file));
    EXPECT_NE(Cell(records, 0, 255), nullptr);
    EXPECT_EQ(Cell(records, 0, 256), nullptr);
  }
  ExportDisplay() = TExportDisplay();
}

// ---------------------------------------------------------------------------
// Independent readers

// What every reader must give back: the title row and the four records.
const char kSheet[] =
    "ID,NAME,AMOUNT,BIG\n"
    "1,Ana; Bine,3.5,40000\n"
    "2,\"Say \"\"hi\"\"\",-12.25,-5\n"
    "3,\"Line one\nline two\",0,32767\n"
    "4,Žiga Čopič šđ,10000000000,0\n";

// A CSV of LibreOffice's: raw values, quotes only where needed.
constexpr char kRawCsv[] = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false";

TEST_F(SheetWritersTest, LibreOfficeReadsEveryCell) {
  if (!interop::Have("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  TRODirezaToSYLK sylk;
  TRODirezaToDIF dif;
  TRODirezaToWKS wk1;
  TRODirezaToQuattro wq1;
  Write(sylk, dir / "s.slk");
  Write(dif, dir / "d.dif");
  Write(wk1, dir / "w.wk1");
  Write(wq1, dir / "q.wq1");
  // DIF and Lotus take the code page as a filter option (33: 1250).
  EXPECT_EQ(ReadBytes(interop::LibreOfficeConvert({dir / "d.dif"}, kRawCsv, "csv", dir, "DIF:33")[0]), kSheet);
  // A worksheet label keeps its line break as the two bytes CR LF.
  std::string lotus = kSheet;
  lotus.replace(lotus.find("one\nline"), 8, "one\r\nline");
  EXPECT_EQ(ReadBytes(interop::LibreOfficeConvert({dir / "w.wk1"}, kRawCsv, "csv", dir, "Lotus:33")[0]), lotus);
  // The Quattro import has no code-page option and reads code page 437:
  // the bytes arrive as written, shown through that code page.
  std::string quattro = kSheet;
  quattro.replace(quattro.find("Žiga Čopič šđ"), std::strlen("Žiga Čopič šđ"), "Äiga ╚opiΦ Ü≡");
  EXPECT_EQ(ReadBytes(interop::LibreOfficeConvert({dir / "q.wq1"}, kRawCsv, "csv", dir)[0]), quattro);
  // SYLK is read in the code page of the locale: one for 1250, made here.
  const fs::path locales = dir / "locales";
  fs::create_directories(locales);
  if (std::system(("localedef -i sl_SI -f CP1250 '" + (locales / "sl_SI.CP1250").string() + "' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "no locale for code page 1250 (the locales package)";
  const std::string env = "LOCPATH='" + locales.string() + "' LC_ALL=sl_SI.CP1250 ";
  const auto read = interop::Run(env + "soffice " + office::ProfileArgument(dir / "lo_sylk") +
                                 " --headless --norestore --infilter=SYLK --convert-to '" + kRawCsv + "' --outdir '" +
                                 (dir / "sylk_out").string() + "' '" + (dir / "s.slk").string() + "'");
  EXPECT_EQ(ReadBytes(dir / "sylk_out" / "s.csv"), kSheet) << read.Output;
}

// Quattro labels of 40 characters and more come back from LibreOffice
// whole, as the 1-2-3 ones do.
TEST_F(SheetWritersTest, LongLabelsComeBackWholeFromLibreOffice) {
  if (!interop::Have("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  for (bool quattro : {false, true}) {
    SCOPED_TRACE(quattro);
    TTestDataSet ds;
    ds.FieldDefs().Add(u"T", ftString, 250);
    ds.Open();
    std::string expected;
    for (const size_t length : {39u, 40u, 41u, 120u, 250u}) {
      std::string text;
      while (text.size() < length) text += std::to_string(text.size() % 10);
      ds.Append();
      ds.FieldByName(u"T")->SetAsString(Utf8ToString(text));
      ds.Post();
      expected += text + "\n";
    }
    ds.First();
    const fs::path file = dir / (quattro ? "long.wq1" : "long.wk1");
    WriteSheet(quattro, ds, file);
    EXPECT_EQ(ReadBytes(interop::LibreOfficeConvert({file}, kRawCsv, "csv", dir / (quattro ? "q" : "w"))[0]), expected);
  }
}

// A label holds at most 253 bytes in a worksheet and 255 in an XLS file: a
// longer text keeps its beginning, and the run counts it and says so.
TEST_F(SheetWritersTest, LabelsLongerThanTheFileHoldsAreCountedAndTold) {
  std::vector<std::string> messages;
  ExportDisplay() = TExportDisplay();
  ExportDisplay().ShowMessage = [&messages](const String& text, TExportMessageKind) { messages.push_back(StringToUtf8(text)); };
  TRODirezaToWKS wk1;
  TRODirezaToQuattro wq1;
  TRODirezaToXLS xls;
  const struct {
    TRODirezaToCellFile* Writer;
    Integer Cut;
  } cases[] = {{&wk1, 4}, {&wq1, 4}, {&xls, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Writer->ClassName());
    messages.clear();
    TTestDataSet ds;
    ds.FieldDefs().Add(u"T", ftWideString, 300);
    ds.Open();
    for (const size_t length : {253u, 254u, 255u, 256u, 300u}) {
      ds.Append();
      ds.FieldByName(u"T")->SetAsString(String(length, u'x'));
      ds.Post();
    }
    ds.First();
    const fs::path file = dir / ("long" + StringToUtf8(c.Writer->Extension()));
    c.Writer->SetDataSet(&ds);
    c.Writer->ColumnSource = csDataSet;
    c.Writer->AnimatedStatus = false;
    c.Writer->FileName = Utf8ToString(file.string());
    c.Writer->Execute();
    EXPECT_EQ(c.Writer->Statistic.Result, erCompleted);
    EXPECT_EQ(c.Writer->Statistic.CutValues, c.Cut);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(std::to_string(c.Cut) +
                               " texts or pictures were longer than the file holds in a cell: only their beginning "
                               "was written."),
              std::string::npos)
        << messages[0];
  }
  ExportDisplay() = TExportDisplay();
  if (!interop::Have("soffice")) return;
  // LibreOffice finds the first 253 characters of the longest label.
  const std::string csv = ReadBytes(interop::LibreOfficeConvert({dir / "long.WK1"}, kRawCsv, "csv", dir / "w", "Lotus:33")[0]);
  EXPECT_NE(csv.find("\n" + std::string(253, 'x') + "\n"), std::string::npos) << csv;
  EXPECT_EQ(csv.find(std::string(254, 'x')), std::string::npos) << csv;
}

// One column N of the type, a row for each value.
template <class T, size_t N>
void FillOneColumn(TTestDataSet& ds, TFieldType type, const T (&values)[N]) {
  ds.FieldDefs().Add(u"N", type);
  ds.Open();
  for (const T& value : values) {
    ds.Append();
    ds.FieldByName(u"N")->SetAsVariant(Variant(value));
    ds.Post();
  }
  ds.First();
}

// Runs the wizard into the file as a user does, with its closing text told;
// on the string road through a cell-parameter handler that changes nothing.
void RunWizard(TSMEWizardDlg& wizard, TDataSet& ds, TTableTypeExport target, const fs::path& file, bool stringRoad) {
  PrepareWizard(wizard, ds, target, file, true);
  if (stringRoad)
    wizard.OnGetCellParams = [](TSMECustomBaseComponent*, TField*, String&, TFont&, TAlignment&, TColor&,
                                TCellType&) {};
  wizard.ExecuteWithoutDialog();
}

TEST_F(SheetWritersTest, WideIntegersAreNumberCells) {
  const Int64 values[] = {INT64_MAX, INT64_MIN, (Int64{1} << 53) + 1, 1234567890123, -32767};
  for (bool quattro : {false, true}) {
    SCOPED_TRACE(quattro);
    TTestDataSet ds;
    FillOneColumn(ds, ftLargeint, values);
    const fs::path file = dir / (quattro ? "n.wq1" : "n.wk1");
    const auto records = Records(WriteSheet(quattro, ds, file));
    for (size_t k = 0; k < std::size(values); ++k) {
      SCOPED_TRACE(values[k]);
      const Record* r = Cell(records, static_cast<Cardinal>(k), 0);
      ASSERT_NE(r, nullptr);
      if (values[k] == -32767) {
        EXPECT_EQ(r->Opcode, 13);
        continue;
      }
      ASSERT_EQ(r->Opcode, 14);
      double stored;
      std::memcpy(&stored, r->Data.data() + 5, 8);
      EXPECT_EQ(stored, static_cast<double>(values[k]));
    }
  }
}

// Prints the first column of an XLSX file as openpyxl reads it, a value a
// line, a real as Python's shortest text that reads back: the command
// without its file name and closing quote.
const std::string kReadXlsxNumbers =
    "/usr/bin/python3 -c 'import sys, openpyxl\n"
    "for row in openpyxl.load_workbook(sys.argv[1]).worksheets[0].iter_rows():\n"
    "    print(repr(row[0].value))' '";

// XLS, WK1, WQ1, SPSS and XLSX store numbers as doubles, which hold every integer
// up to 2^53 only: a larger 64-bit integer is written as its nearest double
// and counted as a changed number in the run's closing message, on the
// typed road and on the string road (a cell-parameter handler) alike. What
// the file holds is read back by xlrd, gnumeric and pspp.
TEST_F(SheetWritersTest, IntegersADoubleCannotHoldAreCountedAsChanged) {
  constexpr Int64 kExact = Int64{1} << 53;
  const Int64 values[] = {kExact + 1, kExact, -(kExact + 1), INT64_MAX, kExact + 2, 1234567890123, -5};
  const double stored[] = {9007199254740992.0, 9007199254740992.0, -9007199254740992.0, 9223372036854775808.0,
                           9007199254740994.0, 1234567890123.0, -5.0};
  const struct {
    TTableTypeExport Target;
    const char* File;
  } targets[] = {{teXLS, "big.xls"},   {teWKS, "big.wk1"},  {teQuattro, "big.wq1"},
                 {teSPSS, "big.sav"}, {teExcel2007, "big.xlsx"}};
  for (const auto& t : targets) {
    for (const bool stringRoad : {false, true}) {
      SCOPED_TRACE(std::string(t.File) + (stringRoad ? " on the string road" : " typed"));
      TTestDataSet ds;
      FillOneColumn(ds, ftLargeint, values);
      TClosingMessages messages;
      TSMEWizardDlg wizard;
      const fs::path file = dir / t.File;
      RunWizard(wizard, ds, t.Target, file, stringRoad);
      ASSERT_EQ(wizard.Statistic.Result, erCompleted);
      EXPECT_EQ(wizard.Statistic.CutNumbers, 3);
      EXPECT_NE(messages.Only().find("3 numbers did not fit their field"), std::string::npos) << messages.Only();
      const std::string bytes = ReadBytes(file);
      if (t.Target == teWKS || t.Target == teQuattro) {
        const auto records = Records(bytes);
        for (size_t k = 0; k < std::size(values); ++k) {
          SCOPED_TRACE(values[k]);
          const Record* r = Cell(records, static_cast<Cardinal>(k), 0);
          ASSERT_NE(r, nullptr);
          if (values[k] == -5) continue;
          ASSERT_EQ(r->Opcode, 14);
          double number;
          std::memcpy(&number, r->Data.data() + 5, 8);
          EXPECT_EQ(number, stored[k]);
        }
      }
      if (stringRoad) continue;
      if (t.Target == teXLS && interop::HavePython("xlrd")) {
        const auto read = interop::Run("/usr/bin/python3 read_xls.py '" + file.string() + "'");
        ASSERT_EQ(read.Status, 0) << read.Output;
        EXPECT_EQ(read.Output, "[[\"number\", 9007199254740992.0]]\n[[\"number\", 9007199254740992.0]]\n"
                               "[[\"number\", -9007199254740992.0]]\n[[\"number\", 9.223372036854776e+18]]\n"
                               "[[\"number\", 9007199254740994.0]]\n[[\"number\", 1234567890123.0]]\n"
                               "[[\"number\", -5.0]]\n");
      }
      if (t.Target == teExcel2007 && interop::HavePython("openpyxl")) {
        const auto read = interop::Run(kReadXlsxNumbers + file.string() + "'");
        ASSERT_EQ(read.Status, 0) << read.Output;
        EXPECT_EQ(read.Output, "9007199254740992\n9007199254740992\n-9007199254740992\n9223372036854775808\n"
                               "9007199254740994\n1234567890123\n-5\n");
      }
      if (t.Target == teWKS && interop::Have("ssconvert")) {
        const fs::path own = dir / "big.gnumeric";
        const auto converted = interop::Run("ssconvert '" + file.string() + "' '" + own.string() + "'");
        ASSERT_EQ(converted.Status, 0) << converted.Output;
        const auto read = interop::Run("zcat '" + own.string() + "' | grep -o 'ValueType=\"40\">[^<]*' | head -2");
        EXPECT_EQ(read.Output, "ValueType=\"40\">9007199254740992\nValueType=\"40\">9007199254740992\n");
      }
      if (t.Target == teSPSS && interop::Have("pspp-convert")) {
        const fs::path csv = dir / "big.csv";
        const auto converted = interop::Run("pspp-convert '" + file.string() + "' '" + csv.string() + "'");
        ASSERT_EQ(converted.Status, 0) << converted.Output;
        const std::string text = ReadBytes(csv);
        EXPECT_EQ(text.find("9007199254740993"), std::string::npos) << text;
        EXPECT_NE(text.find("\n-5\n"), std::string::npos) << text;
      }
    }
  }
}

// A BCD value (a currency kept to four decimals) or an FMTBcd decimal of
// more digits than a double shows again is written as its nearest double
// and counted as a changed number, in each of the four formats of doubles,
// on the typed road and on the string road alike. A value is changed where
// the double, read back and shown at its shortest precision, no longer has
// the value's digits: 1234.5678 is not exact in a double yet comes back
// whole. The independent readers (xlrd, pspp, gnumeric) show each value
// as it was exactly where it is not counted.
TEST_F(SheetWritersTest, DecimalsADoubleDoesNotShowAreCountedAsChanged) {
  const struct {
    TFieldType Type;
    const char* Value;
    bool Changed;
  } cases[] = {
      {ftBCD, "0.5", false},
      {ftBCD, "12.25", false},
      {ftBCD, "1234.5678", false},
      {ftBCD, "-922337203685.4775", false},
      {ftBCD, "12345678901234.5678", true},
      {ftBCD, "922337203685477.5807", true},
      {ftBCD, "-922337203685477.5808", true},
      {ftFMTBcd, "0.5", false},
      {ftFMTBcd, "1234.5678", false},
      {ftFMTBcd, "123456789012.3456", false},
      {ftFMTBcd, "1234567890123.25", false},
      {ftFMTBcd, "12345678901234.5678", true},
      {ftFMTBcd, "0.1234567890123456789", true},
      {ftFMTBcd, "-3.1415926535897932384", true},
  };
  const struct {
    TTableTypeExport Target;
    const char* File;
  } targets[] = {{teXLS, "dec.xls"},   {teWKS, "dec.wk1"},  {teQuattro, "dec.wq1"},
                 {teSPSS, "dec.sav"}, {teExcel2007, "dec.xlsx"}};
  for (const TFieldType type : {ftBCD, ftFMTBcd}) {
    std::vector<std::string> values;
    std::vector<bool> changed;
    for (const auto& c : cases)
      if (c.Type == type) {
        values.push_back(c.Value);
        changed.push_back(c.Changed);
      }
    const auto counted = std::count(changed.begin(), changed.end(), true);
    for (const auto& t : targets) {
      for (const bool stringRoad : {false, true}) {
        SCOPED_TRACE(std::string(t.File) + (type == ftBCD ? " BCD" : " FMTBcd") +
                     (stringRoad ? " on the string road" : " typed"));
        TTestDataSet ds;
        TFieldDef* def = ds.FieldDefs().Add(u"N", type, type == ftBCD ? 4 : 19);
        if (type == ftFMTBcd) def->SetPrecision(40);
        ds.Open();
        for (const std::string& value : values) {
          ds.Append();
          ds.FieldByName(u"N")->SetAsBCD(StrToBcd(Utf8ToString(value)));
          ds.Post();
        }
        ds.First();
        TClosingMessages messages;
        TSMEWizardDlg wizard;
        const fs::path file = dir / t.File;
        RunWizard(wizard, ds, t.Target, file, stringRoad);
        ASSERT_EQ(wizard.Statistic.Result, erCompleted);
        EXPECT_EQ(wizard.Statistic.CutNumbers, counted);
        EXPECT_NE(messages.Only().find(std::to_string(counted) + " numbers did not fit their field"),
                  std::string::npos)
            << messages.Only();
        // What each reader shows of row k: the value's digits unless changed.
        const auto check = [&](const std::vector<std::string>& shown) {
          ASSERT_EQ(shown.size(), values.size());
          for (size_t k = 0; k < values.size(); ++k)
            EXPECT_EQ(shown[k] == values[k], !changed[k]) << values[k] << " shown as " << shown[k];
        };
        const auto lines = [](const std::string& text, const std::string& prefix, const std::string& suffix) {
          std::vector<std::string> shown;
          std::istringstream in(text);
          for (std::string line; std::getline(in, line);) {
            if (line.size() < prefix.size() + suffix.size() || line.compare(0, prefix.size(), prefix) != 0) continue;
            shown.push_back(line.substr(prefix.size(), line.size() - prefix.size() - suffix.size()));
          }
          return shown;
        };
        if (t.Target == teXLS && interop::HavePython("xlrd")) {
          const auto read = interop::Run("/usr/bin/python3 read_xls.py '" + file.string() + "'");
          ASSERT_EQ(read.Status, 0) << read.Output;
          check(lines(read.Output, "[[\"number\", ", "]]"));
        }
        if (t.Target == teExcel2007 && interop::HavePython("openpyxl")) {
          const auto read = interop::Run(kReadXlsxNumbers + file.string() + "'");
          ASSERT_EQ(read.Status, 0) << read.Output;
          check(lines(read.Output, "", ""));
        }
        if (t.Target == teSPSS && interop::Have("pspp-convert")) {
          const fs::path csv = dir / "dec.csv";
          const auto converted = interop::Run("pspp-convert '" + file.string() + "' '" + csv.string() + "'");
          ASSERT_EQ(converted.Status, 0) << converted.Output;
          std::vector<std::string> shown = lines(ReadBytes(csv), "", "");
          if (!shown.empty()) shown.erase(shown.begin());  // the variable's name
          check(shown);
        }
        if (t.Target == teWKS && interop::Have("ssconvert")) {
          const fs::path own = dir / "dec.gnumeric";
          const auto converted = interop::Run("ssconvert '" + file.string() + "' '" + own.string() + "'");
          ASSERT_EQ(converted.Status, 0) << converted.Output;
          // Gnumeric keeps more digits than the shortest: Python shows the
          // double they make at its shortest.
          const auto read = interop::Run("zcat '" + own.string() + "' | grep -o 'ValueType=\"40\">[^<]*' | "
                                         "/usr/bin/python3 -c 'import sys\nfor l in sys.stdin: "
                                         "print(repr(float(l.split(\">\")[1])))'");
          check(lines(read.Output, "", ""));
        }
        if (t.Target == teQuattro) {
          // The doubles in the file as they are shown at their shortest.
          std::vector<std::string> shown;
          const auto records = Records(ReadBytes(file));
          for (size_t k = 0; k < values.size(); ++k) {
            const Record* r = Cell(records, static_cast<Cardinal>(k), 0);
            ASSERT_NE(r, nullptr);
            ASSERT_EQ(r->Opcode, 14);
            double number;
            std::memcpy(&number, r->Data.data() + 5, 8);
            char text[32];
            shown.emplace_back(text, std::to_chars(text, text + sizeof text, number).ptr);
          }
          check(shown);
        }
      }
    }
  }
}

// A host's handler that puts a word ("n/a") or a fraction into number
// cells. A WK1 or WQ1 file keeps the word as a label, as XLS does; an SPSS
// number variable has no label, so the case holds it as missing and the run
// counts it; an SPSS integer variable cuts a fraction and counts it. ssconvert
// and pspp read the files back.
TEST_F(SheetWritersTest, AHostsWordsInNumberCellsAreLabelsOrCounted) {
  const struct {
    TTableTypeExport Target;
    const char* File;
    Integer NotNumbers, CutNumbers;
    const char* Told;  // nullptr: nothing to tell
  } targets[] = {
      {teWKS, "na.wk1", 0, 0, nullptr},
      {teQuattro, "na.wq1", 0, 0, nullptr},
      {teSPSS, "na.sav", 2, 1,
       "1 number did not fit its field: it was written with fewer decimals or digits, or as \"*\" where its whole "
       "part did not fit. 2 values in number columns were not numbers: the file holds them as missing."},
  };
  for (const auto& t : targets) {
    SCOPED_TRACE(t.File);
    TTestDataSet ds;
    ds.FieldDefs().Add(u"QTY", ftInteger);
    ds.FieldDefs().Add(u"AMOUNT", ftFloat);
    ds.Open();
    for (const auto& row : {std::pair{1, 1.5}, std::pair{2, 2.25}, std::pair{3, 3.75}}) {
      ds.Append();
      ds.FieldByName(u"QTY")->SetAsInteger(row.first);
      ds.FieldByName(u"AMOUNT")->SetAsFloat(row.second);
      ds.Post();
    }
    ds.First();
    TClosingMessages messages;
    TSMEWizardDlg wizard;
    const fs::path file = dir / t.File;
    PrepareWizard(wizard, ds, t.Target, file, true);
    wizard.DataFormats.DecimalSeparator = u'.';
    // Row 2: "n/a" in both columns; row 3: a fraction in the integer column.
    wizard.OnGetCellParams = [&ds](TSMECustomBaseComponent*, TField* field, String& text, TFont&, TAlignment&, TColor&,
                                   TCellType&) {
      if (field == nullptr) return;
      const Integer id = ds.FieldByName(u"QTY")->AsInteger();
      if (id == 2) text = u"n/a";
      if (id == 3 && field->FieldName() == u"QTY") text = u"3.5";
    };
    wizard.ExecuteWithoutDialog();
    ASSERT_EQ(wizard.Statistic.Result, erCompleted);
    EXPECT_EQ(wizard.Statistic.NotNumbers, t.NotNumbers);
    EXPECT_EQ(wizard.Statistic.CutNumbers, t.CutNumbers);
    const std::string told = messages.Texts.empty() ? std::string() : messages.Texts.back();
    if (t.Told == nullptr)
      EXPECT_EQ(told.find("number"), std::string::npos) << told;
    else
      EXPECT_NE(told.find(t.Told), std::string::npos) << told;
    if (t.Target == teSPSS && interop::Have("pspp-convert")) {
      const fs::path csv = dir / "na.csv";
      const auto converted = interop::Run("pspp-convert '" + file.string() + "' '" + csv.string() + "'");
      ASSERT_EQ(converted.Status, 0) << converted.Output;
      EXPECT_EQ(ReadBytes(csv), "qty,amount\n1,1.5\n , \n3,3.75\n");
    }
    if (t.Target != teSPSS) {
      // Row 2 holds labels with the words in both columns.
      const auto records = Records(ReadBytes(file));
      for (Cardinal column : {0u, 1u}) {
        const Record* cell = Cell(records, 1, column);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->Opcode, 15);
        EXPECT_NE(cell->Data.find("n/a"), std::string::npos);
      }
    }
    if (t.Target == teWKS && interop::Have("ssconvert")) {
      const fs::path csv = dir / "na.csv";
      const auto converted = interop::Run("ssconvert '" + file.string() + "' '" + csv.string() + "' 2>&1");
      ASSERT_EQ(converted.Status, 0) << converted.Output;
      EXPECT_EQ(ReadBytes(csv), "1,1.5\nn/a,n/a\n3.5,3.75\n");
    }
  }
}

// A real number is stored whole, not as the 15 digits of its text: a reader
// gets back the double that was exported. Through the wizard as a user runs
// it; gnumeric reads the WK1 file (its own file keeps every digit), xlrd the
// XLS file. An XLS date-time keeps its milliseconds the same way.
TEST_F(SheetWritersTest, RealNumbersKeepEveryDigit) {
  const double values[] = {0.1 + 0.2, 1.0 / 3, 123456789.12345679, -2.5e-7, 3.5};
  // One column through the wizard into an XLS file, as xlrd reads it.
  const auto readXls = [this](TTestDataSet& ds) -> std::string {
    TSMEWizardDlg wizard;
    const fs::path file = dir / "f.xls";
    PrepareWizard(wizard, ds, teXLS, file, false);
    wizard.ExecuteWithoutDialog();
    EXPECT_EQ(wizard.Statistic.Result, erCompleted);
    if (!interop::HavePython("xlrd")) return "no xlrd";
    const auto read = interop::Run("/usr/bin/python3 read_xls.py '" + file.string() + "'");
    EXPECT_EQ(read.Status, 0) << read.Output;
    return read.Output;
  };
  if (interop::HavePython("xlrd")) {
    TTestDataSet numbers;
    FillOneColumn(numbers, ftFloat, values);
    EXPECT_EQ(readXls(numbers), "[[\"number\", 0.30000000000000004]]\n[[\"number\", 0.3333333333333333]]\n"
                                "[[\"number\", 123456789.12345679]]\n[[\"number\", -2.5e-07]]\n[[\"number\", 3.5]]\n");
    // A date-time keeps its milliseconds, which its text does not show.
    const TDateTime moments[] = {EncodeDateTime(2024, 2, 29, 13, 45, 30, 250),
                                 EncodeDateTime(1999, 12, 31, 23, 59, 59, 999)};
    TTestDataSet dates;
    FillOneColumn(dates, ftDateTime, moments);
    EXPECT_EQ(readXls(dates), "[[\"date\", \"2024-02-29T13:45:30.250000\"]]\n[[\"date\", \"1999-12-31T23:59:59.999000\"]]\n");
  }
  for (TTableTypeExport target : {teWKS, teQuattro}) {
    SCOPED_TRACE(target);
    TTestDataSet ds;
    FillOneColumn(ds, ftFloat, values);
    TSMEWizardDlg wizard;
    const fs::path file = dir / (target == teWKS ? "f.wk1" : "f.wq1");
    PrepareWizard(wizard, ds, target, file, false);
    wizard.ExecuteWithoutDialog();
    ASSERT_EQ(wizard.Statistic.Result, erCompleted);
    const auto records = Records(ReadBytes(file));
    for (size_t k = 0; k < std::size(values); ++k) {
      SCOPED_TRACE(values[k]);
      const Record* r = Cell(records, static_cast<Cardinal>(k), 0);
      ASSERT_NE(r, nullptr);
      ASSERT_EQ(r->Opcode, 14);
      double stored;
      std::memcpy(&stored, r->Data.data() + 5, 8);
      EXPECT_EQ(stored, values[k]);
    }
    if (target != teWKS || !interop::Have("ssconvert")) continue;
    const fs::path own = dir / "f.gnumeric";
    const auto converted = interop::Run("ssconvert '" + file.string() + "' '" + own.string() + "'");
    ASSERT_EQ(converted.Status, 0) << converted.Output;
    const auto read = interop::Run("zcat '" + own.string() + "' | grep -o 'ValueType=\"40\">[^<]*'");
    // Gnumeric writes 21 significant digits: the double's own, where 0.3
    // would read 0.299999999999999988898.
    EXPECT_EQ(read.Output, "ValueType=\"40\">0.300000000000000044409\nValueType=\"40\">0.33333333333333331483\n"
                           "ValueType=\"40\">123456789.123456791043\nValueType=\"40\">-2.49999999999999988687e-07\n"
                           "ValueType=\"40\">3.5\n");
  }
}

// A null of any type is a BLANK cell, which a reader takes as empty: not a
// number 0 nor an empty label.
TEST_F(SheetWritersTest, NullsAreBlankCells) {
  for (bool quattro : {false, true}) {
    SCOPED_TRACE(quattro);
    TTestDataSet ds;
    ds.FieldDefs().Add(u"F", ftFloat);
    ds.FieldDefs().Add(u"I", ftInteger);
    ds.FieldDefs().Add(u"S", ftString, 5);
    ds.FieldDefs().Add(u"D", ftDate);
    ds.Open();
    // Values, nulls, values: a reader keeps the blank row between.
    for (int row = 0; row < 3; ++row) {
      ds.Append();
      if (row != 1) {
        ds.FieldByName(u"F")->SetAsFloat(0);
        ds.FieldByName(u"I")->SetAsInteger(0);
        ds.FieldByName(u"S")->SetAsString(u"s");
        ds.FieldByName(u"D")->SetAsFloat(40000);
      }
      ds.Post();
    }
    ds.First();
    const fs::path file = dir / (quattro ? "null.wq1" : "null.wk1");
    const auto records = Records(WriteSheet(quattro, ds, file));
    for (Cardinal column = 0; column < 4; ++column) {
      SCOPED_TRACE(column);
      const Record* null = Cell(records, 1, column);
      ASSERT_NE(null, nullptr);
      EXPECT_EQ(null->Opcode, 12);
      EXPECT_EQ(null->Data.size(), 5u);
      const Record* value = Cell(records, 0, column);
      ASSERT_NE(value, nullptr);
      EXPECT_NE(value->Opcode, 12);
    }
    if (!quattro && interop::Have("ssconvert")) {
      const fs::path csv = dir / "null.csv";
      interop::Run("ssconvert '" + file.string() + "' '" + csv.string() + "'");
      const std::string read = ReadBytes(csv);
      EXPECT_EQ(read.substr(0, 6), "0,0,s,");
      EXPECT_NE(read.find("\n,,,\n0,0,s,"), std::string::npos) << read;
    }
  }
}

TEST_F(SheetWritersTest, SsconvertReadsTheCellsItsImportsCanHold) {
  if (!interop::Have("ssconvert")) GTEST_SKIP() << "gnumeric is not installed";
  TRODirezaToSYLK sylk;
  TRODirezaToDIF dif;
  TRODirezaToWKS wk1;
  Write(sylk, dir / "s.slk");
  Write(dif, dir / "d.dif");
  Write(wk1, dir / "w.wk1");
  const auto convert = [&](const char* name) {
    const fs::path csv = dir / (std::string(name) + ".csv");
    interop::Run("ssconvert '" + (dir / name).string() + "' '" + csv.string() + "'");
    return ReadBytes(csv);
  };
  // gnumeric quotes every text; its SYLK and DIF imports read Latin-1 and
  // its Lotus import a DOS code page, so the Slovene row is left out; its
  // SYLK import knows no line-break escape and its DIF import no string
  // over two lines.
  const std::string common =
      "ID,NAME,AMOUNT,BIG\n"
      "1,\"Ana; Bine\",3.5,40000\n"
      "2,\"Say \"\"hi\"\"\",-12.25,-5\n";
  const std::string lineBreak = "3,\"Line one\r\nline two\",0,32767\n";
  EXPECT_EQ(convert("w.wk1").substr(0, common.size() + lineBreak.size()), common + lineBreak);
  EXPECT_EQ(convert("s.slk").substr(0, common.size()), common);
  EXPECT_EQ(convert("d.dif").substr(0, common.size()), common);
}

// A thousand rows, every seventh name over two lines parted by LF and every
// eleventh by CR LF: both readers read every row of our DIF. LibreOffice
// reads each value, CR LF as LF, as it reads the DIF it writes itself from
// the same rows (raw LF in the quoted string); gnumeric keeps the first
// line of a value over two lines, of LibreOffice's DIF as of ours.
class DifLineBreakRows : public SheetWritersTest {
 protected:
  static constexpr int kCount = 1000;
  static String Name(int i) {
    if (i % 7 == 3) return u"Line " + IntToStr(i) + u"\nsecond";
    if (i % 11 == 5) return u"Line " + IntToStr(i) + u"\r\nsecond";
    return u"Name " + IntToStr(i);
  }
  fs::path WriteDif() {
    TTestDataSet ds;
    ds.FieldDefs().Add(u"ID", ftInteger);
    ds.FieldDefs().Add(u"NAME", ftString, 40);
    ds.Open();
    for (int i = 0; i < kCount; ++i) {
      ds.Append();
      ds.FieldByName(u"ID")->SetAsInteger(i);
      ds.FieldByName(u"NAME")->SetAsString(Name(i));
      ds.Post();
    }
    ds.First();
    TRODirezaToDIF writer;
    writer.SetDataSet(&ds);
    writer.ColumnSource = csDataSet;
    writer.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
    writer.AnimatedStatus = false;
    writer.AddTitle = true;
    const fs::path file = dir / "lines.dif";
    writer.FileName = Utf8ToString(file.string());
    writer.Execute();
    EXPECT_EQ(writer.Statistic.Result, erCompleted);
    return file;
  }
};

TEST_F(DifLineBreakRows, LibreOfficeReadsEveryRowAndValue) {
  if (!interop::Have("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  const fs::path file = WriteDif();
  std::string expected = "ID,NAME\n";
  for (int i = 0; i < kCount; ++i) {
    std::string name = StringToUtf8(Name(i));
    if (const size_t cr = name.find('\r'); cr != std::string::npos) name.erase(cr, 1);
    expected += std::to_string(i) + "," + (name.find('\n') != std::string::npos ? "\"" + name + "\"" : name) + "\n";
  }
  EXPECT_EQ(ReadBytes(interop::LibreOfficeConvert({file}, kRawCsv, "csv", dir, "DIF:33")[0]), expected);
}

TEST_F(DifLineBreakRows, SsconvertReadsEveryRow) {
  if (!interop::Have("ssconvert")) GTEST_SKIP() << "gnumeric is not installed";
  const fs::path file = WriteDif();
  const fs::path csv = dir / "lines.csv";
  interop::Run("ssconvert '" + file.string() + "' '" + csv.string() + "'");
  std::vector<std::string> lines;
  const std::string text = ReadBytes(csv);
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), static_cast<size_t>(kCount + 1));
  EXPECT_EQ(lines[0], "ID,NAME");
  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    const std::string name = StringToUtf8(Name(i));
    const std::string& line = lines[i + 1];
    if (name.find('\n') == std::string::npos) {
      EXPECT_EQ(line, std::to_string(i) + ",\"" + name + "\"");
    } else {
      EXPECT_EQ(line.rfind(std::to_string(i) + ",", 0), 0u) << line;
      EXPECT_NE(line.find("Line " + std::to_string(i)), std::string::npos) << line;
    }
  }
}

}  // namespace

}  // namespace sheet_writers_test
