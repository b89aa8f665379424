// What the ODBC layer does beyond single statements, against SQLite's
// driver: refused commits, overlapped transactions, exact decimals, row
// counts of prepared statements, further result sets, isolation and the
// server's version.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/odbc/Odbc.h"
#include "platform/rtl/FormatSettings.h"
#include "tests/odbc/sqlite_fixture.h"

namespace {

class OdbcTransactionTest : public SqliteFixture {};

TEST_F(OdbcTransactionTest, RefusedCommitRollsBackAndLeavesAutocommitOn) {
  TOdbcConnection db;
  db.Open(ConnectionString());
  db.Execute(u"PRAGMA foreign_keys = ON");
  db.Execute(u"CREATE TABLE parent (id INTEGER PRIMARY KEY)");
  db.Execute(
      u"CREATE TABLE child (id INTEGER, parent INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)");
  db.StartTransaction();
  db.Execute(u"INSERT INTO child VALUES (1, 99)");  // checked only at the commit
  try {
    db.Commit();
    FAIL() << "the commit was not refused";
  } catch (const EOdbcError& e) {
    EXPECT_NE(e.Message().find(u"FOREIGN KEY"), String::npos) << e.what();
  }
  EXPECT_FALSE(db.InTransaction());
  // Later work is kept at once, and the refused row is gone.
  db.Execute(u"INSERT INTO parent VALUES (7)");
  EXPECT_EQ(Sqlite("SELECT id FROM parent; SELECT count(*) FROM child;"), "7\n0\n");
  // A fresh transaction starts and commits normally.
  db.StartTransaction();
  db.Execute(u"INSERT INTO parent VALUES (8)");
  db.Commit();
  EXPECT_EQ(Sqlite("SELECT count(*) FROM parent"), "2\n");
}

TEST_F(OdbcTransactionTest, OverlappedStartIsRefusedAndTheOpenTransactionStays) {
  TOdbcConnection db;
  db.Open(ConnectionString());
  db.Execute(u"CREATE TABLE t (a INTEGER)");
  db.StartTransaction();
  db.Execute(u"INSERT INTO t VALUES (1)");
  EXPECT_THROW(db.StartTransaction(), EOdbcError);
  EXPECT_TRUE(db.InTransaction());
  db.Rollback();
  EXPECT_EQ(Sqlite("SELECT count(*) FROM t"), "0\n");
}

// A host using the connection itself: a trigger's RAISE(ROLLBACK) ends
// SQLite's transaction with its error while the driver goes on as if it
// were open. Whether the failed statement ran on the connection, as a
// prepared statement or as a query, the connection asks at its next use:
// the next statement raises instead of being kept in autocommit, Commit
// raises, and the next transaction's rollback undoes its work. An error
// that leaves the transaction open (a duplicate key) leaves it open.
TEST_F(OdbcTransactionTest, ATransactionATriggerEndedIsEndedForAHostUsingTheConnection) {
  TOdbcConnection db;
  db.Open(ConnectionString());
  db.Execute(u"CREATE TABLE t (a INTEGER PRIMARY KEY)");
  db.Execute(u"CREATE TRIGGER refuse BEFORE INSERT ON t WHEN NEW.a < 0 BEGIN SELECT RAISE(ROLLBACK, 'refused'); END");
  const std::vector<std::pair<const char*, std::function<void(const String&)>>> roads = {
      {"Execute", [&](const String& sql) { db.Execute(sql); }},
      {"a prepared statement", [&](const String& sql) { db.Prepare(sql)->Execute(); }},
      {"a query", [&](const String& sql) { db.Query(sql + u" RETURNING a")->Next(); }}};
  for (const auto& [road, run] : roads) {
    SCOPED_TRACE(road);
    db.Execute(u"DELETE FROM t");
    db.StartTransaction();
    db.Execute(u"INSERT INTO t VALUES (1)");
    EXPECT_THROW(db.Execute(u"INSERT INTO t VALUES (1)"), EOdbcError);  // kept open
    db.Execute(u"INSERT INTO t VALUES (3)");
    EXPECT_THROW(run(u"INSERT INTO t VALUES (-1)"), EOdbcError);
    EXPECT_THROW(db.Execute(u"INSERT INTO t VALUES (5)"), EOdbcError);
    EXPECT_THROW(db.Commit(), EOdbcError);
    EXPECT_FALSE(db.InTransaction());
    db.StartTransaction();
    db.Execute(u"INSERT INTO t VALUES (7)");
    db.Rollback();
    EXPECT_EQ(Sqlite("SELECT count(*) FROM t"), "0\n");
  }
}

TEST_F(OdbcTransactionTest, DecimalsAndCurrencyTravelExactlyWhateverTheLocale) {
  TOdbcConnection db;
  db.Open(ConnectionString());
  // Text affinity keeps the digits as sent, so the test sees exactly what
  // the layer bound (the round trip through a decimal column is proved on
  // PostgreSQL, whose driver reports decimals as such).
  db.Execute(u"CREATE TABLE t (m TEXT)");
  const WideChar separator = FormatSettings.DecimalSeparator;
  FormatSettings.DecimalSeparator = u',';
  auto insert = db.Prepare(u"INSERT INTO t VALUES (?)");
  insert->SetBcd(0, StrToBcd(u"922337203685477.5807"));
  insert->Execute();
  insert->SetCurrency(0, Currency::FromScaled(-12345678));
  insert->Execute();
  insert->SetValue(0, Variant(Currency::FromScaled(INT64_MAX)));
  insert->Execute();
  insert->SetValue(0, Variant(StrToBcd(u"0.0001")));
  insert->Execute();
  FormatSettings.DecimalSeparator = separator;
  EXPECT_EQ(Sqlite("SELECT m FROM t"), "922337203685477.5807\n-1234.5678\n922337203685477.5807\n0.0001\n");

}

TEST_F(OdbcTransactionTest, PreparedStatementsCountTheirRows) {
  TOdbcConnection db;
  db.Open(ConnectionString());
  db.Execute(u"CREATE TABLE t (a INTEGER, b INTEGER)");
  db.Execute(u"INSERT INTO t VALUES (1, 0), (1, 0), (2, 0)");
  auto update = db.Prepare(u"UPDATE t SET b = b + 1 WHERE a = ?");
  update->SetInteger(0, 1);
  update->Execute();
  EXPECT_EQ(update->RowsAffected(), 2);
  update->SetInteger(0, 5);
  update->Execute();
  EXPECT_EQ(update->RowsAffected(), 0);
}

TEST_F(OdbcTransactionTest, PreparedQueriesGiveTheirRowsAndCanRunAgain) {
  TOdbcConnection db;
  db.Open(ConnectionString());
  db.Execute(u"CREATE TABLE t (a INTEGER)");
  db.Execute(u"INSERT INTO t VALUES (1), (2), (3)");
  auto select = db.Prepare(u"SELECT a FROM t WHERE a >= ? ORDER BY a");
  for (Int64 from : {2, 3}) {
    select->SetInteger(0, from);
    auto rows = select->ExecuteQuery();
    std::vector<Int64> got;
    while (rows->Next()) got.push_back(rows->Value(0).AsInt64());
    EXPECT_EQ(got.front(), from);
    EXPECT_EQ(got.back(), 3);
    EXPECT_FALSE(rows->NextResultSet());
  }
}

TEST_F(OdbcTransactionTest, IsolationAndServerVersion) {
  TOdbcConnection db;
  db.SetLoginTimeout(5);
  db.SetQueryTimeout(30);
  db.Open(ConnectionString());
  EXPECT_NO_THROW(db.SetIsolation(TOdbcIsolation::Serializable));
  EXPECT_EQ(db.ServerVersion().substr(0, 2), u"3.");
  db.Execute(u"CREATE TABLE t (a INTEGER)");  // statements take the timeout
}

}  // namespace
