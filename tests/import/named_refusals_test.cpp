// A file a source cannot read is refused saying which file and why: a
// workbook cut anywhere names its file; a folder, a device or a named pipe
// given to a file source is refused as what it is, never as a file that
// does not exist.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "import/readers/ImportFromOpenOfficeCalc.h"
#include "import/readers/ImportFromVCalendar.h"
#include "import/readers/ImportFromWAB.h"
#include "import/readers/ImportFromXLS.h"
#include "platform/rtl/Strings.h"
#include "table/VirtualTable.h"
#include "tests/import/host_table_run.h"
#include "tests/support/temp_folder.h"

namespace named_refusals_test {

namespace {

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <class TSource>
THostTableRun RunSource(const std::filesystem::path& file) {
  TVirtualTable table;
  TSource source;
  SetUpAsHost(source, file);
  return RunAsHost(source, table);
}

}  // namespace

// Cut at points spread over the file, a workbook that is refused names
// its file.
TEST(NamedRefusals, ACutWorkbookNamesItsFile) {
  TempFolder folder;
  for (const char* name : {"biff8_records.xls", "biff5_records.xls", "libreoffice_formulas.xls"}) {
    const std::string bytes = ReadBytes(std::filesystem::path("fixtures") / "excel" / name);
    ASSERT_FALSE(bytes.empty()) << name;
    const std::filesystem::path cut = folder.Path() / (std::string("cut_") + name);
    for (size_t n = bytes.size() / 16; n < bytes.size(); n += bytes.size() / 16) {
      SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(n) + " bytes");
      std::ofstream(cut, std::ios::binary | std::ios::trunc) << bytes.substr(0, n);
      const THostTableRun run = RunSource<TRADerevuFromXLS>(cut);
      if (!run.Done) {
        EXPECT_NE(run.Shown.find(u"(" + Utf8ToString(cut.filename().string()) + u": "), String::npos)
            << StringToUtf8(run.Shown);
      }
    }
  }
}

TEST(NamedRefusals, NoFileIsRefusedAsWhatItIs) {
  TempFolder folder;
  const std::filesystem::path pipe = folder.Path() / "pipe.xlsx";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const struct {
    std::filesystem::path Path;
    const char* Said;
  } places[] = {{folder.Path(), "Is a directory"}, {"/dev/null", "It is a device, not a file"}, {pipe, "It is a named pipe, not a file"}};
  for (const auto& place : places) {
    SCOPED_TRACE(place.Path.string());
    const THostTableRun runs[] = {RunSource<TRADerevuFromXLS>(place.Path), RunSource<TRADerevuFromOpenOfficeCalc>(place.Path),
                                  RunSource<TRADerevuFromVCalendar>(place.Path)};
    for (const THostTableRun& run : runs) {
      EXPECT_FALSE(run.Done);
      EXPECT_NE(run.Shown.find(Utf8ToString(place.Said)), String::npos) << StringToUtf8(run.Shown);
      EXPECT_EQ(run.Shown.find(u"does not exist"), String::npos) << StringToUtf8(run.Shown);
    }
  }
  // The address book takes a named pipe (a book may come through one); a
  // folder or a device it refuses as what it is.
  for (const auto& place : {places[0], places[1]}) {
    const THostTableRun run = RunSource<TRADerevuFromWAB>(place.Path);
    EXPECT_FALSE(run.Done);
    EXPECT_NE(run.Shown.find(Utf8ToString(place.Said)), String::npos) << StringToUtf8(run.Shown);
  }
}

}  // namespace named_refusals_test
