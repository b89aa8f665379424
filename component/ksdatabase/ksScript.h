// A statement batch run on the calling thread's connection of a database,
// reported to the database's LogProcedure.
#pragma once

#include "component/ksdatabase/ksDatabase.h"

class TksScript : public TComponent {
 public:
  // Bound to DefDatabase when there is one.
  explicit TksScript(TComponent* owner);
  ~TksScript() override;
  const char* ClassName() const override { return "TksScript"; }

  TksDatabase* Database() const { return FDatabase; }
  void SetDatabase(TksDatabase* value);
  const String& SQL() const { return FScript->SQL(); }
  void SetSQL(const String& value) { FScript->SetSQL(value); }
  void SetMacro(const String& name, const String& value) { FScript->SetMacro(name, value); }
  bool VisualActive = true;
  bool ORACompatibility = false;

  void Execute();
  Int64 RowsAffected() const { return FScript->RowsAffected(); }
  Integer ErrorOffset() const { return 0; }

 protected:
  void Notification(TComponent* component, bool removing) override;

 private:
  TksDatabase* FDatabase = nullptr;
  TMSQuery* FScript;
};

// The database's script, owned by owner or by the database.
TksScript* CreateScript(TksDatabase& database, TComponent* owner);
