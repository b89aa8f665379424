// Cached changes not applied yet against every road that reads rows again:
// a detail's master row moving, a second edit with roBeforeEdit,
// DBOpenRefreshDS, a change of FilterSQL or of the statement, and
// RefreshRecord; and the current row across a refresh. None of them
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
#include "platform/rtl/OneShotTimer.h"
#include "tests/ksdatabase/sqlite_tsql.h"
#include "tests/support/exception_message.h"
#include "tests/support/fake_tds/freetds_session.h"
#include "tests/support/postgres_suite.h"
#include "tests/support/sql_dialects.h"
#include "tests/support/text_lines.h"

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

// The orders and, following them, their lines, as a host sets them up.
struct TOrderLines {
  TOrderLines(TServer& server, const String& linesSql, const String& detailFields) {
    Orders.SetDatabase(&server.Database());
    Orders.SetSQL(u"SELECT id FROM O ORDER BY id");
    Orders.Open();
    Source.SetDataSet(&Orders);
    SetUpLines(Lines, server, linesSql);
    Lines.SetMasterSource(&Source);
    Lines.SetMasterFields(u"id");
    Lines.SetDetailFields(detailFields);
  }
  TksDataset Orders{nullptr};
  TDataSource Source{nullptr};
  TksDataset Lines{nullptr};
};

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
  TOrderLines both(server, u"SELECT id, pid, v FROM L WHERE pid = :pid ORDER BY id", u"pid");
  TksDataset& orders = both.Orders;
  TksDataset& lines = both.Lines;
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
  TOrderLines both(server, u"SELECT id, pid, v FROM L WHERE pid = :pid ORDER BY id", u"pid");
  TksDataset& orders = both.Orders;
  TksDataset& lines = both.Lines;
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
      {"SetSQL with the same text", [&] { lines.SetSQL(lines.SQL()); }},
      {"DBSetSQLDS with a WHERE and DBOpenRefreshDS", [&] {
         DBSetSQLDS(&lines, u"SELECT id, pid, v FROM L WHERE id > 10 ORDER BY id");
         DBOpenRefreshDS(&lines);
       }},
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
    EXPECT_EQ(lines.SQL(), u"SELECT id, pid, v FROM L ORDER BY id");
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
  lines.SetFilterSQL(u"");
  DBSetSQLDS(&lines, u"SELECT id, pid, v FROM L WHERE id > 10 ORDER BY id");
  DBOpenRefreshDS(&lines);
  EXPECT_EQ(Shown(lines), "11=b 20=c ");
}

// After a refresh the row that was current is current again, whether the
// host came to it by Locate or by Next, with and without cached updates:
// an edit changes it (never a new row) and a delete removes it. A row gone
// from the server leaves the first one current; a dataset with no key
// finds its row by number.
void RefreshKeepsTheCurrentRow(TServer& server) {
  for (const bool cached : {false, true})
    for (const bool byLocate : {false, true}) {
      SCOPED_TRACE(std::string(cached ? "cached" : "posted") + (byLocate ? ", Locate" : ", Next"));
      TksDataset lines(nullptr);
      SetUpLines(lines, server, u"SELECT id, pid, v FROM L ORDER BY id");
      lines.SetCachedUpdates(cached);
      lines.Open();
      auto toLine11 = [&] {
        if (byLocate) {
          ASSERT_TRUE(lines.Locate(u"id", Variant(11), TLocateOptions{}));
        } else {
          lines.First();
          lines.Next();
        }
      };
      auto write = [&] {
        if (!cached) return;
        lines.ApplyUpdates();
        lines.CommitUpdates();
      };
      toLine11();
      lines.Refresh();
      EXPECT_EQ(lines.FieldByName(u"id")->AsInteger(), 11);
      EXPECT_FALSE(lines.Bof() || lines.Eof());
      lines.Edit();
      EXPECT_EQ(lines.State(), dsEdit);
      lines.FieldByName(u"v")->SetAsString(u"edited");
      lines.Post();
      write();
      EXPECT_EQ(server.Lines(), (std::vector<std::string>{"10|1|a", "11|1|edited", "20|2|c"}));
      lines.Refresh();
      EXPECT_EQ(lines.FieldByName(u"v")->AsString(), u"edited");
      lines.Delete();
      write();
      EXPECT_EQ(server.Lines(), (std::vector<std::string>{"10|1|a", "20|2|c"}));
      // Row 20 goes behind the dataset's back: the first row is current.
      lines.Last();
      TksDataset other(nullptr);
      SetUpLines(other, server, u"SELECT id, pid, v FROM L ORDER BY id");
      other.SetCachedUpdates(false);
      other.Open();
      other.Last();
      other.Delete();
      lines.Refresh();
      EXPECT_EQ(lines.FieldByName(u"id")->AsInteger(), 10);
      EXPECT_EQ(lines.RecordCount(), 1);
      // Back as it was, for the next round.
      for (const auto& [id, v] : {std::pair{11, u"b"}, std::pair{20, u"c"}}) {
        other.Append();
        other.FieldByName(u"id")->SetAsInteger(id);
        other.FieldByName(u"pid")->SetAsInteger(id / 10);
        other.FieldByName(u"v")->SetAsString(v);
        other.Post();
      }
      ASSERT_EQ(server.Lines(), (std::vector<std::string>{"10|1|a", "11|1|b", "20|2|c"}));
    }
  // Without a key the row is found again by its number.
  TksDataset bare(nullptr);
  bare.SetDatabase(&server.Database());
  bare.SetSQL(u"SELECT id, pid, v FROM L ORDER BY id");
  bare.Open();
  bare.Last();
  bare.Refresh();
  EXPECT_EQ(bare.FieldByName(u"id")->AsInteger(), 20);
}

// A master's refresh leaves its detail on the master row's lines.
void AMastersRefreshKeepsItsDetail(TServer& server) {
  TOrderLines both(server, u"SELECT id, pid, v FROM L WHERE pid = :pid ORDER BY id", u"pid");
  TksDataset& orders = both.Orders;
  TksDataset& lines = both.Lines;
  orders.ViewUpdate().SetPrimaryFields(u"id");
  lines.Open();
  orders.Next();
  orders.Refresh();
  EXPECT_EQ(orders.FieldByName(u"id")->AsInteger(), 2);
  EXPECT_EQ(Shown(lines), "20=c ");
}

// With a pending change and no detail field to keep the master rows' lines
// apart, the master's move is refused before the master leaves its row:
// the two grids still agree, also where the detail follows on a timer.
void AMoveTheDetailCannotFollowIsRefusedFirst(TServer& server) {
  for (const Cardinal delay : {0u, 20u}) {
    SCOPED_TRACE("DetailDelay " + std::to_string(delay));
    TOrderLines both(server, u"SELECT id, pid, v FROM L WHERE pid = :id ORDER BY id", u"");
    TksDataset& orders = both.Orders;
    TksDataset& lines = both.Lines;
    lines.SetDetailDelay(delay);
    lines.Open();
    EditLine(lines, 10, u"first");
    const std::pair<const char*, std::function<void()>> moves[] = {
        {"Next", [&] { orders.Next(); }},
        {"Last", [&] { orders.Last(); }},
        {"Locate", [&] { orders.Locate(u"id", Variant(2), TLocateOptions{}); }},
        {"RecNo", [&] { orders.SetRecNo(2); }},
        {"Append", [&] { orders.Append(); }},
    };
    for (const auto& [name, move] : moves) {
      SCOPED_TRACE(name);
      EXPECT_EQ(ExceptionMessage(move), RefreshRefusal);
      EXPECT_EQ(orders.State(), dsBrowse);
      EXPECT_EQ(orders.FieldByName(u"id")->AsInteger(), 1);
      EXPECT_NO_THROW(TOneShotTimer::ProcessTimers(TOneShotTimer::Clock::now() + std::chrono::seconds(1)));
      EXPECT_EQ(Shown(lines), "10=first 11=b ");
    }
    lines.ApplyUpdates();
    lines.CommitUpdates();
    orders.Next();
    TOneShotTimer::ProcessTimers(TOneShotTimer::Clock::now() + std::chrono::seconds(1));
    EXPECT_EQ(Shown(lines), "20=c ");
    EXPECT_EQ(server.Lines(), (std::vector<std::string>{"10|1|first", "11|1|b", "20|2|c"}));
    lines.Close();
    lines.SetSQL(u"SELECT id, pid, v FROM L ORDER BY id");
    lines.SetMasterSource(nullptr);
    lines.Open();
    EditLine(lines, 10, u"a");  // back as it was, for the next round
    lines.ApplyUpdates();
    lines.CommitUpdates();
  }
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
    return NonEmptyLines(Sqlite("SELECT id || '|' || pid || '|' || v FROM L ORDER BY id"));
  }
  TksDatabase FDatabase{nullptr};
};

TEST_F(PendingReadsSqlite, DetailChangesOutliveTheMasterMoving) { DetailChangesOutliveTheMasterMoving(*this); }
TEST_F(PendingReadsSqlite, ALineMovedToAnotherOrderShowsOnce) { ALineMovedToAnotherOrderShowsOnce(*this); }
TEST_F(PendingReadsSqlite, ASecondEditWithRoBeforeEditKeepsTheFirst) { ASecondEditKeepsTheFirst(*this); }
TEST_F(PendingReadsSqlite, RereadsAreRefusedOverPendingChanges) { RereadsAreRefusedOverPendingChanges(*this); }
TEST_F(PendingReadsSqlite, RefreshKeepsTheCurrentRow) { RefreshKeepsTheCurrentRow(*this); }
TEST_F(PendingReadsSqlite, AMastersRefreshKeepsItsDetail) { AMastersRefreshKeepsItsDetail(*this); }
TEST_F(PendingReadsSqlite, AMoveTheDetailCannotFollowIsRefusedFirst) { AMoveTheDetailCannotFollowIsRefusedFirst(*this); }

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
    return NonEmptyLines(Server->Psql("SELECT id || '|' || pid || '|' || v FROM l ORDER BY id"));
  }
  TksDatabase FDatabase{nullptr};
};

TEST_F(PendingReadsPostgres, DetailChangesOutliveTheMasterMoving) { DetailChangesOutliveTheMasterMoving(*this); }
TEST_F(PendingReadsPostgres, ALineMovedToAnotherOrderShowsOnce) { ALineMovedToAnotherOrderShowsOnce(*this); }
TEST_F(PendingReadsPostgres, ASecondEditWithRoBeforeEditKeepsTheFirst) { ASecondEditKeepsTheFirst(*this); }
TEST_F(PendingReadsPostgres, RereadsAreRefusedOverPendingChanges) { RereadsAreRefusedOverPendingChanges(*this); }
TEST_F(PendingReadsPostgres, RefreshKeepsTheCurrentRow) { RefreshKeepsTheCurrentRow(*this); }
TEST_F(PendingReadsPostgres, AMastersRefreshKeepsItsDetail) { AMastersRefreshKeepsItsDetail(*this); }
TEST_F(PendingReadsPostgres, AMoveTheDetailCannotFollowIsRefusedFirst) { AMoveTheDetailCannotFollowIsRefusedFirst(*this); }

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
TEST_F(PendingReadsFreeTds, RefreshKeepsTheCurrentRow) { RefreshKeepsTheCurrentRow(*this); }
TEST_F(PendingReadsFreeTds, AMastersRefreshKeepsItsDetail) { AMastersRefreshKeepsItsDetail(*this); }

}  // namespace

}  // namespace dataset_pending_reads_test
