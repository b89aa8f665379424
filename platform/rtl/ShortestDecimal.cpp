#include "platform/rtl/ShortestDecimal.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace {

constexpr double kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
constexpr int kMostDecimals = 6;
// Up to 15 significant digits, two different decimals never read as the
// same double: a decimal of that many digits that reads back as the value
// is the shortest one, with nothing shorter to find.
constexpr int64_t kDigitsBound = 1000000000000000;  // 10^15

// Whether a positive double's text in scientific form ("1.25e+03") has the
// significant digits `digits` (no leading or trailing zeros) with the last
// of them at 10^exponent.
bool SameDecimal(const char* text, const char* end, std::string_view digits, int exponent) {
  const std::string_view written(text, static_cast<size_t>(end - text));
  const size_t e = written.find('e');
  if (e == std::string_view::npos) return false;
  std::string mantissa(1, written[0]);
  if (e > 2) mantissa.append(written.substr(2, e - 2));
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
  const char* power = written.data() + e + 1;
  if (*power == '+') ++power;
  int first = 0;
  std::from_chars(power, end, first);
  return mantissa == digits && first - static_cast<int>(mantissa.size() - 1) == exponent;
}

}  // namespace

char* PutShortestDecimal(char* at, char* last, double value) {
  const double size = std::fabs(value);
  // Below 1 the scientific form can be the shorter one; zero keeps its
  // sign's own text. Both are left to the library.
  if (!(size >= 1 && size < static_cast<double>(kDigitsBound)) || last - at < 32)
    return std::to_chars(at, last, value).ptr;
  for (int decimals = 0; decimals <= kMostDecimals; ++decimals) {
    const double scaled = size * kPowersOfTen[decimals];
    if (scaled >= static_cast<double>(kDigitsBound)) break;
    int64_t digits = static_cast<int64_t>(scaled);
    if (static_cast<double>(digits) != scaled) continue;
    // Division rounds as reading the decimal text does: equal means the
    // text reads back as the value.
    if (static_cast<double>(digits) / kPowersOfTen[decimals] != size) continue;
    int places = decimals;
    while (places > 0 && digits % 10 == 0) {
      digits /= 10;
      --places;
    }
    const int64_t scale = static_cast<int64_t>(kPowersOfTen[places]);
    const int64_t whole = digits / scale;
    // A whole number ending in five zeros or more may be shorter as 1e+05
    // (the fixed form wins ties): the library decides those.
    if (places == 0 && whole % 100000 == 0) return std::to_chars(at, last, value).ptr;
    if (value < 0) *at++ = '-';
    at = std::to_chars(at, last, whole).ptr;
    if (places > 0) {
      *at++ = '.';
      int64_t fraction = digits % scale;
      for (int p = places - 1; p >= 0; --p) {
        at[p] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
      }
      at += places;
    }
    return at;
  }
  return std::to_chars(at, last, value).ptr;
}

bool ShowsDecimal(std::string_view digits, int exponent, double value) {
  if (!std::isfinite(value)) return false;
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return value == 0;
  digits.remove_prefix(first);
  while (digits.back() == '0') {
    digits.remove_suffix(1);
    ++exponent;
  }
  const double size = std::fabs(value);
  char text[32];
  if (SameDecimal(text, std::to_chars(text, text + sizeof text, size, std::chars_format::scientific).ptr, digits,
                  exponent))
    return true;
  // The whole value: a double has at most 767 significant digits.
  char whole[800];
  return SameDecimal(whole, std::to_chars(whole, whole + sizeof whole, size, std::chars_format::scientific, 766).ptr,
                     digits, exponent);
}
