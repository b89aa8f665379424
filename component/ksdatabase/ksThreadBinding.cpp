/*
 * Gives each thread a serial drawn once from a global atomic counter, tracks which serial is the
 * main thread, forwards group lookups to a hook the runtime may set, and runs per-thread exit
 * actions from a thread_local object's destructor. Serials start at 1, so 0 in ThisSerial and
 * MainSerial means none is assigned yet.
 */
#include "component/ksdatabase/ksThreadBinding.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/rtl/DateTimeUtils.h"

namespace {

std::atomic<TksThreadSerial> NextSerial{1};
std::atomic<TksThreadSerial> MainSerial{0};
std::mutex GroupHookLock;
std::function<Integer()> GroupHook;

thread_local TksThreadSerial ThisSerial = 0;

struct TExitActions {
  std::vector<std::function<void()>> Actions;
  ~TExitActions() {
    // Actions run last registered first, one popped at a time; each failure is swallowed so the
    // rest still run.
    while (!Actions.empty()) {
      std::function<void()> action = std::move(Actions.back());
      Actions.pop_back();
      try {
        action();
      } catch (...) {  // a thread's end has nobody to report to
      }
    }
  }
};
thread_local TExitActions ExitActions;

}  // namespace

TksThreadSerial CurrentThreadSerial() {
  // The atomic fetch_add means two threads can never draw the same serial.
  if (ThisSerial == 0) ThisSerial = NextSerial.fetch_add(1);
  return ThisSerial;
}

// Overwrites any main thread already chosen by an earlier MainThreadSerial call.
void MarkMainThread() { MainSerial = CurrentThreadSerial(); }

TksThreadSerial MainThreadSerial() {
  TksThreadSerial expected = 0;
  // Replaces only 0, so the first asking thread becomes main unless MarkMainThread already ran.
  MainSerial.compare_exchange_strong(expected, CurrentThreadSerial());
  return MainSerial;
}

bool IsMainThread() { return MainThreadSerial() == CurrentThreadSerial(); }

void SetThreadGroupHook(std::function<Integer()> hook) {
  std::lock_guard lock(GroupHookLock);
  GroupHook = std::move(hook);
}

Integer CurrentThreadGroup() {
  std::function<Integer()> hook;
  {
    std::lock_guard lock(GroupHookLock);
    // Copied under the lock and called outside it, so a running hook never holds GroupHookLock.
    hook = GroupHook;
  }
  return hook ? hook() : 1;
}

void AtThreadExit(std::function<void()> action) { ExitActions.Actions.push_back(std::move(action)); }

TksThreadInfo TksThreadInfo::AssignToCurrentThread() {
  // The group is read once at assignment; both times stay 0.
  TksThreadInfo info;
  info.FId = CurrentThreadSerial();
  info.FGroup = CurrentThreadGroup();
  return info;
}
