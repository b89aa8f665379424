// The clauses of a SELECT statement, read and replaced as text. Clauses are
// found at parenthesis depth 0 from the statement's first SELECT on, so a
// sub-select, a window's ORDER BY or a word inside a literal, a bracketed
// name or a comment never counts. Everything outside the clause that is
// replaced stays byte for byte.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "platform/rtl/Types.h"
#include "platform/sql/SqlLexer.h"

// In the order the clauses appear in a statement.
enum class TSqlClause { Select, Into, From, Where, GroupBy, Having, OrderBy };
inline constexpr size_t SqlClauseCount = 7;

struct TSqlClauseSpan {
  bool Found = false;
  size_t KeywordStart = 0;  // first character of SELECT, FROM, ORDER (of ORDER BY) ...
  size_t KeywordEnd = 0;    // one past the keyword (past BY for GROUP BY, ORDER BY)
  size_t BodyStart = 0;     // first character of the body; KeywordEnd when it is empty
  size_t BodyEnd = 0;       // one past the body's last token other than a comment
  size_t FirstToken = 0;    // the body's tokens are [FirstToken, EndToken)
  size_t EndToken = 0;
};

class TSqlSelectText {
 public:
  explicit TSqlSelectText(StringView sql);

  StringView Sql() const { return FSql; }
  // Tokens of the statement, comments included.
  const std::vector<TSqlToken>& Tokens() const { return FTokens; }
  const TSqlClauseSpan& Span(TSqlClause clause) const { return FSpans[static_cast<size_t>(clause)]; }
  // Index of the token that ends the SELECT (UNION, OPTION, ";" ...), or the
  // number of tokens.
  size_t QueryEndToken() const { return FQueryEnd; }

  // The body of the clause, trimmed; with omitComment its comments are left
  // out. Empty when the statement has no such clause.
  String Get(TSqlClause clause, bool omitComment) const;
  // The statement with the clause's body replaced by body; an empty body
  // removes the clause, and a missing clause is added in its place.
  String Set(TSqlClause clause, StringView body) const;

 private:
  String FSql;
  std::vector<TSqlToken> FTokens;
  std::array<TSqlClauseSpan, SqlClauseCount> FSpans;
  size_t FQueryEnd = 0;
};

String SqlGetFrom(StringView sql, bool omitComment);
String SqlGetWhere(StringView sql, bool omitComment);
String SqlGetOrderBy(StringView sql);
String SqlSetWhere(StringView sql, StringView condition);
// The existing condition AND the new one, each in parentheses when it has
// an OR at its top level, so neither changes meaning.
String SqlAddWhere(StringView sql, StringView condition);
String SqlSetOrderBy(StringView sql, StringView fields);

// Joins two conditions with AND, bracketing a side with a top-level OR.
String SqlAndConditions(StringView left, StringView right);
// True when the condition has an OR outside parentheses.
bool SqlHasTopLevelOr(StringView condition);
// Splits text at commas outside parentheses; items trimmed, empty ones dropped.
std::vector<String> SqlSplitList(StringView text);
// The statement on one line: each tab and line break between tokens becomes
// a blank and a line comment becomes one blank (a line break would no
// longer end it); literals and quoted names keep their text.
String SqlToOneLine(StringView sql);

// The statement with TOP count after SELECT [DISTINCT]; a TOP n [PERCENT]
// already there is replaced. Without SELECT it is returned as it is.
String SqlSetTop(StringView sql, Int64 count);

// One criterion of a condition and the connective ("AND", "OR" as written;
// empty for the first) that joins it to the one before.
struct TSqlCriterion {
  String Connective;
  String Text;
};
// Splits a condition at AND (and, when asked, OR) outside parentheses,
// literals and quoted names; the AND of BETWEEN ... AND never splits.
std::vector<TSqlCriterion> SqlSplitCondition(StringView condition, bool splitAtOr);
// Removes criterion `index`. AND binds closer than OR, so the criterion
// leaves with its AND side: with an AND after it, that AND goes and the
// criterion's own connective moves to the next one.
void SqlRemoveCriterion(std::vector<TSqlCriterion>& criteria, size_t index);
// The criteria joined with their connectives and single blanks.
String SqlJoinCondition(const std::vector<TSqlCriterion>& criteria);
