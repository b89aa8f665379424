/*
 * Reads and edits parts of SELECT statements: the FROM, WHERE and ORDER BY clauses, the select
 * list, the row limit and single WHERE criteria. TSqlSelectText tokenizes a statement and gives
 * each clause's token span. FindSelectList turns those spans into the character range of the
 * select list. TCriterionWalk copies the WHERE tokens without comments so that a criterion can be
 * parsed by index. Edits are spliced into the original text at token offsets, and methods taking
 * String& write their result back only with persistChanges, returning it either way.
 */
#include "runtime/ksSQL.h"

#include <optional>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/sql/SqlClauses.h"

namespace {

// The select list as a half-open range of characters in the statement's text.
struct TSelectList {
  size_t Start;  // first character after SELECT [DISTINCT]
  size_t End;    // first character of INTO or FROM
};

// Where the select list lies; empty without SELECT or FROM.
std::optional<TSelectList> FindSelectList(const TSqlSelectText& text) {
  const TSqlClauseSpan& select = text.Span(TSqlClause::Select);
  const TSqlClauseSpan& from = text.Span(TSqlClause::From);
  if (!select.Found || !from.Found) return std::nullopt;
  const TSqlClauseSpan& into = text.Span(TSqlClause::Into);
  // Only the first non-comment token of the SELECT span is checked: when it is DISTINCT the list
  // starts after it, otherwise right after SELECT.
  size_t start = select.KeywordEnd;
  const auto& tokens = text.Tokens();
  for (size_t k = select.FirstToken; k < select.EndToken; ++k) {
    if (tokens[k].Kind == TSqlTokenKind::Comment) continue;
    if (SqlIsKeyword(text.Sql(), tokens[k], u"DISTINCT")) start = tokens[k].End;
    break;
  }
  // With "SELECT a INTO :x FROM t" the list ends at INTO, so the host variables are not taken as
  // fields.
  return TSelectList{start, into.Found ? into.KeywordStart : from.KeywordStart};
}

// Items of a comma list (outside parentheses) joined with ", ", those of
// extra that the list lacks (ignoring case) appended.
String MergeLists(StringView list, StringView extra) {
  // Each new item is checked against items, which grows as items are appended, so duplicates
  // inside extra are dropped too: "a, b" with "B, c, c" gives "a, b, c".
  std::vector<String> items = SqlSplitList(SqlToOneLine(list));
  for (String& item : SqlSplitList(SqlToOneLine(extra))) {
    bool present = false;
    for (const String& have : items) present = present || SameText(have, item);
    if (!present) items.push_back(std::move(item));
  }
  String joined;
  for (const String& item : items) {
    if (!joined.empty()) joined += u", ";
    joined += item;
  }
  return joined;
}

bool IsConnective(StringView sql, const TSqlToken& token) {
  return SqlIsKeyword(sql, token, u"AND") || SqlIsKeyword(sql, token, u"OR");
}

// The tokens of the WHERE clause without comments; a criterion is walked
// through them by index.
class TCriterionWalk {
 public:
  // Without a WHERE clause FCode stays empty and every walk finds nothing.
  TCriterionWalk(const TSqlSelectText& text) : FSql(text.Sql()) {
    const TSqlClauseSpan& where = text.Span(TSqlClause::Where);
    if (!where.Found) return;
    for (size_t k = where.FirstToken; k < where.EndToken; ++k)
      if (text.Tokens()[k].Kind != TSqlTokenKind::Comment) FCode.push_back(text.Tokens()[k]);
  }

  size_t Count() const { return FCode.size(); }
  const TSqlToken& operator[](size_t k) const { return FCode[k]; }
  StringView Text(size_t k) const { return FCode[k].Text(FSql); }
  bool Keyword(size_t k, StringView word) const { return k < FCode.size() && SqlIsKeyword(FSql, FCode[k], word); }
  bool Symbol(size_t k, char16_t c) const { return k < FCode.size() && SqlIsSymbol(FSql, FCode[k], c); }

  // The ")" closing the "(" at k, or Count().
  size_t Close(size_t k) const {
    // A ")" counts only at the same Depth as the "(" at k, so the ")" of nested pairs are passed
    // over.
    for (size_t j = k + 1; j < FCode.size(); ++j)
      if (FCode[j].Depth == FCode[k].Depth && SqlIsSymbol(FSql, FCode[j], u')')) return j;
    return FCode.size();
  }

  // Where a criterion may start: first in the clause, after a connective,
  // NOT or "(".
  bool AtCriterionStart(size_t k) const {
    return k == 0 || IsConnective(FSql, FCode[k - 1]) || Keyword(k - 1, u"NOT") || Symbol(k - 1, u'(');
  }

  // The last token of the value that starts at k: a parameter after ":",
  // a signed number, a parenthesised expression or a function call.
  std::optional<size_t> Value(size_t k) const {
    if (k >= FCode.size()) return std::nullopt;
    // At most one leading ":", "-" or "+" is skipped; a value that runs past the clause, or a "("
    // with no matching ")", gives no value.
    if (Symbol(k, u':') || Symbol(k, u'-') || Symbol(k, u'+')) ++k;
    if (k >= FCode.size()) return std::nullopt;
    if (Symbol(k, u'(')) return Closed(Close(k));
    if (FCode[k].Kind == TSqlTokenKind::Name && Symbol(k + 1, u'(')) return Closed(Close(k + 1));
    return k;
  }

  // The last token of the criterion whose field is at k.
  std::optional<size_t> CriterionEnd(size_t k) const {
    size_t op = k + 1;
    if (op >= FCode.size()) return std::nullopt;
    // NOT is joined with the next token, so "NOT LIKE", "NOT BETWEEN" and "NOT IN" each become one
    // kind; NOT followed by anything else falls to the default and ends no criterion.
    TksSQLToken kind = GetSQLToken(Text(op));
    if (kind == sstNOT && op + 1 < FCode.size()) {
      kind = GetSQLToken(u"NOT " + String(Text(op + 1)));
      ++op;
    }
    switch (kind) {
      case sstEquals: case sstDiffers: case sstLT: case sstGT: case sstLTEquals: case sstGTEquals:
        return Value(op + 1);
      case sstLIKE: case sstNOTLIKE: {
        const auto value = Value(op + 1);
        if (value && Keyword(*value + 1, u"ESCAPE")) return Value(*value + 2);
        return value;
      }
      case sstBETWEEN: case sstNOTBETWEEN: {
        const auto low = Value(op + 1);
        // In "d BETWEEN 1 AND 5" the AND after the low value belongs to BETWEEN, and the criterion
        // ends at 5.
        if (!low || !Keyword(*low + 1, u"AND")) return std::nullopt;
        return Value(*low + 2);
      }
      case sstIN: case sstNOTIN:
        if (!Symbol(op + 1, u'(')) return std::nullopt;
        return Closed(Close(op + 1));
      case sstIS:
        if (Keyword(op + 1, u"NULL")) return op + 1;
        if (Keyword(op + 1, u"NOT") && Keyword(op + 2, u"NULL")) return op + 2;
        return std::nullopt;
      default:
        return std::nullopt;
    }
  }

 private:
  std::optional<size_t> Closed(size_t k) const {
    if (k >= FCode.size()) return std::nullopt;
    return k;
  }

  StringView FSql;
  std::vector<TSqlToken> FCode;
};

}  // namespace

TksSQLToken GetSQLToken(StringView text) {
  // The position of each text is the TksSQLToken value returned; entry 0 is never matched, so
  // empty or unknown text gives sstUnknown. Matching ignores case through UpperCase.
  static constexpr StringView Names[] = {u"",        u"=",          u"<>",          u"<",           u">",
                                         u"<=",      u">=",         u"LIKE",        u"NOT",         u"NOT LIKE",
                                         u"IS",      u"NULL",       u"IS NULL",     u"IS NOT NULL", u"BETWEEN",
                                         u"NOT BETWEEN", u"IN",     u"NOT IN",      u"AND",         u"OR"};
  const String upper = UpperCase(text);
  for (size_t k = 1; k < std::size(Names); ++k)
    if (upper == Names[k]) return static_cast<TksSQLToken>(k);
  return sstUnknown;
}

int TksSQL::GetParserCode(TKyCommonParserCode code) {
  switch (code) {
    case cpcSELECT: return 138;
    case cpcFROM: return 112;
    case cpcWHERE: return 144;
    case cpcORDER: return 131;
    case cpcGROUP: return 114;
    case cpcEND: return 108;
  }
  return -1;
}

String TksSQL::GetFrom(StringView sql, bool omitComment) const {
  // Like the other clause accessors here, gives an empty string while Usable() is false.
  return Usable() ? SqlGetFrom(sql, omitComment) : String();
}

String TksSQL::GetWhere(StringView sql, bool omitComment) const {
  return Usable() ? SqlGetWhere(sql, omitComment) : String();
}

String TksSQL::GetOrderBy(StringView sql) const { return Usable() ? SqlGetOrderBy(sql) : String(); }

String TksSQL::SetWhere(StringView sql, StringView condition, bool) const {
  return Usable() ? SqlSetWhere(sql, condition) : String();
}

String TksSQL::AddWhere(StringView sql, StringView condition, bool) const {
  return Usable() ? SqlAddWhere(sql, condition) : String();
}

String TksSQL::SetOrderBy(StringView sql, StringView fields) const {
  return Usable() ? SqlSetOrderBy(sql, fields) : String();
}

String TksSQL::AddOrderBy(StringView sql, StringView fields) const {
  if (!Usable()) return String();
  const String current = SqlGetOrderBy(sql);
  // "ORDER BY a" with "A, b" gives "ORDER BY a, b"; without an ORDER BY the fields are set as
  // given.
  return SqlSetOrderBy(sql, current.empty() ? String(fields) : MergeLists(current, fields));
}

String TksSQL::GetFieldsInSelect(StringView sql) const {
  const TSqlSelectText text(sql);
  const auto list = FindSelectList(text);
  if (!list) return String();
  return Trim(SqlToOneLine(sql.substr(list->Start, list->End - list->Start)));
}

String TksSQL::AddFieldsToSelect(String& sql, StringView fields, bool replaceExisting, bool persistChanges) const {
  const TSqlSelectText text(sql);
  const auto list = FindSelectList(text);
  if (!list) return sql;
  const String current = Trim(SqlToOneLine(StringView(sql).substr(list->Start, list->End - list->Start)));
  // replaceExisting or an empty current list takes fields as given, otherwise they are merged:
  // "SELECT a FROM t" with "b" gives about "SELECT a, b FROM t", the whole statement one-lined.
  const String fresh = replaceExisting || current.empty() ? Trim(fields) : MergeLists(current, fields);
  String result = SqlToOneLine(sql.substr(0, list->Start) + u" " + fresh + u" " +
                               sql.substr(list->End));
  if (persistChanges) sql = result;
  return result;
}

String TksSQL::LimitResultRowsTo(String& sql, int limit, bool persistChanges) const {
  String result = SqlToOneLine(SqlSetTop(sql, limit));
  if (persistChanges) sql = result;
  return result;
}

bool TksSQL::WhereContainsCriterion(StringView sql, StringView fieldName) const {
  const TSqlSelectText text(sql);
  const TCriterionWalk walk(text);
  // Any WHERE token matches, not only a field at a criterion start, so a name inside a value or a
  // function call counts too.
  for (size_t k = 0; k < walk.Count(); ++k)
    if (SameText(walk.Text(k), fieldName)) return true;
  return false;
}

String TksSQL::ReplaceWhereCriterion(String& sql, StringView fieldName, StringView newCriterion,
                                     bool persistChanges) const {
  const TSqlSelectText text(sql);
  const TCriterionWalk walk(text);
  size_t first = walk.Count();
  // Only the first matching name at a criterion start is taken; when its criterion cannot be
  // parsed, sql is returned unchanged and not written back.
  for (size_t k = 0; k < walk.Count() && first == walk.Count(); ++k)
    if (walk[k].Kind == TSqlTokenKind::Name && SameText(walk.Text(k), fieldName) && walk.AtCriterionStart(k))
      first = k;
  if (first == walk.Count()) return sql;
  const auto end = walk.CriterionEnd(first);
  if (!end) return sql;
  size_t last = *end;
  String result;
  if (!Trim(newCriterion).empty()) {
    // A non-empty replacement takes the place of the text from the field to the criterion's last
    // token, leaving the connectives around it.
    result = sql.substr(0, walk[first].Start) + String(newCriterion) + sql.substr(walk[last].End);
  } else {
    // Parentheses that hold nothing but the criterion go with it.
    while (first > 0 && last + 1 < walk.Count() && walk.Symbol(first - 1, u'(') && walk.Close(first - 1) == last + 1) {
      --first;
      ++last;
    }
    // When the criterion is the whole clause, the clause is set empty through SqlSetWhere;
    // otherwise a connective beside it goes too: in "a = 1 AND b = 2 OR c = 3", removing b leaves
    // "a = 1 OR c = 3" and removing c leaves "a = 1 AND b = 2".
    if (first == 0 && last + 1 == walk.Count()) {
      result = SqlSetWhere(sql, u"");
    } else if (const bool after = last + 2 < walk.Count() && IsConnective(sql, walk[last + 1]),
               before = first >= 2 && IsConnective(sql, walk[first - 1]);
               after || before) {
      // AND binds closer than OR: the criterion leaves with its AND side.
      if (after && (!before || walk.Keyword(last + 1, u"AND") || walk.Keyword(first - 1, u"OR")))
        result = sql.substr(0, walk[first].Start) + sql.substr(walk[last + 2].Start);
      else
        result = sql.substr(0, walk[first - 2].End) + sql.substr(walk[last].End);
    } else {
      // With no connective on either side, as after a leading NOT, only the criterion's own tokens
      // are cut.
      result = sql.substr(0, walk[first].Start) + sql.substr(walk[last].End);
    }
  }
  if (persistChanges) sql = result;
  return result;
}

String TksSQL::GetTableName(StringView sql) const {
  // Comments are omitted first; a SELECT (a subquery) or a comma (several tables) gives an empty
  // name.
  const String from = SqlGetFrom(sql, true);
  const std::vector<TSqlToken> tokens = SqlTokenize(from);
  for (const TSqlToken& token : tokens)
    if (SqlIsKeyword(from, token, u"SELECT") || SqlIsSymbol(from, token, u',')) return String();
  // "orders o" gives "orders"; any other shape, such as a join, returns the whole FROM text.
  if (tokens.size() == 2 && tokens[0].Kind == TSqlTokenKind::Name && tokens[1].Kind == TSqlTokenKind::Name)
    return String(tokens[0].Text(from));
  return from;
}

String TksSQL::NormalizeWhiteSpace(StringView s) {
  String result(s);
  // Each tab, line feed and carriage return becomes one space, so the length stays the same and
  // runs of spaces are not collapsed.
  for (char16_t& c : result)
    if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
  return result;
}
