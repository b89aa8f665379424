// A statement batch run on the calling thread's connection of a database,
// reported to the database's LogProcedure.
#pragma once

#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksMacros.h"

// The connection type of new scripts (ctSqlSrv unless the host sets
// another); a script made by a database's CreateScript takes that
// database's type instead, through _useMydct and _mydct, which are the
// making thread's own.
extern TksconnType _dct;
extern thread_local TksconnType _mydct;
extern thread_local bool _useMydct;

class TksScript : public TComponent {
 public:
  // Bound to DefDatabase when there is one. Only a script made for
  // ctSqlSrv has a query; one without runs nothing and only logs.
  explicit TksScript(TComponent* owner);
  ~TksScript() override;
  const char* ClassName() const override { return "TksScript"; }

  TksDatabase* Database() const { return FDatabase; }
  void SetDatabase(TksDatabase* value);
  bool HasQuery() const { return FScript != nullptr; }
  // Empty without a query.
  const String& SQL() const;
  // Ignored without a query.
  void SetSQL(const String& value);
  void SetMacro(const String& name, const String& value);
  // The text's macros; null without a query.
  TksMacros* Macros();
  TksMacro* FindMacro(StringView name);
  // Null without a query; raises when the text has no such macro.
  TksMacro* MacroByName(StringView name);
  // The query's debug flag, kept for the host; false without a query.
  bool Debug() const { return FScript != nullptr && FDebug; }
  void SetDebug(bool value) { FDebug = value; }
  bool VisualActive = true;
  bool ORACompatibility = false;

  void Execute();
  // -1 without a query.
  Int64 RowsAffected() const { return FScript != nullptr ? FScript->RowsAffected() : -1; }
  Integer ErrorOffset() const { return 0; }

 protected:
  void Notification(TComponent* component, bool removing) override;

 private:
  TksDatabase* FDatabase = nullptr;
  TMSQuery* FScript = nullptr;
  bool FDebug = false;
  TksMacros FMacros{[this](const String& name, const String& value) { SetMacro(name, value); }};
};

// The database's script, owned by owner or by the database.
TksScript* CreateScript(TksDatabase& database, TComponent* owner);
