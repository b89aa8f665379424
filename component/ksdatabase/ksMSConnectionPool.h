// The connection pool of a database component: the main thread shares one
// connection; each other thread gets one bound to it, found again on its
// later calls, released when the thread ends (rolled back first when a
// transaction is still open) and handed to the next thread that needs one.
// Connections bound to threads are capped by the "Thread_MaxConnections"
// setting; unbound ones are freed two minutes after their release.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "component/ksdatabase/ksDatabaseBase.h"
#include "runtime/ksThreads.h"

inline constexpr Integer Thread_MinConnectionCount = 10;
inline constexpr char16_t cIniThread_MaxConnections[] = u"Thread_MaxConnections";
// The thread group that stands for all groups.
inline constexpr Integer EnumAllThreads = 1000;

class IksSecureBase {
 public:
  virtual ~IksSecureBase() = default;
  virtual String GetConnectionName() = 0;
};
class IksSecure : public IksSecureBase {};

// " kestrum " followed by the running program's file name.
std::shared_ptr<IksSecure> Secure();

class TksMSConnection : public TMSConnection {
 public:
  // Binds itself to the calling thread.
  explicit TksMSConnection(TComponent* owner);
  const char* ClassName() const override { return "TksMSConnection"; }

  // A copy of the binding, taken under the connection's own lock.
  TksThreadInfo ThreadInfo() const;
  TComponent* ComponentRef() { return this; }
  void ReleaseFromThread();
  void AttachToThread(const TksThreadInfo& info);
  bool IsInMainThread() const;
  bool IsInCustomThread(const TksThreadInfo& info) const;

 protected:
  void DoConnect() override;
  void DoDisconnect() override;
  void DoAfterConnect();

 private:
  TksDatabaseBase* OwnerDatabase() const { return dynamic_cast<TksDatabaseBase*>(Owner()); }

  mutable std::mutex FInfoLock;
  TksThreadInfo FThreadInfo;
  // Made on the main thread: the connection the main thread shares.
  const bool FMainThread;
};

class TksMSConnectionPool : public TComponent {
 public:
  explicit TksMSConnectionPool(TksDatabaseBase* owner);
  ~TksMSConnectionPool() override;
  const char* ClassName() const override { return "TksMSConnectionPool"; }

  // The calling thread's connection, prepared from the database's settings
  // when not connected; nullptr while the pool is being destroyed. A thread
  // beyond the cap waits, without holding the pool's lock, until another
  // thread's connection is released.
  TksMSConnection* AcquireConnection();
  // The calling thread's connection when it has one; never makes one.
  TksMSConnection* CurrentConnection();
  // Frees the unbound worker connections of a thread group (all groups
  // with EnumAllThreads); a connection bound to a live thread stays.
  void Clear(Integer threadGroup);
  // Frees the connections unbound for more than two minutes; the pool runs
  // it itself at most every two minutes.
  void FreeUnusedConnections(TDateTime now);
  // Worker connections in the pool, and those bound to a thread.
  Integer ConnectionCount();
  Integer ActiveConnectionCount();

  static void ClearStoredValues();
  static Integer MaxConnections();

 protected:
  void Notification(TComponent* component, bool removing) override;

 private:
  struct TState;
  TksDatabaseBase* GetDatabase() const { return static_cast<TksDatabaseBase*>(Owner()); }
  TksMSConnection* CreateConnection();
  void FreeConnection(TksMSConnection* connection);
  TksMSConnection* FindConnection(const TksThreadInfo& caller);
  void Attach(TksMSConnection* connection, const TksThreadInfo& caller);
  void WatchThreadEnd(TksMSConnection* connection, Cardinal serial);
  void InitializeConnection(TksMSConnection* connection);
  Integer CountBound() const;

  std::shared_ptr<TState> FState;
  TksMSConnection* FMSConnection = nullptr;
  std::vector<TksMSConnection*> FListConnections;
  String FPassword;
  std::atomic<TDateTime> FLastCleanup{0};
};
