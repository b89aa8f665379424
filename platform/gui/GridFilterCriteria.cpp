/*
 * Turns one filter condition into the text of a dataset filter expression and ANDs it onto the
 * dataset's current filter. Small helpers render names in brackets, quoted and escaped texts,
 * fixed-point numbers and ISO dates. cxFilterConditionText composes a condition from them. AddItem
 * chains each new condition onto its own last text, wraps a filter changed elsewhere in
 * parentheses, and restores the old filter if the dataset refuses the new one.
 */
#include "platform/gui/GridFilterCriteria.h"

#include <charconv>
#include <cmath>

#include "platform/db/DataSet.h"
#include "platform/gui/GridDataController.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

namespace {

// Every value the expression cannot hold ends here as an Exception with its description.
[[noreturn]] void CannotWrite(const String& what) {
  throw Exception(u"The grid filter cannot hold the value " + what + u".");
}

// Brackets take any name, also one that reads as a keyword ("In", "Like").
String FieldText(const String& name) {
  // Names that are empty or contain a bracket or a quote are refused rather than escaped.
  if (name.empty() || name.find_first_of(u"]'\"") != String::npos) CannotWrite(u"of the field name [" + name + u"]");
  return u"[" + name + u"]";
}

String Quoted(StringView text) {
  String quoted = u"'";
  // A quote inside the text is doubled: it's becomes 'it''s'.
  for (WideChar c : text) quoted.append(c == u'\'' ? 2 : 1, c);
  return quoted + u"'";
}

// Each of the characters preceded by a backslash, which makes it literal.
String Escaped(StringView text, StringView characters) {
  // For example, "a*b" escaped for "\\*" becomes "a\*b".
  String escaped;
  escaped.reserve(text.size());
  for (WideChar c : text) {
    if (characters.find(c) != StringView::npos) escaped += u'\\';
    escaped += c;
  }
  return escaped;
}

// Every digit the double holds and no exponent, which the expression does
// not read; its decimal separator is the process's, as the expression's.
String NumberText(double value) {
  // NaN and infinities have no fixed form and are refused.
  if (!std::isfinite(value)) CannotWrite(FloatToStr(value));
  char buffer[400];
  // The fixed format writes the shortest digits that read back to the same double, with no
  // exponent: 1e20 becomes "100000000000000000000". The buffer fits the longest such text.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  String text = StrFromAscii(std::string_view(buffer, size_t(result.ptr - buffer)));
  for (WideChar& c : text)
    if (c == u'.') c = FormatSettings.DecimalSeparator;
  return text;
}

String ValueText(const Variant& value) {
  switch (value.VarType()) {
    case varEmpty:
    case varNull:
      return u"NULL";
    case varBoolean:
      return value.AsBoolean() ? u"TRUE" : u"FALSE";
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
    case varInt64:
      return IntToStr(value.AsInt64());
    case varUInt64:
      return UIntToStr(value.AsUInt64());
    case varSingle: case varDouble: case varCurrency: case varFMTBcd:
      return NumberText(value.AsDouble());
    case varDate: {
      static const TFormatSettings iso = TFormatSettings::Invariant();
      const TDateTime date = value.AsDateTime();
      // A date with a fraction of a day is written with its time to the millisecond; a whole day
      // is written as the date alone.
      const bool hasTime = date != std::trunc(date);
      return Quoted(FormatDateTime(hasTime ? u"yyyy-mm-dd hh:nn:ss.zzz" : u"yyyy-mm-dd", date, iso));
    }
    default:
      // Arrays are refused here; only BETWEEN reads one, as its two bounds.
      if (value.ArrayItems() != nullptr) CannotWrite(u"of an array");
      return Quoted(VarToStr(value));
  }
}

// foBetween and any value outside the listed cases give BETWEEN.
const char16_t* OperatorText(TcxFilterOperatorKind op) {
  switch (op) {
    case foEqual: return u" = ";
    case foNotEqual: return u" <> ";
    case foLike: return u" LIKE ";
    case foGreaterEqual: return u" >= ";
    case foLessEqual: return u" <= ";
    case foBetween: break;
  }
  return u" BETWEEN ";
}

}  // namespace

String cxFilterConditionText(const String& fieldName, TcxFilterOperatorKind op, const Variant& value,
                             bool partialCompare) {
  const String field = FieldText(fieldName);
  if (op == foBetween) {
    const std::vector<Variant>* bounds = value.ArrayItems();
    if (bounds == nullptr || bounds->size() != 2) CannotWrite(u"of a range that is not two bounds");
    return field + u" BETWEEN " + ValueText((*bounds)[0]) + u" AND " + ValueText((*bounds)[1]);
  }
  // A null value with = or <> becomes IS NULL or IS NOT NULL; with other operators it falls
  // through and is written as NULL.
  if (value.IsNull() || value.IsEmpty()) {
    if (op == foEqual) return field + u" IS NULL";
    if (op == foNotEqual) return field + u" IS NOT NULL";
  }
  if (VarIsStr(value)) {
    // The expression has "*" as a wildcard too and "\" to make one literal;
    // "=" and "<>" read wildcards when the dataset compares partially.
    const String text = value.AsString();
    // For LIKE, only the backslash and "*" are escaped, so "%" and "_" stay wildcards: 50*%
    // becomes '50\*%'.
    if (op == foLike) return field + u" LIKE " + Quoted(Escaped(text, u"\\*"));
    // With partial compare, = and <> escape all four wildcard characters, so the text matches only
    // itself.
    if ((op == foEqual || op == foNotEqual) && partialCompare)
      return field + OperatorText(op) + Quoted(Escaped(text, u"\\*%_"));
  }
  return field + OperatorText(op) + ValueText(value);
}

bool TcxDataFilterCriteria::AddItem(const String& fieldName, TcxFilterOperatorKind op, const Variant& value) {
  TDataSet* dataSet = FController.DataSet();
  if (dataSet == nullptr) return false;
  // Partial compare is on unless the dataset's options hold foNoPartialCompare.
  const bool partialCompare = (dataSet->FilterOptions() & foNoPartialCompare) == 0;
  const String condition = u"(" + cxFilterConditionText(fieldName, op, value, partialCompare) + u")";
  const bool wasFiltered = dataSet->Filtered();
  const String old = dataSet->Filter();
  String text;
  // Three cases are handled. Without a filter, the text is the condition alone. If the filter is
  // still the text last written, "(A)" becomes "(A) AND (B)". If it was changed elsewhere, "X OR
  // Y" becomes "(X OR Y) AND (B)", so OR cannot bind across the new condition.
  if (!wasFiltered || old.empty()) text = condition;
  else if (old == FWritten) text = old + u" AND " + condition;
  else text = u"(" + old + u") AND " + condition;
  try {
    // Filtering is switched off while the text changes, and the new text applies when it is
    // switched back on. If any step raises, the old text and state are put back and the exception
    // passes on.
    dataSet->SetFiltered(false);
    dataSet->SetFilterText(text);
    dataSet->SetFiltered(true);
  } catch (...) {
    dataSet->SetFilterText(old);
    dataSet->SetFiltered(wasFiltered);
    throw;
  }
  // FWritten is updated only after the dataset accepted the text.
  FWritten = text;
  return true;
}
