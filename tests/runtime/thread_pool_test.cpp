// Threads and the thread pool. Every test runs under a watchdog, so a
// dead-lock fails loudly instead of hanging; the suite is also run under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/ThreadIds.h"
#include "runtime/ksThreads.h"

namespace {

class Watchdog {
 public:
  explicit Watchdog(int seconds)
      : FThread([this, seconds] {
          std::unique_lock lock(FLock);
          if (!FDone.wait_for(lock, std::chrono::seconds(seconds), [this] { return FCancelled; })) {
            std::fprintf(stderr, "watchdog: the test hangs\n");
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      const std::lock_guard lock(FLock);
      FCancelled = true;
    }
    FDone.notify_all();
    FThread.join();
  }

 private:
  std::mutex FLock;
  std::condition_variable FDone;
  bool FCancelled = false;
  std::thread FThread;
};

// A thread-bound object as the connection pool makes them.
class TBound : public TComponent, public IksThreadedObject {
 public:
  TBound() : TComponent(nullptr) {}
  ~TBound() override { ++Freed; }
  TksThreadInfo& ThreadInfo() override { return FInfo; }
  TComponent* ComponentRef() override { return this; }
  void ReleaseFromThread() override { FInfo.ReleaseFromThread(); }
  void AttachToThread(const TksThreadInfo& info) override { FInfo.Copy(info); }
  // Binds to the calling thread and tells the pool.
  void Bind() {
    FInfo.AssignToCurrentThread();
    ThreadPool().RemoveObjectWhenThreadIsDestroyed(this);
  }
  static inline std::atomic<int> Freed{0};

 private:
  TksThreadInfo FInfo;
};

// Runs a step, then waits until it is told to terminate.
class TWorker : public TksThreadBase {
 public:
  TWorker(int group, std::function<void(TWorker*)> step = nullptr, std::function<void(TWorker*)> atEnd = nullptr)
      : TksThreadBase(false, group), FStep(std::move(step)), FAtEnd(std::move(atEnd)) {}
  ~TWorker() override { TerminateAndWait(); }

  void WaitReady() {
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return FReady; });
  }

 protected:
  void Execute() override {
    if (FStep) FStep(this);
    {
      const std::lock_guard lock(FLock);
      FReady = true;
    }
    FChanged.notify_all();
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return Terminated(); });
    lock.unlock();
    if (FAtEnd) FAtEnd(this);
  }
  void TerminatedSet() override {
    { const std::lock_guard lock(FLock); }
    FChanged.notify_all();
  }

 private:
  std::function<void(TWorker*)> FStep;
  std::function<void(TWorker*)> FAtEnd;
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FReady = false;
};

TEST(ThreadPool, GroupsCountsAndReport) {
  Watchdog watchdog(20);
  TksThreadPool& pool = ThreadPool();
  EXPECT_EQ(pool.RetunThreadGroup(CurrentThreadSerial()), 1);
  EXPECT_TRUE(IsMainThread());
  auto* load1 = TThread::New<TWorker>(7, [](TWorker* w) { w->SetThreadDescription(u"Load"); });
  auto* load2 = TThread::New<TWorker>(7, [](TWorker* w) { w->SetThreadDescription(u"Load"); });
  auto* store = TThread::New<TWorker>(8, [](TWorker* w) { w->SetThreadDescription(u"Store all"); });
  for (auto* w : {load1, load2, store}) w->WaitReady();
  EXPECT_EQ(pool.RetunThreadGroup(load1->ThreadSerial()), 7);
  EXPECT_EQ(pool.ThreadCount(ThreadGroupAll), 3);
  EXPECT_EQ(pool.ThreadCount(7), 2);
  EXPECT_EQ(StringToUtf8(pool.ThreadReport()), "Load=2\r\"Store all=1\"");
  EXPECT_TRUE(pool.StopAllThreads(true, 7));
  EXPECT_EQ(pool.ThreadCount(ThreadGroupAll), 1);
  delete store;
  EXPECT_EQ(pool.ThreadCount(), 0);
}

TEST(ThreadPool, AStopFromInsideAStopIsRefused) {
  Watchdog watchdog(20);
  std::atomic<int> inner{-1};
  auto* worker = TThread::New<TWorker>(
      9, nullptr, [&](TWorker*) { inner = ThreadPool().StopAllThreads(true, ThreadGroupAll) ? 1 : 0; });
  worker->WaitReady();
  EXPECT_TRUE(ThreadPool().StopAllThreads(true, 9));
  EXPECT_EQ(inner.load(), 0);
  EXPECT_EQ(ThreadPool().ThreadCount(), 0);
}

TEST(ThreadPool, AnEndingThreadReleasesItsOwnObjects) {
  Watchdog watchdog(20);
  TksThreadPool& pool = ThreadPool();
  const int freedBefore = TBound::Freed;
  auto* a = new TBound;
  auto* b = new TBound;
  auto* other = new TBound;
  TBound mine;  // bound to the main thread: never scheduled
  mine.Bind();
  EXPECT_FALSE(pool.IsScheduledForRelease(&mine));
  auto* worker = TThread::New<TWorker>(5, [&](TWorker*) {
    a->Bind();
    b->Bind();
  });
  auto* bystander = TThread::New<TWorker>(5, [&](TWorker*) { other->Bind(); });
  worker->WaitReady();
  bystander->WaitReady();
  EXPECT_TRUE(pool.IsScheduledForRelease(a));
  // Freed by the main thread: the worker's objects are released, the
  // main thread's and the bystander's stay bound.
  delete worker;
  EXPECT_EQ(pool.ReleasedGroupCount(), 1);
  EXPECT_FALSE(a->ThreadInfo().AssignedToThread());
  EXPECT_FALSE(b->ThreadInfo().AssignedToThread());
  EXPECT_TRUE(other->ThreadInfo().AssignedToThread());
  EXPECT_TRUE(mine.ThreadInfo().AssignedToThread());

  // A later thread of the same group that takes one gets the whole group.
  std::atomic<Cardinal> serial{0};
  auto* later = TThread::New<TWorker>(5, [&](TWorker* w) {
    serial = w->ThreadSerial();
    b->ThreadInfo().FGroup = 5;
    b->Bind();
  });
  later->WaitReady();
  EXPECT_EQ(pool.ReleasedGroupCount(), 0);
  EXPECT_EQ(a->ThreadInfo().FId, serial.load());
  EXPECT_EQ(b->ThreadInfo().FId, serial.load());

  // Stopping the group frees its threads (the bystander too) and their
  // objects.
  EXPECT_TRUE(pool.StopAllThreads(true, 5));
  EXPECT_EQ(TBound::Freed - freedBefore, 3);
  EXPECT_EQ(pool.ThreadCount(), 0);
}

// Any thread's end releases what it bound, not only a pool thread's: a
// plain thread's objects are never left bound to a thread that is gone.
TEST(ThreadPool, APlainThreadsEndReleasesItsObjectsToo) {
  Watchdog watchdog(20);
  TksThreadPool& pool = ThreadPool();
  const int freedBefore = TBound::Freed;
  auto* a = new TBound;
  auto* b = new TBound;
  std::thread([&] {
    a->Bind();
    b->Bind();
    EXPECT_TRUE(pool.IsScheduledForRelease(a));
  }).join();
  EXPECT_FALSE(a->ThreadInfo().AssignedToThread());
  EXPECT_FALSE(b->ThreadInfo().AssignedToThread());
  EXPECT_FALSE(pool.IsScheduledForRelease(b));
  EXPECT_EQ(pool.ReleasedGroupCount(), 1);
  // The released group holds both; freeing it frees them.
  EXPECT_TRUE(pool.MatchAndFreeReleasedObject(a));
  EXPECT_EQ(TBound::Freed - freedBefore, 2);
  EXPECT_EQ(pool.ReleasedGroupCount(), 0);
}

TEST(ThreadPool, AThreadWithoutObjectsLeavesNoGroup) {
  Watchdog watchdog(20);
  auto* worker = TThread::New<TWorker>(3);
  worker->WaitReady();
  delete worker;
  EXPECT_EQ(ThreadPool().ReleasedGroupCount(), 0);
}

TEST(ThreadPool, ThreadInfoTimes) {
  TksThreadInfo info;
  info.Clear();
  info.FTimeReleased = Now() - 1.0 / 1440;
  EXPECT_FALSE(info.CanFree());
  info.FTimeReleased = Now() - 3.0 / 1440;
  EXPECT_TRUE(info.CanFree());
  info.AssignToCurrentThread();
  EXPECT_FALSE(info.CanFree());
  EXPECT_EQ(info.FTimeReleased, 0);
  TksThreadInfo copy;
  copy.Copy(info);
  EXPECT_TRUE(copy == info);
}

class TCounter : public TksThreadBase {
 public:
  TCounter() : TksThreadBase(true, 2) {}
  std::atomic<int> Runs{0};

 protected:
  void Execute() override { ++Runs; }
};

TEST(Threads, EndEventRunsOnTheMainThreadAndSelfFreeingThreadsGo) {
  Watchdog watchdog(20);
  auto* counter = TThread::New<TCounter>();
  EXPECT_TRUE(counter->Suspended());
  Cardinal endedOn = 0;
  counter->OnTerminate = [&](TThread*) { endedOn = GetCurrentThreadId(); };
  counter->Start();
  counter->WaitFor();  // pumps the queue meanwhile
  EXPECT_EQ(endedOn, MainThreadID());
  EXPECT_EQ(counter->Runs.load(), 1);
  delete counter;

  // A thread freed before it ever started never runs.
  auto* idle = TThread::New<TCounter>();
  delete idle;

  std::atomic<bool> ended{false};
  auto* self = TThread::New<TCounter>();
  self->SetFreeOnTerminate(true);
  self->OnTerminate = [&](TThread*) { ended = true; };
  self->Start();
  while (!ended) CheckSynchronize(5);
  while (ThreadPool().ThreadCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace
