// Base64 of the utility facade: vectors, every byte value against Python's
// base64, and malformed text refused whole.
#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/TextConvert.h"
#include "runtime/ksConvert.h"
#include "tests/support/run_program.h"

namespace convert_test {

namespace {

// Turns a String into UTF-8 so it compares against char literals and prints readably on failure.
std::string U8(StringView s) { return StringToUtf8(s); }

TEST(KsConvert, Base64Vectors) {
  const std::pair<const char16_t*, const char*> vectors[] = {
      {u"", ""},         {u"f", "Zg=="},         {u"fo", "Zm8="},         {u"foo", "Zm9v"},
      {u"foob", "Zm9vYg=="}, {u"fooba", "Zm9vYmE="}, {u"foobar", "Zm9vYmFy"}, {u"abc", "YWJj"},
  };
  for (const auto& [plain, coded] : vectors) {
    EXPECT_EQ(U8(TksConvert::Encode(StringView(plain))), coded);
    // The empty pair is only encoded, because an empty result is also what malformed text decodes
    // to.
    if (*plain) {
      EXPECT_EQ(TksConvert::Decode(Utf8ToString(coded)), String(plain)) << coded;
    }
  }
  // Encoding text takes one byte per character, so a character above 0xFF throws EConvertError.
  EXPECT_THROW(TksConvert::Encode(StringView(u"\u0100")), EConvertError);
}

TEST(KsConvert, Base64OfEveryByteMatchesPython) {
  std::vector<Byte> all(256);
  for (int k = 0; k < 256; ++k) all[static_cast<size_t>(k)] = static_cast<Byte>(k);
  const String coded = TksConvert::Encode(std::span<const Byte>(all));
  const RawByteString back = TksConvert::DecodeBytes(coded);
  ASSERT_EQ(back.size(), 256u);
  for (int k = 0; k < 256; ++k) EXPECT_EQ(static_cast<Byte>(back[static_cast<size_t>(k)]), k);
  // The reference encoding comes from running the system's python3, and the test fails rather than
  // skips when it cannot run.
  const ProgramResult python = RunProgram(
      {"/usr/bin/python3", "-c", "import base64,sys; sys.stdout.write(base64.b64encode(bytes(range(256))).decode())"});
  ASSERT_TRUE(python.Ok()) << python.Output;
  EXPECT_EQ(U8(coded), python.Output);
  // Every length of prefix, so each padding case meets every byte.
  for (size_t n = 0; n <= 256; n += 1) {
    const std::span<const Byte> part(all.data(), n);
    EXPECT_EQ(TksConvert::DecodeBytes(TksConvert::Encode(part)), RawByteString(all.begin(), all.begin() + n));
  }
}

TEST(KsConvert, MalformedBase64GivesNothing) {
  // Each one is refused whole: a length that is not a multiple of four, too much padding, padding
  // at the start or middle, a space, a newline, a '-' outside the alphabet, and data after
  // padding.
  for (const char16_t* bad : {u"YWJ", u"YWJjZ", u"Y===", u"=WJj", u"YW=j", u"YW Jj", u"YWJj\n", u"YWJ-", u"Zg==Zg=="}) {
    EXPECT_TRUE(TksConvert::Decode(bad).empty()) << U8(bad);
  }
}

TEST(KsConvert, BooleansAndNumbers) {
  EXPECT_EQ(U8(TksConvert::ToStr(true)), "T");
  EXPECT_EQ(U8(TksConvert::ToStrNum(false)), "0");
  // ToBool accepts "true" and "1" but not "yes", and ToNum returns its default when the text is
  // not a number.
  EXPECT_TRUE(TksConvert::ToBool(u"true"));
  EXPECT_TRUE(TksConvert::ToBool(u"1"));
  EXPECT_FALSE(TksConvert::ToBool(u"yes"));
  EXPECT_EQ(TksConvert::ToNum(u"x1", -1), -1);
  EXPECT_EQ(TksConvert::ToNum(u"12", -1), 12);
}

TEST(KsConvert, NumbersAndDatesWithTheirOwnSettings) {
  TksConvert convert;
  TFormatSettings settings = TFormatSettings::Slovene();
  convert.SetFormatSettings(settings);
  EXPECT_EQ(U8(convert.FormatNum(u"#,##0.00", 1234.5)), "1.234,50");
  // The first argument is the thousand separator and the second the decimal one. A 0 keeps the
  // current value, so here only the decimal becomes '.'.
  convert.ChangeNumSeparators(u'\0', u'.');  // character 0 keeps the thousand separator
  EXPECT_EQ(convert.FormatSettings().ThousandSeparator, u'.');
  convert.ChangeNumSeparators(u' ', u'\0');
  // The thousand separator is now ' ' and the decimal stays '.', so 1234.5 formats as 1 234.50.
  EXPECT_EQ(U8(convert.FormatNum(u"#,##0.00", 1234.5)), "1 234.50");
  // The static form takes both separators per call, and 98765.43 with one decimal place rounds to
  // 98'765.4.
  EXPECT_EQ(U8(TksConvert::FormatNum(u"#,##0.0", u'\'', u'.', 98765.43)), "98'765.4");
  convert.ChangeDateSeparator(u'\0');
  EXPECT_EQ(convert.FormatSettings().DateSeparator, u'.');
  convert.ChangeDateSeparator(u'/');
  EXPECT_EQ(convert.FormatSettings().DateSeparator, u'/');

  double d = 0;
  // The arguments are the thousand separator, the decimal separator and the text. With '.' as the
  // decimal, a comma is refused.
  EXPECT_TRUE(TksConvert::TextToFloat(u'\0', u'.', u"12.25", d));
  EXPECT_EQ(d, 12.25);
  EXPECT_FALSE(TksConvert::TextToFloat(u'\0', u'.', u"12,25", d));
  Currency c;
  // Any character can serve as the decimal separator: '#' here reads like the Slovene comma.
  EXPECT_TRUE(TksConvert::TextToFloat(u'\0', u'#', u"0#0001", c));
  EXPECT_EQ(c, StrToCurr(u"0,0001", TFormatSettings::Slovene()));

  EXPECT_EQ(U8(convert.ToStr(2.5)), "2.5");
  EXPECT_EQ(U8(convert.ToStr(42)), "42");
  // Integers beyond a double's 15 digits stay exact.
  EXPECT_EQ(U8(convert.ToStr(Int64{9007199254740993})), "9007199254740993");
  EXPECT_EQ(TksConvert::ToInt(u"12", 7), 12);
  // Text that is not a whole number gives the default.
  EXPECT_EQ(TksConvert::ToInt(u"1x2", 7), 7);
  EXPECT_EQ(U8(convert.LongMonthName(EncodeDate(2024, 3, 9))), "marec");
}

}  // namespace

}  // namespace convert_test
