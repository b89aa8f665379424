// The lookup's benchmarks:
//   lookup_bench grid            the result grid and the combo box, offscreen
//                                (figures in lookup_bench_grid.cpp)
//   lookup_bench search [ROWS]   a search over a table of ROWS rows (default
//                                1,000,000: key, indexed name, city, and a
//                                4,000-character memo on the first 20,000)
// on PostgreSQL with cursor fetch (skipped with a message where absent), on
// SQLite, and on the tests' scripted cursor with 20 ms per 80-row page, with
// the raw ODBC fetch of the same rows as the floor. Figures, per engine:
//   first_page_ms     Open to the first 80 rows in the provider's table
//   floor_first_page_ms  the same statement's first 80 rows read raw
//   limit_ms          Open to the end of the fetch at the 10,000-row limit
//   page_main_ms      main-thread time per 80-row page
//   open_rows_ms      an Open that awaits its first 80 rows itself (a
//                     drop-down's), to its return with them in the table
//   open_limit_ms     the same Open to the end of its fetch at the limit
//   cancel_ms         a new search to the old fetch's end, its connection back
//   kb_per_10k, kb_per_10k_memo  memory per 10,000 rows held, without and with the memo
// and, apart from the engines, the open's own work for its first rows:
//   open_rows_cpu_us  an Open that reads 79 rows of the scripted cursor
//                     without latency (all of them: no fetch thread), on the
//                     main thread's processor clock
// It prints its figures as name=value on its last line.
#include <malloc.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "ksLookup/core/KyConnectionPool.h"
#include "ksLookup/core/KyDataProvider.h"
#include "ksLookup/core/KyLookupCoreUnit.h"
#include "platform/rtl/RtlUnit.h"
#include "runtime/RuntimeUnit.h"
#include "table/MemData.h"
#include "tests/kslookup_core/scripted_cursor.h"
#include "tests/support/postgres_server.h"
#include "tests/support/sql_dialects.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

String WithoutFastOption(const std::string& text) {
  static const std::regex fast(R"( option\(fast 100\)$)");
  return Utf8ToString(std::regex_replace(text, fast, ""));
}
String PgDialect(const String& sql) { return WithoutFastOption(StringToUtf8(PostgresDialect(sql))); }
String LiteDialect(const String& sql) { return WithoutFastOption(StringToUtf8(SqliteDialect(sql))); }

struct TLookupWindow : IKyLookupWindow {
  bool Stopped = false;
  void FetchStopped(Int64 fetched, Int64) override { Stopped = Stopped || fetched > 0; }
  void DropDownRowsFetched(Int64, Int64) override {}
};

struct TEngine {
  std::string Name;
  String ConnectString;          // empty: the scripted cursor
  TKyCursorFactory Factory;      // null: the ODBC cursor
  std::function<void(bool memo)> SelectMemo;  // the scripted cursor's memo column
};

double ThreadCpuUs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Memory in use: the allocator's blocks and the table's own mapped pages
// (resident pages of the process, less what the allocator keeps free).
double HeapKb() {
  long size = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(resident) * 4.0 - static_cast<double>(info.fordblks) / 1024.0;
}

class TBench {
 public:
  TBench(const TEngine& engine, std::map<std::string, double>& figures) : FEngine(engine), FFigures(figures) {
    FPool = std::make_unique<TKyConnectionPool>(
        ctMSSQL,
        [this](TKyConnection& c) {
          // The scripted cursor still takes a connection: SQLite's in memory.
          c.Native().Component().ConnectString =
              FEngine.ConnectString.empty() ? String(u"Driver=SQLite3;Database=:memory:") : FEngine.ConnectString;
        },
        nullptr, 0, u"lookup-bench");
    FWindow = std::make_shared<TLookupWindow>();
    FHandle = KyRegisterLookupWindow(FWindow);
  }
  ~TBench() { KyUnregisterLookupWindow(FHandle); }

  TKyDataProviderOpenParams Request(bool memo, const String& pattern, bool withWindow) {
    TKyDataProviderOpenParams params;
    params.ConnectionPool = FPool.get();
    params.DataSourceInfo.Name = "Partners";
    params.DataSourceInfo.SQL = memo ? u"SELECT anKey, acName, acCity, acMemo FROM tPartner"
                                     : u"SELECT anKey, acName, acCity FROM tPartner";
    params.DataSourceInfo.SearchFields = u"acName";
    params.DataSourceInfo.ResultField = u"anKey";
    params.Filter.Pattern = Variant(pattern);
    params.Filter.MatchMode = mmBeginning;
    params.ReturnRows = KyOpenFetchAllInBackground;
    if (withWindow) params.LookupHandle = FHandle;
    return params;
  }
  std::unique_ptr<TKyDataProvider> NewProvider() {
    auto provider = std::make_unique<TKyDataProvider>(nullptr, &FMailbox);
    if (FEngine.Factory) provider->CursorFactory = FEngine.Factory;
    return provider;
  }
  void Put(const std::string& name, double value) { FFigures[FEngine.Name + "_" + name] = value; }

  void Run() {
    // The first page, and the run to the limit with the main thread's share.
    {
      auto provider = NewProvider();
      const auto start = Clock::now();
      provider->Open(Request(false, u"Name", true));
      double firstPage = -1;
      double mainMs = 0;
      while (provider->GetIsFetching()) {
        // Only the main thread's own work is timed, not its waiting.
        if (FMailbox.Pending() == 0) {
          std::this_thread::sleep_for(std::chrono::microseconds(100));
          continue;
        }
        const auto pumpStart = Clock::now();
        FMailbox.Pump();
        mainMs += MsSince(pumpStart);
        if (firstPage < 0 && provider->GetMemoryDataSet()->Active() &&
            provider->GetMemoryDataSet()->RecordCount() >= KyFetchPageRows)
          firstPage = MsSince(start);
      }
      Put("first_page_ms", firstPage);
      Put("limit_ms", MsSince(start));
      const Int64 pages = (provider->GetRecordCount() + KyFetchPageRows - 1) / KyFetchPageRows;
      Put("page_main_ms", pages > 0 ? mainMs / static_cast<double>(pages) : 0);
      Put("limit_rows", static_cast<double>(provider->GetRecordCount()));
    }
    // An open that reads its first rows itself, then the rest to the limit.
    {
      auto provider = NewProvider();
      TKyDataProviderOpenParams params = Request(false, u"Name", true);
      params.ReturnRows = KyFetchPageRows;
      const auto start = Clock::now();
      provider->Open(params);
      Put("open_rows_ms", MsSince(start));
      while (provider->GetIsFetching()) {
        if (FMailbox.Pending() == 0) {
          std::this_thread::sleep_for(std::chrono::microseconds(100));
          continue;
        }
        FMailbox.Pump();
      }
      Put("open_limit_ms", MsSince(start));
    }
    // Cancel: a new search while the old one streams without a limit.
    {
      auto provider = NewProvider();
      provider->Open(Request(false, u"", false));
      while (provider->GetMemoryDataSet()->RecordCount() < 4 * KyFetchPageRows) {
        FMailbox.WaitAndPump(1);
        provider->ProcessFetchMessages();
      }
      const auto start = Clock::now();
      provider->Close();
      while (provider->FetchThreadCount() > 0 || FPool->BusyCount() > 0) {
        FMailbox.WaitAndPump(1);
        provider->ProcessFetchMessages();
      }
      Put("cancel_ms", MsSince(start));
    }
    // Heap per 10,000 rows held, without and with the memo.
    for (bool memo : {false, true}) {
      if (FEngine.SelectMemo) FEngine.SelectMemo(memo);
      const double before = HeapKb();
      auto provider = NewProvider();
      provider->Open(Request(memo, u"Name", true));
      while (provider->GetIsFetching()) {
        FMailbox.WaitAndPump(1);
        provider->ProcessFetchMessages();
      }
      const double kb = HeapKb() - before;
      const double rows = static_cast<double>(std::max<Int64>(provider->GetRecordCount(), 1));
      Put(memo ? "kb_per_10k_memo" : "kb_per_10k", kb * 10000.0 / rows);
    }
  }

  // The open's own work: many opens of a few rows, on this thread's clock.
  void OpenCost() {
    auto provider = NewProvider();
    TKyDataProviderOpenParams params = Request(false, u"Name", false);
    params.ReturnRows = KyFetchPageRows;
    constexpr int opens = 2000;
    const double start = ThreadCpuUs();
    for (int i = 0; i < opens; ++i) provider->Open(params);
    FFigures["open_rows_cpu_us"] = (ThreadCpuUs() - start) / opens;
    if (provider->GetRecordCount() != KyFetchPageRows - 1) throw Exception(u"the open did not read its rows");
  }

  // The floor: the first 80 rows of the same search read raw.
  void Floor() {
    if (FEngine.ConnectString.empty()) return;
    TMSConnection connection(nullptr);
    connection.ConnectString = FEngine.ConnectString;
    connection.Connect();
    const auto start = Clock::now();
    auto statement = connection.Odbc().Prepare(
        TMSConnection::PrepareText(u"SELECT anKey, acName, acCity FROM tPartner WHERE acName LIKE ? ORDER BY acName, anKey"));
    statement->SetText(0, u"Name%");
    auto cursor = statement->ExecuteQuery();
    for (int i = 0; i < KyFetchPageRows && cursor->Next(); ++i)
      for (Integer f = 0; f < cursor->FieldCount(); ++f) cursor->Value(f);
    Put("floor_first_page_ms", MsSince(start));
  }

 private:
  TEngine FEngine;
  std::map<std::string, double>& FFigures;
  TQueueMailbox FMailbox;
  std::unique_ptr<TKyConnectionPool> FPool;
  std::shared_ptr<TLookupWindow> FWindow;
  NativeUInt FHandle = 0;
};

// The table: key, name (indexed), city, and the memo on the first 20,000 rows.
std::string TableScript(bool postgres, long rows) {
  const std::string n = std::to_string(rows);
  if (postgres)
    return "SET client_min_messages = warning; DROP TABLE IF EXISTS tPartner;"
           " CREATE TABLE tPartner (anKey INTEGER PRIMARY KEY, acName VARCHAR(40), acCity VARCHAR(40), acMemo TEXT);"
           " INSERT INTO tPartner SELECT i, 'Name ' || lpad(i::text, 7, '0'), 'City ' || (i % 100),"
           " CASE WHEN i <= 20000 THEN repeat(md5(i::text), 125) END FROM generate_series(1, " + n + ") AS i;"
           " CREATE INDEX iPartnerName ON tPartner (acName, anKey); ANALYZE tPartner;";
  return "CREATE TABLE tPartner (anKey INTEGER PRIMARY KEY, acName VARCHAR(40), acCity VARCHAR(40), acMemo TEXT);"
         " WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < " + n + ")"
         " INSERT INTO tPartner SELECT i, 'Name ' || substr('0000000' || i, -7), 'City ' || (i % 100),"
         " CASE WHEN i <= 20000 THEN replace(hex(zeroblob(2000)), '0', 'm') END FROM s;"
         " CREATE INDEX iPartnerName ON tPartner (acName, anKey);";
}

int Search(long rows) {
  std::map<std::string, double> figures;
  // The scripted cursor: 250 microseconds a row, 20 ms a page.
  {
    auto script = std::make_shared<TCursorScript>();
    script->Rows = rows;
    script->Latency = std::chrono::microseconds(250);
    TEngine engine{"scripted", String(), [script](TKyConnection&) { return std::make_unique<TScriptedCursor>(script); },
                   [script](bool memo) { script->WithMemo = memo; }};
    SetMSSqlRewrite(LiteDialect);
    TBench bench(engine, figures);
    bench.Run();
    SetMSSqlRewrite(nullptr);
  }
  // The open's own work: the scripted cursor without latency, its rows all
  // read by the open.
  {
    auto script = std::make_shared<TCursorScript>();
    script->Rows = KyFetchPageRows - 1;
    TEngine engine{"open", String(), [script](TKyConnection&) { return std::make_unique<TScriptedCursor>(script); },
                   nullptr};
    SetMSSqlRewrite(LiteDialect);
    TBench bench(engine, figures);
    bench.OpenCost();
    SetMSSqlRewrite(nullptr);
  }
  // SQLite.
  {
    std::string folder = "/tmp/lookupbenchXXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) throw Exception(u"no temporary folder");
    const std::string db = folder + "/bench.db";
    const auto made = RunTool("sqlite3 '" + db + "' \"" + TableScript(false, rows) + "\" 2>&1");
    if (made.ExitCode != 0) {
      std::cerr << "SQLite table: " << made.Output << "\n";
    } else {
      SetMSSqlRewrite(LiteDialect);
      TEngine engine{"sqlite", Utf8ToString("Driver=SQLite3;Database=" + db), nullptr, nullptr};
      TBench bench(engine, figures);
      bench.Floor();
      bench.Run();
      SetMSSqlRewrite(nullptr);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  // PostgreSQL with cursor fetch.
  {
    PostgresServer server;
    if (!server.Available()) {
      std::cerr << "PostgreSQL skipped: " << server.Why() << "\n";
    } else {
      const std::string made = server.Psql(TableScript(true, rows));
      if (!made.empty()) std::cerr << "PostgreSQL table: " << made << "\n";
      SetMSSqlRewrite(PgDialect);
      TEngine engine{"pg", server.ConnectionString(), nullptr, nullptr};
      TBench bench(engine, figures);
      bench.Floor();
      bench.Run();
      SetMSSqlRewrite(nullptr);
    }
  }
  std::ostringstream line;
  line << "rows=" << rows;
  for (const auto& [name, value] : figures) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    line << " " << name << "=" << text;
  }
  std::cout << line.str() << "\n";
  return 0;
}

}  // namespace

#ifdef LOOKUP_BENCH_GRID
int GridBench(int argc, char** argv);
#endif

int main(int argc, char** argv) {
  RtlInitialize();
  MemDataInitialize();
  RuntimeInitialize();
  KyLookupCoreInitialize();
  const std::string mode = argc > 1 ? argv[1] : "";
  int result = 2;
  try {
    if (mode == "search") result = Search(argc > 2 ? std::stol(argv[2]) : 1000000);
#ifdef LOOKUP_BENCH_GRID
    if (mode == "grid") result = GridBench(argc, argv);
#endif
  } catch (const Exception& e) {
    std::cerr << e.what() << "\n";
    result = 1;
  }
  if (result == 2) std::cerr << "usage: lookup_bench grid | search [ROWS]\n";
  KyLookupCoreFinalize();
  RuntimeFinalize();
  MemDataFinalize();
  RtlFinalize();
  return result;
}
