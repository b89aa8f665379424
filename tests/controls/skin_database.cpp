/*
 * Builds a temporary skins table for the program's own skin reader. The constructor first points
 * the host's "ProgramU" setting reads at Settings. It then writes a SQLite file with the sqlite3
 * program and connects the database component to it through SQLite's ODBC driver, as the default
 * database. When a step cannot run, Unusable says why and the later steps are skipped. The
 * destructor undoes the hook, the default, the connection, the dialect and the file, roughly in
 * reverse order.
 */
#include "tests/controls/skin_database.h"

#include <unistd.h>

#include <filesystem>

#include "component/ksdatabase/ksDatabase.h"
#include "platform/rtl/Strings.h"
#include "platform/sql/MSConnection.h"
#include "runtime/ksCommon.h"
#include "tests/support/run_program.h"
#include "tests/support/sql_dialects.h"

namespace {

// Writes each byte as two uppercase hex digits, as an SQL X'' literal needs; a byte 0xAB becomes
// "AB".
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace

struct SkinDatabase::Server {
  std::filesystem::path File;
  TksDatabase Database{nullptr};
};

SkinDatabase::SkinDatabase(const std::string& skin) {
  Redirected().WriteIniReadString([this](const String& list, const String& key, const String& def) {
    if (list != u"ProgramU") return def;
    auto it = Settings.find(key);
    return it == Settings.end() ? def : it->second;
  });
  if (RunProgram({"odbcinst", "-q", "-d"}).Output.find("[SQLite3]") == std::string::npos) {
    Unusable = "SQLite's ODBC driver is not registered (package libsqliteodbc)";
    return;
  }
  FServer = std::make_unique<Server>();
  FServer->File = std::filesystem::temp_directory_path() / ("skins_" + std::to_string(::getpid()) + ".db");
  // Removes a file left by an earlier run with the same process id, so the create statement cannot
  // fail on an existing table.
  std::filesystem::remove(FServer->File);
  const std::string script =
      "create table tQZ_SetSkinsProgram (anQId integer, acVersion varchar(10), acName varchar(50), "
      "acStream longvarbinary, anLinkId integer);"
      "insert into tQZ_SetSkinsProgram values (5, '16.X', 'Blue', X'" + Hex(skin) + "', 0);"
      "insert into tQZ_SetSkinsProgram values (6, '15.X', 'Old', X'00', 0);"
      "insert into tQZ_SetSkinsProgram values (8, '16.X', 'Foreign', X'3C736B696E2F3E', 0);";
  const ProgramResult made = RunProgram({"sqlite3", FServer->File.string(), script});
  if (made.ExitCode != 0) {
    Unusable = "the sqlite3 program could not write the skins table: " + made.Output;
    return;
  }
  SetMSSqlRewrite(SqliteDialect);
  FServer->Database.ConnectString = u"Driver=SQLite3;Database=" + Utf8ToString(FServer->File.string());
  FServer->Database.Connect();
  SetDefault(true);
}

SkinDatabase::~SkinDatabase() {
  // Cleared before the null check because the hook was installed before any check could make the
  // database unusable.
  Redirected().WriteIniReadString(nullptr);
  if (!FServer) return;
  SetDefault(false);
  FServer->Database.Disconnect();
  SetMSSqlRewrite(nullptr);
  std::filesystem::remove(FServer->File);
}

// Both this and DropSkinsTable reach through FServer, which is null when the driver check failed.
void SkinDatabase::SetDefault(bool isDefault) { DefDatabase = isDefault ? &FServer->Database : nullptr; }

void SkinDatabase::DropSkinsTable() { FServer->Database.ExecSQL(u"drop table tQZ_SetSkinsProgram"); }
