// The lookup's key searches, date searches and stored filters on PostgreSQL
// through psqlODBC with its cursor fetch (UseDeclareFetch=1), read in
// blocks as the lookup's fetch reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "ksLookup/core/KyFilter.h"
#include "ksLookup/core/KySearchSQL.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/ScopeGuards.h"
#include "tests/kslookup_core/lookup_test_support.h"
#include "tests/support/postgres_suite.h"
#include "tests/support/sql_dialects.h"

namespace postgres_search_test {

namespace {

class KyPostgresSearch : public PostgresSuite {
 protected:
  void SetUp() override {
    PostgresSuite::SetUp();
    if (IsSkipped()) return;
    SetMSSqlRewrite(LookupPostgresDialect);
    ASSERT_EQ(Server->Psql("SET client_min_messages = warning; DROP TABLE IF EXISTS tItems; CREATE TABLE tItems (acKey VARCHAR(10) PRIMARY KEY,"
                           " acName VARCHAR(40), anQty INTEGER, adDate DATE);"
                           " INSERT INTO tItems SELECT 'K' || lpad(i::text, 4, '0'), 'n' || lpad(i::text, 4, '0'),"
                           " i % 10, DATE '2024-01-01' + (i % 5) FROM generate_series(1, 1000) AS i"),
              "");
  }
  void TearDown() override { SetMSSqlRewrite(nullptr); }

  std::vector<String> Run(const TKySearchStatement& statement, TKyParamsEx& params) {
    return LookupRows(Server->ConnectionString(), statement.SQL, params, {u"acKey", u"acName"}, 80);
  }

  static TKyDataProviderOpenParams Request(const Variant& pattern) {
    TKyDataProviderOpenParams request;
    request.DataSourceInfo.Name = "Items";
    request.DataSourceInfo.SQL = u"SELECT acKey, acName, anQty, adDate FROM tItems";
    request.DataSourceInfo.SearchFields = u"acName";
    request.DataSourceInfo.ResultField = u"acKey";
    request.DataSourceInfo.Columns.FieldNames = u"acKey|acName|anQty|adDate";
    request.Filter.Pattern = pattern;
    request.ReturnRows = KyOpenFetchAllInBackground;
    return request;
  }

  // A PostgreSQL text holds no NUL character: its statements go without the
  // " + CHAR(0)" that SQL Server's key searches add.
  static TKySearchContext Context() {
    TKySearchContext context;
    context.SqlServerConnections = false;
    return context;
  }

};

TEST_F(KyPostgresSearch, KeySearchesAndPatterns) {
  TKyDataProviderOpenParams withAll = Request(Variant(u"K0500"));
  withAll.DataSourceInfo.DisplayValue = u"[acName]";
  withAll.Filter.SearchMode = smDistinctWithAll;
  TKyParamsEx params, keyParams;
  std::vector<String> rows = Run(BuildSearchStatement(withAll, Context(), params, keyParams), params);
  ASSERT_EQ(rows.size(), 501u);  // the key row and the 500 after it, read 80 at a time
  EXPECT_EQ(rows.front(), u"K0500 n0500");
  EXPECT_EQ(rows.back(), u"K1000 n1000");

  TKyDataProviderOpenParams pattern = Request(Variant(u"n099"));
  pattern.Filter.MatchMode = mmBeginning;
  TKyParamsEx patternParams;
  rows = Run(BuildSearchStatement(pattern, Context(), patternParams, keyParams), patternParams);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows.front(), u"K0990 n0990");
}

TEST_F(KyPostgresSearch, DateSearchComparesDates) {
  TRestoreValue<TFormatSettings> invariant(FormatSettings, TFormatSettings::Invariant());
  TKyDataProviderOpenParams request = Request(Variant(u"2024-01-03"));
  request.DataSourceInfo.SearchFields = u"adDate";
  request.Filter.DataTypeHint = dhDateTime;
  TKyParamsEx params, keyParams;
  const TKySearchStatement statement = BuildSearchStatement(request, Context(), params, keyParams);
  EXPECT_NE(statement.SQL.find(u"WHERE adDate = :Param1"), String::npos);
  EXPECT_EQ(Run(statement, params).size(), 200u);
}

// A key field the source selects under another name (an alias its field
// mapping names): the key searches run, and the key comes back under that
// name once, the name the provider's table takes its column by.
TEST_F(KyPostgresSearch, AKeySelectedUnderAMappedAliasRuns) {
  for (const TKySearchMode mode : {smDistinctOnly, smDistinctWithAll}) {
    SCOPED_TRACE(int(mode));
    TKyDataProviderOpenParams request = Request(Variant(u"K0999"));
    SelectKeyUnderMappedAlias(request);
    request.Filter.SearchMode = mode;
    TKyParamsEx params, keyParams;
    const String sql = BuildSearchStatement(request, Context(), params, keyParams).SQL;
    const std::vector<String> rows = LookupRows(Server->ConnectionString(), sql, params, {u"acCode", u"acName"}, 80);
    ASSERT_FALSE(rows.empty()) << StringToUtf8(sql);
    EXPECT_EQ(rows[0], u"K0999 n0999");
    EXPECT_EQ(rows.size(), mode == smDistinctOnly ? 1u : 2u);
  }
}

// A source whose rows come from two selects joined by UNION ALL, its own
// order at its end: a key of the second select finds its one row, a typed
// pattern the rows of both in the source's order, a list of keys the rows
// of both.
TEST_F(KyPostgresSearch, ASourceOfTwoSelectsIsSearchedAsAWhole) {
  TKyDataProviderOpenParams request = Request(Variant(u"K0777"));
  request.DataSourceInfo.SQL = u"SELECT acKey, acName FROM tItems WHERE acKey <= 'K0500' UNION ALL "
                               u"SELECT acKey, acName FROM tItems WHERE acKey > 'K0500' ORDER BY acName DESC";
  request.DataSourceInfo.Columns.FieldNames = u"acKey|acName";
  TKyDataProviderOpenParams key = request;
  key.Filter.SearchMode = smDistinctOnly;
  TKyParamsEx params, keyParams;
  EXPECT_EQ(Run(BuildSearchStatement(key, Context(), params, keyParams), params), std::vector<String>{u"K0777 n0777"});

  TKyDataProviderOpenParams pattern = request;
  pattern.Filter.Pattern = Variant(u"n050");
  pattern.Filter.MatchMode = mmBeginning;
  pattern.Sort = pattern.DataSourceInfo.GetDefaultOrderBy();
  TKyParamsEx patternParams;
  const std::vector<String> rows = Run(BuildSearchStatement(pattern, Context(), patternParams, keyParams), patternParams);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows.front(), u"K0509 n0509");
  EXPECT_EQ(rows.back(), u"K0500 n0500");

  TKyDataProviderOpenParams keys = request;
  keys.Filter.Keys = {Variant(u"K0003"), Variant(u"K0999")};
  TKyParamsEx keysParams;
  const String sql = BuildSearchStatement(keys, Context(), keysParams, keyParams).SQL;
  std::vector<String> keyRows = LookupRows(Server->ConnectionString(), sql, keysParams, {u"KyKeyIndex", u"acName"});
  std::sort(keyRows.begin(), keyRows.end());
  EXPECT_EQ(keyRows, (std::vector<String>{u"0 n0003", u"1 n0999"}));
}

TEST_F(KyPostgresSearch, StoredFilter) {
  TKyFilter filter(u"", u"acKey DESC");
  filter.DataSource = Request(Variant()).DataSourceInfo;
  filter.ParseFilterStorage(
      KyFilterStorageText(
          {TKyFilterCriterion{u"adDate", coBetween, gdtDateTime, Variant(), Variant::FromDateTime(EncodeDate(2024, 1, 2))}
               .ToStorageString(),
           TKyFilterCriterion{u"anQty", coDiffers, gdtInteger, Variant(5), {}}.ToStorageString(),
           TKyFilterCriterion{u"acName", coContains, gdtString, Variant(u"n00"), {}}.ToStorageString()}),
      true);
  TMSQuery query(nullptr);
  filter.ApplyTo(query);
  TKyParamsEx params;
  params.Assign(filter.ParameterizedWhere.Params);
  const std::vector<String> rows = LookupRows(Server->ConnectionString(), query.SQL(), params, {u"acKey"}, 80);
  // n0001..n0099 dated 1 or 2 January (i % 5 of 0 or 1: 39 rows), without
  // the 10 of quantity 5.
  ASSERT_EQ(rows.size(), 29u);
  EXPECT_EQ(rows.front(), u"K0096");
}

}  // namespace

}  // namespace postgres_search_test
