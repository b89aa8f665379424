// XML rowset files: the schema's types, values, nulls, entities and aliases
// read into a virtual table; datasets written and read back; malformed and
// truncated documents refused without a partial table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>

#include "fuzz/xml_rowset_input.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/TextConvert.h"
#include "table/VirtualTable.h"
#include "table/XmlRowset.h"
#include "tests/support/exception_message.h"
#include "tests/table/xml_rowset_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace xml_rowset_test {

namespace {

// Converts to UTF-8 so that gtest compares plain byte strings and prints a readable value when a
// check fails.
std::string Utf8(const String& s) { return StringToUtf8(s); }

// Joins `times` copies of `text`, so a zero or negative count gives an empty string. It builds the
// 300-deep nesting of the fault cases.
std::string Repeat(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

using namespace xml_rowset_fixture;

// Saves into a memory stream and returns the bytes as they are, so a test can search or compare
// the written document without a file. The bytes are copied, so the result stays valid after the
// stream is gone.
std::string Saved(TMemDataSet& dataSet) {
  TMemoryStream stream;
  dataSet.SaveToXML(stream);
  return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

// Runs with a comma as the user's decimal separator, so that every "." in
// a document has to be the format's own.
class XmlRowset : public ::testing::Test {
 protected:
  // With a comma here, a saved ',' would show that the user's separator reached the document. It
  // also makes the test values such as "1234,5678" and "0,25" parse when a field is given text.
  void SetUp() override { FormatSettings.DecimalSeparator = u','; }
  // Restores the whole settings record, so any test that assigns other formats is also undone.
  void TearDown() override { FormatSettings = FSaved; }

 private:
  // Initialized when the fixture object is built, before SetUp runs, so it holds the settings from
  // before the comma was set.
  TFormatSettings FSaved = FormatSettings;
};

}  // namespace

// Fixes the exact output: CRLF line ends, two-space indenting, single-quoted attributes and a row
// that closes itself with " />". The int column is written with rs:number 1, nullable and
// writeunknown, and its datatype carries maxLength 4 and precision 10. Any change to attribute
// order, spacing or line ends fails the comparison.
TEST_F(XmlRowset, OneIntegerRowIsWrittenByteForByte) {
  TVirtualTable table;
  table.AddField(u"ID", ftInteger);
  table.Open();
  table.Append();
  table.FieldByName(u"ID")->SetAsInteger(7);
  table.Post();
  const std::string expected =
      "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
      "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>\r\n"
      "  <s:Schema id='RowsetSchema'>\r\n"
      "    <s:ElementType name='row' content='eltOnly' rs:updatable='true'>\r\n"
      "      <s:AttributeType name='ID' rs:number='1' rs:nullable='true' rs:writeunknown='true'>\r\n"
      "        <s:datatype dt:type='int' dt:maxLength='4' rs:precision='10' />\r\n"
      "      </s:AttributeType>\r\n"
      "      <s:extends type='rs:rowbase' />\r\n"
      "    </s:ElementType>\r\n"
      "  </s:Schema>\r\n"
      "  <rs:data>\r\n"
      "    <z:row ID='7' />\r\n"
      "  </rs:data>\r\n"
      "</xml>";
  EXPECT_EQ(Saved(table), expected);
}

// With no rows, rs:data is written with a start tag and an end tag. A row whose every value is
// null has no attributes and also gets a start tag and an end tag rather than closing itself. That
// row still reads back as one record.
TEST_F(XmlRowset, EmptyTablesAndAllNullRowsUseEndTags) {
  TVirtualTable table;
  table.AddField(u"ID", ftInteger);
  table.Open();
  std::string empty = Saved(table);
  EXPECT_NE(empty.find("  <rs:data>\r\n  </rs:data>\r\n</xml>"), std::string::npos) << empty;

  table.Append();
  table.Post();
  std::string nullRow = Saved(table);
  EXPECT_NE(nullRow.find("    <z:row>\r\n    </z:row>\r\n"), std::string::npos) << nullRow;
  TVirtualTable back;
  // `back` has no fields of its own, so its field comes from the saved schema, and the empty row
  // gives a null ID.
  Load(back, nullRow);
  ASSERT_EQ(back.RecordCount(), 1);
  EXPECT_TRUE(back.FieldByName(u"ID")->IsNull());
}

TEST_F(XmlRowset, EveryFieldTypeSurvivesWriteAndRead) {
  // ReadAs differs from Type only for ftExtended, which comes back as ftFloat. Size is the string
  // or GUID length and, for ftFMTBcd, the scale (4 here).
  struct Case {
    const char16_t* Name;
    TFieldType Type;
    Integer Size;
    TFieldType ReadAs;
    const char16_t* Value;  // set as text, compared as text
  };
  // The S value holds every character that needs escaping in a quoted attribute, plus a tab, which
  // an attribute value only keeps when it is written as a character reference. Dates and numbers
  // are given in the test's own formats, with a comma for decimals.
  const Case cases[] = {
      {u"S", ftString, 20, ftString, u"a&b<'c'>\"d\"\tz"},
      {u"W", ftWideString, 10, ftWideString, u"\u010d\u0161\u017e \u20ac"},
      {u"I16", ftSmallint, 0, ftSmallint, u"-32768"},
      {u"I32", ftInteger, 0, ftInteger, u"2147483647"},
      {u"U16", ftWord, 0, ftWord, u"65535"},
      {u"I64", ftLargeint, 0, ftLargeint, u"-9223372036854775807"},
      {u"U32", ftLongWord, 0, ftLongWord, u"4000000000"},
      {u"I8", ftShortint, 0, ftShortint, u"-5"},
      {u"U8", ftByte, 0, ftByte, u"200"},
      {u"B", ftBoolean, 0, ftBoolean, u"True"},
      {u"F", ftFloat, 0, ftFloat, u"1234,5678"},
      {u"X", ftExtended, 0, ftFloat, u"0,25"},
      {u"R", ftSingle, 0, ftSingle, u"1,5"},
      {u"C", ftCurrency, 0, ftCurrency, u"-12,3456"},
      {u"N", ftFMTBcd, 4, ftFMTBcd, u"12345678901234567890,1234"},
      {u"D", ftDate, 0, ftDate, u"24.2.2026"},
      {u"T", ftTime, 0, ftTime, u"13:45:07"},
      {u"DT", ftDateTime, 0, ftDateTime, u"1.1.1900 23:59:59"},
      {u"M", ftMemo, 0, ftMemo, u"line 1\r\nline 2 & more"},
      {u"WM", ftWideMemo, 0, ftWideMemo, u"\u0161irok \u2603"},
      {u"G", ftGuid, 38, ftGuid, u"{12345678-1234-1234-1234-123456789ABC}"},
  };
  TVirtualTable table;
  for (const Case& c : cases) table.AddField(c.Name, c.Type, c.Size);
  // The byte fields take bytes rather than text, so they are set and checked outside the case
  // table.
  table.AddField(u"VB", ftVarBytes, 8);
  table.AddField(u"BL", ftBlob);
  table.Open();
  table.Append();
  for (const Case& c : cases) table.FieldByName(c.Name)->SetAsString(c.Value);
  // Starts with a zero byte so the hex output has to keep leading zeros.
  table.FieldByName(u"VB")->SetAsBytes({0x00, 0xAB, 0x0F});
  table.FieldByName(u"BL")->SetAsBytes({0xFF, 0x10, 0x00, 0x7E});
  table.Post();
  // The second row stays fully null, and at the end every field is checked to read back null.
  table.Append();  // every value null
  table.Post();

  const std::string xml = Saved(table);
  // Under the comma separator, "1,5" or "1234,5678" written with the user's separator would leave
  // ",5" in the document.
  EXPECT_EQ(xml.find(",5"), std::string::npos) << "numbers are written with a point";
  EXPECT_NE(xml.find("F='1234.5678'"), std::string::npos) << xml;
  // Bytes are written as upper-case hex, two digits per byte, with no separator: 00 AB 0F becomes
  // 00AB0F.
  EXPECT_NE(xml.find("VB='00AB0F' BL='FF10007E'"), std::string::npos) << xml;
  TVirtualTable back;
  Load(back, xml);
  ASSERT_EQ(back.RecordCount(), 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.Name));
    TField* field = back.FieldByName(c.Name);
    // The loaded type comes from the schema that was written, so this checks the type mapping as
    // well as the value.
    EXPECT_EQ(field->DataType(), c.ReadAs);
    EXPECT_EQ(Utf8(field->AsString()), Utf8(c.Value));
  }
  EXPECT_EQ(back.FieldByName(u"VB")->AsBytes(), (std::vector<Byte>{0x00, 0xAB, 0x0F}));
  EXPECT_EQ(back.FieldByName(u"BL")->AsBytes(), (std::vector<Byte>{0xFF, 0x10, 0x00, 0x7E}));
  // Moves to the second, all-null row.
  back.Next();
  for (TField* field : back.Fields()) EXPECT_TRUE(field->IsNull()) << Utf8(field->FieldName());
}

TEST_F(XmlRowset, WrittenDocumentsAreWellFormed) {
  // Skipped when xmllint is not installed.
  SKIP_UNLESS_INSTALLED("xmllint", "libxml2-utils");
  TVirtualTable table;
  // A field name with a space cannot be an XML attribute name, so it is written under an alias.
  table.AddField(u"First Name", ftWideString, 20);
  table.AddField(u"Note", ftMemo);
  table.Open();
  table.Append();
  table.FieldByName(u"First Name")->SetAsString(u"<&'\"> \u0161");
  table.FieldByName(u"Note")->SetAsString(u"a\r\n\tb");
  table.Post();
  TempFolder folder;
  table.SaveToXML(folder.File("rowset.xml"));
  // With --noout, xmllint only parses and reports errors, and its exit status decides Ok().
  ProgramResult check = RunProgram({"xmllint", "--noout", folder.PathOf("rowset.xml")});
  EXPECT_TRUE(check.Ok()) << check.Output;
  TVirtualTable back;
  // Loads from the file and then opens, the order this test uses to read a file back.
  back.LoadFromFile(folder.File("rowset.xml"));
  back.Open();
  EXPECT_EQ(Utf8(back.FieldByName(u"First Name")->AsString()), Utf8(u"<&'\"> \u0161"));
  EXPECT_EQ(back.FieldByName(u"Note")->AsString(), u"a\r\n\tb");
}

TEST_F(XmlRowset, SchemaTypesGiveFieldTypes) {
  // Datatype is the attribute text of one column's s:datatype element. It shows how dbtype,
  // maxLength, rs:long and rs:fixedlength choose a field type and size.
  struct Case {
    const char* Datatype;
    TFieldType Type;
    Integer Size;
  };
  // rs:dbtype 'str' gives a one-byte ftString of the given size, in any letter case. Without it a
  // string is wide. rs:long with the large maxLength gives a memo, and a string with no maxLength
  // gives ftVariant. For 'numeric' the size is the scale (3), while 'decimal' gives ftCurrency. i8
  // and ui8 both give ftLargeint.
  const Case cases[] = {
      {"dt:type='string' rs:dbtype='str' dt:maxLength='12'", ftString, 12},
      {"dt:type='STRING' rs:dbtype='String' dt:maxLength='2147483647' rs:long='true'", ftMemo, 0},
      {"dt:type='string' dt:maxLength='7'", ftWideString, 7},
      {"dt:type='string' dt:maxLength='2147483647' rs:long='true'", ftWideMemo, 0},
      {"dt:type='string'", ftVariant, 0},
      {"dt:type='bin.hex' dt:maxLength='4' rs:fixedlength='true'", ftBytes, 4},
      {"dt:type='bin.hex' dt:maxLength='4'", ftVarBytes, 4},
      {"dt:type='bin.hex' dt:maxLength='2147483647' rs:long='true'", ftBlob, 0},
      {"dt:type='i8' dt:maxLength='8'", ftLargeint, 0},
      {"dt:type='ui8' dt:maxLength='8'", ftLargeint, 0},
      {"dt:type='i8' rs:dbtype='currency' dt:maxLength='8'", ftCurrency, 0},
      {"dt:type='number' rs:dbtype='decimal' dt:maxLength='19'", ftCurrency, 0},
      {"dt:type='number' rs:dbtype='numeric' dt:maxLength='19' rs:scale='3' rs:precision='18'", ftFMTBcd, 3},
      {"dt:type='datetime' rs:dbtype='timestamp' dt:maxLength='16'", ftDateTime, 0},
      {"dt:type='uuid' dt:maxLength='38'", ftGuid, 38},
      {"dt:type='r4' dt:maxLength='4'", ftSingle, 0},
      {"dt:type='extended' dt:maxLength='10'", ftExtended, 0},
      {"dt:type='i1' dt:maxLength='1'", ftShortint, 0},
      {"dt:type='ui1' dt:maxLength='1'", ftByte, 0},
      {"dt:type='ui2' dt:maxLength='2'", ftWord, 0},
      {"dt:type='ui4' dt:maxLength='4'", ftLongWord, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Datatype);
    TVirtualTable table;
    // An empty row text gives a document with a schema and no rows.
    Load(table, Doc(Col("A", c.Datatype), ""));
    // Exactly one column is declared, so exactly one field def must come of it.
    ASSERT_EQ(table.FieldDefs().Count(), 1);
    EXPECT_EQ(table.FieldDefs()[0]->DataType(), c.Type);
    EXPECT_EQ(table.FieldDefs()[0]->Size(), c.Size);
  }
}

TEST_F(XmlRowset, ValuesAreReadByTheirColumnType) {
  // Each column uses a different parser: a dateTime with a 'T' separator, a time, a float in
  // exponent form, hex bytes and a boolean.
  const std::string columns =
      Col("DT", "dt:type='datetime' rs:dbtype='variantdate' dt:maxLength='16'") +
      Col("T", "dt:type='time' dt:maxLength='8'") + Col("F", "dt:type='float' dt:maxLength='8'") +
      Col("B", "dt:type='bin.hex' dt:maxLength='8'") + Col("L", "dt:type='boolean' dt:maxLength='2'") +
      Col("S", "dt:type='string' rs:dbtype='str' dt:maxLength='20'");
  TVirtualTable table;
  // The hex value has CR and LF references and a tab between its digits, and a lower-case digit.
  // These are skipped or accepted, so "0A0b ... FF" gives 0A 0B FF. The float text -1.5E3 is -1500
  // exactly, so an exact comparison holds. In S, "&amp;lt;" becomes "&lt;" and "&#x39;" is the hex
  // reference for '9'.
  Load(table, Doc(columns,
                  "<z:row DT='2024-02-29T08:09:10' T='23:00:01' F='-1.5E3' B='0A0b&#13;&#10;\tFF' L='0' "
                  "S='&amp;lt; &#x39; &quot;'/>"));
  EXPECT_EQ(Utf8(FormatDateTime(u"yyyy-mm-dd hh:nn:ss", table.FieldByName(u"DT")->AsDateTime())),
            "2024-02-29 08:09:10");
  EXPECT_EQ(Utf8(FormatDateTime(u"hh:nn:ss", table.FieldByName(u"T")->AsDateTime())), "23:00:01");
  EXPECT_EQ(table.FieldByName(u"F")->AsFloat(), -1500.0);
  EXPECT_EQ(table.FieldByName(u"B")->AsBytes(), (std::vector<Byte>{0x0A, 0x0B, 0xFF}));
  EXPECT_FALSE(table.FieldByName(u"L")->AsBoolean());
  // Entities are decoded once, left to right.
  EXPECT_EQ(table.FieldByName(u"S")->AsString(), u"&lt; 9 \"");
}

// Whole numbers and booleans as writers give them, and the texts around
// them: an empty text is null, a number past its column or a word that is
// no boolean is refused naming its row and column.
TEST_F(XmlRowset, WholeNumberAndBooleanTextsReadAsTheirValues) {
  // One column each of int, i2 and boolean. A row that leaves a column out leaves that field null.
  const std::string columns = Col("I", "dt:type='int' dt:maxLength='4'") +
                              Col("S", "dt:type='i2' dt:maxLength='2'") +
                              Col("L", "dt:type='boolean' dt:maxLength='2'");
  struct Case {
    const char* Row;
    // Fields are shown joined with '|' in the order I, S, L, so one string holds a whole row.
    const char* Expected;  // I|S|L as the fields give them, "-" for null
  };
  // An empty text reads as null, and a leading '+' is accepted. '$1F' is read as hex, 0x1F = 31.
  // Boolean words are matched in any letter case, and spaces around them are ignored. Any whole
  // number other than 0 is true, so '1', '-1' and '2' all read true.
  const Case cases[] = {
      {"I='7' S='-32768' L='True'", "7|-32768|true"},
      {"I='-2147483648' S='32767' L='false'", "-2147483648|32767|false"},
      {"I='' S='' L='1'", "-|-|true"},
      {"I='+12' S='0' L='0'", "12|0|false"},
      {"I='$1F' L='TRUE'", "31|-|true"},
      {"L=' true '", "-|-|true"},
      {"L='-1'", "-|-|true"},
      {"L='2'", "-|-|true"},
      {"L='FALSE'", "-|-|false"},
  };
  // A boolean is shown by its value rather than its field text, so the field's own spelling of
  // true and false does not affect the check. Null shows as "-".
  auto shown = [](TField* field) -> std::string {
    if (field->IsNull()) return "-";
    if (field->DataType() == ftBoolean) return field->AsBoolean() ? "true" : "false";
    return Utf8(field->AsString());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Row);
    TVirtualTable table;
    // A new table for each case, holding the one row the case gives.
    Load(table, Doc(columns, std::string("<z:row ") + c.Row + "/>"));
    EXPECT_EQ(shown(table.FieldByName(u"I")) + "|" + shown(table.FieldByName(u"S")) + "|" +
                  shown(table.FieldByName(u"L")),
              c.Expected);
  }
  // Refused texts: a value one past the column's range (i2 or int), a decimal text for an integer,
  // and an integer with a trailing space, which is refused unlike a boolean with spaces. Words
  // that are not booleans are refused too. Each message ends with the 1-based row and the column
  // name.
  const std::pair<const char*, const char*> refused[] = {
      {"S='32768'", "32768 is not a valid value for field 'S'. The allowed range is -32768 to 32767 (row 1, column 'S')"},
      {"I='2147483648'",
       "2147483648 is not a valid value for field 'I'. The allowed range is -2147483648 to 2147483647 (row 1, column 'I')"},
      {"I='1.0'", "'1.0' is not a valid integer value for field 'I' (row 1, column 'I')"},
      {"I='12 '", "'12 ' is not a valid integer value for field 'I' (row 1, column 'I')"},
      {"L='yes'", "Could not convert variant of type (UnicodeString) into type (Boolean) (row 1, column 'L')"},
      {"L='truth'", "Could not convert variant of type (UnicodeString) into type (Boolean) (row 1, column 'L')"},
  };
  for (const auto& [row, message] : refused) {
    SCOPED_TRACE(row);
    TVirtualTable table;
    const std::string document = Doc(columns, std::string("<z:row ") + row + "/>");
    // ExceptionMessage gives the thrown message, and "no error" when nothing was thrown, as the
    // later tests compare.
    EXPECT_EQ(ExceptionMessage([&] { Load(table, document); }), message);
  }
}

// Each row names its own attributes, in any order and leaving any out; a
// value goes to the column its name says, whatever the rows before gave.
TEST_F(XmlRowset, RowsGiveTheirAttributesInAnyOrder) {
  const std::string columns = Col("A", "dt:type='int' dt:maxLength='4'") +
                              Col("B", "dt:type='string' dt:maxLength='8'") +
                              Col("C", "dt:type='string' dt:maxLength='8'");
  TVirtualTable table;
  // The second row leaves out B, the third gives only B, and rows 4 to 6 give all three in
  // different orders. Values must still land by name.
  Load(table, Doc(columns,
                  "<z:row A='1' B='b1' C='c1'/><z:row C='c2' A='2'/><z:row B='b3'/>"
                  "<z:row B='b4' A='4' C='c4'/><z:row A='5' C='c5' B='b5'/><z:row C='c6' B='b6' A='6'/>"));
  std::vector<std::string> rows;
  // A null field reads as empty text here, so a left-out attribute shows as nothing between two
  // bars, as in "2||c2|".
  for (table.First(); !table.Eof(); table.Next()) {
    std::string row;
    for (const char16_t* name : {u"A", u"B", u"C"}) row += Utf8(table.FieldByName(name)->AsString()) + "|";
    rows.push_back(row);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"1|b1|c1|", "2||c2|", "|b3||", "4|b4|c4|", "5|b5|c5|", "6|b6|c6|"}));
}

TEST_F(XmlRowset, AliasesStandForNamesThatAreNotValid) {
  TVirtualTable table;
  // "First Name" has a space and "2nd" starts with a digit, so neither can be an attribute name,
  // while "c1" can.
  table.AddField(u"First Name", ftString, 10);
  table.AddField(u"c1", ftInteger);
  table.AddField(u"2nd", ftInteger);
  table.Open();
  table.Append();
  table.FieldByName(u"First Name")->SetAsString(u"Ana");
  table.FieldByName(u"c1")->SetAsInteger(1);
  table.FieldByName(u"2nd")->SetAsInteger(2);
  table.Post();
  // Aliases take the form cN, and a number already used by a real column name is passed over. So
  // "First Name" gets c2 and "2nd" gets c3, and each keeps its real name in rs:name.
  const std::string xml = Saved(table);
  // "c1" is a real column: the aliases skip it.
  EXPECT_NE(xml.find("name='c2' rs:name='First Name'"), std::string::npos) << xml;
  EXPECT_NE(xml.find("name='c3' rs:name='2nd'"), std::string::npos) << xml;
  // Row attributes use the alias where there is one, and "c1" appears under its own name.
  EXPECT_NE(xml.find("<z:row c2='Ana' c1='1' c3='2' />"), std::string::npos) << xml;
  TVirtualTable back;
  // Reading maps each alias back through rs:name, so the fields carry their real names.
  Load(back, xml);
  EXPECT_EQ(back.FieldByName(u"First Name")->AsString(), u"Ana");
  EXPECT_EQ(back.FieldByName(u"c1")->AsInteger(), 1);
  EXPECT_EQ(back.FieldByName(u"2nd")->AsInteger(), 2);
  // ASCII letters, digits and underscores pass, as long as the name does not start with a digit.
  for (const char16_t* name : {u"", u"_a1", u"Abc_9"}) EXPECT_TRUE(IsValidFieldName(name));
  // A leading digit, a space, a non-ASCII letter and a hyphen each make a name invalid.
  for (const char16_t* name : {u"1a", u"a b", u"\u010d", u"a-b"}) EXPECT_FALSE(IsValidFieldName(name));
}

TEST_F(XmlRowset, LoadingIntoExistingFieldsByName) {
  TVirtualTable table;
  table.AddField(u"ID", ftInteger);
  table.AddField(u"Extra", ftString, 5);
  // Loaded with false, the table keeps its own two field defs. The column "id" fills "ID" whatever
  // the letter case, and "Extra", which the document does not name, stays null. The second row has
  // no attributes.
  Load(table, Doc(Col("id", "dt:type='int' dt:maxLength='4'"), "<z:row id='3'/><z:row/>"), false);
  ASSERT_EQ(table.RecordCount(), 2);
  EXPECT_EQ(table.FieldDefs().Count(), 2);
  EXPECT_EQ(table.FieldByName(u"ID")->AsInteger(), 3);
  EXPECT_TRUE(table.FieldByName(u"Extra")->IsNull());
}

// Other programs declare columns by the format's plain data types alone,
// and may nest a child rowset in each row, which the table cannot hold.
TEST_F(XmlRowset, PlainDataTypesReadAndNestedRowsetsArePassedOver) {
  // A nested element type, holding a 'chapter' column, declares a child rowset. It becomes no
  // field, and its row elements are passed over.
  const std::string nested =
      "<s:ElementType name='orders' content='eltOnly' rs:relation='010000000100000000000000'>" +
      Col("OrderID", "dt:type='int'") + Col("Item", "dt:type='chapter'") +
      "<s:extends type='rs:rowbase'/></s:ElementType>";
  // No maxLength anywhere: the type comes from dt:type alone, including dateTime.tz.
  const std::string columns = Col("ID", "dt:type='int'") + Col("Seen", "dt:type='dateTime'") +
                              Col("Day", "dt:type='date'") + Col("At", "dt:type='time'") +
                              Col("Ok", "dt:type='boolean'") + Col("Share", "dt:type='r8'") +
                              Col("Small", "dt:type='i2'") + Col("Tiny", "dt:type='i1'") +
                              Col("Zoned", "dt:type='dateTime.tz'") + nested;
  TVirtualTable table;
  // Named "vt", the name the refusal messages of the later tests begin with.
  table.SetName(u"vt");
  Load(table,
       Doc(columns,
           "<z:row ID='1' Seen='2023-05-06T07:08:09' Day='2023-05-06' At='07:08:09' Ok='1' Share='0.25' "
           "Small='-300' Tiny='-128' Zoned='2023-05-06T07:08:09'><orders OrderID='9'/></z:row><z:row ID='2'/>"));
  const std::vector<std::pair<const char16_t*, TFieldType>> expected = {
      {u"ID", ftInteger},   {u"Seen", ftDateTime}, {u"Day", ftDate},       {u"At", ftTime},
      {u"Ok", ftBoolean},   {u"Share", ftFloat},   {u"Small", ftSmallint}, {u"Tiny", ftShortint},
      {u"Zoned", ftDateTime}};
  // Only the nine plain columns become fields, so the nested element type adds none.
  ASSERT_EQ(table.FieldCount(), static_cast<int>(expected.size()));
  for (const auto& [name, type] : expected) EXPECT_EQ(table.FieldByName(name)->DataType(), type) << Utf8(name);
  ASSERT_EQ(table.RecordCount(), 2);
  EXPECT_EQ(table.FieldByName(u"ID")->AsInteger(), 1);
  // dateTime and date values are compared against values encoded directly, with no milliseconds.
  EXPECT_DOUBLE_EQ(table.FieldByName(u"Seen")->AsDateTime(), EncodeDateTime(2023, 5, 6, 7, 8, 9, 0));
  EXPECT_DOUBLE_EQ(table.FieldByName(u"Day")->AsDateTime(), EncodeDate(2023, 5, 6));
  EXPECT_TRUE(table.FieldByName(u"Ok")->AsBoolean());
  EXPECT_DOUBLE_EQ(table.FieldByName(u"Share")->AsFloat(), 0.25);
  EXPECT_EQ(table.FieldByName(u"Small")->AsInteger(), -300);
  EXPECT_EQ(table.FieldByName(u"Tiny")->AsInteger(), -128);
  table.Next();
  // The second row's Seen is null, so the child element inside row 1 moves no value into row 2.
  EXPECT_TRUE(table.FieldByName(u"Seen")->IsNull());
}

namespace {

// A store with its sales, as a hierarchical rowset: the sales rowset's
// schema inside the stores' and each store's sales inside its row; the
// schema carries attributes the table has no use for.
std::string StoresWithSales() {
  // The child rowset's schema: a nested ElementType with rs:relation and three columns.
  const std::string sales =
      "<s:ElementType name='rsSales' content='eltOnly' rs:updatable='true' rs:relation='010000000100000000000000'>" +
      Col("stor_id", "dt:type='string' rs:dbtype='str' dt:maxLength='4'") +
      Col("ord_num", "dt:type='string' rs:dbtype='str' dt:maxLength='20'") +
      Col("qty", "dt:type='i2' dt:maxLength='2' rs:precision='5' rs:fixedlength='true'") +
      "<s:extends type='rs:rowbase'/></s:ElementType>";
  // The third Col argument adds attributes to the AttributeType: base table and column, a key
  // flag, and rs:basecatalog on stor_name's datatype. The table reads none of these, but a save
  // must write them back.
  const std::string columns =
      Col("stor_id", "dt:type='string' rs:dbtype='str' dt:maxLength='4' rs:maybenull='false' rs:fixedlength='true'",
          " rs:number='1' rs:basetable='stores' rs:basecolumn='stor_id' rs:keycolumn='true'") +
      Col("stor_name", "dt:type='string' rs:dbtype='str' dt:maxLength='40' rs:basecatalog='pubs'",
          " rs:number='2' rs:nullable='true' rs:basetable='stores' rs:basecolumn='stor_name'") +
      sales;
  // Three stores: 6380 and 7066 with two sales each, and 7067 with none, so four nested rows in
  // all. An apostrophe and an ampersand come as entities.
  std::string doc = Doc(columns,
                        "<z:row stor_id='6380' stor_name='Eric the Read Books'>"
                        "<rsSales stor_id='6380' ord_num='6871' qty='5'/><rsSales stor_id='6380' ord_num='722a' qty='3'/>"
                        "</z:row><z:row stor_id='7066' stor_name='Barnum&apos;s'>"
                        "<rsSales stor_id='7066' ord_num='A2976' qty='50'/>"
                        "<rsSales stor_id='7066' ord_num='Q&amp;A 7442.3' qty='75'/></z:row>"
                        "<z:row stor_id='7067' stor_name='News'/>");
  const std::string rowType = "<s:ElementType name='row' content='eltOnly'>";
  // Doc writes the row ElementType in one fixed form. The replacement adds rs:updatable and
  // rs:CommandTimeout, which the table does not use. If Doc wrote another form, find would return
  // npos and replace would throw std::out_of_range.
  doc.replace(doc.find(rowType), rowType.size(),
              "<s:ElementType name='row' content='eltOnly' rs:updatable='true' rs:CommandTimeout='30'>");
  return doc;
}

// What lxml reads of a saved hierarchical rowset: each row with its child
// rows' order numbers, the nested schema's columns, the kept attributes.
constexpr char ReadStoresWithSales[] =
    "import sys\nfrom lxml import etree\n"
    "S='{uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882}'\n"
    "RS='{urn:schemas-microsoft-com:rowset}'\n"
    "root=etree.parse(sys.argv[1]).getroot()\n"
    "for row in root.iter('{#RowsetSchema}row'):\n"
    "  print(row.get('stor_id'), row.get('stor_name'), [(c.tag, c.get('ord_num'), c.get('qty')) for c in row])\n"
    "row_type=root.find(S+'Schema/'+S+'ElementType')\n"
    "print(row_type.get(RS+'CommandTimeout'))\n"
    "nested=row_type.find(S+'ElementType')\n"
    "print(nested.get('name'), nested.get(RS+'relation'), [a.get('name') for a in nested.findall(S+'AttributeType')])\n"
    "for a in row_type.findall(S+'AttributeType'):\n"
    "  t=a.find(S+'datatype')\n"
    "  print(a.get('name'), a.get(RS+'basetable'), a.get(RS+'basecolumn'), a.get(RS+'keycolumn'),"
    " t.get(RS+'basecatalog'))\n";

}  // namespace

// Rows of a nested rowset cannot be shown, but are never lost: they stay
// with their parent row through edits, a new row, a new order and a change
// of the table's fields, and a save writes them back with their schema.
// A deleted row's nested rows leave the count with it, whichever rows go
// and in whichever order; rows without any change nothing.
TEST_F(XmlRowset, DeletedRowsTakeTheirNestedRowsOutOfTheCount) {
  struct Case {
    // Left is the number of nested rows expected after every row in Deleted is gone, both in the
    // kept count and in the saved document.
    const char* Name;
    std::vector<const char*> Deleted;  // stor_id of each row deleted, in order
    Int64 Left;
  } cases[] = {
      {"none", {}, 4},
      {"a row with two", {"6380"}, 2},
      {"a row without", {"7067"}, 4},
      {"two rows", {"7066", "6380"}, 0},
      {"all rows", {"7067", "6380", "7066"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TVirtualTable table;
    Load(table, StoresWithSales());
    table.Open();
    for (const char* id : c.Deleted) {
      // Locate makes the found store the active row, so the nested count and Delete that follow
      // apply to it.
      ASSERT_TRUE(table.Locate(u"stor_id", Variant(Utf8ToString(id)), {}));
      // Stores 6380 and 7066 each hold two child rows, and 7067 holds none.
      EXPECT_EQ(table.ActiveNestedRowCount(), std::string(id) == "7067" ? 0 : 2);
      table.Delete();
    }
    EXPECT_EQ(table.XmlRowsetKept()->NestedRowCount, c.Left);
    const std::string saved = Saved(table);
    size_t written = 0;
    // The schema names the child type only as name='rsSales', so a search for "<rsSales " counts
    // child row elements alone. It restarts one byte past each match.
    for (size_t at = saved.find("<rsSales "); at != std::string::npos; at = saved.find("<rsSales ", at + 1)) ++written;
    EXPECT_EQ(static_cast<Int64>(written), c.Left);
  }
}

TEST_F(XmlRowset, NestedRowsAndUnusedSchemaAttributesAreWrittenBack) {
  // Skipped unless python3 and lxml are installed.
  SKIP_UNLESS_INSTALLED("python3", "python3-lxml");
  TVirtualTable table;
  Load(table, StoresWithSales());
  // Only the two plain columns are fields, yet all four child rows are kept beside them.
  ASSERT_EQ(table.FieldCount(), 2);
  ASSERT_NE(table.XmlRowsetKept(), nullptr);
  EXPECT_EQ(table.XmlRowsetKept()->NestedRowCount, 4);
  table.Edit();
  table.FieldByName(u"stor_name")->SetAsString(u"Eric the Read Books & More");
  table.Post();
  table.Append();
  table.FieldByName(u"stor_id")->SetAsString(u"8042");
  table.Post();
  // Rows are saved in index order, so the reader prints 8042, 7067, 7066, 6380. The new row 8042
  // has no name (None) and no children ([]).
  table.SetIndexFieldNames(u"stor_id DESC");
  // A field added and taken away again: the rows are reloaded twice.
  table.AddField(u"Extra", ftInteger);
  table.DeleteField(u"Extra");
  TempFolder folder;
  table.SaveToXML(folder.File("stores.xml"));

  const std::string expected =
      "8042 None []\n"
      "7067 News []\n"
      "7066 Barnum's [('rsSales', 'A2976', '50'), ('rsSales', 'Q&A 7442.3', '75')]\n"
      "6380 Eric the Read Books & More [('rsSales', '6871', '5'), ('rsSales', '722a', '3')]\n"
      "30\n"
      "rsSales 010000000100000000000000 ['stor_id', 'ord_num', 'qty']\n"
      "stor_id stores stor_id true None\n"
      "stor_name stores stor_name None pubs\n";
  ProgramResult read = RunProgram({"/usr/bin/python3", "-c", ReadStoresWithSales, folder.PathOf("stores.xml")});
  ASSERT_TRUE(read.Ok()) << read.Output;
  EXPECT_EQ(read.Output, expected);

  // Read back and saved again by the table, the file is the same.
  TVirtualTable again;
  // A second round trip: the file written by the table loads with its four nested rows and saves
  // to the same content.
  again.LoadFromFile(folder.File("stores.xml"));
  again.Open();
  EXPECT_EQ(again.XmlRowsetKept()->NestedRowCount, 4);
  again.SaveToXML(folder.File("again.xml"));
  read = RunProgram({"/usr/bin/python3", "-c", ReadStoresWithSales, folder.PathOf("again.xml")});
  EXPECT_EQ(read.Output, expected);

  // A deleted row takes its child rows with it; emptied, the table keeps none.
  again.First();
  again.Next();
  again.Next();
  ASSERT_EQ(Utf8(again.FieldByName(u"stor_id")->AsString()), "7066");
  again.Delete();
  std::string saved = Saved(again);
  // 7066's order A2976 leaves with its row, while 6380's order 6871 stays.
  EXPECT_EQ(saved.find("A2976"), std::string::npos);
  EXPECT_NE(saved.find("6871"), std::string::npos);
  // Clear drops every kept child row, so the next save writes no <rsSales> element.
  again.Clear();
  EXPECT_TRUE(again.XmlRowsetKept()->RowChildren.empty());
  EXPECT_EQ(Saved(again).find("<rsSales "), std::string::npos);
}

// Every value a number column holds is saved so that it reads back as
// held: doubles and singles by their shortest text (where 15 digits made
// 0.30000000000000004 another double and the largest double a text past
// the type that the reopen refused), a currency column's values at the
// ends of the currency range (where the save failed), and an exact
// currency (BCD) of more than 15 digits as a BCD again (where it came back
// as a double). Saved under the program's own formats, read back by the
// table's loader and by Python's ElementTree with Decimal.
constexpr char ReadRowsAsDecimals[] =
    "import sys, xml.etree.ElementTree as ET\nfrom decimal import Decimal\n"
    "for row in ET.parse(sys.argv[1]).getroot().iter('{#RowsetSchema}row'):\n"
    "    print(' '.join('%s=%s' % (k, Decimal(v)) for k, v in sorted(row.attrib.items())))\n";

TEST_F(XmlRowset, EveryNumberIsSavedSoThatItReadsBackAsHeld) {
  // The program's own formats for this test. TearDown restores the earlier ones.
  FormatSettings = TFormatSettings::Slovene();
  const double inf = std::numeric_limits<double>::infinity();
  const double big = std::numeric_limits<double>::max();
  // 0.1 + 0.2 is 0.30000000000000004, which needs 17 digits. The list also covers both ends of the
  // double range, the smallest denormal, a small value with an exponent, infinities and NaN.
  const std::vector<double> doubles = {0.1 + 0.2, 1.2345678901234568e17, big, -big,
                                       std::numeric_limits<double>::denorm_min(), 1e-7, 100000, inf, -inf,
                                       std::nan("")};
  // 16777215 is the largest odd whole number a float holds exactly.
  const std::vector<float> singles = {0.1f, std::numeric_limits<float>::max(), 16777215.0f, -1.5e-30f};
  // A currency column holds doubles; its ends are past what a double holds.
  const std::vector<double> moneys = {922337203685477.5807, -922337203685477.5808, 100000, 0.0005, 120000000,
                                      0.1 + 0.2, -12.3456};
  // Exact currencies, as the Decimal reader gives them.
  const std::vector<std::pair<Currency, const char*>> exact = {
      {MaxCurrency, "922337203685477.5807"},           {MinCurrency, "-922337203685477.5808"},
      {Currency::FromScaled(123456789012345678), "12345678901234.5678"},
      {Currency::FromScaled(5), "0.0005"},            {Currency::FromScaled(1000000000), "100000"}};
  TVirtualTable table;
  table.AddField(u"F", ftFloat);
  table.AddField(u"R", ftSingle);
  table.AddField(u"C", ftCurrency);
  // A BCD field of scale 4 holds the exact currencies.
  table.AddField(u"B", ftBCD, 4);
  table.Open();
  // Ten rows, as many as the longest list, the doubles. Shorter lists leave their field null in
  // the later rows.
  const size_t rows = std::max({doubles.size(), singles.size(), moneys.size(), exact.size()});
  for (size_t i = 0; i < rows; ++i) {
    table.Append();
    if (i < doubles.size()) table.FieldByName(u"F")->SetAsFloat(doubles[i]);
    // The singles widen to double exactly, so the field gets each float's value unchanged.
    if (i < singles.size()) table.FieldByName(u"R")->SetAsFloat(singles[i]);
    if (i < moneys.size()) table.FieldByName(u"C")->SetAsFloat(moneys[i]);
    if (i < exact.size()) table.FieldByName(u"B")->SetAsCurrency(exact[i].first);
    table.Post();
  }
  TempFolder folder;
  table.SaveToXML(folder.File("numbers.xml"));

  TVirtualTable back;
  back.LoadFromFile(folder.File("numbers.xml"));
  back.Open();
  ASSERT_EQ(back.RecordCount(), static_cast<Integer>(rows));
  EXPECT_EQ(back.FieldByName(u"B")->DataType(), ftBCD);
  // NaN never equals itself, so two NaNs count as the same.
  const auto same = [](double held, double read) { return held == read || (std::isnan(held) && std::isnan(read)); };
  back.First();
  // The index and the record cursor advance together, so row i is compared with entry i of each
  // list.
  for (size_t i = 0; i < rows; ++i, back.Next()) {
    SCOPED_TRACE(i);
    if (i < doubles.size()) { EXPECT_TRUE(same(back.FieldByName(u"F")->AsFloat(), doubles[i])) << back.FieldByName(u"F")->AsFloat(); }
    // A single comes back as a double and is narrowed, so only the float value is compared.
    if (i < singles.size()) { EXPECT_EQ(static_cast<float>(back.FieldByName(u"R")->AsFloat()), singles[i]); }
    if (i < moneys.size()) { EXPECT_EQ(back.FieldByName(u"C")->AsFloat(), moneys[i]); }
    // Compared as Currency, so a BCD that came back as a double with rounding would differ.
    if (i < exact.size()) { EXPECT_EQ(back.FieldByName(u"B")->AsCurrency(), exact[i].first); }
  }

  // Another reader: every value is a decimal, the same double or single,
  // the exact currencies digit for digit and the currency column's values
  // in plain digits.
    const ProgramResult read =
      RunProgram({"/usr/bin/python3", "-c", ReadRowsAsDecimals, folder.PathOf("numbers.xml")});
  // Decimal prints each value in its written text, sorted by name. A null field writes no
  // attribute, so the value is left out of the line.
  ASSERT_TRUE(read.Ok()) << read.Output;
  std::istringstream lines(read.Output);
  std::string line;
  size_t rowsRead = 0;
  for (size_t i = 0; i < rows && std::getline(lines, line); ++i) {
    ++rowsRead;
    SCOPED_TRACE(line);
    std::map<std::string, std::string> values;
    std::istringstream words(line);
    // Splits at the first '='. Decimal output has no spaces, so each word is one name=value pair.
    for (std::string word; words >> word;) values[word.substr(0, word.find('='))] = word.substr(word.find('=') + 1);
    // strtod also reads Decimal's "Infinity" and "NaN", so the specials compare as numbers.
    const auto number = [&](const char* name) { return std::strtod(values[name].c_str(), nullptr); };
    if (i < doubles.size()) { EXPECT_TRUE(same(number("F"), doubles[i])); }
    if (i < singles.size()) { EXPECT_EQ(static_cast<float>(number("R")), singles[i]); }
    if (i < moneys.size()) {
      EXPECT_EQ(number("C"), moneys[i]);
      // Decimal keeps the exponent of the text it was given, so no 'E' here means the file spells
      // the currency values in plain digits.
      EXPECT_EQ(values["C"].find('E'), std::string::npos);
    }
    // Compared as text: Decimal("100000.0000") would print its trailing zeros, so this requires
    // exactly "100000".
    if (i < exact.size()) { EXPECT_EQ(values["B"], exact[i].second); }
  }
  // A reader that found no rows would have checked nothing.
  EXPECT_EQ(rowsRead, rows) << read.Output;
  // The raw file is checked too: no user comma, and the specials spelled as in XML Schema.
  const std::string saved = ReadBytes(folder.PathOf("numbers.xml"));
  EXPECT_EQ(saved.find(",5"), std::string::npos);
  // Spelled as XML Schema spells them.
  for (const char* special : {"F='NaN'", "F='INF'", "F='-INF'"}) EXPECT_NE(saved.find(special), std::string::npos);
}

// A control character other than TAB, LF and CR cannot stand in an XML
// document, not even as a reference, which other readers refuse: the save
// is refused naming the row and the column, and the file saved before
// stays as it was.
TEST_F(XmlRowset, AControlCharacterRefusesTheSaveNamingItsRowAndColumn) {
  TVirtualTable table;
  table.AddField(u"ID", ftInteger);
  table.AddField(u"Note", ftWideString, 10);
  table.Open();
  // The tab in the first note is allowed, so the first save succeeds.
  for (const char16_t* note : {u"tab\there", u"ok"}) {
    table.Append();
    table.FieldByName(u"ID")->SetAsInteger(table.RecordCount() + 1);
    table.FieldByName(u"Note")->SetAsString(note);
    table.Post();
  }
  TempFolder folder;
  table.SaveToXML(folder.File("t.xml"));
  // The first save's bytes, which every refused save must leave untouched.
  const std::string before = ReadBytes(folder.PathOf("t.xml"));
  // The split literal keeps 'b' out of the hex escape; "\x01b" would be the one unit 0x1B. U+FFFF
  // is not allowed in XML, and D800 is a lone high surrogate.
  for (const char16_t* bad : {u"a\x01" u"b", u"x\uFFFF", u"\xD800z"}) {
    SCOPED_TRACE(StringToUtf8(IntToStr(bad[1])));
    // The bad value goes into the last row, which is row 2 in the message.
    table.Last();
    table.Edit();
    table.FieldByName(u"Note")->SetAsString(bad);
    table.Post();
    const std::string message = ExceptionMessage([&] { table.SaveToXML(folder.File("t.xml")); });
    EXPECT_NE(message.find("Row 2, column 'Note' holds the character U+"), std::string::npos) << message;
    // The earlier file is byte for byte the same, so a refused save neither truncates nor partly
    // rewrites it.
    EXPECT_EQ(ReadBytes(folder.PathOf("t.xml")), before);
  }
}

TEST_F(XmlRowset, FaultsAreRefusedAndLeaveNoTable) {
  // One-column schemas that the fault cases share.
  const std::string id = Col("ID", "dt:type='int' dt:maxLength='4'");
  const std::string date = Col("D", "dt:type='date' dt:maxLength='6'");
  const std::string bin = Col("B", "dt:type='bin.hex' dt:maxLength='4'");
  struct Case {
    const char* What;
    std::string Text;
    const char* Message;
  };
  const Case cases[] = {
      {"unknown column", Doc(id, "<z:row ID='1'/><z:row X='1'/>"),
       "Row 2 has the attribute 'X' (line 1), which names no column of the rowset"},
      {"unknown type", Doc(Col("ID", "dt:type='blob' dt:maxLength='4'"), ""),
       "vt: Data type is not supported (column 'ID', dt:type 'blob')"},
      {"unknown plain type", Doc(Col("X", "dt:type='idref'"), ""),
       "vt: Data type is not supported (column 'X', dt:type 'idref')"},
      {"no type", Doc(Col("ID", "dt:maxLength='4'"), ""), "Invalid XML document"},
      {"no datatype", std::string(Root) + "<s:Schema><s:AttributeType name='A'></s:AttributeType></s:Schema></xml>",
       "Invalid XML document"},
      {"one-digit month", Doc(date, "<z:row D='2024-2-10'/>"), "Invalid XML document (row 1, column 'D')"},
      {"short date", Doc(date, "<z:row D='2024-02'/>"), "Invalid XML document (row 1, column 'D')"},
      {"impossible date", Doc(date, "<z:row D='2023-02-29'/>"), "Invalid argument to date encode (row 1, column 'D')"},
      {"short time", Doc(Col("T", "dt:type='time' dt:maxLength='6'"), "<z:row T='10:20'/>"), "Invalid XML document (row 1, column 'T')"},
      {"odd bin.hex", Doc(bin, "<z:row B='ABC'/>"), "Invalid XML document (row 1, column 'B')"},
      {"non-hex bin.hex", Doc(bin, "<z:row B='0G'/>"), "Invalid XML document (row 1, column 'B')"},
      {"string too large", Doc(Col("S", "dt:type='string' rs:dbtype='str' dt:maxLength='70000'"), ""),
       "vt: Size 70000 of column 'S' is above the largest the table can hold (65535)"},
      {"value longer than its column", Doc(Col("S", "dt:type='string' rs:dbtype='str' dt:maxLength='3'"),
                                           "<z:row S='abc'/><z:row S='abcd'/>"),
       "Row 2, column 'S' holds a value longer than its size (3)"},
      {"wide value longer than its column", Doc(Col("W", "dt:type='string' dt:maxLength='2'"), "<z:row W='\xC5\xA1\xC4\x8D\xC5\xBE'/>"),
       "Row 1, column 'W' holds a value longer than its size (2)"},
      {"NUL in a value", Doc(Col("S", "dt:type='string' rs:dbtype='str' dt:maxLength='5'"),
                             std::string("<z:row S='a\0b'/>", 17)),
       "The XML document is not well formed at line 1, column 435: not well-formed (invalid token)"},
      {"cut inside a row", Doc(id, "<z:row ID='1'/><z:row ID='2'").substr(0, Doc(id, "").size() + 20),
       nullptr},
      {"cut inside nested rows", Doc(id, "<z:row ID='1'><sub A='1'/>").substr(0, Doc(id, "").size() + 10),
       nullptr},
      {"nested rows past any depth", Doc(id, "<z:row ID='1'>" + Repeat("<sub>", 300) + Repeat("</sub>", 300) + "</z:row>"),
       "Invalid XML document"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Each case gets a new table named "vt", which starts inactive with no field defs.
    TVirtualTable table;
    table.SetName(u"vt");
    std::string message = ExceptionMessage([&] { Load(table, c.Text); });
    if (c.Message != nullptr) EXPECT_EQ(message, c.Message);
    else EXPECT_NE(message, "no error");
    // A refused load leaves the table inactive with no field defs, so nothing of the partly read
    // document remains.
    EXPECT_FALSE(table.Active());
    EXPECT_EQ(table.FieldDefs().Count(), 0);
  }
}

TEST_F(XmlRowset, EveryPrefixAndFlippedByteLoadsOrFailsCleanly) {
  // An alias name, an escaped '&', a null string in row 2 and two datetime values make the
  // document as varied as the format allows.
  TVirtualTable table;
  table.AddField(u"ID", ftInteger);
  table.AddField(u"Name x", ftString, 8);
  table.AddField(u"When", ftDateTime);
  table.Open();
  for (int id : {1, 2}) {
    table.Append();
    table.FieldByName(u"ID")->SetAsInteger(id);
    if (id == 1) table.FieldByName(u"Name x")->SetAsString(u"a&b");
    table.FieldByName(u"When")->SetAsDateTime(id == 1 ? 45000.5 : 1.25);
    table.Post();
  }
  const std::string xml = Saved(table);
  // The saved document is run through the fuzz harness's CheckXmlRowsetInput. Every prefix and
  // every single-byte change of it must then pass that same check.
  ASSERT_EQ(CheckXmlRowsetInput(xml), "");
  for (size_t n = 0; n < xml.size(); ++n) {
    std::string cut = xml.substr(0, n);
    ASSERT_EQ(CheckXmlRowsetInput(cut), "") << n;
    // Every cut-off document is refused: none passes for a whole file.
    if (n > 0) {
      TVirtualTable loaded;
      // An empty input is not loaded, so the loop starts at n > 0.
      EXPECT_NE(ExceptionMessage([&] { Load(loaded, cut); }), "no error") << n;
    }
  }
  for (size_t i = 0; i < xml.size(); ++i) {
    // At each position the byte is replaced by NUL, '<', a quote or 'x', four checks per byte.
    for (char flip : {'\0', '<', '\'', 'x'}) {
      std::string bad = xml;
      bad[i] = flip;
      ASSERT_EQ(CheckXmlRowsetInput(bad), "") << i << " " << flip;
    }
  }
}

// Replays the fuzz corpus; its seeds made by corpus/make_xmlrowset_seeds.py
// are valid documents and must load, the inputs the fuzzer found load or
// fail with a clear error.
TEST_F(XmlRowset, CorpusInputsLoadOrFailCleanly) {
  // Resolved from the working directory, so the test must run where the corpus folder is.
  // directory_iterator throws if the folder is missing.
  const auto dir = std::filesystem::current_path() / "corpus" / "xmlrowset";
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Every corpus file passes the harness check, whatever its extension.
    EXPECT_EQ(CheckXmlRowsetInput(data), "");
    // Only .xml inputs are loaded by the table itself. The one named input expects the exact
    // unbound-prefix refusal, and every other .xml file must load.
    if (entry.path().extension() == ".xml") {
      TVirtualTable table;
      const std::string name = entry.path().filename().string();
      if (name == "empty_varbytes_value.xml")
        // The mutation made the name of the size of its text column an
        // attribute of a prefix that no namespace declaration binds.
        EXPECT_EQ(ExceptionMessage([&] { Load(table, data); }),
                  "The XML document is not well formed at line 5, column 9: unbound prefix");
      else
        EXPECT_NO_THROW(Load(table, data));
    }
    ++inputs;
  }
  // An empty folder would otherwise pass with nothing checked.
  EXPECT_GT(inputs, 0);
}

}  // namespace xml_rowset_test
