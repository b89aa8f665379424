// A small TDS 7.4 server on 127.0.0.1 for tests of the SQL Server road
// through FreeTDS's ODBC driver. It answers the pre-login, reads the login
// record and accepts it (or refuses it as SQL Server does), then answers
// each batch and remote procedure call with the token stream a test gives
// for its text: result sets, row counts, output parameters, a return
// status, an error, or a dropped connection. Prepared statements get a
// handle; every call is recorded for the test to compare. Each connection
// is served on a thread of its own; packets are read through the checked
// byte reader.
#pragma once

#include <functional>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/fake_tds/tds_wire.h"

namespace fake_tds {

struct TTdsLogin {
  UInt64 TdsVersion = 0;
  String HostName, UserName, Password, AppName, ServerName, Database;
};

// One statement's outcome: a result set, a count of rows changed, or an error.
struct TTdsResult {
  std::vector<TTdsColumn> Columns;
  std::vector<std::vector<TTdsValue>> Rows;
  // The rows go as NBCROW (nulls in a bitmap) rather than ROW.
  bool NullBitmap = false;
  // The rows a statement changed; a result set counts its rows.
  std::optional<UInt64> Count;
  std::optional<TTdsMessage> Error;
};

// An output parameter's value as the server returns it.
struct TTdsOutput {
  String Name;
  TTdsColumn Type;
  TTdsValue Value;
};

struct TTdsAnswer {
  std::vector<TTdsResult> Results;
  // A procedure's output values and return status.
  std::vector<TTdsOutput> Outputs;
  std::optional<Integer> ReturnStatus;
  // The connection is closed instead of answered, or with half of the
  // answer sent when there are results.
  bool Drop = false;
  // The server rolls the session's transaction back with the answer, as
  // SQL Server does to a deadlock's victim (error 1205): the client is told
  // the transaction ended, and @@TRANCOUNT answers 0 until one begins.
  bool RollBack = false;
};

// The answer SQL Server gives the victim of a deadlock: error 1205, and
// its transaction rolled back.
TTdsAnswer DeadlockVictim();

// A call as the server understood it: a batch's text, a statement run
// through sp_executesql, sp_prepexec or sp_execute with its values, or a
// procedure by name with its parameters.
struct TTdsCall {
  String Kind;  // "batch", "sp_executesql", "sp_prepexec", "sp_prepare", "sp_execute", "rpc"
  String Sql;   // the statement's text, or the procedure's name
  std::vector<TTdsParam> Params;
};

using TTdsHandler = std::function<TTdsAnswer(const TTdsCall& call)>;

class FakeTdsListener {
 public:
  // refuseLogin: every login is refused with error 18456.
  explicit FakeTdsListener(bool refuseLogin = false);
  ~FakeTdsListener();
  FakeTdsListener(const FakeTdsListener&) = delete;
  FakeTdsListener& operator=(const FakeTdsListener&) = delete;

  int Port() const { return FPort; }
  // An outage: every session is cut and no connection is taken until
  // Start listens on the same port again. Handlers and calls are kept.
  void Stop();
  void Start();
  // Takes no new connection from now on, the sessions left as they are; a
  // handler may call it (a server going down while it answers). Stop ends
  // the rest.
  void StopListening();
  // A server that hangs: connections made from now on are taken and never
  // answered (their logins wait for the client's own timeout); those made
  // before are served as ever.
  void SetSilent(bool silent);
  // Calls whose text holds match get the handler's answer; the last one
  // given that matches wins. A call nothing matches gets an empty success
  // when it is a SET (or other session setting), the session's count of
  // open transactions for SELECT @@TRANCOUNT, and an error otherwise. A
  // commit of a session that has no transaction open is refused (3902).
  void On(const String& match, TTdsHandler handler);
  void On(const String& match, TTdsAnswer answer);

  std::vector<TTdsCall> Calls() const;
  // The calls made since the last TakeCalls.
  std::vector<TTdsCall> TakeCalls();
  TTdsLogin Login() const;
  bool SawLogin() const;
  // Logins accepted so far.
  int Sessions() const;
  // Connections taken so far, answered or not.
  int Accepted() const;

 private:
  void Listen(int port);
  void AcceptLoop();
  void Serve(int client);
  bool ServeLogin(int client);
  // A session's state: its prepared statements and whether it has a
  // transaction open.
  struct TSession {
    std::vector<std::pair<Integer, String>> Prepared;
    bool InTransaction = false;
  };
  std::vector<Byte> Answer(const TTdsRequest& request, TSession& session, bool& drop);
  // A call nothing matches gets an empty success for a session setting,
  // the session's @@TRANCOUNT when asked, and an error otherwise.
  TTdsAnswer Dispatch(const TTdsCall& call, const TSession& session);

  int FListen = -1;
  int FPort = 0;
  bool FRefuseLogin;
  mutable std::mutex FLock;
  std::vector<std::pair<String, TTdsHandler>> FHandlers;
  std::vector<TTdsCall> FCalls;
  size_t FCallsSeen = 0;
  TTdsLogin FLogin;
  bool FSawLogin = false;
  int FSessions = 0;
  int FAccepted = 0;
  bool FStopping = false;
  bool FSilent = false;
  std::vector<int> FClients;
  std::vector<std::thread> FThreads;
  std::thread FAcceptThread;
};

// A procedure's parameter as the catalogue describes it: name, direction
// (1 in, 2 in and out as SQL Server's OUTPUT parameters are, 4 out, 5
// return), ODBC SQL type, type name, size
// and scale.
using TTdsProcedureParam = std::tuple<String, int, int, String, int, int>;
// The catalogue's answer for the parameters of a procedure (the columns
// and rows sp_sproc_columns gives).
TTdsResult ProcedureCatalogue(const String& procedure, const std::vector<TTdsProcedureParam>& params);

// The values of a call's parameters, joined by "|".
String ParamValues(const TTdsCall& call);

}  // namespace fake_tds
