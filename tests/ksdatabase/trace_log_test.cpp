// The log writer with `_trace` on and the default database as its store,
// on SQLite: the writer's own statements are never logged, so a host
// statement and idle time leave the log table at the host's rows.
#include <gtest/gtest.h>

#include <chrono>

#include "component/ksdatabase/ksDatabase.h"
#include "platform/rtl/OneShotTimer.h"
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

}  // namespace

}  // namespace trace_log_test
