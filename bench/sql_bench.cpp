// The SQL Server layer's benchmarks, on the ODBC connection string given
// (SQLite's or PostgreSQL's driver stand in for FreeTDS here):
//   sql_bench script FILE.sql CONNECTION   a script through TksScript
//   sql_bench pool [CONNECTION]            AcquireConnection with 1 and 16
//                                          threads; worker churn on CONNECTION
//   sql_bench values CONNECTION            one-value queries per second
//   sql_bench fetch CONNECTION [ROWS]      a query of ROWS rows read whole
// Each prints its figures as name=value on its last line.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksDatabaseUnit.h"
#include "component/ksdatabase/ksScript.h"
#include "platform/rtl/RtlUnit.h"
#include "runtime/RuntimeUnit.h"
#include "tests/support/sql_dialects.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void Prepare(TksDatabase& database, const std::string& connection) {
  if (connection.find("SQLite") != std::string::npos) SetMSSqlRewrite(SqliteDialect);
  if (connection.find("PostgreSQL") != std::string::npos) SetMSSqlRewrite(PostgresDialect);
  database.ConnectString = Utf8ToString(connection);
  database.Connect();
}

// Reads the whole file as bytes into memory before connecting. An unreadable file returns 1, so
// main prints the error but not the usage line, which is printed only for result 2.
int Script(const std::string& file, const std::string& connection) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << file << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  TksDatabase database(nullptr);
  Prepare(database, connection);
  // The clock starts after Prepare, so connecting is not timed. The figure covers building,
  // parsing and executing the script.
  const auto start = Clock::now();
  TksScript script(nullptr);
  script.SetDatabase(&database);
  script.SetSQL(Utf8ToString(text.str()));
  script.Execute();
  std::printf("seconds=%.3f rows_affected=%lld\n", SecondsSince(start), static_cast<long long>(script.RowsAffected()));
  return 0;
}

// Nanoseconds per AcquireConnection of an already bound thread.
double AcquireNs(TksDatabase& database, int threads) {
  constexpr int calls = 200000;
  std::vector<std::thread> workers;
  std::atomic<long long> total{0};
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      database.Pool().AcquireConnection();
      const auto start = Clock::now();
      for (int i = 0; i < calls; ++i) database.Pool().AcquireConnection();
      total += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    });
  for (auto& worker : workers) worker.join();
  // Divides by every call on every thread. For example, one thread spending 10 ms gives 1e7 ns /
  // 200000 = 50 ns a call.
  return static_cast<double>(total) / (static_cast<double>(calls) * threads);
}

int Pool(const std::string& connection) {
  TksDatabase idle(nullptr);  // acquiring does not connect: no database needed
  const double one = AcquireNs(idle, 1);
  const double sixteen = AcquireNs(idle, 16);
  double churn = 0, worstMs = 0;
  // Without a connection string only the two acquire figures are measured, and churn and worst
  // wait print as 0.
  if (!connection.empty()) {
    TksDatabase database(nullptr);
    Prepare(database, connection);
    constexpr int lifetimes = 200;
    std::atomic<long long> worstNs{0};
    const auto start = Clock::now();
    std::vector<std::thread> drivers;
    // Sixteen driver threads each start and join 200 short-lived threads one after another. At
    // most sixteen such threads therefore live at once, and each one asks the pool for a
    // connection as a fresh thread.
    for (int d = 0; d < 16; ++d)
      drivers.emplace_back([&] {
        for (int i = 0; i < lifetimes; ++i)
          std::thread([&] {
            const auto asked = Clock::now();
            TksMSConnection* mine = database.Pool().AcquireConnection();
            const long long waited =
                std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - asked).count();
            // Raises worstNs to waited only when waited is larger. When compare_exchange_weak
            // fails, it reloads seen, and the loop ends once seen is at least waited or the store
            // succeeds.
            for (long long seen = worstNs; waited > seen && !worstNs.compare_exchange_weak(seen, waited);) {
            }
            // A connection handed out may already be connected. Only an unconnected one is
            // connected here, before the query.
            if (!mine->Connected()) mine->Connect();
            database.GetIntValue(u"SELECT 1", 0);
          }).join();
      });
    for (auto& driver : drivers) driver.join();
    // 16 × 200 = 3200 lifetimes over the elapsed time. For example, 3200 in 4 s gives 800 a
    // second.
    churn = 16.0 * lifetimes / SecondsSince(start);
    worstMs = static_cast<double>(worstNs) / 1e6;
  }
  std::printf("acquire_ns_1=%.1f acquire_ns_16=%.1f churn_per_s=%.1f worst_wait_ms=%.1f\n", one, sixteen, churn,
              worstMs);
  return 0;
}

int Values(const std::string& connection) {
  TksDatabase database(nullptr);
  Prepare(database, connection);
  long long count = 0;
  const auto start = Clock::now();
  // Checks the clock on every query, so the loop overshoots 2 s by up to one query. The rate
  // divides by the time actually elapsed.
  while (SecondsSince(start) < 2.0) {
    database.GetIntValue(u"SELECT 1", 0);
    ++count;
  }
  std::printf("per_s=%.1f\n", static_cast<double>(count) / SecondsSince(start));
  return 0;
}

// Rows of five common column types, read whole by one query, all at once
// and in blocks of the dataset's default size.
int Fetch(const std::string& connection, long rows) {
  TksDatabase database(nullptr);
  Prepare(database, connection);
  const bool postgres = connection.find("PostgreSQL") != std::string::npos;
  database.ExecSQL(u"DROP TABLE IF EXISTS bench_fetch");
  database.ExecSQL(u"CREATE TABLE bench_fetch (id INTEGER, name VARCHAR(40), amount DOUBLE PRECISION, "
                   u"price DECIMAL(19,4), stamp TIMESTAMP)");
  // PostgreSQL numbers the rows with generate_series. Otherwise the recursive common table named
  // n, prefixed below, yields 1 to rows.
  const String numbers = postgres ? u"generate_series(1, " + IntToStr(rows) + u") AS n(i)" : u"n";
  // For rows = 3 the non-PostgreSQL statement is WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT
  // i + 1 FROM n WHERE i < 3) INSERT ... FROM n, which inserts ids 1, 2 and 3.
  database.ExecSQL(String(postgres ? u"" : u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                                 IntToStr(rows) + u") ") +
                   u"INSERT INTO bench_fetch SELECT i, 'name ' || i, i * 1.5, i * 0.0001 + 12345, " +
                   (postgres ? u"TIMESTAMP '2024-01-02 03:04:05'" : u"'2024-01-02 03:04:05'") + u" FROM " + numbers);
  // Wall time, and the process's processor time, which a busy machine
  // disturbs less (the server's work is not in it; SQLite's is).
  double seconds[2] = {}, cpu[2] = {};
  Integer read = 0;
  // The first pass, blocks 0, reads with FetchAll on. The second reads in blocks of FetchRows.
  for (int blocks = 0; blocks < 2; ++blocks) {
    TMSQuery query(nullptr);
    query.SetConnection(database.Connection());
    query.SetSQL(u"SELECT id, name, amount, price, stamp FROM bench_fetch");
    query.FetchAll = blocks == 0;
    query.FetchRows = database.DatasetSettings.FetchCount;
    const auto start = Clock::now();
    const std::clock_t startCpu = std::clock();
    query.Open();
    // The empty body is intended: walking to Eof makes every row be fetched.
    for (; !query.Eof(); query.Next()) {
    }
    seconds[blocks] = SecondsSince(start);
    cpu[blocks] = static_cast<double>(std::clock() - startCpu) / CLOCKS_PER_SEC;
    // Overwritten on each pass, so the printed count is the second pass's.
    read = query.RecordCount();
  }
  database.ExecSQL(u"DROP TABLE bench_fetch");
  std::printf("rows=%d all_rows_per_s=%.0f block_rows_per_s=%.0f all_rows_per_cpu_s=%.0f block_rows_per_cpu_s=%.0f\n",
              read, read / seconds[0], read / seconds[1], read / cpu[0], read / cpu[1]);
  // Exit status 1 tells that fewer or more rows came back than were inserted.
  return read == rows ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  RtlInitialize();
  RuntimeInitialize();
  ksDatabaseInitialize();
  // A mode that matches nothing, or has the wrong number of arguments, leaves result at 2 and so
  // prints the usage line.
  const std::string mode = argc > 1 ? argv[1] : "";
  int result = 2;
  try {
    if (mode == "script" && argc == 4) result = Script(argv[2], argv[3]);
    if (mode == "pool") result = Pool(argc > 2 ? argv[2] : "");
    if (mode == "values" && argc == 3) result = Values(argv[2]);
    // ROWS defaults to 200000. std::atol turns a non-numeric argument into 0.
    if (mode == "fetch" && (argc == 3 || argc == 4)) result = Fetch(argv[2], argc == 4 ? std::atol(argv[3]) : 200000);
  } catch (const Exception& e) {
    std::cerr << e.what() << "\n";
    result = 1;
  }
  if (result == 2) std::cerr << "usage: sql_bench script FILE.sql CONNECTION | pool [CONNECTION] | values CONNECTION | fetch CONNECTION [ROWS]\n";
  // Finalizes in the reverse order of initialization.
  ksDatabaseFinalize();
  RuntimeFinalize();
  RtlFinalize();
  return result;
}
