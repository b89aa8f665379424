// The log writer with `_trace` on and the default database as its store,
// on SQLite: the writer's own statements are never logged, so a host
// statement and idle time leave the log table at the host's rows; the rows
// of worker threads reach the table as the main thread's do.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "component/ksdatabase/ksDatabase.h"
#include "platform/rtl/OneShotTimer.h"
#include "platform/rtl/Threads.h"
#include "runtime/ksLog.h"
#include "tests/ksdatabase/sqlite_tsql.h"

namespace trace_log_test {

namespace {

class TraceLogTest : public SqliteServerFixture {
 protected:
  void SetUp() override {
    SqliteServerFixture::SetUp();
    if (IsSkipped()) return;
    Database.ConnectString = ConnectionString();
    Database.Connect();
    Database.ExecSQL(u"PRAGMA synchronous = OFF");  // the hand-overs need not wait for the disk
    Database.ExecSQL(
        u"CREATE TABLE log (FormName TEXT, ControlName TEXT, SenderName TEXT, ObjectName TEXT, AppName TEXT, "
        u"BuildNo TEXT, TickCount INTEGER, Operation TEXT, SenderProp TEXT, ExceptObject TEXT, Error TEXT)");
    Database.ExecSQL(u"CREATE TABLE t (a INTEGER)");
    QZN_LOGNAME = "/tmp/log/app.log";
    lSQLtrace = true;
    _trace = true;
    Previous = DefDatabase;
    DefDatabase = &Database;
  }
  void TearDown() override {
    _trace = false;
    lSQLtrace = false;
    DefDatabase = Previous;
    ksLogFinalize();
    SqliteServerFixture::TearDown();
  }

  TksDatabase Database{nullptr};
  TksDatabase* Previous = nullptr;
};

TEST_F(TraceLogTest, TenIdleSecondsLeaveTheLogTableAtTheHostsRows) {
  Database.ExecSQL(u"INSERT INTO t VALUES (1)");
  auto now = TOneShotTimer::Clock::now();
  for (int second = 0; second < 10; ++second) TOneShotTimer::ProcessTimers(now += std::chrono::seconds(1));
  EXPECT_EQ(Sqlite("SELECT Operation, SenderProp FROM log ORDER BY rowid"),
            "BeforeExecSQL|SQL --> INSERT INTO t VALUES (1)\nAfterExecSQL|SQL --> INSERT INTO t VALUES (1)\n");
  EXPECT_TRUE(LogGetActive()->Buffer().empty());
}

// Worker threads log while the main thread only runs its queued calls and
// timers, as a host's does, and never logs itself: every row reaches the
// log table, each thread's in its order.
TEST_F(TraceLogTest, RowsOfWorkerThreadsReachTheLogTableWithoutTheMainThreadLogging) {
  constexpr int Threads = 4, Rows = 50;
  std::atomic<int> running = Threads;
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t)
    threads.emplace_back([&running, t] {
      for (int k = 0; k < Rows; ++k)
        LogGetActive()->AddToLog_Simple(u"w" + IntToStr(t), u"", u"", u"", u"", u"", IntToStr(k));
      --running;
    });
  const std::string all = std::to_string(Threads * Rows) + "\n";
  std::string count;
  for (auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       count != all && std::chrono::steady_clock::now() < giveUp;) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < until) {
      CheckSynchronize(5);
      TOneShotTimer::ProcessTimers();
    }
    if (running == 0) count = Sqlite("SELECT count(*) FROM log");
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(count, all);
  EXPECT_EQ(Sqlite("SELECT FormName, count(*), min(CAST(Operation AS INTEGER)), max(CAST(Operation AS INTEGER)) "
                   "FROM log GROUP BY FormName"),
            "w0|50|0|49\nw1|50|0|49\nw2|50|0|49\nw3|50|0|49\n");
  EXPECT_EQ(Sqlite("SELECT count(*) FROM (SELECT CAST(Operation AS INTEGER) - LAG(CAST(Operation AS INTEGER)) "
                   "OVER (PARTITION BY FormName ORDER BY rowid) AS d FROM log) WHERE d <> 1"),
            "0\n");
}

}  // namespace

}  // namespace trace_log_test
