/*
 * Checks how order clauses are merged, sorted, parsed and written back as SQL, including the key
 * ordering by two-digit year, and how `TKySQLParser` rewrites statements. `Describe` reduces a
 * `TKySQLOrderBy` to one comparable line, so most order tests compare a single string. The parser
 * tests build a parser from a statement and an engine, run one call, and compare its result or
 * `SQL()`. The year test and the set-operator test change shared state: a redirected ini reader,
 * reset at that test's end so later tests see the default.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ksLookup/core/KyCommon.h"
#include "ksLookup/core/KySQLParser.h"
#include "platform/rtl/Strings.h"
#include "runtime/ksCommon.h"

namespace {

// Format per field is "name asc|desc weight", plus " [special]" only when a special order is set;
// fields are joined by "; " in list order.
String Describe(const TKySQLOrderBy& order) {
  String text;
  for (const TKySQLOrderByField& field : order.Fields) {
    if (!text.empty()) text += u"; ";
    text += field.FieldName + (field.SortDirection == dsdDescending ? u" desc " : u" asc ") + IntToStr(field.Weight);
    if (!field.SpecialOrder.empty()) text += u" [" + field.SpecialOrder + u"]";
  }
  return text;
}

TEST(KySQLOrderByTest, AddFieldMergesTheSameFieldAcrossOwners) {
  TKySQLOrderBy order;
  order.AddField(u"Orders.Code", dsdAscending, 2);
  // Matching ignores the owner prefix, so "Code" finds "Orders.Code".
  order.AddField(u"Code", dsdDescending, 3);        // same field: weight raised, direction replaced
  order.AddField(u"Items.Code", dsdAscending, 1);   // another owner: a new entry
  // Matching also ignores case; weight 1 is below the stored 3, so nothing changes, not even the
  // direction.
  order.AddField(u"orders.code", dsdAscending, 1);  // same again: weight stays 3
  // The later "Items.Code" is kept apart, so matching does not ignore the owner when both names
  // carry one.
  EXPECT_EQ(Describe(order), u"Orders.Code asc 3; Items.Code asc 1");
  ASSERT_EQ(order.GetCount(), 2);
  EXPECT_EQ(order.Fields[0].FieldName, u"Orders.Code");
  EXPECT_EQ(order.Fields[0].Weight, 3);
  EXPECT_EQ(order.Fields[0].SortDirection, dsdAscending);
  // A query with an owner matches only that owner, ignoring case; a bare name matches the first
  // entry with that name.
  EXPECT_EQ(order.IndexOf(u"ITEMS.code"), 1);
  EXPECT_EQ(order.IndexOf(u"Other.Code"), -1);
  EXPECT_EQ(order.IndexOf(u"code"), 0);
}

TEST(KySQLOrderByTest, AddOrderBySortsByWeightKeepingOrderWithinAWeight) {
  TKySQLOrderBy added;
  added.AddField(u"a", dsdAscending, 1);
  added.AddField(u"b", dsdAscending, 4);
  added.AddField(u"c", dsdAscending, 2);
  added.AddField(u"d", dsdAscending, 2);
  TKySQLOrderBy order;
  order.AddOrderBy(added);
  // Weights sort from highest to lowest; c and d share weight 2 and keep the order they were added
  // in.
  EXPECT_EQ(Describe(order), u"b asc 4; c asc 2; d asc 2; a asc 1");
  // Passing the list itself as the source must not duplicate or reorder anything.
  order.AddOrderBy(order);  // adding itself changes nothing
  EXPECT_EQ(Describe(order), u"b asc 4; c asc 2; d asc 2; a asc 1");
}

TEST(KySQLOrderByTest, ToSQL) {
  TKySQLOrderBy order;
  order.AddField(u"name", dsdDescending, 1);
  order.AddField(u"id", dsdAscending, 1);
  // Ascending fields are written without a keyword, and descending ones get " DESC".
  EXPECT_EQ(order.ToSQL(nullptr, false), u"name DESC, id");

  TStringList mappings;
  mappings.Add(u"id=t.id");
  mappings.Add(u"code=t.id");
  // Each name is looked up in the "name=target" mappings; "id" becomes "t.id", while "name" has no
  // mapping and stays as given.
  EXPECT_EQ(order.ToSQL(&mappings, false), u"name DESC, t.id");
  order.AddField(u"code", dsdAscending, 1);  // maps to a name already rendered
  // "code" also maps to "t.id", which is already in the output, so no second copy is written.
  EXPECT_EQ(order.ToSQL(&mappings, false), u"name DESC, t.id");

  TKySQLOrderBy special;
  special.AddField(u"acKey", dsdDescending, 2, u"(expr) ");
  special.AddField(u"x", dsdAscending, 3);
  // Weight 3 puts x first. The special order replaces the field name, and its trailing space plus
  // " DESC" gives two spaces.
  EXPECT_EQ(special.ToSQL(nullptr, false), u"x, (expr)  DESC");
  // With true, the plain field name is written instead of the special expression.
  EXPECT_EQ(special.ToSQL(nullptr, true), u"x, acKey DESC");
}

TEST(KySQLOrderByTest, RemoveDuplicatesDropsFieldsOrderedBySpecialOrders) {
  // The special order for acKey refers to acKey by name, which is what lets `RemoveDuplicates` see
  // k as ordering acKey.
  const String special = TKySQLOrderBy::GetSpecialOrderForYear(u"acKey", 2017);
  TKySQLOrderBy order;
  order.Fields = {{u"acKey", dsdAscending, 2, u""},
                  {u"k", dsdDescending, 1, special},  // orders by acKey: dropped
                  {u"", dsdAscending, 1, u""},         // no name: dropped
                  {u"b", dsdAscending, 1, u""},
                  {u"B", dsdDescending, 3, u""}};      // same field: merged
  order.RemoveDuplicates();
  // The merged b sits where b first appeared, but with B's weight 3 and direction.
  EXPECT_EQ(Describe(order), u"acKey asc 2; b desc 3");
}

TEST(KySQLOrderByTest, FromSQLAndGetOrderByEx) {
  struct Case {
    const char16_t* orderBy;
    const char16_t* parsed;
  };
  // Every piece read from SQL gets weight 3. Commas inside parentheses do not split pieces, and
  // tabs and line breaks count as spaces.
  const Case cases[] = {
      {u"name desc, ISNULL(a, 0), code ASC", u"name desc 3; ISNULL(a, 0) asc 3; code asc 3"},
      {u"", u""},
      {u"t.a\tDESC ,\r\n b", u"t.a desc 3; b asc 3"},
      {u"COALESCE(x , y) desc", u"COALESCE(x , y) desc 3"},
      {u"a desc nulls", u"a asc 3"},
      {u"a), b", u"a) asc 3; b asc 3"},  // a stray ")" leaves later pieces intact
      {u"f(g(a, b), c), d", u"f(g(a, b), c) asc 3; d asc 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.orderBy));
    // The trace names the failing input, since all cases share one assertion.
    EXPECT_EQ(Describe(TKySQLOrderBy::FromSQL(c.orderBy)), c.parsed);
  }
}

TEST(KySQLOrderByTest, TwoDigitYearKeys) {
  // Year ordering is off unless the host's setting turns it on.
  EXPECT_EQ(TKySQLOrderBy::GetSpecialOrder(u"acKey"), u"acKey");
  // With year ordering off, both the field name and the key value pass through unchanged.
  EXPECT_EQ(TKySQLOrderBy::GetKeyValue4Filter(u"1234"), u"1234");

  // For 2017, a prefix above 50 is read as 19xx and any other as 20xx.
  EXPECT_EQ(TKySQLOrderBy::GetSpecialOrderForYear(u"acKey", 2017),
            u"(case when cast(LEFT(acKey,2) as int)>50  then '19'+acKey  else '20'+acKey end) ");
  // For 2070 the centuries swap: a prefix above 50 becomes 20xx, otherwise 19xx.
  EXPECT_EQ(TKySQLOrderBy::GetSpecialOrderForYear(u"k", 2070),
            u"(case when cast(LEFT(k,2) as int)>50  then '20'+k  else '19'+k end) ");
  // `GetFieldName` recovers the field from inside a special order. A string that is only partly
  // such an expression comes back unchanged.
  EXPECT_EQ(TKySQLOrderBy::GetFieldName(TKySQLOrderBy::GetSpecialOrderForYear(u"acKey", 2017)), u"acKey");
  EXPECT_EQ(TKySQLOrderBy::GetFieldName(u"cast(LEFT(x"), u"cast(LEFT(x");

  struct Case {
    const char16_t* key;
    Integer year;
    const char16_t* filter;
  };
  // Worked cases: "17-0001" in 2017 has prefix 17 ≤ 50 and becomes "2017-0001", while "95" > 50
  // gives "1995". In 2050 these become "1917" and "2095". The non-numeric "ab" takes the else
  // branch and gets "20". A key of only two characters is returned as given.
  const Case cases[] = {
      {u"17-0001", 2017, u"2017-0001"}, {u"95-0001", 2017, u"1995-0001"}, {u"17-0001", 2050, u"1917-0001"},
      {u"95-0001", 2050, u"2095-0001"}, {u"ab-1", 2017, u"20ab-1"},        {u"17", 2017, u"17"},
  };
  for (const Case& c : cases) EXPECT_EQ(TKySQLOrderBy::GetKeyValue4FilterForYear(c.key, c.year), c.filter);

  // The ini read for ProgramC/NoNavigatorYearOrder returns "0", which turns year ordering on;
  // every other key gets its default.
  Redirected().WriteIniReadString([](const String& list, const String& key, const String& def) {
    return list == u"ProgramC" && key == u"NoNavigatorYearOrder" ? String(u"0") : def;
  });
  EXPECT_NE(TKySQLOrderBy::GetSpecialOrder(u"acKey").find(u"cast(LEFT(acKey,2)"), String::npos);
  TKySQLOrderBy order;
  order.AddField(u"ACKEYVIEW", dsdAscending, 1);
  order.AddField(u"other", dsdAscending, 1);
  // With the second argument false, no special order is filled in, even for a key-like field.
  order.FillKey2Fields(false, false, dsdDescending);
  EXPECT_TRUE(order.Fields[0].SpecialOrder.empty());
  // With it true, only ACKEYVIEW receives the year expression and the given direction; "other" is
  // left untouched.
  order.FillKey2Fields(false, true, dsdDescending);
  EXPECT_NE(order.Fields[0].SpecialOrder.find(u"LEFT(ACKEYVIEW,2)"), String::npos);
  EXPECT_EQ(order.Fields[0].SortDirection, dsdDescending);
  EXPECT_TRUE(order.Fields[1].SpecialOrder.empty());
  // Clears the redirect so later tests read the host's real setting.
  Redirected().WriteIniReadString(nullptr);
}

TEST(TStoredFieldTest, NamesIgnoreCase) {
  TStoredField fields;
  fields.AddField(u"anQty", Variant(5));
  fields.AddField(u"ANQTY", Variant(6));
  fields.AddField(u"acName", Variant(u"x"));
  // Names match ignoring case, so ANQTY replaces anQty's value instead of adding a second entry.
  EXPECT_EQ(fields.FFields.size(), 2u);
  Variant value = Variant(1);
  // The lookup ignores case, and it returns the last value stored, 6.
  EXPECT_TRUE(fields.GetField(u"anqty", value));
  EXPECT_EQ(value.AsInteger(), 6);
  EXPECT_FALSE(fields.GetField(u"absent", value));
  // A miss still overwrites the output variable, leaving it empty rather than at its previous 1.
  EXPECT_TRUE(value.IsEmpty());
  EXPECT_EQ(fields.FindField(u"absent"), TStoredField::ZeroIndex());
}

// Each case builds an MSSQL parser from its statement and compares the result of one call.
TEST(KySQLParserTest, StatementRewrites) {
  struct Case {
    const char16_t* name;
    std::function<String(TKySQLParser&)> run;
    const char16_t* sql;
    const char16_t* result;
  };
  // The count rewrite drops ORDER BY, and also GROUP BY and the select list. An empty condition
  // leaves the statement alone. The table name keeps its schema but not its alias.
  const Case cases[] = {
      {u"count", [](TKySQLParser& p) { return p.ConvertSQLToCount(false); },
       u"SELECT a FROM t WHERE x = 1 ORDER BY a", u"SELECT COUNT(*) FROM t WHERE x = 1"},
      {u"count without where", [](TKySQLParser& p) { return p.ConvertSQLToCount(false); },
       u"SELECT a, b FROM t JOIN u ON u.id = t.id GROUP BY a, b", u"SELECT COUNT(*) FROM t JOIN u ON u.id = t.id"},
      {u"empty condition", [](TKySQLParser& p) { return p.AddToWhere(u"", true); }, u"SELECT a FROM t",
       u"SELECT a FROM t"},
      {u"mssql date", [](TKySQLParser& p) { return p.ConvertDateFieldToString(u"d", u"yyyymmdd"); }, u"",
       u"CONVERT(VARCHAR, d, 112)"},
      {u"table", [](TKySQLParser& p) { return p.GetTableName(); }, u"SELECT a FROM dbo.tItems i", u"dbo.tItems"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.name));
    TKySQLParser parser(c.sql, seMSSQL);
    EXPECT_EQ(c.run(parser), c.result);
  }
  // Oracle passes the mask through inside TO_CHAR, while MSSQL translates yyyymmdd to style 112.
  EXPECT_EQ(TKySQLParser(u"", seOracle).ConvertDateFieldToString(u"d", u"DD.MM.YYYY"), u"TO_CHAR(d, 'DD.MM.YYYY')");

  TKySQLParser kept(u"SELECT a FROM t ORDER BY a", seDontCare);
  // With false, an order already present is kept.
  kept.SetOrderBy(u"b DESC", false);
  EXPECT_EQ(kept.SQL(), u"SELECT a FROM t ORDER BY a");
  kept.SetOrderBy(u"b DESC", true);
  EXPECT_EQ(kept.GetOrderBy(), u"b DESC");
  // A statement without WHERE takes the condition as its whole WHERE.
  kept.AddToWhere(u"a > 2", true);
  EXPECT_EQ(kept.GetWhere(), u"a > 2");
}

// A statement with a set operator at its top level is read and rewritten
// as the derived table of the whole: a condition, an order, a row count or
// a row limit reaches the rows of every select. The words inside a
// subquery, a literal, a bracketed name, a comment or a common table
// expression's body are no set operator, and such a statement is kept byte
// for byte.
TEST(KySQLParserTest, AStatementWithASetOperatorIsReadAsTheDerivedTableOfTheWhole) {
  // Each case holds a statement and its expected `SQL()` after parsing.
  struct Case {
    const char16_t* sql;
    const char16_t* held;  // null: as given
  };
  // The first four contain set-operator words only inside a subquery, a literal, a bracketed name,
  // comments or a CTE body, and are kept. Any trailing comment, ORDER BY, OPTION and semicolon
  // stay outside the derived table. CTE definitions stay in front of it.
  const Case cases[] = {
      {u"SELECT a FROM t WHERE x = 1", nullptr},
      {u"SELECT a FROM t WHERE a IN (SELECT a FROM u UNION SELECT a FROM v)", nullptr},
      {u"SELECT a, 'x UNION y' AS [union all] FROM t -- UNION\r\nWHERE b <> 'EXCEPT' /* INTERSECT */", nullptr},
      {u"WITH c AS (SELECT a FROM u UNION SELECT a FROM v) SELECT a FROM c ORDER BY a", nullptr},
      {u"SELECT a FROM t WHERE x = 1 UNION SELECT a FROM u WHERE x = 2",
       u"SELECT KySetRows.* FROM (SELECT a FROM t WHERE x = 1 UNION SELECT a FROM u WHERE x = 2) KySetRows"},
      {u"SELECT a, b FROM t UNION ALL SELECT a, b FROM u ORDER BY b DESC, 1",
       u"SELECT KySetRows.* FROM (SELECT a, b FROM t UNION ALL SELECT a, b FROM u) KySetRows ORDER BY b DESC, 1"},
      {u"select a from t except select a from u", u"SELECT KySetRows.* FROM (select a from t except select a from u) KySetRows"},
      {u"SELECT a FROM t\r\nINTERSECT\r\nSELECT a FROM u -- the common ones\r\nORDER BY a OPTION (MAXDOP 1);",
       u"SELECT KySetRows.* FROM (SELECT a FROM t\r\nINTERSECT\r\nSELECT a FROM u) KySetRows -- the common ones\r\nORDER BY a"
       u" OPTION (MAXDOP 1);"},
      {u"WITH c (a) AS (SELECT 1), d AS (SELECT 2) SELECT a FROM c UNION SELECT 2 FROM d",
       u"WITH c (a) AS (SELECT 1), d AS (SELECT 2) SELECT KySetRows.* FROM (SELECT a FROM c UNION SELECT 2 FROM d) KySetRows"},
      {u"(SELECT TOP 2 a FROM t ORDER BY a) UNION (SELECT a FROM u) ORDER BY a",
       u"SELECT KySetRows.* FROM ((SELECT TOP 2 a FROM t ORDER BY a) UNION (SELECT a FROM u)) KySetRows ORDER BY a"},
      // Already the derived table: kept.
      {u"SELECT KySetRows.* FROM (SELECT a FROM t UNION SELECT a FROM u) KySetRows WHERE a = 1", nullptr},
      // Nothing to read as a query.
      {u"UNION", nullptr},
      {u"WITH c AS (SELECT 1 UNION SELECT 2", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.sql));
    // A null `held` means the statement must come back unchanged.
    EXPECT_EQ(TKySQLParser(c.sql, seMSSQL).SQL(), c.held ? c.held : c.sql);
  }

  TKySQLParser parser(u"SELECT k.Sifra AS Kod, k.Naziv FROM tKraj k WHERE k.Sifra < 9 UNION ALL "
                      u"SELECT m.Sifra, m.Naziv FROM tMesto m ORDER BY Naziv",
                      seMSSQL);
  // `ReadsSetOperation` reports whether the statement was rewritten as the derived table.
  EXPECT_TRUE(parser.ReadsSetOperation());
  EXPECT_FALSE(TKySQLParser(u"SELECT a FROM t", seMSSQL).ReadsSetOperation());
  // The first select's own condition is no condition of the whole.
  EXPECT_EQ(parser.GetWhere(), u"");
  // The outer ORDER BY belongs to the whole and is the only clause read back; there is no single
  // table name.
  EXPECT_EQ(parser.GetOrderBy(), u"Naziv");
  EXPECT_EQ(parser.GetTableName(), u"");
  const String rows = u"(SELECT k.Sifra AS Kod, k.Naziv FROM tKraj k WHERE k.Sifra < 9 UNION ALL "
                      u"SELECT m.Sifra, m.Naziv FROM tMesto m) KySetRows";
  // The count runs over the derived table and drops the order.
  EXPECT_EQ(parser.ConvertSQLToCount(false), u"SELECT COUNT(*) FROM " + rows);
  // TOP goes into the outer select, and the order is kept after the derived table.
  EXPECT_EQ(parser.LimitResultRowsTo(5, false), u"SELECT TOP 5 KySetRows.* FROM " + rows + u" ORDER BY Naziv");
  parser.AddToWhere(u"Kod > 3", true);
  parser.SetOrderBy(u"Kod DESC", true);
  // Both the new condition and the new order apply to the outer select, never inside the selects.
  EXPECT_EQ(parser.SQL(), u"SELECT KySetRows.* FROM " + rows + u" WHERE Kod > 3 ORDER BY Kod DESC");
}

// The names of a select list's result columns: a column with or without
// its owner, an alias however it is written; expressions without one, a
// star, and the words an expression ends with name nothing.
TEST(KySQLParserTest, SelectListNames) {
  // `names` is whether `SelectListNames` reports the name as a result column of the select list.
  struct Case {
    const char16_t* select;
    const char16_t* name;
    bool names;
  };
  // A name counts only as the final alias or the bare column name. The alias comparison ignores
  // case, and brackets and quotes are stripped, though "[acKey]" still matches. Operands,
  // literals, function arguments, stars and a trailing END name nothing.
  const Case cases[] = {
      {u"i.acIdent AS acKey, acName", u"acKey", true},
      {u"i.acIdent AS acKey, acName", u"ACKEY", true},
      {u"i.acIdent AS acKey, acName", u"acIdent", false},
      {u"i.acIdent acKey", u"acKey", true},
      {u"acKey = i.acIdent, acName", u"acKey", true},
      {u"i.acKey, acName", u"acKey", true},
      {u"[dbo].[tItems].[acKey]", u"acKey", true},
      {u"i.acIdent AS [acKey]", u"[acKey]", true},
      {u"i.acIdent AS \"my key\"", u"my key", true},
      {u"COUNT(*) AS acKey", u"acKey", true},
      {u"ISNULL(a, 0) acKey", u"acKey", true},
      {u"CASE WHEN a = :p THEN 1 ELSE 2 END KyKeyOrderHelper", u"KyKeyOrderHelper", true},
      {u"CASE WHEN a = :p THEN 1 ELSE 2 END", u"END", false},
      {u"a + acKey", u"acKey", false},
      {u"a+acKey", u"acKey", false},
      {u"x.a + t.acKey", u"acKey", false},
      {u"a <= acKey", u"acKey", false},
      {u"'acKey'", u"acKey", false},
      {u"*", u"acKey", false},
      {u"i.*", u"acKey", false},
      {u"CONCAT(a, ',', acKey)", u"acKey", false},
      {u"CONCAT(a, ',', b) AS acKey", u"acKey", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(String(c.select) + u" / " + c.name));
    // Each select list is wrapped into "SELECT … FROM tItems i" so the parser sees a full query.
    EXPECT_EQ(TKySQLParser(String(u"SELECT ") + c.select + u" FROM tItems i", seMSSQL).SelectListNames(c.name), c.names);
  }
  // A statement without a select list names nothing.
  EXPECT_FALSE(TKySQLParser(u"DELETE FROM t", seMSSQL).SelectListNames(u"a"));
}

TEST(KySQLParserTest, Errors) {
  struct Case {
    TKySQLEngine engine;
    const char16_t* sql;
    // The message of the error each case must raise.
    const char16_t* mask;  // null: count the rows instead
    const char16_t* message;
  };
  const Case cases[] = {
      {seMSSQL, u"SELECT 1", nullptr,
       u"Imena tabele ni bilo moč izluščiti iz SQL stavka. Stavek je bodisi neveljaven bodisi prezapleten."},
      {seMSSQL, u"", u"DD.MM.YYYY", u"Pretvorbena maska ni podprta."},
      {seDontCare, u"", u"YYYYMMDD", u"Navesti je potrebno specifičen SQL motor."},
  };
  for (const Case& c : cases) {
    TKySQLParser parser(c.sql, c.engine);
    try {
      if (c.mask) parser.ConvertDateFieldToString(u"d", c.mask);
      else parser.ConvertSQLToCount(true);
      // Reaching this line means the call returned instead of raising.
      ADD_FAILURE() << "no error";
    } catch (const EKySQLError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    // A failed rewrite leaves the parser's statement as it was given.
    EXPECT_EQ(parser.SQL(), c.sql);
  }
}

}  // namespace
