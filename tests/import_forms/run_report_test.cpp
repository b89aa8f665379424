// The end of an import run in the editor's own progress window: a run that
// lost rows stays on screen with the counts and the first reasons, whatever
// the auto-close option says; a clean run closes by itself; a long run
// shows its last counts however seldom the window is repainted.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "import/ImportMessages.h"
#include "import/forms/ImportForms.h"
#include "import/forms/VODStat.h"
#include "import/readers/ImportFromDBF.h"
#include "import/readers/ImportFromText.h"
#include "import/readers/ImportFromXML.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/FileDialog.h"
#include "platform/rtl/Strings.h"
#include "table/VirtualTable.h"
#include "tests/import_forms/dialog_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_folder.h"

using namespace SMI;

namespace run_report_test {

// A CSV with "." decimals read with "," decimals, as the data formats page
// offers in a "," locale: only the row without decimals fits.
std::filesystem::path WriteCsv() {
  const auto path = std::filesystem::temp_directory_path() / "run_report_test.csv";
  std::ofstream out(path, std::ios::binary);
  out << "id;amount\n1;2.5\n2;3\n3;4.25\n";
  return path;
}

struct TRun {
  TVirtualTable Table;
  TRADerevuFromText Source;
  std::vector<std::string> Reports;  // the status line when the window waited

  explicit TRun(const std::filesystem::path& csv) {
    Table.AddField(u"ID", ftInteger);
    Table.AddField(u"AMOUNT", ftFloat);
    Table.Open();
    Source.SetDataSet(&Table);
    Source.SetSourceFileName(Utf8ToString(csv.string()));
    Source.SetFieldDelimiter(fdSemicolon);
    Source.SetRowFirst(2);
    Source.SetRowFieldNames(1);
    Source.DataFormats().SetDecimalSeparator(u',');
    Source.Mappings().Add(u"ID=Field1");
    Source.Mappings().Add(u"AMOUNT=Field2");
    // The component's defaults: window with counters, closing by itself.
    Source.SetAnimatedStatus(true);
  }
};

// The processed count the window showed when it last waited, its title,
// and whether it still offered Pause.
std::string gProcessedShown;
std::string gTitleShown;
bool gPauseOffered = true;

// Presses OK of the progress window once it waits, after a picture of it.
void PressOkWhenWaiting(std::vector<std::string>& reports, const char* picture) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, &reports, picture] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* window = qobject_cast<TfrmVODProcess*>(widget);
      if (window == nullptr || !window->isVisible() || window->btnCancel->text() != ToQString(strBtnOk)) continue;
      timer->stop();
      timer->deleteLater();
      reports.push_back(window->lblStatus->text().toStdString());
      gProcessedShown = window->lblTotalImported->text().toStdString();
      gTitleShown = window->windowTitle().toStdString();
      gPauseOffered = window->btnPause->isVisible() && window->btnPause->isEnabled();
      EXPECT_TRUE(SavePicture(*window, picture));
      // Every line of the report fits in the label.
      EXPECT_GE(window->lblStatus->height(), window->lblStatus->heightForWidth(window->lblStatus->width()));
      window->btnCancel->click();
      return;
    }
  });
  timer->start();
}

TEST(ImportRunReport, RowsLostKeepTheWindowWithTheReasonsACleanRunCloses) {
  UseDialogFont();
  InstallImportForms();
  const auto csv = WriteCsv();
  {
    TRun run(csv);
    ASSERT_TRUE((run.Source.Options() & OptionBit(soAutoCloseStatistic)) != 0);
    PressOkWhenWaiting(run.Reports, "run_report_errors.png");
    EXPECT_FALSE(run.Source.Execute());
    ASSERT_EQ(run.Reports.size(), 1u) << "the window must wait for OK";
    const std::string& report = run.Reports[0];
    // The rows it kept are no failure: the report opens with what was
    // added and what refused.
    EXPECT_NE(report.find("The data import process has completed with refused rows: "), std::string::npos) << report;
    EXPECT_NE(report.find(" added, 2 refused."), std::string::npos) << report;
    EXPECT_NE(report.find("Errors: 2"), std::string::npos) << report;
    // Each reason names the row, the column, the field and the value.
    EXPECT_NE(report.find("Row 1, column Field2, field AMOUNT, value \"2.5\": not a number."), std::string::npos)
        << report;
    EXPECT_NE(report.find("Row 3, column Field2, field AMOUNT, value \"4.25\": not a number."), std::string::npos)
        << report;
    EXPECT_EQ(run.Table.RecordCount(), 1);
    // The window says the run has ended, keeping the row it could, and
    // offers only OK.
    EXPECT_EQ(gTitleShown, "Import completed with refused rows");
    EXPECT_FALSE(gPauseOffered);
  }
  {
    TRun run(csv);
    run.Source.DataFormats().SetDecimalSeparator(u'.');
    EXPECT_TRUE(run.Source.Execute());
    EXPECT_EQ(run.Table.RecordCount(), 3);
    for (QWidget* widget : QApplication::topLevelWidgets())
      EXPECT_FALSE(qobject_cast<TfrmVODProcess*>(widget) != nullptr && widget->isVisible());
  }
  std::filesystem::remove(csv);
}

// A dBase table beside another table's FoxPro memo file, whose header its
// memo references point into, and whose language byte names no code page
// we know: its rows are added, and the window waits with both told.
TEST(ImportRunReport, ATablesDamagedMemoReferencesAndUnknownLanguageByteKeepTheWindow) {
  UseDialogFont();
  InstallImportForms();
  const auto dir = std::filesystem::temp_directory_path() / "run_report_test_dbf";
  std::filesystem::create_directories(dir);
  const std::filesystem::path fixtures = std::filesystem::path("..") / "tablefiles" / "fixtures" / "dbf";
  std::string table = ReadFileBytes(fixtures / "people.dbf");
  table[29] = 0x7F;
  WriteFileBytes(dir / "people.dbf", table);
  std::filesystem::copy_file(fixtures / "people.fpt", dir / "people.fpt",
                             std::filesystem::copy_options::overwrite_existing);
  TVirtualTable target;
  target.AddField(u"NAME", ftWideString, 20);
  target.AddField(u"NOTE", ftWideMemo);
  target.Open();
  TRADerevuFromDBF source;
  source.SetDataSet(&target);
  source.SetSourceFileName(Utf8ToString((dir / "people.dbf").string()));
  source.Mappings().Add(u"NAME=NAME");
  source.Mappings().Add(u"NOTE=NOTE");
  source.SetAnimatedStatus(true);
  std::vector<std::string> reports;
  PressOkWhenWaiting(reports, "run_report_table_notes.png");
  source.Execute();
  ASSERT_EQ(reports.size(), 1u) << "the window must wait for OK";
  EXPECT_NE(reports[0].find("2 memo references of the table name no memo of the memo file "), std::string::npos)
      << reports[0];
  EXPECT_NE(reports[0].find("names its code page by the language byte 0x7F, which is not known"), std::string::npos)
      << reports[0];
  EXPECT_EQ(target.RecordCount(), 2);
  std::filesystem::remove_all(dir);
}

// An XML document whose later records hold fields the records read for
// the columns did not: the rows go in, and the window waits with the
// values not imported told, naming the first field and its record.
TEST(ImportRunReport, XmlFieldsFoundAfterTheScanKeepTheWindow) {
  UseDialogFont();
  InstallImportForms();
  TVirtualTable target;
  TRADerevuFromXML source;
  source.SetDataSet(&target);
  source.SetSourceFileName(Utf8ToString(
      (std::filesystem::path("..") / "import" / "fixtures" / "markup" / "xml" / "late_fields.xml").string()));
  source.SetMaxScanRows(2);
  source.OnCreateStructure = [&target](TComponent*, TSMIColumns& columns) {
    for (int c = 0; c < columns.Count(); ++c) target.AddField(columns[c].FieldName, ftWideString, 40);
    target.Open();
  };
  source.SetAnimatedStatus(true);
  std::vector<std::string> reports;
  PressOkWhenWaiting(reports, "run_report_xml_late_fields.png");
  source.Execute();
  ASSERT_EQ(reports.size(), 1u) << "the window must wait for OK";
  EXPECT_NE(reports[0].find("3 values were not imported"), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find("the first, \"email\", stands in record 3."), std::string::npos) << reports[0];
  EXPECT_EQ(target.RecordCount(), 5);
}

// A ";"-separated file of an ID and one more column, written from csv,
// read from its second line into an ID field and a second one of that
// type; the file goes when the run does.
struct TTwoColumnRun {
  std::filesystem::path Csv;
  TVirtualTable Table;
  TRADerevuFromText Source;

  TTwoColumnRun(const char* name, const std::string& csv, const String& field, TFieldType type, Integer size = 0)
      : Csv(std::filesystem::temp_directory_path() / name) {
    UseDialogFont();
    InstallImportForms();
    std::ofstream(Csv, std::ios::binary) << csv;
    Table.AddField(u"ID", ftInteger);
    Table.AddField(field, type, size);
    Table.Open();
    Source.SetDataSet(&Table);
    Source.SetSourceFileName(Utf8ToString(Csv.string()));
    Source.SetFieldDelimiter(fdSemicolon);
    Source.SetRowFirst(2);
    Source.Mappings().Add(u"ID=Field1");
    Source.Mappings().Add(field + u"=Field2");
  }
  ~TTwoColumnRun() { std::filesystem::remove(Csv); }
};

// A value its field would not keep whole (a fraction for a whole number, a
// time of day for a date) is told as a lost row, not stored rounded or cut
// short.
TEST(ImportRunReport, AValueTheFieldWouldNotKeepWholeIsToldAsALostRow) {
  TTwoColumnRun run("run_report_whole_test.csv", "id;born\n1,5;07.03.2020\n2;07.03.2020 14:30\n3;07.03.2020\n",
                    u"BORN", ftDate);
  TVirtualTable& table = run.Table;
  TRADerevuFromText& source = run.Source;
  source.DataFormats().SetDecimalSeparator(u',');
  source.DataFormats().SetDateOrder(doDMY);
  source.DataFormats().SetDateSeparator(u'.');
  source.DataFormats().SetFourDigitYear(true);
  std::vector<std::string> reports;
  PressOkWhenWaiting(reports, "run_report_not_whole.png");
  EXPECT_FALSE(source.Execute());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("Row 1, column Field1, field ID, value \"1,5\": not a whole number."), std::string::npos)
      << reports[0];
  EXPECT_NE(reports[0].find("Row 2, column Field2, field BORN, value \"07.03.2020 14:30\": a date with a time of day: "
                            "the field holds the date alone."),
            std::string::npos)
      << reports[0];
  EXPECT_EQ(table.RecordCount(), 1);
}

// Cancel pressed in the progress window during a run: the rows added so
// far stay in the table, and the window waits with their count, so that
// the user knows what the table holds now.
TEST(ImportRunReport, ACanceledRunSaysHowManyRowsItAdded) {
  UseDialogFont();
  InstallImportForms();
  const auto csv = std::filesystem::temp_directory_path() / "run_report_cancel.csv";
  {
    std::ofstream out(csv, std::ios::binary);
    out << "id;amount\n";
    for (int i = 1; i <= 50; ++i) out << i << ";" << i << "\n";
  }
  TRun run(csv);
  run.Source.DataFormats().SetDecimalSeparator(u'.');
  run.Source.OnAfterRecordEvent = [&run](TComponent*, bool&) {
    if (run.Table.RecordCount() != 7) return;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* window = qobject_cast<TfrmVODProcess*>(widget); window != nullptr && window->isVisible())
        window->btnCancel->click();
  };
  PressOkWhenWaiting(run.Reports, "run_report_canceled.png");
  EXPECT_FALSE(run.Source.Execute());
  EXPECT_EQ(run.Source.Statistic().Result, irCanceled);
  EXPECT_EQ(run.Table.RecordCount(), 7);
  ASSERT_EQ(run.Reports.size(), 1u) << "the window must wait for OK";
  const std::string& report = run.Reports[0];
  EXPECT_NE(report.find("The data import process was canceled by the user."), std::string::npos) << report;
  EXPECT_NE(report.find("7 rows were added before the import was canceled; the table keeps them."), std::string::npos)
      << report;
  // The rows read, not the rows the source holds.
  EXPECT_EQ(gProcessedShown, "7");
  EXPECT_EQ(gTitleShown, "Import canceled");
  EXPECT_FALSE(gPauseOffered);
  std::filesystem::remove(csv);
}

// A text whose characters an 8-bit field's code page lacks goes in with
// "?" for them, and the window waits to say which.
TEST(ImportRunReport, CharactersTheCodePageLacksKeepTheWindowWithTheValues) {
  TTwoColumnRun run("run_report_replaced.csv", "id;city\n1;\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\n2;Ptuj\n",
                    u"CITY", ftString, 20);
  TRADerevuFromText& source = run.Source;
  std::vector<std::string> reports;
  PressOkWhenWaiting(reports, "run_report_replaced.png");
  EXPECT_TRUE(source.Execute());
  ASSERT_EQ(reports.size(), 1u) << "the window must wait for OK";
  EXPECT_EQ(reports[0], StringToUtf8(strImportReplaced) + "\n" + StringToUtf8(strValuesReplaced) + " 1\n" +
                            StringToUtf8(Format(strValueReplaced, {Int64{1}, String(u"Field2"),
                                                                   Utf8ToString("\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"),
                                                                   String(u"CITY"), Int64{AnsiCodePage()}})));
  EXPECT_EQ(run.Table.RecordCount(), 2);
}

// A 20,000-row file with a few hundred values its field cannot take: the
// run keeps the rows it could, is not called failed, and its window reads
// the first reasons, how many more there are and where; under Details it
// lists every refused row, and saves the list as a text file.
TEST(ImportRunReport, EveryRefusedRowIsListedUnderDetailsAndSaved) {
  std::string csv = "id;qty\n";
  int refused = 0;
  for (int row = 1; row <= 20000; ++row) {
    const bool bad = row % 71 == 0;
    refused += bad ? 1 : 0;
    csv += std::to_string(row) + (bad ? ";1,5\n" : ";7\n");
  }
  TTwoColumnRun run("run_report_details.csv", csv, u"QTY", ftInteger);
  run.Source.DataFormats().SetDecimalSeparator(u',');
  TempFolder folder;
  const String saved = folder.File("refused.txt");
  String proposed;
  SetFileDialogHandler([&](TFileDialogRequest& request) {
    proposed = request.FileName;
    request.FileName = saved;
    return true;
  });
  std::string report, title, listed;
  bool detailsOffered = false, detailsShown = false;
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* window = qobject_cast<TfrmVODProcess*>(widget);
      if (window == nullptr || !window->isVisible() || window->btnCancel->text() != ToQString(strBtnOk)) continue;
      timer->stop();
      timer->deleteLater();
      report = window->lblStatus->text().toStdString();
      title = window->windowTitle().toStdString();
      detailsOffered = window->btnDetails->isVisible();
      EXPECT_TRUE(SavePicture(*window, "run_report_refused.png"));
      const int closedHeight = window->height();
      window->btnDetails->click();
      detailsShown = window->memDetails->isVisible();
      EXPECT_EQ(window->height(), closedHeight + window->pnlDetails->height());
      EXPECT_GE(window->pnlDetails->y(), window->btnDetails->y() + window->btnDetails->height());
      listed = window->memDetails->toPlainText().toStdString();
      EXPECT_TRUE(SavePicture(*window, "run_report_refused_details.png"));
      window->btnSaveDetails->click();
      window->btnCancel->click();
      return;
    }
  });
  timer->start();
  EXPECT_FALSE(run.Source.Execute());
  SetFileDialogHandler(nullptr);
  EXPECT_EQ(run.Table.RecordCount(), 20000 - refused);
  EXPECT_EQ(title, "Import completed with refused rows");
  EXPECT_TRUE(detailsOffered);
  EXPECT_TRUE(detailsShown);
  EXPECT_NE(report.find("Errors: " + std::to_string(refused)), std::string::npos) << report;
  EXPECT_NE(report.find("Row 213, column Field2, field QTY, value \"1,5\": not a whole number.\nand " +
                        std::to_string(refused - 3) +
                        " more: the refused rows are listed under Details, which can be saved as a text file."),
            std::string::npos)
      << report;
  // One line per refused row, in the file's order.
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = listed.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(listed.substr(at, end - at));
  ASSERT_EQ(lines.size(), static_cast<size_t>(refused)) << listed.substr(0, 300);
  for (int k = 0; k < refused; ++k)
    EXPECT_EQ(lines[static_cast<size_t>(k)], "Row " + std::to_string(71 * (k + 1)) +
                                                 ", column Field2, field QTY, value \"1,5\": not a whole number.");
  // The file holds the same lines, each ended by CR LF, in UTF-8.
  EXPECT_EQ(StringToUtf8(proposed), "refused rows.txt");
  std::ifstream in(StringToUtf8(saved), std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string expected;
  for (const std::string& line : lines) expected += line + "\r\n";
  EXPECT_EQ(file, expected);
}

void ShowImporting(TfrmVODProcess& window) {
  TImportProgressLayout layout;
  layout.Caption = strImporting;
  layout.Status = strImporting;
  layout.CancelCaption = strBtnCancel;
  window.Show(layout);
}

// Updates come for every row; whatever the window skipped in between, the
// counts it ends with are the last ones.
TEST(ImportRunReport, TheWindowEndsWithTheLastCounts) {
  TfrmVODProcess window;
  ShowImporting(window);
  window.SetRange(0, 200000, 0);
  for (Integer row = 1; row <= 200000; ++row) window.Update(strImporting, {row, 0, row, 0, 0, 0});
  window.WaitForClose(strBtnOk, true);
  EXPECT_EQ(window.lblTotalImported->text(), "200000");
  EXPECT_EQ(window.lblTotalAdded->text(), "200000");
  EXPECT_EQ(window.ProgressBar->value(), 200000);
}

// Counts the paint events a widget gets.
class TPaintCounter : public QObject {
 public:
  explicit TPaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int Paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Paints;
    return false;
  }
};

// A reader that learns its row count as it reads sets the range every few
// rows, the position at the end of the bar; the bar must not repaint for
// each of them (thousands of repaints for a sheet read in a fraction of a
// second), yet it ends on the last range and count.
TEST(ImportRunReport, ARangeGrowingWithTheRowsIsDrawnWithTheRefreshes) {
  TfrmVODProcess window;
  ShowImporting(window);
  window.SetRange(0, 32, 0);
  ASSERT_TRUE(window.ProgressBar->isVisible());
  TPaintCounter bar(window.ProgressBar);
  // The counter beside the bar is drawn only when the whole window is.
  TPaintCounter whole(window.lblTotalImported);
  for (Integer row = 1; row <= 64000; ++row) {
    if (row % 32 == 0) window.SetRange(0, row, row);
    window.Update(strImporting, {row, 0, row, 0, 0, 0});
  }
  window.WaitForClose(strBtnOk, true);
  // Each refresh may paint the bar twice (its own repaint and the
  // window's); the 2,000 range changes add none.
  EXPECT_LE(bar.Paints, 2 * whole.Paints + 2);
  EXPECT_EQ(window.ProgressBar->maximum(), 64000);
  EXPECT_EQ(window.ProgressBar->value(), 64000);
  EXPECT_EQ(window.lblTotalImported->text(), "64000");
}

}  // namespace run_report_test
