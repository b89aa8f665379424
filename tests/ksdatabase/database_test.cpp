// The database component on SQLite: value queries, statements timed for
// LogProcedure, transactions, object tests and the connection ini file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "component/ksdatabase/dbFunctions.h"
#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksDatabaseUnit.h"
#include "component/ksdatabase/ksScript.h"
#include "platform/rtl/IniFiles.h"
#include "runtime/ksLog.h"
#include "tests/ksdatabase/sqlite_tsql.h"

namespace {

// Each test gets a connected TksDatabase and a table t with two fixed rows: id 1 ('one', 1.5) and
// id 2 ('two', NULL amount). The checks below read these values.
class DatabaseTest : public SqliteServerFixture {
 protected:
  void SetUp() override {
    SqliteServerFixture::SetUp();
    // Returns at once when the base fixture has skipped the test, so no connect or table creation
    // is tried.
    if (IsSkipped()) return;
    Database.ConnectString = ConnectionString();
    Database.Connect();
    Database.ExecSQL(u"CREATE TABLE t (id INTEGER, name VARCHAR(20), amount DOUBLE)");
    // Row 2's amount is NULL on purpose: the test body checks that a null reads as zero rather
    // than as the default.
    Database.ExecSQL(u"INSERT INTO t VALUES (1, 'one', 1.5), (2, 'two', NULL)");
  }
  void TearDown() override {
    // ksLogInitialize also resets the active log, so entries written by one test don't show up in
    // the buffer counts of the next.
    ksDatabaseInitialize();  // the monitor hook back after tests that replace it
    ksLogInitialize();
    SqliteServerFixture::TearDown();
  }

  TksDatabase Database{nullptr};
};

TEST_F(DatabaseTest, ValueQueriesReadTheFirstColumnOrGiveTheDefault) {
  EXPECT_TRUE(Database.Connected());
  // DESC order gives row 2 first, and only the first column of the first row is read, so the
  // result is 2, not 1.
  EXPECT_EQ(Database.GetIntValue(u"SELECT id FROM t ORDER BY id DESC", -1), 2);
  // No row matches, so the default -1 comes back.
  EXPECT_EQ(Database.GetIntValue(u"SELECT id FROM t WHERE id > 5", -1), -1);
  EXPECT_EQ(Database.GetDoubleValue(u"SELECT amount FROM t WHERE id = 1", 0), 1.5);
  EXPECT_EQ(Database.GetDoubleValue(u"SELECT amount FROM t WHERE id = 2", 7), 0);  // a null reads as zero
  EXPECT_EQ(Database.GetStringValue(u"SELECT name FROM t WHERE id = 2", u"none"), u"two");
  // Each row's first column is joined with CRLF, giving "one" + "\r\n" + "two". With no rows the
  // result is empty, not the default "x".
  EXPECT_EQ(Database.GetStringValues(u"SELECT name FROM t ORDER BY id", u"x"), u"one\r\ntwo");
  EXPECT_EQ(Database.GetStringValues(u"SELECT name FROM t WHERE id > 5", u"x"), u"");
  EXPECT_TRUE(Database.GetBoolValue(u"SELECT 1", false));
  Integer id = 42;
  // When no row matches, FindIntValue returns false and leaves its out-parameter as it was: 42
  // stays 42.
  EXPECT_FALSE(Database.FindIntValue(u"SELECT id FROM t WHERE id > 5", id));
  EXPECT_EQ(id, 42);
  EXPECT_TRUE(Database.FindIntValue(u"SELECT id FROM t WHERE id = 1", id));
  EXPECT_EQ(id, 1);
}

TEST_F(DatabaseTest, ExecSqlIsTimedForLogProcedureAndABlankStatementDoesNothing) {
  std::vector<String> heard;
  // The stamps start at different values (1 and 2), so the equality check below passes only if
  // both callbacks wrote the same stamp.
  Word firstStamp = 1, secondStamp = 2;
  Database.LogProcedure = [&](TComponent* sender, const String& operation, const String& text, Word duration,
                              Word stamp) {
    EXPECT_EQ(sender, &Database);
    // The duration is appended only for the Before call, where it is expected to be 0.
    heard.push_back(operation + u"|" + text + (operation == u"Before ExecSQL" ? u"|" + IntToStr(duration) : u""));
    (heard.size() == 1 ? firstStamp : secondStamp) = stamp;
  };
  // A statement of only spaces and line breaks returns false and never reaches LogProcedure.
  EXPECT_FALSE(Database.ExecSQL(u"  \r\n "));
  EXPECT_TRUE(heard.empty());
  // The parameters bind by position: 2.25 to :a and 2 to :id.
  EXPECT_TRUE(Database.ExecSQL(u"UPDATE t SET amount = :a WHERE id = :id", {Variant(2.25), Variant(2)}));
  EXPECT_EQ(heard, (std::vector<String>{u"Before ExecSQL|UPDATE t SET amount = :a WHERE id = :id|0",
                                        u"After ExecSQL|0"}));
  // The Before and After calls of one statement carry the same stamp, which pairs them.
  EXPECT_EQ(firstStamp, secondStamp);
  // Reads the table outside the component, so the update must really be stored.
  EXPECT_EQ(Sqlite("SELECT amount FROM t WHERE id = 2"), "2.25\n");
}

TEST_F(DatabaseTest, TransactionsCommitRollBackAndAnOverlappedStartIsReportedAndLogged) {
  std::vector<String> logged;
  // The log handler runs on a thread of its own, so pushes into logged are guarded.
  std::mutex logLock;
  // Heap-allocated so that reset() can destroy the component in the middle of the test.
  auto database = std::make_unique<TksDatabase>(nullptr);
  database->ConnectString = ConnectionString();
  database->Connect();
  database->OnSaveTransToLog = [&](TComponent*, const String& text) {
    std::lock_guard lock(logLock);
    logged.push_back(text);
  };
  database->StartTransact();
  EXPECT_TRUE(database->InTransaction());
  database->ExecSQL(u"INSERT INTO t VALUES (3, 'three', 0)");
  // A second start while one transaction is open throws, yet the first transaction stays open. The
  // overlap is reported through OnSaveTransToLog.
  EXPECT_THROW(database->StartTransact(), EOdbcError);
  EXPECT_TRUE(database->InTransaction());
  database->RollBack();
  EXPECT_FALSE(database->InTransaction());
  database->StartTransact();
  database->ExecSQL(u"INSERT INTO t VALUES (4, 'four', 0)");
  database->Commit();
  // Id 3 was rolled back and id 4 committed.
  EXPECT_EQ(Sqlite("SELECT group_concat(id) FROM t"), "1,2,4\n");
  database->StartTransact();
  database->ExecSQL(u"INSERT INTO t VALUES (5, 'five', 0)");
  database.reset();  // commits the open transaction and joins the log's thread
  EXPECT_EQ(Sqlite("SELECT group_concat(id) FROM t"), "1,2,4,5\n");
  // Only the overlapped start reaches the transaction log; commits and rollbacks do not.
  EXPECT_EQ(logged, (std::vector<String>{u"Overlapped StartTransaction, TransactionCount = 0"}));
}

TEST_F(DatabaseTest, ObjectTestsQuoteTheNameAndLookForTemporaryTablesInTempdb) {
  // The quote in the table name checks that the object tests double it inside their literal.
  Database.ExecSQL(u"CREATE TABLE \"it's\" (a INTEGER)");
  EXPECT_TRUE(Database.ObjectExists(u"it's"));
  EXPECT_TRUE(Database.ObjectExistsAndValid(u"it's"));
  EXPECT_FALSE(Database.ObjectExists(u"missing"));
  // Text shaped to close the literal and append its own select is looked up as a plain name and
  // found as no object.
  EXPECT_FALSE(Database.ObjectExistsAndValid(u"x') is null select 1 Cnt --"));
  std::vector<String> sent;
  // Records the text of each statement opened on the connection, for the exact comparison below.
  SetMSTraceHook([&](TMSConnection&, TMSTraceKind kind, const String& text, const TParams*) {
    if (kind == TMSTraceKind::Open) sent.push_back(text);
  });
  SetMSSqlRewrite(nullptr);  // the text exactly as the component sends it
  // A name starting with # is looked up in tempdb. SQLite has no Object_ID, so the call throws,
  // but the text has already been captured.
  EXPECT_THROW(Database.ObjectExists(u"#tmp'1"), Exception);
  EXPECT_EQ(sent, (std::vector<String>{u"if Object_ID('tempdb..#tmp''1') is null select 0 else select 1"}));
}

TEST_F(DatabaseTest, DisconnectForbidsConnectsUntilTheNextConnect) {
  Database.Disconnect(u"maintenance");
  EXPECT_FALSE(Database.Connected());
  EXPECT_EQ(Database.DisconnectMessage(), u"maintenance");
  // Even the raw connection refuses to connect, with EAbort, until Database.Connect is called
  // again.
  EXPECT_THROW(Database.Connection()->Connect(), EAbort);
  // While disconnected, value queries throw EDatabaseError instead of returning the default -5.
  EXPECT_THROW(Database.GetIntValue(u"SELECT 1", -5), EDatabaseError);
  Database.Connect();
  EXPECT_TRUE(Database.Connected());
  EXPECT_EQ(Database.anUserID(), 0);
}

TEST_F(DatabaseTest, SettingsRoundTripThroughAnIniFileOnlyItsOwnerCanRead) {
  const String ini = Folder.File("connection.ini");
  TksDatabase saved(nullptr);
  saved.Username = u"sa";
  // The ; and = in the password must survive the round trip through the ini file intact.
  saved.Password = u"se;cret=1";
  saved.DatabaseName = u"Sales";
  saved.Server = u"host\\INST";
  saved.UseWindowsAuthentication = true;
  saved.SaveSettingsToINI(ini, u"DATABASE");
  struct stat info {};
  ASSERT_EQ(::stat(StringToUtf8(ini).c_str(), &info), 0);
  // 0600 means read and write for the owner, nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  TksDatabase loaded(nullptr);
  // The section name is given in lower case and still finds the DATABASE section.
  loaded.LoadSettingsFromINI(ini, u"database");
  EXPECT_EQ(loaded.Username, u"sa");
  EXPECT_EQ(loaded.Password, u"se;cret=1");
  EXPECT_EQ(loaded.DatabaseName, u"Sales");
  EXPECT_EQ(loaded.Server, u"host\\INST");
  EXPECT_TRUE(loaded.UseWindowsAuthentication);
  EXPECT_EQ(loaded.ConnectionType(), ctSqlSrv);

  TksDatabase empty(nullptr);
  // A missing section leaves the defaults: empty user, SQL Server type, no Windows authentication.
  empty.LoadSettingsFromINI(ini, u"OTHER");
  EXPECT_EQ(empty.Username, u"");
  EXPECT_EQ(empty.DatabaseType(), ksdbtMSSQL);
  EXPECT_FALSE(empty.UseWindowsAuthentication);
  {
    TMemIniFile file(ini);
    // Written through a separate TMemIniFile. UpdateFile puts it on disk before the next load
    // reads the file.
    file.WriteString(u"ORA", u"CONNECTION_TYPE", u"2");
    file.UpdateFile();
  }
  empty.LoadSettingsFromINI(ini, u"ORA");
  // CONNECTION_TYPE "2" selects ctOra and with it the Oracle database type.
  EXPECT_EQ(empty.ConnectionType(), ctOra);
  EXPECT_EQ(empty.DatabaseType(), ksdbtOracle);
  EXPECT_FALSE(empty.Connected());
  // With this type there is no connection object, and CreateDataset returns null.
  EXPECT_EQ(empty.Connection(), nullptr);
  EXPECT_EQ(empty.CreateDataset(nullptr), nullptr);
  // The first section is still there.
  loaded.LoadSettingsFromINI(ini, u"DATABASE");
  // Writing the ORA section left the DATABASE section as it was.
  EXPECT_EQ(loaded.Password, u"se;cret=1");
}

}  // namespace

namespace {

TEST_F(DatabaseTest, ScriptsRunWholeBatchesAndAreReportedToLogProcedure) {
  std::vector<String> heard;
  Database.LogProcedure = [&](TComponent*, const String& operation, const String& text, Word, Word) {
    heard.push_back(operation + u"|" + text);
  };
  // The script is owned by Database, and the unique_ptr frees it at the end of the test.
  std::unique_ptr<TksScript> script(CreateScript(Database, nullptr));
  EXPECT_EQ(script->Owner(), &Database);
  // The semicolon inside 'a;b' is part of a literal, not the end of a statement.
  const String batch = u"INSERT INTO t VALUES (10, 'a;b', 0);\nINSERT INTO t VALUES (11, 'c', 0);\n"
                       u"UPDATE t SET amount = 1 WHERE id >= 10;";
  script->SetSQL(batch);
  script->Execute();
  // RowsAffected sums over the whole batch: 1 + 1 + 2 = 4.
  EXPECT_EQ(script->RowsAffected(), 4);
  // The batch is reported once as a whole, not statement by statement.
  EXPECT_EQ(heard, (std::vector<String>{u"Before Execute|" + batch, u"After Execute|Records: 0"}));
  EXPECT_EQ(Sqlite("SELECT count(*) FROM t WHERE amount = 1"), "2\n");
  script->SetSQL(u"INSERT INTO t VALUES (12, 'x', 0); INSERT INTO nowhere VALUES (1);");
  EXPECT_THROW(script->Execute(), EOdbcError);  // a failure in a later statement is not lost
  // Removes every row from id 10 up, including any left by the failed batch.
  Database.ExecScript(u"DELETE FROM t WHERE id >= 10");
  EXPECT_EQ(Sqlite("SELECT count(*) FROM t WHERE id >= 10"), "0\n");
}

}  // namespace

namespace {

TEST_F(DatabaseTest, IsRecordExistsAsksTheDefaultDatabaseAndRecordsFailures) {
  // DefDatabase is still null, so the answer is false.
  EXPECT_FALSE(TdbFunctions::IsRecordExists(u"t", u"id = 1"));  // no default database yet
  DefDatabase = &Database;
  QZN_LOGNAME = "/tmp/folvane-test.log";
  TksLog* log = LogGetActive();
  ASSERT_NE(log, nullptr);
  // Entries are counted from here, so only those made by the calls below count.
  const size_t before = log->Buffer().size();
  EXPECT_TRUE(TdbFunctions::IsRecordExists(u"t", u"id = 1"));
  EXPECT_TRUE(TdbFunctions::IsRecordExists(u"t", u""));
  EXPECT_FALSE(TdbFunctions::IsRecordExists(u"t", u"id = 9"));
  // An empty table name gives false without a log entry, while an empty condition above matches
  // any row.
  EXPECT_FALSE(TdbFunctions::IsRecordExists(u"", u"id = 1"));
  EXPECT_EQ(log->Buffer().size(), before);
  // A missing table gives false and adds exactly one log entry naming 'IsRecordExists'.
  EXPECT_FALSE(TdbFunctions::IsRecordExists(u"nowhere", u""));
  ASSERT_EQ(log->Buffer().size(), before + 1);
  EXPECT_NE(log->Buffer().back().find(u"'IsRecordExists'"), String::npos);
  // Clears the global so later tests see no default database.
  DefDatabase = nullptr;
}

TEST_F(DatabaseTest, OpenRefreshAndTheTransactionLogOfTheDefaultDatabase) {
  // A null dataset is accepted without throwing.
  DBOpenRefreshDS(nullptr);
  TksDataset* dataset = Database.CreateDataset(nullptr);
  DBSetSQLDS(dataset, u"SELECT count(*) FROM t");
  // The first call opens the closed dataset, and the next call runs it again, so the count goes
  // from 2 to 3.
  DBOpenRefreshDS(dataset);  // opens
  ASSERT_TRUE(dataset->Active());
  EXPECT_EQ(dataset->FieldValue(u"count(*)").AsInteger(), 2);
  Database.ExecSQL(u"INSERT INTO t VALUES (3, 'three', 0)");
  DBOpenRefreshDS(dataset);  // runs again
  EXPECT_EQ(dataset->FieldValue(u"count(*)").AsInteger(), 3);

  std::vector<String> saved;
  Database.OnSaveTransToLog = [&](TComponent* sender, const String& text) {
    EXPECT_EQ(sender, &Database);
    saved.push_back(text);
  };
  // SaveToTransLog goes through DefDatabase; while that is null the text is dropped.
  SaveToTransLog(u"nobody");  // no default database
  DefDatabase = &Database;
  SaveToTransLog(u"kept");
  EXPECT_EQ(saved, (std::vector<String>{u"kept"}));

  DefDatabase = nullptr;
  // The dataset was created with no owner, so the test frees it itself.
  delete dataset;
}

// The overlapped start goes to the transaction log on a thread of its own;
// when the log fails, that is recorded, not lost with the thread.
TEST_F(DatabaseTest, AFailingTransactionLogIsRecorded) {
  QZN_LOGNAME = "/tmp/folvane-test.log";
  {
    TksDatabase database(nullptr);
    database.ConnectString = ConnectionString();
    database.Connect();
    // The handler always throws, so the overlapped start's log call fails on its thread.
    database.OnSaveTransToLog = [](TComponent*, const String&) { throw EDatabaseError(u"log is full"); };
    database.StartTransact();
    EXPECT_THROW(database.StartTransact(), Exception);
  }  // its log threads end with it
  TksLog* log = LogGetActive();
  ASSERT_NE(log, nullptr);
  // The buffer holds exactly one entry: the log failure with its class and message.
  ASSERT_EQ(log->Buffer().size(), 1u);
  EXPECT_NE(log->Buffer()[0].find(u"'SaveTransLogError','EDatabaseError','log is full'"), String::npos);
}

// The dataset forms of the text functions read the dataset's SQL text; a
// component that is no query reads as an empty statement.
TEST(DatasetTextFunctions, WorkOnTheDatasetsSqlText) {
  TksDataset dataset(nullptr);
  const String sql = u"SELECT a, b FROM t1, t2\r\nWHERE a = 1 AND b > 2 ORDER BY a, f(b, c) DESC";
  DBSetSQLDS(&dataset, sql);
  EXPECT_EQ(DBGetSQLDS(&dataset), sql);
  TComponent other(nullptr);
  // A plain TComponent is no query, so setting its SQL does nothing and reading it gives the empty
  // string.
  DBSetSQLDS(&other, sql);  // left alone
  // Each TdbFunctions form must equal the string form applied to the same component's SQL text,
  // for both the query and the non-query.
  for (const TComponent* source : {static_cast<const TComponent*>(&dataset), static_cast<const TComponent*>(&other)}) {
    const String text = DBGetSQLDS(source);
    EXPECT_EQ(TdbFunctions::sqlRemoveEnters(source), sqlRemoveEnters(text));
    EXPECT_EQ(TdbFunctions::sqlGetSelectFromSQL(source), sqlGetSelectFromSQL(text));
    EXPECT_EQ(TdbFunctions::sqlGetTableNameFromSQL(source), sqlGetTableNameFromSQL(text));
    EXPECT_EQ(TdbFunctions::sqlRemoveWhereCondition(source, u"a"), sqlRemoveWhereCondition(text, u"a"));
    EXPECT_EQ(TdbFunctions::sqlSetOrderInvert(source, u"a"), sqlSetOrderInvert(text, u"a"));
    const TSortFields order = TdbFunctions::sqlGetOrderList(source, u"id");
    EXPECT_EQ(TdbFunctions::sqlSetOrder(source, order), sqlSetOrder(text, order));
  }
  EXPECT_EQ(DBGetSQLDS(&other), u"");
  // The table name is the first one in the FROM list.
  EXPECT_EQ(TdbFunctions::sqlGetTableNameFromSQL(&dataset), u"t1");
  EXPECT_EQ(TdbFunctions::sqlGetSelectFromSQL(&dataset), u"a, b");
  const TSortFields order = TdbFunctions::sqlGetOrderList(&dataset, u"");
  ASSERT_EQ(order.size(), 2u);
  // The comma inside f(b, c) does not split the order list, and DESC marks that entry as not
  // ascending.
  EXPECT_EQ(order[1].Fieldname, u"f(b, c)");
  EXPECT_FALSE(order[1].Ascending);
  // The non-query gives an empty order list even with a default field.
  EXPECT_EQ(TdbFunctions::sqlGetOrderList(&other, u"id").size(), 0u);
}

// The monitor logs the statements of the database; the log's rows are
// stored in the default database without being logged themselves.
TEST_F(DatabaseTest, TheMonitorAndTheLogTableGoThroughTheDatabase) {
  Database.ExecSQL(
      u"CREATE TABLE log (FormName TEXT, ControlName TEXT, SenderName TEXT, TickCount INTEGER, Operation TEXT, "
      u"SenderProp TEXT)");
  DefDatabase = &Database;
  ksLogInitialize();  // a log of this test's own
  QZN_LOGNAME = "/tmp/folvane-test.log";
  TksLog* log = LogGetActive();
  ASSERT_NE(log, nullptr);
  // With the monitor on, each statement of the database goes into the log buffer.
  log->SetSQLMonitorEnabled(true);
  Database.ExecSQL(u"UPDATE t SET name = 'uno' WHERE id = 1");
  ASSERT_EQ(log->Buffer().size(), 1u);
  // Quotes inside the statement are doubled in the logged literal.
  EXPECT_NE(log->Buffer()[0].find(u"'UPDATE t SET name = ''uno'' WHERE id = 1'"), String::npos);
  // The timer writes the buffer into the log table of DefDatabase, and that insert is not
  // monitored itself, so the buffer ends up empty.
  log->DoOnTimer();
  EXPECT_TRUE(log->Buffer().empty());
  // Turned off before the checking queries so that they add no entries.
  log->SetSQLMonitorEnabled(false);
  EXPECT_EQ(Database.GetIntValue(u"SELECT count(*) FROM log", -1), 1);
  EXPECT_EQ(Database.GetStringValue(u"SELECT Operation FROM log", u""), u"Execute");
  DefDatabase = nullptr;
}

}  // namespace
