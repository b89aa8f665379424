/*
 * Starts and ends the import library once per process. A mutex serialises starting and ending, and
 * an atomic flag lets repeated starts return without taking the lock.
 */
#include "import/ImportUnit.h"

#include <atomic>
#include <mutex>

#include "import/ImportMessages.h"
#include "import/SMIParser.h"
#include "platform/odbc/DatabaseAutomation.h"

namespace {

std::mutex UnitLock;
// Read without the lock by every component's creation: set once the start
// is done.
std::atomic<bool> UnitStarted{false};

}  // namespace

void ImportInitialize() {
  if (UnitStarted.load(std::memory_order_acquire)) return;
  const std::lock_guard<std::mutex> lock(UnitLock);
  // Checked again under the lock because two threads may both pass the first check, and only the
  // first of them may run the start.
  if (UnitStarted.load(std::memory_order_relaxed)) return;
  InitImportMessages();
  RegFunctionsInitialize();
  RegisterDatabaseAutomationServers();
  UnitStarted.store(true, std::memory_order_release);
}

void ImportFinalize() {
  const std::lock_guard<std::mutex> lock(UnitLock);
  if (!UnitStarted.load(std::memory_order_relaxed)) return;
  UnitStarted.store(false, std::memory_order_release);
  UnregisterDatabaseAutomationServers();
  RegFunctionsFinalize();
  ClearImportMessages();
}
