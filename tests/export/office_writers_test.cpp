// The writers that drive an office application: the calls each sends, as
// a recording server logs them, for rows, formats, the formula guard,
// merges, the save codes and the column cut; and the targets whose
// application is not installed failing with the platform's message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "export/writers/ExportToExcel.h"
#include "export/writers/ExportToOpenOffice.h"
#include "export/writers/ExportToWord.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Strings.h"
#include "platform/win/OfficeAutomation.h"
#include "platform/win/RecordingAutomation.h"
#include "tests/db/TestDataSet.h"

using namespace SME;

namespace office_writers_test {

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<String>;

// One row of the table the tests export: ID, NAME and PRICE, given in that order as a braced list
// such as {1, u"Ana", 2.5}.
struct Item {
  Integer Id;
  const char16_t* Name;
  double Price;
};

// Defines ID as an integer, NAME as a string of 20 and PRICE as a float, then appends and posts
// one record per Item in list order; the final First puts the cursor on the first row before a
// writer reads the data set.
void Fill(TTestDataSet& ds, std::initializer_list<Item> rows) {
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.FieldDefs().Add(u"NAME", ftString, 20);
  ds.FieldDefs().Add(u"PRICE", ftFloat);
  ds.Open();
  for (const Item& row : rows) {
    ds.Append();
    ds.FieldByName(u"ID")->SetAsInteger(row.Id);
    ds.FieldByName(u"NAME")->SetAsString(row.Name);
    ds.FieldByName(u"PRICE")->SetAsFloat(row.Price);
    ds.Post();
  }
  ds.First();
}

// Binds the writer to the data set and turns off messages and the animated status. It sets a '.'
// decimal separator and no thousands separator, so 2.5 is sent as "2.5", as the logs below expect.
// KeyGenerator "Export" is the name the Excel tests find as a sheet name. BuildDefaultColumns runs
// after SetDataSet, so Columns[0..2] stand for ID, NAME and PRICE, and tests can then change their
// width, visibility or band.
void Prepare(TRODirezaToCellFile& writer, TTestDataSet& ds, const String& fileName) {
  writer.SetDataSet(&ds);
  writer.ColumnSource = csDataSet;
  writer.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
  writer.AnimatedStatus = false;
  writer.DataFormats.DecimalSeparator = u'.';
  writer.DataFormats.ThousandSeparator = 0;
  writer.FileName = fileName;
  writer.KeyGenerator = u"Export";
  writer.BuildDefaultColumns();
}

// Runs the action and returns the message of an exception of type E; an exception of any other
// type passes through. When nothing is raised, it returns the text "<nothing raised>", so an
// EXPECT_EQ against the expected message fails and shows that text.
template <class E>
String MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const E& e) {
    return e.Message();
  }
  return u"<nothing raised>";
}

// The lines that hold the text.
Lines With(const Lines& lines, StringView text) {
  Lines found;
  // A line matches when the text occurs anywhere in it, not only at its start.
  for (const String& line : lines)
    if (line.find(text) != String::npos) found.push_back(line);
  return found;
}

// Each search resumes past the text just put in, so a replacement that contains `from` is not
// scanned again: with " " and "%20", "merge 12.doc" becomes "merge%2012.doc" in one pass.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Joins the lines, one per row, for a failure message, so a mismatch shows the whole log that was
// recorded.
std::string Dump(const Lines& lines) {
  std::string text;
  for (const String& line : lines) text += StringToUtf8(line) + "\n";
  return text;
}

// The expected list goes through __VA_ARGS__ because a braced list with commas would otherwise
// split into several macro arguments. Actual is evaluated once, and do/while(0) makes the macro a
// single statement.
#define EXPECT_LINES(actual, ...)                     \
  do {                                                \
    const Lines expected_ = __VA_ARGS__;              \
    const Lines actual_ = (actual);                   \
    EXPECT_EQ(actual_, expected_) << Dump(actual_);   \
  } while (0)

// ---- Not installed ----

TEST(OfficeWriters, TargetsWithoutTheirApplicationFailWithThePlatformsMessage) {
  // Both writers are held through their shared base class, so one loop runs the same check on
  // each.
  std::vector<std::unique_ptr<TRODirezaToCellFile>> writers;
  writers.push_back(std::make_unique<TRODirezaToExcel>());
  writers.push_back(std::make_unique<TRODirezaToWord>());
  for (auto& writer : writers) {
    SCOPED_TRACE(writer->ClassName());
    TTestDataSet ds;
    Fill(ds, {{1, u"a", 1}});
    Prepare(*writer, ds, u"/tmp/never_written.out");
    writer->Header = {u"h"};
    writer->Footer = {u"f"};
    // No automation server is registered for either ProgID in this test, so creating the
    // application fails with the platform's own text, which reaches the caller unchanged.
    EXPECT_EQ(MessageOf<EOleSysError>([&] { writer->Execute(); }), u"Invalid class string");
    // The statistic is marked as failed even though the exception leaves Execute.
    EXPECT_EQ(writer->Statistic.Result, erFailed);
  }
  // A failed start writes nothing at the target path.
  EXPECT_FALSE(fs::exists("/tmp/never_written.out"));
}

// ---- Excel ----

struct ExcelRun {
  // Members are initialised in declaration order, so Server exists before Use registers it under
  // "Excel.Application". The constructor scripts a workbook with one sheet named "Sheet1". With no
  // sheet named "Export", the writer adds one, as the call log in the first Excel test shows.
  std::shared_ptr<TRecordingServer> Server = std::make_shared<TRecordingServer>(u"Excel");
  TAutomationRegistration Use{u"Excel.Application", Server};
  ExcelRun() {
    Server->Script(u"Excel.Sheets.Count", 1);
    Server->Script(u"Excel.Sheets(1).Name", u"Sheet1");
  }
};

TEST(ExcelWriter, OneRangePerRowFormatsPerColumnAndTheFormulaGuard) {
  ExcelRun run;
  TTestDataSet ds;
  // "=SUM(A1:A3)" and "-sum(x)" count as formulas and are sent with a leading space, so they stay
  // text. "=SUMMARY(" names no known function and is sent as it is.
  Fill(ds, {{1, u"Ana", 2.5}, {2, u"=SUM(A1:A3)", 3}, {3, u"-sum(x)", 0}, {4, u"=SUMMARY(", 1}});
  TRODirezaToExcel writer;
  Prepare(writer, ds, u"/tmp/book.xls");
  // Widths of 10, 80 and 0: the log below shows 80 cut to 50, and no format and no width for the
  // column of width 0.
  writer.Columns[0].Width = 10;
  writer.Columns[1].Width = 80;
  writer.Columns[2].Width = 0;
  writer.AddTitle = true;
  writer.Header = {u"Head"};
  writer.Footer = {u"Foot"};
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);

  // Each sheet row is one put of a range: row 1 is the header, row 2 the title of field names,
  // rows 3 to 6 the data and row 7 the footer. The array carries one Null slot more than the
  // columns the range spans.
  EXPECT_LINES(With(run.Server->LogOf(u"put Excel.ActiveSheet.Range("), u").Value"),
               {u"put Excel.ActiveSheet.Range(\"A1:B1\").Value = [Null, \"Head\", Null, Null]",
                u"put Excel.ActiveSheet.Range(\"A2:C2\").Value = [\"ID\", \"NAME\", \"PRICE\", Null]",
                u"put Excel.ActiveSheet.Range(\"A3:C3\").Value = [\"1\", \"Ana\", \"2.5\", Null]",
                u"put Excel.ActiveSheet.Range(\"A4:C4\").Value = [\"2\", \" =SUM(A1:A3)\", \"3\", Null]",
                u"put Excel.ActiveSheet.Range(\"A5:C5\").Value = [\"3\", \" -sum(x)\", \"0\", Null]",
                u"put Excel.ActiveSheet.Range(\"A6:C6\").Value = [\"4\", \"=SUMMARY(\", \"1\", Null]",
                u"put Excel.ActiveSheet.Range(\"A7:B7\").Value = [Null, \"Foot\", Null, Null]"});
  // A width of 80 is cut to 50; a column without width gets no format.
  EXPECT_LINES(run.Server->LogOf(u"put Excel.ActiveSheet.Columns("),
               {u"put Excel.ActiveSheet.Columns(1).NumberFormat = \"0\"",
                u"put Excel.ActiveSheet.Columns(1).ColumnWidth = 10",
                u"put Excel.ActiveSheet.Columns(2).NumberFormat = \"@\"",
                u"put Excel.ActiveSheet.Columns(2).ColumnWidth = 50",
                u"put Excel.ActiveSheet.Columns(1).Hidden = False",
                u"put Excel.ActiveSheet.Columns(2).Hidden = False",
                u"put Excel.ActiveSheet.Columns(3).Hidden = False"});
  // A new workbook is added, its first sheet activated, a sheet added and then activated by the
  // generator's name. The book is saved to the target path and closed, and the application quits.
  EXPECT_LINES(run.Server->LogOf(u"call "),
               {u"call Excel.WorkBooks.Add()", u"call Excel.Sheets(1).Activate()", u"call Excel.Sheets.Add()",
                u"call Excel.Sheets(\"Export\").Activate()", u"call Excel.WorkBooks.Add().SaveAs(\"/tmp/book.xls\")",
                u"call Excel.WorkBooks.Add().Close()", u"call Excel.Quit()"});
  // The first recorded call creates the application rather than attaching to one, which is why
  // Quit is expected above.
  EXPECT_TRUE(run.Server->Calls().front().Kind == TAutomationCall::acCreate);
}

TEST(ExcelWriter, FormulasAreKnownFunctionsCalledAfterAnEqualsOrMinusSign) {
  // A formula starts with '=' or '-' and then a known function name and '(', in any letter case.
  // "=SUM" lacks the parenthesis, "SUMMARY" and "FOO" are not known, and "SUM(A1)" and "1=SUM(" do
  // not start with a sign. "=" and "" are too short.
  const std::pair<const char16_t*, bool> cases[] = {
      {u"=SUM(A1:B2)", true}, {u"=sum(", true},  {u"-Round(1.5)", true}, {u"=ATAN2(1,2)", true},
      {u"=SUMMARY", false},   {u"=FOO(1)", false}, {u"SUM(A1)", false},   {u"1=SUM(", false},
      {u"=", false},          {u"", false},        {u"=SUM", false}};
  for (const auto& [text, formula] : cases) {
    SCOPED_TRACE(StringToUtf8(text));
    EXPECT_EQ(TRODirezaToExcel::IsFormula(text), formula);
  }
}

TEST(ExcelWriter, NumberFormatsFollowTheFieldType) {
  TRODirezaToExcel writer;
  // A comma separator and a currency string with a leading space are set, to show which formats
  // use DataFormats.
  writer.DataFormats.DecimalSeparator = u',';
  writer.DataFormats.CurrencyString = u" \u20AC";
  // Integer and auto-increment columns give "0" whatever their precision. A float or BCD column
  // gives "0." with one zero per precision digit, and none at precision 0. Currency uses the comma
  // and appends the currency string, with one zero even at precision 0. Date-time gets no format,
  // and text and memo get "@".
  const std::tuple<TFieldType, Integer, const char16_t*> cases[] = {
      {ftInteger, 0, u"0"},      {ftAutoInc, 3, u"0"},       {ftFloat, 2, u"0.00"},
      {ftBCD, 4, u"0.0000"},     {ftFloat, 0, u""},          {ftCurrency, 0, u"0,0 \u20AC"},
      {ftCurrency, 3, u"0,000 \u20AC"}, {ftDateTime, 0, u""},  {ftString, 0, u"@"},
      {ftMemo, 0, u"@"}};
  for (const auto& [type, precision, format] : cases) {
    SCOPED_TRACE(int(type));
    EXPECT_EQ(StringToUtf8(writer.GetFormat(type, precision)), StringToUtf8(format));
  }
}

TEST(ExcelWriter, MergingContinuesBelowTheUsedRowsOfTheSheetNamedLikeTheGenerator) {
  ExcelRun run;
  // The process id keeps parallel runs from sharing the workbook file.
  const fs::path book = fs::temp_directory_path() / ("merge_" + std::to_string(::getpid()) + ".xls");
  // An existing file makes the writer open the workbook rather than add one.
  std::ofstream(book) << "old";
  // Two sheets are scripted, the second named like KeyGenerator, with five used rows. The writer
  // activates that sheet and adds none.
  run.Server->Script(u"Excel.Sheets.Count", 2);
  run.Server->Script(u"Excel.Sheets(2).Name", u"Export");
  run.Server->Script(u"Excel.ActiveSheet.UsedRange.Rows.Count", 5);
  TTestDataSet ds;
  Fill(ds, {{1, u"a", 1}});
  TRODirezaToExcel writer;
  Prepare(writer, ds, Utf8ToString(book.string()));
  writer.Options |= OptionBit(soMergeData);
  writer.StartRow = 2;
  // StartColumn 1 counts from zero, so the row starts in column B.
  writer.StartColumn = 1;
  // This version saves with code -4143, the second SaveAs argument in the log below.
  writer.ExcelVersion = evExcel9597;
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
  const String path = Utf8ToString(book.string());
  // The log shows Open in place of Add and no Sheets.Add, since the sheet named "Export" already
  // exists.
  EXPECT_LINES(run.Server->LogOf(u"call "),
               {u"call Excel.WorkBooks.Open(\"" + path + u"\")", u"call Excel.Sheets(2).Activate()",
                u"call Excel.Sheets(\"Export\").Activate()",
                u"call Excel.WorkBooks.Open(\"" + path + u"\").SaveAs(\"" + path + u"\", -4143)",
                u"call Excel.WorkBooks.Open(\"" + path + u"\").Close()", u"call Excel.Quit()"});
  // Five used rows and two of StartRow: the row goes to row 8, from column B.
  EXPECT_LINES(With(run.Server->LogOf(u"put Excel.ActiveSheet.Range("), u").Value"),
               {u"put Excel.ActiveSheet.Range(\"B8:D8\").Value = [\"1\", \"a\", \"1\", Null]"});
  fs::remove(book);
}

TEST(ExcelWriter, SaveCodesFollowTheVersion) {
  // Each version maps to the file-format code passed after the path. Automatic passes the path
  // alone, and Excel 5 and Excel 7 share 39.
  const std::pair<TMSExcelVersion, const char16_t*> cases[] = {
      {evExcelAuto, u"(\"/tmp/v.xls\")"}, {evExcel2, u"(\"/tmp/v.xls\", 16)"},
      {evExcel2FarEast, u"(\"/tmp/v.xls\", 27)"}, {evExcel3, u"(\"/tmp/v.xls\", 29)"},
      {evExcel4, u"(\"/tmp/v.xls\", 33)"}, {evExcel5, u"(\"/tmp/v.xls\", 39)"}, {evExcel7, u"(\"/tmp/v.xls\", 39)"},
      {evExcel8, u"(\"/tmp/v.xls\", 56)"}, {evExcel2007, u"(\"/tmp/v.xls\", 51)"}};
  for (const auto& [version, arguments] : cases) {
    SCOPED_TRACE(int(version));
    // A fresh server for each case, so each log holds exactly one SaveAs.
    ExcelRun run;
    TTestDataSet ds;
    Fill(ds, {{1, u"a", 1}});
    TRODirezaToExcel writer;
    Prepare(writer, ds, u"/tmp/v.xls");
    writer.ExcelVersion = version;
    // The password is put on the workbook, as the second expectation checks.
    writer.Password = u"pw";
    writer.Execute();
    EXPECT_LINES(run.Server->LogOf(u"call Excel.WorkBooks.Add().SaveAs"),
                 {u"call Excel.WorkBooks.Add().SaveAs" + String(arguments)});
    EXPECT_LINES(run.Server->LogOf(u"put Excel.WorkBooks.Add().Password"),
                 {u"put Excel.WorkBooks.Add().Password = \"pw\""});
  }
}

TEST(ExcelWriter, WithAMemoColumnCellsGoOneByOneAndTheBookIsSavedEveryThousandRows) {
  ExcelRun run;
  TTestDataSet ds;
  // A memo column makes the writer put cells one at a time through Cells(row, column) rather than
  // one range per row.
  ds.FieldDefs().Add(u"N", ftInteger);
  ds.FieldDefs().Add(u"M", ftMemo);
  ds.Open();
  for (int i = 0; i < 1001; ++i) {
    ds.Append();
    ds.FieldByName(u"N")->SetAsInteger(i);
    // Only the first row holds a formula, to show that the formula guard's leading space also
    // applies to single cells.
    ds.FieldByName(u"M")->SetAsString(i == 0 ? u"=IF(1)" : u"m");
    ds.Post();
  }
  ds.First();
  TRODirezaToExcel writer;
  Prepare(writer, ds, u"/tmp/memo.xls");
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
  // With no title row, data starts in row 1. With 1001 rows of two cells there are 2002 puts and
  // no range puts at all.
  EXPECT_TRUE(With(run.Server->LogOf(u"put Excel.ActiveSheet.Range("), u").Value").empty());
  const Lines cells = run.Server->LogOf(u"put Excel.ActiveSheet.Cells(");
  ASSERT_EQ(cells.size(), 2002u);
  EXPECT_EQ(cells[0], u"put Excel.ActiveSheet.Cells(1, 1).Value = \"0\"");
  EXPECT_EQ(cells[1], u"put Excel.ActiveSheet.Cells(1, 2).Value = \" =IF(1)\"");
  // The last cell is row 1001, column 2: the final memo of "m".
  EXPECT_EQ(cells[2001], u"put Excel.ActiveSheet.Cells(1001, 2).Value = \"m\"");
  // Saved after row 999 (the thousandth) and at the end.
  EXPECT_EQ(run.Server->LogOf(u"call Excel.WorkBooks.Add().SaveAs").size(), 2u);
}

TEST(ExcelWriter, BandsAreMergedAcrossTheirColumns) {
  ExcelRun run;
  TTestDataSet ds;
  Fill(ds, {{1, u"a", 1}});
  TRODirezaToExcel writer;
  Prepare(writer, ds, u"/tmp/bands.xls");
  // One band with the caption "Both" covers the first two columns. With soExportBands and a title
  // row, the band row takes row 1 and its cells A1:B1 are merged once.
  writer.Bands.Add().Caption = u"Both";
  writer.Columns[0].BandIndex = 0;
  writer.Columns[1].BandIndex = 0;
  writer.AddTitle = true;
  writer.Options |= OptionBit(soExportBands);
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
  EXPECT_LINES(run.Server->LogOf(u"call Excel.ActiveSheet.Range("), {u"call Excel.ActiveSheet.Range(\"A1:B1\").Merge()"});
}

TEST(ExcelWriter, QuitsOnlyAnApplicationItStartedAlsoWhenSavingFails) {
  {
    ExcelRun run;
    // Running makes the server present itself as already running, so with UseCurrentInstance the
    // writer attaches, and the log's first entry is the attach.
    run.Server->Running = true;
    TTestDataSet ds;
    Fill(ds, {{1, u"a", 1}});
    TRODirezaToExcel writer;
    Prepare(writer, ds, u"/tmp/attached.xls");
    writer.UseCurrentInstance = true;
    writer.Execute();
    EXPECT_EQ(run.Server->Log().front(), u"attach Excel");
    // An application the writer attached to is left running: no Quit.
    EXPECT_TRUE(run.Server->LogOf(u"call Excel.Quit").empty());
  }
  {
    ExcelRun run;
    // The save fails with "Disk full". The message reaches the caller unchanged, the run is marked
    // failed, and Quit is still sent once.
    run.Server->Fail(u"Excel.WorkBooks.Add().SaveAs", u"Disk full");
    TTestDataSet ds;
    Fill(ds, {{1, u"a", 1}});
    TRODirezaToExcel writer;
    Prepare(writer, ds, u"/tmp/failing.xls");
    EXPECT_EQ(MessageOf<EOleException>([&] { writer.Execute(); }), u"Disk full");
    EXPECT_EQ(writer.Statistic.Result, erFailed);
    EXPECT_LINES(run.Server->LogOf(u"call Excel.Quit"), {u"call Excel.Quit()"});
  }
}

// ---- Word and OpenOffice ----

// A folder of the test's own for the documents, and the file an application
// stores: it holds StoredText, at the path the writer gave it.
struct DocumentFolder {
  // Folder is named by process id, created by the constructor and removed with everything in it by
  // the destructor. WordRun and OfficeRun both derive from it and share that path, so their scopes
  // must not overlap.
  fs::path Folder = fs::temp_directory_path() / ("office_writers_" + std::to_string(::getpid()));
  String Stored;  // where the application was told to store the document
  static constexpr const char* StoredText = "stored document";

  DocumentFolder() { fs::create_directories(Folder); }
  ~DocumentFolder() { fs::remove_all(Folder); }
  // A path under Folder, converted to the writer's string type.
  String File(const char* name) const { return Utf8ToString((Folder / name).string()); }
  // Records the path the application was told to save to and writes StoredText there. A test can
  // then tell the stored file from an old target holding "old", and check that Stored's folder is
  // gone after the run.
  void Store(const String& path) {
    Stored = path;
    std::ofstream(StringToUtf8(path), std::ios::binary) << StoredText;
  }
};

// The file name in a "file://" address.
String PathOfURL(const String& url) {
  const std::string text = StringToUtf8(url.substr(7));
  std::string path;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      path += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      path += text[i];
    }
  }
  return Utf8ToString(path);
}

std::string Contents(const fs::path& file) {
  // Reads the whole file as bytes. A file that cannot be opened yields an empty string, so a
  // missing target fails the comparison with StoredText.
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- Word ----

struct WordRun : DocumentFolder {
  // The server answers ActiveDocument with the object "Doc" and a document end of 1. Tables.Add is
  // scripted to answer the object "Table" only for the column count given, so a test builds
  // WordRun with the number of columns it expects in the table.
  std::shared_ptr<TRecordingServer> Server = std::make_shared<TRecordingServer>(u"Word");
  TAutomationRegistration Use{u"Word.Application", Server};
  explicit WordRun(Integer tableColumns) {
    Server->Script(u"Word.ActiveDocument", Server->Object(u"Doc"));
    Server->Script(u"Doc.Content.End", 1);
    Server->Script(u"Doc.Range(0, 0).Tables.Add(Doc.Range(0, 0), 1, " + IntToStr(tableColumns) + u")",
                   Server->Object(u"Table"));
    // What a new document's ranges answer; a save stores a file.
    Server->OnCall = [this](const TAutomationCall& call, Variant& result) {
      // A SaveAs call stores the file at its first argument and counts as handled. Property reads
      // of Alignment, font Name, Size and Width get fixed answers. The callback returns whether it
      // set a result.
      if (call.Kind == TAutomationCall::acCall && call.Name == u"SaveAs") {
        Store(call.Args[0].AsString());
        return true;
      }
      if (call.Kind != TAutomationCall::acGet) return false;
      if (call.Name == u"Alignment") result = 0;
      else if (call.Name == u"Name") result = u"Tahoma";
      else if (call.Name == u"Size") result = 8;
      else if (call.Name == u"Width") result = 500;
      return !result.IsEmpty();
    };
  }
  // The texts inserted, in the order they were inserted, each with where it went.
  Lines Inserted() const {
    // Target() is the call as the log writes it, so each text is listed together with the cell or
    // range it went to.
    Lines texts;
    for (const auto& call : Server->Calls())
      if (call.Name == u"InsertAfter" || call.Name == u"InsertString") texts.push_back(call.Target());
    return texts;
  }
};

TEST(WordWriter, ParagraphsAndTheTableLandInDocumentOrder) {
  WordRun run(3);
  TTestDataSet ds;
  // Two rows with three visible columns, so the table has a title row and two data rows.
  Fill(ds, {{1, u"a", 2.5}, {2, u"b", 3}});
  TRODirezaToWord writer;
  Prepare(writer, ds, run.File("doc.doc"));
  writer.AddTitle = true;
  writer.Header = {u"H1", u"H2"};
  writer.Footer = {u"F"};
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
  EXPECT_LINES(run.Inserted(),
               {u"Doc.Range().InsertAfter(\"H1\")", u"Doc.Range().InsertAfter(\"H2\")",
                u"Table.Cell(1, 1).Range.InsertAfter(\"ID\")", u"Table.Cell(1, 2).Range.InsertAfter(\"NAME\")",
                u"Table.Cell(1, 3).Range.InsertAfter(\"PRICE\")", u"Table.Cell(2, 1).Range.InsertAfter(\"1\")",
                u"Table.Cell(2, 2).Range.InsertAfter(\"a\")", u"Table.Cell(2, 3).Range.InsertAfter(\"2.5\")",
                u"Table.Cell(3, 1).Range.InsertAfter(\"2\")", u"Table.Cell(3, 2).Range.InsertAfter(\"b\")",
                u"Table.Cell(3, 3).Range.InsertAfter(\"3\")", u"Doc.Range().InsertAfter(\"F\")"});
  // One row comes with the table; the two data rows are added.
  EXPECT_EQ(run.Server->LogOf(u"call Table.Rows.Add()").size(), 2u);
  // Header paragraphs go at the document's end before the table is added at Range(0, 0) with one
  // row and three columns. The footer follows, then SaveAs to the stored path and Close.
  EXPECT_LINES(run.Server->LogOf(u"call Doc."),
               {u"call Doc.Range()", u"call Doc.Range().InsertAfter(\"H1\")", u"call Doc.Range().InsertParagraphAfter()",
                u"call Doc.Range()", u"call Doc.Range().InsertAfter(\"H2\")", u"call Doc.Range().InsertParagraphAfter()",
                u"call Doc.Range(0, 0)", u"call Doc.Range(0, 0).Tables.Add(Doc.Range(0, 0), 1, 3)", u"call Doc.Range()",
                u"call Doc.Range().InsertAfter(\"F\")", u"call Doc.Range().InsertParagraphAfter()",
                u"call Doc.SaveAs(\"" + run.Stored + u"\")", u"call Doc.Close()"});
  // The target holds what the application stored, though SaveAs was given run.Stored rather than
  // the target path.
  EXPECT_EQ(Contents(run.Folder / "doc.doc"), DocumentFolder::StoredText);
  EXPECT_LINES(run.Server->LogOf(u"call Word."), {u"call Word.Documents.Add()", u"call Word.Quit()"});
}

TEST(WordWriter, ASingleColumnIsWrittenAsParagraphs) {
  // With a single visible column no table is made, so Tables.Add needs no scripted answer.
  WordRun run(0);
  TTestDataSet ds;
  Fill(ds, {{1, u"a", 2.5}, {2, u"b", 3}});
  TRODirezaToWord writer;
  Prepare(writer, ds, run.File("one.doc"));
  for (Integer i = 1; i < writer.Columns.Count(); ++i) writer.Columns[i].Visible = false;
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
  EXPECT_TRUE(run.Server->LogOf(u"call Doc.Range(0, 0)").empty());
  EXPECT_LINES(run.Inserted(), {u"Doc.Range().InsertAfter(\"1\")", u"Doc.Range().InsertAfter(\"2\")"});
}

TEST(WordWriter, SaveCodesFollowTheFileFormat) {
  // The default format passes the path alone, and the other formats pass the code shown.
  // "<omitted>" is compared as the literal text the log holds.
  const std::pair<TSMEWordFileFormat, const char16_t*> cases[] = {
      {ewDefault, u")"},           {ewDocument, u", 0)"},       {ewText, u", 2)"},  {ewDOSText, u", 4)"},
      {ewRTF, u", 6)"},            {ewUnicodeText, u", <omitted>)"}, {ewFilteredHTML, u", <omitted>)"},
      {ewPDF, u", 17)"},           {ewODT, u", 23)"}};
  for (const auto& [format, arguments] : cases) {
    SCOPED_TRACE(int(format));
    // A fresh server for each format, so each log holds one SaveAs.
    WordRun run(3);
    TTestDataSet ds;
    Fill(ds, {{1, u"a", 1}});
    TRODirezaToWord writer;
    Prepare(writer, ds, run.File("f.doc"));
    writer.FileFormat = format;
    writer.Execute();
    EXPECT_LINES(run.Server->LogOf(u"call Doc.SaveAs"), {u"call Doc.SaveAs(\"" + run.Stored + u"\"" + arguments});
  }
}

TEST(WordWriter, BandCellsAreMergedAndTheNextBandGoesToTheCellAfterTheMerge) {
  WordRun run(3);
  TTestDataSet ds;
  Fill(ds, {{1, u"a", 1}});
  TRODirezaToWord writer;
  Prepare(writer, ds, run.File("bands.doc"));
  // The first band covers columns 1 and 2 and the second covers column 3. The band row is table
  // row 1 and the title row is row 2.
  writer.Bands.Add().Caption = u"First";
  writer.Bands.Add().Caption = u"Second";
  writer.Columns[0].BandIndex = 0;
  writer.Columns[1].BandIndex = 0;
  writer.Columns[2].BandIndex = 1;
  writer.AddTitle = true;
  writer.Options |= OptionBit(soExportBands);
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
  // Cell(1, 1) is merged with Cell(1, 2), and the merged row then has two cells, so the second
  // band's caption goes to Cell(1, 2).
  EXPECT_LINES(run.Server->LogOf(u"call Table.Cell(1, 1).Merge"), {u"call Table.Cell(1, 1).Merge(Table.Cell(1, 2))"});
  const Lines inserted = run.Inserted();
  ASSERT_GE(inserted.size(), 5u);
  EXPECT_EQ(inserted[0], u"Table.Cell(1, 1).Range.InsertAfter(\"First\")");
  EXPECT_EQ(inserted[1], u"Table.Cell(1, 2).Range.InsertAfter(\"Second\")");
  // inserted[2] to [4] are the title row, so PRICE lands in Cell(2, 3).
  EXPECT_EQ(inserted[4], u"Table.Cell(2, 3).Range.InsertAfter(\"PRICE\")");
}

// ---- OpenOffice ----

struct OfficeRun : DocumentFolder {
  // Registered under OpenOfficeProgID. The callback stores the file at the decoded path of each
  // StoreToURL call and always returns false. The scripts answer the desktop, a new writer
  // document, the PropertyValue struct, the text table, the document text and the cursor "End"
  // that every CreateTextCursor call returns.
  std::shared_ptr<TRecordingServer> Server = std::make_shared<TRecordingServer>(u"OO");
  TAutomationRegistration Use{OpenOfficeProgID, Server};
  OfficeRun() {
    Server->OnCall = [this](const TAutomationCall& call, Variant&) {
      if (call.Kind == TAutomationCall::acCall && call.Name == u"StoreToURL") Store(PathOfURL(call.Args[0].AsString()));
      return false;
    };
    Server->Script(u"OO.CreateInstance(\"com.sun.star.frame.Desktop\")", Server->Object(u"Desktop"));
    Server->Script(u"Desktop.LoadComponentFromURL(\"private:factory/swriter\", \"_blank\", 0, [])",
                   Server->Object(u"Doc"));
    Server->Script(u"OO.Bridge_GetStruct(\"com.sun.star.beans.PropertyValue\")", Server->Object(u"Property"));
    Server->Script(u"Doc.CreateInstance(\"com.sun.star.text.TextTable\")", Server->Object(u"Table"));
    Server->Script(u"Doc.GetText", Server->Object(u"Text"));
    Server->Script(u"Text.CreateTextCursor()", Server->Object(u"End"));
  }
};

TEST(OpenOfficeWriter, ParagraphsAndTheTableLandInDocumentOrderAndAreStoredByTheFilter) {
  OfficeRun run;
  TTestDataSet ds;
  Fill(ds, {{1, u"a", 2.5}, {2, u"b", 3}});
  TRODirezaToOpenOffice writer;
  // The name holds a space and a non-ASCII letter, so the StoreToURL address must be escaped;
  // PathOfURL decodes it back to the stored path.
  Prepare(writer, ds, run.File("my doc \xC4\x8D.odt"));
  writer.AddTitle = true;
  writer.Header = {u"H1", u"H2"};
  writer.Footer = {u"F"};
  writer.FilterName = u"writer8";
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
  // The window is hidden. Each paragraph takes a new cursor moved to the end, an InsertString and
  // a paragraph break (control character 0). The table gets three rows (the title row and two data
  // rows) and three columns, and is inserted at the end. All its texts go in one SetDataArray over
  // columns 0 to 2 and rows 0 to 2.
  EXPECT_LINES(run.Server->LogOf(u"call "),
               {u"call OO.CreateInstance(\"com.sun.star.frame.Desktop\")",
                u"call Desktop.LoadComponentFromURL(\"private:factory/swriter\", \"_blank\", 0, [])",
                u"call Doc.GetCurrentController.GetFrame.GetContainerWindow.SetVisible(False)",
                u"call Text.CreateTextCursor()", u"call End.GotoEnd(False)", u"call Text.InsertString(End, \"H1\", False)",
                u"call Text.InsertControlCharacter(End, 0, False)",
                u"call Text.CreateTextCursor()", u"call End.GotoEnd(False)", u"call Text.InsertString(End, \"H2\", False)",
                u"call Text.InsertControlCharacter(End, 0, False)",
                u"call Doc.CreateInstance(\"com.sun.star.text.TextTable\")", u"call Table.Initialize(3, 3)",
                u"call Text.CreateTextCursor()", u"call End.GotoEnd(False)",
                u"call Text.InsertTextContent(End, Table, False)",
                // The table's texts in one call.
                u"call Table.GetCellRangeByPosition(0, 0, 2, 2)",
                u"call Table.GetCellRangeByPosition(0, 0, 2, 2).SetDataArray([[\"ID\", \"NAME\", \"PRICE\"], "
                u"[\"1\", \"a\", \"2.5\"], [\"2\", \"b\", \"3\"]])",
                u"call Text.CreateTextCursor()", u"call End.GotoEnd(False)", u"call Text.InsertString(End, \"F\", False)",
                u"call Text.InsertControlCharacter(End, 0, False)",
                u"call OO.Bridge_GetStruct(\"com.sun.star.beans.PropertyValue\")",
                u"call Doc.StoreToURL(\"" + FileNameToURL(run.Stored) + u"\", [Property])", u"call Doc.Close(True)",
                u"call Desktop.Terminate()"});
  // The store passes one property: the filter, with the name from FilterName.
  EXPECT_LINES(run.Server->LogOf(u"put Property."),
               {u"put Property.Name = \"FilterName\"", u"put Property.Value = \"writer8\""});
}

TEST(OpenOfficeWriter, AMergeLoadsTheFileWithItsOwnFilter) {
  OfficeRun run;
  // A name with a space, so the URL needs escaping. The pid keeps parallel runs apart.
  const fs::path file = fs::temp_directory_path() / ("merge " + std::to_string(::getpid()) + ".doc");
  std::ofstream(file) << "old";
  // The expected URL escapes the space as %20. The load is scripted to answer "Doc" only for that
  // exact address.
  const String url = u"file://" + StrFromAscii(ReplaceAll(file.string(), " ", "%20"));
  run.Server->Script(u"Desktop.LoadComponentFromURL(\"" + url + u"\", \"_blank\", 0, [Property])",
                     run.Server->Object(u"Doc"));
  TTestDataSet ds;
  Fill(ds, {{1, u"a", 1}});
  TRODirezaToOpenOffice writer;
  Prepare(writer, ds, Utf8ToString(file.string()));
  writer.Options |= OptionBit(soMergeData);
  writer.Execute();
  ASSERT_EQ(writer.Statistic.Result, erCompleted);
  EXPECT_LINES(run.Server->LogOf(u"call Desktop.LoadComponentFromURL"),
               {u"call Desktop.LoadComponentFromURL(\"" + url + u"\", \"_blank\", 0, [Property])"});
  // FilterName is not set here, yet both the load and the store name the filter "writer8".
  EXPECT_LINES(run.Server->LogOf(u"put Property.Value"),
               {u"put Property.Value = \"writer8\"", u"put Property.Value = \"writer8\""});
  fs::remove(file);
}

TEST(OpenOfficeWriter, TerminatesOnlyASuiteItStartedAlsoWhenClosingFails) {
  {
    OfficeRun run;
    // As in the Excel test: the suite counts as running, the writer attaches, and it does not
    // terminate the desktop.
    run.Server->Running = true;
    TTestDataSet ds;
    Fill(ds, {{1, u"a", 1}});
    TRODirezaToOpenOffice writer;
    Prepare(writer, ds, run.File("attached.odt"));
    writer.UseCurrentInstance = true;
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
    EXPECT_EQ(run.Server->Log().front(), u"attach OO");
    EXPECT_TRUE(run.Server->LogOf(u"call Desktop.Terminate").empty());
  }
  {
    OfficeRun run;
    // Closing fails: the message reaches the caller unchanged, the run fails, and Terminate is
    // still sent once.
    run.Server->Fail(u"Doc.Close", u"Document is locked");
    TTestDataSet ds;
    Fill(ds, {{1, u"a", 1}});
    TRODirezaToOpenOffice writer;
    Prepare(writer, ds, run.File("locked.odt"));
    EXPECT_EQ(MessageOf<EOleException>([&] { writer.Execute(); }), u"Document is locked");
    EXPECT_EQ(writer.Statistic.Result, erFailed);
    EXPECT_LINES(run.Server->LogOf(u"call Desktop.Terminate"), {u"call Desktop.Terminate()"});
  }
}

// 64 exported columns: the table takes 62, nothing lands past them, and
// the two left out are counted for the run to tell.
TEST(OfficeWriters, TheColumnCutWritesNothingPastTheTable) {
  TTestDataSet ds;
  // 64 text fields F0 to F63, each holding v0 to v63 in one row.
  for (int i = 0; i < 64; ++i) ds.FieldDefs().Add(u"F" + IntToStr(i), ftString, 10);
  ds.Open();
  ds.Append();
  for (int i = 0; i < 64; ++i) ds.Fields()[i]->SetAsString(u"v" + IntToStr(i));
  ds.Post();
  ds.First();
  // Collects each text sent: InsertAfter's first argument, InsertString's second (its first is the
  // cursor) and every item of a SetDataArray. None may be v62 or v63, and v61 must appear, so
  // exactly the first 62 columns are written.
  auto check = [](const std::vector<TAutomationCall>& calls) {
    bool sawLast = false;
    auto see = [&](const String& text) {
      EXPECT_NE(text, u"v62");
      EXPECT_NE(text, u"v63");
      sawLast = sawLast || text == u"v61";
    };
    for (const auto& call : calls) {
      if (call.Name == u"InsertAfter" || call.Name == u"InsertString") see(call.Args[call.Name == u"InsertAfter" ? 0 : 1].AsString());
      // A data array: rows of texts.
      if (call.Name == u"SetDataArray")
        for (const Variant& row : *call.Args[0].ArrayItems())
          for (const Variant& text : *row.ArrayItems()) see(text.AsString());
    }
    EXPECT_TRUE(sawLast);
  };
  {
    // Tables.Add is scripted for 62 columns, the width the table is cut to.
    WordRun run(62);
    TRODirezaToWord writer;
    Prepare(writer, ds, run.File("wide.doc"));
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
    EXPECT_EQ(run.Server->LogOf(u"call Doc.Range(0, 0).Tables.Add").size(), 1u);
    check(run.Server->Calls());
    EXPECT_EQ(writer.Statistic.OmittedColumns, 2);
  }
  {
    OfficeRun run;
    TRODirezaToOpenOffice writer;
    Prepare(writer, ds, run.File("wide.odt"));
    writer.Execute();
    ASSERT_EQ(writer.Statistic.Result, erCompleted);
    // One row and no title row, by 62 columns.
    EXPECT_LINES(run.Server->LogOf(u"call Table.Initialize"), {u"call Table.Initialize(1, 62)"});
    check(run.Server->Calls());
    EXPECT_EQ(writer.Statistic.OmittedColumns, 2);
  }
}

// The document reaches the target only when the run ends well: a failure
// while storing or writing, or a cancel, leaves the old file whole, no
// temporary file beside it or in the temporary folder, and the application
// the writer started ended.
TEST(OfficeWriters, OnlyARunThatEndsWellReplacesTheFile) {
  // Each ending runs once with Word and once with OpenOffice, each with a fresh server and folder.
  enum Ending { Completes, StoreFails, CellFails, Cancelled };
  const std::pair<Ending, const char*> endings[] = {
      {Completes, "completes"}, {StoreFails, "store fails"}, {CellFails, "cell fails"}, {Cancelled, "cancelled"}};
  // Generic, so one body serves WordRun and OfficeRun, which both have Folder, File, Stored and
  // Server.
  auto run = [](auto& office, TRODirezaToCellFile& writer, Ending ending, const String& quit) {
    SCOPED_TRACE(writer.ClassName());
    const fs::path file = office.Folder / "old.doc";
    std::ofstream(file, std::ios::binary) << "old";
    TTestDataSet ds;
    Fill(ds, {{1, u"a", 1}, {2, u"b", 2}});
    Prepare(writer, ds, office.File("old.doc"));
    if (ending == Cancelled)
      writer.OnProgress = [](TSMECustomBaseComponent*, Integer written, Integer, bool& abort) { abort = written == 1; };
    // Failing endings raise from Execute; only the file state and the logs are checked.
    try {
      writer.Execute();
    } catch (const Exception&) {
    }
    EXPECT_EQ(writer.Statistic.Result == erCompleted, ending == Completes);
    EXPECT_EQ(Contents(file), ending == Completes ? DocumentFolder::StoredText : "old");
    // The folder holds only the target, so no temporary file stays beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(office.Folder), fs::directory_iterator()), 1);
    // When the application was told where to store, that folder is gone after the run, whatever
    // the ending.
    if (!office.Stored.empty()) {
      EXPECT_FALSE(fs::exists(fs::path(StringToUtf8(office.Stored)).parent_path()));
    }
    // The application the writer started is ended exactly once, also after a failure or a cancel.
    EXPECT_EQ(office.Server->LogOf(quit).size(), 1u);
  };
  for (const auto& [ending, name] : endings) {
    SCOPED_TRACE(name);
    {
      WordRun word(3);
      if (ending == StoreFails) word.Server->Fail(u"Doc.SaveAs", u"Disk full");
      // Fails every call on a table cell, so the first cell written fails.
      if (ending == CellFails) word.Server->Fail(u"Table.Cell", u"Out of memory");
      TRODirezaToWord writer;
      run(word, writer, ending, u"call Word.Quit");
      // A document not saved is closed without being saved.
      if (ending == CellFails || ending == Cancelled) {
        EXPECT_TRUE(word.Server->LogOf(u"call Doc.SaveAs").empty());
        // A closing argument of 0 closes the document without saving it.
        EXPECT_LINES(word.Server->LogOf(u"call Doc.Close"), {u"call Doc.Close(0)"});
      }
    }
    {
      OfficeRun office;
      if (ending == StoreFails) office.Server->Fail(u"Doc.StoreToURL", u"Disk full");
      // The range of three columns and two data rows, with no title row, as the array is written
      // in one call.
      if (ending == CellFails)
        office.Server->Fail(u"Table.GetCellRangeByPosition(0, 0, 2, 1).SetDataArray", u"Out of memory");
      TRODirezaToOpenOffice writer;
      run(office, writer, ending, u"call Desktop.Terminate");
      if (ending == CellFails || ending == Cancelled) {
        // A failed or cancelled run never stores the document.
        EXPECT_TRUE(office.Server->LogOf(u"call Doc.StoreToURL").empty());
      }
    }
  }
}

TEST(OpenOfficeWriter, OffersTheFilterNamesInOrder) {
  // The list's old entry is gone afterwards: the call replaces the contents rather than appending.
  std::vector<String> names = {u"stale"};
  TRODirezaToOpenOffice::GetFilterNames(names);
  // 101 names, the first, twenty-third and last of which are checked by position.
  ASSERT_EQ(names.size(), 101u);
  EXPECT_EQ(names[0], u"AportisDoc Palm DB");
  EXPECT_EQ(names[22], u"MS Word 97");
  EXPECT_EQ(names[100], u"xpm_Export");
  // The filter the merge test expects for a document is among the names offered.
  EXPECT_NE(std::find(names.begin(), names.end(), u"writer8"), names.end());
}

}  // namespace

}  // namespace office_writers_test
