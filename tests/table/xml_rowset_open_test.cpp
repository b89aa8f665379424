// What the table's load makes of XML documents other than its own saves:
// rowsets in every character set a writer names, with the prefixes another
// library chose for the rowset's namespaces, and documents that are no
// rowset, refused naming what they lack, never opened as an empty table.
#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "table/TableFiles.h"
#include "table/VirtualTable.h"
#include "tests/support/exception_message.h"

namespace xml_rowset_open_test {

namespace {

constexpr char kS[] = "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882";
constexpr char kDt[] = "uuid:C2F41010-65B3-11d1-A29F-00AA00C14882";
constexpr char kRs[] = "urn:schemas-microsoft-com:rowset";
constexpr char kZ[] = "#RowsetSchema";

struct Prefixes {
  std::string S = "s", Dt = "dt", Rs = "rs", Z = "z";
};

std::string Q(const std::string& prefix, const char* local) { return prefix.empty() ? local : prefix + ":" + local; }

// A rowset of an 8-bit and a wide text column, in UTF-8, written with the
// prefixes given (an empty one: the namespace is the default one where it
// is used).
std::string Rowset(const Prefixes& p, const std::string& rows) {
  auto ns = [](const std::string& prefix, const char* uri) {
    return std::string(" xmlns") + (prefix.empty() ? "" : ":" + prefix) + "='" + uri + "'";
  };
  auto column = [&](const char* name, const char* type) {
    return "<" + Q(p.S, "AttributeType") + " name='" + name + "'><" + Q(p.S, "datatype") + " " + Q(p.Dt, "type") +
           "='string' " + type + Q(p.Dt, "maxLength") + "='40'/></" + Q(p.S, "AttributeType") + ">";
  };
  // A default namespace stands on the elements of its own.
  auto open = [&](const std::string& prefix, const char* uri, const char* local) {
    return "<" + Q(prefix, local) + (prefix.empty() ? ns("", uri) : "");
  };
  std::string doc = "<xml" + (p.S.empty() ? "" : ns(p.S, kS)) + ns(p.Dt, kDt) + ns(p.Rs, kRs) +
                    (p.Z.empty() ? "" : ns(p.Z, kZ)) + ">\n";
  doc += open(p.S, kS, "Schema") + " id='RowsetSchema'><" + Q(p.S, "ElementType") + " name='row' content='eltOnly'>";
  doc += column("ID", "") + column("Town", (Q(p.Rs, "dbtype") + "='str' ").c_str());
  doc += "</" + Q(p.S, "ElementType") + "></" + Q(p.S, "Schema") + ">\n<" + Q(p.Rs, "data") + ">\n";
  // The rows are given as "<row .../>".
  const std::string row = open(p.Z, kZ, "row");
  std::string body = rows;
  for (size_t at = body.find("<row"); at != std::string::npos; at = body.find("<row", at + row.size()))
    body.replace(at, 4, row);
  return doc + body + "\n</" + Q(p.Rs, "data") + ">\n</xml>\n";
}

const std::string kTowns = "\xC4\x8C" "ebelarska ulica 5, \xC5\xA0kofja Loka, \xC5\xBD" "alec";  // UTF-8
const std::string kRows = "<row ID='1' Town='" + kTowns + "'/>\n<row ID='2' Town='Kranj'/>";

void Load(TVirtualTable& table, const std::string& bytes) {
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<Int64>(bytes.size()));
  table.LoadFromStream(stream, true, true);
}

// The rows as the table holds them, one line each.
std::string Shown(TVirtualTable& table) {
  std::string out;
  table.Open();
  for (table.First(); !table.Eof(); table.Next()) {
    for (int i = 0; i < table.FieldCount(); ++i) out += (i > 0 ? "|" : "") + StringToUtf8(table.Fields()[i]->AsString());
    out += "\n";
  }
  return out;
}

const std::string kShown = "1|" + kTowns + "\n2|Kranj\n";

// UTF-8 text in another set, letter by letter from the set's own table.
std::string Recode(const std::string& utf8, const std::vector<std::pair<std::string, char>>& letters) {
  std::string out = utf8;
  for (const auto& [letter, byte] : letters) {
    for (size_t at; (at = out.find(letter)) != std::string::npos;) out.replace(at, letter.size(), 1, byte);
  }
  return out;
}

std::string Utf16(const std::string& utf8, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : Utf8ToString(utf8)) {
    const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

}  // namespace

TEST(XmlRowsetOpen, FileFormatIsToldFromWhatStandsFirst) {
  const struct {
    std::string Bytes;
    TCRFileFormat Expected;
  } cases[] = {
      {"\r\n<xml xmlns:s='x'>", ffXML},
      {"  \t<?xml version='1.0'?>", ffXML},
      {"<!-- saved by hand -->\n<xml>", ffXML},
      {"\xEF\xBB\xBF\n<!DOCTYPE xml>", ffXML},
      {"\xFF\xFE<\0?\0x\0", ffXML},
      {"\xFE\xFF\0<\0?\0x", ffXML},
      {std::string("<\0x\0m\0l\0", 8), ffXML},
      {std::string("\0<\0x\0m\0l", 8), ffXML},
      {"<xyz  ", ffVTD},
      {std::string("\x03\x00\x00\x00\x00", 5), ffVTD},
      {std::string("\x00\x00\x02\x00\x00", 5), ffVTD},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Bytes);
    EXPECT_EQ(DetectFileFormat(reinterpret_cast<const Byte*>(c.Bytes.data()), c.Bytes.size()), c.Expected);
  }
}

// A rowset opens with its letters in the set its mark or declaration names,
// also when blanks or a comment stand before it.
TEST(XmlRowsetOpen, EveryCharacterSetOpensWithItsLetters) {
  const std::string utf8 = Rowset({}, kRows);
  auto declared = [&](const char* name, const std::vector<std::pair<std::string, char>>& letters) {
    return "<?xml version=\"1.0\" encoding=\"" + std::string(name) + "\" standalone=\"yes\"?>\r\n" +
           Recode(utf8, letters);
  };
  const struct {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"UTF-8 without a declaration", utf8},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8},
      {"after a blank line", "\r\n\r\n" + utf8},
      {"after a comment", "<!-- exported -->\n" + utf8},
      {"UTF-16LE", Utf16("<?xml version='1.0' encoding='UTF-16'?>\r\n" + utf8, false)},
      {"UTF-16BE", Utf16(utf8, true)},
      {"windows-1250", declared("windows-1250", {{"\xC4\x8C", '\xC8'}, {"\xC5\xA0", '\x8A'}, {"\xC5\xBD", '\x8E'}})},
      {"ISO-8859-2", declared("ISO-8859-2", {{"\xC4\x8C", '\xC8'}, {"\xC5\xA0", '\xA9'}, {"\xC5\xBD", '\xAE'}})},
      {"IBM852", declared("IBM852", {{"\xC4\x8C", '\xAC'}, {"\xC5\xA0", '\xE6'}, {"\xC5\xBD", '\xA6'}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TVirtualTable table;
    ASSERT_NO_THROW(Load(table, c.Bytes));
    EXPECT_EQ(Shown(table), kShown);
  }
  TVirtualTable table;
  EXPECT_EQ(ExceptionMessage([&] { Load(table, declared("x-mac-klingon", {})); }),
            "The XML document is written in the character set 'x-mac-klingon', which cannot be read");
  EXPECT_FALSE(table.Active());
}

// Generic XML libraries choose their own prefixes ("ns0"), or make a
// namespace the default one: the rowset's elements are known by their
// namespace, not by their prefix.
TEST(XmlRowsetOpen, RowsetElementsAreKnownByTheirNamespace) {
  const Prefixes cases[] = {
      {"ns0", "ns1", "ns2", "ns3"},
      {"", "dt", "rs", ""},
      {"S", "DT", "RS", "Z"},
  };
  for (const Prefixes& p : cases) {
    SCOPED_TRACE(p.S + " " + p.Dt + " " + p.Rs + " " + p.Z);
    TVirtualTable table;
    ASSERT_NO_THROW(Load(table, Rowset(p, kRows)));
    EXPECT_EQ(Shown(table), kShown);
  }
}

// A document that is no rowset, or holds what the table would not read,
// is refused naming it; the table stays closed, with no columns, so that
// no save can write an empty table over the file.
TEST(XmlRowsetOpen, WhatIsNoRowsetIsRefusedNamingWhatItLacks) {
  const std::string rowset = Rowset({}, kRows);
  std::string foreign = rowset;
  foreign.replace(foreign.find(kS), std::string(kS).size(), "urn:other-schema");
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Message;
  } cases[] = {
      {"a data packet",
       "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
       "<FIELD attrname=\"ID\" fieldtype=\"i4\"/></FIELDS></METADATA><ROWDATA><ROW ID=\"1\"/></ROWDATA></DATAPACKET>",
       "The XML document is not a rowset: it has no schema (s:Schema)"},
      {"records of elements", "<?xml version=\"1.0\"?><RECORDS><RECORD><ID>1</ID></RECORD></RECORDS>",
       "The XML document is not a rowset: it has no schema (s:Schema)"},
      {"schema elements of another namespace", foreign,
       "The XML document is not a rowset: it has no schema (s:Schema)"},
      {"a schema without columns",
       std::string("<xml xmlns:s='") + kS + "' xmlns:rs='" + kRs + "'><s:Schema id='RowsetSchema'/><rs:data/></xml>",
       "The XML document is not a rowset: it has no column (s:AttributeType in s:Schema)"},
      {"no data", rowset.substr(0, rowset.find("<rs:data>")) + "</xml>",
       "The XML document is not a rowset: it has no data (rs:data)"},
      {"rows of another element", Rowset({}, "<ROW ID='1'/>"),
       "The XML rowset holds <ROW> (line 4) among its rows, which is no row"},
      {"an attribute named twice", Rowset({}, "<row ID='1'/>\n<row ID='2' Town='a' ID='3'/>"),
       "The XML document is not well formed at line 5, column 24: duplicate attribute"},
      {"an attribute of no column", Rowset({}, "<row ID='1'/>\n<row ID='2' City='a'/>"),
       "Row 2 has the attribute 'City' (line 5), which names no column of the rowset"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TVirtualTable table;
    EXPECT_EQ(ExceptionMessage([&] { Load(table, c.Bytes); }), c.Message);
    EXPECT_FALSE(table.Active());
    EXPECT_EQ(table.FieldDefs().Count(), 0);
  }
}

// Other writers put a blank between a date and its time.
TEST(XmlRowsetOpen, ADateAndTimeWithABlankKeepsItsTime) {
  const std::string doc = std::string("<xml xmlns:s='") + kS + "' xmlns:dt='" + kDt + "' xmlns:rs='" + kRs +
                          "' xmlns:z='" + kZ +
                          "'><s:Schema><s:ElementType name='row'><s:AttributeType name='At'><s:datatype "
                          "dt:type='dateTime'/></s:AttributeType></s:ElementType></s:Schema><rs:data>"
                          "<z:row At='2020-01-02 03:04:05'/><z:row At='2020-01-02T03:04:05.250'/></rs:data></xml>";
  TVirtualTable table;
  Load(table, doc);
  table.Open();
  for (const char16_t* expected : {u"2020-01-02 03:04:05.000", u"2020-01-02 03:04:05.250"}) {
    EXPECT_EQ(StringToUtf8(FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", table.FieldByName(u"At")->AsDateTime())),
              StringToUtf8(expected));
    table.Next();
  }
}

}  // namespace xml_rowset_open_test
