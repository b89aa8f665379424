/*
 * Turns numbers, currencies and dates into text and back under a TFormatSettings, by default the
 * process-wide FormatSettings. A number becomes a Decimal (a digit string and an exponent) drawn
 * from a DecimalSource callback, so doubles and currencies share one set of renderers.
 * DecimalToStrF handles the fixed kinds, and pictures go through SplitSections, ScanPicture,
 * PictureDigits and RenderPicture in that order; FloatToStr takes a faster road of its own. Dates
 * are split into DateParts and written token by token by AppendDateTime. Text is read back by
 * hand-written parsers and a Scanner that ScanDate and ScanTime move along, with floats those
 * parsers cannot finish rewritten for std::from_chars.
 */
#include "platform/rtl/TextConvert.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <ctime>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"

namespace {

// ---------------------------------------------------------------------------
// Decimal digits of a number

// value = 0.digits x 10^exponent; digits has no leading or trailing zeros and
// is empty for zero.
struct Decimal {
  bool negative = false;
  // ASCII digits '0' to '9'.
  std::string digits;
  // Where the point falls in digits: 123.45 is "12345" with 3, and 0.00123 is "123" with -2.
  int exponent = 0;

  bool IsZero() const { return digits.empty(); }
};

// Passed as decimals to mean "no rounding after the point". Callers test decimals <
// kNoDecimalLimit instead of using it as a count.
constexpr int kNoDecimalLimit = INT_MAX / 2;

// An all-zero digit string becomes empty with exponent 0, the single form zero takes.
void StripTrailingZeros(Decimal& d) {
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.exponent = 0;
}

// Keeps `keep` digits, rounding the rest half up.
void RoundDigits(Decimal& d, int keep) {
  // keep counts leading digits; there is nothing to do when the value has no more digits than
  // that.
  if (keep >= static_cast<int>(d.digits.size())) return;
  // A negative keep puts the rounding place left of the first digit, so the value is under half a
  // unit there and becomes zero. For example, 0.0004 to two decimals has exponent -3 and keep -1.
  if (keep < 0) {
    d.digits.clear();
  } else {
    // keep 0 still rounds: 0.005 ("5", exponent -2) to two decimals gives keep 0, rounds up, and
    // ends as "1" with exponent -1, that is 0.01.
    bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
      int i = keep - 1;
      while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') d.digits[static_cast<size_t>(i--)] = '0';
      if (i >= 0) {
        ++d.digits[static_cast<size_t>(i)];
      } else {  // 999 -> 1000
        d.digits = "1";
        ++d.exponent;
      }
    }
  }
  StripTrailingZeros(d);
}

// The digits of a finite double rounded to `precision` significant digits,
// then to `decimals` digits after the point. Rounding in two steps makes
// 1.005 (shown as "1.005") round to "1.01" at two decimals, as a reader of
// the shown value expects.
Decimal FloatToDecimal(double value, int precision, int decimals) {
  Decimal d;
  d.negative = std::signbit(value);
  double a = std::fabs(value);
  if (a == 0) {
    d.negative = false;
    return d;
  }
  // Significant digits are limited to 1 to 18 before printing.
  precision = std::clamp(precision, 1, 18);
  char buf[64];
  // Scientific output with precision-1 digits after the point has exactly precision significant
  // digits and is already correctly rounded: 1.005 at 15 prints "1.00500000000000e+00".
  auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, precision - 1);
  std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
  size_t e = text.find('e');
  for (size_t i = 0; i < e; ++i) {
    if (text[i] >= '0' && text[i] <= '9') d.digits += text[i];
  }
  int exp10 = 0;
  // from_chars does not accept a leading '+', so it is skipped.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exp10);
  // d.ddd x 10^e equals 0.dddd x 10^(e+1).
  d.exponent = exp10 + 1;
  StripTrailingZeros(d);
  // Rounding at exponent + decimals digits keeps decimals digits after the point: "1005" with
  // exponent 1 at two decimals keeps 3 digits and gives "101".
  if (decimals < kNoDecimalLimit) RoundDigits(d, d.exponent + decimals);
  // A negative value that rounds to zero loses its sign, so "-0" is never written.
  if (d.IsZero()) d.negative = false;
  return d;
}

// The exact digits of a currency, rounded to `decimals` digits after the point.
Decimal CurrToDecimal(Currency value, int decimals) {
  Decimal d;
  // Scaled() is used as the value times 10^4: its decimal digits get an exponent four places left,
  // so 12345 gives "12345" with exponent 1, that is 1.2345.
  Int64 scaled = value.Scaled();
  d.negative = scaled < 0;
  // Negated as unsigned, so the most negative scaled value still has a magnitude.
  UInt64 magnitude = scaled < 0 ? UInt64(0) - static_cast<UInt64>(scaled) : static_cast<UInt64>(scaled);
  if (magnitude == 0) {
    d.negative = false;
    return d;
  }
  d.digits = std::to_string(magnitude);
  d.exponent = static_cast<int>(d.digits.size()) - 4;
  StripTrailingZeros(d);
  if (decimals < kNoDecimalLimit) RoundDigits(d, d.exponent + decimals);
  if (d.IsZero()) d.negative = false;
  return d;
}

// A source of digits for a precision and a count of decimals.
using DecimalSource = std::function<Decimal(int precision, int decimals)>;

// Reads '0' outside the stored digits, which supplies the zeros left of the first digit and right
// of the last.
char16_t DigitAt(const Decimal& d, int index) {
  return index >= 0 && index < static_cast<int>(d.digits.size()) ? char16_t(d.digits[static_cast<size_t>(index)]) : u'0';
}

// Appends n with zeros in front up to width digits; in place, as every
// date part and exponent goes through here.
void AppendPadded(String& out, long long n, int width) {
  // Every caller keeps width at most 4 and passes a non-negative n, so text[32] holds the zeros
  // and digits. On the short path, n = 7 gives "07" at width 2 and "7" at width 1.
  if (n >= 0 && n < 100 && width <= 2) {
    // Days, months, hours, minutes and seconds: one or two digits.
    if (n >= 10 || width == 2) out.push_back(static_cast<char16_t>(u'0' + n / 10));
    out.push_back(static_cast<char16_t>(u'0' + n % 10));
    return;
  }
  char digits[24];
  // On the general path, zeros pad to width: n = 5 at width 3 gives "005".
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  const int count = static_cast<int>(end - digits);
  char16_t text[32];
  int length = 0;
  for (; length < width - count; ++length) text[length] = u'0';
  for (const char* p = digits; p < end; ++p) text[length++] = char16_t(*p);
  out.append(text, static_cast<size_t>(length));
}

// Inserts the separator after each digit that has a multiple of three digits to its right.
// "1234567" with '.' gives "1.234.567"; a zero separator groups nothing.
void AppendGrouped(String& out, const String& integerDigits, WideChar thousands) {
  size_t n = integerDigits.size();
  for (size_t i = 0; i < n; ++i) {
    out += integerDigits[i];
    size_t rest = n - 1 - i;
    if (thousands != 0 && rest > 0 && rest % 3 == 0) out += thousands;
  }
}

// The integer digits of a decimal ("0" below one).
String IntegerDigits(const Decimal& d) {
  // Digits beyond the stored ones read as zeros: "12" with exponent 4 gives "1200".
  if (d.exponent <= 0) return u"0";
  String s;
  for (int i = 0; i < d.exponent; ++i) s += DigitAt(d, i);
  return s;
}

// Switches to scientific form when the integer part needs more than precision digits or the
// exponent is under -3; otherwise it writes every stored digit, with no trailing zeros. With ','
// as separator and precision 15, 0.00012 gives "0,00012", while 0.000012 gives "1,2E-05" at two
// exponent digits.
String GeneralText(const Decimal& d, int precision, int expDigits, const TFormatSettings& fs) {
  if (d.IsZero()) return u"0";
  String out = d.negative ? u"-" : u"";
  int count = static_cast<int>(d.digits.size());
  if (d.exponent > precision || d.exponent < -3) {
    out += char16_t(d.digits[0]);
    if (count > 1) {
      out += fs.DecimalSeparator;
      for (int i = 1; i < count; ++i) out += char16_t(d.digits[static_cast<size_t>(i)]);
    }
    int exp10 = d.exponent - 1;
    out += u'E';
    // Only a negative exponent gets a sign; expDigits is its minimum width.
    if (exp10 < 0) out += u'-';
    AppendPadded(out, std::abs(exp10), std::clamp(expDigits, 0, 4));
    return out;
  }
  out += IntegerDigits(d);
  if (count > d.exponent) {
    out += fs.DecimalSeparator;
    for (int k = 0; k < count - d.exponent; ++k) out += DigitAt(d, d.exponent + k);
  }
  return out;
}

// Always writes precision digits, padding with zeros, followed by a signed exponent. With ',' as
// separator, 1234.5 at precision 3 and two exponent digits gives "1,23E+03", and zero gives
// "0,00E+00".
String ExponentText(const Decimal& d, int precision, int expDigits, const TFormatSettings& fs) {
  String out = d.negative ? u"-" : u"";
  out += DigitAt(d, 0);
  if (precision > 1) {
    out += fs.DecimalSeparator;
    for (int i = 1; i < precision; ++i) out += DigitAt(d, i);
  }
  int exp10 = d.IsZero() ? 0 : d.exponent - 1;
  out += u'E';
  out += exp10 < 0 ? u'-' : u'+';
  AppendPadded(out, std::abs(exp10), std::clamp(expDigits, 0, 4));
  return out;
}

// "1234,50" or, grouped, "1.234,50"; a minus sign in front when withSign.
String FixedText(const Decimal& d, int decimals, bool grouped, bool withSign, const TFormatSettings& fs) {
  String out = withSign && d.negative ? u"-" : u"";
  AppendGrouped(out, IntegerDigits(d), grouped ? fs.ThousandSeparator : WideChar(0));
  // Exactly decimals digits follow the point, with zeros supplied by DigitAt: 2.5 at two decimals
  // gives "2,50".
  if (decimals > 0) {
    out += fs.DecimalSeparator;
    for (int i = 0; i < decimals; ++i) out += DigitAt(d, d.exponent + i);
  }
  return out;
}

// CurrencyFormat places the symbol for a positive amount: 0 before, 1 after, 2 before with a
// space, and any other value after with a space. NegCurrFormat 0 to 14 picks those negative
// layouts, and any other value picks the last. With CurrencyString "kr" and format 3, "1.234,50"
// gives "1.234,50 kr".
String CurrencyText(const String& number, bool negative, const TFormatSettings& fs) {
  const String& c = fs.CurrencyString;
  if (!negative) {
    switch (fs.CurrencyFormat) {
      case 0: return c + number;
      case 1: return number + c;
      case 2: return c + u" " + number;
      default: return number + u" " + c;
    }
  }
  switch (fs.NegCurrFormat) {
    case 0: return u"(" + c + number + u")";
    case 1: return u"-" + c + number;
    case 2: return c + u"-" + number;
    case 3: return c + number + u"-";
    case 4: return u"(" + number + c + u")";
    case 5: return u"-" + number + c;
    case 6: return number + u"-" + c;
    case 7: return number + c + u"-";
    case 8: return u"-" + number + u" " + c;
    case 9: return u"-" + c + u" " + number;
    case 10: return number + u" " + c + u"-";
    case 11: return c + u" " + number + u"-";
    case 12: return c + u" -" + number;
    case 13: return number + u"- " + c;
    case 14: return u"(" + c + u" " + number + u")";
    default: return u"(" + number + u" " + c + u")";
  }
}

String DecimalToStrF(const DecimalSource& source, TFloatFormat format, int precision, int digits,
                     const TFormatSettings& fs) {
  // Precision is limited to 1 to 19.
  precision = std::clamp(precision, 1, 19);
  switch (format) {
    case ffExponent: {
      // ffExponent rounds only to significant digits, never to decimals.
      return ExponentText(source(precision, kNoDecimalLimit), precision, digits, fs);
    }
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      // Decimals are limited to 0 to 18.
      digits = std::clamp(digits, 0, 18);
      Decimal d = source(precision, digits);
      // When the integer part needs more digits than precision allows, the general form is used:
      // FloatToStrF(1e20, ffFixed, 15, 2) gives "1E20".
      if (d.exponent > precision) return GeneralText(source(precision, kNoDecimalLimit), precision, 0, fs);
      if (format != ffCurrency) return FixedText(d, digits, format == ffNumber, true, fs);
      // The amount is written unsigned and grouped, and CurrencyText then places the symbol and
      // the sign by the settings.
      return CurrencyText(FixedText(d, digits, true, false, fs), d.negative, fs);
    }
    case ffGeneral:
    default:
      // ffGeneral and any unknown format land here; digits serves as the minimum exponent width.
      return GeneralText(source(precision, kNoDecimalLimit), precision, digits, fs);
  }
}

// ---------------------------------------------------------------------------
// Pictures ("#,##0.00")

struct Picture {
  // The section text, scanned again by RenderPicture.
  StringView text;
  int intPlaces = 0;  // digit placeholders before the point
  int minInt = 0;     // integer digits always written (from the first "0")
  // Digit placeholders after the point; the value is rounded to this many decimals.
  int maxDec = 0;
  // Decimals always written, taken from the last '0' after the point, so "0.0#" has maxDec 2 and
  // minDec 1.
  int minDec = 0;
  // Set by any ',' before the point, wherever it stands.
  bool thousands = false;
  // Set by "E+" or "E-" in either case; the scan stops there.
  bool scientific = false;
};

// An E counts only when a sign follows it; any other E is a literal.
bool IsExponentAt(StringView s, size_t i) {
  return (s[i] == u'E' || s[i] == u'e') && i + 1 < s.size() && (s[i + 1] == u'+' || s[i + 1] == u'-');
}

// Skips a quoted literal starting at i; returns the index after it.
size_t SkipQuoted(StringView s, size_t i) {
  char16_t q = s[i++];
  while (i < s.size() && s[i] != q) ++i;
  // An unclosed quote skips to the end of s.
  return i < s.size() ? i + 1 : i;
}

// Appends the text of a quoted literal starting at i (an unclosed one runs
// to the end); returns the index after it.
size_t AppendQuoted(String& out, StringView s, size_t i) {
  size_t end = s.find(s[i], i + 1);
  if (end == StringView::npos) end = s.size();
  out.append(s.substr(i + 1, end - i - 1));
  // min keeps the returned index at most s.size() when the quote is unclosed.
  return std::min(end + 1, s.size());
}

// Splits at unquoted ';' into at most three sections, for positive, negative and zero values.
// "0.00;(0.00);Nil" gives three and a single picture gives one. An empty section, as in "0;;Nil",
// stays empty, so FormatDecimal falls back to the first.
std::vector<StringView> SplitSections(StringView format) {
  std::vector<StringView> sections;
  size_t start = 0, i = 0;
  while (i < format.size()) {
    if (format[i] == u'"' || format[i] == u'\'') {
      i = SkipQuoted(format, i);
    } else if (format[i] == u';') {
      sections.push_back(format.substr(start, i - start));
      start = ++i;
      if (sections.size() == 2) break;
    } else {
      ++i;
    }
  }
  // A third section runs to the end of the text.
  sections.push_back(format.substr(std::min(start, format.size())));
  return sections;
}

// Counts placeholders in one section, skipping quoted text: "#,##0.00" gives intPlaces 4, minInt
// 1, maxDec 2, minDec 2, with thousands set. A second '.' and any ',' after the point are ignored.
Picture ScanPicture(StringView section) {
  Picture p;
  p.text = section;
  bool afterPoint = false;
  int firstZero = -1;
  for (size_t i = 0; i < section.size();) {
    char16_t c = section[i];
    if (c == u'"' || c == u'\'') { i = SkipQuoted(section, i); continue; }
    if (IsExponentAt(section, i)) { p.scientific = true; break; }
    if (c == u'0' || c == u'#') {
      if (afterPoint) {
        ++p.maxDec;
        if (c == u'0') p.minDec = p.maxDec;
      } else {
        if (c == u'0' && firstZero < 0) firstZero = p.intPlaces;
        ++p.intPlaces;
      }
    } else if (c == u'.' && !afterPoint) {
      afterPoint = true;
    } else if (c == u',' && !afterPoint) {
      p.thousands = true;
    }
    ++i;
  }
  // Every place from the first '0' on is always written: "#0#" gives minInt 2.
  p.minInt = firstZero < 0 ? 0 : p.intPlaces - firstZero;
  return p;
}

// Digits of the value as the picture rounds it.
Decimal PictureDigits(const Picture& p, const DecimalSource& source) {
  // A scientific picture rounds to as many significant digits as it has placeholders, at least
  // one. A plain picture takes 15 significant digits and then rounds to maxDec decimals.
  if (p.scientific) return source(std::max(p.intPlaces + p.maxDec, 1), kNoDecimalLimit);
  return source(15, p.maxDec);
}

// Walks the picture a second time, writing the value's digits into its placeholders. Integer
// digits are right-aligned against the integer placeholders, with the first placeholder also
// writing any extra leading digits, and fraction digits fill the placeholders after the point from
// left to right. Other characters are copied, quoted text without its quotes, and ',' is dropped.
String RenderPicture(const Picture& p, const Decimal& d, bool withSign, const TFormatSettings& fs) {
  String intDigits, fracDigits;
  int exp10 = 0;
  if (p.scientific) {
    int intCount = p.intPlaces;
    for (int i = 0; i < intCount; ++i) intDigits += DigitAt(d, i);
    for (int i = intCount; i < static_cast<int>(d.digits.size()); ++i) fracDigits += DigitAt(d, i);
    // In scientific form the first intPlaces digits go before the point, so the exponent drops by
    // that many. 1234.5 in "0.00E+00" has digits "123" and exponent 4, giving exp10 3 and
    // "1,23E+03" with a ',' separator.
    exp10 = d.IsZero() ? 0 : d.exponent - intCount;
  } else {
    for (int i = 0; i < d.exponent; ++i) intDigits += DigitAt(d, i);
    for (int i = d.exponent; i < static_cast<int>(d.digits.size()); ++i) fracDigits += DigitAt(d, i);
  }
  // Padding to minInt and minDec makes the '0' placeholders show zeros: 5 in "000" becomes "005".
  if (static_cast<int>(intDigits.size()) < p.minInt) intDigits.insert(0, static_cast<size_t>(p.minInt) - intDigits.size(), u'0');
  if (static_cast<int>(fracDigits.size()) < p.minDec) fracDigits.append(static_cast<size_t>(p.minDec) - fracDigits.size(), u'0');

  // Zero never gets a minus.
  String out = withSign && d.negative && !d.IsZero() ? u"-" : u"";
  const WideChar thousands = p.thousands ? fs.ThousandSeparator : WideChar(0);
  const int intLen = static_cast<int>(intDigits.size());
  auto emitInt = [&](int i) {
    out += intDigits[static_cast<size_t>(i)];
    int rest = intLen - 1 - i;
    if (thousands != 0 && rest > 0 && rest % 3 == 0) out += thousands;
  };
  auto emitAllInt = [&](int upTo) {
    for (int i = 0; i < upTo; ++i) emitInt(i);
  };
  int intIndex = 0;
  size_t fracIndex = 0;
  bool afterPoint = false;
  StringView s = p.text;
  for (size_t i = 0; i < s.size();) {
    char16_t c = s[i];
    if (c == u'"' || c == u'\'') {
      i = AppendQuoted(out, s, i);
      continue;
    }
    if (p.scientific && IsExponentAt(s, i)) {
      out += c;
      // A negative exponent always shows '-'; a positive one shows '+' only under "E+".
      if (exp10 < 0) out += u'-';
      else if (s[i + 1] == u'+') out += u'+';
      i += 2;
      int width = 0;
      while (i < s.size() && s[i] == u'0') { ++width; ++i; }
      // The zeros after the sign set the minimum exponent width, at most 4.
      AppendPadded(out, std::abs(exp10), std::min(width, 4));
      // Literals may follow; no further placeholders are read.
      while (i < s.size()) {
        if (s[i] == u'"' || s[i] == u'\'') {
          i = AppendQuoted(out, s, i);
        } else {
          out += s[i++];
        }
      }
      break;
    }
    if (c == u'0' || c == u'#') {
      if (!afterPoint) {
        int k = intIndex++;
        // j is the digit this placeholder shows. With 1234 in "#0", the first placeholder writes
        // "12" and then "3", and the second writes "4". A placeholder left of all digits (j < 0)
        // writes nothing, since the minInt padding has already made room for each '0'.
        int j = intLen - p.intPlaces + k;
        if (k == 0 && j > 0) emitAllInt(j);  // digits beyond the placeholders
        if (j >= 0) emitInt(j);
      } else if (fracIndex < fracDigits.size()) {
        out += fracDigits[fracIndex++];
      }
    } else if (c == u'.' && !afterPoint) {
      afterPoint = true;
      // A picture with no integer placeholders still writes the integer part before the point.
      if (p.intPlaces == 0) emitAllInt(intLen);
      // The separator appears only when a fraction digit exists: 3 in "0.##" gives "3", and 0.5 in
      // "#.##" gives ",5" with a ',' separator.
      if (!fracDigits.empty()) out += fs.DecimalSeparator;
    } else if (c != u',') {
      out += c;
    }
    ++i;
  }
  return out;
}

// Chooses the section. An empty format, or an integer part over 18 digits after the first
// section's rounding, uses the general text. A value the first section rounds to zero takes a
// non-empty third section, drawn with zero digits. A negative value takes a non-empty second
// section with no minus added. The zero test comes first, so -0.001 in "0.00;(0.00);Nil" gives
// "Nil".
String FormatDecimal(StringView format, const DecimalSource& source, bool negative, const TFormatSettings& fs,
                     const std::function<String()>& general) {
  if (format.empty()) return general();
  std::vector<StringView> sections = SplitSections(format);
  Picture first = ScanPicture(sections[0]);
  Decimal d = PictureDigits(first, source);
  if (!first.scientific && d.exponent > 18) return general();
  if (d.IsZero() && sections.size() >= 3 && !sections[2].empty()) {
    Picture zero = ScanPicture(sections[2]);
    return RenderPicture(zero, Decimal(), false, fs);
  }
  if (negative && sections.size() >= 2 && !sections[1].empty()) {
    Picture neg = ScanPicture(sections[1]);
    // The negative section does its own rounding, so its decimals need not match the first
    // section's.
    return RenderPicture(neg, PictureDigits(neg, source), false, fs);
  }
  return RenderPicture(first, d, true, fs);
}

// NaN gives "NAN" and infinities "INF" or "-INF", whatever format was asked for.
String SpecialFloatText(double value) {
  if (std::isnan(value)) return u"NAN";
  return value < 0 ? u"-INF" : u"INF";
}

// ---------------------------------------------------------------------------
// Text to numbers

bool IsBlank(char16_t c) { return c <= u' '; }

// Blanks are every unit up to U+0020.
StringView TrimBlanks(StringView s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}


// The parts of a decimal number text: sign, digits with the position of the
// point, and an exponent.
struct NumberText {
  bool negative = false;
  std::string digits;     // all digits, point removed
  int pointPos = 0;       // digits before the point
  // Decimal exponent from an E part, 0 without one: "12,5E-3" gives digits "125", pointPos 2 and
  // exponent -3.
  long exponent = 0;
};

// Accepts [sign]digits[separator digits][E[sign]digits] and nothing more. One digit on either side
// of the separator is enough, so "5," and ",5" both pass. An exponent is allowed only with
// allowExponent and then needs a digit. The text must end there, so blanks or thousands separators
// inside fail.
bool ParseNumberText(StringView s, WideChar decimalSeparator, bool allowExponent, NumberText& n) {
  size_t i = 0;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) n.negative = s[i++] == u'-';
  bool any = false;
  while (i < s.size() && IsAsciiDigit(s[i])) { n.digits += char(s[i++]); any = true; }
  n.pointPos = static_cast<int>(n.digits.size());
  if (i < s.size() && s[i] == decimalSeparator) {
    ++i;
    while (i < s.size() && IsAsciiDigit(s[i])) { n.digits += char(s[i++]); any = true; }
  }
  if (!any) return false;
  if (allowExponent && i < s.size() && (s[i] == u'E' || s[i] == u'e')) {
    ++i;
    bool negExp = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negExp = s[i++] == u'-';
    if (i >= s.size() || !IsAsciiDigit(s[i])) return false;
    while (i < s.size() && IsAsciiDigit(s[i])) {
      // Beyond any double's range either way; keep counting without overflow.
      if (n.exponent < 100000) n.exponent = n.exponent * 10 + (s[i] - u'0');
      ++i;
    }
    if (negExp) n.exponent = -n.exponent;
  }
  return i == s.size();
}

// Matches "INF" or "NAN" in any case after an optional sign; the sign is ignored for NaN.
bool ParseSpecialFloat(StringView s, double& value) {
  bool negative = false;
  if (!s.empty() && (s[0] == u'+' || s[0] == u'-')) {
    negative = s[0] == u'-';
    s.remove_prefix(1);
  }
  if (SameText(s, u"INF")) {
    value = negative ? -HUGE_VAL : HUGE_VAL;
    return true;
  }
  if (SameText(s, u"NAN")) {
    value = std::nan("");
    return true;
  }
  return false;
}

// Reads every unit of s as a digit of base, with hex letters in either case. Empty s or any other
// unit fails.
bool ParseUnsigned(StringView s, int base, UInt64 limit, UInt64& value) {
  if (s.empty()) return false;
  UInt64 v = 0;
  for (char16_t c : s) {
    unsigned digit;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    else return false;
    // Checked before multiplying, so v never passes limit. With limit 255, 25 followed by 6 fails
    // because 25 > (255 - 6) / 10 = 24, while 25 followed by 5 passes.
    if (v > (limit - digit) / static_cast<unsigned>(base)) return false;
    v = v * static_cast<unsigned>(base) + digit;
  }
  value = v;
  return true;
}

// Integers of `bits` bits (32 or 64).
bool ParseInteger(StringView s, int bits, Int64& value) {
  // Leading blanks are skipped but trailing ones are not, so "12 " fails.
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  StringView rest = s.substr(i);
  const UInt64 unsignedMax = bits == 32 ? 0xFFFFFFFFull : ~0ull;
  UInt64 magnitude;
  // "$", "x", "X", "0x" or "0X" start hexadecimal; any sign comes before the prefix.
  if (!rest.empty() && (rest[0] == u'$' || rest[0] == u'x' || rest[0] == u'X' ||
                        (rest.size() > 1 && rest[0] == u'0' && (rest[1] == u'x' || rest[1] == u'X')))) {
    // Hexadecimal is a bit pattern: the whole unsigned range, wrapped.
    rest.remove_prefix(rest[0] == u'0' ? 2 : 1);
    if (!ParseUnsigned(rest, 16, unsignedMax, magnitude)) return false;
    // The bits wrap, so at 32 bits both "$FFFFFFFF" and "-$1" give -1.
    if (negative) magnitude = UInt64(0) - magnitude;
    value = bits == 32 ? static_cast<Int64>(static_cast<Integer>(static_cast<uint32_t>(magnitude)))
                       : static_cast<Int64>(magnitude);
    return true;
  }
  const UInt64 positiveMax = bits == 32 ? 0x7FFFFFFFull : 0x7FFFFFFFFFFFFFFFull;
  // One more is allowed for a negative number so the minimum reads: at 32 bits "-2147483648"
  // passes and "2147483648" fails.
  if (!ParseUnsigned(rest, 10, positiveMax + (negative ? 1 : 0), magnitude)) return false;
  value = negative ? static_cast<Int64>(UInt64(0) - magnitude) : static_cast<Int64>(magnitude);
  return true;
}

// message serves as a Format pattern with the rejected text as its single argument, and the result
// is raised as EConvertError.
[[noreturn]] void RaiseConvert(const char16_t* message, StringView s) {
  throw EConvertError(Format(message, {String(s)}));
}

// ---------------------------------------------------------------------------
// Dates and times to text

struct DateParts {
  Word year, month, day, hour, minute, second, msec, dayOfWeek;
};

DateParts Decode(TDateTime value) {
  DateParts p{};
  const TTimeStamp stamp = DateTimeToTimeStamp(value);
  DecodeTimeStamp(stamp, p.year, p.month, p.day, p.hour, p.minute, p.second, p.msec);
  // Day 1 (1 January 0001) was a Monday; 1 is Sunday.
  p.dayOfWeek = static_cast<Word>(stamp.Date % 7 + 1);
  return p;
}

// Requires i <= s.size(); the length test runs first, so substr never reads past the end.
bool StartsWithNoCase(StringView s, size_t i, StringView what) {
  return s.size() - i >= what.size() && SameText(s.substr(i, what.size()), what);
}

// Whether an hour at position `from` is written on the 12-hour clock: the
// next unquoted "a" decides, unless another hour comes first.
bool TwelveHourClockFollows(StringView format, size_t from) {
  char16_t quote = 0;
  for (size_t i = from; i < format.size(); ++i) {
    char16_t c = format[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == u'"' || c == u'\'') { quote = c; continue; }
    // The first unquoted 'a' ends the search. "am/pm", "a/p" or "ampm" in any case means the
    // 12-hour clock, and any other 'a' means the 24-hour one. Quoted text is passed over, so "hh
    // 'am/pm'" stays 24-hour.
    if (c == u'a' || c == u'A') {
      return StartsWithNoCase(format, i, u"am/pm") || StartsWithNoCase(format, i, u"a/p") ||
             StartsWithNoCase(format, i, u"ampm");
    }
    if (c == u'h' || c == u'H') return false;
  }
  return false;
}

char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c; }

// Nested formats (ddddd, c, t...) expand two levels deep, so a format that
// names itself cannot recurse without end.
constexpr int kMaxFormatLevel = 2;

// Reads the format in runs of one repeated character, matching letters in any case, and the run
// length picks the form. For d: one gives the day without a zero, two with one, three and four the
// short and long day names, five and six or more the short and long date formats. m, y, h, n, s
// and z use their own counts below.
void AppendDateTime(String& out, StringView format, const DateParts& p, const TFormatSettings& fs, int level) {
  char16_t lastToken = 0;
  size_t i = 0;
  while (i < format.size()) {
    char16_t c = format[i];
    size_t count = 1;
    while (i + count < format.size() && format[i + count] == c) ++count;
    char16_t token = UpperAscii(c);
    if (token >= u'A' && token <= u'Z') {
      // An m run right after an h run, with only non-letters between, means minutes. In "hh:mm"
      // the second run is minutes; in "dd.mm" it is the month.
      if (token == u'M' && lastToken == u'H') token = u'N';
      lastToken = token;
    }
    switch (token) {
      case u'Y':
        // "y" and "yy" both give two digits; three or more give the full year, padded to four.
        if (count <= 2) AppendPadded(out, p.year % 100, 2);
        else AppendPadded(out, p.year, 4);
        i += count;
        break;
      case u'M':
        // One m gives the month without a zero and two with one; three gives the short name and
        // more the long name, indexed by month minus one.
        if (count <= 2) AppendPadded(out, p.month, static_cast<int>(count));
        else if (count == 3) out += fs.ShortMonthNames[p.month - 1];
        else out += fs.LongMonthNames[p.month - 1];
        i += count;
        break;
      case u'D':
        // Day names are indexed by dayOfWeek minus one, Sunday first.
        if (count <= 2) AppendPadded(out, p.day, static_cast<int>(count));
        else if (count == 3) out += fs.ShortDayNames[p.dayOfWeek - 1];
        else if (count == 4) out += fs.LongDayNames[p.dayOfWeek - 1];
        else if (level < kMaxFormatLevel) AppendDateTime(out, count == 5 ? fs.ShortDateFormat : fs.LongDateFormat, p, fs, level + 1);
        i += count;
        break;
      case u'H': {
        // Advanced first, so the 12-hour search starts after this hour's run.
        i += count;
        int hour = p.hour;
        if (TwelveHourClockFollows(format, i)) {
          // On the 12-hour clock hour 0 becomes 12, and 13 to 23 become 1 to 11.
          if (hour == 0) hour = 12;
          else if (hour > 12) hour -= 12;
        }
        // Longer runs such as "hhh" still give two digits.
        AppendPadded(out, hour, std::min<int>(static_cast<int>(count), 2));
        break;
      }
      case u'N':
        AppendPadded(out, p.minute, std::min<int>(static_cast<int>(count), 2));
        i += count;
        break;
      case u'S':
        AppendPadded(out, p.second, std::min<int>(static_cast<int>(count), 2));
        i += count;
        break;
      case u'Z':
        // Milliseconds: "zzz" gives three digits.
        AppendPadded(out, p.msec, std::min<int>(static_cast<int>(count), 3));
        i += count;
        break;
      case u'T':
        if (level < kMaxFormatLevel) AppendDateTime(out, count == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, p, fs, level + 1);
        i += count;
        break;
      case u'C':
        if (level < kMaxFormatLevel) {
          AppendDateTime(out, fs.ShortDateFormat, p, fs, level + 1);
          // c adds the time only when the value has one, so midnight shows the date alone.
          if (p.hour != 0 || p.minute != 0 || p.second != 0 || p.msec != 0) {
            out += u' ';
            AppendDateTime(out, fs.LongTimeFormat, p, fs, level + 1);
          }
        }
        i += count;
        break;
      case u'A':
        if (StartsWithNoCase(format, i, u"am/pm")) {
          // "am" or "pm" as the format writes it.
          out.append(format.substr(p.hour >= 12 ? i + 3 : i, 2));
          i += 5;
        } else if (StartsWithNoCase(format, i, u"a/p")) {
          // "a/p" gives the 'a' or the 'p' character exactly as written.
          out += format[p.hour >= 12 ? i + 2 : i];
          i += 3;
        } else if (StartsWithNoCase(format, i, u"ampm")) {
          out += p.hour >= 12 ? fs.TimePMString : fs.TimeAMString;
          i += 4;
        } else {
          out += c;
          ++i;
        }
        break;
      case u'/':
        // A zero separator writes nothing.
        if (fs.DateSeparator != 0) out += fs.DateSeparator;
        ++i;
        break;
      case u':':
        if (fs.TimeSeparator != 0) out += fs.TimeSeparator;
        ++i;
        break;
      case u'"':
      case u'\'':
        i = AppendQuoted(out, format, i);
        break;
      default:
        out += c;
        ++i;
        break;
    }
  }
}

// ---------------------------------------------------------------------------
// Text to dates and times

// A reader over the text: blanks between the parts are skipped.
struct Scanner {
  // The text being read.
  StringView s;
  // Next unit to read. Number, Char and Fraction skip blanks, and Number may take digits, even
  // when they then fail; Symbol puts pos back.
  size_t pos = 0;

  // Only space and tab count as blanks here, unlike IsBlank.
  void SkipBlanks() {
    while (pos < s.size() && (s[pos] == u' ' || s[pos] == u'\t')) ++pos;
  }
  bool AtEnd() const { return pos >= s.size(); }

  // Up to five digits; `digits` receives how many were written.
  bool Number(Word& value, int& digits) {
    SkipBlanks();
    size_t start = pos;
    unsigned v = 0;
    while (pos < s.size() && IsAsciiDigit(s[pos])) {
      // A sixth digit fails the whole number instead of ending it.
      if (pos - start >= 5) return false;
      v = v * 10 + (s[pos++] - u'0');
    }
    digits = static_cast<int>(pos - start);
    // digits counts what was written, so "05" gives 2; ScanDate uses this count to spot two-digit
    // years.
    if (digits == 0 || v > 0xFFFF) return false;
    value = static_cast<Word>(v);
    return true;
  }

  bool Char(WideChar c) {
    SkipBlanks();
    // A zero separator never matches, so a setting without one makes that part unreadable.
    if (c != 0 && pos < s.size() && s[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }

  bool Symbol(StringView text) {
    if (text.empty()) return false;
    size_t save = pos;
    SkipBlanks();
    // Compared with CompareTextOrdinal; an empty text never matches.
    if (s.size() - pos >= text.size() && CompareTextOrdinal(s.substr(pos, text.size()), text) == 0) {
      pos += text.size();
      return true;
    }
    pos = save;
    return false;
  }

  // Milliseconds of a fraction of a second: ",5" is 500.
  bool Fraction(Word& msec) {
    SkipBlanks();
    size_t start = pos;
    unsigned v = 0;
    while (pos < s.size() && IsAsciiDigit(s[pos])) {
      // Only the first three digits count; the rest are read and dropped. ",5" is 500, ",25" is
      // 250 and ",1234" is 123.
      if (pos - start < 3) v = v * 10 + (s[pos] - u'0');
      ++pos;
    }
    size_t n = pos - start;
    if (n == 0) return false;
    for (size_t k = n; k < 3; ++k) v *= 10;
    msec = static_cast<Word>(v);
    return true;
  }
};

enum class DateOrder { MDY, DMY, YMD };

// The first of e, y, m or d, in any case, decides: "dd.mm.yyyy" is DMY, "yyyy-mm-dd" is YMD and
// "m/d/yy" is MDY. A format with none of them gives MDY.
DateOrder DateOrderOf(StringView shortDateFormat) {
  for (char16_t c : shortDateFormat) {
    switch (UpperAscii(c)) {
      case u'E': case u'Y': return DateOrder::YMD;
      case u'M': return DateOrder::MDY;
      case u'D': return DateOrder::DMY;
      default: break;
    }
  }
  return DateOrder::MDY;
}

int CurrentYear() {
  // The calendar year in local time, through localtime_r.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

// A year written with one or two digits is placed in the hundred years that
// start TwoDigitYearCenturyWindow years before the current one (with a
// window of 0, in the current century).
int ExpandTwoDigitYear(int year, Word window) {
  // The two digits join the hundred of the year window years back; with a window set, a result
  // before that year moves up a century. With window 50, a two-digit year lands between 50 years
  // before the current year and 49 years after it.
  int centuryBase = CurrentYear() - window;
  year += centuryBase / 100 * 100;
  if (window > 0 && year < centuryBase) year += 100;
  return year;
}

// Reads two or three numbers joined by DateSeparator and assigns their roles by DateOrderOf. With
// three numbers, a year written in one or two digits is expanded. With two, the year is the
// current one and the pair is read as month and day, or as day and month under DMY.
bool ScanDate(Scanner& sc, TDateTime& date, const TFormatSettings& fs) {
  Word n1, n2, n3;
  int l1, l2, l3;
  if (!(sc.Number(n1, l1) && sc.Char(fs.DateSeparator) && sc.Number(n2, l2))) return false;
  int y, m, d;
  DateOrder order = DateOrderOf(fs.ShortDateFormat);
  if (sc.Char(fs.DateSeparator)) {
    if (!sc.Number(n3, l3)) return false;
    int yearDigits;
    switch (order) {
      case DateOrder::MDY: y = n3; yearDigits = l3; m = n1; d = n2; break;
      case DateOrder::DMY: y = n3; yearDigits = l3; m = n2; d = n1; break;
      default: y = n1; yearDigits = l1; m = n2; d = n3; break;
    }
    if (yearDigits <= 2) y = ExpandTwoDigitYear(y, fs.TwoDigitYearCenturyWindow);
  } else {
    y = CurrentYear();
    if (order == DateOrder::DMY) { d = n1; m = n2; }
    else { m = n1; d = n2; }
  }
  // A closing separator ("1.2.2024.") is allowed.
  sc.Char(fs.DateSeparator);
  sc.SkipBlanks();
  // Checked before the year is narrowed to Word.
  if (y < 1 || y > 9999) return false;
  return TryEncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d), date);
}

// The settings' strings are tried first, then "AM" and "PM"; baseHour becomes 0 or 12.
bool ScanAmPm(Scanner& sc, const TFormatSettings& fs, int& baseHour) {
  if (sc.Symbol(fs.TimeAMString) || sc.Symbol(u"AM")) { baseHour = 0; return true; }
  if (sc.Symbol(fs.TimePMString) || sc.Symbol(u"PM")) { baseHour = 12; return true; }
  return false;
}

// Reads hour[:minute[:second[fraction]]] with an optional am/pm marker before or after; minutes
// and seconds default to 0.
bool ScanTime(Scanner& sc, TDateTime& time, const TFormatSettings& fs) {
  int baseHour = -1;
  ScanAmPm(sc, fs, baseHour);
  Word hour, minute = 0, second = 0, msec = 0;
  int digits;
  if (!sc.Number(hour, digits)) return false;
  if (sc.Char(fs.TimeSeparator)) {
    if (!sc.Number(minute, digits)) return false;
    if (sc.Char(fs.TimeSeparator)) {
      if (!sc.Number(second, digits)) return false;
      // The fraction follows the decimal separator: "10:20:30,5" with ',' gives 500 ms.
      if (sc.Char(fs.DecimalSeparator) && !sc.Fraction(msec)) return false;
    }
  }
  if (baseHour < 0) ScanAmPm(sc, fs, baseHour);
  if (baseHour >= 0) {
    // With a marker, hours must be 1 to 12: 12 AM is 0, 12 PM is 12 and 1 PM is 13.
    if (hour == 0 || hour > 12) return false;
    if (hour == 12) hour = 0;
    hour = static_cast<Word>(hour + baseHour);
  }
  sc.SkipBlanks();
  return TryEncodeTime(hour, minute, second, msec, time);
}

}  // namespace

// ---------------------------------------------------------------------------
// Numbers to text

String FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
  // Non-finite values ignore the format and give NAN or INF.
  if (!std::isfinite(value)) return SpecialFloatText(value);
  // The lambda lets DecimalToStrF ask for the value's digits at whatever precision and decimals
  // each form needs, more than once if needed.
  return DecimalToStrF([value](int p, int d) { return FloatToDecimal(value, p, d); }, format, precision, digits, fs);
}

String FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
  return FloatToStrF(value, format, precision, digits, FormatSettings);
}

namespace {

// The common text of a double without the general machinery (no digit
// string, no callable, one allocation): it gives exactly what
// FloatToStrF(value, ffGeneral, 15, 0, fs) gives, which the tests compare;
// with `exact`, a value whose shortest text needs 16 or 17 digits keeps
// them instead of its fifteen-digit rounding.
template <bool exact>
void AppendFloatText(String& text, double value, const TFormatSettings& fs) {
  if (!std::isfinite(value)) {
    text += SpecialFloatText(value);
    return;
  }
  if (value == 0) {
    text += u'0';
    return;
  }
  char sci[40];
  char digits[24];
  int count = 0;
  int exp10 = 0;
  // Most stored numbers have a few decimals: a·10^k that comes out a whole
  // number below 10^15 is that number's digits (the product's rounding is
  // far below half a fifteen-digit step, so it rounds to the same text).
  const double a = std::fabs(value);
  static constexpr double kScales[] = {1, 10, 100, 1000, 10000};
  // For 12.5, k = 0 gives 12.5, which is not whole, and k = 1 gives 125, so the digits are "125"
  // and exp10 = 3 - 1 - 1 = 1. Values under 1e-4 skip this path.
  for (int k = 0; k < 5 && a >= 1e-4; ++k) {
    const double scaled = a * kScales[k];
    if (scaled >= 1e15) break;
    if (scaled != std::floor(scaled)) continue;
    const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<UInt64>(scaled)).ptr;
    count = static_cast<int>(end - digits);
    exp10 = count - 1 - k;
    while (count > 0 && digits[count - 1] == '0') --count;
    break;
  }
  // Else the shortest text that reads back as the value is far quicker to
  // get than a rounding; when it has at most fifteen digits it is also the
  // value rounded to fifteen (a normal double lies within a tenth of a
  // fifteen-digit step of it; subnormals have fewer bits). Otherwise round
  // to fifteen digits: "d.ddddddddddddddde-XX".
  const bool normal = a >= std::numeric_limits<double>::min();
  // When the whole-number path already set count, the first test breaks at once. A subnormal skips
  // the shortest attempt unless exact is set.
  for (bool shortest : {normal || exact, false}) {
    if (count > 0 && (count <= 15 || exact)) break;
    const auto res = shortest ? std::to_chars(sci, sci + sizeof sci, a, std::chars_format::scientific)
                              : std::to_chars(sci, sci + sizeof sci, a, std::chars_format::scientific, 14);
    const char* e = std::find(sci, res.ptr, 'e');
    count = 0;
    // The bound keeps the digits array from overflowing.
    for (const char* p = sci; p < e && count < static_cast<int>(sizeof digits); ++p) {
      if (*p != '.') digits[count++] = *p;
    }
    while (count > 0 && digits[count - 1] == '0') --count;
    // from_chars does not accept a leading '+', so it is skipped.
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), res.ptr, exp10);
    if (count <= 15 || exact) break;
  }
  const int exponent = exp10 + 1;  // value = 0.digits x 10^exponent

  char16_t out[40];
  int n = 0;
  // Zero returned earlier, so '-' appears only for negative non-zero values.
  if (std::signbit(value)) out[n++] = u'-';
  // Switches to scientific at the same points as GeneralText at precision 15, but the exponent has
  // no '+' and no padding: 1e20 gives "1E20".
  if (exponent > 15 || exponent < -3) {
    out[n++] = char16_t(digits[0]);
    if (count > 1) {
      out[n++] = fs.DecimalSeparator;
      for (int i = 1; i < count; ++i) out[n++] = char16_t(digits[i]);
    }
    out[n++] = u'E';
    if (exp10 < 0) out[n++] = u'-';
    char expText[8];
    const auto expEnd = std::to_chars(expText, expText + sizeof expText, std::abs(exp10)).ptr;
    for (const char* p = expText; p < expEnd; ++p) out[n++] = char16_t(*p);
    text.append(out, static_cast<size_t>(n));
    return;
  }
  const auto digitAt = [&](int index) { return index >= 0 && index < count ? char16_t(digits[index]) : u'0'; };
  // Below one a single "0" leads: 0.05 has exponent -1 and is written "0,05" with a ',' separator.
  if (exponent <= 0) {
    out[n++] = u'0';
  } else {
    for (int i = 0; i < exponent; ++i) out[n++] = digitAt(i);
  }
  if (count > exponent) {
    out[n++] = fs.DecimalSeparator;
    for (int i = exponent; i < count; ++i) out[n++] = digitAt(i);
  }
  text.append(out, static_cast<size_t>(n));
}

}  // namespace

void AppendFloatToStr(String& text, double value, const TFormatSettings& fs) { AppendFloatText<false>(text, value, fs); }

void AppendExactFloatToStr(String& text, double value, const TFormatSettings& fs) {
  AppendFloatText<true>(text, value, fs);
}

String ExactFloatToStr(double value, const TFormatSettings& fs) {
  String text;
  AppendExactFloatToStr(text, value, fs);
  return text;
}

String FloatToStr(double value, const TFormatSettings& fs) {
  String text;
  AppendFloatToStr(text, value, fs);
  return text;
}
String FloatToStr(double value) { return FloatToStr(value, FormatSettings); }

// Picture formatting of a double; its general fallback is FloatToStr under the same settings.
String FormatFloat(StringView format, double value, const TFormatSettings& fs) {
  if (!std::isfinite(value)) return SpecialFloatText(value);
  // Negativity comes from value < 0, so -0.0 uses the positive section.
  return FormatDecimal(
      format, [value](int p, int d) { return FloatToDecimal(value, p, d); }, value < 0, fs,
      [&] { return FloatToStr(value, fs); });
}

String FormatFloat(StringView format, double value) { return FormatFloat(format, value, FormatSettings); }

String CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings& fs) {
  // Every currency has at most 19 significant digits and 4 decimals, so its
  // general form is never scientific.
  return DecimalToStrF([value](int, int d) { return CurrToDecimal(value, d); }, format, 19, digits, fs);
}

String CurrToStrF(Currency value, TFloatFormat format, int digits) {
  return CurrToStrF(value, format, digits, FormatSettings);
}

String CurrToStr(Currency value, const TFormatSettings& fs) { return CurrToStrF(value, ffGeneral, 0, fs); }
String CurrToStr(Currency value) { return CurrToStr(value, FormatSettings); }

// Picture formatting of a currency, with negativity taken from its scaled value and CurrToStr as
// the general fallback.
String FormatCurr(StringView format, Currency value, const TFormatSettings& fs) {
  return FormatDecimal(
      format, [value](int, int d) { return CurrToDecimal(value, d); }, value.Scaled() < 0, fs,
      [&] { return CurrToStr(value, fs); });
}

String FormatCurr(StringView format, Currency value) { return FormatCurr(format, value, FormatSettings); }

// ---------------------------------------------------------------------------
// Text to numbers

namespace {

// A plain decimal text ("[sign]digits[separator digits]", fifteen digits at
// the most) read without the general road: its digits as a whole number
// are exact in a double, and so is any power of ten up to 22, so one
// division rounds the quotient correctly, as the general road's reader
// does. False (value untouched) for any other text.
bool TryPlainDecimal(StringView t, WideChar decimalSeparator, double& value) {
  // Divisors from 10^0 to 10^15, enough because at most fifteen digits can follow the point.
  static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  size_t i = 0;
  const bool negative = i < t.size() && t[i] == u'-';
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
  UInt64 whole = 0;
  int digits = 0;
  int fraction = 0;
  for (; i < t.size() && IsAsciiDigit(t[i]); ++i, ++digits) whole = whole * 10 + static_cast<unsigned>(t[i] - u'0');
  if (i < t.size() && t[i] == decimalSeparator) {
    for (++i; i < t.size() && IsAsciiDigit(t[i]); ++i, ++digits, ++fraction)
      whole = whole * 10 + static_cast<unsigned>(t[i] - u'0');
  }
  // Any other character, no digits, or more than fifteen digits hands the text to the general
  // road. "12,5" gives whole 125 and fraction 1, so 125 / 10 = 12.5.
  if (i != t.size() || digits == 0 || digits > 15) return false;
  const double magnitude = static_cast<double>(whole) / kPowers[fraction];
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace

// Tries three readers in turn: the plain fifteen-digit path, INF and NAN, then the general parse
// rewritten for from_chars. Blanks around the text are ignored.
bool TryStrToFloat(StringView s, double& value, const TFormatSettings& fs) {
  StringView t = TrimBlanks(s);
  if (TryPlainDecimal(t, fs.DecimalSeparator, value)) return true;
  if (ParseSpecialFloat(t, value)) return true;
  NumberText n;
  if (!ParseNumberText(t, fs.DecimalSeparator, true, n)) return false;
  // Rewritten as "[-]digitsE<exp>" for a locale-independent reader.
  long exp10 = n.exponent - static_cast<long>(n.digits.size() - static_cast<size_t>(n.pointPos));
  // Leading zeros are dropped; all zeros give a signed zero without calling from_chars.
  size_t first = n.digits.find_first_not_of('0');
  if (first == std::string::npos) {
    value = n.negative ? -0.0 : 0.0;
    return true;
  }
  std::string text = (n.negative ? "-" : "") + n.digits.substr(first) + "e" + std::to_string(exp10);
  double v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    // Magnitude below one: the number underflows to zero; above: too large.
    long magnitude = static_cast<long>(n.digits.size() - first) + exp10;
    if (magnitude > 0) return false;
    v = n.negative ? -0.0 : 0.0;
  } else if (res.ec != std::errc() || res.ptr != text.data() + text.size()) {
    return false;
  }
  value = v;
  return true;
}

bool TryStrToFloat(StringView s, double& value) { return TryStrToFloat(s, value, FormatSettings); }

// Raises EConvertError through RaiseConvert with SInvalidFloat when the text does not parse.
double StrToFloat(StringView s, const TFormatSettings& fs) {
  double v;
  if (!TryStrToFloat(s, v, fs)) RaiseConvert(RtlMessages::SInvalidFloat, s);
  return v;
}

double StrToFloat(StringView s) { return StrToFloat(s, FormatSettings); }

double StrToFloatDef(StringView s, double defaultValue, const TFormatSettings& fs) {
  double v;
  return TryStrToFloat(s, v, fs) ? v : defaultValue;
}

double StrToFloatDef(StringView s, double defaultValue) { return StrToFloatDef(s, defaultValue, FormatSettings); }

// Reads the number exactly, with no exponent. Digits up to the fourth decimal make a whole number
// of ten-thousandths, and the fifth decimal rounds the magnitude half up before the sign is
// applied, so ties go away from zero. "1,23456" gives 12346, that is 1,2346.
bool TryStrToCurr(StringView s, Currency& value, const TFormatSettings& fs) {
  NumberText n;
  if (!ParseNumberText(TrimBlanks(s), fs.DecimalSeparator, false, n)) return false;
  // Scaled by 10^4; the fifth decimal rounds, ties away from zero.
  __int128 scaled = 0;
  // 2^63, the magnitude of the most negative Int64, is allowed while reading so that value can be
  // read.
  const __int128 limit = (__int128(1) << 63);
  size_t wanted = static_cast<size_t>(n.pointPos) + 4;
  for (size_t i = 0; i < wanted; ++i) {
    scaled = scaled * 10 + (i < n.digits.size() ? n.digits[i] - '0' : 0);
    // Stops as soon as the magnitude passes the limit, so a long run of integer digits fails
    // early.
    if (scaled > limit) return false;
  }
  if (wanted < n.digits.size() && n.digits[wanted] >= '5') ++scaled;
  if (n.negative) scaled = -scaled;
  // After the sign is applied, a positive 2^63 is out of range and fails here.
  if (scaled > INT64_MAX || scaled < INT64_MIN) return false;
  value = Currency::FromScaled(static_cast<Int64>(scaled));
  return true;
}

bool TryStrToCurr(StringView s, Currency& value) { return TryStrToCurr(s, value, FormatSettings); }

Currency StrToCurr(StringView s, const TFormatSettings& fs) {
  Currency v;
  if (!TryStrToCurr(s, v, fs)) RaiseConvert(RtlMessages::SInvalidFloat, s);
  return v;
}

Currency StrToCurr(StringView s) { return StrToCurr(s, FormatSettings); }

// A 32-bit parse, in which hexadecimal wraps as in ParseInteger.
bool TryStrToInt(StringView s, Integer& value) {
  Int64 v;
  if (!ParseInteger(s, 32, v)) return false;
  value = static_cast<Integer>(v);
  return true;
}

bool TryStrToInt64(StringView s, Int64& value) { return ParseInteger(s, 64, value); }

Integer StrToInt(StringView s) {
  Integer v;
  if (!TryStrToInt(s, v)) RaiseConvert(RtlMessages::SInvalidInteger, s);
  return v;
}

Int64 StrToInt64(StringView s) {
  Int64 v;
  if (!TryStrToInt64(s, v)) RaiseConvert(RtlMessages::SInvalidInteger, s);
  return v;
}

Integer StrToIntDef(StringView s, Integer defaultValue) {
  Integer v;
  return TryStrToInt(s, v) ? v : defaultValue;
}

Int64 StrToInt64Def(StringView s, Int64 defaultValue) {
  Int64 v;
  return TryStrToInt64(s, v) ? v : defaultValue;
}

// ---------------------------------------------------------------------------
// Dates and times to text

void AppendFormatDateTime(String& out, StringView format, TDateTime value, const TFormatSettings& fs) {
  // An empty format means "c": the date, plus the time when there is one.
  DateParts parts = Decode(value);
  AppendDateTime(out, format.empty() ? StringView(u"c") : format, parts, fs, 0);
}

String FormatDateTime(StringView format, TDateTime value, const TFormatSettings& fs) {
  String out;
  out.reserve(24);  // a date and a time without growing on the way
  AppendFormatDateTime(out, format, value, fs);
  return out;
}

String FormatDateTime(StringView format, TDateTime value) { return FormatDateTime(format, value, FormatSettings); }
// "ddddd" expands to ShortDateFormat, "tt" to LongTimeFormat and "c" to the date and time.
String DateToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime(u"ddddd", value, fs); }
String DateToStr(TDateTime value) { return DateToStr(value, FormatSettings); }
String TimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime(u"tt", value, fs); }
String TimeToStr(TDateTime value) { return TimeToStr(value, FormatSettings); }
String DateTimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime(u"c", value, fs); }
String DateTimeToStr(TDateTime value) { return DateTimeToStr(value, FormatSettings); }

// ---------------------------------------------------------------------------
// Text to dates and times

bool TryStrToDate(StringView s, TDateTime& value, const TFormatSettings& fs) {
  // The whole text must be consumed, apart from trailing blanks, which ScanDate skips.
  Scanner sc{s};
  TDateTime date;
  if (!ScanDate(sc, date, fs) || !sc.AtEnd()) return false;
  value = date;
  return true;
}

bool TryStrToTime(StringView s, TDateTime& value, const TFormatSettings& fs) {
  Scanner sc{s};
  TDateTime time;
  if (!ScanTime(sc, time, fs) || !sc.AtEnd()) return false;
  value = time;
  return true;
}

// First tries a date followed by an optional time. If that fails in any way, the whole text is
// tried again as a time alone, so "10:30" gives a time with no date.
bool TryStrToDateTime(StringView s, TDateTime& value, const TFormatSettings& fs) {
  Scanner sc{s};
  // time starts at 0, so a date alone adds nothing.
  TDateTime date, time = 0;
  if (ScanDate(sc, date, fs) && (sc.AtEnd() || ScanTime(sc, time, fs)) && sc.AtEnd()) {
    // Before 1899 the day counts down while the time of day still counts up.
    value = date >= 0 ? date + time : date - time;
    return true;
  }
  return TryStrToTime(s, value, fs);
}

bool TryStrToDate(StringView s, TDateTime& value) { return TryStrToDate(s, value, FormatSettings); }
bool TryStrToTime(StringView s, TDateTime& value) { return TryStrToTime(s, value, FormatSettings); }
bool TryStrToDateTime(StringView s, TDateTime& value) { return TryStrToDateTime(s, value, FormatSettings); }

TDateTime StrToDate(StringView s, const TFormatSettings& fs) {
  TDateTime v;
  if (!TryStrToDate(s, v, fs)) RaiseConvert(RtlMessages::SInvalidDate, s);
  return v;
}

TDateTime StrToTime(StringView s, const TFormatSettings& fs) {
  TDateTime v;
  if (!TryStrToTime(s, v, fs)) RaiseConvert(RtlMessages::SInvalidTime, s);
  return v;
}

TDateTime StrToDateTime(StringView s, const TFormatSettings& fs) {
  TDateTime v;
  if (!TryStrToDateTime(s, v, fs)) RaiseConvert(RtlMessages::SInvalidDateTime, s);
  return v;
}

TDateTime StrToDate(StringView s) { return StrToDate(s, FormatSettings); }
TDateTime StrToTime(StringView s) { return StrToTime(s, FormatSettings); }
TDateTime StrToDateTime(StringView s) { return StrToDateTime(s, FormatSettings); }
