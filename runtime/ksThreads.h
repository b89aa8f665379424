// The library's worker threads and their registry: thread groups, counts,
// reports and stops by group, and the objects bound to a thread (pooled
// connections), released as one group when their thread ends and given
// back whole to a later thread of the same group.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Component.h"
#include "platform/rtl/SyncObjs.h"
#include "platform/rtl/Threads.h"
#include "platform/rtl/Variant.h"
#include "runtime/ksComponentList.h"

// Thread group meaning every group.
inline constexpr int ThreadGroupAll = 1000;
// Group of threads that are not registered (the main thread among them).
inline constexpr int ThreadGroupUnregistered = 1;

// Failures the pool swallowed.
extern std::atomic<int> DebugCount;

// The binding of one object to a thread. FId is the thread's serial, never
// the system id, which a later thread may get again.
struct TksThreadInfo {
  Cardinal FId = 0;
  Integer FGroup = -1;
  TDateTime FTimeReleased = 0;
  TDateTime FTimeLastVisit = 0;

  void Clear();
  bool AssignedToThread() const { return FId != 0; }
  void AssignToCurrentThread();
  void ReleaseFromThread();
  void Visit();
  void Copy(const TksThreadInfo& source);
  bool CanReUse() const { return !AssignedToThread(); }
  // Unbound for more than two minutes (before now).
  bool CanFree() const;
  bool CanFree(TDateTime now) const;
  bool operator==(const TksThreadInfo& other) const { return FId == other.FId; }
};

// An object that binds itself to a thread (a pooled connection).
class IksThreadedObject {
 public:
  virtual ~IksThreadedObject() = default;
  virtual TksThreadInfo& ThreadInfo() = 0;
  virtual TComponent* ComponentRef() = 0;
  virtual void ReleaseFromThread() = 0;
  virtual void AttachToThread(const TksThreadInfo& threadInfo) = 0;
};

class TksThreadBase : public TThread {
 public:
  // Waits for the thread to end, then leaves the pool, which releases the
  // objects the thread had bound.
  ~TksThreadBase() override;

  int ThreadGroup() const { return FThreadGroup; }
  String ThreadDescription() const;
  void SetThreadDescription(const String& value);
  const Variant& CustomID() const { return FCustomID; }
  void SetCustomID(const Variant& value) { FCustomID = value; }

 protected:
  // Registers with the pool; create through TThread::New.
  TksThreadBase(bool createSuspended, int threadGroup);
  // COM does not exist here; kept so subclasses call it as they would.
  virtual void DoCoinitialize(bool) {}

 private:
  const int FThreadGroup;
  String FThreadDescription;
  Variant FCustomID;
};

class TksThreadPool : public TComponent {
 public:
  explicit TksThreadPool(TComponent* owner);
  ~TksThreadPool() override;
  const char* ClassName() const override { return "TksThreadPool"; }

  // Re-entrant; the connection pools hold it while they find connections.
  TCriticalSection& CriticalSection() { return FCriticalSection; }

  void ThreadAdd(TksThreadBase* thread);
  // Unregisters the thread and releases the objects bound to it.
  void ThreadRemove(TksThreadBase* thread);
  int ThreadCount(int threadGroup);
  int ThreadCount();
  // The group of the registered thread with that serial; 1 when none.
  int RetunThreadGroup(Cardinal threadSerial);
  // description=count per distinct description, one per line.
  String ThreadReport();
  // Terminates the group's threads (1000: all) and frees their objects;
  // false when a stop is already running or the stop failed.
  bool StopAllThreads(bool silent, int threadGroup);
  void TreadsTerminate(int threadGroup);
  // Releases, as one group, the objects bound to the thread with that
  // serial. Runs when any thread that bound objects ends, and when a pool
  // thread leaves the pool.
  void ReleaseThreadObjects(Cardinal threadSerial);
  void RemoveObjectWhenThreadIsDestroyed(IksThreadedObject* object);
  // Takes out the released group that holds the object.
  bool MatchReleasedObjects(IksThreadedObject* object, std::unique_ptr<TksComponentList>& released);
  bool MatchAndAttachReleasedObjects(IksThreadedObject* object);
  bool MatchAndFreeReleasedObject(IksThreadedObject* object);

  int ReleasedGroupCount();
  bool IsScheduledForRelease(TComponent* component);

 private:
  TCriticalSection FCriticalSection;
  std::atomic<bool> FIsTerminatingThreads{false};
  std::vector<TksThreadBase*> FListThreads;
  // Releases the calling thread's objects when it ends.
  void WatchThreadEnd();

  TksComponentList FObjectsToRelease{false};
  std::vector<std::unique_ptr<TksComponentList>> FReleasedObjects;
};

TksThreadPool& ThreadPool();
bool IsMainThread();
// Runs action on the calling thread when it ends, whether or not it is one
// of the pool's threads (in the reverse order of registration); the main
// thread's actions run at the program's exit. A failing action is dropped:
// a thread's end has nobody to report to.
void AtThreadExit(std::function<void()> action);
void ksThreadsFinalize();
