// The database component's dataset with cached updates on SQLite: what an
// apply the server refuses half-way leaves pending, and what CancelUpdates
// takes back; every write checked with the sqlite3 command. (The walks of
// dataset_walk_test.cpp take the rest against a model.)
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksDataset.h"
#include "tests/ksdatabase/sqlite_tsql.h"

namespace dataset_cached_updates_test {

class DatasetCachedUpdates : public SqliteServerFixture {
 protected:
  void SetUp() override {
    SqliteServerFixture::SetUp();
    if (IsSkipped()) return;
    ConnectDatabase(Database);
    Database.ExecSQL(u"CREATE TABLE T (acKey VARCHAR(10) PRIMARY KEY, acName VARCHAR(20), anValue INTEGER)");
    Database.ExecSQL(u"INSERT INTO T VALUES ('k1', 'one', 1), ('k2', 'two', 2)");
    Dataset.SetDatabase(&Database);
    Dataset.SetSQL(u"SELECT * FROM T ORDER BY acKey");
    Dataset.ViewUpdate().SetTableForUpdate(u"T");
    Dataset.ViewUpdate().SetPrimaryFields(u"acKey");
    Dataset.SetCachedUpdates(true);
    Dataset.Open();
  }

  void Append(const String& key, const String& name) {
    Dataset.Append();
    Dataset.FieldByName(u"acKey")->SetAsString(key);
    Dataset.FieldByName(u"acName")->SetAsString(name);
    Dataset.Post();
  }
  std::string Shown() {
    std::string rows;
    for (Dataset.First(); !Dataset.Eof(); Dataset.Next())
      rows += StringToUtf8(Dataset.FieldByName(u"acKey")->AsString() + u"|" + Dataset.FieldByName(u"acName")->AsString()) + " ";
    return rows;
  }
  std::string Stored() { return Sqlite("SELECT acKey, acName, anValue FROM T ORDER BY acKey"); }

  TksDatabase Database{nullptr};
  TksDataset Dataset{nullptr};
};

// The apply stops at the row the server refuses: the rows before it are
// written and stay applied (a later apply does not send them again), the
// refused row and those after it wait, and an apply once the row is mended
// writes only them.
TEST_F(DatasetCachedUpdates, AnApplyTheServerRefusesHalfWayLeavesTheRestPending) {
  Dataset.Edit();
  Dataset.FieldByName(u"acName")->SetAsString(u"ena");
  Dataset.Post();
  Append(u"k2", u"again");  // the server holds k2 already
  Append(u"k4", u"four");
  EXPECT_THROW(Dataset.ApplyUpdates(), Exception);
  EXPECT_EQ(Stored(), "k1|ena|1\nk2|two|2\n");
  EXPECT_TRUE(Dataset.UpdatesPending());
  EXPECT_EQ(Shown(), "k1|ena k2|two k2|again k4|four ");

  // Another session changes k1: an apply that wrote it again would undo that.
  Sqlite("UPDATE T SET acName = 'by another' WHERE acKey = 'k1'");
  ASSERT_TRUE(Dataset.Locate(u"acName", Variant(String(u"again")), 0));
  Dataset.Edit();
  Dataset.FieldByName(u"acKey")->SetAsString(u"k3");
  Dataset.Post();
  Dataset.ApplyUpdates();
  EXPECT_FALSE(Dataset.UpdatesPending());
  EXPECT_EQ(Stored(), "k1|by another|1\nk2|two|2\nk3|again|NULL\nk4|four|NULL\n");
  Dataset.CommitUpdates();
  EXPECT_EQ(Stored(), "k1|by another|1\nk2|two|2\nk3|again|NULL\nk4|four|NULL\n");
}

// CancelUpdates takes back every change not committed: an edited row gets
// its values back, a deleted one shows again, an appended one goes; the
// server is never written.
TEST_F(DatasetCachedUpdates, CancelUpdatesTakesBackEveryPendingChange) {
  Dataset.Edit();
  Dataset.FieldByName(u"acName")->SetAsString(u"ena");
  Dataset.Post();
  Dataset.Last();
  Dataset.Delete();
  Append(u"k9", u"nine");
  EXPECT_EQ(Shown(), "k1|ena k9|nine ");
  Dataset.CancelUpdates();
  EXPECT_FALSE(Dataset.UpdatesPending());
  EXPECT_EQ(Shown(), "k1|one k2|two ");
  Dataset.ApplyUpdates();  // nothing left to write
  EXPECT_EQ(Stored(), "k1|one|1\nk2|two|2\n");
}

// A Refresh would read the rows in place of the changes not applied yet
// (and the next apply would write nothing): it is refused, each kind of
// change kept; once they are applied it reads the rows again.
TEST_F(DatasetCachedUpdates, RefreshIsRefusedWhileChangesArePending) {
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"an edit", [this] {
         Dataset.First();
         Dataset.Edit();
         Dataset.FieldByName(u"acName")->SetAsString(u"ena");
         Dataset.Post();
       }},
      {"a delete", [this] {
         Dataset.Last();
         Dataset.Delete();
       }},
      {"a new row", [this] { Append(u"k5", u"five"); }}};
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    change();
    const std::string shown = Shown();
    bool refused = false;
    try {
      Dataset.Refresh();
    } catch (const EDatabaseError& e) {
      refused = true;
      EXPECT_NE(e.Message().find(u"apply or cancel them"), String::npos) << e.what();
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(Shown(), shown);
    EXPECT_TRUE(Dataset.UpdatesPending());
  }
  Dataset.ApplyUpdates();
  EXPECT_EQ(Stored(), "k1|ena|1\nk5|five|NULL\n");
  Sqlite("UPDATE T SET acName = 'by another' WHERE acKey = 'k5'");
  Dataset.Refresh();
  EXPECT_EQ(Shown(), "k1|ena k5|by another ");
}

// An apply inside a transaction that a trigger then ends: the server undid
// the rows written before the refusal, which stay marked applied.
// RestoreUpdates after the rollback makes them pending again, and the next
// apply writes every change. CancelUpdates after an apply reverts the
// dataset only: the server keeps what was applied.
TEST_F(DatasetCachedUpdates, AfterAnApplyInATransactionTheServerEndedRestoreUpdatesWritesEverythingAgain) {
  ASSERT_EQ(Sqlite("CREATE TRIGGER T_end BEFORE INSERT ON T WHEN NEW.anValue = 999 "
                   "BEGIN SELECT RAISE(ROLLBACK, 'refused'); END;"),
            "");
  Dataset.Edit();
  Dataset.FieldByName(u"acName")->SetAsString(u"ena");
  Dataset.Post();
  Append(u"k3", u"three");
  Dataset.Edit();
  Dataset.FieldByName(u"anValue")->SetAsInteger(999);
  Dataset.Post();
  Database.StartTransact();
  EXPECT_THROW(Dataset.ApplyUpdates(), Exception);
  EXPECT_THROW(Database.Commit(), Exception);  // the server ended it
  EXPECT_EQ(Stored(), "k1|one|1\nk2|two|2\n");

  Dataset.RestoreUpdates();
  Dataset.Last();
  Dataset.Edit();
  Dataset.FieldByName(u"anValue")->SetAsInteger(3);
  Dataset.Post();
  Database.StartTransact();
  Dataset.ApplyUpdates();
  Database.Commit();
  EXPECT_EQ(Stored(), "k1|ena|1\nk2|two|2\nk3|three|3\n");

  Dataset.CancelUpdates();
  EXPECT_EQ(Stored(), "k1|ena|1\nk2|two|2\nk3|three|3\n");
}

}  // namespace dataset_cached_updates_test
