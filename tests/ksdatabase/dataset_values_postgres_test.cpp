// What a user types reaches PostgreSQL as typed, through the database
// component's dataset in a real session: an empty text is not null, a write
// that meets no row is not a success, fixed-width texts are trimmed as set,
// typed amounts go into exact decimals, and a fetch cut off by the server
// stays failed. Every write is read back with psql.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <regex>
#include <thread>

#include "component/ksdatabase/ksStoredProc.h"
#include "platform/rtl/TextConvert.h"
#include "runtime/ksLib.h"
#include "tests/ksdatabase/dataset_values_cases.h"
#include "tests/support/fixed_formats.h"
#include "tests/support/postgres_suite.h"
#include "tests/support/sql_dialects.h"

namespace dataset_values_postgres_test {

namespace {

using namespace dataset_values;

String Dialect(const String& sql) {
  std::string text = StringToUtf8(PostgresDialect(sql));
  static const std::regex getDate(R"(GetDate\(\))", std::regex::icase);
  text = std::regex_replace(text, getDate, "now()");
  if (text.find("serverproperty('ProductVersion')") != std::string::npos) text = "SELECT 8";
  return Utf8ToString(text);
}

class DatasetValuesPostgresTest : public PostgresSuite {
 protected:
  void SetUp() override {
    PostgresSuite::SetUp();
    if (IsSkipped()) return;
    SetMSSqlRewrite(Dialect);
    Database.ConnectString = Server->ConnectionString();
    Database.Connect();
    Database.ExecSQL(u"DROP TABLE IF EXISTS t");
    Database.ExecSQL(TableDefinition);
    Database.ExecSQL(u"INSERT INTO t (acKey, acName) VALUES ('k1', 'one')");
  }
  void TearDown() override { SetMSSqlRewrite(nullptr); }

  TServerSide Side() const { return {[](const std::string& sql) { return Server->Psql(sql); }, "quote_nullable"}; }

  TksDatabase Database{nullptr};
};

TEST_F(DatasetValuesPostgresTest, ATextLongerThanItsColumnIsRefusedNamingTheFieldAndItsSize) {
  ExpectATextTooLongRefused(Database, Side());
}

TEST_F(DatasetValuesPostgresTest, ColumnsNamedByKeywordsArePostedRefreshedAndDeleted) {
  ExpectColumnsNamedByKeywordsWork(Database, Side());
}

TEST_F(DatasetValuesPostgresTest, AnEmptyTextAndNullAreDifferentValuesBothWaysOnTextAndMemo) {
  ExpectEmptyTextAndNullApart(Database, Side());
}

TEST_F(DatasetValuesPostgresTest, ALostUpdateAndALostDeleteRaiseWithStrictUpdateAndRollBack) {
  ExpectLostUpdateAndDeleteRaise(Database, Side());
}

TEST_F(DatasetValuesPostgresTest, ACharColumnIsTrimmedAndFoundByItsText) {
  ExpectTrimmingAsTheOptionsSay(Database, Side());
}

TEST_F(DatasetValuesPostgresTest, TypedAmountsGoIntoANumericColumnExactly) {
  FixedFormats formats;  // "," decimals, "." thousands
  Lib()->Convert().SetFormatSettings(TFormatSettings::Slovene());
  TksDataset dataset(nullptr);
  OpenT(dataset, Database);
  TField* price = dataset.FieldByName(u"anPrice");
  ASSERT_EQ(price->DataType(), ftFMTBcd);
  struct Case {
    const char16_t* Typed;
    const char* Stored;
  };
  for (const Case& c : {Case{u"1.234,56", "1234.5600"}, Case{u"(12,5)", "-12.5000"}, Case{u"12,5-", "-12.5000"},
                        Case{u"123.456.789.012.345,6789", "123456789012345.6789"}}) {
    SCOPED_TRACE(StringToUtf8(c.Typed));
    dataset.Edit();
    price->SetText(c.Typed);
    dataset.Post();
    EXPECT_EQ(Server->Psql("SELECT anprice FROM t WHERE ackey = 'k1'"), std::string(c.Stored) + "\n");
  }
}

// The server ends the session after the first block: every later fetch
// raises, and the rows read are never shown as the whole result.
TEST_F(DatasetValuesPostgresTest, AFetchTheServerCutOffStaysFailedUntilTheDatasetIsRefreshed) {
  Database.ExecSQL(u"INSERT INTO t (acKey) SELECT 'r' || i FROM generate_series(1, 500) AS s(i)");
  Database.SetAllowFetchAllFalse(true);
  TksDataset dataset(nullptr);
  dataset.SetDatabase(&Database);
  dataset.SetFetchAll(false);
  dataset.FetchRows = 20;
  OpenT(dataset, Database);
  ASSERT_FALSE(dataset.FetchAll());
  ASSERT_LT(dataset.RecordCount(), 500);
  Server->Psql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'postgres' AND pid <> "
               "pg_backend_pid() AND backend_type = 'client backend'");
  const std::string first = ExceptionMessage([&] { dataset.Last(); });
  EXPECT_NE(first, "no error");
  EXPECT_EQ(ExceptionMessage([&] { dataset.Last(); }), first);  // the same failure, not the rows so far
  EXPECT_EQ(ExceptionMessage([&] { dataset.RecordCount(); }), first);
  // The connection was found gone: the refresh connects anew and reads everything.
  dataset.Refresh();
  dataset.Last();
  EXPECT_EQ(dataset.RecordCount(), 501);
}

// A pool of long-lived worker threads across a server restart: the first
// statement after it still raises, the next one connects anew by itself.
TEST_F(DatasetValuesPostgresTest, WorkerThreadsRecoverWithoutTheHostAfterTheServerRestarts) {
  auto count = [this] {
    TksDataset dataset(nullptr);
    dataset.SetDatabase(&Database);
    dataset.SetSQL(u"SELECT count(*) AS n FROM t");
    dataset.Open();
    return dataset.FieldByName(u"n")->AsInteger();
  };
  std::promise<void> restarted;
  std::shared_future<void> after = restarted.get_future().share();
  std::atomic<int> ready{0};
  std::vector<std::future<std::string>> workers;
  for (int i = 0; i < 3; ++i)
    workers.push_back(std::async(std::launch::async, [&]() -> std::string {
      std::string outcome = count() == 1 ? "before " : "wrong before ";
      ++ready;
      after.wait();
      outcome += ExceptionMessage([&] { count(); }) == "no error" ? "no error " : "raised ";
      outcome += count() == 1 ? "after" : "wrong after";
      return outcome;
    }));
  while (ready < 3) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(Server->Restart());
  restarted.set_value();
  for (auto& worker : workers) EXPECT_EQ(worker.get(), "before raised after");
  // The main thread's shared connection heals the same way.
  EXPECT_THROW(Database.ExecSQL(u"UPDATE t SET acName = 'x'"), Exception);
  EXPECT_TRUE(Database.ExecSQL(u"UPDATE t SET acName = 'x'"));
  EXPECT_EQ(Server->Psql("SELECT acname FROM t"), "x\n");
}

// An outage in a host's order of work, the server stopped and started
// again: while it is away nothing that needs it reports success, however
// often it is asked, and Connected and InTransaction answer false; once it
// is back, the next use of the database and the dataset's next save reach
// it. A transaction the server lost in a restart cannot be committed.
TEST_F(DatasetValuesPostgresTest, WhileTheServerIsAwayNothingReportsSuccessAndItsReturnHealsEveryUse) {
  TksDataset dataset(nullptr);
  dataset.AutoTransactOnPost = true;
  std::vector<bool> heard;
  dataset.AfterPostEx = [&](TDataSet*, bool fromError) { heard.push_back(fromError); };
  OpenT(dataset, Database);
  Database.StartTransact();
  Database.ExecSQL(u"INSERT INTO t (acKey, acName) VALUES ('k2', 'lost')");
  ASSERT_TRUE(Server->Stop());
  EXPECT_THROW(Database.Commit(), Exception);
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_FALSE(Database.Connected());
    EXPECT_FALSE(Database.InTransaction());
    EXPECT_THROW(Database.StartTransact(), EOdbcConnectionLost);
    EXPECT_THROW(Database.ExecSQL(u"UPDATE t SET acName = 'away'"), EOdbcConnectionLost);
    EXPECT_THROW(Database.Commit(), EOdbcConnectionLost);
    dataset.Edit();
    dataset.FieldByName(u"acName")->SetAsString(u"away");
    EXPECT_THROW(dataset.Post(), EOdbcConnectionLost);
    dataset.Cancel();
  }
  EXPECT_EQ(heard, (std::vector<bool>{true, true}));

  ASSERT_TRUE(Server->Start());
  EXPECT_TRUE(Database.Connected());
  EXPECT_FALSE(Database.InTransaction());
  EXPECT_EQ(Server->Psql("SELECT ackey, acname FROM t ORDER BY ackey"), "k1|one\n");
  dataset.Edit();
  dataset.FieldByName(u"acName")->SetAsString(u"back");
  dataset.Post();
  EXPECT_EQ(heard, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(Server->Psql("SELECT ackey, acname FROM t ORDER BY ackey"), "k1|back\n");

  Database.StartTransact();
  Database.ExecSQL(u"INSERT INTO t (acKey, acName) VALUES ('k3', 'lost')");
  ASSERT_TRUE(Server->Restart());
  EXPECT_THROW(Database.ExecSQL(u"INSERT INTO t (acKey, acName) VALUES ('k4', 'lost')"), Exception);
  EXPECT_THROW(Database.Commit(), EOdbcConnectionLost);
  Database.StartTransact();
  Database.ExecSQL(u"INSERT INTO t (acKey, acName) VALUES ('k5', 'kept')");
  Database.Commit();
  EXPECT_EQ(Server->Psql("SELECT ackey, acname FROM t ORDER BY ackey"), "k1|back\nk5|kept\n");
}

// The server restarts inside a host's transaction: the statement that meets
// the break fails, and from then on the transaction stays broken on the
// thread until the host ends it. Statements, a dataset's post and a new
// transaction all raise, nothing runs in autocommit on a new session, and
// InTransaction stays true; RollBack succeeds, Commit says the work was not
// committed. The work done again afterwards is on the server once.
TEST_F(DatasetValuesPostgresTest, ATransactionLostInARestartRunsNothingUntilTheHostEndsIt) {
  struct Case {
    const char* Name;
    bool EndByCommit;
  };
  for (const Case& c : {Case{"rolled back", false}, Case{"committed", true}}) {
    SCOPED_TRACE(c.Name);
    TksDataset dataset(nullptr);
    OpenT(dataset, Database);
    Database.StartTransact();
    Database.ExecSQL(u"INSERT INTO t (acKey, acName) VALUES ('k2', 'first')");
    ASSERT_TRUE(Server->Restart());
    EXPECT_THROW(Database.ExecSQL(u"INSERT INTO t (acKey, acName) VALUES ('k3', 'met the break')"),
                 EOdbcConnectionLost);
    for (int attempt = 0; attempt < 2; ++attempt) {
      SCOPED_TRACE(attempt);
      EXPECT_TRUE(Database.InTransaction());
      const std::string insert =
          ExceptionMessage([&] { Database.ExecSQL(u"INSERT INTO t (acKey, acName) VALUES ('k4', 'retried')"); });
      EXPECT_NE(insert.find("lost during the transaction"), std::string::npos) << insert;
      EXPECT_THROW(Database.StartTransact(), EOdbcConnectionLost);
      EXPECT_THROW(Database.GetIntValue(u"SELECT count(*) FROM t", -1), EOdbcConnectionLost);
      dataset.Edit();
      dataset.FieldByName(u"acName")->SetAsString(u"posted");
      const std::string post = ExceptionMessage([&] { dataset.Post(); });
      EXPECT_NE(post.find("lost during the transaction"), std::string::npos) << post;
      dataset.Cancel();
    }
    EXPECT_EQ(Server->Psql("SELECT ackey, acname FROM t ORDER BY ackey"), "k1|one\n");
    if (c.EndByCommit) {
      const std::string commit = ExceptionMessage([&] { Database.Commit(); });
      EXPECT_NE(commit.find("its work was not committed"), std::string::npos) << commit;
    } else {
      EXPECT_NO_THROW(Database.RollBack());
    }
    EXPECT_FALSE(Database.InTransaction());
    EXPECT_EQ(Server->Psql("SELECT ackey, acname FROM t ORDER BY ackey"), "k1|one\n");
    // The host does the work again, on a connection made anew.
    Database.StartTransact();
    Database.ExecSQL(u"INSERT INTO t (acKey, acName) VALUES ('k2', 'again')");
    Database.Commit();
    EXPECT_EQ(Server->Psql("SELECT ackey, acname FROM t ORDER BY ackey"), "k1|one\nk2|again\n");
    Database.ExecSQL(u"DELETE FROM t WHERE acKey = 'k2'");
  }
}

// A worker thread that has opened no dataset runs its statements and its
// transaction on its own pooled connection, connected on first use; while
// the server is away its statements raise rather than being dropped.
TEST_F(DatasetValuesPostgresTest, AWorkerThreadsStatementsAndTransactionReachTheServer) {
  std::string failure;
  std::thread([&] {
    try {
      Database.StartTransact();
      if (!Database.InTransaction()) failure = "no transaction was started";
      if (!Database.ExecSQL(u"INSERT INTO t (acKey, acName) VALUES ('w1', 'worker')")) failure = "not run";
      Database.Commit();
      Database.ExecSQL(u"INSERT INTO t (acKey, acName) VALUES ('w2', 'autocommit')");
    } catch (const Exception& e) {
      failure = StringToUtf8(e.Message());
    }
  }).join();
  EXPECT_EQ(failure, "");
  EXPECT_EQ(Server->Psql("SELECT ackey, acname FROM t ORDER BY ackey"), "k1|one\nw1|worker\nw2|autocommit\n");

  ASSERT_TRUE(Server->Stop());
  std::string away;
  std::thread([&] { away = ExceptionMessage([&] { Database.ExecSQL(u"DELETE FROM t"); }); }).join();
  ASSERT_TRUE(Server->Start());
  EXPECT_NE(away, "no error");
  EXPECT_EQ(Server->Psql("SELECT count(*) FROM t"), "3\n");
}

// A post that meets a server gone without a word (stopped at once while
// the connection was idle) fails as a lost connection, so the user's next
// try, once the server is back, connects anew and is stored.
TEST_F(DatasetValuesPostgresTest, ThePostThatMeetsADeadConnectionMarksItLostAndTheNextTryIsStored) {
  TksDataset dataset(nullptr);
  OpenT(dataset, Database);
  dataset.Edit();
  dataset.FieldByName(u"acName")->SetAsString(u"retried");
  ASSERT_TRUE(Server->Stop());
  const std::string away = ExceptionMessage([&] { dataset.Post(); });
  EXPECT_TRUE(away.starts_with("The connection to the server was lost")) << away;
  ASSERT_TRUE(Server->Start());
  EXPECT_NO_THROW(dataset.Post());
  EXPECT_EQ(Server->Psql("SELECT acname FROM t"), "retried\n");
}

// An output value longer than any declared size (a function's text result,
// which the catalogue sizes as the driver's stand-in for long texts) is read
// whole; one longer than can be read raises naming the parameter. (The
// driver finds a function of one parameter by the call escape only when
// its type is the bound one's: two parameters spare the test that.)
TEST_F(DatasetValuesPostgresTest, AnOutputTextIsReadWholeOrRaisesNamingTheParameter) {
  Database.ExecSQL(u"CREATE OR REPLACE FUNCTION long_text(amount NUMERIC, rate INTEGER) RETURNS TEXT AS "
                   u"'SELECT repeat(''\u010D'', rate / 2) || repeat(''x'', rate - rate / 2)' LANGUAGE sql");
  const std::unique_ptr<TksStoredProc> owned(CreateStoredProc(Database, nullptr));
  TksStoredProc& proc = *owned;
  proc.SetStoredProcName(u"long_text");
  proc.PrepareSQL();
  proc.ParamByName(u"amount").SetAsInteger(1);
  proc.ParamByName(u"rate").SetAsInteger(20000);
  proc.ExecProc();
  const String text = proc.ParamByName(u"RESULT").Value().AsString();
  EXPECT_EQ(text.size(), 20000u);
  EXPECT_EQ(text, String(10000, u'\u010D') + String(10000, u'x'));

  proc.ParamByName(u"rate").SetAsInteger(1100000);
  const std::string message = ExceptionMessage([&] { proc.ExecProc(); });
  EXPECT_NE(message.find("The output parameter 'RESULT' of long_text holds"), std::string::npos) << message;
}

// A function's float and date results come back typed: the float whole,
// not rounded to a whole number, the date as a date of its own century.
TEST_F(DatasetValuesPostgresTest, FloatAndDateResultsComeBackTyped) {
  Database.ExecSQL(u"CREATE OR REPLACE FUNCTION rate_of(a INTEGER, b INTEGER) RETURNS FLOAT8 AS "
                   u"'SELECT a::float8 / b' LANGUAGE sql");
  Database.ExecSQL(u"CREATE OR REPLACE FUNCTION day_of(a INTEGER, b INTEGER) RETURNS DATE AS "
                   u"'SELECT make_date(a, b, 15)' LANGUAGE sql");
  const std::unique_ptr<TksStoredProc> owned(CreateStoredProc(Database, nullptr));
  TksStoredProc& proc = *owned;
  proc.SetStoredProcName(u"rate_of");
  proc.PrepareSQL();
  proc.ParamByName(u"a").SetAsInteger(1);
  proc.ParamByName(u"b").SetAsInteger(8);
  proc.ExecProc();
  const Variant rate = proc.ParamByName(u"RESULT").Value();
  EXPECT_EQ(rate.VarType(), varDouble);
  EXPECT_EQ(rate.AsDouble(), 0.125);

  proc.SetStoredProcName(u"day_of");
  proc.PrepareSQL();
  proc.ParamByName(u"a").SetAsInteger(1000);
  proc.ParamByName(u"b").SetAsInteger(6);
  proc.ExecProc();
  const Variant day = proc.ParamByName(u"RESULT").Value();
  EXPECT_EQ(day.VarType(), varDate);
  EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd", day.AsDateTime()), u"1000-06-15");
}

}  // namespace

}  // namespace dataset_values_postgres_test
