// Every row of a workbook's sheet reaches the table through the Excel
// source's own run (Execute), compared with what an
// independent reader read from the same file (NAME.expected.txt: openpyxl
// for the packages, xlrd for the BIFF files, the fixture script's own
// reading for what it built): rows without any value between rows of data
// (LibreOffice's empty row elements, openpyxl's rows of formatted empty
// cells, an XLSB row of blank records) are empty rows, imported or skipped
// by the run's settings, and the run ends only at the sheet's end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "import/readers/ImportFromXLS.h"
#include "platform/db/Field.h"
#include "platform/rtl/Strings.h"
#include "table/VirtualTable.h"
#include "tests/import/excel_fixture.h"
#include "tests/import/sheet_records_fixture.h"
#include "tests/support/file_bytes.h"

using namespace SMI;

namespace workbook_rows_test {

struct TRun {
  TSMIResult Result = irFailed;
  Integer Errors = 0;
  // The table's records, each the values of its columns A, B, ...
  std::vector<std::vector<Variant>> Records;
  std::vector<String> ColumnNames;
};

// Imports sheet `sheet` of the file from its first row, every column into
// a field that keeps the value as the source gives it.
TRun ImportSheet(const std::filesystem::path& file, Integer sheet, TSMIOptions options) {
  auto source = std::make_unique<TRADerevuFromXLS>();
  TVirtualTable table;
  TRun run;
  source->SetOptions(options);
  source->SetAnimatedStatus(false);
  source->SetSourceFileName(Utf8ToString(file.string()));
  source->SetSheetIndex(sheet);
  source->SetRowFieldNames(0);
  source->SetRowFirst(1);
  source->SetDataSet(&table);
  source->OnCreateStructure = [&](TComponent*, TSMIColumns& columns) {
    table.Close();
    table.DeleteFields();
    for (int c = 0; c < columns.Count(); ++c) {
      table.AddField(columns[c].FieldName, ftVariant);
      run.ColumnNames.push_back(columns[c].FieldName);
    }
    table.Open();
  };
  source->Execute();
  run.Result = source->Statistic().Result;
  run.Errors = source->Statistic().TotalErrors;
  for (table.First(); !table.Eof(); table.Next()) {
    auto& record = run.Records.emplace_back();
    for (int f = 0; f < table.FieldCount(); ++f) record.push_back(table.Fields().Fields(f)->AsVariant());
  }
  return run;
}

// The values of the records as expected-file lines; record i is row i.
std::vector<TCellLine> LinesOf(const TRun& run, Integer sheet) {
  std::vector<TCellLine> lines;
  for (size_t r = 0; r < run.Records.size(); ++r) {
    for (size_t f = 0; f < run.Records[r].size(); ++f) {
      const Variant& v = run.Records[r][f];
      if (v.IsNull() || v.IsEmpty()) continue;
      lines.push_back(CellLineOf(sheet, static_cast<int>(r), GetSpreadSheetColID(run.ColumnNames[f], kMaxSheetColumns),
                                 v, false));
    }
  }
  return lines;
}

// What the file's independent reading expects of one sheet; an error
// value reaches a table as its text.
std::vector<TCellLine> ExpectedOfSheet(const std::vector<TCellLine>& all, Integer sheet) {
  std::vector<TCellLine> lines;
  for (TCellLine line : all) {
    if (line.Sheet != sheet) continue;
    if (line.Kind == "e") line.Kind = "s";
    lines.push_back(line);
  }
  return lines;
}

void ExpectSameLines(const std::vector<TCellLine>& got, const std::vector<TCellLine>& want) {
  auto place = [](const TCellLine& a, const TCellLine& b) {
    return std::tie(a.Sheet, a.Row, a.Col) < std::tie(b.Sheet, b.Row, b.Col);
  };
  std::vector<TCellLine> g = got, w = want;
  std::sort(g.begin(), g.end(), place);
  std::sort(w.begin(), w.end(), place);
  ASSERT_EQ(g.size(), w.size());
  for (size_t i = 0; i < g.size(); ++i) EXPECT_TRUE(SameCell(g[i], w[i])) << LineText(g[i]) << " / " << LineText(w[i]);
}

// The number of rows that hold a value, and one past the last of them.
std::pair<size_t, size_t> RowsOf(const std::vector<TCellLine>& lines) {
  std::set<int> rows;
  for (const TCellLine& line : lines) rows.insert(line.Row);
  return {rows.size(), rows.empty() ? 0 : static_cast<size_t>(*rows.rbegin()) + 1};
}

// Imports every sheet the expected file names, once with empty rows
// imported as records of nulls and once skipped, and compares.
void ExpectWholeSheets(const std::filesystem::path& file, const std::vector<TCellLine>& expected) {
  std::set<int> sheets;
  for (const TCellLine& line : expected) sheets.insert(line.Sheet);
  ASSERT_FALSE(sheets.empty());
  for (int sheet : sheets) {
    SCOPED_TRACE("sheet " + std::to_string(sheet));
    const std::vector<TCellLine> want = ExpectedOfSheet(expected, sheet);
    const auto [valueRows, usedRows] = RowsOf(want);
    const TRun all = ImportSheet(file, sheet, 0);
    EXPECT_EQ(all.Result, irExecuted);
    EXPECT_EQ(all.Errors, 0);
    EXPECT_EQ(all.Records.size(), usedRows);
    ExpectSameLines(LinesOf(all, sheet), want);
    const TRun skipped = ImportSheet(file, sheet, OptionBit(soSkipEmptyRow));
    EXPECT_EQ(skipped.Result, irExecuted);
    EXPECT_EQ(skipped.Records.size(), valueRows);
  }
}

class WorkbookRowsTest : public testing::TestWithParam<std::string> {};

// The workbooks other programs wrote (and the fixture script built), each
// sheet imported whole on the source's road.
TEST_P(WorkbookRowsTest, EverySheetImportsAsTheIndependentReaderReadsIt) {
  const std::string name = GetParam();
  ExpectWholeSheets(ExcelFixture(name), ReadExpected(name));
}

INSTANTIATE_TEST_SUITE_P(
    Workbooks, WorkbookRowsTest,
    testing::Values("libreoffice_blank_rows.xlsx", "libreoffice_blank_rows.xls", "openpyxl_formatted_empty.xlsx",
                    "openpyxl_book.xlsx", "openpyxl_1904.xlsx", "libreoffice_book.xlsx", "libreoffice_book.xls",
                    "libreoffice_formulas.xlsx", "libreoffice_formulas.xls", "libreoffice_1904.xls",
                    "gnumeric_biff7.xls", "gnumeric_biff8.xls", "handmade.xlsx", "handmade.xlsb", "names.xlsb",
                    "biff2.xls", "biff3.xls", "biff4.xls", "biff5_records.xls", "biff8_records.xls",
                    "biff7_sheet_bof_0600.xls", "biff8_equal_names.xls"),
    [](const testing::TestParamInfo<std::string>& info) {
      std::string name = info.param;
      std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      return name;
    });

// A binary sheet whose rows between data hold only blank records (formatted
// empty cells) or nothing at all, the first data row among them: the
// binary form of what openpyxl's book holds.
TEST(WorkbookRows, BinarySheetRowsWithoutValuesAreEmptyRows) {
  std::string records;
  auto blank = [](unsigned col) { return Biff12(1, Le32(col) + Le32(1)); };
  records += Biff12Row(0) + Biff12TextCell(0, "name") + Biff12TextCell(1, "amount");
  records += Biff12Row(1) + blank(1);
  records += Biff12Row(2) + Biff12TextCell(0, "a") + Biff12IntegerCell(1, 10);
  records += Biff12Row(3) + blank(0) + blank(1);
  records += Biff12Row(4);
  records += Biff12Row(5) + Biff12TextCell(0, "c") + Biff12IntegerCell(1, 30);
  const auto path = std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "blank_rows.xlsb");
  WriteFileBytes(path, XlsbPackage(records));
  const std::vector<TCellLine> expected = {{0, 0, 0, "s", "name"}, {0, 0, 1, "s", "amount"}, {0, 2, 0, "s", "a"},
                                           {0, 2, 1, "n", "10"},   {0, 5, 0, "s", "c"},      {0, 5, 1, "n", "30"}};
  ExpectWholeSheets(path, expected);
  std::filesystem::remove(path);
}

}  // namespace workbook_rows_test
