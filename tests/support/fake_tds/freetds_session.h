// FreeTDS's ODBC driver pointed at a fake TDS server: whether the driver
// is there, and a connection's settings for the server's login.
#pragma once

#include <string>
#include <utility>
#include <vector>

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

// One result of these columns and rows.
inline TTdsAnswer ResultRows(std::vector<TTdsColumn> columns, std::vector<std::vector<TTdsValue>> rows) {
  TTdsResult result;
  result.Columns = std::move(columns);
  result.Rows = std::move(rows);
  return TTdsAnswer{{result}, {}, {}, false};
}

// What the database component asks at its connect and first post, answered
// as a server without the key-change procedures whose 8-bit columns name no
// code page.
inline void AnswerDatabaseConnect(FakeTdsListener& listener) {
  listener.On(u"@@SPID", ResultRows({IntColumn(String(), 2)}, {{TdsInt(55, 2)}}));
  listener.On(u"ORIGINAL_LOGIN()", ResultRows({IntColumn(u"anUserId", 4)}, {{TdsInt(17, 4)}}));
  listener.On(u"ProductVersion", ResultRows({IntColumn(String(), 1)}, {{TdsInt(15, 1)}}));
  listener.On(u"Object_ID('fQZ_GetPksFieldsAndProc')", ResultRows({IntColumn(String(), 4)}, {{TdsNull}}));
  listener.On(u"collationproperty",
              ResultRows({TextColumn(u"name", TTdsKind::NVarChar, 128), IntColumn(String(), 4)}, {}));
}

}  // namespace fake_tds
