// The XML pull reader: node sequences, attributes, entities, failures of
// malformed and truncated documents, block boundaries of stream input, and
// the replay of the fuzz corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/exception_message.h"
#include "fuzz/xml_text_reader_input.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "table/XmlTextReader.h"

namespace xml_reader_test {

namespace {

// Converts the reader's UTF-16 strings to UTF-8 so they compare against the byte literals below
// and print readably when an expectation fails.
std::string U8(StringView s) { return StringToUtf8(s); }

// Renders a whole document as one line of node tokens, read through the default block size with
// the last flag off; every expected string in the case tables uses this rendering, and passing
// true for decodeHTMLEntities also turns named entities into their characters.
std::string Nodes(std::string_view doc, bool decodeHTMLEntities = false) {
  return ReadXmlStream(doc, XmlTextReader::DefaultBlockSize, decodeHTMLEntities, false);
}

// Doc is a std::string rather than a pointer so that documents with embedded zero bytes, such as
// the UTF-16 ones, keep their full length.
struct DocCase {
  std::string Doc;
  const char* Expected;
};

// A document with every kind of node, attributes and entities.
const std::string FullDocument =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<!DOCTYPE xml [<!ELEMENT xml ANY>]>\r\n"
    "<!-- rows -->\r\n"
    "<xml xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>\r\n"
    "  <rs:data>\r\n"
    "    <z:row ID='7' Name=\"a &#x26; b\" Note='x>y' />\r\n"
    "    <z:row ID='8'>\r\n"
    "    </z:row>\r\n"
    "  </rs:data>\r\n"
    "  <text>caf\xC3\xA9 &#x3c;b&#x3e;<![CDATA[<raw>]]></text>\r\n"
    "</xml>";

// In the rendering, text is T(...), comments C(...) trimmed, processing instructions ?name(...),
// doctypes !name(internal subset), and whitespace-only text is dropped; an attribute with no value
// is dropped too, so "<a b c='1'/>" renders as "<a c=1/>", and after a quoted value the second
// quoted run is ignored ("b='x''y'" gives b=x).
TEST(XmlTextReader, NodeSequences) {
  const DocCase cases[] = {
      {"", ""},
      {"<a/>", "<a/>"},
      {"<a></a >", "<a> </a>"},
      {"<a>abc</a>", "<a> T(abc) </a>"},
      {"<a> \r\n\t </a>", "<a> </a>"},
      // Text is text whatever its letters: not only Latin ones.
      {"<a>\xC4\x8D\xC5\xA1\xC5\xBE</a>", "<a> T(\xC4\x8D\xC5\xA1\xC5\xBE) </a>"},
      {"<a>!</a>", "<a> T(!) </a>"},
      {"<a> x </a>", "<a> T( x ) </a>"},
      {"<a>x<b>y</b>z<c/>w</a>", "<a> T(x) <b> T(y) </b> T(z) <c/> T(w) </a>"},
      {"<?xml version=\"1.0\"?>\n<r/>", "?xml(version=\"1.0\") <r/>"},
      {"<?pi?><r/>", "?pi() <r/>"},
      {"<r><!--  note --></r><!--after-->", "<r> C(note) </r> C(after)"},
      {"<!DOCTYPE html><html/>", "!html() <html/>"},
      {"<!DOCTYPE r SYSTEM \"a>b.dtd\"><r/>", "!r SYSTEM \"a>b.dtd\"() <r/>"},
      {"<!DOCTYPE r [ <!ELEMENT r ANY> ] ><r/>", "!r(<!ELEMENT r ANY>) <r/>"},
      {"<a><![CDATA[<x>&amp;]]></a>", "<a> T(<x>&amp;) </a>"},
      // Bytes outside the root element are not text: a byte-order mark, say.
      {"\xEF\xBB\xBF<a/>", "<a/>"},
      {"junk<a/>junk", "<a/>"},
      {"<a b=\"x>y\" c='say \"hi\"' d=\"it's\"/>", "<a b=x>y c=say \"hi\" d=it's/>"},
      {"<a b c='1'/>", "<a c=1/>"},
      {"<a b=c d='2'/>", "<a b=c d=2/>"},
      {"<a data-id='1' x.y='2' _z='3'/>", "<a data-id=1 x.y=2 _z=3/>"},
      {"<a\r\n  b='1'\r\n/>", "<a b=1/>"},
      {"<a b = '1' c='' />", "<a b=1 c=/>"},
      {"<a b='1'\n c='2'>t</a>", "<a b=1 c=2> T(t) </a>"},
      {"<a b='1' b='2'/>", "<a b=1 b=2/>"},
      // Plain pairs and the shapes around them read alike.
      {"<a b='x''y' c='1'/>", "<a b=x c=1/>"},
      {"<a b='1'c='2'/>", "<a b=1 c=2/>"},
      {"<a x:y:z='1' \xC4\x8D='2' b='\xC4\x8D\xFF'/>", "<a x:y:z=1 \xC4\x8D=2 b=\xC4\x8D\xEF\xBF\xBD/>"},
      {"<s:AttributeType name='c1' rs:name='First Name'/>", "<s:AttributeType name=c1 rs:name=First Name/>"},
      {FullDocument,
       "?xml(version=\"1.0\" encoding=\"UTF-8\") !xml(<!ELEMENT xml ANY>) C(rows) "
       "<xml xmlns:rs=urn:schemas-microsoft-com:rowset xmlns:z=#RowsetSchema> <rs:data> "
       "<z:row ID=7 Name=a & b Note=x>y/> <z:row ID=8> </z:row> </rs:data> "
       "<text> T(caf\xC3\xA9 <b>) T(<raw>) </text> </xml>"},
  };
  // The trace names the document, so a failing case in this table can be told from the others.
  for (const DocCase& c : cases) {
    SCOPED_TRACE(c.Doc);
    EXPECT_EQ(Nodes(c.Doc), c.Expected);
  }
}

// Each failure renders the nodes read before it, then ERR: and the message; offsets count bytes
// from the document's start, so in "<a><b c='1>'" the unfinished tag starts at byte 3.
TEST(XmlTextReader, MalformedAndTruncatedDocumentsFailWithWhatAndWhere) {
  std::string deep;
  // MaxDepth + 1 opening tags, one more than the limit allows.
  for (int i = 0; i <= XmlTextReader::MaxDepth; ++i) deep += "<e>";
  std::string deepEnough;
  // Exactly MaxDepth opening tags, which must still be accepted.
  for (int i = 0; i < XmlTextReader::MaxDepth; ++i) deepEnough += "<e>";
  const DocCase cases[] = {
      {"<a><!-- x", "<a> ERR:Invalid comment tag"},
      {"<a><!-- x -- >", "<a> ERR:Invalid comment tag"},
      {"<?xml version", "ERR:Invalid declaration tag"},
      {"<!DOCTYPE a", "ERR:Invalid Document type tag"},
      {"<!DOCTYPE a [<!ELEMENT a ANY>", "ERR:Invalid Document type tag"},
      {"<!DOCTYPE a SYSTEM 'x>", "ERR:Invalid Document type tag"},
      {"<a b:='1'/>", "ERR:Invalid XML"},
      {"<a :b='1'/>", "ERR:Invalid XML"},
      {"<a b=5/>", "ERR:Invalid XML"},
      {"<a b=/>", "ERR:Invalid XML"},
      {"<a ='1'/>", "ERR:Invalid XML"},
      {"<a b\x01='1'/>", "ERR:Invalid XML"},
      {"<a", "ERR:The XML document ends inside the tag that starts at byte 0"},
      {"<a><b c='1>'", "<a> ERR:The XML document ends inside the tag that starts at byte 3"},
      {"<a></a", "<a> ERR:The XML document ends inside the tag that starts at byte 3"},
      {"<a>text", "<a> T(text) ERR:The XML document ends before the end tag of <a>"},
      {"<a><b/>", "<a> <b/> ERR:The XML document ends before the end tag of <a>"},
      {"<a><b></a>", "<a> <b> ERR:The end tag </a> at byte 6 does not match the start tag <b>"},
      {"<a/></a>", "<a/> ERR:The end tag </a> at byte 4 has no start tag"},
      {"< a/>", "ERR:The element at byte 0 has no name"},
      {"<>", "ERR:The element at byte 0 has no name"},
      {"<a><![CDATA[x]]", "<a> ERR:The XML document ends inside the CDATA section that starts at byte 3"},
      {"<!ELEMENT a ANY>", "ERR:The markup at byte 0 is not understood"},
      {std::string("\xFF\xFE<\0a\0/\0>\0", 10), "ERR:The XML document is in UTF-16; only UTF-8 documents are read"},
      {std::string("<\0a\0/\0>\0", 8), "ERR:The XML document is in UTF-16; only UTF-8 documents are read"},
      {deep, "ERR:The elements at byte 3072 are nested deeper than 1024 levels"},
  };
  // Only the first 40 bytes go into the trace, because the deep documents are thousands of bytes
  // long.
  for (const DocCase& c : cases) {
    SCOPED_TRACE(c.Doc.substr(0, 40));
    // Each "<e>" is 3 bytes, so the tag past the limit starts at byte 3 * 1024 = 3072, as the
    // expected message says.
    const std::string nodes = Nodes(c.Doc);
    // Only the tail is compared for the deep document: 1024 elements precede it.
    EXPECT_EQ(nodes.substr(c.Doc == deep ? nodes.rfind("ERR:") : 0), c.Expected);
  }
  // At exactly the depth limit the reader goes on to the end and fails only for the missing end
  // tags, so the limit itself is inclusive.
  const std::string deepEnoughNodes = Nodes(deepEnough);
  EXPECT_EQ(deepEnoughNodes.substr(deepEnoughNodes.rfind("ERR:")), "ERR:The XML document ends before the end tag of <e>");
}

// The first two reads return <a> and <b/>; the whitespace between them is skipped, and the third
// read meets the open comment at byte 15 (3 bytes for "<a>", 1 for the line break, 10 for "<b
// x='1'/>", 1 more line break).
TEST(XmlTextReader, FailureOffsetAndFinalErrorState) {
  XmlTextReader reader(u"<a>\n<b x='1'/>\n<!-- open", false);
  EXPECT_EQ(reader.ReadState(), XmlReadState::Initial);
  ASSERT_TRUE(reader.Read());
  EXPECT_EQ(reader.ReadState(), XmlReadState::Interactive);
  ASSERT_TRUE(reader.Read());
  try {
    reader.Read();
    // Reached only if Read returns without throwing, which must count as a failure.
    FAIL() << "no error";
  } catch (const XmlException& e) {
    EXPECT_EQ(U8(e.Message()), "Invalid comment tag");
    EXPECT_EQ(e.Offset(), 15);
  }
  EXPECT_EQ(reader.ReadState(), XmlReadState::Error);
  // The reader does not move on after a failure: every Read fails the same way.
  EXPECT_EQ(ExceptionMessage([&] { reader.Read(); }), "Invalid comment tag");
}

// Depth counts enclosing elements: r 0, a 1, its text 2, </a> 1, <b/> 1, </r> 0, giving "012110";
// whitespace-only text between them adds no digit.
TEST(XmlTextReader, EndOfDocumentStateAndDepth) {
  XmlTextReader reader(u"<r>\n <a k='v'>t</a>\n <b/>\n</r>\n", false);
  EXPECT_FALSE(reader.Eof());
  std::string depths;
  while (reader.Read()) depths += std::to_string(reader.Depth());
  EXPECT_EQ(depths, "012110");
  EXPECT_EQ(reader.ReadState(), XmlReadState::EndOfFile);
  EXPECT_TRUE(reader.Eof());
  // Once at the end of the file, further reads keep returning false instead of throwing.
  EXPECT_FALSE(reader.Read());
}

// Entities are decoded in one pass: "&#x26;lt;" becomes "&lt;" and stays that way, and "&amp;lt;"
// loses only one level even with named entities on; numeric references always decode, &#233; to
// UTF-8 é, while unknown names such as &bogus; are left as written.
TEST(XmlTextReader, EntitiesInAttributesAndText) {
  const std::string doc = "<a v='&amp;lt;|&#x26;lt;|&#x39;|&apos;&quot;&gt;|&#233;|&bogus;'>&amp;amp; &#x3c;</a>";
  EXPECT_EQ(Nodes(doc, false), "<a v=&amp;lt;|&lt;|9|&apos;&quot;&gt;|\xC3\xA9|&bogus;> T(&amp;amp; <) </a>");
  EXPECT_EQ(Nodes(doc, true), "<a v=&lt;|&lt;|9|'\">|\xC3\xA9|&bogus;> T(&amp; <) </a>");
}

// Attribute lookups by name ignore case, so "RS:NAME" finds rs:name and "Name" finds the
// unprefixed name.
TEST(XmlTextReader, AttributeAccess) {
  XmlTextReader reader(u"<s:AttributeType name='c1' rs:name='First Name' rs:number='1'/>", false);
  ASSERT_TRUE(reader.Read());
  EXPECT_EQ(U8(reader.Name()), "s:AttributeType");
  EXPECT_EQ(U8(reader.Prefix()), "s");
  EXPECT_TRUE(reader.IsEmptyElement());
  ASSERT_EQ(reader.AttributeCount(), 3);
  EXPECT_TRUE(reader.HasAttributes());
  EXPECT_EQ(U8(reader.Items(0)), "c1");
  EXPECT_EQ(U8(reader.Items(u"RS:NAME")), "First Name");

  // Moving onto an attribute makes Name, Prefix and Value describe that attribute rather than the
  // element.
  reader.MoveToAttribute(1);
  EXPECT_EQ(U8(reader.Name()), "rs:name");
  EXPECT_EQ(U8(reader.Prefix()), "rs");
  EXPECT_EQ(U8(reader.Value()), "First Name");
  EXPECT_TRUE(reader.MoveToAttribute(u"Name"));
  EXPECT_EQ(U8(reader.Prefix()), "");
  EXPECT_EQ(U8(reader.Value()), "c1");
  // A failed move by name returns false and leaves the reader on the attribute it was on, so Value
  // is still c1.
  EXPECT_FALSE(reader.MoveToAttribute(u"missing"));
  EXPECT_EQ(U8(reader.Value()), "c1");

  // A move by an index outside 0..AttributeCount-1 throws instead of returning false.
  EXPECT_EQ(ExceptionMessage([&] { reader.MoveToAttribute(3); }), "Attribute not found (3)");
  EXPECT_EQ(ExceptionMessage([&] { reader.MoveToAttribute(-1); }), "Attribute not found (-1)");
  // Items by a missing name reports -1, the index the failed name lookup gave.
  EXPECT_EQ(ExceptionMessage([&] { reader.Items(u"missing"); }), "List index out of bounds (-1)");
  EXPECT_EQ(ExceptionMessage([&] { reader.Items(3); }), "List index out of bounds (3)");

  // After the only element has been read, Read returns false and the attribute list is empty.
  EXPECT_FALSE(reader.Read());
  EXPECT_EQ(reader.AttributeCount(), 0);

  // The prefix is the part before the first colon, with or without blanks.
  for (const char16_t* tag : {u"<a x:y:z='1'/>", u"<a x:y:z = '1'/>"}) {
    // Both spellings must produce the prefix "x", so spaces around '=' do not change how the name
    // is split.
    XmlTextReader prefixed(tag, false);
    ASSERT_TRUE(prefixed.Read());
    prefixed.MoveToAttribute(0);
    EXPECT_EQ(U8(prefixed.Prefix()), "x");
  }
}

// The UTF-16 source is read as UTF-8, so the surrogate pair for U+1F600 comes out as a single
// 4-byte sequence.
TEST(XmlTextReader, StringSourceReadsItsUtf8Form) {
  XmlTextReader reader(u"<a v='\u010D\U0001F600'>\u017E</a>", false);
  EXPECT_EQ(ReadXmlNodes(reader), "<a v=\xC4\x8D\xF0\x9F\x98\x80> T(\xC5\xBE) </a>");
}

// Block sizes down to 1 byte split every token; the output with the fourth flag set must match
// between small blocks and 8192-byte blocks, and with it cleared must match the default rendering.
TEST(XmlTextReader, BlockBoundariesDoNotChangeWhatIsRead) {
  const std::string expected = Nodes(FullDocument);
  for (int blockSize : {1, 2, 3, 5, 7, 64}) {
    SCOPED_TRACE(blockSize);
    EXPECT_EQ(ReadXmlStream(FullDocument, blockSize, false, true), ReadXmlStream(FullDocument, 8192, false, true));
    EXPECT_EQ(ReadXmlStream(FullDocument, blockSize, false, false), expected);
  }
  // Tokens that straddle the first 8192-byte boundary, with the default blocks.
  for (size_t shift = 0; shift < 12; ++shift) {
    SCOPED_TRACE(shift);
    // The 7-byte "<r><!--" plus 8178 + shift x's puts "-->" at byte 8185 + shift, so across the
    // twelve shifts byte 8192 falls inside the row tag (shift 0 cuts it after "<z:r"), inside
    // "-->" (shifts 5 to 7) and inside the comment body.
    const std::string doc = "<r><!--" + std::string(8192 - 14 + shift, 'x') +
                            "--><z:row a='1'/><t>x</t></r>";
    const std::string nodes = Nodes(doc);
    // Only the nodes after the long comment are compared, so the comment's length never enters the
    // expectation.
    EXPECT_EQ(nodes.substr(nodes.find(" <z:row")), " <z:row a=1/> <t> T(x) </t> </r>");
  }
}

// The 50,000 rows make the stream many blocks long; checking each ID against the running count
// shows that no row is skipped or read twice at a block edge.
TEST(XmlTextReader, LargeStreamIsReadToTheEnd) {
  std::string doc = "<rs:data>";
  const int rows = 50000;
  for (int i = 0; i < rows; ++i) doc += "<z:row ID='" + std::to_string(i) + "' Name='row &#x26; more'/>\r\n";
  doc += "</rs:data>";
  TMemoryStream stream;
  stream.Write(doc.data(), static_cast<Int64>(doc.size()));
  XmlTextReader reader(stream, false);
  int count = 0;
  while (reader.Read()) {
    if (reader.NodeType() == ntElement && reader.Name() == u"z:row") {
      ASSERT_EQ(U8(reader.Items(u"ID")), std::to_string(count));
      ++count;
    }
  }
  EXPECT_EQ(count, rows);
  EXPECT_TRUE(reader.Eof());
}

// Every prefix of a document reads to an end or fails with XmlException;
// once the root element has begun, a cut always fails.
TEST(XmlTextReader, EveryPrefixIsReadOrFailsCleanly) {
  // The full document is excluded from the loop and checked on its own afterwards; any prefix
  // longer than rootStart contains at least the '<' of the root element, so it must end in an
  // error.
  const size_t rootStart = FullDocument.find("<xml ");
  for (size_t length = 0; length < FullDocument.size(); ++length) {
    const std::string_view prefix = std::string_view(FullDocument).substr(0, length);
    SCOPED_TRACE(length);
    for (int blockSize : {3, 8192}) {
      // The prefix is read with both a small and the default block size and with named entities
      // decoded, so truncation is tried at every split point.
      const std::string nodes = ReadXmlStream(prefix, blockSize, true, true);
      if (length > rootStart) {
        EXPECT_NE(nodes.find("ERR:"), std::string::npos) << nodes;
      }
    }
    EXPECT_EQ(CheckXmlInput(prefix), "");
  }
  EXPECT_EQ(Nodes(FullDocument).find("ERR:"), std::string::npos);
}

// Numeric references that name no character, that is above U+10FFFF, surrogates, zero, no digits,
// no semicolon or overflowing, are copied through unchanged, as is a bare '&'.
TEST(XmlDecode, OnePassFromLeftToRight) {
  struct Case {
    const char16_t* Text;
    const char16_t* Plain;     // without the named entities
    const char16_t* WithHtml;  // with them
  };
  const Case cases[] = {
      {u"&#x27;&#x22;&#x3c;&#x3e;&#x26;", u"'\"<>&", u"'\"<>&"},
      {u"&#13;&#10;&#9;", u"\r\n\t", u"\r\n\t"},
      {u"&#x26;lt;", u"&lt;", u"&lt;"},
      {u"&amp;lt;", u"&amp;lt;", u"&lt;"},
      {u"&amp;amp;", u"&amp;amp;", u"&amp;"},
      {u"&#x39;|&#57;|&#x41;|&#X41;|&#x3C;", u"9|9|A|A|<", u"9|9|A|A|<"},
      {u"&#x92;&#x96;", u"''", u"''"},
      {u"&#x1F600;&#128512;", u"\U0001F600\U0001F600", u"\U0001F600\U0001F600"},
      {u"&#x1;", u"\x01", u"\x01"},
      // References to no character stay as they are.
      {u"&#x110000;|&#xD800;|&#0;|&#x;|&#;|&#x41|&#99999999999999999999999;", u"&#x110000;|&#xD800;|&#0;|&#x;|&#;|&#x41|&#99999999999999999999999;",
       u"&#x110000;|&#xD800;|&#0;|&#x;|&#;|&#x41|&#99999999999999999999999;"},
      {u"a & b &", u"a & b &", u"a & b &"},
      {u"&quot;&apos;&gt;&lt;&nbsp;", u"&quot;&apos;&gt;&lt;&nbsp;", u"\"'><&nbsp;"},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.Text));
    EXPECT_EQ(U8(XMLDecode(c.Text, false)), U8(c.Plain));
    EXPECT_EQ(U8(XMLDecode(c.Text, true)), U8(c.WithHtml));
  }
}

// Each corpus file is read whole in binary; counting the inputs makes an empty directory fail the
// test instead of passing with no checks.
TEST(XmlCorpus, EveryInputReadsSafelyAndAlikeFromEverySource) {
  const auto dir = std::filesystem::current_path() / "corpus" / "xml";
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(CheckXmlInput(data), "");
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

}  // namespace

}  // namespace xml_reader_test
