/*
 * Tests the search SQL builder at each level: escaping a typed pattern for SQL LIKE and for the
 * in-memory table filter, rendering parameter values as SQL literals, naming and converting
 * parameters, and building whole search statements. Each test fills a TKyDataProviderOpenParams
 * request, usually through Request, and compares the generated text or DescribeParams output with
 * exact expected strings. Tests whose output depends on number or date formatting first pin the
 * global FormatSettings with TRestoreValue, which puts the old value back when the test ends.
 * FieldMappingsAndTheHost installs a process-wide key-view function through Redirected() and
 * clears it again before returning.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ksLookup/core/KyCommon.h"
#include "ksLookup/core/KySearchSQL.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/Strings.h"
#include "platform/sql/MSQuery.h"
#include "runtime/ksCommon.h"
#include "tests/kslookup_core/lookup_test_support.h"
#include "table/VirtualTable.h"

namespace search_sql_test {

namespace {

// Only the pattern is set; everything else keeps its default. The Statements cases show that the
// default match mode wraps the pattern in % on both sides, so "ab" becomes "%ab%".
TKyDataProviderOpenParams Request(const char16_t* pattern) {
  TKyDataProviderOpenParams request;
  request.Filter.Pattern = Variant(pattern);
  return request;
}

// Each row gives the request settings and the expected output of both builders. For example,
// "ab_c%" on MSSQL with mmAnywhere escapes _ and % in brackets and adds the outer % signs, giving
// %ab[_]c[%]%. Oracle and the table filter escape with a backslash instead. Free entry keeps the
// user's own wildcards in the SQL pattern. A date hint passes the text through with no % added.
TEST(KySearchPatternTest, LikePatterns) {
  struct Case {
    const char16_t* pattern;
    TKySQLEngine engine;
    bool freeEntry, underscore;
    TKyMatchMode match;
    TKyDataTypeHint hint;
    const char16_t* sql;    // BuildSqlLikePattern
    const char16_t* table;  // BuildTableFilterPattern
  };
  const Case cases[] = {
      {u"ab_c%", seMSSQL, false, false, mmAnywhere, dhGeneric, u"%ab[_]c[%]%", u"%ab\\_c\\%%"},
      {u"ab_c%", seOracle, false, false, mmAnywhere, dhGeneric, u"%ab\\_c\\%%", u"%ab\\_c\\%%"},
      {u"ab_c%", seMSSQL, true, false, mmAnywhere, dhGeneric, u"ab_c%", u"ab\\_c%"},
      {u"ab_c", seMSSQL, true, false, mmBeginning, dhGeneric, u"ab_c%", u"ab\\_c%"},
      {u"ab_c", seMSSQL, true, true, mmBeginning, dhGeneric, u"ab_c", u"ab_c"},
      {u"[x]*\\", seMSSQL, false, false, mmBeginning, dhGeneric, u"[[]x]*\\%", u"[x]\\*\\\\%"},
      {u"a[b", seDontCare, false, false, mmAnywhere, dhGeneric, u"%a[b%", u"%a[b%"},
      {u"2001-09", seMSSQL, false, false, mmAnywhere, dhDateTime, u"2001-09", u"2001-09"},
      {u"", seMSSQL, false, false, mmAnywhere, dhGeneric, u"", u""},
  };
  for (const Case& c : cases) {
    // Labels any failure with the pattern and the engine's numeric value, so a failing row can be
    // found.
    SCOPED_TRACE(StringToUtf8(c.pattern) + " engine " + std::to_string(c.engine));
    TKyDataProviderOpenParams request = Request(c.pattern);
    request.IsFreeEntry = c.freeEntry;
    request.UnderscoreIsWildcard = c.underscore;
    request.Filter.MatchMode = c.match;
    request.Filter.DataTypeHint = c.hint;
    EXPECT_EQ(request.BuildSqlLikePattern(c.engine), c.sql);
    EXPECT_EQ(request.BuildTableFilterPattern(), c.table);
  }

  // A null pattern gives an empty SQL pattern, not an error. A numeric pattern is refused with
  // EKyDataProviderError, whose message is checked word for word.
  TKyDataProviderOpenParams request;
  request.Filter.Pattern = Variant::Null();
  EXPECT_EQ(request.BuildSqlLikePattern(seMSSQL), u"");
  request.Filter.Pattern = Variant(12);
  // If no exception is thrown, ADD_FAILURE records it. An exception of any other type escapes the
  // catch and fails the test.
  try {
    request.BuildSqlLikePattern(seMSSQL);
    ADD_FAILURE() << "no error";
  } catch (const EKyDataProviderError& e) {
    EXPECT_EQ(e.Message(), u"Podatkovni tip vnosa ni primeren za tekstovno iskanje: 3.");
  }
}

// The table engine finds exactly the rows the escaped pattern means; SQL
// Server's brackets would be taken literally there.
TEST(KySearchPatternTest, TableFilterFindsTheTypedTextLiterally) {
  // Each of the eight names holds a character that is a wildcard or a quote in some syntax: _, *,
  // ', %. The test can then show that each one is matched as typed.
  TVirtualTable table;
  table.AddField(u"acName", ftWideString, 20);
  table.Open();
  for (const char16_t* name : {u"xab_cy", u"abxc", u"ab_c", u"a*b", u"aXXb", u"it's", u"50%", u"500"}) {
    table.Append();
    table.FieldByName(u"acName")->SetAsString(name);
    table.Post();
  }
  // Builds the filter from the typed text with acName as the only search field, collects the
  // matching names in table order with a space after each, then turns filtering off so the next
  // call starts from the whole table.
  auto found = [&](const char16_t* typed) {
    TKyDataProviderOpenParams request = Request(typed);
    request.DataSourceInfo.SearchFields = u"acName";
    TKyParamsEx params;
    table.SetFilterText(BuildDataSetFilter(request, params));
    table.SetFiltered(true);
    String names;
    for (table.First(); !table.Eof(); table.Next()) names += table.FieldByName(u"acName")->AsString() + u" ";
    table.SetFiltered(false);
    return names;
  };
  // "ab_c" finds xab_cy and ab_c but not abxc, so the underscore is literal. xab_cy is found
  // because the default mode matches anywhere in the text.
  EXPECT_EQ(found(u"ab_c"), u"xab_cy ab_c ");
  EXPECT_EQ(found(u"a*b"), u"a*b ");
  // Finding "it's" shows the quote was doubled in the filter text; a bare quote would end the
  // string literal early.
  EXPECT_EQ(found(u"'s"), u"it's ");
  // "0%" finds "50%" but not "500", so the typed % is taken literally.
  EXPECT_EQ(found(u"0%"), u"50% ");
  EXPECT_EQ(found(u""), u"xab_cy abxc ab_c a*b aXXb it's 50% 500 ");  // no pattern: no filter
}

// The Slovene settings use "," as the decimal separator, so the expected "1.25" shows the
// criterion ignores the global FormatSettings. 0.1 + 0.2 keeps all 17 significant digits.
// -9007199254740993 lies beyond what a double holds exactly, so it shows the Int64 value is
// written without passing through a double. FromScaled(123456) becomes 12.3456, four implied
// decimals.
TEST(KyParamsTest, CriterionLiterals) {
  TRestoreValue<TFormatSettings> slovene(FormatSettings, TFormatSettings::Slovene());  // "," must not leak in
  struct Case {
    Variant value;
    const char16_t* criterion;
  };
  // An unassigned and a null value both give IS NULL. A date with no time part is written as
  // 'yyyy/mm/dd'; a time of day adds hh:nn:ss. A byte array gives no criterion at all.
  const Case cases[] = {
      {Variant(), u"F IS NULL"},
      {Variant::Null(), u"F IS NULL"},
      {Variant(42), u"F = 42"},
      {Variant(Int64(-9007199254740993)), u"F = -9007199254740993"},
      {Variant(1.25), u"F = 1.25"},
      {Variant(0.1 + 0.2), u"F = 0.30000000000000004"},
      {Variant(1e21), u"F = 1e+21"},
      {Variant(Currency::FromScaled(123456)), u"F = 12.3456"},
      {Variant::FromDateTime(EncodeDate(2024, 3, 5)), u"F = '2024/03/05'"},
      {Variant::FromDateTime(EncodeDateTime(2024, 3, 5, 14, 30, 0, 0)), u"F = '2024/03/05 14:30:00'"},
      {Variant(true), u"F = True"},
      {Variant(u"O'Brien"), u"F = 'O''Brien'"},
      {Variant(std::vector<Byte>{1, 2}), u""},
  };
  for (const Case& c : cases) {
    TKyParam param;
    param.FieldName = u"F";
    param.Value = c.value;
    EXPECT_EQ(param.BuildSQLCriterion(), c.criterion);
  }
}

// Generated names count separately from position. Param1 and Param2 come first, and a later insert
// at index 0 still becomes Param3. "ACKEY" clashes with "acKey" regardless of case, so it gets the
// suffix 1. FindParam also ignores case.
TEST(KyParamsTest, NamesDatesAndIndexes) {
  TKyParams params;
  EXPECT_EQ(params.AddParam(u"", u"a", Variant(1), gdtUnknown), u"Param1");
  EXPECT_EQ(params.AddParam(u"", u"b", Variant(2), gdtUnknown), u"Param2");
  EXPECT_EQ(params.AddParam(u"acKey", u"c", Variant(3), gdtUnknown), u"acKey");
  EXPECT_EQ(params.AddParam(u"ACKEY", u"d", Variant(4), gdtUnknown), u"ACKEY1");
  EXPECT_EQ(params.InsertParam(0, u"", u"e", Variant(5), gdtUnknown), u"Param3");
  EXPECT_EQ(params.Params(0).FieldName, u"e");
  // ACKEY1 is the name at the end of the list, not Param3, which was inserted later at position 0.
  EXPECT_EQ(params.GetLastParamName(), u"ACKEY1");
  EXPECT_EQ(params.FindParam(u"param2")->FieldName, u"b");
  // With 5 items, index 5 and index -1 both throw, so a valid index runs from 0 to Count - 1.
  // Inserting at 7 also throws.
  EXPECT_THROW(params.Params(5), EListError);
  EXPECT_THROW(params.Params(-1), EListError);
  EXPECT_THROW(params.InsertParam(7, u"", u"x", Variant(), gdtUnknown), EListError);

  // With gdtDateTime every value ends as varDate. An ISO date string is parsed under the invariant
  // settings. Text that does not parse, null, and a date before 1900-01-01 all become the minimum
  // 1900-01-01.
  TRestoreValue<TFormatSettings> invariant(FormatSettings, TFormatSettings::Invariant());
  const TDateTime minimum = EncodeDate(1900, 1, 1);
  struct Case {
    Variant value;
    TDateTime date;
  };
  const Case dates[] = {
      {Variant(u"2024-03-05"), EncodeDate(2024, 3, 5)},
      {Variant::FromDateTime(EncodeDateTime(2024, 3, 5, 1, 2, 3, 4)), EncodeDateTime(2024, 3, 5, 1, 2, 3, 4)},
      {Variant(u"not a date"), minimum},
      {Variant(u"1899-12-31"), minimum},
      {Variant::Null(), minimum},
  };
  // These dates are appended to the list above, so they get the next generated names, found back
  // through the returned name.
  for (const Case& c : dates) {
    const String name = params.AddParam(u"", u"d", c.value, gdtDateTime);
    EXPECT_EQ(params.FindParam(name)->Value.VarType(), varDate);
    EXPECT_EQ(params.FindParam(name)->Value.AsDateTime(), c.date) << StringToUtf8(VarToStr(c.value));
  }

  // Assign makes its own items, at different addresses, and keeps their order and names.
  TKyParams copy;
  copy.Assign(params);
  ASSERT_EQ(copy.Count(), params.Count());
  EXPECT_NE(&copy.Params(0), &params.Params(0));
  EXPECT_EQ(copy.Params(0).Name, u"Param3");
}

// On Oracle 11.1, LIKE becomes REGEXP_LIKE. For example, %ab_c% loses its outer % signs, stays
// unanchored, and turns _ into ".", giving ab.c. A pattern without % is anchored with ^ and $. The
// operator is matched in any letter case. A pattern holding "(" stays a LIKE with an escape
// clause, as do version 11.2 and MSSQL; MSSQL has no escape clause.
TEST(KyParamsTest, LikeToRegLikeByServerVersion) {
  struct Case {
    TKySQLEngine engine;
    const char16_t* version;
    const char16_t* op;
    const char16_t* pattern;
    const char16_t* criterion;
    const char16_t* value;
  };
  const Case cases[] = {
      {seOracle, u"11.1.0.7.0", u"like", u"%ab_c%", u" REGEXP_LIKE(F, '\\(?'|| :Param1||'\\)?')", u"ab.c"},
      {seOracle, u"11.1.0.7.0", u"NOT LIKE", u"ab[]c", u" NOT REGEXP_LIKE(F, '^\\(?'|| :Param1||'\\)?$')", u"abc"},
      {seOracle, u"11.1.0.7.0", u"LIKE", u"%a(b%", u"F LIKE :Param1 escape '\\'", u"%a(b%"},
      {seOracle, u"11.2.0.1.0", u"LIKE", u"%ab%", u"F LIKE :Param1 escape '\\'", u"%ab%"},
      {seMSSQL, u"11.1.0.7.0", u"LIKE", u"%ab%", u"F LIKE :Param1", u"%ab%"},
  };
  for (const Case& c : cases) {
    TKyParamsEx params;
    EXPECT_EQ(params.LikeToRegLike(u"F", c.op, c.pattern, c.engine, c.version), c.criterion);
    // Each call adds exactly one parameter, holding the translated pattern.
    ASSERT_EQ(params.Count(), 1);
    EXPECT_EQ(params.Params(0).Value.AsString(), c.value);
  }
}

// The second AddParam argument is the field name; KeyFields joins the field names with ";".
// KeyValues keeps trailing spaces ("17-01  "), while KeyValuesTrimmed trims strings and leaves
// numbers as numbers.
TEST(KyParamsTest, KeyListsAndFilterString) {
  TKyParamsEx params;
  params.AddParam(u"", u"acKey", Variant(u"17-01  "), gdtUnknown);
  params.AddParam(u"", u"anNo", Variant(5), gdtUnknown);
  params.AddParam(u"", u"acName", Variant(u"it's"), gdtUnknown);
  EXPECT_EQ(params.KeyFields(), u"acKey;anNo;acName");
  const Variant values = params.KeyValues();
  const Variant trimmed = params.KeyValuesTrimmed();
  ASSERT_NE(values.ArrayItems(), nullptr);
  ASSERT_EQ(trimmed.ArrayItems()->size(), 3u);
  EXPECT_EQ(values.ArrayItems()->at(0).AsString(), u"17-01  ");
  EXPECT_EQ(trimmed.ArrayItems()->at(0).AsString(), u"17-01");
  EXPECT_EQ(trimmed.ArrayItems()->at(1).AsInteger(), 5);
  // One LIKE per parameter, joined with OR. Numbers are quoted too ('5') and quotes are doubled
  // ('it''s').
  EXPECT_EQ(params.BuildFilterString(), u"acKey LIKE '17-01  ' OR anNo LIKE '5' OR acName LIKE 'it''s'");
}

// Values go to the query's parameters by name. The date stays a date. "1x" given for anOther reads
// back as integer 0.
TEST(KyParamsTest, ApplyToDataSet) {
  TMSQuery query(nullptr);
  query.SetSQL(u"SELECT * FROM t WHERE a = :acName AND b = :anQty AND c = :adDate AND d = :anOther AND e = :extra"
               u" AND f = :acKey");
  TKyParamsEx params;
  params.AddParam(u"acName", u"a", Variant(u"x"), gdtUnknown);
  params.AddParam(u"anQty", u"b", Variant(u"12"), gdtUnknown);
  params.AddParam(u"adDate", u"c", Variant::FromDateTime(EncodeDate(2020, 1, 2)), gdtUnknown);
  params.AddParam(u"anOther", u"d", Variant(u"1x"), gdtUnknown);
  params.AddParam(u"acKey", u"f", Variant(u"17-0001"), gdtUnknown);
  String asked;
  // Called only for :extra, the one query parameter with no matching entry. It gets a null value
  // and whatever it assigns is written.
  params.OnParamValueRequired = [&](const String& name, Variant& value) {
    asked += name;
    EXPECT_TRUE(value.IsNull());
    value = Variant(u"supplied");
  };
  params.ApplyToDataSet(query, true);
  EXPECT_EQ(query.ParamByName(u"acName").Value().AsString(), u"x");
  EXPECT_EQ(query.ParamByName(u"anQty").Value().AsString(), u"12");
  EXPECT_EQ(query.ParamByName(u"adDate").Value().AsDateTime(), EncodeDate(2020, 1, 2));
  EXPECT_EQ(query.ParamByName(u"anOther").Value().AsInteger(), 0);
  EXPECT_EQ(query.ParamByName(u"extra").Value().AsString(), u"supplied");
  EXPECT_EQ(asked, u"extra");
  // Year ordering is off: the key stays, but is marked as done.
  EXPECT_EQ(query.ParamByName(u"acKey").Value().AsString(), u"17-0001");
  EXPECT_TRUE(params.FindParam(u"acKey")->SpecialOrderLoaded);
}

// ---- statements ----

TKyDataSourceInfo Items(const char16_t* sql = u"SELECT acKey, acName FROM tItems") {
  // The default source for every statement case: two search fields, key acKey, and "|" between
  // list items.
  TKyDataSourceInfo info;
  info.Name = "Items";
  info.SQL = sql;
  info.SearchFields = u"acKey|acName";
  info.KeyFields = u"acKey";
  info.Columns.FieldNames = u"acKey|acName";
  return info;
}

// setUp changes the loop's defaults for one case. The expected params are "Name(field)=value"
// entries joined by "; ", as DescribeParams writes them.
struct StatementCase {
  const char* name;
  std::function<void(TKyDataProviderOpenParams&, TKySearchContext&)> setUp;
  const char16_t* sql;
  const char16_t* params;  // name=value per parameter, "; " between
  const char16_t* keyParams;
};

// Defaults are pattern "ab", the Items source, 100 rows and a default context, which gives MSSQL
// brackets and option(fast 100) from ReturnRows.
TEST(KySearchStatementTest, Statements) {
  TRestoreValue<TFormatSettings> invariant(FormatSettings, TFormatSettings::Invariant());
  const StatementCase cases[] = {
      {"pattern on every search field",
       [](TKyDataProviderOpenParams& r, TKySearchContext&) { r.Filter.Pattern = Variant(u"ab_c%"); },
       u"SELECT acKey, acName FROM tItems WHERE acKey LIKE :Param1 OR acName LIKE :Param2 ORDER BY acKey, acName"
       u" option(fast 100)",
       u"Param1(acKey)=%ab[_]c[%]%; Param2(acName)=%ab[_]c[%]%", u""},
      {"own condition nested",
       [](TKyDataProviderOpenParams& r, TKySearchContext&) {
         // The source's own WHERE holds an OR, so it is put in parentheses before the search
         // condition is ANDed. Without them, the new condition would bind only to b = 2.
         r.DataSourceInfo = Items(u"SELECT acKey, acName FROM tItems WHERE a = 1 OR b = 2");
         r.Filter.MatchMode = mmBeginning;
       },
       u"SELECT acKey, acName FROM tItems WHERE (a = 1 OR b = 2)  AND (acKey LIKE :Param1 OR acName LIKE :Param2)"
       u" ORDER BY acKey, acName option(fast 100)",
       u"Param1(acKey)=ab%; Param2(acName)=ab%", u""},
      {"structure only",
       [](TKyDataProviderOpenParams& r, TKySearchContext&) { r.ReturnRows = 0; },
       u"SELECT acKey, acName FROM tItems WHERE 1 = 2", u"", u""},
      {"user's sort first, mapped",
       [](TKyDataProviderOpenParams& r, TKySearchContext&) {
         // The mapping replaces acName with i.acName in both the condition and the order. The
         // user's descending sort comes first, and acKey follows, also descending.
         r.DataSourceInfo.SQLFieldMappings = u"acName=i.acName";
         r.Sort.AddField(u"acName", dsdDescending, 3);
       },
       u"SELECT acKey, acName FROM tItems WHERE acKey LIKE :Param1 OR i.acName LIKE :Param2"
       u" ORDER BY i.acName DESC, acKey DESC option(fast 100)",
       u"Param1(acKey)=%ab%; Param2(i.acName)=%ab%", u""},
      {"date equality",
       [](TKyDataProviderOpenParams& r, TKySearchContext&) {
         // A full date with a date hint is compared for equality, not with LIKE.
         r.Filter.Pattern = Variant(u"2001-09-11");
         r.Filter.DataTypeHint = dhDateTime;
       },
       u"SELECT acKey, acName FROM tItems WHERE acKey = :Param1 OR acName = :Param2 ORDER BY acKey, acName"
       u" option(fast 100)",
       u"Param1(acKey)=2001-09-11; Param2(acName)=2001-09-11", u""},
      {"date pattern",
       [](TKyDataProviderOpenParams& r, TKySearchContext&) {
         // With free entry, each field is converted with CONVERT(VARCHAR, ..., 112) and the dashes
         // are dropped from the pattern: 2001-09-% becomes 200109%.
         r.Filter.Pattern = Variant(u"2001-09-%");
         r.Filter.DataTypeHint = dhDateTime;
         r.IsFreeEntry = true;
       },
       u"SELECT acKey, acName FROM tItems WHERE CONVERT(VARCHAR, acKey, 112) LIKE :Param1 OR CONVERT(VARCHAR, acName,"
       u" 112) LIKE :Param2 ORDER BY acKey, acName option(fast 100)",
       u"Param1(acKey)=200109%; Param2(acName)=200109%", u""},
      {"key only",
       [](TKyDataProviderOpenParams& r, TKySearchContext&) {
         // In smDistinctOnly only the key field is compared, the trailing spaces of "K1  " are
         // trimmed, there is no ORDER BY, and keyParams gets the same parameter.
         r.Filter.Pattern = Variant(u"K1  ");
         r.Filter.SearchMode = smDistinctOnly;
       },
       u"SELECT acKey, acName FROM tItems WHERE (acKey = :Param1) option(fast 100)", u"Param1(acKey)=K1",
       u"Param1(acKey)=K1"},
      {"key with the rows after it",
       [](TKyDataProviderOpenParams& r, TKySearchContext&) {
         // The key row, then every row whose key sorts after it. Here the parameter takes the key
         // field's name, acKey, while keyParams still holds Param1.
         r.Filter.Pattern = Variant(u"K1");
         r.Filter.SearchMode = smDistinctWithAll;
       },
       u"SELECT acKey, acName FROM tItems WHERE ((acKey = :acKey) OR acKey > :acKey + CHAR(0))"
       u" ORDER BY acKey, acName option(fast 100)",
       u"acKey(acKey)=K1", u"Param1(acKey)=K1"},
      {"key and display field",
       [](TKyDataProviderOpenParams& r, TKySearchContext&) {
         // With a display value, "after" means a greater acName than the key row has, found by a
         // subquery that repeats the source's FROM and WHERE. KyKeyOrderHelper puts the key row
         // first among rows with equal names.
         r.DataSourceInfo = Items(u"SELECT acKey, acName FROM tItems WHERE acActive = 'T'");
         r.DataSourceInfo.DisplayValue = u"[acName]";
         r.Filter.Pattern = Variant(u"K1");
         r.Filter.SearchMode = smDistinctWithAll;
       },
       u"SELECT acKey, acName, CASE WHEN acKey = :Param2 THEN 1 ELSE 2 END KyKeyOrderHelper FROM tItems WHERE"
       u" acActive = 'T' AND (((acKey = :Param1) OR (acName > (SELECT acName + CHAR(0) FROM tItems WHERE"
       u" (acActive = 'T') AND (acKey = :Param1)))))"
       u" ORDER BY acName, acKey, KyKeyOrderHelper option(fast 100)",
       u"Param2(acKey)=K1; Param1(acKey)=K1", u"Param1(acKey)=K1"},
      {"numeric key and a text value",
       [](TKyDataProviderOpenParams& r, TKySearchContext&) {
         // No WHERE at all, and anNo is added to the order. This matches IsDistinctLookupPossible
         // being false for "abc" on a numeric result, tested below.
         r.DataSourceInfo.ResultField = u"anNo";
         r.Filter.Pattern = Variant(u"abc");
         r.Filter.SearchMode = smDistinctWithAll;
       },
       u"SELECT acKey, acName FROM tItems ORDER BY acKey, acName, anNo option(fast 100)", u"", u""},
      {"the rows of a list of keys, each row with its key's number, in no order of the search's",
       [](TKyDataProviderOpenParams& r, TKySearchContext&) {
         // K1 and k1 stay two keys. IN uses the KyKeyN parameters, and a separate KyKeyOfN set
         // feeds the CASE that gives each row its key's index. There is no ORDER BY.
         r.DataSourceInfo = Items(u"SELECT acKey, acName FROM tItems WHERE a = 1 OR b = 2");
         r.Filter.Keys = {Variant(u"K1"), Variant(u"k1")};
       },
       u"SELECT acKey, acName, CASE WHEN acKey = :KyKeyOf0 THEN 0 WHEN acKey = :KyKeyOf1 THEN 1 END KyKeyIndex"
       u" FROM tItems WHERE (a = 1 OR b = 2)  AND ((acKey IN (:KyKey0, :KyKey1))) option(fast 100)",
       u"KyKey0(acKey)=K1; KyKey1(acKey)=k1; KyKeyOf0(acKey)=K1; KyKeyOf1(acKey)=k1", u""},
      // A source with a set operator: every condition and order goes on the
      // whole (the rows of both selects), by the names of the first
      // select's columns, not the mapped expressions of its tables.
      {"a key of a union",
       [](TKyDataProviderOpenParams& r, TKySearchContext&) {
         // A top-level UNION makes the builder wrap the whole source as the derived table
         // KySetRows before adding conditions.
         r.DataSourceInfo = Items(u"SELECT acKey, acName FROM tItems WHERE a = 1 UNION SELECT acKey, acName FROM tOld");
         r.Filter.Pattern = Variant(u"K1");
         r.Filter.SearchMode = smDistinctOnly;
       },
       u"SELECT KySetRows.* FROM (SELECT acKey, acName FROM tItems WHERE a = 1 UNION SELECT acKey, acName FROM tOld) KySetRows"
       u" WHERE (acKey = :Param1) option(fast 100)",
       u"Param1(acKey)=K1", u"Param1(acKey)=K1"},
      {"a pattern on a union all with its own order, mapped in its first select",
       [](TKyDataProviderOpenParams& r, TKySearchContext&) {
         // The source's ORDER BY, read through GetDefaultOrderBy, moves outside the derived table.
         // The acName mapping is not applied, because the outer query sees only column names.
         r.DataSourceInfo = Items(u"SELECT i.acKey, i.acName FROM tItems i UNION ALL SELECT o.acKey, o.acName FROM tOld o"
                                  u" ORDER BY acName DESC");
         r.DataSourceInfo.SQLFieldMappings = u"acName=i.acName";
         r.Sort = r.DataSourceInfo.GetDefaultOrderBy();
       },
       u"SELECT KySetRows.* FROM (SELECT i.acKey, i.acName FROM tItems i UNION ALL SELECT o.acKey, o.acName FROM tOld o) KySetRows"
       u" WHERE acKey LIKE :Param1 OR acName LIKE :Param2 ORDER BY acName DESC, acKey DESC option(fast 100)",
       u"Param1(acKey)=%ab%; Param2(acName)=%ab%", u""},
      {"a key and the rows after it in a union",
       [](TKyDataProviderOpenParams& r, TKySearchContext&) {
         // The display-value subquery repeats the whole wrapped EXCEPT source, not just its first
         // select.
         r.DataSourceInfo = Items(u"SELECT acKey, acName FROM tItems WHERE a = 1 EXCEPT SELECT acKey, acName FROM tOld");
         r.DataSourceInfo.DisplayValue = u"[acName]";
         r.Filter.Pattern = Variant(u"K1");
         r.Filter.SearchMode = smDistinctWithAll;
       },
       u"SELECT KySetRows.*, CASE WHEN acKey = :Param2 THEN 1 ELSE 2 END KyKeyOrderHelper FROM (SELECT acKey, acName FROM tItems"
       u" WHERE a = 1 EXCEPT SELECT acKey, acName FROM tOld) KySetRows WHERE ((acKey = :Param1) OR (acName > (SELECT"
       u" acName + CHAR(0) FROM (SELECT acKey, acName FROM tItems WHERE a = 1 EXCEPT SELECT acKey, acName FROM tOld)"
       u" KySetRows WHERE (acKey = :Param1)))) ORDER BY acName, acKey, KyKeyOrderHelper option(fast 100)",
       u"Param2(acKey)=K1; Param1(acKey)=K1", u"Param1(acKey)=K1"},
      {"the rows of a list of keys in a union",
       [](TKyDataProviderOpenParams& r, TKySearchContext&) {
         // A single key still gets both a KyKey0 and a KyKeyOf0 parameter, on the wrapped source.
         r.DataSourceInfo = Items(u"SELECT acKey, acName FROM tItems UNION SELECT acKey, acName FROM tOld");
         r.Filter.Keys = {Variant(u"K1")};
       },
       u"SELECT KySetRows.*, CASE WHEN acKey = :KyKeyOf0 THEN 0 END KyKeyIndex FROM (SELECT acKey, acName FROM tItems UNION"
       u" SELECT acKey, acName FROM tOld) KySetRows WHERE (acKey IN (:KyKey0)) option(fast 100)",
       u"KyKey0(acKey)=K1; KyKeyOf0(acKey)=K1", u""},
      {"structure of a union",
       [](TKyDataProviderOpenParams& r, TKySearchContext&) {
         // A structure-only request puts WHERE 1 = 2 on the wrapper.
         r.DataSourceInfo = Items(u"SELECT acKey, acName FROM tItems UNION SELECT acKey, acName FROM tOld");
         r.ReturnRows = 0;
       },
       u"SELECT KySetRows.* FROM (SELECT acKey, acName FROM tItems UNION SELECT acKey, acName FROM tOld) KySetRows WHERE 1 = 2",
       u"", u""},
      {"union only in a subquery",
       [](TKyDataProviderOpenParams& r, TKySearchContext&) {
         // A UNION inside a subquery does not count: the source is not wrapped and its WHERE is
         // extended directly.
         r.DataSourceInfo = Items(u"SELECT acKey, acName FROM tItems WHERE acKey IN (SELECT k FROM a UNION SELECT k FROM b)");
         r.Filter.Pattern = Variant(u"K1");
         r.Filter.SearchMode = smDistinctOnly;
       },
       u"SELECT acKey, acName FROM tItems WHERE acKey IN (SELECT k FROM a UNION SELECT k FROM b) AND ((acKey = :Param1))"
       u" option(fast 100)",
       u"Param1(acKey)=K1", u"Param1(acKey)=K1"},
      {"oracle",
       [](TKyDataProviderOpenParams& r, TKySearchContext& c) {
         // On Oracle there is no option(fast) clause, an escape clause is added, and the
         // underscore is escaped with a backslash. The order starts with the single search field.
         c.Engine = seOracle;
         c.SqlServerConnections = false;
         r.DataSourceInfo.SearchFields = u"acName";
         r.Filter.Pattern = Variant(u"a_b");
       },
       u"SELECT acKey, acName FROM tItems WHERE acName LIKE :Param1 escape '\\' ORDER BY acName, acKey",
       u"Param1(acName)=%a\\_b%", u""},
  };
  for (const StatementCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh parameter lists for each case make the generated names start again at Param1.
    TKyDataProviderOpenParams request = Request(u"ab");
    request.DataSourceInfo = Items();
    request.ReturnRows = 100;
    TKySearchContext context;
    c.setUp(request, context);
    TKyParamsEx params, keyParams;
    const TKySearchStatement statement = BuildSearchStatement(request, context, params, keyParams);
    EXPECT_EQ(statement.SQL, c.sql);
    EXPECT_EQ(DescribeParams(params), c.params);
    EXPECT_EQ(DescribeParams(keyParams), c.keyParams);
  }
}

}  // namespace

namespace {

// KeyStorage supplies the second key field's value, 5, from its current row. It narrows only the
// key-equality branch; the "rows after" branch compares acKey alone. A null pattern turns the key
// test into IS NULL and the "after" test into IS NOT NULL.
TEST(KySearchStatementTest, KeyStorageRowNarrowsTheKey) {
  TVirtualTable storage;
  storage.AddField(u"anNo", ftInteger);
  storage.Open();
  storage.Append();
  storage.FieldByName(u"anNo")->SetAsInteger(5);
  storage.Post();
  struct Case {
    const char* name;
    TKySearchMode mode;
    Variant pattern;
    const char16_t* where;
    const char16_t* params;
  };
  const Case cases[] = {
      {"key only", smDistinctOnly, Variant(u"K1"), u"WHERE (acKey = :Param1) AND anNo = :Param2 option",
       u"Param1(acKey)=K1; Param2(anNo)=5"},
      {"with the rows after it", smDistinctWithAll, Variant(u"K1"),
       u"WHERE (((acKey = :Param1) AND anNo = :Param2) OR acKey > :Param1 + CHAR(0)) ORDER BY",
       u"Param1(acKey)=K1; Param2(anNo)=5"},
      {"no value", smDistinctWithAll, Variant::Null(),
       u"WHERE (((acKey IS NULL) AND anNo = :Param1) OR acKey IS NOT NULL) ORDER BY", u"Param1(anNo)=5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TKyDataProviderOpenParams request;
    request.DataSourceInfo = Items();
    request.DataSourceInfo.KeyFields = u"acKey|anNo";
    request.Filter.Pattern = c.pattern;
    request.Filter.SearchMode = c.mode;
    request.Filter.KeyStorage = &storage;
    request.ReturnRows = 10;
    TKyParamsEx params, keyParams;
    // Only a fragment of the statement is checked, through find, so the rest may vary.
    const String sql = BuildSearchStatement(request, TKySearchContext(), params, keyParams).SQL;
    EXPECT_NE(sql.find(c.where), String::npos) << StringToUtf8(sql);
    EXPECT_EQ(DescribeParams(params), c.params);
  }

  // Clearing the stored anNo turns its condition into anNo IS NULL.
  storage.Edit();
  storage.FieldByName(u"anNo")->Clear();
  storage.Post();
  TKyDataProviderOpenParams request;
  request.DataSourceInfo = Items();
  request.DataSourceInfo.KeyFields = u"acKey|anNo";
  request.Filter.Pattern = Variant(u"K1");
  request.Filter.SearchMode = smDistinctOnly;
  request.Filter.KeyStorage = &storage;
  TKyParamsEx params, keyParams;
  EXPECT_NE(BuildSearchStatement(request, TKySearchContext(), params, keyParams).SQL.find(u"(acKey = :Param1) AND anNo IS NULL"),
            String::npos);
  // A key field the storage table lacks makes the builder refuse with an error that names the
  // field.
  request.DataSourceInfo.KeyFields = u"acKey|anMissing";
  TKyParamsEx more;
  try {
    BuildSearchStatement(request, TKySearchContext(), more, keyParams);
    ADD_FAILURE() << "no error";
  } catch (const EKyDataProviderError& e) {
    EXPECT_EQ(e.Message(), u"Polje ključa 'anMissing' ne obstaja.");
  }
}

TEST(KySearchStatementTest, FieldMappingsAndTheHost) {
  // A mapped key field is selected under its name, and the host hears each
  // parameter on a mapped expression.
  TKyDataProviderOpenParams request;
  // KeyFields is empty, and the condition goes on i.acIdent, the expression the acKey result field
  // maps to.
  request.DataSourceInfo = Items(u"SELECT i.acIdent AS acKey, acName FROM tItems i");
  request.DataSourceInfo.SQLFieldMappings = u"acKey=i.acIdent";
  request.DataSourceInfo.ResultField = u"acKey";
  request.DataSourceInfo.KeyFields = u"";
  String heard;
  // The host hears field, expression and value once, and may replace the value: the parameter ends
  // as "changed".
  request.DataSourceInfo.OnSQLFieldMapping = [&](const String& field, const String& expression, Variant& value) {
    heard += field + u"|" + expression + u"|" + VarToStr(value) + u";";
    value = Variant(u"changed");
  };
  request.Filter.Pattern = Variant(u"K1");
  request.Filter.SearchMode = smDistinctOnly;
  TKyParamsEx params, keyParams;
  String sql = BuildSearchStatement(request, TKySearchContext(), params, keyParams).SQL;
  // The select list names acKey already (the alias): it is not added again.
  EXPECT_EQ(sql, u"SELECT i.acIdent AS acKey, acName FROM tItems i WHERE (i.acIdent = :Param1) option(fast 100)");
  EXPECT_EQ(heard, u"acKey|i.acIdent|K1;");
  EXPECT_EQ(DescribeParams(params), u"Param1(i.acIdent)=changed");
  // A list that does not name it gets it.
  request.DataSourceInfo.SQL = u"SELECT i.acIdent, acName FROM tItems i";
  TKyParamsEx unnamed;
  sql = BuildSearchStatement(request, TKySearchContext(), unnamed, keyParams).SQL;
  EXPECT_EQ(sql, u"SELECT i.acIdent, acName, acKey FROM tItems i WHERE (i.acIdent = :Param1) option(fast 100)");

  // Without mappings, a document statement offers its key-view parameters
  // to the host and writes them as key views.
  Redirected().WriteGetKeyViewFromKey([](const String& key) { return key.substr(0, 2) + u"-" + key.substr(2); });
  // The installed function puts a dash after two characters, and the pattern with % is rewritten
  // too. A value that already has a dash, or has only two characters, comes out unchanged.
  struct Case {
    const char16_t* value;
    const char16_t* written;
  };
  const Case cases[] = {{u"2401000000123", u"24-01000000123"}, {u"240100000012%", u"24-0100000012%"},
                        {u"24100", u"24-100"}, {u"24-100", u"24-100"}, {u"24", u"24"}};
  for (const Case& c : cases) {
    TKyDataProviderOpenParams documents;
    documents.DataSourceInfo = Items(u"SELECT acKeyView, acDocType FROM tDocs");
    documents.DataSourceInfo.ResultField = u"acKeyView";
    documents.DataSourceInfo.OnSQLFieldMapping = [](const String&, const String&, Variant&) {};
    documents.Filter.Pattern = Variant(c.value);
    documents.Filter.SearchMode = smDistinctOnly;
    TKyParamsEx docParams;
    BuildSearchStatement(documents, TKySearchContext(), docParams, keyParams);
    ASSERT_EQ(docParams.Count(), 1);
    EXPECT_EQ(docParams.Params(0).Value.AsString(), c.written) << StringToUtf8(c.value);
  }
  // The key-view function is process-wide, so it is cleared here so that no later test sees it.
  Redirected().WriteGetKeyViewFromKey(nullptr);
}

// For a numeric result field, "12" and the number 7.5 pass, but the text "1.5" and null do not. A
// text result field accepts all five.
TEST(KySearchStatementTest, DistinctLookupNeedsANumberForNumericResults) {
  TKyDataSourceInfo numeric = Items();
  numeric.ResultField = u"anNo";
  const TKyDataSourceInfo text = Items();
  struct Case {
    Variant key;
    bool numericResult, textResult;
  };
  const Case cases[] = {{Variant(u"12"), true, true},  {Variant(u"abc"), false, true}, {Variant(7.5), true, true},
                        {Variant(u"1.5"), false, true}, {Variant::Null(), false, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsDistinctLookupPossible(c.key, numeric), c.numericResult) << StringToUtf8(VarToStr(c.key));
    EXPECT_EQ(IsDistinctLookupPossible(c.key, text), c.textResult);
  }
}

// A list of keys past what one statement reads is refused, not cut. Its
// parameters, hundreds of them, each reach the cursor's parameter of their
// name (in any letter case), and a parameter no key names is asked of the
// host.
TEST(KySearchStatementTest, AListOfKeysIsReadWithinItsLimitAndEachKeyReachesItsParameter) {
  TKyDataProviderOpenParams request;
  request.DataSourceInfo = Items();
  // Builds cKeysPerStatement + 1 keys, one past the limit the message names (400).
  for (size_t i = 0; i <= TKyOpenFilter::cKeysPerStatement; ++i)
    request.Filter.Keys.push_back(Variant(u"K" + IntToStr(static_cast<Integer>(i))));
  TKyParamsEx params, keyParams;
  String refused;
  try {
    BuildSearchStatement(request, TKySearchContext(), params, keyParams);
  } catch (const EKyDataProviderError& e) {
    refused = e.Message();
  }
  // The whole list is refused rather than cut to the limit.
  EXPECT_EQ(refused, u"A statement reads the rows of at most 400 keys, not 401.");
  request.Filter.Keys.pop_back();
  params.Clear();
  BuildSearchStatement(request, TKySearchContext(), params, keyParams);
  // 400 keys give 800 parameters: a KyKeyN and a KyKeyOfN for each key.
  ASSERT_EQ(params.Count(), 800);
  // The target names differ in letter case from the generated ones ("kykeyof399"), and "Unnamed"
  // matches no key parameter.
  TParams targets;
  targets.Add(u"kykeyof399");
  targets.Add(u"KyKey0");
  targets.Add(u"KyKey7");
  targets.Add(u"Unnamed");
  std::vector<String> asked;
  params.OnParamValueRequired = [&asked](const String& name, Variant& value) {
    asked.push_back(name);
    value = Variant(u"host");
  };
  params.ApplyToParams(targets, false);
  EXPECT_EQ(VarToStr(targets.Items(0).Value()), u"K399");
  EXPECT_EQ(VarToStr(targets.Items(1).Value()), u"K0");
  EXPECT_EQ(VarToStr(targets.Items(2).Value()), u"K7");
  EXPECT_EQ(VarToStr(targets.Items(3).Value()), u"host");
  // Only the unmatched parameter is asked of the host, and only once.
  EXPECT_EQ(asked, std::vector<String>{u"Unnamed"});
}

}  // namespace

}  // namespace search_sql_test
