#include "platform/rtl/PointNumber.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/rtl/ShortestDecimal.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "platform/rtl/Variant.h"

namespace {

// A number that is no finite number, in XML Schema's spelling; nullptr for
// a finite one.
const char* NotFinite(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  return nullptr;
}

char* PutText(char* at, const char* text) {
  const size_t size = std::strlen(text);
  std::memcpy(at, text, size);
  return at + size;
}

// 2^53: below it a whole number of ten-thousandths is itself a double, and
// one division rounds it as reading its digits does.
constexpr Int64 kExactScaled = Int64{1} << 53;

}  // namespace

char* PutPointDouble(char* at, double value) {
  if (const char* special = NotFinite(value)) return PutText(at, special);
  return PutShortestDecimal(at, at + PointNumberRoom, value);
}

char* PutPointSingle(char* at, float value) {
  if (const char* special = NotFinite(value)) return PutText(at, special);
  return std::to_chars(at, at + PointNumberRoom, value).ptr;
}

char* PutPointCurrency(char* at, Currency value) {
  const Int64 scaled = value.Scaled();
  // The magnitude as unsigned: the smallest currency has no positive twin.
  const UInt64 size = scaled < 0 ? UInt64{0} - static_cast<UInt64>(scaled) : static_cast<UInt64>(scaled);
  if (scaled < 0) *at++ = '-';
  at = std::to_chars(at, at + PointNumberRoom, size / Currency::Scale).ptr;
  unsigned fraction = static_cast<unsigned>(size % Currency::Scale);
  if (fraction == 0) return at;
  int places = 4;
  while (fraction % 10 == 0) {
    fraction /= 10;
    --places;
  }
  *at++ = '.';
  for (int p = places - 1; p >= 0; --p, fraction /= 10) at[p] = static_cast<char>('0' + fraction % 10);
  return at + places;
}

bool IsNotFinitePointText(StringView text) { return text == u"NaN" || text == u"INF" || text == u"-INF"; }

std::optional<Currency> CurrencyOf(double value) {
  // The whole part and the fraction apart, both exact: a product of the
  // whole value and 10,000 would round past 2^53.
  const double whole = std::trunc(value);
  if (!(std::fabs(whole) <= 922337203685477.0)) return std::nullopt;  // NaN too
  const __int128 scaled = static_cast<__int128>(static_cast<Int64>(whole)) * Currency::Scale +
                          static_cast<Int64>(std::round((value - whole) * Currency::Scale));
  if (scaled < INT64_MIN || scaled > INT64_MAX) return std::nullopt;
  return Currency::FromScaled(static_cast<Int64>(scaled));
}

bool ReadsBackAs(Currency value, double number) {
  const Int64 scaled = value.Scaled();
  if (scaled > -kExactScaled && scaled < kExactScaled) return value.ToDouble() == number;
  char text[PointNumberRoom];
  char* end = PutPointCurrency(text, value);
  double read = 0;
  std::from_chars(text, end, read);
  return read == number;
}

char* PutPointMoney(char* at, double value) {
  if (const char* special = NotFinite(value)) return PutText(at, special);
  if (const std::optional<Currency> currency = CurrencyOf(value); currency && ReadsBackAs(*currency, value))
    return PutPointCurrency(at, *currency);
  // Past the currency range or between its steps: the double's own digits,
  // in the form of a plain number.
  return std::to_chars(at, at + PointNumberRoom, value, std::chars_format::fixed).ptr;
}

namespace {

// The double nearest a decimal's text ("-123.4567", "12e-4"), and whether
// it shows the decimal's digits again.
TNearestDouble NearestToDecimal(std::string_view text) {
  TNearestDouble result;
  std::from_chars(text.data() + (text.starts_with('-') ? 1 : 0), text.data() + text.size(), result.Value);
  std::string digits;
  int exponent = 0;
  bool point = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits += c;
      if (point) --exponent;
    } else if (c == '.') {
      point = true;
    } else if (c == 'e') {
      int power = 0;
      std::from_chars(text.data() + i + 1 + (text[i + 1] == '+' ? 1 : 0), text.data() + text.size(), power);
      exponent += power;
      break;
    }
  }
  if (text.starts_with('-')) result.Value = -result.Value;
  result.Holds = ShowsDecimal(digits, exponent, result.Value);
  return result;
}

}  // namespace

TNearestDouble NearestDouble(const Variant& value) {
  constexpr Int64 kExact = Int64{1} << 53;
  switch (value.VarType()) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord: case varInt64: {
      const Int64 whole = value.AsInt64();
      const double number = static_cast<double>(whole);
      return {number, (whole <= kExact && whole >= -kExact) || (number < 0x1p63 && static_cast<Int64>(number) == whole)};
    }
    case varUInt64: {
      const UInt64 whole = value.AsUInt64();
      const double number = static_cast<double>(whole);
      return {number, whole <= static_cast<UInt64>(kExact) || (number < 0x1p64 && static_cast<UInt64>(number) == whole)};
    }
    case varCurrency: {
      // Fifteen significant digits: one division of two exact doubles is
      // the nearest double, and it shows them again.
      constexpr Int64 kFifteenDigits = 1000000000000000;
      const Int64 scaled = value.AsCurrency().Scaled();
      if (scaled > -kFifteenDigits && scaled < kFifteenDigits) return {value.AsCurrency().ToDouble(), true};
      std::string text(PointNumberRoom, '\0');
      const char* end = std::to_chars(text.data(), text.data() + text.size(), scaled).ptr;
      text.resize(static_cast<size_t>(end - text.data()));
      return NearestToDecimal(text + "e-4");
    }
    case varFMTBcd: return NearestToDecimal(StringToUtf8(BcdToStr(value.AsBcd(), u'.')));
    default: return {value.AsDouble(), true};
  }
}

void AppendPointNumber(std::string& out, const Variant& value) {
  char text[PointNumberRoom];
  char* end = text;
  switch (value.VarType()) {
    case varCurrency: end = PutPointCurrency(text, value.AsCurrency()); break;
    case varFMTBcd: out += StringToUtf8(BcdToStr(value.AsBcd(), u'.')); return;
    case varSingle: end = PutPointSingle(text, static_cast<float>(value.AsDouble())); break;
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord: case varInt64:
      end = std::to_chars(text, text + sizeof text, value.AsInt64()).ptr;
      break;
    case varUInt64:
      end = std::to_chars(text, text + sizeof text, value.AsUInt64()).ptr;
      break;
    default: end = PutPointDouble(text, value.AsDouble()); break;
  }
  out.append(text, end);
}

String PointNumberText(const Variant& value) {
  std::string text;
  AppendPointNumber(text, value);
  return String(text.begin(), text.end());
}
