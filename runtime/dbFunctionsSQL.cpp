/*
 * Reads and rewrites parts of SQL SELECT texts: the field list, table name, TOP, WHERE criteria
 * and ORDER BY list. Each public function first turns CR-LF pairs into spaces and trims, then
 * works on that clean text through TSqlSelectText's clause spans and tokens or the Sql* clause
 * helpers. As a result, returned texts lose their CR-LF breaks even when nothing else changes.
 * Sort lists pass as TSortFields from sqlGetOrderList to sqlSetOrder.
 */
#include "runtime/dbFunctionsSQL.h"

#include "platform/rtl/Strings.h"
#include "platform/sql/SqlClauses.h"

namespace {

bool IsBlankText(StringView s) { return Trim(s).empty(); }

// The criterion starts with the field and then a blank or a comparison.
bool StartsWithField(StringView criterion, StringView fieldName) {
  // Example with field ID: "ID = 1" and "ID>5" match, "IDX = 1" does not, and a criterion no
  // longer than the name never matches.
  if (fieldName.empty() || criterion.size() <= fieldName.size()) return false;
  if (!SameText(criterion.substr(0, fieldName.size()), fieldName)) return false;
  const char16_t next = criterion[fieldName.size()];
  return SqlIsBlank(next) || next == u'<' || next == u'=' || next == u'>';
}

bool EndsWithText(StringView text, StringView tail) {
  return text.size() >= tail.size() && SameText(text.substr(text.size() - tail.size()), tail);
}

}  // namespace

String sqlRemoveEnters(StringView sql) {
  String result;
  result.reserve(sql.size());
  for (size_t i = 0; i < sql.size(); ++i) {
    // Only CR-LF pairs become a space; a lone CR or LF is kept. For example, a, CR, LF, b gives "a
    // b".
    if (sql[i] == u'\r' && i + 1 < sql.size() && sql[i + 1] == u'\n') {
      result.push_back(u' ');
      ++i;
    } else {
      result.push_back(sql[i]);
    }
  }
  return Trim(result);
}

String sqlGetSelectFromSQL(StringView sql) {
  const String clean = sqlRemoveEnters(sql);
  const TSqlSelectText text(clean);
  const TSqlClauseSpan& select = text.Span(TSqlClause::Select);
  const TSqlClauseSpan& from = text.Span(TSqlClause::From);
  if (!select.Found || !from.Found) return String();
  // Takes the text between the end of the SELECT keyword and the start of FROM: "SELECT a, b FROM
  // t" gives "a, b".
  return Trim(StringView(clean).substr(select.KeywordEnd, from.KeywordStart - select.KeywordEnd));
}

String sqlGetTableNameFromSQL(StringView sql) {
  const String clean = sqlRemoveEnters(sql);
  const TSqlSelectText text(clean);
  const TSqlClauseSpan& from = text.Span(TSqlClause::From);
  if (!from.Found) return String();
  for (size_t k = from.FirstToken; k < from.EndToken; ++k) {
    const TSqlToken& token = text.Tokens()[k];
    if (token.Kind == TSqlTokenKind::Comment) continue;
    return token.Kind == TSqlTokenKind::Name ? String(token.Text(clean)) : String();
  }
  return String();
}

String sqlSubstituteSelectFields(StringView sql, StringView newFields) {
  const String clean = sqlRemoveEnters(sql);
  const TSqlSelectText text(clean);
  const TSqlClauseSpan& select = text.Span(TSqlClause::Select);
  const TSqlClauseSpan& from = text.Span(TSqlClause::From);
  if (!select.Found || !from.Found) return clean;
  // Whatever precedes SELECT and everything from FROM on is kept: "SELECT a FROM t" with "x, y"
  // gives "SELECT x, y FROM t".
  return clean.substr(0, select.KeywordStart) + u"SELECT " + String(newFields) + u" " + clean.substr(from.KeywordStart);
}

String sqlMakeTopQuery(StringView sql, int records) {
  const String clean = sqlRemoveEnters(sql);
  // An empty clean text returns the input unchanged, and a text without FROM comes back clean but
  // without TOP.
  if (clean.empty()) return String(sql);
  if (!TSqlSelectText(clean).Span(TSqlClause::From).Found) return clean;
  return SqlSetTop(clean, records);
}

String sqlAddWhere(StringView sql, StringView condition) {
  // With no condition the input comes back untouched, line breaks included.
  if (condition.empty()) return String(sql);
  return SqlAddWhere(sqlRemoveEnters(sql), condition);
}

String sqlRemoveWhereCondition(StringView sql, StringView fieldName) {
  const String clean = sqlRemoveEnters(sql);
  if (clean.empty()) return String();
  auto criteria = SqlSplitCondition(SqlGetWhere(clean, false), true);
  // Walks backwards so that removing criterion k does not shift the ones still to be checked.
  for (size_t k = criteria.size(); k-- > 0;)
    if (StartsWithField(criteria[k].Text, fieldName)) SqlRemoveCriterion(criteria, k);
  return SqlSetWhere(clean, SqlJoinCondition(criteria));
}

String sqlExtractWhereCondition(StringView sql, StringView fieldName, bool returnExtracted) {
  const String clean = sqlRemoveEnters(sql);
  if (clean.empty()) return String();
  // A name starting with a colon is a parameter and is matched at the end of a criterion, so ":id"
  // matches "ID = :id".
  const bool parameter = fieldName.starts_with(u":");
  std::vector<TSqlCriterion> kept;
  for (TSqlCriterion& criterion : SqlSplitCondition(SqlGetWhere(clean, false), false)) {
    const bool matches =
        parameter ? EndsWithText(criterion.Text, fieldName) : StartsWithField(criterion.Text, fieldName);
    // With returnExtracted the matching criteria are kept, otherwise the rest are. Each kept
    // criterion after the first is joined by AND, whatever connector it had.
    if (matches == returnExtracted) kept.push_back({kept.empty() ? String() : u"AND", std::move(criterion.Text)});
  }
  return Trim(SqlJoinCondition(kept));
}

TSortFields sqlGetOrderList(StringView sql, StringView pkFieldName) {
  const String clean = sqlRemoveEnters(sql);
  TSortFields fields;
  if (clean.empty()) return fields;
  for (const String& item : SqlSplitList(SqlGetOrderBy(clean))) {
    TSortField field;
    // Only a " DESC" suffix makes a field descending, and the name before it is trimmed.
    if (item.size() > 5 && EndsWithText(item, u" DESC")) {
      field.Fieldname = Trim(StringView(item).substr(0, item.size() - 5));
      field.Ascending = false;
    } else {
      field.Fieldname = item;
    }
    fields.push_back(std::move(field));
  }
  if (fields.empty() || pkFieldName.empty()) return fields;
  for (size_t k = 0; k < fields.size(); ++k) {
    // Example: "a, id, b" with key id gives a, id.
    if (SameText(fields[k].Fieldname, pkFieldName)) {
      // Entries after the key cannot change the order any more (a key in
      // first place keeps the list as it is).
      if (k > 0) fields.resize(k + 1);
      return fields;
    }
  }
  // If the key is missing it is appended in the first field's direction, so "name DESC, date" with
  // key id gives name DESC, date, id DESC.
  TSortField key;
  key.Fieldname = String(pkFieldName);
  key.Ascending = fields[0].Ascending;
  fields.push_back(std::move(key));
  return fields;
}

String sqlSetOrder(StringView sql, const TSortFields& sortFields) {
  String list;
  for (const TSortField& field : sortFields) {
    // Example: name descending and date give "name DESC, date", which replaces the ORDER BY list.
    if (!list.empty()) list += u", ";
    list += field.Fieldname;
    if (!field.Ascending) list += u" DESC";
  }
  return SqlSetOrderBy(sqlRemoveEnters(sql), list);
}

String sqlSetOrderInvert(StringView sql, StringView fieldName) {
  // Blank SQL or an empty field name returns the input unchanged.
  if (IsBlankText(sql) || fieldName.empty()) return String(sql);
  bool ascendingNow = false;
  for (const TSortField& field : sqlGetOrderList(sql, u""))
    if (SameText(field.Fieldname, fieldName)) {
      ascendingNow = field.Ascending;
      break;
    }
  // The whole order becomes this one field. Found ascending, it turns DESC; found descending or
  // absent, it is ascending, so "ORDER BY name DESC" gives the order list "name".
  return SqlSetOrderBy(sqlRemoveEnters(sql), ascendingNow ? String(fieldName) + u" DESC" : String(fieldName));
}

// Copies, in order, only the fields whose SpecialOrder() is not empty; the input list is left
// unchanged.
TSortFields RemoveEmpty(const TSortFields& fields) {
  TSortFields result;
  for (const TSortField& field : fields)
    if (!field.SpecialOrder().empty()) result.push_back(field);
  return result;
}
