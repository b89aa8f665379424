// The database component's dataset, on an ODBC connection string (SQLite's
// or PostgreSQL's driver stand in for FreeTDS here):
//   sql_dataset_bench open CONNECTION STATEMENT [OUT.vtd]
//                                               the statement's rows opened
//                                               into a dataset (and saved as
//                                               OUT.vtd, for `vtd_bench load`
//                                               to give the same rows' memory
//                                               in a TVirtualTable)
//   sql_dataset_bench blocks CONNECTION STATEMENT [ROWS]
//                                               the same rows read a block
//                                               of ROWS (default 25) at a
//                                               time, FetchAll off, as a
//                                               grid scrolled to the end
//                                               reads them
//   sql_dataset_bench fetch CONNECTION STATEMENT
//                                               the same rows read through
//                                               the connection's cursor and
//                                               dropped: the driver's and the
//                                               cursor's share of an open
//   sql_dataset_bench floor CONNECTION STATEMENT
//                                               the same rows read by a bare
//                                               loop of the driver's calls
//                                               with the cursor's C types:
//                                               the driver's own floor
//   sql_dataset_bench post CONNECTION            10,000 single-field posts
//                                               with the generator, without
//                                               and with their own transaction
//   sql_dataset_bench blob CONNECTION [MB]      one row posted with a blob of MB
//                                               (default 50) megabytes of
//                                               bytes zlib cannot shrink,
//                                               compressed on its way, and
//                                               read back (blob_s, of it
//                                               compress_s, read_s)
//   sql_dataset_bench exchange IN.vtd OUTDIR     the rows of IN.vtd as an
//                                               INSERT script, as delimited
//                                               text, and that text imported
//                                               (and written again, untimed,
//                                               as dataset.again.csv: the
//                                               same bytes as dataset.csv)
// Each prints its figures as name=value on its last line. The open is timed
// on the table make_sql_dataset_bench.sh makes.
#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "component/ksdatabase/dbFunctions.h"
#include "component/ksdatabase/ksCSV.h"
#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksDatabaseUnit.h"
#include "component/ksdatabase/ksDataset.h"
#include "component/ksdatabase/ksVirtualTable.h"
#include "platform/odbc/Odbc.h"
#include "platform/rtl/RtlUnit.h"
#include "runtime/RuntimeUnit.h"
#include "table/MemData.h"
#include "tests/support/sql_dialects.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

void Connect(TksDatabase& database, const std::string& connection) {
  if (connection.find("SQLite") != std::string::npos) SetMSSqlRewrite(SqliteDialect);
  if (connection.find("PostgreSQL") != std::string::npos) SetMSSqlRewrite(PostgresDialect);
  database.ConnectString = Utf8ToString(connection);
  database.Connect();
  // These servers offer no key-change procedures; the test would fail on them.
  database.AllowKsChangePKey = cpkFalse;
}

int Open(const std::string& connection, const std::string& statement, const std::string& vtd) {
  TksDatabase database(nullptr);
  Connect(database, connection);
  const auto start = Clock::now();
  TksDataset dataset(nullptr);
  dataset.SetDatabase(&database);
  dataset.SetSQL(Utf8ToString(statement));
  dataset.Open();
  const double seconds = SecondsSince(start);
  const double peak = PeakRssMb();
  if (!vtd.empty()) TdbFunctions::ExportDatasetToVTD(&dataset, Utf8ToString(vtd));
  std::printf("seconds=%.3f rows=%d peak_rss_mb=%.1f\n", seconds, dataset.RecordCount(), peak);
  return 0;
}

int Blocks(const std::string& connection, const std::string& statement, int rows) {
  TksDatabase database(nullptr);
  Connect(database, connection);
  database.SetAllowFetchAllFalse(true);
  const auto start = Clock::now();
  TksDataset dataset(nullptr);
  dataset.SetDatabase(&database);
  dataset.SetFetchAll(false);
  dataset.FetchRows = rows;
  dataset.SetSQL(Utf8ToString(statement));
  dataset.Open();
  Integer moved = 0;
  for (; !dataset.Eof(); dataset.Next()) ++moved;
  const double seconds = SecondsSince(start);
  std::printf("seconds=%.3f rows=%d peak_rss_mb=%.1f\n", seconds, moved, PeakRssMb());
  return 0;
}

// Takes every value and keeps none.
class TDropRows final : public TOdbcRowSink {
 public:
  void BeginRow() override {}
  void PutNull(size_t) override {}
  void PutInteger(size_t, Int64) override {}
  void PutReal(size_t, double) override {}
  void PutDateTime(size_t, TDateTime) override {}
  void PutDecimal(size_t, const TBcd&) override {}
  void PutText(size_t, StringView) override {}
  bool PutAscii(size_t, std::string_view) override { return true; }
  void PutBytes(size_t, const Byte*, size_t) override {}
  void EndRow() override {}
};

int Fetch(const std::string& connection, const std::string& statement) {
  TOdbcConnection database;
  database.Open(Utf8ToString(connection));
  const auto start = Clock::now();
  auto cursor = database.Query(Utf8ToString(statement));
  TDropRows sink;
  Int64 rows = 0;
  for (Integer got; (got = cursor->FetchRows(sink, 1000)) > 0;) rows += got;
  std::printf("seconds=%.3f rows=%lld\n", SecondsSince(start), static_cast<long long>(rows));
  return 0;
}

// The driver's own floor: the same rows read by a bare loop over the ODBC
// calls, with the C types the cursor asks for each kind of column (texts
// as wide text, one call a value), every value dropped.
int Floor(const std::string& connection, const std::string& statement) {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  std::string text = connection;
  if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                      static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr,
                                      SQL_DRIVER_NOPROMPT))) {
    std::cerr << "cannot connect\n";
    return 1;
  }
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  const auto start = Clock::now();
  std::string sql = statement;
  SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(sql.data()), static_cast<SQLINTEGER>(sql.size()));
  SQLSMALLINT columns = 0;
  SQLNumResultCols(stmt, &columns);
  std::vector<SQLSMALLINT> cTypes;
  for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(columns); ++i) {
    SQLSMALLINT type = 0, decimals = 0, nullable = 0, nameLength = 0;
    SQLULEN size = 0;
    SQLCHAR name[256];
    SQLDescribeCol(stmt, i, name, sizeof name, &nameLength, &type, &size, &decimals, &nullable);
    cTypes.push_back(IsOdbcIntegerType(type)                          ? SQL_C_SBIGINT
                     : type == SQL_DECIMAL || type == SQL_NUMERIC     ? SQL_C_CHAR
                     : IsOdbcRealType(type)                           ? SQL_C_DOUBLE
                     : IsOdbcDateType(type)                           ? SQL_C_TYPE_TIMESTAMP
                     : IsOdbcBinaryType(type)                         ? SQL_C_BINARY
                                                                      : SQL_C_WCHAR);
  }
  alignas(8) char buffer[8192];
  Int64 rows = 0;
  while (SQL_SUCCEEDED(SQLFetch(stmt))) {
    for (size_t i = 0; i < cTypes.size(); ++i) {
      SQLLEN indicator = 0;
      SQLGetData(stmt, static_cast<SQLUSMALLINT>(i + 1), cTypes[i], buffer, sizeof buffer, &indicator);
    }
    ++rows;
  }
  std::printf("seconds=%.3f rows=%lld\n", SecondsSince(start), static_cast<long long>(rows));
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return 0;
}

// Seconds for one post of a changed field on every row.
double PostAll(TksDataset& dataset, int round) {
  const auto start = Clock::now();
  for (dataset.First(); !dataset.Eof(); dataset.Next()) {
    dataset.Edit();
    dataset.FieldByName(u"acName")->SetAsString(u"name " + IntToStr(round) + u" " + IntToStr(dataset.RecNo()));
    dataset.Post();
  }
  return SecondsSince(start);
}

int Post(const std::string& connection) {
  constexpr int rows = 10000;
  TksDatabase database(nullptr);
  Connect(database, connection);
  database.ExecSQL(u"DROP TABLE IF EXISTS bench_post");
  database.ExecSQL(u"CREATE TABLE bench_post (anKey INTEGER PRIMARY KEY, acName VARCHAR(40), anValue INTEGER)");
  database.StartTransact();
  for (int i = 0; i < rows; i += 500) {
    String values;
    for (int k = i; k < i + 500; ++k)
      values += (values.empty() ? u"" : u",") + (u"(" + IntToStr(k) + u", 'name', " + IntToStr(k) + u")");
    database.ExecSQL(u"INSERT INTO bench_post VALUES " + values);
  }
  database.Commit();

  TksDataset dataset(nullptr);
  dataset.SetDatabase(&database);
  dataset.SetSQL(u"SELECT anKey, acName, anValue FROM bench_post ORDER BY anKey");
  dataset.ViewUpdate().SetTableForUpdate(u"bench_post");
  dataset.ViewUpdate().SetPrimaryFields(u"anKey");
  dataset.Open();
  const double plain = PostAll(dataset, 1);
  dataset.AutoTransactOnPost = true;
  const double transact = PostAll(dataset, 2);

  // The generator's own part: its statements for the same edits, without posting.
  const auto start = Clock::now();
  for (dataset.First(); !dataset.Eof(); dataset.Next()) {
    dataset.Edit();
    dataset.FieldByName(u"acName")->SetAsString(u"name 3");
    dataset.ViewUpdate().ApplyIUDSQLToOwnerDataset();
    dataset.Cancel();
  }
  const double generator = SecondsSince(start);
  std::printf("posts_per_s=%.1f posts_per_s_transact=%.1f generator_share=%.4f\n", rows / plain, rows / transact,
              generator / plain);
  return 0;
}

// This process's processor seconds so far (the server's own are not in them).
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int Blob(const std::string& connection, int megabytes) {
  TksDatabase database(nullptr);
  Connect(database, connection);
  const bool postgres = connection.find("PostgreSQL") != std::string::npos;
  database.ExecSQL(u"DROP TABLE IF EXISTS bench_blob");
  database.ExecSQL(u"CREATE TABLE bench_blob (anKey INTEGER PRIMARY KEY, bData " +
                   String(postgres ? u"BYTEA" : u"BLOB") + u")");
  std::vector<Byte> bytes(static_cast<size_t>(megabytes) << 20);
  UInt64 state = 88172645463325252ull;
  for (Byte& b : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    b = static_cast<Byte>(state >> 32);
  }
  TksDataset dataset(nullptr);
  dataset.SetDatabase(&database);
  dataset.CompressBlobs = true;
  dataset.SetSQL(u"SELECT anKey, bData FROM bench_blob");
  dataset.ViewUpdate().SetTableForUpdate(u"bench_blob");
  dataset.ViewUpdate().SetPrimaryFields(u"anKey");
  dataset.Open();
  auto start = Clock::now();
  dataset.Append();
  dataset.FieldByName(u"anKey")->SetAsInteger(1);
  dataset.FieldByName(u"bData")->SetAsBytes(bytes);
  const double compress = SecondsSince(start);
  const double cpuBefore = CpuSeconds();
  dataset.Post();
  const double postCpu = CpuSeconds() - cpuBefore;
  const double post = SecondsSince(start);
  dataset.Close();
  start = Clock::now();
  dataset.Open();
  const bool same = dataset.FieldByName(u"bData")->AsBytes() == bytes;
  const double read = SecondsSince(start);
  std::printf("blob_s=%.3f compress_s=%.3f read_s=%.3f same=%d peak_rss_mb=%.1f post_cpu_s=%.3f\n", post, compress, read,
              same ? 1 : 0, PeakRssMb(), postCpu);
  return same ? 0 : 1;
}

// Imports the text into an empty table of the source's fields, and writes
// the rows imported to again; the seconds of the import.
double ImportText(TksVirtualTable& source, const String& file, const String& again) {
  TksVirtualTable target;
  for (TField* field : source.Fields()) target.AddField(field->FieldName(), field->DataType(), field->Size());
  target.Open();
  const auto start = Clock::now();
  TdbFunctions::ImportDatasetFromTxt(&target, file, u';');
  const double seconds = SecondsSince(start);
  if (target.RecordCount() != source.RecordCount()) std::fprintf(stderr, "rows lost on the way in\n");
  TksCSV csv;
  csv.SetDataset(&target);
  csv.SetFileName(again);
  csv.ExportDatsetToCSV();
  return seconds;
}

int Exchange(const std::string& in, const std::string& out) {
  TksVirtualTable source;
  source.LoadFromFile(Utf8ToString(in));
  source.Open();
  auto start = Clock::now();
  TdbFunctions::ExportDatasetToSQL(&source, Utf8ToString(out + "/dataset.sql"), u"T");
  const double sql = SecondsSince(start);
  TksCSV csv;
  csv.SetDataset(&source);
  csv.SetFileName(Utf8ToString(out + "/dataset.csv"));
  start = Clock::now();
  csv.ExportDatsetToCSV();
  const double csvOut = SecondsSince(start);
  const double csvIn =
      ImportText(source, Utf8ToString(out + "/dataset.csv"), Utf8ToString(out + "/dataset.again.csv"));
  std::printf("rows=%d sql_s=%.3f csv_out_s=%.3f csv_in_s=%.3f\n", source.RecordCount(), sql, csvOut, csvIn);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  RtlInitialize();
  MemDataInitialize();
  RuntimeInitialize();
  ksDatabaseInitialize();
  const std::string mode = argc > 1 ? argv[1] : "";
  int result = 2;
  try {
    if (mode == "open" && (argc == 4 || argc == 5)) result = Open(argv[2], argv[3], argc == 5 ? argv[4] : "");
    if (mode == "blocks" && (argc == 4 || argc == 5))
      result = Blocks(argv[2], argv[3], argc == 5 ? std::stoi(argv[4]) : 25);
    if (mode == "fetch" && argc == 4) result = Fetch(argv[2], argv[3]);
    if (mode == "floor" && argc == 4) result = Floor(argv[2], argv[3]);
    if (mode == "post" && argc == 3) result = Post(argv[2]);
    if (mode == "blob" && (argc == 3 || argc == 4)) result = Blob(argv[2], argc == 4 ? std::stoi(argv[3]) : 50);
    if (mode == "exchange" && argc == 4) result = Exchange(argv[2], argv[3]);
  } catch (const Exception& e) {
    std::cerr << e.what() << "\n";
    result = 1;
  }
  if (result == 2)
    std::cerr << "usage: sql_dataset_bench open CONNECTION STATEMENT [OUT.vtd] |"
                 " blocks CONNECTION STATEMENT [ROWS] | fetch CONNECTION STATEMENT |"
                 " floor CONNECTION STATEMENT | post CONNECTION | blob CONNECTION [MB] |"
                 " exchange IN.vtd OUTDIR\n";
  ksDatabaseFinalize();
  RuntimeFinalize();
  MemDataFinalize();
  RtlFinalize();
  return result;
}
