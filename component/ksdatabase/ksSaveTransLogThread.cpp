/*
 * Runs a transaction-log save on a thread that frees itself, and counts such threads so WaitForAll
 * can block until none is left. The count rises in the constructor and falls in the destructor,
 * both under RunningLock, and the destructor then wakes every waiter.
 */
#include "component/ksdatabase/ksSaveTransLogThread.h"

#include <condition_variable>
#include <mutex>

#include "component/ksdatabase/ksDatabase.h"
#include "platform/rtl/Strings.h"
#include "runtime/ksLog.h"

namespace {

std::mutex RunningLock;
std::condition_variable RunningChanged;
// Threads constructed and not yet destroyed.
int Running = 0;

}  // namespace

TSaveTransLogThread::TSaveTransLogThread(const String& text, TksDatabase* database)
    : TThread(false), FText(text), FDatabase(database) {
  SetFreeOnTerminate(true);
  std::lock_guard lock(RunningLock);
  ++Running;
}

TSaveTransLogThread::~TSaveTransLogThread() {
  {
    std::lock_guard lock(RunningLock);
    --Running;
  }
  RunningChanged.notify_all();
}

void TSaveTransLogThread::ExecuteThreaded(const String& text, TksDatabase* database) {
  if (!Trim(text).empty()) TThread::New<TSaveTransLogThread>(text, database);
}

void TSaveTransLogThread::WaitForAll() {
  std::unique_lock lock(RunningLock);
  // The predicate returns at once when Running is already 0 and guards against spurious wakeups.
  RunningChanged.wait(lock, [] { return Running == 0; });
}

void TSaveTransLogThread::Execute() {
  try {
    if (FDatabase == nullptr)
      SaveToTransLog(FText);
    else if (FDatabase->OnSaveTransToLog)
      FDatabase->OnSaveTransToLog(FDatabase, FText);
  } catch (const Exception& e) {
    // The failure is recorded in the runtime's log instead of leaving Execute.
    FillError(&e, nullptr, u"SaveTransLogError", u"");
  }
}
