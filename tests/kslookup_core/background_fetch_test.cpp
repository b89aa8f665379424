// The data provider's fetch protocol on a scripted cursor over pooled
// SQLite connections: the first rows at open, 80-row pages from the fetch
// thread, the drop-down and fetch-limit messages, cancel on a new search,
// stale pages refused, errors to the error event, finding a row while rows
// still come, hibernation, and a destructor that never dead-locks.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ksLookup/core/KyCommon.h"
#include "ksLookup/core/KyDataProvider.h"
#include "platform/db/Field.h"
#include "tests/kslookup_core/lookup_sqlite.h"
#include "tests/kslookup_core/scripted_cursor.h"
#include "tests/support/exception_message.h"

namespace {

using namespace std::chrono_literals;

// What the grid and the lookup control hear.
struct TRecorder : IKyGrid, IKyLookupWindow {
  std::vector<Int64> Pages;  // rows of each DataAvailableNotification that is not the key row
  std::vector<std::string> Events;
  std::vector<Int64> Stops, DropDowns;
  void DataClearingNotification() override { Events.push_back("clear"); }
  void DataStreamingStartNotification(Int64 total, Int64 available, bool) override {
    Events.push_back("start " + std::to_string(total) + " " + std::to_string(available));
  }
  void DataFieldsAvailableNotification() override { Events.push_back("fields"); }
  void DataStreamingEndNotification(Int64 total) override { Events.push_back("end " + std::to_string(total)); }
  void DataAvailableNotification(Int64 last, Int64 rows, bool selected) override {
    if (selected)
      Events.push_back("key " + std::to_string(last));
    else
      Pages.push_back(rows);
  }
  void SyncSelectionToRecNo() override { Events.push_back("sync"); }
  void FetchStopped(Int64 fetched, Int64) override { Stops.push_back(fetched); }
  void DropDownRowsFetched(Int64 fetched, Int64) override { DropDowns.push_back(fetched); }
};

class BackgroundFetchTest : public LookupSqliteFixture {
 protected:
  void SetUp() override {
    LookupSqliteFixture::SetUp();
    if (IsSkipped()) return;
    Pool = std::make_unique<TKyConnectionPool>(ctMSSQL, InitToDatabase(), nullptr, 0, u"fetch-test");
    Provider = std::make_unique<TKyDataProvider>(nullptr, &Mailbox);
    Provider->AttachToGrid(&Recorder);
    Provider->CursorFactory = [this](TKyConnection&) {
      return std::make_unique<TScriptedCursor>(Scripts.at(std::min(NextScript++, Scripts.size() - 1)));
    };
    Provider->OnProgress = [this](Int64, Int64 current, Int64 total, bool) {
      Progress.push_back({current, total});
    };
  }
  // Answers pages until the script's reader waits at its gate.
  bool PumpUntilHolding(TCursorScript& script) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!script.Holding && std::chrono::steady_clock::now() < until) Mailbox.WaitAndPump(5);
    return script.Holding;
  }
  void TearDown() override {
    KyUnregisterLookupWindow(LookupHandle);
    Provider.reset();
    Pool.reset();
    LookupSqliteFixture::TearDown();
  }

  std::shared_ptr<TCursorScript> Script(Int64 rows) {
    auto script = std::make_shared<TCursorScript>();
    script->Rows = rows;
    Scripts.push_back(script);
    return script;
  }
  TKyDataProviderOpenParams Request(Integer returnRows, bool withLookup = true) {
    TKyDataProviderOpenParams params;
    params.ConnectionPool = Pool.get();
    params.DataSourceInfo.Name = "Partners";
    params.DataSourceInfo.SQL = u"SELECT anKey, acName FROM tPartner";
    params.DataSourceInfo.SearchFields = u"acName";
    params.DataSourceInfo.ResultField = u"anKey";
    params.ReturnRows = returnRows;
    if (withLookup) params.LookupHandle = LookupHandle;
    return params;
  }
  // Pumps the main thread's mailbox until the provider's fetch has ended.
  void PumpUntilFetched() {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (Provider->GetIsFetching() && std::chrono::steady_clock::now() < until) Mailbox.WaitAndPump(50);
    ASSERT_FALSE(Provider->GetIsFetching());
    // The end message and the thread's exit.
    while (Provider->FetchThreadCount() > 0 && std::chrono::steady_clock::now() < until) {
      Mailbox.WaitAndPump(10);
      Provider->ProcessFetchMessages();
    }
  }

  TQueueMailbox Mailbox;
  std::unique_ptr<TKyConnectionPool> Pool;
  std::unique_ptr<TKyDataProvider> Provider;
  TRecorder Recorder;
  std::shared_ptr<TRecorder> Lookup = std::make_shared<TRecorder>();
  NativeUInt LookupHandle = KyRegisterLookupWindow(Lookup);
  std::vector<std::shared_ptr<TCursorScript>> Scripts;
  size_t NextScript = 0;
  std::vector<std::pair<Int64, Int64>> Progress;
};

TEST_F(BackgroundFetchTest, TheFirstRowsComeAtOpenAndTheRestInPagesOf80) {
  struct Case {
    Integer ReturnRows;
    Int64 Rows;
    std::vector<Int64> Pages;  // as the grid hears them, the open's rows first
  };
  const Case cases[] = {
      {KyOpenFetchAllInBackground, 200, {80, 80, 40}},
      {10, 200, {10, 80, 80, 30}},
      {10, 7, {7}},  // all in at open: no thread
      {1, 81, {1, 80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ReturnRows << " of " << c.Rows);
    Recorder = TRecorder();
    Progress.clear();
    Script(c.Rows);
    Provider->Open(Request(c.ReturnRows));
    EXPECT_TRUE(Provider->GetActive());
    PumpUntilFetched();
    EXPECT_EQ(Recorder.Pages, c.Pages);
    EXPECT_EQ(Provider->GetRecordCount(), c.Rows);
    EXPECT_EQ(Recorder.Events.back(), "end " + std::to_string(c.Rows));
    EXPECT_EQ(Progress.front().first, KyFetchStarting);
    // "Everything" plus one is counted in 64 bits, never wrapped negative.
    if (c.ReturnRows == KyOpenFetchAllInBackground) {
      EXPECT_EQ(Progress.at(1).second, 2147483648LL);
    }
    EXPECT_EQ(Progress.back(), (std::pair<Int64, Int64>{KyFetchFinished, c.Rows}));
    EXPECT_EQ(Pool->BusyCount(), 0u);  // the connection is back
    EXPECT_EQ(Scripts.back()->Closed.load(), 1);
    Provider->SetRecNo(static_cast<Integer>(c.Rows));
    EXPECT_EQ(StringToUtf8(VarToStr(Provider->GetRecordValue(1))), "Name " + std::to_string(c.Rows));
  }
}

TEST_F(BackgroundFetchTest, TheDropDownAndLimitMessagesReachTheLookup) {
  struct Case {
    Integer MaxRecordFetch;
    bool WithLookup;
    Int64 Rows, Expected;
    std::vector<Int64> Stops;
  };
  const Case cases[] = {
      {160, true, 1000, 160, {0, 160}},
      {150, true, 1000, 160, {0, 160}},
      {160, false, 300, 300, {}},  // without a lookup the limit does not stop it
      {-1, true, 300, 300, {0}},   // -1 reads as 10000
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.MaxRecordFetch << (c.WithLookup ? " with lookup" : ""));
    *Lookup = TRecorder();
    Script(c.Rows);
    TKyDataProviderOpenParams params = Request(KyOpenFetchAllInBackground, c.WithLookup);
    params.SetMaxRecordFetch(c.MaxRecordFetch);
    Provider->Open(params);
    PumpUntilFetched();
    EXPECT_EQ(Provider->GetRecordCount(), c.Expected);
    EXPECT_EQ(Lookup->Stops, c.Stops);
    if (c.WithLookup) {
      // Once after the first page reached 8 rows, once at the end.
      EXPECT_EQ(Lookup->DropDowns, (std::vector<Int64>{80, c.Expected}));
    }
  }
}

TEST_F(BackgroundFetchTest, ALookupThatIsGoneHearsNothing) {
  Script(500);
  auto window = std::make_shared<TRecorder>();
  TRecorder* seen = window.get();
  TKyDataProviderOpenParams params = Request(KyOpenFetchAllInBackground, false);
  params.LookupHandle = KyRegisterLookupWindow(window);
  params.SetMaxRecordFetch(160);
  Provider->Open(params);
  EXPECT_EQ(seen->Stops, (std::vector<Int64>{0}));  // told at open, on this thread
  window.reset();  // the control goes while its fetch runs
  PumpUntilFetched();
  // The thread still stopped at the limit, and nothing reached the control.
  EXPECT_EQ(Provider->GetRecordCount(), 160);
  EXPECT_EQ(KyFindLookupWindow(params.LookupHandle), nullptr);
  KyUnregisterLookupWindow(params.LookupHandle);
}

TEST_F(BackgroundFetchTest, ANewSearchCancelsTheOldFetchAndRefusesItsPages) {
  auto old = Script(5000);
  old->HoldAtRow = 100;
  Provider->Open(Request(KyOpenFetchAllInBackground));
  ASSERT_TRUE(PumpUntilHolding(*old));
  EXPECT_EQ(Provider->GetRecordCount(), 80);  // the first page

  auto current = Script(120);
  Provider->Open(Request(KyOpenFetchAllInBackground));
  old->Release();
  PumpUntilFetched();
  // The old thread stopped after the row it was reading when the new
  // search came, not at its page's end (row 160); none of its rows came in.
  EXPECT_EQ(old->RowsRead.load(), 100);
  EXPECT_EQ(Provider->GetRecordCount(), 120);
  EXPECT_EQ(Provider->FetchThreadCount(), 0u);
  EXPECT_EQ(Pool->BusyCount(), 0u);
  EXPECT_EQ(old->Closed.load(), 1);
}

TEST_F(BackgroundFetchTest, ClosingDuringAFetchLeavesTheNewStateEmpty) {
  auto script = Script(1000);
  script->HoldAtRow = 90;
  Provider->Open(Request(KyOpenFetchAllInBackground));
  ASSERT_TRUE(PumpUntilHolding(*script));
  Provider->Close();
  script->Release();
  const auto until = std::chrono::steady_clock::now() + 10s;
  // The thread gives its connection back to the pool as it ends, which
  // may come a moment after it is counted out.
  while ((Provider->FetchThreadCount() > 0 || Pool->BusyCount() > 0) && std::chrono::steady_clock::now() < until) {
    Mailbox.WaitAndPump(20);
    Provider->ProcessFetchMessages();
  }
  EXPECT_EQ(Provider->FetchThreadCount(), 0u);
  EXPECT_EQ(script->RowsRead.load(), 90);  // no row read after the close
  EXPECT_EQ(Provider->GetRecordCount(), -1);
  EXPECT_FALSE(Provider->GetMemoryDataSet()->Active());
  EXPECT_EQ(Pool->BusyCount(), 0u);
}

TEST_F(BackgroundFetchTest, AFetchErrorGoesToTheErrorEventAndTheConnectionIsDropped) {
  for (bool withHandler : {true, false}) {
    SCOPED_TRACE(withHandler ? "error event" : "error report");
    auto script = Script(1000);
    script->FailAtRow = 200;
    std::vector<std::string> heard;
    Provider->OnError = nullptr;
    if (withHandler)
      Provider->OnError = [&](TKyConnection* connection, Int64, const Exception& e, bool& handled) {
        heard.push_back(std::string(e.ClassName()) + ": " + StringToUtf8(e.Message()) +
                        (connection != nullptr ? " on a connection" : ""));
        handled = false;  // not handled: the connection goes as dirty
      };
    const TKyErrorReport saved = KyErrorReport;
    KyErrorReport = [&](const Exception& e) { heard.push_back("report: " + StringToUtf8(e.Message())); };
    Provider->Open(Request(KyOpenFetchAllInBackground));
    EXPECT_NO_THROW(PumpUntilFetched());
    KyErrorReport = saved;
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard[0], withHandler ? "EKyDataProviderError: the server went away on a connection"
                                    : "report: the server went away");
    // Two pages and the rows read before the failure.
    EXPECT_EQ(Provider->GetRecordCount(), 199);
    EXPECT_EQ(Pool->Count(), 0u);  // released as dirty: not kept for reuse
    EXPECT_EQ(Pool->BusyCount(), 0u);
  }
}

TEST_F(BackgroundFetchTest, WaitingForARowHandlesOnlyTheFetch) {
  Script(2000)->Latency = 20us;
  Provider->Open(Request(10));
  PumpUntilFetched();
  Provider->SetRecNo(1500);
  Provider->Hibernate(1500);
  // Going to a row of a hibernating provider reloads it and comes back to
  // the kept row, waiting for it to arrive; an unrelated call posted to the
  // main thread stays queued meanwhile.
  int unrelated = 0;
  Mailbox.Post([&] { ++unrelated; });
  Provider->SetRecNo(5);
  EXPECT_TRUE(Provider->GetIsFetching());
  EXPECT_EQ(Provider->GetRecNo(), 1500);
  EXPECT_EQ(StringToUtf8(VarToStr(Provider->GetRecordValue(0))), "1500");
  EXPECT_EQ(unrelated, 0);
  PumpUntilFetched();
  EXPECT_EQ(unrelated, 1);
}

TEST_F(BackgroundFetchTest, HibernationKeepsOneRowAndReloadsOnDemand) {
  Script(20);
  Provider->Open(Request(100));
  EXPECT_EQ(Provider->GetRecordCount(), 20);
  Provider->Hibernate(3);
  EXPECT_TRUE(Provider->GetIsHibernating());
  EXPECT_EQ(Provider->GetRecordCount(), 20);
  EXPECT_EQ(Provider->GetMemoryDataSet()->RecordCount(), 1);
  EXPECT_EQ(Provider->GetRecNo(), 1);
  EXPECT_EQ(StringToUtf8(VarToStr(Provider->GetRecordValue(0))), "3");
  Provider->Hibernate(0);  // already hibernating: nothing changes
  EXPECT_EQ(Provider->GetMemoryDataSet()->RecordCount(), 1);
  // Going to a row brings the rows back, positioned on the kept one; the
  // provider stays in hibernation mode.
  Provider->SetRecNo(5);
  EXPECT_EQ(Provider->GetRecNo(), 3);
  EXPECT_EQ(Provider->GetMemoryDataSet()->RecordCount(), 20);
  EXPECT_TRUE(Provider->GetIsHibernating());
}

TEST_F(BackgroundFetchTest, AHibernatingProviderWhosePoolWentSaysSoInsteadOfReadingIt) {
  // The host stopped the library (or set another pool) while a box kept
  // its chosen row: going back to the rows must not reach the freed pool.
  Script(20);
  Provider->Open(Request(100));
  Provider->Hibernate(3);
  Pool.reset();
  EXPECT_EQ(ExceptionMessage([&] { Provider->SetRecNo(5); }), "Bazen povezav ni inicializiran!");
  EXPECT_EQ(ExceptionMessage([&] { Provider->Reload(); }), "Bazen povezav ni inicializiran!");
  EXPECT_TRUE(Provider->GetIsHibernating());
  EXPECT_EQ(StringToUtf8(VarToStr(Provider->GetRecordValue(0))), "3");
  // A pool made afterwards, even at the freed one's address, is not taken
  // for the old one: a new search names it.
  Pool = std::make_unique<TKyConnectionPool>(ctMSSQL, InitToDatabase(), nullptr, 0, u"fetch-test");
  EXPECT_THROW(Provider->Reload(), EKyDataProviderError);
  Provider->Open(Request(100));
  EXPECT_EQ(Provider->GetRecordCount(), 20);
}

TEST_F(BackgroundFetchTest, FindingARowAndItsValues) {
  Script(300);
  Provider->Open(Request(KyOpenFetchAllInBackground));
  PumpUntilFetched();
  EXPECT_TRUE(Provider->Locate({u"anKey"}, {Variant(250)}, 0));
  EXPECT_EQ(Provider->GetRecNo(), 250);
  EXPECT_EQ(StringToUtf8(VarToStr(Provider->GetResultValue(0))), "250");
  EXPECT_EQ(StringToUtf8(Provider->GetDisplayValue(0)), "Name 250");
  EXPECT_FALSE(Provider->Locate({u"anKey"}, {Variant(301)}, 0));
  EXPECT_EQ(ExceptionMessage([&] { Provider->Locate({u"anKey", u"acName"}, {Variant(1)}, 0); }),
            "Neveljaven parameter za Locate.");
  EXPECT_THROW(Provider->GetField(2), EKyDataProviderError);
  Provider->Close();
  EXPECT_EQ(Provider->GetRecordCount(), -1);
  EXPECT_EQ(ExceptionMessage([&] { Provider->GetResultValue(1); }),
            "Cannot perform this operation on a closed dataset");
  EXPECT_EQ(ExceptionMessage([&] { Provider->Reload(); }), "Cannot perform this operation on a closed dataset");
  TKyDataProviderOpenParams noPool = Request(10);
  noPool.ConnectionPool = nullptr;
  EXPECT_EQ(ExceptionMessage([&] { Provider->Open(noPool); }), "Bazen povezav ni inicializiran!");
}

TEST_F(BackgroundFetchTest, TheDestructorJoinsAThreadThatWaitsForAnAnswer) {
  Script(10000);
  Provider->Open(Request(KyOpenFetchAllInBackground));
  // Nobody pumps the mailbox: the thread waits with its first page. The
  // destructor answers it and every page after, then joins.
  std::this_thread::sleep_for(20ms);
  const auto start = std::chrono::steady_clock::now();
  Provider.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(Pool->BusyCount(), 0u);
  // The wake calls it left behind find no provider and do nothing.
  Mailbox.Pump();
}

// A cursor whose key column holds a text that is no number.
struct TUnstorableCursor : TScriptedCursor {
  using TScriptedCursor::TScriptedCursor;
  const std::vector<Variant>& Row() const override {
    static const std::vector<Variant> row = {Variant(u"no number"), Variant(u"Name")};
    return row;
  }
};

TEST_F(BackgroundFetchTest, AnOpenWhoseRowsTheTableRefusesGivesItsConnectionBack) {
  Script(10);
  Provider->CursorFactory = [this](TKyConnection&) { return std::make_unique<TUnstorableCursor>(Scripts.back()); };
  EXPECT_THROW(Provider->Open(Request(5)), Exception);
  EXPECT_EQ(Pool->BusyCount(), 0u);
}

}  // namespace
