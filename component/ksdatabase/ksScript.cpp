/*
 * Implements the script component, which wraps a query, and the database helpers that make
 * scripts. Whether a script gets a query is decided in its constructor from _dct, or from the
 * thread's _mydct while MakeFor has _useMydct set; MakeFor sets that flag around the one factory
 * call and clears it on every way out. Macros set through the script go both to the query and to
 * FMacros, which is synced to the text whenever it is asked for. Execute reports before and after
 * to the trace log and to the database's LogProcedure, timing the run in between.
 */
#include "component/ksdatabase/ksScript.h"

#include <memory>

#include "component/ksdatabase/ksDatabaseLists.h"
#include "component/ksdatabase/ksSQLWaitCursor.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SyncObjs.h"
#include "runtime/ksLog.h"

TksconnType _dct = ctSqlSrv;
thread_local TksconnType _mydct = ctSqlSrv;
thread_local bool _useMydct = false;

namespace {

// A database's script: made for the database's connection type.
template <class Make>
TksScript* MakeFor(const TksDatabase& database, Make make) {
  // Thread-local, so a script made on another thread at the same time still takes _dct.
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
  // Any other type leaves FScript null, so SQL, macros and Execute do nothing on a query.
  if ((_useMydct ? _mydct : _dct) == ctSqlSrv) FScript = new TMSQuery(this);
  if (DefDatabase != nullptr) SetDatabase(DefDatabase);
  scriptList.Add(this);
}

TksScript::~TksScript() {
  // Unbinding removes the script from the database's dependents before it leaves scriptList.
  SetDatabase(nullptr);
  scriptList.Remove(this);
}

void TksScript::SetDatabase(TksDatabase* value) {
  // The same database returns early, so the script is never added as a dependent twice.
  if (value == FDatabase) return;
  if (FDatabase != nullptr) FDatabase->RemoveDependent(this);
  FDatabase = value;
  if (FDatabase != nullptr) FDatabase->AddDependent(this);
  // Without a database the script keeps no connection of one.
  if (FScript != nullptr) FScript->SetConnection(FDatabase != nullptr ? FDatabase->Connection() : nullptr);
}

void TksScript::Notification(TComponent* component, bool removing) {
  TComponent::Notification(component, removing);
  // The database is being removed, so only the pointer and connection are dropped, with no
  // RemoveDependent call on it.
  if (removing && component == FDatabase) {
    FDatabase = nullptr;
    if (FScript != nullptr) FScript->SetConnection(nullptr);
  }
}

const String& TksScript::SQL() const {
  // A static empty string lets the returned reference stay valid when there is no query.
  static const String none;
  return FScript != nullptr ? FScript->SQL() : none;
}

void TksScript::SetSQL(const String& value) {
  if (FScript != nullptr) FScript->SetSQL(value);
}

void TksScript::SetMacro(const String& name, const String& value) {
  if (FScript == nullptr) return;
  FScript->SetMacro(name, value);
  // Remembered so the macro objects show the value, also for a macro the text names only later.
  FMacros.Remember(name, value);
}

TksMacros* TksScript::Macros() {
  if (FScript == nullptr) return nullptr;
  FMacros.Sync(SQL());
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
    // The low 16 bits of the tick count go as the same stamp to both LogProcedure calls of this
    // run.
    stamp = static_cast<Word>(GetTickCount64() & 0xFFFF);
    FDatabase->LogProcedure(this, u"Before Execute", SQL(), 0, stamp);
    // Taken after the Before call, so its time is not counted in the elapsed value.
    started = GetTickCount64();
  }
  Integer records = 0;
  if (FScript != nullptr) {
    // The scope restores the cursor even when Execute raises; a raise also skips the After
    // reports.
    const TSQLWaitCursorScope cursor(VisualActive);
    FScript->Execute();
    records = FScript->RecordCount();
  }
  if (_trace) AddToLog(this, u"AfterExecute", u"SQL --> " + SQL());
  // Elapsed milliseconds truncated to Word: a 70000 ms run reports 4464.
  if (logged)
    FDatabase->LogProcedure(this, u"After Execute", u"Records: " + IntToStr(records),
                            static_cast<Word>(GetTickCount64() - started), stamp);
}

TksScript* CreateScript(TksDatabase& database, TComponent* owner) {
  // Made through MakeFor so its query follows this database's type, then bound to it in place of
  // any DefDatabase binding.
  TksScript* script = MakeFor(database, [&] { return database.CreateOwned<TksScript>(owner); });
  script->SetDatabase(&database);
  return script;
}

void TksDatabase::ExecScript(const String& sql, bool) {
  // With a blank text or ServerAtHand false nothing runs and nothing raises; the second parameter
  // is ignored.
  if (Trim(sql).empty() || !ServerAtHand()) return;
  std::unique_ptr<TksScript> script(MakeFor(*this, [] { return new TksScript(nullptr); }));
  // Nests with the scope inside Execute, so the screen cursor changes only once.
  const TSQLWaitCursorScope cursor(VisualActive);
  script->SetDatabase(this);
  script->SetSQL(sql);
  script->Execute();
}
