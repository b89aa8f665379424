// FreeTDS's ODBC driver against a fake TDS server: statements that change
// rows, a procedure's output values and return status, the server's
// errors and a connection the server drops, as the connection, the query
// and the stored procedure report them.
#include <gtest/gtest.h>

#include <map>

#include "platform/rtl/Bcd.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/TextConvert.h"
#include "platform/sql/MSStoredProc.h"
#include "tests/support/fake_tds/freetds_session.h"
#include "tests/support/fake_tds/type_families.h"

namespace freetds_statements_test {

using namespace fake_tds;

class FreeTdsStatements : public testing::Test {
 protected:
  void SetUp() override {
    if (!FreeTdsRegistered()) GTEST_SKIP() << FreeTdsMissing;
    PointAt(Connection, Listener);
    Connection.Connect();
    Listener.TakeCalls();
  }

  FakeTdsListener Listener;
  TMSConnection Connection{nullptr};
};

TTdsResult Changed(UInt64 rows) {
  TTdsResult result;
  result.Count = rows;
  return result;
}

TTdsResult Failure(Integer number, const String& text) {
  TTdsResult result;
  result.Error = TTdsMessage{number, 1, 16, text, String(), 1};
  return result;
}

TEST_F(FreeTdsStatements, ChangedRowsAreCountedAndTheValuesReachTheServerAsBound) {
  Listener.On(u"INSERT INTO Items", TTdsAnswer{{Changed(1)}, {}, {}, false});
  Listener.On(u"UPDATE Items", TTdsAnswer{{Changed(0)}, {}, {}, false});
  Listener.On(u"DELETE FROM Items", TTdsAnswer{{Changed(3)}, {}, {}, false});
  EXPECT_EQ(Connection.ExecSQL(u"INSERT INTO Items (n, t, d, s, b, z) VALUES (:n, :t, :d, :s, :b, :z)",
                               {Variant(Int64(-5)), Variant(String(u"žlutý \U0001F600")), Variant(StrToBcd(u"-12.3400")),
                                Variant::FromDateTime(45000.5), Variant(std::vector<Byte>{1, 2, 0}), Variant::Null()}),
            1);
  EXPECT_EQ(Connection.ExecSQL(u"UPDATE Items SET n = 1 WHERE 1 = 0"), 0);  // none changed: not "unknown"
  TMSQuery query(nullptr);
  query.SetConnection(&Connection);
  query.SetSQL(u"DELETE FROM Items WHERE n < :n");
  query.ParamByName(u"n").SetAsInteger(10);
  query.Execute();
  EXPECT_EQ(query.RowsAffected(), 3);

  const std::vector<TTdsCall> calls = Listener.TakeCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].Sql, u"INSERT INTO Items (n, t, d, s, b, z) VALUES (@P1, @P2, @P3, @P4, @P5, @P6)");
  EXPECT_EQ(ParamValues(calls[0]), u"-5|žlutý \U0001F600|-12.3400|2023-03-15T12:00:00.000|0x010200|NULL");
  EXPECT_EQ(calls[1].Sql, u"UPDATE Items SET n = 1 WHERE 1 = 0");
  EXPECT_EQ(ParamValues(calls[2]), u"10");
}

// A statement prepared once and run for row after row, as an import posts
// them: the first run prepares it on the server, the later ones run it by
// its handle, each with its own values and its own count.
TEST_F(FreeTdsStatements, APreparedStatementRunsAgainWithEachRowsValuesAndCount) {
  Listener.On(u"INSERT INTO Lines", [](const TTdsCall& call) {
    return TTdsAnswer{{Changed(static_cast<UInt64>(StrToInt(call.Params.at(0).Value)) + 1)}, {}, {}, false};
  });
  auto statement = Connection.Odbc().Prepare(u"INSERT INTO Lines (n, t) VALUES (?, ?)");
  for (int i = 0; i < 3; ++i) {
    statement->SetInteger(0, i);
    statement->SetText(1, u"řádek " + IntToStr(i));
    statement->Execute();
    EXPECT_EQ(statement->RowsAffected(), i + 1);
  }
  const std::vector<TTdsCall> calls = Listener.TakeCalls();
  ASSERT_EQ(calls.size(), 3u);
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].Kind, i == 0 ? u"sp_prepexec" : u"sp_execute");
    EXPECT_EQ(calls[i].Sql, u"INSERT INTO Lines (n, t) VALUES (@P1, @P2)");
    EXPECT_EQ(ParamValues(calls[i]), IntToStr(static_cast<Int64>(i)) + u"|řádek " + IntToStr(static_cast<Int64>(i)));
  }
}

// The server's error reaches the caller with its text; one that follows a
// result set in the same batch is not lost behind the rows. The session
// stays usable.
TEST_F(FreeTdsStatements, TheServersErrorsAreRaisedWithTheirTextAndTheSessionGoesOn) {
  Listener.On(u"FROM Nowhere", TTdsAnswer{{Failure(208, u"Invalid object name 'Nowhere'.")}, {}, {}, false});
  TTdsResult rows;
  rows.Columns = {IntColumn(u"n", 4)};
  rows.Rows = {{TdsInt(1, 4)}};
  Listener.On(u"FROM Half", TTdsAnswer{{rows, Failure(8134, u"Divide by zero error encountered.")}, {}, {}, false});
  Listener.On(u"SELECT 1", TTdsAnswer{{rows}, {}, {}, false});
  TMSQuery query(nullptr);
  query.SetConnection(&Connection);
  for (const auto& [sql, message] : {std::pair{u"SELECT * FROM Nowhere", u"Invalid object name 'Nowhere'."},
                                     std::pair{u"SELECT n FROM Half; SELECT n / 0 FROM Half", u"Divide by zero error encountered."}}) {
    SCOPED_TRACE(StringToUtf8(sql));
    query.SetSQL(sql);
    try {
      query.Open();
      query.Last();
      FAIL() << "the error was not raised";
    } catch (const EOdbcConnectionLost& e) {
      FAIL() << "an error of a statement taken for a lost connection: " << e.what();
    } catch (const EOdbcError& e) {
      EXPECT_NE(e.Message().find(message), String::npos) << e.what();
    }
    query.Close();
  }
  EXPECT_TRUE(Connection.Connected());
  query.SetSQL(u"SELECT 1");
  query.Open();
  EXPECT_EQ(query.Value(0).AsInteger(), 1);
}

// A host using the ODBC connection itself: a statement upon which the
// server ends the transaction ends the host's transaction there, whether it
// ran through the connection or a statement prepared on it: the deadlock's
// victim (which says so), and a trigger's error after which the server
// holds no transaction (which the connection asks at its next use). The
// next statement raises instead of running in autocommit, Commit raises,
// and after that statements run again.
TEST_F(FreeTdsStatements, ATransactionTheServerEndedEndsForAHostUsingTheOdbcConnection) {
  TTdsAnswer triggerEnded{{Failure(3609, u"The transaction ended in the trigger. The batch has been aborted.")},
                          {}, {}, false};
  triggerEnded.RollBack = true;
  Listener.On(u"INSERT INTO Log", TTdsAnswer{{Changed(1)}, {}, {}, false});
  for (const auto& [what, answer] : {std::pair{"a deadlock", DeadlockVictim()}, std::pair{"a trigger", triggerEnded}}) {
    Listener.On(u"UPDATE Stock", answer);
    for (const bool prepared : {false, true}) {
      SCOPED_TRACE(std::string(what) + (prepared ? ", a prepared statement" : ", the connection's Execute"));
      TOdbcConnection odbc;
      odbc.Open(Connection.FreeTdsConnectionString(), Connection.Username, Connection.Password);
      odbc.StartTransaction();
      Listener.TakeCalls();
      if (prepared) EXPECT_THROW(odbc.Prepare(u"UPDATE Stock SET n = 1")->Execute(), EOdbcError);
      else EXPECT_THROW(odbc.Execute(u"UPDATE Stock SET n = 1"), EOdbcError);
      EXPECT_THROW(odbc.Execute(u"INSERT INTO Log VALUES (1)"), EOdbcError);
      EXPECT_TRUE(odbc.TransactionLost());
      EXPECT_THROW(odbc.Commit(), EOdbcError);
      EXPECT_FALSE(odbc.InTransaction());
      odbc.Execute(u"INSERT INTO Log VALUES (2)");
      std::vector<String> logged;
      for (const TTdsCall& call : Listener.TakeCalls())
        if (call.Sql.starts_with(u"INSERT INTO Log")) logged.push_back(call.Sql);
      EXPECT_EQ(logged, std::vector<String>{u"INSERT INTO Log VALUES (2)"});
    }
  }
}

// The catalogue is asked for the procedure's parameters by its parts; the
// call sends the input values (a number given to an input-output parameter
// as well), and the output values and the return status come back whole
// into the parameters after the procedure's own rows.
TEST_F(FreeTdsStatements, AProceduresOutputValuesAndReturnStatusComeBack) {
  Listener.On(u"sp_sproc_columns", TTdsAnswer{{ProcedureCatalogue(u"PriceOf", {{u"@RETURN_VALUE", 5, 4, u"int", 10, 0},
                                                                    {u"@Item", 1, -9, u"nvarchar", 40, 0},
                                                                    {u"@Price", 2, 3, u"decimal", 19, 4},
                                                                    {u"@Stock", 2, 4, u"int", 10, 0},
                                                                    {u"@Note", 2, -9, u"nvarchar", 0, 0}})},
                                              {}, {}, false});
  const String longNote = u"Ňote " + String(5000, u'x');
  TTdsAnswer call;
  TTdsResult rows;
  rows.Columns = {IntColumn(u"x", 4)};
  rows.Rows = {{TdsInt(1, 4)}, {TdsInt(2, 4)}};
  call.Results = {rows};
  call.Outputs = {{u"@Price", DecimalColumn(String(), 38, 4), TdsDecimal(-9223372036854775807LL, 38)},
                  {u"@Stock", IntColumn(String(), 8), TdsInt(-12, 8)},
                  {u"@Note", TextColumn(String(), TTdsKind::NVarChar, MaxLength), TdsUcs2(longNote)}};
  call.ReturnStatus = 7;
  Listener.On(u"PriceOf", call);

  TMSStoredProc procedure(nullptr);
  procedure.SetConnection(&Connection);
  procedure.SetStoredProcName(u"dbo.PriceOf");
  procedure.PrepareSQL();
  procedure.ParamByName(u"Item").SetAsString(u"Čaj");
  procedure.ParamByName(u"Price").SetAsFloat(2.25);
  procedure.ParamByName(u"Stock").SetAsInteger(3);
  procedure.ExecProc();
  EXPECT_EQ(procedure.ParamByName(u"RESULT").AsInteger(), 7);
  EXPECT_EQ(Shown(procedure.ParamByName(u"Price").Value()), u"-922337203685477.5807");
  EXPECT_EQ(procedure.ParamByName(u"Stock").AsInteger(), -12);
  // Longer than a bounded text parameter holds: it is declared unbounded,
  // or the server would cut it to the declared length.
  EXPECT_EQ(procedure.ParamByName(u"Note").AsString(), longNote);

  const std::vector<TTdsCall> calls = Listener.TakeCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Sql, u"sp_sproc_columns");
  std::map<String, String> asked;
  for (const TTdsParam& p : calls[0].Params) asked[p.Name] = p.Value;
  EXPECT_EQ(asked[u"@procedure_name"], u"PriceOf");
  EXPECT_EQ(asked[u"@procedure_owner"], u"dbo");
  EXPECT_EQ(calls[1].Kind, u"rpc");
  EXPECT_EQ(calls[1].Sql, u"dbo.PriceOf");
  ASSERT_EQ(calls[1].Params.size(), 4u);
  // The values given to the input-output parameters go at the types the
  // catalogue gives them, whatever value was assigned: the decimal with
  // its four places.
  EXPECT_EQ(ParamValues(calls[1]), u"Čaj|2.2500|3|NULL");
  EXPECT_EQ(calls[1].Params[1].Type, 0x6A);  // DECIMALN
  for (size_t i = 1; i < 4; ++i) EXPECT_TRUE(calls[1].Params[i].Output) << i;
}

// A connection the server drops, before its answer or in the middle of
// its rows, is reported as lost, not as a failed statement, and the next
// connect opens a new session that works.
TEST_F(FreeTdsStatements, ADroppedConnectionIsLostAndConnectingAgainHealsIt) {
  TTdsAnswer drop;
  drop.Drop = true;
  Listener.On(u"FROM Fragile", drop);
  TTdsResult rows;
  rows.Columns = {IntColumn(u"n", 4)};
  rows.Rows = {{TdsInt(1, 4)}};
  Listener.On(u"SELECT 1", TTdsAnswer{{rows}, {}, {}, false});
  // The same in the middle of a result's rows: the rows that came are no
  // result.
  TTdsAnswer cut;
  cut.Drop = true;
  cut.Results.emplace_back();
  cut.Results[0].Columns = {IntColumn(u"n", 4), TextColumn(u"t", TTdsKind::NVarChar, 80)};
  for (int i = 0; i < 300; ++i) cut.Results[0].Rows.push_back({TdsInt(i, 4), TdsUcs2(u"row " + IntToStr(i))});
  Listener.On(u"FROM Cut", cut);
  TMSQuery query(nullptr);
  query.SetConnection(&Connection);
  int sessions = 1;
  for (const char16_t* sql : {u"SELECT * FROM Fragile", u"SELECT * FROM Cut"}) {
    SCOPED_TRACE(StringToUtf8(sql));
    query.SetSQL(sql);
    EXPECT_THROW(query.Open(), EOdbcConnectionLost);
    EXPECT_FALSE(query.Active());
    EXPECT_TRUE(Connection.Lost());
    EXPECT_FALSE(Connection.Connected());
    EXPECT_EQ(Listener.Sessions(), sessions);
    Connection.Connect();
    EXPECT_EQ(Listener.Sessions(), ++sessions);
    query.SetSQL(u"SELECT 1");
    query.Open();
    EXPECT_EQ(query.Value(0).AsInteger(), 1);
  }
}

// Dates of every century go to the server as ISO 8601 text, which it reads
// exactly (the driver's own conversion puts dates before 1600 a day off and
// 0001-01-01 tens of thousands of years off), with a time stamp's offset;
// the same dates come back exactly in date and datetime2 columns.
TEST_F(FreeTdsStatements, DatesOfEveryCenturyGoAndComeBackExactly) {
  struct TDateCase {
    int Year, Month, Day;
    const char16_t* Sent;
  };
  const std::vector<TDateCase> cases = {{1, 1, 1, u"0001-01-01T00:00:00.000"},
                                        {1000, 6, 15, u"1000-06-15T00:00:00.000"},
                                        {1582, 10, 15, u"1582-10-15T00:00:00.000"},
                                        {1600, 2, 28, u"1600-02-28T00:00:00.000"},
                                        {9999, 12, 31, u"9999-12-31T00:00:00.000"}};
  Listener.On(u"INSERT INTO Days", TTdsAnswer{{Changed(1)}, {}, {}, false});
  TTdsResult back;
  back.Columns = {Column(u"d", TTdsKind::Date), Column(u"d2", TTdsKind::DateTime2)};
  for (const TDateCase& c : cases) {
    const TDateTime date = EncodeDate(static_cast<Word>(c.Year), static_cast<Word>(c.Month), static_cast<Word>(c.Day));
    Connection.ExecSQL(u"INSERT INTO Days (d) VALUES (:d)", {Variant::FromDateTime(date)});
    const Integer days = DaysFromYearOne(c.Year, c.Month, c.Day);
    back.Rows.push_back({TdsDate(days), TdsDateTime2(days, TimeUnits(13, 45, 30, 5000000))});
  }
  TSQLTimeStampOffset zoned;
  zoned.Year = 1000;
  zoned.Month = 6;
  zoned.Day = 15;
  zoned.Hour = 10;
  zoned.Minute = 20;
  zoned.Second = 30;
  zoned.Fractions = 40;
  zoned.TimeZoneHour = -5;
  zoned.TimeZoneMinute = 30;
  Connection.ExecSQL(u"INSERT INTO Days (o) VALUES (:o)", {Variant(zoned)});
  const std::vector<TTdsCall> calls = Listener.TakeCalls();
  ASSERT_EQ(calls.size(), cases.size() + 1);
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(ParamValues(calls[i]), cases[i].Sent);
  EXPECT_EQ(ParamValues(calls.back()), u"1000-06-15T10:20:30.040-05:30");

  Listener.On(u"FROM Days", TTdsAnswer{{back}, {}, {}, false});
  TMSQuery query(nullptr);
  query.SetConnection(&Connection);
  query.SetSQL(u"SELECT d, d2 FROM Days");
  query.Open();
  for (const TDateCase& c : cases) {
    const String day = Shown(Variant::FromDateTime(
        EncodeDate(static_cast<Word>(c.Year), static_cast<Word>(c.Month), static_cast<Word>(c.Day))));
    EXPECT_EQ(Shown(query.Value(0)), day);
    EXPECT_EQ(Shown(query.Value(1)), day.substr(0, 11) + u"13:45:30.500");
    query.Next();
  }
}

// A procedure's float and date outputs are declared to the server at their
// own types (a float as float, not as a decimal of no places that would
// round it) and come back typed.
TEST_F(FreeTdsStatements, FloatAndDateOutputsAreDeclaredAtTheirTypesAndComeBackTyped) {
  Listener.On(u"sp_sproc_columns", TTdsAnswer{{ProcedureCatalogue(u"Rates", {{u"@Rate", 2, 6, u"float", 15, 0},
                                                                             {u"@Day", 2, 91, u"date", 10, 0},
                                                                             {u"@At", 2, 93, u"datetime2", 27, 7}})},
                                              {}, {}, false});
  TTdsAnswer call;
  call.Outputs = {{u"@Rate", Column(u"", TTdsKind::Float8), TdsFloat8(0.125)},
                  {u"@Day", Column(u"", TTdsKind::Date), TdsDate(DaysFromYearOne(1000, 6, 15))},
                  {u"@At", Column(u"", TTdsKind::DateTime2), TdsDateTime2(DaysFromYearOne(2024, 2, 29), TimeUnits(13, 45, 30, 5000000))}};
  Listener.On(u"Rates", call);
  TMSStoredProc procedure(nullptr);
  procedure.SetConnection(&Connection);
  procedure.SetStoredProcName(u"dbo.Rates");
  procedure.PrepareSQL();
  procedure.ExecProc();
  const Variant rate = procedure.ParamByName(u"Rate").Value();
  EXPECT_EQ(rate.VarType(), varDouble);
  EXPECT_EQ(rate.AsDouble(), 0.125);
  const Variant day = procedure.ParamByName(u"Day").Value();
  EXPECT_EQ(day.VarType(), varDate);
  EXPECT_EQ(Shown(day), u"1000-06-15 00:00:00.000");
  const Variant at = procedure.ParamByName(u"At").Value();
  EXPECT_EQ(at.VarType(), varDate);
  EXPECT_EQ(Shown(at), u"2024-02-29 13:45:30.500");
  const std::vector<TTdsCall> calls = Listener.TakeCalls();
  ASSERT_FALSE(calls.empty());
  ASSERT_EQ(calls.back().Params.size(), 3u);
  // FLTN, DATEN and DATETIME2N, as the server's declarations name them.
  EXPECT_EQ(calls.back().Params[0].Type, 0x6D);
  EXPECT_EQ(calls.back().Params[1].Type, 0x28);
  EXPECT_EQ(calls.back().Params[2].Type, 0x2A);
}

}  // namespace freetds_statements_test
