// The one rule for what 8-bit text without a mark is, over a text read
// whole and read in pieces cut anywhere, and the one list of encoding
// names.
#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextEncoding.h"

namespace {

const char* KindName(TEightBitKind kind) {
  switch (kind) {
    case TEightBitKind::Ascii: return "ascii";
    case TEightBitKind::Utf8: return "utf-8";
    case TEightBitKind::CodePage: return "code page";
  }
  return "?";
}

}  // namespace

TEST(EightBitText, OneAnswerWhereverThePiecesAreCut) {
  const std::string megabyte(size_t{1} << 20, 'a');
  const struct {
    const char* Name;
    std::string Text;
    TEightBitKind Kind;
  } cases[] = {
      {"empty", "", TEightBitKind::Ascii},
      {"ascii", "ID;NAME\r\n1;x\r\n", TEightBitKind::Ascii},
      {"two-byte letters", "\xC5\xBD" "aba \xC4\x8D", TEightBitKind::Utf8},
      {"three and four bytes", "\xE2\x82\xAC \xF0\x9F\x98\x80", TEightBitKind::Utf8},
      {"highest character", "\xF4\x8F\xBF\xBF", TEightBitKind::Utf8},
      {"utf-8 after the first megabyte", megabyte + "\xC5\xBD" "aba", TEightBitKind::Utf8},
      {"code page after utf-8 and a megabyte", "\xC5\xBD" + megabyte + "\x8E" "aba", TEightBitKind::CodePage},
      {"code page", "\x8E" "aba", TEightBitKind::CodePage},
      {"character cut by the end", "ab\xC5", TEightBitKind::CodePage},
      {"four bytes cut by the end", "ab\xF0\x9F\x98", TEightBitKind::CodePage},
      {"lone continuation byte", "a\x80", TEightBitKind::CodePage},
      {"overlong slash", "\xC0\xAF", TEightBitKind::CodePage},
      {"overlong three bytes", "\xE0\x80\xAF", TEightBitKind::CodePage},
      {"surrogate", "\xED\xA0\x80", TEightBitKind::CodePage},
      {"beyond the last character", "\xF4\x90\x80\x80", TEightBitKind::CodePage},
      {"lead byte F5", "\xF5\x80\x80\x80", TEightBitKind::CodePage},
      {"lead then ascii", "\xC5" "a", TEightBitKind::CodePage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_STREQ(KindName(EightBitKind(c.Text)), KindName(c.Kind));
    // Cut into two pieces at each point of the text's end (the long texts
    // at their last bytes only), and into pieces of one byte.
    const size_t from = c.Text.size() > 16 ? c.Text.size() - 16 : 0;
    for (size_t cut = from; cut <= c.Text.size(); ++cut) {
      TEightBitSniffer sniffer;
      sniffer.Read(std::string_view(c.Text).substr(0, cut));
      sniffer.Read(std::string_view(c.Text).substr(cut));
      EXPECT_STREQ(KindName(sniffer.Kind()), KindName(c.Kind)) << "cut at " << cut;
    }
    if (c.Text.size() < 64) {
      TEightBitSniffer sniffer;
      for (char byte : c.Text) sniffer.Read(std::string_view(&byte, 1));
      EXPECT_STREQ(KindName(sniffer.Kind()), KindName(c.Kind)) << "byte by byte";
    }
  }
}

// A text in a code page with characters of UTF-8 beyond ASCII, before its
// first byte UTF-8 does not allow or after it, at least as many as its
// other bytes beyond ASCII, tells where that byte is, wherever the pieces
// are cut. A text wholly in a code page whose letters form a character of
// UTF-8 here and there by chance is none. The longer texts pass the
// sixteen-byte steps of the search for a character after such a byte.
TEST(EightBitText, WhereAUtf8TextStopsBeingUtf8) {
  // DOS 866: "раз" is E0 A0 A7, a character of UTF-8, four times.
  const std::string cp866 =
      "\xE0\xA0\xA7 \xA8 \xA4\xA2\xA0, \xE0\xA0\xA7\xA3\xAE\xA2\xAE\xE0 \xAE \xA3\xAB\xA0\xA2\xAD\xAE\xAC: "
      "\xE0\xA0\xA7\xAD\xEB\xA5 \xE0\xA0\xA7\xA4\xA5\xAB\xEB.";
  // Shift-JIS (932), six characters of UTF-8 by chance.
  const std::string cp932 =
      "\x93\xFA\x96{\x8C\xEA\x82\xCC\x83" "e\x83L\x83X\x83g\x82\xC5\x82\xB7\x81" "B\x83J\x83^\x83J\x83i\x82\xC6\x82\xD0\x82"
      "\xE7\x82\xAA\x82\xC8\x81" "A\x8A\xBF\x8E\x9A\x81" "B";
  const std::string utf8 = "\xC5\xBDi\xC4\x8D" "a, Ana, \xC4\x8C" "aj, \xC4\x87" "evapi, d\xC5\xBE" "em, \xC5\xA1uma, \xC5\xBE" "aba ";
  const struct {
    const char* Name;
    std::string Text;
    long Offset;  // -1: no such text
  } cases[] = {
      {"wholly DOS 866", cp866, -1},
      {"wholly Shift-JIS", cp932, -1},
      {"DOS 866 after ascii", std::string(40, 'a') + cp866, -1},
      {"a Windows 1250 letter in long utf-8", utf8 + "\x9E" + utf8, static_cast<long>(utf8.size())},
      {"utf-8 after a code page letter and ascii", "\x8E" + std::string(40, 'a') + utf8, 0},
      {"a code page word among utf-8", utf8 + "\xE8\xE8\x9A\xE8" + utf8, static_cast<long>(utf8.size())},
      {"stray byte after utf-8", "\xC5\xBD" "aba\n\xFF", 6},
      {"code page letter after utf-8", "a\xC4\x8D\nb\x8E" "c", 5},
      {"lead byte cut by the end", "\xC4\x8D" "ab\xE2\x82", 4},
      {"bad follower", "\xC4\x8D\xC4" "a", 2},
      {"code page from the start, utf-8 after", "\x8E" "aba \xC4\x8D", 0},
      {"code page line between ascii and utf-8", "ab\n\xE8" "a\n\xC5\xBD" "a", 3},
      {"utf-8 after two code page bytes", "a\xE8\xE8\xC4\x8D\xC4\x8D", 1},
      {"a lead byte that begins no character after code page", "\xE8\xC4\xC4\x8D\xC4\x8D", 0},
      {"more code page bytes than utf-8", "a\xE8\xE8\xE8\xC4\x8D\xC4\x8D", -1},
      {"wholly code page", "\x8E" "aba \xE8\x9A", -1},
      {"ascii then code page", "abc\xFF", -1},
      {"wholly utf-8", "\xC4\x8D", -1},
      {"ascii", "abc", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    for (size_t cut = 0; cut <= c.Text.size(); ++cut) {
      TEightBitSniffer sniffer(true);
      sniffer.Read(std::string_view(c.Text).substr(0, cut));
      sniffer.Read(std::string_view(c.Text).substr(cut));
      UInt64 offset = 0;
      const bool found = sniffer.Utf8UpTo(offset);
      EXPECT_EQ(found ? static_cast<long>(offset) : -1L, c.Offset) << "cut at " << cut;
    }
    TEightBitSniffer byBytes(true);
    for (char byte : c.Text) byBytes.Read(std::string_view(&byte, 1));
    UInt64 offset = 0;
    EXPECT_EQ(byBytes.Utf8UpTo(offset) ? static_cast<long>(offset) : -1L, c.Offset) << "byte by byte";
    TMemoryStream stream;
    stream.WriteBuffer(c.Text.data(), static_cast<Int64>(c.Text.size()));
    stream.SetPosition(0);
    TByteReader reader(stream, 3);
    Int64 upTo = 0;
    ReadEightBitKind(reader, &upTo);
    EXPECT_EQ(upTo, c.Offset);
  }
}

TEST(EightBitText, EncodingNamesGiveTheirCodePage) {
  const struct {
    const char* Name;
    int Page;
  } cases[] = {
      {"UTF-8", CP_UTF8},       {"utf8", CP_UTF8},          {" utf-8 ", CP_UTF8},   {"windows-1250", 1250},
      {"Windows-1252", 1252},   {"cp1251", 1251},           {"CP1257", 1257},       {"ISO-8859-1", 28591},
      {"iso-8859-2", 28592},    {"latin1", 28591},          {"LATIN2", 28592},      {"US-ASCII", 20127},
      {"ascii", 20127},         {"IBM850", 850},            {"ibm-852", 852},       {"cp437", 437},
      // EBCDIC: markup written in ASCII would not read in it.
      {"IBM037", 0},            {"IBM500", 0},              {"cp500", 0},
      // Nothing this system reads, or no name at all.
      {"windows-99999", 0},     {"windows-", 0},            {"windows-12a0", 0},    {"koi8-r-x", 0},
      {"", 0},                  {"utf-16", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(CodePageOfEncodingName(std::string_view(c.Name)), c.Page);
    EXPECT_EQ(CodePageOfEncodingName(StringView(Utf8ToString(c.Name))), c.Page);
  }
  // A name holding other than ASCII is none.
  EXPECT_EQ(CodePageOfEncodingName(std::string_view("windows-1250\xC5\xBD")), 0);
}
