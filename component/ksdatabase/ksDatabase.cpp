/*
 * The SQL Server database component and the free helpers that work through the default database.
 * Each method reaches the server through the calling thread's connection from FConnectionPool.
 * ServerAtHand decides before each piece of work whether to connect, do nothing, or raise, and
 * CanConnect is the shared flag it reads. The one-value getters all run through FirstRow and
 * ValueAs. Connect also sets up the listed data sources, and the destructor ends any open
 * transaction and waits for log threads before the object goes away.
 */
#include "component/ksdatabase/ksDatabase.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "component/ksdatabase/ksDataSource.h"
#include "component/ksdatabase/ksDatabaseLists.h"
#include "component/ksdatabase/ksSQLWaitCursor.h"
#include "component/ksdatabase/ksSaveTransLogThread.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SyncObjs.h"
#include "platform/rtl/TextConvert.h"
#include "runtime/ksLog.h"

TksDatabase* DefDatabase = nullptr;
std::atomic<bool> _trace{false};
// Every live database (added by the constructor, removed by the destructor); stored procedures and
// scripts are listed in the two lists below.
TksObjectList<TksDatabase> dbaseList;
TksObjectList<TksStoredProc> spList;
TksObjectList<TksScript> scriptList;

namespace {

// The user id of the login, taken from a contact table when that table exists, else 0.
const char16_t* const UserIdQuery =
    u"if object_id('[dbo].[tVN_SetSubjContact]') is not null   SELECT TOP(1) qz_user.[anUserId] FROM "
    u"[dbo].[tVN_SetSubjContact] qz_user WHERE qz_user.[acUserId] = ORIGINAL_LOGIN() else   SELECT 0";

// The object name as a quoted SQL text, a temporary table looked up in tempdb.
String ObjectIdArgument(const String& name) {
  // A name starting with '#' is a temporary table and is looked up in tempdb: "#t" gives
  // 'tempdb..#t'. A quote inside the name is doubled, so "a'b" gives 'a''b'.
  const String prefix = !name.empty() && name[0] == u'#' ? u"tempdb.." : u"";
  String quoted = u"'";
  for (char16_t c : prefix + name) quoted += c == u'\'' ? String(u"''") : String(1, c);
  return quoted + u"'";
}

}  // namespace

Integer DBGetIntValue(const String& sql, Integer defaultValue) {
  return DefDatabase != nullptr ? DefDatabase->GetIntValue(sql, defaultValue) : defaultValue;
}

String DBGetSQLDS(const TComponent* dataset) {
  // A TksDataset is tested first; any component that is neither type reads as empty.
  if (const auto* own = dynamic_cast<const TksDataset*>(dataset)) return own->SQL();
  const auto* query = dynamic_cast<const TMSQuery*>(dataset);
  return query != nullptr ? query->SQL() : String();
}

void DBSetSQLDS(TComponent* dataset, const String& sql) {
  if (auto* own = dynamic_cast<TksDataset*>(dataset)) own->SetSQL(sql);
  if (auto* query = dynamic_cast<TMSQuery*>(dataset)) query->SetSQL(sql);
}

void DBOpenRefreshDS(TComponent* dataset) {
  if (auto* own = dynamic_cast<TksDataset*>(dataset)) {
    // The check comes before Close, so a dataset that is refused is left open with its changes.
    own->CheckUpdatesApplied();
    own->Close();
    own->Open();
    return;
  }
  auto* query = dynamic_cast<TMSQuery*>(dataset);
  if (query == nullptr) return;
  if (query->Active()) query->Close();
  query->Open();
}

void SaveToTransLog(const String& text) {
  TksDatabase* database = DefDatabase;
  if (database != nullptr && database->OnSaveTransToLog) database->OnSaveTransToLog(database, text);
}

TksDatabase::TksDatabase(TComponent* owner) : TksDatabaseBase(owner) {
  CanConnect = true;
  // The pool is owned by this database and hands out one connection per calling thread.
  FConnectionPool = new TksMSConnectionPool(this);
  InitSpecificOptions();
  dbaseList.Add(this);
}

TksDatabase::~TksDatabase() {
  try {
    // The destructor must not throw: a pending transaction is committed if possible, and failures
    // of both the commit and the disconnect are swallowed.
    if (InTransaction()) Commit();
  } catch (...) {
  }
  try {
    Disconnect();
  } catch (...) {
  }
  // Log-writing threads may still call the event of this database.
  TSaveTransLogThread::WaitForAll();
  // DefDatabase is cleared here so it never points at a freed database.
  if (DefDatabase == this) DefDatabase = nullptr;
  dbaseList.Remove(this);
}

void TksDatabase::SetConnectionType(TksconnType value) {
  if (Connected()) Disconnect();
  FConnectionType = value;
  // The database type follows the connection: SQL Server for ctSqlSrv, Oracle for the other two.
  FDatabaseType = value == ctSqlSrv ? ksdbtMSSQL : ksdbtOracle;
}

void TksDatabase::SetDatabaseType(TksdbType value) {
  if (Connected()) Disconnect();
  FDatabaseType = value;
  // ksdbtSQL leaves the connection type as it is; Oracle moves it off ctSqlSrv.
  if (value == ksdbtOracle && FConnectionType == ctSqlSrv) FConnectionType = ctOraNet;
  if (value == ksdbtMSSQL) FConnectionType = ctSqlSrv;
}

TMSConnection* TksDatabase::Connection() {
  if (FConnectionType != ctSqlSrv) return nullptr;
  // The pool may hand back a connection that is not yet connected.
  return FConnectionPool->AcquireConnection();
}

bool TksDatabase::Connected() {
  if (FConnectionType != ctSqlSrv) return false;
  TMSConnection* connection = Connection();
  return connection != nullptr && connection->Connected();
}

bool TksDatabase::ServerAtHand() { return FConnectionType == ctSqlSrv && ServerAtHand(Connection()); }

bool TksDatabase::ServerAtHand(TMSConnection* connection) {
  if (connection == nullptr) return false;
  // The tests run in order: a lost transaction raises first; a connected connection is ready; a
  // database disconnected on purpose (CanConnect false) does nothing; a lost connection raises
  // with its reason, or the default text when the reason is empty.
  if (connection->TransactionLost()) connection->RaiseTransactionLost();
  if (connection->Connected()) return true;
  if (!CanConnect) return false;  // disconnected on purpose
  if (connection->Lost())
    throw EOdbcConnectionLost(connection->LostReason().empty() ? ConnectionLostText(String())
                                                               : connection->LostReason());
  // A worker thread's connection comes from the pool unconnected: its
  // first statement connects it, as a dataset's first open does, rather
  // than being dropped while the caller hears nothing.
  connection->Connect();
  return connection->Connected();
}

void TksDatabase::SetConnected(bool value) {
  // While the component is loading, the value is ignored.
  if (Loading()) return;
  if (value && !Connected()) Connect();
  if (!value && Connected()) Disconnect();
}

void TksDatabase::Connect() {
  FDisconnectMessage.clear();
  // Clearing the flag set by Disconnect lets ServerAtHand connect again.
  CanConnect = true;
  Setup();
  if (FConnectionType != ctSqlSrv) return;
  FDatabaseType = ksdbtMSSQL;
  const TSQLWaitCursorScope cursor(VisualActive);
  Connection()->Connect();
  // Read once per Connect; 0 if the query returns no row.
  FConnectionSPID = GetIntValue(u"select @@SPID", 0);
  if (LowerCase(DatabaseName) == u"master") {
    // On master there is no user: the id is 0. Elsewhere it is -1 when the query returns no row,
    // and 0 when the query fails.
    FanUserID = 0;
  } else {
    try {
      FanUserID = GetIntValue(UserIdQuery, -1);
    } catch (const Exception&) {
      FanUserID = 0;
    }
  }
  if (AutoSetupDataSources)
    for (TksDataSource* source : dsourceList.Items())
      if (source->GetDatabase() == nullptr || source->GetDatabase() == this) source->Setup();
}

void TksDatabase::Disconnect(const String& message) {
  FDisconnectMessage = message;
  // Once CanConnect is false, ServerAtHand returns false for every thread instead of reconnecting.
  CanConnect = false;
  if (FConnectionType != ctSqlSrv) return;
  // CurrentConnection is used rather than Connection(), so disconnecting does not ask the pool for
  // a connection.
  if (TMSConnection* connection = FConnectionPool->CurrentConnection()) connection->Disconnect();
}

std::vector<String> TksDatabase::GetDatabaseNames() {
  if (FConnectionType != ctSqlSrv) return {};
  return Connection()->GetDatabaseNames();
}

String TksDatabase::ServerVersion() { return Connection()->ServerVersion(); }

bool TksDatabase::InTransaction() {
  if (FConnectionType != ctSqlSrv) return false;
  // Also while a transaction lost with its connection waits for the host
  // to end it: a host that commits only when in a transaction hears that
  // its work was lost.
  TMSConnection* connection = Connection();
  return connection != nullptr && connection->InTransaction();
}

void TksDatabase::StartTransact() {
  // When the database was disconnected on purpose, no transaction is started and nothing is
  // raised.
  if (!ServerAtHand()) return;
  try {
    Connection()->StartTransaction();
  } catch (const Exception&) {
    // Logged to this database's own event: a database that is not the
    // default one would otherwise lose the record.
    TSaveTransLogThread::ExecuteThreaded(
        u"Overlapped StartTransaction, TransactionCount = " + IntToStr(GetTranCount()), this);
    throw;
  }
}

void TksDatabase::Commit() {
  TMSConnection* connection = FConnectionType == ctSqlSrv ? Connection() : nullptr;
  // A transaction lost with its connection: the commit says its work was
  // not committed, and ends it.
  if (connection == nullptr || (!connection->TransactionLost() && !ServerAtHand(connection))) return;
  const TSQLWaitCursorScope cursor(VisualActive);
  connection->Commit();
}

void TksDatabase::RollBack() {
  if (FConnectionType != ctSqlSrv) return;
  TMSConnection* connection = Connection();
  if (connection == nullptr) return;
  if (connection->TransactionLost() || !connection->Connected()) {
    // The work of a transaction lost with its connection is undone
    // already: the rollback ends it, with no call to the server, and the
    // connection is made anew on its next use.
    if (connection->TransactionLost() || connection->Lost()) connection->Rollback();
    return;
  }
  const TSQLWaitCursorScope cursor(VisualActive);
  Connection()->Rollback();
}

Integer TksDatabase::GetTranCount() {
  // -1 means there is no server to ask; 0 means the query returned no row.
  if (FConnectionType != ctSqlSrv || !Connected()) return -1;
  return GetIntValue(u"select @@TRANCOUNT", 0);
}

bool TksDatabase::ObjectExists(const String& objectName) {
  if (!ServerAtHand()) return false;
  return GetIntValue(u"if Object_ID(" + ObjectIdArgument(objectName) + u") is null select 0 else select 1", 0) > 0;
}

bool TksDatabase::ObjectExistsAndValid(const String& objectName) {
  if (!ServerAtHand()) return false;
  // The name is quoted with its quotes doubled, as in ObjectExists: a quote
  // in it must not end the text early.
  Integer count = 0;
  FirstRow(u"if Object_ID(" + ObjectIdArgument(objectName) + u") is null select 0 Cnt else select 1 Cnt",
           [&](TksDataset& dataset) { count = dataset.FieldValue(u"Cnt").AsInteger(); });
  return count > 0;
}

bool TksDatabase::ExecSQL(const String& sql, const std::vector<Variant>& params) {
  // A blank statement returns false without touching the server.
  if (Trim(sql).empty()) return false;
  if (!ServerAtHand()) return false;
  if (_trace) AddToLog(this, u"BeforeExecSQL", u"SQL --> " + sql);
  Word stamp = 0;
  UInt64 started = 0;
  if (LogProcedure) {
    // The stamp (low 16 bits of the tick count) pairs the before and after calls. The duration is
    // in milliseconds, cut to 16 bits: a 70000 ms statement is reported as 4464.
    stamp = static_cast<Word>(GetTickCount64() & 0xFFFF);
    LogProcedure(this, u"Before ExecSQL", sql, 0, stamp);
    started = GetTickCount64();
  }
  {
    const TSQLWaitCursorScope cursor(VisualActive);
    // An exception here propagates, so the after-trace and the after-log are skipped.
    Connection()->ExecSQL(sql, params);
  }
  if (_trace) AddToLog(this, u"AfterExecSQL", u"SQL --> " + sql);
  if (LogProcedure) LogProcedure(this, u"After ExecSQL", u"0", static_cast<Word>(GetTickCount64() - started), stamp);
  return true;
}

TksDataset* TksDatabase::CreateDataset(TComponent* owner) {
  if (FConnectionType != ctSqlSrv) return nullptr;
  // Created under the lock; a null owner makes the database the owner.
  auto* dataset = CreateOwned<TksDataset>(owner);
  dataset->SetDatabase(this);
  dataset->SetQueryRecCount(false);
  dataset->SetFetchAll(true);
  dataset->FetchRows = DatasetSettings.FetchCount;
  return dataset;
}

bool TksDatabase::FirstRow(const String& sql, const std::function<void(TksDataset&)>& read) {
  if (FConnectionType != ctSqlSrv) return false;
  // The dataset lives on the stack and is freed on return, so read must not keep a reference to
  // it.
  TksDataset dataset(nullptr);
  dataset.SetDatabase(this);
  dataset.SetSQL(sql);
  dataset.Open();
  // With no row, read is never called and false is returned; this is how the getters fall back to
  // their default.
  if (dataset.RecordCount() == 0) return false;
  read(dataset);
  return true;
}

namespace {

// A first column's value of the given kind; null reads as the kind's zero.
template <class T>
T ValueAs(const Variant& v) {
  // A null in the first row gives the type's zero (0, 0.0, false, empty), not the caller's
  // default: GetIntValue("select null", 5) returns 0, while a query with no row returns 5.
  if (v.IsNull() || v.IsEmpty()) return T{};
  if constexpr (std::is_same_v<T, Integer>) return v.AsInteger();
  if constexpr (std::is_same_v<T, double>) return v.AsDouble();
  if constexpr (std::is_same_v<T, bool>) return v.AsBoolean();
  if constexpr (std::is_same_v<T, String>) return v.AsString();
}

}  // namespace

Integer TksDatabase::GetIntValue(const String& sql, Integer defaultValue) {
  Integer value = defaultValue;
  FirstRow(sql, [&](TksDataset& d) { value = ValueAs<Integer>(d.Value(0)); });
  return value;
}

double TksDatabase::GetDoubleValue(const String& sql, double defaultValue) {
  double value = defaultValue;
  FirstRow(sql, [&](TksDataset& d) { value = ValueAs<double>(d.Value(0)); });
  return value;
}

TDateTime TksDatabase::GetDateTimeValue(const String& sql, TDateTime defaultValue) {
  TDateTime value = defaultValue;
  // A null date reads as 0, like a null in ValueAs.
  FirstRow(sql, [&](TksDataset& d) { value = d.Value(0).IsNull() ? 0 : d.Value(0).AsDateTime(); });
  return value;
}

bool TksDatabase::GetBoolValue(const String& sql, bool defaultValue) {
  bool value = defaultValue;
  FirstRow(sql, [&](TksDataset& d) { value = ValueAs<bool>(d.Value(0)); });
  return value;
}

String TksDatabase::GetStringValue(const String& sql, const String& defaultValue) {
  String value = defaultValue;
  FirstRow(sql, [&](TksDataset& d) { value = ValueAs<String>(d.Value(0)); });
  return value;
}

// The default value is ignored: no row gives an empty text.
String TksDatabase::GetStringValues(const String& sql, const String&) {
  String joined;
  FirstRow(sql, [&](TksDataset& d) {
    // Despite going through FirstRow, this walks every row, joining the first column of each with
    // CR LF.
    for (d.First(); !d.Eof(); d.Next()) joined += (joined.empty() ? u"" : u"\r\n") + ValueAs<String>(d.Value(0));
  });
  return joined;
}

bool TksDatabase::FindIntValue(const String& sql, Integer& value) {
  // True when there was a row; with no row the value is left untouched.
  return FirstRow(sql, [&](TksDataset& d) { value = ValueAs<Integer>(d.Value(0)); });
}

bool TksDatabase::FindDoubleValue(const String& sql, double& value) {
  return FirstRow(sql, [&](TksDataset& d) { value = ValueAs<double>(d.Value(0)); });
}

bool TksDatabase::FindBoolValue(const String& sql, bool& value) {
  return FirstRow(sql, [&](TksDataset& d) { value = ValueAs<bool>(d.Value(0)); });
}

bool TksDatabase::FindStringValue(const String& sql, String& value) {
  return FirstRow(sql, [&](TksDataset& d) { value = ValueAs<String>(d.Value(0)); });
}

void TksDatabase::LoadSettingsFromINI(const String& iniFile, const String& section) {
  const TMemIniFile ini(iniFile);
  Username = ini.ReadString(section, u"USERNAME", u"");
  Password = ini.ReadString(section, u"PASSWORD", u"");
  DatabaseName = ini.ReadString(section, u"DATABASE", u"");
  Server = ini.ReadString(section, u"SERVER", u"");
  // A missing or unreadable number counts as 1, and an unknown number leaves the type as it was.
  // The connection type is set last and decides the database type as well: DATABASE_TYPE=2 with
  // CONNECTION_TYPE=1 ends as ctSqlSrv and ksdbtMSSQL.
  switch (StrToIntDef(Trim(ini.ReadString(section, u"DATABASE_TYPE", u"1")), 1)) {
    case 0: SetDatabaseType(ksdbtSQL); break;
    case 1: SetDatabaseType(ksdbtMSSQL); break;
    case 2: SetDatabaseType(ksdbtOracle); break;
    default: break;
  }
  switch (StrToIntDef(Trim(ini.ReadString(section, u"CONNECTION_TYPE", u"1")), 1)) {
    case 1: SetConnectionType(ctSqlSrv); break;
    case 2: SetConnectionType(ctOra); break;
    case 3: SetConnectionType(ctOraNet); break;
    default: break;
  }
  // Any nonzero number turns Windows authentication on.
  UseWindowsAuthentication = StrToIntDef(Trim(ini.ReadString(section, u"WINDOWS_AUTH", u"0")), 0) != 0;
}

void TksDatabase::SaveSettingsToINI(const String& iniFile, const String& section) {
  // The numbers use the same mapping that LoadSettingsFromINI reads back.
  const Integer databaseType = FDatabaseType == ksdbtSQL ? 0 : FDatabaseType == ksdbtMSSQL ? 1 : 2;
  const Integer connectionType = FConnectionType == ctSqlSrv ? 1 : FConnectionType == ctOra ? 2 : 3;
  // The file holds a password: the ini file writes it for its owner only.
  TMemIniFile ini(iniFile);
  ini.WriteString(section, u"USERNAME", Username);
  ini.WriteString(section, u"PASSWORD", Password);
  ini.WriteString(section, u"DATABASE", DatabaseName);
  ini.WriteString(section, u"SERVER", Server);
  ini.WriteString(section, u"DATABASE_TYPE", IntToStr(databaseType));
  ini.WriteString(section, u"CONNECTION_TYPE", IntToStr(connectionType));
  ini.WriteString(section, u"WINDOWS_AUTH", UseWindowsAuthentication ? u"1" : u"0");
  // Nothing reaches the file until UpdateFile.
  ini.UpdateFile();
}

void TksDatabase::CopyConnSettingFromDatabase(TksDatabase& other) {
  Username = other.Username;
  Password = other.Password;
  // SetConnectionType disconnects this database if it is connected and resets its database type to
  // match.
  SetConnectionType(other.ConnectionType());
  Server = other.Server;
  DatabaseName = other.DatabaseName;
}
