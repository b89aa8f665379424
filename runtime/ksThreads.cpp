/*
 * Keeps one process-wide pool, created on first use by ThreadPool and held in a shared pointer,
 * that registers the library's threads and tracks threaded objects. An object bound on a non-main
 * thread joins FObjectsToRelease. When that thread ends, through its AtThreadExit hook or
 * ThreadRemove, ReleaseThreadObjects moves its objects into one owning released group. A later
 * thread of the same group can take that group back whole with MatchAndAttachReleasedObjects, or
 * drop it with MatchAndFreeReleasedObject. Every list is guarded by the re-entrant
 * FCriticalSection, which the nested locking here relies on, while deletes run outside it.
 */
#include "runtime/ksThreads.h"

#include <algorithm>

#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/ThreadIds.h"

std::atomic<int> DebugCount{0};

namespace {

// Shared so that a thread's end can reach the pool only while it lives.
std::shared_ptr<TksThreadPool> UThreadPool;
// Guards only the UThreadPool pointer, separately from the pool's own critical section, so
// reaching the pool never waits on its lists.
std::mutex UThreadPoolLock;

// TDateTime counts days, so 1/720 of a day is two minutes.
constexpr TDateTime TwoMinutes = 1.0 / 720;

IksThreadedObject* Threaded(TComponent* component) { return dynamic_cast<IksThreadedObject*>(component); }

// ThreadGroupAll matches every group, otherwise the match is exact: InGroup(3, 1000) and
// InGroup(3, 3) are true, InGroup(3, 2) is false.
bool InGroup(int group, int threadGroup) { return threadGroup == ThreadGroupAll || group == threadGroup; }

// Adds a component to the free list unless it is there or going already.
void AddToFree(std::vector<TComponent*>& freeList, TComponent* component) {
  // A component already being destroyed is left out so it is not deleted a second time.
  if (!component || component->IsDestroying()) return;
  if (std::find(freeList.begin(), freeList.end(), component) == freeList.end()) freeList.push_back(component);
}

}  // namespace

void TksThreadInfo::Clear() {
  FId = 0;
  FGroup = -1;
  FTimeReleased = 0;
  FTimeLastVisit = Now();
}

// A thread that is not registered gets group 1, and Visit stamps the time only now that FId is
// set.
void TksThreadInfo::AssignToCurrentThread() {
  FId = CurrentThreadSerial();
  FGroup = ThreadPool().RetunThreadGroup(FId);
  Visit();
}

// The release time starts the two-minute clock that CanFree checks.
void TksThreadInfo::ReleaseFromThread() {
  FId = 0;
  FTimeReleased = Now();
  FTimeLastVisit = 0;
}

void TksThreadInfo::Visit() {
  // On an unbound info this does nothing, so a released object keeps its release time.
  if (!AssignedToThread()) return;
  FTimeLastVisit = Now();
  FTimeReleased = 0;
}

void TksThreadInfo::Copy(const TksThreadInfo& source) {
  FId = source.FId;
  FGroup = source.FGroup;
  FTimeReleased = source.FTimeReleased;
  FTimeLastVisit = source.FTimeLastVisit;
  Visit();
}

bool TksThreadInfo::CanFree() const { return CanFree(Now()); }
// Released at 10:00 and checked at 10:03 gives true, and at 10:01 gives false; a cleared info has
// FTimeReleased 0 and so counts as long released.
bool TksThreadInfo::CanFree(TDateTime now) const { return CanReUse() && now - FTimeReleased > TwoMinutes; }

TksThreadBase::TksThreadBase(bool createSuspended, int threadGroup)
    : TThread(createSuspended), FThreadGroup(threadGroup) {
  ThreadPool().ThreadAdd(this);
}

TksThreadBase::~TksThreadBase() {
  // Leaving the pool after the wait lets ReleaseThreadObjects see everything the thread bound
  // before it stopped.
  TerminateAndWait();
  ThreadPool().ThreadRemove(this);
}

String TksThreadBase::ThreadDescription() const {
  // Read under the pool lock because ThreadReport reads descriptions from other threads.
  const TLockGuard guard(&ThreadPool().CriticalSection());
  return FThreadDescription;
}

void TksThreadBase::SetThreadDescription(const String& value) {
  const TLockGuard guard(&ThreadPool().CriticalSection());
  FThreadDescription = value;
}

TksThreadPool::TksThreadPool(TComponent* owner) : TComponent(owner) {}

TksThreadPool::~TksThreadPool() {
  Destroying();
  // The released groups own their members, so clearing them deletes those objects.
  FReleasedObjects.clear();
}

void TksThreadPool::ThreadAdd(TksThreadBase* thread) {
  const TLockGuard guard(&FCriticalSection);
  FListThreads.push_back(thread);
}

void TksThreadPool::ThreadRemove(TksThreadBase* thread) {
  const TLockGuard guard(&FCriticalSection);
  std::erase(FListThreads, thread);
  // Takes the same lock again, which the re-entrant critical section allows.
  ReleaseThreadObjects(thread->ThreadSerial());
}

int TksThreadPool::ThreadCount(int threadGroup) {
  const TLockGuard guard(&FCriticalSection);
  return static_cast<int>(std::count_if(FListThreads.begin(), FListThreads.end(),
                                        [&](TksThreadBase* t) { return InGroup(t->ThreadGroup(), threadGroup); }));
}

int TksThreadPool::ThreadCount() {
  const TLockGuard guard(&FCriticalSection);
  return static_cast<int>(FListThreads.size());
}

int TksThreadPool::RetunThreadGroup(Cardinal threadSerial) {
  const TLockGuard guard(&FCriticalSection);
  for (TksThreadBase* thread : FListThreads)
    if (thread->ThreadSerial() == threadSerial) return thread->ThreadGroup();
  return ThreadGroupUnregistered;
}

String TksThreadPool::ThreadReport() {
  std::vector<std::pair<String, int>> counts;
  {
    const TLockGuard guard(&FCriticalSection);
    for (TksThreadBase* thread : FListThreads) {
      // ThreadDescription locks again inside this loop; re-entrance makes that possible.
      const String description = thread->ThreadDescription();
      auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == description; });
      if (it == counts.end())
        counts.emplace_back(description, 1);
      else
        ++it->second;
    }
  }
  String report;
  for (const auto& [description, count] : counts) {
    String entry = description + u"=" + UIntToStr(static_cast<UInt64>(count));
    // Quoting with inner quotes doubled: description my "x" with count 2 becomes "my ""x""=2".
    if (entry.find(u' ') != String::npos) {
      String quoted = u"\"";
      for (char16_t c : entry) {
        if (c == u'"') quoted.push_back(u'"');
        quoted.push_back(c);
      }
      entry = quoted + u"\"";
    }
    // Lines are joined by a lone carriage return, with none after the last.
    if (!report.empty()) report.push_back(u'\r');
    report += entry;
  }
  return report;
}

bool TksThreadPool::StopAllThreads(bool, int threadGroup) {
  // exchange checks and sets in one step, so a second concurrent caller gets false instead of
  // running another stop.
  if (FIsTerminatingThreads.exchange(true)) return false;
  bool ok = true;
  try {
    TreadsTerminate(threadGroup);
  } catch (...) {
    ok = false;
  }
  // Reset after the catch, so a failed stop still lets later stops run.
  FIsTerminatingThreads.store(false);
  return ok;
}

void TksThreadPool::TreadsTerminate(int threadGroup) {
  std::vector<TksThreadBase*> toFree;
  {
    const TLockGuard guard(&FCriticalSection);
    // Walking backwards keeps erase from shifting the indices still to visit.
    for (size_t k = FListThreads.size(); k-- > 0;) {
      TksThreadBase* thread = FListThreads[k];
      if (!InGroup(thread->ThreadGroup(), threadGroup)) continue;
      // Removed from the list first, so the thread's later ThreadRemove finds nothing to erase but
      // still releases its objects.
      FListThreads.erase(FListThreads.begin() + static_cast<std::ptrdiff_t>(k));
      try {
        // While the lock is held a self-freeing thread cannot finish
        // leaving the pool, so it is still alive here.
        thread->Terminate();
        // Self-freeing threads delete themselves; the others are deleted below, where their
        // destructor waits for them.
        if (!thread->FreeOnTerminate()) toFree.push_back(thread);
      } catch (...) {
        ++DebugCount;
      }
    }
  }
  // Threads are waited for outside the lock: an ending thread needs it to
  // release its objects.
  for (TksThreadBase* thread : toFree) {
    try {
      delete thread;
    } catch (...) {
      ++DebugCount;
    }
  }

  std::vector<TComponent*> freeList;
  {
    const TLockGuard guard(&FCriticalSection);
    for (int k = 0; k < FObjectsToRelease.Count(); ++k) {
      TComponent* component = FObjectsToRelease.Items(k);
      IksThreadedObject* object = Threaded(component);
      if (object && InGroup(object->ThreadInfo().FGroup, threadGroup)) AddToFree(freeList, component);
    }
    // A group is taken when it is empty or any member belongs to the group; walking backwards
    // keeps erase safe.
    for (size_t g = FReleasedObjects.size(); g-- > 0;) {
      TksComponentList& group = *FReleasedObjects[g];
      bool take = group.Count() == 0;
      for (int k = 0; k < group.Count() && !take; ++k) {
        IksThreadedObject* object = Threaded(group.Items(k));
        take = object && InGroup(object->ThreadInfo().FGroup, threadGroup);
      }
      if (!take) continue;
      while (group.Count() > 0) AddToFree(freeList, group.Extract(group.Items(0)));
      FReleasedObjects.erase(FReleasedObjects.begin() + static_cast<std::ptrdiff_t>(g));
    }
    // Removed here so FObjectsToRelease keeps no pointer to a component about to be deleted.
    for (TComponent* component : freeList) FObjectsToRelease.Remove(component);
    if (threadGroup == ThreadGroupAll) {
      FListThreads.clear();
      FObjectsToRelease.Clear();
      FReleasedObjects.clear();
    }
  }
  // Deleted after the lock is dropped, because a destructor may call back into the pool.
  for (TComponent* component : freeList) {
    try {
      delete component;
    } catch (...) {
      ++DebugCount;
    }
  }
}

void TksThreadPool::ReleaseThreadObjects(Cardinal threadSerial) {
  const TLockGuard guard(&FCriticalSection);
  // Returns before allocating a group when nothing is bound at all.
  if (FObjectsToRelease.Count() == 0) return;
  // The group owns its members, so destroying it deletes them.
  auto group = std::make_unique<TksComponentList>(true);
  for (int k = FObjectsToRelease.Count(); k-- > 0;) {
    TComponent* component = FObjectsToRelease.Items(k);
    IksThreadedObject* object = Threaded(component);
    // Matches on the thread serial.
    if (!object || object->ThreadInfo().FId != threadSerial) continue;
    try {
      object->ReleaseFromThread();
      group->Add(component);
    } catch (...) {
      ++DebugCount;
    }
    // An object is removed even when its release throws; it is then in no group at all.
    FObjectsToRelease.Remove(component);
  }
  // An empty group is not kept.
  if (group->Count() > 0) FReleasedObjects.push_back(std::move(group));
}

void TksThreadPool::RemoveObjectWhenThreadIsDestroyed(IksThreadedObject* object) {
  // Objects bound on the main thread are never tracked.
  if (IsMainThread()) return;
  const TLockGuard guard(&FCriticalSection);
  // Added before the match, so a reattached group joins the same list as this object.
  FObjectsToRelease.Add(object->ComponentRef());
  MatchAndAttachReleasedObjects(object);
  WatchThreadEnd();
}

void TksThreadPool::WatchThreadEnd() {
  // Once per thread: its end releases what it bound, whether or not it is
  // one of the pool's threads (one that is not would otherwise keep its
  // objects bound for good). The same end of thread frees connections.
  thread_local const TksThreadPool* watchedBy = nullptr;
  // The thread_local marker makes each thread register one exit action per pool.
  if (watchedBy == this) return;
  std::weak_ptr<TksThreadPool> pool;
  {
    const std::lock_guard guard(UThreadPoolLock);
    // Only the current global pool watches thread ends.
    if (UThreadPool.get() != this) return;
    pool = UThreadPool;
  }
  watchedBy = this;
  // The weak pointer lets the action do nothing once ksThreadsFinalize has dropped the pool; the
  // serial is captured now, at registration.
  AtThreadExit([pool, serial = CurrentThreadSerial()] {
    if (const std::shared_ptr<TksThreadPool> alive = pool.lock()) alive->ReleaseThreadObjects(serial);
  });
}

bool TksThreadPool::MatchReleasedObjects(IksThreadedObject* object, std::unique_ptr<TksComponentList>& released) {
  const TLockGuard guard(&FCriticalSection);
  TComponent* component = object->ComponentRef();
  const Integer group = object->ThreadInfo().FGroup;
  for (size_t g = FReleasedObjects.size(); g-- > 0;) {
    TksComponentList& list = *FReleasedObjects[g];
    for (int k = list.Count(); k-- > 0;) {
      IksThreadedObject* member = Threaded(list.Items(k));
      // A group matches only when it holds this very component with the same group number; the
      // group then moves out of the pool's ownership.
      if (member && member->ThreadInfo().FGroup == group && list.Items(k) == component) {
        released = std::move(FReleasedObjects[g]);
        FReleasedObjects.erase(FReleasedObjects.begin() + static_cast<std::ptrdiff_t>(g));
        return true;
      }
    }
  }
  return false;
}

bool TksThreadPool::MatchAndAttachReleasedObjects(IksThreadedObject* object) {
  const TLockGuard guard(&FCriticalSection);
  std::unique_ptr<TksComponentList> released;
  if (!MatchReleasedObjects(object, released)) return false;
  TksThreadInfo info;
  info.AssignToCurrentThread();
  // Ownership is turned off so destroying the group at return leaves the reattached members alive.
  released->SetOwnsObjects(false);
  for (int k = 0; k < released->Count(); ++k) {
    IksThreadedObject* member = Threaded(released->Items(k));
    if (!member) continue;
    // Every member gets the same fresh binding to the calling thread.
    member->AttachToThread(info);
    FObjectsToRelease.Add(released->Items(k));
  }
  return true;
}

bool TksThreadPool::MatchAndFreeReleasedObject(IksThreadedObject* object) {
  std::unique_ptr<TksComponentList> released;
  {
    const TLockGuard guard(&FCriticalSection);
    if (!MatchReleasedObjects(object, released)) return false;
  }
  // Destroying the owning group deletes its members, done after the lock is released.
  released.reset();
  return true;
}

int TksThreadPool::ReleasedGroupCount() {
  const TLockGuard guard(&FCriticalSection);
  return static_cast<int>(FReleasedObjects.size());
}

bool TksThreadPool::IsScheduledForRelease(TComponent* component) {
  const TLockGuard guard(&FCriticalSection);
  return FObjectsToRelease.IndexOf(component) >= 0;
}

TksThreadPool& ThreadPool() {
  const std::lock_guard guard(UThreadPoolLock);
  // Created on first use and with no owner.
  if (!UThreadPool) UThreadPool = std::make_shared<TksThreadPool>(nullptr);
  return *UThreadPool;
}

bool IsMainThread() { return GetCurrentThreadId() == MainThreadID(); }

namespace {
struct TExitActions {
  std::vector<std::function<void()>> Actions;
  ~TExitActions() {
    // Each action is moved out and popped before it runs, so an action that registers another
    // leaves the vector consistent and the new one still runs.
    while (!Actions.empty()) {
      std::function<void()> action = std::move(Actions.back());
      Actions.pop_back();
      try {
        action();
      } catch (...) {
        ++DebugCount;
      }
    }
  }
};
// Its destructor runs when the thread ends, which triggers the actions.
thread_local TExitActions UExitActions;
}  // namespace

void AtThreadExit(std::function<void()> action) { UExitActions.Actions.push_back(std::move(action)); }

void ksThreadsFinalize() {
  std::shared_ptr<TksThreadPool> pool;
  {
    const std::lock_guard guard(UThreadPoolLock);
    // Moved out under the mutex: a later ThreadPool call builds a new pool, and exit actions
    // holding the old one find it expired.
    pool = std::move(UThreadPool);
  }
  // Freed outside the lock: what it frees may ask for the pool.
  pool.reset();
}
