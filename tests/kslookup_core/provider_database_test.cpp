// The data provider with its real cursor on databases: streaming on
// PostgreSQL through psqlODBC's cursor fetch (the first page is in the
// table long before the result's last row has been computed), and the same
// search on SQLite, whose driver reads a parameterised result whole, for
// correctness only.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "ksLookup/core/KyDataProvider.h"
#include "tests/kslookup_core/lookup_sqlite.h"
#include "tests/support/postgres_server.h"
#include "tests/support/sql_dialects.h"

namespace provider_database_test {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

String WithoutFastOption(const std::string& text) {
  static const std::regex fast(R"( option\(fast 100\)$)");
  return Utf8ToString(std::regex_replace(text, fast, ""));
}
String LookupSqliteDialect(const String& sql) { return WithoutFastOption(StringToUtf8(SqliteDialect(sql))); }

TKyDataProviderOpenParams Request(TKyConnectionPool& pool, const String& sql, const String& pattern) {
  TKyDataProviderOpenParams params;
  params.ConnectionPool = &pool;
  params.DataSourceInfo.Name = "Partners";
  params.DataSourceInfo.SQL = sql;
  params.DataSourceInfo.SearchFields = u"acName";
  params.DataSourceInfo.ResultField = u"anKey";
  params.Filter.Pattern = Variant(pattern);
  params.ReturnRows = KyOpenFetchAllInBackground;
  return params;
}

// Pumps the mailbox until the fetch has ended; the time the first page
// reached the table, and the time of the end.
struct TFetchTimes {
  Clock::duration FirstPage{};
  Clock::duration End{};
};
TFetchTimes PumpFetch(TKyDataProvider& provider, TQueueMailbox& mailbox, Clock::time_point start) {
  TFetchTimes times;
  const auto until = Clock::now() + 60s;
  while (provider.GetIsFetching() && Clock::now() < until) {
    mailbox.WaitAndPump(5);
    if (times.FirstPage == Clock::duration{} && provider.GetMemoryDataSet()->Active() &&
        provider.GetMemoryDataSet()->RecordCount() > 0)
      times.FirstPage = Clock::now() - start;
  }
  times.End = Clock::now() - start;
  return times;
}

TEST(LookupProviderPostgres, PagesStreamWhileTheServerIsStillComputing) {
  PostgresServer server;
  if (!server.Available()) GTEST_SKIP() << server.Why();
  // Rows past 1000 take a second and a half to compute: with cursor fetch
  // the first pages arrive before that. The search orders by name and key,
  // which the index gives without a sort.
  ASSERT_EQ(server.Psql("SET client_min_messages = warning;"
                        " CREATE TABLE tPartner (anKey INTEGER PRIMARY KEY, acName VARCHAR(40), acCity VARCHAR(40));"
                        " INSERT INTO tPartner SELECT i, 'Name ' || lpad(i::text, 5, '0'), 'City' FROM generate_series(1, 3000) AS i;"
                        " CREATE INDEX iPartnerName ON tPartner (acName, anKey);"
                        " CREATE FUNCTION slow_city(k INTEGER, n VARCHAR) RETURNS VARCHAR AS"
                        " 'BEGIN IF k = 1000 THEN PERFORM pg_sleep(1.5); END IF; RETURN n; END' LANGUAGE plpgsql;"
                        " ANALYZE tPartner"),
            "");
  SetMSSqlRewrite(LookupPostgresDialect);
  {
    TKyConnectionPool pool(
        ctMSSQL, [&](TKyConnection& c) { c.Native().Component().ConnectString = server.ConnectionString(); },
        nullptr, 0, u"pg-test");
    TQueueMailbox mailbox;
    TKyDataProvider provider(nullptr, &mailbox);
    const auto start = Clock::now();
    provider.Open(Request(pool, u"SELECT anKey, acName, slow_city(anKey, acCity) AS acCity FROM tPartner", u""));
    const TFetchTimes times = PumpFetch(provider, mailbox, start);
    EXPECT_EQ(provider.GetRecordCount(), 3000);
    // Measured from the first page rather than from the start, so that a
    // slow login on a loaded machine cannot count as a late page: rows that
    // waited for the whole result would arrive with its end.
    ASSERT_GT(times.FirstPage, Clock::duration{}) << "no page before the end";
    EXPECT_GE(times.End - times.FirstPage, 1000ms);
    EXPECT_GE(times.End, 1500ms);
    provider.SetRecNo(3000);
    EXPECT_EQ(StringToUtf8(VarToStr(provider.GetRecordValue(1))), "Name 03000");
    EXPECT_EQ(pool.BusyCount(), 0u);
  }
  SetMSSqlRewrite(nullptr);
}

class LookupProviderSqlite : public LookupSqliteFixture {};

TEST_F(LookupProviderSqlite, TheSearchFindsItsRowsInOrder) {
  std::string script = "CREATE TABLE tPartner (anKey INTEGER PRIMARY KEY, acName VARCHAR(40));";
  for (int i = 1; i <= 300; ++i)
    script += "INSERT INTO tPartner VALUES (" + std::to_string(i) + ", 'Name " + std::to_string(i) + "');";
  ASSERT_EQ(Sqlite(script), "");
  SetMSSqlRewrite(LookupSqliteDialect);
  TKyConnectionPool pool(ctMSSQL, InitToDatabase(), nullptr, 0, u"sqlite-test");
  TQueueMailbox mailbox;
  TKyDataProvider provider(nullptr, &mailbox);
  // "Name 1" is in 1, 10 to 19 and 100 to 199: 111 rows, past one page.
  provider.Open(Request(pool, u"SELECT anKey, acName FROM tPartner", u"Name 1"));
  PumpFetch(provider, mailbox, Clock::now());
  ASSERT_EQ(provider.GetRecordCount(), 111);
  std::vector<std::string> keys;
  for (Integer r : {1, 2, 111}) {
    provider.SetRecNo(r);
    keys.push_back(StringToUtf8(VarToStr(provider.GetRecordValue(0))));
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"1", "10", "199"}));
  EXPECT_EQ(pool.BusyCount(), 0u);
}

}  // namespace

}  // namespace provider_database_test
