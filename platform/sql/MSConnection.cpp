#include "platform/sql/MSConnection.h"

#include <mutex>

#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "platform/sql/NamedParams.h"

namespace {

std::mutex HooksLock;

constexpr char16_t SCodePageNotTold[] =
    u"The server did not tell the code page of the database's collation, so an 8-bit text cannot be checked "
    u"against it";
TMSTraceHook TraceHook;
TMSSqlRewrite SqlRewrite;

TOdbcIsolation OdbcIsolation(TIsolationLevel level) {
  switch (level) {
    case ilReadUnCommitted: return TOdbcIsolation::ReadUncommitted;
    case ilRepeatableRead: return TOdbcIsolation::RepeatableRead;
    case ilIsolated: return TOdbcIsolation::Serializable;
    default: return TOdbcIsolation::ReadCommitted;
  }
}

// A value of a connection string in braces when it holds a separator, so a
// password with ";" cannot add keys of its own. FreeTDS ends a braced value
// at the first "}" followed by ";" or the end and keeps any other "}" as it
// is (it does not undo a doubled "}}"), so "}" is never doubled: a value
// ending in "}" is given whole by the brace after it, and only a value
// holding "};" cannot be given at all.
String OdbcValue(const String& value) {
  if (value.find_first_of(u";{}=") == String::npos && Trim(value) == value) return value;
  if (value.find(u"};") != String::npos)
    throw EDatabaseError(u"A connection setting cannot hold \"};\": the FreeTDS driver ends the value there.");
  return u"{" + value + u"}";
}

// A connection string as the monitor may show it: passwords masked.
String WithoutSecrets(const String& connectionString) {
  String shown;
  for (size_t start = 0; start <= connectionString.size();) {
    size_t end = connectionString.find(u';', start);
    if (end == String::npos) end = connectionString.size();
    String part = connectionString.substr(start, end - start);
    const String key = UpperCase(Trim(part.substr(0, part.find(u'='))));
    if ((key == u"PWD" || key == u"PASSWORD") && part.find(u'=') != String::npos)
      part = part.substr(0, part.find(u'=') + 1) + u"***";
    shown += (shown.empty() ? u"" : u";") + part;
    start = end + 1;
  }
  return shown;
}

}  // namespace

void SetMSTraceHook(TMSTraceHook hook) {
  std::lock_guard lock(HooksLock);
  TraceHook = std::move(hook);
}

void SetMSSqlRewrite(TMSSqlRewrite rewrite) {
  std::lock_guard lock(HooksLock);
  SqlRewrite = std::move(rewrite);
}

String TMSConnection::PrepareText(const String& sql) {
  TMSSqlRewrite rewrite;
  {
    std::lock_guard lock(HooksLock);
    rewrite = SqlRewrite;
  }
  return rewrite ? rewrite(sql) : sql;
}

void TMSConnection::Trace(TMSTraceKind kind, const String& text, const TParams* params) {
  TMSTraceHook hook;
  {
    std::lock_guard lock(HooksLock);
    hook = TraceHook;
  }
  if (hook) hook(*this, kind, text, params);
}

void TMSConnection::Fail(const Exception& error) {
  // The connection is gone: no later statement may use it, the next user
  // connects anew (its handles are let go then, not inside a handler).
  if (dynamic_cast<const EOdbcConnectionLost*>(&error) != nullptr) {
    FOdbc.MarkLost();
  } else if (dynamic_cast<const EOdbcError*>(&error) != nullptr && FOdbc.Dead()) {
    // A driver may report the break itself as a plain failure (FreeTDS
    // first says only "Unexpected EOF from the server", later "Unknown
    // error"): the connection is lost all the same, and said to be.
    FOdbc.MarkLost();
    const EOdbcConnectionLost lost(ConnectionLostText(error.Message()));
    if (OnError) OnError(this, lost);
    throw lost;
  } else if (dynamic_cast<const EOdbcError*>(&error) != nullptr) {
    // The server may have ended the host's transaction upon this error.
    FOdbc.CheckTransactionAfterError(error);
  }
  if (OnError) OnError(this, error);
  throw;
}

TMSConnection::TMSConnection(TComponent* owner) : TComponent(owner) {}

TMSConnection::~TMSConnection() {
  try {
    if (Connected()) DoDisconnect();
  } catch (...) {
  }
}

String TMSConnection::FreeTdsConnectionString() const {
  String host = Server;
  Integer port = Options.Port;
  // "host,port" is SQL Server's way of naming a port.
  if (const size_t comma = host.find(u','); comma != String::npos) {
    port = StrToIntDef(Trim(host.substr(comma + 1)), port);
    host = Trim(host.substr(0, comma));
  }
  String text = u"Driver=FreeTDS;Server=" + OdbcValue(host);
  if (port > 0) text += u";Port=" + IntToStr(port);
  if (!Database.empty()) text += u";Database=" + OdbcValue(Database);
  if (Authentication == auServer) {
    text += u";UID=" + OdbcValue(Username);
    text += u";PWD=" + OdbcValue(Password);
  } else {
    text += u";Trusted_Connection=Yes";
  }
  if (!Options.ApplicationName.empty()) text += u";App=" + OdbcValue(Options.ApplicationName);
  text += u";TDS_Version=7.4;ClientCharset=UTF-8;TextSize=2147483647";
  if (Options.MultipleActiveResultSets) text += u";MARS_Connection=Yes";
  return text;
}

void TMSConnection::SetConnected(bool value) {
  if (value)
    Connect();
  else
    Disconnect();
}

void TMSConnection::Connect() {
  if (Connected()) return;
  if (TransactionLost()) RaiseTransactionLost();
  if (BeforeConnect) BeforeConnect(this);
  DoConnect();
  if (AfterConnect) AfterConnect(this);
}

void TMSConnection::Disconnect() {
  if (!Connected()) {
    // Disconnected on purpose, a lost connection is no longer one to make
    // again or to report.
    if (Lost()) DoDisconnect();
    return;
  }
  if (BeforeDisconnect) BeforeDisconnect(this);
  DoDisconnect();
  if (AfterDisconnect) AfterDisconnect(this);
}

bool TMSConnection::FindLost() {
  if (FOdbc.Connected() && FOdbc.Dead()) FOdbc.MarkLost();
  return Lost();
}

void TMSConnection::RaiseTransactionLost() {
  try {
    FOdbc.RaiseTransactionLost();
  } catch (const Exception& e) {
    if (OnError) OnError(this, e);
    throw;
  }
}

void TMSConnection::CheckActive() {
  if (TransactionLost()) RaiseTransactionLost();
  if (Lost()) Connect();
  if (!Connected()) throw EDatabaseError(u"Connection is not active.");
}

void TMSConnection::DoConnect() {
  // A new session would run the broken transaction's next statements in
  // autocommit: it is made once the host has ended that transaction.
  if (TransactionLost()) RaiseTransactionLost();
  const bool wasLost = Lost();
  try {
    FOdbc.SetLoginTimeout(ConnectionTimeout);
    FOdbc.Open(ConnectString.empty() ? FreeTdsConnectionString() : ConnectString);
    FDatabaseCodePage = -1;
    Trace(TMSTraceKind::Connect, WithoutSecrets(ConnectString.empty() ? FreeTdsConnectionString() : ConnectString));
    if (IsolationLevel == ilSnapshot)
      ExecSQL(u"SET TRANSACTION ISOLATION LEVEL SNAPSHOT");
    else if (IsolationLevel != ilReadCommitted)
      FOdbc.SetIsolation(OdbcIsolation(IsolationLevel));
    if (Options.DefaultLockTimeout >= 0) ExecSQL(u"SET LOCK_TIMEOUT " + IntToStr(Options.DefaultLockTimeout));
    FLostReason.clear();
  } catch (const Exception& e) {
    FOdbc.Close();
    if (!wasLost) Fail(e);
    // Still lost: the next use tries again, and this one hears that the
    // connection is gone, with the reason the new one failed.
    FOdbc.MarkLost();
    FLostReason = u"The connection to the server was lost and cannot be made again: " + e.Message();
    const EOdbcConnectionLost lost(FLostReason);
    if (OnError) OnError(this, lost);
    throw lost;
  }
}

void TMSConnection::DoDisconnect() {
  Trace(TMSTraceKind::Disconnect, String());
  FOdbc.Close();
  // On purpose: a transaction lost before is nothing to report any more.
  FOdbc.ForgetLost();
}

void TMSConnection::StartTransaction() {
  Trace(TMSTraceKind::StartTransaction, String());
  try {
    FOdbc.StartTransaction();
  } catch (const Exception& e) {
    Fail(e);
  }
}

void TMSConnection::Commit() {
  Trace(TMSTraceKind::Commit, String());
  try {
    FOdbc.Commit();
  } catch (const Exception& e) {
    Fail(e);
  }
}

void TMSConnection::Rollback() {
  Trace(TMSTraceKind::Rollback, String());
  try {
    FOdbc.Rollback();
  } catch (const Exception& e) {
    Fail(e);
  }
}

void BindNamedParams(TOdbcStatement& statement, const std::vector<String>& names, const TParams& params) {
  for (size_t i = 0; i < names.size() && static_cast<Integer>(i) < statement.ParamCount(); ++i)
    statement.SetValue(static_cast<Integer>(i), params.ParamByName(names[i]).Value(), names[i]);
}

Int64 TMSConnection::ExecSQL(const String& sql, const std::vector<Variant>& params) {
  TParams named;
  for (const String& name : ParseNamedParams(sql).Names)
    if (const size_t next = static_cast<size_t>(named.Count());
        named.FindParam(name) == nullptr && next < params.size())
      named.Add(name, ptInput).SetValue(params[next]);
  return ExecSQL(sql, named);
}

Int64 TMSConnection::ExecSQL(const String& sql, const TParams& params) {
  const String text = PrepareText(sql);
  if (Trim(text).empty()) return 0;
  Trace(TMSTraceKind::Execute, text, params.Count() > 0 ? &params : nullptr);
  if (TransactionLost()) RaiseTransactionLost();
  // A connect that fails tells OnError itself.
  if (Lost()) Connect();
  try {
    if (!Connected()) throw EDatabaseError(u"Connection is not active.");
    const TNamedParamText parsed = ParseNamedParams(text);
    if (parsed.Names.empty()) {
      if (FOdbc.SupportsBatches()) return FOdbc.Execute(text);
      // A driver that runs one statement a call gets the batch's statements
      // one by one (SQLite's would run the first alone, without an error).
      Int64 rows = -1;
      for (const String& statement : SplitStatements(text))
        if (const Int64 changed = FOdbc.Execute(statement); changed >= 0) rows = std::max<Int64>(rows, 0) + changed;
      return rows;
    }
    auto statement = FOdbc.Prepare(parsed.Text);
    BindNamedParams(*statement, parsed.Names, params);
    statement->Execute();
    return statement->RowsAffected();
  } catch (const Exception& e) {
    Fail(e);
  }
}

String TMSConnection::ServerVersion() { return FOdbc.ServerVersion(); }

int TMSConnection::DatabaseCodePage() {
  if (FDatabaseCodePage < 0) {
    const String text = PrepareText(
        u"select convert(int, collationproperty(convert(nvarchar(128), databasepropertyex(db_name(), 'Collation')), "
        u"'CodePage'))");
    Trace(TMSTraceKind::Open, text);
    try {
      auto query = FOdbc.Query(text);
      const Variant page = query->Next() ? query->Value(0) : Variant(0);
      // A null answer (a collation the server cannot name, no right to see
      // it) leaves the code page a text would be converted to unknown.
      if (page.IsNull()) throw EDatabaseError(SCodePageNotTold);
      FDatabaseCodePage = static_cast<int>(page.AsInteger());
    } catch (const Exception& e) {
      Fail(e);
    }
  }
  return FDatabaseCodePage;
}

std::vector<String> TMSConnection::GetDatabaseNames() {
  std::vector<String> names;
  const String text = PrepareText(u"SELECT name FROM sys.databases ORDER BY name");
  Trace(TMSTraceKind::Open, text);
  auto query = FOdbc.Query(text);
  while (query->Next()) names.push_back(query->Value(0).AsString());
  return names;
}
