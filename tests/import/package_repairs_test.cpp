// Workbook packages (XLSX and ODS) read their cells' stored values, refuse
// a cut part or a package of another kind with the reason, and stay bounded
// on forged repeat counts and oversized texts. The packages are put
// together here part by part, each showing one fault.
#include <gtest/gtest.h>

#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "import/readers/MSExcelX.h"
#include "import/readers/OpenOfficeCalc.h"
#include "import/readers/XmlTokenizer.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Streams.h"
#include "tests/import/markup_fixture.h"

namespace package_repairs_test {

namespace {

void LoadBytes(TSpreadSheetFile& reader, const std::string& bytes) {
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<Int64>(bytes.size()));
  stream.SetPosition(0);
  reader.LoadFromStream(stream);
}

// The message a load raises, or "" when it raises none.
template <typename TReader>
String LoadError(const std::string& bytes) {
  TReader reader;
  try {
    LoadBytes(reader, bytes);
  } catch (const ESMIFileFormatException& error) {
    return error.Message();
  }
  return {};
}

// ---- XLSX -------------------------------------------------------------------

const char kRels[] =
    "<Relationships><Relationship Id=\"rId1\" Type=\"http://x/officeDocument\" Target=\"xl/workbook.xml\"/>"
    "</Relationships>";
const char kWorkbook[] = "<workbook><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
const char kWorkbookRels[] =
    "<Relationships><Relationship Id=\"rId1\" Type=\"http://x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://x/sharedStrings\" Target=\"sharedStrings.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://x/styles\" Target=\"styles.xml\"/></Relationships>";
// Style 1 shows a date (built-in format 14).
const char kStyles[] = "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";

std::string Sheet(const std::string& rows) {
  return "<worksheet><sheetData>" + rows + "</sheetData></worksheet>";
}

std::string Xlsx(const std::string& sheet, const std::string& strings = "<sst/>") {
  return MakeStoredZip({{"_rels/.rels", kRels},
                        {"xl/workbook.xml", kWorkbook},
                        {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                        {"xl/styles.xml", kStyles},
                        {"xl/sharedStrings.xml", strings},
                        {"xl/worksheets/sheet1.xml", sheet}});
}

TDateTime Date(Word y, Word m, Word d) { return EncodeDate(y, m, d); }

TEST(XlsxRepairs, CellsReadTheirValues) {
  const std::string rows =
      "<row r=\"1\"><c r=\"A1\" t=\"d\"><v>2024-03-01T12:00:00</v></c><c r=\"B1\" t=\"d\"><v>1899-12-29</v></c>"
      "<c r=\"C1\" t=\"d\"><v>no date</v></c><c r=\"D1\" t=\"s\"><v>0</v></c></row>"
      "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>1</v></c><c r=\"B2\" s=\"1\"><v>59</v></c><c r=\"C2\" s=\"1\"><v>61</v></c>"
      "<c r=\"D2\" s=\"1\"><v>0.5</v></c></row>";
  TMSExcelX reader;
  LoadBytes(reader, Xlsx(Sheet(rows), "<sst><si><t xml:space=\"preserve\">  line1\nline2  </t></si></sst>"));
  const TSpreadSheetCells& cells = reader.Sheets[0].Cells;
  EXPECT_EQ(cells.GetValue(0, 0).AsDateTime(), Date(2024, 3, 1) + 0.5);
  EXPECT_EQ(cells.GetValue(1, 0).AsDateTime(), -1.0);
  EXPECT_EQ(cells.GetValue(2, 0).AsString(), u"no date");
  EXPECT_EQ(cells.GetValue(3, 0).AsString(), u"  line1\nline2  ");
  // The 1900 system counts a 29 February that never was: serials before
  // March 1900 name the day after the one they count.
  EXPECT_EQ(cells.GetValue(0, 1).AsDateTime(), Date(1900, 1, 1));
  EXPECT_EQ(cells.GetValue(1, 1).AsDateTime(), Date(1900, 2, 28));
  EXPECT_EQ(cells.GetValue(2, 1).AsDateTime(), Date(1900, 3, 1));
  EXPECT_EQ(cells.GetValue(3, 1).AsDateTime(), 0.5);
}

TEST(XlsxRepairs, ACutPartOrAnotherPackageIsRefusedWithItsReason) {
  const std::string row = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
  EXPECT_EQ(LoadError<TMSExcelX>(Xlsx(Sheet(row))), u"");
  EXPECT_EQ(LoadError<TMSExcelX>(Xlsx("<worksheet><sheetData>" + row + "<row r=\"2\"><c r=\"A2\"><v>2")),
            Format(strEPartCut, {String(u"xl/worksheets/sheet1.xml")}));
  EXPECT_EQ(LoadError<TMSExcelX>(Xlsx(Sheet(row), "<sst><si><t>a</t></si><si><t>b")),
            Format(strEPartCut, {String(u"xl/sharedStrings.xml")}));
  // A word processor's document renamed to a workbook.
  const std::string document = MakeStoredZip(
      {{"_rels/.rels",
        "<Relationships><Relationship Id=\"rId1\" Type=\"http://x/officeDocument\" Target=\"word/document.xml\"/>"
        "</Relationships>"},
       {"word/document.xml", "<w:document><w:body><w:p/></w:body></w:document>"}});
  EXPECT_EQ(LoadError<TMSExcelX>(document), String(strENotWorkbook));
}

// A part that inflates to far more than it takes in the package: one text
// past the bound is refused before it fills memory. The source makes the
// bytes as they are asked for, as an inflater of a forged part would.
TEST(XlsxRepairs, OneHugeTextIsRefused) {
  for (const std::string head : {"<c><v>", "<c r=\"A1\" t=\""}) {
    SCOPED_TRACE(head);
    size_t given = 0;
    TXmlTokenizer xml([&](char* buffer, size_t count) {
      for (size_t i = 0; i < count; ++i, ++given) buffer[i] = given < head.size() ? head[given] : 'x';
      return count;
    });
    try {
      while (xml.Next() != TXmlTokenizer::tkEnd) {
      }
      ADD_FAILURE() << "the text was read";
    } catch (const ESMIFileFormatException& error) {
      EXPECT_EQ(error.Message(), Format(strEXmlTokenTooLarge, {Int64{kMaxTokenBytes >> 20}}));
    }
    EXPECT_LT(given, kMaxTokenBytes + (1u << 20));
  }
}

// A format shows a date or time by what it shows of the value, not by
// letters in its quoted text, colours or locale.
TEST(XlsxRepairs, DateFormatsAreToldByWhatTheyShow) {
  const std::pair<const char16_t*, bool> cases[] = {
      {u"dd/mm/yyyy", true},          {u"d/m/y", true},           {u"h:mm", true},
      {u"[h]:mm:ss", true},           {u"mm:ss.0", true},         {u"[$-409]mmmm\\ d\\,\\ yyyy;@", true},
      {u"\"date: \"d.m.yyyy", true},  {u"general", false},        {u"0.00", false},
      {u"\"add\"0", false},            {u"#,##0 \"mm\"", false},    {u"[red]#,##0;[blue]-#,##0", false},
      {u"0.00e+00", false},           {u"_(* #,##0_);_(* (#,##0)", false}, {u"0%", false},
  };
  for (const auto& [format, date] : cases) {
    SCOPED_TRACE(StringToUtf8(format));
    EXPECT_EQ(TCustomMSExcel::StringIsDateTimeFormat(format), date);
  }
}

// ---- ODS --------------------------------------------------------------------

std::string Ods(const std::string& body) {
  return MakeStoredZip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                        {"content.xml", "<office:document-content><office:body>" + body +
                                            "</office:body></office:document-content>"}});
}

std::string Table(const std::string& rows) {
  return "<office:spreadsheet><table:table table:name=\"T\">" + rows + "</table:table></office:spreadsheet>";
}

std::string Cell(const std::string& attributes, const std::string& shown) {
  return "<table:table-cell " + attributes + "><text:p>" + shown + "</text:p></table:table-cell>";
}

TEST(OdsRepairs, CellsReadTheirStoredValuesNotTheirShownText) {
  struct TCase {
    const char* Attributes;
    const char* Shown;
    Variant Expected;
    TSMICellType Type;
  };
  const TCase cases[] = {
      {"office:value-type=\"float\" office:value=\"123456789.125\"", "123456789.1", Variant(123456789.125), ictDecimal},
      {"office:value-type=\"float\" office:value=\"10000000000\"", "1E+10", Variant(1e10), ictDecimal},
      {"office:value-type=\"float\" office:value=\"-5000000000\"", "\xE2\x88\x92" "5E+09", Variant(-5e9), ictDecimal},
      {"office:value-type=\"percentage\" office:value=\"0.25\"", "25%", Variant(0.25), ictDecimal},
      {"office:value-type=\"currency\" office:currency=\"EUR\" office:value=\"-3.5\"", "-3,50 \xE2\x82\xAC",
       Variant(-3.5), ictDecimal},
      {"office:value-type=\"date\" office:date-value=\"2024-03-01\"", "01.03.24",
       Variant::FromDateTime(EncodeDate(2024, 3, 1)), ictDateTime},
      {"office:value-type=\"date\" office:date-value=\"2024-03-01T06:00:00\"", "1.3.2024 6:00",
       Variant::FromDateTime(EncodeDate(2024, 3, 1) + 0.25), ictDateTime},
      {"office:value-type=\"time\" office:time-value=\"PT12H30M00S\"", "12:30", Variant::FromDateTime(12.5 / 24),
       ictDateTime},
      {"office:value-type=\"boolean\" office:boolean-value=\"true\"", "TRUE", Variant(true), ictBoolean},
      {"office:value-type=\"string\"", "text", Variant(String(u"text")), ictString},
      // A stored value that cannot be read leaves the shown text.
      {"office:value-type=\"float\" office:value=\"x\"", "shown", Variant(String(u"shown")), ictDecimal},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Attributes);
    TSMIOpenOfficeSpreadsheet reader;
    LoadBytes(reader, Ods(Table("<table:table-row>" + Cell(c.Attributes, c.Shown) + "</table:table-row>")));
    const TSMICell* cell = reader.Sheets[0].Cells.GetCell(0, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->Value.VarType(), c.Expected.VarType());
    EXPECT_EQ(cell->Value.AsString(), c.Expected.AsString());
    EXPECT_EQ(cell->CellType, c.Type);
  }
}

TEST(OdsRepairs, ACutContentOrAnotherDocumentIsRefusedWithItsReason) {
  const std::string row = "<table:table-row>" + Cell("", "a") + "</table:table-row>";
  EXPECT_EQ(LoadError<TSMIOpenOfficeSpreadsheet>(Ods(Table(row))), u"");
  const std::string cut = MakeStoredZip(
      {{"content.xml", "<office:document-content><office:body><office:spreadsheet><table:table>" + row + row}});
  EXPECT_EQ(LoadError<TSMIOpenOfficeSpreadsheet>(cut), Format(strEPartCut, {String(u"content.xml")}));
  // A text document renamed to a spreadsheet.
  EXPECT_EQ(LoadError<TSMIOpenOfficeSpreadsheet>(Ods("<office:text><text:p>words</text:p></office:text>")),
            String(strENotSpreadsheet));
}

// A forged repeat count that asks for more copies than an import makes is
// refused, naming the first row not read; it never ends as a success with
// the rest of the sheet left out.
TEST(OdsRepairs, RepeatsPastTheBudgetAreAnError) {
  const std::string row = "<table:table-row table:number-rows-repeated=\"1048576\">" +
                          Cell("table:number-columns-repeated=\"16384\"", "x") + "</table:table-row>";
  const String error = LoadError<TSMIOpenOfficeSpreadsheet>(Ods(Table(row)));
  EXPECT_EQ(error.rfind(String(strERepeatBudget).substr(0, 40), 0), 0u) << StringToUtf8(error);
  // Empty repeated rows and cells cost nothing.
  const std::string empty = "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell "
                            "table:number-columns-repeated=\"1024\"/></table:table-row>";
  EXPECT_EQ(LoadError<TSMIOpenOfficeSpreadsheet>(Ods(Table("<table:table-row>" + Cell("", "a") + "</table:table-row>" + empty))),
            u"");
}

}  // namespace

}  // namespace package_repairs_test
