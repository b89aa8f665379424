// The end-of-run report of what the run could not take: each reason for a
// lost row names the row, the source column, the destination field and the
// value as the source holds it, and says what the value is not; a mapped
// column the source does not have is told once per run. On the text
// source's row road and block road and on a workbook's road alike.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "import/ImportMessages.h"
#include "import/readers/ImportFromHTML.h"
#include "import/readers/ImportFromText.h"
#include "import/readers/ImportFromXML.h"
#include "import/readers/ImportFromXLS.h"
#include "platform/db/FieldDefs.h"
#include "platform/rtl/Streams.h"
#include "table/VirtualTable.h"
#include "tests/import/excel_fixture.h"
#include "tests/import/row_reasons_fixture.h"
#include "tests/support/fixed_formats.h"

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

// The workbook fixture's rows from the second on into table.
void SetWorkbook(TRADerevuFromXLS& source, TVirtualTable& table) {
  MakeTable(table);
  SetFormats(source);
  source.SetSourceFileName(Utf8ToString(ExcelFixture("refused_values.xlsx").string()));
  source.SetRowFirst(2);
  source.SetDataSet(&table);
}

// Runs the import and gives what its end shows the user; ok: what Execute
// answered.
std::string ShownReport(TRADerevuBaseComponent& source, bool& ok) {
  String shown;
  source.SetOptions(OptionBit(soShowMessage));
  ImportDisplay().ShowMessage = [&](const String& text, TImportMessageKind) { shown = text; };
  ok = source.Execute();
  ImportDisplay().ShowMessage = nullptr;
  return StringToUtf8(shown);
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

// A text source into table whose ID and case k's field read their columns
// of Csv; gives the case's column.
String MapCase(TRADerevuFromText& source, TVirtualTable& table, size_t k) {
  MakeTable(table);
  SetText(source, table);
  source.Mappings().Add(u"ID=Field1");
  const String column = u"Field" + IntToStr(static_cast<Int64>(k + 2));
  source.Mappings().Add(String(kCases[k].Field) + u"=" + column);
  return column;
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
      TRADerevuFromText source;
      const String column = MapCase(source, table, k);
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
    TRADerevuFromXLS source;
    SetWorkbook(source, table);
    source.Mappings().Add(u"ID=A");
    source.Mappings().Add(String(c.Field) + u"=" + Utf8ToString(c.SheetColumn));
    bool ok = true;
    const std::string shown = ShownReport(source, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(source.Statistic().TotalErrors, 1);
    EXPECT_EQ(source.Statistic().TotalAdded, 6);
    // The report the user reads opens with what the run kept and refused,
    // as its window does, and ends with the reason.
    EXPECT_EQ(shown, "The data import process has completed with refused rows: 6 added, 1 refused.\r\nErrors: 1\r\n" +
                         Expected(c, c.Row, c.SheetColumn));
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

  // A handler that refuses a value while it is written names that value's
  // column, not the one written before it.
  source.Mappings().Clear();
  source.Mappings().Add(u"ID=Field1");
  source.Mappings().Add(u"QTY=Field2");
  source.OnBeforeFieldUpdate = [](TComponent*, TField* field, Variant&, bool&) {
    if (field->FieldName() == u"QTY") throw Exception(u"refused by the host");
  };
  ImportCsv(source, "ID;Qty\r\n1;4\r\n");
  EXPECT_EQ(Reasons(source),
            (std::vector<std::string>{"Row 1, column Field2, field QTY, value \"4\": refused by the host"}));
  source.OnBeforeFieldUpdate = nullptr;

  source.Mappings().Clear();
  source.Mappings().Add(u"ID=Field1");
  source.LoadCondition().SetLoadWhen(u"Field2 > 1");
  ImportCsv(source, csv);
  EXPECT_EQ(Reasons(source), (std::vector<std::string>{"Row 2: Could not convert variant of type (UnicodeString) "
                                                        "into type (Double)"}));
}

// A number too large or too small for its field is refused in the run's
// words, never in the platform's, which quote the number by the process's
// formats ("1,0E39" in a run whose decimal is ".") or name a variant type
// ("Overflow while converting variant of type (FMTBcdVariantType)").
TEST(RowErrorReasons, NumbersOutOfAFieldsRangeAreToldInTheRunsWords) {
  struct TRangeCase {
    TFieldType Type;
    Integer Size;
    Integer Precision;  // 0: the type's own
    const char* Text;
    const char* Range;  // a whole-number field's, as the reason gives it
  };
  const TRangeCase cases[] = {
      {ftInteger, 0, 0, "99999999999", " (-2147483648 to 2147483647)"},
      {ftSmallint, 0, 0, "4e4", " (-32768 to 32767)"},
      {ftWord, 0, 0, "-1", " (0 to 65535)"},
      {ftLargeint, 0, 0, "99999999999999999999", " (-9223372036854775808 to 9223372036854775807)"},
      {ftSingle, 0, 0, "1e39", ""},
      {ftBCD, 4, 0, "99999999999999999999", ""},
      {ftFMTBcd, 2, 10, "123456789012.5", ""},
  };
  FixedFormats process;  // decimal ","
  for (int copies : {0, 3000}) {
    for (const TRangeCase& c : cases) {
      SCOPED_TRACE(std::string(c.Text) + ", lines before " + std::to_string(copies));
      TVirtualTable table;
      table.AddField(u"ID", ftInteger);
      table.AddField(u"V", c.Type, c.Size);
      if (c.Precision > 0) table.FieldDefs()[1]->SetPrecision(c.Precision);
      table.Open();
      TRADerevuFromText source;
      SetFormats(source);
      source.DataFormats().SetDecimalSeparator(u'.');
      source.DataFormats().SetThousandSeparator(u',');
      ImportAfterEmptyLines(source, table, u"V", c.Text, copies);
      EXPECT_EQ(source.Statistic().TotalAdded, copies);
      EXPECT_EQ(Reasons(source), std::vector<std::string>{"Row " + std::to_string(copies + 1) +
                                                          ", column Field2, field V, value \"" + c.Text +
                                                          "\": a number out of the range the field holds" + c.Range +
                                                          "."});
    }
  }
}

namespace {

std::vector<std::string> Missing(const TRADerevuBaseComponent& source) {
  std::vector<std::string> missing;
  for (const String& line : source.Statistic().MissingColumns) missing.push_back(StringToUtf8(line));
  EXPECT_EQ(source.Statistic().TotalColumnsMissing, static_cast<Integer>(missing.size()));
  return missing;
}

std::string NotFound(const char* field, const char* column) {
  return std::string("Field ") + field + " stayed empty in every row: its column " + column +
         " was not found in the source.";
}

}  // namespace

// A mapping source naming a column no line has leaves its field empty in
// every row: the run says so once, naming the field and the column, and
// the end is no plain success. A column that only a later line has, and a
// name the text source reads as its own text, are no missing columns.
TEST(MissingColumns, TextSourceTellsEachColumnNoLineHad) {
  struct TCase {
    const char* Name;
    bool Fixed;
    const char16_t* Source;
    bool Missing;
  };
  const TCase cases[] = {
      {"a field past every line", false, u"Field9", true},
      {"a field only the last line has", false, u"Field4", false},
      {"a field named, not numbered", false, u"FieldName", true},
      {"a name that is its own text", false, u"Nme", false},
      {"a delimited field of fixed lines", true, u"Field1", true},
      {"characters past every line", true, u"Text20-25", true},
      {"characters a line has", true, u"Text3-5", false},
  };
  // 2 lines: the row road; 3000: the block road.
  for (int copies : {2, 3000}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(copies));
      TVirtualTable table;
      table.AddField(u"ID", ftInteger);
      table.AddField(u"NAME", ftWideString, 20);
      table.Open();
      TRADerevuFromText source;
      SetText(source, table);
      source.SetFixed(c.Fixed);
      source.Mappings().Add(c.Fixed ? u"ID=Text1-1" : u"ID=Field1");
      source.Mappings().Add(u"NAME=" + String(c.Source));
      std::string csv = "ID;Name;Born\r\n";
      for (int i = 0; i < copies; ++i) csv += "1;Ana;2000\r\n";
      csv += "2;Bor;2001;x\r\n";
      ImportCsv(source, csv);
      EXPECT_EQ(source.Statistic().TotalAdded, copies + 1);
      const std::vector<std::string> expected =
          c.Missing ? std::vector<std::string>{NotFound("NAME", StringToUtf8(c.Source).c_str())}
                    : std::vector<std::string>{};
      EXPECT_EQ(Missing(source), expected);
    }
  }
}

// A web page's column is its cell's place in the row, an XML document's a
// record's tag: one that no row has is told; one that only some rows have,
// or an identifier that is its own text, is not.
TEST(MissingColumns, MarkupSourcesTellEachColumnNoRowHad) {
  struct TCase {
    const char16_t* Source;
    bool Missing;
  };
  struct TDocument {
    const char* Name;
    const char16_t* IdSource;  // where the ID column is read from
    std::string Text;
    std::function<std::unique_ptr<TRADerevuBaseComponent>()> Reader;
    std::vector<TCase> Cases;
  };
  const TDocument documents[] = {
      {"web page", u"Field1",
       "<html><body><table><tr><td>1</td><td>Ana</td></tr><tr><td>2</td></tr><tr><td>3</td></tr></table>"
       "</body></html>",
       [] { return std::make_unique<TRADerevuFromHTML>(); },
       {{u"Field3", true}, {u"Field2", false}, {u"Field9", true}, {u"Nme", false}}},
      {"XML document", u"ID",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RECORDS><RECORD><ID>1</ID><NAME>Ana</NAME></RECORD>"
       "<RECORD><ID>2</ID></RECORD><RECORD><ID>3</ID></RECORD></RECORDS>\n",
       [] {
         auto xml = std::make_unique<TRADerevuFromXML>();
         xml->XMLTags().RecordsTag = u"RECORDS";
         return xml;
       },
       {{u"NICK", true}, {u"NAME", false}, {u"name", false}}},
  };
  for (const TDocument& document : documents) {
    for (const TCase& c : document.Cases) {
      SCOPED_TRACE(std::string(document.Name) + " " + StringToUtf8(c.Source));
      TVirtualTable table;
      table.AddField(u"ID", ftInteger);
      table.AddField(u"NAME", ftWideString, 20);
      table.Open();
      const std::unique_ptr<TRADerevuBaseComponent> source = document.Reader();
      SetFormats(*source);
      source->SetDataSet(&table);
      source->Mappings().Add(u"ID=" + String(document.IdSource));
      source->Mappings().Add(u"NAME=" + String(c.Source));
      TMemoryStream stream;
      stream.WriteBuffer(document.Text.data(), static_cast<Int64>(document.Text.size()));
      stream.SetPosition(0);
      source->LoadFromStream(stream);
      EXPECT_EQ(source->Statistic().TotalAdded, 3);
      const std::vector<std::string> expected =
          c.Missing ? std::vector<std::string>{NotFound("NAME", StringToUtf8(c.Source).c_str())}
                    : std::vector<std::string>{};
      EXPECT_EQ(Missing(*source), expected);
    }
  }
}

TEST(MissingColumns, WorkbookTellsEachColumnItDoesNotHave) {
  TVirtualTable table;
  TRADerevuFromXLS source;
  SetWorkbook(source, table);
  source.SetRowLast(2);
  // Columns go by their letters: a header's name is no column, nor is one
  // past the sheet's last.
  for (const char16_t* line : {u"ID=A", u"QTY=Qty", u"PRICE=C", u"PAID=H"}) source.Mappings().Add(line);
  bool ok = false;
  const std::string shown = ShownReport(source, ok);
  EXPECT_TRUE(ok);  // the row went in
  EXPECT_EQ(source.Statistic().TotalAdded, 1);
  EXPECT_EQ(shown, StringToUtf8(strImportColumnsMissing) + "\r\nColumns not found: 2\r\n" +
                                     NotFound("QTY", "Qty") + "\r\n" + NotFound("PAID", "H"));
}

// A range name the workbook could not read is left out, its cells read:
// the run's end says so (fixtures/excel/make_xlsb_names_fixture.py).
TEST(SourceNotes, AWorkbookTellsTheRangeNamesItLeftOut) {
  TVirtualTable table;
  table.AddField(u"A", ftWideString, 20);
  table.Open();
  TRADerevuFromXLS source;
  SetFormats(source);
  source.SetSourceFileName(Utf8ToString(ExcelFixture("names.xlsb").string()));
  source.SetDataSet(&table);
  source.Mappings().Add(u"A=A");
  bool ok = false;
  const std::string shown = ShownReport(source, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(table.RecordCount(), 2);
  EXPECT_EQ(shown, StringToUtf8(strImportOk) +
                       "\r\nThe workbook names.xlsb holds 1 range name that could not be read: it was left out, "
                       "its cells were read.");
}

}  // namespace row_error_reasons_test

namespace row_error_reasons_test {

// A host's OnErrorEvent is given the reason the user reads, in the run's
// words, not the platform's text of the failure; the error keeps its class.
// A handler that lets the run stop makes the run fail with that reason.
TEST(RowErrorReasons, TheErrorHandlerIsGivenTheReasonTheUserReads) {
  for (const bool abort : {false, true}) {
    SCOPED_TRACE(abort ? "aborting" : "going on");
    for (size_t k = 0; k < std::size(kCases); ++k) {
      const TCase& c = kCases[k];
      SCOPED_TRACE(c.Text);
      TVirtualTable table;
      TRADerevuFromText source;
      const String column = MapCase(source, table, k);
      std::vector<std::string> given;
      std::vector<std::string> classes;
      source.SetAbortOnProblem(abort);
      source.OnErrorEvent = [&](TComponent*, const Exception& error, bool&) {
        given.push_back(StringToUtf8(error.Message()));
        classes.push_back(error.ClassName());
      };
      String shown;
      source.SetOptions(OptionBit(soShowMessage));
      ImportDisplay().ShowMessage = [&](const String& text, TImportMessageKind) { shown = text; };
      ImportCsv(source, Csv(1));
      ImportDisplay().ShowMessage = nullptr;
      const std::string reason = Expected(c, c.Row, StringToUtf8(column));
      EXPECT_EQ(Reasons(source), std::vector<std::string>{reason});
      // Raised again from the write to the row handler, an aborting run's
      // error is told twice, alike.
      EXPECT_EQ(given, std::vector<std::string>(abort ? 2 : 1, reason));
      ASSERT_FALSE(classes.empty());
      EXPECT_EQ(classes.front(), classes.back());
      EXPECT_STRNE(classes.front().c_str(), "");
      if (abort) {
        // The rows before the refused one stay in the table, and the
        // message says how many.
        const Int64 added = source.Statistic().TotalAdded;
        const std::string kept =
            added == 0 ? std::string()
                       : "\r\n" + std::to_string(added) + (added == 1 ? " row was" : " rows were") +
                             " added before the import stopped; the table keeps " + (added == 1 ? "it" : "them") +
                             ". Rows in the table: " + std::to_string(source.DataSet()->RecordCount()) + ".";
        EXPECT_EQ(StringToUtf8(shown), StringToUtf8(strImportError) + "\r\n" + reason + kept);
      }
    }
  }
}

}  // namespace row_error_reasons_test
