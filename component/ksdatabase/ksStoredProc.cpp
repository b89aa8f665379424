/*
 * Wraps a stored-procedure dataset as a component bound to a database, plus a parameter view that
 * maps RETURN_VALUE and index 0 to a RESULT parameter. Run is the shared path of ExecProc and
 * Execute: it traces, reports the parameters to LogProcedure, runs with or without reading rows,
 * then reports the row count and elapsed time. Open, OpenNext and Last only add the wait cursor
 * around the dataset call. SetStoredProcName may connect the database first when the dataset has
 * no connection yet.
 */
#include "component/ksdatabase/ksStoredProc.h"

#include "component/ksdatabase/ksDatabaseLists.h"
#include "component/ksdatabase/ksSQLWaitCursor.h"
#include "platform/rtl/Strings.h"
#include "runtime/ksLog.h"
#include "platform/rtl/SyncObjs.h"

namespace {

// The name test ignores case, so "Result" also counts.
bool FirstIsResult(TParams& params) { return params.Count() > 0 && UpperCase(params.Items(0).Name()) == u"RESULT"; }

}  // namespace

Integer TksParamsInterface::Count() const { return FStoredProc.Params().Count(); }

TParam& TksParamsInterface::Items(Integer index) const {
  TParams& params = FStoredProc.Params();
  // Without RESULT, indexes past 0 still count a return slot: index 2 reads parameter 1, and both
  // 0 and 1 read parameter 0.
  if (index > 0 && !FirstIsResult(params)) --index;
  return params.Items(index);
}

TParam* TksParamsInterface::FindParam(StringView name) const {
  // RETURN_VALUE in any case is looked up as RESULT; other names pass through unchanged.
  return FStoredProc.Params().FindParam(UpperCase(name) == u"RETURN_VALUE" ? StringView(u"RESULT") : name);
}

TParam& TksParamsInterface::ParamByName(StringView name) const {
  return FStoredProc.Params().ParamByName(UpperCase(name) == u"RETURN_VALUE" ? StringView(u"RESULT") : name);
}

TksStoredProc::TksStoredProc(TComponent* owner) : TComponent(owner), FDataset(new TMSStoredProcDataSet(this)) {
  if (DefDatabase != nullptr) SetDatabase(DefDatabase);
  spList.Add(this);
}

TksStoredProc::~TksStoredProc() {
  // Leaves spList before unbinding, the reverse of the constructor's order.
  spList.Remove(this);
  SetDatabase(nullptr);
}

void TksStoredProc::SetDatabase(TksDatabase* value) {
  if (value == FDatabase) return;
  if (FDatabase != nullptr) FDatabase->RemoveDependent(this);
  FDatabase = value;
  if (FDatabase != nullptr) FDatabase->AddDependent(this);
  // The dataset's connection follows the database and is null without one.
  FDataset->SetConnection(FDatabase != nullptr ? FDatabase->Connection() : nullptr);
}

void TksStoredProc::Notification(TComponent* component, bool removing) {
  TComponent::Notification(component, removing);
  // The database is being removed, so no RemoveDependent call is made on it.
  if (removing && component == FDatabase) {
    FDatabase = nullptr;
    FDataset->SetConnection(nullptr);
  }
}

void TksStoredProc::SetStoredProcName(const String& value) {
  // A procedure named before its connection is known connects its database.
  if (FDataset->Connection() == nullptr && !value.empty() && FDatabase != nullptr) {
    // Unbinding clears the dataset's connection; it is bound again only if the database ends up
    // connected, else the procedure is left with no database.
    TksDatabase* database = FDatabase;
    SetDatabase(nullptr);
    if (!database->Connected()) database->Connect();
    if (database->Connected()) SetDatabase(database);
  }
  // The name is set whether or not the connect succeeded.
  FDataset->SetStoredProcName(value);
}

String TksStoredProc::GetParamsValues() const {
  String text;
  TParams& params = FDataset->Params();
  for (Integer i = 0; i < params.Count(); ++i) {
    if (i > 0) text += u"\r\n";
    const TParam& param = params.Items(i);
    // A null value shows as nothing after ":=", e.g. "@Id := 5" then "@Name := ".
    text += u"@" + param.Name() + u" := " + (param.IsNull() ? String() : param.Value().AsString());
  }
  return text;
}

void TksStoredProc::Run(const String& operation, bool rows) {
  const String name = StoredProcName();
  const String before = u"Before" + operation, after = u"After" + operation;
  // The cursor scope covers the trace, the logging and the run, and restores on a raise.
  const TSQLWaitCursorScope cursor(VisualActive);
  if (_trace)
    AddToLog(this, before, u"Sp. name --> " + name + u"\r\nParameters -->" + GetParamsValues());
  const bool logged = FDatabase != nullptr && FDatabase->LogProcedure;
  Word stamp = 0;
  UInt64 started = 0;
  if (logged) {
    // The same low-16-bit stamp goes to the Before and After calls of this run.
    stamp = static_cast<Word>(GetTickCount64() & 0xFFFF);
    FDatabase->LogProcedure(this, u"Before " + operation + u" " + name, name + u"(" + GetParamsValues() + u")", 0,
                            stamp);
    started = GetTickCount64();
  }
  // With rows the result set is opened and read; otherwise the procedure is only executed.
  if (rows)
    FDataset->Open();
  else
    FDataset->ExecProc();
  if (_trace) AddToLog(this, after, u"Sp. name --> " + name);
  // The count is 0 for ExecProc; elapsed milliseconds wrap at 65536 as Word, and a raising run
  // gets no After report.
  if (logged)
    FDatabase->LogProcedure(this, u"After " + operation + u" " + name,
                            u"records: " + IntToStr(rows ? FDataset->RecordCount() : 0),
                            static_cast<Word>(GetTickCount64() - started), stamp);
}

void TksStoredProc::SetFetchAll(bool value) {
  // Without a database, or without multiple active result sets, FetchAll is forced to true
  // whatever value asks.
  FDataset->SetFetchAll(FDatabase != nullptr && FDatabase->MultipleActiveResultSets() ? value : true);
}

void TksStoredProc::ExecProc() { Run(u"ExecProc", false); }

void TksStoredProc::Execute() {
  // With a database this always reads every row at open; without one FetchAll stays as it was.
  if (FDatabase != nullptr) SetFetchAll(true);
  Run(u"Execute", true);
}

void TksStoredProc::Open() {
  // Unlike Execute, this open is neither traced nor reported to LogProcedure.
  const TSQLWaitCursorScope cursor(VisualActive);
  FDataset->Open();
}

bool TksStoredProc::OpenNext() {
  const TSQLWaitCursorScope cursor(VisualActive);
  return FDataset->OpenNext();
}

void TksStoredProc::Last() {
  const TSQLWaitCursorScope cursor(VisualActive);
  FDataset->Last();
}

void TksStoredProc::SetActive(bool value) {
  if (value)
    Open();
  else
    Close();
}

TFieldDesc* TksStoredProc::GetFieldDesc(TField* field) const {
  // Null for a null field or a closed dataset, without asking the dataset.
  return field != nullptr && FDataset->Active() ? FDataset->GetFieldDesc(field) : nullptr;
}

TksStoredProc* CreateStoredProc(TksDatabase& database, TComponent* owner) {
  // Bound to this database explicitly, replacing the DefDatabase binding the constructor may have
  // made.
  auto* storedProc = database.CreateOwned<TksStoredProc>(owner);
  storedProc->SetDatabase(&database);
  return storedProc;
}
