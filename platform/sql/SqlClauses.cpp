/*
 * Finds the clauses of a SELECT once, in TSqlSelectText's constructor, as character and token
 * spans; Get and Set then read or splice clause bodies from those spans without parsing again. The
 * tokens keep comments, so Get can leave comments out and Set can keep them in place. Scanning
 * stops at the first top-level token that ends the query. The free functions build a
 * TSqlSelectText for each call, or work on token lists directly for TOP, comma lists and AND/OR
 * criteria. Text outside the edited span is copied unchanged.
 */
#include "platform/sql/SqlClauses.h"

#include "platform/rtl/Strings.h"

namespace {

// Indexed by TSqlClause's values, so this order must match the enum. GROUP and ORDER are matched
// alone, and a following BY is then required.
constexpr StringView ClauseKeyword[SqlClauseCount] = {u"SELECT", u"INTO", u"FROM", u"WHERE",
                                                      u"GROUP", u"HAVING", u"ORDER"};

bool IsComment(const TSqlToken& token) { return token.Kind == TSqlTokenKind::Comment; }

// Index of the next token after k that is not a comment, or tokens.size().
size_t NextCode(const std::vector<TSqlToken>& tokens, size_t k) {
  ++k;
  while (k < tokens.size() && IsComment(tokens[k])) ++k;
  return k;
}

}  // namespace

// Token offsets index the member FSql. FSql is declared before FTokens, so it is already built
// when SqlTokenize reads it.
TSqlSelectText::TSqlSelectText(StringView sql) : FSql(sql), FTokens(SqlTokenize(FSql, true)) {
  const StringView text = FSql;
  FQueryEnd = FTokens.size();
  size_t k = 0;
  // Tokens before the first top-level SELECT, such as a WITH part, are skipped, so none of their
  // words can open a clause. Without a SELECT, k reaches the end and no span is found.
  while (k < FTokens.size() &&
         !(FTokens[k].Depth == 0 && SqlIsKeyword(text, FTokens[k], u"SELECT")))
    ++k;
  TSqlClauseSpan* current = nullptr;
  size_t lastClause = 0;
  // BodyStart and BodyEnd skip comments at either edge, so a trailing "-- note" lies outside the
  // body. A body with nothing but comments falls back to KeywordEnd at both ends, which makes it
  // empty and places it right after the keyword.
  auto closeCurrent = [&](size_t endToken) {
    if (!current) return;
    current->EndToken = endToken;
    current->BodyEnd = current->KeywordEnd;
    for (size_t j = current->FirstToken; j < endToken; ++j)
      if (!IsComment(FTokens[j])) current->BodyEnd = FTokens[j].End;
    current->BodyStart = current->KeywordEnd;
    for (size_t j = current->FirstToken; j < endToken; ++j)
      if (!IsComment(FTokens[j])) {
        current->BodyStart = FTokens[j].Start;
        break;
      }
  };
  for (; k < FTokens.size(); ++k) {
    const TSqlToken& token = FTokens[k];
    if (token.Depth != 0 || IsComment(token)) continue;
    // A top-level ";", UNION, EXCEPT, INTERSECT, OPTION or FOR XML/JSON/BROWSE ends the query.
    // FQueryEnd then bounds the last clause, so Set never splices into what follows it.
    if (token.Kind == TSqlTokenKind::Symbol && text[token.Start] == u';') {
      FQueryEnd = k;
      break;
    }
    if (token.Kind != TSqlTokenKind::Name) continue;
    if (SqlIsKeyword(text, token, u"UNION") || SqlIsKeyword(text, token, u"EXCEPT") ||
        SqlIsKeyword(text, token, u"INTERSECT") || SqlIsKeyword(text, token, u"OPTION")) {
      FQueryEnd = k;
      break;
    }
    if (SqlIsKeyword(text, token, u"FOR")) {
      const size_t n = NextCode(FTokens, k);
      if (n < FTokens.size() && (SqlIsKeyword(text, FTokens[n], u"XML") || SqlIsKeyword(text, FTokens[n], u"JSON") ||
                                 SqlIsKeyword(text, FTokens[n], u"BROWSE"))) {
        FQueryEnd = k;
        break;
      }
      continue;
    }
    // Only clauses after the current one are tried, so a later repeat of an earlier keyword stays
    // part of the current body. In "SELECT a FROM t WHERE x", the search resumes at WHERE once
    // FROM is found.
    for (size_t c = current ? lastClause + 1 : 0; c < SqlClauseCount; ++c) {
      if (!SqlIsKeyword(text, token, ClauseKeyword[c])) continue;
      size_t keywordEnd = token.End;
      size_t bodyFirst = k + 1;
      const auto clause = static_cast<TSqlClause>(c);
      if (clause == TSqlClause::GroupBy || clause == TSqlClause::OrderBy) {
        const size_t by = NextCode(FTokens, k);
        // GROUP or ORDER without BY is not a clause. The break leaves that word in the current
        // body.
        if (by >= FTokens.size() || !SqlIsKeyword(text, FTokens[by], u"BY")) break;
        keywordEnd = FTokens[by].End;
        bodyFirst = by + 1;
      }
      closeCurrent(k);
      current = &FSpans[c];
      lastClause = c;
      current->Found = true;
      current->KeywordStart = token.Start;
      current->KeywordEnd = keywordEnd;
      current->FirstToken = bodyFirst;
      // Setting k to the token before the body lets the loop's ++k resume at the body, so BY is
      // never read again as a word.
      k = bodyFirst - 1;
      break;
    }
  }
  // The last clause found runs to the query's end, not to the end of the tokens.
  closeCurrent(FQueryEnd);
}

String TSqlSelectText::Get(TSqlClause clause, bool omitComment) const {
  const TSqlClauseSpan& span = Span(clause);
  if (!span.Found) return String();
  const StringView text = FSql;
  if (!omitComment) return Trim(text.substr(span.BodyStart, span.BodyEnd - span.BodyStart));
  String body;
  size_t from = span.BodyStart;
  for (size_t j = span.FirstToken; j < span.EndToken; ++j) {
    const TSqlToken& token = FTokens[j];
    if (!IsComment(token) || token.Start < from) continue;
    if (token.Start >= span.BodyEnd) break;
    body.append(text.substr(from, token.Start - from));
    body.push_back(u' ');
    from = token.End;
  }
  if (from < span.BodyEnd) body.append(text.substr(from, span.BodyEnd - from));
  return Trim(body);
}

String TSqlSelectText::Set(TSqlClause clause, StringView body) const {
  const StringView text = FSql;
  const String trimmed = Trim(body);
  const TSqlClauseSpan& span = Span(clause);
  String result;
  if (span.Found) {
    if (trimmed.empty()) {
      // The clause goes with the blanks in front of it.
      size_t start = span.KeywordStart;
      while (start > 0 && SqlIsBlank(text[start - 1])) --start;
      // Removal cuts from the blanks before the keyword up to BodyEnd, so comments after the body
      // stay. "SELECT a FROM t WHERE x" loses " WHERE x".
      result.append(text.substr(0, start));
      result.append(text.substr(span.BodyEnd));
      return result;
    }
    result.append(text.substr(0, span.BodyStart));
    // An empty body has BodyStart equal to KeywordEnd, so a blank is added to keep the new body
    // off the keyword.
    if (span.BodyStart == span.KeywordEnd) result.push_back(u' ');
    result.append(trimmed);
    result.append(text.substr(span.BodyEnd));
    return result;
  }
  if (trimmed.empty()) return String(text);
  // A new clause follows the last clause before it that the statement has.
  size_t at = text.size();
  bool placed = false;
  // Counts c down from the clause just before the one being added, and inserts right after that
  // clause's BodyEnd. Adding WHERE x to "SELECT a FROM t ORDER BY b" gives "SELECT a FROM t WHERE
  // x ORDER BY b".
  for (size_t c = static_cast<size_t>(clause); c-- > 0;) {
    if (FSpans[c].Found) {
      at = FSpans[c].BodyEnd;
      placed = true;
      break;
    }
  }
  if (!placed) return String(text);  // no SELECT: nothing to attach it to
  const bool byClause = clause == TSqlClause::GroupBy || clause == TSqlClause::OrderBy;
  result.append(text.substr(0, at));
  result.push_back(u' ');
  result.append(ClauseKeyword[static_cast<size_t>(clause)]);
  result.append(byClause ? u" BY " : u" ");
  result.append(trimmed);
  result.append(text.substr(at));
  return result;
}

String SqlGetFrom(StringView sql, bool omitComment) {
  return TSqlSelectText(sql).Get(TSqlClause::From, omitComment);
}

String SqlGetWhere(StringView sql, bool omitComment) {
  return TSqlSelectText(sql).Get(TSqlClause::Where, omitComment);
}

String SqlGetOrderBy(StringView sql) { return TSqlSelectText(sql).Get(TSqlClause::OrderBy, false); }

String SqlSetWhere(StringView sql, StringView condition) {
  return TSqlSelectText(sql).Set(TSqlClause::Where, condition);
}

String SqlSetOrderBy(StringView sql, StringView fields) {
  return TSqlSelectText(sql).Set(TSqlClause::OrderBy, fields);
}

bool SqlHasTopLevelOr(StringView condition) {
  for (const TSqlToken& token : SqlTokenize(condition))
    if (token.Depth == 0 && SqlIsKeyword(condition, token, u"OR")) return true;
  return false;
}

String SqlAndConditions(StringView left, StringView right) {
  const String l = Trim(left);
  const String r = Trim(right);
  if (l.empty()) return r;
  if (r.empty()) return l;
  // A side is bracketed only when it has a top-level OR, because AND binds closer. "a OR b" and
  // "c" give "(a OR b) AND c".
  auto side = [](const String& s) { return SqlHasTopLevelOr(s) ? u"(" + s + u")" : s; };
  return side(l) + u" AND " + side(r);
}

String SqlAddWhere(StringView sql, StringView condition) {
  const TSqlSelectText text(sql);
  // The current WHERE is read with its comments kept, so they survive into the combined condition.
  return text.Set(TSqlClause::Where, SqlAndConditions(text.Get(TSqlClause::Where, false), condition));
}

std::vector<String> SqlSplitList(StringView text) {
  std::vector<String> items;
  size_t from = 0;
  auto add = [&](size_t to) {
    String item = Trim(text.substr(from, to - from));
    if (!item.empty()) items.push_back(std::move(item));
  };
  for (const TSqlToken& token : SqlTokenize(text, true)) {
    // Commas inside parentheses have a depth above 0, so "a, f(b, c)" gives two items.
    if (token.Depth == 0 && SqlIsSymbol(text, token, u',')) {
      add(token.Start);
      from = token.End;
    }
  }
  add(text.size());
  return items;
}

String SqlToOneLine(StringView sql) {
  String result;
  result.reserve(sql.size());
  size_t from = 0;
  auto gap = [&](size_t to) {
    for (size_t i = from; i < to; ++i) result.push_back(SqlIsBlank(sql[i]) ? u' ' : sql[i]);
  };
  for (const TSqlToken& token : SqlTokenize(sql, true)) {
    gap(token.Start);
    const StringView text = token.Text(sql);
    if (token.Kind == TSqlTokenKind::Comment && text.starts_with(u"--"))
      result.push_back(u' ');
    else if (token.Kind == TSqlTokenKind::Comment)
      for (char16_t c : text) result.push_back(SqlIsBlank(c) ? u' ' : c);
    else
      result.append(text);
    from = token.End;
  }
  gap(sql.size());
  return result;
}

String SqlSetTop(StringView sql, Int64 count) {
  const TSqlSelectText text(sql);
  const TSqlClauseSpan& select = text.Span(TSqlClause::Select);
  if (!select.Found) return String(sql);
  const auto& tokens = text.Tokens();
  std::vector<size_t> code;
  for (size_t k = select.FirstToken; k < select.EndToken; ++k)
    if (!IsComment(tokens[k])) code.push_back(k);
  auto keyword = [&](size_t i, StringView word) {
    return i < code.size() && SqlIsKeyword(sql, tokens[code[i]], word);
  };
  size_t at = select.KeywordEnd;
  size_t i = 0;
  if (keyword(0, u"DISTINCT")) at = tokens[code[i++]].End;
  size_t rest = at;
  // The TOP argument is one token or a parenthesised group. For "SELECT TOP (10) PERCENT a", rest
  // moves past ")" and then past PERCENT, so only " a" follows the new " TOP n".
  if (keyword(i, u"TOP") && i + 1 < code.size()) {
    size_t last = code[i + 1];
    if (SqlIsSymbol(sql, tokens[last], u'(')) last = SqlMatchingParen(sql, tokens, last);
    if (last < tokens.size()) {
      rest = tokens[last].End;
      size_t next = i + 2;
      while (next < code.size() && code[next] <= last) ++next;
      if (keyword(next, u"PERCENT")) rest = tokens[code[next]].End;
    }
  }
  String result(sql.substr(0, at));
  result += u" TOP " + IntToStr(count);
  result.append(sql.substr(rest));
  return result;
}

std::vector<TSqlCriterion> SqlSplitCondition(StringView condition, bool splitAtOr) {
  std::vector<TSqlCriterion> criteria;
  String connective;
  size_t from = 0;
  // between is set by BETWEEN and cleared by the next top-level AND, which belongs to it. "x
  // BETWEEN 1 AND 2 AND y" splits once, before y.
  bool between = false;
  auto add = [&](size_t to) {
    criteria.push_back({connective, Trim(condition.substr(from, to - from))});
  };
  for (const TSqlToken& token : SqlTokenize(condition)) {
    if (token.Depth != 0) continue;
    if (SqlIsKeyword(condition, token, u"BETWEEN")) {
      between = true;
      continue;
    }
    const bool isAnd = SqlIsKeyword(condition, token, u"AND");
    if (isAnd && between) {
      between = false;
      continue;
    }
    if (isAnd || (splitAtOr && SqlIsKeyword(condition, token, u"OR"))) {
      add(token.Start);
      // The connective keeps the case it was written in, so SqlJoinCondition gives back what was
      // typed.
      connective = String(token.Text(condition));
      from = token.End;
    }
  }
  add(condition.size());
  // An empty condition yields one empty criterion from the final add. It is dropped, so an empty
  // text has no criteria. Empty criteria between connectives are kept.
  if (criteria.size() == 1 && criteria[0].Text.empty()) criteria.clear();
  return criteria;
}

void SqlRemoveCriterion(std::vector<TSqlCriterion>& criteria, size_t index) {
  if (index >= criteria.size()) return;
  const bool hasAfter = index + 1 < criteria.size();
  const bool afterIsAnd = hasAfter && SameText(criteria[index + 1].Connective, u"AND");
  const bool ownIsOr = SameText(criteria[index].Connective, u"OR");
  // For "a OR b AND c", removing b (own OR, AND after) hands OR to c, giving "a OR c". Removing
  // the first criterion passes its empty connective on. Removing the last one drops its connective
  // with it.
  if (hasAfter && (index == 0 || afterIsAnd || ownIsOr)) criteria[index + 1].Connective = criteria[index].Connective;
  criteria.erase(criteria.begin() + static_cast<std::ptrdiff_t>(index));
}

String SqlJoinCondition(const std::vector<TSqlCriterion>& criteria) {
  String joined;
  for (const TSqlCriterion& criterion : criteria) {
    if (!joined.empty()) joined += u" ";
    // A connective is written only after some text has been joined, so the first criterion's
    // connective never appears.
    if (!criterion.Connective.empty() && !joined.empty()) joined += criterion.Connective + u" ";
    joined += criterion.Text;
  }
  return joined;
}
