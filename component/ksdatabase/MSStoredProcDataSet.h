// A stored procedure's rows as a dataset: the procedure is called with its
// parameters (read from the server's catalogue), its result is read into
// the store like a query's, edited there, and written back by the update
// statements; output and return values land in Params.
#pragma once

#include "component/ksdatabase/MSDataSet.h"
#include "platform/sql/MSStoredProc.h"

class TMSStoredProcDataSet : public TCustomMSDataSet {
 public:
  explicit TMSStoredProcDataSet(TComponent* owner);
  const char* ClassName() const override { return "TMSStoredProcDataSet"; }

  const String& StoredProcName() const { return Procedure().StoredProcName(); }
  // Closes the dataset; the parameters are read again before the next run,
  // and the next result brings its own columns.
  void SetStoredProcName(const String& value);
  // Fills Params from the catalogue, keeping the values set before.
  void PrepareSQL();
  // PrepareSQL unless done since the name was set; UnPrepareCall has the
  // parameters read again before the next run. (The dataset's own Prepare
  // is its store's.)
  void PrepareCall();
  void UnPrepareCall() { Procedure().UnPrepare(); }
  bool CallPrepared() const { return Procedure().Prepared(); }
  // Runs the procedure without reading rows (the dataset is closed).
  void ExecProc();
  // Stops the run in progress from another thread; it raises "The
  // statement was cancelled" on its own thread.
  void BreakExec() { Procedure().BreakExec(); }
  // Every row of the current result has been read.
  bool Fetched() const { return Active() && !Query().HasCursor(); }
  // Kept for forms made for a server with cursors of its own kinds: the
  // rows are always read forward as one result, whatever the value.
  Integer CursorType = 0;

 private:
  TMSStoredProc& Procedure() const { return static_cast<TMSStoredProc&>(Query()); }
  // The procedure's statement takes the dataset's connection and time limit.
  void BindProcedure();
};
