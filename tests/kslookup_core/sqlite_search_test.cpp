// The lookup's statements run on SQLite through its ODBC driver, with LIKE
// given SQL Server's bracket classes by a test-only extension.
#include <gtest/gtest.h>

#include <regex>

#include "ksLookup/core/KyFilter.h"
#include "ksLookup/core/KySearchSQL.h"
#include "platform/sql/MSConnection.h"
#include "platform/sql/MSQuery.h"
#include "tests/kslookup_core/lookup_test_support.h"
#include "tests/odbc/sqlite_fixture.h"
#include "tests/support/sql_dialects.h"
#include "tests/support/build_path.h"

namespace sqlite_search_test {

namespace {

// SQLite's words for what the statements say in SQL Server's.
String LookupSqliteDialect(const String& sql) {
  std::string text = StringToUtf8(SqliteDialect(sql));
  static const std::regex fast(R"( option\(fast 100\)$)");
  static const std::regex charZero(R"( \+ CHAR\(0\))");
  text = std::regex_replace(text, fast, "");
  text = std::regex_replace(text, charZero, " || CHAR(0)");
  return Utf8ToString(text);
}

class KySqliteSearch : public SqliteFixture {
 protected:
  void SetUp() override {
    SqliteFixture::SetUp();
    if (IsSkipped()) return;
    SetMSSqlRewrite(LookupSqliteDialect);
    // 1,000 names holding "ab_c", 1,000 where a single-character wildcard
    // would match ("abxc"), and a few keys to search around.
    std::string script = "CREATE TABLE tItems (acKey VARCHAR(10) PRIMARY KEY, acName VARCHAR(40), anQty INTEGER);"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                         "INSERT INTO tItems SELECT printf('K%04d', i), printf('n%04d ab_c', i), i % 10 FROM n;"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                         "INSERT INTO tItems SELECT printf('X%04d', i), printf('n%04d abxc', i), i % 10 FROM n;";
    ASSERT_EQ(Sqlite(script), "");
  }
  void TearDown() override { SetMSSqlRewrite(nullptr); }

  // The rows of the statement as "key name" lines.
  std::vector<String> Run(const String& sql, TKyParamsEx& params, bool withExtension = true) {
    String connectString = ConnectionString();
    if (withExtension) connectString += u";LoadExt=" + Utf8ToString(BesideTestExecutable(SQLITE_TSQL_LIKE));
    return LookupRows(connectString, sql, params, {u"acKey", u"acName"});
  }

  static TKyDataProviderOpenParams Request(const char16_t* pattern) {
    TKyDataProviderOpenParams request;
    request.DataSourceInfo.Name = "Items";
    request.DataSourceInfo.SQL = u"SELECT acKey, acName, anQty FROM tItems";
    request.DataSourceInfo.SearchFields = u"acName";
    request.DataSourceInfo.ResultField = u"acKey";
    request.DataSourceInfo.Columns.FieldNames = u"acKey|acName|anQty";
    request.Filter.Pattern = Variant(pattern);
    request.ReturnRows = KyOpenFetchAllInBackground;
    return request;
  }
};

TEST_F(KySqliteSearch, EscapedPatternFindsExactlyTheTypedText) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {{u"ab_c", u"%ab[_]c%"}, {u"AB_C", u"%AB[_]C%"}};
  for (const auto& [typed, pattern] : cases) {
    TKyDataProviderOpenParams request = Request(typed);
    TKyParamsEx params, keyParams;
    const TKySearchStatement statement = BuildSearchStatement(request, TKySearchContext(), params, keyParams);
    ASSERT_EQ(params.Params(0).Value.AsString(), pattern);
    const std::vector<String> rows = Run(statement.SQL, params);
    ASSERT_EQ(rows.size(), 1000u) << StringToUtf8(typed);
    EXPECT_EQ(rows.front(), u"K0001 n0001 ab_c");
    EXPECT_EQ(rows.back(), u"K1000 n1000 ab_c");
  }
  // SQLite's own LIKE takes the brackets literally and finds nothing.
  TKyDataProviderOpenParams request = Request(u"ab_c");
  TKyParamsEx params, keyParams;
  const TKySearchStatement statement = BuildSearchStatement(request, TKySearchContext(), params, keyParams);
  EXPECT_EQ(Run(statement.SQL, params, false).size(), 0u);
}

TEST_F(KySqliteSearch, KeySearchListsTheKeyRowFirstThenTheRowsAfterIt) {
  TKyDataProviderOpenParams request = Request(u"K0998");
  request.DataSourceInfo.DisplayValue = u"[acName]";
  request.Filter.SearchMode = smDistinctWithAll;
  TKyParamsEx params, keyParams;
  const TKySearchStatement statement = BuildSearchStatement(request, TKySearchContext(), params, keyParams);
  const std::vector<String> rows = Run(statement.SQL, params);
  // n0998 ab_c, then every name after it: n0998 abxc, n0999 ..., n1000 ...
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], u"K0998 n0998 ab_c");
  EXPECT_EQ(rows[1], u"X0998 n0998 abxc");
  EXPECT_EQ(rows[5], u"X1000 n1000 abxc");

  TKyDataProviderOpenParams only = Request(u"K0007");
  only.Filter.SearchMode = smDistinctOnly;
  TKyParamsEx onlyParams;
  const TKySearchStatement single = BuildSearchStatement(only, TKySearchContext(), onlyParams, keyParams);
  EXPECT_EQ(Run(single.SQL, onlyParams), std::vector<String>{u"K0007 n0007 ab_c"});
}

// A key field the source selects under another name (an alias its field
// mapping names): the key searches run, and the key comes back under that
// name once, the name the provider's table takes its column by.
TEST_F(KySqliteSearch, AKeySelectedUnderAMappedAliasRuns) {
  for (const TKySearchMode mode : {smDistinctOnly, smDistinctWithAll}) {
    SCOPED_TRACE(int(mode));
    TKyDataProviderOpenParams request = Request(u"K0999");
    SelectKeyUnderMappedAlias(request);
    request.Filter.SearchMode = mode;
    TKyParamsEx params, keyParams;
    const String sql = BuildSearchStatement(request, TKySearchContext(), params, keyParams).SQL;
    const std::vector<String> rows =
        LookupRows(ConnectionString() + u";LoadExt=" + Utf8ToString(BesideTestExecutable(SQLITE_TSQL_LIKE)), sql,
                   params, {u"acCode", u"acName"});
    ASSERT_FALSE(rows.empty()) << StringToUtf8(sql);
    EXPECT_EQ(rows[0], u"K0999 n0999 ab_c");
    EXPECT_EQ(rows.size(), mode == smDistinctOnly ? 1u : 4u);
  }
}

TEST_F(KySqliteSearch, StoredFilterNarrowsTheSource) {
  TKyFilter filter(u"", u"acKey DESC");
  filter.DataSource = Request(u"").DataSourceInfo;
  filter.ParseFilterStorage(
      KyFilterStorageText({TKyFilterCriterion{u"anQty", coBetween, gdtInteger, Variant(2), Variant(3)}.ToStorageString(),
                           TKyFilterCriterion{u"acName", coStarts, gdtString, Variant(u"n09"), {}}.ToStorageString(),
                           TKyFilterCriterion{u"acName", coEnds, gdtString, Variant(u"_c"), {}}.ToStorageString()}),
      true);
  TMSQuery query(nullptr);
  filter.ApplyTo(query);
  TKyParamsEx params;
  params.Assign(filter.ParameterizedWhere.Params);
  const std::vector<String> rows = Run(query.SQL(), params);
  // n0900..n0999 with quantity 2 or 3, among them those ending in "_c" as a
  // pattern (any character, then c): all 20 keys of both kinds.
  ASSERT_EQ(rows.size(), 40u);
  EXPECT_EQ(rows.front(), u"X0993 n0993 abxc");
}

}  // namespace

}  // namespace sqlite_search_test
