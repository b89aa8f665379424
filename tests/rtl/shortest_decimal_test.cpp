// PutShortestDecimal against std::to_chars: the same characters for every
// value, whichever road the value takes.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "platform/rtl/Bcd.h"
#include "platform/rtl/PointNumber.h"
#include "platform/rtl/ShortestDecimal.h"
#include "platform/rtl/Variant.h"

namespace shortest_decimal_test {

std::string Library(double value) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string Ours(double value) {
  char text[64];
  return std::string(text, PutShortestDecimal(text, text + sizeof text, value));
}

TEST(ShortestDecimal, EdgesReadAsTheLibraryWritesThem) {
  const double cases[] = {0.0, -0.0, 1, -1, 0.5, 0.1 + 0.2, 1.1, 1.25, -1.25, 2799.3027, 57188.11, 39995,
                          // whole numbers around the point where 1e+05 becomes shorter
                          10000, 99999, 100000, 120000, 1000000, 1200000, 12000000, 123000000, 100001,
                          // the ends of the fast road: 15 digits, 6 decimals, and past them
                          999999999999999.0, 1e15, 1e15 + 1, 123456789.123456, 12345678.1234567, 1.000001,
                          1.0000001, 0.999999, 1e-7, 1e300, -1e300, 9007199254740993.0, 4503599627370497.5,
                          std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
                          std::numeric_limits<double>::min(), 1.7976931348623157e308, 1e22, 1e23,
                          // decimals whose scaled value rounds off a whole number
                          0.3 * 3, 4.35, 4.345, 1.005, 10.05, 100.005, 8.675309, 3.14159, 2.718281828};
  for (double value : cases) {
    SCOPED_TRACE(Library(value));
    EXPECT_EQ(Ours(value), Library(value));
  }
}

TEST(ShortestDecimal, ManyValuesReadAsTheLibraryWritesThem) {
  std::mt19937_64 random(57);
  int checked = 0;
  const auto check = [&](double value) {
    const std::string ours = Ours(value), library = Library(value);
    if (ours != library) ADD_FAILURE() << "value " << library << " written as " << ours;
    ++checked;
  };
  // Decimals of 0 to 8 places and 1 to 16 digits, as amounts and dates are.
  for (int places = 0; places <= 8; ++places) {
    for (int digits = 1; digits <= 16; ++digits) {
      const auto bound = static_cast<uint64_t>(std::pow(10.0, digits));
      for (int i = 0; i < 400; ++i) {
        const double whole = static_cast<double>(random() % bound);
        const double value = whole / std::pow(10.0, places);
        check(value);
        check(-value);
        check(std::nextafter(value, 1e300));
      }
    }
  }
  // Any bits at all, finite ones.
  for (int i = 0; i < 50000; ++i) {
    const uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (std::isfinite(value)) check(value);
  }
  EXPECT_GT(checked, 100000);
}

// Whether a double still shows a decimal: its exact value, or the digits
// of its shortest text, with leading and trailing zeros of no weight.
TEST(ShortestDecimal, ShowsADecimalByItsExactOrShortestDigits) {
  const struct {
    const char* Digits;
    int Exponent;
    double Value;
    bool Shown;
  } cases[] = {
      {"12345678", -4, 1234.5678, true},              // not exact, shortest the same
      {"00123456780000", -8, -1234.5678, true},       // zeros of no weight, the double's sign
      {"123456789012345678", -4, 12345678901234.5678, false},
      {"12345678901234568", -3, 12345678901234.5678, true},
      {"1152921504606846976", 0, 0x1p60, true},       // exact, though its shortest is 1152921504606847e3
      {"1152921504606846977", 0, 0x1p60, false},
      {"1152921504606847", 3, 0x1p60, true},
      {"5", -1, 0.5, true},
      {"0000", 0, -0.0, true},
      {"0", 0, 1e-300, false},
      {"1", -400, 0.0, false},                        // underflowed to zero
      {"5", -324, 4.9406564584124654e-324, true},
      {"4940656458412465441765687928682213723651", -363, 4.9406564584124654e-324, false},  // cut short
      {"1", 0, std::numeric_limits<double>::infinity(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Digits) + "e" + std::to_string(c.Exponent));
    EXPECT_EQ(ShowsDecimal(c.Digits, c.Exponent, c.Value), c.Shown);
  }
}

// The texts data files take: a currency in plain digits with at most four
// decimals at both ends of its range, a currency column's double by its
// currency where that reads back as it and else by its own plain digits,
// and XML Schema's spellings of what is no finite number.
TEST(PointNumber, CurrenciesInPlainDigitsAndXmlSchemasSpecialValues) {
  const auto text = [](auto put) {
    char out[PointNumberRoom];
    return std::string(out, put(out));
  };
  const struct {
    Int64 Scaled;
    const char* Text;
  } currencies[] = {{0, "0"}, {5, "0.0005"}, {1000000000, "100000"}, {-12345600, "-1234.56"}, {-1, "-0.0001"},
                    {INT64_MAX, "922337203685477.5807"}, {INT64_MIN, "-922337203685477.5808"}};
  for (const auto& c : currencies) {
    EXPECT_EQ(text([&](char* at) { return PutPointCurrency(at, Currency::FromScaled(c.Scaled)); }), c.Text);
  }
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double Value;
    const char* Money;
    const char* Real;
  } numbers[] = {
      {100000, "100000", "1e+05"},
      {120000000, "120000000", "1.2e+08"},
      {0.0005, "0.0005", "5e-04"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
      {-922337203685477.0, "-922337203685477", "-922337203685477"},
      {922337203685477.5807, "922337203685477.6", "922337203685477.6"},  // past the range as a double
      {1e20, "100000000000000000000", "1e+20"},
      {std::nan(""), "NaN", "NaN"},
      {inf, "INF", "INF"},
      {-inf, "-INF", "-INF"},
  };
  for (const auto& n : numbers) {
    SCOPED_TRACE(n.Real);
    EXPECT_EQ(text([&](char* at) { return PutPointMoney(at, n.Value); }), n.Money);
    EXPECT_EQ(text([&](char* at) { return PutPointDouble(at, n.Value); }), n.Real);
  }
  EXPECT_EQ(text([](char* at) { return PutPointMoney(at, -std::numeric_limits<double>::max()); }).size(), 310u);
  EXPECT_EQ(text([](char* at) { return PutPointSingle(at, std::numeric_limits<float>::max()); }), "3.4028235e+38");
  EXPECT_EQ(text([](char* at) { return PutPointSingle(at, -std::numeric_limits<float>::infinity()); }), "-INF");
}

// The double a format of doubles stores for a number, read from the
// number's own digits, and whether it holds the number: every integer up
// to 2^53 and every decimal of 15 significant digits; a currency past 15
// digits reaches its nearest double, where dividing its scaled integer
// missed it (99999999999999.9 came out as 99999999999999.89).
TEST(PointNumber, NearestDoubleFromTheDigitsAndWhetherItHolds) {
  const struct {
    Variant Value;
    double Nearest;
    bool Holds;
  } cases[] = {
      {Variant(Int64{9007199254740992}), 9007199254740992.0, true},
      {Variant(Int64{9007199254740993}), 9007199254740992.0, false},
      {Variant(INT64_MAX), 9223372036854775808.0, false},
      {Variant(INT64_MIN), -9223372036854775808.0, true},
      {Variant(static_cast<unsigned long>(UINT64_MAX)), 18446744073709551616.0, false},
      {Variant(Currency::FromScaled(999999999999999000)), 99999999999999.9, true},
      {Variant(Currency::FromScaled(INT64_MAX)), 922337203685477.5807, false},
      {Variant(Currency::FromScaled(-12345678)), -1234.5678, true},
      {Variant(StrToBcd(u"0.1")), 0.1, true},
      {Variant(StrToBcd(u"-1234567890123.25")), -1234567890123.25, true},
      {Variant(StrToBcd(u"12345678901234567890.123")), 12345678901234567890.123, false},
      {Variant(StrToBcd(u"0.1234567890123456789")), 0.1234567890123456789, false},
      {Variant(0.1 + 0.2), 0.1 + 0.2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Nearest);
    const TNearestDouble got = NearestDouble(c.Value);
    EXPECT_EQ(got.Value, c.Nearest);
    EXPECT_EQ(got.Holds, c.Holds);
  }
}

}  // namespace shortest_decimal_test
