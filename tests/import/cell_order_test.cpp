// Workbooks whose cells do not come row by row, imported through the cell
// source as the benchmark imports them (the first rows scanned, the rest
// read as the rows are imported): nothing may be lost silently.
#include <gtest/gtest.h>

#include "import/ImportProgress.h"
#include "import/readers/ImportFromCell.h"
#include "import/readers/ImportFromXLS.h"
#include "platform/db/Field.h"
#include "table/VirtualTable.h"
#include "tests/import/excel_fixture.h"
#include "tests/support/run_program.h"

using namespace SMI;

namespace {

struct TOrderImport {
  std::vector<std::string> Lines;  // each record: its fields, tab-separated
  Integer MostRowsHeld = 0;        // the most sheet rows the reader held at once
  TSMIResult Result = irExecuted;
  Integer Errors = 0;
  std::string Shown;  // the message at the run's end
};

// The field names in the first row, the rows after it typed by the two
// rows scanned ahead.
TOrderImport ImportOrdered(const std::string& file) {
  TRADerevuFromXLS source;
  TVirtualTable table;
  TOrderImport result;
  source.SetOptions(OptionBit(soShowMessage));
  ImportDisplay().ShowMessage = [&](const String& text, TImportMessageKind) { result.Shown = StringToUtf8(text); };
  source.SetAnimatedStatus(false);
  source.SetSourceFileName(Utf8ToString(ExcelFixture(file).string()));
  source.SetRowFieldNames(1);
  source.SetRowFirst(2);
  source.SetMaxScanRows(2);
  source.SetDataSet(&table);
  source.OnCreateStructure = [&](TComponent*, TSMIColumns& columns) {
    table.Close();
    table.DeleteFields();
    for (int c = 0; c < columns.Count(); ++c) {
      if (columns[c].DataType == itString)
        table.AddField(columns[c].FieldName, ftWideString, 40);
      else
        table.AddField(columns[c].FieldName, ftFloat);
    }
    table.Open();
  };
  source.OnBeforeRecordEvent = [&](TComponent*, const String&, std::vector<TSMIValueEntry>&, bool&) {
    const TSpreadSheetCells& cells = source.WorkBook()->Sheets[0].Cells;
    Integer held = 0;
    for (Integer r = 0; r < cells.Count(); ++r) held += cells.Rows(r) != nullptr ? 1 : 0;
    result.MostRowsHeld = std::max(result.MostRowsHeld, held);
  };
  source.Execute();
  ImportDisplay().ShowMessage = nullptr;
  result.Result = source.Statistic().Result;
  result.Errors = source.Statistic().TotalErrors;
  for (table.First(); !table.Eof(); table.Next()) {
    std::string line;
    for (int f = 0; f < table.FieldCount(); ++f) {
      const TField* field = table.Fields().Fields(f);
      if (f > 0) line += '\t';
      if (field->IsNull()) continue;
      line += field->DataType() == ftFloat ? NumberText(field->AsFloat()) : StringToUtf8(field->AsString());
    }
    result.Lines.push_back(line);
  }
  return result;
}

// The rows after the first as xlrd reads them, one line a row, in the
// form ImportOrdered gives; empty when xlrd is not there.
std::vector<std::string> XlrdRows(const std::string& file) {
  static const char* const kScript =
      "import sys, xlrd\n"
      "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
      "for r in range(1, s.nrows):\n"
      "    print('\\t'.join('%.17g' % v if isinstance(v, float) else v for v in s.row_values(r)))\n";
  const ProgramResult run = RunProgram({"/usr/bin/python3", "-c", kScript, ExcelFixture(file).string()});
  std::vector<std::string> lines;
  if (!run.Ok()) return lines;
  std::istringstream in(run.Output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The same sheet row by row and column by column: both import every row,
// as xlrd reads them; only the sheet in row order is read as its rows are
// imported, the other is read whole first.
TEST(CellOrder, ColumnMajorWorkbookImportsWhole) {
  const TOrderImport rowMajor = ImportOrdered("row_major.xls");
  const TOrderImport columnMajor = ImportOrdered("column_major.xls");
  for (const TOrderImport* run : {&rowMajor, &columnMajor}) {
    EXPECT_EQ(run->Result, irExecuted);
    EXPECT_EQ(run->Errors, 0);
    ASSERT_EQ(run->Lines.size(), 300u);
    EXPECT_EQ(run->Lines[0], "1\trow 1\t1.25");
    EXPECT_EQ(run->Lines[299], "300\trow 300\t375");
  }
  EXPECT_EQ(columnMajor.Lines, rowMajor.Lines);
  EXPECT_LE(rowMajor.MostRowsHeld, 40);
  EXPECT_EQ(columnMajor.MostRowsHeld, 301);

  const std::vector<std::string> xlrd = XlrdRows("column_major.xls");
  if (xlrd.empty()) GTEST_SKIP() << "python3-xlrd is not installed";
  EXPECT_EQ(columnMajor.Lines, xlrd);
}

// Column by column again, with a first column longer than the reader's
// window: the look ahead that decides whether the rows may be read as
// they are imported meets the cell that goes back to row 1 only after
// records that cross the window's end, and the sheet is read whole.
TEST(CellOrder, LongColumnMajorWorkbookImportsWhole) {
  const TOrderImport run = ImportOrdered("long_column_major.xls");
  EXPECT_EQ(run.Result, irExecuted);
  EXPECT_EQ(run.Errors, 0);
  ASSERT_EQ(run.Lines.size(), 6000u);
  for (const size_t r : {1u, 99u, 100u, 101u, 4321u, 6000u})
    EXPECT_EQ(run.Lines[r - 1], std::to_string(r) + "\trow " + std::to_string(r % 100) + "\t" + NumberText(r * 1.25));
  EXPECT_EQ(run.MostRowsHeld, 6001);
}

// A package sheet (XML or binary) whose row 5 comes back after the last
// row was imported: the run fails with a message naming the row, it does
// not end as a success without the row's late cell. Read whole, the cell
// is there.
TEST(CellOrder, PackageRowThatGoesBackFailsTheRun) {
  for (const char* file : {"row_back.xlsx", "row_back.xlsb"}) {
    SCOPED_TRACE(file);
    const TOrderImport run = ImportOrdered(file);
    EXPECT_EQ(run.Result, irFailed);
    EXPECT_EQ(run.Shown,
              "An error has occurred during the data import process.\r\n"
              "Row 5 of the sheet comes after rows that were already imported.\r\n"
              "299 rows were added before the import stopped; the table keeps them. Rows in the table: 299.");

    TMSExcelX whole;
    whole.LoadFromFile(Utf8ToString(ExcelFixture(file).string()));
    EXPECT_EQ(VarToStr(whole.Sheets[0].Cells.GetValue(3, 4)), u"99");
  }
}

}  // namespace
