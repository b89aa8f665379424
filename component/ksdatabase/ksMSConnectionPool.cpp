#include "component/ksdatabase/ksMSConnectionPool.h"

#include <errno.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "platform/rtl/ThreadIds.h"
#include "runtime/ksCommon.h"

namespace {

std::atomic<Integer> SettingsMaxConnections{-1};

class TksSecure : public IksSecure {
 public:
  String GetConnectionName() override {
    std::string program = program_invocation_name != nullptr ? program_invocation_name : "";
    if (const size_t slash = program.rfind('/'); slash != std::string::npos) program.erase(0, slash + 1);
    return u" kestrum " + Utf8ToString(program);
  }
};

}  // namespace

std::shared_ptr<IksSecure> Secure() { return std::make_shared<TksSecure>(); }

// ---------------------------------------------------------------------------
// Connections

TksMSConnection::TksMSConnection(TComponent* owner) : TMSConnection(owner), FMainThread(IsMainThread()) {
  TksThreadInfo info;
  info.AssignToCurrentThread();
  AttachToThread(info);
}

TksThreadInfo TksMSConnection::ThreadInfo() const {
  std::lock_guard lock(FInfoLock);
  return FThreadInfo;
}

void TksMSConnection::ReleaseFromThread() {
  std::lock_guard lock(FInfoLock);
  FThreadInfo.ReleaseFromThread();
}

void TksMSConnection::AttachToThread(const TksThreadInfo& info) {
  std::lock_guard lock(FInfoLock);
  FThreadInfo.Copy(info);
}

bool TksMSConnection::IsInMainThread() const { return FMainThread; }
bool TksMSConnection::IsInCustomThread(const TksThreadInfo& info) const { return ThreadInfo() == info; }

void TksMSConnection::DoConnect() {
  TksDatabaseBase* database = OwnerDatabase();
  if (database != nullptr && !database->CanConnect) {
    if (IsInMainThread() && database->FAfterDisconnectSecure) database->FAfterDisconnectSecure(this);
    throw EAbort(u"Operation aborted");
  }
  TMSConnection::DoConnect();
  DoAfterConnect();
}

void TksMSConnection::DoAfterConnect() {
  TksDatabaseBase* database = OwnerDatabase();
  if (database != nullptr && IsInMainThread() && database->FAfterConnectSecure) database->FAfterConnectSecure(this);
}

void TksMSConnection::DoDisconnect() {
  TMSConnection::DoDisconnect();
  TksDatabaseBase* database = OwnerDatabase();
  if (database != nullptr && IsInMainThread() && database->FAfterDisconnectSecure)
    database->FAfterDisconnectSecure(this);
}

// ---------------------------------------------------------------------------
// The pool

// What a thread's end needs to release its connection: it outlives the pool,
// so a thread that ends after the pool is gone finds Pool empty.
struct TksMSConnectionPool::TState {
  std::recursive_mutex Lock;
  std::condition_variable_any Released;
  TksMSConnectionPool* Pool = nullptr;
};

TksMSConnectionPool::TksMSConnectionPool(TksDatabaseBase* owner)
    : TComponent(owner), FState(std::make_shared<TState>()) {
  FState->Pool = this;
  FLastCleanup = Now();
}

TksMSConnectionPool::~TksMSConnectionPool() {
  std::lock_guard lock(FState->Lock);
  FState->Pool = nullptr;
  const std::vector<TksMSConnection*> connections = FListConnections;
  FListConnections.clear();
  for (TksMSConnection* connection : connections) FreeConnection(connection);
  FState->Released.notify_all();
}

void TksMSConnectionPool::Notification(TComponent* component, bool removing) {
  TComponent::Notification(component, removing);
  if (!removing) return;
  std::lock_guard lock(FState->Lock);
  if (component == FMSConnection) FMSConnection = nullptr;
  std::erase(FListConnections, component);
}

void TksMSConnectionPool::ClearStoredValues() { SettingsMaxConnections = -1; }

Integer TksMSConnectionPool::MaxConnections() {
  if (SettingsMaxConnections < 0) {
    Integer value = Thread_MinConnectionCount;
    try {
      const String text = ReadRegisteredIni(ktCompany, cIniThread_MaxConnections, u"10");
      if (!TryStrToInt(Trim(text), value)) value = Thread_MinConnectionCount;
    } catch (...) {
      value = Thread_MinConnectionCount;
    }
    SettingsMaxConnections = value;
  }
  return SettingsMaxConnections;
}

Integer TksMSConnectionPool::CountBound() const {
  return static_cast<Integer>(std::count_if(FListConnections.begin(), FListConnections.end(),
                                            [](TksMSConnection* c) { return !c->ThreadInfo().CanReUse(); }));
}

Integer TksMSConnectionPool::ActiveConnectionCount() {
  std::lock_guard lock(FState->Lock);
  return CountBound();
}

Integer TksMSConnectionPool::ConnectionCount() {
  std::lock_guard lock(FState->Lock);
  return static_cast<Integer>(FListConnections.size());
}

void TksMSConnectionPool::Attach(TksMSConnection* connection, const TksThreadInfo& caller) {
  const bool changed = connection->ThreadInfo().FId != caller.FId;
  connection->AttachToThread(caller);
  if (changed) WatchThreadEnd(connection, caller.FId);
}

void TksMSConnectionPool::WatchThreadEnd(TksMSConnection* connection, Cardinal serial) {
  if (IsMainThread()) return;
  // Released when the thread ends, whichever thread that is; a transaction
  // it left open is rolled back rather than handed to the next thread.
  std::shared_ptr<TState> state = FState;
  AtThreadExit([state, connection, serial] {
    std::lock_guard lock(state->Lock);
    TksMSConnectionPool* pool = state->Pool;
    if (pool == nullptr || std::find(pool->FListConnections.begin(), pool->FListConnections.end(), connection) ==
                               pool->FListConnections.end())
      return;
    if (connection->ThreadInfo().FId != serial) return;
    try {
      if (connection->InTransaction()) connection->Rollback();
    } catch (...) {
      connection->Disconnect();  // a connection in doubt is not handed on
    }
    connection->ReleaseFromThread();
    state->Released.notify_all();
  });
}

TksMSConnection* TksMSConnectionPool::FindConnection(const TksThreadInfo& caller) {
  for (TksMSConnection* connection : FListConnections)
    if (connection->ThreadInfo().FId == caller.FId) return connection;
  for (TksMSConnection* connection : FListConnections)
    if (connection->ThreadInfo().CanReUse()) {
      Attach(connection, caller);
      return connection;
    }
  return nullptr;
}

TksMSConnection* TksMSConnectionPool::CreateConnection() {
  std::lock_guard owned(GetDatabase()->ComponentsLock);
  auto* connection = new TksMSConnection(GetDatabase());
  connection->Options.ApplicationName = Secure()->GetConnectionName();
  connection->Options.Provider = prSQL;
  connection->FreeNotification(this);
  return connection;
}

void TksMSConnectionPool::FreeConnection(TksMSConnection* connection) {
  // While the database itself is being freed it has let go of the pool.
  if (GetDatabase() == nullptr) {
    delete connection;
    return;
  }
  std::lock_guard owned(GetDatabase()->ComponentsLock);
  delete connection;
}

TksMSConnection* TksMSConnectionPool::CurrentConnection() {
  std::lock_guard lock(FState->Lock);
  if (IsMainThread()) return FMSConnection;
  const Cardinal serial = CurrentThreadSerial();
  for (TksMSConnection* connection : FListConnections)
    if (connection->ThreadInfo().FId == serial) return connection;
  return nullptr;
}

TksMSConnection* TksMSConnectionPool::AcquireConnection() {
  if (Now() - FLastCleanup.load() > 1.0 / 720) FreeUnusedConnections(Now());
  TksMSConnection* connection = nullptr;
  {
    std::unique_lock lock(FState->Lock);
    if (FState->Pool == nullptr) return nullptr;
    if (IsMainThread()) {
      if (FMSConnection == nullptr) FMSConnection = CreateConnection();
      connection = FMSConnection;
    } else if ((connection = CurrentConnection()) == nullptr) {
      // Only a thread without a connection needs its group (the thread
      // pool's lock) to take one.
      TksThreadInfo caller;
      caller.AssignToCurrentThread();
      const Integer max = MaxConnections();
      // The wait gives up the lock, so the threads whose release it waits
      // for can take it; a connection released meanwhile is taken over. It
      // ends after the connection timeout: a thread that never lets go of
      // its connection must not hang every thread after the cap.
      const Integer timeout = std::max(DefaultConnectionTimeout, 1);
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
      while ((connection = FindConnection(caller)) == nullptr) {
        if (std::chrono::steady_clock::now() >= giveUp)
          throw EDatabaseError(u"No database connection became free within " + IntToStr(timeout) +
                               u" s (at most " + IntToStr(max) + u" are allowed).");
        if (CountBound() < max) {
          connection = CreateConnection();
          FListConnections.push_back(connection);
          WatchThreadEnd(connection, caller.FId);
          break;
        }
        // Recorded as a pause of the pool, like any sleep of the library.
        ksPause(100, this, [&] { FState->Released.wait_for(lock, std::chrono::milliseconds(100)); });
        if (FState->Pool == nullptr) return nullptr;
      }
    }
  }
  // A connection a failure found gone, or whose link the driver knows is
  // broken, is made again for its next user; one never connected waits for
  // its owner's Connect. A new connect that fails leaves it lost (tried
  // again on the next use), and each use that needs the server says so.
  if (connection->FindLost() || !connection->Connected()) {
    const bool lost = connection->Lost();
    InitializeConnection(connection);
    if (lost) {
      try {
        connection->Connect();
      } catch (const Exception&) {  // kept in LostReason for the user who needs the server
      }
    }
  }
  return connection;
}

void TksMSConnectionPool::InitializeConnection(TksMSConnection* connection) {
  TksDatabaseBase* database = GetDatabase();
  std::lock_guard lock(FState->Lock);
  if ((FPassword.empty() || (!database->Password.empty() && database->Password != FPassword)) &&
      !connection->Connected()) {
    FPassword = database->Password;
    if (database->ClearPasswordAfterConnect) database->Password.clear();
  }
  connection->Username = database->Username;
  connection->Password = FPassword;
  connection->Server = database->Server;
  connection->Database = database->DatabaseName;
  connection->ConnectString = database->ConnectString;
  connection->LoginPrompt = database->ConnectionPrompt;
  connection->IsolationLevel = ilReadUnCommitted;
  connection->Options.MultipleActiveResultSets = database->FMars;
  connection->Options.AutoTranslate = false;
  connection->Options.DefaultLockTimeout = DefaultLockTimeout;
  connection->ConnectionTimeout = DefaultConnectionTimeout;
  if (database->AfterConnect) connection->AfterConnect = database->AfterConnect;
  if (database->BeforeConnect) connection->BeforeConnect = database->BeforeConnect;
  if (database->AfterDisconnect) connection->AfterDisconnect = database->AfterDisconnect;
  if (database->BeforeDisconnect) connection->BeforeDisconnect = database->BeforeDisconnect;
  if (database->OnError) connection->OnError = database->OnError;
  connection->Authentication = database->UseWindowsAuthentication ? auWindows : auServer;
}

void TksMSConnectionPool::Clear(Integer threadGroup) {
  std::lock_guard lock(FState->Lock);
  const std::vector<TksMSConnection*> connections = FListConnections;
  for (auto it = connections.rbegin(); it != connections.rend(); ++it) {
    const TksThreadInfo info = (*it)->ThreadInfo();
    if (info.CanReUse() && (threadGroup == EnumAllThreads || threadGroup == info.FGroup)) FreeConnection(*it);
  }
}

void TksMSConnectionPool::FreeUnusedConnections(TDateTime now) {
  std::lock_guard lock(FState->Lock);
  FLastCleanup = now;
  const std::vector<TksMSConnection*> connections = FListConnections;
  for (TksMSConnection* connection : connections)
    if (connection->ThreadInfo().CanFree(now)) FreeConnection(connection);
}
