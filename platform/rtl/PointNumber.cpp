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
