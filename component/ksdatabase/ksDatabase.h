// The database component: one SQL Server database reached through the
// connection of the calling thread (from its pool), with transactions,
// statements timed for LogProcedure, one-value queries, object tests, the
// connection ini file and the datasets, scripts and procedures bound to it.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "component/ksdatabase/ksDatabaseBase.h"
#include "component/ksdatabase/ksDataset.h"
#include "component/ksdatabase/ksMSConnectionPool.h"
#include "platform/rtl/StringList.h"

enum TksconnType { ctSqlSrv, ctOra, ctOraNet };

// The thread group of the main thread (EnumAllThreads names every group).
inline constexpr Integer EnumMainThread = 1;
// A new database's multiple active result sets and permission to read in
// blocks.
inline constexpr bool DEFDB_MARS = false;
inline constexpr bool DEFDB_ALLOW_FETCHALLFALSE = false;
// The locale id of the user's locale (LC_ALL, LC_MESSAGES, LANG), as the
// locale tables give it; 0 when they know none.
Integer UserDefaultLCID();
enum TksdbType { ksdbtOracle, ksdbtMSSQL, ksdbtSQL };
enum TksFetchAllSetting { faDontModify, faFalse, faTrue };

struct TksDatabaseTemplate {
  bool FetchAll = false;
  Integer FetchCount = 50;
  bool QueryRecordCount = true;
};

using TLogProcedure =
    std::function<void(TComponent* sender, const String& operation, const String& text, Word duration, Word stamp)>;
using TSaveTransToLogEvent = std::function<void(TComponent* sender, const String& text)>;

class TksDatabase : public TksDatabaseBase {
 public:
  explicit TksDatabase(TComponent* owner);
  ~TksDatabase() override;
  const char* ClassName() const override { return "TksDatabase"; }

  TksconnType ConnectionType() const { return FConnectionType; }
  void SetConnectionType(TksconnType value);
  TksdbType DatabaseType() const { return FDatabaseType; }
  void SetDatabaseType(TksdbType value);
  TksDatabaseTemplate DatasetSettings;
  // Whether the server offers the key-change procedures (tested once).
  TksChangePKeySetting AllowKsChangePKey = cpkNull;
  bool VisualActive = true;
  bool AutoSetupDataSources = true;

  // Options for the host, a "name=value" line each; the SQL Server
  // connection reads none of them. A line named AutoCommit, Charset, Schema
  // or UseUnicode (in any letter case) sets that property; the properties'
  // setters write their line back ("TRUE"/"FALSE" for the flags).
  const TStringList& SpecificOptions() const { return FSpecificOptions; }
  void SetSpecificOptions(const TStringList& value);
  // Sets one line (an empty value removes it).
  void SetSpecificOption(StringView name, StringView value);
  bool AutoCommit() const { return FAutoCommit; }
  void SetAutoCommit(bool value);
  const String& CharSet() const { return FCharSet; }
  void SetCharSet(const String& value);
  bool UseUnicode() const { return FUseUnicode; }
  void SetUseUnicode(bool value);
  const String& Schema() const { return FSchema; }
  void SetSchema(const String& value) { FSchema = value; }
  // Multiple active result sets: the calling thread's connection's option
  // when it has a connection, else the value new connections get.
  bool MultipleActiveResultSets();
  void SetMultipleActiveResultSets(bool value);
  // Whether datasets may read in blocks; forbidding it makes every dataset
  // read all its rows (ModifyFetchAll faTrue).
  bool AllowFetchAllFalse() const { return FAllowFetchAllFalse; }
  void SetAllowFetchAllFalse(bool value);
  TksFetchAllSetting ModifyFetchAll = faDontModify;

  TLogProcedure LogProcedure;
  TSaveTransToLogEvent OnSaveTransToLog;

  // Kept for the host; the SQL Server connection takes its port from the
  // server name and reads none of them.
  Integer Port = 0;
  bool Debug = false;
  String ProviderName;
  // Added by the host to the group numbers of its profiler rows.
  Word ProfilerGroupOffset = 0;
  // The user's default locale id, taken when the database is made.
  Integer LCID() const { return FLCID; }
  // The calling thread's connection (Connection()).
  TMSConnection* IntConnectionMS() { return Connection(); }
  // This database is SQL Server: no Oracle, and no version test of it.
  static bool IsOracle() { return false; }
  static bool IsSQLServer2005() { return false; }

  void Connect();
  void Disconnect(const String& message = String());
  bool Connected();
  void SetConnected(bool value);
  void Setup() { Connected(); }
  // The calling thread's connection; nullptr unless ctSqlSrv.
  TMSConnection* Connection();
  TksMSConnectionPool& Pool() { return *FConnectionPool; }
  const String& DisconnectMessage() const { return FDisconnectMessage; }
  Integer anUserID() const { return FanUserID; }
  Integer ConnectionSPID() const { return FConnectionSPID; }
  std::vector<String> GetDatabaseNames();
  String ServerVersion();

  bool InTransaction();
  // A start that fails is written to the transaction log and raised.
  void StartTransact();
  void Commit();
  void RollBack();
  Integer GetTranCount();

  bool ObjectExists(const String& objectName);
  bool ObjectExistsAndValid(const String& objectName);

  bool ExecSQL(const String& sql, const std::vector<Variant>& params = {});
  bool ExecSQLNoParam(const String& sql) { return ExecSQL(sql); }
  // Runs a statement batch through a script of its own (ksScript).
  void ExecScript(const String& sql, bool oraCompatibility = false);

  Integer GetIntValue(const String& sql, Integer defaultValue);
  double GetDoubleValue(const String& sql, double defaultValue);
  TDateTime GetDateTimeValue(const String& sql, TDateTime defaultValue);
  bool GetBoolValue(const String& sql, bool defaultValue);
  String GetStringValue(const String& sql, const String& defaultValue);
  String GetStringValues(const String& sql, const String& defaultValue);
  bool FindIntValue(const String& sql, Integer& value);
  bool FindDoubleValue(const String& sql, double& value);
  bool FindBoolValue(const String& sql, bool& value);
  bool FindStringValue(const String& sql, String& value);

  // A read-only dataset bound to this database (owned by owner, or by the
  // database when owner is null); nullptr unless ctSqlSrv.
  TksDataset* CreateDataset(TComponent* owner);

  void LoadSettingsFromINI(const String& iniFile, const String& section);
  // Written with mode 0600: the file holds the password.
  void SaveSettingsToINI(const String& iniFile, const String& section);
  void CopyConnSettingFromDatabase(TksDatabase& other);

  // Creates an owned component under the lock that worker threads share,
  // so threads creating objects owned by the database never race on its
  // list of components.
  template <class T>
  T* CreateOwned(TComponent* owner) {
    std::lock_guard lock(ComponentsLock);
    return new T(owner != nullptr ? owner : this);
  }

 private:
  // Before work that needs the server: true when the calling thread's
  // connection is connected, or connects now (a worker thread's first
  // use); false when the database was disconnected on purpose, and the
  // caller does nothing; raises EOdbcConnectionLost when the connection is
  // lost and could not be made again, or its transaction was lost with it,
  // so that doing nothing is never taken for success.
  bool ServerAtHand();
  bool ServerAtHand(TMSConnection* connection);
  // Runs the query and hands its first row (if any) to read.
  bool FirstRow(const String& sql, const std::function<void(TksDataset&)>& read);
  void InitSpecificOptions();
  void SpecificOptionsChange();

  TksMSConnectionPool* FConnectionPool;
  TksconnType FConnectionType = ctSqlSrv;
  TksdbType FDatabaseType = ksdbtMSSQL;
  String FDisconnectMessage;
  Integer FanUserID = 0;
  Integer FConnectionSPID = 0;
  TStringList FSpecificOptions;
  bool FAutoCommit = true;
  String FCharSet;
  bool FUseUnicode = false;
  String FSchema;
  bool FAllowFetchAllFalse = false;
  Integer FLCID = UserDefaultLCID();
};

// The default database; nullptr until a host sets it.
extern TksDatabase* DefDatabase;
// DefDatabase's GetIntValue, or defaultValue when there is no default database.
Integer DBGetIntValue(const String& sql, Integer defaultValue);
// The suffix one-row queries need: none on SQL Server.
inline String DBFromDual() { return String(); }
// The SQL text of a query (a dataset, procedure or script of this layer);
// any other component reads as empty and is left alone by the setter.
String DBGetSQLDS(const TComponent* dataset);
void DBSetSQLDS(TComponent* dataset, const String& sql);
// Opens a closed query, runs an open one again; nothing for any other. A
// dataset whose cached changes are not applied is refused as Refresh
// refuses it.
void DBOpenRefreshDS(TComponent* dataset);
// Hands text to the default database's OnSaveTransToLog, when both exist.
void SaveToTransLog(const String& text);

// "FALSE" and "TRUE", indexed by a flag.
inline const char16_t* BoolStr(bool value) { return value ? u"TRUE" : u"FALSE"; }
// Whether the host reaches Oracle through its client: a new database's
// "Direct" option is the opposite. Set before databases are made.
extern bool UseORAClient;
// When set, statements, procedures and scripts are also written to the
// runtime's log before and after they run.
extern std::atomic<bool> _trace;
// The settings file of the design-time default database.
inline constexpr char16_t DesignDatabaseIni[] = u"C:\\Kestrum\\Source\\qz55\\component\\ksdatabase\\defdatabase.ini";
// Makes DefDatabase from the settings file's section "DATABASE" when the
// file exists and there is no default database yet.
void InicializeDesignDatabase(const String& iniFile = DesignDatabaseIni);
// Frees the default database made by InicializeDesignDatabase.
void FreeDesignDatabase();
