// The end-of-run report of rows the run could not take: each reason names
// the row, the source column, the destination field and the value as the
// source holds it, and says what the value is not, on the text source's
// row road and block road and on a workbook's road alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/ImportMessages.h"
#include "import/readers/ImportFromText.h"
#include "import/readers/ImportFromXLS.h"
#include "platform/rtl/Streams.h"
#include "table/VirtualTable.h"
#include "tests/import/excel_fixture.h"

using namespace SMI;

namespace row_error_reasons_test {

namespace {

// The destination: an ID and one field of each kind a source's text may
// fail to be.
void MakeTable(TVirtualTable& table) {
  table.AddField(u"ID", ftInteger);
  table.AddField(u"QTY", ftInteger);
  table.AddField(u"PRICE", ftFloat);
  table.AddField(u"BORN", ftDate);
  table.AddField(u"AT", ftTime);
  table.AddField(u"OK", ftBoolean);
  table.AddField(u"PAID", ftCurrency);
  table.Open();
}

void SetFormats(TRADerevuBaseComponent& source) {
  source.SetAnimatedStatus(false);
  source.SetOptions(0);
  source.DataFormats().SetDecimalSeparator(u',');
  source.DataFormats().SetThousandSeparator(u'.');
  source.DataFormats().SetDateOrder(doDMY);
  source.DataFormats().SetDateSeparator(u'.');
  source.DataFormats().SetFourDigitYear(true);
}

// A text source reading ";"-separated lines from the second on into table.
void SetText(TRADerevuFromText& source, TVirtualTable& table) {
  SetFormats(source);
  source.SetDataSet(&table);
  source.SetFieldDelimiterCustom(u';');
  source.SetRowFirst(2);
}

void ImportCsv(TRADerevuFromText& source, const std::string& csv) {
  TMemoryStream stream;
  stream.WriteBuffer(csv.data(), static_cast<Int64>(csv.size()));
  stream.SetPosition(0);
  source.LoadFromStream(stream);
}

std::vector<std::string> Reasons(const TRADerevuBaseComponent& source) {
  std::vector<std::string> reasons;
  for (const String& reason : source.Statistic().ErrorReasons) reasons.push_back(StringToUtf8(reason));
  return reasons;
}

// One bad text per kind of field, in the row and column the workbook
// fixture (fixtures/excel/make_refused_values_fixture.py) holds it; the
// text source holds the same texts in the same places.
struct TCase {
  const char16_t* Field;
  const char* SheetColumn;  // by its letter
  int Row;  // the row's number among the data rows
  const char* Text;
  const char* Reason;
};
const TCase kCases[] = {
    {u"QTY", "B", 2, "x5", "not a whole number."},
    {u"PRICE", "C", 3, "abc", "not a number."},
    {u"BORN", "D", 4, "31.02.2020", "not a date."},
    {u"AT", "E", 5, "25:99", "not a time."},
    {u"OK", "F", 6, "Yes", "not a boolean value (True or False)."},
    {u"PAID", "G", 7, "12 coins", "not a number."},
};

std::string Expected(const TCase& c, int row, const std::string& column) {
  return "Row " + std::to_string(row) + ", column " + column + ", field " + StringToUtf8(c.Field) + ", value \"" +
         c.Text + "\": " + c.Reason;
}

// The CSV of the workbook's rows, each good row repeated `copies` times so
// that a long file takes the block road; the bad rows come last.
std::string Csv(int copies) {
  std::string csv = "ID;Qty;Price;Born;At;Ok;Paid\r\n";
  const std::vector<std::string> good = {"5", "1,5", "07.03.2020", "08:30", "True", "2,5"};
  for (int i = 0; i < copies; ++i) csv += "1;5;1,5;07.03.2020;08:30;True;2,5\r\n";
  for (size_t k = 0; k < std::size(kCases); ++k) {
    std::vector<std::string> row = good;
    row[k] = kCases[k].Text;
    csv += std::to_string(k + 2);
    for (const std::string& value : row) csv += ";" + value;
    csv += "\r\n";
  }
  return csv;
}

}  // namespace

TEST(RowErrorReasons, TextRoadsNameRowColumnFieldAndValue) {
  // 1 good row: every row is read on the row road; 3000: in blocks.
  for (int copies : {1, 3000}) {
    SCOPED_TRACE(copies);
    for (size_t k = 0; k < std::size(kCases); ++k) {
      const TCase& c = kCases[k];
      SCOPED_TRACE(c.Text);
      TVirtualTable table;
      MakeTable(table);
      TRADerevuFromText source;
      SetText(source, table);
      source.Mappings().Add(u"ID=Field1");
      const String column = u"Field" + IntToStr(static_cast<Int64>(k + 2));
      source.Mappings().Add(String(c.Field) + u"=" + column);
      ImportCsv(source, Csv(copies));
      EXPECT_EQ(source.Statistic().TotalErrors, 1);
      EXPECT_EQ(source.Statistic().TotalAdded, copies + 5);
      EXPECT_EQ(Reasons(source),
                std::vector<std::string>{Expected(c, copies + c.Row - 1, StringToUtf8(column))});
    }
  }
}

TEST(RowErrorReasons, WorkbookRoadNamesRowColumnFieldAndValue) {
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.Text);
    TVirtualTable table;
    MakeTable(table);
    TRADerevuFromXLS source;
    SetFormats(source);
    source.SetSourceFileName(Utf8ToString(ExcelFixture("refused_values.xlsx").string()));
    source.SetRowFirst(2);
    source.SetDataSet(&table);
    source.Mappings().Add(u"ID=A");
    source.Mappings().Add(String(c.Field) + u"=" + Utf8ToString(c.SheetColumn));
    String shown;
    source.SetOptions(OptionBit(soShowMessage));
    ImportDisplay().ShowMessage = [&](const String& text, TImportMessageKind) { shown = text; };
    EXPECT_FALSE(source.Execute());
    ImportDisplay().ShowMessage = nullptr;
    EXPECT_EQ(source.Statistic().TotalErrors, 1);
    EXPECT_EQ(source.Statistic().TotalAdded, 6);
    // The report the user reads ends with the reason.
    EXPECT_EQ(StringToUtf8(shown), StringToUtf8(strImportError) + "\r\nErrors: 1\r\n" + Expected(c, c.Row, c.SheetColumn));
  }
}

// A value the run could not read at all (an expression that fails) names
// its column and field, without a value; a failure of the row as a whole
// (a load condition) names only the row.
TEST(RowErrorReasons, FailuresBeforeAValueNameWhatTheyCan) {
  TVirtualTable table;
  MakeTable(table);
  TRADerevuFromText source;
  SetText(source, table);
  source.Mappings().Add(u"ID=Field1");
  source.Mappings().Add(u"QTY=STRTOINT(Field2)");
  const std::string csv = "ID;Qty\r\n1;4\r\n2;x\r\n";
  ImportCsv(source, csv);
  EXPECT_EQ(Reasons(source), (std::vector<std::string>{"Row 2, column STRTOINT(Field2), field QTY: 'x' is not a valid integer value"}));

  source.Mappings().Clear();
  source.Mappings().Add(u"ID=Field1");
  source.LoadCondition().SetLoadWhen(u"Field2 > 1");
  ImportCsv(source, csv);
  EXPECT_EQ(Reasons(source), (std::vector<std::string>{"Row 2: Could not convert variant of type (UnicodeString) "
                                                        "into type (Double)"}));
}

}  // namespace row_error_reasons_test
