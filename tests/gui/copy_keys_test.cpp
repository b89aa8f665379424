/*
 * Tests that Ctrl+C and Ctrl+Insert on a multi-select grid put the selected rows on the clipboard.
 * The copied text has a caption line, tab separators and CRLF line ends, with each value in double
 * quotes and inner quotes doubled. The tests also check that an open cell editor keeps those keys,
 * that a registered spreadsheet server can take over the copy, and that each value keeps the text
 * its cell shows. The fixture builds a three-row table, binds two columns, shows the grid and
 * selects rows 0 and 1. The process-wide copy helper is finalized before and after each test so
 * that no state carries over.
 */
#include <QItemSelectionModel>
#include <QTest>
#include <cstdio>

#include "app/MainForm.h"
#include "controls/ksGrid.h"
#include "platform/db/DataSource.h"
#include "platform/gui/GridDataController.h"
#include "platform/gui/QtClipboard.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/win/Clipboard.h"
#include "platform/win/RecordingAutomation.h"
#include "tests/gui/gui_fixture.h"
#include "tests/support/fixed_formats.h"
#include "tests/support/run_program.h"

using namespace guitest;

namespace {

struct CopyKeysTest : testing::Test {
  // Restores the global FormatSettings after each test, since SetUp changes its separators.
  TRestoreValue<TFormatSettings> Keep{FormatSettings};
  TVirtualTable Table;
  TDataSource Source;
  TkscxGrid Grid;
  // Created from Grid, so it must stay declared after Grid to be initialized in that order.
  TcxGridDBTableView* View = Grid.CreateView();

  void SetUp() override {
    // The copy helper lives for the process and remembers that the
    // spreadsheet application could not be started; each test starts afresh.
    CopyGridToClipboardFinalize();
    InstallQtClipboard();
    // Fixed separators keep the expected text independent of the machine's settings.
    FormatSettings.ThousandSeparator = u',';
    FormatSettings.DecimalSeparator = u'.';
    Table.AddField(u"Name", ftString, 20);
    Table.AddField(u"Qty", ftInteger, 0);
    Table.Open();
    // Row 1 tests quote doubling in Name and a null Qty, which copies as an empty quoted value.
    AppendRows(Table, {{String(u"Ana"), String(u"1200")}, {String(u"Bor \"B\""), std::nullopt}, {String(u"Cene"), String(u"7")}});
    Table.First();
    Source.SetDataSet(&Table);
    View->BeginUpdate();
    // Column order sets the order of values on each copied line: Name, then Qty.
    for (const char16_t* name : {u"Name", u"Qty"}) View->CreateColumn()->DataBinding().SetFieldName(name);
    View->EndUpdate();
    View->DataController()->SetDataSource(&Source);
    View->SetMultiSelect(true);
    Grid.resize(400, 300);
    Grid.show();
    QItemSelectionModel* selection = View->Site()->selectionModel();
    selection->clearSelection();
    // Only rows 0 and 1 are selected, so "Cene" in row 2 must never reach the clipboard.
    for (int row : {0, 1}) {
      selection->select(View->DataController()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  void TearDown() override {
    CopyGridToClipboardFinalize();
    SetClipboard(nullptr);
  }

  // Seeds the clipboard with "before": if it still reads "before" afterwards, the key was not
  // handled as a copy.
  String Press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    Clipboard().SetUnicodeText(u"before");
    QTest::keyClick(View->Site(), key, modifiers);
    return Clipboard().GetUnicodeText();
  }
};

// The caption line is unquoted. Bor "B" becomes "Bor ""B""", and the null Qty becomes "". Row 2 is
// absent.
const String kSelected = u"Name\tQty\r\n\"Ana\"\t\"1200\"\r\n\"Bor \"\"B\"\"\"\t\"\"\r\n";

}  // namespace

TEST_F(CopyKeysTest, CtrlCAndCtrlInsertCopyTheSelectedRows) {
  EXPECT_EQ(Press(Qt::Key_C, Qt::ControlModifier), kSelected);
  EXPECT_EQ(Press(Qt::Key_Insert, Qt::ControlModifier), kSelected);
  // Shift or Alt changes the chord, and the clipboard must stay untouched.
  EXPECT_EQ(Press(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier), u"before");
  EXPECT_EQ(Press(Qt::Key_C, Qt::AltModifier), u"before");
}

TEST_F(CopyKeysTest, PastedTextReadsBackAsTheSameCells) {
  const char* python = "/usr/bin/python3";
  // The test is skipped rather than failed where python3 is not installed.
  if (access(python, X_OK) != 0) GTEST_SKIP() << "python3 is not installed";
  Press(Qt::Key_C, Qt::ControlModifier);
  TempDir dir;
  String file = dir.File("copy.txt");
  {
    // Binary mode writes the CRLF bytes as they are, for the csv reader to split.
    std::ofstream out(std::filesystem::path(file), std::ios::binary);
    out << StringToUtf8(Clipboard().GetUnicodeText());
  }
  // newline='' lets Python's csv reader handle the CRLF ends and quoted fields itself. Tab is the
  // delimiter.
  std::string command = std::string(python) +
                        " -c \"import csv,sys;print(repr(list(csv.reader(open(sys.argv[1],newline=''),"
                        "delimiter='\\t'))))\" " + StringToUtf8(file);
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[512] = {};
  // Reads at most 511 bytes, which leaves the zero at the end. The expected output fits well
  // within that.
  size_t read = fread(buffer, 1, sizeof buffer - 1, pipe);
  pclose(pipe);
  // The csv reader undoes the doubling, giving Bor "B", and turns the empty quoted value into ''.
  EXPECT_EQ(std::string(buffer, read), "[['Name', 'Qty'], ['Ana', '1200'], ['Bor \"B\"', '']]\n");
}

TEST_F(CopyKeysTest, CtrlCWhileACellIsEditedIsLeftToTheEditor) {
  // Opens an editor on row 0's Name so that the keys reach the editor, not the grid.
  View->Site()->edit(View->DataController()->index(0, 0));
  ASSERT_TRUE(View->Site()->Editing());
  // The open editor copies its own selected text, not the rows.
  EXPECT_EQ(Press(Qt::Key_C, Qt::ControlModifier), u"Ana");
  EXPECT_EQ(Press(Qt::Key_Insert, Qt::ControlModifier), u"Ana");
}

TEST_F(CopyKeysTest, ARegisteredSpreadsheetCopiesTheRowsAndAFailureToCloseItsWorkbookIsShown) {
  MessageLog messages;
  auto server = std::make_shared<TRecordingServer>(u"Excel");
  server->OnCall = [](const TAutomationCall& call, Variant&) {
    // Only the automation call named Copy puts text on the clipboard, so that text proves the copy
    // went through the sheet.
    if (call.Kind == TAutomationCall::acCall && call.Name == u"Copy") Clipboard().SetUnicodeText(u"from the sheet");
    return false;
  };
  TAutomationRegistration use(ExcelApplicationProgID, server);
  EXPECT_EQ(Press(Qt::Key_C, Qt::ControlModifier), u"from the sheet");
  // Row 3, column 1 of the sheet holds the second selected row's Name (captions, Ana, Bor), and it
  // was written exactly once.
  EXPECT_EQ(server->LogOf(u"put Excel.Workbooks.Add().WorkSheets(1).Cells(3, 1).Value").size(), 1u);

  // From here on, closing the workbook fails with this text. The copy no longer yields the sheet's
  // text, and the error is shown.
  server->Fail(u"Excel.Workbooks.Add().Close", u"The RPC server is unavailable");
  EXPECT_NE(Press(Qt::Key_C, Qt::ControlModifier), u"from the sheet");
  ASSERT_EQ(messages.Shown.size(), 1u);
  EXPECT_EQ(messages.Shown[0].Text, u"The RPC server is unavailable");
  // The next copy goes through a new workbook.
  EXPECT_EQ(Press(Qt::Key_C, Qt::ControlModifier), u"from the sheet");
  // The later successful copy adds no message, so the failure is shown only once.
  EXPECT_EQ(messages.Shown.size(), 1u);
  // Finalizing the helper must quit the spreadsheet application exactly once.
  CopyGridToClipboardFinalize();
  EXPECT_EQ(server->LogOf(u"call Excel.Quit").size(), 1u);
}

// The copy carries each value as its cell shows it, never rounded to a
// display format: a float keeps its digits, a time its seconds, a date
// gains no time of day; a memo keeps its whole text.
TEST(CopyKeysCells, EachValueIsCopiedAsItsCellShowsIt) {
  FixedFormats slovene;
  InstallQtClipboard();
  // Runs even when an ASSERT ends the test early, so later tests find no helper state or clipboard
  // left behind.
  TScopeExit reset([] {
    CopyGridToClipboardFinalize();
    SetClipboard(nullptr);
  });
  TVirtualTable table;
  table.AddField(u"Real", ftFloat, 0);
  table.AddField(u"Amount", ftCurrency, 0);
  table.AddField(u"Count", ftInteger, 0);
  table.AddField(u"Day", ftDate, 0);
  table.AddField(u"At", ftTime, 0);
  table.AddField(u"Stamp", ftDateTime, 0);
  table.AddField(u"Note", ftMemo, 0);
  table.Open();
  AppendRows(table, {{String(u"1234,5678"), String(u"1234,5"), String(u"1200"), String(u"11.12.2026"),
                      String(u"13:05:07"), String(u"11.12.2026 13:05:07"), String(u"two\nlines")},
                     {String(u"-0,000123456789012"), String(u"0,0001"), String(u"-7"), std::nullopt, String(u"0:00:01"),
                      String(u"1.1.2000"), std::nullopt}});
  table.First();
  TDataSource source;
  source.SetDataSet(&table);
  TkscxGrid grid;
  TcxGridDBTableView* view = grid.CreateView();
  view->BeginUpdate();
  // One column per field, in field order, so a column index below equals its field index.
  for (int i = 0; i < table.FieldCount(); ++i) view->CreateColumn()->DataBinding().SetFieldName(table.Fields()[i]->FieldName());
  view->EndUpdate();
  view->DataController()->SetDataSource(&source);
  view->SetMultiSelect(true);
  grid.resize(700, 200);
  grid.show();
  view->Site()->selectAll();
  QTest::keyClick(view->Site(), Qt::Key_C, Qt::ControlModifier);
  const QStringList lines = ToQString(Clipboard().GetUnicodeText()).split(QStringLiteral("\r\n"));
  // Splitting text that ends in CRLF gives an empty last item: captions, two rows and that empty
  // item make 4.
  ASSERT_EQ(lines.size(), 4) << lines.join(QLatin1Char('|')).toStdString();  // captions, two rows, the last break
  for (int row = 0; row < 2; ++row) {
    // Every value is quoted and none holds a tab or a quote here.
    const QStringList values = lines[row + 1].split(QLatin1Char('\t'));
    ASSERT_EQ(values.size(), table.FieldCount());
    for (int column = 0; column < table.FieldCount(); ++column) {
      SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
      QString value = values[column];
      ASSERT_TRUE(value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')));
      // Drops the outer quotes. This is exact only because, as the check above relies on, no value
      // here holds a quote.
      value = value.mid(1, value.size() - 2);
      if (table.Fields()[column]->DataType() == ftMemo) {
        // SetRecNo counts from 1, so grid row 0 is record 1.
        table.SetRecNo(row + 1);
        EXPECT_EQ(FromQString(value), table.Fields()[column]->AsString());  // the whole text, not its first line
      } else {
        // Any other type must match what the grid displays for that cell, not a formatted or
        // rounded value.
        EXPECT_EQ(value, view->DataController()->CellDisplayText(row, column));
      }
    }
  }
  // What the cells show, in the settings' own words.
  EXPECT_EQ(lines[1].section(QLatin1Char('\t'), 0, 0), QStringLiteral("\"1234,5678\""));
  EXPECT_EQ(lines[1].section(QLatin1Char('\t'), 3, 4), QStringLiteral("\"11.12.2026\"\t\"13:05:07\""));
}

// The editor's own grid, with a file open and every row selected.
TEST(EditorCopyKeys, CtrlCCopiesTheSelectedRowsOfTheOpenFile) {
  InstallQtClipboard();
  MessageLog messages;
  TempDir dir;
  const String file = dir.File("t.vtd");
  // Row 3's Name holds a tab. Inside quotes it stays one field when read back.
  MakeVtd(file, {{u"ID", ftInteger}, {u"Name", ftString, 20}},
          {{u"1", u"Ana \"A\""}, {u"2", std::nullopt}, {u"3", u"Čebela\tpika"}});
  {
    // The form lives in its own scope so that it is destroyed before the clipboard is reset below.
    TMainForm form(QStringList{ToQString(file)});
    form.show();
    form.gVTD_View()->Site()->selectAll();
    Clipboard().SetUnicodeText(u"before");
    QTest::keyClick(form.gVTD_View()->Site(), Qt::Key_C, Qt::ControlModifier);
    const String copied = Clipboard().GetUnicodeText();
    // Ana "A" is quoted with its quotes doubled, the null Name copies as "", and the tab stays
    // inside its quoted value.
    EXPECT_EQ(copied, u"ID\tName\r\n\"1\"\t\"Ana \"\"A\"\"\"\r\n\"2\"\t\"\"\r\n\"3\"\t\"Čebela\tpika\"\r\n");
    // The clipboard check above still runs where python3 is missing; only the read-back is
    // skipped.
    SKIP_UNLESS_INSTALLED("python3", "python3");
    const String saved = dir.File("copy.txt");
    {
      std::ofstream out(std::filesystem::path(saved), std::ios::binary);
      out << StringToUtf8(copied);
    }
    const ProgramResult read = RunProgram(
        {"/usr/bin/python3", "-c",
         "import csv,sys;print(list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8'),delimiter='\\t')))",
         StringToUtf8(saved)});
    // Python's repr shows the embedded tab as \t.
    EXPECT_EQ(read.Output, "[['ID', 'Name'], ['1', 'Ana \"A\"'], ['2', ''], ['3', 'Čebela\\tpika']]\n");
  }
  SetClipboard(nullptr);
}
