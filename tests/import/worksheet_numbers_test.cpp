// The Lotus 1-2-3 and Quattro Pro sources read a number cell as the double
// it holds: a sheet our WK1 and WQ1 writers wrote with edge values comes
// back through the import value for value, its columns of numbers typed as
// numbers by the scan, its texts as texts and its empty cells as nulls.
// LibreOffice, converting the same files, finds the same values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "import/ImportMessages.h"
#include "import/ImportProgress.h"
#include "import/readers/ImportFromQuattro.h"
#include "import/readers/ImportFromWKS.h"
#include "import/readers/Lotus123.h"
#include "import/readers/QuattroPro.h"
#include "platform/db/Field.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Extended.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "table/VirtualTable.h"
#include "tests/export/interop.h"
#include "tests/import/import_fixture.h"
#include "tests/import/worksheet_fixture.h"
#include "tests/import/worksheet_writing.h"

namespace worksheet_numbers_test {

namespace {

namespace fs = std::filesystem;
using worksheet::F64;
using worksheet::LE16;
using worksheet::Rec;

// One row; a null where the pointer is null or the flag says so.
struct TRow {
  Integer Id;
  const char16_t* Name;
  bool HasAmount;
  double Amount;
};

// The integer cells of both formats hold 16 bits: the limits beyond go as
// number cells. The amounts need all 17 digits, lie at the ends of the
// double's range, or carry a sign a text of 15 digits loses.
const TRow kRows[] = {
    {1, u"\u017Diga \u010Celik", true, 0.1 + 0.2},
    {-1, nullptr, true, 1e-300},
    {32767, u"1234", true, 5e-324},
    {-32767, u"\u0161 \u00E9", true, DBL_MAX},
    {-32768, u"a", true, -0.0},
    {2147483647, u"b", true, -DBL_MAX},
    {-2147483647 - 1, u"c", false, 0},
    {0, u"d", true, -123456789.125},
};

// Writes the rows with the writer, the field names as a title row.
void WriteRows(TRODirezaToWorksheet& writer, const fs::path& file) {
  TVirtualTable table;
  table.AddField(u"ID", ftInteger);
  table.AddField(u"NAME", ftWideString, 40);
  table.AddField(u"AMOUNT", ftFloat);
  table.Open();
  for (const TRow& row : kRows) {
    table.Append();
    table.FieldByName(u"ID")->SetAsInteger(row.Id);
    if (row.Name != nullptr) table.FieldByName(u"NAME")->SetAsString(row.Name);
    if (row.HasAmount) table.FieldByName(u"AMOUNT")->SetAsFloat(row.Amount);
    table.Post();
  }
  worksheet::WriteWithTitle(writer, table, file);
}

// What the import made of a file: the columns' types and every row's
// values, in a table whose fields follow the types.
struct TImported {
  std::vector<SMI::TSMIDataType> Types;
  std::vector<std::vector<Variant>> Rows;
  Integer Errors = 0;
  std::vector<String> Reasons;
  std::string Shown;  // the closing text
};

TImported Import(TRADerevuFromCell& source, const fs::path& file, Integer scanRows) {
  TImported result;
  TVirtualTable table;
  source.SetOptions(OptionBit(SMI::soShowMessage));
  source.SetAnimatedStatus(false);
  source.SetMaxScanRows(scanRows);
  source.SetRowFirst(2);
  source.SetSourceFileName(Utf8ToString(file.string()));
  source.SetDataSet(&table);
  source.OnCreateStructure = [&](TComponent*, TSMIColumns& columns) {
    table.Close();
    table.DeleteFields();
    for (int c = 0; c < columns.Count(); ++c) {
      result.Types.push_back(columns[c].DataType);
      switch (columns[c].DataType) {
        case SMI::itFloat: table.AddField(columns[c].FieldName, ftFloat); break;
        case SMI::itInteger: table.AddField(columns[c].FieldName, ftLargeint); break;
        case SMI::itDateTime: table.AddField(columns[c].FieldName, ftDateTime); break;
        default: table.AddField(columns[c].FieldName, ftWideString, 40); break;
      }
    }
    table.Open();
  };
  String shown;
  ImportDisplay().ShowMessage = [&](const String& text, TImportMessageKind) { shown = text; };
  source.Execute();
  ImportDisplay().ShowMessage = nullptr;
  result.Shown = StringToUtf8(shown);
  result.Errors = source.Statistic().TotalErrors;
  result.Reasons = source.Statistic().ErrorReasons;
  for (table.First(); !table.Eof(); table.Next()) {
    result.Rows.emplace_back();
    for (int f = 0; f < table.FieldCount(); ++f) result.Rows.back().push_back(table.Fields().Fields(f)->Value());
  }
  return result;
}

// Same double, bit for bit (-0 is not 0).
bool SameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class WorksheetNumbersTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = interop::TempDir("worksheet_numbers");
    savedCodePage = AnsiCodePage();
    SetAnsiCodePage(1250);
    WriteRows(wk1, dir / "rows.wk1");
    WriteRows(wq1, dir / "rows.wq1");
  }
  void TearDown() override {
    SetAnsiCodePage(savedCodePage);
    interop::RemoveTempDir(dir);
  }
  fs::path dir;
  int savedCodePage = 0;
  TRODirezaToWKS wk1;
  TRODirezaToQuattro wq1;
  // A decimal comma: a number that went through its display text would
  // come back as "0,3".
  FormatSettingsGuard slovene{TFormatSettings::Slovene()};
};

TEST_F(WorksheetNumbersTest, OurWritersNumbersImportAsTheirDoubles) {
  TRADerevuFromWKS lotus;
  TRADerevuFromQuattro quattro;
  for (auto [source, file] : {std::pair<TRADerevuFromCell*, fs::path>{&lotus, dir / "rows.wk1"},
                              std::pair<TRADerevuFromCell*, fs::path>{&quattro, dir / "rows.wq1"}}) {
    SCOPED_TRACE(file.filename().string());
    const TImported got = Import(*source, file, 100);
    // Integer cells and number cells in one column make a column of numbers.
    EXPECT_EQ(got.Types, (std::vector<SMI::TSMIDataType>{SMI::itFloat, SMI::itString, SMI::itFloat}));
    EXPECT_EQ(got.Errors, 0);
    for (const String& reason : got.Reasons) ADD_FAILURE() << StringToUtf8(reason);
    ASSERT_EQ(got.Rows.size(), std::size(kRows));
    for (size_t k = 0; k < std::size(kRows); ++k) {
      SCOPED_TRACE(k);
      const TRow& want = kRows[k];
      const std::vector<Variant>& row = got.Rows[k];
      ASSERT_EQ(row.size(), 3u);
      EXPECT_TRUE(SameDouble(row[0].AsDouble(), want.Id)) << row[0].AsDouble();
      EXPECT_EQ(row[1].IsNull() ? String(u"null") : row[1].AsString(), want.Name != nullptr ? want.Name : u"null");
      if (want.HasAmount)
        EXPECT_TRUE(!row[2].IsNull() && SameDouble(row[2].AsDouble(), want.Amount))
            << StringToUtf8(VarToStr(row[2])) << " for " << want.Amount;
      else
        EXPECT_TRUE(row[2].IsNull());
    }
  }
}

// The scan looks at the rows it is given: two integers type the first
// column as integers; without a scan (the default MaxScanRows of 0) every
// column is text, as for a workbook.
TEST_F(WorksheetNumbersTest, TheScanTypesByTheRowsItReads) {
  struct TCase {
    Integer ScanRows;
    std::vector<SMI::TSMIDataType> Types;
  };
  for (const TCase& c : {TCase{0, {SMI::itString, SMI::itString, SMI::itString}},
                         TCase{1, {SMI::itInteger, SMI::itString, SMI::itFloat}}}) {
    SCOPED_TRACE(c.ScanRows);
    TRADerevuFromQuattro quattro;
    EXPECT_EQ(Import(quattro, dir / "rows.wq1", c.ScanRows).Types, c.Types);
  }
}

// The cells of a number under each kind of format, in the record layout
// the WK1 file and the DOS Quattro notebook share (format byte, column,
// row, value), one row each; and the values they stand for. gnumeric reads
// the WK1 cells as the same values (below); LibreOffice too shows the WQ1
// cells of these formats as dates and times.
struct TFormatted {
  const char* What;
  unsigned Record;
  Byte Format;
  std::string Value;
  Variant Want;
};

const std::vector<TFormatted>& FormattedCells() {
  static const std::vector<TFormatted> cells = {
      {"day-month-year", 14, 0x72, F64(45351), Variant::FromDateTime(EncodeDate(2024, 2, 29))},
      {"protected, international date", 14, 0xF9, F64(45351.5),
       Variant::FromDateTime(EncodeDate(2024, 2, 29) + 0.5)},
      {"time of day", 14, 0x77, F64(0.75), Variant::FromDateTime(EncodeTime(18, 0, 0, 0))},
      {"integer cell, month-year", 13, 0x74, LE16(366), Variant::FromDateTime(EncodeDate(1900, 12, 31))},
      // Serials count a 29 February 1900 that never was.
      {"before the day that never was", 14, 0x72, F64(59), Variant::FromDateTime(EncodeDate(1900, 2, 28))},
      {"after it", 14, 0x72, F64(61), Variant::FromDateTime(EncodeDate(1900, 3, 1))},
      {"formula's cached date", 16, 0x72, F64(45351) + LE16(0), Variant::FromDateTime(EncodeDate(2024, 2, 29))},
      {"fixed, two decimals", 14, 0x02, F64(1.5), Variant(1.5)},
      {"general", 14, 0x71, F64(45351.5), Variant(45351.5)},
      {"shown as its formula's text", 14, 0x75, F64(45351), Variant(45351.0)},
      {"integer, currency", 13, 0x22, LE16(0x8000), Variant(-32768)},
      // A formula's result at the top of the range is itself, not a text
      // result's mark.
      {"formula's cached largest double", 16, 0x71, F64(DBL_MAX) + LE16(0), Variant(DBL_MAX)},
      {"formula's cached 1.5 x 2^1017", 16, 0x71, F64(std::ldexp(1.5, 1017)) + LE16(0),
       Variant(std::ldexp(1.5, 1017))},
  };
  return cells;
}

// The file of those cells, one a row in the first column, begun with the
// version record given.
std::string FormattedFile(unsigned version) {
  std::string bytes = Rec(0, LE16(version));
  unsigned row = 0;
  for (const TFormatted& c : FormattedCells())
    bytes += Rec(c.Record, std::string(1, static_cast<char>(c.Format)) + LE16(0) + LE16(row++) + c.Value);
  return bytes + Rec(1);
}

TEST_F(WorksheetNumbersTest, ACellsFormatMakesItsNumberADate) {
  TLotus123 lotus;
  TQuattroPro quattro;
  for (auto [reader, version] : {std::pair<TSpreadSheetFile*, unsigned>{&lotus, 0x0404},
                                 std::pair<TSpreadSheetFile*, unsigned>{&quattro, 0x5120}}) {
    SCOPED_TRACE(reader->ClassName());
    worksheet::Load(*reader, FormattedFile(version));
    Integer row = 0;
    for (const TFormatted& c : FormattedCells()) {
      SCOPED_TRACE(c.What);
      const TSMICell* cell = reader->Sheets[0].Cells.GetCell(0, row++);
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->Value.VarType(), c.Want.VarType());
      EXPECT_TRUE(SameDouble(cell->Value.AsDouble(), c.Want.AsDouble())) << cell->Value.AsDouble();
      EXPECT_EQ(cell->CellType, c.Want.VarType() == varDate ? ictDateTime : cell->CellType);
    }
  }
  // Through the source, a column of dates is a date column of those days.
  std::string bytes = Rec(0, LE16(0x0404)) + Rec(15, std::string(1, '\xFF') + LE16(0) + LE16(0) + "'Born" + '\0');
  for (unsigned r = 1; r <= 2; ++r) bytes += Rec(14, std::string(1, '\x72') + LE16(0) + LE16(r) + F64(45350 + r));
  const fs::path file = dir / "dates.wk1";
  std::ofstream(file, std::ios::binary) << bytes + Rec(1);
  TRADerevuFromWKS source;
  const TImported got = Import(source, file, 100);
  EXPECT_EQ(got.Types, (std::vector<SMI::TSMIDataType>{SMI::itDateTime}));
  ASSERT_EQ(got.Rows.size(), 2u);
  EXPECT_EQ(got.Rows[0][0].AsDateTime(), EncodeDate(2024, 2, 29));
  EXPECT_EQ(got.Rows[1][0].AsDateTime(), EncodeDate(2024, 3, 1));
}

// gnumeric reads a WK1 file's doubles exactly (LibreOffice keeps about
// eight digits of them, so it is no judge here, and gnumeric reads no WQ1):
// converted to a workbook that openpyxl reads, our WK1 file holds the same
// doubles the import found, in every cell. (A workbook keeps no -0.)
// A 10-byte number: its 64-bit mantissa (the integer bit explicit), then
// the sign and the 15-bit exponent (bias 16383).
std::string Extended(UInt64 mantissa, unsigned signAndExponent) {
  return worksheet::LE32(static_cast<Cardinal>(mantissa)) + worksheet::LE32(static_cast<Cardinal>(mantissa >> 32)) +
         LE16(signAndExponent);
}
std::string Extended(double value) {
  const Extended80 stored = DoubleToExtended(value);
  return std::string(reinterpret_cast<const char*>(stored.bytes), sizeof stored.bytes);
}

// The 10-byte numbers of the newer 1-2-3 files go to the nearest double; a
// number beyond the double's range (above its largest, or nearer 0 than its
// smallest) becomes an infinity or 0, and is counted and told: in a number
// column the infinity's row is refused as out of range, and the closing
// text names the cells. A formula's mark of a text result is no number.
TEST_F(WorksheetNumbersTest, ANumberBeyondADoubleIsCountedAndTold) {
  constexpr UInt64 kOne = UInt64{1} << 63;
  const auto cell = [](unsigned record, unsigned row, unsigned column, const std::string& value) {
    return Rec(record, LE16(row) + std::string(1, '\0') + static_cast<char>(column) + value);
  };
  struct TCase {
    unsigned Record;
    std::string Value;
    bool Refused;  // the row is refused (an infinity in a number field)
    double Want;   // what the cell holds
  };
  const std::vector<TCase> cases = {
      {23, Extended(kOne, 16383), false, 1.0},
      {23, Extended(kOne, 16383 + 2000), true, HUGE_VAL},
      {23, Extended(kOne, 0x8000 | (16383 - 1100)), false, -0.0},
      {23, Extended(5e-324), false, 5e-324},
      {23, Extended(-DBL_MAX), false, -DBL_MAX},
      {25, Extended(kOne | 1, 16383 + 3000), true, HUGE_VAL},
      {25, Extended(0.1 + 0.2), false, 0.1 + 0.2},
  };
  std::string bytes = Rec(0, LE16(0x1000)) + Rec(22, LE16(0) + std::string(2, '\0') + "'Amount" + '\0');
  unsigned row = 1;
  for (const TCase& c : cases) bytes += cell(c.Record, row++, 0, c.Value);
  // Beside the first, a formula whose text result follows: its number is a
  // NaN's mark.
  bytes += cell(25, 1, 1, Extended(0xC000000000000000u, 0x7FFF)) + cell(26, 1, 1, std::string("text") + '\0') + Rec(1);
  const fs::path file = dir / "extended.wk3";
  std::ofstream(file, std::ios::binary) << bytes;

  TLotus123 reader;
  reader.LoadFromFile(Utf8ToString(file.string()));
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(k);
    const TSMICell* got = reader.Sheets[0].Cells.GetCell(0, static_cast<Integer>(k) + 1);
    ASSERT_NE(got, nullptr);
    EXPECT_TRUE(SameDouble(got->Value.AsDouble(), cases[k].Want)) << got->Value.AsDouble();
  }
  EXPECT_EQ(VarToStr(reader.Sheets[0].Cells.GetValue(1, 1)), u"text");
  const TLotus123::TCountedCells* beyond = reader.NumbersBeyondDouble(0);
  ASSERT_NE(beyond, nullptr);
  EXPECT_EQ(beyond->Cells, 3);

  TRADerevuFromWKS source;
  const TImported got = Import(source, file, 100);
  EXPECT_EQ(got.Types, (std::vector<SMI::TSMIDataType>{SMI::itFloat, SMI::itString}));
  EXPECT_EQ(got.Errors, 2);
  ASSERT_EQ(got.Rows.size(), cases.size() - 2);
  size_t k = 0;
  for (const TCase& c : cases) {
    if (c.Refused) continue;
    SCOPED_TRACE(k);
    EXPECT_TRUE(SameDouble(got.Rows[k++][0].AsDouble(), c.Want));
  }
  EXPECT_NE(got.Shown.find("Sheet \"Sheet1\": 3 cells hold numbers beyond the range of a double (the first is A3): "
                           "they were read as the nearest a double holds, an infinity or 0."),
            std::string::npos)
      << got.Shown;
}

// A WK1 formula whose result is a text marks its number as none and keeps
// the text in a record after it, which the cell reads as; one whose result
// is an error keeps no text: it reads as 0, counted and told.
TEST_F(WorksheetNumbersTest, AFormulaReadsAsItsTextResultAndAnErrorIsTold) {
  const auto place = [](unsigned row) { return std::string(1, '\xFF') + LE16(0) + LE16(row); };
  const std::string marked = F64(std::nan("")) + LE16(0);
  const std::string bytes = Rec(0, LE16(0x0404)) + Rec(15, place(0) + "'Result" + '\0') +
                            Rec(16, place(1) + marked) + Rec(51, place(1) + "abc" + '\0') +
                            Rec(16, place(2) + marked) + Rec(16, place(3) + F64(2.5) + LE16(0)) +
                            Rec(16, place(4) + marked) + Rec(1);
  const fs::path file = dir / "results.wk1";
  std::ofstream(file, std::ios::binary) << bytes;
  TLotus123 reader;
  reader.LoadFromFile(Utf8ToString(file.string()));
  const TSpreadSheetCells& cells = reader.Sheets[0].Cells;
  EXPECT_EQ(VarToStr(cells.GetValue(0, 1)), u"abc");
  EXPECT_EQ(cells.GetValue(0, 2).AsDouble(), 0);
  EXPECT_EQ(cells.GetValue(0, 3).AsDouble(), 2.5);
  const TLotus123::TCountedCells* errors = reader.FormulaResultsNotRead(0);
  ASSERT_NE(errors, nullptr);
  EXPECT_EQ(errors->Cells, 2);

  TRADerevuFromWKS source;
  const TImported got = Import(source, file, 100);
  EXPECT_NE(got.Shown.find("Sheet \"Sheet1\": 2 formula cells hold errors rather than results (the first is A3): "
                           "they were read as 0."),
            std::string::npos)
      << got.Shown;
}

// Reads the first sheet of a workbook with openpyxl: a line a row of the
// first `columns` columns from `firstRow` (1-based), each cell a number as
// the hex of its exact double, a date or time as the hex of its days since
// 30 December 1899, a text in UTF-8, an empty cell as "null"; split into
// cells.
std::vector<std::vector<std::string>> OpenpyxlCells(const fs::path& book, int firstRow, int columns) {
  const auto run = interop::Run(
      "/usr/bin/python3 -W ignore -c \"import sys, datetime, openpyxl\n"
      "def cell(v):\n"
      "  if v is None: return 'null'\n"
      "  if isinstance(v, datetime.datetime): v = (v - datetime.datetime(1899, 12, 30)).total_seconds() / 86400\n"
      "  elif isinstance(v, datetime.time): v = (v.hour * 3600 + v.minute * 60 + v.second) / 86400\n"
      "  return float(v).hex() if isinstance(v, (int, float)) else v\n"
      "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
      "for row in ws.iter_rows(min_row=int(sys.argv[2]), max_col=int(sys.argv[3]), values_only=True):\n"
      "  print('|'.join(cell(v) for v in row))\" '" +
      book.string() + "' " + std::to_string(firstRow) + " " + std::to_string(columns));
  EXPECT_EQ(run.Status, 0) << run.Output;
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(run.Output);
  for (std::string line; std::getline(lines, line);) {
    rows.emplace_back();
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, '|');) rows.back().push_back(cell);
  }
  return rows;
}

// gnumeric reads a WK1 file's doubles exactly (LibreOffice keeps about
// eight digits of them, so it is no judge here, and gnumeric reads no WQ1),
// and its dates by their cells' formats: converted to a workbook that
// openpyxl reads, our WK1 file holds the same doubles the import found,
// and the formatted cells the same dates. (A workbook keeps no -0.)
TEST_F(WorksheetNumbersTest, GnumericFindsTheSameValues) {
  if (!interop::Have("ssconvert")) GTEST_SKIP() << "ssconvert is not installed (gnumeric)";
  if (!interop::HavePython("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
  const auto convert = [&](const fs::path& file) {
    const fs::path book = fs::path(file).replace_extension(".xlsx");
    const auto run = interop::Run("ssconvert '" + file.string() + "' '" + book.string() + "'");
    EXPECT_EQ(run.Status, 0) << run.Output;
    return book;
  };
  const auto rows = OpenpyxlCells(convert(dir / "rows.wk1"), 2, 3);
  ASSERT_EQ(rows.size(), std::size(kRows));
  for (size_t k = 0; k < std::size(kRows); ++k) {
    SCOPED_TRACE(k);
    const TRow& want = kRows[k];
    const std::vector<std::string>& cells = rows[k];
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(std::strtod(cells[0].c_str(), nullptr), want.Id);
    // gnumeric reads the texts of these 8-bit files in a DOS code page of
    // its own: only the plain ones compare.
    const std::string name = want.Name != nullptr ? StringToUtf8(want.Name) : "null";
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      EXPECT_EQ(cells[1], name);
    }
    if (want.HasAmount)
      EXPECT_EQ(std::strtod(cells[2].c_str(), nullptr), want.Amount) << cells[2];
    else
      EXPECT_EQ(cells[2], "null");
  }

  const fs::path dated = dir / "formatted.wk1";
  std::ofstream(dated, std::ios::binary) << FormattedFile(0x0404);
  const auto days = OpenpyxlCells(convert(dated), 1, 1);
  ASSERT_EQ(days.size(), FormattedCells().size());
  for (size_t k = 0; k < days.size(); ++k) {
    const TFormatted& c = FormattedCells()[k];
    SCOPED_TRACE(c.What);
    // gnumeric works a formula out again rather than read its cached
    // value; these formulas are empty.
    if (c.Record == 16) continue;
    ASSERT_EQ(days[k].size(), 1u);
    EXPECT_TRUE(SameDouble(std::strtod(days[k][0].c_str(), nullptr), c.Want.AsDouble())) << days[k][0];
  }
}

}  // namespace

}  // namespace worksheet_numbers_test
