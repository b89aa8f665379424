// What every database component has that its connection pool reads: the
// login, the server and database, the events copied into each connection,
// and whether connecting is allowed at all.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/sql/MSConnection.h"

class TksDatabaseBase : public TComponent {
 public:
  using TComponent::TComponent;
  const char* ClassName() const override { return "TksDatabaseBase"; }

  bool UseWindowsAuthentication = false;
  String Password;
  bool ClearPasswordAfterConnect = false;
  String DatabaseName;
  String Username;
  String Server;
  bool ConnectionPrompt = false;
  // A full ODBC connection string used in place of the one built for
  // FreeTDS (test databases); empty in the program.
  String ConnectString;
  // False after Disconnect until the next Connect: the pool's connections
  // refuse to connect meanwhile. Read by every thread.
  std::atomic<bool> CanConnect{true};

  TNotifyEvent BeforeConnect;
  TNotifyEvent AfterConnect;
  TNotifyEvent BeforeDisconnect;
  TNotifyEvent AfterDisconnect;
  std::function<void(TMSConnection* sender, const Exception& error)> OnError;

  // Guards the list of components the database owns: worker threads create
  // and free connections and datasets owned by it.
  std::recursive_mutex ComponentsLock;

  // A dataset, script or procedure of any thread asks to hear of the
  // database's end, or stops asking, under that same lock.
  void AddDependent(TComponent* component) {
    std::lock_guard lock(ComponentsLock);
    FreeNotification(component);
  }
  void RemoveDependent(TComponent* component) {
    std::lock_guard lock(ComponentsLock);
    RemoveFreeNotification(component);
  }

  bool FMars = false;
  // Left for descendants: heard when the main thread's connection connects
  // or disconnects.
  TNotifyEvent FAfterDisconnectSecure;
  TNotifyEvent FAfterConnectSecure;
};
