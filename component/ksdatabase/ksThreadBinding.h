// Which thread a pooled object is bound to. A thread is known by a serial
// number of its own, given on its first question and never handed out
// again: system thread ids are reused as soon as a thread ends, and a new
// thread must never inherit what a dead one had bound.
//
// Seams for the runtime library: the thread group of a pooled worker and
// the end-of-thread release are kept here until the runtime's thread pool
// takes them over.
#pragma once

#include <functional>

#include "platform/rtl/Types.h"

using TksThreadSerial = UInt64;

// The calling thread's serial (never 0).
TksThreadSerial CurrentThreadSerial();
// The program's main thread: the thread that called MarkMainThread (the
// unit's start-up), else the first thread that asked.
void MarkMainThread();
TksThreadSerial MainThreadSerial();
bool IsMainThread();

// The thread group of the calling thread when it is a pooled worker; 1 for
// any other thread. Set by the runtime's thread pool; unset, every thread is
// in group 1.
void SetThreadGroupHook(std::function<Integer()> hook);
Integer CurrentThreadGroup();

// Runs action on the calling thread when it ends (in the reverse order of
// registration). The main thread's actions run at the program's exit.
void AtThreadExit(std::function<void()> action);

struct TksThreadInfo {
  TksThreadSerial FId = 0;  // 0: bound to no thread
  Integer FGroup = 1;
  TDateTime FTimeReleased = 0;
  TDateTime FTimeLastVisit = 0;

  // A record for the calling thread.
  static TksThreadInfo AssignToCurrentThread();
  bool CanReUse() const { return FId == 0; }
  // Unbound for more than two minutes (1/720 of a day).
  bool CanFree(TDateTime now) const { return CanReUse() && now - FTimeReleased > 1.0 / 720; }
  bool operator==(const TksThreadInfo& other) const { return FId == other.FId; }
};
