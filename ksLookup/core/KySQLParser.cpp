/*
 * Rewrites a lookup's SELECT text and keeps its ordering as a ranked field list. The parser wraps
 * a top-level set operation into a derived table once, in its constructor, and then hands every
 * clause read and replace to the runtime helper FText over FSQL; Keep stores a result only when
 * persistChanges is set. TKySQLOrderBy merges fields by name, drops fields that name the same
 * column, stable-sorts by weight and renders "a, b DESC"; FromSQL reads an order list back through
 * a parser over a dummy select. The year helpers put a century before two-digit-year keys, and the
 * anonymous helpers split select lists at commas by parenthesis depth and quotes.
 */
#include "ksLookup/core/KySQLParser.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "ksLookup/core/KyCommon.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "platform/sql/SqlLexer.h"
#include "runtime/ksCommon.h"

using namespace KySQLTexts;

namespace {

// Every `from` at parenthesis depth 1 or more becomes `to`. A ")" with no
// "(" open is taken as text: the depth never goes below zero.
String ReplaceInnerChars(StringView text, WideChar from, WideChar to) {
  // The copy is changed in place; quotes are not looked at, so a parenthesis inside a literal
  // still counts. Example: "f(a,b),c" with ',' to '~' gives "f(a~b),c".
  String result(text);
  int depth = 0;
  for (WideChar& c : result) {
    if (c == u'(') ++depth;
    else if (c == u')') depth = std::max(0, depth - 1);
    else if (depth > 0 && c == from) c = to;
  }
  return result;
}

// The first blank outside parentheses; npos when none.
size_t OuterBlank(StringView text) {
  // Example: "LEFT(x, 2) DESC" gives the index of the blank after ")", not the one inside the
  // call.
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'(') ++depth;
    else if (text[i] == u')') depth = std::max(0, depth - 1);
    else if (depth == 0 && text[i] == u' ') return i;
  }
  return StringView::npos;
}

bool AnsiSameTextNotEmpty(StringView a, StringView b) {
  const String ta = Trim(a);
  // Only the left side decides emptiness, so two empty special orders never count as the same and
  // plain fields are not dropped as duplicates.
  return !ta.empty() && AnsiSameText(ta, Trim(b));
}

bool IsIdentifierChar(WideChar c) {
  // Any character above 127 counts as part of a name, so non-ASCII identifiers are read whole.
  return c == u'_' || c == u'@' || c == u'#' || c == u'$' || c > 127 || (c >= u'0' && c <= u'9') ||
         (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Where the quoted part that starts at `open` ("...", '...' or [...]) ends:
// the index of its closing character, or the text's end.
size_t QuoteEnd(StringView text, size_t open) {
  // A doubled quote as in 'it''s' ends at its first half, but the caller's next step starts a new
  // quoted part at the second half, so the literal is still skipped whole.
  const WideChar close = text[open] == u'[' ? u']' : text[open];
  // An unclosed quote runs to the end, which ends the caller's scan.
  const size_t end = text.find(close, open + 1);
  return end == StringView::npos ? text.size() : end;
}

// The first `wanted` at or after `from` outside parentheses and quotes;
// npos when none.
size_t FindOuter(StringView text, WideChar wanted, size_t from) {
  int depth = 0;
  for (size_t i = from; i < text.size(); ++i) {
    const WideChar c = text[i];
    // i lands on the closing character and the loop's ++i steps past it.
    if (c == u'"' || c == u'\'' || c == u'[') i = QuoteEnd(text, i);
    else if (c == u'(') ++depth;
    else if (c == u')') depth = std::max(0, depth - 1);
    else if (c == wanted && depth == 0) return i;
  }
  return StringView::npos;
}

// The items of a select list, split at the commas outside parentheses and
// quotes, each trimmed.
std::vector<String> SelectItems(StringView list) {
  std::vector<String> items;
  size_t start = 0;
  // Example: "a, f(b,c), 'x,y'" gives "a", "f(b,c)" and "'x,y'".
  for (size_t comma = FindOuter(list, u',', 0); comma != StringView::npos; comma = FindOuter(list, u',', start)) {
    items.push_back(Trim(list.substr(start, comma - start)));
    start = comma + 1;
  }
  // The piece after the last comma is always pushed, so a list with no comma, or an empty one,
  // gives one item.
  items.push_back(Trim(list.substr(start)));
  return items;
}

// The identifier that ends the text (bare, "quoted" or [bracketed]),
// without its quotes; `start` becomes where it begins. Empty when the text
// ends otherwise (a parenthesis, a star, a literal).
String TrailingIdentifier(StringView text, size_t& start) {
  // start stays at the end whenever no name is found, which callers read as "nothing".
  start = text.size();
  if (text.empty()) return String();
  const WideChar last = text.back();
  if (last == u']' || last == u'"') {
    // The search starts before the closing character so a quote does not find itself; a lone quote
    // character fails the size check.
    const size_t open = text.rfind(last == u']' ? u'[' : u'"', text.size() - 2);
    if (open == StringView::npos || text.size() < 2) return String();
    start = open;
    // Example: "[dbo].[acKey]" gives "acKey" with start 6.
    return String(text.substr(open + 1, text.size() - open - 2));
  }
  while (start > 0 && IsIdentifierChar(text[start - 1])) --start;
  // A number is no name.
  if (start == text.size() || (text[start] >= u'0' && text[start] <= u'9')) return String();
  // Example: "i.acKey" gives "acKey" with start 2; "x + 12" stops at the digit and gives empty; a
  // text ending in ")" or "*" never moves start.
  return String(text.substr(start));
}

// The name of the result column a select-list item gives; empty for an
// expression without an alias, or a star.
String SelectItemName(StringView item) {
  // "name = expr": the alias comes first.
  if (const size_t equals = FindOuter(item, u'=', 0); equals != StringView::npos && equals > 0) {
    // An "=" after "<", ">" or "!" belongs to a comparison and gives no alias.
    const bool comparison = std::u16string_view(u"<>!").find(item[equals - 1]) != StringView::npos;
    size_t leftStart = 0;
    // leftStart 0 means the left side is one name alone: "total = a + b" gives "total", while "x.y
    // = 1" falls through.
    const String name = TrailingIdentifier(Trim(item.substr(0, equals)), leftStart);
    if (!comparison && !name.empty() && leftStart == 0) return name;
  }
  size_t start = 0;
  // Without an "=" alias, the name is the identifier the item ends with.
  const String last = TrailingIdentifier(item, start);
  if (last.empty()) return String();
  if (start == 0) return last;  // the column alone
  // The character just before that name tells whether it is an owned column, an alias or part of
  // an expression.
  const WideChar joint = item[start - 1];
  if (joint == u'.') {
    // The column with its owners: "i.acKey", "[dbo].[t].acKey".
    const StringView owners = item.substr(0, start - 1);
    // Each owner must be a name, a dot or a quoted part; "a+b.c" fails at "+" and gives no name.
    for (size_t i = 0; i < owners.size(); ++i) {
      if (owners[i] == u'"' || owners[i] == u'[') i = QuoteEnd(owners, i);
      else if (!IsIdentifierChar(owners[i]) && owners[i] != u'.') return String();
    }
    return last;
  }
  // "expr AS name" and "expr name": the name stands apart from what comes
  // before it, and that ends as an expression does; a word that ends an
  // expression itself is no name.
  const bool apart = joint == u' ' || joint == u'\t' || joint == u')' || joint == u'\'' || joint == u']' || joint == u'"';
  // Example: "a+b" ends in "b" after "+", which is part of the expression, so there is no name.
  if (!apart) return String();
  // A quoted word such as [END] is still taken as an alias.
  const bool quoted = item.back() == u']' || item.back() == u'"';
  static const char16_t* const endings[] = {u"END", u"NULL", u"AND", u"OR", u"NOT", u"ELSE", u"THEN"};
  // Example: "CASE WHEN x THEN 1 END" ends in "END", which closes the expression and is no alias.
  for (const char16_t* word : endings)
    if (!quoted && SameText(last, word)) return String();
  const String before = TrimRight(item.substr(0, start));
  // Only blanks before the name: the column stands alone.
  if (before.empty()) return last;
  const WideChar end = before.back();
  // Example: "price AS total" gives "total" since "AS" ends in a letter; "x + y" gives nothing
  // since "x +" ends in "+".
  if (IsIdentifierChar(end) || end == u')' || end == u'\'' || end == u']' || end == u'"') return last;
  return String();
}

// Whether the text has a set operator's word anywhere, letter case aside: a
// quick test that spares the tokens of most statements.
bool MayHaveSetOperator(StringView sql) {
  // A case-blind text search, so it also hits words such as "reunion"; such hits only cost the
  // tokenizing that follows.
  auto has = [sql](std::u16string_view word) {
    // Clearing bit 0x20 turns an ASCII lowercase letter into its uppercase one for the comparison.
    const auto sameLetter = [](char16_t c, char16_t upper) { return (c & ~0x20) == upper; };
    return std::search(sql.begin(), sql.end(), word.begin(), word.end(), sameLetter) != sql.end();
  };
  return has(u"UNION") || has(u"EXCEPT") || has(u"INTERSECT");
}

bool IsSetOperator(StringView sql, const TSqlToken& token) {
  return SqlIsKeyword(sql, token, u"UNION") || SqlIsKeyword(sql, token, u"EXCEPT") ||
         SqlIsKeyword(sql, token, u"INTERSECT");
}

// The token that starts the query: the first, after any ";" and a WITH list
// ("WITH a [(columns)] AS (...), b AS (...)"); tokens.size() when a WITH
// list does not read so.
size_t QueryStart(StringView sql, const std::vector<TSqlToken>& tokens) {
  // Leading ";" tokens are skipped.
  size_t k = 0;
  while (k < tokens.size() && SqlIsSymbol(sql, tokens[k], u';')) ++k;
  if (k == tokens.size() || !SqlIsKeyword(sql, tokens[k], u"WITH")) return k;
  const size_t none = tokens.size();
  // Each pass reads one WITH entry: a name, an optional column list, AS and a parenthesized body,
  // then either a comma for the next entry or the query.
  for (++k;;) {
    if (k == none || tokens[k].Kind != TSqlTokenKind::Name) return none;
    // The optional column list is skipped to just past its closing parenthesis.
    if (++k < none && SqlIsSymbol(sql, tokens[k], u'(')) k = SqlMatchingParen(sql, tokens, k) + 1;
    if (k >= none || !SqlIsKeyword(sql, tokens[k], u"AS")) return none;
    if (++k == none || !SqlIsSymbol(sql, tokens[k], u'(')) return none;
    k = SqlMatchingParen(sql, tokens, k) + 1;
    if (k >= none) return none;
    // Example: WITH a AS ( SELECT 1 ) SELECT … gives tokens 0 to 7, and k reaches the second
    // SELECT at 7, which is returned.
    if (!SqlIsSymbol(sql, tokens[k], u',')) return k;
    ++k;
  }
}

// Whether the token at k ends the query: ";", OPTION (...), FOR XML, FOR
// JSON or FOR BROWSE.
bool EndsQuery(StringView sql, const std::vector<TSqlToken>& tokens, size_t k) {
  if (SqlIsSymbol(sql, tokens[k], u';') || SqlIsKeyword(sql, tokens[k], u"OPTION")) return true;
  // FOR as the last token ends nothing.
  if (!SqlIsKeyword(sql, tokens[k], u"FOR") || k + 1 == tokens.size()) return false;
  const TSqlToken& next = tokens[k + 1];
  return SqlIsKeyword(sql, next, u"XML") || SqlIsKeyword(sql, next, u"JSON") || SqlIsKeyword(sql, next, u"BROWSE");
}

Integer CurrentYear() {
  Word year = 0, month = 0, day = 0;
  DecodeDate(Now(), year, month, day);
  return year;
}

}  // namespace

String TrimOwnername(StringView identifier) {
  // Only the first dot splits: "dbo.t.acKey" gives "t.acKey".
  const size_t dot = identifier.find(u'.');
  return String(dot == StringView::npos ? identifier : identifier.substr(dot + 1));
}

String SetOperationAsDerivedTable(StringView sql) {
  // The text test comes first, so statements without these words are never tokenized.
  if (!MayHaveSetOperator(sql)) return String(sql);
  const std::vector<TSqlToken> tokens = SqlTokenize(sql);
  // An unreadable WITH list gives tokens.size(), and the statement is returned as it is.
  const size_t start = QueryStart(sql, tokens);
  // A query starts with its select, or with the parenthesis of its first one.
  if (start == tokens.size() ||
      !(SqlIsKeyword(sql, tokens[start], u"SELECT") || SqlIsSymbol(sql, tokens[start], u'(')))
    return String(sql);
  bool setOperator = false;
  size_t orderBy = tokens.size();  // the whole statement's ORDER BY
  size_t end = tokens.size();
  for (size_t k = start; k < tokens.size(); ++k) {
    const TSqlToken& token = tokens[k];
    // Only top-level tokens count, so a set operator inside a subquery leaves the statement
    // unchanged.
    if (token.Depth != 0) continue;
    if (EndsQuery(sql, tokens, k)) {
      end = k;
      break;
    }
    if (IsSetOperator(sql, token)) {
      // Resetting forgets an ORDER BY seen before a later set operator; only one after the last
      // operator stays outside the wrapping.
      setOperator = true;
      orderBy = tokens.size();
    } else if (orderBy == tokens.size() && SqlIsKeyword(sql, token, u"ORDER") && k + 1 < tokens.size() &&
               SqlIsKeyword(sql, tokens[k + 1], u"BY")) {
      orderBy = k;
    }
  }
  if (!setOperator) return String(sql);
  // The body ends before the whole statement's ORDER BY or before what ends the query, whichever
  // comes first.
  const size_t last = std::min(orderBy, end);  // one past the body's last token
  // Token offsets cut the text, so a WITH list before and ORDER BY or OPTION after are kept
  // verbatim. Example: "SELECT a FROM t UNION SELECT a FROM u ORDER BY a" gives "SELECT
  // KySetRows.* FROM (SELECT a FROM t UNION SELECT a FROM u) KySetRows ORDER BY a".
  const size_t bodyStart = tokens[start].Start;
  const size_t bodyEnd = tokens[last - 1].End;
  // The star named by its table: a column added to the select list next to
  // it is then understood by every server.
  String result(sql.substr(0, bodyStart));
  result.append(u"SELECT ").append(SSetRowsAlias).append(u".* FROM (");
  result.append(sql.substr(bodyStart, bodyEnd - bodyStart)).append(u") ").append(SSetRowsAlias);
  result.append(sql.substr(bodyEnd));
  return result;
}

// ---- TKySQLOrderBy ----

Integer TKySQLOrderBy::IndexOf(StringView fieldName) const {
  // Bare names must match; when both the asked name and the entry have owners, the full names must
  // match too. Example: with "i.acKey" listed, "acKey" and "i.acKey" find it, "j.acKey" does not.
  const String bare = TrimOwnername(fieldName);
  const bool hasOwner = fieldName.find(u'.') != StringView::npos;
  for (size_t i = 0; i < Fields.size(); ++i) {
    const String& name = Fields[i].FieldName;
    if (!AnsiSameText(bare, TrimOwnername(name))) continue;
    if (!hasOwner || name.find(u'.') == String::npos || AnsiSameText(fieldName, name))
      return static_cast<Integer>(i);
  }
  return -1;
}

void TKySQLOrderBy::AddField(StringView fieldName, TKySortDirection direction, TKySortFieldWeight weight,
                             StringView specialOrder) {
  const Integer index = IndexOf(fieldName);
  if (index < 0) {
    // New fields go to the end; their place changes only in SortByWeight.
    Fields.push_back({String(fieldName), direction, weight, String(specialOrder)});
    return;
  }
  TKySQLOrderByField& field = Fields[index];
  // Weight only rises, while direction and special order take the latest call's values, even an
  // empty special order.
  if (weight > field.Weight) field.Weight = weight;
  field.SortDirection = direction;
  field.SpecialOrder = String(specialOrder);
}

void TKySQLOrderBy::AddOrderBy(const TKySQLOrderBy& orderBy) {
  // The copy is needed because AddField appends to Fields, which would break iterating orderBy
  // when it is this list.
  const std::vector<TKySQLOrderByField> added = orderBy.Fields;  // orderBy may be this list
  for (const TKySQLOrderByField& field : added)
    AddField(field.FieldName, field.SortDirection, field.Weight, field.SpecialOrder);
  SortByWeight();
}

void TKySQLOrderBy::RemoveDuplicates() {
  std::vector<bool> marked(Fields.size(), false);
  for (size_t i = 0; i < Fields.size(); ++i) {
    // GetFieldName pulls the column out of a year order expression, so that expression and the
    // plain column compare as the same field.
    const String iSpecial = GetFieldName(Fields[i].SpecialOrder);
    const String iName = GetFieldName(Fields[i].FieldName);
    for (size_t j = i + 1; j < Fields.size(); ++j) {
      const String jSpecial = GetFieldName(Fields[j].SpecialOrder);
      // Earlier entries win: a later one is dropped when its special order names the column of an
      // earlier special order or earlier field name.
      if (AnsiSameTextNotEmpty(iSpecial, jSpecial) || AnsiSameTextNotEmpty(iName, jSpecial)) marked[j] = true;
    }
  }
  TKySQLOrderBy kept;
  // Entries with an empty field name are dropped too, and re-adding through AddField merges any
  // that share a name.
  for (size_t i = 0; i < Fields.size(); ++i)
    if (!marked[i] && !Fields[i].FieldName.empty())
      kept.AddField(Fields[i].FieldName, Fields[i].SortDirection, Fields[i].Weight, Fields[i].SpecialOrder);
  Fields = std::move(kept.Fields);
}

void TKySQLOrderBy::SortByWeight() {
  RemoveDuplicates();
  // The stable sort keeps insertion order among equal weights. Example: weights 1, 3, 1, 4 become
  // 4, 3, 1, 1.
  std::stable_sort(Fields.begin(), Fields.end(),
                   [](const TKySQLOrderByField& a, const TKySQLOrderByField& b) { return a.Weight > b.Weight; });
}

String TKySQLOrderBy::ToSQL(const TStringList* fieldMappings, bool ignoreSpecialOrder) {
  SortByWeight();
  String result;
  std::vector<String> rendered;
  for (const TKySQLOrderByField& field : Fields) {
    String name = field.FieldName;
    // The mapping is looked up by the stored name; the mapped expression is what gets rendered and
    // checked for repeats.
    if (fieldMappings && fieldMappings->IndexOfName(name) >= 0) name = fieldMappings->Values(name);
    // Two fields that render to the same name or expression, ignoring case, come out once, the
    // higher-ranked one.
    const bool seen = std::any_of(rendered.begin(), rendered.end(),
                                  [&](const String& done) { return AnsiSameText(done, name); });
    if (seen) continue;
    rendered.push_back(name);
    if (!result.empty()) result += u", ";
    // Example: a with weight 1 ascending and b with weight 4 descending give "b DESC, a".
    result += (!field.SpecialOrder.empty() && !ignoreSpecialOrder) ? field.SpecialOrder : name;
    if (field.SortDirection == dsdDescending) result += String(u" ") + SDesc;
  }
  return result;
}

TKySQLOrderBy TKySQLOrderBy::FromSQL(StringView orderBy) {
  if (Trim(orderBy).empty()) return {};
  // The order text is set onto a dummy select and read back as fields, each with weight 3.
  TKySQLParser parser(SDummySelect, seDontCare);
  parser.SetOrderBy(orderBy, true);
  return parser.GetOrderByEx();
}

String TKySQLOrderBy::GetFieldName(StringView specialOrder) {
  // Example: a year order for acKey contains "cast(LEFT(acKey,2) as int)" and gives "acKey"; text
  // without both marks comes back whole.
  const size_t start = specialOrder.find(SYearMarkStart);
  if (start != StringView::npos) {
    const size_t from = start + StringView(SYearMarkStart).size();
    const size_t end = specialOrder.find(SYearMarkEnd, from);
    if (end != StringView::npos) return String(specialOrder.substr(from, end - from));
  }
  return String(specialOrder);
}

String TKySQLOrderBy::GetSpecialOrder(StringView fieldName, bool) {
  // Without the host's year ordering, the plain name is the order.
  if (!Redirected().IsNavigatorYearOrder()) return String(fieldName);
  return GetSpecialOrderForYear(fieldName, CurrentYear());
}

String TKySQLOrderBy::GetSpecialOrderForYear(StringView fieldName, Integer year) {
  // Example: year 2024 gives century 20 and 24 within it, so high 19 and low 20: keys above 50
  // sort as "19"+key and the others as "20"+key; in 2075 the prefixes swap.
  const Integer century = year / 100;
  const Integer inCentury = year - 100 * century;
  const Integer high = inCentury <= 50 ? century - 1 : century;  // keys whose year reads above 50
  const Integer low = inCentury <= 50 ? century : century - 1;
  const String field(fieldName);
  return SYearCaseStart + field + SYearCaseThen + IntToStr(high) + SYearCasePlus + field + SYearCaseElse +
         IntToStr(low) + SYearCasePlus + field + SYearCaseEnd;
}

String TKySQLOrderBy::GetKeyValue4Filter(StringView key) {
  if (!Redirected().IsNavigatorYearOrder()) return String(key);
  return GetKeyValue4FilterForYear(key, CurrentYear());
}

String TKySQLOrderBy::GetKeyValue4FilterForYear(StringView key, Integer year) {
  // Keys of two characters or fewer are returned unchanged.
  if (key.size() <= 2) return String(key);
  const Integer century = year / 100;
  const bool secondHalf = year - 100 * century >= 50;
  Integer twoDigits = 0;
  const bool high = TryStrToInt(key.substr(0, 2), twoDigits) && twoDigits > 50;
  // Example: year 2024, key "98001" gives "1998001" and key "24001" gives "2024001"; first
  // characters that are not a number count as not above 50.
  const Integer prefix = high ? (secondHalf ? century : century - 1) : (secondHalf ? century - 1 : century);
  return IntToStr(prefix) + String(key);
}

void TKySQLOrderBy::FillKey2Fields(bool oracle, bool isDocType, TKySortDirection direction) {
  // Only document-type lookups are changed.
  if (!isDocType) return;
  for (TKySQLOrderByField& field : Fields) {
    // Only acKey and acKeyView, ignoring case, get the year order and the given direction.
    if (!AnsiSameText(field.FieldName, u"acKey") && !AnsiSameText(field.FieldName, u"acKeyView")) continue;
    field.SpecialOrder = GetSpecialOrder(field.FieldName, oracle);
    field.SortDirection = direction;
  }
}

// ---- TStoredField ----

Integer TStoredField::FindField(StringView name) const {
  for (size_t i = 0; i < FFields.size(); ++i)
    if (AnsiSameText(FFields[i].Name, name)) return static_cast<Integer>(i);
  return ZeroIndex();
}

void TStoredField::AddField(StringView name, const Variant& value) {
  const Integer index = FindField(name);
  // A repeated name overwrites the value and keeps its place.
  if (index == ZeroIndex()) FFields.push_back({String(name), value});
  else FFields[index].Value = value;
}

bool TStoredField::GetField(StringView name, Variant& value) const {
  const Integer index = FindField(name);
  if (index == ZeroIndex()) {
    value = Variant::Unassigned();
    return false;
  }
  value = FFields[index].Value;
  return true;
}

// ---- TKySQLParser ----

TKySQLParser::TKySQLParser(StringView sql, TKySQLEngine engine)
    : FSQL(SetOperationAsDerivedTable(sql)), FSQLEngine(engine) {}

bool TKySQLParser::ReadsSetOperation() const {
  // A text test first, then the structure: the FROM must be "(...) KySetRows", whether this parser
  // wrapped it or it came so.
  if (FSQL.find(SSetRowsAlias) == String::npos) return false;
  const String from = GetFrom();
  const String tail = String(u") ") + SSetRowsAlias;
  return !from.empty() && from.front() == u'(' && from.size() > tail.size() &&
         AnsiSameText(StringView(from).substr(from.size() - tail.size()), tail);
}

String TKySQLParser::Keep(String result, bool persistChanges) {
  // Without persistChanges the rewrite is only returned and FSQL stays as it was, so a later call
  // works on the old statement.
  if (persistChanges) FSQL = result;
  return result;
}

String TKySQLParser::GetFrom() const { return FText.GetFrom(FSQL, true); }
String TKySQLParser::GetTableName() const { return FText.GetTableName(FSQL); }
String TKySQLParser::GetWhere() const { return FText.GetWhere(FSQL, true); }
String TKySQLParser::GetOrderBy() const { return FText.GetOrderBy(FSQL); }
String TKySQLParser::GetFieldsInSelect() const { return FText.GetFieldsInSelect(FSQL); }

String TKySQLParser::SetWhere(StringView condition, bool persistChanges) {
  return Keep(FText.SetWhere(FSQL, condition, true), persistChanges);
}

String TKySQLParser::AddToWhere(StringView condition, bool persistChanges) {
  // An empty condition returns the statement held, whatever persistChanges says.
  if (condition.empty()) return FSQL;
  return Keep(FText.AddWhere(FSQL, condition, true), persistChanges);
}

String TKySQLParser::SetOrderBy(StringView fields, bool persistChanges) {
  return Keep(FText.SetOrderBy(FSQL, fields), persistChanges);
}

String TKySQLParser::AddToOrderBy(StringView fields, bool persistChanges) {
  return Keep(FText.AddOrderBy(FSQL, fields), persistChanges);
}

TKySQLOrderBy TKySQLParser::GetOrderByEx() const {
  // Commas inside parentheses are masked so the split below cuts only between fields; blanks
  // inside parentheses are masked and restored after the field is cut.
  constexpr WideChar commaMask = u'~';
  constexpr WideChar blankMask = u'\x01';
  TKySQLOrderBy result;
  const String text = TksSQL::NormalizeWhiteSpace(ReplaceInnerChars(GetOrderBy(), u',', commaMask));
  size_t start = 0;
  // Using <= processes the last piece; after it start passes the end and the loop stops.
  while (start <= text.size()) {
    size_t comma = text.find(u',', start);
    if (comma == String::npos) comma = text.size();
    String piece = ReplaceInnerChars(Trim(StringView(text).substr(start, comma - start)), commaMask, u',');
    start = comma + 1;
    // Empty pieces from ",," or a trailing comma are skipped.
    if (piece.empty()) continue;
    piece = ReplaceInnerChars(piece, u' ', blankMask);
    String field = piece;
    TKySortDirection direction = dsdAscending;
    const size_t blank = OuterBlank(piece);
    if (blank != String::npos) {
      field = Trim(StringView(piece).substr(0, blank));
      // Descending only when all of the rest is DESC in any case; ASC or anything else reads as
      // ascending. Example: "LEFT(a, 2) desc" gives field "LEFT(a, 2)", descending.
      if (UpperCase(Trim(StringView(piece).substr(blank + 1))) == SDesc) direction = dsdDescending;
    }
    std::replace(field.begin(), field.end(), blankMask, u' ');
    // Every field gets weight 3, and a repeated field merges through AddField.
    result.AddField(field, direction, 3);
  }
  return result;
}

String TKySQLParser::ConvertSQLToCount(bool persistChanges) {
  // Example: FROM "t" and WHERE "x=1" give "SELECT COUNT(*) FROM t WHERE x=1"; the select list and
  // ORDER BY are dropped.
  String from = GetFrom();
  if (from.empty()) throw EKySQLError(STableNameNotFound);
  const String where = GetWhere();
  if (!where.empty()) from += SWhere + where;
  return Keep(Format(SSelectCount, {from}), persistChanges);
}

String TKySQLParser::LimitResultRowsTo(Integer limit, bool persistChanges) {
  return FText.LimitResultRowsTo(FSQL, limit, persistChanges);
}

String TKySQLParser::AddFieldsToSelect(StringView fields, bool replaceExisting, bool persistChanges) {
  return FText.AddFieldsToSelect(FSQL, fields, replaceExisting, persistChanges);
}

bool TKySQLParser::SelectListNames(StringView name) const {
  const String list = GetFieldsInSelect();
  if (list.empty()) return false;
  String wanted = Trim(name);
  // One pair of brackets or quotes is stripped: "[acKey]" looks for "acKey".
  if (wanted.size() >= 2 && (wanted.front() == u'[' || wanted.front() == u'"')) wanted = wanted.substr(1, wanted.size() - 2);
  if (wanted.empty()) return false;
  // Example: for "i.acKey, cnt = count(*), x AS y" the names acKey, cnt and y match while x does
  // not.
  for (const String& item : SelectItems(list))
    if (AnsiSameText(SelectItemName(item), wanted)) return true;
  return false;
}

bool TKySQLParser::WhereContainsCriterion(StringView fieldName) const {
  return FText.WhereContainsCriterion(FSQL, fieldName);
}

String TKySQLParser::ReplaceWhereCriterion(StringView fieldName, StringView newCriterion, bool persistChanges) {
  return FText.ReplaceWhereCriterion(FSQL, fieldName, newCriterion, persistChanges);
}

String TKySQLParser::ConvertDateFieldToString(StringView field, StringView mask) const {
  switch (FSQLEngine) {
    case seMSSQL:
      // SQL Server accepts only YYYYMMDD, ignoring case, and uses the fixed style 112:
      // "CONVERT(VARCHAR, d, 112)".
      if (!SameText(mask, u"YYYYMMDD")) throw EKySQLError(SMaskNotSupported);
      return Format(SConvertMSSQL, {String(field), String(u"112")});
    case seOracle:
      return Format(SConvertOracle, {String(field), String(mask)});
    case seDontCare:
      break;
  }
  // seDontCare reaches here and throws, since a conversion needs a specific engine.
  throw EKySQLError(SEngineRequired);
}
