#include "ksLookup/core/KyFilter.h"

#include <cmath>

#include "ksLookup/core/KyCommon.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "platform/sql/MSQuery.h"

using namespace KyFilterTexts;

namespace {

// The characters [from, to) of text, clipped to it: every cut of a stored
// line goes through here, so a short or malformed line never reads outside.
StringView Slice(StringView text, size_t from, size_t to = StringView::npos) {
  from = std::min(from, text.size());
  to = std::min(std::max(to, from), text.size());
  return text.substr(from, to - from);
}

TFormatSettings StorageDateSettings() {
  TFormatSettings fs = TFormatSettings::Invariant();
  fs.DateSeparator = u'-';
  fs.TimeSeparator = u':';
  fs.ShortDateFormat = u"yyyy/MM/dd";
  fs.LongTimeFormat = u"HH:nn:ss";
  fs.ShortTimeFormat = u"HH:nn:ss";
  return fs;
}

TFormatSettings StorageFloatSettings() {
  TFormatSettings fs = TFormatSettings::Invariant();
  fs.DecimalSeparator = u'.';
  fs.ThousandSeparator = u',';
  return fs;
}

bool HasValue(const Variant& value) { return !value.IsEmpty() && !value.IsNull(); }

String ValueText(const Variant& value, TKyGenericDataType type, TKyComparisonOperator op) {
  if (type == gdtString) {
    // An empty text is two quotes, not NULL.
    const String text = KyFilterPattern(HasValue(value) ? value.AsString() : String(), op);
    // A quote inside the text is doubled, so that a reader can tell the
    // value's end (and a ") AND (" inside it) from the text around it.
    String quoted = u"'";
    for (WideChar c : text) quoted.append(c == u'\'' ? 2 : 1, c);
    return quoted + u"'";
  }
  if (!HasValue(value)) return u"NULL";
  switch (type) {
    case gdtBoolean:
      return value.AsBoolean() ? u"True" : u"False";
    case gdtInteger:
      return IntToStr(value.AsInt64());
    case gdtFloat:
      return KyFloatLiteral(value.AsDouble());
    case gdtDateTime: {
      const TDateTime date = value.AsDateTime();
      const bool hasTime = date != std::trunc(date);
      return u"'" + FormatDateTime(hasTime ? u"yyyy/MM/dd HH:nn:ss" : u"yyyy/MM/dd", date, StorageDateSettings()) +
             u"'";
    }
    default:
      return VarToStr(value);
  }
}

}  // namespace

String KyFilterPattern(String text, TKyComparisonOperator op) {
  std::erase(text, u'%');
  if (op == coContains) return u"%" + text + u"%";
  if (op == coStarts) return text + u"%";
  if (op == coEnds) return u"%" + text;
  return text;
}

namespace {

// A name made of letters, digits and "_" (a letter or "_" first), with at
// most one owner in front of a ".": anything else in a stored text would be
// written into the statement as it stands.
bool IsPlainIdentifier(StringView name) {
  auto isLetter = [](WideChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
  };
  int dots = 0;
  bool partStart = true;
  for (WideChar c : name) {
    if (c == u'.') {
      if (partStart || ++dots > 1) return false;
      partStart = true;
    } else if (isLetter(c) || (!partStart && IsAsciiDigit(c))) {
      partStart = false;
    } else {
      return false;
    }
  }
  return !partStart;
}

// Whether a field of a stored criterion belongs to the data source: one of
// its columns, search, key or result fields. A filter not yet bound to a
// data source (no columns and no search fields) takes any plain name.
bool IsSourceField(const TKyDataSourceInfo& source, StringView name) {
  if (!IsPlainIdentifier(name)) return false;
  if (source.Columns.FieldNames.empty() && source.SearchFields.empty()) return true;
  if (source.Columns.GetColumnIndex(name) >= 0) return true;
  for (const String* list : {&source.SearchFields, &source.KeyFields}) {
    const Integer count = KyDelimitedList::Count(*list);
    for (Integer i = 0; i < count; ++i)
      if (AnsiSameText(KyDelimitedList::Get(*list, i), name)) return true;
  }
  return AnsiSameText(source.ResultField, name);
}

struct TStoredCriterion {
  String FieldName;
  TKyComparisonOperator Operator = coEquals;
  TKyGenericDataType DataType = gdtUnknown;
  std::vector<Variant> Values;
};

// A stored value without its first and last characters (the quotes).
StringView Unquoted(StringView text) { return Slice(text, 1, text.empty() ? 0 : text.size() - 1); }

// A value written with its quotes doubled, as it was before.
String Undoubled(StringView text) {
  String value;
  for (size_t i = 0; i < text.size(); ++i) {
    value += text[i];
    if (text[i] == u'\'' && i + 1 < text.size() && text[i + 1] == u'\'') ++i;
  }
  return value;
}

Variant ReadValue(StringView text, TKyGenericDataType type, bool quotesDoubled) {
  if (text == u"NULL") return Variant::Null();
  switch (type) {
    case gdtBoolean:
      return Variant(text == u"True");
    case gdtInteger: {
      const Int64 value = StrToInt64(text);
      if (value >= -2147483648LL && value <= 2147483647LL) return Variant(static_cast<int>(value));
      return Variant(value);
    }
    case gdtFloat:
      return Variant(StrToFloat(text, StorageFloatSettings()));
    case gdtDateTime:
      return Variant::FromDateTime(StrToDateTime(Unquoted(text), StorageDateSettings()));
    case gdtString:
      return Variant(quotesDoubled ? Undoubled(Unquoted(text)) : String(Unquoted(text)));
    case gdtUnknown:
      break;
  }
  return Variant();
}

// One stored line "(Field KEYWORD (type) values)"; false for a line that
// does not read.
bool ReadCriterion(StringView line, bool quotesDoubled, TStoredCriterion& criterion) {
  if (line.size() < 2) return false;
  const StringView body = Slice(line, 1, line.size() - 1);
  const size_t blank = body.find(u' ');
  if (blank == StringView::npos) return false;
  criterion.FieldName = Utf8ToString(StringToAnsi(body.substr(0, blank)));
  const size_t keywordEnd = body.find(u' ', blank + 1);
  const StringView keyword = Slice(body, blank + 1, keywordEnd);
  bool known = false;
  for (int op = coEquals; op <= coLTOrEquals && !known; ++op) {
    if (keyword != OperatorKeywords[op]) continue;
    criterion.Operator = static_cast<TKyComparisonOperator>(op);
    known = true;
  }
  if (!known || keywordEnd == StringView::npos) return false;
  const size_t open = body.find(u'(', keywordEnd);
  const size_t close = open == StringView::npos ? StringView::npos : body.find(u')', open + 1);
  if (close == StringView::npos) return false;
  const StringView typeName = Slice(body, open + 1, close);
  known = false;
  for (int type = gdtUnknown; type <= gdtString && !known; ++type) {
    if (typeName != DataTypeNames[type]) continue;
    criterion.DataType = static_cast<TKyGenericDataType>(type);
    known = true;
  }
  if (!known) return false;
  const StringView values = Slice(body, close + 2);
  const size_t range = values.find(u"\bAND");
  if (range != StringView::npos) {
    criterion.Values = {ReadValue(Slice(values, 0, range == 0 ? 0 : range - 1), criterion.DataType, quotesDoubled),
                        ReadValue(Slice(values, range + 5), criterion.DataType, quotesDoubled)};
  } else {
    criterion.Values = {ReadValue(values, criterion.DataType, quotesDoubled)};
  }
  return true;
}

// Where the criteria of a stored text join, and which form the text has.
// Values are written with a quote inside them doubled: read that way, every
// quoted value starts after a blank, holds its own quotes in pairs and ends
// where its criterion ends (at a joint or at the text's end) or where the
// first bound of a range ends. A text that does not read so, whatever the
// number of its quotes, was written before quotes were doubled; it is split
// at every joint, as it was always read. quotesDoubled tells which form the
// text has.
std::vector<size_t> CriterionJoints(StringView text, bool& quotesDoubled) {
  const StringView joint = u") AND (";
  const StringView rangeJoint = u" \bAND ";
  auto endsValue = [&](size_t after) {
    const StringView rest = text.substr(after);
    return rest.starts_with(joint) || rest.starts_with(rangeJoint) ||
           (rest.starts_with(u")") && Trim(rest.substr(1)).empty());
  };
  std::vector<size_t> quoted;
  std::vector<size_t> every;
  bool inQuote = false;
  bool doubled = true;
  for (size_t at = 0; at < text.size(); ++at) {
    if (inQuote) {
      if (text[at] != u'\'') continue;
      if (at + 1 < text.size() && text[at + 1] == u'\'') {
        ++at;  // a quote of the value
        continue;
      }
      inQuote = false;
      if (!endsValue(at + 1)) doubled = false;
      continue;
    }
    if (text[at] == u'\'') {
      if (at == 0 || text[at - 1] != u' ') doubled = false;
      inQuote = true;
      continue;
    }
    if (text.compare(at, joint.size(), joint) == 0) quoted.push_back(at);
  }
  if (inQuote) doubled = false;
  quotesDoubled = doubled;
  if (doubled) return quoted;
  for (size_t at = text.find(joint); at != StringView::npos; at = text.find(joint, at + 1)) every.push_back(at);
  return every;
}

// The stored lines, numbered from 1 with empty lines counted.
std::vector<String> StoredLines(StringView storage, bool& quotesDoubled) {
  String text(storage);
  for (WideChar& c : text) {
    if (c == u'\r') c = u'\x0C';
    else if (c == u'\n') c = u'\x0B';
  }
  String split;
  const size_t jointSize = StringView(u") AND (").size();
  size_t start = 0;
  for (size_t at : CriterionJoints(text, quotesDoubled)) {
    split.append(text, start, at - start).append(u")\r\n(");
    start = at + jointSize;
  }
  split.append(text, start);
  std::vector<String> lines;
  size_t lineStart = 0;
  while (lineStart <= split.size()) {
    size_t end = split.find(u"\r\n", lineStart);
    if (end == String::npos) end = split.size();
    String line = Trim(Slice(split, lineStart, end));
    for (WideChar& c : line) {
      if (c == u'\x0C') c = u'\r';
      else if (c == u'\x0B') c = u'\n';
    }
    lines.push_back(std::move(line));
    lineStart = end + 2;
  }
  return lines;
}

}  // namespace

String TKyFilterCriterion::ToStorageString() const {
  const String keyword = OperatorKeywords[Operator];
  const String typeName = DataTypeNames[DataType];
  String text = FieldName + u" " + keyword + u" (" + typeName + u") " + ValueText(Low, DataType, Operator);
  if (Operator == coBetween) text += RangeSeparator + ValueText(High, DataType, Operator);
  return text;
}

String KyFilterStorageText(const std::vector<String>& criteria) {
  String text;
  for (const String& criterion : criteria) {
    if (!text.empty()) text += u" AND ";
    text += u"(" + criterion + u")";
  }
  return text;
}

// ---- TKyFilter ----

TKyFilter::TKyFilter(StringView filterStorage, StringView orderBy) {
  ParseFilterStorage(filterStorage, true);
  LoadOrderBy(orderBy);
  MaxRecordFetch = -1;
}

TKyFilter::~TKyFilter() { OrderBy.Clear(); }

void TKyFilter::Assign(const TKyFilter* source) {
  if (!source || source == this) return;
  DataSource = source->DataSource;
  ParameterizedWhere.Where = source->ParameterizedWhere.Where;
  ParameterizedWhere.Params.Assign(source->ParameterizedWhere.Params);
  OrderBy.Assign(source->OrderBy);
  Key = source->Key;
  FilterStorage = source->FilterStorage;
  FixedWhereSegment = source->FixedWhereSegment;
  DataSet = source->DataSet;
  FixedParams.Assign(source->FixedParams);
  MaxRecordFetch = source->MaxRecordFetch;
}

std::unique_ptr<TKyFilter> TKyFilter::Clone() const {
  auto copy = std::make_unique<TKyFilter>(u"", u"");
  copy->Assign(this);
  return copy;
}

void TKyFilter::LoadOrderBy(StringView orderBy) { OrderBy = TKySQLOrderBy::FromSQL(orderBy); }

void TKyFilter::ParseFilterStorage(StringView storage, bool rebuildParameterizedWhere,
                                   const TKyFilterParseCallback& callback) {
  if (!rebuildParameterizedWhere && !callback) return;
  String& where = ParameterizedWhere.Where;
  TKyParams& params = ParameterizedWhere.Params;
  if (rebuildParameterizedWhere) {
    FilterStorage = StringToAnsi(storage);
    where.clear();
    params.Clear();
  }
  bool quotesDoubled = false;
  const std::vector<String> lines = StoredLines(storage, quotesDoubled);
  for (size_t index = 0; index < lines.size(); ++index) {
    TStoredCriterion criterion;
    if (lines[index].empty() || !ReadCriterion(lines[index], quotesDoubled, criterion)) continue;
    if (!IsSourceField(DataSource, criterion.FieldName)) continue;
    const String& field = criterion.FieldName;
    if (rebuildParameterizedWhere) {
      const String n = UIntToStr(index + 1);
      auto append = [&where](const String& condition) {
        if (!where.empty()) where += u" AND ";
        where += condition;
      };
      const Variant& value = criterion.Values.front();
      switch (criterion.Operator) {
        case coBetween: {
          const bool date = criterion.DataType == gdtDateTime;
          Variant low = value;
          Variant high = criterion.Values.size() > 1 ? criterion.Values[1] : Variant::Null();
          if (!HasValue(low)) low = date ? Variant::FromDateTime(EncodeDate(1900, 1, 1)) : Variant(-2147483647 - 1);
          if (!HasValue(high)) high = date ? Variant::FromDateTime(EncodeDate(2900, 12, 31)) : Variant(2147483647);
          const String lowName = params.AddParam(u"FilterParamLo" + n, field, low, criterion.DataType);
          const String highName = params.AddParam(u"FilterParamHi" + n, field, high, criterion.DataType);
          append(field + u" BETWEEN :" + lowName + u" AND :" + highName);
          break;
        }
        case coGTOrEquals:
        case coLTOrEquals:
          if (!HasValue(value)) break;
          append(field + (criterion.Operator == coGTOrEquals ? u" >= :" : u" <= :") +
                 params.AddParam(u"FilterParam" + n, field, value, criterion.DataType));
          break;
        default: {
          const bool differs = criterion.Operator == coDiffers;
          if (!HasValue(value)) {
            append(field + (differs ? u" IS NOT NULL" : u" IS NULL"));
            break;
          }
          const String op = criterion.Operator == coEquals ? u"=" : differs ? u"<>" : u"LIKE";
          append(field + u" " + op + u" :" + params.AddParam(u"FilterParam" + n, field, value, criterion.DataType));
        }
      }
    }
    const Integer column = DataSource.Columns.GetColumnIndex(field);
    if (callback && column >= 0)
      callback(field, DataSource.Columns.GetDisplayNameByIndex(column), criterion.Operator, criterion.DataType,
               criterion.Values, static_cast<Integer>(criterion.Values.size()));
  }
}

void TKyFilter::ApplyTo(TMSQuery& query) const {
  TKySQLParser parser = DataSource.ParseStatement(seDontCare);
  if (!FixedWhereSegment.Segment.empty() && FixedWhereSegment.Enabled)
    parser.AddToWhere(FixedWhereSegment.Segment, true);
  parser.AddToWhere(ParameterizedWhere.Where, true);
  TKySQLOrderBy order = OrderBy;
  parser.SetOrderBy(order.ToSQL(nullptr, false), true);
  query.SetSQL(parser.SQL());
  TParams& queryParams = query.Params();
  for (Integer q = 0; q < queryParams.Count(); ++q) {
    TParam& target = queryParams.Items(q);
    for (const auto& param : ParameterizedWhere.Params.ParamList)
      if (AnsiSameText(param->Name, target.Name())) target.SetValue(param->Value);
  }
}
