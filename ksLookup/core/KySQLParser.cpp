#include "ksLookup/core/KySQLParser.h"

#include <algorithm>

#include "ksLookup/core/KyCommon.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "runtime/ksCommon.h"

using namespace KySQLTexts;

namespace {

// Every `from` at parenthesis depth 1 or more becomes `to`. A ")" with no
// "(" open is taken as text: the depth never goes below zero.
String ReplaceInnerChars(StringView text, WideChar from, WideChar to) {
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
  return !ta.empty() && AnsiSameText(ta, Trim(b));
}

Integer CurrentYear() {
  Word year = 0, month = 0, day = 0;
  DecodeDate(Now(), year, month, day);
  return year;
}

}  // namespace

String TrimOwnername(StringView identifier) {
  const size_t dot = identifier.find(u'.');
  return String(dot == StringView::npos ? identifier : identifier.substr(dot + 1));
}

// ---- TKySQLOrderBy ----

Integer TKySQLOrderBy::IndexOf(StringView fieldName) const {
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
    Fields.push_back({String(fieldName), direction, weight, String(specialOrder)});
    return;
  }
  TKySQLOrderByField& field = Fields[index];
  if (weight > field.Weight) field.Weight = weight;
  field.SortDirection = direction;
  field.SpecialOrder = String(specialOrder);
}

void TKySQLOrderBy::AddOrderBy(const TKySQLOrderBy& orderBy) {
  const std::vector<TKySQLOrderByField> added = orderBy.Fields;  // orderBy may be this list
  for (const TKySQLOrderByField& field : added)
    AddField(field.FieldName, field.SortDirection, field.Weight, field.SpecialOrder);
  SortByWeight();
}

void TKySQLOrderBy::RemoveDuplicates() {
  std::vector<bool> marked(Fields.size(), false);
  for (size_t i = 0; i < Fields.size(); ++i) {
    const String iSpecial = GetFieldName(Fields[i].SpecialOrder);
    const String iName = GetFieldName(Fields[i].FieldName);
    for (size_t j = i + 1; j < Fields.size(); ++j) {
      const String jSpecial = GetFieldName(Fields[j].SpecialOrder);
      if (AnsiSameTextNotEmpty(iSpecial, jSpecial) || AnsiSameTextNotEmpty(iName, jSpecial)) marked[j] = true;
    }
  }
  TKySQLOrderBy kept;
  for (size_t i = 0; i < Fields.size(); ++i)
    if (!marked[i] && !Fields[i].FieldName.empty())
      kept.AddField(Fields[i].FieldName, Fields[i].SortDirection, Fields[i].Weight, Fields[i].SpecialOrder);
  Fields = std::move(kept.Fields);
}

void TKySQLOrderBy::SortByWeight() {
  RemoveDuplicates();
  std::stable_sort(Fields.begin(), Fields.end(),
                   [](const TKySQLOrderByField& a, const TKySQLOrderByField& b) { return a.Weight > b.Weight; });
}

String TKySQLOrderBy::ToSQL(const TStringList* fieldMappings, bool ignoreSpecialOrder) {
  SortByWeight();
  String result;
  std::vector<String> rendered;
  for (const TKySQLOrderByField& field : Fields) {
    String name = field.FieldName;
    if (fieldMappings && fieldMappings->IndexOfName(name) >= 0) name = fieldMappings->Values(name);
    const bool seen = std::any_of(rendered.begin(), rendered.end(),
                                  [&](const String& done) { return AnsiSameText(done, name); });
    if (seen) continue;
    rendered.push_back(name);
    if (!result.empty()) result += u", ";
    result += (!field.SpecialOrder.empty() && !ignoreSpecialOrder) ? field.SpecialOrder : name;
    if (field.SortDirection == dsdDescending) result += String(u" ") + SDesc;
  }
  return result;
}

TKySQLOrderBy TKySQLOrderBy::FromSQL(StringView orderBy) {
  if (Trim(orderBy).empty()) return {};
  TKySQLParser parser(SDummySelect, seDontCare);
  parser.SetOrderBy(orderBy, true);
  return parser.GetOrderByEx();
}

String TKySQLOrderBy::GetFieldName(StringView specialOrder) {
  const size_t start = specialOrder.find(SYearMarkStart);
  if (start != StringView::npos) {
    const size_t from = start + StringView(SYearMarkStart).size();
    const size_t end = specialOrder.find(SYearMarkEnd, from);
    if (end != StringView::npos) return String(specialOrder.substr(from, end - from));
  }
  return String(specialOrder);
}

String TKySQLOrderBy::GetSpecialOrder(StringView fieldName, bool) {
  if (!Redirected().IsNavigatorYearOrder()) return String(fieldName);
  return GetSpecialOrderForYear(fieldName, CurrentYear());
}

String TKySQLOrderBy::GetSpecialOrderForYear(StringView fieldName, Integer year) {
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
  if (key.size() <= 2) return String(key);
  const Integer century = year / 100;
  const bool secondHalf = year - 100 * century >= 50;
  Integer twoDigits = 0;
  const bool high = TryStrToInt(key.substr(0, 2), twoDigits) && twoDigits > 50;
  const Integer prefix = high ? (secondHalf ? century : century - 1) : (secondHalf ? century - 1 : century);
  return IntToStr(prefix) + String(key);
}

void TKySQLOrderBy::FillKey2Fields(bool oracle, bool isDocType, TKySortDirection direction) {
  if (!isDocType) return;
  for (TKySQLOrderByField& field : Fields) {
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

String TKySQLParser::Keep(String result, bool persistChanges) {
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
  constexpr WideChar commaMask = u'~';
  constexpr WideChar blankMask = u'\x01';
  TKySQLOrderBy result;
  const String text = TksSQL::NormalizeWhiteSpace(ReplaceInnerChars(GetOrderBy(), u',', commaMask));
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(u',', start);
    if (comma == String::npos) comma = text.size();
    String piece = ReplaceInnerChars(Trim(StringView(text).substr(start, comma - start)), commaMask, u',');
    start = comma + 1;
    if (piece.empty()) continue;
    piece = ReplaceInnerChars(piece, u' ', blankMask);
    String field = piece;
    TKySortDirection direction = dsdAscending;
    const size_t blank = OuterBlank(piece);
    if (blank != String::npos) {
      field = Trim(StringView(piece).substr(0, blank));
      if (UpperCase(Trim(StringView(piece).substr(blank + 1))) == SDesc) direction = dsdDescending;
    }
    std::replace(field.begin(), field.end(), blankMask, u' ');
    result.AddField(field, direction, 3);
  }
  return result;
}

String TKySQLParser::ConvertSQLToCount(bool persistChanges) {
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

bool TKySQLParser::WhereContainsCriterion(StringView fieldName) const {
  return FText.WhereContainsCriterion(FSQL, fieldName);
}

String TKySQLParser::ReplaceWhereCriterion(StringView fieldName, StringView newCriterion, bool persistChanges) {
  return FText.ReplaceWhereCriterion(FSQL, fieldName, newCriterion, persistChanges);
}

String TKySQLParser::ConvertDateFieldToString(StringView field, StringView mask) const {
  switch (FSQLEngine) {
    case seMSSQL:
      if (!SameText(mask, u"YYYYMMDD")) throw EKySQLError(SMaskNotSupported);
      return Format(SConvertMSSQL, {String(field), String(u"112")});
    case seOracle:
      return Format(SConvertOracle, {String(field), String(mask)});
    case seDontCare:
      break;
  }
  throw EKySQLError(SEngineRequired);
}
