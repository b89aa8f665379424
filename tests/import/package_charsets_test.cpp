// Workbook packages whose XML parts are written in UTF-16 or in a code page
// their declaration names import as openpyxl reads them: no part refused as
// cut, no letter lost; a set no reader knows is refused naming the part.
#include <gtest/gtest.h>

#include <sstream>

#include "import/ImportMessages.h"
#include "import/readers/ImportFromXLS.h"
#include "platform/rtl/TextConvert.h"
#include "tests/import/excel_fixture.h"
#include "tests/import/markup_fixture.h"
#include "tests/support/run_program.h"

using namespace SMI;

namespace package_charsets_test {

namespace {

using TRows = std::vector<std::vector<String>>;

// What openpyxl reads of each workbook (read_part_charsets.py beside the
// fixtures): its rows, or one row "!" and the error when it refuses it.
std::map<std::string, TRows> ReadWithOpenpyxl(const std::vector<std::string>& files) {
  std::vector<std::string> command{"/usr/bin/python3", ExcelFixture("read_part_charsets.py").string()};
  for (const std::string& file : files) command.push_back(ExcelFixture(file).string());
  const ProgramResult read = RunProgram(command);
  std::map<std::string, TRows> out;
  if (!read.Ok()) return out;
  std::istringstream lines(read.Output);
  TRows* rows = nullptr;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("# ")) {
      rows = &out[std::filesystem::path(line.substr(2)).filename().string()];
      continue;
    }
    std::vector<String> row;
    std::istringstream values(line);
    for (std::string value; std::getline(values, value, '\t');) row.push_back(Utf8ToString(value));
    rows->push_back(std::move(row));
  }
  return out;
}

// A value as openpyxl prints it: a number with ".", a text as it is.
String AsPrinted(const String& value) {
  double number = 0;
  if (!TryStrToFloat(value, number)) return value;
  String text = FloatToStr(number);
  for (char16_t& c : text)
    if (c == FormatSettings.DecimalSeparator) c = u'.';
  return text;
}

}  // namespace

TEST(PackageCharsets, PartsInUtf16OrACodePageImportAsOpenpyxlReadsThem) {
  const std::vector<std::string> files{"codepage_parts.xlsx", "utf16_parts.xlsx"};
  const auto expected = ReadWithOpenpyxl(files);
  if (expected.empty()) GTEST_SKIP() << "python3 with openpyxl cannot be run";
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    TRADerevuFromXLS source;
    source.SetSourceFileName(Utf8ToString(ExcelFixture(file).string()));
    source.SetRowFirst(2);
    String told;
    const TImportResult run = RunIntoTable(source, nullptr, &told);
    EXPECT_EQ(told, String(strImportOk));
    const TRows& rows = expected.at(file);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(run.Captions, rows[0]);
    TRows got;
    for (const auto& row : run.Rows) {
      got.emplace_back();
      for (const String& value : row) got.back().push_back(AsPrinted(value));
    }
    EXPECT_EQ(got, TRows(rows.begin() + 1, rows.end()));
  }
}

// A source that cannot be read raises its failure to the run's caller.
TEST(PackageCharsets, ASetNoReaderKnowsIsRefusedNamingThePart) {
  TRADerevuFromXLS source;
  source.SetSourceFileName(Utf8ToString(ExcelFixture("unknown_charset.xlsx").string()));
  String error;
  try {
    RunIntoTable(source);
  } catch (const Exception& e) {
    error = e.Message();
  }
  EXPECT_EQ(error, Format(strEPartCharset, {String(u"xl/sharedStrings.xml"), String(u"x-no-such-set")}));
}

}  // namespace package_charsets_test
