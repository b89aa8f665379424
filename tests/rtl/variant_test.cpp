/*
 * Exercises the Variant value type under fixed format settings. The tests cover the type code each
 * constructor reports and conversions to integers, floats, currency, BCD, dates, text and bytes.
 * They check the exact exception text for failed or overflowing conversions, the range checks in
 * VarAsType, and the ordering VarCompareValue gives in both directions. They also cover copy and
 * in-place setter behaviour, reference counting of shared objects held in variants, and arrays
 * built by ArrayOf. The fixture's SetUp rewrites the global FormatSettings before every test, so
 * every expected text and parse depends on ',' decimals and the d.M.yyyy H:mm:ss layout.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SharedObject.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "tests/support/exception_message.h"
#include "tests/support/fixed_formats.h"

namespace {


// Slovene texts: "," decimals, "d.M.yyyy H:mm:ss".
class VariantTest : public testing::Test {
 protected:
  // Runs before each test body and overwrites the global settings, so texts such as "1,5" and
  // "9.6.2024 14:05:07" parse and print the same way whatever the machine's locale.
  void SetUp() override {
    // With ',' as the decimal separator, "1,5" parses as a number and "1.5" fails, and several
    // cases below depend on that split.
    FormatSettings.DecimalSeparator = u',';
    FormatSettings.DateSeparator = u'.';
    FormatSettings.TimeSeparator = u':';
    // Day comes before month, so "9.6.2024" is 9 June. Single-digit days and months print
    // unpadded, as in "2.1.1850".
    FormatSettings.ShortDateFormat = u"d.M.yyyy";
    // H leaves the hour unpadded while mm and ss pad to two digits, which gives "14:05:07".
    FormatSettings.LongTimeFormat = u"H:mm:ss";
  }
  FixedFormats formats_;
};

// Test object whose destructor bumps a counter owned by the test. This shows the moment the last
// reference goes away without touching the freed object.
class Counted : public TSharedObject {
 public:
  // The counter must outlive the object; the test passes the address of a local that stays in
  // scope past the final destruction check.
  explicit Counted(int* destroyed) : FDestroyed(destroyed) {}
  const char* ClassName() const override { return "Counted"; }

 protected:
  // Being protected, the destructor cannot be reached by a delete from outside code, so the object
  // goes away only through the shared-object release path the test exercises.
  ~Counted() override { ++*FDestroyed; }

 private:
  int* FDestroyed;
};

}  // namespace

// Pairs each constructor and factory with the VarType code it must report. Most codes are literal
// numbers, and the three database codes are named constants whose values are pinned afterwards.
TEST_F(VariantTest, TypeCodesOfEachConstructor) {
  // This timestamp is used only for its type code, so only the date fields are filled.
  TSQLTimeStamp ts;
  ts.Year = 2024;
  ts.Month = ts.Day = 1;
  struct {
    Variant v;
    Word type;
  } cases[] = {
      {Variant(), 0},
      {Variant::Null(), 1},
      {Variant(SmallInt(-2)), 2},
      {Variant(Integer(3)), 3},
      {Variant(1.5f), 4},
      {Variant(1.5), 5},
      {Variant(Currency::FromScaled(1)), 6},
      {Variant::FromDateTime(1.0), 7},
      {Variant::FromOleStr(u"x"), 8},
      {Variant(true), 11},
      {Variant(ShortInt(-1)), 16},
      {Variant(Byte(1)), 17},
      {Variant(Word(1)), 18},
      {Variant(LongWord(1)), 19},
      {Variant(Int64(1)), 20},
      {Variant(UInt64(1)), 21},
      {Variant("x"), 256},
      {Variant(AnsiString("x")), 256},
      {Variant(u"x"), 258},
      {Variant(String(u"x")), 258},
      {Variant(std::vector<Byte>{1, 2}), 0x2011},
      {Variant(StrToBcd(u"1")), varFMTBcd},
      {Variant(ts), varSQLTimeStamp},
      {Variant(SQLTimeStampToSQLTimeStampOffset(ts)), varSQLTimeStampOffset},
  };
  // The failure message prints the expected type's name, so a mismatch shows which case went
  // wrong.
  for (const auto& c : cases) {
    EXPECT_EQ(c.v.VarType(), c.type) << StringToUtf8(VarTypeAsText(c.type));
  }
  EXPECT_EQ(varFMTBcd, 0x0110);
  EXPECT_EQ(varSQLTimeStamp, 0x0111);
  EXPECT_EQ(varSQLTimeStampOffset, 0x0112);
  EXPECT_TRUE(VarIsNull(Variant::Null()));
  EXPECT_TRUE(VarIsEmpty(Variant()));
  // Unassigned counts as clear but Null does not, so the two cannot stand in for each other where
  // clearness is tested.
  EXPECT_TRUE(VarIsClear(Variant::Unassigned()));
  EXPECT_FALSE(VarIsClear(Variant::Null()));
  // The numeric test goes by type, not content: currency qualifies and text holding digits does
  // not.
  EXPECT_TRUE(VarIsNumeric(Variant(Currency())));
  EXPECT_FALSE(VarIsNumeric(Variant(u"1")));
  EXPECT_TRUE(VarIsStr(Variant("1")));
  EXPECT_TRUE(VarIsByteArray(Variant::FromBytes("ab", 2)));
}

// Halves round to even: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2, while -2.6 rounds to the nearest
// value, -3. Currency is scaled by 10000, so FromScaled(25000) is 2.5 and gives 2. True converts
// to -1. Text is trimmed and accepts $ or 0x hex, ',' decimals, exponents and boolean words.
TEST_F(VariantTest, IntegerConversions) {
  struct {
    Variant v;
    Int64 expected;
  } cases[] = {
      {Variant(), 0},
      {Variant(2.5), 2},  // ties to even
      {Variant(3.5), 4},
      {Variant(-2.5), -2},
      {Variant(-2.6), -3},
      {Variant(true), -1},
      {Variant(false), 0},
      {Variant(Currency::FromScaled(25000)), 2},
      {Variant(Currency::FromScaled(35000)), 4},
      {Variant(u" 42 "), 42},
      {Variant("-17"), -17},
      {Variant(u"$FF"), 255},
      {Variant(u"0x10"), 16},
      {Variant(u"1,5"), 2},
      {Variant(u"1e3"), 1000},
      {Variant(u"true"), -1},
      {Variant(StrToBcd(u"-7.5")), -8},
      {Variant::FromDateTime(45351.75), 45352},
      {Variant(UInt64(4000000000)), 4000000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(VarTypeAsText(c.v.VarType())) + " " + std::to_string(c.expected));
    EXPECT_EQ(c.v.AsInt64(), c.expected);
    // AsInteger is checked only when the value fits in 32 bits, because wider values overflow. So
    // the 4000000000 case is tested only through AsInt64.
    if (c.expected >= INT32_MIN && c.expected <= INT32_MAX) {
      EXPECT_EQ(c.v.AsInteger(), c.expected);
    }
  }
  // The most negative Int64 parses exactly from text, even though its magnitude is one above
  // INT64_MAX.
  EXPECT_EQ(Variant(u"-9223372036854775808").AsInt64(), INT64_MIN);
  EXPECT_EQ(Variant(UInt64(UINT64_MAX)).AsUInt64(), UINT64_MAX);
  EXPECT_EQ(Variant(u"18446744073709551615").AsUInt64(), UINT64_MAX);
  // The same digits fit UInt64 but not Int64, so the text succeeds as AsUInt64 and raises overflow
  // as AsInt64.
  EXPECT_THROW(Variant(u"18446744073709551615").AsInt64(), EVariantOverflowError);
}

// Two kinds of error are expected. A cast error means the source cannot be read as the target at
// all; an overflow error means it reads but does not fit. Each message names both types, with wide
// text shown as UnicodeString and narrow text as String.
TEST_F(VariantTest, ConversionErrorsNameBothTypes) {
  using Cast = EVariantTypeCastError;
  using Over = EVariantOverflowError;
  // Null throws for every scalar target tested here rather than giving zero or empty text.
  ExpectError<Cast>([] { Variant::Null().AsInteger(); }, u"Could not convert variant of type (Null) into type (Integer)");
  ExpectError<Cast>([] { Variant::Null().AsString(); },
                    u"Could not convert variant of type (Null) into type (UnicodeString)");
  ExpectError<Cast>([] { Variant::Null().AsDouble(); }, u"Could not convert variant of type (Null) into type (Double)");
  ExpectError<Cast>([] { Variant::Null().AsBoolean(); },
                    u"Could not convert variant of type (Null) into type (Boolean)");
  ExpectError<Cast>([] { Variant::Null().AsDateTime(); }, u"Could not convert variant of type (Null) into type (Date)");
  ExpectError<Cast>([] { Variant::Null().AsBcd(); },
                    u"Could not convert variant of type (Null) into type (FMTBcdVariantType)");
  ExpectError<Cast>([] { Variant(u"abc").AsInteger(); },
                    u"Could not convert variant of type (UnicodeString) into type (Integer)");
  ExpectError<Cast>([] { Variant("1.5").AsDouble(); },  // "." is not the decimal separator here
                    u"Could not convert variant of type (String) into type (Double)");
  ExpectError<Cast>([] { Variant(u"x").AsCurrency(); },
                    u"Could not convert variant of type (UnicodeString) into type (Currency)");
  ExpectError<Cast>([] { Variant(std::vector<Byte>{1}).AsString(); },
                    u"Could not convert variant of type (Array Byte) into type (UnicodeString)");
  ExpectError<Cast>([] { Variant(1).AsBytes(); }, u"Could not convert variant of type (Integer) into type (Array Byte)");
  // 31 February matches the date layout but is not a real day, so the text is refused.
  ExpectError<Cast>([] { Variant(u"31.2.2024").AsDateTime(); },
                    u"Could not convert variant of type (UnicodeString) into type (Date)");
  ExpectError<Over>([] { Variant(3e9).AsInteger(); },
                    u"Overflow while converting variant of type (Double) into type (Integer)");
  // NaN is reported as an overflow, not as a cast error.
  ExpectError<Over>([] { Variant(std::numeric_limits<double>::quiet_NaN()).AsInt64(); },
                    u"Overflow while converting variant of type (Double) into type (Int64)");
  ExpectError<Over>([] { Variant(UInt64(UINT64_MAX)).AsInt64(); },
                    u"Overflow while converting variant of type (UInt64) into type (Int64)");
  ExpectError<Over>([] { Variant(Int64(-1)).AsUInt64(); },
                    u"Overflow while converting variant of type (Int64) into type (UInt64)");
  // Digit text too large for Int64 raises overflow, whereas text beyond double range raises a cast
  // error, as the last case shows.
  ExpectError<Over>([] { Variant(u"99999999999999999999").AsInt64(); },
                    u"Overflow while converting variant of type (UnicodeString) into type (Int64)");
  ExpectError<Over>([] { Variant(Int64(2147483648)).AsInteger(); },
                    u"Overflow while converting variant of type (Int64) into type (Integer)");
  ExpectError<Over>([] { Variant(1e300).AsCurrency(); },
                    u"Overflow while converting variant of type (Double) into type (Currency)");
  ExpectError<Over>([] { Variant(UInt64(UINT64_MAX)).AsCurrency(); },
                    u"Overflow while converting variant of type (UInt64) into type (Currency)");
  ExpectError<Cast>([] { Variant(u"1e999").AsDouble(); },
                    u"Could not convert variant of type (UnicodeString) into type (Double)");
}

// Doubles print with up to 15 significant digits. So 123456789012345 stays plain, and
// 1234567890123456 becomes 1,23456789012346E15 with its last digit rounded. Exponents carry no
// plus sign. Singles use seven digits, so 0.1f prints as 0,1. A date with no time part prints
// without one.
TEST_F(VariantTest, TextOfEachType) {
  // The timestamp is built from the same moment as the date-time case, so both must print the same
  // text.
  TSQLTimeStamp ts = DateTimeToSQLTimeStamp(EncodeDateTime(2024, 6, 9, 14, 5, 7, 0));
  struct {
    Variant v;
    const char16_t* text;
  } cases[] = {
      {Variant(), u""},
      {Variant(-12), u"-12"},
      {Variant(UInt64(UINT64_MAX)), u"18446744073709551615"},
      {Variant(true), u"True"},
      {Variant(false), u"False"},
      {Variant(-1.5), u"-1,5"},
      {Variant(0.1), u"0,1"},
      {Variant(0.1f), u"0,1"},  // seven digits for single
      {Variant(1.0 / 3), u"0,333333333333333"},
      {Variant(1e20), u"1E20"},
      {Variant(123456789012345.0), u"123456789012345"},
      {Variant(1234567890123456.0), u"1,23456789012346E15"},
      {Variant(-1.5e-6), u"-1,5E-6"},
      {Variant(std::numeric_limits<double>::infinity()), u"INF"},
      {Variant(Currency::FromScaled(15000)), u"1,5"},
      {Variant(MinCurrency), u"-922337203685477,5808"},
      {Variant::FromDateTime(EncodeDateTime(2024, 6, 9, 14, 5, 7, 0)), u"9.6.2024 14:05:07"},
      {Variant::FromDateTime(EncodeDate(1850, 1, 2)), u"2.1.1850"},
      {Variant(StrToBcd(u"-12.345")), u"-12,345"},
      {Variant(ts), u"9.6.2024 14:05:07"},
      {Variant("\xE8"), u"\u010D"},  // code page 1250
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.v.AsString(), c.text) << StringToUtf8(VarTypeAsText(c.v.VarType()));
  }
  // VarToStr gives empty text for Null, unlike AsString, which throws for it.
  EXPECT_EQ(VarToStr(Variant::Null()), u"");
  // Converting back to 8-bit text uses the same code page as the last table case.
  EXPECT_EQ(Variant(u"\u010D").AsAnsiString(), "\xE8");
  EXPECT_EQ(Variant("raw\xFF").AsAnsiString(), "raw\xFF");  // 8-bit text stays byte for byte
}

TEST_F(VariantTest, NumbersFromTextAndOtherTypes) {
  EXPECT_EQ(Variant(u"1,5").AsDouble(), 1.5);
  EXPECT_EQ(Variant(u" -2,5E2 ").AsDouble(), -250);
  EXPECT_EQ(Variant(u"False").AsDouble(), 0);
  EXPECT_EQ(Variant(u"1,5e-999").AsDouble(), 0);  // below the smallest double: zero, not an error
  // Mantissa and exponent are combined before the range check: 0,001e310 is 1e307, which fits even
  // though e310 alone would not.
  EXPECT_EQ(Variant(u"0,001e310").AsDouble(), 1e307);
  EXPECT_EQ(Variant(Currency::FromScaled(15000)).AsDouble(), 1.5);
  EXPECT_EQ(Variant(StrToBcd(u"0.1")).AsDouble(), 0.1);
  // Text to currency is exact decimal: 0,1 is 1000 scaled, and a fifth
  // decimal rounds away from zero.
  EXPECT_EQ(Variant(u"0,1").AsCurrency().Scaled(), 1000);
  // -0,00005 is half of one scaled step, and rounding away from zero makes it -1.
  EXPECT_EQ(Variant(u"-0,00005").AsCurrency().Scaled(), -1);
  // 0.03125 is 312.5 scaled; it rounds away from zero to 313, unlike integer conversion's ties to
  // even.
  EXPECT_EQ(Variant(0.03125).AsCurrency().Scaled(), 313);
  EXPECT_EQ(Variant(Int64(7)).AsCurrency().Scaled(), 70000);
  // BcdToStr always writes '.' whatever FormatSettings says. Here -12345 scaled is -1.2345.
  EXPECT_EQ(BcdToStr(Variant(Currency::FromScaled(-12345)).AsBcd()), u"-1.2345");
  EXPECT_EQ(BcdToStr(Variant(u"12,50").AsBcd()), u"12.5");
  EXPECT_EQ(BcdToStr(Variant(UInt64(UINT64_MAX)).AsBcd()), u"18446744073709551615");
  // A double goes to BCD by its shortest decimal form, so 0.1 stays 0.1.
  EXPECT_EQ(BcdToStr(Variant(0.1).AsBcd()), u"0.1");
  // Text to BCD follows the current decimal separator, so "1.5" is refused.
  EXPECT_THROW(Variant(u"1.5").AsBcd(), EVariantTypeCastError);
  EXPECT_TRUE(Variant(u"TRUE").AsBoolean());
  // Any nonzero numeric text counts as true, but words other than true and false, such as "yes",
  // are refused.
  EXPECT_TRUE(Variant(u"2").AsBoolean());
  EXPECT_FALSE(Variant(0.0).AsBoolean());
  EXPECT_THROW(Variant(u"yes").AsBoolean(), EVariantTypeCastError);
  // Text dates may omit the seconds.
  EXPECT_EQ(Variant(u"9.6.2024 14:05").AsDateTime(), EncodeDateTime(2024, 6, 9, 14, 5, 0, 0));
  EXPECT_EQ(Variant(45000).AsDateTime(), 45000);
  std::vector<Byte> bytes{0, 1, 255};
  EXPECT_EQ(Variant(bytes).AsBytes(), bytes);
  // A narrow literal stops at its first zero byte and gives one byte; an AnsiString built with an
  // explicit length keeps all three.
  EXPECT_EQ(Variant("a\0b").AsBytes(), (std::vector<Byte>{'a'}));
  EXPECT_EQ(Variant(AnsiString("a\0b", 3)).AsBytes(), (std::vector<Byte>{'a', 0, 'b'}));
  // The 4 milliseconds are stored in Fractions as 4, and converting back restores the exact
  // date-time.
  TSQLTimeStamp ts = Variant::FromDateTime(EncodeDateTime(2024, 6, 9, 1, 2, 3, 4)).AsSQLTimeStamp();
  EXPECT_EQ(ts.Fractions, 4u);
  EXPECT_EQ(Variant(ts).AsDateTime(), EncodeDateTime(2024, 6, 9, 1, 2, 3, 4));
}

// Each narrow type checks its range. 255 fits Byte and 256 does not, -1 fails for LongWord, and
// 128 fails for ShortInt. 1e300 fits Double but not Single. Any value converts to varNull, but
// Null itself converts to no number.
TEST_F(VariantTest, VarAsTypeChecksTheNarrowRanges) {
  EXPECT_EQ(VarAsType(Variant(255), varByte).VarType(), varByte);
  EXPECT_EQ(VarAsType(Variant(-32768), varSmallint).AsInteger(), -32768);
  EXPECT_EQ(VarAsType(Variant(u"12"), varWord).AsInteger(), 12);
  // Conversion to either text type formats with the current ',' separator.
  EXPECT_EQ(VarAsType(Variant(1.5), varUString).AsString(), u"1,5");
  EXPECT_EQ(VarAsType(Variant(1.5), varString).AsAnsiString(), "1,5");
  EXPECT_EQ(VarAsType(Variant(1), varBoolean).AsBoolean(), true);
  EXPECT_EQ(VarAsType(Variant(u"x"), varNull).VarType(), varNull);
  EXPECT_EQ(VarAsType(Variant::Null(), varNull).VarType(), varNull);
  EXPECT_EQ(VarAsType(Variant(1e300), varDouble).AsDouble(), 1e300);
  ExpectError<EVariantOverflowError>([] { VarAsType(Variant(256), varByte); },
                                     u"Overflow while converting variant of type (Integer) into type (Byte)");
  ExpectError<EVariantOverflowError>([] { VarAsType(Variant(-1), varLongWord); },
                                     u"Overflow while converting variant of type (Integer) into type (LongWord)");
  ExpectError<EVariantOverflowError>([] { VarAsType(Variant(128), varShortInt); },
                                     u"Overflow while converting variant of type (Integer) into type (ShortInt)");
  ExpectError<EVariantOverflowError>([] { VarAsType(Variant(1e300), varSingle); },
                                     u"Overflow while converting variant of type (Double) into type (Single)");
  ExpectError<EVariantTypeCastError>([] { VarAsType(Variant::Null(), varInteger); },
                                     u"Could not convert variant of type (Null) into type (Integer)");
  ExpectError<EVariantTypeCastError>([] { VarAsType(Variant(1), varDispatch); },
                                     u"Could not convert variant of type (Integer) into type (Dispatch)");
}

// Int64 and UInt64 compare by true value, so -1 is less than unsigned 0. Currency and BCD compare
// with doubles by value, so BCD 0.1 equals 0.1. Text is converted with the current separators
// before comparing with a number. Null equals only Null. Empty behaves as 0 or empty text. Byte
// arrays compare byte by byte, with a shorter prefix ranking lower.
TEST_F(VariantTest, CompareValues) {
  TDateTime day = EncodeDate(2024, 6, 9);
  struct {
    Variant a, b;
    TVariantRelationship expected;
  } cases[] = {
      {Variant(1), Variant(2), vrLessThan},
      {Variant(Int64(INT64_MAX)), Variant(UInt64(UINT64_MAX)), vrLessThan},
      {Variant(Int64(-1)), Variant(UInt64(0)), vrLessThan},
      {Variant(Currency::FromScaled(15000)), Variant(1.5), vrEqual},
      {Variant(Currency::FromScaled(15000)), Variant(1), vrGreaterThan},
      {Variant(Currency::FromScaled(-1)), Variant(Byte(0)), vrLessThan},
      {Variant(StrToBcd(u"1.50")), Variant(1.5), vrEqual},
      {Variant(StrToBcd(u"0.1")), Variant(0.1), vrEqual},
      {Variant(StrToBcd(u"10")), Variant(9), vrGreaterThan},
      {Variant(false), Variant(true), vrLessThan},
      {Variant(u"a"), Variant("b"), vrLessThan},
      {Variant(u"abc"), Variant(u"abc"), vrEqual},
      {Variant(u"10"), Variant(9), vrGreaterThan},
      {Variant(u"1,5"), Variant(1.5), vrEqual},
      {Variant::FromDateTime(day), Variant(u"9.6.2024"), vrEqual},
      {Variant::FromDateTime(day), Variant(DateTimeToSQLTimeStamp(day + 0.5)), vrLessThan},
      {Variant::Null(), Variant::Null(), vrEqual},
      {Variant::Null(), Variant(1), vrNotEqual},
      {Variant(), Variant::Null(), vrNotEqual},
      {Variant(), Variant(), vrEqual},
      {Variant(), Variant(0), vrEqual},
      {Variant(), Variant(u""), vrEqual},
      {Variant(), Variant(-1), vrGreaterThan},
      {Variant(std::vector<Byte>{1, 2}), Variant(std::vector<Byte>{1, 2, 0}), vrLessThan},
      {Variant(std::vector<Byte>{2}), Variant(std::vector<Byte>{1, 9}), vrGreaterThan},
      {Variant(std::vector<Byte>{1}), Variant(1), vrNotEqual},
      {Variant(std::numeric_limits<double>::quiet_NaN()), Variant(1.0), vrNotEqual},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(testing::Message() << "case " << i);
    EXPECT_EQ(VarCompareValue(cases[i].a, cases[i].b), cases[i].expected);
    // Each case is rerun with its operands swapped. Less and greater trade places, while equal and
    // not-equal stay as they are, so the comparison must be symmetric in this sense.
    TVariantRelationship mirrored = cases[i].expected == vrLessThan      ? vrGreaterThan
                                    : cases[i].expected == vrGreaterThan ? vrLessThan
                                                                         : cases[i].expected;
    EXPECT_EQ(VarCompareValue(cases[i].b, cases[i].a), mirrored);
  }
  // Text that is not a number, compared with an integer, throws instead of being ordered.
  EXPECT_THROW(VarCompareValue(Variant(u"abc"), Variant(1)), EVariantTypeCastError);

  EXPECT_TRUE(VarSameValue(Variant(1), Variant(1.0)));
  EXPECT_TRUE(VarSameValue(Variant(u"1"), Variant(1)));
  EXPECT_TRUE(VarSameValue(Variant::Null(), Variant::Null()));
  EXPECT_FALSE(VarSameValue(Variant(), Variant::Null()));
  // VarSameValue rejects Empty against 0 in both orders, although VarCompareValue reports them
  // equal.
  EXPECT_FALSE(VarSameValue(Variant(), Variant(0)));
  EXPECT_FALSE(VarSameValue(Variant(0), Variant()));
  EXPECT_FALSE(VarSameValue(Variant(u"a"), Variant(u"b")));
}

TEST_F(VariantTest, ValueSemantics) {
  Variant a(u"text");
  Variant b = a;
  // Reassigning the copy must leave the original unchanged.
  b = Variant(u"other");
  EXPECT_EQ(a.AsString(), u"text");
  Variant c = std::move(b);
  EXPECT_EQ(c.AsString(), u"other");
  a.Clear();
  EXPECT_TRUE(a.IsEmpty());
  std::vector<Variant> many(3, Variant(std::vector<Byte>{1, 2, 3}));
  // Overwriting one element must leave the byte arrays of the other copies intact.
  many[0] = Variant::Null();
  EXPECT_EQ(many[1].ByteArray()->size(), 3u);
  // The accessor returns a null pointer for non-array variants instead of throwing.
  EXPECT_EQ(Variant(1).ByteArray(), nullptr);
}

// Setting in place gives what a fresh value of the type gives, whatever the
// variant held before; a text rewritten in place keeps its storage.
TEST_F(VariantTest, InPlaceSettersMatchFreshValues) {
  // The starting values cover kinds that may share storage with the target kind, including long
  // text and OLE text.
  const std::vector<Variant> before = {Variant(), Variant::Null(), Variant(u"a text longer than short"),
                                       Variant::FromOleStr(u"ole"), Variant(7), Variant(2.5), Variant(true)};
  for (const Variant& start : before) {
    SCOPED_TRACE(StringToUtf8(VarTypeAsText(start.VarType())));
    // Resetting to the start value before each setter makes every setter begin from the same
    // state.
    Variant v = start;
    v.SetDouble(-1.25);
    EXPECT_EQ(v.VarType(), varDouble);
    EXPECT_EQ(v.AsDouble(), -1.25);
    v = start;
    v.SetDateTime(45000.5);
    EXPECT_EQ(v.VarType(), varDate);
    EXPECT_EQ(v.AsDateTime(), 45000.5);
    v = start;
    v.SetBoolean(true);
    EXPECT_EQ(v.VarType(), varBoolean);
    // Comparing through AsInt64 against a fresh true checks that the setter stores booleans the
    // way the constructor does.
    EXPECT_EQ(v.AsInt64(), Variant(true).AsInt64());
    v = start;
    // TextToWrite hands back writable text storage and switches the variant to UnicodeString
    // first.
    v.TextToWrite() = u"new";
    EXPECT_EQ(v.VarType(), varUString);
    EXPECT_EQ(*v.StringValue(), u"new");
  }
  Variant text(String(40, u'x'));
  const char16_t* storage = text.StringValue()->data();
  text.TextToWrite().assign(u"short");
  // The test requires that rewriting text in place keep the same buffer.
  EXPECT_EQ(text.StringValue()->data(), storage);
  EXPECT_EQ(text.AsString(), u"short");
}

// A copy over any value gives the source's type and value, the kinds that
// share a storage (an OLE text and a text, a date and a double, a boolean
// and an integer, null and empty) included; a text over a text keeps the
// storage it had.
TEST_F(VariantTest, CopyOverAnyValueGivesTheSource) {
  const std::vector<Variant> values = {Variant(), Variant::Null(), Variant(u"a text longer than short"),
                                       Variant::FromOleStr(u"ole"), Variant(7), Variant(true), Variant(2.5),
                                       Variant::FromDateTime(45000.5), Variant("ansi")};
  for (const Variant& from : values) {
    for (const Variant& over : values) {
      SCOPED_TRACE(StringToUtf8(VarTypeAsText(from.VarType()) + u" over " + VarTypeAsText(over.VarType())));
      // The copy first takes the kind of over, so every pairing of old and new kinds is exercised.
      Variant target = over;
      target = from;
      EXPECT_EQ(target.VarType(), from.VarType());
      // The values are compared through VarToStr because it accepts every kind here, Null
      // included.
      EXPECT_EQ(VarToStr(target), VarToStr(from));
    }
  }
  Variant text(String(40, u'x'));
  const char16_t* storage = text.StringValue()->data();
  const Variant shorter(u"short");
  text = shorter;
  EXPECT_EQ(text.StringValue()->data(), storage);
  EXPECT_EQ(text.AsString(), u"short");
  // Assigning the variant to itself through a reference must keep its value.
  const Variant& self = text;
  text = self;
  EXPECT_EQ(text.AsString(), u"short");
}

TEST_F(VariantTest, SharedObjectsAreCountedThroughCopies) {
  int destroyed = 0;
  // A new object starts with a count of 1, which belongs to the test.
  auto* obj = new Counted(&destroyed);  // our reference: 1
  {
    Variant v;
    // Storing the object in the variant adds a reference, making the count 2.
    obj->ToVariant(v);
    EXPECT_EQ(v.VarType(), varSharedObject);
    EXPECT_EQ(obj->RefCount(), 2);
    Variant copy = v;
    EXPECT_EQ(obj->RefCount(), 3);
    std::vector<Variant> list{copy, copy};
    // The count is 5: the test's reference, v, copy and the two vector elements.
    EXPECT_EQ(obj->RefCount(), 5);
    list.clear();
    copy = Variant(1);
    // Clearing the list drops two references and overwriting copy drops one, which leaves 2.
    EXPECT_EQ(obj->RefCount(), 2);
    EXPECT_EQ(TSharedObject::FromVariant(v), obj);  // no reference added
    EXPECT_EQ(obj->RefCount(), 2);
    // A move transfers the reference, so the count does not change.
    Variant moved = std::move(v);
    EXPECT_EQ(obj->RefCount(), 2);
    // The temporary from FromSharedObject adds a reference and gives it back by the end of the
    // statement, leaving 2.
    EXPECT_EQ(VarCompareValue(moved, Variant::FromSharedObject(obj)), vrEqual);
    EXPECT_EQ(obj->RefCount(), 2);
  }
  // Leaving the scope destroys moved, the last variant holding the object.
  EXPECT_EQ(obj->RefCount(), 1);
  {
    Variant last = Variant::FromSharedObject(obj);
    // After this release only last keeps the object alive; it is destroyed when last goes out of
    // scope.
    obj->Release();  // the variant now holds the only reference
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);

  // Null and Empty give a null pointer, while an Integer variant fails an assertion.
  EXPECT_EQ(TSharedObject::FromVariant(Variant::Null()), nullptr);
  EXPECT_EQ(TSharedObject::FromVariant(Variant()), nullptr);
  ExpectError<EAssertionFailed>([] { TSharedObject::FromVariant(Variant(1)); }, u"Assertion failure");
  // A null pointer produces a Null variant, not a shared-object variant.
  EXPECT_TRUE(Variant::FromSharedObject(nullptr).IsNull());
  ExpectError<EVariantTypeCastError>([] { Variant(1).AsSharedObject(); },
                                     u"Could not convert variant of type (Integer) into type (SharedObject)");
}

// ArrayOf reports varArray combined with varVariant. Copies share the items, so clearing the
// original leaves the copy's elements readable.
TEST_F(VariantTest, ArrayOfSharesItsItemsBetweenCopies) {
  Variant keys = Variant::ArrayOf({Variant(7), Variant(u"x"), Variant::Null()});
  EXPECT_EQ(keys.VarType(), varArray | varVariant);
  EXPECT_EQ(VarTypeAsText(keys.VarType()), u"Array Variant");
  Variant copy = keys;
  keys = Variant();
  // ASSERT stops the test here, so the dereferences below never run on a null pointer.
  ASSERT_NE(copy.ArrayItems(), nullptr);
  ASSERT_EQ(copy.ArrayItems()->size(), 3u);
  EXPECT_EQ((*copy.ArrayItems())[1].AsString(), u"x");
  EXPECT_TRUE((*copy.ArrayItems())[2].IsNull());
  EXPECT_EQ(Variant(7).ArrayItems(), nullptr);
  // An array does not convert to a scalar and throws a cast error.
  EXPECT_THROW(copy.AsInteger(), EVariantTypeCastError);
}
