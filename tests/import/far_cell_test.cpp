// A sheet that holds a small table and one cell far from it (a mutated
// worksheet, a workbook with a value in its last cell) is refused on the
// import's road, naming the sheet and the cell, before a table of its
// rows by its columns is made; a gap a real sheet has is read whole. Each
// run is made in a child whose address space and time are capped: the
// table the far cell would make takes gigabytes and minutes.
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "import/ImportProgress.h"
#include "import/readers/ImportFromQuattro.h"
#include "import/readers/ImportFromWKS.h"
#include "import/readers/ImportFromXLS.h"
#include "import/readers/MSExcelX.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "table/VirtualTable.h"
#include "tests/support/capped_child.h"

namespace far_cell_test {

// What the child tells the parent, in its exit status.
enum TOutcome { kAsExpected = 0, kOther = 1 };

// The run in a child with 256 MB above what the process uses and 30
// seconds: SIGALRM, or the allocation the cap refuses, fails it.
int RunCapped(const std::function<bool()>& body) {
  malloc_trim(0);
  return RunInCappedChild(rlim_t{256} << 20, [&] {
    ::alarm(30);
    mallopt(M_ARENA_MAX, 1);
    return body();
  });
}

struct TRun {
  bool Done = false;
  String Shown;  // what the run's end shows, or the failure it raised
  Integer Records = 0;
  String Last;  // the third field of the last record
};

// Imports the first sheet from its second row into a table of text fields
// of 255 characters, one for each column, as a host that makes the table
// of the sheet's columns does.
template <class TSource>
TRun Import(const std::filesystem::path& file, const std::function<void(TRADerevuFromCell&)>& settings = nullptr) {
  TVirtualTable table;
  TSource source;
  TRun run;
  source.SetSourceFileName(Utf8ToString(file.string()));
  source.SetAnimatedStatus(false);
  source.SetOptions(SMI::OptionBit(SMI::soShowMessage));
  source.SetRowFieldNames(1);
  source.SetRowFirst(2);
  source.SetDataSet(&table);
  if (settings) settings(source);
  // A run with its own mappings writes into the fields they name.
  for (int i = 0; i < source.Mappings().Count(); ++i) {
    const String& line = source.Mappings().Get(i);
    table.AddField(line.substr(0, line.find(u'=')), ftString, 255);
  }
  if (source.Mappings().Count() > 0) table.Open();
  source.OnCreateStructure = [&](TComponent*, TSMIColumns& columns) {
    table.Close();
    table.DeleteFields();
    for (int c = 0; c < columns.Count(); ++c) table.AddField(columns[c].FieldName, ftString, 255);
    table.Open();
  };
  ImportDisplay().ShowMessage = [&](const String& text, TImportMessageKind) { run.Shown = text; };
  try {
    run.Done = source.Execute();
  } catch (const Exception& error) {
    run.Shown = error.Message();
  }
  ImportDisplay().ShowMessage = nullptr;
  run.Records = table.RecordCount();
  if (run.Records > 0) {
    table.Last();
    if (table.Fields().Count() >= 3) run.Last = table.Fields()[2]->AsString();
  }
  return run;
}

using TImport = TRun (*)(const std::filesystem::path&, const std::function<void(TRADerevuFromCell&)>&);

struct TCase {
  const char* File;
  TImport Run;
  const char* Cell;  // the far cell named in the refusal; nullptr: read whole
};

const TCase kCases[] = {
    {"excel/far_corner.xlsx", Import<TRADerevuFromXLS>, "XFD1048576"},
    {"excel/far_row.xlsx", Import<TRADerevuFromXLS>, "C70000"},
    // Far to the right of the first row, above rows of the table's width.
    {"excel/far_column.xlsx", Import<TRADerevuFromXLS>, "XFD1"},
    {"worksheet/far.wk1", Import<TRADerevuFromWKS>, "C65000"},
    {"worksheet/far.wq1", Import<TRADerevuFromQuattro>, "EA32773"},
    {"worksheet/far.wq2", Import<TRADerevuFromQuattro>, "C65000"},
    {"excel/near_gap.xlsx", Import<TRADerevuFromXLS>, nullptr},
    {"worksheet/near_gap.wk1", Import<TRADerevuFromWKS>, nullptr},
};

TEST(FarCell, IsRefusedNamingSheetAndCellWhileAGapIsReadWhole) {
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.File);
    const std::filesystem::path file = std::filesystem::path("fixtures") / c.File;
    ASSERT_TRUE(std::filesystem::exists(file));
    const int status = RunCapped([&] {
      const TRun run = c.Run(file, nullptr);
      if (c.Cell == nullptr) {
        // Three rows of the table, a thousand empty ones, the far row.
        const bool whole = run.Done && run.Records == 1003 && run.Last == u"7";
        if (!whole) std::fprintf(stderr, "%s\n", StringToUtf8(run.Shown).c_str());
        return whole;
      }
      // The run stops once the rows it made pass the free span: a few
      // rows of the far column's width at most.
      const String cell = u"Cell " + Utf8ToString(c.Cell) + u" of sheet ";
      const bool refused = !run.Done && run.Shown.find(cell) != String::npos &&
                           run.Shown.find(u"The sheet is not imported.") != String::npos && run.Records <= 8;
      if (!refused) std::fprintf(stderr, "%d records: %s\n", run.Records, StringToUtf8(run.Shown).c_str());
      return refused;
    });
    EXPECT_EQ(status, kAsExpected);
  }
}

// Rows past the last the run reads, and columns no mapping names, cost the
// run nothing: a run whose settings leave the far cell out imports the rest.
TEST(FarCell, SettingsThatLeaveItOutImportTheRest) {
  const int status = RunCapped([] {
    const TRun byRows = Import<TRADerevuFromXLS>("fixtures/excel/far_corner.xlsx",
                                                 [](TRADerevuFromCell& source) { source.SetRowLast(4); });
    const TRun byColumns = Import<TRADerevuFromXLS>("fixtures/excel/far_column.xlsx", [](TRADerevuFromCell& source) {
      source.Mappings().Add(u"Name=A");
      source.Mappings().Add(u"Qty=B");
      source.Mappings().Add(u"Price=C");
    });
    if (!byRows.Done || !byColumns.Done)
      std::fprintf(stderr, "%s\n%s\n", StringToUtf8(byRows.Shown).c_str(), StringToUtf8(byColumns.Shown).c_str());
    return byRows.Done && byRows.Records == 3 && byColumns.Done && byColumns.Records == 3000;
  });
  EXPECT_EQ(status, kAsExpected);
}

// The refusal names the sheet by its caption, and tells the span the cell
// would give the table against the cells it holds; the reader itself keeps
// only the cells, and reads the sheet whole for a host that asks it to.
TEST(FarCell, TheRefusalSaysWhatTheTableWouldBe) {
  const TRun run = Import<TRADerevuFromXLS>("fixtures/excel/far_corner.xlsx");
  EXPECT_FALSE(run.Done);
  EXPECT_EQ(StringToUtf8(run.Shown),
            "An error has occurred during the data import process.\r\nCell XFD1048576 of sheet \"Far\" lies far from the sheet's other cells: a table of 1048576 rows by 16384 "
            "columns would be made for the 13 cells the sheet holds. The sheet is not imported.");
  TMSExcelX reader;
  reader.LoadFromFile(u"fixtures/excel/far_corner.xlsx");
  const TSpreadSheetCells& cells = reader.Sheets[0].Cells;
  EXPECT_EQ(VarToStr(cells.GetValue(16383, 1048575)), u"far");
  EXPECT_EQ(cells.CellsHeld(), 13);
}

}  // namespace far_cell_test
