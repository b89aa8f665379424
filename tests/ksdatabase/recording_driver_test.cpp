// The database component against a driver that records what it is asked:
// the exact statements, bound values, attributes and transaction ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "component/ksdatabase/dbFunctions.h"
#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksDataset.h"
#include "component/ksdatabase/ksSQLWaitCursor.h"
#include "component/ksdatabase/ksScript.h"
#include "component/ksdatabase/ksStoredProc.h"
#include "platform/rtl/Bcd.h"
#include "platform/sql/MSConnection.h"
#include "runtime/ksGuiHooks.h"
#include "runtime/ksLog.h"
#include "tests/support/exception_message.h"
#include "tests/support/temp_folder.h"
#include "tests/support/build_path.h"

namespace {

class RecordingDriverTest : public testing::Test {
 protected:
  void SetUp() override {
    SetMSSqlRewrite(nullptr);
    std::ofstream(Folder.PathOf("script")) << "count(*) from t where id = 1\t1\n"
                                              "count(*) from missing\t0\n"
                                              "!from broken\tInvalid object name 'broken'.\n"
                                              "SELECT name\tone\n"
                                              "@@SPID\t55\n"
                                              "ORIGINAL_LOGIN()\t12\n"
                                              "#add_tax\t@RETURN_VALUE,5,4,10,0;@amount,1,3,19,4;@rate,1,4,10,0;"
                                              "@total,4,3,19,4\n"
                                              "#fruit\t@first,1,4,10,0\n"
                                              "=call fruit\tid,name|1,apple|2,Banana|3,cherry|12,apricot\n"
                                              "=FROM people\tid,name:varchar,note:text|1,Anna,short\n"
                                              "serverproperty('ProductVersion')\t8\n";
    Database.ConnectString = u"DRIVER=" + Utf8ToString(BesideTestExecutable(RECORDING_ODBC)) + u";LOG=" + Folder.File("log") +
                             u";SCRIPT=" + Folder.File("script");
  }
  void TearDown() override { DefDatabase = nullptr; }

  // What the driver was asked, without the connection line.
  std::vector<std::string> Asked() {
    std::vector<std::string> lines;
    std::ifstream log(Folder.PathOf("log"));
    for (std::string line; std::getline(log, line);)
      if (line.rfind("connect ", 0) != 0) lines.push_back(line);
    return lines;
  }

  TempFolder Folder;
  TksDatabase Database{nullptr};
};

TEST_F(RecordingDriverTest, StatementsValuesAndTransactionEndsReachTheDriverExactly) {
  Database.Connect();
  EXPECT_EQ(Database.GetStringValue(u"SELECT name FROM t", u"-"), u"one");
  Database.StartTransact();
  Database.ExecSQL(u"UPDATE t SET name = :name WHERE id = :id", {Variant(String(u"o'ne")), Variant(7)});
  Database.Commit();
  Database.StartTransact();
  Database.RollBack();
  DefDatabase = &Database;
  EXPECT_TRUE(TdbFunctions::IsRecordExists(u"t", u"id = 1"));
  EXPECT_FALSE(TdbFunctions::IsRecordExists(u"missing", u""));
  EXPECT_FALSE(TdbFunctions::IsRecordExists(u"broken", u""));
  const std::vector<std::string> expected = {
      "attr 108=1",  // read uncommitted
      "exec SET LOCK_TIMEOUT 2000",
      "prepare select @@SPID",
      "execute ",
      "prepare if object_id('[dbo].[tVN_SetSubjContact]') is not null   SELECT TOP(1) qz_user.[anUserId] FROM "
      "[dbo].[tVN_SetSubjContact] qz_user WHERE qz_user.[acUserId] = ORIGINAL_LOGIN() else   SELECT 0",
      "execute ",
      "prepare SELECT name FROM t",
      "execute ",
      "attr 102=0",  // autocommit off
      "prepare UPDATE t SET name = ? WHERE id = ?",
      "execute o'ne|7",
      "commit",
      "attr 102=1",
      "attr 102=0",
      "rollback",
      "attr 102=1",
      "prepare  select   case when (select count(*) from t where id = 1 ) > 0 then 1 else 0 end ",
      "execute ",
      "prepare  select   case when (select count(*) from missing ) > 0 then 1 else 0 end ",
      "execute ",
      "prepare  select   case when (select count(*) from broken ) > 0 then 1 else 0 end ",
      "execute "};
  EXPECT_EQ(Asked(), expected);
  EXPECT_EQ(Database.ConnectionSPID(), 55);
  EXPECT_EQ(Database.anUserID(), 12);
}

// A worker thread gets a connection of its own; left in a transaction when
// the thread ends, it is rolled back before any other thread may take it.
TEST_F(RecordingDriverTest, AWorkerLeftInATransactionIsRolledBackWhenItsThreadEnds) {
  Database.Connect();
  const size_t before = Asked().size();
  std::thread([&] {
    TMSConnection* mine = Database.Connection();
    mine->Connect();
    mine->StartTransaction();
    mine->ExecSQL(u"DELETE FROM t");
  }).join();
  std::vector<std::string> worker = Asked();
  worker.erase(worker.begin(), worker.begin() + static_cast<std::ptrdiff_t>(before));
  EXPECT_EQ(worker, (std::vector<std::string>{"attr 108=1", "exec SET LOCK_TIMEOUT 2000", "attr 102=0",
                                              "exec DELETE FROM t", "rollback", "attr 102=1"}));
}

// A procedure's parameters come from the catalogue; the call is the escape
// with the return value first, its values bound in order.
TEST_F(RecordingDriverTest, AProcedureIsCalledWithTheReturnValueFirst) {
  Database.Connect();
  const size_t before = Asked().size();
  std::unique_ptr<TksStoredProc> proc(CreateStoredProc(Database, nullptr));
  proc->SetStoredProcName(u"add_tax");
  proc->PrepareSQL();
  ASSERT_EQ(proc->Params().Count(), 4);
  proc->ParamByName(u"amount").SetAsBCD(StrToBcd(u"12.5"));
  proc->ParamByName(u"rate").SetAsInteger(20);
  proc->ExecProc();
  std::vector<std::string> asked = Asked();
  asked.erase(asked.begin(), asked.begin() + static_cast<std::ptrdiff_t>(before));
  EXPECT_EQ(asked, (std::vector<std::string>{"procedure columns add_tax", "prepare {? = call add_tax(?, ?, ?)}",
                                             "execute <out>|12.5|20|<out>"}));
  EXPECT_TRUE(proc->ParamByName(u"total").Value().IsNull());  // the driver's output
}

// A server's 8-bit text columns are 8-bit fields: a character their code
// page (1250 here) lacks raises naming the field and the character, whether
// typed or set as a value, and the field keeps its text; what the code page
// holds reaches the server as typed, never as '?'.
TEST_F(RecordingDriverTest, ACharacterAnEightBitColumnCannotHoldRaisesNamingTheField) {
  Database.Connect();
  TksDataset dataset(nullptr);
  dataset.SetDatabase(&Database);
  dataset.SetSQL(u"SELECT id, name, note FROM people");
  dataset.ViewUpdate().SetTableForUpdate(u"people");
  dataset.ViewUpdate().SetPrimaryFields(u"id");
  dataset.Open();
  TField* name = dataset.FieldByName(u"name");
  TField* note = dataset.FieldByName(u"note");
  ASSERT_EQ(name->DataType(), ftString);
  ASSERT_EQ(note->DataType(), ftMemo);
  dataset.Edit();
  name->SetAsString(u"\u010Ce\u0161tina");
  note->SetAsString(u"\u017Eaba?");
  struct Case {
    const char16_t* Text;
    const char* Shown;
  };
  for (const Case& c : {Case{u"Kitajsko \u4E2D\u6587", "'\xE4\xB8\xAD' (U+4E2D)"},
                        Case{u"\U0001F600!", "'\xF0\x9F\x98\x80' (U+1F600)"}, Case{u"\u03A9", "'\xCE\xA9' (U+03A9)"}}) {
    for (TField* field : {name, note}) {
      SCOPED_TRACE(StringToUtf8(field->FieldName()));
      const std::string expected = "Field '" + StringToUtf8(field->FieldName()) + "' cannot hold the character " +
                                   c.Shown + ": its text is 8-bit, in code page 1250";
      EXPECT_EQ(ExceptionMessage([&] { field->SetText(c.Text); }), expected);
      EXPECT_EQ(ExceptionMessage([&] { field->SetAsVariant(Variant(String(c.Text))); }), expected);
    }
  }
  EXPECT_EQ(name->AsString(), u"\u010Ce\u0161tina");
  EXPECT_EQ(note->AsString(), u"\u017Eaba?");
  dataset.Post();
  EXPECT_EQ(Asked().back(), "execute \xC4\x8C" "e\xC5\xA1tina|\xC5\xBE" "aba?|1");
}

// A procedure's rows are shown through the table engine's filter language,
// the filter applied at once on an open procedure and to each later open.
TEST_F(RecordingDriverTest, AProceduresRowsAreFilteredByAnExpression) {
  Database.Connect();
  std::unique_ptr<TksStoredProc> proc(CreateStoredProc(Database, nullptr));
  proc->SetStoredProcName(u"fruit");
  auto ids = [&] {
    std::vector<Integer> seen;
    for (proc->First(); !proc->Eof(); proc->Next()) seen.push_back(proc->FieldByName(u"id")->AsInteger());
    return seen;
  };
  struct Case {
    const char16_t* Filter;
    TFilterOptions Options;
    std::vector<Integer> Ids;
  } cases[] = {
      {u"", 0, {1, 2, 3, 12}},
      {u"id > 2", 0, {3, 12}},
      {u"name LIKE 'a%'", 0, {1, 12}},
      {u"name = 'banana'", 0, {}},
      {u"name = 'banana'", foCaseInsensitive, {2}},
      {u"id = 1 OR name = 'cherry'", 0, {1, 3}},
      {u"NOT (id < 3) AND name <> 'cherry'", 0, {12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Filter));
    proc->SetFilter(c.Filter);
    proc->SetFilterOptions(c.Options);
    proc->SetFiltered(true);
    proc->Open();
    EXPECT_EQ(proc->IsEmpty(), c.Ids.empty());
    EXPECT_EQ(ids(), c.Ids);
    EXPECT_EQ(proc->RecordCount(), static_cast<Integer>(c.Ids.size()));
    proc->Last();
    if (!c.Ids.empty()) {
      EXPECT_EQ(proc->FieldByName(u"id")->AsInteger(), c.Ids.back());
    }
  }
  // On an open procedure: Filtered off shows every row again, a faulty
  // text raises and leaves the filter as it was.
  proc->SetFilter(u"id > 2");
  proc->SetFilterOptions(0);
  EXPECT_EQ(ids(), (std::vector<Integer>{3, 12}));
  EXPECT_THROW(proc->SetFilter(u"id >"), Exception);
  EXPECT_EQ(proc->Filter(), u"id > 2");
  EXPECT_EQ(ids(), (std::vector<Integer>{3, 12}));
  proc->SetFiltered(false);
  EXPECT_EQ(ids(), (std::vector<Integer>{1, 2, 3, 12}));
  EXPECT_TRUE(proc->Fetched());
}

// What the procedure tells of itself: its fields, its rows as a dataset,
// and parameters read from the catalogue once until UnPrepare.
TEST_F(RecordingDriverTest, AProcedureDescribesItselfAndIsPreparedOnce) {
  Database.Connect();
  std::unique_ptr<TksStoredProc> proc(CreateStoredProc(Database, nullptr));
  proc->SetStoredProcName(u"fruit");
  EXPECT_FALSE(proc->Fetched());
  auto catalogueReads = [&] {
    const std::vector<std::string> asked = Asked();
    return std::count(asked.begin(), asked.end(), "procedure columns fruit");
  };
  proc->Prepare();
  proc->Prepare();
  proc->Open();
  EXPECT_EQ(catalogueReads(), 1);
  proc->UnPrepare();
  proc->Close();
  proc->Open();
  EXPECT_EQ(catalogueReads(), 2);
  ASSERT_NE(proc->GetFieldDesc(proc->FindField(u"NAME")), nullptr);
  EXPECT_EQ(proc->GetFieldDesc(proc->FindField(u"NAME"))->FName, u"name");
  EXPECT_EQ(proc->GetFieldDesc(proc->FindField(u"price")), nullptr);
  EXPECT_EQ(proc->GetResultAsDataset(u"any"), &proc->Dataset());
  proc->SetParamAsCursor(u"first");
  EXPECT_EQ(proc->ParamByName(u"first").ParamType(), ptInput);
  proc->SetORASQLLock(proc.get());
  EXPECT_EQ(proc->ORASQLLock(), nullptr);
  proc->BreakExec();  // nothing running: no effect
  proc->First();
  EXPECT_EQ(proc->FieldByName(u"name")->AsString(), u"apple");
}

// Statements, procedures and scripts show the SQL wait cursor while they
// run (not when VisualActive is off) and, when tracing, write what they
// run to the log before and after.
TEST_F(RecordingDriverTest, WorkShowsTheWaitCursorAndIsTraced) {
  std::vector<int> cursors;
  GuiHooks().SetScreenCursor = [&](int cursor) { cursors.push_back(cursor); };
  Database.Connect();
  std::unique_ptr<TksStoredProc> proc(CreateStoredProc(Database, nullptr));
  proc->SetStoredProcName(u"add_tax");
  proc->PrepareSQL();
  proc->ParamByName(u"rate").SetAsInteger(20);
  std::unique_ptr<TksScript> script(CreateScript(Database, nullptr));
  script->SetSQL(u"DELETE FROM t");
  QZN_LOGNAME = "/tmp/folvane-trace-test.log";
  lSQLtrace = true;
  _trace = true;
  cursors.clear();
  Database.ExecSQL(u"UPDATE t SET id = 2");
  proc->ExecProc();
  script->Execute();
  _trace = false;
  lSQLtrace = false;
  const std::vector<String> log = LogGetActive()->Buffer();
  QZN_LOGNAME.clear();
  ksLogInitialize();
  EXPECT_EQ(cursors, (std::vector<int>{crSQLWait, crDefault, crSQLWait, crDefault, crSQLWait, crDefault}));
  const std::pair<const char16_t*, const char16_t*> traced[] = {
      {u"BeforeExecSQL", u"SQL --> UPDATE t SET id = 2"},
      {u"AfterExecSQL", u"SQL --> UPDATE t SET id = 2"},
      {u"BeforeExecProc", u"Sp. name --> add_tax\r\nParameters -->@RESULT := \r\n@amount := \r\n@rate := 20"},
      {u"AfterExecProc", u"Sp. name --> add_tax"},
      {u"BeforeExecute", u"SQL --> DELETE FROM t"},
      {u"AfterExecute", u"SQL --> DELETE FROM t"}};
  ASSERT_EQ(log.size(), std::size(traced));
  for (size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(StringToUtf8(log[i]));
    EXPECT_NE(log[i].find(traced[i].first), String::npos);
    EXPECT_NE(log[i].find(traced[i].second), String::npos);
  }
  cursors.clear();
  Database.VisualActive = proc->VisualActive = script->VisualActive = false;
  Database.ExecSQL(u"UPDATE t SET id = 3");
  proc->ExecProc();
  script->Execute();
  EXPECT_TRUE(cursors.empty());
  GuiHooks().SetScreenCursor = nullptr;
}

}  // namespace
