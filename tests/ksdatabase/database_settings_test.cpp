// The database component's settings for the host (specific options, the
// flags they mirror, multiple active result sets, fetch settings), the SQL
// wait cursor, the trace, the process's lists and the design-time default
// database. None of these needs a server.
#include <gtest/gtest.h>

#include "platform/rtl/Locale.h"

#include <fstream>
#include <thread>

#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksDatabaseLists.h"
#include "component/ksdatabase/ksSQLWaitCursor.h"
#include "component/ksdatabase/ksSaveTransLogThread.h"
#include "component/ksdatabase/ksScript.h"
#include "component/ksdatabase/ksStoredProc.h"
#include "runtime/ksGuiHooks.h"
#include "runtime/ksLog.h"
#include "tests/support/temp_folder.h"

namespace {

std::vector<String> Lines(const TStringList& list) {
  std::vector<String> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

TEST(DatabaseSettings, SpecificOptionsAndTheFlagsTheyMirror) {
  TksDatabase database(nullptr);
  EXPECT_EQ(Lines(database.SpecificOptions()), (std::vector<String>{u"AutoCommit=TRUE", u"UseUnicode=FALSE",
                                                                    u"Direct=TRUE"}));
  database.SetCharSet(u"UTF8");
  EXPECT_EQ(database.SpecificOptions().Values(u"Charset"), u"UTF8");
  database.SetUseUnicode(true);
  EXPECT_EQ(database.SpecificOptions().Values(u"UseUnicode"), u"TRUE");

  // A line changed in the list sets its flag: only "True" in any letter
  // case is true.
  const std::pair<const char16_t*, bool> autoCommit[] = {
      {u"tRuE", true}, {u"FALSE", false}, {u"yes", false}, {u"1", false}, {u"True", true}};
  for (auto [value, expected] : autoCommit) {
    database.SetSpecificOption(u"autocommit", value);
    EXPECT_EQ(database.AutoCommit(), expected) << StringToUtf8(value);
  }
  TStringList options;
  options.SetText(u"SCHEMA=dbo\r\ncharset=WIN1250\r\nUseUnicode=false\r\nOther=x");
  database.SetSpecificOptions(options);
  EXPECT_EQ(database.Schema(), u"dbo");
  EXPECT_EQ(database.CharSet(), u"WIN1250");
  EXPECT_FALSE(database.UseUnicode());
  // The schema's setter keeps its line as it is.
  database.SetSchema(u"sales");
  EXPECT_EQ(database.SpecificOptions().Values(u"Schema"), u"dbo");

  UseORAClient = true;
  TksDatabase oracle(nullptr);
  UseORAClient = false;
  EXPECT_EQ(oracle.SpecificOptions().Values(u"Direct"), u"FALSE");
}

// What a database tells its host without a server: the user's locale id
// (Slovene is 1060), SQL Server only, the defaults of a new one and the
// properties it keeps for the host.
TEST(DatabaseSettings, LocaleIdKindAndKeptProperties) {
  const std::string locale = UserLocale();
  SetUserLocale("sl_SI");
  EXPECT_EQ(UserDefaultLCID(), 1060);
  TksDatabase database(nullptr);
  EXPECT_EQ(database.LCID(), 1060);
  SetUserLocale("en_US");
  EXPECT_EQ(UserDefaultLCID(), 1033);
  SetUserLocale(locale);
  EXPECT_FALSE(TksDatabase::IsOracle());
  EXPECT_FALSE(TksDatabase::IsSQLServer2005());
  EXPECT_EQ(database.AllowFetchAllFalse(), DEFDB_ALLOW_FETCHALLFALSE);
  EXPECT_EQ(database.MultipleActiveResultSets(), DEFDB_MARS);
  EXPECT_EQ(EnumMainThread, 1);
  EXPECT_EQ(database.IntConnectionMS(), database.Connection());
  database.Port = 1433;
  database.ProviderName = u"SQLOLEDB";
  database.ProfilerGroupOffset = 100;
  database.Debug = true;
  EXPECT_EQ(database.Port + database.ProfilerGroupOffset, 1533);
}

TEST(DatabaseSettings, MultipleActiveResultSetsFollowTheCallingThreadsConnection) {
  TksDatabase database(nullptr);
  database.SetMultipleActiveResultSets(true);  // no connection yet
  EXPECT_TRUE(database.MultipleActiveResultSets());
  TksMSConnection* mine = database.Pool().AcquireConnection();  // takes the setting
  EXPECT_TRUE(mine->Options.MultipleActiveResultSets);
  mine->Options.MultipleActiveResultSets = false;
  EXPECT_FALSE(database.MultipleActiveResultSets());  // the connection's own
  std::thread([&] { EXPECT_TRUE(database.MultipleActiveResultSets()); }).join();  // a thread without one
  database.SetMultipleActiveResultSets(true);
  EXPECT_TRUE(mine->Options.MultipleActiveResultSets);

  EXPECT_EQ(database.ModifyFetchAll, faDontModify);
  database.SetAllowFetchAllFalse(true);
  EXPECT_EQ(database.ModifyFetchAll, faDontModify);
  database.SetAllowFetchAllFalse(false);
  EXPECT_EQ(database.ModifyFetchAll, faTrue);
}

class SqlWaitCursorTest : public testing::Test {
 protected:
  void SetUp() override {
    GuiHooks().ScreenCursor = [this] { return Screen; };
    GuiHooks().SetScreenCursor = [this](int cursor) {
      Screen = cursor;
      Set.push_back(cursor);
    };
  }
  void TearDown() override {
    GuiHooks().ScreenCursor = nullptr;
    GuiHooks().SetScreenCursor = nullptr;
  }
  int Screen = crDefault;
  std::vector<int> Set;
};

TEST_F(SqlWaitCursorTest, NestedCallsChangeTheCursorOnceAndOnlyADefaultCursorIsRestored) {
  struct Case {
    int before;
    std::vector<int> set;
  };
  const Case cases[] = {{crDefault, {crSQLWait, crDefault}}, {crHourGlass, {}}, {-21, {crSQLWait}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    Screen = c.before;
    Set.clear();
    SQLWaitCursor();
    SQLWaitCursor();
    SQLRestoreCursor();
    EXPECT_EQ(SQLWaitCursorLevel(), 1);
    SQLRestoreCursor();
    EXPECT_EQ(SQLWaitCursorLevel(), 0);
    EXPECT_EQ(Set, c.set);
  }
  // A stray restore never takes the level below zero.
  SQLRestoreCursor();
  EXPECT_EQ(SQLWaitCursorLevel(), 0);
  // Other threads leave the screen alone.
  Set.clear();
  std::thread([] {
    const TSQLWaitCursorScope scope(true);
    EXPECT_EQ(SQLWaitCursorLevel(), 0);
  }).join();
  EXPECT_TRUE(Set.empty());
  {
    const TSQLWaitCursorScope off(false);
    EXPECT_EQ(SQLWaitCursorLevel(), 0);
  }
}

TEST(DatabaseLists, ProceduresScriptsAndDatabasesAreListedWhileTheyLive) {
  auto database = std::make_unique<TksDatabase>(nullptr);
  auto listed = [](const auto& list, const void* item) {
    const auto items = list.Items();
    return std::find(items.begin(), items.end(), item) != items.end();
  };
  EXPECT_TRUE(listed(dbaseList, database.get()));
  {
    TksStoredProc procedure(nullptr);
    TksScript script(nullptr);
    EXPECT_TRUE(listed(spList, &procedure));
    EXPECT_TRUE(listed(scriptList, &script));
    EXPECT_FALSE(listed(spList, &script));
  }
  EXPECT_TRUE(spList.Items().empty());
  EXPECT_TRUE(scriptList.Items().empty());
  const TksDatabase* gone = database.get();
  database.reset();
  EXPECT_FALSE(listed(dbaseList, gone));
}

TEST(DesignDatabase, IsMadeFromItsSettingsFileOnceAndFreedOnlyWhenItMadeIt) {
  TempFolder folder;
  InicializeDesignDatabase(folder.File("missing.ini"));
  EXPECT_EQ(DefDatabase, nullptr);
  std::ofstream(folder.PathOf("defdatabase.ini")) << "[DATABASE]\nSERVER=srv\nDATABASE=qz\nUSERNAME=me\n"
                                                     "CONNECTION_TYPE=2\n";
  InicializeDesignDatabase(folder.File("defdatabase.ini"));
  ASSERT_NE(DefDatabase, nullptr);
  TksDatabase* made = DefDatabase;
  EXPECT_EQ(made->Server, u"srv");
  EXPECT_EQ(made->DatabaseName, u"qz");
  EXPECT_EQ(made->ConnectionType(), ctOra);
  InicializeDesignDatabase(folder.File("defdatabase.ini"));
  EXPECT_EQ(DefDatabase, made);  // one default database
  FreeDesignDatabase();
  EXPECT_EQ(DefDatabase, nullptr);

  TksDatabase hosts(nullptr);
  DefDatabase = &hosts;
  FreeDesignDatabase();  // not the design database: the host's to free
  EXPECT_EQ(DefDatabase, &hosts);
  DefDatabase = nullptr;
}

TEST(TransLogThread, HandsTheTextToTheDefaultDatabaseOnAThreadOfItsOwn) {
  TksDatabase database(nullptr);
  std::vector<String> heard;
  std::thread::id caller = std::this_thread::get_id(), ran;
  database.OnSaveTransToLog = [&](TComponent* sender, const String& text) {
    EXPECT_EQ(sender, &database);
    heard.push_back(text);
    ran = std::this_thread::get_id();
  };
  TSaveTransLogThread::ExecuteThreaded(u"no default database");
  TSaveTransLogThread::WaitForAll();
  DefDatabase = &database;
  TSaveTransLogThread::ExecuteThreaded(u" \t ");  // blank: no thread
  TSaveTransLogThread::ExecuteThreaded(u"kept");
  TSaveTransLogThread::WaitForAll();
  DefDatabase = nullptr;
  EXPECT_EQ(heard, (std::vector<String>{u"kept"}));
  EXPECT_NE(ran, caller);
}

TEST(Trace, StatementsAndProceduresAreWrittenToTheLogWhenTracing) {
  QZN_LOGNAME = "/tmp/folvane-trace-test.log";
  lSQLtrace = true;
  _trace = true;
  TksDatabase database(nullptr);
  database.SetConnectionType(ctOra);  // runs nothing: only the script's trace remains
  TksScript script(nullptr);
  script.SetDatabase(&database);
  script.SetSQL(u"SELECT 1");
  try {
    script.Execute();
  } catch (const Exception&) {
    // no connection: the statement fails after its trace
  }
  _trace = false;
  lSQLtrace = false;
  TksLog* log = LogGetActive();
  ASSERT_NE(log, nullptr);
  ASSERT_FALSE(log->Buffer().empty());
  EXPECT_NE(log->Buffer()[0].find(u"BeforeExecute"), String::npos) << StringToUtf8(log->Buffer()[0]);
  EXPECT_NE(log->Buffer()[0].find(u"SQL --> SELECT 1"), String::npos);
  QZN_LOGNAME.clear();
  ksLogInitialize();
}

// A procedure reads in blocks only where its database allows several active
// result sets on a connection; without a database it reads all rows.
TEST(StoredProcSettings, FetchAllFollowsMultipleActiveResultSets) {
  TksStoredProc alone(nullptr);
  alone.SetFetchAll(false);
  EXPECT_TRUE(alone.FetchAll());
  TksDatabase database(nullptr);
  alone.SetDatabase(&database);
  alone.SetFetchAll(false);
  EXPECT_TRUE(alone.FetchAll());
  database.SetMultipleActiveResultSets(true);
  alone.SetFetchAll(false);
  EXPECT_FALSE(alone.FetchAll());
  EXPECT_TRUE(alone.IsEmpty());
  EXPECT_EQ(alone.FieldCount(), 0);
  alone.SetORANonBlocking(true);  // one value behind all three
  EXPECT_TRUE(alone.ORAAutoCommit() && alone.ORALocalUpdate());
}

// Scripts have a query only when made for a SQL Server connection: by the
// default connection type, or by their database's when it makes them.
TEST(ScriptConnectionType, AScriptForAnotherServerHasNoQueryAndOnlyLogs) {
  TksDatabase database(nullptr);
  std::vector<String> heard;
  database.LogProcedure = [&](TComponent*, const String& operation, const String& text, Word, Word) {
    heard.push_back(operation + u"|" + text);
  };
  _dct = ctOra;
  TksScript plain(nullptr);
  std::unique_ptr<TksScript> made(CreateScript(database, nullptr));  // the database's ctSqlSrv
  _dct = ctSqlSrv;
  EXPECT_FALSE(plain.HasQuery());
  EXPECT_TRUE(made->HasQuery());
  plain.SetSQL(u"DELETE FROM t");
  EXPECT_EQ(plain.SQL(), u"");
  EXPECT_EQ(plain.RowsAffected(), -1);
  plain.SetDatabase(&database);
  plain.Execute();
  EXPECT_EQ(heard, (std::vector<String>{u"Before Execute|", u"After Execute|Records: 0"}));

  database.SetConnectionType(ctOra);
  std::unique_ptr<TksScript> other(CreateScript(database, nullptr));
  EXPECT_FALSE(other->HasQuery());
  TksScript later(nullptr);  // the database's type was for its own script only
  EXPECT_TRUE(later.HasQuery());
}

}  // namespace
