#include "component/ksdatabase/ksScript.h"

#include <algorithm>
#include <memory>

#include "component/ksdatabase/ksDatabaseLists.h"
#include "component/ksdatabase/ksSQLWaitCursor.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/sql/NamedParams.h"
#include "platform/rtl/SyncObjs.h"
#include "runtime/ksLog.h"

TksconnType _dct = ctSqlSrv;
thread_local TksconnType _mydct = ctSqlSrv;
thread_local bool _useMydct = false;

namespace {

// A database's script: made for the database's connection type.
template <class Make>
TksScript* MakeFor(const TksDatabase& database, Make make) {
  _mydct = database.ConnectionType();
  _useMydct = true;
  TksScript* script = nullptr;
  try {
    script = make();
  } catch (...) {
    _useMydct = false;
    throw;
  }
  _useMydct = false;
  return script;
}

}  // namespace

TksScript::TksScript(TComponent* owner) : TComponent(owner) {
  if ((_useMydct ? _mydct : _dct) == ctSqlSrv) FScript = new TMSQuery(this);
  if (DefDatabase != nullptr) SetDatabase(DefDatabase);
  scriptList.Add(this);
}

TksScript::~TksScript() {
  SetDatabase(nullptr);
  scriptList.Remove(this);
}

void TksScript::SetDatabase(TksDatabase* value) {
  if (value == FDatabase) return;
  if (FDatabase != nullptr) FDatabase->RemoveDependent(this);
  FDatabase = value;
  if (FDatabase != nullptr) FDatabase->AddDependent(this);
  // Without a database the script keeps no connection of one.
  if (FScript != nullptr) FScript->SetConnection(FDatabase != nullptr ? FDatabase->Connection() : nullptr);
}

void TksScript::Notification(TComponent* component, bool removing) {
  TComponent::Notification(component, removing);
  if (removing && component == FDatabase) {
    FDatabase = nullptr;
    if (FScript != nullptr) FScript->SetConnection(nullptr);
  }
}

const String& TksScript::SQL() const {
  static const String none;
  return FScript != nullptr ? FScript->SQL() : none;
}

void TksScript::SetSQL(const String& value) {
  if (FScript != nullptr) FScript->SetSQL(value);
}

void TksScript::SetMacro(const String& name, const String& value) {
  if (FScript == nullptr) return;
  FScript->SetMacro(name, value);
  auto known = std::find_if(FMacroValues.begin(), FMacroValues.end(),
                            [&](const auto& pair) { return SameText(pair.first, name); });
  if (known != FMacroValues.end())
    known->second = value;
  else
    FMacroValues.emplace_back(name, value);
  for (const auto& macro : FMacros.FItems)
    if (SameText(macro->FName, name)) macro->FValue = value;
}

void TksMacro::SetValue(const String& value) { FScript.SetMacro(FName, value); }

TksMacro* TksMacros::FindMacro(StringView name) const {
  for (const auto& macro : FItems)
    if (SameText(macro->Name(), name)) return macro.get();
  return nullptr;
}

TksMacro& TksMacros::MacroByName(StringView name) const {
  if (TksMacro* macro = FindMacro(name)) return *macro;
  throw EDatabaseError(u"Macro '" + String(name) + u"' not found");
}

void TksScript::SyncMacros() {
  const std::vector<String> names = MacroNames(SQL());
  std::vector<std::unique_ptr<TksMacro>> items;
  for (const String& name : names) {
    auto macro = std::make_unique<TksMacro>(*this, name);
    for (const auto& [known, value] : FMacroValues)
      if (SameText(known, name)) macro->FValue = value;
    items.push_back(std::move(macro));
  }
  // A macro the text still names stays the same object.
  for (auto& item : items)
    for (auto& old : FMacros.FItems)
      if (old && SameText(old->FName, item->FName)) item = std::move(old);
  FMacros.FItems = std::move(items);
}

TksMacros* TksScript::Macros() {
  if (FScript == nullptr) return nullptr;
  SyncMacros();
  return &FMacros;
}

TksMacro* TksScript::FindMacro(StringView name) {
  TksMacros* macros = Macros();
  return macros != nullptr ? macros->FindMacro(name) : nullptr;
}

TksMacro* TksScript::MacroByName(StringView name) {
  TksMacros* macros = Macros();
  return macros != nullptr ? &macros->MacroByName(name) : nullptr;
}

void TksScript::Execute() {
  if (_trace) AddToLog(this, u"BeforeExecute", u"SQL --> " + SQL());
  const bool logged = FDatabase != nullptr && FDatabase->LogProcedure;
  Word stamp = 0;
  UInt64 started = 0;
  if (logged) {
    stamp = static_cast<Word>(GetTickCount64() & 0xFFFF);
    FDatabase->LogProcedure(this, u"Before Execute", SQL(), 0, stamp);
    started = GetTickCount64();
  }
  Integer records = 0;
  if (FScript != nullptr) {
    const TSQLWaitCursorScope cursor(VisualActive);
    FScript->Execute();
    records = FScript->RecordCount();
  }
  if (_trace) AddToLog(this, u"AfterExecute", u"SQL --> " + SQL());
  if (logged)
    FDatabase->LogProcedure(this, u"After Execute", u"Records: " + IntToStr(records),
                            static_cast<Word>(GetTickCount64() - started), stamp);
}

TksScript* CreateScript(TksDatabase& database, TComponent* owner) {
  TksScript* script = MakeFor(database, [&] { return database.CreateOwned<TksScript>(owner); });
  script->SetDatabase(&database);
  return script;
}

void TksDatabase::ExecScript(const String& sql, bool) {
  if (Trim(sql).empty() || !Connected()) return;
  std::unique_ptr<TksScript> script(MakeFor(*this, [] { return new TksScript(nullptr); }));
  const TSQLWaitCursorScope cursor(VisualActive);
  script->SetDatabase(this);
  script->SetSQL(sql);
  script->Execute();
}
