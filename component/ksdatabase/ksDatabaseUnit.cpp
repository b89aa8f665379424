#include "component/ksdatabase/ksDatabaseUnit.h"

#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksLogDetails.h"
#include "component/ksdatabase/ksSaveTransLogThread.h"
#include "platform/odbc/Odbc.h"
#include "platform/rtl/ScopeGuards.h"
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
  LogWriteStep = [](const String& text, bool allOrNone) -> int {
    TksDatabase* database = DefDatabase;
    if (database == nullptr) return 0;
    // Inside the host's own transaction the rows would stand or fall with
    // it: several rows are refused unwritten there, to go one by one.
    if (allOrNone && database->InTransaction()) return LogRowsRefused;
    WritingLog = true;
    const TScopeExit done([] { WritingLog = false; });
    bool lost = false;
    try {
      if (allOrNone) database->StartTransact();
      if (database->ExecSQL(text)) {
        if (allOrNone) database->Commit();
        return 0;
      }
      lost = true;  // no connection at hand
    } catch (const EOdbcConnectionLost&) {
      lost = true;
    } catch (...) {
      // A host's transaction the failure ended takes no row until the host
      // ends it: the rows wait, as for a store out of reach.
      TMSConnection* connection = database->Connection();
      lost = connection == nullptr || connection->Lost() || (!allOrNone && connection->TransactionLost());
    }
    if (allOrNone) {
      try {
        database->RollBack();
      } catch (...) {  // a transaction the failure ended is undone all the same
      }
    }
    return lost ? LogStoreUnreachable : LogRowsRefused;
  };
}

void ksDatabaseFinalize() {
  TSaveTransLogThread::WaitForAll();
  FreeDesignDatabase();
  LogWriteStep = nullptr;
  LogErrorDetails = nullptr;
  SetMSTraceHook(nullptr);
}
