#include "component/ksdatabase/ksDatabaseUnit.h"

#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksLogDetails.h"
#include "component/ksdatabase/ksSaveTransLogThread.h"
#include "platform/sql/MSConnection.h"
#include "runtime/ksLog.h"

namespace {

// Set while the log's own rows are written, so the monitor does not log the
// statements that store its log (each write would add rows for the next).
thread_local bool WritingLog = false;

// The monitor's operation for a trace kind (TksLog::LogOnSQL's numbering).
int MonitorFlag(TMSTraceKind kind) {
  switch (kind) {
    case TMSTraceKind::Connect:
    case TMSTraceKind::Disconnect:
      return 5;  // Connect
    case TMSTraceKind::Execute:
    case TMSTraceKind::Open:
      return 1;  // Execute
    case TMSTraceKind::StartTransaction:
    case TMSTraceKind::Commit:
    case TMSTraceKind::Rollback:
      return 6;  // Transact
  }
  return 9;  // Misc
}

}  // namespace

void ksDatabaseInitialize() {
  LogErrorDetails = KsLogErrorDetails;
  SetMSTraceHook([](TMSConnection& connection, TMSTraceKind kind, const String& text, const TParams*) {
    if (WritingLog) return;
    TksLog* log = LogGetActive();
    if (log != nullptr && log->SQLMonitorEnabled()) log->LogOnSQL(&connection, text, MonitorFlag(kind));
  });
  // The rows go to the default database; without one they are dropped, as
  // before the database units start (kept, they would pile up unbounded).
  LogWriteStep = [](const String& text) -> int {
    if (DefDatabase == nullptr) return 0;
    WritingLog = true;
    int refused = 1;
    try {
      refused = DefDatabase->ExecSQL(text) ? 0 : 1;
    } catch (...) {
      refused = 1;
    }
    WritingLog = false;
    return refused;
  };
}

void ksDatabaseFinalize() {
  TSaveTransLogThread::WaitForAll();
  FreeDesignDatabase();
  LogWriteStep = nullptr;
  LogErrorDetails = nullptr;
  SetMSTraceHook(nullptr);
}
