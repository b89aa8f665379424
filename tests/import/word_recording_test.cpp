// The Word source's calls against a recording "Word.Application": the
// running instance is used and quit, the header row names the columns and
// matches them by text, RowFirst and RowLast choose the rows, a server
// error in the row loop fails the run and Word is still quit.
#include <gtest/gtest.h>

#include "import/ImportExceptions.h"
#include "import/readers/ImportFromOLE.h"
#include "platform/rtl/Strings.h"
#include "platform/win/RecordingAutomation.h"
#include "table/VirtualTable.h"
#include "tests/import/markup_fixture.h"

using namespace SMI;

namespace {

constexpr char16_t kTable[] = u"Word.ActiveDocument.Tables.Item(1)";

// A table of Rows x 2 cells: row 1 holds Header (at first "Full Name") and "Code", row r > 1
// "n<r>" and "c<r>", each text ending in Word's cell marks.
struct WordRecording {
  std::shared_ptr<TRecordingServer> Server = std::make_shared<TRecordingServer>(u"Word");
  TAutomationRegistration Use{u"Word.Application", Server};
  Integer Rows = 5;
  String Header = u"Full Name";
  WordRecording() {
    Server->Running = true;
    Server->OnCall = [this](const TAutomationCall& call, Variant& result) {
      const String& o = call.Object;
      if (o == String(kTable) + u".Rows" && call.Name == u"Count") return (result = Rows), true;
      if (o == String(kTable) + u".Columns" && call.Name == u"Count") return (result = 2), true;
      if (call.Name == u"Width") return (result = 72.5), true;
      const String prefix = String(kTable) + u".Cell(";
      if (o.rfind(prefix, 0) != 0 || (call.Name != u"Text" && call.Name != u"FormattedText")) return false;
      const Integer row = std::stoi(StringToUtf8(o.substr(prefix.size())));
      const bool second = o.find(u", 2)") != String::npos;
      const String text = row == 1 ? (second ? u"Code" : Header) : (second ? u"c" : u"n") + IntToStr(row);
      return (result = text + u"\r\a"), true;
    };
  }
};

TEST(WordRecording, HeaderRowNamesAndMatchesColumnsAndWordIsQuit) {
  WordRecording word;
  TRADerevuFromWord source;
  source.SetSourceFileName(u"a.doc");
  source.SetRowFirst(3);
  source.SetRowLast(4);
  const TImportResult got = RunIntoTable(source);
  EXPECT_EQ(got.Columns, (std::vector<String>{u"Full Name", u"Code"}));
  EXPECT_EQ(got.Rows, (std::vector<std::vector<String>>{{u"n3", u"c3"}, {u"n4", u"c4"}}));
  EXPECT_EQ(word.Server->LogOf(u"attach").size(), 1u);
  EXPECT_EQ(word.Server->LogOf(u"create").size(), 0u);
  EXPECT_EQ(word.Server->LogOf(u"call Word.Documents.Open"), std::vector<String>{u"call Word.Documents.Open(\"a.doc\")"});
  EXPECT_EQ(word.Server->Log().back(), u"call Word.Quit()");
  EXPECT_EQ(word.Server->LogOf(u"get Word.ActiveDocument.Tables.Item(1).Columns.Item(1).Width").size(), 1u);
}

// A column named as a registered function (PI) reads as that column.
TEST(WordRecording, AColumnNamedAsAFunctionIsThatColumn) {
  WordRecording word;
  word.Header = u"PI";
  TRADerevuFromWord source;
  source.SetSourceFileName(u"a.doc");
  source.SetRowFirst(2);
  source.SetRowLast(3);
  const TImportResult got = RunIntoTable(source);
  EXPECT_EQ(got.Columns, (std::vector<String>{u"PI", u"Code"}));
  EXPECT_EQ(got.Rows, (std::vector<std::vector<String>>{{u"n2", u"c2"}, {u"n3", u"c3"}}));
}

// Without a header row a column is numbered: one past the table's columns
// leaves its field empty, and the run says so once; one the table has does
// not.
TEST(WordRecording, ANumberedColumnPastTheTableIsTold) {
  for (const bool past : {true, false}) {
    SCOPED_TRACE(past ? "past the table" : "in the table");
    WordRecording word;
    TRADerevuFromWord source;
    source.SetSourceFileName(u"a.doc");
    source.SetRowFieldNames(0);
    source.SetRowFirst(2);
    source.SetRowLast(3);
    TVirtualTable table;
    table.AddField(u"NAME", ftWideString, 20);
    table.AddField(u"CODE", ftWideString, 20);
    table.Open();
    source.SetOptions(0);
    source.SetAnimatedStatus(false);
    source.SetDataSet(&table);
    source.Mappings().Add(u"NAME=Field1");
    source.Mappings().Add(past ? u"CODE=Field3" : u"CODE=Field2");
    source.Execute();
    EXPECT_EQ(source.Statistic().TotalAdded, 2);
    table.First();
    EXPECT_EQ(StringToUtf8(table.FieldByName(u"CODE")->AsString()), past ? "" : "c2");
    EXPECT_EQ(source.Statistic().TotalColumnsMissing, past ? 1 : 0);
    if (past) {
      ASSERT_EQ(source.Statistic().MissingColumns.size(), 1u);
      EXPECT_EQ(StringToUtf8(source.Statistic().MissingColumns[0]),
                "Field CODE stayed empty in every row: its column Field3 was not found in the source.");
    }
  }
}

TEST(WordRecording, FailuresReachTheRunAndWordIsQuitEachTime) {
  {
    WordRecording word;
    word.Server->Fail(String(kTable) + u".Cell(3, 2)", u"The requested member of the collection does not exist.");
    TRADerevuFromWord source;
    source.SetRowFieldNames(0);
    const TImportResult got = RunIntoTable(source);
    EXPECT_EQ(got.Statistic.Result, irFailed);
    EXPECT_EQ(word.Server->Log().back(), u"call Word.Quit()");
  }
  {
    WordRecording word;
    word.Server->Fail(u"Word.Documents.Open", u"Word cannot open the file.");
    TRADerevuFromWord source;
    try {
      RunIntoTable(source);
      ADD_FAILURE() << "an unreadable document must fail the run";
    } catch (const ESMIFileException& e) {
      EXPECT_EQ(e.Message(), u"Word cannot open the file.");
    }
    EXPECT_EQ(word.Server->Log().back(), u"call Word.Quit()");
  }
  EXPECT_EQ(GetPlainCellText(u"a\r\ab\a\r"), u"ab\r");
}

}  // namespace
