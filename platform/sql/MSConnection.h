// The SQL Server connection: a component over the project's ODBC layer
// that connects through FreeTDS's ODBC driver with the settings of its
// properties, keeps transactions, runs statements with ":name" parameters
// and tells the SQL monitor hook about each statement it sends.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/db/Params.h"
#include "platform/odbc/Odbc.h"
#include "platform/rtl/Component.h"
#include "platform/rtl/Exceptions.h"

using TNotifyEvent = std::function<void(TComponent* sender)>;

enum TIsolationLevel { ilReadCommitted, ilReadUnCommitted, ilRepeatableRead, ilIsolated, ilSnapshot };
enum TMSAuthentication { auWindows, auServer };
enum TMSProvider { prAuto, prSQL };

struct TMSConnectionOptions {
  String ApplicationName;
  TMSProvider Provider = prAuto;
  bool MultipleActiveResultSets = false;
  bool AutoTranslate = true;
  // Milliseconds a statement waits for a lock; -1 leaves the server's default.
  Integer DefaultLockTimeout = -1;
  // The TCP port; 0 for the default or the instance's.
  Integer Port = 0;
};

class TMSConnection;

// What the SQL monitor hears: the connection, what happened, the text sent
// and its parameters (null when there are none).
enum class TMSTraceKind { Connect, Disconnect, Execute, Open, StartTransaction, Commit, Rollback };
using TMSTraceHook =
    std::function<void(TMSConnection& connection, TMSTraceKind kind, const String& text, const TParams* params)>;
// The process's SQL monitor; unset, nothing is traced.
void SetMSTraceHook(TMSTraceHook hook);

// A test-only rewrite of every statement text before it is sent, so the
// same statements can run on databases other than SQL Server; an empty
// result skips the statement. Unset in the program.
using TMSSqlRewrite = std::function<String(const String& sql)>;
void SetMSSqlRewrite(TMSSqlRewrite rewrite);

class TMSConnection : public TComponent {
 public:
  explicit TMSConnection(TComponent* owner);
  ~TMSConnection() override;
  const char* ClassName() const override { return "TMSConnection"; }

  String Server;    // "host", "host\\instance" or "host,port"
  String Database;
  String Username;
  String Password;
  TMSAuthentication Authentication = auServer;
  bool LoginPrompt = false;
  TIsolationLevel IsolationLevel = ilReadCommitted;
  Integer ConnectionTimeout = 15;  // seconds
  TMSConnectionOptions Options;
  // A full ODBC connection string used in place of the one built for
  // FreeTDS (another driver, a test database); empty in the program.
  String ConnectString;

  TNotifyEvent BeforeConnect;
  TNotifyEvent AfterConnect;
  TNotifyEvent BeforeDisconnect;
  TNotifyEvent AfterDisconnect;
  // Hears a failure of connecting or of a statement before it is raised.
  std::function<void(TMSConnection* sender, const Exception& error)> OnError;

  // The connection string for FreeTDS built from the properties.
  String FreeTdsConnectionString() const;

  void Connect();
  void Disconnect();
  bool Connected() const { return FOdbc.Connected(); }
  // A failure said the connection is gone (Connected is false); Connect
  // opens it anew. It stays lost until a connect succeeds: a connect that
  // fails raises EOdbcConnectionLost with its reason, kept in LostReason.
  bool Lost() const { return FOdbc.Lost(); }
  const String& LostReason() const { return FLostReason; }
  // The driver knows the link broke though no failure said so yet: the
  // connection is marked lost. Whether it is lost.
  bool FindLost();
  // Before a statement: a transaction lost with the connection raises (see
  // TransactionLost); a lost connection connects anew; one not connected
  // otherwise (never, or disconnected on purpose) raises "Connection is not
  // active.".
  void CheckActive();
  // A transaction whose connection was lost stays broken until the host
  // ends it: Rollback succeeds (the server undid the work) and the next use
  // connects anew; Commit raises. Until then the connection is not made
  // again, every statement, post and new transaction raises that the
  // transaction was lost with its connection, and InTransaction is true,
  // so nothing the host meant for the transaction runs in autocommit.
  // A transaction the server ended upon an error (a deadlock's victim) is
  // broken the same way (TOdbcConnection::CheckTransactionAfterError).
  bool TransactionLost() const { return FOdbc.TransactionLost(); }
  // Raises that, telling OnError first.
  [[noreturn]] void RaiseTransactionLost();
  void SetConnected(bool value);

  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const { return FOdbc.InTransaction(); }

  // Runs a statement; its ":name" parameters take params in the order the
  // names first appear. The rows it changed (-1 when not told).
  Int64 ExecSQL(const String& sql, const std::vector<Variant>& params = {});
  // Runs a statement with parameters by name.
  Int64 ExecSQL(const String& sql, const TParams& params);
  String ServerVersion();
  std::vector<String> GetDatabaseNames();
  // The code page of the database's default collation (0: a Unicode one,
  // which holds every character), asked of the server once a connect: an
  // 8-bit text of no column (a procedure's varchar parameter) is converted
  // to it.
  int DatabaseCodePage();

  // The ODBC connection, for the query and the stored procedure.
  TOdbcConnection& Odbc() { return FOdbc; }
  const TOdbcConnection& Odbc() const { return FOdbc; }
  // The text as it is sent (after the test-only rewrite, if any).
  static String PrepareText(const String& sql);
  void Trace(TMSTraceKind kind, const String& text, const TParams* params = nullptr);
  // Inside a handler: reports the failure being handled to OnError, then
  // raises it again.
  [[noreturn]] void Fail(const Exception& error);

 protected:
  virtual void DoConnect();
  virtual void DoDisconnect();

 private:
  TOdbcConnection FOdbc;
  String FLostReason;
  int FDatabaseCodePage = -1;  // not asked since the connect
};

// Binds a statement's "?" markers to the parameters of those names.
void BindNamedParams(TOdbcStatement& statement, const std::vector<String>& names, const TParams& params);
