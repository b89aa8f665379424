/*
 * Before each prepare or run, the stored procedure's statement is bound to the dataset's
 * connection and time limit. BindProcedure raises when there is no connection. A new procedure
 * name, or a run through ExecProc, closes the dataset first.
 */
#include "component/ksdatabase/MSStoredProcDataSet.h"

#include "platform/db/FieldDefs.h"

TMSStoredProcDataSet::TMSStoredProcDataSet(TComponent* owner)
    : TCustomMSDataSet(owner, std::make_unique<TMSStoredProc>(nullptr)) {}

void TMSStoredProcDataSet::SetStoredProcName(const String& value) {
  if (value == StoredProcName()) return;
  Close();
  Procedure().SetStoredProcName(value);
  // The field definitions are marked stale so that the columns of the next result are read again.
  FieldDefs().SetUpdated(false);
}

void TMSStoredProcDataSet::BindProcedure() {
  CheckConnection();
  Procedure().SetConnection(Connection());
  Procedure().CommandTimeout = CommandTimeout;
}

void TMSStoredProcDataSet::PrepareSQL() {
  BindProcedure();
  Procedure().PrepareSQL();
}

void TMSStoredProcDataSet::PrepareCall() {
  if (!CallPrepared()) PrepareSQL();
}

void TMSStoredProcDataSet::ExecProc() {
  Close();
  BindProcedure();
  Procedure().ExecProc();
}
