// The export's XML writer: escaping by policy, UTF-8 (with characters beyond
// the Basic Multilingual Plane) and UTF-16, nesting, and buffer edges. An
// independent parser (Python's ElementTree) reads back what it wrote.
#include "export/writers/XmlStreamWriter.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "tests/export/run_tool.h"

namespace {

// Copies the stream's whole buffer into a byte string, so UTF-8 or UTF-16 output can be compared
// byte for byte.
std::string Written(TMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

// Calls the static AppendEscaped directly, without a stream, so each case shows only the policy's
// effect on one text; attribute switches to the value rules that also escape quotes, tab, LF and
// CR.
std::string Escaped(StringView text, const TXmlEscapes& escapes, bool attribute) {
  std::string out;
  TXmlStreamWriter::AppendEscaped(out, text, escapes, attribute);
  return out;
}

// One row of the escape table: the UTF-16 input, whether the spreadsheet policy replaces the plain
// one, whether the text is an attribute value, and the exact UTF-8 bytes expected.
struct EscapeCase {
  const char16_t* Text;
  bool Spreadsheet;
  bool Attribute;
  const char* Expected;
};

// The table shows how the policies differ. Plain text keeps quotes, percent and CR, while the
// spreadsheet policy or an attribute escapes quotes. The spreadsheet policy writes percent, CR and
// three of the signs as numeric references and leaves the plus-minus sign as UTF-8. It writes
// other control characters as a percent sign and two hex digits, where plain drops them. A lone
// surrogate of either half is written as the same three bytes in place of the unit.
TEST(XmlStreamWriter, EscapesByPolicy) {
  const EscapeCase cases[] = {
      {u"<b>&", false, false, "&lt;b&gt;&amp;"},
      {u"say \"hi\" 'x'", false, false, "say \"hi\" 'x'"},
      {u"say \"hi\" 'x'", false, true, "say &quot;hi&quot; &apos;x&apos;"},
      {u"say \"hi\" 'x'", true, false, "say &quot;hi&quot; &apos;x&apos;"},
      {u"100%", false, false, "100%"},
      {u"100%", true, false, "100&#37;"},
      {u"\u00A9 \u00B0 \u00B6 \u00B1", true, false, "&#169; &#176; &#182; \xC2\xB1"},
      {u"\u00A9", false, false, "\xC2\xA9"},
      {u"a\tb\nc\rd", true, false, "a\tb\nc&#13;d"},
      {u"a\tb\nc\rd", false, false, "a\tb\nc\rd"},
      {u"a\tb\nc\rd", false, true, "a&#9;b&#10;c&#13;d"},
      {u"a\x0C" u"b\x01", true, false, "a%0Cb%01"},
      {u"a\x0C" u"b\x01", false, false, "ab"},
      {u"\u010D\u0161\u017E\u20AC", false, false, "\xC4\x8D\xC5\xA1\xC5\xBE\xE2\x82\xAC"},
      {u"\U0001F600", false, false, "\xF0\x9F\x98\x80"},
      {u"x\xD800y", false, false, "x\xEF\xBF\xBDy"},
      {u"x\xDC00", false, false, "x\xEF\xBF\xBD"},
  };
  for (const EscapeCase& c : cases) {
    // The trace shows the failing input as UTF-8.
    SCOPED_TRACE(StringToUtf8(c.Text));
    EXPECT_EQ(Escaped(c.Text, c.Spreadsheet ? XmlEscapesSpreadsheet : XmlEscapesPlain, c.Attribute), c.Expected);
  }
}

// Long texts are escaped piece by piece: the longest references filling a
// piece, and a pair or a lone half on a piece's edge, read as in a short text.
TEST(XmlStreamWriter, LongTextsEscapeAsShortOnes) {
  // With named signs on, each plus-minus becomes an eight-byte named reference, so 1500 of them
  // give 12000 bytes that must join exactly as a short text would.
  TXmlEscapes named;
  named.Signs = named.PlusMinus = named.NamedSigns = true;
  std::string longest;
  for (int i = 0; i < 1500; ++i) longest += "&plusmn;";
  EXPECT_EQ(Escaped(String(1500, u'\u00B1'), named, false), longest);
  // These positions put the pair or the lone half on both sides of unit counts 512 and 1024, for
  // example at 511 the pair takes units 511 and 512.
  for (size_t at : {510u, 511u, 512u, 1023u, 1024u}) {
    SCOPED_TRACE(at);
    String pair(1100, u'a');
    // A high then a low half at at and at+1 must come out as one four-byte sequence, followed by
    // 1100 - at - 2 letters.
    pair[at] = 0xD83D;
    pair[at + 1] = 0xDE00;
    EXPECT_EQ(Escaped(pair, XmlEscapesPlain, false),
              std::string(at, 'a') + "\xF0\x9F\x98\x80" + std::string(1100 - at - 2, 'a'));
    // Every other unit is '<', escaped to four bytes each, so a lone high half must still be
    // replaced by itself and not joined to the unit after it.
    String lone(1100, u'<');
    lone[at] = 0xD800;
    std::string expected;
    for (size_t i = 0; i < 1100; ++i) expected += i == at ? "\xEF\xBF\xBD" : "&lt;";
    EXPECT_EQ(Escaped(lone, XmlEscapesPlain, false), expected);
  }
}

// Runs of plain ASCII are copied eight units at a time: a character of its
// own anywhere in or next to such a run reads as it does alone.
TEST(XmlStreamWriter, ACharacterInALongRunReadsAsAlone) {
  // One unit of each kind the escaping treats apart: markup signs, percent, whitespace and control
  // characters, the first non-ASCII units, named signs, noncharacters, a pair, and both lone
  // halves.
  const String odd[] = {u"&", u"<", u">", u"\"", u"'", u"%", u"\t", u"\n", u"\r", u"\x01", u"\x1F", u"\x7F",
                        u"\u0080", u"\u00A9", u"\u00B1", u"\u20AC", u"\u8000", u"\uFFFE", u"\uFFFF",
                        u"\U0001F600", String(1, char16_t{0xD800}), String(1, char16_t{0xDC00})};
  for (const TXmlEscapes* escapes : {&XmlEscapesPlain, &XmlEscapesSpreadsheet}) {
    for (const bool attribute : {false, true}) {
      for (const String& character : odd) {
        const std::string alone = Escaped(character, *escapes, attribute);
        // at runs 0 to 17 and after is 24 - at, so the character sits at every offset within and
        // across eight-unit groups while the text stays 24 units plus the character.
        for (size_t at = 0; at <= 17; ++at) {
          // character[0] is the first UTF-16 unit, so a pair is traced by its high half.
          SCOPED_TRACE(testing::Message() << "unit " << int(character[0]) << " at " << at);
          const size_t after = 24 - at;
          const String text = String(at, u'a') + character + String(after, u'b');
          // Checked under both policies and both text and attribute rules.
          EXPECT_EQ(Escaped(text, *escapes, attribute), std::string(at, 'a') + alone + std::string(after, 'b'));
        }
      }
    }
  }
}

TEST(XmlStreamWriter, NestsAndClosesEmptyElements) {
  TMemoryStream stream;
  TXmlStreamWriter xml(&stream);
  xml.Declaration();
  xml.Start("sheet").Attr("name", u"A&B").Attr("n", 12).Attr("x", 1.25);
  // An element closed with nothing inside is written as a self-closing tag.
  xml.Start("empty").End();
  xml.Start("v").Text(Int64{-3}).End();
  xml.Element("t", u"<ok>");
  // Element opens, fills and closes its element, so only sheet is still open.
  EXPECT_EQ(xml.Depth(), 1u);
  xml.End();
  // The declaration ends with CR LF; nothing else adds whitespace between elements.
  xml.Flush();
  EXPECT_EQ(Written(stream),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
            "<sheet name=\"A&amp;B\" n=\"12\" x=\"1.25\"><empty/><v>-3</v><t>&lt;ok&gt;</t></sheet>");
  // At depth zero another End, or an attribute with no open start tag, throws.
  EXPECT_THROW(xml.End(), Exception);
  EXPECT_THROW(xml.Attr("late", u"x"), Exception);
}

TEST(XmlStreamWriter, NumbersReadBackExactly) {
  TMemoryStream stream;
  TXmlStreamWriter xml(&stream);
  // Doubles are written so they read back to the same value: 0.1 stays short, and large and small
  // magnitudes use exponent notation with a sign and two digits.
  xml.Start("v").Text(0.1).End().Start("v").Text(1e21).End().Start("v").Text(-2.5e-7).End();
  xml.Flush();
  EXPECT_EQ(Written(stream), "<v>0.1</v><v>1e+21</v><v>-2.5e-07</v>");
}

// Every buffer size, down to one byte, gives the same bytes.
TEST(XmlStreamWriter, SameOutputAcrossBufferSizes) {
  // The text holds a two-byte letter, a four-byte pair, and & and % that the spreadsheet policy
  // escapes, so escapes and multi-byte sequences fall across buffer edges.
  auto write = [](size_t bufferSize) {
    TMemoryStream stream;
    TXmlStreamWriter xml(&stream, XmlEscapesSpreadsheet, TXmlEncoding::Utf8, bufferSize);
    xml.Declaration();
    xml.Start("root");
    for (int i = 0; i < 20; ++i) xml.Start("c").Attr("r", i).Text(u"\u017Eaba & \U0001F600 100%").End();
    xml.End();
    xml.Flush();
    // After Flush, the writer's count of produced bytes must equal what reached the stream.
    EXPECT_EQ(xml.Size(), stream.Size());
    return Written(stream);
  };
  // A 65536-byte buffer holds the whole document, giving the reference bytes.
  const std::string whole = write(1 << 16);
  for (size_t size : {1, 2, 3, 7, 64}) EXPECT_EQ(write(size), whole) << "buffer " << size;
}

TEST(XmlStreamWriter, WritesUtf16LittleEndian) {
  TMemoryStream stream;
  // With UTF-16LE every character, escapes included, goes out as two bytes low first, and no byte
  // order mark comes before the first tag.
  TXmlStreamWriter xml(&stream, XmlEscapesPlain, TXmlEncoding::Utf16LE);
  xml.Start("a").Text(u"\u017E<").End();
  xml.Flush();
  const std::u16string expected = u"<a>\u017E&lt;</a>";
  std::string bytes;
  // Builds the expected bytes by splitting each UTF-16 unit into its low and then high byte.
  for (char16_t c : expected) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  EXPECT_EQ(Written(stream), bytes);
}

// Python's parser reads every text and attribute back as it was given
// (control characters, which XML cannot hold, dropped).
TEST(XmlStreamWriter, IndependentParserReadsValuesBack) {
  // Without python3 at that path the test is skipped, not failed.
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 is missing";
  const auto folder = FreshFolder("xml_stream_writer");
  const auto file = folder / "doc.xml";
  {
    TFileStream stream(Utf8ToString(file.string()), fmCreate);
    // A five-byte buffer makes the file pass through many flushes.
    TXmlStreamWriter xml(&stream, XmlEscapesPlain, TXmlEncoding::Utf8, 5);
    xml.Declaration();
    // An attribute must escape tab, LF and CR, or the parser would normalise them to spaces.
    xml.Start("root").Attr("a", u"q\"'<>&\t\n\r z");
    xml.Element("t", u"line1\nline2 \"quoted\" <&> \u010Cevapi \U0001F600");
    // The control character cannot appear in XML, so the plain policy drops it and the text joins
    // around it.
    xml.Element("u", u"bell\x07" u"end");
    xml.End();
    xml.Flush();
  }
  // The expected output lists each element's tag, attributes and text, with the character beyond
  // the basic plane as two escaped halves.
  const ToolResult read = RunTool("/usr/bin/python3 read_xml.py '" + file.string() + "'");
  ASSERT_EQ(read.ExitCode, 0) << read.Output;
  EXPECT_EQ(read.Output,
            "[[\"root\", {\"a\": \"q\\\"'<>&\\t\\n\\r z\"}, \"\"], "
            "[\"t\", {}, \"line1\\nline2 \\\"quoted\\\" <&> \\u010cevapi \\ud83d\\ude00\"], "
            "[\"u\", {}, \"bellend\"]]\n");
  // A failed assertion above returns before this, leaving the folder in place.
  std::filesystem::remove_all(folder);
}

}  // namespace
