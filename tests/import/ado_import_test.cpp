// The ADO and Access sources: their call sequences against a recording
// record set (command kinds, RowFirst/RowLast, a provider without a record
// count, the type table, failures that must reach the caller), and real
// imports of SQLite tables, views and statements through SQLite's ODBC
// driver, compared with what the sqlite3 command prints.
#include <gtest/gtest.h>

#include "import/ImportExceptions.h"
#include "import/readers/ImportFromADO.h"
#include "import/readers/ImportFromOLE.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/win/RecordingAutomation.h"
#include "tests/import/import_fixture.h"
#include "tests/import/markup_fixture.h"
#include "tests/odbc/sqlite_fixture.h"

using namespace SMI;

namespace {

// A record set played by a recording server: fields with ADO type codes and
// rows of values, walked by MoveFirst / MoveNext / EOF.
struct TFakeRecordset {
  // A column of the fake record set: its name and its ADO type code.
  struct TField {
    String Name;
    Integer Type;
  };
  std::vector<TField> Fields;
  std::vector<std::vector<Variant>> Rows;
  // Left empty, RecordCount answers with the number of Rows. Setting it, as -1 does below, plays a
  // provider that reports its own count.
  Variant RecordCount;
  // The index of the current row. MoveFirst resets it, MoveNext raises it without a bound, and EOF
  // holds once it reaches Rows.size().
  size_t Position = 0;

  // Answers the record-set members under the root path prefix.
  bool Answer(const TAutomationCall& call, Variant& result) {
    // Each known member sets result where it has a value and returns true. Members it does not
    // know return false.
    const String member = call.Name;
    if (member == u"EOF") return (result = Position >= Rows.size()), true;
    if (member == u"RecordCount") return (result = RecordCount.IsEmpty() ? Variant(Integer(Rows.size())) : RecordCount), true;
    if (member == u"MoveFirst") return (Position = 0), true;
    // It is not clamped. A Value read after stepping past the end throws through at() rather than
    // returning a stale row.
    if (member == u"MoveNext") return ++Position, true;
    if (member == u"Count" && call.Object.ends_with(u".Fields")) return (result = Integer(Fields.size())), true;
    // The field index is parsed from the last ".Item(" in the object path. For
    // "Recordset.Fields.Item(1)", the text after it is "1)" and stoul stops at ')', giving 1.
    const size_t open = call.Object.rfind(u".Item(");
    if (open == String::npos) return false;
    const size_t index = std::stoul(StringToUtf8(call.Object.substr(open + 6)));
    if (member == u"Name") return (result = Fields[index].Name), true;
    if (member == u"Type") return (result = Fields[index].Type), true;
    // Every field reports size 30 and precision 15. The column test below expects that Precision
    // for a float.
    if (member == u"DefinedSize" || member == u"Size") return (result = 30), true;
    if (member == u"Precision") return (result = 15), true;
    if (member == u"Value") return (result = Rows.at(Position).at(index)), true;
    return false;
  }
};

// Registers one recording server under ADODB.Connection and another under ADODB.Recordset, so the
// ADO source's objects are these servers and their call logs can be read.
struct AdoRecording {
  std::shared_ptr<TRecordingServer> Connection = std::make_shared<TRecordingServer>(u"Connection");
  std::shared_ptr<TRecordingServer> Recordset = std::make_shared<TRecordingServer>(u"Recordset");
  TAutomationRegistration UseConnection{u"ADODB.Connection", Connection};
  TAutomationRegistration UseRecordset{u"ADODB.Recordset", Recordset};
  TFakeRecordset Rows;

  // By default there are 12 rows, row r holding ID r and NAME "row r". Type 3 maps to an integer
  // column and 202 to a string, as the type table below checks.
  explicit AdoRecording(Integer rowCount = 12) {
    Rows.Fields = {{u"ID", 3}, {u"NAME", 202}};
    for (Integer r = 1; r <= rowCount; ++r) Rows.Rows.push_back({Variant(r), Variant(u"row " + IntToStr(r))});
    // The lambda captures this, so it answers from this object's Rows. Changing ado.Rows after
    // construction therefore changes what the source reads.
    Recordset->OnCall = [this](const TAutomationCall& call, Variant& result) { return Rows.Answer(call, result); };
  }
};

// A rowLast of 2147483647, the largest 32-bit integer, puts no upper bound on the rows read.
TImportResult ImportAdo(const String& connection, const String& sql, Integer rowFirst = 1,
                        Integer rowLast = 2147483647) {
  TRADerevuFromADO source;
  source.SetSourceFileName(connection);
  source.SetSQL(sql);
  source.SetRowFirst(rowFirst);
  source.SetRowLast(rowLast);
  return RunIntoTable(source);
}

// Only text that starts with "select" followed by more text opens as adCmdText, in either case.
// "selected", a bare "select" and a plain name open as adCmdTable. The other Open arguments stay 3
// and 1.
TEST(AdoImport, CommandKindFollowsTheSelectPrefixInAnyCase) {
  const struct {
    const char16_t* Sql;
    Integer Options;
  } cases[] = {{u"select id from t", adCmdText}, {u"SELECT * FROM t", adCmdText}, {u"selected", adCmdTable},
               {u"select", adCmdTable}, {u"Goods", adCmdTable}};
  for (const auto& c : cases) {
    // Each case has its own empty recording, so each log holds one run's calls.
    AdoRecording ado(0);
    ImportAdo(u"DSN=x", c.Sql);
    EXPECT_EQ(ado.Recordset->LogOf(u"call Recordset.Open"),
              std::vector<String>{u"call Recordset.Open(\"" + String(c.Sql) + u"\", Connection, 3, 1, " +
                                  IntToStr(c.Options) + u")"});
    EXPECT_EQ(ado.Connection->LogOf(u"call"), std::vector<String>{u"call Connection.Open(\"DSN=x\")"});
    // The record set is closed when the run ends.
    EXPECT_EQ(ado.Recordset->LogOf(u"call Recordset.Close").size(), 1u) << StringToUtf8(c.Sql);
  }
}

TEST(AdoImport, RowFirstAndRowLastChooseTheRecords) {
  AdoRecording ado;
  // Rows 3 to 10 inclusive make 8 rows. The first has ID 3 and the last the name "row 10".
  const TImportResult got = ImportAdo(u"DSN=x", u"T", 3, 10);
  ASSERT_EQ(got.Rows.size(), 8u);
  EXPECT_EQ(got.Rows.front()[0], u"3");
  EXPECT_EQ(got.Rows.back()[1], u"row 10");
  EXPECT_EQ(got.Statistic.Result, irExecuted);
  // A first row past the end imports nothing, without stepping past EOF.
  AdoRecording few(2);
  EXPECT_TRUE(ImportAdo(u"DSN=x", u"T", 5).Rows.empty());
  // With 2 rows, the source steps twice to reach EOF and stops there, never reaching row 5.
  EXPECT_EQ(few.Recordset->LogOf(u"call Recordset.MoveNext").size(), 2u);
}

// RecordCount -1 means the provider gives no count, and the total shows 10000. It is read again on
// each call, so setting 7 shows 7. After AfterImport the total is 0.
TEST(AdoImport, ProviderWithoutRecordCountShowsTenThousand) {
  AdoRecording ado(3);
  ado.Rows.RecordCount = -1;
  TRADerevuFromADO source;
  source.SetSQL(u"T");
  source.BeforeImport();
  EXPECT_EQ(source.GetTotalCount(), 10000);
  ado.Rows.RecordCount = 7;
  EXPECT_EQ(source.GetTotalCount(), 7);
  source.AfterImport();
  EXPECT_EQ(source.GetTotalCount(), 0);
}

// Fails the connection's Open. Its message must reach the caller unchanged, the result must not be
// irExecuted, and the record set must see no call at all.
TEST(AdoImport, OpenFailureReachesTheCallerWithTheServersMessage) {
  AdoRecording ado;
  ado.Connection->Fail(u"Connection.Open", u"Data source name not found");
  TRADerevuFromADO source;
  source.SetSQL(u"T");
  try {
    RunIntoTable(source);
    FAIL() << "the run must not succeed";
  } catch (const ESMIFileException& e) {
    EXPECT_EQ(e.Message(), u"Data source name not found");
  }
  EXPECT_NE(source.Statistic().Result, irExecuted);
  EXPECT_TRUE(ado.Recordset->Log().empty());
}

TEST(AdoImport, FieldTypesGiveColumnTypes) {
  struct TCase {
    bool Access;
    std::vector<Integer> Codes;
    TSMIDataType Type;
    TAlignment Alignment;
  };
  const TCase cases[] = {
      {true, {1}, itBoolean, taLeftJustify},
      {true, {2, 3, 4, 16}, itInteger, taRightJustify},
      {true, {5, 6, 7, 19, 20, 21}, itFloat, taRightJustify},
      {true, {8}, itDateTime, taLeftJustify},
      {true, {22}, itTime, taLeftJustify},
      {true, {9, 11, 17}, itBLOB, taLeftJustify},
      {true, {12}, itMEMO, taLeftJustify},
      {true, {10, 15, 99}, itString, taLeftJustify},
      {false, {11}, itBoolean, taLeftJustify},
      {false, {2, 3, 10, 16, 17, 18, 19, 20, 21}, itInteger, taRightJustify},
      {false, {4, 5, 6, 14, 131, 139}, itFloat, taRightJustify},
      {false, {7, 64, 133, 135, 137}, itDateTime, taLeftJustify},
      {false, {134}, itTime, taLeftJustify},
      {false, {128, 136, 204, 205}, itBLOB, taLeftJustify},
      {false, {201, 203}, itMEMO, taLeftJustify},
      {false, {72, 200, 202, 1}, itString, taLeftJustify},
  };
  for (const TCase& c : cases) {
    for (Integer code : c.Codes) {
      // Values outside every expected pair, so a mapping that wrote nothing fails the checks.
      TSMIDataType type = itGraphic;
      TAlignment alignment = taCenter;
      OleFieldColumnType(c.Access, code, type, alignment);
      EXPECT_EQ(type, c.Type) << (c.Access ? "DAO " : "ADO ") << code;
      EXPECT_EQ(alignment, c.Alignment) << code;
    }
  }
  // Columns: ADO keeps names as they are and takes DefinedSize, a float's
  // Precision and 38 for a GUID.
  AdoRecording ado(1);
  // Type 5 is a float, taking the fake's Precision of 15, and type 72 is the GUID that gets size
  // 38. "First Name" keeps its blank without brackets.
  ado.Rows.Fields = {{u"First Name", 5}, {u"g", 72}};
  TRADerevuFromADO source;
  source.SetSQL(u"T");
  source.BeforeImport();
  source.DetectAutoMapping();
  source.AfterImport();
  ASSERT_EQ(source.Columns().Count(), 2);
  EXPECT_EQ(source.Columns()[0].FieldName, u"First Name");
  EXPECT_EQ(source.Columns()[0].Precision, 15);
  EXPECT_EQ(source.Columns()[1].Size, 38);
}

// ---- Access over a recording DAO engine ----

struct DaoRecording {
  // Registers the engine only as DAO.DBEngine.120 and scripts a database with one saved query
  // named "Q". OnCall answers only calls whose path holds OpenRecordset, so only the opened record
  // set has fields and rows.
  std::shared_ptr<TRecordingServer> Engine = std::make_shared<TRecordingServer>(u"DBEngine");
  TAutomationRegistration Use120{u"DAO.DBEngine.120", Engine};
  TFakeRecordset Rows;
  DaoRecording() {
    Rows.Fields = {{u"Last Name", 10}, {u"a/b", 4}};
    Rows.Rows = {{Variant(u"Novak"), Variant(1)}};
    Engine->Script(u"DBEngine.OpenDatabase(\"x.mdb\").QueryDefs.Count", 1);
    Engine->Script(u"DBEngine.OpenDatabase(\"x.mdb\").QueryDefs.Item(0).Name", u"Q");
    Engine->OnCall = [this](const TAutomationCall& call, Variant& result) {
      return call.Object.find(u"OpenRecordset") != String::npos && Rows.Answer(call, result);
    };
  }
};

// The table name matches the saved query, so the record set opens from QueryDefs.Item(0) rather
// than by name. The log fixes that order, ending with the record set's Close before the
// database's.
TEST(AccessImport, SavedQueryIsPreferredAndNamesWithBlanksAreBracketed) {
  DaoRecording dao;
  TRADerevuFromAccess source;
  source.SetSourceFileName(u"x.mdb");
  source.SetTableName(u"Q");
  source.BeforeImport();
  source.DetectAutoMapping();
  source.AfterImport();
  EXPECT_EQ(dao.Engine->LogOf(u"call"),
            (std::vector<String>{u"call DBEngine.OpenDatabase(\"x.mdb\")",
                                 u"call DBEngine.OpenDatabase(\"x.mdb\").QueryDefs.Item(0)",
                                 u"call DBEngine.OpenDatabase(\"x.mdb\").QueryDefs.Item(0).OpenRecordset()",
                                 u"call DBEngine.OpenDatabase(\"x.mdb\").QueryDefs.Item(0).OpenRecordset().Fields.Item(0)",
                                 u"call DBEngine.OpenDatabase(\"x.mdb\").QueryDefs.Item(0).OpenRecordset().Fields.Item(1)",
                                 u"call DBEngine.OpenDatabase(\"x.mdb\").QueryDefs.Item(0).OpenRecordset().Close()",
                                 u"call DBEngine.OpenDatabase(\"x.mdb\").Close()"}));
  ASSERT_EQ(source.Columns().Count(), 2);
  EXPECT_EQ(source.Columns()[0].FieldName, u"[Last Name]");
  // "a/b" holds no blank yet is bracketed too.
  EXPECT_EQ(source.Columns()[1].FieldName, u"[a/b]");
  EXPECT_EQ(source.Columns()[1].DataType, itInteger);
  EXPECT_TRUE(source.Columns()[0].Caption.empty());
}

// The password goes to OpenDatabase as ";PWD=pw" after two False arguments. QueryDefs.Count is
// scripted as 0, so "T" opens as a table through OpenRecordset("T", 1, 0, 2).
TEST(AccessImport, TableWithPasswordAndAMissingEngine) {
  DaoRecording dao;
  TRADerevuFromAccess source;
  source.SetSourceFileName(u"x.mdb");
  source.SetTableName(u"T");
  source.SetPassword(u"pw");
  dao.Engine->Script(u"DBEngine.OpenDatabase(\"x.mdb\", False, False, \";PWD=pw\").QueryDefs.Count", 0);
  source.BeforeImport();
  source.AfterImport();
  EXPECT_EQ(dao.Engine->LogOf(u"call DBEngine.OpenDatabase").front(),
            u"call DBEngine.OpenDatabase(\"x.mdb\", False, False, \";PWD=pw\")");
  EXPECT_EQ(dao.Engine->LogOf(u"call DBEngine.OpenDatabase(\"x.mdb\", False, False, \";PWD=pw\").OpenRecordset").front(),
            u"call DBEngine.OpenDatabase(\"x.mdb\", False, False, \";PWD=pw\").OpenRecordset(\"T\", 1, 0, 2)");
  // Without any engine the run fails with the automation layer's message.
  dao.Engine->Creatable = false;
  // Null registrations for the two older engine names, so no engine at all can be created.
  TAutomationRegistration no36(u"DAO.DBEngine.36", nullptr), no35(u"DAO.DBEngine.35", nullptr);
  EXPECT_THROW(source.BeforeImport(), ESMIFileException);
}

// ---- Real databases through SQLite's ODBC driver ----

class AdoSqliteImport : public SqliteFixture {
 protected:
  // Nothing is created when the fixture skips the test.
  void SetUp() override {
    SqliteFixture::SetUp();
    if (IsSkipped()) return;
    // The rows hold a newline in a value, a NULL, an empty text, a quote and a negative price. The
    // view keeps only row 3, the one priced below 1.
    Sqlite(
        "CREATE TABLE goods (id INTEGER, name VARCHAR(30), price DOUBLE, note TEXT);"
        "INSERT INTO goods VALUES (1, 'Čaj', 2.5, 'a\nb');"
        "INSERT INTO goods VALUES (2, 'Kava', -10.25, NULL);"
        "INSERT INTO goods VALUES (3, 'O''Brien', 0.75, '');"
        "CREATE VIEW cheap AS SELECT id, name FROM goods WHERE price < 1;");
  }

  // The sqlite3 command's rows, one vector of texts per row.
  std::vector<std::vector<String>> SqliteRows(const std::string& sql) {
    std::vector<std::vector<String>> rows;
    // The rows end with 0x1e and the fields are split by 0x1f, so the newline inside 'a\nb' does
    // not split a row. NULL prints as empty, like the empty note.
    const std::string out = RunTool("sqlite3 -separator '\x1f' -newline '\x1e' -nullvalue '' '" +
                                    Folder.PathOf("test.db") + "' \"" + sql + "\"").Output;
    size_t start = 0;
    // Every record ends at a 0x1e, and the text after the last one is dropped.
    for (size_t end; (end = out.find('\x1e', start)) != std::string::npos; start = end + 1) {
      std::vector<String> row;
      const std::string line = out.substr(start, end - start);
      size_t s = 0;
      // Cuts fields at each 0x1f. The last field runs to the end of the line, so a row of n
      // separators gives n+1 texts.
      for (size_t e;; s = e + 1) {
        e = line.find('\x1f', s);
        row.push_back(Utf8ToString(line.substr(s, e == std::string::npos ? std::string::npos : e - s)));
        if (e == std::string::npos) break;
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }
};

TEST_F(AdoSqliteImport, TablesViewsAndStatementsReadAsSqliteShowsThem) {
  // A '.' separator makes imported floats read as sqlite prints them, such as 2.5 and -10.25. The
  // guard puts the earlier settings back.
  TFormatSettings settings = FormatSettings;
  settings.DecimalSeparator = u'.';
  FormatSettingsGuard guard(settings);
  const struct {
    const char16_t* Source;
    const char* Sql;
  } cases[] = {{u"goods", "SELECT * FROM goods"},
               {u"cheap", "SELECT * FROM cheap"},
               {u"select name, price * 2 AS twice from goods where id > 1",
                "select name, price * 2 AS twice from goods where id > 1"},
               // A column named as a registered function (PI) is that column.
               {u"select id, name AS pi from goods", "select id, name AS pi from goods"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    // The source text goes in as the SQL: a table or view name, or a whole statement.
    const TImportResult got = ImportAdo(ConnectionString(), c.Source);
    EXPECT_EQ(got.Statistic.Result, irExecuted);
    EXPECT_EQ(got.Rows, SqliteRows(c.Sql));
  }
  std::vector<String> tables;
  // The table comes first and then the view, in the order they were created.
  GetADOTables(tables, ConnectionString(), false);
  EXPECT_EQ(tables, (std::vector<String>{u"goods", u"cheap"}));
}

TEST_F(AdoSqliteImport, MissingTableFailsWithTheDriversMessage) {
  TRADerevuFromADO source;
  source.SetSourceFileName(ConnectionString());
  source.SetSQL(u"nosuch");
  try {
    RunIntoTable(source);
    FAIL() << "a missing table must fail the run";
  } catch (const ESMIFileException& e) {
    EXPECT_NE(StringToUtf8(e.Message()).find("nosuch"), std::string::npos) << StringToUtf8(e.Message());
  }
  // A stale entry. An empty connection string throws, and an unknown driver then leaves the list
  // empty rather than keeping "stale".
  std::vector<String> tables{u"stale"};
  EXPECT_THROW(GetADOTables(tables, String(), false), ESMIInvalidPropertyException);
  GetADOTables(tables, u"Driver=NoSuchDriver", false);
  EXPECT_TRUE(tables.empty());
}

TEST_F(AdoSqliteImport, PreviewHandsRowsInFieldListOrder) {
  // The field list sets the order of values in each callback, name before id.
  String fields = u"name;id";
  std::vector<String> list;
  std::vector<std::vector<String>> rows;
  LoadAccessPreview(nullptr, fields, ConnectionString(), u"goods", 2, true, false, list,
                    [&](void*, Integer count, Integer number, bool, std::vector<Variant>& values) {
                      EXPECT_EQ(count, 2);
                      // Row numbers passed to the callback start at 1.
                      EXPECT_EQ(number, Integer(rows.size() + 1));
                      rows.push_back({VarToStr(values[0]), VarToStr(values[1])});
                    });
  EXPECT_EQ(rows, (std::vector<std::vector<String>>{{u"Čaj", u"1"}, {u"Kava", u"2"}}));
  String all;
  // An empty field list is filled with every column of the table, in table order, joined by ';'.
  LoadAccessPreview(nullptr, all, ConnectionString(), u"goods", 0, true, false, list, nullptr);
  EXPECT_EQ(all, u"id;name;price;note");
}

}  // namespace
