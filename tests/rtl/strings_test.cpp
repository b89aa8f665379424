#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "tests/support/fixed_formats.h"

TEST(Strings, Utf8RoundTripsOutsideTheBasicPlane) {
  String s = u"a\u010D\U0001F600z";
  EXPECT_EQ(StringToUtf8(s), "a\xC4\x8D\xF0\x9F\x98\x80z");
  EXPECT_EQ(Utf8ToString(StringToUtf8(s)), s);
  // Truncated, overlong and surrogate forms become U+FFFD.
  EXPECT_EQ(Utf8ToString("\xF0\x9F"), u"\uFFFD\uFFFD");
  EXPECT_EQ(Utf8ToString("\xC0\xAF"), u"\uFFFD\uFFFD");
  EXPECT_EQ(Utf8ToString("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
  // An unpaired surrogate is written as U+FFFD, at the end of the text too;
  // every length of each form comes out whole.
  const String lone = String(u"x") + char16_t(0xDC00) + u"y" + char16_t(0xD800);
  EXPECT_EQ(StringToUtf8(lone), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
  EXPECT_EQ(StringToUtf8(u"\u07FF\u0800\uFFFF"), "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF");
  EXPECT_EQ(Utf8ToString("\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF"), u"\u07FF\u0800\uFFFF\U0010FFFF");
}

TEST(Strings, CodePagesOfTheSloveneDesktop) {
  // c with caron is 0xE8 in 1250 and 0x9F in 852.
  EXPECT_EQ(StringToCodePage(u"\u010D", 1250), "\xE8");
  EXPECT_EQ(StringToCodePage(u"\u010D", 852), "\x9F");
  EXPECT_EQ(CodePageToString("\xE8", 1250), u"\u010D");
  EXPECT_EQ(CodePageToString("\x9F", 852), u"\u010D");
  // A character the code page lacks becomes '?'.
  EXPECT_EQ(StringToCodePage(u"\u4E2D", 1250), "?");
  // Where the first character the code page lacks is; an emoji is one
  // character of two units, and a '?' of the text itself is held.
  EXPECT_EQ(FirstCharNotInCodePage(u"?\u010Ce\u0161tina", 1250), String::npos);
  EXPECT_EQ(FirstCharNotInCodePage(u"Caf\u00E9 \u010Ce\u0161tina", 1252), 5u);
  EXPECT_EQ(FirstCharNotInCodePage(u"ab\U0001F600", 1250), 2u);
  EXPECT_EQ(FirstCharNotInCodePage(u"\u4E2D\u6587", 65001), String::npos);
  EXPECT_THROW(CodePageToString("a", 99999), EEncodingError);
}

TEST(Strings, FormatLikeThePlatform) {
  EXPECT_EQ(Format(u"Field %s not found", {String(u"ID")}), u"Field ID not found");
  EXPECT_EQ(Format(u"%d|%5d|%-4s|%.3d|%%", {Int64(-12), Int64(7), String(u"ab"), Int64(5)}), u"-12|    7|ab  |005|%");
  EXPECT_EQ(Format(u"%1:s %0:s", {String(u"a"), String(u"b")}), u"b a");
  {
    FixedFormats formats;
    FormatSettings.DecimalSeparator = u',';
    EXPECT_EQ(Format(u"%.2f", {1.005e3}), u"1005,00");
  }
  EXPECT_THROW(Format(u"%d", {String(u"x")}), EConvertError);
  EXPECT_THROW(Format(u"%s %s", {String(u"x")}), EConvertError);
}

// The conversions write in pieces: characters of every length round-trip
// wherever they fall against a piece's edge or a step of the ASCII run.
TEST(Strings, Utf8ConversionsKeepCharactersAtPieceEdges) {
  const String wide[] = {u"\u010D", u"\u20AC", u"\U0001F600"};
  for (size_t at : {0u, 1u, 5u, 8u, 9u, 15u, 16u, 17u, 2046u, 2047u, 2048u, 4093u, 4094u, 4095u, 4096u, 8191u}) {
    for (const String& c : wide) {
      String s(at, u'a');
      s += c;
      s += String(3000, u'b');
      s += c;
      const std::string bytes = StringToUtf8(s);
      const size_t width = c.size() == 2 ? 4 : c[0] < 0x800 ? 2 : 3;
      EXPECT_EQ(bytes.size(), at + 3000 + 2 * width) << at;
      EXPECT_EQ(Utf8ToString(bytes), s) << at;
    }
  }
}

TEST(Strings, AsciiWidensAndPacksUpToTheFirstOtherUnit) {
  // Lengths around the sixteen-unit steps, the other unit early, late and
  // missing.
  for (size_t length : {0u, 1u, 15u, 16u, 17u, 33u, 40u}) {
    for (size_t other = 0; other <= length; other += (length > 8 ? 7 : 1)) {
      SCOPED_TRACE(testing::Message() << length << " other at " << other);
      std::string bytes;
      for (size_t i = 0; i < length; ++i) bytes += static_cast<char>('!' + i % 90);
      if (other < length) bytes[other] = static_cast<char>(0xE8);
      String units(length, u'#');
      EXPECT_EQ(AsciiToUnits(bytes, units.data()), std::min(other, length));
      for (size_t i = 0; i < std::min(other, length); ++i) EXPECT_EQ(units[i], static_cast<char16_t>(bytes[i]));
      // And back: the same count of bytes.
      String wide(bytes.begin(), bytes.end());
      if (other < length) wide[other] = u'\u010D';
      std::string packed(length, '#');
      EXPECT_EQ(AsciiToBytes(wide, packed.data()), std::min(other, length));
      EXPECT_EQ(packed.substr(0, std::min(other, length)), bytes.substr(0, std::min(other, length)));
    }
  }
}
