// The key-change procedures of a dataset: which key fields of its RITable
// have a procedure of the host, the marks set before a post, and the calls
// made after the update statement with the old and new key values.
#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksDataset.h"
#include "component/ksdatabase/ksStoredProc.h"
#include "platform/rtl/ScopeGuards.h"
#include "runtime/ksVrn.h"

namespace {

// One bit of Tag. ChangePKeyPrepare sets it on each key field whose value changed and on the
// dataset itself, and ChangePKeyExecute runs the procedures only while the dataset's bit is set.
constexpr NativeInt ChangeMark = 0x20;
// The list value of a key field without a procedure. An empty name read from the server is stored
// as "Null" and then uppercased, so it matches this exactly.
constexpr char16_t SNull[] = u"NULL";

// The comparison is case-sensitive. This works because every list value is uppercased when the
// list is built.
bool HasProcedure(const String& procedure) { return !procedure.empty() && procedure != SNull; }

// A case-insensitive match against a fixed set of names. A procedure found here runs between
// "pQZ_SysSetConInfoRC 2, 1" and "2, 0".
bool IsConInfoProcedure(const String& name) {
  for (const char16_t* known : {u"PVN_SETSUBJ_01", u"PHR_PRSN_01", u"PVN_SETACCOUNT_01", u"PVN_COSTDRV_01",
                                u"pVN_SetCurrency_01"})
    if (SameText(name, known)) return true;
  return false;
}

// TksVrn::AreSame decides whether the old and new values are the same, so the change test goes by
// its rules.
bool KeyChanged(const TField& field) { return !TksVrn::AreSame({field.OldValue(), field.NewValue()}); }

// The quotes of a text put in single quotes are doubled.
String Quoted(const String& text) {
  // Example: a'b becomes 'a''b', so the table name cannot end the literal early.
  String result = u"'";
  for (WideChar c : text) {
    result.push_back(c);
    if (c == u'\'') result.push_back(c);
  }
  return result + u"'";
}

}  // namespace

void TksDataset::TestChangePKeyExists() {
  if (FDatabase == nullptr) return;
  // The key-change setting is decided once per database. It is set to cpkFalse before querying, so
  // a failing query leaves it cpkFalse and it is not asked again.
  if (FDatabase->AllowKsChangePKey == cpkNull) {
    FDatabase->AllowKsChangePKey = cpkFalse;
    const Integer version = FDatabase->GetIntValue(
        u"select convert(tinyint, parsename(cast(serverproperty('ProductVersion') as varchar(30)), 4))", 0);
    if (version > 8 &&
        FDatabase->GetIntValue(u"select Object_ID('fQZ_GetPksFieldsAndProc')" + DBFromDual(), 0) != 0)
      FDatabase->AllowKsChangePKey = cpkTrue;
  }
  // The list is built once per dataset; FreeFieldsChangePKey drops it so the next call builds it
  // again.
  if (FDatabase->AllowKsChangePKey != cpkTrue || RITable.empty() || FFieldsChangePKey) return;
  FFieldsChangePKey = std::make_unique<TStringList>();
  // On this dataset's own database, whatever the default one is.
  TksDataset list(nullptr);
  list.SetDatabase(FDatabase);
  list.SetSQL(u"select acFieldName, acProcName from fQZ_GetPksFieldsAndProc(" + Quoted(RITable) + u")");
  list.Open();
  for (list.First(); !list.Eof(); list.Next()) {
    const String field = list.FieldByName(u"acFieldName")->AsString();
    String procedure = list.FieldByName(u"acProcName")->AsString();
    if (procedure.empty()) procedure = u"Null";
    FFieldsChangePKey->SetValues(UpperCase(field), UpperCase(procedure));
    FViewUpdate->AddNotUpdatableField(field);
  }
}

// Each call clears the dataset's mark first, so a mark left from an earlier post never triggers
// the procedures.
void TksDataset::ChangePKeyPrepare() {
  if (FDatabase == nullptr) return;
  TestChangePKeyExists();
  if (!FFieldsChangePKey) return;
  SetTag(Tag() & ~ChangeMark);
  for (int i = 0; i < FFieldsChangePKey->Count(); ++i) {
    if (!HasProcedure(FFieldsChangePKey->ValueFromIndex(i))) continue;
    TField* field = FieldByName(FFieldsChangePKey->Names(i));
    field->SetTag(field->Tag() & ~ChangeMark);
    if (KeyChanged(*field)) {
      field->SetTag(field->Tag() | ChangeMark);
      SetTag(Tag() | ChangeMark);
    }
  }
}

void TksDataset::ChangePKeyExecute(TStatementTypes types) {
  if (FDatabase == nullptr) return;
  // An applied cached row is an update as well, made outside edit state.
  const bool updating = State() == dsEdit || ApplyingCachedRow();
  // Only an update statement runs the procedures. An insert or delete never does, even when a key
  // is marked.
  if (HasStatementType(types, stUpdate) && (Tag() & ChangeMark) != 0 && updating) ChangePKeySpExecute();
}

void TksDataset::ChangePKeySpExecute() {
  if (FDatabase == nullptr || !FFieldsChangePKey) return;
  TStringList& keys = *FFieldsChangePKey;
  std::vector<String> procedures;
  // Each distinct procedure of a changed key is kept once, in list order. Two changed keys sharing
  // one procedure give a single call.
  for (int i = 0; i < keys.Count(); ++i) {
    const String procedure = keys.ValueFromIndex(i);
    if (!HasProcedure(procedure) || !KeyChanged(*FieldByName(keys.Names(i)))) continue;
    if (std::find(procedures.begin(), procedures.end(), procedure) == procedures.end())
      procedures.push_back(procedure);
  }
  auto setPair = [](TksStoredProc& proc, const String& name, const TField& field) {
    proc.ParamByName(u"p_" + name).SetValue(field.OldValue());
    proc.ParamByName(u"p_" + name + u"_NEW").SetValue(field.NewValue());
  };
  for (const String& procedure : procedures) {
    // The procedures run on this dataset's own database and connection.
    TksStoredProc proc(nullptr);
    proc.SetDatabase(FDatabase);
    proc.SetStoredProcName(procedure);
    proc.PrepareSQL();
    bool opened = false;
    // Runs even when ExecProc raises. After a PHR_PRSN_01/PVN_SETSUBJ_01 swap the current name
    // still matches, so the reset still runs.
    TScopeExit close([&] {
      if (opened && IsConInfoProcedure(proc.StoredProcName())) FDatabase->ExecScript(u"exec pQZ_SysSetConInfoRC 2, 0");
    });
    // Every key field mapped to the procedure gets its old value as p_<NAME> and its new value as
    // p_<NAME>_NEW, whether that field changed or not.
    for (int i = 0; i < keys.Count(); ++i)
      if (keys.ValueFromIndex(i) == procedure) setPair(proc, keys.Names(i), *FieldByName(keys.Names(i)));
    if (IsConInfoProcedure(procedure)) {
      FDatabase->ExecScript(u"exec pQZ_SysSetConInfoRC 2, 1");
      opened = true;
    }
    proc.ExecProc();
    // The follow-up call takes its acworker or acsubject values from the list's last key field.
    const TField& last = *FieldByName(keys.Names(keys.Count() - 1));
    if (SameText(procedure, u"PVN_SETSUBJ_01")) {
      proc.SetStoredProcName(u"PHR_PRSN_01");
      proc.PrepareSQL();
      setPair(proc, u"acworker", last);
      proc.ExecProc();
    } else if (SameText(procedure, u"PHR_PRSN_01")) {
      proc.SetStoredProcName(u"PVN_SETSUBJ_01");
      proc.PrepareSQL();
      setPair(proc, u"acsubject", last);
      proc.ExecProc();
    }
  }
}

bool TksDataset::AllowRIUpdate() {
  // Example: with the list {ACKEY=NULL}, a change to ACKEY gives true. A change only to keys that
  // have procedures gives false.
  if (!FFieldsChangePKey) return true;
  for (TField* field : Fields()) {
    const int index = FFieldsChangePKey->IndexOfName(UpperCase(field->FieldName()));
    if (index < 0 || FFieldsChangePKey->ValueFromIndex(index) != SNull) continue;
    if (KeyChanged(*field)) return true;
  }
  return false;
}
