// A dBase table whose header counts fewer records than the file holds
// (what a writer leaves that stopped before it wrote the count; dbfread
// reads the table whole): the import takes the counted rows and its
// closing text opens with the damage, with both figures, never with
// "completed successfully".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "import/ImportProgress.h"
#include "import/readers/ImportFromDBF.h"
#include "platform/db/Field.h"
#include "platform/rtl/Strings.h"
#include "table/VirtualTable.h"

using namespace SMI;

namespace dbf_uncounted_records_test {

namespace {

namespace fs = std::filesystem;

// people.dbf (Python's dbf module): four records, a memo file beside it.
const fs::path kFixtures = fs::path("fixtures") / "dbf";

struct TRun {
  Integer Rows = 0;
  std::string Text;
  TImportMessageKind Kind = imkInformation;
};

TRun ImportNames(const fs::path& file) {
  TVirtualTable target;
  target.AddField(u"NAME", ftWideString, 40);
  target.Open();
  TRADerevuFromDBF source;
  source.SetOptions(OptionBit(soShowMessage));
  source.SetAnimatedStatus(false);
  source.SetSourceFileName(Utf8ToString(file.string()));
  source.SetDataSet(&target);
  source.Mappings().Add(u"NAME=NAME");
  TRun run;
  ImportDisplay().ShowMessage = [&run](const String& text, TImportMessageKind kind) {
    run.Text = StringToUtf8(text);
    run.Kind = kind;
  };
  source.Execute();
  ImportDisplay().ShowMessage = nullptr;
  run.Rows = target.RecordCount();
  return run;
}

}  // namespace

TEST(DbfUncountedRecords, TheImportTellsRecordsPastTheCount) {
  const fs::path dir = fs::temp_directory_path() / ("dbf_uncounted_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ifstream in(kFixtures / "people.dbf", std::ios::binary);
  const std::string table{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GT(table.size(), 8u);
  fs::copy_file(kFixtures / "people.dbt", dir / "people.dbt", fs::copy_options::overwrite_existing);
  const fs::path file = dir / "people.dbf";
  const struct {
    Byte Count;
    const char* Told;  // "" for a sound table
  } cases[] = {
      {0, "its header counts 0 of the 4 whole records it holds. 4 records past the count were not imported."},
      {3, "its header counts 3 of the 4 whole records it holds. 1 record past the count was not imported."},
      {4, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Count));
    std::string counted = table;
    counted[4] = static_cast<char>(c.Count);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << counted;
    const TRun run = ImportNames(file);
    EXPECT_EQ(run.Rows, c.Count);
    if (*c.Told == '\0') {
      EXPECT_EQ(run.Text.find("damaged"), std::string::npos) << run.Text;
      continue;
    }
    // The text opens with the damage: the run is no plain success.
    EXPECT_EQ(run.Text.rfind("The table " + file.string() + " is damaged: " + c.Told, 0), 0u) << run.Text;
    EXPECT_EQ(run.Text.find("completed successfully"), std::string::npos) << run.Text;
    EXPECT_NE(run.Kind, imkInformation) << run.Text;
  }
  fs::remove_all(dir);
}

}  // namespace dbf_uncounted_records_test
