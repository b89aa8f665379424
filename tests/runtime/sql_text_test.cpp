// Statement text editing: the lexer, the clause functions and TksSQL.
#include <gtest/gtest.h>

#include "platform/rtl/Strings.h"
#include "platform/sql/SqlClauses.h"
#include "runtime/ksSQL.h"

namespace sql_text_test {

namespace {

// Converts to UTF-8 so that gtest can print mismatches readably.
std::string U8(StringView s) { return StringToUtf8(s); }

// Each literal, bracketed or quoted name, parameter, variable, number and comment must come out as
// one token, with its escapes and nesting kept inside.
TEST(SqlLexer, KeepsLiteralsNamesAndCommentsWhole) {
  const String sql =
      u"SELECT [a]]b], \"q\"\"x\", N'it''s', 'x -- y', dbo..t.*, @@ROWCOUNT, :p1, 1.5e3, 0x1F /* a /* b */ c */ -- end";
  std::vector<std::string> texts;
  // The true keeps comments as tokens; commas are skipped so the expected list shows only the
  // meaningful pieces.
  for (const TSqlToken& t : SqlTokenize(sql, true))
    if (!(t.Kind == TSqlTokenKind::Symbol && sql[t.Start] == u',')) texts.push_back(U8(t.Text(sql)));
  const std::vector<std::string> expected = {"SELECT", "[a]]b]", "\"q\"\"x\"", "N'it''s'", "'x -- y'",
                                             "dbo..t.*", "@@ROWCOUNT", ":p1", "1.5e3", "0x1F",
                                             "/* a /* b */ c */", "-- end"};
  EXPECT_EQ(texts, expected);
}

// Unterminated or stray input must still give tokens that end inside the text and never reach a
// negative depth.
TEST(SqlLexer, UnterminatedAndStrayTextNeverRunsAway) {
  // "))(" closes more than it opens, which is what tests the depth floor of 0.
  for (const char16_t* sql : {u"'abc", u"[abc", u"/* abc", u"\"abc", u"))(", u"N'", u":", u"@"}) {
    const String s(sql);
    const auto tokens = SqlTokenize(s, true);
    for (const auto& t : tokens) {
      EXPECT_LE(t.End, s.size());
      EXPECT_GE(t.Depth, 0);
    }
  }
  // An unterminated string runs to the end of the text, so "'abc" gives one token ending at 4.
  EXPECT_EQ(SqlTokenize(u"'abc").at(0).End, 4u);
}

// Statement and the expected FROM, WHERE and ORDER BY texts.
struct TClauseCase {
  const char16_t* sql;
  const char16_t* from;
  const char16_t* where;
  const char16_t* orderBy;
};

// Keywords count only at depth 0 outside literals, brackets and comments; GROUP BY, UNION and
// OPTION end a clause, and a statement that is not a SELECT gives empty clauses.
TEST(SqlClauses, FindsClausesAtDepthZeroOnly) {
  const TClauseCase cases[] = {
      {u"SELECT a FROM t WHERE x = 1 ORDER BY a", u"t", u"x = 1", u"a"},
      {u"select a, (select max(b) from u where u.k = t.k) m from t where 'where' = c order by 1",
       u"t", u"'where' = c", u"1"},
      {u"SELECT ROW_NUMBER() OVER (ORDER BY a) FROM [from] WHERE [where] = 1", u"[from]", u"[where] = 1", u""},
      {u"SELECT a FROM t /* where x */ GROUP BY a HAVING count(*) > 1 ORDER BY a DESC", u"t", u"", u"a DESC"},
      {u"WITH c AS (SELECT a FROM b WHERE z = 1) SELECT a FROM c", u"c", u"", u""},
      {u"SELECT a FROM t WHERE a = 1 UNION SELECT a FROM u WHERE b = 2", u"t", u"a = 1", u""},
      {u"SELECT a FROM t WHERE a = 1 OPTION (FAST 10)", u"t", u"a = 1", u""},
      {u"UPDATE t SET a = 1", u"", u"", u""},
      {u"", u"", u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.sql));
    // The true removes comments from the returned clause text.
    EXPECT_EQ(U8(SqlGetFrom(c.sql, true)), U8(c.from));
    EXPECT_EQ(U8(SqlGetWhere(c.sql, true)), U8(c.where));
    EXPECT_EQ(U8(SqlGetOrderBy(c.sql)), U8(c.orderBy));
  }
}

// The same WHERE clause with comments kept and with them removed.
TEST(SqlClauses, OmitsCommentsOnRequest) {
  const String sql = u"SELECT a FROM t WHERE a = 1 /* keep? */ AND -- why\n b = 2\nORDER BY a";
  EXPECT_EQ(U8(SqlGetWhere(sql, false)), "a = 1 /* keep? */ AND -- why\n b = 2");
  EXPECT_EQ(U8(SqlGetWhere(sql, true)), "a = 1   AND  \n b = 2");
}

struct TSetCase {
  const char16_t* sql;
  const char16_t* argument;
  const char16_t* expected;
};

// SqlSetWhere replaces the condition or inserts WHERE before GROUP BY, ORDER BY or a trailing
// comment; an empty condition removes the clause; text that is not a statement is returned as it
// is.
TEST(SqlClauses, SetAndAddWhereKeepTheRestOfTheStatement) {
  const TSetCase setWhere[] = {
      {u"SELECT a FROM t WHERE x = 1 ORDER BY a", u"y = 2", u"SELECT a FROM t WHERE y = 2 ORDER BY a"},
      {u"SELECT a FROM t ORDER BY a", u"y = 2", u"SELECT a FROM t WHERE y = 2 ORDER BY a"},
      {u"SELECT a FROM t", u"y = 2", u"SELECT a FROM t WHERE y = 2"},
      {u"SELECT a FROM t GROUP BY a", u"y = 2", u"SELECT a FROM t WHERE y = 2 GROUP BY a"},
      {u"SELECT a FROM t -- note\n", u"y = 2", u"SELECT a FROM t WHERE y = 2 -- note\n"},
      {u"SELECT a FROM t WHERE x = 1 ORDER BY a", u"", u"SELECT a FROM t ORDER BY a"},
      {u"SELECT a FROM t WHERE", u"y = 2", u"SELECT a FROM t WHERE y = 2"},
      {u"no statement", u"y = 2", u"no statement"},
  };
  for (const auto& c : setWhere) {
    SCOPED_TRACE(U8(c.sql));
    EXPECT_EQ(U8(SqlSetWhere(c.sql, c.argument)), U8(c.expected));
  }
  // SqlAddWhere joins with AND and puts parentheses around a side with a top-level OR; OR inside
  // parentheses or quotes does not count.
  const TSetCase addWhere[] = {
      {u"SELECT a FROM t", u"y = 2", u"SELECT a FROM t WHERE y = 2"},
      {u"SELECT a FROM t WHERE x = 1", u"y = 2", u"SELECT a FROM t WHERE x = 1 AND y = 2"},
      // An OR on either side keeps its meaning.
      {u"SELECT a FROM t WHERE x = 1 OR z = 3", u"y = 2", u"SELECT a FROM t WHERE (x = 1 OR z = 3) AND y = 2"},
      {u"SELECT a FROM t WHERE x = 1", u"y = 2 or y = 3", u"SELECT a FROM t WHERE x = 1 AND (y = 2 or y = 3)"},
      {u"SELECT a FROM t WHERE (x = 1 OR z = 3)", u"'OR' = y", u"SELECT a FROM t WHERE (x = 1 OR z = 3) AND 'OR' = y"},
  };
  for (const auto& c : addWhere) {
    SCOPED_TRACE(U8(c.sql));
    EXPECT_EQ(U8(SqlAddWhere(c.sql, c.argument)), U8(c.expected));
  }
}

// SqlSetOrderBy replaces the clause or inserts it before OPTION; an empty argument removes it and
// keeps the closing semicolon.
TEST(SqlClauses, SetOrderBy) {
  const TSetCase cases[] = {
      {u"SELECT a FROM t ORDER BY a", u"b DESC", u"SELECT a FROM t ORDER BY b DESC"},
      {u"SELECT a FROM t WHERE x = 1", u"b", u"SELECT a FROM t WHERE x = 1 ORDER BY b"},
      {u"SELECT a FROM t WHERE x = 1 OPTION (FAST 1)", u"b", u"SELECT a FROM t WHERE x = 1 ORDER BY b OPTION (FAST 1)"},
      {u"SELECT a FROM t ORDER BY a;", u"", u"SELECT a FROM t;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.sql));
    EXPECT_EQ(U8(SqlSetOrderBy(c.sql, c.argument)), U8(c.expected));
  }
}

// GetFieldsInSelect returns the text between SELECT (and DISTINCT) and the top-level FROM with its
// inner spacing kept, or empty text when there is no FROM.
TEST(TksSQL, SelectListAndRowLimit) {
  TksSQL q;
  EXPECT_EQ(U8(q.GetFieldsInSelect(u"SELECT a,  b FROM t")), "a,  b");
  EXPECT_EQ(U8(q.GetFieldsInSelect(u"SELECT * FROM t")), "*");
  EXPECT_EQ(U8(q.GetFieldsInSelect(u"SELECT DISTINCT a, (SELECT 1 FROM u) FROM t")), "a, (SELECT 1 FROM u)");
  EXPECT_EQ(U8(q.GetFieldsInSelect(u"SELECT a")), "");

  // Fields already in the list, matched without regard to case, are not added again; newlines in
  // the statement become single spaces, and statements that are not a SELECT stay as they are.
  const TSetCase add[] = {
      {u"SELECT a, b FROM t", u"b, c", u"SELECT a, b, c FROM t"},
      {u"SELECT a, B FROM t", u"b, isnull(c, 0)", u"SELECT a, B, isnull(c, 0) FROM t"},
      {u"SELECT DISTINCT\na\nFROM t", u"c", u"SELECT DISTINCT a, c FROM t"},
      {u"UPDATE t SET a = 1", u"c", u"UPDATE t SET a = 1"},
  };
  for (const auto& c : add) {
    SCOPED_TRACE(U8(c.sql));
    String sql = c.sql;
    // With (false, true) the fields are appended and the passed text is updated as well, which the
    // next line checks.
    EXPECT_EQ(U8(TksSQL().AddFieldsToSelect(sql, c.argument, false, true)), U8(c.expected));
    EXPECT_EQ(U8(sql), U8(c.expected));
  }
  String sql = u"SELECT a, b FROM t";
  // With (true, false) the list is replaced, and the passed text is left as it was.
  EXPECT_EQ(U8(q.AddFieldsToSelect(sql, u"b, c", true, false)), "SELECT b, c FROM t");
  EXPECT_EQ(U8(sql), "SELECT a, b FROM t");

  // The limit goes after DISTINCT and replaces an existing TOP with PERCENT; CR, LF and tab each
  // become one space, a line comment becomes one space, and text inside quotes keeps its newline.
  struct {
    const char16_t* sql;
    const char16_t* expected;
  } const limits[] = {
      {u"select a, b from t", u"select TOP 10 a, b from t"},
      {u"SELECT DISTINCT name FROM t", u"SELECT DISTINCT TOP 10 name FROM t"},
      {u"SELECT TOP 5 a FROM t", u"SELECT TOP 10 a FROM t"},
      {u"SELECT DISTINCT TOP (5) PERCENT a FROM t", u"SELECT DISTINCT TOP 10 a FROM t"},
      {u"SELECT a\r\nFROM t\twhere b = 'x\ny'", u"SELECT TOP 10 a  FROM t where b = 'x\ny'"},
      {u"SELECT a FROM t -- note\nWHERE b = 1", u"SELECT TOP 10 a FROM t   WHERE b = 1"},
      {u"UPDATE t SET a = 1", u"UPDATE t SET a = 1"},
  };
  for (const auto& c : limits) {
    SCOPED_TRACE(U8(c.sql));
    String s = c.sql;
    EXPECT_EQ(U8(q.LimitResultRowsTo(s, 10, false)), U8(c.expected));
  }
}

TEST(TksSQL, OrderByAndTableName) {
  TksSQL q;
  // The test expects NAME not to be added again because name is already in the ORDER BY, while id
  // is appended.
  EXPECT_EQ(U8(q.AddOrderBy(u"SELECT a FROM t ORDER BY name", u"NAME, id")), "SELECT a FROM t ORDER BY name, id");
  EXPECT_EQ(U8(q.AddOrderBy(u"SELECT a FROM t", u"id")), "SELECT a FROM t ORDER BY id");
  // The test expects a single table to be returned without a bare alias, while a name with AS and
  // a JOIN come back as full text; a list of tables or a subquery gives an empty result.
  struct {
    const char16_t* sql;
    const char16_t* table;
  } const names[] = {
      {u"SELECT * FROM Orders o", u"Orders"},
      {u"SELECT * FROM Orders", u"Orders"},
      {u"SELECT * FROM a, b", u""},
      {u"SELECT * FROM [Order Details] od WHERE x = 1", u"[Order Details]"},
      {u"SELECT * FROM dbo.Orders AS o", u"dbo.Orders AS o"},
      {u"SELECT * FROM (SELECT a FROM b) x", u""},
      {u"SELECT * FROM t1 JOIN t2 ON t1.a = t2.a", u"t1 JOIN t2 ON t1.a = t2.a"},
      {u"SELECT 1", u""},
  };
  for (const auto& c : names) {
    SCOPED_TRACE(U8(c.sql));
    EXPECT_EQ(U8(q.GetTableName(c.sql)), U8(c.table));
  }
  EXPECT_EQ(GetSQLToken(u"not between"), sstNOTBETWEEN);
  // "!=" is not one of the recognised tokens.
  EXPECT_EQ(GetSQLToken(u"!="), sstUnknown);
  EXPECT_EQ(TksSQL::GetParserCode(cpcWHERE), 144);
  // Tab, CR and LF each become one space, so CR LF gives two.
  EXPECT_EQ(U8(TksSQL::NormalizeWhiteSpace(u"a\tb\r\nc")), "a b  c");
}

// Only criteria in the WHERE clause count, not the select list or ORDER BY, and not text inside
// quotes; the name is matched without regard to case.
TEST(TksSQL, WhereContainsCriterion) {
  TksSQL q;
  EXPECT_FALSE(q.WhereContainsCriterion(u"SELECT id FROM t", u"id"));
  EXPECT_FALSE(q.WhereContainsCriterion(u"SELECT id FROM t WHERE x = 1", u"id"));
  EXPECT_FALSE(q.WhereContainsCriterion(u"SELECT a FROM t WHERE x = 1 ORDER BY id", u"id"));
  EXPECT_FALSE(q.WhereContainsCriterion(u"SELECT a FROM t WHERE x = 'id'", u"id"));
  EXPECT_TRUE(q.WhereContainsCriterion(u"SELECT a FROM t WHERE x = 1 AND ID > 2", u"id"));
}

// An empty criterion removes the field's condition together with one neighbouring connective;
// otherwise the condition is replaced. The statement is changed in place and also returned.
TEST(TksSQL, ReplaceWhereCriterion) {
  struct {
    const char16_t* sql;
    const char16_t* field;
    const char16_t* criterion;
    const char16_t* expected;
  } const cases[] = {
      {u"SELECT * FROM t WHERE (id = :id)", u"id", u"", u"SELECT * FROM t"},
      {u"SELECT * FROM t WHERE (id = :id) ORDER BY a", u"id", u"", u"SELECT * FROM t ORDER BY a"},
      {u"SELECT * FROM t WHERE code IN (1, (2)) AND x = 1", u"code", u"code = 5",
       u"SELECT * FROM t WHERE code = 5 AND x = 1"},
      {u"SELECT * FROM t WHERE d BETWEEN :a AND :b", u"d", u"d IS NULL", u"SELECT * FROM t WHERE d IS NULL"},
      // Removal takes the neighbouring connective, never one of BETWEEN.
      {u"SELECT * FROM t WHERE a = 1 AND id = 2 OR c = 3", u"id", u"", u"SELECT * FROM t WHERE a = 1 OR c = 3"},
      {u"SELECT * FROM t WHERE a = 1 OR id = 2 AND c = 3", u"id", u"", u"SELECT * FROM t WHERE a = 1 OR c = 3"},
      {u"SELECT * FROM t WHERE id = 2 AND c = 3", u"id", u"", u"SELECT * FROM t WHERE c = 3"},
      {u"SELECT * FROM t WHERE c = 3 AND id = 2", u"id", u"", u"SELECT * FROM t WHERE c = 3"},
      {u"SELECT * FROM t WHERE d BETWEEN 1 AND 5 AND id = 2", u"id", u"", u"SELECT * FROM t WHERE d BETWEEN 1 AND 5"},
      {u"SELECT * FROM t WHERE d BETWEEN 1 AND 5 AND id = 2", u"d", u"", u"SELECT * FROM t WHERE id = 2"},
      {u"SELECT * FROM t WHERE a = 1 AND (id = 2) ORDER BY a", u"id", u"", u"SELECT * FROM t WHERE a = 1 ORDER BY a"},
      {u"SELECT * FROM t WHERE a = 1 AND (b = 2 OR id LIKE 'x%')", u"id", u"",
       u"SELECT * FROM t WHERE a = 1 AND (b = 2)"},
      {u"SELECT * FROM t WHERE id NOT IN (SELECT k FROM u WHERE id = 1) AND a = 'id = 3'", u"id", u"",
       u"SELECT * FROM t WHERE a = 'id = 3'"},
      {u"SELECT * FROM t WHERE name = 'O''Neil AND x' AND id IS NOT NULL", u"id", u"",
       u"SELECT * FROM t WHERE name = 'O''Neil AND x'"},
      {u"SELECT * FROM t WHERE [id] = -1", u"[id]", u"[id] = 0", u"SELECT * FROM t WHERE [id] = 0"},
      {u"SELECT * FROM t WHERE d >= dateadd(day, -1, getdate()) AND x = 1", u"d", u"", u"SELECT * FROM t WHERE x = 1"},
      // The field as a value is not a criterion of it.
      {u"SELECT * FROM t WHERE x = id AND id = 7", u"id", u"id = 8", u"SELECT * FROM t WHERE x = id AND id = 8"},
      // No end can be found: the statement stays.
      {u"SELECT * FROM t WHERE id IN (1, 2", u"id", u"", u"SELECT * FROM t WHERE id IN (1, 2"},
      {u"SELECT * FROM t WHERE id != 3", u"id", u"", u"SELECT * FROM t WHERE id != 3"},
      {u"SELECT * FROM t", u"id", u"", u"SELECT * FROM t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.sql));
    String sql = c.sql;
    // The true is passed in every case; the result and the changed argument must both match the
    // expected text.
    EXPECT_EQ(U8(TksSQL().ReplaceWhereCriterion(sql, c.field, c.criterion, true)), U8(c.expected));
    EXPECT_EQ(U8(sql), U8(c.expected));
  }
}

}  // namespace

namespace {

// Text, Null and AnsiString all map to ftString, long long to ftInteger, and a byte array to
// ftVariant.
TEST(TksSQL, DataTypeOfVariants) {
  const std::pair<Variant, TFieldType> cases[] = {
      {Variant(u"text"), ftString},  {Variant::Null(), ftString},         {Variant(AnsiString("a")), ftString},
      {Variant(short{1}), ftSmallint}, {Variant(1), ftInteger},           {Variant(static_cast<long long>(1)), ftInteger},
      {Variant(static_cast<unsigned short>(1)), ftWord}, {Variant(1.5), ftFloat}, {Variant(true), ftBoolean},
      {Variant::FromDateTime(1.0), ftDateTime}, {Variant(Currency()), ftCurrency},
      {Variant(std::vector<Byte>{1}), ftVariant},
  };
  for (const auto& [value, type] : cases) EXPECT_EQ(TksSQL::DataType(value), type) << value.VarType();
}

}  // namespace

}  // namespace sql_text_test
