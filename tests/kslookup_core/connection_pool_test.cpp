// The lookup connection pool on SQLite connections: reuse with the pool's
// transaction rolled back, the owner-thread check, cleanup, Clear against
// busy connections, connecting outside the lock, and many threads at once
// (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <thread>
#include <vector>

#include "ksLookup/core/KyCommon.h"
#include "ksLookup/core/KyConnectionPool.h"
#include "tests/kslookup_core/lookup_sqlite.h"
#include "tests/support/exception_message.h"

namespace {

// Pools get ctMSSQL connections set up by the SQLite fixture's InitToDatabase; initialSize
// connections exist from the start and afterOpen runs after each connect.
class LookupPoolTest : public LookupSqliteFixture {
 protected:
  std::unique_ptr<TKyConnectionPool> MakePool(Cardinal initialSize = 0, TKyConnectionEvent afterOpen = nullptr) {
    return std::make_unique<TKyConnectionPool>(ctMSSQL, InitToDatabase(), std::move(afterOpen), initialSize,
                                               u"lookup-test");
  }
};

// Acquiring with true connects and opens a transaction the connection owns; release rolls the
// insert back, so the table reads empty and the same object is handed out again.
TEST_F(LookupPoolTest, AReleasedConnectionIsHandedOutAgainWithItsTransactionRolledBack) {
  Sqlite("CREATE TABLE t (a INTEGER)");
  auto pool = MakePool();
  TKyConnection* first = pool->AcquireConnection(true);
  EXPECT_TRUE(first->Busy());
  EXPECT_TRUE(first->Native().InTransaction());
  EXPECT_TRUE(first->TransactionOwner());
  first->Native().ExecSQL(u"INSERT INTO t VALUES (1)", {});
  TKyConnection* kept = first;
  // The pointer is passed by reference and set to nullptr once the release succeeds.
  TKyConnectionPool::ReleaseConnection(first, false);
  EXPECT_EQ(first, nullptr);
  EXPECT_FALSE(kept->Busy());
  EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM t"), "0\n");

  TKyConnection* again = pool->AcquireConnection(true);
  EXPECT_EQ(again, kept);
  EXPECT_TRUE(again->Native().InTransaction());
  // Still one connection: the idle one was reused, not a second created.
  EXPECT_EQ(pool->Count(), 1u);
  // Released once, the connection is idle: a second release leaves the
  // caller's variable as it is.
  TKyConnection* stale = again;
  TKyConnectionPool::ReleaseConnection(again, false);
  TKyConnectionPool::ReleaseConnection(stale, false);
  EXPECT_EQ(stale, kept);
}

// With two made up front, the third acquisition creates one on demand; none connects, yet all
// three count as busy.
TEST_F(LookupPoolTest, EveryAcquisitionMarksTheConnectionBusyOpenedOrNot) {
  auto pool = MakePool(2);
  EXPECT_EQ(pool->Count(), 2u);
  EXPECT_EQ(pool->BusyCount(), 0u);
  TKyConnection* a = pool->AcquireConnection(false);
  TKyConnection* b = pool->AcquireConnection(false);
  TKyConnection* c = pool->AcquireConnection(false);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  EXPECT_EQ(pool->BusyCount(), 3u);
  EXPECT_FALSE(a->Native().Connected());
  for (TKyConnection** connection : {&a, &b, &c}) TKyConnectionPool::ReleaseConnection(*connection, false);
  EXPECT_EQ(pool->BusyCount(), 0u);
}

TEST_F(LookupPoolTest, OnlyTheAcquiringThreadReleasesUnlessAllowed) {
  auto pool = MakePool();
  TKyConnection* connection = pool->AcquireConnection(true);
  TKyConnection* original = connection;
  std::string message;
  // A release from a thread that did not acquire the connection throws EKyDataProviderError,
  // caught here so its message can be compared as UTF-8.
  std::thread([&] {
    try {
      TKyConnectionPool::ReleaseConnection(connection, false);
    } catch (const EKyDataProviderError& e) {
      message = StringToUtf8(e.Message());
    }
  }).join();
  EXPECT_EQ(message, "Povezava ni bila dodeljena niti, ki jo poskuša sprostiti.");
  // Checked before anything changed: the caller still holds it, busy.
  EXPECT_EQ(connection, original);
  EXPECT_TRUE(connection->Busy());

  // With the permission set, a foreign thread's release succeeds and nulls the caller's pointer.
  connection->SetAllowReleaseByDifferentThread(true);
  std::thread([&] { TKyConnectionPool::ReleaseConnection(connection, false); }).join();
  EXPECT_EQ(connection, nullptr);
  EXPECT_FALSE(original->Busy());
  // The next acquisition clears the permission.
  TKyConnection* next = pool->AcquireConnection(false);
  EXPECT_FALSE(next->AllowReleaseByDifferentThread());
  next->Release(false);
}

TEST_F(LookupPoolTest, CleanupKeepsTheLastConnectionAndTheBusyOnes) {
  auto pool = MakePool();
  std::vector<TKyConnection*> held;
  // Four busy connections; releasing 0, 2 and 3 leaves held[1] busy.
  for (int i = 0; i < 4; ++i) held.push_back(pool->AcquireConnection(true));
  TKyConnection* busy = held[1];
  TKyConnection* last = held[3];
  for (int i : {0, 2, 3}) TKyConnectionPool::ReleaseConnection(held[static_cast<size_t>(i)], false);
  // The timer on the creating thread does the cleanup a minute later.
  TOneShotTimer::ProcessTimers(TOneShotTimer::Clock::now() + std::chrono::seconds(61));
  EXPECT_EQ(pool->Count(), 2u);
  TKyConnection* again = pool->AcquireConnection(false);
  // The idle connection kept is held[3], the one released last.
  EXPECT_EQ(again, last);
  again->Release(false);
  TKyConnectionPool::ReleaseConnection(held[1], false);
  EXPECT_FALSE(busy->Busy());
  // The cleanup timer stays enabled after firing.
  EXPECT_TRUE(pool->CleanUpTimer().Enabled());
}

TEST_F(LookupPoolTest, ClearLeavesBusyConnectionsToTheirRelease) {
  auto pool = MakePool();
  TKyConnection* busy = pool->AcquireConnection(true);
  TKyConnection* idle = pool->AcquireConnection(true);
  idle->Release(false);
  // Clear drops the idle connection and detaches the busy one, whose Pool() becomes nullptr.
  pool->Clear();
  EXPECT_EQ(pool->Count(), 0u);
  EXPECT_EQ(busy->Pool(), nullptr);
  pool.reset();
  // The release after the pool is gone destroys the connection (the leak
  // checker sees it freed).
  TKyConnectionPool::ReleaseConnection(busy, false);
  EXPECT_EQ(busy, nullptr);
}

TEST_F(LookupPoolTest, AFailedConnectDropsTheConnectionAndReachesTheCaller) {
  std::atomic<bool> broken{false};
  // The init callback sets the connect string; the after-open hook throws once broken is set, and
  // one connection is made up front.
  TKyConnectionPool pool(
      ctMSSQL,
      [&](TKyConnection& connection) { connection.Native().Component().ConnectString = ConnectionString(); },
      [&](TKyConnection&) {
        if (broken) throw EDatabaseError(u"server gone");
      },
      1, u"lookup-test");
  EXPECT_EQ(pool.Count(), 1u);
  broken = true;
  // The first failure is on the reused idle connection, the second on a freshly created one; each
  // EDatabaseError reaches the caller and neither connection stays in the pool.
  EXPECT_THROW(pool.AcquireConnection(true), EDatabaseError);
  EXPECT_EQ(pool.Count(), 0u);  // the reused one was released dirty
  EXPECT_THROW(pool.AcquireConnection(true), EDatabaseError);
  EXPECT_EQ(pool.Count(), 0u);  // the new one was never added
}

TEST_F(LookupPoolTest, ASlowConnectHoldsUpNoOtherAcquisition) {
  std::promise<void> entered, proceed;
  std::shared_future<void> go = proceed.get_future().share();
  std::atomic<bool> slow{true};
  // Only the first connect blocks, since exchange clears slow; it signals entered and waits for
  // proceed.
  auto pool = MakePool(1, [&](TKyConnection&) {
    if (slow.exchange(false)) {
      entered.set_value();
      go.wait();
    }
  });
  std::thread opener([&] {
    TKyConnection* connection = pool->AcquireConnection(true);  // reuses the idle one
    connection->Release(false);
  });
  entered.get_future().wait();
  // The other thread is connecting: the pool's lock is free meanwhile.
  auto other = std::async(std::launch::async, [&] {
    TKyConnection* connection = pool->AcquireConnection(false);
    connection->Release(false);
  });
  EXPECT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Set only after the check, so the blocked thread is freed whatever the result and the joins
  // cannot hang.
  proceed.set_value();
  opener.join();
  other.get();
}

TEST_F(LookupPoolTest, ManyThreadsNeverShareAConnection) {
  auto pool = MakePool();
  std::mutex holdersLock;
  std::map<TKyConnection*, int> holders;
  std::atomic<int> clashes{0};
  std::vector<std::thread> threads;
  // Six threads make 40 acquisitions each; every fourth one connects and every thirteenth release
  // passes true.
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 40; ++i) {
        TKyConnection* connection = pool->AcquireConnection(i % 4 == 0);
        {
          std::lock_guard guard(holdersLock);
          // holders counts the current holders of each connection; a nonzero count at acquisition
          // means two threads hold it at once.
          if (holders[connection]++ != 0) ++clashes;
        }
        std::this_thread::yield();
        {
          std::lock_guard guard(holdersLock);
          --holders[connection];
        }
        TKyConnectionPool::ReleaseConnection(connection, i % 13 == 0);
      }
    });
  // Cleanup and Clear run meanwhile on this thread.
  for (int i = 0; i < 20; ++i) {
    pool->CleanUp();
    // Clear runs once, at the eleventh pass, while workers still hold connections.
    if (i == 10) pool->Clear();
    std::this_thread::yield();
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(clashes.load(), 0);
  // Every connection is back once all threads have joined.
  EXPECT_EQ(pool->BusyCount(), 0u);
}

TEST(LookupPool, ConstructionAndProviderErrors) {
  // A pool without an init callback is refused at construction.
  EXPECT_EQ(ExceptionMessage([] { TKyConnectionPool(ctMSSQL, nullptr, nullptr, 0, u""); }),
            "OnConnectionInit ni prirejen!");
  TKyConnectionPool pool(ctMSSQL, [](TKyConnection&) {}, nullptr, 0, u"");
  EXPECT_EQ(StringToUtf8(pool.ConnectionId()), "kslookup_core_tests-KyPool");
  // A connection built with ctOracle and no pool is refused with a message naming the provider.
  EXPECT_EQ(ExceptionMessage([] { TKyConnection(nullptr, ctOracle); }),
            "Invalid provider name Oracle, must be \"SQL Server\" or \"Oracle\"");
  TKyNativeConnection native;
  // The provider name is accepted in lower case, and the options set Windows authentication and
  // encryption; the unknown option throws nothing.
  native.SetProviderName(u"sql server");
  native.SetSpecificOptions({u"authentication=auWindows", u"Encrypt=true", u"Other=1"});
  EXPECT_TRUE(native.UseWindowsAuthentication());
  EXPECT_TRUE(native.Encrypt());
}

}  // namespace
