#include "component/ksdatabase/ksScript.h"

#include <memory>

#include "component/ksdatabase/ksDatabaseLists.h"
#include "component/ksdatabase/ksSQLWaitCursor.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SyncObjs.h"
#include "runtime/ksLog.h"

TksScript::TksScript(TComponent* owner) : TComponent(owner), FScript(new TMSQuery(this)) {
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
  FScript->SetConnection(FDatabase != nullptr ? FDatabase->Connection() : nullptr);
}

void TksScript::Notification(TComponent* component, bool removing) {
  TComponent::Notification(component, removing);
  if (removing && component == FDatabase) {
    FDatabase = nullptr;
    FScript->SetConnection(nullptr);
  }
}

void TksScript::Execute() {
  if (_trace) AddToLog(this, u"BeforeExecute", u"SQL --> " + FScript->SQL());
  const bool logged = FDatabase != nullptr && FDatabase->LogProcedure;
  Word stamp = 0;
  UInt64 started = 0;
  if (logged) {
    stamp = static_cast<Word>(GetTickCount64() & 0xFFFF);
    FDatabase->LogProcedure(this, u"Before Execute", FScript->SQL(), 0, stamp);
    started = GetTickCount64();
  }
  {
    const TSQLWaitCursorScope cursor(VisualActive);
    FScript->Execute();
  }
  if (_trace) AddToLog(this, u"AfterExecute", u"SQL --> " + FScript->SQL());
  if (logged)
    FDatabase->LogProcedure(this, u"After Execute", u"Records: " + IntToStr(FScript->RecordCount()),
                            static_cast<Word>(GetTickCount64() - started), stamp);
}

TksScript* CreateScript(TksDatabase& database, TComponent* owner) {
  auto* script = database.CreateOwned<TksScript>(owner);
  script->SetDatabase(&database);
  return script;
}

void TksDatabase::ExecScript(const String& sql, bool) {
  if (Trim(sql).empty() || !Connected()) return;
  std::unique_ptr<TksScript> script(new TksScript(nullptr));
  const TSQLWaitCursorScope cursor(VisualActive);
  script->SetDatabase(this);
  script->SetSQL(sql);
  script->Execute();
}
