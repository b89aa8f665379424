// XML rowset columns whose declarations do not hold their values (sizes,
// precisions and text kinds other programs and older exports declare), and
// names and kept elements that a saved file could not hold: each loads
// whole and saves so that it reopens as it was, or is refused naming the
// row, the column and what it declared.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/rtl/Bcd.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "table/VirtualTable.h"
#include "table/XmlRowset.h"
#include "tests/support/exception_message.h"
#include "tests/table/xml_rowset_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace xml_rowset_declarations_test {

namespace {

using namespace xml_rowset_fixture;

// A value as the user sees it held: numbers exactly, texts as UTF-8.
std::string Held(TField& field) {
  if (field.IsNull()) return "null";
  char out[64];
  switch (field.DataType()) {
    case ftSingle: case ftFloat: case ftExtended: case ftCurrency:
      std::snprintf(out, sizeof out, "%.17g", field.AsFloat());
      return out;
    case ftBCD: case ftFMTBcd: return StringToUtf8(BcdToStr(field.AsBCD(), u'.'));
    case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftLongWord: case ftShortint: case ftByte:
      return std::to_string(field.AsLargeInt());
    default: return StringToUtf8(field.AsString());
  }
}

// The table saved in the form, reopened: its first field's type and every
// value of its first column.
struct Reopened {
  TFieldType Type;
  std::string Values;
};
Reopened SaveAndReopen(TVirtualTable& table, bool xml) {
  TMemoryStream stream;
  if (xml) table.SaveToXML(stream);
  else table.SaveToStream(stream);
  TVirtualTable again;
  again.LoadFromStream(stream);
  again.Open();
  Reopened result{again.Fields()[0]->DataType(), ""};
  for (again.First(); !again.Eof(); again.Next()) result.Values += Held(*again.Fields()[0]) + ";";
  return result;
}

std::string Values(TVirtualTable& table) {
  std::string values;
  for (table.First(); !table.Eof(); table.Next()) values += Held(*table.Fields()[0]) + ";";
  return values;
}

class XmlRowsetDeclarations : public ::testing::Test {
 protected:
  void TearDown() override { FormatSettings = FSaved; }
  TempFolder Folder;

 private:
  TFormatSettings FSaved = FormatSettings;
};

}  // namespace

// Rowsets generated with every declared type, each with precisions and
// scales that do not describe it (negative, narrower than the type, wider
// than any column, a scale above the precision), holding the type's
// extreme values. Each loads with every value whole and reopens from the
// table's own XML and VTD saves with the same type and values (where an
// "i8" of precision 1 to 10 read bytes past a 4-byte slot, an "i2" of
// precision 1 to 4 was saved as "i1", a precision of -1 was saved as
// 65535 and refused on reopening), or it is refused naming the column and
// the declared precision and scale, and only where no numeric column has
// that shape.
TEST_F(XmlRowsetDeclarations, LyingDeclarationsLoadWholeOrAreRefusedNamingThem) {
  struct Type {
    const char* Datatype;  // without precision and scale
    std::vector<const char*> Values;
    bool Numeric;          // a precision and scale that make its layout
  };
  const Type types[] = {
      {"dt:type='i1' dt:maxLength='1'", {"-128", "127"}, false},
      {"dt:type='ui1' dt:maxLength='1'", {"0", "255"}, false},
      {"dt:type='i2' dt:maxLength='2'", {"-32768", "32767", "1000"}, false},
      {"dt:type='ui2' dt:maxLength='2'", {"65535"}, false},
      {"dt:type='int' dt:maxLength='4'", {"-2147483648", "2147483647"}, false},
      {"dt:type='ui4' dt:maxLength='4'", {"4294967295"}, false},
      {"dt:type='i8' dt:maxLength='8'", {"-9223372036854775808", "9223372036854775807", "4294967296"}, false},
      {"dt:type='r4' dt:maxLength='4'", {"1234.5677", "-3.4028235E38"}, false},
      {"dt:type='float' dt:maxLength='8'", {"0.30000000000000004", "-1.7976931348623157E308"}, false},
      {"dt:type='number' rs:dbtype='currency' dt:maxLength='8'", {"922337203685477.5807", "-0.0001"}, true},
      {"dt:type='number' rs:dbtype='numeric' dt:maxLength='19'",
       {"12345678901234567890.123", "-0.000001", "7"}, true},
      {"dt:type='datetime' rs:dbtype='variantdate' dt:maxLength='16'", {"2026-12-15T13:05:07.25"}, false},
  };
  const int precisions[] = {-1, 0, 1, 4, 8, 10, 19, 40, 70000};
  // A scale shapes only a number's column.
  const std::vector<int> scales = {-1, 0, 2, 5, 70}, noScale = {0};
  int loaded = 0, refused = 0;
  for (const Type& type : types) {
    for (int precision : precisions) {
      for (int scale : type.Numeric ? scales : noScale) {
        const std::string declared = std::string(type.Datatype) + " rs:precision='" + std::to_string(precision) +
                                     "' rs:scale='" + std::to_string(scale) + "'";
        SCOPED_TRACE(declared);
        std::string rows;
        for (const char* value : type.Values) rows += "<z:row A='" + std::string(value) + "'/>";
        TVirtualTable table;
        const std::string message = ExceptionMessage([&] { Load(table, Doc(Col("A", declared), rows)); });
        if (message != "no error") {
          ++refused;
          // Only a numeric shape no column has, named with the column.
          EXPECT_TRUE(type.Numeric) << message;
          EXPECT_NE(message.find("Column 'A' declares precision " + std::to_string(precision) + " and scale " +
                                 std::to_string(scale)),
                    std::string::npos)
              << message;
          EXPECT_TRUE(precision < 0 || scale < 0 || scale > 63 || precision > 0xFFFF ||
                      (precision > 0 && scale > precision))
              << message;
          continue;
        }
        ++loaded;
        std::string held = Values(table);
        const TFieldType loadedType = table.Fields()[0]->DataType();
        // Every value as written, to the last digit: the text as its type
        // reads it.
        std::string written;
        for (const char* value : type.Values) {
          char out[64];
          switch (loadedType) {
            case ftSingle: std::snprintf(out, sizeof out, "%.17g", static_cast<double>(std::strtof(value, nullptr))); break;
            case ftFloat: case ftCurrency: std::snprintf(out, sizeof out, "%.17g", std::strtod(value, nullptr)); break;
            case ftDateTime: std::snprintf(out, sizeof out, "%s", "2026-12-15 13:05:07.250"); break;
            default: std::snprintf(out, sizeof out, "%s", value); break;
          }
          written += std::string(out) + ";";
        }
        if (loadedType == ftDateTime) {
          held.clear();
          for (table.First(); !table.Eof(); table.Next())
            held += StringToUtf8(FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", table.Fields()[0]->AsDateTime())) + ";";
        }
        EXPECT_EQ(held, written);
        for (bool xml : {true, false}) {
          SCOPED_TRACE(xml ? "XML" : "VTD");
          const Reopened again = SaveAndReopen(table, xml);
          EXPECT_EQ(again.Type, loadedType);
          if (loadedType != ftDateTime) {
            EXPECT_EQ(again.Values, Values(table));
          }
        }
      }
    }
  }
  // The generator makes both kinds.
  EXPECT_GT(loaded, 100);
  EXPECT_GT(refused, 20);
}

// Rowsets the export wrote before this round declared integer columns as
// numerics of 8 digits (small integers and words of 4) and reals of 16
// digits and no decimals: they load whole (where the whole file was refused
// with "BCD overflow", naming nothing, and a real lost its fraction), and
// reopen as loaded. A value past every numeric is refused naming its row,
// its column and the declared precision and scale; a value its integer
// column cannot hold names its row and column.
TEST_F(XmlRowsetDeclarations, OldExportsLoadAndRefusalsNameRowColumnAndPrecision) {
  const auto numeric = [](int precision) {
    return "dt:type='number' rs:dbtype='numeric' dt:maxLength='19' rs:scale='0' rs:precision='" +
           std::to_string(precision) + "' rs:fixedlength='true' rs:maybenull='true'";
  };
  struct Case {
    std::string Column;
    std::vector<const char*> Values;
    const char* Held;
  };
  const Case cases[] = {
      {numeric(8), {"1", "2147483647", "-2147483648"}, "1;2147483647;-2147483648;"},
      {numeric(4), {"32767", "65535"}, "32767;65535;"},
      {numeric(16), {"1.5", "-1234567890.125", "3"}, "1.5;-1234567890.125;3;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Column);
    std::string rows;
    for (const char* value : c.Values) rows += "<z:row N='" + std::string(value) + "'/>";
    TVirtualTable table;
    Load(table, Doc(Col("N", c.Column), rows));
    EXPECT_EQ(table.Fields()[0]->DataType(), ftFMTBcd);
    EXPECT_EQ(Values(table), c.Held);
    for (bool xml : {true, false}) EXPECT_EQ(SaveAndReopen(table, xml).Values, c.Held);
  }

  struct Refusal {
    std::string Text;
    const char* Message;
  };
  const std::string digits70(70, '9');
  const Refusal refusals[] = {
      {Doc(Col("N", numeric(10)), "<z:row N='1'/><z:row N='" + digits70 + "'/>"),
       "Row 2, column 'N' holds 9999999999999999999999999999999999999999999999999999999999999999999999, which its "
       "declared precision 10 and scale 0 cannot hold"},
      {Doc(Col("S", "dt:type='i2' dt:maxLength='2' rs:precision='5'"), "<z:row S='1'/><z:row S='2'/><z:row S='70000'/>"),
       "(row 3, column 'S')"},
      {Doc(Col("D", "dt:type='date' dt:maxLength='6'"), "<z:row D='2024-2-10'/>"),
       "Invalid XML document (row 1, column 'D')"},
  };
  for (const Refusal& r : refusals) {
    TVirtualTable table;
    const std::string message = ExceptionMessage([&] { Load(table, r.Text); });
    EXPECT_NE(message.find(r.Message), std::string::npos) << message;
    EXPECT_FALSE(table.Active());
  }
  // Into the table's own fields no column is widened: the value is refused.
  TVirtualTable own;
  own.FieldDefs().Add(u"N", ftFMTBcd, 0)->SetPrecision(8);
  const std::string message =
      ExceptionMessage([&] { Load(own, Doc(Col("N", numeric(8)), "<z:row N='2147483647'/>"), false); });
  EXPECT_EQ(message, "Row 1, column 'N' holds 2147483647, which its declared precision 8 and scale 0 cannot hold");
}

// An 8-bit text column of another program's rowset holding letters beyond
// the ANSI code page (Cyrillic, CJK, an emoji) loads them whole, as wide
// text (where each became "?" without a word), and the table's XML and VTD
// saves reopen them whole; ElementTree reads the saved XML alike. Loaded
// into the table's own 8-bit field, such a value is refused naming its row,
// its column and the character.
TEST_F(XmlRowsetDeclarations, EightBitTextHoldingOtherLettersIsKeptWhole) {
  const std::string str = Col("T", "dt:type='string' rs:dbtype='str' dt:maxLength='20'") +
                          Col("M", "dt:type='string' rs:dbtype='str' dt:maxLength='2147483647' rs:long='true'") +
                          Col("P", "dt:type='string' rs:dbtype='str' dt:maxLength='20'");
  const std::string rows =
      "<z:row T='\xC4\x8C" "ebela' M='a' P='plain'/>"
      "<z:row T='\xD0\x9A\xD0\xBE\xD0\xB4 \xE6\x97\xA5\xE6\x9C\xAC' M='\xF0\x9F\x98\x80 \xD0\xA2\xD0\xB8\xD0\xBF' "
      "P='\xC5\xA0ola'/>";
  TVirtualTable table;
  Load(table, Doc(str, rows));
  EXPECT_EQ(table.FieldByName(u"T")->DataType(), ftWideString);
  EXPECT_EQ(table.FieldByName(u"M")->DataType(), ftWideMemo);
  // A column whose letters the code page holds stays 8-bit.
  EXPECT_EQ(table.FieldByName(u"P")->DataType(), ftString);
  table.Last();
  EXPECT_EQ(table.FieldByName(u"T")->AsString(), u"\u041A\u043E\u0434 \u65E5\u672C");
  EXPECT_EQ(table.FieldByName(u"M")->AsString(), u"\U0001F600 \u0422\u0438\u043F");
  EXPECT_EQ(table.FieldByName(u"P")->AsString(), u"\u0160ola");
  for (bool xml : {true, false}) {
    const Reopened again = SaveAndReopen(table, xml);
    EXPECT_EQ(again.Values, "\xC4\x8C" "ebela;\xD0\x9A\xD0\xBE\xD0\xB4 \xE6\x97\xA5\xE6\x9C\xAC;");
  }
  table.SaveToXML(Folder.File("t.xml"));
  const ProgramResult read =
      RunProgram({"/usr/bin/python3", "-c",
                  "import sys, xml.etree.ElementTree as E\n"
                  "for r in E.parse(sys.argv[1]).getroot().iter('{#RowsetSchema}row'): print(r.get('T'), r.get('M'))",
                  Folder.PathOf("t.xml")});
  ASSERT_TRUE(read.Ok()) << read.Output;
  EXPECT_EQ(read.Output, "\xC4\x8C" "ebela a\n\xD0\x9A\xD0\xBE\xD0\xB4 \xE6\x97\xA5\xE6\x9C\xAC "
                         "\xF0\x9F\x98\x80 \xD0\xA2\xD0\xB8\xD0\xBF\n");

  TVirtualTable own;
  own.FieldDefs().Add(u"T", ftString, 20);
  own.FieldDefs().Add(u"M", ftMemo);
  own.FieldDefs().Add(u"P", ftString, 20);
  const std::string message = ExceptionMessage([&] { Load(own, Doc(str, rows), false); });
  EXPECT_EQ(message, "Row 2, column 'T' holds the character '\xD0\x9A' (U+041A), which its 8-bit text (code page "
                     "1250) cannot hold");
}

// Names and kept elements a saved file cannot hold refuse the save naming
// them, and the file saved before stays: a VTD file's names beyond its code
// page (where "Код" and "Тип" both became "??" and the file did not open
// again), an XML name with a character XML forbids, a kept nested row
// holding one. A name with a line break or a letter of the code page is
// saved and reopens whole.
TEST_F(XmlRowsetDeclarations, NamesAndKeptRowsAFileCannotHoldRefuseTheSave) {
  struct Case {
    std::vector<const char16_t*> Names;
    bool Xml;
    const char* Message;  // nullptr: saved, and reopened with the names
  };
  const Case cases[] = {
      {{u"\u041A\u043E\u0434", u"\u0422\u0438\u043F"}, false,
       "The name of field '\xD0\x9A\xD0\xBE\xD0\xB4' holds the character '\xD0\x9A' (U+041A), which a VTD file "
       "cannot hold (its names are 8-bit, in code page 1250)"},
      {{u"ok", u"\u65E5"}, false, "The name of field '\xE6\x97\xA5' holds the character"},
      {{u"\u010Cebela", u"line\nbreak"}, false, nullptr},
      {{u"a\x01" u"b"}, true, "The name of column 1 ('a\x01" "b') holds the character U+0001"},
      {{u"ok", u"x\uFFFF"}, true, "The name of column 2 ('x\xEF\xBF\xBF') holds the character U+FFFF"},
      {{u"\u041A\u043E\u0434", u"line\nbreak", u"tab\there"}, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Names.back()));
    auto t = std::make_unique<TVirtualTable>();
    for (const char16_t* name : c.Names) t->AddField(name, ftInteger);
    t->Open();
    t->Append();
    t->Fields()[0]->SetAsInteger(5);
    t->Post();
    const String file = Folder.File(c.Xml ? "n.xml" : "n.vtd");
    {
      std::ofstream before(StringToUtf8(file), std::ios::binary);
      before << "old";
    }
    const std::string message =
        ExceptionMessage([&] { c.Xml ? t->SaveToXML(file) : t->SaveToFile(file); });
    if (c.Message != nullptr) {
      EXPECT_NE(message.find(c.Message), std::string::npos) << message;
      EXPECT_EQ(ReadBytes(StringToUtf8(file)), "old");
      continue;
    }
    ASSERT_EQ(message, "no error");
    TVirtualTable again;
    again.LoadFromFile(file);
    ASSERT_EQ(again.FieldDefs().Count(), static_cast<int>(c.Names.size()));
    for (size_t i = 0; i < c.Names.size(); ++i) EXPECT_EQ(again.FieldDefs()[static_cast<int>(i)]->Name(), c.Names[i]);
  }

  // A table without columns (a VTD file may hold one) has no rowset that
  // would open again.
  {
    TMemoryStream bare;
    const char header[] = {'\x20', '\xA8', 0, 0, 0, 0, 0, 0, 0, 0};
    bare.WriteBuffer(header, sizeof header);
    bare.SetPosition(0);
    TVirtualTable none;
    none.LoadFromStream(bare);
    ASSERT_EQ(none.FieldCount(), 0);
    const String file = Folder.File("none.xml");
    std::ofstream(StringToUtf8(file), std::ios::binary) << "old";
    EXPECT_EQ(ExceptionMessage([&] { none.SaveToXML(file); }),
              "The table has no column, and an XML rowset must have one: it cannot be saved as XML");
    EXPECT_EQ(ReadBytes(StringToUtf8(file)), "old");
  }

  // A nested row kept from the document read, given a character XML
  // forbids, refuses the save naming its row and element.
  TVirtualTable nested;
  Load(nested, Doc(Col("ID", "dt:type='int' dt:maxLength='4'"),
                   "<z:row ID='1'/><z:row ID='2'><sub A='x'/></z:row>"));
  nested.SaveToXML(Folder.File("nested.xml"));
  const std::string before = ReadBytes(Folder.PathOf("nested.xml"));
  for (auto& [key, children] : nested.XmlRowsetKept()->RowChildren) children[0].Attributes[0].second = u"x\uFFFE";
  EXPECT_EQ(ExceptionMessage([&] { nested.SaveToXML(Folder.File("nested.xml")); }),
            "Row 2, nested element 'sub' holds the character U+FFFE, which an XML document cannot hold");
  EXPECT_EQ(ReadBytes(Folder.PathOf("nested.xml")), before);
}

}  // namespace xml_rowset_declarations_test

namespace xml_rowset_declarations_test {

// A column whose name the ANSI code page lacks letters of keeps its values
// when the table's definitions change (a field added and taken away), as
// every other column does.
TEST_F(XmlRowsetDeclarations, ANameBeyondTheCodePageKeepsItsValuesAcrossAChangeOfDefinitions) {
  TVirtualTable table;
  table.AddField(u"\u041A\u043E\u0434", ftInteger);
  table.AddField(u"\u0422\u0438\u043F", ftWideString, 10);
  table.Open();
  table.Append();
  table.Fields()[0]->SetAsInteger(7);
  table.Fields()[1]->SetAsString(u"\u041C\u0438\u0440");
  table.Post();
  table.AddField(u"Extra", ftInteger);
  table.DeleteField(u"Extra");
  table.Open();
  table.First();
  ASSERT_EQ(table.RecordCount(), 1);
  EXPECT_EQ(table.FieldByName(u"\u041A\u043E\u0434")->AsInteger(), 7);
  EXPECT_EQ(table.FieldByName(u"\u0422\u0438\u043F")->AsString(), u"\u041C\u0438\u0440");
}

}  // namespace xml_rowset_declarations_test
