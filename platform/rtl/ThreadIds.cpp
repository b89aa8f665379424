/*
 * Caches each thread's system id in a thread_local on first call, keeps the main thread's id in an
 * atomic (0 until SetMainThreadID), and hands out serials from one atomic counter.
 */
#include "platform/rtl/ThreadIds.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace {
std::atomic<Cardinal> UMainThreadID{0};
}

Cardinal GetCurrentThreadId() {
  thread_local const Cardinal id = static_cast<Cardinal>(syscall(SYS_gettid));
  return id;
}

Cardinal MainThreadID() { return UMainThreadID.load(); }

void SetMainThreadID() { UMainThreadID.store(GetCurrentThreadId()); }

namespace {
std::atomic<Cardinal> USerials{0};
thread_local Cardinal UThreadSerial = 0;
}  // namespace

Cardinal NewThreadSerial() { return ++USerials; }

Cardinal CurrentThreadSerial() {
  // Zero means no serial yet; the counter's first increment returns 1, so zero is never drawn.
  if (UThreadSerial == 0) UThreadSerial = NewThreadSerial();
  return UThreadSerial;
}

void AdoptThreadSerial(Cardinal serial) { UThreadSerial = serial; }
