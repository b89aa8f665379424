/*
 * Turns a lookup's open request into SQL text and named parameters. The typed pattern becomes an
 * engine-escaped LIKE pattern, a key value becomes key-search conditions, and a list of keys
 * becomes an IN condition plus a KyKeyIndex column. TKyParams and TKyParamsEx collect the
 * parameters each condition adds under unique names; ApplyToParams later copies them by name onto
 * a query's parameters. BuildSearchStatement parses the source statement and hands it to
 * BuildStatement, wrapping a set operation first. BuildStatement sets WHERE and ORDER BY through
 * the parser, adds mapped fields and returns the SQL with its final order.
 */
#include "ksLookup/core/KySearchSQL.h"

#include <charconv>
#include <cmath>
#include <unordered_map>

#include "ksLookup/core/KyCommon.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "platform/sql/MSQuery.h"
#include "runtime/ksCommon.h"

using namespace KySearchMessages;

namespace {

// Copies the text between matches and puts `to` in place of each match. The search resumes after
// the match, so a replacement is never rescanned; for example, "a'b'" with ' replaced by '' gives
// "a''b''".
String ReplaceAll(StringView text, StringView from, StringView to) {
  String result;
  size_t start = 0;
  for (size_t at = text.find(from); at != StringView::npos; at = text.find(from, start)) {
    result.append(text.substr(start, at - start)).append(to);
    start = at + from.size();
  }
  return result.append(text.substr(start));
}

// Each character of `special` gets `escape` in front.
String EscapeEach(StringView text, StringView special, WideChar escape) {
  String result;
  for (WideChar c : text) {
    if (special.find(c) != StringView::npos) result += escape;
    result += c;
  }
  return result;
}

// A case-insensitive prefix test. A text shorter than the prefix is never a match.
bool StartsWithText(StringView text, StringView prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// These are the two key field names a document form handles specially, matched without regard to
// case.
bool IsKeyFieldName(StringView name) { return SameText(name, u"acKey") || SameText(name, u"acKeyView"); }

bool IsTextVariant(const Variant& value) { return VarIsStr(value); }

// No value, or an empty text.
bool IsEmptyPattern(const Variant& value) {
  return value.IsEmpty() || value.IsNull() || (IsTextVariant(value) && value.AsString().empty());
}

// This is the floor for date parameters. InsertParam puts this day in place of any date not after
// it and of any value it cannot read as a date.
TDateTime MinimumDate() { return EncodeDate(1900, 1, 1); }

// Wraps the text in single quotes and doubles each quote inside, so O'Neil becomes 'O''Neil'.
String QuotedText(StringView text) { return u"'" + ReplaceAll(text, u"'", u"''") + u"'"; }

// Builds a literal by variant type. Numbers are written without the locale (KyFloatLiteral,
// invariant currency, "." for BCD), so a decimal comma never reaches the SQL. Any type without a
// case gives empty text, which BuildSQLCriterion turns into no criterion.
String SqlLiteral(const Variant& value) {
  switch (value.VarType()) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
    case varInt64:
      return IntToStr(value.AsInt64());
    case varUInt64:
      return UIntToStr(value.AsUInt64());
    case varSingle: case varDouble:
      return KyFloatLiteral(value.AsDouble());
    case varCurrency:
      return CurrToStr(value.AsCurrency(), TFormatSettings::Invariant());
    case varFMTBcd:
      return BcdToStr(value.AsBcd(), u'.');
    case varDate: {
      TFormatSettings fs = TFormatSettings::Invariant();
      fs.DateSeparator = u'/';
      fs.TimeSeparator = u':';
      const TDateTime date = value.AsDateTime();
      // A fractional part means a time of day. For example, 45000.5 is written with its time part,
      // while 45000.0 is written as a date only.
      const bool hasTime = date != std::trunc(date);
      return u"'" + FormatDateTime(hasTime ? u"yyyy/mm/dd HH:nn:ss" : u"yyyy/mm/dd", date, fs) + u"'";
    }
    case varBoolean:
      return value.AsBoolean() ? u"True" : u"False";
    case varString: case varUString: case varOleStr:
      return QuotedText(value.AsString());
    default:
      return String();
  }
}

}  // namespace

// A non-finite value has no SQL literal, so it yields empty text.
String KyFloatLiteral(double value) {
  if (!std::isfinite(value)) return String();
  char buffer[64];
  // std::to_chars without a format gives the shortest form that reads back exactly and does not
  // depend on the locale. For example, 0.1 gives "0.1" and 1e21 gives "1e+21". 64 characters hold
  // any double.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return StrFromAscii(std::string_view(buffer, result.ptr - buffer));
}

// ---- the request ----

String TKyDataProviderOpenParams::LikePattern(const std::function<String(StringView text)>& escape,
                                               const std::function<bool(StringView text)>& hasWildcards) const {
  const Variant& pattern = Filter.Pattern;
  // A non-text pattern, such as a number or a date, is refused with its variant type code. An
  // empty or null pattern falls through to the empty result below.
  if (!pattern.IsEmpty() && !pattern.IsNull() && !IsTextVariant(pattern))
    throw EKyDataProviderError(Format(SPatternNotText, {Int64(pattern.VarType())}));
  if (IsEmptyPattern(pattern)) return String();
  const String text = pattern.AsString();
  // Only free entry can keep the typed wildcards. Other text gets its wildcards from the match
  // mode.
  const bool wildcards = IsFreeEntry && hasWildcards(text);
  const String escaped = escape(text);
  // A date-hinted pattern gets no added "%", so PatternCondition can first try the text as an
  // exact date.
  if (wildcards || Filter.DataTypeHint == dhDateTime) return escaped;
  // For example, "ab" gives "ab%" for mmBeginning and "%ab%" otherwise.
  return Filter.MatchMode == mmBeginning ? escaped + u"%" : u"%" + escaped + u"%";
}

String TKyDataProviderOpenParams::BuildSqlLikePattern(TKySQLEngine engine) const {
  return LikePattern(
      [&](StringView text) {
        // Free entry is sent untouched, so its "%" and "_" stay wildcards.
        if (IsFreeEntry) return String(text);
        switch (engine) {
          // SQL Server escapes with brackets. "[" is replaced first so the brackets added for "_"
          // and "%" are not escaped again: "a_b%" becomes "a[_]b[%]".
          case seMSSQL: return ReplaceAll(ReplaceAll(ReplaceAll(text, u"[", u"[[]"), u"_", u"[_]"), u"%", u"[%]");
          // Oracle gets a backslash before each special character, which matches the escape '\'
          // clause that LikeToRegLike and PatternCondition append.
          case seOracle: return EscapeEach(text, u"%[]_", u'\\');
          case seDontCare: break;
        }
        return String(text);
      },
      [&](StringView text) {
        // This wildcard test only matters for free entry: "%" always counts, "_" only when it is
        // declared a wildcard.
        return text.find(u'%') != StringView::npos || (UnderscoreIsWildcard && text.find(u'_') != StringView::npos);
      });
}

String TKyDataProviderOpenParams::BuildTableFilterPattern() const {
  return LikePattern(
      [&](StringView text) {
        // Free entry keeps "%" (and "_" when it is a wildcard) working;
        // everything else the engine would read as a wildcard is literal.
        if (!IsFreeEntry) return EscapeEach(text, u"\\%*_", u'\\');
        // The backslash itself is always escaped, so a typed "\" stays literal.
        return EscapeEach(text, UnderscoreIsWildcard ? u"\\*" : u"\\*_", u'\\');
      },
      [&](StringView text) {
        return text.find(u'%') != StringView::npos || (UnderscoreIsWildcard && text.find(u'_') != StringView::npos);
      });
}

// ---- parameters ----

String TKyParam::BuildSQLCriterion() const {
  // No value gives a null test, because "= NULL" matches no row.
  if (Value.IsEmpty() || Value.IsNull()) return FieldName + u" IS NULL";
  const String literal = SqlLiteral(Value);
  return literal.empty() ? String() : FieldName + u" = " + literal;
}

// Rebuilds each parameter, so the two lists share no objects. SpecialOrderLoaded is not copied and
// starts false. The self check stops Clear from emptying the source before it is read.
void TKyParams::Assign(const TKyParams& source) {
  if (&source == this) return;
  Clear();
  for (const auto& param : source.ParamList) {
    auto copy = std::make_unique<TKyParam>();
    copy->Name = param->Name;
    copy->FieldName = param->FieldName;
    copy->DataType = param->DataType;
    copy->Value = param->Value;
    ParamList.push_back(std::move(copy));
  }
}

TKyParam& TKyParams::Params(Integer index) const {
  if (index < 0 || index >= Count()) throw EListError(Format(RtlMessages::SListIndexError, {Int64(index)}));
  return *ParamList[index];
}

String TKyParams::GetLastParamName() const { return ParamList.empty() ? String() : ParamList.back()->Name; }

// A linear, case-insensitive search in which the first of equal names wins.
TKyParam* TKyParams::FindParam(StringView name) const {
  for (const auto& param : ParamList)
    if (AnsiSameText(param->Name, name)) return param.get();
  return nullptr;
}

String TKyParams::ValidateParamName(StringView name) const {
  // An empty name starts the counter at 1, so its first candidate is "Param1". A given name is
  // tried bare first; for example, with "X" and "X1" taken, "X" yields "X2".
  const String base = name.empty() ? String(u"Param") : String(name);
  Int64 counter = name.empty() ? 1 : 0;
  String candidate = counter ? base + IntToStr(counter) : base;
  while (FindParam(candidate)) candidate = base + IntToStr(++counter);
  return candidate;
}

String TKyParams::InsertParam(Integer index, StringView name, StringView fieldName, const Variant& value,
                              TKyGenericDataType dataType) {
  // An index equal to Count is allowed and appends.
  if (index < 0 || index > Count()) throw EListError(Format(RtlMessages::SListIndexError, {Int64(index)}));
  auto param = std::make_unique<TKyParam>();
  param->Name = ValidateParamName(name);
  param->FieldName = String(fieldName);
  param->DataType = dataType;
  param->Value = value;
  // A date-typed parameter always ends up holding a date. A varDate keeps its value and a text is
  // parsed. Any other value, a failed parse, or a day not after 1900-01-01 becomes 1900-01-01.
  if (dataType == gdtDateTime) {
    TDateTime date = 0;
    // A date keeps its value; a text is read with the process's settings.
    bool valid = value.VarType() == varDate;
    if (valid) date = value.AsDateTime();
    else valid = IsTextVariant(value) && TryStrToDateTime(value.AsString(), date);
    param->Value = Variant::FromDateTime(valid && date > MinimumDate() ? date : MinimumDate());
  }
  // The name is read before the move, because param is empty afterwards.
  const String result = param->Name;
  ParamList.insert(ParamList.begin() + index, std::move(param));
  return result;
}

String TKyParams::AddParam(StringView name, StringView fieldName, const Variant& value, TKyGenericDataType dataType) {
  return InsertParam(Count(), name, fieldName, value, dataType);
}

String TKyParamsEx::KeyFields() const {
  String fields;
  // The fields are listed in ParamList order, so their positions match those in the KeyValues
  // array.
  for (const auto& param : ParamList) {
    if (!fields.empty()) fields += u';';
    fields += param->FieldName;
  }
  return fields;
}

Variant TKyParamsEx::KeyValues() const {
  std::vector<Variant> values;
  for (const auto& param : ParamList) values.push_back(param->Value);
  return Variant::ArrayOf(std::move(values));
}

Variant TKyParamsEx::KeyValuesTrimmed() const {
  std::vector<Variant> values;
  for (const auto& param : ParamList)
    values.push_back(IsTextVariant(param->Value) ? Variant(TrimRight(param->Value.AsString())) : param->Value);
  return Variant::ArrayOf(std::move(values));
}

String TKyParamsEx::LikeToRegLike(StringView field, StringView op, StringView pattern, TKySQLEngine engine,
                                  StringView serverVersion) {
  auto countOf = [&](WideChar c) { return std::count(pattern.begin(), pattern.end(), c); };
  const bool regexpVersion = CompareStr(serverVersion, u"11.1.0.7.0") >= 0 && CompareStr(serverVersion, u"11.2") < 0;
  // Only patterns with as many opening as closing parentheses and brackets take this path, since
  // the pattern becomes part of a regular expression.
  if (engine == seOracle && regexpVersion && countOf(u'(') == countOf(u')') && countOf(u'[') == countOf(u']')) {
    const String upperOp = UpperCase(Trim(op));
    String prefix;
    // The operator decides the prefix. An operator that starts with neither "LIKE" nor "NOT LIKE"
    // leaves the prefix empty.
    if (upperOp.rfind(u"LIKE", 0) == 0) prefix = u" ";
    else if (upperOp.rfind(u"NOT LIKE", 0) == 0) prefix = u" NOT ";
    String text = ReplaceAll(pattern, u"[]", u"");
    String left = u"\\(?";
    String right = u"\\)?";
    // A leading or trailing "%" is dropped and that end is left unanchored; otherwise it is
    // anchored with ^ or $. For example, "%abc" gives REGEXP_LIKE(F, '\(?'|| :p||'\)?$') with p
    // bound to "abc".
    if (!text.empty() && text.front() == u'%') text.front() = u' ';
    else left = u"^" + left;
    if (!text.empty() && text.back() == u'%') text.back() = u' ';
    else right += u"$";
    text = Trim(text);
    // "_" becomes ".", the regular-expression any-character.
    std::replace(text.begin(), text.end(), u'_', u'.');
    // The pattern is sent as a bound value under a generated name ("Param1", ...) and is never
    // spliced into the SQL.
    const String name = AddParam(u"", field, Variant(text), gdtUnknown);
    return prefix + u"REGEXP_LIKE(" + String(field) + u", '" + left + u"'||" + u" :" + name + u"||'" + right + u"')";
  }
  const String name = AddParam(u"", field, Variant(String(pattern)), gdtUnknown);
  String criterion = String(field) + u" " + String(op) + u" :" + name;
  // BuildSqlLikePattern escaped Oracle's pattern with backslashes, so this clause declares that
  // escape character.
  if (engine == seOracle) criterion += u" escape '\\'";
  return criterion;
}

String TKyParamsEx::BuildFilterString() const {
  String filter;
  for (const auto& param : ParamList) {
    if (!filter.empty()) filter += u" OR ";
    filter += param->FieldName + u" LIKE " + QuotedText(VarToStr(param->Value));
  }
  return filter;
}

void TKyParamsEx::ApplyToDataSet(TMSQuery& query, bool documentForm) { ApplyToParams(query.Params(), documentForm); }

void TKyParamsEx::ApplyToParams(TParams& targets, bool documentForm) {
  // A statement of many keys has hundreds of parameters: they are found by
  // name in an index, where a search through all of them for each would
  // take a time that grows with their square. A search's few are looked
  // through, as building the index would cost it more.
  constexpr size_t kIndexedFrom = 32;
  std::unordered_map<String, std::vector<TKyParam*>> byName;
  if (ParamList.size() >= kIndexedFrom)
    for (const auto& param : ParamList) byName[AnsiUpperCase(param->Name)].push_back(param.get());
  std::vector<TKyParam*> sameName;
  for (Integer q = 0; q < targets.Count(); ++q) {
    TParam& target = targets.Items(q);
    sameName.clear();
    if (ParamList.size() < kIndexedFrom) {
      for (const auto& param : ParamList)
        if (AnsiSameText(param->Name, target.Name())) sameName.push_back(param.get());
    } else if (const auto found = byName.find(AnsiUpperCase(target.Name())); found != byName.end()) {
      sameName = found->second;
    }
    // When several list entries share one name, each writes the same target in turn and the last
    // one's value stays.
    const bool named = !sameName.empty();
    for (TKyParam* param : sameName) {
      // On a document form each key parameter is converted once. An acKey containing "-" is first
      // turned from view form back to a key, then put in filter form. SpecialOrderLoaded stops a
      // later apply from converting it again.
      if (documentForm && IsKeyFieldName(param->Name) && !param->SpecialOrderLoaded) {
        if (SameText(param->Name, u"acKey") && VarToStr(param->Value).find(u'-') != String::npos)
          param->Value = Variant(Redirected().GetKeyFromKeyView(VarToStr(param->Value)));
        param->Value = Variant(TKySQLOrderBy::GetKeyValue4Filter(VarToStr(param->Value)));
        param->SpecialOrderLoaded = true;
      }
      // Unknown-typed names starting with "ad" are sent as dates. Names starting with "an" are
      // sent as they are when their text reads as an integer, and as 0 otherwise; for example, an
      // "anQty" of "12" goes as is, but of "x" as 0.
      if (param->DataType == gdtUnknown && StartsWithText(param->Name, u"ad")) {
        target.SetAsDateTime(param->Value.AsDateTime());
      } else if (StartsWithText(param->Name, u"an")) {
        Int64 number = 0;
        if (TryStrToInt64(VarToStr(param->Value), number)) target.SetValue(param->Value);
        else target.SetValue(Variant(0));
      } else {
        target.SetValue(param->Value);
      }
    }
    // A target that no list entry names asks OnParamValueRequired. It gets null when there is no
    // handler or the handler leaves the value alone.
    if (named) continue;
    Variant value = Variant::Null();
    if (OnParamValueRequired) OnParamValueRequired(target.Name(), value);
    target.SetValue(value);
  }
}

bool IsDistinctLookupPossible(const Variant& keyValue, const TKyDataSourceInfo& dataSource) {
  Int64 number = 0;
  // Numbers and integer-looking text may always be compared. Other values may be compared unless
  // the result field's name begins with "an" in any case. For example, "abc" against "anNo" gives
  // false, but against "acName" gives true.
  if (VarIsNumeric(keyValue) || (IsTextVariant(keyValue) && TryStrToInt64(keyValue.AsString(), number))) return true;
  return LowerCase(dataSource.GetResultField(true)).rfind(u"an", 0) != 0;
}

// ---- key conditions ----

namespace {

// Builds the parts of one request's key condition and adds their parameters to Params as it goes.
// PatternNull records that the value was empty, so the caller picks the null-row condition.
struct TDistinctBuild {
  const TKyDataProviderOpenParams& Request;
  TKyParamsEx& Params;
  Variant Value;
  bool PatternNull = false;

  // "(F = :p) OR (G = :q)" over the fields, then the further key fields of
  // the key-storage row; empty when the value cannot be compared.
  String SingleRowCondition(const std::vector<String>& fields) {
    const TKyDataSourceInfo& source = Request.DataSourceInfo;
    String condition;
    for (const String& field : fields) {
      if (!condition.empty()) condition += u" OR ";
      if (!IsEmptyPattern(Value)) {
        const String name = Params.AddParam(u"", field, Value, gdtUnknown);
        condition += u"(" + field + u" = :" + name + u")";
      } else {
        condition += u"(" + field + u" IS NULL)";
        PatternNull = true;
      }
    }
    // A value that cannot be compared clears every parameter in Params, including any added before
    // this call, and yields no condition.
    if (!PatternNull && !IsDistinctLookupPossible(Value, source)) {
      Params.Clear();
      return String();
    }
    if (TDataSet* storage = Request.Filter.KeyStorage) {
      std::vector<String> keys;
      source.GetKeyFields(keys);
      // Key fields start at index 1; each further key field adds an "IS NULL" or an equality taken
      // from the key-storage row's current value.
      for (size_t i = 1; i < keys.size(); ++i) {
        const TField* field = storage->FindField(keys[i]);
        // A key field missing from the storage data set is an error, not something skipped.
        if (!field) throw EKyDataProviderError(Format(SKeyFieldMissing, {keys[i]}));
        const Variant keyValue = field->Value();
        if (keyValue.IsNull() || keyValue.IsEmpty()) {
          condition += u" AND " + keys[i] + u" IS NULL";
        } else {
          const String name = Params.AddParam(u"", keys[i], keyValue, gdtUnknown);
          condition += u" AND " + keys[i] + u" = :" + name;
        }
      }
    }
    return condition;
  }

  // The rows with no value: "(<single row> OR R IS NOT NULL)" with a
  // key-storage row, nothing without one.
  String NullPatternCondition(const String& single, const String& resultField) const {
    if (!Request.Filter.KeyStorage) return String();
    // For example, single "A = :p" and result R give "((A = :p) OR R IS NOT NULL)".
    return u"(" + (single.empty() ? String() : u"(" + single + u") OR ") + resultField + u" IS NOT NULL" + u")";
  }
};

}  // namespace

TKyDistinctCondition BuildDistinctParams(const TKyDataProviderOpenParams& request, TKyParamsEx& params, bool trim,
                                         bool descending, bool trailingRows, const TKySearchContext& context) {
  const TKyDataSourceInfo& source = request.DataSourceInfo;
  String result = source.GetResultField(true);
  const String plainResult = result;
  // On a document-type form the key result field is replaced by its special-order expression.
  // plainResult keeps the field's name for the parameter name below.
  if (context.OwnerOnDocTypeForm && IsKeyFieldName(result))
    result = TKySQLOrderBy::GetSpecialOrder(result, context.Engine == seOracle);
  // This suffix goes on the parameter side of the comparison. Numeric and date fields, found by
  // their "an"/"ad" prefix, drop it below, since appending a character to a number or date is no
  // text concatenation.
  String charZero = context.SqlServerConnections ? u" + CHAR(0)" : u"";
  // A descending order looks for the rows before the key with "<"; an ascending one looks for the
  // rows after it with ">".
  const String comparison = descending ? u" < " : u" > ";
  const bool numericOrDate = StartsWithText(result, u"an") || StartsWithText(result, u"ad");

  TDistinctBuild build{request, params, request.Filter.Pattern};
  // Only text is trimmed. BuildStatement's keyParams call passes trim as false.
  if (trim && IsTextVariant(build.Value)) build.Value = Variant(TrimRight(build.Value.AsString()));

  TKyDistinctCondition distinct;
  String displayField;
  // Where the value cannot be compared the list stays empty: no condition.
  auto firstParamName = [&]() { return params.Count() > 0 ? params.Params(0).Name : String(); };
  // There are three shapes: trailing rows ordered by a simple display field; non-trailing or
  // key-storage searches over the result and search fields; and otherwise a plain result
  // comparison.
  if (trailingRows && source.DisplayValueIsSimpleField(displayField)) {
    String single = build.SingleRowCondition({result});
    if (build.PatternNull) {
      distinct.Condition = build.NullPatternCondition(single, result);
    } else if (params.Count() > 0) {
      String where = source.GetWhere();
      if (!where.empty()) where = u"(" + where + u") AND ";
      if (!single.empty()) {
        if (single.front() != u'(') single = u"(" + single + u")";
        // For example, display D, ">", table T, no WHERE, result R, parameter p and SQL Server
        // give "(D > (SELECT D + CHAR(0) FROM T WHERE (R = :p)))".
        const String follow = Format(u"(%0:s%1:s(SELECT %0:s%6:s FROM %2:s WHERE %3:s(%4:s = %5:s)))",
                                     {displayField, comparison, source.GetTableNameFromSQL(fcsEntire), where, result,
                                      u":" + firstParamName(), charZero});
        distinct.Condition = u"(" + single + u" OR " + follow + u")";
      } else {
        distinct.Condition = Format(u"(%0:s%1:s%2:s:%3:s)", {where, displayField, comparison, firstParamName()});
      }
    }
    distinct.SortField = displayField;
  } else if (!trailingRows || request.Filter.KeyStorage) {
    std::vector<String> fields{result};
    if (request.Filter.UseSearchFields) source.GetSearchFieldNames(fields);
    String single = build.SingleRowCondition(fields);
    if (!trailingRows) {
      // Without trailing rows the condition is only the equality, or the null test.
      distinct.Condition = single;
    } else if (build.PatternNull) {
      distinct.Condition = build.NullPatternCondition(single, result);
    } else if (params.Count() > 0) {
      if (numericOrDate) charZero.clear();
      if (!single.empty()) single = u"(" + single + u") OR ";
      // For example, with ">" on SQL Server this gives "(((R = :Param1)) OR R > :Param1 +
      // CHAR(0))".
      distinct.Condition =
          Format(u"(%0:s%1:s%2:s:%3:s%4:s)", {single, result, comparison, firstParamName(), charZero});
    }
  } else if (!IsEmptyPattern(build.Value) && IsDistinctLookupPossible(build.Value, source)) {
    // The parameter is named after the plain result field and made unique, while the compared
    // expression may be the special order.
    const String name = params.AddParam(plainResult, result, build.Value, gdtUnknown);
    if (numericOrDate) charZero.clear();
    const String equal = Format(u"(%0:s %1:s :%2:s) %3:s ", {result, String(u"="), name, String(u"OR")});
    distinct.Condition = Format(u"(%0:s%1:s%2:s:%3:s%4:s)", {equal, result, comparison, name, charZero});
  }
  return distinct;
}

String BuildDataSetFilter(const TKyDataProviderOpenParams& request, TKyParamsEx& params) {
  const String pattern = request.BuildTableFilterPattern();
  if (pattern.empty()) return String();
  std::vector<String> fields;
  request.DataSourceInfo.GetSearchFieldNames(fields);
  // Each search field gets its own parameter with the same pattern. BuildFilterString then joins
  // every parameter in params, including any that were there before.
  for (const String& field : fields) params.AddParam(u"", field, Variant(pattern), gdtUnknown);
  return params.BuildFilterString();
}

// ---- statements ----

namespace {

// The new WHERE: the source's own condition and the search condition.
String NestConditions(String own, const String& search) {
  if (search.empty()) return own;
  if (own.empty()) return search;
  const String upper = AnsiUpperCase(own);
  // An own condition containing OR or AND is parenthesised so the added AND covers all of it. For
  // example, "A OR B" with "C" gives "(A OR B)  AND (C)".
  if (upper.find(u" OR ") != String::npos || upper.find(u" AND ") != String::npos) own = u"(" + own + u") ";
  return own + u" AND (" + search + u")";
}

String PatternCondition(TKyDataProviderOpenParams& request, const TKySearchContext& context, TKySQLParser& parser,
                        TKyParamsEx& params) {
  const TKySQLEngine engine = context.Engine;
  String pattern = request.BuildSqlLikePattern(engine);
  if (pattern.empty()) return String();
  const TDateTime latest = EncodeDate(2900, 12, 31);
  String condition;
  const Integer count = request.DataSourceInfo.GetCount(dctSearchFieldNames);
  for (Integer i = 0; i < count; ++i) {
    const String field = request.DataSourceInfo.GetSearchFieldNameByIndex(i);
    if (!condition.empty()) condition += u" OR ";
    const bool dateHint = request.Filter.DataTypeHint == dhDateTime;
    // With a date hint and no "%", a text that parses to a date in range becomes an exact date
    // match. Otherwise the hint is dropped on the request itself and the pattern is rebuilt with
    // match-mode wildcards, so later fields take the ordinary LIKE path below.
    if (dateHint && pattern.find(u'%') == String::npos) {
      TDateTime date = 0;
      if (TryStrToDateTime(pattern, date) && date >= 0 && date < latest) {
        const String name = params.AddParam(u"", field, Variant::FromDateTime(date), gdtDateTime);
        condition += field + u" = :" + name;
        continue;
      }
      request.Filter.DataTypeHint = dhGeneric;
      pattern = request.BuildSqlLikePattern(engine);
      const String name = params.AddParam(u"", field, Variant(pattern), gdtUnknown);
      condition += field + u" LIKE :" + name;
      if (engine == seOracle) condition += u" escape '\\'";
    } else if (dateHint) {
      // A wildcard date pattern is matched against the field written as YYYYMMDD, so its "-"
      // separators go; for example, "12-05%" becomes "1205%".
      pattern = ReplaceAll(pattern, u"-", u"");
      const String name = params.AddParam(u"", field, Variant(pattern), gdtUnknown);
      condition += parser.ConvertDateFieldToString(field, u"YYYYMMDD") + u" LIKE :" + name;
    } else {
      condition += params.LikeToRegLike(field, u"LIKE", pattern, engine, context.ServerVersion);
    }
  }
  return condition;
}

void ResolveMappings(const TKyDataProviderOpenParams& request, const TKySearchContext& context, TKySQLParser& parser,
                     TKyParamsEx& params) {
  const TKyDataSourceInfo& source = request.DataSourceInfo;
  TStringList mappings;
  source.SaveSQLFieldMappings(mappings);
  // A statement counts as a document one when its SQL mentions acdoctype in any case or when the
  // owner is on a document-type form.
  const bool documentStatement =
      LowerCase(parser.SQL()).find(u"acdoctype") != String::npos || context.OwnerOnDocTypeForm;
  // Only when there are no mappings does the handler see each key parameter with an empty mapping
  // name. acKeyView values are then reshaped.
  if (mappings.Count() == 0 && source.OnSQLFieldMapping && documentStatement) {
    for (const auto& param : params.ParamList) {
      if (!IsKeyFieldName(param->FieldName)) continue;
      source.OnSQLFieldMapping(String(), param->FieldName, param->Value);
      if (!SameText(param->FieldName, u"acKeyView")) continue;
      String text = VarToStr(param->Value);
      // A text of 13 to 17 characters is converted from key to key-view form, keeping a trailing
      // "%" wildcard.
      if (text.size() >= 13 && text.size() <= 17) {
        const bool wildcard = text.back() == u'%';
        if (wildcard) text.pop_back();
        text = Redirected().GetKeyViewFromKey(text) + (wildcard ? u"%" : u"");
      }
      // A dash is inserted after the second character when it is missing; for example, "AB123"
      // becomes "AB-123".
      if (text.size() > 2 && text[2] != u'-') text.insert(2, u"-");
      param->Value = Variant(text);
    }
  }
  std::vector<String> keys;
  source.GetKeyFields(keys);
  for (const String& key : keys) {
    for (Integer m = 0; m < mappings.Count(); ++m) {
      if (!AnsiSameText(mappings.ValueFromIndex(m), key)) continue;
      // A list that names the field already (the expression under that
      // alias, or the column) keeps it once: named twice, the statement
      // reads a column the table lacks, or gives two columns of one name.
      if (!parser.SelectListNames(mappings.Names(m))) parser.AddFieldsToSelect(mappings.Names(m), false, true);
      break;
    }
  }
  if (!source.OnSQLFieldMapping) return;
  // Each parameter whose field is a mapping target is passed to the handler together with that
  // mapping's name.
  for (const auto& param : params.ParamList)
    for (Integer m = 0; m < mappings.Count(); ++m)
      if (AnsiSameText(mappings.ValueFromIndex(m), param->FieldName))
        source.OnSQLFieldMapping(mappings.Names(m), param->FieldName, param->Value);
}

// "R IN (:p1, ...)" over the keys, and the column that numbers each row's
// key, "CASE WHEN R = :q1 THEN 0 ... END KyKeyIndex": the server decides
// which key a row is of, with its own comparison (letter case, trailing
// blanks), as it does for one key.
void KeysCondition(const TKyDataProviderOpenParams& request, TKySQLParser& parser, TKyParamsEx& params) {
  const std::vector<Variant>& keys = request.Filter.Keys;
  // Too many keys is an error raised before any parameter is added.
  if (keys.size() > TKyOpenFilter::cKeysPerStatement)
    throw EKyDataProviderError(Format(u"A statement reads the rows of at most %d keys, not %d.",
                                      {static_cast<Integer>(TKyOpenFilter::cKeysPerStatement),
                                       static_cast<Integer>(keys.size())}));
  const String result = request.DataSourceInfo.GetResultField(true);
  String in, cases;
  // Named here, in order: AddParam would look for each name among all those
  // before it.
  auto param = [&](const char16_t* prefix, size_t i) {
    auto added = std::make_unique<TKyParam>();
    added->Name = prefix + IntToStr(static_cast<Integer>(i));
    added->FieldName = result;
    added->Value = keys[i];
    params.ParamList.push_back(std::move(added));
    return u":" + params.ParamList.back()->Name;
  };
  // For example, two keys give "R IN (:KyKey0, :KyKey1)" and " WHEN R = :KyKeyOf0 THEN 0 WHEN R =
  // :KyKeyOf1 THEN 1".
  for (size_t i = 0; i < keys.size(); ++i) in += (i == 0 ? u"" : u", ") + param(u"KyKey", i);
  for (size_t i = 0; i < keys.size(); ++i)
    cases += u" WHEN " + result + u" = " + param(u"KyKeyOf", i) + u" THEN " + IntToStr(static_cast<Integer>(i));
  parser.AddFieldsToSelect(u"CASE" + cases + u" END KyKeyIndex", false, true);
  parser.SetWhere(NestConditions(parser.GetWhere(), u"(" + result + u" IN (" + in + u"))"), true);
}

TKySearchStatement BuildStatement(TKyDataProviderOpenParams& request, const TKySearchContext& context,
                                  TKySQLParser& parser, TKyParamsEx& params, TKyParamsEx& keyParams) {
  const TKyDataSourceInfo& source = request.DataSourceInfo;
  const TKySearchMode mode = request.Filter.SearchMode;
  TKySearchStatement statement;

  // A key list overrides the search mode: no pattern, key condition or order is added.
  if (!request.Filter.Keys.empty()) {
    KeysCondition(request, parser, params);
    ResolveMappings(request, context, parser, params);
    statement.SQL = parser.SQL();
    // option(fast 100) is a SQL Server query hint that favours returning the first 100 rows
    // quickly.
    if (context.Engine == seMSSQL) statement.SQL += u" option(fast 100)";
    return statement;
  }

  // A structure-only full-text open needs just the columns, and "1 = 2" returns no rows.
  if (mode == smFullTextSearch && request.ReturnRows == KyOpenFetchStructureOnly) {
    parser.SetWhere(u"1 = 2", true);
    ResolveMappings(request, context, parser, params);
    statement.SQL = parser.SQL();
    return statement;
  }

  const bool oracle = context.Engine == seOracle;
  TKySQLOrderBy& order = statement.OrderBy;
  order.Assign(request.Sort);
  // The added fields take the direction of the last sort field, or ascending when there is none.
  const TKySortDirection direction = order.Fields.empty() ? dsdAscending : order.Fields.back().SortDirection;
  TKySQLOrderBy searchOrder;
  // Search fields go into searchOrder and key fields into order. FillKey2Fields and
  // RemoveDuplicates run on each of them.
  if (mode != smDistinctOnly) {
    std::vector<String> fields;
    source.GetSearchFieldNames(fields);
    for (const String& field : fields) searchOrder.AddField(field, direction, 2);
    searchOrder.FillKey2Fields(oracle, context.OwnerOnDocTypeForm, context.OwnerKeyOrder);
    source.GetKeyFields(fields);
    for (const String& field : fields) order.AddField(field, direction, 1);
    order.FillKey2Fields(oracle, context.OwnerOnDocTypeForm, context.OwnerKeyOrder);
    searchOrder.RemoveDuplicates();
    order.RemoveDuplicates();
  }

  String search;
  if (mode == smFullTextSearch) {
    search = PatternCondition(request, context, parser, params);
  } else {
    const bool withAll = mode == smDistinctWithAll;
    const TKyDistinctCondition key =
        BuildDistinctParams(request, params, true, direction == dsdDescending, withAll, context);
    keyParams.Clear();
    // With all rows, keyParams gets its own equality-only condition with untrimmed values;
    // otherwise it gets a copy of params.
    if (withAll) BuildDistinctParams(request, keyParams, false, false, false, context);
    else keyParams.Assign(params);
    // A display-value sort field replaces the search-field order.
    if (!key.SortField.empty()) {
      searchOrder.Clear();
      searchOrder.AddField(key.SortField, direction, 2);
    }
    String displayField;
    // The key's own row sorts first: the CASE column gives 1 to the row equal to the first key
    // parameter and 2 to all others. That parameter is inserted at index 0 under a fresh name.
    if (withAll && keyParams.Count() > 0 && source.DisplayValueIsSimpleField(displayField)) {
      const TKyParam& first = keyParams.Params(0);
      const String name = params.InsertParam(0, u"", first.FieldName, first.Value, first.DataType);
      parser.AddFieldsToSelect(
          Format(u"CASE WHEN %s = %s THEN 1 ELSE 2 END KyKeyOrderHelper", {first.FieldName, u":" + name}), false,
          true);
      order.AddField(u"KyKeyOrderHelper", dsdAscending, 1);
    }
    search = key.Condition;
  }
  if (!search.empty()) parser.SetWhere(NestConditions(parser.GetWhere(), search), true);

  // The search order follows the final order's own fields.
  order.AddOrderBy(searchOrder);
  if (order.GetCount() > 0) {
    TStringList mappings;
    source.SaveSQLFieldMappings(mappings);
    parser.SetOrderBy(order.ToSQL(&mappings, false), true);
  }
  // Mappings are resolved last, once every parameter has been added, so the handler sees all of
  // them.
  ResolveMappings(request, context, parser, params);
  statement.SQL = parser.SQL();
  if (context.Engine == seMSSQL) statement.SQL += u" option(fast 100)";
  return statement;
}

}  // namespace

TKySearchStatement BuildSearchStatement(TKyDataProviderOpenParams& request, const TKySearchContext& context,
                                        TKyParamsEx& params, TKyParamsEx& keyParams) {
  TKySQLParser parser = request.DataSourceInfo.ParseStatement(context.Engine);
  // A statement without a set operation is built on as parsed.
  if (!parser.ReadsSetOperation()) return BuildStatement(request, context, parser, params, keyParams);
  // The conditions and the order go on the derived table of the set
  // operation, so they hold for the rows of every select in it. Its columns
  // go by the names the first select gives them: the field mappings,
  // expressions of that select's tables, do not reach them.
  TKyDataProviderOpenParams derived = request;
  derived.DataSourceInfo.SetStatement(parser.SQL());
  derived.DataSourceInfo.SQLFieldMappings.clear();
  TKySearchStatement statement = BuildStatement(derived, context, parser, params, keyParams);
  // The hint change that PatternCondition may make on the copy is carried back to the caller's
  // request.
  request.Filter.DataTypeHint = derived.Filter.DataTypeHint;
  return statement;
}
