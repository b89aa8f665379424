// The grid's own popup operations on a library table view over a table:
// sorting, hiding a column and bringing it back through the field chooser,
// best fit and alignment, each with a picture of the grid after it.
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QListWidget>
#include <QMessageBox>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <iterator>
#include <sstream>

#include "controls/ksGrid.h"
#include "controls/ksGridPopup.h"
#include "export/forms/ZAZProcess.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/gui/FileDialogs.h"
#include "platform/gui/GridDataController.h"
#include "platform/rtl/FileDialog.h"
#include "platform/rtl/Strings.h"
#include "table/VirtualTable.h"
#include "tests/controls/controls_fixture.h"
#include "tests/export/run_tool.h"
#include "tests/support/temp_folder.h"
#include "tests/support/grid_print.h"
#include "tests/support/grid_view_columns.h"

using namespace controlstest;

namespace grid_popup_test {

// A library table view over a table of the test's, on a form; the test
// fills the table, then shows it.
struct TableGrid {
  TVirtualTable Table;
  TDataSource Source;
  Form form;
  TkscxGrid* Grid = new TkscxGrid(&form);
  TkscxGridDBTableView* View = Grid->CreateView<TkscxGridDBTableView>();
  void Show(std::initializer_list<const char16_t*> fields, int width) {
    ShowTableInView(View, Source, Table, fields);
    form.resize(width, 150);
    Grid->resize(width, 150);
    form.show();
  }
  ~TableGrid() {
    SetGridPopupHitView(nullptr);
    View->DataController()->SetDataSource(nullptr);
  }
};

// A grid of names and amounts; the names long enough that best fit widens.
struct PopupGrid : TableGrid {
  PopupGrid() {
    Table.AddField(u"Name", ftString, 40);
    Table.AddField(u"Amount", ftInteger, 0);
    Table.Open();
    for (const auto& [name, amount] : std::vector<std::pair<String, int>>{
             {u"Mercator d.d. Ljubljana", 300}, {u"Adria", 100}, {u"Kovinar", 200}}) {
      Table.Append();
      Table.FieldByName(u"Name")->SetAsString(name);
      Table.FieldByName(u"Amount")->SetAsInteger(amount);
      Table.Post();
    }
    Show({u"Name", u"Amount"}, 360);
  }
  QString Cell(int row, int column) const {
    return View->DataController()->index(row, column).data(Qt::DisplayRole).toString();
  }
  std::vector<QString> Names() const {
    std::vector<QString> names;
    for (int row = 0; row < View->DataController()->rowCount(); ++row) names.push_back(Cell(row, 0));
    return names;
  }
  template <class TOperation>
  TOperation* Op(TcxResourceString caption) {
    for (const auto& op : GridPopupOperations())
      if (auto* found = dynamic_cast<TOperation*>(op.get()); found && found->Caption() == ResourceString(caption))
        return found;
    return nullptr;
  }
};

TEST(GridPopupOperations, TheMenuOverAColumnActsOnIt) {
  PopupGrid g;
  // A right click over the header of the second column makes it the hit
  // column (the menu closes at once).
  QMenu menu;
  g.View->SetPopupMenu(&menu);
  QHeaderView* header = g.View->Site()->horizontalHeader();
  const QPoint at(header->sectionViewportPosition(1) + 5, header->height() / 2);
  QTimer::singleShot(0, &menu, [&menu] { menu.close(); });
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, header->viewport()->mapToGlobal(at));
  QApplication::sendEvent(header->viewport(), &event);
  EXPECT_EQ(GridPopupHitView(), g.View);
  EXPECT_EQ(GridPopupHitColumn(), g.View->Columns(1));

  // Sorting by the hit column, descending, then ascending, then none.
  struct SortCase {
    TcxResourceString caption;
    std::vector<QString> names;
    const char* picture;
  };
  const SortCase sorts[] = {
      {cxSGridSortColumnDesc, {u"Mercator d.d. Ljubljana"_qs, u"Kovinar"_qs, u"Adria"_qs}, "grid_popup_sort_desc"},
      {cxSGridSortColumnAsc, {u"Adria"_qs, u"Kovinar"_qs, u"Mercator d.d. Ljubljana"_qs}, "grid_popup_sort_asc"},
      {cxSGridClearSorting, {u"Mercator d.d. Ljubljana"_qs, u"Adria"_qs, u"Kovinar"_qs}, "grid_popup_sort_none"},
  };
  for (const SortCase& c : sorts) {
    SCOPED_TRACE(c.picture);
    auto* op = g.Op<TcxGridSortOperation>(c.caption);
    ASSERT_NE(op, nullptr);
    EXPECT_TRUE(op->Enabled());
    op->Execute(nullptr);
    EXPECT_EQ(g.Names(), c.names);
    EXPECT_TRUE(op->Checked());
    SavePicture(g.form, c.picture);
  }

  // Alignment of the hit column's cells: the field's until one is chosen.
  auto* right = g.Op<TcxGridAlignOperation>(cxSGridAlignRight);
  auto* center = g.Op<TcxGridAlignOperation>(cxSGridAlignCenter);
  auto* left = g.Op<TcxGridAlignOperation>(cxSGridAlignLeft);
  const QModelIndex amount = g.View->DataController()->index(0, 1);
  for (auto* op : {left, center, right}) {
    op->Execute(nullptr);
    EXPECT_TRUE(op->Checked());
    EXPECT_EQ(amount.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              op == left ? Qt::AlignLeft : op == center ? Qt::AlignHCenter : Qt::AlignRight);
  }
  SavePicture(g.form, "grid_popup_align_right");

  // Best fit of the first column: as wide as its longest name.
  SetGridPopupHitView(g.View, 0);
  const int before = g.View->Columns(0)->Width();
  g.Op<TcxGridBestFit>(cxSGridBestFit)->Execute(nullptr);
  const int fitted = g.View->Columns(0)->Width();
  EXPECT_GT(fitted, before);
  EXPECT_GE(fitted, g.View->Site()->fontMetrics().horizontalAdvance(u"Mercator d.d. Ljubljana"_qs));
  EXPECT_EQ(g.View->Site()->columnWidth(0), fitted);
  SavePicture(g.form, "grid_popup_best_fit");
  g.Op<TcxGridBestFit>(cxSGridBestFitAllColumns)->Execute(nullptr);
  EXPECT_LT(g.View->Columns(1)->Width(), 100);

  // Removing the column hides it; the field chooser shows it again.
  g.Op<TcxGridRemoveColumn>(cxSGridRemoveColumn)->Execute(nullptr);
  EXPECT_FALSE(g.View->Columns(0)->Visible());
  EXPECT_TRUE(g.View->Site()->isColumnHidden(0));
  SavePicture(g.form, "grid_popup_column_removed");
  g.Op<TcxGridFieldChooser>(cxSGridFieldChooser)->Execute(nullptr);
  auto* chooser = g.View->findChild<QListWidget*>(QStringLiteral("FieldChooser"));
  ASSERT_NE(chooser, nullptr);
  ASSERT_EQ(chooser->count(), 2);
  EXPECT_EQ(chooser->item(0)->text(), QStringLiteral("Name"));
  EXPECT_EQ(chooser->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(chooser->item(1)->checkState(), Qt::Checked);
  SavePicture(*chooser, "grid_popup_field_chooser");
  chooser->item(0)->setCheckState(Qt::Checked);
  EXPECT_TRUE(g.View->Columns(0)->Visible());
  EXPECT_FALSE(g.View->Site()->isColumnHidden(0));
  // A reset of the rows keeps a hidden column hidden.
  chooser->item(1)->setCheckState(Qt::Unchecked);
  g.Table.Refresh();
  EXPECT_TRUE(g.View->Site()->isColumnHidden(1));
  SavePicture(g.form, "grid_popup_field_chooser_grid");

  // Outside the columns the column operations are disabled.
  SetGridPopupHitView(g.View, -1);
  EXPECT_FALSE(g.Op<TcxGridSortOperation>(cxSGridSortColumnAsc)->Enabled());
  EXPECT_FALSE(right->Enabled());
  EXPECT_FALSE(g.Op<TcxGridRemoveColumn>(cxSGridRemoveColumn)->Enabled());
}

// "Export to Excel" in a host that installed no file dialog: the controls'
// start-up installed one, the chosen file is written (read back by
// ssconvert); with no dialog at all the user is told, not left with
// nothing.
TEST(GridPopupOperations, ExportToExcelHasADialogOrSaysItHasNone) {
  EXPECT_TRUE(FileDialogAvailable());
  PopupGrid g;
  SetGridPopupHitView(g.View, 0);
  TkscxPopupExport2Excel* op = nullptr;
  for (const auto& candidate : GridPopupOperations())
    if (auto* found = dynamic_cast<TkscxPopupExport2Excel*>(candidate.get())) op = found;
  ASSERT_NE(op, nullptr);
  TempFolder dir;
  std::vector<String> filters;
  SetFileDialogHandler([&](TFileDialogRequest& request) {
    filters.push_back(request.Filter);
    request.FileName = dir.File("grid");
    return true;
  });
  op->Execute(nullptr);
  EXPECT_EQ(filters, std::vector<String>{u"Excel files (*.xls)|*.XLS"});
  ASSERT_TRUE(std::filesystem::exists(dir.PathOf("grid.xls")));
  if (HasProgram("ssconvert")) {
    const std::string csv =
        RunTool("ssconvert '" + dir.PathOf("grid.xls") + "' '" + dir.PathOf("grid.csv") + "' >/dev/null 2>&1 && cat '" +
                dir.PathOf("grid.csv") + "'").Output;
    EXPECT_NE(csv.find("Mercator d.d. Ljubljana"), std::string::npos) << csv;
    EXPECT_NE(csv.find("Kovinar,200"), std::string::npos) << csv;
  }
  SetFileDialogHandler(nullptr);
  std::vector<QString> told;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&told] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      told.push_back(box->windowTitle() + QLatin1Char('|') + box->text());
      box->accept();
    }
  });
  answer.start(20);
  op->Execute(nullptr);
  answer.stop();
  InstallQtFileDialogs();
  EXPECT_EQ(told, std::vector<QString>{QStringLiteral("Export to Excel|") + QString::fromUtf16(SNoFileDialog)});
}

}  // namespace grid_popup_test

namespace grid_popup_test {

// A grid whose values the worksheet cannot all hold as they are: a number
// past a double's exact integers, a text longer than a cell keeps,
// characters outside the file's code page; and a column the user hides.
struct AlteredGrid : TableGrid {
  AlteredGrid() {
    Table.AddField(u"Ime", ftWideString, 400);
    Table.AddField(u"Znesek", ftLargeint, 0);
    Table.AddField(u"Skrito", ftString, 20);
    Table.AddField(u"Opomba", ftString, 20);
    Table.Open();
    const struct {
      String Name;
      Int64 Amount;
    } rows[] = {{u"Zo\u00EB \U0001F600", 9007199254740993}, {u"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1", 2},
                {String(303, u'a'), 3}};
    int n = 0;
    for (const auto& row : rows) {
      Table.Append();
      Table.FieldByName(u"Ime")->SetAsString(row.Name);
      Table.FieldByName(u"Znesek")->SetAsLargeInt(row.Amount);
      Table.FieldByName(u"Skrito")->SetAsString(u"tajno");
      Table.FieldByName(u"Opomba")->SetAsString(u"op" + IntToStr(++n));
      Table.Post();
    }
    Show({u"Ime", u"Znesek", u"Skrito", u"Opomba"}, 420);
  }
};

// "Export to Excel" from the menu into the file, and the export's progress
// window as the run leaves it: whether it waited for OK, with which status
// (pressed at once), a picture of it taken.
struct ProgressSeen {
  bool Waited = false;
  QString Status;
};
ProgressSeen ExportFromMenu(const String& file, const char* picture) {
  SetFileDialogHandler([&file](TFileDialogRequest& request) {
    request.FileName = file;
    return true;
  });
  ProgressSeen seen;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* progress = qobject_cast<TfrmZAZProcess*>(w);
          progress && progress->isVisible() && progress->btnCancel->text() == QStringLiteral("&OK") && !seen.Waited) {
        seen.Waited = true;
        seen.Status = progress->lblStatus->text();
        SavePicture(*progress, picture);
        progress->btnCancel->click();
      }
  });
  poll.start(5);
  GridPopupOperation<TkscxPopupExport2Excel>()->Execute(nullptr);
  InstallQtFileDialogs();
  return seen;
}

}  // namespace grid_popup_test

// A column the user removed is neither written nor printed, and the others
// come in the order the grid shows them (a header moved to the front);
// what the worksheet could not hold as the grid shows it is told in the
// export's closing text, which waits for the user's OK. The workbook is
// read by xlrd, the print by pdftotext.
TEST(GridPopupOperations, ExportAndPrintWriteTheShownColumnsAndTellWhatTheFileAlters) {
  using namespace grid_popup_test;
  AlteredGrid g;
  SetGridPopupHitView(g.View, 2);
  GridPopupOperation<TcxGridRemoveColumn>()->Execute(nullptr);
  ASSERT_FALSE(g.View->Columns(2)->Visible());
  g.View->Site()->horizontalHeader()->moveSection(3, 0);
  EXPECT_EQ(g.View->ShownColumns(), (std::vector<int>{3, 0, 1}));
  SavePicture(g.form, "grid_popup_export_source");

  TempFolder dir;
  const ProgressSeen seen = ExportFromMenu(dir.File("altered"), "grid_popup_export_notes");
  EXPECT_TRUE(seen.Waited);
  const std::string status = seen.Status.toStdString();
  EXPECT_NE(status.find(dir.PathOf("altered.xls")), std::string::npos) << status;
  // More than the file's name: the sentences on what it does not hold.
  EXPECT_GT(status.size(), dir.PathOf("altered.xls").size() + 120) << status;

  if (HasPythonModule("xlrd")) {
    const ToolResult read = RunTool("/usr/bin/python3 ../export/read_xls.py '" + dir.PathOf("altered.xls") + "' 2>&1");
    ASSERT_EQ(read.ExitCode, 0) << read.Output;
    std::vector<std::string> rows;
    std::istringstream lines(read.Output);
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 4u) << read.Output;
    EXPECT_EQ(rows[0], R"([["text", "Opomba"], ["text", "Ime"], ["text", "Znesek"]])");
    EXPECT_EQ(rows[2].rfind(R"([["text", "op2"], ["text", "??????"], ["number", 2.0]])", 0), 0u) << rows[2];
    EXPECT_EQ(read.Output.find("tajno"), std::string::npos) << read.Output;
  }

  if (HasProgram("pdftotext")) {
    PrintGridToPdf(g.Grid, dir.PathOf("altered.pdf"));
    const std::string text = RunTool("pdftotext -layout '" + dir.PathOf("altered.pdf") + "' -").Output;
    std::istringstream lines(text);
    std::string header;
    while (std::getline(lines, header) && header.find_first_not_of(" \f") == std::string::npos) {
    }
    std::istringstream words(header);
    std::vector<std::string> captions{std::istream_iterator<std::string>(words), {}};
    EXPECT_EQ(captions, (std::vector<std::string>{"Opomba", "Ime", "Znesek"})) << text;
    EXPECT_EQ(text.find("Skrito"), std::string::npos) << text;
    EXPECT_EQ(text.find("tajno"), std::string::npos) << text;
    if (HasProgram("pdftoppm"))
      RunTool("pdftoppm -png -r 60 -singlefile '" + dir.PathOf("altered.pdf") + "' '" +
              BesideTestExecutable(CONTROLS_ARTEFACTS) + "/grid_popup_print_shown_columns'");
  }
}

// A grid whose values the worksheet holds as they are closes the progress
// window by itself: nothing to confirm.
TEST(GridPopupOperations, AnExportWithNothingToTellAsksForNothing) {
  using namespace grid_popup_test;
  PopupGrid g;
  SetGridPopupHitView(g.View, 0);
  TempFolder dir;
  const ProgressSeen seen = ExportFromMenu(dir.File("plain"), "grid_popup_export_plain");
  EXPECT_FALSE(seen.Waited) << seen.Status.toStdString();
  EXPECT_TRUE(std::filesystem::exists(dir.PathOf("plain.xls")));
}

// A run that fails (here its file's name is a folder's): from the menu the
// user is told why in one sentence under the program's title, and nothing
// else; called from a host's own code the export raises it to the caller
// and shows nothing.
TEST(GridPopupOperations, AFailedExportIsRaisedToTheHostAndToldOnceFromTheMenu) {
  using namespace grid_popup_test;
  PopupGrid g;
  SetGridPopupHitView(g.View, 0);
  TempFolder dir;
  std::filesystem::create_directory(dir.PathOf("folder.xls"));
  std::vector<std::pair<QString, QString>> told;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&told] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      told.emplace_back(box->windowTitle(), box->text());
      if (told.size() == 1) SavePicture(*box, "grid_popup_export_failed");
      box->accept();
    }
  });
  answer.start(20);

  String raised;
  try {
    ExportGridToExcel(dir.File("folder.xls"), g.Grid, false, true, true, u"xls");
  } catch (const Exception& e) {
    raised = e.Message();
  }
  EXPECT_NE(raised, u"");
  EXPECT_EQ(told.size(), 0u);

  SetFileDialogHandler([&dir](TFileDialogRequest& request) {
    request.FileName = dir.File("folder.xls");
    return true;
  });
  GridPopupOperation<TkscxPopupExport2Excel>()->Execute(nullptr);
  InstallQtFileDialogs();
  answer.stop();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].first, QCoreApplication::applicationName());
  // The reason itself, ended as a sentence: no heading glued before it.
  const std::string reason = StringToUtf8(raised);
  EXPECT_EQ(told[0].second.toStdString(), reason.back() == '.' ? reason : reason + ".");
}

// A host that installed a message box but no progress window: the closing
// text of a run whose file does not hold every value as the grid shows it
// goes to the message box, not nowhere.
TEST(GridPopupOperations, WithoutAProgressWindowTheClosingTextIsAMessage) {
  using namespace grid_popup_test;
  AlteredGrid g;
  TExportDisplay& display = ExportDisplay();
  const TExportDisplay installed = display;
  std::vector<String> messages;
  display.CreateProgressWindow = nullptr;
  display.ShowMessage = [&messages](const String& text, TExportMessageKind) { messages.push_back(text); };
  TempFolder dir;
  ExportGridToExcel(dir.File("altered.xls"), g.Grid, false, true, true, u"xls");
  display = installed;
  ASSERT_EQ(messages.size(), 1u);
  const std::string text = StringToUtf8(messages[0]);
  EXPECT_EQ(text.rfind("The " + dir.PathOf("altered.xls") + " file was successfully generated. ", 0), 0u) << text;
  EXPECT_NE(text.find("\"?\""), std::string::npos) << text;
}

// A grid longer than a worksheet file holds (16,384 rows with the title
// row) exports whole, as a workbook: xlrd reads each of its 20,000 rows,
// and the run tells no failure.
TEST(GridPopupOperations, ExportToExcelWritesEveryRowOfALongGrid) {
  using namespace grid_popup_test;
  TableGrid g;
  g.Table.AddField(u"N", ftInteger, 0);
  g.Table.Open();
  for (int n = 1; n <= 20000; ++n) {
    g.Table.Append();
    g.Table.FieldByName(u"N")->SetAsInteger(n);
    g.Table.Post();
  }
  g.Show({u"N"}, 200);
  SetGridPopupHitView(g.View, 0);
  TempFolder dir;
  SetFileDialogHandler([&dir](TFileDialogRequest& request) {
    request.FileName = dir.File("long");
    return true;
  });
  std::vector<QString> told;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&told] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* progress = qobject_cast<TfrmZAZProcess*>(w);
          progress && progress->isVisible() && progress->btnCancel->text() == QStringLiteral("&OK"))
        progress->btnCancel->click();
    }
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      told.push_back(box->windowTitle() + QLatin1Char('|') + box->text());
      box->accept();
    }
  });
  answer.start(20);
  GridPopupOperation<TkscxPopupExport2Excel>()->Execute(nullptr);
  answer.stop();
  InstallQtFileDialogs();
  EXPECT_EQ(told, std::vector<QString>{});
  ASSERT_TRUE(std::filesystem::exists(dir.PathOf("long.xls")));
  if (!HasPythonModule("xlrd")) GTEST_SKIP() << "python3-xlrd is missing";
  const ToolResult read = RunTool(
      "/usr/bin/python3 -c \"import sys, xlrd; s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0); "
      "print(s.nrows, s.cell_value(0, 0), sorted(s.col_values(0, 1)) == list(range(1, 20001)))\" '" +
      dir.PathOf("long.xls") + "' 2>&1");
  EXPECT_EQ(read.Output, "20001 N True\n");
}
