// A package part in UTF-16 or in a code page reaches the readers as UTF-8,
// however its bytes come in pieces: a character cut between two pieces
// (a pair of UTF-16 units, a two-byte character of a code page) reads as
// the whole part read at once.
#include <gtest/gtest.h>

#include <algorithm>

#include "import/readers/PartCharset.h"
#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Strings.h"

namespace part_charset_test {

namespace {

// The part's bytes through the adapter, its source giving at most `piece`
// bytes a call and the reader asking for `asked` at a time.
std::string ThroughAdapter(const std::string& bytes, size_t piece, size_t asked = 4096) {
  size_t at = 0;
  TPartSource source = [&](char* buffer, size_t count) {
    const size_t n = std::min({count, piece, bytes.size() - at});
    std::copy_n(bytes.data() + at, n, buffer);
    at += n;
    return n;
  };
  TPartSource utf8 = Utf8PartSource(source, "part.xml");
  std::string out(asked, '\0'), all;
  while (const size_t got = utf8(out.data(), asked)) all.append(out.data(), got);
  return all;
}

std::string Utf16(const String& text, bool littleEndian, bool mark) {
  std::string bytes = mark ? (littleEndian ? "\xFF\xFE" : "\xFE\xFF") : "";
  for (const char16_t c : text) {
    const char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
    bytes += littleEndian ? std::string{low, high} : std::string{high, low};
  }
  return bytes;
}

}  // namespace

TEST(PartCharset, PiecesReadAsTheWholePart) {
  // Each longer than the head read to tell the set, so that pieces cut
  // their characters.
  String letters;
  for (int i = 0; i < 40; ++i) letters += u"\u017Diga \u010Ceba\u0161ek \U0001F600 \u65E5\u672C &amp; <b>x</b>";
  const String document = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><t>" + letters + u"</t>";
  const std::string utf8 = StringToUtf8(document);
  String japanese = u"<?xml version='1.0' encoding='cp932'?>";
  std::string sjis = "<?xml version='1.0' encoding='cp932'?>";
  for (int i = 0; i < 100; ++i) {
    japanese += u"<t>\u65E5\u672C\u8A9E\u30C6\u30B9\u30C8</t><t>\u8868</t>";
    sjis += "<t>\x93\xFA\x96\x7B\x8C\xEA\x83\x65\x83\x58\x83\x67</t><t>\x95\x5C</t>";
  }
  ASSERT_EQ(CodePageToString(sjis, 932), japanese);
  std::string latin2 = "<?xml version=\"1.0\" encoding=\"windows-1250\"?>";
  for (int i = 0; i < 100; ++i) latin2 += "<t>\x8E" "iga \xC8" "eba\x9A" "ek</t>";
  // A text of over 1 MB without a tag in it, of two-byte characters and
  // blanks.
  std::string longText = "<?xml version=\"1.0\" encoding=\"cp932\"?><t>";
  while (longText.size() < (1 << 20) + 1000) longText += "\x95\x5C\x93\xFA ";
  longText += "</t>";
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::string Expected;
  };
  const TCase cases[] = {
      {"UTF-16LE with mark", Utf16(document, true, true), utf8},
      {"UTF-16BE with mark", Utf16(document, false, true), utf8},
      {"UTF-16LE without mark", Utf16(document, true, false), utf8},
      {"UTF-8 as it is", "\xEF\xBB\xBF" + utf8, "\xEF\xBB\xBF" + utf8},
      {"code page 1250", latin2, StringToUtf8(CodePageToString(latin2, 1250))},
      {"code page 932", sjis, StringToUtf8(japanese)},
      {"a long text in code page 932", longText, StringToUtf8(CodePageToString(longText, 932))},
  };
  for (const TCase& c : cases) {
    for (const size_t piece : {size_t{1}, size_t{3}, size_t{7}, size_t{65521}}) {
      if (c.Bytes.size() > (1 << 20) && piece < 1024) continue;
      SCOPED_TRACE(std::string(c.Name) + ", pieces of " + std::to_string(piece));
      EXPECT_EQ(ThroughAdapter(c.Bytes, piece), c.Expected);
    }
  }
}

TEST(PartCharset, AnUnknownSetIsRefusedNamingThePart) {
  try {
    ThroughAdapter("<?xml version=\"1.0\" encoding=\"x-none\"?><t/>", 64);
    ADD_FAILURE() << "read";
  } catch (const Exception& e) {
    EXPECT_NE(StringToUtf8(e.Message()).find("part.xml"), std::string::npos);
    EXPECT_NE(StringToUtf8(e.Message()).find("x-none"), std::string::npos);
  }
}

}  // namespace part_charset_test
