// The database component on the SQL Server road, through FreeTDS's ODBC
// driver against a fake TDS server, in a host program's order of calls:
// the dataset opened and every value read, its posts with the row counts
// the server gives, a stored procedure's output and return values, and the
// connection pool healing a connection the server dropped.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksDataset.h"
#include "component/ksdatabase/ksScript.h"
#include "component/ksdatabase/ksStoredProc.h"
#include "platform/rtl/ScopeGuards.h"
#include "tests/support/fake_tds/freetds_session.h"
#include "tests/support/exception_message.h"
#include "tests/support/fake_tds/type_families.h"

namespace freetds_components_test {

using namespace fake_tds;

TTdsAnswer Rows(std::vector<TTdsColumn> columns, std::vector<std::vector<TTdsValue>> rows) {
  return ResultRows(std::move(columns), std::move(rows));
}

TTdsAnswer Changed(UInt64 rows) {
  TTdsResult result;
  result.Count = rows;
  return TTdsAnswer{{result}, {}, {}, false};
}

class FreeTdsComponents : public testing::Test {
 protected:
  void SetUp() override {
    if (!FreeTdsRegistered()) GTEST_SKIP() << FreeTdsMissing;
    // What the database asks at its connect and first post.
    AnswerDatabaseConnect(Listener);
    Database.Server = ServerOf(Listener);
    Database.DatabaseName = u"Sales";
    Database.Username = u"kestrum";
    Database.Password = u"secret";
    Database.Connect();
    Listener.TakeCalls();
  }

  // The dataset over Items, its own statements writing to Items by acKey.
  void SetItems(TksDataset& dataset) {
    dataset.SetDatabase(&Database);
    dataset.SetSQL(u"SELECT * FROM Items");
    dataset.ViewUpdate().SetTableForUpdate(u"Items");
    dataset.ViewUpdate().SetPrimaryFields(u"acKey");
  }

  // SetItems, each post in a transaction of its own, and what AfterPostEx
  // hears of the posts (whether each failed) kept in heard.
  void SetItemsHeard(TksDataset& dataset, std::vector<bool>& heard) {
    SetItems(dataset);
    dataset.AutoTransactOnPost = true;
    dataset.AfterPostEx = [&heard](TDataSet*, bool fromError) { heard.push_back(fromError); };
  }

  FakeTdsListener Listener;
  TksDatabase Database{nullptr};
};

// Two rows of every type family and a row of nulls, read through the
// dataset's fields.
TEST_F(FreeTdsComponents, TheDatasetReadsEveryTypeFamilyAsTheServerSentIt) {
  const std::vector<TTypeCase> cases = TypeCases();
  std::vector<TTdsColumn> columns;
  std::vector<TTdsValue> first, second;
  for (const TTypeCase& c : cases) {
    columns.push_back(c.Column);
    first.push_back(c.First);
    second.push_back(c.Second);
  }
  Listener.On(u"FROM AllTypes", Rows(columns, {first, second, std::vector<TTdsValue>(cases.size())}));
  TksDataset dataset(nullptr);
  dataset.SetDatabase(&Database);
  dataset.SetSQL(u"SELECT * FROM AllTypes");
  dataset.Open();
  ASSERT_EQ(dataset.RecordCount(), 3);
  ASSERT_EQ(dataset.Fields().Count(), static_cast<Integer>(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(StringToUtf8(cases[i].Column.Name));
    const TField* field = dataset.Fields()[static_cast<Integer>(i)];
    EXPECT_EQ(field->FieldName(), cases[i].Column.Name);
    EXPECT_EQ(field->DataType(), cases[i].DatasetType);
    dataset.First();
    EXPECT_EQ(Shown(field->Value()), cases[i].FirstShown);
    dataset.Next();
    EXPECT_EQ(Shown(field->Value()), cases[i].SecondShown);
    dataset.Next();
    EXPECT_TRUE(field->IsNull());
  }
}

// The dataset's own insert and update go with the values of their fields;
// the new row's identity is read back; with strict updates, an update the
// server says changed no row fails the post instead of living on in memory.
TEST_F(FreeTdsComponents, PostsSendTheFieldsAndTheServersRowCountDecides) {
  Listener.On(u"FROM Items", Rows({IntColumn(u"anQId", 4), TextColumn(u"acKey", TTdsKind::NVarChar, 40),
                                   DecimalColumn(u"anPrice", 19, 4), Column(u"adDate", TTdsKind::DateTime),
                                   TextColumn(u"acNote", TTdsKind::NVarChar, MaxLength)},
                                  {{TdsInt(1, 4), TdsUcs2(u"k1"), TdsDecimal(10000, 19),
                                    TdsDateTime(DaysFrom1900(2024, 1, 2), 0), TdsNull}}));
  Listener.On(u"insert into [Items]", Changed(1));
  Listener.On(u"@@IDENTITY", Rows({DecimalColumn(String(), 38, 0)}, {{TdsDecimal(42, 38)}}));
  Listener.On(u"update [Items]", Changed(1));
  TksDataset dataset(nullptr);
  SetItems(dataset);
  dataset.Options.StrictUpdate = true;
  dataset.Open();
  Listener.TakeCalls();

  dataset.Append();
  dataset.FieldByName(u"acKey")->SetAsString(u"k2");
  dataset.FieldByName(u"anPrice")->SetAsFloat(-12.5);
  dataset.FieldByName(u"adDate")->SetAsDateTime(EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 30, 500));
  dataset.FieldByName(u"acNote")->SetAsString(u"Žluťoučký kůň");
  dataset.Post();
  EXPECT_EQ(dataset.FieldByName(u"anQId")->AsInteger(), 42);
  std::vector<TTdsCall> calls = Listener.TakeCalls();
  std::erase_if(calls, [](const TTdsCall& c) { return c.Sql.find(u"insert into") == String::npos; });
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(ParamValues(calls[0]), u"k2|-12.5000|2024-02-29T13:45:30.500|Žluťoučký kůň");

  dataset.Edit();
  dataset.FieldByName(u"acNote")->SetAsString(u"změna");
  dataset.Post();
  calls = Listener.TakeCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Sql.substr(0, 14), u"update [Items]");
  EXPECT_EQ(ParamValues(calls[0]), u"změna|k2");

  Listener.On(u"update [Items]", Changed(0));  // another session deleted the row
  dataset.Edit();
  dataset.FieldByName(u"acNote")->SetAsString(u"lost");
  EXPECT_THROW(dataset.Post(), EDatabaseError);
  EXPECT_TRUE(IsEditState(dataset.State()));
  dataset.Cancel();
  EXPECT_EQ(dataset.FieldByName(u"acNote")->AsString(), u"změna");
}

// A post in its own transaction: the server sees it begun and committed
// around the insert; an insert the server refuses is rolled back and the
// post fails with the server's text.
TEST_F(FreeTdsComponents, APostInItsOwnTransactionIsCommittedOrRolledBackOnTheServer) {
  Listener.On(u"FROM Items", Rows({TextColumn(u"acKey", TTdsKind::NVarChar, 40)}, {{TdsUcs2(u"k1")}}));
  Listener.On(u"insert into [Items]", Changed(1));
  TksDataset dataset(nullptr);
  SetItems(dataset);
  dataset.AutoTransactOnPost = true;
  dataset.Open();
  dataset.Append();
  dataset.FieldByName(u"acKey")->SetAsString(u"k2");
  dataset.Post();
  TTdsResult refused;
  refused.Error = TTdsMessage{2627, 1, 14, u"Violation of PRIMARY KEY constraint 'PK_Items'.", String(), 1};
  Listener.On(u"insert into [Items]", TTdsAnswer{{refused}, {}, {}, false});
  dataset.Append();
  dataset.FieldByName(u"acKey")->SetAsString(u"k1");
  try {
    dataset.Post();
    FAIL() << "the refused insert was taken for posted";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find(u"Violation of PRIMARY KEY constraint 'PK_Items'."), String::npos) << e.what();
  }
  EXPECT_FALSE(Database.InTransaction());
  std::vector<String> seen;
  for (const TTdsCall& call : Listener.TakeCalls())
    if (call.Kind == u"transaction" || call.Sql.starts_with(u"insert")) seen.push_back(call.Sql.substr(0, 19));
  // Ending a transaction, the driver begins the next at once and then
  // rolls that empty one back as autocommit comes on again.
  EXPECT_EQ(seen, (std::vector<String>{u"BEGIN", u"insert into [Items]", u"COMMIT", u"ROLLBACK", u"BEGIN",
                                       u"insert into [Items]", u"ROLLBACK", u"ROLLBACK"}));
}

// A post whose statement wrote the row and whose read-back (the refresh
// after it) then failed, by an error or a dropped connection. Outside a
// transaction of its own the row is written: the post says only the
// read-back failed, the dataset leaves insert or edit state with the row as
// posted, and nothing writes it again. In the post's own transaction the
// read-back comes before the commit: the failure rolls the write back, the
// row stays in insert or edit state, and the next try writes it once.
TEST_F(FreeTdsComponents, APostWhoseReadBackFailsIsNeverWrittenTwice) {
  struct Case {
    bool OwnTransaction;
    bool Insert;
    bool Drop;  // the connection is dropped in place of the refresh's answer
  };
  const Case cases[] = {{false, true, false}, {false, false, true}, {true, true, false}, {true, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "own transaction " << c.OwnTransaction << ", insert " << c.Insert
                                    << ", drop " << c.Drop);
    Listener.On(u"FROM Items", Rows({TextColumn(u"acKey", TTdsKind::NVarChar, 40), IntColumn(u"anValue", 4)},
                                    {{TdsUcs2(u"k1"), TdsInt(1, 4)}}));
    Listener.On(u"insert into [Items]", Changed(1));
    Listener.On(u"update [Items]", Changed(1));
    TTdsAnswer broken;
    if (c.Drop) {
      broken.Drop = true;
    } else {
      TTdsResult refused;
      refused.Error = TTdsMessage{208, 1, 16, u"Invalid object name 'Items'.", String(), 1};
      broken.Results.push_back(refused);
    }
    Listener.On(u"from [Items] where", broken);
    std::vector<bool> heard;
    TksDataset dataset(nullptr);
    SetItemsHeard(dataset, heard);
    dataset.AutoTransactOnPost = c.OwnTransaction;
    dataset.RefreshOptions = RefreshOptionBit(roAfterInsert) | RefreshOptionBit(roAfterUpdate);
    dataset.Open();
    Listener.TakeCalls();
    if (c.Insert) {
      dataset.Append();
      dataset.FieldByName(u"acKey")->SetAsString(u"k2");
    } else {
      dataset.Edit();
    }
    dataset.FieldByName(u"anValue")->SetAsInteger(7);
    const std::string message = ExceptionMessage([&] { dataset.Post(); });
    const std::string reason = c.Drop ? "The connection to the server was lost" : "Invalid object name 'Items'.";
    EXPECT_NE(message.find(reason), std::string::npos) << message;
    // Outside its own transaction the row is saved, and AfterPostEx says so.
    EXPECT_EQ(heard, std::vector<bool>{c.OwnTransaction});
    EXPECT_FALSE(Database.InTransaction());
    const String write = c.Insert ? u"insert into [Items]" : u"update [Items]";
    auto seen = [&] {
      std::vector<String> calls;
      for (const TTdsCall& call : Listener.TakeCalls())
        if (call.Kind == u"transaction" || call.Sql.starts_with(write.substr(0, 6)) ||
            call.Sql.find(u"from [Items] where") != String::npos)
          calls.push_back(call.Kind == u"transaction" ? call.Sql : call.Sql.substr(0, 6));
      return calls;
    };
    if (!c.OwnTransaction) {
      EXPECT_TRUE(message.starts_with("The row was written to the server; only reading it back failed")) << message;
      EXPECT_EQ(dataset.State(), dsBrowse);
      EXPECT_EQ(dataset.RecordCount(), c.Insert ? 2 : 1);
      EXPECT_EQ(dataset.FieldByName(u"anValue")->AsInteger(), 7);
      dataset.Post();  // nothing left to post
      EXPECT_EQ(seen(), (std::vector<String>{write.substr(0, 6), u"select"}));
    } else {
      EXPECT_FALSE(message.starts_with("The row was written")) << message;
      EXPECT_EQ(dataset.State(), c.Insert ? dsInsert : dsEdit);
      // The read-back ran inside the transaction, which the failure rolled
      // back (a dropped link took it with it, and no rollback is sent).
      std::vector<String> expected{u"BEGIN", write.substr(0, 6), u"select"};
      if (!c.Drop) expected.push_back(u"ROLLBACK");
      std::vector<String> calls = seen();
      // Ending a transaction, the driver may begin the next and roll that
      // empty one back as autocommit comes on again.
      if (calls.size() > expected.size() && calls.back() == u"ROLLBACK") calls.pop_back();
      EXPECT_EQ(calls, expected);
      Listener.On(u"from [Items] where", Rows({TextColumn(u"acKey", TTdsKind::NVarChar, 40), IntColumn(u"anValue", 4)},
                                            {{TdsUcs2(c.Insert ? u"k2" : u"k1"), TdsInt(8, 4)}}));
      dataset.Post();
      EXPECT_EQ(dataset.State(), dsBrowse);
      EXPECT_EQ(dataset.RecordCount(), c.Insert ? 2 : 1);
      EXPECT_EQ(dataset.FieldByName(u"anValue")->AsInteger(), 8);  // as read back
      calls = seen();
      ASSERT_GE(calls.size(), 4u);
      EXPECT_EQ(std::vector<String>(calls.begin(), calls.begin() + 4),
                (std::vector<String>{u"BEGIN", write.substr(0, 6), u"select", u"COMMIT"}));
      EXPECT_EQ(heard, (std::vector<bool>{true, false}));
    }
  }
}

// Inside the host's transaction, a read-back that ends the transaction
// (the server's deadlock victim) or loses its link takes the write with
// it: the post fails and the row stays in insert state. Once the host has
// rolled back, the next post writes it once.
TEST_F(FreeTdsComponents, APostWhoseReadBackEndsTheHostsTransactionFails) {
  for (const bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "the link breaks" : "a deadlock");
    Listener.On(u"FROM Items", Rows({TextColumn(u"acKey", TTdsKind::NVarChar, 40)}, {{TdsUcs2(u"k1")}}));
    Listener.On(u"insert into [Items]", Changed(1));
    TTdsAnswer broken = DeadlockVictim();
    broken.Drop = drop;
    Listener.On(u"from [Items] where", broken);
    TksDataset dataset(nullptr);
    SetItems(dataset);
    dataset.RefreshOptions = RefreshOptionBit(roAfterInsert);
    dataset.Open();
    Database.StartTransact();
    dataset.Append();
    dataset.FieldByName(u"acKey")->SetAsString(u"k2");
    Listener.TakeCalls();
    const std::string message = ExceptionMessage([&] { dataset.Post(); });
    EXPECT_FALSE(message.starts_with("The row was written")) << message;
    EXPECT_EQ(dataset.State(), dsInsert);
    EXPECT_EQ(dataset.RecordCount(), 1);
    Database.RollBack();
    Listener.On(u"from [Items] where", Rows({TextColumn(u"acKey", TTdsKind::NVarChar, 40)}, {{TdsUcs2(u"k2")}}));
    dataset.Post();
    EXPECT_EQ(dataset.State(), dsBrowse);
    EXPECT_EQ(dataset.RecordCount(), 2);
    int inserts = 0;
    for (const TTdsCall& call : Listener.TakeCalls()) inserts += call.Sql.starts_with(u"insert into [Items]") ? 1 : 0;
    EXPECT_EQ(inserts, 2);  // the one the server undid, and the one after the rollback
  }
}

TEST_F(FreeTdsComponents, AStoredProcedureGivesItsOutputAndReturnValues) {
  Listener.On(u"sp_sproc_columns", TTdsAnswer{{ProcedureCatalogue(u"Stock", {{u"@RETURN_VALUE", 5, 4, u"int", 10, 0},
                                                                             {u"@Item", 1, -9, u"nvarchar", 40, 0},
                                                                             {u"@Left", 2, -5, u"bigint", 19, 0},
                                                                             {u"@Worth", 2, 3, u"decimal", 19, 4},
                                                                             {u"@Shelf", 4, -9, u"nvarchar", 20, 0}})},
                                              {}, {}, false});
  TTdsAnswer answer;
  answer.Outputs = {{u"@Left", IntColumn(String(), 8), TdsInt(INT64_MIN, 8)},
                    {u"@Worth", DecimalColumn(String(), 38, 4), TdsDecimal(5, 38)},
                    {u"@Shelf", TextColumn(String(), TTdsKind::NVarChar, 8000), TdsNull}};
  answer.ReturnStatus = -3;
  Listener.On(u"dbo.Stock", answer);
  std::unique_ptr<TksStoredProc> procedure(CreateStoredProc(Database, nullptr));
  procedure->SetStoredProcName(u"dbo.Stock");
  procedure->PrepareSQL();
  procedure->ParamByName(u"Item").SetAsString(u"Čaj");
  procedure->ParamByName(u"Worth").SetAsString(u"1.5");

  procedure->ExecProc();
  EXPECT_EQ(procedure->ParamByName(u"RETURN_VALUE").AsInteger(), -3);
  EXPECT_EQ(Shown(procedure->ParamByName(u"Left").Value()), u"-9223372036854775808");
  EXPECT_EQ(Shown(procedure->ParamByName(u"Worth").Value()), u"0.0005");
  EXPECT_TRUE(procedure->ParamByName(u"Shelf").Value().IsNull());
  std::vector<TTdsCall> calls = Listener.TakeCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().Sql, u"dbo.Stock");
  ASSERT_EQ(calls.back().Params.size(), 4u);
  EXPECT_EQ(calls.back().Params[0].Value, u"Čaj");
  EXPECT_EQ(calls.back().Params[1].Value, u"NULL");
  EXPECT_EQ(calls.back().Params[2].Value, u"1.5");
  for (size_t i = 1; i < 4; ++i) EXPECT_TRUE(calls.back().Params[i].Output) << i;

}

// A connection the server drops fails the statement that met it as lost;
// the next use, on the main thread or a worker's, connects anew.
TEST_F(FreeTdsComponents, ThePoolHealsADroppedConnectionOnTheNextAcquisition) {
  TTdsAnswer drop;
  drop.Drop = true;
  Listener.On(u"FROM Fragile", drop);
  Listener.On(u"SELECT 1 AS one", Rows({IntColumn(u"one", 4)}, {{TdsInt(1, 4)}}));
  auto openTwice = [&](TksDatabase& database) {
    TksDataset fragile(nullptr);
    fragile.SetDatabase(&database);
    fragile.SetSQL(u"SELECT * FROM Fragile");
    EXPECT_THROW(fragile.Open(), EOdbcConnectionLost);
    TksDataset healthy(nullptr);
    healthy.SetDatabase(&database);
    healthy.SetSQL(u"SELECT 1 AS one");
    healthy.Open();
    EXPECT_EQ(healthy.Fields()[0]->AsInteger(), 1);
  };
  const int sessions = Listener.Sessions();
  openTwice(Database);
  EXPECT_EQ(Listener.Sessions(), sessions + 1);
  std::string failure;
  std::thread([&] {
    try {
      TksMSConnection* mine = Database.Pool().AcquireConnection();
      mine->Connect();
      openTwice(Database);
      if (Database.Pool().AcquireConnection() != mine) failure = "the thread's connection was replaced";
      if (!mine->Connected()) failure = "the thread's connection is not connected again";
    } catch (const Exception& e) {
      failure = StringToUtf8(e.Message());
    }
  }).join();
  EXPECT_EQ(failure, "");
  EXPECT_EQ(Listener.Sessions(), sessions + 3);
}

// Every name the dataset writes is in SQL Server's brackets (which need no
// QUOTED_IDENTIFIER): a column named with a blank or by a keyword (Order,
// Key, User, Group) posts, refreshes and deletes like any other, its value
// bound by name.
TEST_F(FreeTdsComponents, ColumnsNamedWithABlankOrByAKeywordPostInBrackets) {
  Listener.On(u"FROM Goods", Rows({TextColumn(u"Key", TTdsKind::NVarChar, 40), IntColumn(u"Unit Price", 4),
                                   IntColumn(u"Order", 4), TextColumn(u"User", TTdsKind::NVarChar, 10),
                                   TextColumn(u"Group", TTdsKind::NVarChar, 10)},
                                  {{TdsUcs2(u"k1"), TdsInt(10, 4), TdsInt(1, 4), TdsUcs2(u"u"), TdsUcs2(u"g")}}));
  Listener.On(u"update [Goods]", Changed(1));
  Listener.On(u"insert into [Goods]", Changed(1));
  Listener.On(u"delete from [Goods]", Changed(1));
  TksDataset dataset(nullptr);
  dataset.SetDatabase(&Database);
  dataset.SetSQL(u"SELECT * FROM Goods");
  dataset.ViewUpdate().SetTableForUpdate(u"Goods");
  dataset.ViewUpdate().SetPrimaryFields(u"Key");
  dataset.Open();
  EXPECT_EQ(dataset.SQLRefresh, u"select [Key],[Unit Price],[Order],[User],[Group] from [Goods] where [Key] = :Key");
  Listener.TakeCalls();
  dataset.Edit();
  dataset.FieldByName(u"Unit Price")->SetAsInteger(12);
  dataset.FieldByName(u"Order")->SetAsInteger(2);
  dataset.Post();
  dataset.Append();
  dataset.FieldByName(u"Key")->SetAsString(u"k2");
  dataset.FieldByName(u"User")->SetAsString(u"v");
  dataset.FieldByName(u"Group")->SetAsString(u"h");
  dataset.Post();
  dataset.Delete();
  std::vector<TTdsCall> calls = Listener.TakeCalls();
  std::erase_if(calls, [](const TTdsCall& c) { return c.Sql.find(u"[Goods]") == String::npos; });
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_NE(calls[0].Sql.find(u"update [Goods] set [Unit Price]=@P1,[Order]=@P2 where [Key] = @P3"), String::npos)
      << StringToUtf8(calls[0].Sql);
  EXPECT_EQ(ParamValues(calls[0]), u"12|2|k1");
  EXPECT_NE(calls[1].Sql.find(u"insert into [Goods]([Key],[User],[Group]) values(@P1,@P2,@P3)"), String::npos)
      << StringToUtf8(calls[1].Sql);
  EXPECT_EQ(ParamValues(calls[1]), u"k2|v|h");
  EXPECT_NE(calls[2].Sql.find(u"delete from [Goods] where [Key] = @P1"), String::npos) << StringToUtf8(calls[2].Sql);
  EXPECT_EQ(ParamValues(calls[2]), u"k2");
}

// A table as a host writes it goes to the server with each part it has in
// brackets, one left out (the default schema) left empty; a part already
// bracketed stays as written.
TEST_F(FreeTdsComponents, EveryFormOfATablesNameIsSentPartByPart) {
  struct Case {
    const char16_t* Written;
    const char16_t* Sent;
  };
  const Case cases[] = {
      {u"Orders", u"[Orders]"},
      {u"dbo.Orders", u"[dbo].[Orders]"},
      {u"Sales..Orders", u"[Sales]..[Orders]"},
      {u"Sales.dbo.Orders", u"[Sales].[dbo].[Orders]"},
      {u"[Order Details]", u"[Order Details]"},
      {u"#t", u"[#t]"},
      {u"tempdb..#t", u"[tempdb]..[#t]"},
      // A bracketed part holding "]]" (a "]" of its name) and a dot.
      {u"[we ird]]x.y]", u"[we ird]]x.y]"},
      {u"dbo.[a]]b.c]", u"[dbo].[a]]b.c]"},
  };
  Listener.On(u"FROM Items", Rows({TextColumn(u"acKey", TTdsKind::NVarChar, 40), IntColumn(u"anValue", 4)},
                                  {{TdsUcs2(u"k1"), TdsInt(1, 4)}}));
  Listener.On(u"update ", Changed(1));
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Written));
    TksDataset dataset(nullptr);
    dataset.SetDatabase(&Database);
    dataset.SetSQL(u"SELECT * FROM Items");
    dataset.ViewUpdate().SetTableForUpdate(c.Written);
    dataset.ViewUpdate().SetPrimaryFields(u"acKey");
    dataset.Open();
    Listener.TakeCalls();
    dataset.Edit();
    dataset.FieldByName(u"anValue")->SetAsInteger(2);
    dataset.Post();
    std::vector<TTdsCall> calls = Listener.TakeCalls();
    std::erase_if(calls, [](const TTdsCall& call) { return !call.Sql.starts_with(u"update "); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Sql, u"update " + String(c.Sent) + u" set [anValue]=@P1 where [acKey] = @P2");
  }
}

// Statements made while the connection is known lost name things as the
// database does (brackets), not with the standard's double quote: the
// quote is the connection's from its first connect on.
TEST_F(FreeTdsComponents, StatementsMadeWhileTheConnectionIsLostKeepItsBrackets) {
  Listener.On(u"FROM Items", Rows({TextColumn(u"acKey", TTdsKind::NVarChar, 40), IntColumn(u"anValue", 4)},
                                  {{TdsUcs2(u"k1"), TdsInt(1, 4)}}));
  Listener.On(u"update ", Changed(1));
  TksDataset dataset(nullptr);
  SetItems(dataset);
  dataset.Open();
  Listener.Stop();
  dataset.Edit();
  dataset.FieldByName(u"anValue")->SetAsInteger(2);
  EXPECT_THROW(dataset.Post(), EOdbcConnectionLost);
  ASSERT_FALSE(Database.Connected());
  // Made again before the post, while the connection is marked lost; the
  // post connects anew and sends it.
  Listener.Start();
  Listener.TakeCalls();
  dataset.Post();
  EXPECT_EQ(dataset.SQLUpdate, u"update [Items] set [anValue]=:anValue where [acKey] = :OLD_acKey");
  std::vector<TTdsCall> calls = Listener.TakeCalls();
  std::erase_if(calls, [](const TTdsCall& call) { return !call.Sql.starts_with(u"update "); });
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Sql, u"update [Items] set [anValue]=@P1 where [acKey] = @P2");
}

// A script's GO lines are not sent: each batch goes alone, as often as its
// GO says; a GO in a comment or a literal stays text.
TEST_F(FreeTdsComponents, AScriptsGoLinesEndItsBatches) {
  Listener.On(u"create table x", Changed(0));
  Listener.On(u"insert into x", Changed(1));
  Listener.On(u"update x", Changed(3));
  TksScript script(nullptr);
  script.SetDatabase(&Database);
  script.SetSQL(u"create table x (a int)\r\n go \r\ninsert into x values (1)\r\nGO 2\r\n"
                u"-- GO\r\nupdate x set a = 'GO\r\nGO'\r\n");
  script.Execute();
  std::vector<String> sent;
  for (const TTdsCall& call : Listener.TakeCalls()) sent.push_back(call.Sql);
  EXPECT_EQ(sent, (std::vector<String>{u"create table x (a int)\r\n", u"insert into x values (1)\r\n",
                                       u"insert into x values (1)\r\n",
                                       u"-- GO\r\nupdate x set a = 'GO\r\nGO'\r\n"}));
  EXPECT_EQ(script.RowsAffected(), 5);
}

// FreeTDS keeps one result open on a connection: with the fetch of all
// rows off, a statement run while a dataset has rows still to read has the
// rest of them read first, so it runs, and the dataset still shows every
// row in order.
TEST_F(FreeTdsComponents, AStatementRunsWhileADatasetHasRowsLeftToRead) {
  std::vector<std::vector<TTdsValue>> rows;
  for (int i = 1; i <= 7; ++i) rows.push_back({TdsInt(i, 4)});
  Listener.On(u"FROM Many", Rows({IntColumn(u"n", 4)}, rows));
  Listener.On(u"update Other", Changed(1));
  Database.SetAllowFetchAllFalse(true);
  TksDataset dataset(nullptr);
  dataset.SetDatabase(&Database);
  dataset.SetFetchAll(false);
  dataset.FetchRows = 2;
  dataset.SetSQL(u"SELECT n FROM Many");
  dataset.Open();
  dataset.Next();
  EXPECT_EQ(dataset.FieldByName(u"n")->AsInteger(), 2);
  Database.ExecSQL(u"update Other set x = 1");
  EXPECT_NO_THROW(Database.StartTransact());
  Database.Commit();
  std::vector<int> seen;
  for (dataset.First(); !dataset.Eof(); dataset.Next()) seen.push_back(dataset.FieldByName(u"n")->AsInteger());
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  std::vector<TTdsCall> calls = Listener.TakeCalls();
  std::erase_if(calls, [](const TTdsCall& c) { return c.Sql.find(u"Other") == String::npos; });
  EXPECT_EQ(calls.size(), 1u);
}

// One table with a Czech (code page 1250) and a Latin (1252) collated
// column: both texts read as stored, and an edit of another field with
// UpdateAllFields writes both back exactly, as UTF-16 the server converts
// to each column's own code page.
TEST_F(FreeTdsComponents, TextsOfTwoCollationsReadAndGoBackExactlyWithUpdateAllFields) {
  Listener.On(u"FROM Items", Rows({TextColumn(u"acKey", TTdsKind::VarChar, 10, LatinCollation),
                                   TextColumn(u"acCzech", TTdsKind::VarChar, 40, CzechCollation),
                                   TextColumn(u"acLatin", TTdsKind::VarChar, 40, LatinCollation),
                                   IntColumn(u"anQty", 4)},
                                  {{TdsBytes({'k', '1'}),
                                    TdsBytes({0x8E, 0x6C, 0x75, 0x9D, 0x6F, 0x75, 0xE8, 0x6B, 0xFD, 0x20, 0x6B, 0xF9, 0xF2}),
                                    TdsBytes({0x53, 0xF8, 0x72, 0x65, 0x6E, 0x20, 0xC5, 0x72, 0x68, 0x75, 0x73}),
                                    TdsInt(1, 4)}}));
  Listener.On(u"update [Items]", Changed(1));
  TksDataset dataset(nullptr);
  SetItems(dataset);
  dataset.Options.UpdateAllFields = true;
  dataset.Open();
  EXPECT_EQ(dataset.FieldByName(u"acCzech")->AsString(), u"Žluťoučký kůň");
  EXPECT_EQ(dataset.FieldByName(u"acLatin")->AsString(), u"Søren Århus");
  Listener.TakeCalls();
  dataset.Edit();
  dataset.FieldByName(u"anQty")->SetAsInteger(2);
  dataset.Post();
  std::vector<TTdsCall> calls = Listener.TakeCalls();
  std::erase_if(calls, [](const TTdsCall& c) { return !c.Sql.starts_with(u"update [Items]"); });
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(ParamValues(calls[0]), u"k1|Žluťoučký kůň|Søren Århus|2|k1");
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(calls[0].Params[i].Type, 0xE7) << i;  // nvarchar: UTF-16
}

// A typed text goes to the server as UTF-16, which the server converts to
// the 8-bit column's own code page: a character that page lacks is refused
// before the post, naming the field, where the server would store a
// substitute. The catalogue is asked once, at the first text outside ASCII.
TEST_F(FreeTdsComponents, ATextItsColumnsCodePageLacksIsRefusedNamingTheField) {
  Listener.On(u"FROM Items", Rows({TextColumn(u"acKey", TTdsKind::VarChar, 10, LatinCollation),
                                   TextColumn(u"acCzech", TTdsKind::VarChar, 40, CzechCollation),
                                   TextColumn(u"acLatin", TTdsKind::VarChar, 40, LatinCollation),
                                   TextColumn(u"acWide", TTdsKind::NVarChar, 40)},
                                  {{TdsBytes({'k', '1'}), TdsBytes({'a'}), TdsBytes({'b'}), TdsUcs2(u"c")}}));
  Listener.On(u"collationproperty", Rows({TextColumn(u"name", TTdsKind::NVarChar, 128), IntColumn(String(), 4)},
                                         {{TdsUcs2(u"acKey"), TdsInt(1252, 4)},
                                          {TdsUcs2(u"acCzech"), TdsInt(1250, 4)},
                                          {TdsUcs2(u"acLatin"), TdsInt(1252, 4)}}));
  Listener.On(u"update [Items]", Changed(1));
  TksDataset dataset(nullptr);
  SetItems(dataset);
  dataset.Open();
  Listener.TakeCalls();
  const struct {
    const char16_t* Field;
    const char16_t* Text;
    const char* Refused;  // nullptr: posted
  } cases[] = {
      {u"acLatin", u"plain", nullptr},  // ASCII: the catalogue is not asked
      {u"acLatin", u"Søren Århus", nullptr},
      {u"acCzech", u"Řež", nullptr},
      {u"acWide", u"Řež 中文", nullptr},
      {u"acLatin", u"Řež 中文",
       "Field 'acLatin' cannot hold the character 'Ř' (U+0158): its text is 8-bit, in code page 1252"},
      {u"acCzech", u"中文", "Field 'acCzech' cannot hold the character '中' (U+4E2D): its text is 8-bit, in code page 1250"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Text));
    dataset.Edit();
    dataset.FieldByName(c.Field)->SetAsString(c.Text);
    if (c.Refused == nullptr) {
      EXPECT_NO_THROW(dataset.Post());
    } else {
      EXPECT_EQ(ExceptionMessage([&] { dataset.Post(); }), c.Refused);
      dataset.Cancel();
    }
  }
  std::vector<TTdsCall> calls = Listener.TakeCalls();
  const auto count = [&](StringView text) {
    return std::count_if(calls.begin(), calls.end(), [&](const TTdsCall& call) { return call.Sql.find(text) != String::npos; });
  };
  EXPECT_EQ(count(u"collationproperty"), 1);
  EXPECT_EQ(count(u"update [Items]"), 4);
}

// An outage in a host's order of work: while the server is away nothing
// that needs it reports success, however often it is asked, and Connected
// and InTransaction answer false; a post in its own transaction tells
// AfterPostEx. Once the server is back the next use connects anew, and the
// dataset's post reaches it.
TEST_F(FreeTdsComponents, WhileTheServerIsAwayNothingReportsSuccessAndItsReturnHealsEveryUse) {
  Listener.On(u"FROM Items", Rows({TextColumn(u"acKey", TTdsKind::NVarChar, 40), TextColumn(u"acName", TTdsKind::NVarChar, 40)},
                                  {{TdsUcs2(u"k1"), TdsUcs2(u"one")}}));
  Listener.On(u"update [Items]", Changed(1));
  Listener.On(u"DELETE FROM Log", Changed(3));
  TksDataset dataset(nullptr);
  std::vector<bool> heard;
  SetItemsHeard(dataset, heard);
  dataset.Open();
  Database.StartTransact();
  Listener.Stop();
  EXPECT_THROW(Database.Commit(), EOdbcConnectionLost);
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_FALSE(Database.Connected());
    EXPECT_FALSE(Database.InTransaction());
    // Each failure says what happened, never the driver's "Unknown error"
    // or "Could not change transaction status" alone.
    for (const std::function<void()>& use : std::vector<std::function<void()>>{
             [&] { Database.StartTransact(); }, [&] { Database.ExecSQL(u"DELETE FROM Log"); },
             [&] { Database.Commit(); }, [&] { Database.ObjectExists(u"Log"); }}) {
      EXPECT_THROW(use(), EOdbcConnectionLost);
      const std::string message = ExceptionMessage(use);
      EXPECT_TRUE(message.starts_with("The connection to the server was lost")) << message;
    }
    dataset.Edit();
    dataset.FieldByName(u"acName")->SetAsString(u"away");
    const std::string message = ExceptionMessage([&] { dataset.Post(); });
    EXPECT_NE(message.find("The connection to the server was lost"), std::string::npos) << message;
    dataset.Cancel();
  }
  EXPECT_EQ(heard, (std::vector<bool>{true, true}));
  Database.RollBack();  // nothing to roll back: the server let the work go

  Listener.Start();
  Listener.TakeCalls();
  EXPECT_TRUE(Database.Connected());
  EXPECT_FALSE(Database.InTransaction());
  EXPECT_TRUE(Database.ExecSQL(u"DELETE FROM Log"));
  dataset.Edit();
  dataset.FieldByName(u"acName")->SetAsString(u"back");
  dataset.Post();
  EXPECT_EQ(heard, (std::vector<bool>{true, true, false}));
  std::vector<String> seen;
  for (const TTdsCall& call : Listener.TakeCalls())
    if (call.Kind == u"transaction" || call.Sql.starts_with(u"update") || call.Sql.starts_with(u"DELETE"))
      seen.push_back(call.Sql.substr(0, 14) + u" " + ParamValues(call));
  EXPECT_EQ(seen, (std::vector<String>{u"DELETE FROM Lo ", u"BEGIN ", u"update [Items] back|k1", u"COMMIT ",
                                       u"ROLLBACK "}));
}

// The first call that meets a server gone says the connection was lost,
// whatever FreeTDS itself says of the broken link ("Unknown error", "Could
// not change transaction status", "Write to the server failed").
TEST_F(FreeTdsComponents, TheFirstCallAfterTheServerWentSaysTheConnectionWasLost) {
  struct Case {
    const char* Name;
    bool InTransaction;
    std::function<void(TksDatabase&)> Use;
  };
  Listener.On(u"DELETE FROM Log", Changed(1));
  const std::vector<Case> cases = {
      {"start a transaction", false, [](TksDatabase& d) { d.StartTransact(); }},
      {"a statement", false, [](TksDatabase& d) { d.ExecSQL(u"DELETE FROM Log"); }},
      {"a statement in a transaction", true, [](TksDatabase& d) { d.ExecSQL(u"DELETE FROM Log"); }},
      {"commit", true, [](TksDatabase& d) { d.Commit(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Database.ExecSQL(u"DELETE FROM Log");  // connected anew after the last case
    if (c.InTransaction) Database.StartTransact();
    Listener.Stop();
    const std::string message = ExceptionMessage([&] { c.Use(Database); });
    EXPECT_TRUE(message.starts_with("The connection to the server was lost")) << message;
    Database.RollBack();
    Listener.Start();
  }
}

// A transaction whose connection the server drops is not carried on by a
// connection made anew: it stays broken (InTransaction true, nothing runs)
// until the commit says its work was not committed; new work in a new
// transaction is then committed on a new session.
TEST_F(FreeTdsComponents, ACommitOfATransactionWhoseConnectionWasDroppedSaysItsWorkWasLost) {
  TTdsAnswer drop;
  drop.Drop = true;
  Listener.On(u"insert into Items", drop);
  Listener.On(u"insert into Items values (2)", Changed(1));
  Database.StartTransact();
  EXPECT_THROW(Database.ExecSQL(u"insert into Items values (1)"), EOdbcConnectionLost);
  EXPECT_TRUE(Database.InTransaction());
  EXPECT_FALSE(Database.Connected());  // not made anew while the transaction is broken
  const std::string message = ExceptionMessage([&] { Database.Commit(); });
  EXPECT_NE(message.find("its work was not committed"), std::string::npos) << message;
  EXPECT_FALSE(Database.InTransaction());
  Database.StartTransact();
  Database.ExecSQL(u"insert into Items values (2)");
  Database.Commit();
  std::vector<String> seen;
  for (const TTdsCall& call : Listener.TakeCalls())
    if (call.Kind == u"transaction" || call.Sql.starts_with(u"insert")) seen.push_back(call.Sql.substr(0, 30));
  EXPECT_EQ(seen, (std::vector<String>{u"BEGIN", u"insert into Items values (1)", u"BEGIN", u"insert into Items values (2)",
                                       u"COMMIT", u"ROLLBACK"}));
}

// The server goes away inside a host's transaction and comes back: the
// transaction stays broken on the thread until the host ends it. Nothing
// meant for it reaches the server meanwhile (no statement, no post, no new
// session), InTransaction stays true, and every failure says the connection
// was lost. RollBack then succeeds and Commit says the work was not
// committed; either way the work done again is on the server once, inside
// its BEGIN and COMMIT.
TEST_F(FreeTdsComponents, ATransactionLostWithItsConnectionRunsNothingUntilTheHostEndsIt) {
  struct Case {
    const char* Name;
    bool EndByCommit;
  };
  Listener.On(u"FROM Items",
              Rows({TextColumn(u"acKey", TTdsKind::NVarChar, 40), TextColumn(u"acName", TTdsKind::NVarChar, 40)},
                   {{TdsUcs2(u"k1"), TdsUcs2(u"one")}}));
  Listener.On(u"insert into Items", Changed(1));
  Listener.On(u"update Items", Changed(1));
  for (const Case& c : {Case{"rolled back", false}, Case{"committed", true}}) {
    SCOPED_TRACE(c.Name);
    TksDataset dataset(nullptr);
    SetItems(dataset);
    dataset.Open();
    Database.StartTransact();
    Database.ExecSQL(u"insert into Items values (1)");
    Listener.Stop();
    const std::string broke = ExceptionMessage([&] { Database.ExecSQL(u"insert into Items values (2)"); });
    EXPECT_TRUE(broke.starts_with("The connection to the server was lost")) << broke;
    Listener.Start();
    Listener.TakeCalls();
    const int sessions = Listener.Sessions();
    for (int attempt = 0; attempt < 2; ++attempt) {
      SCOPED_TRACE(attempt);
      EXPECT_TRUE(Database.InTransaction());
      EXPECT_FALSE(Database.Connected());
      for (const std::function<void()>& use : std::vector<std::function<void()>>{
               [&] { Database.ExecSQL(u"insert into Items values (3)"); }, [&] { Database.StartTransact(); },
               [&] { Database.ObjectExists(u"Items"); },
               [&] {
                 dataset.Edit();
                 dataset.FieldByName(u"acName")->SetAsString(u"posted");
                 TScopeExit cancel([&] { dataset.Cancel(); });
                 dataset.Post();
               }}) {
        const std::string message = ExceptionMessage(use);
        EXPECT_NE(message.find("lost during the transaction"), std::string::npos) << message;
      }
    }
    EXPECT_TRUE(Listener.TakeCalls().empty());
    EXPECT_EQ(Listener.Sessions(), sessions);
    if (c.EndByCommit) {
      const std::string commit = ExceptionMessage([&] { Database.Commit(); });
      EXPECT_NE(commit.find("its work was not committed"), std::string::npos) << commit;
    } else {
      EXPECT_NO_THROW(Database.RollBack());
    }
    EXPECT_FALSE(Database.InTransaction());
    Database.StartTransact();
    Database.ExecSQL(u"insert into Items values (1)");
    Database.Commit();
    std::vector<String> seen;
    for (const TTdsCall& call : Listener.TakeCalls())
      if (call.Kind == u"transaction" || call.Sql.starts_with(u"insert")) seen.push_back(call.Sql.substr(0, 30));
    EXPECT_EQ(seen, (std::vector<String>{u"BEGIN", u"insert into Items values (1)", u"COMMIT", u"ROLLBACK"}));
    EXPECT_EQ(Listener.Sessions(), sessions + 1);
  }
}

// The victim of a deadlock inside the host's transaction: the server rolled
// the transaction back, so the host's next statements, posts and COMMIT
// would run in autocommit. They raise instead, nothing reaches the server,
// InTransaction stays true until RollBack, and after it the connection
// serves as before. An error after which the server keeps the transaction
// leaves it open.
TEST_F(FreeTdsComponents, ATransactionTheServerEndedUponAnErrorRunsNothingUntilTheHostEndsIt) {
  Listener.On(u"FROM Items", Rows({TextColumn(u"acKey", TTdsKind::NVarChar, 40), IntColumn(u"anValue", 4)},
                                  {{TdsUcs2(u"k1"), TdsInt(1, 4)}}));
  Listener.On(u"update [Items]", DeadlockVictim());
  Listener.On(u"insert into Log", Changed(1));
  TTdsResult refused;
  refused.Error = TTdsMessage{2627, 1, 14, u"Violation of PRIMARY KEY constraint 'PK_Log'.", String(), 1};
  Listener.On(u"insert into Log values (0)", TTdsAnswer{{refused}, {}, {}, false});
  TksDataset dataset(nullptr);
  SetItems(dataset);
  dataset.Open();

  Database.StartTransact();
  Database.ExecSQL(u"insert into Log values (1)");
  EXPECT_THROW(Database.ExecSQL(u"insert into Log values (0)"), EDatabaseError);
  Database.ExecSQL(u"insert into Log values (2)");  // the server keeps it open
  dataset.Edit();
  dataset.FieldByName(u"anValue")->SetAsInteger(2);
  const std::string deadlock = ExceptionMessage([&] { dataset.Post(); });
  EXPECT_NE(deadlock.find("chosen as the deadlock victim"), std::string::npos) << deadlock;
  dataset.Cancel();
  std::vector<String> seen;
  for (const TTdsCall& call : Listener.TakeCalls())
    if (call.Kind == u"transaction" || call.Sql.starts_with(u"insert") || call.Sql.starts_with(u"update") ||
        call.Sql.find(u"@@TRANCOUNT") != String::npos)
      seen.push_back(call.Sql.starts_with(u"update") ? call.Sql.substr(0, 14) : call.Sql);
  // A deadlock's victim has lost its transaction: the server is not asked.
  EXPECT_EQ(seen, (std::vector<String>{u"BEGIN", u"insert into Log values (1)", u"insert into Log values (0)",
                                       u"SELECT @@TRANCOUNT", u"insert into Log values (2)", u"update [Items]"}));

  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_TRUE(Database.InTransaction());
    for (const std::function<void()>& use : std::vector<std::function<void()>>{
             [&] { Database.ExecSQL(u"insert into Log values (3)"); }, [&] { Database.StartTransact(); },
             [&] {
               dataset.Edit();
               dataset.FieldByName(u"anValue")->SetAsInteger(3);
               TScopeExit cancel([&] { dataset.Cancel(); });
               dataset.Post();
             }}) {
      const std::string message = ExceptionMessage(use);
      EXPECT_TRUE(message.starts_with("The server ended the transaction after an error")) << message;
    }
  }
  const std::string commit = ExceptionMessage([&] { Database.Commit(); });
  EXPECT_TRUE(commit.starts_with("The server ended the transaction after an error")) << commit;
  EXPECT_FALSE(Database.InTransaction());
  for (const TTdsCall& call : Listener.TakeCalls()) {
    EXPECT_FALSE(call.Sql.starts_with(u"insert") || call.Sql.starts_with(u"update")) << StringToUtf8(call.Sql);
    EXPECT_NE(call.Sql, u"COMMIT");
  }

  // The same deadlock ended by RollBack, and the session goes on.
  Database.StartTransact();
  dataset.Edit();
  dataset.FieldByName(u"anValue")->SetAsInteger(4);
  EXPECT_THROW(dataset.Post(), EDatabaseError);
  dataset.Cancel();
  EXPECT_TRUE(Database.InTransaction());
  EXPECT_NO_THROW(Database.RollBack());
  EXPECT_FALSE(Database.InTransaction());
  Listener.TakeCalls();
  Database.ExecSQL(u"insert into Log values (5)");
  std::vector<TTdsCall> calls = Listener.TakeCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().Sql, u"insert into Log values (5)");
}

// After an error inside the host's transaction the server is asked whether
// it still holds the transaction. When the question itself fails (the
// server answers it with an error) or outlasts its timeout, the
// transaction is taken as ended: the host's next statement and its commit
// raise, and none of them reaches the server in autocommit. After RollBack
// the connection serves transactions as before.
TEST_F(FreeTdsComponents, ATransactionWhoseStateTheServerDoesNotTellIsTakenAsEnded) {
  Listener.On(u"insert into Log", Changed(1));
  TTdsResult refused;
  refused.Error = TTdsMessage{2627, 1, 14, u"Violation of PRIMARY KEY constraint 'PK_Log'.", String(), 1};
  Listener.On(u"insert into Log values (0)", TTdsAnswer{{refused}, {}, {}, false});
  Listener.On(u"insert into Log values (9)", DeadlockVictim());
  struct Case {
    const char* Name;
    bool TimesOut;  // the question outlasts its timeout, else it fails
    bool Deadlock;  // the statement's error is a deadlock's (1205), else a duplicate key
  };
  for (const Case& c : {Case{"the question fails", false, false}, Case{"the question times out", true, false},
                        Case{"a deadlock's victim", false, true}}) {
    SCOPED_TRACE(c.Name);
    if (c.TimesOut) {
      Database.Connection()->Odbc().SetQueryTimeout(1);
      Listener.On(u"SELECT @@TRANCOUNT", [](const TTdsCall&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        return Rows({IntColumn(String(), 4)}, {{TdsInt(1, 4)}});
      });
    } else {
      TTdsResult failed;
      failed.Error = TTdsMessage{701, 1, 19, u"There is insufficient system memory to run this query.", String(), 1};
      Listener.On(u"SELECT @@TRANCOUNT", TTdsAnswer{{failed}, {}, {}, false});
    }
    const String failing = c.Deadlock ? u"insert into Log values (9)" : u"insert into Log values (0)";
    Database.StartTransact();
    Database.ExecSQL(u"insert into Log values (1)");
    EXPECT_THROW(Database.ExecSQL(failing), EDatabaseError);
    EXPECT_TRUE(Database.InTransaction());
    // FreeTDS gives a session up when a statement outlasts its timeout and
    // the server does not take the cancel: the transaction is lost with it.
    const std::string ended = c.TimesOut ? "The connection to the server was lost during the transaction"
                                         : "The server ended the transaction after an error";
    const std::string next = ExceptionMessage([&] { Database.ExecSQL(u"insert into Log values (2)"); });
    EXPECT_TRUE(next.starts_with(ended)) << next;
    const std::string commit = ExceptionMessage([&] { Database.Commit(); });
    EXPECT_TRUE(commit.starts_with(ended)) << commit;
    EXPECT_FALSE(Database.InTransaction());
    Database.Connection()->Odbc().SetQueryTimeout(0);
    Database.StartTransact();
    Database.ExecSQL(u"insert into Log values (3)");
    Database.Commit();
    std::vector<String> seen;
    for (const TTdsCall& call : Listener.TakeCalls())
      if (call.Kind == u"transaction" || call.Sql.starts_with(u"insert") || call.Sql.find(u"@@TRANCOUNT") != String::npos)
        seen.push_back(call.Sql);
    // The driver may begin a transaction as one ends and roll that empty
    // one back as autocommit comes on again: only the work is compared.
    std::erase_if(seen, [](const String& call) { return call == u"ROLLBACK"; });
    std::vector<String> expected{u"BEGIN", u"insert into Log values (1)", failing};
    // A deadlock's victim is known to have lost its transaction.
    if (!c.Deadlock) expected.push_back(u"SELECT @@TRANCOUNT");
    expected.insert(expected.end(), {u"BEGIN", u"insert into Log values (3)", u"COMMIT"});
    EXPECT_EQ(seen, expected);
  }
}

// Over FreeTDS every text parameter goes as nvarchar, and the server
// converts it to a varchar parameter's code page, the database's default
// one, putting substitutes for what that lacks: such a text is refused
// naming the parameter, the code page asked of the server once.
TEST_F(FreeTdsComponents, AProceduresVarcharTextItsCodePageLacksIsRefusedNamingTheParameter) {
  Listener.On(u"sp_sproc_columns", TTdsAnswer{{ProcedureCatalogue(u"Note", {{u"@RETURN_VALUE", 5, 4, u"int", 10, 0},
                                                                            {u"@Title", 1, 12, u"varchar", 40, 0},
                                                                            {u"@Wide", 1, -9, u"nvarchar", 40, 0}})},
                                              {}, {}, false});
  Listener.On(u"databasepropertyex", Rows({IntColumn(String(), 4)}, {{TdsInt(1252, 4)}}));
  Listener.On(u"dbo.Note", TTdsAnswer{});
  std::unique_ptr<TksStoredProc> procedure(CreateStoredProc(Database, nullptr));
  procedure->SetStoredProcName(u"dbo.Note");
  procedure->PrepareSQL();
  struct Case {
    const char16_t* Title;
    const char16_t* Wide;
    const char* Refusal;  // empty: the call is made
  };
  const Case cases[] = {
      {u"Caf\u00E9 \u20AC", u"\u010Caj", ""},  // in code page 1252; a wide text takes any
      {u"\u010Caj", u"tea", "Parameter 'Title' cannot hold the character '\xC4\x8C' (U+010C): its text is 8-bit, "
                            "in code page 1252"},
      {u"plain", u"tea", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Title));
    procedure->ParamByName(u"Title").SetAsString(c.Title);
    procedure->ParamByName(u"Wide").SetAsString(c.Wide);
    const std::string message = ExceptionMessage([&] { procedure->ExecProc(); });
    std::vector<TTdsCall> calls = Listener.TakeCalls();
    std::erase_if(calls, [](const TTdsCall& call) { return call.Sql != u"dbo.Note"; });
    if (*c.Refusal == 0) {
      EXPECT_EQ(message, "no error");
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(ParamValues(calls[0]), String(c.Title) + u"|" + c.Wide);
    } else {
      EXPECT_NE(message.find(c.Refusal), std::string::npos) << message;
      EXPECT_TRUE(calls.empty());
    }
  }
  int asked = 0;
  for (const TTdsCall& call : Listener.Calls()) asked += call.Sql.find(u"databasepropertyex") != String::npos;
  EXPECT_EQ(asked, 1);
}

// A code-page question the server answers with NULL (a collation it cannot
// name) is refused in plain words, and the call is not made.
TEST_F(FreeTdsComponents, AProceduresCodePageTheServerDoesNotTellIsRefusedInPlainWords) {
  Listener.On(u"sp_sproc_columns", TTdsAnswer{{ProcedureCatalogue(u"Note", {{u"@RETURN_VALUE", 5, 4, u"int", 10, 0},
                                                                            {u"@Title", 1, 12, u"varchar", 40, 0}})},
                                              {}, {}, false});
  Listener.On(u"databasepropertyex", Rows({IntColumn(String(), 4)}, {{TdsNull}}));
  Listener.On(u"dbo.Note", TTdsAnswer{});
  std::unique_ptr<TksStoredProc> procedure(CreateStoredProc(Database, nullptr));
  procedure->SetStoredProcName(u"dbo.Note");
  procedure->PrepareSQL();
  procedure->ParamByName(u"Title").SetAsString(u"Caf\u00E9");
  EXPECT_EQ(ExceptionMessage([&] { procedure->ExecProc(); }),
            "The server did not tell the code page of the database's collation, so an 8-bit text cannot be checked "
            "against it");
  for (const TTdsCall& call : Listener.TakeCalls()) EXPECT_NE(call.Sql, u"dbo.Note");
}

// The server goes down while it runs a post's insert: the post reports the
// lost connection (not the failed connect of a cleanup step after it),
// AfterPostEx hears the failure, and the row stays to be posted again.
TEST_F(FreeTdsComponents, AnInsertTheServerDiesInReportsTheLostConnection) {
  Listener.On(u"FROM Items", Rows({TextColumn(u"acKey", TTdsKind::NVarChar, 40)}, {{TdsUcs2(u"k1")}}));
  Listener.On(u"insert into [Items]", [&](const TTdsCall&) {
    Listener.StopListening();
    TTdsAnswer drop;
    drop.Drop = true;
    return drop;
  });
  TksDataset dataset(nullptr);
  std::vector<bool> heard;
  SetItemsHeard(dataset, heard);
  dataset.Open();
  dataset.Append();
  dataset.FieldByName(u"acKey")->SetAsString(u"k2");
  try {
    dataset.Post();
    FAIL() << "the killed insert was taken for posted";
  } catch (const EOdbcConnectionLost&) {
  }
  EXPECT_EQ(heard, std::vector<bool>{true});
  EXPECT_EQ(dataset.State(), dsInsert);
  Listener.Stop();
  Listener.Start();
  Listener.On(u"insert into [Items]", Changed(1));
  dataset.Post();
  EXPECT_EQ(dataset.RecordCount(), 2);
}

}  // namespace freetds_components_test
