// A stored procedure run on the calling thread's connection of a database,
// each run reported to the database's LogProcedure with its parameters.
#pragma once

#include "component/ksdatabase/MSStoredProcDataSet.h"
#include "component/ksdatabase/ksDatabase.h"

class TksStoredProc;

// Parameter access where the return value is "RETURN_VALUE" or index 0,
// whether or not the procedure has one.
class TksParamsInterface {
 public:
  explicit TksParamsInterface(TksStoredProc& storedProc) : FStoredProc(storedProc) {}
  Integer Count() const;
  TParam& Items(Integer index) const;
  TParam& ParamByName(StringView name) const;
  TParam* FindParam(StringView name) const;

 private:
  TksStoredProc& FStoredProc;
};

class TksStoredProc : public TComponent {
 public:
  // Bound to DefDatabase when there is one.
  explicit TksStoredProc(TComponent* owner);
  ~TksStoredProc() override;
  const char* ClassName() const override { return "TksStoredProc"; }

  TksDatabase* Database() const { return FDatabase; }
  void SetDatabase(TksDatabase* value);
  const String& StoredProcName() const { return FDataset->StoredProcName(); }
  void SetStoredProcName(const String& value);
  TParams& Params() { return FDataset->Params(); }
  TParam& ParamByName(StringView name) { return FParamsInterface.ParamByName(name); }
  TParam* FindParam(StringView name) { return FParamsInterface.FindParam(name); }
  TksParamsInterface& ParamsInterface() { return FParamsInterface; }
  // The procedure's rows: a dataset a grid, an export or an edit takes.
  TMSStoredProcDataSet& Dataset() { return *FDataset; }
  bool VisualActive = true;
  bool DontHandleException = false;

  // The inner dataset's own settings.
  bool Active() const { return FDataset->Active(); }
  void SetActive(bool value);
  bool AutoCalcFields() const { return FDataset->AutoCalcFields; }
  void SetAutoCalcFields(bool value) { FDataset->AutoCalcFields = value; }
  bool CachedUpdates() const { return FDataset->CachedUpdates(); }
  void SetCachedUpdates(bool value) { FDataset->SetCachedUpdates(value); }
  bool Debug() const { return FDataset->Debug; }
  void SetDebug(bool value) { FDataset->Debug = value; }
  bool ReadOnly() const { return FDataset->ReadOnly; }
  void SetReadOnly(bool value) { FDataset->ReadOnly = value; }
  TRefreshOptions RefreshOptions() const { return FDataset->RefreshOptions; }
  void SetRefreshOptions(TRefreshOptions value) { FDataset->RefreshOptions = value; }
  bool UniDirectional() const { return FDataset->UniDirectional; }
  void SetUniDirectional(bool value) { FDataset->UniDirectional = value; }
  // The statements that write the rows' changes back; empty ones are not run.
  const String& SQLInsert() const { return FDataset->SQLInsert; }
  void SetSQLInsert(const String& value) { FDataset->SQLInsert = value; }
  const String& SQLUpdate() const { return FDataset->SQLUpdate; }
  void SetSQLUpdate(const String& value) { FDataset->SQLUpdate = value; }
  const String& SQLDelete() const { return FDataset->SQLDelete; }
  void SetSQLDelete(const String& value) { FDataset->SQLDelete = value; }
  const String& SQLRefresh() const { return FDataset->SQLRefresh; }
  void SetSQLRefresh(const String& value) { FDataset->SQLRefresh = value; }
  Integer MSCursorType() const { return FDataset->CursorType; }
  void SetMSCursorType(Integer value) { FDataset->CursorType = value; }
  const String& MSUpdatingTable() const { return FDataset->UpdatingTable(); }
  void SetMSUpdatingTable(const String& value) { FDataset->SetUpdatingTable(value); }
  bool TrimFixedChar() const { return FDataset->Options.TrimFixedChar; }
  void SetTrimFixedChar(bool value) { FDataset->Options.TrimFixedChar = value; }
  bool TrimVarChar() const { return FDataset->Options.TrimVarChar; }
  void SetTrimVarChar(bool value) { FDataset->Options.TrimVarChar = value; }

  // Reading all rows at open, or in blocks of FetchRows: blocks only where
  // the database allows several active result sets on a connection, since
  // a procedure's open rows would otherwise block its connection.
  bool FetchAll() const { return FDataset->FetchAll(); }
  void SetFetchAll(bool value);
  Integer FetchRows() const { return FDataset->FetchRows; }
  void SetFetchRows(Integer value) { FDataset->FetchRows = value; }
  // Seconds a run may take (0: no limit); MSCommandTimeout is the same value.
  Integer CommandTimeout() const { return FDataset->CommandTimeout; }
  void SetCommandTimeout(Integer value) { FDataset->CommandTimeout = value; }
  Integer MSCommandTimeout() const { return CommandTimeout(); }
  void SetMSCommandTimeout(Integer value) { SetCommandTimeout(value); }
  // Kept for forms made for another server; they change nothing, and all
  // three are one value.
  bool ORAAutoCommit() const { return FDummy; }
  void SetORAAutoCommit(bool value) { FDummy = value; }
  bool ORALocalUpdate() const { return FDummy; }
  void SetORALocalUpdate(bool value) { FDummy = value; }
  bool ORANonBlocking() const { return FDummy; }
  void SetORANonBlocking(bool value) { FDummy = value; }

  // Rows shown are those the filter expression takes, in the table
  // engine's filter language. A faulty text raises when it is set on an
  // open procedure (the old filter stays), else at the next Open.
  const String& Filter() const { return FDataset->Filter(); }
  void SetFilter(const String& value) { FDataset->SetFilterText(value); }
  bool Filtered() const { return FDataset->Filtered(); }
  void SetFiltered(bool value) { FDataset->SetFiltered(value); }
  TFilterOptions FilterOptions() const { return FDataset->FilterOptions(); }
  void SetFilterOptions(TFilterOptions value) { FDataset->SetFilterOptions(value); }

  void PrepareSQL() { FDataset->PrepareSQL(); }
  void Prepare() { FDataset->PrepareCall(); }
  void UnPrepare() { FDataset->UnPrepareCall(); }
  // Every row of the current result has been read.
  bool Fetched() const { return FDataset->Fetched(); }
  // Cancels the run in progress from another thread; it raises
  // "The statement was cancelled" on its own thread.
  void BreakExec() { FDataset->BreakExec(); }
  // The procedure's rows, whatever cursor parameter is named.
  TDataSet* GetResultAsDataset(const String&) { return FDataset; }
  void SetParamAsCursor(const String&) {}
  // The record store's description of a field of the current result;
  // nullptr when it has none.
  TFieldDesc* GetFieldDesc(TField* field) const;
  // Row locks of another server: always none.
  TComponent* ORASQLLock() const { return nullptr; }
  void SetORASQLLock(TComponent*) {}
  void ExecProc();
  // Runs the procedure and reads its rows.
  void Execute();
  // Opens the procedure's first result set, under the wait cursor.
  void Open();
  // Moves to the procedure's next result set with rows; false when none
  // is left.
  bool OpenNext();
  void Close() { FDataset->Close(); }
  void First() { FDataset->First(); }
  void Next() { FDataset->Next(); }
  void Last();
  bool Bof() const { return FDataset->Bof(); }
  bool Eof() const { return FDataset->Eof(); }
  // No current row.
  bool IsEmpty() const { return FDataset->IsEmpty(); }
  Integer RecNo() { return FDataset->RecNo(); }
  // The rows read that the filter takes.
  Integer RecordCount() { return FDataset->RecordCount(); }
  Integer FieldCount() const { return FDataset->FieldCount(); }
  TFields& Fields() { return FDataset->Fields(); }
  TFields* FieldList() { return &FDataset->Fields(); }
  TFieldDefs* FieldDefList() { return &FDataset->FieldDefs(); }
  TField* FieldByName(StringView name) { return FDataset->FieldByName(name); }
  TField* FindField(StringView name) { return FDataset->FindField(name); }
  // "@name := value" for each parameter, joined with CR LF.
  String GetParamsValues() const;

 protected:
  void Notification(TComponent* component, bool removing) override;

 private:
  // Runs the procedure (reading its rows or not), traced, timed for
  // LogProcedure and under the wait cursor; operation is "ExecProc" or
  // "Execute".
  void Run(const String& operation, bool rows);

  TksDatabase* FDatabase = nullptr;
  TMSStoredProcDataSet* FDataset;  // owned as a component
  bool FDummy = false;
  TksParamsInterface FParamsInterface{*this};
};

// The database's stored procedure, owned by owner or by the database.
TksStoredProc* CreateStoredProc(TksDatabase& database, TComponent* owner);
