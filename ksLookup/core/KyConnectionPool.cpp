/*
 * Implements a pool of SQL Server connections for the lookup's data provider. A
 * TKyNativeConnection wraps one TMSConnection together with its provider name and "name=value"
 * options. Each TKyConnection belongs to a TKyConnectionPool and shares its TKyPoolShared lock and
 * list. AcquireConnection reuses the first idle entry or makes, initialises and optionally opens a
 * new one, marking it busy. ReleaseConnection must come from the acquiring thread; it rolls back a
 * transaction the pool started and either returns the connection idle or destroys it. A one-shot
 * timer re-arms itself after each CleanUp, which destroys idle connections. Clear destroys idle
 * ones and leaves busy ones to be destroyed on release.
 */
#include "ksLookup/core/KyConnectionPool.h"

#include <errno.h>

#include <algorithm>

#include "component/ksdatabase/ksMSConnectionPool.h"
#include "ksLookup/core/KyCommon.h"
#include "ksLookup/core/KyTrace.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/ThreadIds.h"
#include "platform/sql/MSQuery.h"
#include "runtime/ksCommon.h"

// What the pool and its connections share: the lock and the list. The
// connections keep it alive, so a connection released after its pool is
// gone still finds a lock to take.
struct TKyPoolShared {
  std::mutex Guard;
  std::vector<TKyConnection*> Connections;
};

namespace {

// Splits "name=value"; an entry without "=" has an empty value.
std::pair<String, String> SplitOption(const String& entry) {
  const size_t eq = entry.find(u'=');
  // The split is at the first '=', so "a=b=c" gives "a" and "b=c".
  if (eq == String::npos) return {entry, String()};
  return {entry.substr(0, eq), entry.substr(eq + 1)};
}

String ProgramBaseName() {
  std::string program = program_invocation_name != nullptr ? program_invocation_name : "";
  if (const size_t slash = program.rfind('/'); slash != std::string::npos) program.erase(0, slash + 1);
  // For example, "/opt/app/tool.bin" becomes "tool". The dot > 0 test keeps a name such as ".tool"
  // whole.
  if (const size_t dot = program.rfind('.'); dot != std::string::npos && dot > 0) program.erase(dot);
  return Utf8ToString(program);
}

void Destroy(TKyConnection* connection) {
  try {
    connection->Native().Close();
  } catch (const Exception&) {
    // A connection that cannot even close cleanly is gone all the same.
  }
  delete connection;
}

}  // namespace

// ---- TKyNativeConnection ----

TKyNativeConnection::~TKyNativeConnection() {
  try {
    // Close errors are swallowed so that destruction never raises.
    Close();
  } catch (const Exception&) {
  }
}

TMSConnection& TKyNativeConnection::Component() const {
  if (FConnection == nullptr) throw EKyDataProviderError(u"Connection is not defined");
  return *FConnection;
}

void TKyNativeConnection::SetProviderName(const String& value) {
  FProviderName = value;
  FConnection.reset();
  // The component is dropped before the check, so an unsupported name leaves FConnection null, and
  // Component() raises on later use.
  if (!SameText(value, cKySQLServerProviderName))
    throw Exception(Format(u"Invalid provider name %s, must be \"%s\" or \"%s\"",
                           {value, String(cKySQLServerProviderName), String(cKyOracleProviderName)}));
  FConnection = std::make_unique<TMSConnection>(nullptr);
  if (FConnection->Options.DefaultLockTimeout != DefaultLockTimeout)
    FConnection->Options.DefaultLockTimeout = DefaultLockTimeout;
  ApplySpecificOptions();
}

void TKyNativeConnection::SetSpecificOptions(const std::vector<String>& value) {
  FSpecificOptions = value;
  ApplySpecificOptions();
}

void TKyNativeConnection::AddSpecificOption(const String& name, const String& value) {
  FSpecificOptions.push_back(name + u"=" + value);
  ApplySpecificOptions();
}

void TKyNativeConnection::ApplySpecificOptions() {
  for (const String& entry : FSpecificOptions) {
    const auto [name, value] = SplitOption(entry);
    if (SameText(name, u"Authentication")) {
      // The entries are applied in order, so a later entry for the same name wins. Authentication
      // reaches the component only once one exists, and other names, such as ApplicationName, are
      // kept but not applied here.
      if (FConnection != nullptr) FConnection->Authentication = SameText(value, u"auWindows") ? auWindows : auServer;
    } else if (SameText(name, u"Encrypt")) {
      FEncrypt = SameText(value, u"True");
    }
  }
}

void TKyNativeConnection::Connect() {
  TMSConnection& connection = Component();
  // The application name is set again before every connect.
  connection.Options.ApplicationName = Secure()->GetConnectionName();
  connection.Connect();
}

void TKyNativeConnection::Close() {
  if (FConnection != nullptr && FConnection->Connected()) FConnection->Disconnect();
}

void TKyNativeConnection::ExecSQL(const String& sql, const std::vector<Variant>& params) {
  Component().ExecSQL(sql, params);
}

void TKyNativeConnection::StartTransaction(TIsolationLevel, bool) {
  TMSConnection& connection = Component();
  // The requested level and flag are ignored: every transaction runs read-uncommitted.
  connection.IsolationLevel = ilReadUnCommitted;
  connection.StartTransaction();
}

void TKyNativeConnection::Rollback() { Component().Rollback(); }

// ---- TKyConnection ----

TKyConnection::TKyConnection(TKyConnectionPool* pool, TKyNativeConnectionType connectionType)
    : FNativeType(connectionType), FPool(pool) {
  // The id is copied from the pool; a connection made without a pool has an empty id and no
  // ApplicationName option.
  if (pool != nullptr) FConnectionId = pool->ConnectionId();
  if (connectionType == ctMSSQL) {
    FConnection.SetProviderName(cKySQLServerProviderName);
    if (pool != nullptr) FConnection.AddSpecificOption(u"ApplicationName", FConnectionId);
  } else {
    // Raises: no Oracle connection can be made.
    FConnection.SetProviderName(cKyOracleProviderName);
  }
}

TKyConnection::~TKyConnection() = default;

bool TKyConnection::Busy() const {
  // Before the connection joins a pool's list, no other thread can see it, so no lock is taken.
  if (FShared == nullptr) return FBusy;
  std::lock_guard guard(FShared->Guard);
  return FBusy;
}

TKyConnectionPool* TKyConnection::Pool() const {
  if (FShared == nullptr) return FPool;
  std::lock_guard guard(FShared->Guard);
  return FPool;
}

void TKyConnection::Release(bool dirty) {
  // ReleaseConnection clears the pointer it is given, so a local copy is passed and the caller's
  // own pointers are left alone.
  TKyConnection* self = this;
  TKyConnectionPool::ReleaseConnection(self, dirty);
}

void TKyConnection::AttachDataSet(TMSQuery& dataSet) { dataSet.SetConnection(FConnection.Connection()); }

void TKyConnection::DoAfterConnect() {
  // Only an Oracle session is told the pool's id, and none can be made.
}

// ---- TKyConnectionPool ----

TKyConnectionPool::TKyConnectionPool(TKyNativeConnectionType nativeConnectionType,
                                     TKyConnectionEvent onConnectionInit, TKyConnectionEvent afterConnectionOpen,
                                     Cardinal initialSize, const String& connectionId)
    : FConnectionType(nativeConnectionType),
      FConnectionId(connectionId),
      FOnConnectionInit(std::move(onConnectionInit)),
      FAfterConnectionOpen(std::move(afterConnectionOpen)),
      FShared(std::make_shared<TKyPoolShared>()) {
  if (!FOnConnectionInit) throw EKyDataProviderError(u"OnConnectionInit ni prirejen!");
  // For example, "tool" gives "tool-KyPool".
  if (FConnectionId.empty()) FConnectionId = ProgramBaseName() + u"-KyPool";
  // All are taken before any is given back, so the pool holds initialSize
  // idle connections, each acquired and released by this thread.
  std::vector<TKyConnection*> made;
  try {
    for (Cardinal i = 0; i < initialSize; ++i) made.push_back(AcquireConnection(false));
  } catch (...) {
    // On failure, the connections already made are released and the list is cleared before the
    // exception continues, so no connection is left behind.
    for (TKyConnection*& connection : made) ReleaseConnection(connection, false);
    Clear();
    throw;
  }
  for (TKyConnection*& connection : made) ReleaseConnection(connection, false);
  FCleanUpTimer.SetInterval(KyPoolCleanUpInterval);
  // The timer is one-shot, so it is re-enabled after each clean-up to keep running.
  FCleanUpTimer.OnTimer = [this](TOneShotTimer* timer) {
    CleanUp();
    timer->SetEnabled(true);
  };
  FCleanUpTimer.SetEnabled(true);
}

TKyConnectionPool::~TKyConnectionPool() {
  FCleanUpTimer.SetEnabled(false);
  Clear();
}

size_t TKyConnectionPool::Count() const {
  std::lock_guard guard(FShared->Guard);
  return FShared->Connections.size();
}

size_t TKyConnectionPool::BusyCount() const {
  std::lock_guard guard(FShared->Guard);
  return static_cast<size_t>(std::count_if(FShared->Connections.begin(), FShared->Connections.end(),
                                           [](const TKyConnection* c) { return c->FBusy; }));
}

bool TKyConnectionPool::OpenConnection(TKyConnection& connection) {
  // The call returns false for a connection that is already open, so the caller can tell a fresh
  // open from reuse.
  if (connection.FConnection.Connected()) return false;
  connection.FConnection.Connect();
  if (FAfterConnectionOpen) FAfterConnectionOpen(connection);
  connection.FTransactionOwner = false;
  if (!connection.FConnection.InTransaction()) {
    connection.FConnection.StartTransaction(ilReadUnCommitted, true);
    connection.FTransactionOwner = true;
  }
  connection.DoAfterConnect();
  return true;
}

void TKyConnectionPool::OpenAcquired(TKyConnection& connection) {
  // A reused open connection may have its transaction ended, so a read-uncommitted one is started
  // again and owned by the pool.
  if (OpenConnection(connection)) return;
  connection.FTransactionOwner = false;
  if (!connection.FConnection.InTransaction()) {
    connection.FConnection.StartTransaction(ilReadUnCommitted, true);
    connection.FTransactionOwner = true;
  }
}

TKyConnection* TKyConnectionPool::AcquireConnection(bool connectionOpen) {
  const Int64 start = KyCommon::GetTickCountEx();
  // The destructor logs the elapsed ticks on every exit from this function, including exceptions.
  struct TTrace {
    Int64 Start;
    ~TTrace() { KyDebugTrace(Format(u"Acquire connection. Time: %d ticks.", {KyCommon::GetTickCountEx() - Start})); }
  } trace{start};

  TKyConnection* found = nullptr;
  {
    std::lock_guard guard(FShared->Guard);
    // The first idle connection in list order is reused.
    for (TKyConnection* connection : FShared->Connections)
      if (!connection->FBusy) {
        found = connection;
        // Busy whether it is opened or not: nobody else may take it now.
        found->FBusy = true;
        break;
      }
  }
  if (found != nullptr) {
    found->FAllowReleaseByDifferentThread = false;
    found->FAcquiredByThread = CurrentThreadSerial();
    found->FTransactionOwner = false;
    if (connectionOpen) {
      try {
        OpenAcquired(*found);
      } catch (...) {
        ReleaseConnection(found, true);
        throw;
      }
    }
    return found;
  }

  // The connection is made and initialised outside the lock. If OnConnectionInit or the open
  // raises, the unique_ptr frees it and it never joins the list.
  auto made = std::make_unique<TKyConnection>(this, FConnectionType);
  made->FAcquiredByThread = CurrentThreadSerial();
  FOnConnectionInit(*made);
  if (connectionOpen) OpenConnection(*made);
  TKyConnection* connection = made.release();
  std::lock_guard guard(FShared->Guard);
  // From here on, Busy() and Pool() lock the shared guard.
  connection->FShared = FShared;
  connection->FBusy = true;
  FShared->Connections.push_back(connection);
  return connection;
}

void TKyConnectionPool::ReleaseConnection(TKyConnection*& connection, bool dirty) {
  // A null or idle connection returns without error, so releasing twice is harmless.
  if (connection == nullptr || !connection->Busy()) return;
  TKyConnection* target = connection;
  // Refused before anything changes: the caller keeps its variable.
  if (target->FAcquiredByThread != CurrentThreadSerial() && !target->FAllowReleaseByDifferentThread)
    throw EKyDataProviderError(u"Povezava ni bila dodeljena niti, ki jo poskuša sprostiti.");
  connection = nullptr;

  std::exception_ptr rollbackError;
  // Only a transaction the pool started is rolled back. A failed rollback marks the connection
  // dirty and is re-raised after the connection is destroyed.
  if (target->FTransactionOwner && target->FConnection.InTransaction()) {
    try {
      target->FConnection.Rollback();
    } catch (...) {
      rollbackError = std::current_exception();
      dirty = true;
    }
  }
  target->FTransactionOwner = false;

  // A connection is destroyed when it is dirty, when its pool has been cleared (FPool null), or
  // when it never joined a list; otherwise it stays in the list, idle.
  bool destroy = dirty;
  if (target->FShared != nullptr) {
    std::lock_guard guard(target->FShared->Guard);
    target->FBusy = false;
    if (target->FPool == nullptr) {
      destroy = true;
    } else if (dirty) {
      auto& list = target->FShared->Connections;
      // The entry is removed under the lock, and destroyed only after the lock is released.
      list.erase(std::remove(list.begin(), list.end(), target), list.end());
    }
  } else {
    target->FBusy = false;
    destroy = true;
  }
  if (destroy) Destroy(target);
  if (rollbackError) std::rethrow_exception(rollbackError);
}

void TKyConnectionPool::Clear() {
  std::vector<TKyConnection*> idle;
  {
    std::lock_guard guard(FShared->Guard);
    auto& list = FShared->Connections;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      // Nulling the pool makes the owner's later ReleaseConnection destroy the connection, because
      // it is no longer in any list.
      if ((*it)->FBusy)
        (*it)->FPool = nullptr;  // its release destroys it
      else
        idle.push_back(*it);
    }
    list.clear();
  }
  // Idle connections are closed and freed outside the lock, so a slow close does not block other
  // threads.
  for (TKyConnection* connection : idle) Destroy(connection);
}

void TKyConnectionPool::CleanUp() {
  std::vector<TKyConnection*> idle;
  {
    std::lock_guard guard(FShared->Guard);
    auto& list = FShared->Connections;
    if (list.empty()) return;
    // The loop walks indices downward, so erasing one entry does not shift the entries still to be
    // visited.
    for (size_t i = list.size() - 1; i-- > 0;)
      if (!list[i]->FBusy) {
        idle.push_back(list[i]);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      }
  }
  // As in Clear, destruction happens after the lock is released.
  for (TKyConnection* connection : idle) Destroy(connection);
}
