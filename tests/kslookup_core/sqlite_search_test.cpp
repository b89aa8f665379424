// The lookup's statements run on SQLite through its ODBC driver, with LIKE
// given SQL Server's bracket classes by a test-only extension.
#include <gtest/gtest.h>

#include <algorithm>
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

  // The rows of the source under the filter dialog's stored criteria, in
  // the order "acKey DESC".
  std::vector<String> FilteredRows(const TKyDataSourceInfo& source, const std::vector<String>& criteria) {
    TKyFilter filter(u"", u"acKey DESC");
    filter.DataSource = source;
    filter.ParseFilterStorage(KyFilterStorageText(criteria), true);
    TMSQuery query(nullptr);
    filter.ApplyTo(query);
    TKyParamsEx params;
    params.Assign(filter.ParameterizedWhere.Params);
    return Run(query.SQL(), params);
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
  const std::vector<String> rows = FilteredRows(
      Request(u"").DataSourceInfo,
      {TKyFilterCriterion{u"anQty", coBetween, gdtInteger, Variant(2), Variant(3)}.ToStorageString(),
       TKyFilterCriterion{u"acName", coStarts, gdtString, Variant(u"n09"), {}}.ToStorageString(),
       TKyFilterCriterion{u"acName", coEnds, gdtString, Variant(u"_c"), {}}.ToStorageString()});
  // n0900..n0999 with quantity 2 or 3, among them those ending in "_c" as a
  // pattern (any character, then c): all 20 keys of both kinds.
  ASSERT_EQ(rows.size(), 40u);
  EXPECT_EQ(rows.front(), u"X0993 n0993 abxc");
}

// A source whose rows come from two selects joined by a set operator finds
// in every kind of search what the same rows in one select find: each
// condition holds for the rows of both selects, and the source's own order
// at its end sorts the whole.
TEST_F(KySqliteSearch, ASourceOfTwoSelectsFindsWhatTheSameRowsInOneSelectFind) {
  struct Case {
    const char* name;
    const char16_t* order;  // the source's own order, at its end
    std::function<void(TKyDataProviderOpenParams&)> setUp;
    size_t rows;
  };
  const Case cases[] = {
      {"a typed pattern, in the source's order", u" ORDER BY acName DESC",
       [](TKyDataProviderOpenParams& r) { r.Sort = r.DataSourceInfo.GetDefaultOrderBy(); }, 22},
      {"the key of a row of the second select", u"",
       [](TKyDataProviderOpenParams& r) {
         r.Filter.Pattern = Variant(u"X0007");
         r.Filter.SearchMode = smDistinctOnly;
       },
       1},
      {"a key and the rows after it", u"",
       [](TKyDataProviderOpenParams& r) {
         r.DataSourceInfo.DisplayValue = u"[acName]";
         r.Filter.Pattern = Variant(u"K0998");
         r.Filter.SearchMode = smDistinctWithAll;
       },
       6},
      {"a list of keys of both selects", u"",
       [](TKyDataProviderOpenParams& r) { r.Filter.Keys = {Variant(u"K0003"), Variant(u"X0005"), Variant(u"X2000")}; },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<String> found[2];
    for (const bool split : {false, true}) {
      TKyDataProviderOpenParams request = Request(u"099");
      request.DataSourceInfo.SQL = (split ? String(u"SELECT acKey, acName, anQty FROM tItems WHERE acKey < 'X' UNION ALL "
                                                   u"SELECT acKey, acName, anQty FROM tItems WHERE acKey >= 'X'")
                                          : String(u"SELECT acKey, acName, anQty FROM tItems")) +
                                    c.order;
      c.setUp(request);
      TKyParamsEx params, keyParams;
      const String sql = BuildSearchStatement(request, TKySearchContext(), params, keyParams).SQL;
      found[split] = Run(sql, params);
      // A list of keys comes in no order of its own.
      if (!request.Filter.Keys.empty()) std::sort(found[split].begin(), found[split].end());
    }
    EXPECT_EQ(found[1], found[0]);
    EXPECT_EQ(found[1].size(), c.rows);
  }
  // The rows of the typed pattern in the source's order, the second select's
  // first: n0999 abxc, n0999 ab_c, n0998 abxc ... n0099 ab_c.
  TKyDataProviderOpenParams request = Request(u"099");
  request.DataSourceInfo.SQL = u"SELECT acKey, acName FROM tItems WHERE acKey < 'X' UNION ALL SELECT acKey, acName"
                               u" FROM tItems WHERE acKey >= 'X' ORDER BY acName DESC";
  request.Sort = request.DataSourceInfo.GetDefaultOrderBy();
  TKyParamsEx params, keyParams;
  const std::vector<String> rows = Run(BuildSearchStatement(request, TKySearchContext(), params, keyParams).SQL, params);
  ASSERT_EQ(rows.size(), 22u);
  EXPECT_EQ(rows[0], u"X0999 n0999 abxc");
  EXPECT_EQ(rows[1], u"K0999 n0999 ab_c");
  EXPECT_EQ(rows[21], u"K0099 n0099 ab_c");

  // The stored filter of the lookup's dialog narrows the rows of both.
  TKyDataSourceInfo split = Request(u"").DataSourceInfo;
  split.SQL = u"SELECT acKey, acName, anQty FROM tItems WHERE acKey < 'X' UNION "
              u"SELECT acKey, acName, anQty FROM tItems WHERE acKey >= 'X'";
  const std::vector<String> filtered =
      FilteredRows(split, {TKyFilterCriterion{u"acName", coStarts, gdtString, Variant(u"n099"), {}}.ToStorageString()});
  ASSERT_EQ(filtered.size(), 20u);
  EXPECT_EQ(filtered.front(), u"X0999 n0999 abxc");
  EXPECT_EQ(filtered.back(), u"K0990 n0990 ab_c");
}

}  // namespace

}  // namespace sqlite_search_test
