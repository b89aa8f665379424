/*
 * Posted calls wait in a deque under one mutex: Post appends and wakes WaitAndPump, and Pump runs
 * a batch taken out under the lock.
 */
#include "platform/rtl/MainThreadMailbox.h"

#include <chrono>

void TQueueMailbox::Post(std::function<void()> call) {
  {
    std::lock_guard guard(FLock);
    FCalls.push_back(std::move(call));
  }
  FPosted.notify_all();
}

int TQueueMailbox::Pump() {
  std::deque<std::function<void()>> calls;
  {
    std::lock_guard guard(FLock);
    // Running outside the lock lets calls post again; those wait for the next Pump.
    calls.swap(FCalls);
  }
  for (auto& call : calls) call();
  return static_cast<int>(calls.size());
}

int TQueueMailbox::WaitAndPump(int timeoutMs) {
  {
    std::unique_lock guard(FLock);
    FPosted.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return !FCalls.empty(); });
  }
  return Pump();
}

size_t TQueueMailbox::Pending() const {
  std::lock_guard guard(FLock);
  return FCalls.size();
}
