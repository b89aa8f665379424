// Numbers as the readers of data files read them, whatever the user's
// number formats: "." before the decimals, no grouping, every digit the
// value has, and XML Schema's "NaN", "INF" and "-INF" (which the platform's
// text-to-float conversion reads back) for what is no finite number. The
// export's dataset dialects and table files, its SQL script and the table's
// own rowset write their numbers through these.
#pragma once

#include <optional>
#include <string>

#include "platform/rtl/Bcd.h"
#include "platform/rtl/Currency.h"

class Variant;

// Room enough for any text the Put functions below write.
inline constexpr size_t PointNumberRoom = 352;

// The shortest text that reads back as the same double (in exponent form
// where that is shorter: "1e+05").
char* PutPointDouble(char* at, double value);
// The shortest text that reads back as the same single.
char* PutPointSingle(char* at, float value);
// Plain digits with at most four decimals, never in exponent form
// ("100000", "0.0005", "-922337203685477.5808").
char* PutPointCurrency(char* at, Currency value);
// A double that a column of currency holds: the digits of its currency
// where they read back as the same double, else the shortest plain digits
// that do (never in exponent form).
char* PutPointMoney(char* at, double value);

// Whether a text is one of the spellings above for what is no finite
// number ("NaN", "INF", "-INF"): a target without a number for them
// writes something else there and tells it.
bool IsNotFinitePointText(StringView text);

// The currency a double rounds to (four decimals, ties away from zero);
// none for NaN, infinities and values past the currency range.
std::optional<Currency> CurrencyOf(double value);
// Whether the currency's digits read back as the same double.
bool ReadsBackAs(Currency value, double number);

// The double a format of doubles stores for a variant's number: the
// double nearest its own digits (a currency or an exact decimal read as
// its text is, never through an inexact division), and whether that double
// holds the number, shown again at its shortest precision. A double holds
// every integer up to 2^53 and every decimal of fifteen significant digits;
// a real number is its own double.
struct TNearestDouble {
  double Value = 0;
  bool Holds = true;
};
TNearestDouble NearestDouble(const Variant& value);

// A variant's number as above: a currency by its digits, an exact decimal
// by its own digits, a single or double by its shortest text, an integer
// by its digits.
void AppendPointNumber(std::string& out, const Variant& value);
String PointNumberText(const Variant& value);

