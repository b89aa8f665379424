// Pictures of an XLS sheet as LibreOffice shows them: each bitmap of a
// graphic column is drawn over its cell, in a short sheet (a worksheet
// file) and in a long one (a workbook). LibreOffice prints the sheet to
// PDF, and poppler lists the pictures the pages draw.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "export/writers/ExportToXLS.h"
#include "tests/export/run_tool.h"
#include "tests/export/spreadsheet_test_support.h"
#include "tests/support/office_profile.h"

using namespace SME;

namespace xls_pictures_test {

namespace {

namespace fs = std::filesystem;

// The width x height of every picture `pdfimages -list` finds in the file.
std::vector<std::string> PdfPictureSizes(const fs::path& pdf) {
  const ToolResult list = RunTool("pdfimages -list '" + pdf.string() + "' 2>&1");
  EXPECT_EQ(list.ExitCode, 0) << list.Output;
  std::vector<std::string> sizes;
  const std::regex line(R"(^\s*\d+\s+\d+\s+image\s+(\d+)\s+(\d+)\s)");
  std::smatch match;
  std::istringstream lines(list.Output);
  for (std::string text; std::getline(lines, text);)
    if (std::regex_search(text, match, line)) sizes.push_back(match[1].str() + "x" + match[2].str());
  return sizes;
}

TEST(XlsPictures, LibreOfficeDrawsEachPictureOverItsCell) {
  if (!HasProgram("soffice") || office::LeftOut()) GTEST_SKIP() << "LibreOffice is not here";
  if (!HasProgram("pdfimages")) GTEST_SKIP() << "poppler-utils is missing";
  const fs::path folder = FreshFolder("xls_pictures");
  struct Case {
    const char* Name;
    int HeaderLines;  // past 16,384 rows the sheet is a workbook
  };
  for (const Case& c : {Case{"short", 0}, Case{"long", 16400}}) {
    SCOPED_TRACE(c.Name);
    TTestDataSet ds;
    FillPictureDataSet(ds, TwoColourPicture());
    TRODirezaToXLS writer;
    writer.Header.assign(static_cast<size_t>(c.HeaderLines), u"head");
    const fs::path file = folder / (std::string(c.Name) + ".xls");
    PrepareSpreadsheetWriter(writer, ds, file);
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
    // The PNG of row 3 is no bitmap: left out, and counted.
    EXPECT_EQ(writer.Statistic.OmittedPictures, 1);
    const ToolResult convert = RunTool("cd '" + folder.string() + "' && soffice " +
                                       office::ProfileArgument(folder / "profile") +
                                       " --headless --convert-to pdf --outdir pdf '" + file.filename().string() + "' 2>&1");
    ASSERT_EQ(convert.ExitCode, 0) << convert.Output;
    const fs::path pdf = folder / "pdf" / (std::string(c.Name) + ".pdf");
    EXPECT_EQ(PdfPictureSizes(pdf), (std::vector<std::string>{"40x20", "40x20"}));
  }
}

}  // namespace

}  // namespace xls_pictures_test
