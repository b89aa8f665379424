// The ODBC layer against SQLite's driver: statements, prepared inserts with
// every kind of parameter, the catalogue, query results, transactions and
// the driver's own error messages.
#include <gtest/gtest.h>

#include "platform/odbc/Odbc.h"
#include "platform/rtl/DateTimeUtils.h"
#include "tests/odbc/sqlite_fixture.h"

namespace {

// Adds nothing to SqliteFixture; each test opens a connection on ConnectionString() and reads
// stored rows with Sqlite(), one line per row, fields joined by '|' and NULL written out.
class OdbcConnectionTest : public SqliteFixture {};

TEST_F(OdbcConnectionTest, PreparedInsertStoresEveryKindOfValueAndReadsItBack) {
  TOdbcConnection db;
  db.Open(ConnectionString());
  db.Execute(u"CREATE TABLE t (i INTEGER, f DOUBLE, s VARCHAR(40), b BLOB, d DATE, ts TIMESTAMP, n INTEGER)");
  auto insert = db.Prepare(u"INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?)");
  ASSERT_EQ(insert->ParamCount(), 7);
  // One transaction covers both executions and is committed only after the loop.
  db.StartTransaction();
  // Five bytes, including a NUL and 0xFF; the explicit length keeps the NUL, and the split literal
  // stops \xFF from taking a and b as hex digits, so hex(b) reads 0001FF6162.
  const std::string bytes("\x00\x01\xFF""ab", 5);
  for (int row = 0; row < 2; ++row) {
    // 5000000000 is past the 32-bit range, so only a 64-bit bind keeps it; the two rows get
    // 5000000000 and 5000000001.
    insert->SetInteger(0, 5000000000LL + row);
    insert->SetFloat(1, -2.5);
    insert->SetText(2, u"Žiga \"quoted\" 'x'");
    insert->SetBytes(3, bytes.data(), bytes.size());
    insert->SetDate(4, EncodeDate(2024, 2, 29));
    insert->SetDateTime(5, EncodeDateTime(1999, 12, 31, 23, 59, 58, 125));
    insert->SetNull(6);
    insert->Execute();
  }
  db.Commit();

  EXPECT_EQ(Sqlite("SELECT i, f, s, hex(b), d, ts, n FROM t"),
            "5000000000|-2.5|Žiga \"quoted\" 'x'|0001FF6162|2024-02-29|1999-12-31 23:59:58.125|NULL\n"
            "5000000001|-2.5|Žiga \"quoted\" 'x'|0001FF6162|2024-02-29|1999-12-31 23:59:58.125|NULL\n");

  // ts is left out, so indexes 0 to 5 stand for i, f, s, b, d and n.
  auto query = db.Query(u"SELECT i, f, s, b, d, n FROM t");
  ASSERT_TRUE(query->Next());
  EXPECT_EQ(query->Value(0).AsInt64(), 5000000000LL);
  EXPECT_EQ(query->Value(1).AsDouble(), -2.5);
  EXPECT_EQ(query->Value(2).AsString(), u"Žiga \"quoted\" 'x'");
  EXPECT_EQ(query->Value(3).AsBytes(), std::vector<Byte>(bytes.begin(), bytes.end()));
  EXPECT_EQ(query->Value(4).AsDateTime(), EncodeDate(2024, 2, 29));
  EXPECT_TRUE(query->Value(5).IsNull());
  // The column is named s, so finding index 2 by "S" shows that the lookup ignores case.
  EXPECT_EQ(query->FieldIndex(u"S"), 2);
  ASSERT_TRUE(query->Next());
  EXPECT_FALSE(query->Next());
}

TEST_F(OdbcConnectionTest, AShorterValueAfterALongerOneKeepsItsOwnLength) {
  TOdbcConnection db;
  db.Open(ConnectionString());
  db.Execute(u"CREATE TABLE v (b BLOB, s VARCHAR(300))");
  auto insert = db.Prepare(u"INSERT INTO v VALUES (?, ?)");
  // Lengths 256, 7 and 8, longest first; the 7-byte value holds a NUL and 0x01, so its length
  // cannot come from a terminator.
  const std::string sizes[] = {std::string(256, 'L'), std::string("\x00short\x01", 7), std::string(8, 'e')};
  for (const std::string& bytes : sizes) {
    insert->SetBytes(0, bytes.data(), bytes.size());
    insert->SetText(1, Utf8ToString(std::string(bytes.size(), 't')));
    insert->Execute();
  }
  // The 256-byte row is left out; lengths 7 and 8 in both columns show that each later value kept
  // its own size, not the first one's.
  EXPECT_EQ(Sqlite("SELECT length(b), hex(b), length(s) FROM v WHERE length(b) < 256"),
            "7|0073686F727401|7\n8|6565656565656565|8\n");
}

TEST_F(OdbcConnectionTest, CatalogueListsTablesViewsAndColumns) {
  TOdbcConnection db;
  db.Open(ConnectionString());
  db.Execute(u"CREATE TABLE \"with space\" (\"a b\" INTEGER NOT NULL, c TEXT)");
  db.Execute(u"CREATE VIEW v AS SELECT c FROM \"with space\"");
  const std::vector<TOdbcTable> tables = db.Tables();
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0].Name, u"with space");
  EXPECT_EQ(tables[0].Type, u"TABLE");
  EXPECT_EQ(tables[1].Name, u"v");
  EXPECT_EQ(tables[1].Type, u"VIEW");
  const std::vector<TOdbcColumn> columns = db.Columns(u"with space");
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(columns[0].Name, u"a b");
  EXPECT_FALSE(columns[0].Nullable);
  EXPECT_TRUE(IsOdbcIntegerType(columns[0].SqlType));
  // An unknown table gives an empty list, not an error.
  EXPECT_TRUE(db.Columns(u"missing").empty());
}

TEST_F(OdbcConnectionTest, RollbackUndoesTheTableAndItsRows) {
  TOdbcConnection db;
  db.Open(ConnectionString());
  // The transaction opens before CREATE TABLE, so the rollback removes the table as well as its
  // row.
  db.StartTransaction();
  db.Execute(u"CREATE TABLE t (a INTEGER)");
  db.Execute(u"INSERT INTO t VALUES (1)");
  db.Rollback();
  EXPECT_TRUE(db.Tables().empty());
}

TEST_F(OdbcConnectionTest, NamesAreQuotedWithEmbeddedQuotesDoubled) {
  TOdbcConnection db;
  db.Open(ConnectionString());
  // Worked: say "hi" gets its two quotes doubled and the whole wrapped in quotes, giving "say
  // ""hi""".
  EXPECT_EQ(db.QuoteName(u"say \"hi\""), u"\"say \"\"hi\"\"\"");
  db.Execute(u"CREATE TABLE t (" + db.QuoteName(u"say \"hi\"") + u" INTEGER)");
  EXPECT_EQ(db.Columns(u"t").at(0).Name, u"say \"hi\"");
}

TEST_F(OdbcConnectionTest, FailuresCarryTheDriversMessage) {
  TOdbcConnection db;
  db.Open(ConnectionString());
  try {
    db.Execute(u"SELEC nonsense");
    FAIL() << "no error";
  } catch (const EOdbcError& e) {
    EXPECT_NE(e.Message().find(u"syntax error"), String::npos) << e.what();
  }
  TOdbcConnection none;
  // A failed Open throws, leaves the connection unconnected, and Execute on it throws too.
  EXPECT_THROW(none.Open(u"Driver=NoSuchDriver;Database=x"), EOdbcError);
  EXPECT_FALSE(none.Connected());
  EXPECT_THROW(none.Execute(u"SELECT 1"), EOdbcError);
}

TEST(OdbcDriverManager, ListsTheRegisteredDrivers) {
  bool found = false;
  for (const TOdbcSource& driver : OdbcDrivers()) found = found || driver.Name == u"SQLite3";
  // found stays true once a source named SQLite3 is met; without one the test is skipped, not
  // failed.
  if (!found) GTEST_SKIP() << "SQLite's ODBC driver is not registered (package libsqliteodbc)";
  SUCCEED();
}

}  // namespace
