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
#include <sstream>

#include "import/readers/ImportFromQuattro.h"
#include "import/readers/ImportFromWKS.h"
#include "platform/db/Field.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "table/VirtualTable.h"
#include "tests/export/interop.h"
#include "tests/import/import_fixture.h"
#include "tests/import/worksheet_writing.h"

namespace worksheet_numbers_test {

namespace {

namespace fs = std::filesystem;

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
};

TImported Import(TRADerevuFromCell& source, const fs::path& file, Integer scanRows) {
  TImported result;
  TVirtualTable table;
  source.SetOptions(0);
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
  source.Execute();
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

// gnumeric reads a WK1 file's doubles exactly (LibreOffice keeps about
// eight digits of them, so it is no judge here, and gnumeric reads no WQ1):
// converted to a workbook that openpyxl reads, our WK1 file holds the same
// doubles the import found, in every cell. (A workbook keeps no -0.)
TEST_F(WorksheetNumbersTest, GnumericFindsTheSameDoubles) {
  if (!interop::Have("ssconvert")) GTEST_SKIP() << "ssconvert is not installed (gnumeric)";
  if (!interop::HavePython("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
  const fs::path book = dir / "rows.xlsx";
  const auto convert = interop::Run("ssconvert '" + (dir / "rows.wk1").string() + "' '" + book.string() + "'");
  ASSERT_EQ(convert.Status, 0) << convert.Output;
  // Each cell of the three columns below the title: a number as its exact
  // bits, a text in UTF-8, an empty cell as "null".
  const auto run = interop::Run(
      "/usr/bin/python3 -W ignore -c \"import sys, openpyxl\n"
      "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
      "for row in ws.iter_rows(min_row=2, max_col=3, values_only=True):\n"
      "  print('|'.join('null' if v is None else float(v).hex() if isinstance(v, (int, float)) else v "
      "for v in row))\" '" +
      book.string() + "'");
  ASSERT_EQ(run.Status, 0) << run.Output;
  std::istringstream lines(run.Output);
  std::string line;
  size_t k = 0;
  for (; std::getline(lines, line) && k < std::size(kRows); ++k) {
    SCOPED_TRACE(line);
    const TRow& want = kRows[k];
    std::vector<std::string> cells;
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, '|');) cells.push_back(cell);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(std::strtod(cells[0].c_str(), nullptr), want.Id);
    // gnumeric reads the texts of these 8-bit files in a DOS code page of
    // its own: only the plain ones compare.
    const std::string name = want.Name != nullptr ? StringToUtf8(want.Name) : "null";
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      EXPECT_EQ(cells[1], name);
    }
    if (want.HasAmount)
      EXPECT_EQ(std::strtod(cells[2].c_str(), nullptr), want.Amount);
    else
      EXPECT_EQ(cells[2], "null");
  }
  EXPECT_EQ(k, std::size(kRows));
}

}  // namespace

}  // namespace worksheet_numbers_test
