// Cached changes not applied yet against every road that reads rows again:
// a detail's master row moving, a second edit with roBeforeEdit,
// DBOpenRefreshDS, a change of FilterSQL and RefreshRecord. None of them
// may drop a change: each keeps it across the read or is refused as
// Refresh is, and the apply then writes every change exactly once. On
// SQLite and PostgreSQL (the rows read back by sqlite3 and psql) and on the
// fake SQL Server over FreeTDS (its table kept from the statements it
// received, and those counted).
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <regex>

#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksDataset.h"
#include "platform/db/DataSource.h"
#include "tests/ksdatabase/sqlite_tsql.h"
#include "tests/support/exception_message.h"
#include "tests/support/fake_tds/freetds_session.h"
#include "tests/support/postgres_suite.h"
#include "tests/support/sql_dialects.h"

namespace dataset_pending_reads_test {

namespace {

using namespace fake_tds;

constexpr char RefreshRefusal[] =
    "The dataset has cached changes that are not applied: apply or cancel them before refreshing it";

// Orders O (id) 1 and 2; their lines L (id, pid, v): 10 and 11 of order 1,
// 20 of order 2.
class TServer {
 public:
  virtual ~TServer() = default;
  virtual TksDatabase& Database() = 0;
  // L's committed rows as "id|pid|v" in id order, read by the server's own
  // program (or kept by the fake server).
  virtual std::vector<std::string> Lines() = 0;
  // How many insert and update statements the server took for L; -1 where
  // only the rows tell.
  virtual int Writes() { return -1; }
};

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

const char CreateTables[] =
    "CREATE TABLE O (id INTEGER PRIMARY KEY); CREATE TABLE L (id INTEGER PRIMARY KEY, pid INTEGER, v VARCHAR(20)); "
    "INSERT INTO O VALUES (1); INSERT INTO O VALUES (2); "
    "INSERT INTO L VALUES (10, 1, 'a'); INSERT INTO L VALUES (11, 1, 'b'); INSERT INTO L VALUES (20, 2, 'c');";

// The lines' dataset as a host sets it up: cached updates, L written by
// its key.
void SetUpLines(TksDataset& lines, TServer& server, const String& sql) {
  lines.SetDatabase(&server.Database());
  lines.SetSQL(sql);
  lines.ViewUpdate().SetTableForUpdate(u"L");
  lines.ViewUpdate().SetPrimaryFields(u"id");
  lines.SetCachedUpdates(true);
}

std::string Shown(TksDataset& lines) {
  std::string text;
  for (lines.First(); !lines.Eof(); lines.Next())
    text += StringToUtf8(lines.FieldByName(u"id")->AsString() + u"=" + lines.FieldByName(u"v")->AsString() + u" ");
  return text;
}

void EditLine(TksDataset& lines, Integer id, const String& value) {
  ASSERT_TRUE(lines.Locate(u"id", Variant(id), TLocateOptions{}));
  lines.Edit();
  lines.FieldByName(u"v")->SetAsString(value);
  lines.Post();
}

// The user edits an order's line and adds one, moves to the next order and
// edits its line, comes back: every change is there, the apply writes each
// once, and the grid of orders stays usable throughout.
void DetailChangesOutliveTheMasterMoving(TServer& server) {
  TksDataset orders(nullptr);
  orders.SetDatabase(&server.Database());
  orders.SetSQL(u"SELECT id FROM O ORDER BY id");
  orders.Open();
  TDataSource source(nullptr);
  source.SetDataSet(&orders);
  TksDataset lines(nullptr);
  SetUpLines(lines, server, u"SELECT id, pid, v FROM L WHERE pid = :pid ORDER BY id");
  lines.SetMasterSource(&source);
  lines.SetMasterFields(u"id");
  lines.SetDetailFields(u"pid");
  lines.Open();
  const int writesBefore = server.Writes();

  EditLine(lines, 10, u"first");
  lines.Append();
  lines.FieldByName(u"id")->SetAsInteger(12);
  lines.FieldByName(u"v")->SetAsString(u"new");
  lines.Post();
  EXPECT_EQ(Shown(lines), "10=first 11=b 12=new ");
  orders.Next();
  EXPECT_EQ(Shown(lines), "20=c ");
  EditLine(lines, 20, u"second");
  orders.First();
  EXPECT_EQ(Shown(lines), "10=first 11=b 12=new ");
  orders.Next();
  EXPECT_EQ(Shown(lines), "20=second ");
  orders.First();
  // A line deleted and a move more: its delete waits with the rest.
  ASSERT_TRUE(lines.Locate(u"id", Variant(11), TLocateOptions{}));
  lines.Delete();
  orders.Next();
  orders.First();
  EXPECT_EQ(Shown(lines), "10=first 12=new ");
  EXPECT_EQ(server.Lines(), (std::vector<std::string>{"10|1|a", "11|1|b", "20|2|c"}));

  lines.ApplyUpdates();
  lines.CommitUpdates();
  EXPECT_FALSE(lines.UpdatesPending());
  EXPECT_EQ(server.Lines(), (std::vector<std::string>{"10|1|first", "12|1|new", "20|2|second"}));
  if (writesBefore >= 0) {
    EXPECT_EQ(server.Writes() - writesBefore, 3);  // two updates, one insert
  }
  // With nothing pending the master's move reads its rows from the server.
  orders.Next();
  EXPECT_EQ(Shown(lines), "20=second ");
  orders.First();
  EXPECT_EQ(Shown(lines), "10=first 12=new ");
  lines.Close();
}

// A line moved to another order and applied is in the store under that
// order already: when a later pending change keeps the rows across the
// master's move, the server's read of that order does not show it twice.
void ALineMovedToAnotherOrderShowsOnce(TServer& server) {
  TksDataset orders(nullptr);
  orders.SetDatabase(&server.Database());
  orders.SetSQL(u"SELECT id FROM O ORDER BY id");
  orders.Open();
  TDataSource source(nullptr);
  source.SetDataSet(&orders);
  TksDataset lines(nullptr);
  SetUpLines(lines, server, u"SELECT id, pid, v FROM L WHERE pid = :pid ORDER BY id");
  lines.SetMasterSource(&source);
  lines.SetMasterFields(u"id");
  lines.SetDetailFields(u"pid");
  lines.Open();
  ASSERT_TRUE(lines.Locate(u"id", Variant(11), TLocateOptions{}));
  lines.Edit();
  lines.FieldByName(u"pid")->SetAsInteger(2);
  lines.Post();
  lines.ApplyUpdates();
  EditLine(lines, 10, u"x");
  orders.Next();
  EXPECT_EQ(Shown(lines), "11=b 20=c ");
  orders.First();
  EXPECT_EQ(Shown(lines), "10=x ");
  lines.ApplyUpdates();
  lines.CommitUpdates();
  EXPECT_EQ(server.Lines(), (std::vector<std::string>{"10|1|x", "11|2|b", "20|2|c"}));
  orders.Next();
  EXPECT_EQ(Shown(lines), "11=b 20=c ");
}

// A second edit of a row with roBeforeEdit starts from the host's pending
// change, not from the server's row; a row without one is still read.
void ASecondEditKeepsTheFirst(TServer& server) {
  TksDataset lines(nullptr);
  SetUpLines(lines, server, u"SELECT id, pid, v FROM L ORDER BY id");
  lines.RefreshOptions = RefreshOptionBit(roBeforeEdit);
  lines.Open();
  EditLine(lines, 10, u"first");
  ASSERT_TRUE(lines.Locate(u"id", Variant(10), TLocateOptions{}));
  lines.Edit();
  EXPECT_EQ(lines.FieldByName(u"v")->AsString(), u"first");
  lines.FieldByName(u"pid")->SetAsInteger(2);
  lines.Post();
  EXPECT_EQ(Shown(lines), "10=first 11=b 20=c ");
  lines.ApplyUpdates();
  lines.CommitUpdates();
  EXPECT_EQ(server.Lines(), (std::vector<std::string>{"10|2|first", "11|1|b", "20|2|c"}));
}

// Each road that reads the rows again is refused while a change waits, and
// leaves it there; once applied, each reads again.
void RereadsAreRefusedOverPendingChanges(TServer& server) {
  TksDataset lines(nullptr);
  SetUpLines(lines, server, u"SELECT id, pid, v FROM L ORDER BY id");
  lines.Open();
  EditLine(lines, 10, u"first");
  struct TRoad {
    const char* Name;
    std::function<void()> Read;
  };
  const TRoad roads[] = {
      {"Refresh", [&] { lines.Refresh(); }},
      {"DBOpenRefreshDS", [&] { DBOpenRefreshDS(&lines); }},
      {"FilterSQL", [&] { lines.SetFilterSQL(u"id > 0"); }},
      {"RefreshRecord", [&] {
         ASSERT_TRUE(lines.Locate(u"id", Variant(10), TLocateOptions{}));
         lines.RefreshRecord();
       }},
  };
  for (const TRoad& road : roads) {
    SCOPED_TRACE(road.Name);
    EXPECT_EQ(ExceptionMessage(road.Read), RefreshRefusal);
    EXPECT_TRUE(lines.Active());
    EXPECT_TRUE(lines.UpdatesPending());
    EXPECT_EQ(Shown(lines), "10=first 11=b 20=c ");
    EXPECT_EQ(lines.FilterSQL(), u"");
  }
  // Another row, with no change of its own, is read again.
  ASSERT_TRUE(lines.Locate(u"id", Variant(11), TLocateOptions{}));
  EXPECT_NO_THROW(lines.RefreshRecord());
  lines.ApplyUpdates();
  lines.CommitUpdates();
  EXPECT_EQ(server.Lines(), (std::vector<std::string>{"10|1|first", "11|1|b", "20|2|c"}));
  DBOpenRefreshDS(&lines);
  EXPECT_EQ(Shown(lines), "10=first 11=b 20=c ");
  lines.SetFilterSQL(u"id > 10");
  EXPECT_EQ(Shown(lines), "11=b 20=c ");
}

// ---------------------------------------------------------------------------
// SQLite

class PendingReadsSqlite : public SqliteServerFixture, public TServer {
 protected:
  void SetUp() override {
    SqliteServerFixture::SetUp();
    if (IsSkipped()) return;
    ConnectDatabase(FDatabase);
    ASSERT_EQ(Sqlite(CreateTables), "");
  }
  TksDatabase& Database() override { return FDatabase; }
  std::vector<std::string> Lines() override {
    return SplitLines(Sqlite("SELECT id || '|' || pid || '|' || v FROM L ORDER BY id"));
  }
  TksDatabase FDatabase{nullptr};
};

TEST_F(PendingReadsSqlite, DetailChangesOutliveTheMasterMoving) { DetailChangesOutliveTheMasterMoving(*this); }
TEST_F(PendingReadsSqlite, ALineMovedToAnotherOrderShowsOnce) { ALineMovedToAnotherOrderShowsOnce(*this); }
TEST_F(PendingReadsSqlite, ASecondEditWithRoBeforeEditKeepsTheFirst) { ASecondEditKeepsTheFirst(*this); }
TEST_F(PendingReadsSqlite, RereadsAreRefusedOverPendingChanges) { RereadsAreRefusedOverPendingChanges(*this); }

// ---------------------------------------------------------------------------
// PostgreSQL

String PendingReadsDialect(const String& sql) {
  const String text = PostgresDialect(sql);
  return text.find(u"serverproperty('ProductVersion')") != String::npos ? String(u"SELECT 8") : text;
}

class PendingReadsPostgres : public PostgresSuite, public TServer {
 protected:
  void SetUp() override {
    PostgresSuite::SetUp();
    if (IsSkipped()) return;
    SetMSSqlRewrite(PendingReadsDialect);
    FDatabase.ConnectString = Server->ConnectionString();
    FDatabase.Connect();
    FDatabase.ExecSQL(u"DROP TABLE IF EXISTS L; DROP TABLE IF EXISTS O");
    FDatabase.ExecSQL(Utf8ToString(CreateTables));
  }
  void TearDown() override { SetMSSqlRewrite(nullptr); }
  TksDatabase& Database() override { return FDatabase; }
  std::vector<std::string> Lines() override {
    return SplitLines(Server->Psql("SELECT id || '|' || pid || '|' || v FROM l ORDER BY id"));
  }
  TksDatabase FDatabase{nullptr};
};

TEST_F(PendingReadsPostgres, DetailChangesOutliveTheMasterMoving) { DetailChangesOutliveTheMasterMoving(*this); }
TEST_F(PendingReadsPostgres, ALineMovedToAnotherOrderShowsOnce) { ALineMovedToAnotherOrderShowsOnce(*this); }
TEST_F(PendingReadsPostgres, ASecondEditWithRoBeforeEditKeepsTheFirst) { ASecondEditKeepsTheFirst(*this); }
TEST_F(PendingReadsPostgres, RereadsAreRefusedOverPendingChanges) { RereadsAreRefusedOverPendingChanges(*this); }

// ---------------------------------------------------------------------------
// The fake SQL Server: L kept from the generated statements it receives.

class PendingReadsFreeTds : public testing::Test, public TServer {
 protected:
  void SetUp() override {
    if (!FreeTdsRegistered()) GTEST_SKIP() << FreeTdsMissing;
    AnswerDatabaseConnect(FListener);
    FListener.On(u"FROM O", ResultRows({IntColumn(u"id", 4)}, {{TdsInt(1, 4)}, {TdsInt(2, 4)}}));
    FListener.On(u"FROM L", [this](const TTdsCall& call) {
      // The statement's own filter: "pid = @P1", "id > 10" or none.
      const std::string sql = StringToUtf8(call.Sql);
      if (sql.find("pid =") != std::string::npos) return Select([&](const TRow& row) {
          return row.first == std::stoi(StringToUtf8(call.Params.at(0).Value));
        });
      if (sql.find("id > 10") != std::string::npos) return Select([](const TRow&) { return true; }, 10);
      return Select([](const TRow&) { return true; });
    });
    FListener.On(u"from [L] where", [this](const TTdsCall& call) {
      const int id = std::stoi(StringToUtf8(call.Params.at(0).Value));
      return Select([](const TRow&) { return true; }, id - 1, id);
    });
    FListener.On(u"insert into [L]", [this](const TTdsCall& call) { return Write(call, true); });
    FListener.On(u"update [L]", [this](const TTdsCall& call) { return Write(call, false); });
    FListener.On(u"delete from [L]", [this](const TTdsCall& call) {
      std::lock_guard lock(FLock);
      TTdsResult result;
      result.Count = FLines.erase(std::stoi(StringToUtf8(call.Params.at(0).Value)));
      return TTdsAnswer{{result}, {}, {}, false};
    });
    FDatabase.Server = ServerOf(FListener);
    FDatabase.DatabaseName = u"Sales";
    FDatabase.Username = u"kestrum";
    FDatabase.Password = u"secret";
    FDatabase.Connect();
  }
  TksDatabase& Database() override { return FDatabase; }
  std::vector<std::string> Lines() override {
    std::lock_guard lock(FLock);
    std::vector<std::string> lines;
    for (const auto& [id, row] : FLines) lines.push_back(std::to_string(id) + "|" + std::to_string(row.first) + "|" + row.second);
    return lines;
  }
  int Writes() override {
    std::lock_guard lock(FLock);
    return FWrites;
  }

 private:
  using TRow = std::pair<int, std::string>;  // pid, v
  template <class Keep>
  TTdsAnswer Select(Keep keep, int above = INT32_MIN, int upTo = INT32_MAX) {
    std::lock_guard lock(FLock);
    TTdsResult result;
    result.Columns = {IntColumn(u"id", 4), IntColumn(u"pid", 4), TextColumn(u"v", TTdsKind::NVarChar, 40)};
    for (const auto& [id, row] : FLines)
      if (id > above && id <= upTo && keep(row))
        result.Rows.push_back({TdsInt(id, 4), TdsInt(row.first, 4), TdsUcs2(Utf8ToString(row.second))});
    return TTdsAnswer{{result}, {}, {}, false};
  }
  // insert into [L] ([id],[pid],[v]) values (@P1,...) or update [L] set
  // [a]=@P1,... where [id] = @Pn: the bracketed columns in order.
  TTdsAnswer Write(const TTdsCall& call, bool insert) {
    std::lock_guard lock(FLock);
    ++FWrites;
    std::vector<std::string> columns;
    static const std::regex bracketed(R"(\[(\w+)\])");
    const std::string sql = StringToUtf8(call.Sql);
    for (auto it = std::sregex_iterator(sql.begin(), sql.end(), bracketed); it != std::sregex_iterator(); ++it)
      if ((*it)[1] != "L") columns.push_back((*it)[1]);
    std::map<std::string, std::string> values;
    for (size_t i = 0; i < columns.size() && i < call.Params.size(); ++i)
      values[columns[i]] = StringToUtf8(call.Params[i].Value);
    const int id = std::stoi(insert ? values.at("id") : StringToUtf8(call.Params.back().Value));
    TRow& row = FLines[id];
    if (values.count("pid") != 0) row.first = std::stoi(values["pid"]);
    if (values.count("v") != 0) row.second = values["v"];
    TTdsResult result;
    result.Count = 1;
    return TTdsAnswer{{result}, {}, {}, false};
  }

  FakeTdsListener FListener;
  TksDatabase FDatabase{nullptr};
  std::mutex FLock;
  std::map<int, TRow> FLines{{10, {1, "a"}}, {11, {1, "b"}}, {20, {2, "c"}}};
  int FWrites = 0;
};

TEST_F(PendingReadsFreeTds, DetailChangesOutliveTheMasterMoving) { DetailChangesOutliveTheMasterMoving(*this); }
TEST_F(PendingReadsFreeTds, ALineMovedToAnotherOrderShowsOnce) { ALineMovedToAnotherOrderShowsOnce(*this); }
TEST_F(PendingReadsFreeTds, ASecondEditWithRoBeforeEditKeepsTheFirst) { ASecondEditKeepsTheFirst(*this); }
TEST_F(PendingReadsFreeTds, RereadsAreRefusedOverPendingChanges) { RereadsAreRefusedOverPendingChanges(*this); }

}  // namespace

}  // namespace dataset_pending_reads_test
