// The thread-bound pool with real threads on SQLite connections: one
// connection per thread, the cap, release and rollback when a thread ends,
// cleanup of unbound connections, and connects refused while forbidden.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "component/ksdatabase/ksMSConnectionPool.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/ThreadIds.h"
#include "runtime/ksCommon.h"
#include "tests/ksdatabase/sqlite_tsql.h"

namespace {

// Each test gets a fresh Database and Pool. The settings callback makes the cap four, and
// ClearStoredValues drops any cap read earlier so that this callback is the one consulted.
// Database is declared before Pool, so it is already built when Pool takes its address.
class ConnectionPoolTest : public SqliteServerFixture {
 protected:
  void SetUp() override {
    SqliteServerFixture::SetUp();
    // With no SQLite server the test is skipped, and Database keeps no connect string.
    if (IsSkipped()) return;
    Database.ConnectString = ConnectionString();
    // Only the key Thread_MaxConnections is answered (with 4). Every other setting gets its
    // caller's default.
    FSettingsRead_Callback = [](const String&, const String& key, const String& def) {
      return key == u"Thread_MaxConnections" ? String(u"4") : def;
    };
    TksMSConnectionPool::ClearStoredValues();
  }
  void TearDown() override {
    // The callback is dropped before the stored values are cleared, so the next test cannot read a
    // cap cached from this one's callback.
    FSettingsRead_Callback = nullptr;
    TksMSConnectionPool::ClearStoredValues();
    SqliteServerFixture::TearDown();
  }

  // Runs body on a thread of its own and waits for it; a hang fails the test
  // rather than the whole run.
  template <class Body>
  static void OnThread(Body body) {
    auto done = std::async(std::launch::async, body);
    ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the thread hangs";
    // get() rethrows anything thrown inside body, so a failure on the other thread surfaces in the
    // test.
    done.get();
  }

  TksDatabaseBase Database{nullptr};
  TksMSConnectionPool* Pool = new TksMSConnectionPool(&Database);
};

TEST_F(ConnectionPoolTest, EachThreadHasItsOwnConnectionFoundAgainOnLaterCalls) {
  TksMSConnection* main = Pool->AcquireConnection();
  ASSERT_NE(main, nullptr);
  // A second acquire on the same thread finds that thread's connection instead of making another.
  EXPECT_EQ(Pool->AcquireConnection(), main);
  EXPECT_TRUE(main->IsInMainThread());
  // Only the first nine characters of the application name are checked.
  EXPECT_EQ(main->Options.ApplicationName.substr(0, 9), u" kestrum ");
  main->Connect();
  main->ExecSQL(u"CREATE TABLE t (a INTEGER)");
  OnThread([&] {
    TksMSConnection* mine = Pool->AcquireConnection();
    ASSERT_NE(mine, nullptr);
    EXPECT_NE(mine, main);
    EXPECT_EQ(Pool->AcquireConnection(), mine);
    EXPECT_FALSE(mine->IsInMainThread());
    mine->Connect();
    EXPECT_EQ(mine->ExecSQL(u"INSERT INTO t VALUES (1)"), 1);
  });
  // Two connections were handed out, yet the count asserted is one, so the main thread's
  // connection does not add to ConnectionCount.
  EXPECT_EQ(Pool->ConnectionCount(), 1);
  EXPECT_EQ(Pool->ActiveConnectionCount(), 0);  // released when its thread ended
}

TEST_F(ConnectionPoolTest, SixteenThreadsShareFourConnectionsWithoutHangingAndReleaseThemAll) {
  TksMSConnection* main = Pool->AcquireConnection();
  main->Connect();
  main->ExecSQL(u"CREATE TABLE t (a INTEGER)");
  // bound counts threads holding a connection between acquire and release; worst keeps the highest
  // value bound reached.
  std::atomic<int> bound{0}, worst{0};
  std::vector<std::future<void>> workers;
  for (int i = 0; i < 16; ++i)
    workers.push_back(std::async(std::launch::async, [&, i] {
      TksMSConnection* mine = Pool->AcquireConnection();
      ASSERT_NE(mine, nullptr);
      const int now = ++bound;
      // On failure compare_exchange_weak reloads seen, so the loop stops once worst is at least
      // now. Example: worst 3 and now 4 stores 4; a thread with now 3 then sees 4 and stops.
      for (int seen = worst; now > seen && !worst.compare_exchange_weak(seen, now);) {
      }
      // A connection taken over from an ended thread may already be connected, so Connect is
      // called only when it is not.
      if (!mine->Connected()) mine->Connect();
      mine->ExecSQL(u"INSERT INTO t VALUES (:i)", {Variant(i)});
      // Holding the connection 20 ms makes the sixteen threads overlap, so the cap of four is
      // really reached.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      --bound;
    }));
  // One deadline covers all workers, so the whole wait is at most 60 s rather than 60 s per
  // worker.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (auto& worker : workers) {
    ASSERT_EQ(worker.wait_until(deadline), std::future_status::ready) << "a worker hangs";
    worker.get();
  }
  EXPECT_LE(worst, 4);
  EXPECT_LE(Pool->ConnectionCount(), 4);
  EXPECT_EQ(Pool->ActiveConnectionCount(), 0);
  // Each worker inserted its own i, so sixteen rows show that every worker ran its statement.
  EXPECT_EQ(Sqlite("SELECT count(*) FROM t"), "16\n");
}

// A thread beyond the cap waits in pauses recorded for the pool, and takes
// the connection of the first thread that ends.
TEST_F(ConnectionPoolTest, AThreadBeyondTheCapWaitsInRecordedPauses) {
  // Log records come from several threads at once, so the set is guarded.
  std::mutex pausesLock;
  std::set<String> pauses;  // "group caption owner-class" of each record
  Redirected().WriteAutotestLogSQL([&](const String&, const String&, const String& group, const String&,
                                       const String& caption, const String&, const String& ownerClassName, TDateTime,
                                       TDateTime, int, const String&) {
    std::lock_guard guard(pausesLock);
    pauses.insert(group + u" " + caption + u" " + ownerClassName);
  });
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> holding{0};
  std::vector<std::future<void>> holders;
  for (int i = 0; i < 4; ++i)
    holders.push_back(std::async(std::launch::async, [&] {
      // Four holders take all four connections and block on released, which fills the pool.
      Pool->AcquireConnection();
      ++holding;
      released.wait();
    }));
  while (holding < 4) std::this_thread::yield();
  // The waiter starts only after all four holders have acquired; otherwise it could take a free
  // slot without pausing.
  auto waiter = std::async(std::launch::async, [&] { return Pool->AcquireConnection(); });
  // No result within 300 ms shows the waiter is blocked at the cap.
  EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  release.set_value();
  for (auto& holder : holders) holder.get();
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the waiter hangs";
  EXPECT_NE(waiter.get(), nullptr);
  // Logging is unhooked before the set is read, so no late record is written while it is compared.
  Redirected().WriteAutotestLogSQL(nullptr);
  // The set drops duplicates, so several pause cycles still give just these two entries.
  EXPECT_EQ(pauses, (std::set<String>{u"After Sleep Sleep(100) TksMSConnectionPool",
                                      u"Before Sleep Sleep(100) TksMSConnectionPool"}));
  EXPECT_LE(Pool->ConnectionCount(), 4);
}

// Sixteen threads that keep their connections, over a cap of ten: the six
// beyond it give up after the connection timeout with an error that says
// why, instead of waiting for ever.
TEST_F(ConnectionPoolTest, ThreadsBeyondTheCapGiveUpAfterTheConnectionTimeout) {
  FSettingsRead_Callback = [](const String&, const String& key, const String& def) {
    return key == u"Thread_MaxConnections" ? String(u"10") : def;
  };
  TksMSConnectionPool::ClearStoredValues();
  // The connection timeout becomes 1 s, which is the figure in the expected message. The old value
  // is kept to be restored after the threads finish.
  const int timeout = std::exchange(DefaultConnectionTimeout, 1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // settled counts threads that either got a connection or gave up.
  std::atomic<int> settled{0};
  std::vector<std::future<std::string>> threads;
  for (int i = 0; i < 16; ++i)
    threads.push_back(std::async(std::launch::async, [&]() -> std::string {
      std::string outcome = "connection";
      try {
        Pool->AcquireConnection();
      } catch (const Exception& e) {
        outcome = StringToUtf8(e.Message());
      }
      ++settled;
      released.wait();  // long-lived: the connection is kept until the end
      return outcome;
    }));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The main thread polls until all sixteen have settled or 30 s pass, then releases them all
  // either way.
  while (settled < 16 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  release.set_value();
  std::map<std::string, int> outcomes;
  // Outcomes are counted by text: ten got a connection and six got the timeout message.
  for (auto& thread : threads) ++outcomes[thread.get()];
  DefaultConnectionTimeout = timeout;
  EXPECT_EQ(outcomes, (std::map<std::string, int>{
                          {"connection", 10},
                          {"No database connection became free within 1 s (at most 10 are allowed).", 6}}));
}

TEST_F(ConnectionPoolTest, AThreadThatEndsInATransactionIsRolledBackAndItsSuccessorStartsClean) {
  TksMSConnection* main = Pool->AcquireConnection();
  main->Connect();
  main->ExecSQL(u"CREATE TABLE t (a INTEGER)");
  TksMSConnection* first = nullptr;
  OnThread([&] {
    first = Pool->AcquireConnection();
    first->Connect();
    // The transaction is still open when this thread ends.
    first->StartTransaction();
    first->ExecSQL(u"INSERT INTO t VALUES (1)");
  });
  OnThread([&] {
    TksMSConnection* second = Pool->AcquireConnection();
    EXPECT_EQ(second, first);  // taken over once released, never inherited bound
    EXPECT_FALSE(second->InTransaction());
    // On takeover the connection is tagged with the new thread's serial.
    EXPECT_EQ(second->ThreadInfo().FId, CurrentThreadSerial());
  });
  // No rows means the insert was rolled back when the first thread ended.
  EXPECT_EQ(Sqlite("SELECT count(*) FROM t"), "0\n");
}

TEST_F(ConnectionPoolTest, ClearAndCleanupFreeOnlyUnboundConnections) {
  std::promise<void> acquired, finish;
  auto holder = std::async(std::launch::async, [&] {
    Pool->AcquireConnection();
    acquired.set_value();
    finish.get_future().wait();
  });
  acquired.get_future().wait();
  // Neither a clear of all threads nor a cutoff one day ahead (TDateTime counts days) frees a
  // connection whose thread still lives.
  Pool->Clear(EnumAllThreads);
  Pool->FreeUnusedConnections(Now() + 1);
  EXPECT_EQ(Pool->ConnectionCount(), 1);  // its thread still lives
  finish.set_value();
  holder.get();
  Pool->FreeUnusedConnections(Now());
  EXPECT_EQ(Pool->ConnectionCount(), 1);  // released just now
  // 3.0 / 1440 is three minutes, since a day has 1440 minutes. A cutoff that far ahead is enough
  // for the released connection to be freed as unused.
  Pool->FreeUnusedConnections(Now() + 3.0 / 1440);
  EXPECT_EQ(Pool->ConnectionCount(), 0);
  OnThread([&] { Pool->AcquireConnection(); });
  // A connection released by an ended thread is freed by Clear.
  Pool->Clear(EnumAllThreads);
  EXPECT_EQ(Pool->ConnectionCount(), 0);
}

TEST_F(ConnectionPoolTest, ConnectsAreRefusedSilentlyWhileTheDatabaseForbidsThem) {
  int heard = 0;
  // The handler counts how often the after-disconnect event fires.
  Database.FAfterDisconnectSecure = [&](TComponent*) { ++heard; };
  Database.CanConnect = false;
  TksMSConnection* main = Pool->AcquireConnection();
  // While CanConnect is false, Connect throws EAbort, leaves the connection closed and fires the
  // after-disconnect event once.
  EXPECT_THROW(main->Connect(), EAbort);
  EXPECT_FALSE(main->Connected());
  EXPECT_EQ(heard, 1);
  Database.CanConnect = true;
  main->Connect();
  EXPECT_TRUE(main->Connected());
}

TEST_F(ConnectionPoolTest, ThreadsAreKnownBySerialsNeverReusedThoughSystemIdsAre) {
  std::set<Cardinal> serials;
  // Forty threads run one after another, so the system may reuse their ids. The serials collected
  // must still all differ.
  for (int i = 0; i < 40; ++i)
    OnThread([&] {
      TksMSConnection* mine = Pool->AcquireConnection();
      serials.insert(mine->ThreadInfo().FId);
      EXPECT_EQ(mine->ThreadInfo().FId, CurrentThreadSerial());
    });
  EXPECT_EQ(serials.size(), 40u);
  EXPECT_EQ(Pool->ConnectionCount(), 1);  // one connection handed from thread to thread
}

TEST_F(ConnectionPoolTest, ThePasswordIsTakenOverAndClearedFromTheDatabaseWhenAsked) {
  Database.Password = u"secret";
  Database.ClearPasswordAfterConnect = true;
  TksMSConnection* main = Pool->AcquireConnection();
  // The first acquire takes the password and clears it from Database.
  EXPECT_EQ(Database.Password, u"");
  EXPECT_EQ(main->Password, u"secret");
  // A new connection on another thread still gets the password, although Database.Password is
  // empty by then.
  OnThread([&] { EXPECT_EQ(Pool->AcquireConnection()->Password, u"secret"); });
}

TEST(ConnectionPoolSettings, TheCapComesFromTheSettingWithTenAsTheFallback) {
  // "x" and the empty string are not numbers, so both fall back to ten.
  for (auto [setting, expected] : {std::pair{u"3", 3}, std::pair{u"x", 10}, std::pair{u"", 10}}) {
    const char16_t* text = setting;
    // The callback ignores the key and returns text for any setting.
    FSettingsRead_Callback = [text](const String&, const String&, const String&) { return String(text); };
    // Clearing before each read makes MaxConnections consult the callback afresh instead of a cap
    // cached by the previous iteration.
    TksMSConnectionPool::ClearStoredValues();
    EXPECT_EQ(TksMSConnectionPool::MaxConnections(), expected);
  }
  // A settings read that throws also falls back to ten.
  FSettingsRead_Callback = [](const String&, const String&, const String&) -> String {
    throw EDatabaseError(u"no registry");
  };
  TksMSConnectionPool::ClearStoredValues();
  EXPECT_EQ(TksMSConnectionPool::MaxConnections(), 10);
  // Both the callback and the cached cap are reset, so later tests start without them.
  FSettingsRead_Callback = nullptr;
  TksMSConnectionPool::ClearStoredValues();
}

}  // namespace
