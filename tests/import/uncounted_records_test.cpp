// Tables whose header counts fewer records than the file holds (what a
// writer leaves that stopped before it wrote the count): dBase (dbfread
// reads such a table whole), Advantage and Clarion. The import takes the
// counted rows and its closing text opens with the damage, with both
// figures, never with "completed successfully".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "import/ImportProgress.h"
#include "import/readers/ImportFromDBF.h"
#include "import/readers/ImportFromDatabase.h"
#include "platform/db/Field.h"
#include "platform/rtl/Strings.h"
#include "table/VirtualTable.h"

using namespace SMI;

namespace uncounted_records_test {

namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = "fixtures";

struct TRun {
  Integer Rows = 0;
  std::string Text;
  TImportMessageKind Kind = imkInformation;
};

TRun ImportNames(TRADerevuFromCell& source, const fs::path& file) {
  TVirtualTable target;
  target.AddField(u"NAME", ftWideString, 40);
  target.Open();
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

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct TFormat {
  const char* Name;
  fs::path Table;           // a sound table of the project's fixtures
  const char* Companion;    // its memo file's extension
  size_t CountAt;           // where the header keeps its 32-bit record count
  std::function<std::unique_ptr<TRADerevuFromCell>()> Source;
  // The rows the import takes of the first records: the ones not deleted.
  std::vector<Integer> RowsOfFirst;
};

}  // namespace

TEST(UncountedRecords, TheImportTellsRecordsPastTheCount) {
  const TFormat formats[] = {
      // people.dbf (Python's dbf module): four records, none deleted.
      {"dbf", kFixtures / "dbf" / "people.dbf", ".dbt", 4, [] { return std::make_unique<TRADerevuFromDBF>(); },
       {0, 1, 2, 3, 4}},
      // people.adt: five records, the third and fourth deleted.
      {"adt", kFixtures / "adt" / "people.adt", ".adm", 24,
       [] { return std::make_unique<TRADerevuFromAdvantage>(); }, {0, 1, 2, 2, 2, 3}},
      // Clarion's people.dat: three records, the second deleted.
      {"clarion", kFixtures / "clarion" / "people.dat", ".mem", 5,
       [] { return std::make_unique<TRADerevuFromClarion>(); }, {0, 1, 1, 2}},
  };
  const fs::path dir = fs::temp_directory_path() / ("uncounted_records_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const TFormat& format : formats) {
    SCOPED_TRACE(format.Name);
    const std::string table = ReadFile(format.Table);
    ASSERT_GT(table.size(), format.CountAt + 4);
    const fs::path file = dir / format.Table.filename();
    fs::copy_file(fs::path(format.Table).replace_extension(format.Companion),
                  fs::path(file).replace_extension(format.Companion), fs::copy_options::overwrite_existing);
    const Integer whole = static_cast<Integer>(format.RowsOfFirst.size()) - 1;
    for (Integer count = 0; count <= whole; ++count) {
      SCOPED_TRACE(count);
      std::string counted = table;
      counted[format.CountAt] = static_cast<char>(count);
      std::ofstream(file, std::ios::binary | std::ios::trunc) << counted;
      const TRun run = ImportNames(*format.Source(), file);
      EXPECT_EQ(run.Rows, format.RowsOfFirst[static_cast<size_t>(count)]);
      if (count == whole) {
        EXPECT_EQ(run.Text.find("damaged"), std::string::npos) << run.Text;
        continue;
      }
      const Integer past = whole - count;
      const std::string told = "its header counts " + std::to_string(count) + " of the " + std::to_string(whole) +
                               " whole records it holds. " + std::to_string(past) +
                               (past == 1 ? " record past the count was" : " records past the count were") +
                               " not imported.";
      // The text opens with the damage: the run is no plain success.
      EXPECT_EQ(run.Text.rfind("The table " + file.string() + " is damaged: " + told, 0), 0u) << run.Text;
      EXPECT_EQ(run.Text.find("completed successfully"), std::string::npos) << run.Text;
      EXPECT_NE(run.Kind, imkInformation) << run.Text;
    }
  }
  fs::remove_all(dir);
}

}  // namespace uncounted_records_test
