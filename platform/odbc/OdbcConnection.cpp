// Connections: opening, transactions, statements made, and the catalogue.
#include "platform/odbc/Odbc.h"

#include <dlfcn.h>
#include <link.h>
#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>
#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "platform/odbc/OdbcDriverCalls.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

using namespace odbc_internal;

std::mutex& odbc_internal::DriverManagerLock() {
  static std::mutex lock;
  return lock;
}

SQLHENV odbc_internal::SharedEnvironment() {
  // Made once, on the first call, and kept: the driver manager reads its
  // settings files as an environment is made or freed, so no environment
  // comes or goes while another thread connects.
  static SQLHENV environment = SQL_NULL_HENV;
  if (environment == SQL_NULL_HENV) {
    SQLHENV made = SQL_NULL_HENV;
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &made)))
      throw EOdbcError(u"The ODBC driver manager cannot be started.");
    SQLSetEnvAttr(made, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    environment = made;
  }
  return environment;
}

namespace {

// A connection string's parts "key=value", a value perhaps in braces
// (which may hold ";").
struct TConnectionPart {
  size_t Start = 0, End = 0;  // the part's place in the text
  String Key, Value;
};

std::vector<TConnectionPart> ConnectionParts(const String& text) {
  std::vector<TConnectionPart> parts;
  for (size_t i = 0; i < text.size();) {
    TConnectionPart part;
    part.Start = i;
    const size_t equals = text.find(u'=', i);
    const size_t semicolon = text.find(u';', i);
    if (equals == String::npos || (semicolon != String::npos && semicolon < equals)) {
      i = semicolon == String::npos ? text.size() : semicolon + 1;
      continue;
    }
    part.Key = Trim(text.substr(i, equals - i));
    size_t j = equals + 1;
    while (j < text.size() && text[j] == u' ') ++j;
    if (j < text.size() && text[j] == u'{') {
      const size_t close = text.find(u'}', j);
      part.Value = text.substr(j + 1, close == String::npos ? String::npos : close - j - 1);
      j = close == String::npos ? text.size() : close + 1;
      const size_t end = text.find(u';', j);
      j = end == String::npos ? text.size() : end;
    } else {
      const size_t end = text.find(u';', j);
      part.Value = Trim(text.substr(j, end == String::npos ? String::npos : end - j));
      j = end == String::npos ? text.size() : end;
    }
    part.End = j;
    parts.push_back(std::move(part));
    i = j < text.size() ? j + 1 : j;
  }
  return parts;
}

// The library of a driver registered under that name, as the driver
// manager's settings give it; empty when none is.
String RegisteredDriverLibrary(const String& name) {
  const std::string section = StringToUtf8(name);
  char library[4096] = {};
  for (const char* key : {"Driver64", "Driver"})
    if (SQLGetPrivateProfileString(section.c_str(), key, "", library, sizeof library, "ODBCINST.INI") > 0 &&
        library[0] != '\0')
      return Utf8ToString(library);
  return String();
}

// The driver a data source of the settings names; empty when there is none.
String DataSourceDriver(const String& name) {
  const std::string section = StringToUtf8(name);
  char driver[4096] = {};
  if (SQLGetPrivateProfileString(section.c_str(), "Driver", "", driver, sizeof driver, "ODBC.INI") > 0)
    return Utf8ToString(driver);
  return String();
}

// PostgreSQL's driver ends its Protocol setting with what it does upon an
// error inside a transaction: "-0" nothing (the server aborts the
// transaction, every later statement fails, and the commit that ends it
// answers success with nothing kept), "-1" it rolls the whole transaction
// back and runs the later statements in a new one (the commit keeps only
// those). Either breaks the host's transaction without a word, so such a
// connection is refused; without a suffix, or with "-2", the driver undoes
// the failed statement alone.
void CheckPostgresSettings(const String& completed) {
  for (const TConnectionPart& part : ConnectionParts(completed)) {
    if (UpperCase(part.Key) != u"PROTOCOL") continue;
    const String value = Trim(part.Value);
    if (value.ends_with(u"-0") || value.ends_with(u"-1"))
      throw EOdbcError(u"The PostgreSQL driver's setting \"Protocol=" + value +
                       u"\" is refused: with it an error inside a transaction ends the transaction while later "
                       u"statements go on as if it held. Leave the setting out, or end it in \"-2\".");
  }
}

}  // namespace

TOdbcConnection::TOdbcConnection() = default;

TOdbcConnection::~TOdbcConnection() {
  try {
    Close();
  } catch (...) {
  }
}

void TOdbcConnection::Open(const String& connectionString, const String& userName, const String& password) {
  // A lost connection whose new open fails is still one to open again:
  // Close keeps the mark, a successful open clears it.
  Close();
  String text = connectionString;
  if (!userName.empty()) text += u";UID=" + userName;
  if (!password.empty()) text += u";PWD=" + password;
  // The login runs outside the driver manager's lock: a server that does
  // not answer holds up its own connect alone, never every other thread's
  // connects and closes for the whole login timeout. What the lock guards
  // is the reading of the settings files, which is not safe beside an
  // environment made or freed: there is one environment, made under the
  // lock, and a connect's driver, which the driver manager would look up in
  // the settings files during the login, is looked up here under the lock
  // and named to it by its library's path (a connect by path needs no
  // driver entry of them, and is not failed by one read amiss).
  bool settingsLocale = false;
  {
    const std::lock_guard settings(DriverManagerLock());
    SQLHDBC dbc = SQL_NULL_HDBC;
    const SQLHENV env = SharedEnvironment();
    Check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env, u"Allocating a connection");
    FDbc = dbc;
    String dataSourceDriver;
    bool named = false;
    for (const TConnectionPart& part : ConnectionParts(text)) {
      const String key = UpperCase(part.Key);
      if (key == u"DSN" && dataSourceDriver.empty()) dataSourceDriver = DataSourceDriver(part.Value);
      if (key != u"DRIVER") continue;
      String library = part.Value.find(u'/') == String::npos ? RegisteredDriverLibrary(part.Value) : part.Value;
      if (!library.empty() && library.find_first_of(u"{};") == String::npos)
        text = text.substr(0, part.Start) + u"Driver={" + library + u"}" + text.substr(part.End);
      settingsLocale = LowerCase(library.empty() ? part.Value : library).find(u"psqlodbc") != String::npos;
      named = true;
      break;
    }
    // A data source's driver is found by the driver manager from its entry.
    if (!named && !dataSourceDriver.empty()) {
      const String library = dataSourceDriver.find(u'/') == String::npos ? RegisteredDriverLibrary(dataSourceDriver)
                                                                         : dataSourceDriver;
      settingsLocale = LowerCase(library.empty() ? dataSourceDriver : library).find(u"psqlodbc") != String::npos;
    }
  }
  SQLHDBC dbc = static_cast<SQLHDBC>(FDbc);
  if (FLoginTimeout > 0)
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(FLoginTimeout)),
                      0);
  // PostgreSQL's driver sets the process's locale while it connects, which
  // is not safe beside another thread doing the same: its logins run one
  // at a time, under a lock no other driver's login waits for.
  static std::mutex localeLock;
  std::unique_lock localeConnecting(localeLock, std::defer_lock);
  if (settingsLocale) localeConnecting.lock();
  SQLWCHAR out[4096];
  SQLSMALLINT outLength = 0;
  const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, Wide(text), static_cast<SQLSMALLINT>(text.size()), out, 4096,
                                         &outLength, SQL_DRIVER_NOPROMPT);
  if (localeConnecting.owns_lock()) localeConnecting.unlock();
  if (!Succeeded(rc)) {
    String message = Diagnostics(SQL_HANDLE_DBC, dbc);
    Close();
    throw EOdbcError(message.empty() ? u"The connection cannot be opened." : message);
  }
  FConnected = true;
  FLost = false;
  // The settings the driver took, its data source's among them, as it
  // completes the connection string.
  if (settingsLocale) {
    const String completed = FromWide(out, std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(outLength, 0)),
                                                            std::size(out) - 1));
    try {
      CheckPostgresSettings(completed);
    } catch (...) {
      Close();
      throw;
    }
  }
  // Kept past a close and a loss: statements made while the connection is
  // lost name things as the database does.
  FNaming = AskNaming();
}

bool TOdbcConnection::Dead() const {
  if (!FConnected || FDbc == nullptr) return false;
  // Room for a value of either width: some drivers write every integer
  // attribute as a 64-bit one.
  SQLULEN dead = SQL_CD_FALSE;
  return Succeeded(SQLGetConnectAttr(static_cast<SQLHDBC>(FDbc), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
         static_cast<SQLUINTEGER>(dead) == SQL_CD_TRUE;
}

void TOdbcConnection::Close() {
  // A link a statement found gone is lost for the connection too, so that
  // a connection opened anew is rid of the mark and a transaction open on
  // it stays broken.
  if (std::exchange(FRollBackMark->Lost, false) && FConnected) MarkLost();
  // A result held open ends with its connection.
  FReadRest = nullptr;
  FResultHolder = nullptr;
  FOneActiveResult = -1;
  if (FDbc != nullptr) {
    if (FConnected) {
      if (FInTransaction && !FLost) SQLEndTran(SQL_HANDLE_DBC, FDbc, SQL_ROLLBACK);
      // The last connection of a driver unloads it.
      const std::lock_guard unloading(DriverManagerLock());
      SQLDisconnect(FDbc);
    }
    const std::lock_guard freeing(DriverManagerLock());
    SQLFreeHandle(SQL_HANDLE_DBC, FDbc);
  }
  FDbc = nullptr;
  // A lost connection stays lost until it is open again (Open sets the
  // mark back when it fails): closing it is no reconnect.
  FConnected = FInTransaction = false;
  FReadingKnown = false;
}

bool TOdbcConnection::OneActiveResult() {
  if (FOneActiveResult < 0) {
    SQLUSMALLINT most = 0;
    FOneActiveResult =
        FConnected && Succeeded(SQLGetInfoW(FDbc, SQL_MAX_CONCURRENT_ACTIVITIES, &most, sizeof most, nullptr)) &&
                most == 1
            ? 1
            : 0;
  }
  return FOneActiveResult == 1;
}

void TOdbcConnection::HoldResult(const void* holder, std::function<void()> readRest) {
  FResultHolder = holder;
  FReadRest = std::move(readRest);
}

void TOdbcConnection::ReleaseResult(const void* holder) {
  if (FResultHolder != holder) return;
  FResultHolder = nullptr;
  FReadRest = nullptr;
}

void TOdbcConnection::ReadHeldResult() {
  if (!FReadRest) return;
  // Taken first: the reading makes no statement, and a failure of it
  // belongs to its reader, which keeps it for its next fetch.
  const std::function<void()> readRest = std::move(FReadRest);
  FReadRest = nullptr;
  FResultHolder = nullptr;
  readRest();
}

void TOdbcConnection::CheckUsable() const {
  // Checked before the connection's own state: a connection opened anew
  // since is still no place for the broken transaction's work.
  if (FTransactionLost || FTransactionEnded) RaiseTransactionLost();
  if (!FConnected) throw EOdbcError(u"The connection is not open.");
  if (FLost) throw EOdbcConnectionLost(ConnectionLostText(String()));
}

void TOdbcConnection::RaiseTransactionLost() const {
  if (FTransactionLost) throw EOdbcConnectionLost(TransactionLostText);
  throw EOdbcError(TransactionEndedText);
}

void TOdbcConnection::TakeRollBackMark() {
  const bool failed = FRollBackMark->Failed;
  FRollBackMark->Failed = false;
  // A statement, query or result of this connection met the lost link.
  if (std::exchange(FRollBackMark->Lost, false) && FConnected) {
    FRollBackMark->Set = false;
    MarkLost();
    return;
  }
  if (FRollBackMark->Set) {
    FRollBackMark->Set = false;
    if (FInTransaction) FTransactionEnded = true;
    return;
  }
  // A host that used the connection itself, whose statement failed inside
  // its transaction: the server is asked before anything else runs.
  if (failed) AskTransactionHeld();
}

void TOdbcConnection::CheckTransactionAfterError(const Exception& error) {
  // Asked here once, not again at the next use.
  FRollBackMark->Failed = false;
  TakeRollBackMark();
  if (!FInTransaction || FTransactionLost || FTransactionEnded || !Connected()) return;
  if (dynamic_cast<const EOdbcConnectionLost*>(&error) != nullptr) return;
  // The server said it rolled the transaction back.
  if (dynamic_cast<const EOdbcTransactionRolledBack*>(&error) != nullptr) {
    FTransactionEnded = true;
    return;
  }
  AskTransactionHeld();
}

void TOdbcConnection::AskTransactionHeld() {
  if (!FInTransaction || FTransactionLost || FTransactionEnded || !Connected()) return;
  Reading();
  if (FTransactionQuestion == TTransactionQuestion::None) return;
  // Whatever does not say the transaction is still there ends it on the
  // client: a question that fails or times out leaves it unknown, and
  // going on as if it were open would run the host's next statements in
  // autocommit where no rollback undoes them.
  bool held = false;
  try {
    TStatementGuard statement{static_cast<SQLHSTMT>(NewStatement())};
    const Integer timeout = FQueryTimeout > 0 ? std::min(FQueryTimeout, TransactionQuestionSeconds)
                                              : TransactionQuestionSeconds;
    SQLSetStmtAttr(statement.Handle, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeout)), 0);
    switch (FTransactionQuestion) {
      case TTransactionQuestion::TranCount: {
        CheckStatement(SendText(statement.Handle, u"SELECT @@TRANCOUNT", false), statement.Handle,
                       u"Asking for the open transactions");
        TOdbcQuery count(statement.Handle, false, Reading());
        held = count.Next() && count.Value(0).AsInt64() > 0;
        break;
      }
      case TTransactionQuestion::Begin: {
        // SQLite tells no transaction's state by a query: a BEGIN fails
        // inside one and starts one outside. The one it starts is empty,
        // and is what the driver's own rollback then ends (without one,
        // that rollback fails and the driver goes on as if in a
        // transaction, running every later statement in autocommit).
        const SQLRETURN rc = SendText(statement.Handle, u"BEGIN", false);
        held = !Succeeded(rc) &&
               Diagnostics(SQL_HANDLE_STMT, statement.Handle).find(u"within a transaction") != String::npos;
        break;
      }
      case TTransactionQuestion::TransactionId: {
        // A transaction the server aborted refuses every statement; one the
        // driver rolled back (a later block of a result failed) is followed
        // by a new one it opened for the question, which has another id.
        held = AskTransactionId(statement.Handle) == FTransactionId;
        break;
      }
      case TTransactionQuestion::None: break;
    }
  } catch (const EOdbcConnectionLost&) {
    MarkLost();
    return;
  } catch (const Exception&) {
    held = false;
  }
  if (!held) FTransactionEnded = true;
}

void* TOdbcConnection::NewStatement() {
  TakeRollBackMark();
  CheckUsable();
  ReadHeldResult();
  TStatementGuard statement{AllocStatement(FDbc)};
  if (FQueryTimeout > 0)
    CheckStatement(SQLSetStmtAttr(statement.Handle, SQL_ATTR_QUERY_TIMEOUT,
                                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(FQueryTimeout)), 0),
                   statement.Handle, u"Setting the timeout");
  return statement.Release();
}

void TOdbcConnection::SetIsolation(TOdbcIsolation level) {
  if (!FConnected) throw EOdbcError(u"The connection is not open.");
  SQLULEN value = SQL_TXN_READ_COMMITTED;
  switch (level) {
    case TOdbcIsolation::ReadUncommitted: value = SQL_TXN_READ_UNCOMMITTED; break;
    case TOdbcIsolation::ReadCommitted: value = SQL_TXN_READ_COMMITTED; break;
    case TOdbcIsolation::RepeatableRead: value = SQL_TXN_REPEATABLE_READ; break;
    case TOdbcIsolation::Serializable: value = SQL_TXN_SERIALIZABLE; break;
  }
  Check(SQLSetConnectAttr(FDbc, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(value), 0), SQL_HANDLE_DBC,
        FDbc, u"Setting the isolation level");
}

bool TOdbcConnection::SupportsBatches() {
  if (!FConnected) throw EOdbcError(u"The connection is not open.");
  SQLUINTEGER support = 0;
  if (!Succeeded(SQLGetInfoW(FDbc, SQL_BATCH_SUPPORT, &support, sizeof support, nullptr))) return false;
  return (support & (SQL_BS_ROW_COUNT_EXPLICIT | SQL_BS_SELECT_EXPLICIT)) != 0;
}

String TOdbcConnection::ServerVersion() {
  if (!FConnected) throw EOdbcError(u"The connection is not open.");
  SQLWCHAR text[128] = {};
  SQLSMALLINT length = 0;
  Check(SQLGetInfoW(FDbc, SQL_DBMS_VER, text, sizeof text, &length), SQL_HANDLE_DBC, FDbc,
        u"Reading the server version");
  return FromWide(text, std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)) / sizeof(SQLWCHAR),
                                         127));
}

void TOdbcConnection::StartTransaction() {
  TakeRollBackMark();
  // A transaction lost with its connection is ended by the host alone.
  CheckUsable();
  // A second start would silently fold two units of work into one.
  if (FInTransaction) throw EOdbcError(u"A transaction is already open on this connection.");
  ReadHeldResult();
  Check(SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
        SQL_HANDLE_DBC, FDbc, u"Starting a transaction");
  FInTransaction = true;
  Reading();
  if (FTransactionQuestion != TTransactionQuestion::TransactionId) return;
  // The transaction's own id, which the question after an error compares.
  try {
    TStatementGuard statement{static_cast<SQLHSTMT>(NewStatement())};
    FTransactionId = AskTransactionId(statement.Handle);
  } catch (...) {
    FInTransaction = false;
    SQLEndTran(SQL_HANDLE_DBC, FDbc, SQL_ROLLBACK);
    SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    throw;
  }
}

String TOdbcConnection::AskTransactionId(void* statement) {
  const auto handle = static_cast<SQLHSTMT>(statement);
  CheckStatement(SendText(handle, u"SELECT txid_current()", false), handle, u"Asking for the transaction");
  TOdbcQuery id(handle, false, Reading());
  if (!id.Next()) throw EOdbcError(u"The server told no transaction id.");
  return id.Value(0).AsString();
}

void TOdbcConnection::EndTransaction(bool commit) {
  TakeRollBackMark();
  if (FTransactionEnded && !FTransactionLost && FConnected && !FLost) {
    // The server undid the work and has no transaction open: the driver's
    // own is ended (whatever it answers) and autocommit comes on again.
    FTransactionEnded = false;
    FInTransaction = false;
    ReadHeldResult();
    SQLEndTran(SQL_HANDLE_DBC, FDbc, SQL_ROLLBACK);
    SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    if (commit) throw EOdbcError(TransactionEndedText);
    return;
  }
  if (FTransactionLost || FTransactionEnded || (FInTransaction && FLost)) {
    // The server let the work go with the connection: a rollback is what
    // happened, a commit cannot be, and no driver call is made on a link
    // that is gone (or on a new one that never saw the work). Either ends
    // the broken transaction; the connection is made anew on its next use.
    const bool endedBefore = FTransactionEnded && !FTransactionLost && !FLost;
    FTransactionLost = FTransactionEnded = false;
    FInTransaction = false;
    if (commit && endedBefore) throw EOdbcError(TransactionEndedText);
    if (commit)
      throw EOdbcConnectionLost(
          u"The connection to the server was lost during the transaction: its work was not committed.");
    return;
  }
  if (!FInTransaction) return;
  ReadHeldResult();
  const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, FDbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
  String failure;
  bool lost = false;
  if (!Succeeded(rc)) {
    TDiagnosticMarks marks;
    failure = Diagnostics(SQL_HANDLE_DBC, FDbc, &marks);
    lost = marks.Lost || Dead();
    if (lost && !commit) {
      // The link went before the rollback reached the server, which undoes
      // the work of a session it lost: what the host asked for is done.
      FInTransaction = false;
      FLost = true;
      return;
    }
    if (failure.empty()) failure = commit ? u"Committing failed." : u"Rolling back failed.";
    // Turning autocommit on commits whatever is open, so a refused commit
    // is rolled back first: the work is neither half kept nor left open.
    if (commit) SQLEndTran(SQL_HANDLE_DBC, FDbc, SQL_ROLLBACK);
  }
  FInTransaction = false;
  SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  if (!failure.empty()) RaiseDiagnostics(failure, TDiagnosticMarks{lost, false}, u"Ending the transaction");
}

TOdbcReading TOdbcConnection::Reading() {
  if (!FReadingKnown) {
    SQLUINTEGER extensions = 0;
    const bool asked =
        Succeeded(SQLGetInfoW(FDbc, SQL_GETDATA_EXTENSIONS, &extensions, sizeof extensions, nullptr));
    FReading.PositionedReads =
        asked && (extensions & (SQL_GD_BLOCK | SQL_GD_BOUND)) == (SQL_GD_BLOCK | SQL_GD_BOUND);
    FReading.BoundReads = asked && (extensions & SQL_GD_BOUND) != 0;
    SQLWCHAR name[256] = {};
    SQLSMALLINT length = 0;
    const bool named = Succeeded(SQLGetInfoW(FDbc, SQL_DRIVER_NAME, name, sizeof name, &length));
    const String driver = named ? String(reinterpret_cast<const char16_t*>(name)) : String();
    FReading.Utf8Values = FReading.RealDecimals = LowerCase(driver).find(u"sqlite3odbc") != String::npos;
    FReading.NarrowText = named && !DriverHasWideEntryPoints(driver);
    const String lowerDriver = LowerCase(driver);
    FReading.TextDates = FReading.ColumnCodePages = lowerDriver.find(u"tdsodbc") != String::npos;
    FReading.CutsTextAtNul = lowerDriver.find(u"psqlodbc") != String::npos;
    FTransactionQuestion = lowerDriver.find(u"tdsodbc") != String::npos      ? TTransactionQuestion::TranCount
                           : lowerDriver.find(u"sqlite3odbc") != String::npos ? TTransactionQuestion::Begin
                           : lowerDriver.find(u"psqlodbc") != String::npos    ? TTransactionQuestion::TransactionId
                                                                              : TTransactionQuestion::None;
    FReadingKnown = true;
  }
  return FReading;
}

void TOdbcConnection::Commit() { EndTransaction(true); }
void TOdbcConnection::Rollback() { EndTransaction(false); }

SmallInt TOdbcConnection::SendText(void* handle, const String& sql, bool prepare) {
  auto* statement = static_cast<SQLHSTMT>(handle);
  if (Reading().NarrowText) {
    std::string text = StringToUtf8(sql);
    auto* bytes = reinterpret_cast<SQLCHAR*>(text.data());
    const auto length = static_cast<SQLINTEGER>(text.size());
    return prepare ? SQLPrepare(statement, bytes, length) : SQLExecDirect(statement, bytes, length);
  }
  String text = sql;
  const auto length = static_cast<SQLINTEGER>(text.size());
  return prepare ? SQLPrepareW(statement, Wide(text), length) : SQLExecDirectW(statement, Wide(text), length);
}

Int64 TOdbcConnection::Execute(const String& sql) {
  return MarkingRollBack(FRollBackMark, [&] { return Run(sql); });
}

Int64 TOdbcConnection::Run(const String& sql) {
  TStatementGuard statement{static_cast<SQLHSTMT>(NewStatement())};
  CheckStatement(SendText(statement.Handle, sql, false), statement.Handle, u"Executing a statement");
  // A batch of statements gives a result for each; their counts add up, and
  // an error in a later statement is raised like one in the first.
  Int64 total = -1;
  for (SQLRETURN rc = SQL_SUCCESS; rc != SQL_NO_DATA; rc = SQLMoreResults(statement.Handle)) {
    CheckStatement(rc, statement.Handle, u"Executing a statement");
    SQLLEN rows = -1;
    if (Succeeded(SQLRowCount(statement.Handle, &rows)) && rows >= 0) total = std::max<Int64>(total, 0) + rows;
  }
  return total;
}

std::unique_ptr<TOdbcStatement> TOdbcConnection::Prepare(const String& sql) {
  TStatementGuard statement{static_cast<SQLHSTMT>(NewStatement())};
  CheckStatement(SendText(statement.Handle, sql, true), statement.Handle, u"Preparing a statement");
  SQLSMALLINT count = 0;
  CheckStatement(SQLNumParams(statement.Handle, &count), statement.Handle, u"Counting parameters");
  std::unique_ptr<TOdbcStatement> prepared(new TOdbcStatement(statement.Release(), count, Reading()));
  prepared->FRollBack = FRollBackMark;
  return prepared;
}

std::unique_ptr<TOdbcQuery> TOdbcConnection::Query(const String& sql) {
  TStatementGuard statement{static_cast<SQLHSTMT>(NewStatement())};
  MarkingRollBack(FRollBackMark, [&] {
    CheckStatement(SendText(statement.Handle, sql, false), statement.Handle, u"Executing a query");
  });
  std::unique_ptr<TOdbcQuery> query(new TOdbcQuery(statement.Handle, true, Reading()));
  query->FRollBack = FRollBackMark;
  statement.Release();
  return query;
}

std::vector<TOdbcProcedureColumn> TOdbcConnection::ProcedureColumns(const String& procedure) {
  TStatementGuard statement{static_cast<SQLHSTMT>(NewStatement())};
  // The catalogue takes a qualified name's parts apart: "dbo.name" as one
  // name would be looked for as a procedure of that whole name.
  std::vector<String> parts = QualifiedNameParts(procedure);
  String name = parts.back();
  String schema = parts.size() > 1 ? parts[parts.size() - 2] : String();
  String catalog = parts.size() > 2 ? parts[parts.size() - 3] : String();
  auto argument = [](String& text) { return text.empty() ? nullptr : Wide(text); };
  CheckStatement(SQLProcedureColumnsW(statement.Handle, argument(catalog), static_cast<SQLSMALLINT>(catalog.size()),
                                      argument(schema), static_cast<SQLSMALLINT>(schema.size()), Wide(name),
                                      static_cast<SQLSMALLINT>(name.size()), nullptr, 0),
                 statement.Handle, u"Reading the procedure's parameters");
  std::vector<TOdbcProcedureColumn> columns;
  for (;;) {
    const SQLRETURN rc = SQLFetch(statement.Handle);
    if (rc == SQL_NO_DATA) break;
    CheckStatement(rc, statement.Handle, u"Reading the procedure's parameters");
    TOdbcProcedureColumn column;
    bool isNull = false;
    column.Name = TextData(statement.Handle, 4);
    switch (IntegerData(statement.Handle, 5, isNull)) {
      case SQL_PARAM_OUTPUT: column.Direction = TOdbcParamDirection::Output; break;
      case SQL_PARAM_INPUT_OUTPUT: column.Direction = TOdbcParamDirection::InputOutput; break;
      case SQL_RETURN_VALUE: column.Direction = TOdbcParamDirection::Return; break;
      case SQL_RESULT_COL: column.IsResultColumn = true; break;
      default: break;
    }
    column.SqlType = static_cast<SmallInt>(IntegerData(statement.Handle, 6, isNull));
    column.Size = IntegerData(statement.Handle, 8, isNull);
    column.Decimals = static_cast<SmallInt>(IntegerData(statement.Handle, 10, isNull));
    columns.push_back(std::move(column));
  }
  return columns;
}

std::vector<TOdbcTable> TOdbcConnection::Tables() {
  if (!FConnected) throw EOdbcError(u"The connection is not open.");
  TStatementGuard statement{static_cast<SQLHSTMT>(NewStatement())};
  CheckStatement(SQLTablesW(statement.Handle, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), statement.Handle,
                 u"Reading the tables");
  std::vector<TOdbcTable> tables;
  for (;;) {
    const SQLRETURN rc = SQLFetch(statement.Handle);
    if (rc == SQL_NO_DATA) break;
    CheckStatement(rc, statement.Handle, u"Reading the tables");
    TOdbcTable table;
    table.Name = TextData(statement.Handle, 3);
    table.Type = TextData(statement.Handle, 4);
    tables.push_back(std::move(table));
  }
  return tables;
}

std::vector<TOdbcColumn> TOdbcConnection::Columns(const String& table, const String& schema) {
  if (!FConnected) throw EOdbcError(u"The connection is not open.");
  TStatementGuard statement{static_cast<SQLHSTMT>(NewStatement())};
  String name = table, owner = schema;
  CheckStatement(SQLColumnsW(statement.Handle, nullptr, 0, owner.empty() ? nullptr : Wide(owner),
                             static_cast<SQLSMALLINT>(owner.size()), Wide(name), static_cast<SQLSMALLINT>(name.size()),
                             nullptr, 0),
                 statement.Handle, u"Reading the columns");
  std::vector<TOdbcColumn> columns;
  for (;;) {
    const SQLRETURN rc = SQLFetch(statement.Handle);
    if (rc == SQL_NO_DATA) break;
    CheckStatement(rc, statement.Handle, u"Reading the columns");
    TOdbcColumn column;
    bool isNull = false;
    column.Name = TextData(statement.Handle, 4);
    column.SqlType = static_cast<SmallInt>(IntegerData(statement.Handle, 5, isNull));
    column.Size = IntegerData(statement.Handle, 7, isNull);
    column.Decimals = static_cast<SmallInt>(IntegerData(statement.Handle, 9, isNull));
    column.Nullable = IntegerData(statement.Handle, 11, isNull) != SQL_NO_NULLS;
    column.BaseTable = table;
    column.BaseColumn = column.Name;
    columns.push_back(std::move(column));
  }
  return columns;
}

std::vector<TOdbcTypeInfo> TOdbcConnection::TypeInfo(SmallInt sqlType) {
  if (!FConnected) throw EOdbcError(u"The connection is not open.");
  TStatementGuard statement{static_cast<SQLHSTMT>(NewStatement())};
  CheckStatement(SQLGetTypeInfoW(statement.Handle, sqlType), statement.Handle, u"Reading the database's types");
  std::vector<TOdbcTypeInfo> types;
  for (;;) {
    const SQLRETURN rc = SQLFetch(statement.Handle);
    if (rc == SQL_NO_DATA) break;
    CheckStatement(rc, statement.Handle, u"Reading the database's types");
    TOdbcTypeInfo type;
    bool isNull = false;
    type.Name = TextData(statement.Handle, 1);
    type.CreateParams = TextData(statement.Handle, 6);
    type.AutoUnique = IntegerData(statement.Handle, 12, isNull) == SQL_TRUE && !isNull;
    types.push_back(std::move(type));
  }
  return types;
}

TSqlNaming TOdbcConnection::AskNaming() {
  TSqlNaming naming;
  SQLWCHAR quote[8] = {};
  SQLSMALLINT length = 0;
  if (Succeeded(SQLGetInfoW(FDbc, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &length)) && length > 0)
    naming.Quote = FromWide(quote, std::min<size_t>(static_cast<size_t>(length) / sizeof(SQLWCHAR), 7));
  // A blank means the database quotes nothing; the standard's quote then.
  if (Trim(naming.Quote).empty()) naming.Quote = u"\"";
  // FreeTDS answers the standard's quote, which SQL Server takes as a
  // quote only while QUOTED_IDENTIFIER is on; its brackets quote always.
  SQLWCHAR driver[256] = {};
  SQLSMALLINT driverLength = 0;
  if (Succeeded(SQLGetInfoW(FDbc, SQL_DRIVER_NAME, driver, sizeof driver, &driverLength)) &&
      LowerCase(String(reinterpret_cast<const char16_t*>(driver))).find(u"tdsodbc") != String::npos)
    naming.Quote = u"[";
  SQLUSMALLINT identifierCase = SQL_IC_MIXED;
  if (Succeeded(SQLGetInfoW(FDbc, SQL_IDENTIFIER_CASE, &identifierCase, sizeof identifierCase, nullptr)))
    naming.Folding = identifierCase == SQL_IC_LOWER   ? TSqlFolding::Lower
                     : identifierCase == SQL_IC_UPPER ? TSqlFolding::Upper
                                                      : TSqlFolding::None;
  return naming;
}
