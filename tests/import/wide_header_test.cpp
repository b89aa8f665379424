// A text or HTML file whose names row is very wide over short rows: a host
// that makes its table of the names would make every row that wide. The
// run weighs the rows the file holds against the memory budget before the
// first one, and refuses the file naming it, with the table as it was; a
// narrow file of the same rows imports whole. The many equal names of such
// a row are made unique in one pass.
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "import/ImportProgress.h"
#include "import/readers/ImportFromHTML.h"
#include "import/readers/ImportFromText.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "table/VirtualTable.h"
#include "tests/import/host_table_run.h"
#include "tests/support/capped_child.h"

namespace wide_header_test {

constexpr int kRows = 2000;

// A names row of `names` equal names over kRows rows of one value, as CSV
// or as an HTML table.
std::filesystem::path WriteFile(bool html, int names) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("wide_header_" + std::to_string(::getpid()) + "_" + std::to_string(names) +
                                      (html ? ".html" : ".csv"));
  std::ofstream out(path, std::ios::binary);
  if (html) {
    out << "<html><body><table><tr>";
    for (int c = 0; c < names; ++c) out << "<th>a</th>";
    out << "</tr>\n";
    for (int r = 0; r < kRows; ++r) out << "<tr><td>" << r << "</td></tr>\n";
    out << "</table></body></html>\n";
  } else {
    for (int c = 0; c < names; ++c) out << (c == 0 ? "a" : ",a");
    out << "\n";
    for (int r = 0; r < kRows; ++r) out << r << "\n";
  }
  return path;
}

using TRun = THostTableRun;

template <class TSource>
TRun Import(const std::filesystem::path& file, const std::function<void(TSource&)>& settings) {
  TVirtualTable table;
  TSource source;
  SetUpAsHost(source, file);
  settings(source);
  // The host's own table holds one row before the run.
  table.AddField(u"kept", ftString, 10);
  table.Open();
  table.Append();
  table.Fields()[0]->SetAsString(u"kept");
  table.Post();
  return RunAsHost(source, table);
}

TRun ImportFile(const std::filesystem::path& file) {
  if (file.extension() == ".html") return Import<TRADerevuFromHTML>(file, [](TRADerevuFromHTML&) {});
  return Import<TRADerevuFromText>(file, [](TRADerevuFromText& source) { source.SetFieldDelimiterCustom(u','); });
}

TEST(WideHeader, IsRefusedBeforeTheFirstRowOnTheTextAndHtmlRoads) {
  for (const bool html : {false, true}) {
    SCOPED_TRACE(html ? "html" : "csv");
    // 60,000 names: 2,000 rows of them would take some 30 GB.
    const std::filesystem::path wide = WriteFile(html, 60000);
    const std::filesystem::path narrow = WriteFile(html, 3);
    malloc_trim(0);
    const int status = RunInCappedChild(rlim_t{768} << 20, [&] {
      ::alarm(120);
      const TRun refused = ImportFile(wide);
      const TRun whole = ImportFile(narrow);
      const String name = Utf8ToString(wide.filename().string());
      const bool expected = !refused.Done && refused.Records == 0 &&
                            refused.Shown.find(u"The file " + name + u" is not imported: the import would add 2000 rows "
                                               u"of 60000 fields") != String::npos &&
                            refused.Shown.find(u"The table is as it was.") != String::npos && whole.Done &&
                            whole.Fields == 3 && whole.Records == kRows;
      if (!expected)
        std::fprintf(stderr, "%d fields, %d records: %s\n%d fields, %d records: %s\n", refused.Fields, refused.Records,
                     StringToUtf8(refused.Shown).c_str(), whole.Fields, whole.Records, StringToUtf8(whole.Shown).c_str());
      return expected;
    });
    EXPECT_EQ(status, 0);
    std::filesystem::remove(wide);
    std::filesystem::remove(narrow);
  }
}

// Equal names are numbered in one pass: 65,536 of them take a moment,
// where 16,384 took ten seconds when each was numbered from _2 again.
TEST(WideHeader, ManyEqualNamesAreMadeUniqueInOnePass) {
  TSMIColumns columns;
  for (int c = 0; c < 65536; ++c) columns.Add()->FieldName = c % 2 == 0 ? u"a" : u"A";
  columns.Add()->FieldName = u"a_3";  // a name the row holds is stepped over
  const auto start = std::chrono::steady_clock::now();
  columns.MakeFieldNamesUnique();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(columns[0].FieldName, u"a");
  EXPECT_EQ(columns[1].FieldName, u"A_2");
  EXPECT_EQ(columns[2].FieldName, u"a_4");
  EXPECT_EQ(columns[65535].FieldName, u"A_65537");
  EXPECT_EQ(columns[65536].FieldName, u"a_3");
  EXPECT_LT(took, std::chrono::seconds(3));
}

}  // namespace wide_header_test
