#include "import/ValueConversion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "import/DateMask.h"
#include "import/ImportMessages.h"
#include "import/ExpressionHelpers.h"
#include "import/VODUtils.h"
#include "platform/db/Field.h"
#include "platform/db/Fields.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "platform/rtl/TextEncoding.h"
#include "table/MemFieldWriter.h"

TConversionKind ConversionKindOf(TFieldType fieldType) {
  switch (fieldType) {
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftExtended:
    case ftSingle: return TConversionKind::Float;
    case ftDate:
    case ftDateTime:
    case ftTimeStamp: return TConversionKind::DateTime;
    case ftTime: return TConversionKind::Time;
    case ftBoolean: return TConversionKind::Boolean;
    default: return TConversionKind::Other;
  }
}

bool IsNumericOrDateTimeType(TFieldType fieldType) {
  switch (fieldType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftLongWord:
    case ftShortint:
    case ftByte: return true;
    default: return ConversionKindOf(fieldType) != TConversionKind::Other && fieldType != ftBoolean;
  }
}

TTextReading TextReadingOf(const TField* field, bool blobIsMime) {
  if (field == nullptr) return TTextReading::AsText;
  switch (ConversionKindOf(field->DataType())) {
    case TConversionKind::Float: return TTextReading::AsReal;
    case TConversionKind::Boolean: return TTextReading::AsTruth;
    case TConversionKind::DateTime: case TConversionKind::Time: return TTextReading::Converted;
    case TConversionKind::Other: break;
  }
  if (IsNumericOrDateTimeType(field->DataType())) return TTextReading::AsWhole;
  return blobIsMime && field->IsBlob() ? TTextReading::Converted : TTextReading::AsText;
}

bool IsEmptyText(const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) return true;
  if (const String* text = value.StringValue()) return text->empty();
  if (const std::vector<Byte>* bytes = value.ByteArray()) return bytes->empty();
  switch (value.VarType()) {
    // Numbers, dates and booleans always have a text: no need to format one.
    case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency: case varDate:
    case varBoolean: case varShortInt: case varByte: case varWord: case varLongWord: case varInt64:
    case varUInt64:
      return false;
    default:
      return value.AsString().empty();
  }
}

namespace {

// Whether a number's text writes a digit other than 0 before its exponent.
bool WritesNonZero(StringView text) {
  for (const WideChar c : text) {
    if (c == u'e' || c == u'E') break;
    if (c >= u'1' && c <= u'9') return true;
  }
  return false;
}

}  // namespace

bool ReadNumberWithSeparator(StringView text, WideChar decimalSeparator, double& value) {
  if (decimalSeparator != u'.') {
    String number(text);
    // A "." that is not the separator would otherwise read as one.
    if (number.find(u'.') != String::npos) return false;
    size_t separator = number.find(decimalSeparator);
    if (separator != String::npos) number[separator] = u'.';
    return ReadNumberWithSeparator(number, u'.', value);
  }
  if (!ReadDecimal(text, value)) return false;
  // A number too small for a double reads as 0 there: no double holds it,
  // as none holds one too large.
  return value != 0 || !WritesNonZero(text);
}

namespace {

bool IsDigit(WideChar c) { return c >= u'0' && c <= u'9'; }

// The text without blanks and control characters at either end.
StringView TrimmedView(StringView text) {
  while (!text.empty() && text.front() <= u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() <= u' ') text.remove_suffix(1);
  return text;
}


// The text without its thousand separators: only one between a digit and a
// group of exactly three digits of the whole part counts as such. Any other
// stays, so "1.5" under a "." separator reads as no number (an error of its
// row) rather than as 15.
// A no-break space (and the narrow one) groups digits in any locale's
// written numbers (web pages write "1&#160;384"), so it counts as well.
bool IsNoBreakSpace(WideChar c) { return c == 0x00A0 || c == 0x202F; }

bool HasNoBreakSpace(const String& text) { return std::any_of(text.begin(), text.end(), IsNoBreakSpace); }

// Whether the first digits of the text are zeros alone ("0.500", "-00 5"):
// no number groups thousands after them, so a separator there is no
// thousands separator, whatever else it might be.
bool LeadsWithZeroGroup(StringView text) {
  size_t i = 0;
  while (i < text.size() && !IsDigit(text[i])) ++i;
  if (i == text.size()) return false;
  for (; i < text.size() && IsDigit(text[i]); ++i)
    if (text[i] != u'0') return false;
  return true;
}

String WithoutThousandSeparators(const String& text, WideChar thousand, WideChar decimal) {
  if (thousand == decimal) thousand = 0;
  if ((thousand == 0 || text.find(thousand) == String::npos) && !HasNoBreakSpace(text)) return text;
  if (LeadsWithZeroGroup(text)) return text;
  const size_t wholeEnd = decimal != 0 ? std::min(text.find(decimal), text.size()) : text.size();
  String out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const bool separator = (thousand != 0 && text[i] == thousand) || IsNoBreakSpace(text[i]);
    const bool grouping = separator && i > 0 && i + 3 < wholeEnd && IsDigit(text[i - 1]) &&
                          IsDigit(text[i + 1]) && IsDigit(text[i + 2]) && IsDigit(text[i + 3]) &&
                          (i + 4 >= text.size() || !IsDigit(text[i + 4]));
    if (!grouping) out += text[i];
  }
  return out;
}

// Most numbers have nothing to take out or put in: they are read in place.
bool IsPlainNumberText(StringView text, const TSMIDataFormats& formats) {
  const WideChar thousand = formats.ThousandSeparator();
  const WideChar decimal = formats.DecimalSeparator();
  const String& currency = formats.CurrencyString();
  return (thousand == 0 || thousand == decimal || text.find(thousand) == StringView::npos) &&
         (currency.empty() || text.find(currency) == StringView::npos) && (text.empty() || text[0] != decimal) &&
         !SameText(text, u"NULL");
}

// The number text in "." notation, without blanks around it.
String DotForm(StringView text, WideChar decimal) {
  String form(TrimmedView(text));
  if (decimal != u'.') {
    if (const size_t at = form.find(decimal); at != String::npos) form[at] = u'.';
  }
  return form;
}

// Whether a text in "." notation is written as a number:
// [sign]digits[.digits][E[sign]digits], with a digit before the exponent.
bool IsNumberForm(StringView form) {
  size_t i = 0;
  if (i < form.size() && (form[i] == u'+' || form[i] == u'-')) ++i;
  size_t digits = 0;
  for (; i < form.size() && IsDigit(form[i]); ++i) ++digits;
  if (i < form.size() && form[i] == u'.')
    for (++i; i < form.size() && IsDigit(form[i]); ++i) ++digits;
  if (digits == 0) return false;
  if (i == form.size()) return true;
  if (form[i] != u'e' && form[i] != u'E') return false;
  if (++i < form.size() && (form[i] == u'+' || form[i] == u'-')) ++i;
  const size_t power = i;
  while (i < form.size() && IsDigit(form[i])) ++i;
  return i > power && i == form.size();
}

// A number no field holds, which every number field refuses as out of its
// range: the infinity of its sign.
Variant OutOfEveryRange(bool negative) {
  return Variant(negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
}

// What a text no double reads leaves for the field: a number too large for
// a double ("1e400"), or too small to be told from 0 in one ("1e-400"), is
// a number all the same, out of any field's range, and reads as the
// infinity of its sign, which every number field refuses as such; any
// other text stays as it is.
Variant UnreadNumber(const String& text, StringView candidate, WideChar decimal, String* exact) {
  // A "." that is not the decimal separator is no part of a number.
  if (decimal != u'.' && candidate.find(u'.') != StringView::npos) return Variant(text);
  String form = DotForm(candidate, decimal);
  if (!IsNumberForm(form)) return Variant(text);
  const bool negative = form[0] == u'-';
  if (exact != nullptr) *exact = std::move(form);
  return OutOfEveryRange(negative);
}

// A number text read by the run's formats: thousand separators and the
// currency taken out, a leading decimal separator given its 0. A text that
// reads as no number stays (cleaned) for the run to refuse. exact, when
// given, receives the number's text in "." notation, for a field that keeps
// more digits than a double.
Variant ConvertFloat(const String& text, const TSMIDataFormats& formats, String* exact = nullptr) {
  double number;
  const WideChar decimal = formats.DecimalSeparator();
  // The plain numbers, read as the block road of a text import reads them.
  if (ReadPlainNumber(text, formats, number)) {
    if (exact != nullptr) *exact = DotForm(text, decimal);
    return Variant(number);
  }
  if (IsPlainNumberText(text, formats) && !HasNoBreakSpace(text)) {
    // Blanks around a number are no part of it.
    const StringView trimmed = TrimmedView(text);
    if (trimmed.size() == text.size() || !ReadNumberWithSeparator(trimmed, decimal, number))
      return UnreadNumber(text, trimmed, decimal, exact);
    if (exact != nullptr) *exact = DotForm(trimmed, decimal);
    return Variant(number);
  }
  String cleaned = WithoutThousandSeparators(text, formats.ThousandSeparator(), decimal);
  if (!formats.CurrencyString().empty()) {
    size_t at = cleaned.find(formats.CurrencyString());
    if (at != String::npos) cleaned.erase(at, formats.CurrencyString().size());
  }
  if (SameText(cleaned, u"NULL")) return Variant::Null();
  if (!cleaned.empty() && cleaned[0] == decimal) cleaned = u"0" + cleaned;
  const StringView trimmed = TrimmedView(cleaned);
  if (!trimmed.empty() && trimmed[0] == decimal && trimmed.size() < cleaned.size()) cleaned = u"0" + String(trimmed);
  if (ReadNumberWithSeparator(TrimmedView(cleaned), decimal, number)) {
    if (exact != nullptr) *exact = DotForm(cleaned, decimal);
    return Variant(number);
  }
  return UnreadNumber(cleaned, TrimmedView(cleaned), decimal, exact);
}

// A number text in "." notation ([sign]digits[.digits][E[sign]digits]):
// the decimals it writes, trailing zeros not counted, and its significant
// digits.
struct TWrittenDigits {
  int Decimals = 0;
  int Significant = 0;
};

TWrittenDigits WrittenDigits(StringView form) {
  size_t end = form.find_first_of(u"eE");
  int exponent = 0;
  if (end != StringView::npos) {
    const std::string power = StringToUtf8(form.substr(end + 1));
    exponent = static_cast<int>(std::strtol(power.c_str(), nullptr, 10));
  } else {
    end = form.size();
  }
  const StringView digits = form.substr(0, end);
  const size_t point = digits.find(u'.');
  int decimals = 0;
  if (point != StringView::npos) {
    size_t last = digits.size();
    while (last > point + 1 && digits[last - 1] == u'0') --last;
    decimals = static_cast<int>(last - point - 1);
  }
  int first = -1, lastNonZero = -1, position = 0;
  for (const WideChar c : digits) {
    if (!IsDigit(c)) continue;
    if (c != u'0') {
      if (first < 0) first = position;
      lastNonZero = position;
    }
    ++position;
  }
  TWrittenDigits written;
  written.Decimals = std::max(0, decimals - exponent);
  written.Significant = first < 0 ? 0 : lastNonZero - first + 1;
  return written;
}

// The digits of the whole number a number text in "." notation writes
// ([sign]digits[.digits][E[sign]digits]): its own digits, shifted by the
// exponent, without leading zeros, with a "-" before a number below 0.
// Fraction: a digit that is not 0 lies after the point once shifted
// ("10E-1" is 1, "15E-1" is no whole number); TooLarge: more digits than
// any whole-number field holds.
enum class TShifted { Whole, Fraction, TooLarge };

TShifted ShiftedWhole(StringView form, String& whole) {
  size_t i = 0;
  const bool negative = !form.empty() && form[0] == u'-';
  if (!form.empty() && (form[0] == u'-' || form[0] == u'+')) ++i;
  String digits;
  Int64 shift = 0;  // the power of ten the digits are multiplied by
  for (; i < form.size() && IsDigit(form[i]); ++i) digits += form[i];
  if (i < form.size() && form[i] == u'.')
    for (++i; i < form.size() && IsDigit(form[i]); ++i) {
      digits += form[i];
      --shift;
    }
  if (i < form.size() && (form[i] == u'e' || form[i] == u'E')) {
    ++i;
    const bool down = i < form.size() && form[i] == u'-';
    if (i < form.size() && (form[i] == u'-' || form[i] == u'+')) ++i;
    // A larger exponent than this places any digit past every field.
    Int64 power = 0;
    for (; i < form.size() && IsDigit(form[i]); ++i) power = std::min<Int64>(power * 10 + (form[i] - u'0'), 1 << 30);
    shift += down ? -power : power;
  }
  const size_t first = digits.find_first_not_of(u'0');
  if (first == String::npos) {
    whole = u"0";
    return TShifted::Whole;
  }
  digits.erase(0, first);
  // The digits a shift below 0 drops must be zeros.
  for (; shift < 0; ++shift) {
    if (digits.empty() || digits.back() != u'0') return TShifted::Fraction;
    digits.pop_back();
  }
  // The largest whole-number field holds 20 digits.
  constexpr Int64 kMostDigits = 20;
  if (static_cast<Int64>(digits.size()) + shift > kMostDigits) return TShifted::TooLarge;
  digits.append(static_cast<size_t>(shift), u'0');
  whole = negative ? u"-" + digits : std::move(digits);
  return TShifted::Whole;
}

// A whole number's text read by the run's formats as a real number's is: a
// text whose digits, shifted by its exponent, are whole becomes those
// digits (a text the field reads exactly, however long); one too large for
// any field the infinity of its sign, which the field refuses as out of
// its range; any other text stays as it is for the run to refuse. A text
// is whole only when its own digits are: "2.999999999999999" is no 3,
// although a double's 15 digits write it so (that tolerance is for numbers
// that arrive as doubles).
Variant ConvertWhole(const String& text, const TSMIDataFormats& formats) {
  String exact;
  Variant number = ConvertFloat(text, formats, &exact);
  if (number.FloatValue() == nullptr) return number;
  String whole;
  switch (ShiftedWhole(exact, whole)) {
    case TShifted::Whole: return Variant(std::move(whole));
    case TShifted::Fraction: return Variant(text);
    case TShifted::TooLarge: break;
  }
  return Variant(!exact.empty() && exact[0] == u'-' ? -std::numeric_limits<double>::infinity()
                                                    : std::numeric_limits<double>::infinity());
}

bool IsBcdType(TFieldType type) { return type == ftBCD || type == ftFMTBcd; }

// The decimals a BCD field keeps: a currency's four; a formatted one its
// size's.
int KeptDecimals(const TField& field) { return field.DataType() == ftBCD ? 4 : field.Size(); }

// The digits at text[from, from + count) as a number; -1 when any is not one.
Integer DigitsOf(StringView text, size_t from, size_t count) {
  if (from > text.size() || count > text.size() - from) return -1;
  Integer v = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (!IsDigit(text[i])) return -1;
    v = v * 10 + (text[i] - u'0');
  }
  return v;
}

// An ISO 8601 date, "YYYY-MM-DD", with a time "HH:MM", "HH:MM:SS" or
// "HH:MM:SS.fff" after a "T" or a blank: the same whatever the settings.
bool ReadIsoDateTime(StringView text, TDateTime& value) {
  const Integer year = DigitsOf(text, 0, 4), month = DigitsOf(text, 5, 2), day = DigitsOf(text, 8, 2);
  if (year < 0 || month < 0 || day < 0 || text[4] != u'-' || text[7] != u'-') return false;
  if (!TryEncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day), value)) return false;
  if (text.size() == 10) return true;
  if (text[10] != u'T' && text[10] != u' ') return false;
  const StringView time = text.substr(11);
  const Integer hour = DigitsOf(time, 0, 2), minute = DigitsOf(time, 3, 2);
  Integer second = 0, msec = 0;
  if (hour < 0 || minute < 0 || time[2] != u':') return false;
  if (time.size() > 5) {
    second = DigitsOf(time, 6, 2);
    if (time[5] != u':' || second < 0) return false;
    if (time.size() > 8) {
      if (time[8] != u'.' || time.size() < 10) return false;
      const Integer fraction = DigitsOf(time, 9, time.size() - 9);
      if (fraction < 0 || time.size() > 18) return false;
      msec = static_cast<Integer>(DigitsOf(time, 9, std::min<size_t>(3, time.size() - 9)));
      for (size_t digits = time.size() - 9; digits < 3; ++digits) msec *= 10;
    }
  }
  TDateTime clock = 0;
  if (!TryEncodeTime(static_cast<Word>(hour), static_cast<Word>(minute), static_cast<Word>(second),
                     static_cast<Word>(msec), clock))
    return false;
  value += clock;
  return true;
}

// Whether the text can be read by the mask: digits, blanks, the separators
// the reader knows, the mask's own literal characters, the day-half markers
// and (with a month name in the mask) letters. Any other character ("2024-06-15" under "DD.MM.YYYY")
// means the text is of another shape, which the mask would misread.
bool FitsDateMask(StringView text, const TConversionContext& context) {
  // Digits and separators alone always fit (taking a day-half marker out
  // leaves only such characters): most dates are read without the copies
  // below.
  const WideChar dateSeparator = context.Formats.DateSeparator();
  const WideChar timeSeparator = context.Formats.TimeSeparator();
  const bool plain = std::all_of(text.begin(), text.end(), [&](WideChar c) {
    return IsDigit(c) || c == u' ' || c == u'.' || c == u'/' || c == u':' ||
           ((c == dateSeparator || c == timeSeparator) && !(c >= u'a' && c <= u'z'));
  });
  if (plain) return true;
  const bool monthNames = UpperCase(context.DateTimeMask).find(u"MMM") != String::npos;
  const String upper = UpperCase(String(text));
  String rest;
  for (const String& marker : {UpperCase(FormatSettings.TimeAMString), UpperCase(FormatSettings.TimePMString),
                               String(u"AM"), String(u"PM")}) {
    if (marker.empty()) continue;
    if (const size_t at = upper.find(marker); at != String::npos) rest = upper.substr(0, at) + upper.substr(at + marker.size());
  }
  const StringView checked = rest.empty() ? StringView(upper) : StringView(rest);
  for (WideChar c : checked) {
    const bool separator = c == u' ' || c == u'.' || c == u'/' || c == u':' || c == context.Formats.DateSeparator() ||
                           c == context.Formats.TimeSeparator();
    const bool literal = !(c >= u'A' && c <= u'Z') && context.DateTimeMask.find(c) != StringView::npos;
    if (!IsDigit(c) && !separator && !literal && !(monthNames && c >= 0x41)) return false;
  }
  return true;
}

// An empty date and the zero date of the platform mean "no date": the text
// without its date and time separators, trimmed, is empty or "18991230".
bool MeansNoDate(StringView text, const TConversionContext& context) {
  const WideChar removed[] = {u'/', u':', context.Formats.DateSeparator(), context.Formats.TimeSeparator()};
  const auto kept = [&](WideChar c) { return std::find(std::begin(removed), std::end(removed), c) == std::end(removed); };
  // The kept characters between the first and the last that is no blank.
  constexpr StringView zeroDate = u"18991230";
  size_t matched = 0;
  size_t pendingBlanks = 0;  // blanks kept since the last other character
  bool started = false;
  for (const WideChar c : text) {
    // A separator that is not set (0) takes nothing out.
    if (c != 0 && !kept(c)) continue;
    if (c <= u' ') {
      if (started) ++pendingBlanks;
      continue;
    }
    // Blanks inside the kept text are part of it: no zero date has any.
    if (pendingBlanks > 0 || matched >= zeroDate.size() || c != zeroDate[matched]) return false;
    started = true;
    ++matched;
  }
  return matched == 0 || matched == zeroDate.size();
}

Variant ConvertDateTime(const String& text, const TConversionContext& context) {
  if (MeansNoDate(text, context)) return Variant::Null();
  const StringView trimmed = TrimmedView(text);
  TDateTime d = 0;
  // A year-first mask with "-" reads such a text by its own order.
  const StringView mask = context.DateTimeMask;
  const bool yearFirstDash = mask.size() >= 5 && mask[4] == u'-' &&
                             std::all_of(mask.begin(), mask.begin() + 4, [](WideChar c) { return c == u'Y' || c == u'y'; });
  if (!yearFirstDash && ReadIsoDateTime(trimmed, d)) return Variant::FromDateTime(d);
  if (!FitsDateMask(trimmed, context)) return Variant(text);
  d = GetDTByMask(trimmed, context.DateTimeMask, context.Formats.DateSeparator(), context.Formats.TimeSeparator());
  return d != 0 ? Variant::FromDateTime(d) : Variant(text);
}

// True when the text writes midnight: it has digits and all are zeros.
bool WritesMidnight(StringView text) {
  bool digits = false;
  for (WideChar c : text) {
    if (c >= u'1' && c <= u'9') return false;
    digits = digits || c == u'0';
  }
  return digits;
}

Variant ConvertTime(const String& text, const TConversionContext& context) {
  String trimmed = Trim(text);
  TDateTime d = GetDTByMask(trimmed, context.TimeMask, context.Formats.DateSeparator(),
                            context.Formats.TimeSeparator());
  // The reader answers 0 both for midnight and for a text without a time;
  // the latter keeps its text so that the field refuses it instead of
  // storing a midnight nobody wrote.
  if (d == 0 && !WritesMidnight(trimmed)) return Variant(text);
  // A moment written with its date as well reads its time alone: it is
  // given whole, for the field to refuse the date it would drop.
  if (trimmed.find(u' ') != String::npos || trimmed.find(u'T') != String::npos) {
    const Variant moment = ConvertDateTime(text, context);
    if (moment.VarType() == varDate && std::trunc(moment.AsDouble()) != 0) return moment;
  }
  return Variant::FromDateTime(d);
}

Variant ConvertBoolean(const String& text, const TSMIDataFormats& formats) {
  bool truth = false;
  if (ReadBooleanWord(text, formats, truth)) return Variant(truth);
  if (text == u"-1") return Variant::Null();
  return Variant(text);
}

// Blob values: Base64 from MIME sources, and CDATA sections unwrapped;
// text follows the value.

void UnwrapBlobText(Variant& value, String& text, const TField& field, bool blobIsMime) {
  constexpr StringView cdata = kCData;
  const bool isCData = text.starts_with(cdata);
  if (!isCData && !(blobIsMime && field.IsBlob())) return;
  String inner = isCData && text.size() >= cdata.size() + 2 ? text.substr(cdata.size(), text.size() - cdata.size() - 2)
                                                             : String();
  if (!blobIsMime) {
    text = std::move(inner);
    value = Variant(text);
    return;
  }
  // Base64 holds bytes: a binary field takes them as they are (as text they
  // went through the code page, and a byte it lacks became "?"); a memo's
  // bytes are its text in UTF-8, as our export writes it, or else in the
  // ANSI code page.
  const String decoded = Decode64(isCData ? inner : text);
  std::string bytes(decoded.size(), '\0');
  for (size_t i = 0; i < decoded.size(); ++i) bytes[i] = static_cast<char>(decoded[i]);
  const TFieldType type = field.DataType();
  if (type != ftMemo && type != ftWideMemo && type != ftFmtMemo) {
    text = decoded;
    value = Variant(std::vector<Byte>(bytes.begin(), bytes.end()));
    return;
  }
  text = IsUtf8Text(bytes) ? Utf8ToString(bytes) : AnsiToString(bytes);
  value = Variant(text);
}

}  // namespace

bool ReadPlainNumber(StringView text, const TSMIDataFormats& formats, double& number) {
  return IsPlainNumberText(text, formats) && ReadNumberWithSeparator(text, formats.DecimalSeparator(), number);
}

bool ReadBooleanWord(StringView text, const TSMIDataFormats& formats, bool& truth) {
  if (text == formats.BooleanTrue() || text == u"True" || text == u"1" || text == u"T" || text == u"Y") {
    truth = true;
    return true;
  }
  if (text == formats.BooleanFalse() || text == u"False" || text == u"0" || text == u"F" || text == u"N") {
    truth = false;
    return true;
  }
  return false;
}

void ConvertValueForField(Variant& value, const TField& field, const TConversionContext& context) {
  try {
    if (!VarIsStr(value)) return;
    const TTextReading reading = TextReadingOf(&field, context.BlobIsMime);
    if (reading == TTextReading::AsWhole) {
      // Most whole numbers are plain digits, which the field reads as they
      // are; any other text is read by the run's formats, never by the
      // process's ("5,000" is five thousand where "," groups thousands).
      const String* direct = value.StringValue();
      Int64 whole = 0;
      if (direct != nullptr && !TMemFieldWriter::ReadPlainWhole(*direct, whole))
        value = ConvertWhole(*direct, context.Formats);
      return;
    }
    // Text for a text field stays as it is unless it is blob content: the
    // common case needs no copy of the text.
    if (reading == TTextReading::AsText) {
      const String* direct = value.StringValue();
      if (direct != nullptr && !direct->starts_with(kCData)) return;
    }
    // The value's own text is read in place unless blob content changes it;
    // each conversion makes its result before the value is assigned.
    const String* direct = value.StringValue();
    String unwrapped;
    if (direct == nullptr || direct->starts_with(kCData) || (context.BlobIsMime && field.IsBlob())) {
      unwrapped = value.AsString();
      UnwrapBlobText(value, unwrapped, field, context.BlobIsMime);
      direct = &unwrapped;
    }
    const String& text = *direct;
    switch (ConversionKindOf(field.DataType())) {
      case TConversionKind::Float: {
        if (!IsBcdType(field.DataType())) {
          value = ConvertFloat(text, context.Formats);
          break;
        }
        // A decimal field keeps the number as written: its decimals are
        // counted, and its digits kept, on the text, not on a double.
        String exact;
        value = ConvertFloat(text, context.Formats, &exact);
        if (value.FloatValue() == nullptr) break;
        const TWrittenDigits written = WrittenDigits(exact);
        TBcd bcd;
        if ((written.Decimals > KeptDecimals(field) || written.Significant > 15) && TryStrToBcd(exact, bcd)) {
          // A number whose digits all lie past the most decimals a decimal
          // number holds reads as 0 there ("1E-70"): out of the field's
          // range, as one too large is.
          value = IsBcdZero(bcd) && WritesNonZero(exact) ? OutOfEveryRange(exact.starts_with(u'-'))
                                                        : VarFMTBcdCreate(bcd);
        }
        break;
      }
      case TConversionKind::DateTime: value = ConvertDateTime(text, context); break;
      case TConversionKind::Time: value = ConvertTime(text, context); break;
      case TConversionKind::Boolean: value = ConvertBoolean(text, context.Formats); break;
      case TConversionKind::Other: break;
    }
  } catch (const Exception&) {
    // The value keeps what it had; the field's assignment decides.
  }
}

String Decode64(StringView text) {
  static constexpr StringView alphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  auto sextet = [](WideChar c) -> unsigned {
    size_t at = alphabet.find(c);
    return at == StringView::npos ? 0u : static_cast<unsigned>(at);
  };
  String result;
  result.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i + 4 <= text.size(); i += 4) {
    StringView group = text.substr(i, 4);
    if (group[0] == u'=') continue;
    unsigned bits = sextet(group[0]) << 18 | sextet(group[1]) << 12 | sextet(group[2]) << 6 | sextet(group[3]);
    result += static_cast<WideChar>(bits >> 16 & 0xFF);
    if (group[2] == u'=') continue;
    result += static_cast<WideChar>(bits >> 8 & 0xFF);
    if (group[3] == u'=') continue;
    result += static_cast<WideChar>(bits & 0xFF);
  }
  return result;
}

namespace {

constexpr std::array<Byte, 256> MakeEbcdicTable() {
  std::array<Byte, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = c < 32 ? static_cast<Byte>(c) : 0x4B;
  // Printable ASCII from the blank (32) to "~" (126).
  constexpr Byte printable[95] = {
      0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,  // blank to /
      0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9,                                      // 0 to 9
      0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F, 0x7C,                                                        // : to @
      0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4,                    // A to M
      0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9,                    // N to Z
      0xAD, 0xE0, 0xBD, 0x5F, 0x6D, 0x7D,                                                              // [ to `
      0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94,                    // a to m
      0x95, 0x96, 0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9,                    // n to z
      0xC0, 0x6A, 0xD0, 0xA1};                                                                         // { to ~
  for (int i = 0; i < 95; ++i) table[32 + i] = printable[i];
  return table;
}

constexpr std::array<Byte, 256> EbcdicTable = MakeEbcdicTable();

// EBCDIC bytes to characters: for each code the first character the table
// gives it ("." for 4B, the apostrophe for 7D).
constexpr std::array<char16_t, 256> MakeEbcdicDecodeTable() {
  std::array<char16_t, 256> table{};
  for (auto& c : table) c = u'?';
  for (int c = 127; c-- > 0;) table[EbcdicTable[static_cast<size_t>(c)]] = static_cast<char16_t>(c);
  return table;
}

constexpr std::array<char16_t, 256> EbcdicDecodeTable = MakeEbcdicDecodeTable();

}  // namespace

namespace ImportText {

Byte ASCII2EBCDIC(Byte c) { return EbcdicTable[c]; }

String EBCDICCode(StringView text) {
  String result(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i) result[i] = EbcdicTable[text[i] & 0xFF];
  return result;
}

String EBCDICToText(StringView text) {
  const AnsiString bytes = StringToAnsi(text);
  String result(bytes.size(), u'\0');
  for (size_t i = 0; i < bytes.size(); ++i) result[i] = EbcdicDecodeTable[static_cast<Byte>(bytes[i])];
  return result;
}

String UECode(bool oem, const String& text) { return oem ? OemToAnsiStr(text) : text; }

}  // namespace ImportText

TTextRoom TextRoomOf(const TField& field) {
  TTextRoom room;
  switch (field.DataType()) {
    case ftString:
    case ftFixedChar: room.Ansi = true; break;
    case ftWideString:
    case ftFixedWideChar: break;
    case ftMemo:
    case ftFmtMemo:
      // Any length, in the code page.
      room.Ansi = true;
      return room;
    default: return room;
  }
  room.Size = static_cast<size_t>(std::max(field.Size(), 0));
  if (room.Size == 0) return room;
  // A UTF-16 unit is one byte in a single-byte code page, one to three in
  // a code page of several bytes a character.
  room.Sure = room.Ansi && IsMultiByteAnsiCodePage() ? room.Size / 3 : room.Size;
  return room;
}

bool TextFitsMeasured(const TTextRoom& room, StringView text) {
  if (room.Size == 0 || text.size() <= room.Sure) return true;
  if (!room.Ansi || room.Sure == room.Size) return false;
  return Utf16LengthAsAnsi(text) <= room.Size;
}

String CutToRoom(const TTextRoom& room, StringView text) { return String(text.substr(0, FittingLength(room, text))); }

size_t FittingLength(const TTextRoom& room, StringView text) {
  if (TextFits(room, text)) return text.size();
  size_t length = std::min(text.size(), room.Size);
  if (room.Sure != room.Size) {
    // The longest start, no longer than the room, whose bytes fit.
    size_t low = 0, high = length;
    while (low < high) {
      const size_t middle = (low + high + 1) / 2;
      if (Utf16LengthAsAnsi(text.substr(0, middle)) <= room.Size)
        low = middle;
      else
        high = middle - 1;
    }
    length = low;
  }
  if (length > 0 && length < text.size() && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;
  return length;
}

String RefusalKindText(TFieldType type, const TSMIDataFormats& formats) {
  switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftLongWord: case ftShortint:
    case ftByte:
      return strNotWholeNumber;
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: case ftExtended: case ftSingle: return strNotNumber;
    case ftDate: return strNotDate;
    case ftTime: return strNotTime;
    case ftDateTime: case ftTimeStamp: return strNotDateTime;
    case ftBoolean:
      return Format(strNotBoolean, {formats.BooleanTrue().empty() ? String(strTrue) : formats.BooleanTrue(),
                                    formats.BooleanFalse().empty() ? String(strFalse) : formats.BooleanFalse()});
    default: return {};
  }
}

namespace {

// The value as a number, where it is one or a text that reads as one; false
// for any other (the field's own reading decides those).
bool NumberOf(const Variant& value, double& number) {
  if (const double* held = value.FloatValue()) {
    number = *held;
    return std::isfinite(number);
  }
  if (value.VarType() == varCurrency || value.VarType() == varFMTBcd) {
    number = value.AsDouble();
    return true;
  }
  if (!VarIsStr(value)) return false;
  try {
    number = value.AsDouble();
  } catch (const Exception&) {
    return false;
  }
  return std::isfinite(number);
}

// The decimals of a number as its shortest text of 15 significant digits
// writes them: 0.1 + 0.2 has one, 1.23456 five.
int DecimalsOf(double number) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", number);
  const char* point = std::strchr(text, '.');
  const char* exponent = std::strpbrk(text, "eE");
  const int written = point == nullptr ? 0
                      : exponent != nullptr ? static_cast<int>(exponent - point - 1)
                                            : static_cast<int>(std::strlen(point + 1));
  return std::max(0, written - (exponent != nullptr ? std::atoi(exponent + 1) : 0));
}

// The whole part of a finite number, without a library call for the moments
// and small numbers every row holds.
double WholePart(double number) {
  return std::fabs(number) < 4e18 ? static_cast<double>(static_cast<Int64>(number)) : std::trunc(number);
}


}  // namespace

bool MayNotHoldWhole(TFieldType type) {
  switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftLongWord: case ftShortint:
    case ftByte: case ftBCD: case ftFMTBcd: case ftDate: case ftTime:
    case ftFloat: case ftCurrency: case ftExtended: case ftSingle:
      return true;
    default: return false;
  }
}

namespace {

// [sign]digits, as many as there are: a whole number's text that the
// field reads exactly.
bool IsWholeDigits(StringView text) {
  const size_t first = !text.empty() && (text[0] == u'-' || text[0] == u'+') ? 1 : 0;
  return text.size() > first && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(first), text.end(), IsDigit);
}

// Whether the field holds numbers: a whole number or a real one.
bool IsNumberField(TFieldType type) {
  const TConversionKind kind = ConversionKindOf(type);
  return kind == TConversionKind::Float || (kind == TConversionKind::Other && IsNumericOrDateTimeType(type));
}

// Whether a number with a fraction is whole as a double's 15 significant
// digits write it: 3.000000000000001 (a sum or a formula's result) is 3.
bool HasFraction(double number) { return number != WholePart(number) && DecimalsOf(number) > 0; }

}  // namespace

TNotHeld HowHeld(const TField& field, const Variant& value) {
  double number = 0;
  // A number too large for a double, which the conversion read as an
  // infinity, is out of every number field's range.
  if (const double* real = value.FloatValue();
      real != nullptr && std::isinf(*real) && value.VarType() == varDouble && IsNumberField(field.DataType()))
    return TNotHeld::OutOfRange;
  switch (field.DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftLongWord: case ftShortint:
    case ftByte: {
      // A whole number, or its text, the common cases, are read no further.
      switch (value.VarType()) {
        case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
        case varInt64: case varUInt64: case varBoolean: case varDate:
          return TNotHeld::Held;
        default: break;
      }
      // The conversion by the run's formats leaves a whole number's
      // digits; any other text is no whole number by the run's formats
      // (one whose digits have a fraction among them), and the field must
      // not read it by the process's.
      if (const String* text = value.StringValue())
        return IsWholeDigits(*text) ? TNotHeld::Held : TNotHeld::NotNumber;
      return NumberOf(value, number) && HasFraction(number) ? TNotHeld::Fraction : TNotHeld::Held;
    }
    case ftBCD: case ftFMTBcd:
      if (value.StringValue() != nullptr) return TNotHeld::NotNumber;
      // A number (a sheet's cell) whose digits all lie past the most
      // decimals a decimal number holds would read as 0 there.
      if (static const double smallest = std::pow(10.0, -MaxFMTBcdScale) / 2;
          value.VarType() != varFMTBcd && NumberOf(value, number) && number != 0 && std::fabs(number) < smallest)
        return TNotHeld::OutOfRange;
      if (value.VarType() == varFMTBcd)
        return WrittenDigits(BcdToStr(value.AsBcd())).Decimals > KeptDecimals(field) ? TNotHeld::Decimals
                                                                                      : TNotHeld::Held;
      return value.VarType() != varCurrency && NumberOf(value, number) && DecimalsOf(number) > KeptDecimals(field)
                 ? TNotHeld::Decimals
                 : TNotHeld::Held;
    case ftSingle:
      if (value.StringValue() != nullptr) return TNotHeld::NotNumber;
      // A single keeps about a double's first seven digits, and a smaller
      // range: a number it would read as 0 or as an infinity is out of it.
      if (NumberOf(value, number)) {
        const float single = static_cast<float>(number);
        if ((single == 0 && number != 0) || std::isinf(single)) return TNotHeld::OutOfRange;
      }
      return TNotHeld::Held;
    case ftFloat: case ftCurrency: case ftExtended:
      return value.StringValue() != nullptr ? TNotHeld::NotNumber : TNotHeld::Held;
    case ftDate: {
      // A time of day alone (a text a date's mask read as a time) is no date.
      const double* moment = value.FloatValue();
      if (moment == nullptr || value.VarType() == varSingle || !std::isfinite(*moment)) return TNotHeld::Held;
      const double day = WholePart(*moment);
      if (*moment == day) return TNotHeld::Held;
      return day == 0 ? TNotHeld::NoDate : TNotHeld::TimeOfDay;
    }
    case ftTime: {
      const double* moment = value.FloatValue();
      return moment != nullptr && value.VarType() != varSingle && std::isfinite(*moment) && WholePart(*moment) != 0
                 ? TNotHeld::DateOfTime
                 : TNotHeld::Held;
    }
    default: return TNotHeld::Held;
  }
}

String NotHeldText(TNotHeld how, const TField& field) {
  switch (how) {
    case TNotHeld::Held: break;
    case TNotHeld::Fraction: return strNotWholeNumber;
    case TNotHeld::NotNumber: return RefusalKindText(field.DataType(), TSMIDataFormats());
    case TNotHeld::Decimals: return Format(strMoreDecimals, {Int64{KeptDecimals(field)}});
    case TNotHeld::TimeOfDay: return strTimeNotHeld;
    case TNotHeld::NoDate: return strNotDate;
    case TNotHeld::DateOfTime: return strDateNotHeld;
    case TNotHeld::OutOfRange: return OutOfRangeText(field);
  }
  return {};
}

String ValueNotHeldWhole(const TField& field, const Variant& value) {
  const TNotHeld how = HowHeld(field, value);
  return how == TNotHeld::Held ? String() : NotHeldText(how, field);
}

String NumberRefusal(StringView text, TFieldType type, const TSMIDataFormats& formats) {
  const WideChar thousand = formats.ThousandSeparator();
  const WideChar decimal = formats.DecimalSeparator();
  // "0.500" under "." thousands: a decimal of a source written with "."
  // decimals, or a number grouped where no number is: the user says which.
  if (thousand != 0 && thousand != decimal && LeadsWithZeroGroup(text)) {
    size_t i = 0;
    while (i < text.size() && !IsDigit(text[i])) ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    if (i < text.size() && text[i] == thousand)
      return Format(strLeadingZeroGroup, {String(1, thousand), String(1, decimal)});
  }
  return RefusalKindText(type, formats);
}

bool RefusedForSize(const Exception& error, const TField& field, const Variant& value) {
  const bool sizeError = dynamic_cast<const EDatabaseError*>(&error) != nullptr ||
                         dynamic_cast<const EVariantOverflowError*>(&error) != nullptr ||
                         dynamic_cast<const EBcdOverflowException*>(&error) != nullptr ||
                         dynamic_cast<const ERangeError*>(&error) != nullptr ||
                         dynamic_cast<const EIntOverflow*>(&error) != nullptr ||
                         dynamic_cast<const EOverflow*>(&error) != nullptr;
  if (!sizeError || !IsNumberField(field.DataType())) return false;
  // A whole number's digits may be more than a double holds: any number
  // at all is one.
  if (const String* text = value.StringValue(); text != nullptr && IsWholeDigits(*text)) return true;
  double number = 0;
  return NumberOf(value, number);
}

namespace {

// The range a whole-number field takes: its own bounds where they are set,
// else its type's. False for other fields.
bool WholeRange(const TField& field, Int64& low, Int64& high) {
  if (const auto* f = dynamic_cast<const TIntegerField*>(&field); f != nullptr && (f->MinValue() != 0 || f->MaxValue() != 0)) {
    low = f->MinValue(), high = f->MaxValue();
    return true;
  }
  if (const auto* f = dynamic_cast<const TLongWordField*>(&field); f != nullptr && (f->MinValue() != 0 || f->MaxValue() != 0)) {
    low = f->MinValue(), high = f->MaxValue();
    return true;
  }
  if (const auto* f = dynamic_cast<const TLargeintField*>(&field); f != nullptr && (f->MinValue() != 0 || f->MaxValue() != 0)) {
    low = f->MinValue(), high = f->MaxValue();
    return true;
  }
  switch (field.DataType()) {
    case ftShortint: low = -128, high = 127; return true;
    case ftByte: low = 0, high = 255; return true;
    case ftSmallint: low = -32768, high = 32767; return true;
    case ftWord: low = 0, high = 65535; return true;
    case ftInteger: case ftAutoInc: low = -2147483648LL, high = 2147483647; return true;
    case ftLongWord: low = 0, high = 4294967295LL; return true;
    case ftLargeint: low = std::numeric_limits<Int64>::min(), high = std::numeric_limits<Int64>::max(); return true;
    default: return false;
  }
}

}  // namespace

String OutOfRangeText(const TField& field) {
  Int64 low = 0, high = 0;
  return WholeRange(field, low, high) ? Format(strOutOfWholeRange, {low, high}) : String(strOutOfRange);
}

String ValueTextOf(const Variant& value, const TSMIDataFormats& formats) {
  switch (value.VarType()) {
    case varSingle:
    case varDouble:
    case varCurrency: {
      TFormatSettings settings = FormatSettings;
      settings.DecimalSeparator = formats.DecimalSeparator();
      return value.VarType() == varCurrency ? CurrToStr(value.AsCurrency(), settings)
                                             : FloatToStr(value.AsDouble(), settings);
    }
    case varFMTBcd: return BcdToStr(value.AsBcd(), formats.DecimalSeparator());
    default: return VarToStr(value);
  }
}

bool ValueRefusedByKind(const Variant& value, TFieldType type) {
  if (!VarIsStr(value) || RefusalKindText(type, TSMIDataFormats()).empty()) return false;
  // A number's text the conversion left is one the run's formats do not
  // read; the field would read it by the process's.
  switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftLongWord: case ftShortint:
    case ftByte:
      return !IsWholeDigits(*value.StringValue());
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: case ftExtended: case ftSingle: return true;
    default: break;
  }
  // The readings the field's own assignment makes of a text left as it is.
  try {
    switch (ConversionKindOf(type)) {
      case TConversionKind::Float: value.AsDouble(); break;
      case TConversionKind::DateTime:
      case TConversionKind::Time: value.AsDateTime(); break;
      case TConversionKind::Boolean: value.AsBoolean(); break;
      case TConversionKind::Other: value.AsInt64(); break;
    }
  } catch (const Exception&) {
    return true;
  }
  return false;
}
