// The log's rows in the default database's log table, on SQLite and
// PostgreSQL (read back by sqlite3 and psql): a row the table refuses (an
// error text too long for its column) is dropped and counted, and every
// other row is written once, in its order, none held back behind it.
#include <gtest/gtest.h>

#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksDatabaseUnit.h"
#include "runtime/ksLog.h"
#include "tests/ksdatabase/sqlite_tsql.h"
#include "tests/support/postgres_suite.h"
#include "tests/support/text_lines.h"

namespace log_store_test {

namespace {

// The table's columns but the first, n, which numbers the rows as stored.
// Error holds 80 characters (SQLite, which keeps any length, checks it).
constexpr char LogColumns[] =
    "FormName VARCHAR(40), ControlName VARCHAR(40), SenderName VARCHAR(40), ObjectName VARCHAR(40), "
    "AppName VARCHAR(40), BuildNo VARCHAR(40), TickCount BIGINT, Error VARCHAR(80) CHECK (length(Error) <= 80), "
    "SenderProp VARCHAR(40), Operation VARCHAR(40))";
// The rows as stored: the form name, and the error where the log tells of
// rows it dropped.
constexpr char StoredRows[] =
    "SELECT FormName || CASE WHEN Operation = 'LogRowsDropped' THEN ': ' || Error ELSE '' END FROM log ORDER BY n";

void Logged(TksLog& log, const char16_t* name, const String& error = String()) {
  log.AddToLog_Simple(name, u"", u"", u"", error, u"", u"");
}

void ARefusedRowIsDroppedAndTheRestWrittenOnce(TksDatabase& database,
                                               const std::function<std::vector<std::string>()>& stored) {
  DefDatabase = &database;
  ksLogInitialize();
  QZN_LOGNAME = "/tmp/folvane-test.log";
  TksLog& log = *LogGetActive();
  Logged(log, u"a");
  Logged(log, u"b", String(200, u'x'));
  Logged(log, u"c");
  log.DoOnTimer();
  EXPECT_EQ(stored(), (std::vector<std::string>{"a", "c"}));
  log.DoOnTimer();  // no row followed: the count is told all the same
  Logged(log, u"d");
  log.DoOnTimer();
  EXPECT_EQ(stored(), (std::vector<std::string>{
                          "a", "c", "ksLog: 1 log rows were dropped while the log could not be written", "d"}));
  EXPECT_TRUE(log.Buffer().empty());
  EXPECT_EQ(log.Dropped(), 0u);
  DefDatabase = nullptr;
  ksLogInitialize();
}

// ---------------------------------------------------------------------------
// SQLite

class LogStoreSqlite : public SqliteServerFixture {
 protected:
  void SetUp() override {
    SqliteServerFixture::SetUp();
    if (IsSkipped()) return;
    ConnectDatabase(FDatabase);
    ASSERT_EQ(Sqlite(std::string("CREATE TABLE log (n INTEGER PRIMARY KEY, ") + LogColumns), "");
  }
  void TearDown() override {
    DefDatabase = nullptr;
    ksLogInitialize();
    SqliteServerFixture::TearDown();
  }
  TksDatabase FDatabase{nullptr};
};

TEST_F(LogStoreSqlite, ARefusedRowIsDroppedAndTheRestWrittenOnce) {
  ARefusedRowIsDroppedAndTheRestWrittenOnce(FDatabase, [this] { return NonEmptyLines(Sqlite(StoredRows)); });
}

// ---------------------------------------------------------------------------
// PostgreSQL

class LogStorePostgres : public PostgresSuite {
 protected:
  void SetUp() override {
    PostgresSuite::SetUp();
    if (IsSkipped()) return;
    SetMSSqlRewrite(PostgresDialect);
    FDatabase.ConnectString = Server->ConnectionString();
    FDatabase.Connect();
    FDatabase.ExecSQL(u"DROP TABLE IF EXISTS log");
    FDatabase.ExecSQL(u"CREATE TABLE log (n SERIAL PRIMARY KEY, " + Utf8ToString(LogColumns));
  }
  void TearDown() override {
    DefDatabase = nullptr;
    ksLogInitialize();
    SetMSSqlRewrite(nullptr);
  }
  TksDatabase FDatabase{nullptr};
};

TEST_F(LogStorePostgres, ARefusedRowIsDroppedAndTheRestWrittenOnce) {
  ARefusedRowIsDroppedAndTheRestWrittenOnce(FDatabase, [] { return NonEmptyLines(Server->Psql(StoredRows)); });
}

}  // namespace

}  // namespace log_store_test
