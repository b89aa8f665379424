#include "export/writers/ShortestDecimal.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr double kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
constexpr int kMostDecimals = 6;
// Up to 15 significant digits, two different decimals never read as the
// same double: a decimal of that many digits that reads back as the value
// is the shortest one, with nothing shorter to find.
constexpr int64_t kDigitsBound = 1000000000000000;  // 10^15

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
