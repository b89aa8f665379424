// LibreOffice and gnumeric read an XLS sheet as full as a sheet holds
// (65,536 rows, the titles included) whole: every row and value as our CSV
// export writes the same table. They take a minute between them, so the
// check runs here, with the other LibreOffice tests, and a 20,000-row one
// with the export's tests.
#include <gtest/gtest.h>

#include <filesystem>

#include "export/writers/ExportToXLS.h"
#include "tests/export/run_tool.h"
#include "tests/export/spreadsheet_test_support.h"
#include "tests/support/office_profile.h"

using namespace SME;

namespace xls_workbook_test {

namespace {

namespace fs = std::filesystem;

TEST(XlsWorkbook, LibreOfficeAndGnumericReadAFullSheet) {
  if (!HasProgram("soffice") && !HasProgram("ssconvert")) GTEST_SKIP() << "neither LibreOffice nor ssconvert is here";
  const fs::path folder = FreshFolder("xls_workbook");
  {
    TTestDataSet ds;
    FillLongDataSet(ds, 65535);
    TRODirezaToXLS writer;
    PrepareSpreadsheetWriter(writer, ds, folder / "full.xls");
    writer.AddTitle = true;
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
  }
  {
    TTestDataSet ds;
    FillLongDataSet(ds, 65535);
    ExportTableCsv(ds, folder / "ours.csv", csANSI_WINDOWS);
  }
  const auto compare = [&folder](const fs::path& theirs) {
    const ToolResult compared = RunTool("/usr/bin/python3 ../export/compare_csv.py '" + (folder / "ours.csv").string() +
                                        "' cp1250 '" + theirs.string() + "' 2>&1");
    return compared.ExitCode == 0 ? std::string("same") : compared.Output.substr(0, 2000);
  };
  if (HasProgram("soffice")) {
    SCOPED_TRACE("LibreOffice");
    const ToolResult convert = RunTool(
        "cd '" + folder.string() + "' && soffice " + office::ProfileArgument(folder / "profile") +
        " --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false' --outdir lo "
        "full.xls 2>&1");
    ASSERT_EQ(convert.ExitCode, 0) << convert.Output;
    EXPECT_EQ(compare(folder / "lo" / "full.csv"), "same");
  }
  if (HasProgram("ssconvert")) {
    SCOPED_TRACE("gnumeric");
    const ToolResult convert =
        RunTool("ssconvert '" + (folder / "full.xls").string() + "' '" + (folder / "gnumeric.csv").string() + "' 2>&1");
    ASSERT_EQ(convert.ExitCode, 0) << convert.Output;
    EXPECT_EQ(convert.Output, "");
    EXPECT_EQ(compare(folder / "gnumeric.csv"), "same");
  }
  fs::remove_all(folder);
}

}  // namespace

}  // namespace xls_workbook_test
