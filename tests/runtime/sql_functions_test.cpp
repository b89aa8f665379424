// The toolbox's SQL text functions.
#include <gtest/gtest.h>

#include "platform/rtl/Strings.h"
#include "runtime/dbFunctionsSQL.h"

namespace sql_functions_test {

namespace {

// Converts to UTF-8 so that gtest can print mismatches readably.
std::string U8(StringView s) { return StringToUtf8(s); }

// Input statement and expected result for the table-driven checks.
struct TCase {
  const char16_t* sql;
  const char16_t* expected;
};

TEST(SqlFunctions, SelectListTableAndTop) {
  // Each CR LF pair becomes a single space and the outer blanks are trimmed, so "a\r\nFROM"
  // becomes "a FROM".
  EXPECT_EQ(U8(sqlRemoveEnters(u"  SELECT a\r\nFROM t\r\n ")), "SELECT a FROM t");
  // The select list runs from after SELECT to the top-level FROM, keeps DISTINCT, ignores the FROM
  // of the subquery and drops the line break before FROM.
  EXPECT_EQ(U8(sqlGetSelectFromSQL(u"SELECT DISTINCT a, (SELECT 1 FROM u) b\r\nFROM t")), "DISTINCT a, (SELECT 1 FROM u) b");
  // Without FROM there is no select list to return.
  EXPECT_EQ(U8(sqlGetSelectFromSQL(u"SELECT 1")), "");
  EXPECT_EQ(U8(sqlGetSelectFromSQL(u"   ")), "");

  // Only the first table is returned, without its alias; a bracketed name stays whole with its
  // brackets, and a derived table gives an empty name.
  const TCase tables[] = {
      {u"SELECT * FROM a, b", u"a"},
      {u"SELECT * FROM a b WHERE x = 1", u"a"},
      {u"SELECT * FROM [Order Details] d", u"[Order Details]"},
      {u"SELECT 1", u""},
      {u"SELECT * FROM (SELECT 1 x) q", u""},
  };
  for (const auto& c : tables) {
    SCOPED_TRACE(U8(c.sql));
    EXPECT_EQ(U8(sqlGetTableNameFromSQL(c.sql)), U8(c.expected));
  }
  // Only the select list is replaced; WHERE and everything after it stay.
  EXPECT_EQ(U8(sqlSubstituteSelectFields(u"SELECT a, b FROM t WHERE x = 1", u"c")), "SELECT c FROM t WHERE x = 1");
  // A statement without FROM has no list to replace and comes back unchanged.
  EXPECT_EQ(U8(sqlSubstituteSelectFields(u"SELECT 1", u"c")), "SELECT 1");

  // TOP goes after DISTINCT, an existing TOP n (with PERCENT) is replaced, TOP is always written
  // in upper case, and a statement without FROM is unchanged.
  const TCase tops[] = {
      {u"SELECT DISTINCT a, b FROM t", u"SELECT DISTINCT TOP 10 a, b FROM t"},
      {u"SELECT TOP 5 a FROM t", u"SELECT TOP 10 a FROM t"},
      {u"select top 5 percent a from t", u"select TOP 10 a from t"},
      {u"SELECT a FROM t", u"SELECT TOP 10 a FROM t"},
      {u"SELECT 1", u"SELECT 1"},
      {u"", u""},
  };
  for (const auto& c : tops) {
    SCOPED_TRACE(U8(c.sql));
    EXPECT_EQ(U8(sqlMakeTopQuery(c.sql, 10)), U8(c.expected));
  }
}

TEST(SqlFunctions, WhereConditions) {
  // An existing condition is joined to the new one with AND.
  EXPECT_EQ(U8(sqlAddWhere(u"SELECT a FROM t WHERE x = 1", u"y = 2")), "SELECT a FROM t WHERE x = 1 AND y = 2");
  // An empty condition leaves the statement as it is.
  EXPECT_EQ(U8(sqlAddWhere(u"SELECT a FROM t", u"")), "SELECT a FROM t");

  // Removing a field's condition also removes one neighbouring AND or OR, matches the name as a
  // whole word without regard to case, skips the AND of BETWEEN and text inside quotes, and drops
  // WHERE when nothing is left.
  struct {
    const char16_t* sql;
    const char16_t* field;
    const char16_t* expected;
  } const removals[] = {
      {u"SELECT a FROM t WHERE id = 1 AND x = 2", u"id", u"SELECT a FROM t WHERE x = 2"},
      {u"SELECT a FROM t WHERE x = 2 AND ID>1", u"id", u"SELECT a FROM t WHERE x = 2"},
      {u"SELECT a FROM t WHERE id = 1 OR x = 2", u"id", u"SELECT a FROM t WHERE x = 2"},
      {u"SELECT a FROM t WHERE x = 1 AND id = 2 OR y = 3", u"id", u"SELECT a FROM t WHERE x = 1 OR y = 3"},
      {u"SELECT a FROM t WHERE d BETWEEN 1 AND 5 AND id = 2", u"id", u"SELECT a FROM t WHERE d BETWEEN 1 AND 5"},
      {u"SELECT a FROM t WHERE s = 'x AND id = 1' AND id = 2", u"id", u"SELECT a FROM t WHERE s = 'x AND id = 1'"},
      {u"SELECT a FROM t WHERE id = 1 ORDER BY a", u"id", u"SELECT a FROM t ORDER BY a"},
      {u"SELECT a FROM t WHERE idx = 1", u"id", u"SELECT a FROM t WHERE idx = 1"},
      {u"", u"id", u""},
  };
  for (const auto& c : removals) {
    SCOPED_TRACE(U8(c.sql));
    EXPECT_EQ(U8(sqlRemoveWhereCondition(c.sql, c.field)), U8(c.expected));
  }

  // Field x has one condition, :id appears as a parameter in two spellings, and BETWEEN carries an
  // AND of its own.
  const String sql = u"SELECT a FROM t WHERE id = :id AND x > 2 AND y BETWEEN 1 AND 2 AND z = :ID";
  // With true the conditions on the field are returned; with false (next line) the others, joined
  // by their AND.
  EXPECT_EQ(U8(sqlExtractWhereCondition(sql, u"x", true)), "x > 2");
  EXPECT_EQ(U8(sqlExtractWhereCondition(sql, u"x", false)), "id = :id AND y BETWEEN 1 AND 2 AND z = :ID");
  // The parameter is matched without regard to case, so both :id and :ID count.
  EXPECT_EQ(U8(sqlExtractWhereCondition(sql, u":id", true)), "id = :id AND z = :ID");
  EXPECT_EQ(U8(sqlExtractWhereCondition(u"", u"x", true)), "");
}

// Writes each sort field as its name, + for ascending or - for descending, and a ';', so a whole
// list can be compared as one string.
TEST(SqlFunctions, OrderLists) {
  auto names = [](const TSortFields& fields) {
    std::string out;
    for (const auto& f : fields) out += U8(f.Fieldname) + (f.Ascending ? "+" : "-") + ";";
    return out;
  };
  const String sql = u"SELECT a FROM t ORDER BY isnull(a, b) DESC, c, d desc";
  // Expressions with commas inside parentheses stay whole, DESC is matched without regard to case,
  // and a column without DESC is ascending.
  EXPECT_EQ(names(sqlGetOrderList(sql, u"")), "isnull(a, b)-;c+;d-;");
  // The test expects the list to stop at c, matched without regard to case, so d is dropped.
  EXPECT_EQ(names(sqlGetOrderList(sql, u"C")), "isnull(a, b)-;c+;");
  EXPECT_EQ(names(sqlGetOrderList(sql, u"isnull(a, b)")), "isnull(a, b)-;c+;d-;");
  // The test expects id, which is not in the ORDER BY, to be added at the end as descending.
  EXPECT_EQ(names(sqlGetOrderList(sql, u"id")), "isnull(a, b)-;c+;d-;id-;");
  // Without an ORDER BY the list is empty, even though a field is given.
  EXPECT_EQ(names(sqlGetOrderList(u"SELECT a FROM t", u"id")), "");

  // The list is written back with DESC in upper case and ascending fields bare.
  EXPECT_EQ(U8(sqlSetOrder(u"SELECT a FROM t", sqlGetOrderList(sql, u"c"))),
            "SELECT a FROM t ORDER BY isnull(a, b) DESC, c");
  // Inverting the current order column adds DESC; inverting again (below) removes it.
  const String once = sqlSetOrderInvert(u"SELECT a FROM t ORDER BY name", u"name");
  EXPECT_EQ(U8(once), "SELECT a FROM t ORDER BY name DESC");
  EXPECT_EQ(U8(sqlSetOrderInvert(once, u"name")), "SELECT a FROM t ORDER BY name");
  // "xname" is not "name", so the ORDER BY is replaced by name ascending.
  EXPECT_EQ(U8(sqlSetOrderInvert(u"SELECT a FROM t ORDER BY xname", u"name")), "SELECT a FROM t ORDER BY name");
  EXPECT_EQ(U8(sqlSetOrderInvert(u"SELECT a FROM t", u"")), "SELECT a FROM t");

  // Three entries: a name only, a default one, and a special order only.
  TSortFields fields(3);
  fields[0].Fieldname = u"a";
  fields[2].cr_SpecialOrder = u"b";
  // The default middle entry is dropped, so the special-order entry moves to index 1 and
  // SpecialOrder() returns its text.
  EXPECT_EQ(U8(RemoveEmpty(fields).at(1).SpecialOrder()), "b");
  EXPECT_EQ(RemoveEmpty(fields).size(), 2u);
}

}  // namespace

}  // namespace sql_functions_test
