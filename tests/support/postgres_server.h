// A PostgreSQL server of the test's own: a fresh cluster in a temporary
// folder, listening only on a Unix socket there, run as the postgres user
// (initdb refuses root) and stopped at the end. Absent PostgreSQL or its
// ODBC driver, Available() is false and Why() says what is missing.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/rtl/Strings.h"
#include "tests/export/run_tool.h"

class PostgresServer {
 public:
  PostgresServer() {
    const std::string bin = "/usr/lib/postgresql/15/bin";
    if (!std::filesystem::exists(bin + "/initdb")) {
      FWhy = "PostgreSQL is not installed (package postgresql)";
      return;
    }
    if (RunTool("odbcinst -q -d 2>/dev/null").Output.find("[PostgreSQL Unicode]") == std::string::npos) {
      FWhy = "PostgreSQL's ODBC driver is not registered (package odbc-postgresql)";
      return;
    }
    std::string pattern = "/tmp/pgtestXXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      FWhy = "no temporary folder";
      return;
    }
    FFolder = pattern;
    const std::string as = ::geteuid() == 0 ? "runuser -u postgres -- " : "";
    if (::geteuid() == 0) RunTool("chown postgres: '" + FFolder + "'");
    const std::string data = FFolder + "/data";
    FWhy = MakeCluster(as + bin + "/initdb -A trust -U postgres --no-sync -E UTF8 --locale=C.UTF-8 -D '" + data + "' 2>&1",
                       data);
    if (!FWhy.empty()) return;
    FStart = as + bin + "/pg_ctl -w -s -D '" + data + "' -l '" + FFolder + "/log' -o \"-k " + FFolder +
             " -c listen_addresses='' -c fsync=off\" start 2>&1";
    const ToolResult start = RunTool(FStart);
    if (start.ExitCode != 0) {
      FWhy = "the server does not start: " + start.Output;
      return;
    }
    FStop = as + bin + "/pg_ctl -w -s -D '" + data + "' -m immediate stop >/dev/null 2>&1";
    FRestart = as + bin + "/pg_ctl -w -s -D '" + data + "' -m fast restart >/dev/null 2>&1";
  }
  ~PostgresServer() {
    if (!FStop.empty()) RunTool(FStop);
    if (!FFolder.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(FFolder, ignored);
    }
  }
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  bool Available() const { return !FStop.empty(); }
  // Stops the server, ending every session, and starts it again with the
  // same settings; false when it does not come back.
  bool Restart() const { return Available() && RunTool(FRestart).ExitCode == 0; }
  // An outage: Stop ends every session at once and takes no new one until
  // Start; false when the server does not stop or come back.
  bool Stop() const { return Available() && RunTool(FStop).ExitCode == 0; }
  bool Start() const { return Available() && RunTool(FStart).ExitCode == 0; }
  const std::string& Why() const { return FWhy; }
  // The server's log, where what it is set to log goes.
  std::string LogFile() const { return FFolder + "/log"; }
  String ConnectionString() const {
    return Utf8ToString("Driver={PostgreSQL Unicode};Servername=" + FFolder +
                        ";Port=5432;Database=postgres;UID=postgres;UseDeclareFetch=1;BoolsAsChar=0");
  }
  // Runs SQL with psql; its output, unaligned, values separated by "|".
  std::string Psql(const std::string& sql) const {
    return RunTool("psql -X -q -A -t -h " + FFolder + " -U postgres -d postgres -c \"" + sql + "\" 2>&1").Output;
  }
  // Runs a script file with psql, stopping at its first error; psql's
  // messages (none when every statement ran).
  std::string PsqlFile(const std::string& file) const {
    return RunTool("psql -X -q -v ON_ERROR_STOP=1 -h " + FFolder + " -U postgres -d postgres -f '" + file + "' 2>&1")
        .Output;
  }

 private:
  // A fresh cluster in the folder DATA, made by the command INITDB; what went
  // wrong, or nothing. initdb takes most of a server's start (seconds, more
  // under load), so where POSTGRES_TEMPLATE names a folder (scripts/test.sh
  // gives its run one), the first server's fresh cluster is kept there and
  // every later server starts from a copy of it, as fresh as its own.
  static std::string MakeCluster(const std::string& initdb, const std::string& data) {
    const char* folder = std::getenv("POSTGRES_TEMPLATE");
    const int lock = folder == nullptr || *folder == '\0'
                         ? -1
                         : ::open((std::string(folder) + "/lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
      if (lock >= 0) ::close(lock);
      return RunInitdb(initdb);
    }
    // One test program at a time looks for the template and makes it.
    const std::string kept = std::string(folder) + "/data";
    std::string why;
    if (std::filesystem::exists(kept)) {
      if (RunTool("cp -a '" + kept + "' '" + data + "' 2>&1").ExitCode != 0) {
        RunTool("rm -rf '" + data + "'");
        why = RunInitdb(initdb);
      }
    } else {
      why = RunInitdb(initdb);
      if (why.empty())
        RunTool("rm -rf '" + kept + ".new' && cp -a '" + data + "' '" + kept + ".new' && mv '" + kept + ".new' '" + kept + "'");
    }
    ::close(lock);
    return why;
  }
  static std::string RunInitdb(const std::string& initdb) {
    const ToolResult init = RunTool(initdb);
    return init.ExitCode == 0 ? std::string() : "initdb failed: " + init.Output;
  }

  std::string FFolder;
  std::string FStart;
  std::string FStop;
  std::string FRestart;
  std::string FWhy;
};

