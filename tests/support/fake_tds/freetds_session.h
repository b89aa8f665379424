// FreeTDS's ODBC driver pointed at a fake TDS server: whether the driver
// is there, and a connection's settings for the server's login.
#pragma once

#include <string>

#include "platform/sql/MSConnection.h"
#include "tests/export/run_tool.h"
#include "tests/support/fake_tds/tds_listener.h"

namespace fake_tds {

inline bool FreeTdsRegistered() {
  return RunTool("odbcinst -q -d 2>/dev/null").Output.find("[FreeTDS]") != std::string::npos;
}

inline constexpr char FreeTdsMissing[] = "FreeTDS's ODBC driver is not registered (package tdsodbc)";

inline String ServerOf(const FakeTdsListener& listener) { return u"127.0.0.1," + IntToStr(listener.Port()); }

inline void PointAt(TMSConnection& connection, const FakeTdsListener& listener) {
  connection.Server = ServerOf(listener);
  connection.Database = u"Sales";
  connection.Username = u"kestrum";
  connection.Password = u"secret";
  connection.ConnectionTimeout = 5;
}

}  // namespace fake_tds
