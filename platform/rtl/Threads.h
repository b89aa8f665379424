// Threads with the platform's life cycle: started suspended or at once,
// asked to terminate, freed by their owner or by themselves when they end,
// and an end event that runs on the main thread through a queue the host
// pumps with CheckSynchronize.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/rtl/Types.h"

class TThread {
 public:
  using TNotify = std::function<void(TThread* sender)>;

  // Create threads through New so that Execute never runs before the
  // object is whole.
  template <class T, class... Args>
  static T* New(Args&&... args) {
    T* thread = new T(std::forward<Args>(args)...);
    thread->AfterConstruction();
    return thread;
  }

  // Terminates and waits for the thread unless it is the thread itself
  // that frees it. A derived class whose Execute uses its own members
  // calls TerminateAndWait first in its destructor.
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts a thread created suspended (once).
  void Start();
  void Terminate();
  bool Terminated() const { return FTerminated.load(); }
  bool Suspended() const { return !FStarted.load(); }
  bool Finished() const { return FFinished.load(); }
  bool FreeOnTerminate() const { return FFreeOnTerminate.load(); }
  void SetFreeOnTerminate(bool value) { FFreeOnTerminate.store(value); }
  // Waits for Execute to return; on the main thread queued calls run
  // meanwhile, so a thread waiting in Synchronize cannot dead-lock it.
  int WaitFor();
  // The system's id of the thread once it runs (0 before), and the
  // process-unique serial that is never reused.
  Cardinal ThreadID() const { return FThreadID.load(); }
  Cardinal ThreadSerial() const { return FThreadSerial.load(); }
  int ReturnValue() const { return FReturnValue; }

  // Runs on the main thread after Execute (through Synchronize).
  TNotify OnTerminate;

 protected:
  explicit TThread(bool createSuspended);
  virtual void Execute() = 0;
  // Runs OnTerminate through Synchronize when one is set.
  virtual void DoTerminate();
  // Called on the thread that asked for termination.
  virtual void TerminatedSet() {}
  // Runs method on the main thread and waits for it; on the main thread
  // it runs at once.
  void Synchronize(const std::function<void()>& method);
  void SetReturnValue(int value) { FReturnValue = value; }
  void TerminateAndWait();

 private:
  void AfterConstruction();
  void Run();

  std::thread FThread;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::atomic<bool> FCreateSuspended;
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  std::atomic<bool> FFreeOnTerminate{false};
  std::atomic<Cardinal> FThreadID{0};
  std::atomic<Cardinal> FThreadSerial{0};
  int FReturnValue = 0;
};

// Runs the calls that threads queued for the main thread; true when one
// ran. Call it from the main thread only (it does nothing elsewhere);
// with a timeout it waits that long for a first call.
bool CheckSynchronize(int timeoutMs = 0);
// Queues a call for the main thread and waits until it has run; on the
// main thread it runs at once. Failures of the call reach the caller.
void SynchronizeCall(const std::function<void()>& method);
// Queues a call for the main thread's next CheckSynchronize and returns at
// once (from the main thread as well). Nobody waits for it: a failure of
// the call is its own to handle.
void QueueCall(std::function<void()> method);
