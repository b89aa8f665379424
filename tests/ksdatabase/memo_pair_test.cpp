// A table beside another table's memo file (the pair a kill between the
// two renames that save them leaves) is refused whole, naming the memo
// file, on every road a dBase or Paradox table is imported by: the import
// engine, the wizard run without its pages, and the dataset exchange.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "component/ksdatabase/dbFunctions.h"
#include "component/ksdatabase/ksVirtualTable.h"
#include "export/writers/ExportToBDE.h"
#include "import/ImportWizard.h"
#include "import/readers/ImportFromDBF.h"
#include "import/readers/ImportFromDatabase.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "tests/support/temp_folder.h"

namespace memo_pair_test {

namespace fs = std::filesystem;

// Rows whose memos name their own table and row, long enough for blocks of
// their own.
void Fill(TksVirtualTable& t, const std::string& table, int rows) {
  t.AddField(u"KEY", ftWideString, 10);
  t.AddField(u"NOTE", ftWideMemo);
  t.Open();
  for (int r = 0; r < rows; ++r) {
    t.Append();
    t.FieldByName(u"KEY")->SetAsString(Utf8ToString(table + std::to_string(r)));
    std::string note;
    // The note repeats the row's key followed by a space 40 + r % 7 times, so lengths vary. Row 3
    // of table "A" holds 43 copies of "A3 ", which is 129 characters.
    for (int i = 0; i < 40 + r % 7; ++i) note += table + std::to_string(r) + " ";
    t.FieldByName(u"NOTE")->SetAsString(Utf8ToString(note));
    t.Post();
  }
}

void WriteDbf(TksVirtualTable& t, const fs::path& file) {
  // A failed fatal assertion in a void helper returns only from this helper, and the caller
  // carries on.
  ASSERT_TRUE(TdbFunctions::ExportDatasetToDBF(&t, Utf8ToString(file.string())));
}

void WriteParadox(TksVirtualTable& t, const fs::path& file) {
  TRODirezaToBDE writer;
  writer.SetDataSet(&t);
  writer.ColumnSource = SME::csDataSet;
  writer.AnimatedStatus = false;
  // Only the soShowMessage bit is cleared; every other option keeps its value.
  writer.Options &= static_cast<SME::TSMOptions>(~SME::OptionBit(SME::soShowMessage));
  writer.SetBDETableType(ttParadox);
  writer.FileName = Utf8ToString(file.string());
  writer.Execute();
}

// What a road made of the table: the rows it imported and what it said.
struct TOutcome {
  // Rows counts what the target holds afterwards. Said is the message of a caught Exception, or
  // empty if none was thrown.
  int Rows = 0;
  std::string Said;
};

// Used as the OnCreateStructure hook: the target is rebuilt with one 400-character wide-string
// field per imported column, whatever the column's source type.
void TakeColumns(TksVirtualTable& target, TSMIColumns& columns) {
  target.Close();
  target.DeleteFields();
  for (int c = 0; c < columns.Count(); ++c) target.AddField(columns[c].FieldName, ftWideString, 400);
  target.Open();
}

// Only Exception is caught, so any other exception leaves RunRoad. Rows is counted even after a
// throw, so rows a road stored before failing still show.
TOutcome RunRoad(const std::function<void(TksVirtualTable&)>& road) {
  TksVirtualTable target;
  TOutcome outcome;
  try {
    road(target);
  } catch (const Exception& e) {
    outcome.Said = StringToUtf8(e.Message());
  }
  outcome.Rows = target.Active() ? target.RecordCount() : 0;
  return outcome;
}

// The import engine's component for the table, run on its own.
template <class Source>
void ByTheEngine(TksVirtualTable& target, const fs::path& file) {
  Source source;
  source.SetOptions(0);
  source.SetAnimatedStatus(false);
  source.SetSourceFileName(Utf8ToString(file.string()));
  source.SetDataSet(&target);
  source.OnCreateStructure = [&](TComponent*, TSMIColumns& columns) { TakeColumns(target, columns); };
  source.Execute();
}

void ByTheWizard(TksVirtualTable& target, const fs::path& file, SMI::TTableTypeImport type) {
  TSMIWizardDlg wizard;
  wizard.SetTableType(type);
  wizard.SetSourceFileName(Utf8ToString(file.string()));
  wizard.SetOptions(0);
  wizard.SetAnimatedStatus(false);
  wizard.SetDataSet(&target);
  wizard.OnCreateStructure = [&](TComponent*, TSMIColumns& columns) { TakeColumns(target, columns); };
  wizard.ExecuteWithoutDialog();
}

// Whatever the import did, this always throws with LastExchangeError, so Said carries the
// exchange's own account. It is listed only among the roads run on the mismatched pair.
void ByTheExchange(TksVirtualTable& target, const fs::path& file) {
  try {
    TdbFunctions::ImportDatasetFromDBF(&target, Utf8ToString(file.string()));
  } catch (const std::exception&) {
  }
  throw Exception(TdbFunctions::LastExchangeError());
}

TEST(MemoPair, ATableBesideAnotherTablesMemoFileIsRefusedWholeOnEveryRoad) {
  TempFolder dir;
  // For each format this holds the table name, memo extension, writer, wizard table type, engine
  // component and the refusal text expected.
  struct TKind {
    const char* Table;
    const char* Memo;
    void (*Write)(TksVirtualTable&, const fs::path&);
    SMI::TTableTypeImport Type;
    std::function<void(TksVirtualTable&, const fs::path&)> Engine;
    std::string Refusal;
  };
  const TKind kinds[] = {
      {"t.dbf", ".dbt", &WriteDbf, SMI::teDBase, &ByTheEngine<TRADerevuFromDBF>,
       "t.dbt: the memo file belongs to another table"},
      {"t.db", ".mb", &WriteParadox, SMI::teParadox, &ByTheEngine<TRADerevuFromParadox>,
       "t.mb: the BLOB file belongs to another table"},
  };
  for (const TKind& kind : kinds) {
    SCOPED_TRACE(kind.Table);
    // Both tables share one file name in separate folders, so the memo files can be swapped by
    // copying.
    const fs::path mine = dir.Path() / "mine" / kind.Table, theirs = dir.Path() / "theirs" / kind.Table;
    fs::create_directories(mine.parent_path());
    fs::create_directories(theirs.parent_path());
    TksVirtualTable a, b;
    Fill(a, "A", 60);
    Fill(b, "B", 45);
    kind.Write(a, mine);
    kind.Write(b, theirs);
    // The pair as written reads whole.
    const TOutcome whole = RunRoad([&](TksVirtualTable& t) { kind.Engine(t, mine); });
    EXPECT_EQ(whole.Said, "");
    EXPECT_EQ(whole.Rows, 60);
    // Table B's memo file overwrites A's beside A's table, leaving A's rows pointing into another
    // table's memo.
    fs::copy_file(fs::path(theirs).replace_extension(kind.Memo), fs::path(mine).replace_extension(kind.Memo),
                  fs::copy_options::overwrite_existing);
    std::vector<std::pair<const char*, std::function<void(TksVirtualTable&)>>> roads = {
        {"engine", [&](TksVirtualTable& t) { kind.Engine(t, mine); }},
        {"wizard", [&](TksVirtualTable& t) { ByTheWizard(t, mine, kind.Type); }}};
    // The exchange road imports only DBF, so it is added for dBase alone.
    if (kind.Type == SMI::teDBase) roads.emplace_back("exchange", [&](TksVirtualTable& t) { ByTheExchange(t, mine); });
    for (const auto& [road, run] : roads) {
      SCOPED_TRACE(road);
      const TOutcome refused = RunRoad(run);
      // A road passes only if its message names the memo file and the target ends with no rows at
      // all.
      EXPECT_NE(refused.Said.find(kind.Refusal), std::string::npos) << refused.Said;
      EXPECT_EQ(refused.Rows, 0);
    }
  }
}

}  // namespace memo_pair_test
