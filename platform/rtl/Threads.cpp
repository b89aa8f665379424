#include "platform/rtl/Threads.h"

#include <chrono>
#include <deque>
#include <exception>
#include <memory>

#include "platform/rtl/ThreadIds.h"

namespace {

struct TSyncCall {
  std::function<void()> Method;
  bool Done = false;
  std::exception_ptr Error;
};

struct TSyncQueue {
  std::mutex Lock;
  std::condition_variable Queued;  // the main thread waits for calls
  std::condition_variable Ran;     // callers wait for theirs to finish
  std::deque<std::shared_ptr<TSyncCall>> Calls;
};

TSyncQueue& SyncQueue() {
  static TSyncQueue queue;
  return queue;
}

bool OnMainThread() { return MainThreadID() != 0 && GetCurrentThreadId() == MainThreadID(); }

}  // namespace

bool CheckSynchronize(int timeoutMs) {
  if (!OnMainThread()) return false;
  TSyncQueue& queue = SyncQueue();
  std::deque<std::shared_ptr<TSyncCall>> calls;
  {
    std::unique_lock lock(queue.Lock);
    if (queue.Calls.empty() && timeoutMs > 0)
      queue.Queued.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !queue.Calls.empty(); });
    calls.swap(queue.Calls);
  }
  for (const auto& call : calls) {
    try {
      call->Method();
    } catch (...) {
      call->Error = std::current_exception();
    }
    const std::lock_guard lock(queue.Lock);
    call->Done = true;
  }
  if (!calls.empty()) queue.Ran.notify_all();
  return !calls.empty();
}

void SynchronizeCall(const std::function<void()>& method) {
  if (OnMainThread()) {
    method();
    return;
  }
  TSyncQueue& queue = SyncQueue();
  auto call = std::make_shared<TSyncCall>();
  call->Method = method;
  std::unique_lock lock(queue.Lock);
  queue.Calls.push_back(call);
  queue.Queued.notify_all();
  queue.Ran.wait(lock, [&] { return call->Done; });
  if (call->Error) std::rethrow_exception(call->Error);
}

void QueueCall(std::function<void()> method) {
  TSyncQueue& queue = SyncQueue();
  auto call = std::make_shared<TSyncCall>();
  call->Method = std::move(method);
  const std::lock_guard lock(queue.Lock);
  queue.Calls.push_back(std::move(call));
  queue.Queued.notify_all();
}

TThread::TThread(bool createSuspended) : FCreateSuspended(createSuspended), FThreadSerial(NewThreadSerial()) {}

TThread::~TThread() {
  if (FThread.joinable() && FThread.get_id() == std::this_thread::get_id()) {
    // Freed on its own thread (free on terminate): nobody joins it.
    FThread.detach();
    return;
  }
  TerminateAndWait();
}

void TThread::TerminateAndWait() {
  if (!FStarted.load()) return;
  Terminate();
  WaitFor();
}

void TThread::AfterConstruction() {
  if (!FCreateSuspended.load()) Start();
}

void TThread::Start() {
  const std::lock_guard lock(FLock);
  if (FStarted.exchange(true)) return;
  FThread = std::thread([this] { Run(); });
}

void TThread::Terminate() {
  FTerminated.store(true);
  TerminatedSet();
}

void TThread::Run() {
  // Start hands over the thread object under this lock; wait for it, so a
  // thread that frees itself finds its own thread object to detach.
  { const std::lock_guard lock(FLock); }
  AdoptThreadSerial(FThreadSerial.load());
  FThreadID.store(GetCurrentThreadId());
  try {
    if (!Terminated()) Execute();
  } catch (...) {
    // A thread's failure ends the thread, never the process.
  }
  try {
    DoTerminate();
  } catch (...) {
  }
  const bool freeSelf = FFreeOnTerminate.load();
  {
    const std::lock_guard lock(FLock);
    FFinished.store(true);
  }
  FChanged.notify_all();
  {
    // A main thread waiting for this one sleeps on the queue's signal.
    TSyncQueue& queue = SyncQueue();
    const std::lock_guard lock(queue.Lock);
    queue.Queued.notify_all();
  }
  if (freeSelf) delete this;
}

void TThread::DoTerminate() {
  if (OnTerminate) Synchronize([this] { OnTerminate(this); });
}

void TThread::Synchronize(const std::function<void()>& method) { SynchronizeCall(method); }

int TThread::WaitFor() {
  if (!FStarted.load()) return FReturnValue;
  if (OnMainThread()) {
    // Runs queued calls until the thread has ended; the ending thread
    // signals the queue under its lock, so no wake-up is lost.
    TSyncQueue& queue = SyncQueue();
    std::unique_lock lock(queue.Lock);
    while (!Finished()) {
      if (queue.Calls.empty()) {
        queue.Queued.wait(lock, [&] { return !queue.Calls.empty() || Finished(); });
        continue;
      }
      lock.unlock();
      CheckSynchronize();
      lock.lock();
    }
  } else {
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return FFinished.load(); });
  }
  std::thread thread;
  {
    const std::lock_guard lock(FLock);
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) thread = std::move(FThread);
  }
  if (thread.joinable()) thread.join();
  return FReturnValue;
}
