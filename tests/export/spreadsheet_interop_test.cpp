// LibreOffice and gnumeric read our spreadsheets as our own CSV export
// writes the same table: every value, text cells included. LibreOffice is
// slow to start, so both files go through one conversion.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "export/writers/ExportToText.h"
#include "export/writers/ExportToXLS.h"
#include "export/writers/ExportToXLSX.h"
#include "platform/rtl/Strings.h"
#include "tests/export/run_tool.h"
#include "tests/export/spreadsheet_fixture.h"
#include "tests/export/spreadsheet_test_support.h"
#include "tests/support/office_profile.h"

using namespace SME;

namespace {

namespace fs = std::filesystem;

// Our CSV of the table.
void ExportCsv(const fs::path& file, TCharacterSet characterSet) {
  TTestDataSet ds;
  FillSpreadsheetDataSet(ds);
  ExportTableCsv(ds, file, characterSet);
}

// An XLS sheet as full as its level holds: the title F1 and 16,383 rows
// (100, 200, ...).
void ExportFullXlsSheet(const fs::path& file) {
  TTestDataSet ds;
  FillWideDataSet(ds, 1, 16383);
  TRODirezaToXLS writer;
  PrepareSpreadsheetWriter(writer, ds, file);
  writer.AddTitle = true;
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
}

// A sheet longer than a worksheet file holds, a workbook: 20,000 rows and
// the titles, and our CSV of the same table (texts in the ANSI code page,
// as the XLS file holds them).
void ExportLongSheet(const fs::path& file, const fs::path& csv) {
  TTestDataSet ds;
  FillLongDataSet(ds, 20000);
  TRODirezaToXLS writer;
  PrepareSpreadsheetWriter(writer, ds, file);
  writer.AddTitle = true;
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
  TTestDataSet same;
  FillLongDataSet(same, 20000);
  ExportTableCsv(same, csv, csANSI_WINDOWS);
}

// The first and the last line of a CSV file and its count of lines.
std::string FirstLastAndCount(const fs::path& file) {
  std::ifstream in(file);
  std::string line, first, last;
  int count = 0;
  while (std::getline(in, line)) {
    if (count++ == 0) first = line;
    last = line;
  }
  return first + " " + last + " " + std::to_string(count);
}

template <class Writer>
void ExportSheet(const fs::path& file) {
  TTestDataSet ds;
  FillSpreadsheetDataSet(ds);
  Writer writer;
  PrepareSpreadsheetWriter(writer, ds, file);
  writer.AddTitle = true;
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
}

std::string Compare(const fs::path& ours, const char* codec, const fs::path& theirs) {
  const ToolResult compared =
      RunTool("/usr/bin/python3 compare_csv.py '" + ours.string() + "' " + codec + " '" + theirs.string() + "' 2>&1");
  return compared.ExitCode == 0 ? "same" : compared.Output;
}

TEST(SpreadsheetInterop, LibreOfficeReadsEveryValue) {
  if (!HasProgram("soffice")) GTEST_SKIP() << "LibreOffice (soffice) is missing";
  const fs::path folder = FreshFolder("spreadsheet_lo");
  ExportSheet<TRODirezaToXLSX>(folder / "book_x.xlsx");
  ExportSheet<TRODirezaToXLS>(folder / "book_b.xls");
  {
    // A worksheet with pictures in its drawing group still reads whole.
    TTestDataSet ds;
    FillPictureDataSet(ds, TwoColourPicture());
    TRODirezaToXLS writer;
    PrepareSpreadsheetWriter(writer, ds, folder / "pictures.xls");
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
  }
  ExportFullXlsSheet(folder / "full.xls");
  ExportLongSheet(folder / "long.xls", folder / "long_ours.csv");
  ExportCsv(folder / "ours_utf8.csv", csUTF8);
  // The XLS file holds its texts in the ANSI code page, as this CSV does.
  ExportCsv(folder / "ours_ansi.csv", csANSI_WINDOWS);
  const fs::path out = folder / "lo";
  // Raw values (not as shown), UTF-8, comma and double quote.
  const ToolResult convert = RunTool(
      "cd '" + folder.string() + "' && soffice " + office::ProfileArgument(folder / "profile") +
      " --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false' --outdir '" +
      out.string() + "' book_x.xlsx book_b.xls pictures.xls full.xls long.xls 2>&1");
  ASSERT_EQ(convert.ExitCode, 0) << convert.Output;
  EXPECT_EQ(Compare(folder / "ours_utf8.csv", "utf-8-sig", out / "book_x.csv"), "same");
  EXPECT_EQ(Compare(folder / "ours_ansi.csv", "cp1250", out / "book_b.csv"), "same");
  EXPECT_EQ(FileBytes(out / "pictures.csv"), "1\n2\n3\n4\n");
  EXPECT_EQ(FirstLastAndCount(out / "full.csv"), "F1 1638300 16384");
  EXPECT_EQ(Compare(folder / "long_ours.csv", "cp1250", out / "long.csv"), "same");
  fs::remove_all(folder);
}

TEST(SpreadsheetInterop, GnumericReadsEveryValue) {
  if (!HasProgram("ssconvert")) GTEST_SKIP() << "gnumeric's ssconvert is missing";
  const fs::path folder = FreshFolder("spreadsheet_gnumeric");
  ExportSheet<TRODirezaToXLSX>(folder / "book.xlsx");
  ExportSheet<TRODirezaToXLS>(folder / "book.xls");
  ExportFullXlsSheet(folder / "full.xls");
  ExportLongSheet(folder / "long.xls", folder / "long_ours.csv");
  ExportCsv(folder / "ours_utf8.csv", csUTF8);
  for (const char* name : {"book.xlsx", "book.xls", "full.xls", "long.xls"}) {
    const ToolResult convert =
        RunTool("ssconvert '" + (folder / name).string() + "' '" + (folder / name).string() + ".csv' 2>&1");
    ASSERT_EQ(convert.ExitCode, 0) << convert.Output;
    EXPECT_EQ(convert.Output, "") << name;  // no complaint about the file
  }
  EXPECT_EQ(Compare(folder / "ours_utf8.csv", "utf-8-sig", folder / "book.xlsx.csv"), "same");
  EXPECT_EQ(FirstLastAndCount(folder / "full.xls.csv"), "F1 1638300 16384");
  // A workbook names its code page, which gnumeric reads: every letter.
  EXPECT_EQ(Compare(folder / "long_ours.csv", "cp1250", folder / "long.xls.csv"), "same");
  // gnumeric reads a worksheet file of this level in its own default code
  // page (it takes the CODEPAGE record from workbooks only): the letters
  // outside ASCII differ, every other value is the same.
  const std::string xls = Compare(folder / "ours_utf8.csv", "utf-8-sig", folder / "book.xls.csv");
  EXPECT_EQ(xls,
            "row 1 column 1: ours 'Ana \xC4\x8C" "eba\xC5\xA1" "ek', theirs 'Ana \xC3\x88" "eba\xC5\xA1" "ek'\n"
            "row 2 column 8: ours '\xF0\x9F\x98\x80 smile', theirs '? smile'\n");
  fs::remove_all(folder);
}

}  // namespace
