// The XML reader: node sequences, attributes and namespaces, character
// sets by mark and declaration, refusals of documents that are not well
// formed with their line and column, block boundaries of stream input, and
// the replay of the fuzz corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/xml_reader_input.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/XmlReader.h"
#include "tests/support/exception_message.h"

namespace xml_reader_test {

namespace {

std::string U8(StringView s) { return StringToUtf8(s); }

// Runs the document through ReadXmlStream at the default block size and returns its node trace. In
// the trace, "<n a=v>" is a start tag, "</n>" an end tag, "T(...)" text and "C(...)" a comment.
// Declarations, processing instructions and DOCTYPE add nothing to it. Passing false for
// namespaces lets prefixes stand without a declaration.
std::string Nodes(std::string_view doc, bool namespaces = true) {
  return ReadXmlStream(doc, TXmlReaderOptions().BlockSize, false, namespaces);
}

// Writes each char16_t unit of the UTF-8 input as two bytes, with an optional byte-order mark in
// front. Example: "A" (0x0041) gives 41 00 little-endian and 00 41 big-endian. A character beyond
// U+FFFF therefore comes out as its two surrogate units.
std::string Utf16(std::string_view utf8, bool bigEndian, bool mark) {
  std::string out;
  if (mark) out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : Utf8ToString(utf8)) {
    // Low and high bytes of one UTF-16 unit; the byte order picks which one is written first.
    const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

// One input and its expected trace. Expected is a C string so NodeSequences can search it as a
// std::string before the comparison.
struct DocCase {
  std::string Doc;
  const char* Expected;
};

// Binds the prefixes s, rs and z. With these in place, FullDocument and the large stream read
// cleanly while namespace checking is on.
const char kRowsetNamespaces[] =
    "xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:rs='urn:schemas-microsoft-com:rowset' "
    "xmlns:z='#RowsetSchema'";

// A document with every kind of node, attributes and entities.
const std::string FullDocument = std::string(
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<!DOCTYPE xml [<!ELEMENT xml ANY><!ENTITY who 'Ann &amp; Lee'>]>\r\n"
    "<!-- rows -->\r\n"
    "<xml ") + kRowsetNamespaces + ">\r\n"
    "  <rs:data>\r\n"
    "    <z:row ID='7' Name=\"a &#x26; b\" Note='x>y' Who='&who;'/>\r\n"
    "    <z:row ID='8'>\r\n"
    "    </z:row>\r\n"
    "  </rs:data>\r\n"
    "  <text>caf\xC3\xA9 &#x3c;b&#x3e;<![CDATA[<raw>]]></text>\r\n"
    "</xml>";

TEST(XmlReader, NodeSequences) {
  const DocCase cases[] = {
      {"<a/>", "<a/>"},
      {"<a></a >", "<a> </a>"},
      {"<a>abc</a>", "<a> T(abc) </a>"},
      // Blanks are text: a reader above decides what they mean.
      {"<a> \r\n\t </a>", "<a> T( \n\t ) </a>"},
      {"<a>\xC4\x8D\xC5\xA1\xC5\xBE</a>", "<a> T(\xC4\x8D\xC5\xA1\xC5\xBE) </a>"},
      {"<a>x<b>y</b>z<c/>w</a>", "<a> T(x) <b> T(y) </b> T(z) <c/> T(w) </a>"},
      {"<?xml version=\"1.0\"?>\n<r/>", "<r/>"},
      {"<?pi?><r/>", "<r/>"},
      {"<r><!--  note --></r><!--after-->", "<r> C(  note ) </r> C(after)"},
      {"<!DOCTYPE r SYSTEM \"a>b.dtd\"><r/>", "<r/>"},
      {"<a><![CDATA[<x>&amp;]]></a>", "<a> T(<x>&amp;) </a>"},
      // What stands before the root: a blank line, blanks, a comment.
      {"\r\n<a/>", "<a/>"},
      {" \t\n<?pi x?>\n<a/>", "<a/>"},
      {"<!-- made by hand -->\n<a/>", "C( made by hand ) <a/>"},
      // Both quotes, blanks around "=", references and entities.
      {"<a b=\"x>y\" c='say \"hi\"' d=\"it's\" e = 'Ann Lee'/>", "<a b=x>y c=say \"hi\" d=it's e=Ann Lee/>"},
      {"<a b='&amp;lt;|&#x26;lt;|&#x39;|&apos;&quot;&gt;|&#233;|&#x1F600;'/>",
       "<a b=&lt;|&lt;|9|'\">|\xC3\xA9|\xF0\x9F\x98\x80/>"},
      // Attribute values are normalised; references keep their characters.
      {"<a b='1\r\n2\t3' c='&#13;&#10;&#9;'/>", "<a b=1 2 3 c=\r\n\t/>"},
      {"<a data-id='1' x.y='2' _z='3' \xC4\x8D='4'/>", "<a data-id=1 x.y=2 _z=3 \xC4\x8D=4/>"},
      {"<a\r\n  b='1'\r\n/>", "<a b=1/>"},
      {"<a>x\r\ny\rz</a>", "<a> T(x\ny\nz) </a>"},
      {FullDocument,
       "C( rows ) <xml> T(\n  ) <rs:data> T(\n    ) <z:row ID=7 Name=a & b Note=x>y Who=Ann & Lee/> T(\n    ) "
       "<z:row ID=8> T(\n    ) </z:row> T(\n  ) </rs:data> T(\n  ) <text> T(caf\xC3\xA9 <b><raw>) </text> T(\n) </xml>"},
  };
  // For every case, the trace must match, and the fuzz harness check must come back with an empty
  // message.
  for (const DocCase& c : cases) {
    SCOPED_TRACE(c.Doc);
    // The text between two tags is one node however it was split.
    EXPECT_EQ(std::string(c.Expected).find(") T("), std::string::npos);
    const std::string nodes = Nodes(c.Doc);
    // find gives npos when there is no error, so substr(0, npos) keeps the whole trace.
    EXPECT_EQ(nodes.substr(0, nodes.find(" ERR:")), c.Expected);
    EXPECT_EQ(CheckXmlInput(c.Doc), "");
  }
}

TEST(XmlReader, DocumentsNotWellFormedAreRefusedWithLineAndColumn) {
  std::string deep;
  // Builds MaxDepth + 1 opening tags. The expected column 3073 is 3 × 1024 + 1: the place where
  // the 1025th "<e>" starts.
  for (int i = 0; i <= TXmlReader::MaxDepth; ++i) deep += "<e>";
  const DocCase cases[] = {
      {"", "ERR:The XML document is not well formed at line 1, column 1: no element found"},
      {"<a b='1' b='2'/>", "ERR:The XML document is not well formed at line 1, column 10: duplicate attribute"},
      {"<r>\n  <z:row xmlns:z='u' xmlns:y='u' z:a='1' y:a='2'/></r>",
       "<r> ERR:The XML document is not well formed at line 2, column 3: duplicate attribute"},
      {"<a>\n<b></a>", "<a> T(\n) <b> ERR:The XML document is not well formed at line 2, column 6: mismatched tag"},
      // Text that no markup ends is not told.
      {"<a>text", "<a> ERR:The XML document is not well formed at line 1, column 8: no element found"},
      {"<a/></a>", "<a/> ERR:The XML document is not well formed at line 1, column 6: not well-formed (invalid token)"},
      {"<a/><b/>", "<a/> ERR:The XML document is not well formed at line 1, column 5: junk after document element"},
      {"<a>&nbsp;</a>", "<a> ERR:The XML document is not well formed at line 1, column 4: undefined entity"},
      {"<a b=5/>", "ERR:The XML document is not well formed at line 1, column 6: not well-formed (invalid token)"},
      {"<a b/>", "ERR:The XML document is not well formed at line 1, column 5: not well-formed (invalid token)"},
      {"< a/>", "ERR:The XML document is not well formed at line 1, column 2: not well-formed (invalid token)"},
      {"<a>\xC5</a>", "<a> ERR:The XML document is not well formed at line 1, column 4: not well-formed (invalid token)"},
      {"<a>&#1;</a>",
       "<a> ERR:The XML document is not well formed at line 1, column 4: reference to invalid character number"},
      {"<s:a/>", "ERR:The XML document is not well formed at line 1, column 1: unbound prefix"},
      // Blanks before a declaration are left out; anything else is not.
      {"\n<!-- c -->\n<?xml version='1.0'?><a/>",
       "C( c ) ERR:The XML document is not well formed at line 3, column 1: XML or text declaration not at start of "
       "entity"},
      {deep, "ERR:The elements at line 1, column 3073 are nested deeper than 1024 levels"},
  };
  for (const DocCase& c : cases) {
    // Only the first 40 characters are traced, because the deep document runs to thousands of
    // characters.
    SCOPED_TRACE(c.Doc.substr(0, 40));
    const std::string nodes = Nodes(c.Doc);
    // Only the tail is compared for the deep document: 1024 elements precede it.
    EXPECT_EQ(nodes.substr(c.Doc == deep ? nodes.rfind("ERR:") : 0), c.Expected);
    EXPECT_EQ(CheckXmlInput(c.Doc), "");
  }
  // Without namespaces a prefix needs no declaration; the rest holds.
  EXPECT_EQ(Nodes("<s:a x:b='1'/>", false), "<s:a x:b=1/>");
  // Duplicate attribute names are refused with namespaces off as well. Column 10 is where the
  // second b starts: "<a b='1' " is nine characters.
  EXPECT_EQ(Nodes("<a b='1' b='2'/>", false),
            "ERR:The XML document is not well formed at line 1, column 10: duplicate attribute");
}

TEST(XmlReader, FailureKeepsItsPlaceAndRepeats) {
  const std::string doc = "<a>\n<b x='1'/>\n<!-- open";
  TXmlReader reader(doc);
  // The first three reads give <a>, the text "\n", and then <b>.
  ASSERT_TRUE(reader.Read());
  ASSERT_TRUE(reader.Read());  // "\n"
  ASSERT_TRUE(reader.Read());
  EXPECT_EQ(U8(reader.Name()), "b");
  // Line and Column give where the current node starts, counting from 1.
  EXPECT_EQ(reader.Line(), 2);
  EXPECT_EQ(reader.Column(), 1);
  // The line break after <b/> is not told: no markup ends it.
  try {
    // This read meets the comment that never closes.
    reader.Read();
    FAIL() << "no error";
  } catch (const XmlException& e) {
    EXPECT_EQ(U8(e.Message()), "The XML document is not well formed at line 3, column 1: unclosed token");
    EXPECT_EQ(e.Line(), 3);
    EXPECT_EQ(e.Column(), 1);
    // The offset counts from 0. "<a>\n" is 4 bytes, "<b x='1'/>" is 10 more and "\n" one more, so
    // the comment starts at byte 15.
    EXPECT_EQ(e.Offset(), 15);
  }
  // The reader does not move on after a failure: every Read fails the same way.
  EXPECT_EQ(ExceptionMessage([&] { reader.Read(); }),
            "The XML document is not well formed at line 3, column 1: unclosed token");
}

TEST(XmlReader, DepthAndEnd) {
  TXmlReader reader(std::string_view("<r>\n <a k='v'>t</a>\n <b/>\n</r>\n"));
  std::string depths;
  while (reader.Read()) depths += std::to_string(reader.Depth());
  // Nine nodes: r 0, "\n " 1, a 1, t 2, /a 1, "\n " 1, b 1, "\n" 1, /r 0. The line break after
  // </r> is not told, because no markup ends it.
  EXPECT_EQ(depths, "011211110");
  // Once the end is reached, further reads keep returning false and the node type is ntNone.
  EXPECT_FALSE(reader.Read());
  EXPECT_EQ(reader.NodeType(), ntNone);
  // Without blank text only the text that holds more than blanks is told.
  TXmlReader layout(std::string_view("<r>\n <a k='v'> </a>\n <b/>\n x \n</r>\n"), TXmlReaderOptions{.BlankText = false});
  // The blank inside <a> and the blank-only runs between tags are dropped. "\n x \n" holds a
  // letter, so it is kept whole, blanks included.
  EXPECT_EQ(ReadXmlNodes(layout), "<r> <a k=v> </a> <b/> T(\n x \n) </r>");
}

TEST(XmlReader, AttributesAndNamespaces) {
  const std::string doc = std::string("<x:xml xmlns:x='urn:root' xmlns:rowset='urn:schemas-microsoft-com:rowset' ") +
                          "xmlns='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'>"
                          "<AttributeType name='c1' rowset:name='First Name' rowset:number='1'/>"
                          "<rs:datatype xmlns:rs='urn:other' rs:type='int'/></x:xml>";
  TXmlReader reader(doc);
  // MapNamespace makes the reader show a namespace URI under the given prefix, whatever prefix the
  // document used. The unprefixed AttributeType in the default namespace therefore reads as
  // s:AttributeType, and rowset:name reads as rs:name.
  reader.MapNamespace(u"urn:schemas-microsoft-com:rowset", u"rs");
  reader.MapNamespace(u"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882", u"s");
  ASSERT_TRUE(reader.Read());
  EXPECT_EQ(U8(reader.Name()), "x:xml");
  EXPECT_EQ(U8(reader.LocalName()), "xml");
  EXPECT_EQ(U8(reader.NamespaceURI()), "urn:root");
  // Namespace declarations are no attributes.
  EXPECT_EQ(reader.AttributeCount(), 0);
  ASSERT_TRUE(reader.Read());
  EXPECT_EQ(U8(reader.Name()), "s:AttributeType");
  EXPECT_EQ(U8(reader.Prefix()), "s");
  EXPECT_TRUE(reader.IsEmptyElement());
  ASSERT_EQ(reader.AttributeCount(), 3);
  EXPECT_EQ(U8(reader.AttributeName(1)), "rs:name");
  EXPECT_EQ(U8(reader.AttributeLocalName(1)), "name");
  EXPECT_EQ(U8(reader.AttributeNamespaceURI(1)), "urn:schemas-microsoft-com:rowset");
  // FindAttribute by qualified name is exact and case-sensitive, so "RS:NUMBER" gives -1.
  EXPECT_EQ(reader.FindAttribute(u"rs:number"), 2);
  EXPECT_EQ(reader.FindAttribute(u"RS:NUMBER"), -1);
  EXPECT_EQ(reader.FindAttribute(u"urn:schemas-microsoft-com:rowset", u"name"), 1);
  // An empty URI with local name "name" finds the unprefixed attribute at index 0. The default
  // namespace does not apply to attributes.
  EXPECT_EQ(reader.FindAttribute(u"", u"name"), 0);

  // After MoveToAttribute, Name and Value describe the attribute instead of the element.
  reader.MoveToAttribute(1);
  EXPECT_EQ(U8(reader.Name()), "rs:name");
  EXPECT_EQ(U8(reader.Value()), "First Name");
  // Looking up an attribute by name here ignores case. "NAME" lands on the unprefixed name='c1',
  // unlike FindAttribute above.
  EXPECT_TRUE(reader.MoveToAttribute(u"NAME"));
  EXPECT_EQ(U8(reader.Prefix()), "");
  EXPECT_EQ(U8(reader.Value()), "c1");
  // A failed move returns false and leaves the reader on the attribute it was already on.
  EXPECT_FALSE(reader.MoveToAttribute(u"missing"));
  EXPECT_EQ(U8(reader.Value()), "c1");
  // MoveToElement returns from the attributes to the element itself.
  reader.MoveToElement();
  EXPECT_EQ(U8(reader.Name()), "s:AttributeType");
  // An index outside 0..AttributeCount-1 throws, and the message carries the index.
  EXPECT_EQ(ExceptionMessage([&] { reader.MoveToAttribute(3); }), "Attribute not found (3)");
  EXPECT_EQ(ExceptionMessage([&] { reader.MoveToAttribute(-1); }), "Attribute not found (-1)");
  ASSERT_TRUE(reader.Read());
  // A mapped prefix the document bound to another namespace is not taken for it.
  EXPECT_EQ(U8(reader.Name()), "{urn:other}datatype");
  EXPECT_EQ(U8(reader.Prefix()), "");
  EXPECT_EQ(U8(reader.AttributeName(0)), "{urn:other}type");

  ASSERT_TRUE(reader.Read());
  // The end tag repeats the qualified name of its start tag and has no attributes.
  EXPECT_EQ(reader.NodeType(), ntEndElement);
  EXPECT_EQ(U8(reader.Name()), "x:xml");
  EXPECT_EQ(reader.AttributeCount(), 0);
  EXPECT_FALSE(reader.Read());
}

// The Slovene sample in every set a writer may use, and the sets a
// document may name but the program cannot read.
TEST(XmlReader, ReadsTheCharacterSetItsMarkOrDeclarationNames) {
  const std::string text = "\xC4\x8C" "ebelarska \xC5\xA0kofja \xC5\xBD" "alec";  // UTF-8
  const std::string expected = "<r a=" + text + "> T(" + text + ") </r>";
  // Puts body both in attribute a and in the element text, so decoding is tested in both places.
  auto doc = [](std::string decl, std::string body) { return decl + "<r a='" + body + "'>" + body + "</r>"; };
  const std::string utf8Body = "<r a='" + text + "'>" + text + "</r>";
  const struct {
    const char* Name;
    std::string Doc;
    int CodePage;
    std::string Expected;
  } cases[] = {
      {"UTF-8, nothing named", utf8Body, 65001, expected},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8Body, 65001, expected},
      {"UTF-8 declared", "<?xml version='1.0' encoding='utf-8'?>" + utf8Body, 65001, expected},
      {"UTF-16LE with its mark", Utf16("<?xml version='1.0' encoding='UTF-16'?>\r\n" + utf8Body, false, true), 1200,
       expected},
      {"UTF-16BE with its mark", Utf16(utf8Body, true, true), 1201, expected},
      {"UTF-16LE without a mark", Utf16("<?xml version='1.0' encoding='UTF-16'?>" + utf8Body, false, false), 1200,
       expected},
      {"UTF-16BE without a mark", Utf16("<?xml version='1.0'?>" + utf8Body, true, false), 1201, expected},
      {"windows-1250", doc("<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n", "\xC8" "ebelarska \x8Akofja \x8E" "alec"),
       1250, expected},
      {"ISO-8859-2", doc("<?xml version='1.0' encoding = \"ISO-8859-2\" standalone='yes'?>",
                         "\xC8" "ebelarska \xA9kofja \xAE" "alec"),
       28592, expected},
      {"IBM852", doc("<?xml version='1.0' encoding='IBM852'?>", "\xAC" "ebelarska \xE6kofja \xA6" "alec"), 852, expected},
      {"unknown set", doc("<?xml version='1.0' encoding='x-klingon'?>", "a"), 0,
       "ERR:The XML document is written in the character set 'x-klingon', which cannot be read"},
      {"8-bit bytes that name UTF-16", doc("<?xml version='1.0' encoding='UTF-16'?>", "a"), 0,
       "ERR:The XML document is written in 8-bit characters but its declaration names the character set 'UTF-16'"},
      {"UTF-16 mark that names a code page", Utf16("<?xml version='1.0' encoding='windows-1250'?><r/>", false, true), 0,
       "ERR:The XML document is written in UTF-16 but its declaration names the character set 'windows-1250'"},
      {"UTF-8 mark that names a code page", "\xEF\xBB\xBF" + doc("<?xml version='1.0' encoding='windows-1250'?>", "a"), 0,
       "ERR:The XML document is written in UTF-8 but its declaration names the character set 'windows-1250'"},
      {"UTF-8 bytes that are not UTF-8", doc("", "\xC8" "ebelarska"), 65001,
       "ERR:The XML document is not well formed at line 1, column 7: not well-formed (invalid token)"},
  };
  // Each case is checked three times: once for the trace, once through the fuzz harness, and once
  // more to read CodePage.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Nodes(c.Doc), c.Expected);
    EXPECT_EQ(CheckXmlInput(c.Doc), "");
    // A separate reader is run to the end, swallowing XmlException. CodePage is 0 when the set was
    // refused. It keeps 65001 when the fault comes only after UTF-8 was chosen.
    TXmlReader reader(c.Doc);
    try {
      while (reader.Read()) {
      }
    } catch (const XmlException&) {
    }
    EXPECT_EQ(reader.CodePage(), c.CodePage);
  }
}

// The parser takes a declaration only as the document's first characters;
// blanks before it (after any mark) are left out and still counted where
// the nodes and faults stand.
TEST(XmlReader, BlanksBeforeTheDeclarationAreLeftOut) {
  // The declaration names windows-1250, so byte \x8A in the first case must come out as the UTF-8
  // pair C5 A0. That shows the declaration was honoured after the blank line.
  const std::string decl = "<?xml version='1.0' encoding='windows-1250'?>";
  const struct {
    const char* Name;
    std::string Doc;
    std::string Expected;
    Int64 RootLine, RootColumn;
  } cases[] = {
      {"a blank line", "\n" + decl + "\n<r a='\x8A'/>", "<r a=\xC5\xA0/>", 3, 1},
      {"blanks and CR LF after a mark", "\xEF\xBB\xBF \t\r\n  <?xml version='1.0'?><r/>", "<r/>", 2, 24},
      {"UTF-16 with a blank line", Utf16("\r\n<?xml version='1.0' encoding='UTF-16'?>\n<r/>", false, true), "<r/>", 3, 1},
      {"UTF-16BE, no mark", Utf16("  <?xml version='1.0'?><r/>", true, false), "<r/>", 1, 24},
      {"a fault after them", "\n\n <?xml version='1.0'?><r></s>",
       "<r> ERR:The XML document is not well formed at line 3, column 28: mismatched tag", 3, 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Nodes(c.Doc), c.Expected);
    TXmlReader reader(c.Doc);
    ASSERT_TRUE(reader.Read());
    EXPECT_EQ(reader.Line(), c.RootLine);
    EXPECT_EQ(reader.Column(), c.RootColumn);
  }
  // Blanks before the root alone were always read as they stand.
  EXPECT_EQ(Nodes("\n  <r/>"), "<r/>");
}

// Long documents in the 8-bit and 16-bit sets are decoded piece by piece;
// no character is cut where a piece ends, whatever the block size.
TEST(XmlReader, DecodedPiecesKeepEveryCharacter) {
  std::string body;
  // Each of the 300 elements carries a two-byte and a four-byte UTF-8 character. In UTF-16 the
  // second one becomes a surrogate pair.
  for (int i = 0; i < 300; ++i) body += "<v n='" + std::to_string(i) + "'>\xC4\x8D\xF0\x9F\x98\x80 " + std::to_string(i) + "</v>";
  const std::string doc = "<?xml version='1.0' encoding='UTF-16'?><r>" + body + "</r>";
  for (bool bigEndian : {false, true}) {
    const std::string wide = Utf16(doc, bigEndian, true);
    // The expected trace comes from the UTF-8 text with its declaration removed. An 8-bit document
    // that names UTF-16 is refused.
    const std::string expected = Nodes(doc.substr(doc.find("?>") + 2));
    // Block sizes 1, 3 and 7 cut through byte pairs and surrogate pairs at ever-changing places.
    for (size_t block : {1, 3, 7, 1000}) {
      SCOPED_TRACE(block);
      EXPECT_EQ(ReadXmlStream(wide, block, false), expected);
    }
  }
  std::string cp1250 = "<?xml version='1.0' encoding='windows-1250'?><r>", utf8 = "<r>";
  for (int i = 0; i < 300; ++i) {
    // Padding by i % 7 shifts where each \x8A falls relative to the block edges.
    cp1250 += "<v>\x8A" + std::string(static_cast<size_t>(i % 7), 'x') + "</v>";
    utf8 += "<v>\xC5\xA0" + std::string(static_cast<size_t>(i % 7), 'x') + "</v>";
  }
  cp1250 += "</r>";
  utf8 += "</r>";
  for (size_t block : {1, 5, 64}) EXPECT_EQ(ReadXmlStream(cp1250, block, false), Nodes(utf8)) << block;
}

TEST(XmlReader, BlockBoundariesDoNotChangeWhatIsRead) {
  // The trace at the default block size is the reference for all the smaller ones.
  const std::string expected = ReadXmlStream(FullDocument, TXmlReaderOptions().BlockSize, true);
  for (size_t blockSize : {1, 2, 3, 5, 7, 64}) {
    SCOPED_TRACE(blockSize);
    EXPECT_EQ(ReadXmlStream(FullDocument, blockSize, true), expected);
  }
}

TEST(XmlReader, LargeStreamIsReadToTheEnd) {
  std::string doc = std::string("<rs:data ") + kRowsetNamespaces + ">";
  const int rows = 50000;
  for (int i = 0; i < rows; ++i) doc += "<z:row ID='" + std::to_string(i) + "' Name='row &#x26; more'/>\r\n";
  doc += "</rs:data>";
  TMemoryStream stream;
  stream.Write(doc.data(), static_cast<Int64>(doc.size()));
  // Rewinds after writing; otherwise the reader would start at the end of the stream.
  stream.SetPosition(0);
  TXmlReader reader(stream);
  int count = 0;
  while (reader.Read()) {
    // No namespace is mapped, so names compare as written, prefix included.
    if (reader.NodeType() == ntElement && reader.Name() == u"z:row") {
      // ASSERT stops at the first wrong row instead of reporting thousands of failures.
      ASSERT_EQ(U8(reader.AttributeValue(reader.FindAttribute(u"ID"))), std::to_string(count));
      ++count;
    }
  }
  EXPECT_EQ(count, rows);
}

// Every prefix of a document reads to an end or fails with XmlException;
// once the root element has begun, a cut always fails.
// Names are kept once each; a document of more distinct names than are
// kept has them forgotten between blocks and every node still gives its own.
TEST(XmlReader, DocumentOfManyDistinctNamesKeepsEachNodesName) {
  const int names = 5000;
  std::string doc = "<r>";
  for (int i = 0; i < names; ++i) {
    const std::string n = std::to_string(i);
    // Each number n gives two elements named e<n>: the first with attributes a<n> and a, the
    // second empty. Every name is new to the reader.
    doc += "<e" + n + " a" + n + "='" + n + "' a='x'/><e" + n + "/>";
  }
  doc += "</r>";
  // A 4096-byte block makes the 5000 names arrive over many blocks.
  TXmlReader reader(doc, TXmlReaderOptions{.BlockSize = 4096});
  ASSERT_TRUE(reader.Read());
  int count = 0;
  // The loop ends at </r>, whose depth is 0.
  while (reader.Read() && reader.Depth() == 1) {
    // Two elements share each number, so count / 2 recovers n. For example, counts 6 and 7 both
    // expect e3.
    const std::string n = std::to_string(count / 2);
    ASSERT_EQ(U8(reader.Name()), "e" + n);
    if (count % 2 == 0) {
      ASSERT_EQ(reader.AttributeCount(), 2);
      ASSERT_EQ(U8(reader.AttributeName(0)), "a" + n);
      ASSERT_EQ(U8(reader.AttributeValue(0)), n);
      ASSERT_EQ(U8(reader.AttributeName(1)), "a");
    } else {
      ASSERT_EQ(reader.AttributeCount(), 0);
    }
    ++count;
  }
  EXPECT_EQ(count, 2 * names);
}

TEST(XmlReader, EveryPrefixIsReadOrFailsCleanly) {
  // Every strict prefix is unfinished, because FullDocument ends in "</xml>". Even length 0 must
  // give an error and pass the harness check.
  for (size_t length = 0; length < FullDocument.size(); ++length) {
    const std::string_view prefix = std::string_view(FullDocument).substr(0, length);
    SCOPED_TRACE(length);
    EXPECT_NE(Nodes(prefix).find("ERR:"), std::string::npos);
    EXPECT_EQ(CheckXmlInput(prefix), "");
  }
  EXPECT_EQ(Nodes(FullDocument).find("ERR:"), std::string::npos);
}

TEST(XmlCorpus, EveryInputReadsSafelyAndAlikeFromEverySource) {
  // The corpus path is relative to the working directory the test runs in.
  const auto dir = std::filesystem::current_path() / "corpus" / "xml";
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    // Reads the whole file as bytes, because inputs need not be text.
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(CheckXmlInput(data), "");
    ++inputs;
  }
  // Fails if the directory is empty, so the test cannot pass without reading anything.
  EXPECT_GT(inputs, 0);
}

}  // namespace

}  // namespace xml_reader_test
