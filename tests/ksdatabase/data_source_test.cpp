// Data sources that get their datasets from a connecting database, the post
// links, and datasets that read their rows a block at a time as they move,
// on SQLite.
#include <gtest/gtest.h>

#include "component/ksdatabase/ksDataSource.h"
#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksDatabaseLists.h"
#include "tests/ksdatabase/sqlite_tsql.h"

namespace {

class DataSourceTest : public SqliteServerFixture {
 protected:
  void SetUp() override {
    SqliteServerFixture::SetUp();
    if (IsSkipped()) return;
    Database.ConnectString = ConnectionString();
    Database.Connect();
    Database.ExecSQL(u"CREATE TABLE T (id INTEGER, name VARCHAR(10))");
    Database.ExecSQL(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
                     u"INSERT INTO T SELECT i, 'r' || i FROM n");
  }

  TksDatabase Database{nullptr};
};

TEST_F(DataSourceTest, AConnectingDatabaseSetsUpTheListedDataSourcesOfItsOwn) {
  TksDataSource mine, unbound, other, withDataset;
  TksDatabase otherDatabase(nullptr);
  mine.SetDatabase(&Database);
  mine.SQL = u"SELECT id FROM T WHERE id < 4";
  int opened = 0, scrolled = 0;
  mine.AfterOpen = [&](TDataSet*) { ++opened; };
  mine.AfterScroll = [&](TDataSet*) { ++scrolled; };
  other.SetDatabase(&otherDatabase);
  TksDataset existing(nullptr);
  existing.SetDatabase(&Database);
  withDataset.SetDatabase(&Database);
  withDataset.SetDataSet(&existing);
  withDataset.SQL = u"SELECT 1";
  for (TksDataSource* source : {&mine, &unbound, &other, &withDataset}) dsourceList.Add(source);

  Database.Connect();
  for (TksDataSource* source : {&mine, &unbound, &other, &withDataset}) dsourceList.Remove(source);

  EXPECT_EQ(unbound.DataSet(), nullptr);  // no database: nothing to ask
  EXPECT_EQ(other.DataSet(), nullptr);    // another database's
  EXPECT_EQ(withDataset.DataSet(), &existing);
  EXPECT_TRUE(existing.SQL().empty());  // a dataset from elsewhere is left alone
  auto* dataset = dynamic_cast<TksDataset*>(mine.DataSet());
  ASSERT_NE(dataset, nullptr);
  EXPECT_EQ(dataset->Owner(), &mine);
  EXPECT_EQ(dataset->SQL(), mine.SQL);
  dataset->Open();
  EXPECT_EQ(dataset->RecordCount(), 3);
  dataset->Next();
  EXPECT_EQ(opened, 1);
  EXPECT_GE(scrolled, 1);

  // A dataset's own event and text are kept; a second setup changes nothing.
  dataset->Close();
  int own = 0;
  dataset->AfterOpen = [&](TDataSet*) { ++own; };
  mine.SQL = u"SELECT 2";
  mine.Setup();
  EXPECT_EQ(mine.DataSet(), dataset);
  dataset->Open();
  EXPECT_EQ(own, 1);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(dataset->RecordCount(), 3);
}

TEST_F(DataSourceTest, AFreedDataSourceLeavesTheList) {
  auto* source = new TksDataSource;
  source->SetDatabase(&Database);
  dsourceList.Add(source);
  delete source;
  EXPECT_TRUE(dsourceList.Items().empty());
  Database.Connect();  // nothing left to set up
}

TEST_F(DataSourceTest, PostLinksHearEachPostInOrderAndEmptyEntriesAreDropped) {
  std::vector<String> heard;
  TksDatasetPostLink first(nullptr), second(nullptr);
  first.Event = [&](TksDataset*, const String& fields) { heard.push_back(u"first " + fields); };
  second.Event = [&](TksDataset*, const String& fields) { heard.push_back(u"second " + fields); };
  std::vector<TksDatasetPostLink*> links{nullptr, &first, nullptr, &second};
  PostEventNotify(links, nullptr, u"a;b");
  EXPECT_EQ(links, (std::vector<TksDatasetPostLink*>{&first, &second}));
  EXPECT_EQ(heard, (std::vector<String>{u"first a;b", u"second a;b"}));
}

// Without FetchAll the dataset holds the first block and reads the next as
// it moves past the last row read; Last reads the rest.
TEST_F(DataSourceTest, BlocksAreReadAsTheDatasetMoves) {
  Database.SetAllowFetchAllFalse(true);
  TksDataset dataset(nullptr);
  dataset.SetDatabase(&Database);
  dataset.SetFetchAll(false);
  dataset.FetchRows = 25;
  dataset.SetSQL(u"SELECT id, name FROM T ORDER BY id");
  dataset.Open();
  EXPECT_EQ(dataset.RecordCount(), 25);
  std::vector<Integer> ids;
  for (; !dataset.Eof(); dataset.Next()) ids.push_back(dataset.FieldByName(u"id")->AsInteger());
  ASSERT_EQ(ids.size(), 60u);
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], static_cast<Integer>(i + 1));
  EXPECT_EQ(dataset.RecordCount(), 60);

  dataset.Close();
  dataset.Open();
  dataset.Last();
  EXPECT_EQ(dataset.RecordCount(), 60);
  EXPECT_EQ(dataset.FieldByName(u"name")->AsString(), u"r60");
  // A refresh reads up to the row that was current, which stays current;
  // from the first row it reads the first block only.
  dataset.Refresh();
  EXPECT_EQ(dataset.FieldByName(u"name")->AsString(), u"r60");
  dataset.First();
  dataset.Refresh();
  EXPECT_EQ(dataset.RecordCount(), 25);
  EXPECT_EQ(dataset.FieldByName(u"name")->AsString(), u"r1");
}

}  // namespace
