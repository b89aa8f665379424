// A stored procedure on a SQL Server connection: its parameters read from
// the server's catalogue, called through ODBC's call escape, its output
// and return values read back into Params, its rows read like a query's.
#pragma once

#include "platform/sql/MSQuery.h"

class TMSStoredProc : public TMSQuery {
 public:
  using TMSQuery::TMSQuery;
  const char* ClassName() const override { return "TMSStoredProc"; }

  const String& StoredProcName() const { return FStoredProcName; }
  // Sets the name; the parameters are read again on the next PrepareSQL.
  void SetStoredProcName(const String& value);
  // Fills Params from the catalogue: the return value first as "RESULT",
  // then the parameters without their "@". Values set before are kept.
  void PrepareSQL();
  // PrepareSQL unless done since the name was set; UnPrepare has the
  // parameters read again on the next run.
  void Prepare() {
    if (!FPrepared) PrepareSQL();
  }
  void UnPrepare() { FPrepared = false; }
  bool Prepared() const { return FPrepared; }
  // Runs the procedure without reading rows; output values land in Params.
  void ExecProc();
  // The call text sent: "{? = call name(?, ?)}" or "{call name(?, ?)}".
  String CallText() const;

 protected:
  std::unique_ptr<TOdbcStatement> PrepareStatement(const String& text) override;
  void ResultsRead(TOdbcStatement& statement) override;

 private:
  // Refuses, naming the parameter, a text a varchar parameter's code page
  // lacks: the server would store substitutes for its characters.
  void CheckCodePages();
  String FStoredProcName;
  bool FPrepared = false;
  // Each parameter's SQL type as the catalogue gave it, in Params' order:
  // an output is declared at it whatever value the host assigned since.
  std::vector<SmallInt> FSqlTypes;
};
