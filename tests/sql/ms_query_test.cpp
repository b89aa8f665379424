// The SQL Server connection and query on SQLite's ODBC driver: the same
// code that talks to FreeTDS, with a test database in its place.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include "platform/sql/MSQuery.h"
#include "tests/odbc/sqlite_fixture.h"

namespace {

class MSQueryTest : public SqliteFixture {
 protected:
  void SetUp() override {
    SqliteFixture::SetUp();
    if (IsSkipped()) return;
    Connection.ConnectString = ConnectionString();
    Connection.Connect();
    Connection.ExecSQL(u"CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(20), amount DOUBLE, note TEXT)");
  }
  void TearDown() override { SetMSTraceHook(nullptr); }

  TMSConnection Connection{nullptr};
};

TEST_F(MSQueryTest, NamedParametersBindByNameAndEveryUseOfANameBinds) {
  TMSQuery insert(nullptr);
  insert.SetConnection(&Connection);
  insert.SetSQL(u"INSERT INTO t (id, name, amount, note) VALUES (:id, :name, :amount, ':not_a_param ' || :name)");
  ASSERT_EQ(insert.Params().Count(), 3);
  for (Integer id = 1; id <= 3; ++id) {
    insert.ParamByName(u"ID").SetAsInteger(id);
    insert.ParamByName(u"name").SetAsString(u"n" + IntToStr(id));
    insert.ParamByName(u"amount").SetAsFloat(id * 1.5);
    insert.Execute();
    EXPECT_EQ(insert.RowsAffected(), 1);
  }
  EXPECT_EQ(Sqlite("SELECT id, name, amount, note FROM t WHERE id = 2"), "2|n2|3.0|:not_a_param n2\n");
  EXPECT_EQ(Connection.ExecSQL(u"UPDATE t SET amount = :a WHERE id > :b", {Variant(0.0), Variant(1)}), 2);
  EXPECT_THROW(insert.ParamByName(u"missing"), EDatabaseError);
  // Changing the text keeps the values of the parameters that stay.
  insert.SetSQL(u"DELETE FROM t WHERE name = :name");
  EXPECT_EQ(insert.ParamByName(u"name").AsString(), u"n3");
}

TEST_F(MSQueryTest, RowsAreReadAllAtOnceOrInBlocks) {
  for (int i = 1; i <= 7; ++i) Connection.ExecSQL(u"INSERT INTO t (id, name) VALUES (:i, 'x')", {Variant(i)});
  TMSQuery query(nullptr);
  query.SetConnection(&Connection);
  query.SetSQL(u"SELECT id, name FROM &tab WHERE id >= :from ORDER BY id");
  query.SetMacro(u"tab", u"t");
  query.ParamByName(u"from").SetAsInteger(2);
  query.Open();
  EXPECT_EQ(query.RecordCount(), 6);
  EXPECT_EQ(query.FieldDefs(0).DataType, ftInteger);
  EXPECT_EQ(query.FieldDefs(1).DataType, ftWideString);  // SQLite's texts hold any character

  query.FetchAll = false;
  query.FetchRows = 4;
  query.Open();
  EXPECT_EQ(query.RecordCount(), 4);
  std::vector<Int64> ids;
  for (; !query.Eof(); query.Next()) ids.push_back(query.FieldValue(u"ID").AsInt64());
  EXPECT_EQ(ids, (std::vector<Int64>{2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(query.RecordCount(), 6);
  EXPECT_THROW(query.Value(0), EDatabaseError);
}

TEST_F(MSQueryTest, OdbcTypesMapToFieldTypes) {
  const std::pair<SmallInt, TFieldType> cases[] = {
      {SQL_DECIMAL, ftFMTBcd},      {SQL_NUMERIC, ftFMTBcd},   {SQL_GUID, ftGuid},
      {SQL_BIT, ftBoolean},         {SQL_LONGVARCHAR, ftMemo}, {SQL_WLONGVARCHAR, ftWideMemo},
      {SQL_LONGVARBINARY, ftBlob},  {SQL_BIGINT, ftLargeint},  {SQL_TYPE_TIMESTAMP, ftDateTime},
  };
  for (auto [sqlType, fieldType] : cases) {
    TOdbcColumn column;
    column.SqlType = sqlType;
    EXPECT_EQ(MSFieldType(column), fieldType) << sqlType;
  }
}

// Bytes keep a width only where the type has one; the stand-in sizes of
// unbounded types (SQLite's blob, PostgreSQL's bytea, varbinary(max))
// must not cut or refuse longer values.
TEST_F(MSQueryTest, BinaryColumnsWithoutARealWidthAreBlobs) {
  struct Case {
    SmallInt SqlType;
    Int64 Size;
    const char16_t* TypeName;
    TFieldType Expected;
  };
  const Case cases[] = {
      {SQL_BINARY, 16, u"binary", ftBytes},          {SQL_VARBINARY, 10, u"varbinary", ftVarBytes},
      {SQL_VARBINARY, 10, u"varbinary(10)", ftVarBytes}, {SQL_BINARY, 16, u"", ftBytes},
      {SQL_BINARY, 255, u"blob", ftBlob},            {SQL_VARBINARY, 255, u"bytea", ftBlob},
      {SQL_VARBINARY, 0, u"varbinary", ftBlob},       {SQL_VARBINARY, 2147483647, u"varbinary", ftBlob},
  };
  for (const Case& c : cases) {
    TOdbcColumn column;
    column.SqlType = c.SqlType;
    column.Size = c.Size;
    column.TypeName = c.TypeName;
    EXPECT_EQ(MSFieldType(column), c.Expected) << StringToUtf8(c.TypeName) << " " << c.Size;
  }
}

TEST_F(MSQueryTest, TheMonitorHearsEachStatementWithItsParameters) {
  std::vector<std::pair<TMSTraceKind, String>> heard;
  SetMSTraceHook([&](TMSConnection&, TMSTraceKind kind, const String& text, const TParams* params) {
    heard.emplace_back(kind, text + (params ? u" [" + params->Items(0).AsString() + u"]" : String()));
  });
  Connection.StartTransaction();
  Connection.ExecSQL(u"INSERT INTO t (id) VALUES (:id)", {Variant(9)});
  Connection.Commit();
  const std::vector<std::pair<TMSTraceKind, String>> expected = {
      {TMSTraceKind::StartTransaction, u""},
      {TMSTraceKind::Execute, u"INSERT INTO t (id) VALUES (:id) [9]"},
      {TMSTraceKind::Commit, u""},
  };
  EXPECT_EQ(heard, expected);
}

TEST_F(MSQueryTest, TheMonitorNeverSeesAPassword) {
  String shown;
  SetMSTraceHook([&](TMSConnection&, TMSTraceKind kind, const String& text, const TParams*) {
    if (kind == TMSTraceKind::Connect) shown = text;
  });
  TMSConnection other(nullptr);
  other.ConnectString = ConnectionString() + u";PWD=hidden;UID=me";
  other.Connect();
  EXPECT_EQ(shown, ConnectionString() + u";PWD=***;UID=me");
}

TEST_F(MSQueryTest, FailuresReachOnErrorAndTheCaller) {
  String reported;
  Connection.OnError = [&](TMSConnection*, const Exception& e) { reported = e.Message(); };
  EXPECT_THROW(Connection.ExecSQL(u"INSERT INTO nowhere VALUES (1)"), EOdbcError);
  EXPECT_NE(reported.find(u"nowhere"), String::npos);
}

TEST(MSConnectionString, FreeTdsGetsEverySettingAndBracesValuesWithSeparators) {
  TMSConnection connection(nullptr);
  connection.Server = u"db.example,1533";
  connection.Database = u"Sales";
  connection.Username = u"sa";
  connection.Password = u"p;w}d";
  connection.Options.ApplicationName = u" kestrum app";
  connection.Options.MultipleActiveResultSets = true;
  EXPECT_EQ(connection.FreeTdsConnectionString(),
            u"Driver=FreeTDS;Server=db.example;Port=1533;Database=Sales;UID=sa;PWD={p;w}d};App={ kestrum app};"
            u"TDS_Version=7.4;ClientCharset=UTF-8;TextSize=2147483647;MARS_Connection=Yes");
  connection.Password = u"x};y";
  EXPECT_THROW(connection.FreeTdsConnectionString(), EDatabaseError);
  connection.Server = u"host\\INST";
  connection.Authentication = auWindows;
  connection.Options = {};
  EXPECT_EQ(connection.FreeTdsConnectionString(),
            u"Driver=FreeTDS;Server=host\\INST;Database=Sales;Trusted_Connection=Yes;"
            u"TDS_Version=7.4;ClientCharset=UTF-8;TextSize=2147483647");
}

// A trigger raising ROLLBACK ends SQLite's transaction with its error,
// while the driver goes on as if it were open: the host's next statements
// would be stored in autocommit and its commit refused. The connection
// asks, finds the transaction gone and takes it as ended, so nothing more
// runs in it and the work rolled back stays rolled back; after the host's
// RollBack real transactions run again. An error that leaves the
// transaction open (a duplicate key) leaves it open.
TEST_F(MSQueryTest, ATransactionATriggerRolledBackIsEndedOnTheClient) {
  Connection.ExecSQL(u"CREATE TABLE guarded (a INTEGER)");
  // Sent whole: the body's ";" is not the end of a statement.
  Connection.Odbc().Execute(
      u"CREATE TRIGGER refuse BEFORE INSERT ON guarded WHEN NEW.a < 0 BEGIN SELECT RAISE(ROLLBACK, 'refused'); END");
  Connection.StartTransaction();
  Connection.ExecSQL(u"INSERT INTO t (id, name) VALUES (1, 'kept')");
  EXPECT_THROW(Connection.ExecSQL(u"INSERT INTO t (id, name) VALUES (1, 'twice')"), EDatabaseError);
  Connection.ExecSQL(u"INSERT INTO t (id, name) VALUES (2, 'kept')");
  EXPECT_THROW(Connection.ExecSQL(u"INSERT INTO guarded VALUES (-1)"), EDatabaseError);
  EXPECT_TRUE(Connection.InTransaction());
  for (const String& statement : {String(u"INSERT INTO t (id, name) VALUES (3, 'late')"),
                                  String(u"INSERT INTO guarded VALUES (1)")}) {
    bool raised = false;
    try {
      Connection.ExecSQL(statement);
    } catch (const EDatabaseError& e) {
      raised = true;
      EXPECT_TRUE(e.Message().starts_with(u"The server ended the transaction after an error")) << e.what();
    }
    EXPECT_TRUE(raised);
  }
  EXPECT_THROW(Connection.Commit(), EDatabaseError);
  EXPECT_FALSE(Connection.InTransaction());
  EXPECT_EQ(Sqlite("SELECT count(*) FROM t; SELECT count(*) FROM guarded;"), "0\n0\n");

  // Transactions hold again: a rollback undoes, a commit keeps.
  Connection.StartTransaction();
  Connection.ExecSQL(u"INSERT INTO t (id, name) VALUES (4, 'undone')");
  Connection.Rollback();
  Connection.StartTransaction();
  Connection.ExecSQL(u"INSERT INTO t (id, name) VALUES (5, 'kept')");
  EXPECT_EQ(Sqlite("SELECT count(*) FROM t"), "0\n");
  Connection.Commit();
  EXPECT_EQ(Sqlite("SELECT id FROM t"), "5\n");

  // Ended by RollBack the same way.
  Connection.StartTransaction();
  Connection.ExecSQL(u"INSERT INTO t (id, name) VALUES (6, 'undone')");
  EXPECT_THROW(Connection.ExecSQL(u"INSERT INTO guarded VALUES (-2)"), EDatabaseError);
  EXPECT_NO_THROW(Connection.Rollback());
  EXPECT_FALSE(Connection.InTransaction());
  Connection.ExecSQL(u"INSERT INTO t (id, name) VALUES (7, 'autocommit')");
  EXPECT_EQ(Sqlite("SELECT id FROM t"), "5\n7\n");
}

}  // namespace
