// Every numeric field reads a source's text by the import's own number
// formats, never by the process's: "5,000" is five thousand where ","
// groups thousands, whatever the user's locale says. A separator after a
// leading 0 never groups thousands ("0.500" reads two ways and is refused
// with the reason), a workbook's number whole to a double's 15 digits is
// whole while a text is whole only by its own digits, and a decimal field
// counts the decimals the text writes. On the text source's row road and
// block road, and on workbooks, web pages and CSV files other programs
// wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/ImportMessages.h"
#include "import/readers/ImportFromHTML.h"
#include "import/readers/ImportFromText.h"
#include "import/readers/ImportFromXLS.h"
#include "import/readers/ImportFromXML.h"
#include "platform/rtl/Streams.h"
#include "table/VirtualTable.h"
#include "tests/import/excel_fixture.h"
#include "tests/import/markup_fixture.h"
#include "tests/import/row_reasons_fixture.h"
#include "tests/support/fixed_formats.h"

using namespace SMI;

namespace number_formats_test {

namespace {

// One field of each numeric kind.
void MakeTable(TVirtualTable& table) {
  table.AddField(u"ID", ftInteger);
  table.AddField(u"INT", ftInteger);
  table.AddField(u"SMALL", ftSmallint);
  table.AddField(u"WORD", ftWord);
  table.AddField(u"BIG", ftLargeint);
  table.AddField(u"AUTO", ftAutoInc);
  table.AddField(u"FLT", ftFloat);
  table.AddField(u"CUR", ftCurrency);
  table.AddField(u"DEC", ftBCD, 4);
  table.Open();
}

// The import's separators; the process's are set the other way round, as a
// user's locale may have them.
struct TSeparators {
  WideChar Decimal;
  WideChar Thousand;
};
constexpr TSeparators kPoint{u'.', u','};  // as a user sets them for a sheet's CSV of #,##0
constexpr TSeparators kComma{u',', u'.'};

TFormatSettings ProcessFormats(const TSeparators& run) {
  TFormatSettings settings = TFormatSettings::Slovene();
  settings.DecimalSeparator = run.Thousand;
  settings.ThousandSeparator = run.Decimal;
  return settings;
}

void SetSeparators(TRADerevuBaseComponent& source, const TSeparators& run) {
  SetFormats(source);
  source.DataFormats().SetDecimalSeparator(run.Decimal);
  source.DataFormats().SetThousandSeparator(run.Thousand);
}

// The field's value as text with "." decimals, whatever the process's
// formats.
std::string Stored(const TField& field) {
  TFormatSettings point = TFormatSettings::Slovene();
  point.DecimalSeparator = u'.';
  point.ThousandSeparator = u',';
  FixedFormats fixed(point);
  return StringToUtf8(field.AsString());
}

std::string TwoWays(const TSeparators& run) {
  return StringToUtf8(Format(strLeadingZeroGroup, {String(1, run.Thousand), String(1, run.Decimal)}));
}

constexpr const char* kNotWhole = "not a whole number.";
constexpr const char* kNotNumber = "not a number.";
constexpr const char* kDecimals = "more decimals than the field holds (4).";

// The reason for a number that reads two ways, which the run's formats
// name.
constexpr const char* kTwoWays = "";

struct TCase {
  TSeparators Run;
  const char16_t* Field;
  const char* Text;
  const char* Kept;    // nullptr: refused for Reason
  const char* Reason;
};

const TCase kTextCases[] = {
    // Thousands by ",", decimals by ".": the process reads "," as decimals.
    {kPoint, u"INT", "5,000", "5000", nullptr},
    {kPoint, u"INT", "295,504", "295504", nullptr},
    {kPoint, u"SMALL", "1,000", "1000", nullptr},
    {kPoint, u"WORD", "15,000", "15000", nullptr},
    {kPoint, u"AUTO", "8,000", "8000", nullptr},
    {kPoint, u"BIG", "9,007,199,254,740,993", "9007199254740993", nullptr},
    {kPoint, u"INT", "7.0", "7", nullptr},
    {kPoint, u"SMALL", "4.0", "4", nullptr},
    // A text is whole only when its own digits are, however close a
    // double's 15 digits come to a whole number.
    {kPoint, u"INT", "3.000000000000001", nullptr, kNotWhole},
    {kPoint, u"INT", "2.999999999999999", nullptr, kNotWhole},
    {kPoint, u"BIG", "123456789012345.6", nullptr, kNotWhole},
    {kPoint, u"BIG", "99999999999999.99", nullptr, kNotWhole},
    {kPoint, u"BIG", "123456789012345.000", "123456789012345", nullptr},
    {kPoint, u"INT", "1.5E3", "1500", nullptr},
    {kPoint, u"INT", "1.25E1", nullptr, kNotWhole},
    {kPoint, u"INT", "2.5", nullptr, kNotWhole},
    {kPoint, u"INT", "1,0", nullptr, kNotWhole},
    {kPoint, u"INT", "0,500", nullptr, kTwoWays},
    {kPoint, u"FLT", "1,234.5", "1234.5", nullptr},
    {kPoint, u"FLT", "1,0", nullptr, kNotNumber},
    {kPoint, u"FLT", "0,125", nullptr, kTwoWays},
    {kPoint, u"CUR", "1,000.25", "1000.25", nullptr},
    {kPoint, u"DEC", "123456789012.12345", nullptr, kDecimals},
    {kPoint, u"DEC", "1234567890123.1234", "1234567890123.1234", nullptr},
    // Decimals by ",", thousands by ".": the process reads "." as decimals.
    {kComma, u"INT", "5.000", "5000", nullptr},
    {kComma, u"INT", "7,0", "7", nullptr},
    {kComma, u"INT", "0.500", nullptr, kTwoWays},
    {kComma, u"BIG", "123.456.789.012.345,6", nullptr, kNotWhole},
    {kComma, u"FLT", "0.500", nullptr, kTwoWays},
    {kComma, u"FLT", "0.001", nullptr, kTwoWays},
    {kComma, u"FLT", "1.250", "1250", nullptr},
    {kComma, u"DEC", "123456789012,12345", nullptr, kDecimals},
    {kComma, u"DEC", "0,00001", nullptr, kDecimals},
};

void ImportText(TRADerevuFromText& source, TVirtualTable& table, const TCase& c, int copies) {
  SetSeparators(source, c.Run);
  ImportAfterEmptyLines(source, table, c.Field, c.Text, copies);
}

}  // namespace

TEST(NumberFormats, TextRoadsReadEveryNumericKindByTheImportsFormats) {
  for (int copies : {0, 3000}) {
    for (const TCase& c : kTextCases) {
      SCOPED_TRACE(std::string(c.Text) + " into " + StringToUtf8(c.Field) + ", lines before " + std::to_string(copies));
      FixedFormats process(ProcessFormats(c.Run));
      TVirtualTable table;
      MakeTable(table);
      TRADerevuFromText source;
      ImportText(source, table, c, copies);
      if (c.Kept == nullptr) {
        EXPECT_EQ(source.Statistic().TotalAdded, copies);
        EXPECT_EQ(Reasons(source), std::vector<std::string>{"Row " + std::to_string(copies + 1) + ", column Field2, field " +
                                                            StringToUtf8(c.Field) + ", value \"" + c.Text + "\": " +
                                                            (c.Reason == kTwoWays ? TwoWays(c.Run) : c.Reason)});
        continue;
      }
      EXPECT_EQ(source.Statistic().TotalErrors, 0) << testing::PrintToString(Reasons(source));
      ASSERT_EQ(source.Statistic().TotalAdded, copies + 1);
      table.Last();
      EXPECT_EQ(Stored(*table.FieldByName(c.Field)), c.Kept);
    }
  }
}

// The workbooks (fixtures/excel/make_whole_numbers_fixture.py: pandas wrote
// the XLSX, LibreOffice converted it to XLS) hold in Qty 2.999999999999999
// and 3.000000000000001, whole to 15 digits, 7, 2.5 and the text "5,000".
// The refused number is written with the run's decimal, not the process's.
TEST(NumberFormats, WorkbooksGiveWholeNumbersToEveryWholeKind) {
  FixedFormats process(ProcessFormats(kPoint));
  for (const char* file : {"whole_numbers.xlsx", "whole_numbers.xls"}) {
    for (const char16_t* field : {u"INT", u"SMALL", u"WORD", u"BIG", u"AUTO"}) {
      SCOPED_TRACE(std::string(file) + " into " + StringToUtf8(field));
      TVirtualTable table;
      MakeTable(table);
      TRADerevuFromXLS source;
      SetSeparators(source, kPoint);
      source.SetSourceFileName(Utf8ToString(ExcelFixture(file).string()));
      source.SetRowFirst(2);
      source.SetDataSet(&table);
      source.Mappings().Add(u"ID=A");
      source.Mappings().Add(String(field) + u"=B");
      source.Execute();
      EXPECT_EQ(Reasons(source), std::vector<std::string>{"Row 4, column B, field " + StringToUtf8(field) +
                                                          ", value \"2.5\": " + kNotWhole});
      std::vector<std::string> kept;
      for (table.First(); !table.Eof(); table.Next()) kept.push_back(Stored(*table.FieldByName(field)));
      EXPECT_EQ(kept, (std::vector<std::string>{"3", "3", "7", "5000"}));
    }
  }
}

// pandas writes a float column's texts with every digit of the double
// (fixtures/make_pandas_fractions.py): "2.999999999999999" and
// "123456789012345.6" are no whole numbers, "3.0" and "123456789012345.0"
// are.
TEST(NumberFormats, PandasTextsAreWholeOnlyByTheirOwnDigits) {
  struct TColumn {
    const char16_t* Field;
    const char* Column;
    std::vector<std::string> Kept;
    std::vector<std::string> Reasons;
  };
  const auto refused = [](int row, const char* column, const char* field, const char* text) {
    return "Row " + std::to_string(row) + ", column " + column + ", field " + field + ", value \"" + text +
           "\": " + kNotWhole;
  };
  const TColumn columns[] = {
      {u"INT", "Field2", {"3", "7"},
       {refused(1, "Field2", "INT", "2.999999999999999"), refused(4, "Field2", "INT", "2.5")}},
      {u"BIG", "Field3", {"123456789012345", "100000000000000"},
       {refused(1, "Field3", "BIG", "123456789012345.6"), refused(2, "Field3", "BIG", "99999999999999.98")}},
  };
  FixedFormats process(ProcessFormats(kPoint));
  for (const TColumn& c : columns) {
    SCOPED_TRACE(c.Column);
    TVirtualTable table;
    MakeTable(table);
    TRADerevuFromText source;
    SetSeparators(source, kPoint);
    source.SetFieldDelimiterCustom(u',');
    source.SetRowFirst(2);
    source.SetSourceFileName(u"fixtures/pandas_fractions.csv");
    source.SetDataSet(&table);
    source.Mappings().Add(u"ID=Field1");
    source.Mappings().Add(String(c.Field) + u"=" + Utf8ToString(c.Column));
    EXPECT_FALSE(source.Execute());
    EXPECT_EQ(source.Statistic().TotalErrors, 2);
    EXPECT_EQ(Reasons(source), c.Reasons);
    std::vector<std::string> kept;
    for (table.First(); !table.Eof(); table.Next()) kept.push_back(Stored(*table.FieldByName(c.Field)));
    EXPECT_EQ(kept, c.Kept);
  }
}

// pandas pads the numbers of an HTML table to the column's decimals
// ("0.500") and writes XML numbers as they are ("0.125"); under "."
// thousands no number whose first group is 0 is grouped.
// (fixtures/markup/make_pandas_numbers.py: 0.5, 1.25, 0.001, 0.125.)
TEST(NumberFormats, WebPagesOfFractionsReadByTheImportsFormats) {
  struct TPage {
    const char* File;
    TSeparators Run;
    std::vector<std::string> Kept;
    std::vector<std::string> Reasons;
  };
  const std::string twoWays = TwoWays(kComma);
  const TPage pages[] = {
      {"pandas_numbers.html", kPoint, {"0.5", "1.25", "0.001", "0.125"}, {}},
      {"pandas_numbers.html",
       kComma,
       {"1250"},
       {"Row 1, column Field2, field FLT, value \"0.500\": " + twoWays,
        "Row 3, column Field2, field FLT, value \"0.001\": " + twoWays,
        "Row 4, column Field2, field FLT, value \"0.125\": " + twoWays}},
      {"pandas_numbers.xml", kPoint, {"0.5", "1.25", "0.001", "0.125"}, {}},
      {"pandas_numbers.xml",
       kComma,
       {},
       {"Row 1, column Amount, field FLT, value \"0.5\": " + twoWays,
        "Row 2, column Amount, field FLT, value \"1.25\": " + std::string(kNotNumber),
        "Row 3, column Amount, field FLT, value \"0.001\": " + twoWays,
        "Row 4, column Amount, field FLT, value \"0.125\": " + twoWays}},
  };
  for (const TPage& page : pages) {
    SCOPED_TRACE(std::string(page.File) + " with decimal " + StringToUtf8(String(1, page.Run.Decimal)));
    FixedFormats process(ProcessFormats(page.Run));
    TVirtualTable table;
    MakeTable(table);
    TRADerevuFromHTML html;
    TRADerevuFromXML xml;
    const bool isHtml = std::string(page.File).ends_with(".html");
    TRADerevuBaseComponent& source = isHtml ? static_cast<TRADerevuBaseComponent&>(html) : xml;
    if (isHtml) {
      html.SetRowFirst(2);
      html.SetRowFieldNames(1);
    } else {
      TSMIXMLTags tags;
      tags.RecordsTag = u"data";
      tags.RecordTag = u"row";
      tags.SubNodes = true;
      xml.SetXMLTags(tags);
    }
    SetSeparators(source, page.Run);
    source.SetSourceFileName(Utf8ToString(MarkupFixture(page.File).string()));
    source.SetDataSet(&table);
    // A web page's columns are named by their places in the row.
    source.Mappings().Add(isHtml ? u"ID=Field1" : u"ID=ID");
    source.Mappings().Add(isHtml ? u"FLT=Field2" : u"FLT=Amount");
    source.Execute();
    EXPECT_EQ(Reasons(source), page.Reasons);
    std::vector<std::string> kept;
    for (table.First(); !table.Eof(); table.Next()) kept.push_back(Stored(*table.FieldByName(u"FLT")));
    EXPECT_EQ(kept, page.Kept);
  }
}

}  // namespace number_formats_test
