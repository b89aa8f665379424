// A stored procedure run on the calling thread's connection of a database,
// each run reported to the database's LogProcedure with its parameters.
#pragma once

#include <memory>

#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksRowFilter.h"
#include "platform/sql/MSStoredProc.h"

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
  TMSStoredProc& Dataset() { return *FDataset; }
  bool VisualActive = true;
  bool DontHandleException = false;

  // Reading all rows at open, or in blocks of FetchRows: blocks only where
  // the database allows several active result sets on a connection, since
  // a procedure's open rows would otherwise block its connection.
  bool FetchAll() const { return FDataset->FetchAll; }
  void SetFetchAll(bool value);
  Integer FetchRows() const { return FDataset->FetchRows; }
  void SetFetchRows(Integer value) { FDataset->FetchRows = value; }
  Integer CommandTimeout() const { return FDataset->CommandTimeout; }
  void SetCommandTimeout(Integer value) { FDataset->CommandTimeout = value; }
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
  const String& Filter() const { return FFilter; }
  void SetFilter(const String& value);
  bool Filtered() const { return FFiltered; }
  void SetFiltered(bool value);
  TFilterOptions FilterOptions() const { return FFilterOptions; }
  void SetFilterOptions(TFilterOptions value);

  void PrepareSQL() { FDataset->PrepareSQL(); }
  void Prepare() { FDataset->Prepare(); }
  void UnPrepare() { FDataset->UnPrepare(); }
  // Every row of the current result has been read.
  bool Fetched() const { return FDataset->Active() && !FDataset->HasCursor(); }
  // Cancels the run in progress from another thread; it raises
  // "The statement was cancelled" on its own thread.
  void BreakExec() { FDataset->BreakExec(); }
  // The procedure's rows, whatever cursor parameter is named.
  TMSStoredProc* GetResultAsDataset(const String&) { return FDataset; }
  void SetParamAsCursor(const String&) {}
  // The description of a field of the current result; nullptr when none.
  const TMSFieldDef* GetFieldDesc(StringView name) const;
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
  bool Active() const { return FDataset->Active(); }
  void First() { FDataset->First(); }
  void Next() { FDataset->Next(); }
  void Last();
  bool Eof() const { return FDataset->Eof(); }
  // No current row.
  bool IsEmpty() const { return !FDataset->Active() || FDataset->Eof(); }
  Integer RecNo() const { return FDataset->RecNo(); }
  // The rows read that the filter takes.
  Integer RecordCount() const;
  Integer FieldCount() const { return FDataset->Active() ? FDataset->FieldCount() : 0; }
  const Variant& FieldValue(StringView name) const { return FDataset->FieldValue(name); }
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
  // Puts filter in place of the current one, or none.
  void ApplyFilter(const String& text, bool filtered, TFilterOptions options);

  TMSStoredProc* FDataset;
  bool FDummy = false;
  String FFilter;
  bool FFiltered = false;
  TFilterOptions FFilterOptions = 0;
  std::unique_ptr<TksRowFilter> FRowFilter;
  TksParamsInterface FParamsInterface{*this};
};

// The database's stored procedure, owned by owner or by the database.
TksStoredProc* CreateStoredProc(TksDatabase& database, TComponent* owner);
