// The same components on PostgreSQL through psqlODBC: real sessions per
// thread, exact decimals, refused commits and the pool under load.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksStoredProc.h"
#include "platform/odbc/Odbc.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/FormatSettings.h"
#include "runtime/ksCommon.h"
#include "tests/support/exception_message.h"
#include "tests/support/postgres_suite.h"
#include "tests/support/sql_dialects.h"

namespace {

class PostgresTest : public PostgresSuite {
 protected:
  void SetUp() override {
    PostgresSuite::SetUp();
    if (IsSkipped()) return;
    SetMSSqlRewrite(PostgresDialect);
    Database.ConnectString = Server->ConnectionString();
    Database.Connect();
    Database.ExecSQL(u"DROP TABLE IF EXISTS t; CREATE TABLE t (id INTEGER, amount DECIMAL(19,4), note TEXT)");
  }
  void TearDown() override {
    SetMSSqlRewrite(nullptr);
    FSettingsRead_Callback = nullptr;
    TksMSConnectionPool::ClearStoredValues();
  }

  TksDatabase Database{nullptr};
};

TEST_F(PostgresTest, DecimalAndMoneyValuesTravelExactly) {
  TksDataset insert(nullptr);
  insert.SetDatabase(&Database);
  insert.SetSQL(u"INSERT INTO t (id, amount) VALUES (:id, :amount)");
  const char16_t* texts[] = {u"922337203685477.5807", u"-922337203685477.5808", u"0.0001", u"-1234.5678"};
  for (Integer i = 0; i < 4; ++i) {
    insert.ParamByName(u"id").SetAsInteger(i);
    insert.ParamByName(u"amount").SetAsBCD(StrToBcd(texts[i]));
    insert.Execute();
  }
  insert.ParamByName(u"id").SetAsInteger(4);
  insert.ParamByName(u"amount").SetAsCurrency(Currency::FromScaled(123456789012345678LL));
  insert.Execute();
  EXPECT_EQ(Server->Psql("SELECT amount FROM t ORDER BY id"),
            "922337203685477.5807\n-922337203685477.5808\n0.0001\n-1234.5678\n12345678901234.5678\n");

  TksDataset read(nullptr);
  read.SetDatabase(&Database);
  read.SetSQL(u"SELECT amount FROM t ORDER BY id");
  read.Open();
  ASSERT_EQ(read.RecordCount(), 5);
  EXPECT_EQ(read.FieldDefs(0).DataType, ftFMTBcd);
  std::vector<String> got;
  for (; !read.Eof(); read.Next()) got.push_back(BcdToStr(read.Value(0).AsBcd()));
  EXPECT_EQ(got, (std::vector<String>{u"922337203685477.5807", u"-922337203685477.5808", u"0.0001", u"-1234.5678",
                                      u"12345678901234.5678"}));
}

TEST_F(PostgresTest, ARefusedCommitLeavesNoTransactionAndLaterWorkIsKept) {
  Database.ExecSQL(
      u"DROP TABLE IF EXISTS child; DROP TABLE IF EXISTS parent; CREATE TABLE parent (id INTEGER PRIMARY KEY);"
      u"CREATE TABLE child (p INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)");
  Database.StartTransact();
  Database.ExecSQL(u"INSERT INTO child VALUES (99)");
  EXPECT_THROW(Database.Commit(), EOdbcError);
  EXPECT_FALSE(Database.InTransaction());
  Database.ExecSQL(u"INSERT INTO parent VALUES (1)");
  EXPECT_EQ(Server->Psql("SELECT count(*) FROM parent; SELECT count(*) FROM child"), "1\n0\n");
  EXPECT_EQ(Database.GetIntValue(u"SELECT count(*) FROM parent", -1), 1);
}

TEST_F(PostgresTest, SixteenThreadsGetTheirOwnSessionsWithinTheCapAndReleaseThemAll) {
  FSettingsRead_Callback = [](const String&, const String&, const String& def) { return def; };  // 10
  TksMSConnectionPool::ClearStoredValues();
  std::atomic<int> bound{0}, worst{0};
  std::mutex lock;
  std::set<Integer> sessions;
  std::vector<std::future<void>> workers;
  for (int i = 0; i < 16; ++i)
    workers.push_back(std::async(std::launch::async, [&, i] {
      TksMSConnection* mine = Database.Pool().AcquireConnection();
      ASSERT_NE(mine, nullptr);
      const int now = ++bound;
      for (int seen = worst; now > seen && !worst.compare_exchange_weak(seen, now);) {
      }
      mine->Connect();
      const Integer pid = Database.GetIntValue(u"select @@SPID", 0);
      {
        std::lock_guard guard(lock);
        sessions.insert(pid);
      }
      if (i % 4 == 0) {  // ends inside a transaction: rolled back, never handed on
        mine->StartTransaction();
        Database.ExecSQL(u"INSERT INTO t (id) VALUES (:i)", {Variant(i)});
      } else {
        Database.ExecSQL(u"INSERT INTO t (id) VALUES (:i)", {Variant(i)});
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      --bound;
    }));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  for (auto& worker : workers) {
    ASSERT_EQ(worker.wait_until(deadline), std::future_status::ready) << "a worker hangs";
    worker.get();
  }
  EXPECT_LE(worst, 10);
  EXPECT_LE(Database.Pool().ConnectionCount(), 10);
  EXPECT_EQ(Database.Pool().ActiveConnectionCount(), 0);
  EXPECT_GE(sessions.size(), 2u);
  EXPECT_LE(sessions.size(), 10u);
  EXPECT_EQ(Server->Psql("SELECT count(*) FROM t"), "12\n");
}

TEST_F(PostgresTest, AStatementBeyondItsCommandTimeoutIsGivenUp) {
  TksDataset slow(nullptr);
  slow.SetDatabase(&Database);
  slow.CommandTimeout = 1;
  slow.SetSQL(u"SELECT pg_sleep(20)");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(slow.Open(), EOdbcError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(Database.GetIntValue(u"SELECT 5", 0), 5);  // the session goes on
}

TEST_F(PostgresTest, ProceduresTakeTheirParametersFromTheCatalogueAndGiveTheirResults) {
  Database.ExecSQL(
      u"CREATE OR REPLACE FUNCTION add_tax(amount NUMERIC, rate INTEGER) RETURNS NUMERIC AS "
      u"'SELECT amount * (100 + rate) / 100' LANGUAGE sql;"
      u"CREATE OR REPLACE FUNCTION ids_from(first INTEGER) RETURNS TABLE (id INTEGER) AS "
      u"'SELECT generate_series(first, first + 2)' LANGUAGE sql");
  std::vector<String> heard;
  Database.LogProcedure = [&](TComponent*, const String& operation, const String& text, Word, Word) {
    heard.push_back(operation + u"|" + text);
  };
  std::unique_ptr<TksStoredProc> proc(CreateStoredProc(Database, nullptr));
  proc->SetStoredProcName(u"add_tax");
  proc->PrepareSQL();
  ASSERT_EQ(proc->Params().Count(), 3);
  EXPECT_EQ(proc->ParamsInterface().Items(0).Name(), u"RESULT");
  proc->ParamByName(u"amount").SetAsBCD(StrToBcd(u"922337203685.4775"));
  proc->ParamByName(u"rate").SetAsInteger(20);
  proc->ExecProc();
  EXPECT_EQ(BcdToStr(proc->ParamByName(u"return_value").Value().AsBcd()), u"1106804644422.573");
  // The log shows values as the user's locale writes them.
  EXPECT_EQ(heard.at(0), u"Before ExecProc add_tax|add_tax(@RESULT := \r\n@amount := 922337203685" +
                             String(1, FormatSettings.DecimalSeparator) + u"4775\r\n@rate := 20)");
  EXPECT_EQ(heard.at(1), u"After ExecProc add_tax|records: 0");

  std::unique_ptr<TksStoredProc> rows(CreateStoredProc(Database, nullptr));
  rows->SetStoredProcName(u"ids_from");
  rows->PrepareSQL();
  rows->ParamByName(u"first").SetAsInteger(5);
  rows->Execute();
  EXPECT_EQ(rows->RecordCount(), 3);
}

// A run cancelled from another thread raises a clear error on its own
// thread at once, and the session goes on.
TEST_F(PostgresTest, AProcedureRunIsCancelledFromAnotherThread) {
  Database.ExecSQL(
      u"CREATE OR REPLACE FUNCTION slow() RETURNS TABLE (x INTEGER) AS 'SELECT 1 FROM pg_sleep(30)' LANGUAGE sql");
  std::unique_ptr<TksStoredProc> proc(CreateStoredProc(Database, nullptr));
  proc->SetStoredProcName(u"slow");
  proc->PrepareSQL();
  std::atomic<bool> done{false};
  // Until the run has ended: a cancel before it starts finds nothing to stop.
  std::thread breaker([&] {
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      proc->BreakExec();
    }
  });
  const auto start = std::chrono::steady_clock::now();
  const std::string message = ExceptionMessage([&] { proc->Open(); });
  done = true;
  breaker.join();
  EXPECT_EQ(message, "The statement was cancelled");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_FALSE(proc->Active());
  EXPECT_EQ(Database.GetIntValue(u"SELECT 5", 0), 5);
}

// Each further result set of a batch is reached in turn, whether the one
// before was read whole or in blocks; statements that only count rows are
// passed over, and after the last the query is closed.
TEST_F(PostgresTest, FurtherResultSetsAreReachedInTurn) {
  Database.ExecSQL(u"INSERT INTO t (id) SELECT generate_series(1, 7)");
  Database.SetAllowFetchAllFalse(true);
  for (bool fetchAll : {true, false}) {
    SCOPED_TRACE(fetchAll);
    TksDataset batch(nullptr);
    batch.SetDatabase(&Database);
    batch.SetFetchAll(fetchAll);
    batch.FetchRows = 2;
    batch.SetSQL(u"SELECT id FROM t ORDER BY id; INSERT INTO t (id, note) VALUES (0, 'x'); "
                 u"SELECT 'a' AS first, 'b' AS second; SELECT id FROM t WHERE id > 5 ORDER BY id");
    batch.Open();
    EXPECT_EQ(batch.RecordCount(), fetchAll ? 7 : 2);
    EXPECT_EQ(batch.RecNo(), 1);
    ASSERT_TRUE(batch.OpenNext());
    ASSERT_EQ(batch.FieldCount(), 2);
    EXPECT_EQ(batch.FieldValue(u"second").AsString(), u"b");
    ASSERT_TRUE(batch.OpenNext());
    batch.Last();
    EXPECT_EQ(batch.RecNo(), 2);
    EXPECT_EQ(batch.Value(0).AsInteger(), 7);
    EXPECT_FALSE(batch.OpenNext());
    EXPECT_FALSE(batch.Active());
  }
  EXPECT_EQ(Server->Psql("SELECT count(*) FROM t WHERE note = 'x'"), "2\n");  // once per run
}

// psqlODBC gives an unbounded VARCHAR a made-up size; the query reads a
// longer value whole from its row of the block all the same, and a dataset,
// whose store holds the column at that size, refuses to open rather than cut.
TEST_F(PostgresTest, AValueLongerThanItsColumnsReportedSizeIsReadWholeOrRefused) {
  Database.ExecSQL(u"DROP TABLE IF EXISTS v; CREATE TABLE v (id INTEGER, s VARCHAR)");
  Database.ExecSQL(u"INSERT INTO v SELECT i, repeat('\u017e', i * 20) FROM generate_series(1, 30) AS n(i)");
  TMSQuery query(nullptr);
  query.SetConnection(Database.Connection());
  query.SetSQL(u"SELECT id, s FROM v ORDER BY id");
  query.Open();
  ASSERT_EQ(query.RecordCount(), 30);
  for (query.First(); !query.Eof(); query.Next())
    EXPECT_EQ(query.Value(1).AsString(), String(static_cast<size_t>(query.Value(0).AsInteger()) * 20, u'\u017e'));

  TksDataset dataset(nullptr);
  dataset.SetDatabase(&Database);
  dataset.SetSQL(u"SELECT id, s FROM v ORDER BY id");
  try {
    dataset.Open();
    ADD_FAILURE() << "opened with values cut";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find(u"'s' is longer than its size"), String::npos) << StringToUtf8(e.Message());
  }
  EXPECT_FALSE(dataset.Active());
  dataset.SetSQL(u"SELECT id, s FROM v WHERE id <= 10 ORDER BY id");
  dataset.Open();
  dataset.Last();
  EXPECT_EQ(dataset.FieldByName(u"s")->AsString(), String(200, u'\u017e'));
}

// Read a block at a time, a value the store refuses in a later block fails
// that fetch for good: the rows around it are never passed off as the
// whole result by a move, Last or the count.
TEST_F(PostgresTest, AValueRefusedInALaterBlockLeavesTheDatasetFailed) {
  Database.ExecSQL(u"DROP TABLE IF EXISTS v; CREATE TABLE v (id INTEGER, s VARCHAR)");
  Database.ExecSQL(u"INSERT INTO v SELECT i, CASE WHEN i = 15 THEN repeat('x', 1000) ELSE 'r' || i END "
                   u"FROM generate_series(1, 30) AS n(i)");
  Database.SetAllowFetchAllFalse(true);
  TksDataset dataset(nullptr);
  dataset.SetDatabase(&Database);
  dataset.SetFetchAll(false);
  dataset.FetchRows = 10;
  dataset.SetSQL(u"SELECT id, s FROM v ORDER BY id");
  dataset.Open();
  ASSERT_EQ(dataset.RecordCount(), 10);
  while (dataset.FieldByName(u"id")->AsInteger() < 10) dataset.Next();
  const std::string failure = ExceptionMessage([&] { dataset.Next(); });
  EXPECT_NE(failure.find("'s' is longer than its size"), std::string::npos) << failure;
  for (const auto& [what, action] : std::vector<std::pair<const char*, std::function<void()>>>{
           {"last", [&] { dataset.Last(); }}, {"count", [&] { dataset.RecordCount(); }}}) {
    SCOPED_TRACE(what);
    EXPECT_EQ(ExceptionMessage(action), failure);
  }
  // Moving on meets the same failure past the rows before the refused one.
  std::string moved = "no error";
  for (int i = 0; i < 30 && moved == "no error"; ++i) moved = ExceptionMessage([&] { dataset.Next(); });
  EXPECT_EQ(moved, failure);
}

// After an error inside the host's transaction the server is asked for
// the transaction's id, taken when it began: a transaction that ended
// behind the host's back (the driver rolls it back when a later block of a
// result fails with UseDeclareFetch=1; here the host's own ROLLBACK text
// stands in for that) is followed by a new one the driver opened, which
// answers the question with another id. The host's transaction is taken as
// ended: nothing more runs in the driver's, Commit raises and keeps
// nothing, and the work after it runs in autocommit again.
TEST_F(PostgresTest, ATransactionThatEndedBehindTheHostIsToldFromTheNewOneTheDriverOpened) {
  Database.StartTransact();
  Database.ExecSQL(u"INSERT INTO t (id) VALUES (1), (2)");
  Database.ExecSQL(u"ROLLBACK");
  Database.ExecSQL(u"INSERT INTO t (id) VALUES (4)");  // in the driver's new transaction
  EXPECT_THROW(Database.ExecSQL(u"SELECT 1 / 0"), Exception);
  EXPECT_THROW(Database.ExecSQL(u"INSERT INTO t (id) VALUES (5)"), Exception);
  EXPECT_THROW(Database.Commit(), Exception);
  EXPECT_FALSE(Database.InTransaction());
  EXPECT_EQ(Server->Psql("SELECT count(*) FROM t"), "0\n");
  Database.ExecSQL(u"INSERT INTO t (id) VALUES (6)");
  EXPECT_EQ(Server->Psql("SELECT id FROM t"), "6\n");
}

// The session is ended by the server inside the host's transaction on a
// connection the host uses itself: the statement raises that the
// connection was lost, and so does the commit, which keeps nothing (the
// driver answers a commit on the dead link with success).
TEST_F(PostgresTest, ACommitAfterTheSessionWasEndedInTheTransactionRaisesAndKeepsNothing) {
  TOdbcConnection connection;
  connection.Open(Server->ConnectionString());
  connection.StartTransaction();
  connection.Execute(u"INSERT INTO t (id) VALUES (1)");
  Server->Psql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'postgres' AND pid <> "
               "pg_backend_pid() AND backend_type = 'client backend' AND state = 'idle in transaction'");
  EXPECT_THROW(connection.Execute(u"INSERT INTO t (id) VALUES (2)"), EOdbcConnectionLost);
  EXPECT_THROW(connection.Commit(), EOdbcConnectionLost);
  EXPECT_EQ(Server->Psql("SELECT count(*) FROM t"), "0\n");
  connection.Rollback();
}

// PostgreSQL's driver ends a text parameter at its first NUL: the rest
// would be lost unseen, and a condition on the cut text would match other
// rows. A text parameter holding a NUL is refused naming the parameter, on
// each road a host gives one (ExecSQL, a dataset's statement, a procedure),
// and nothing is sent.
TEST_F(PostgresTest, ATextParameterHoldingANulIsRefusedNamingIt) {
  Database.ExecSQL(
      u"INSERT INTO t (id, note) VALUES (1, 'ab'), (2, 'abzz');"
      u"CREATE OR REPLACE FUNCTION note_id(wanted TEXT) RETURNS INTEGER AS "
      u"'UPDATE t SET id = id + 100 WHERE note = wanted RETURNING id' LANGUAGE sql");
  const String withNul = String(u"ab") + u'\0' + u"zz";
  const std::string refusal = "cannot hold a text with a NUL character (character 3): the driver would end the text there";
  std::string message = ExceptionMessage([&] {
    Database.ExecSQL(u"UPDATE t SET id = id + 10 WHERE note = :wanted", {Variant(withNul)});
  });
  EXPECT_EQ(message, "Parameter 'wanted' " + refusal);

  TksDataset dataset(nullptr);
  dataset.SetDatabase(&Database);
  dataset.SetSQL(u"UPDATE t SET id = id + 10 WHERE note = :Wanted RETURNING id");
  dataset.ParamByName(u"Wanted").SetAsString(withNul);
  message = ExceptionMessage([&] { dataset.Open(); });
  EXPECT_EQ(message, "Parameter 'Wanted' " + refusal);

  std::unique_ptr<TksStoredProc> proc(CreateStoredProc(Database, nullptr));
  proc->SetStoredProcName(u"note_id");
  proc->PrepareSQL();
  proc->ParamByName(u"wanted").SetAsString(withNul);
  message = ExceptionMessage([&] { proc->ExecProc(); });
  EXPECT_NE(message.find("'wanted' " + refusal), std::string::npos) << message;

  EXPECT_EQ(Server->Psql("SELECT id, note FROM t ORDER BY note"), "1|ab\n2|abzz\n");
  // A text without one goes as ever.
  Database.ExecSQL(u"UPDATE t SET id = id + 10 WHERE note = :wanted", {Variant(String(u"ab"))});
  EXPECT_EQ(Server->Psql("SELECT id, note FROM t ORDER BY note"), "11|ab\n2|abzz\n");
}

// PostgreSQL's driver setting Protocol ends with what the driver does upon
// an error inside a transaction: with "-0" the commit answers success and
// keeps nothing, with "-1" it keeps only what ran after the error. Such a
// connection is refused naming the setting; with "-2" (or none) a failed
// statement is undone alone and the transaction keeps the rest.
TEST_F(PostgresTest, DriverSettingsUnderWhichATransactionDoesNotHoldAreRefused) {
  for (const char* protocol : {"7.4-0", "7.4-1"}) {
    SCOPED_TRACE(protocol);
    TMSConnection connection(nullptr);
    connection.ConnectString = Server->ConnectionString() + u";Protocol=" + Utf8ToString(protocol);
    const std::string message = ExceptionMessage([&] { connection.Connect(); });
    EXPECT_NE(message.find("setting \"Protocol=" + std::string(protocol) + "\" is refused"), std::string::npos)
        << message;
    EXPECT_FALSE(connection.Connected());
  }
  TMSConnection connection(nullptr);
  connection.ConnectString = Server->ConnectionString() + u";Protocol=7.4-2";
  connection.Connect();
  connection.ExecSQL(u"CREATE TABLE IF NOT EXISTS k (id INTEGER PRIMARY KEY); DELETE FROM k");
  connection.StartTransaction();
  connection.ExecSQL(u"INSERT INTO k VALUES (1)");
  EXPECT_THROW(connection.ExecSQL(u"INSERT INTO k VALUES (1)"), EDatabaseError);
  connection.ExecSQL(u"INSERT INTO k VALUES (2)");
  EXPECT_TRUE(connection.InTransaction());
  connection.Commit();
  EXPECT_EQ(Server->Psql("SELECT id FROM k ORDER BY id"), "1\n2\n");
}

}  // namespace
