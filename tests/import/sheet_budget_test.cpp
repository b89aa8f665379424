// The table a spreadsheet import makes is as wide as the cells that hold
// values, and the rows it will add are weighed against the memory budget
// before the first one goes in: the sparse sheets users have (a wide
// header over one long column, a footnote far below the data, a pivot-like
// sheet, a note in XFD1, formatting out to XFD) import whole, as
// openpyxl, LibreOffice and gnumeric write them, while a sheet whose
// table would pass the budget is refused naming its far cell, with the
// table left as it was. Each run is made in a child whose address space
// and time are capped.
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "import/ImportProgress.h"
#include "import/readers/ImportFromOpenOfficeCalc.h"
#include "import/readers/ImportFromQuattro.h"
#include "import/readers/ImportFromWKS.h"
#include "import/readers/ImportFromXLS.h"
#include "import/readers/MSExcelX.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "table/VirtualTable.h"
#include "tests/import/host_table_run.h"
#include "tests/support/capped_child.h"

namespace sheet_budget_test {

// The run in a child with 256 MB above what the process uses and 60
// seconds: SIGALRM, or the allocation the cap refuses, fails it. The
// budget is what the cap leaves.
int RunCapped(const std::function<bool()>& body) {
  malloc_trim(0);
  return RunInCappedChild(rlim_t{256} << 20, [&] {
    ::alarm(60);
    mallopt(M_ARENA_MAX, 1);
    return body();
  });
}

using TRun = THostTableRun;

using TSettings = std::function<void(TRADerevuFromCell&, TVirtualTable&)>;

// Imports the first sheet from its second row into a table of text fields
// of 255 characters, one for each column, as a host that makes the table
// of the sheet's columns does; a run with mappings writes into the table
// the settings made.
template <class TSource>
TRun Import(const std::filesystem::path& file, const TSettings& settings = nullptr) {
  TVirtualTable table;
  TSource source;
  SetUpAsHost(source, file);
  source.SetDataSet(&table);
  if (settings) settings(source, table);
  return RunAsHost(source, table);
}

TRun ImportSheet(const std::filesystem::path& file, const TSettings& settings = nullptr) {
  return file.extension() == ".ods" ? Import<TRADerevuFromOpenOfficeCalc>(file, settings)
                                    : Import<TRADerevuFromXLS>(file, settings);
}

std::string Said(const TRun& run) {
  return std::to_string(run.Fields) + " fields, " + std::to_string(run.Records) + " records: " + StringToUtf8(run.Shown);
}

struct TShape {
  const char* Name;
  Integer Fields;   // the table's width; 0: refused
  Integer Records;  // the rows imported
  Integer XlsFields;
  Integer XlsRecords;  // XLS keeps 256 columns: the writers drop a value beyond
  const char* FarCell;
};

const TShape kShapes[] = {
    {"wide_header", 100, 3000, 100, 3000, nullptr},
    // The rows between the data and the footnote are empty rows of the table.
    {"footnote", 8, 19999, 8, 19999, nullptr},
    {"pivot", 160, 300, 160, 300, nullptr},
    {"xfd1", 16384, 12, 3, 12, nullptr},
    // A bold first row and formatted empty cells out to XFD add no field.
    {"styled", 3, 40, 3, 40, nullptr},
    // 2,001 rows of 16,384 fields would take some 8 GB.
    {"far_after", 0, 0, 3, 2000, "XFD2002"},
};

TEST(SheetBudget, SparseSheetsOfThreeWritersImportWholeOrAreRefusedBeforeTheFirstRow) {
  for (const TShape& shape : kShapes) {
    for (const char* writer : {".xlsx", ".lo.xlsx", ".gn.xlsx", ".lo.xls", ".gn.xls", ".lo.ods", ".gn.ods"}) {
      const std::filesystem::path file =
          std::filesystem::path("fixtures/excel/sparse") / (std::string(shape.Name) + writer);
      SCOPED_TRACE(file.string());
      ASSERT_TRUE(std::filesystem::exists(file));
      const bool xls = file.extension() == ".xls";
      const Integer fields = xls ? shape.XlsFields : shape.Fields;
      const Integer records = xls ? shape.XlsRecords : shape.Records;
      const int status = RunCapped([&] {
        const TRun run = ImportSheet(file);
        bool expected = false;
        if (fields > 0) {
          expected = run.Done && run.Fields == fields && run.Records == records;
        } else {
          const String cell = u"Cell " + Utf8ToString(shape.FarCell) + u" of sheet \"Data\"";
          expected = !run.Done && run.Records == 0 && run.Shown.find(cell) != String::npos &&
                     run.Shown.find(u"The sheet is not imported; the table is as it was.") != String::npos &&
                     run.Shown.find(u"rows were added") == String::npos;
        }
        if (!expected) std::fprintf(stderr, "%s\n", Said(run).c_str());
        return expected;
      });
      EXPECT_EQ(status, 0);
    }
  }
}

// A dense sheet (every cell of 4,000 rows of 100 columns filled,
// fixtures/excel/make_dense_sheet.py) whose table passes the budget has no
// far cell to name: it is refused as too large for the budget, before the
// first row.
TEST(SheetBudget, ADenseSheetOverTheBudgetIsSaidToBeTooLarge) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("dense_" + std::to_string(::getpid()) + ".xlsx");
  // The address sanitizer's quarantine raises the cap, and the budget with
  // it: the sheet grows with the cap, so it is over the budget in every build.
  constexpr rlim_t kCap = rlim_t{128} << 20;
  const int rows = static_cast<int>(4000 * ((kCap + kSanitizerQuarantine) / kCap + (kSanitizerQuarantine > 0 ? 1 : 0)));
  const std::string command =
      "/usr/bin/python3 fixtures/excel/make_dense_sheet.py " + file.string() + " " + std::to_string(rows) + " 100";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  malloc_trim(0);
  const int status = RunInCappedChild(kCap, [&] {
    ::alarm(60);
    mallopt(M_ARENA_MAX, 1);
    const TRun run = Import<TRADerevuFromXLS>(file);
    const bool expected = !run.Done && run.Records == 0 &&
                          run.Shown.find(u"Sheet \"Data\" is too large for the memory an import may take: the import "
                                         u"would add " + IntToStr(rows) + u" rows of 100 fields") != String::npos &&
                          run.Shown.find(u"lies far") == String::npos &&
                          run.Shown.find(u"The sheet is not imported; the table is as it was.") != String::npos;
    if (!expected) std::fprintf(stderr, "%s\n", Said(run).c_str());
    return expected;
  });
  std::filesystem::remove(file);
  EXPECT_EQ(status, 0);
}

// The sheets of the earlier far-cell rule: a far row of a narrow table is
// a table of rows the budget holds, imported whole; a far corner or a far
// column is refused before the first row, naming that cell.
TEST(SheetBudget, FarCellsOfOtherReaders) {
  struct TCase {
    const char* File;
    TRun (*Run)(const std::filesystem::path&, const TSettings&);
    const char* Cell;   // nullptr: imported whole
    Integer Records;
  };
  const TCase cases[] = {
      {"excel/far_corner.xlsx", Import<TRADerevuFromXLS>, "XFD1048576", 0},
      {"excel/far_column.xlsx", Import<TRADerevuFromXLS>, "XFD1", 0},
      {"worksheet/far.wq1", Import<TRADerevuFromQuattro>, "EA32773", 0},
      {"excel/far_row.xlsx", Import<TRADerevuFromXLS>, nullptr, 69999},
      {"worksheet/far.wk1", Import<TRADerevuFromWKS>, nullptr, 64999},
      {"worksheet/far.wq2", Import<TRADerevuFromQuattro>, nullptr, 64999},
      {"excel/near_gap.xlsx", Import<TRADerevuFromXLS>, nullptr, 1003},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    const std::filesystem::path file = std::filesystem::path("fixtures") / c.File;
    ASSERT_TRUE(std::filesystem::exists(file));
    const int status = RunCapped([&] {
      const TRun run = c.Run(file, nullptr);
      const bool expected =
          c.Cell == nullptr
              ? run.Done && run.Records == c.Records
              : !run.Done && run.Records == 0 && run.Shown.find(u"Cell " + Utf8ToString(c.Cell) + u" of sheet ") != String::npos;
      if (!expected) std::fprintf(stderr, "%s\n", Said(run).c_str());
      return expected;
    });
    EXPECT_EQ(status, 0);
  }
}

// Rows past the last the run reads and columns no mapping names cost
// nothing, nor do rows "skip empty rows" leaves out: each of these runs
// of the sheet refused above imports what it asks for.
TEST(SheetBudget, RowsAndColumnsTheRunLeavesOutCostNothing) {
  const std::filesystem::path file = "fixtures/excel/sparse/far_after.gn.xlsx";
  const int status = RunCapped([&] {
    const TRun byRows = ImportSheet(file, [](TRADerevuFromCell& source, TVirtualTable&) { source.SetRowLast(11); });
    const TRun byColumns = ImportSheet(file, [](TRADerevuFromCell& source, TVirtualTable& table) {
      for (const char16_t* line : {u"Name=A", u"Qty=B", u"Price=C"}) {
        source.Mappings().Add(line);
        table.AddField(String(line).substr(0, String(line).find(u'=')), ftString, 255);
      }
      table.Open();
    });
    // Column XFD mapped alone: its one value, the rest empty rows skipped.
    const TRun bySkip = ImportSheet(file, [](TRADerevuFromCell& source, TVirtualTable& table) {
      source.SetOptions(source.Options() | SMI::OptionBit(SMI::soSkipEmptyRow));
      source.Mappings().Add(u"Far=XFD");
      for (int c = 0; c < 3000; ++c) table.AddField(u"F" + IntToStr(c), ftString, 255);
      table.AddField(u"Far", ftString, 255);
      table.Open();
    });
    const bool expected = byRows.Done && byRows.Records == 10 && byColumns.Done && byColumns.Records == 2001 &&
                          bySkip.Done && bySkip.Records == 1;
    if (!expected) std::fprintf(stderr, "%s\n%s\n%s\n", Said(byRows).c_str(), Said(byColumns).c_str(), Said(bySkip).c_str());
    return expected;
  });
  EXPECT_EQ(status, 0);
}

// A refusal decided before the first row changes nothing, not even in the
// mode that empties the table first; its text says what the table would
// be and names the far cell.
TEST(SheetBudget, ARefusedCopyKeepsTheTablesRows) {
  const int status = RunCapped([] {
    const TRun run = ImportSheet("fixtures/excel/sparse/far_after.lo.xlsx", [](TRADerevuFromCell& source,
                                                                               TVirtualTable& table) {
      source.SetMode(SMI::imCopy);
      // The host's table, as wide as the sheet, holds five rows; the
      // mappings fill every field from its column.
      for (int c = 1; c <= 16384; ++c) {
        table.AddField(u"F" + IntToStr(c), ftString, 255);
        source.Mappings().Add(u"F" + IntToStr(c) + u"=" + GetSpreadSheetColByID(c));
      }
      table.Open();
      for (int i = 0; i < 5; ++i) {
        table.Append();
        table.Fields()[0]->SetAsString(u"kept " + IntToStr(i));
        table.Post();
      }
    });
    const bool expected = !run.Done && run.Records == 5 &&
                          run.Shown.find(u"Cell XFD2002 of sheet \"Data\"") != String::npos &&
                          run.Shown.find(u"The sheet is not imported; the table is as it was.") != String::npos;
    if (!expected) std::fprintf(stderr, "%s\n", Said(run).c_str());
    return expected;
  });
  EXPECT_EQ(status, 0);
}

// A run stopped after its first rows (here by the host) says how many
// rows it added and the table keeps, never that nothing was imported.
TEST(SheetBudget, AStopAfterTheFirstRowsSaysWhatTheTableKeeps) {
  const TRun run = ImportSheet("fixtures/excel/sparse/footnote.gn.xlsx", [](TRADerevuFromCell& source,
                                                                            TVirtualTable& table) {
    source.OnAfterRecordEvent = [&table](TComponent*, bool&) {
      if (table.RecordCount() == 3) throw Exception(u"The host stopped.");
    };
  });
  EXPECT_FALSE(run.Done);
  EXPECT_EQ(run.Records, 3);
  EXPECT_EQ(StringToUtf8(run.Shown),
            "An error has occurred during the data import process.\r\nThe host stopped.\r\n"
            "3 rows were added before the import stopped; the table keeps them. Rows in the table: 3.");
}

// The reader itself keeps only the cells, and reads a sheet whole for a
// host that asks it to: the width of a sheet loaded at once is what its
// values give.
TEST(SheetBudget, AReaderLoadingWholeTakesTheWidthOfItsValues) {
  for (const char* name : {"styled.xlsx", "styled.lo.xlsx", "styled.gn.xlsx"}) {
    SCOPED_TRACE(name);
    TMSExcelX reader;
    reader.LoadFromFile(Utf8ToString((std::filesystem::path("fixtures/excel/sparse") / name).string()));
    EXPECT_EQ(reader.Sheets[0].Cells.UsedColCount, 3);
    EXPECT_EQ(reader.Sheets[0].Cells.UsedRowCount, 41);
  }
}

}  // namespace sheet_budget_test
