// The lookups' own connection pool. Any thread may acquire a connection,
// opened and inside a read-uncommitted transaction when asked, and gives it
// back from the same thread when its rows are in; idle connections are kept
// for reuse and closed by a cleanup timer once a minute, always keeping the
// one made last. Each connection wraps one SQL Server connection component.
//
// One lock, shared by the pool and its connections, guards the list, every
// busy mark and a connection's link to its pool, so a release racing with
// Clear sees either the pool or none. Connecting happens outside the lock,
// so a slow server never holds up the other threads.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/rtl/OneShotTimer.h"
#include "platform/rtl/Variant.h"
#include "platform/sql/MSConnection.h"

class TMSQuery;

enum TKyNativeConnectionType { ctMSSQL, ctOracle };
enum TKyNativeEngine { neSqlSrvOra, neUniversal };

inline constexpr char16_t cKySQLServerProviderName[] = u"SQL Server";
inline constexpr char16_t cKyOracleProviderName[] = u"Oracle";

// One native connection and its options.
class TKyNativeConnection {
 public:
  TKyNativeConnection() = default;
  ~TKyNativeConnection();
  TKyNativeConnection(const TKyNativeConnection&) = delete;
  TKyNativeConnection& operator=(const TKyNativeConnection&) = delete;

  // Only "SQL Server" makes a connection component; any other name raises.
  void SetProviderName(const String& value);
  const String& ProviderName() const { return FProviderName; }
  // Entries "name=value"; "Authentication" (auWindows, auServer) and
  // "Encrypt" (True) act on the connection, others are kept only.
  const std::vector<String>& SpecificOptions() const { return FSpecificOptions; }
  void SetSpecificOptions(const std::vector<String>& value);
  void AddSpecificOption(const String& name, const String& value);
  bool Encrypt() const { return FEncrypt; }

  // The connection component, null before a provider name is set.
  TMSConnection* Connection() const { return FConnection.get(); }
  TMSConnection& Component() const;
  bool UseWindowsAuthentication() const { return Component().Authentication == auWindows; }
  void SetUseWindowsAuthentication(bool value) { Component().Authentication = value ? auWindows : auServer; }
  bool Connected() const { return FConnection != nullptr && FConnection->Connected(); }
  bool InTransaction() const { return FConnection != nullptr && FConnection->InTransaction(); }

  // Connects under the program's connection name.
  void Connect();
  void Close();
  void ExecSQL(const String& sql, const std::vector<Variant>& params);
  // Always read uncommitted, whatever is asked.
  void StartTransaction(TIsolationLevel isolationLevel, bool readOnly);
  void Rollback();

 private:
  void ApplySpecificOptions();

  std::unique_ptr<TMSConnection> FConnection;
  String FProviderName;
  std::vector<String> FSpecificOptions;
  bool FEncrypt = false;
};

class TKyConnectionPool;
struct TKyPoolShared;

// A pooled connection.
class TKyConnection {
 public:
  // A connection of the type for the pool (which may be null); an Oracle
  // connection cannot be made and raises.
  TKyConnection(TKyConnectionPool* pool, TKyNativeConnectionType connectionType);
  ~TKyConnection();
  TKyConnection(const TKyConnection&) = delete;
  TKyConnection& operator=(const TKyConnection&) = delete;

  TKyNativeConnection& Native() { return FConnection; }
  TKyNativeConnectionType NativeType() const { return FNativeType; }
  TKyNativeEngine GetNativeEngine() const { return neSqlSrvOra; }
  bool Busy() const;
  // Lets another thread than the acquiring one release it; cleared by
  // every acquisition.
  bool AllowReleaseByDifferentThread() const { return FAllowReleaseByDifferentThread; }
  void SetAllowReleaseByDifferentThread(bool value) { FAllowReleaseByDifferentThread = value; }
  // Whether the pool started the open transaction (and rolls it back).
  bool TransactionOwner() const { return FTransactionOwner; }
  // The serial of the thread that acquired it last (never reused).
  Cardinal AcquiredByThread() const { return FAcquiredByThread; }
  // The pool it belongs to; null once the pool has let it go.
  TKyConnectionPool* Pool() const;

  // Gives the connection back (see TKyConnectionPool::ReleaseConnection);
  // the object may be gone afterwards.
  void Release(bool dirty);
  void AttachDataSet(TMSQuery& dataSet);
  void DoAfterConnect();

 private:
  friend class TKyConnectionPool;

  TKyNativeConnection FConnection;
  TKyNativeConnectionType FNativeType;
  std::shared_ptr<TKyPoolShared> FShared;  // the pool's lock; null without a pool
  TKyConnectionPool* FPool;                // guarded by the shared lock
  bool FBusy = false;                      // guarded by the shared lock
  bool FAllowReleaseByDifferentThread = false;
  bool FTransactionOwner = false;
  Cardinal FAcquiredByThread = 0;
  String FConnectionId;
};

using TKyConnectionEvent = std::function<void(TKyConnection& connection)>;

class TKyConnectionPool {
 public:
  // Makes initialSize idle connections (not opened) at once; an empty id
  // becomes the program's name followed by "-KyPool".
  TKyConnectionPool(TKyNativeConnectionType nativeConnectionType, TKyConnectionEvent onConnectionInit,
                    TKyConnectionEvent afterConnectionOpen, Cardinal initialSize, const String& connectionId);
  // Clear; connections still busy live on without a pool.
  ~TKyConnectionPool();
  TKyConnectionPool(const TKyConnectionPool&) = delete;
  TKyConnectionPool& operator=(const TKyConnectionPool&) = delete;

  TKyNativeConnectionType ConnectionType() const { return FConnectionType; }
  const String& ConnectionId() const { return FConnectionId; }
  // What a holder of the pool's address that may outlive the pool (a
  // provider reopening its last search later) keeps: it expires with the
  // pool, so the address is never read after the pool went.
  std::weak_ptr<TKyConnectionPool* const> Liveness() const { return FLiveness; }

  // A free connection marked busy for the calling thread, or a new one;
  // with connectionOpen it is connected and inside a transaction.
  TKyConnection* AcquireConnection(bool connectionOpen);
  // Gives the connection back (or destroys it when dirty) and clears the
  // caller's variable. An idle connection is left alone, variable and all;
  // a thread that did not acquire it is refused before anything changes.
  static void ReleaseConnection(TKyConnection*& connection, bool dirty);
  // Lets every connection go: idle ones are closed and destroyed, busy ones
  // are destroyed by their release.
  void Clear();
  // The cleanup timer's work: closes every idle connection but the one
  // made last.
  void CleanUp();

  // The connections in the order they were made, and how many are busy.
  size_t Count() const;
  size_t BusyCount() const;
  TOneShotTimer& CleanUpTimer() { return FCleanUpTimer; }

 private:
  bool OpenConnection(TKyConnection& connection);
  void OpenAcquired(TKyConnection& connection);

  TKyNativeConnectionType FConnectionType;
  String FConnectionId;
  TKyConnectionEvent FOnConnectionInit;
  TKyConnectionEvent FAfterConnectionOpen;
  std::shared_ptr<TKyPoolShared> FShared;
  TOneShotTimer FCleanUpTimer;
  std::shared_ptr<TKyConnectionPool* const> FLiveness = std::make_shared<TKyConnectionPool* const>(this);
};

// The pool's cleanup interval in milliseconds.
inline constexpr Cardinal KyPoolCleanUpInterval = 60000;
