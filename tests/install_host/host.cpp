// A host's main in the editor's order: the units start, a form with the
// library grid and a lookup combo box shows, the form goes, the units stop.
//
// Given a SQLite database (host DATABASE), the form stays until the user
// closes it: its lookup combo searches the database's tKraj through the
// lookup pool and SQLite's ODBC driver, with the statement rewrite a host
// on a server other than SQL Server supplies. What the host hears, and
// where the parts a user points at are on the screen, go to standard
// output a line each, for the program that drives the form:
//   ready BUTTON_X BUTTON_Y           the filter button of the combo
//   picked KEY TEXT                   the combo's list closed on a value
//   dialog ROW0_X ROW0_Y ROW3_X ROW3_Y DROP_X DROP_Y
//                                     the filter dialog shows its rows
//   criteria N                        criteria in the dialog's drop zone
//   error TEXT                        a lookup failed
//
// Given "grid FILE [RUN...]", the form shows the library grid over a table
// of kGridRows rows with its navigator, rows selected as in the editor
// (several with Shift), and its popup menu's "Export to Excel" writes FILE
// (the host answers the file dialog itself), as F9 does from the host's own
// code. Each RUN names what the host's timer does once an export has walked
// a third of the rows, one RUN per export in turn: "none", "append" (a row
// appended and posted), "next" or "first" (the cursor moved), "hold" (it
// serves the event loop until the run is asked to stop, as a handler that
// waits on something may); or "own": the run shows the host's own progress
// window, which is not modal and, a third through, serves the event loop
// until the table's current row moves (a click at the grid). It says:
//   grid ROW_X ROW_Y ROW2_X ROW2_Y NEXT_X NEXT_Y LAST_X LAST_Y DELETE_X DELETE_Y
//                                     two cells and three navigator buttons
//   frame KEY SELECTED...             the grid frames another row or selects
//                                     others: their keys (the first ten)
//   menu                              the popup menu shows
//   box KEY SELECTED TEXT             a message box shows: the key of the
//                                     row the grid frames, how many rows it
//                                     shows selected, the box's text
//   deleting KEY                      the table deletes the row
//   start ROWS                        an export starts over the table's rows
//   exporting                         the export's progress window shows
//   holding WINDOW                    the timer or the own window holds the
//                                     run: the progress window, for the keys
//   disturbed RUN                     the host's timer did what RUN names
//   undisturbed RUN                   the export ended before it could
//   waiting OK_X OK_Y TEXT            the closing text waits for OK
//   refused TEXT                      the export F9 starts raised this
//   exported ROWS RECNO               the export returned: the rows
//                                     of the table, its current row
//
// Given "combo DATABASE [MODE]", the form shows the data-aware check combo
// over the keys A, B, C and D, bound to the field Codes of the database's
// table tCodes (Id, Codes) through the database component's dataset, and a
// line edit. DATABASE is a SQLite file or an ODBC connection string
// (PostgreSQL's). MODE "readonly" opens the dataset read-only; "large"
// loads the keys from the database's table tKeys (Code, Name), too many
// for a check list, so a lookup combo takes the check combo's place. F5
// posts the record, F6 goes to the next one, F7 and F8 call the combo's
// SelectAllItems and SelectInverse as a host's code does. The host is a
// plain QApplication: a failure that crossed Qt's event loop would end it.
// It says:
//   combo ARROW_X ARROW_Y EDIT_X EDIT_Y
//                                     the combo's arrow, the line edit
//   list X Y...                       the list shows: each row's check box
//   record ID STATE TEXT              the record shown, the dataset's state,
//                                     the combo's text (the lookup combo's
//                                     in large-data mode)
//   box TEXT                          a message box shows, with its text
//   posted ID                         the record was posted
//   error TEXT                        a post failed
//
// Given "copy", the form shows the library grid over a table of typed
// values (real, currency, integer, date, time, date-time, text), and says
//   copy ROW0_X ROW0_Y                the first row's cell
//   cells TEXT...                     a row's cell texts, each after the
//                                     unit separator (0x1F)
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksDataset.h"
#include "controls/ksControlsUnit.h"
#include "controls/ksDBCheckComboBox.h"
#include "controls/ksGrid.h"
#include "controls/ksGridPopup.h"
#include "controls/ksLabeledLookupComboBox.h"
#include "export/ExportProgress.h"
#include "export/forms/ZAZProcess.h"
#include "ksLookup/KyFilterCriteria.h"
#include "ksLookup/KyFilterDialog.h"
#include "ksLookup/KyGrid.h"
#include "ksLookup/KyLookupComboBox.h"
#include "ksLookup/KyLookupUnit.h"
#include "ksLookup/core/KyLookupGlobals.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/gui/GridDataController.h"
#include "platform/gui/GridNavigator.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileDialog.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/RtlUnit.h"
#include "platform/rtl/Strings.h"
#include "platform/sql/MSConnection.h"
#include "table/VirtualTable.h"

namespace {

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string At(QWidget* widget, const QPoint& point) {
  const QPoint global = widget->mapToGlobal(point);
  return std::to_string(global.x()) + " " + std::to_string(global.y());
}

// The lookups' statements are written for SQL Server: SQLite takes LIMIT
// for TOP, strftime for the yyyymmdd date text, and no query hint.
String SqliteStatement(const String& sql) {
  std::string text = StringToUtf8(sql);
  static const std::regex top(R"(^\s*select\s+top\s*\(?\s*(\d+)\s*\)?\s+(.*)$)",
                              std::regex::icase | std::regex::multiline);
  std::smatch m;
  if (std::regex_match(text, m, top)) text = "SELECT " + m[2].str() + " LIMIT " + m[1].str();
  static const std::regex convert(R"(CONVERT\(VARCHAR, ([^,()]+), 112\))", std::regex::icase);
  text = std::regex_replace(text, convert, "strftime('%Y%m%d', $1)");
  static const std::regex hint(R"( option\(fast 100\)$)", std::regex::icase);
  text = std::regex_replace(text, hint, "");
  static const std::regex lockTimeout(R"(^SET LOCK_TIMEOUT (\d+)$)", std::regex::icase);
  text = std::regex_replace(text, lockTimeout, "PRAGMA busy_timeout = $1");
  // What the database component's dataset asks of its server.
  static const std::regex getDate(R"(GetDate\(\))", std::regex::icase);
  text = std::regex_replace(text, getDate, "CURRENT_TIMESTAMP");
  static const std::regex spid(R"(@@SPID)", std::regex::icase);
  text = std::regex_replace(text, spid, "1");
  static const std::regex tranCount(R"(@@TRANCOUNT)", std::regex::icase);
  text = std::regex_replace(text, tranCount, "0");
  if (text.find("serverproperty('ProductVersion')") != std::string::npos) text = "SELECT 8";
  if (text.rfind("if object_id('[dbo].[tVN_SetSubjContact]')", 0) == 0) text = "SELECT 0";
  return Utf8ToString(text);
}

// The form a user drives: the lookup combo over tKraj and a line edit the
// focus can go to.
int RunForm(const char* database) {
  SetMSSqlRewrite(SqliteStatement);
  const String connect = u"Driver=SQLite3;Database=" + Utf8ToString(database);
  SetLookupConnectionPool(std::make_unique<TKyConnectionPool>(
      ctMSSQL, [connect](TKyConnection& c) { c.Native().Component().ConnectString = connect; }, nullptr, 0, u""));
  TKyDataSourceInfo info;
  info.Name = "ltKraj";
  info.Source = dsSQL;
  info.SQL = u"SELECT Sifra, Naziv, Posta FROM tKraj";
  info.SearchFields = u"Naziv|Posta";
  info.KeyFields = u"Sifra";
  info.ResultField = u"Sifra";
  info.DisplayValue = u"[Naziv]";
  info.Columns.FieldNames = u"Naziv|Posta|Sifra";
  info.Columns.DisplayNames = u"Naziv|Pošta|Šifra";
  info.Columns.Widths = u"160|80|60";
  RegisterDataSource(info);
  int result = 0;
  {
    QWidget form;
    form.setWindowTitle(QStringLiteral("Lookup host"));
    form.resize(420, 160);
    auto* combo = new TKyLookupComboBox(&form);
    combo->setGeometry(20, 20, 280, 23);
    combo->Lookup().SetDataSource("ltKraj");
    auto* next = new QLineEdit(&form);
    next->setGeometry(20, 70, 280, 23);
    // A choice ends in the close-up handler, the value and its text taken.
    combo->OnCloseUpEvent = [](TKyCustomLookupComboBox* box) {
      Say("picked " + StringToUtf8(VarToStr(box->EditValue())) + " " + box->Text().toStdString());
    };
    combo->OnError = [](TKyConnection*, Int64, const Exception& error, bool& handled) {
      Say("error " + StringToUtf8(error.Message()));
      handled = true;
    };
    combo->OnMessage = [](const QString& text) { Say("error " + text.toStdString()); };
    form.show();
    combo->setFocus();
    QToolButton* filter = combo->Button(combo->GetButtonIndex(cTagCustomButton));
    QTimer::singleShot(300, [filter] { Say("ready " + At(filter, filter->rect().center())); });
    // The filter dialog runs modally from the combo's button; what the
    // driver needs of it is told once its rows are in.
    QTimer watch;
    bool dialogTold = false;
    int criteria = 0;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      TKyFilterDialogForm* dialog = nullptr;
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TKyFilterDialogForm*>(top); d && d->isVisible()) dialog = d;
      if (!dialog) {
        dialogTold = false;
        criteria = 0;
        return;
      }
      TKyGrid* grid = dialog->SearchPattern()->Lookup().Grid();
      const bool rowsIn = !dialog->SearchPattern()->Lookup().GetDataProvider()->GetIsFetching() && grid->RowCount() > 3;
      if (!dialogTold && rowsIn) {
        dialogTold = true;
        const int naziv = grid->GetColumnIndexByFieldName(u"Naziv");
        Say("dialog " + At(grid->viewport(), grid->visualRect(grid->model()->index(0, naziv)).center()) + " " +
            At(grid->viewport(), grid->visualRect(grid->model()->index(3, naziv)).center()) + " " +
            At(dialog->DropZone(), dialog->DropZone()->rect().center()));
      }
      if (const int n = dialog->DropZone()->GetFilterCriteriaCount(); n != criteria) {
        criteria = n;
        Say("criteria " + std::to_string(n));
      }
    });
    watch.start(100);
    result = QApplication::exec();
  }
  UnregisterDataSource(u"ltKraj");
  SetLookupConnectionPool(nullptr);
  return result;
}

constexpr int kGridRows = 15000;

// A view of the grid with a column per field of the source's dataset.
TkscxGridDBTableView* ShowFields(TkscxGrid& grid, TDataSource& source) {
  auto* view = grid.CreateView<TkscxGridDBTableView>();
  view->BeginUpdate();
  TDataSet& rows = *source.DataSet();
  for (int i = 0; i < rows.FieldCount(); ++i)
    view->CreateColumn()->DataBinding().SetFieldName(rows.Fields()[i]->FieldName());
  view->EndUpdate();
  view->DataController()->SetDataSource(&source);
  return view;
}

// Serves the event loop, as a handler that waits on something does, until
// done or half a minute has gone; the form's watch wakes the loop every few
// milliseconds.
void ServeEventsUntil(const std::function<bool()>& done) {
  QElapsedTimer held;
  held.start();
  QEventLoop loop;
  while (!done() && held.elapsed() < 30000) loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
}

// What a host's timer does while an export walks the table.
void Disturb(TVirtualTable& table, TfrmZAZProcess& progress, const std::string& run) {
  if (run == "hold") {
    Say("holding " + std::to_string(progress.winId()));
    ServeEventsUntil([&progress] { return progress.CancelPressed(); });
  } else if (run == "append") {
    table.Append();
    table.FieldByName(u"Sifra")->SetAsInteger(kGridRows + 1);
    table.FieldByName(u"Naziv")->SetAsString(u"Appended");
    table.Post();
  } else if (run == "next") {
    table.Next();
  } else if (run == "first") {
    table.First();
  }
}

// A host's own progress window, as the export's interface lets a host
// have: not modal, it serves input at every step. A third through it holds
// the run, serving input, until the table's current row moves.
class OwnProgressWindow : public IExportProgressWindow {
 public:
  explicit OwnProgressWindow(TDataSet& rows) : FRows(rows) {
    FWindow.setWindowTitle(QStringLiteral("Host progress"));
    FWindow.setGeometry(20, 20, 220, 60);
  }
  void Show(const String&, const String&, const String&, Integer, Integer maximum, Integer position) override {
    FMaximum = maximum;
    FPosition = position;
    FWindow.show();
  }
  Integer Maximum() const override { return FMaximum; }
  Integer Position() const override { return FPosition; }
  void Redraw(const String&, Integer position) override {
    FPosition = position;
    if (!FHeld && position >= FMaximum / 3 && position < FMaximum) {
      FHeld = true;
      Say("holding " + std::to_string(FWindow.winId()));
      const Integer row = FRows.RecNo();
      ServeEventsUntil([this, row] { return FRows.RecNo() != row; });
      Say("disturbed own");
    }
    QCoreApplication::processEvents();
  }
  bool CancelPressed() const override { return false; }
  void SetCancelPressed(bool) override {}
  void StopAnimation() override {}
  void WaitForClose(const String&) override {}

 private:
  TDataSet& FRows;
  QWidget FWindow;
  Integer FMaximum = 0, FPosition = 0;
  bool FHeld = false;
};

// The grid form: a table of numbered rows (one name in Greek, which the
// worksheet's code page cannot hold, so the export's closing text waits),
// the grid with its navigator, and a popup menu with "Export to Excel".
int RunGridForm(const char* file, std::vector<std::string> runs) {
  TVirtualTable table;
  table.AddField(u"Sifra", ftInteger, 0);
  table.AddField(u"Naziv", ftWideString, 40);
  table.Open();
  for (int i = 1; i <= kGridRows; ++i) {
    table.Append();
    table.FieldByName(u"Sifra")->SetAsInteger(i);
    table.FieldByName(u"Naziv")->SetAsString(i == 2 ? String(u"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1")
                                                    : u"Kraj " + IntToStr(i));
    table.Post();
  }
  table.First();
  table.BeforeDelete = [](TDataSet* rows) {
    Say("deleting " + std::to_string(rows->FieldByName(u"Sifra")->AsInteger()));
  };
  TDataSource source;
  source.SetDataSet(&table);
  const String target = Utf8ToString(file);
  SetFileDialogHandler([target](TFileDialogRequest& request) {
    request.FileName = target;
    return true;
  });
  int result = 0;
  {
    QWidget form;
    form.setWindowTitle(QStringLiteral("Grid host"));
    form.resize(460, 360);
    auto* grid = new TkscxGrid(&form);
    grid->setGeometry(10, 10, 440, 340);
    TkscxGridDBTableView* view = ShowFields(*grid, source);
    view->SetNavigatorVisible(true);
    view->SetMultiSelect(true);
    // What the export's window does, per export.
    bool exporting = false, waiting = false;
    // The host's timer: it looks at every turn of the event loop during
    // the run, and once the walk is a third through does what the run
    // names, once.
    std::string run;
    QTimer disturb;
    disturb.setInterval(0);
    QObject::connect(&disturb, &QTimer::timeout, [&] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* progress = qobject_cast<TfrmZAZProcess*>(top);
            progress && progress->isVisible() && progress->Position() >= progress->Maximum() / 3 &&
            progress->Position() < progress->Maximum()) {
          disturb.stop();
          Disturb(table, *progress, run);
          Say("disturbed " + run);
          return;
        }
    });
    auto exportWith = [&](const std::function<void()>& how) {
      exporting = waiting = false;
      run = runs.empty() ? "none" : runs.front();
      if (!runs.empty()) runs.erase(runs.begin());
      const TExportDisplay display = ExportDisplay();
      if (run == "own")
        ExportDisplay().CreateProgressWindow = [&table] { return std::make_unique<OwnProgressWindow>(table); };
      else if (run != "none")
        disturb.start();
      Say("start " + std::to_string(table.RecordCount()));
      how();
      ExportDisplay() = display;
      if (disturb.isActive()) Say("undisturbed " + run);
      disturb.stop();
      Say("exported " + std::to_string(table.RecordCount()) + " " + std::to_string(table.RecNo()));
    };
    QMenu menu;
    for (const auto& operation : GridPopupOperations())
      if (auto* exportOperation = dynamic_cast<TkscxPopupExport2Excel*>(operation.get()))
        QObject::connect(menu.addAction(ToQString(exportOperation->Caption())), &QAction::triggered,
                         [&, exportOperation] {
                           exportWith([exportOperation] { exportOperation->Execute(nullptr); });
                         });
    view->SetPopupMenu(&menu);
    // F9 exports as a host's own code does, without the menu: what fails
    // reaches that code.
    QShortcut exportKey(QKeySequence(Qt::Key_F9), &form);
    QObject::connect(&exportKey, &QShortcut::activated, [&] {
      exportWith([&] {
        try {
          ExportGridToExcel(target, grid, false, true, true, u"xls");
        } catch (const Exception& error) {
          Say("refused " + StringToUtf8(error.Message()));
        }
      });
    });
    form.show();
    QTimer::singleShot(300, [view] {
      auto cell = [view](int row) {
        QTableView* site = view->Site();
        return At(site->viewport(), site->visualRect(site->model()->index(row, 1)).center());
      };
      auto button = [view](TcxNavigatorButton which) {
        QToolButton* b = view->Navigator()->Button(which);
        return At(b, b->rect().center());
      };
      Say("grid " + cell(0) + " " + cell(4) + " " + button(nbNext) + " " + button(nbLast) + " " +
          button(nbDelete));
    });
    // The row the grid frames, by its key, and how many rows it shows
    // selected, as the user sees them.
    QTableView* site = view->Site();
    auto keyOf = [site](int row) { return site->model()->index(row, 0).data().toString().toStdString(); };
    auto frame = [site, keyOf] {
      const QModelIndex current = site->currentIndex();
      return (current.isValid() ? keyOf(current.row()) : "-") + " " +
             std::to_string(site->selectionModel()->selectedRows().size());
    };
    // The framed row's key and the selected rows' keys, the first few.
    auto selection = [site, keyOf] {
      const QModelIndex current = site->currentIndex();
      std::string said = current.isValid() ? keyOf(current.row()) : "-";
      QModelIndexList rows = site->selectionModel()->selectedRows();
      std::sort(rows.begin(), rows.end());
      for (qsizetype i = 0; i < rows.size() && i < 10; ++i) said += " " + keyOf(rows[i].row());
      if (rows.size() > 10) said += " ...";
      return said;
    };
    std::string framed;
    bool menuShown = false;
    // What the export's window and the message boxes do, told as it
    // happens.
    QTimer watch;
    QPointer<QMessageBox> told;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (const std::string now = selection(); now != framed) {
        framed = now;
        Say("frame " + now);
      }
      if (menu.isVisible() != menuShown) {
        menuShown = menu.isVisible();
        if (menuShown) Say("menu");
      }
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible() && box != told) {
          told = box;
          Say("box " + frame() + " " + box->text().replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString());
        }
        auto* progress = qobject_cast<TfrmZAZProcess*>(top);
        if (!progress || !progress->isVisible()) continue;
        if (!exporting) Say("exporting");
        exporting = true;
        if (!waiting && progress->btnCancel->text() == QStringLiteral("&OK")) {
          waiting = true;
          Say("waiting " + At(progress->btnCancel, progress->btnCancel->rect().center()) + " " +
              progress->lblStatus->text().toStdString());
        }
      }
    });
    watch.start(20);
    result = QApplication::exec();
    view->DataController()->SetDataSource(nullptr);
  }
  SetFileDialogHandler(nullptr);
  return result;
}

// What the database component asks of a PostgreSQL server.
String PostgresStatement(const String& sql) {
  std::string text = StringToUtf8(SqliteStatement(sql));
  static const std::regex busy(R"(^PRAGMA busy_timeout = (\d+)$)", std::regex::icase);
  text = std::regex_replace(text, busy, "SET lock_timeout = $1");
  return Utf8ToString(text);
}

// The data-aware check combo over tCodes.Codes, as a host's form has it.
int RunComboForm(const char* database, const std::string& mode) {
  const std::string where = database;
  const bool odbc = where.rfind("Driver=", 0) == 0;
  SetMSSqlRewrite(odbc ? PostgresStatement : SqliteStatement);
  int result = 0;
  {
    TksDatabase connection(nullptr);
    connection.ConnectString = odbc ? Utf8ToString(where) : u"Driver=SQLite3;Database=" + Utf8ToString(where);
    connection.Connect();
    TksDataset dataset(nullptr);
    dataset.SetDatabase(&connection);
    dataset.SetSQL(u"SELECT Id, Codes FROM tCodes ORDER BY Id");
    dataset.ViewUpdate().SetTableForUpdate(u"tCodes");
    dataset.ViewUpdate().SetPrimaryFields(u"Id");
    dataset.ReadOnly = mode == "readonly";
    dataset.Open();
    TDataSource source;
    source.SetDataSet(&dataset);
    TksDataset keys(nullptr);
    keys.SetDatabase(&connection);
    keys.SetSQL(u"SELECT Code, Name FROM tKeys ORDER BY Code");
    QWidget form;
    form.setWindowTitle(QStringLiteral("Combo host"));
    form.resize(360, 200);
    auto* combo = new TksDBCheckComboBox(&form);
    combo->setGeometry(20, 20, 220, 24);
    if (mode == "large") {
      combo->LoadData(keys, u"Code", u"Name", u"");
    } else {
      for (const char16_t* key : {u"A", u"B", u"C", u"D"}) combo->AddItem(key, String());
      combo->UnFilterlist();
    }
    combo->SetDataBinding(&source, u"Codes");
    // The box the user sees and types in.
    TPopupEdit* shown = combo->BigDataCombo() ? static_cast<TPopupEdit*>(combo->BigDataCombo()) : combo;
    // Below where the open list reaches.
    auto* next = new QLineEdit(&form);
    next->setGeometry(20, 160, 220, 24);
    auto sayRecord = [&] {
      Say("record " + std::to_string(dataset.FieldByName(u"Id")->AsInteger()) + " " +
          std::to_string(int(dataset.State())) + " " + shown->Text().toStdString());
    };
    auto post = [&] {
      try {
        dataset.Post();
        Say("posted " + std::to_string(dataset.FieldByName(u"Id")->AsInteger()));
      } catch (const Exception& error) {
        Say("error " + StringToUtf8(error.Message()));
      }
    };
    QShortcut postKey(QKeySequence(Qt::Key_F5), &form);
    QObject::connect(&postKey, &QShortcut::activated, post);
    QShortcut nextKey(QKeySequence(Qt::Key_F6), &form);
    QObject::connect(&nextKey, &QShortcut::activated, [&] {
      dataset.Next();
      sayRecord();
    });
    QShortcut allKey(QKeySequence(Qt::Key_F7), &form);
    QObject::connect(&allKey, &QShortcut::activated, [&] {
      combo->SelectAllItems();
      sayRecord();
    });
    QShortcut inverseKey(QKeySequence(Qt::Key_F8), &form);
    QObject::connect(&inverseKey, &QShortcut::activated, [&] {
      combo->SelectInverse();
      sayRecord();
    });
    form.show();
    shown->setFocus();
    QTimer::singleShot(300, [&] {
      QToolButton* arrow = shown->Button(0);
      Say("combo " + At(arrow, arrow->rect().center()) + " " + At(next, next->rect().center()));
      sayRecord();
    });
    // Where the check boxes of the open list are, once it shows; what a
    // message box says.
    QTimer watch;
    bool listTold = false;
    QPointer<QMessageBox> told;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible() && box != told) {
          told = box;
          Say("box " + box->text().toStdString());
        }
      if (!combo->DroppedDown()) {
        listTold = false;
        return;
      }
      if (listTold) return;
      listTold = true;
      QListWidget* list = combo->ListBox();
      std::string line = "list";
      for (int row = 0; row < list->count(); ++row) {
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = list->visualItemRect(list->item(row));
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
        line += " " + At(list->viewport(), box.center());
      }
      Say(line);
    });
    watch.start(50);
    result = QApplication::exec();
    if (dataset.State() != dsBrowse) dataset.Cancel();
    dataset.Close();
  }
  SetMSSqlRewrite(nullptr);
  return result;
}

// The library grid over typed values: what a user copies with Ctrl+C.
int RunCopyForm() {
  // The values below are written in the Slovene settings' words.
  FormatSettings = TFormatSettings::Slovene();
  TVirtualTable table;
  table.AddField(u"Real", ftFloat, 0);
  table.AddField(u"Amount", ftCurrency, 0);
  table.AddField(u"Count", ftInteger, 0);
  table.AddField(u"Day", ftDate, 0);
  table.AddField(u"At", ftTime, 0);
  table.AddField(u"Stamp", ftDateTime, 0);
  table.AddField(u"Name", ftWideString, 30);
  table.Open();
  const char16_t* rows[][7] = {
      {u"1234,5678", u"1234,5", u"1200", u"11.12.2026", u"13:05:07", u"11.12.2026 13:05:07", u"Čebela \"B\""},
      {u"-0,000123456789012", u"0,0001", u"-7", u"1.1.2000", u"0:00:01", u"29.2.2024 23:59:59", u"tab\there"},
  };
  for (const auto& row : rows) {
    table.Append();
    for (int i = 0; i < 7; ++i) table.Fields()[i]->SetAsString(row[i]);
    table.Post();
  }
  table.First();
  TDataSource source;
  source.SetDataSet(&table);
  int result = 0;
  {
    QWidget form;
    form.setWindowTitle(QStringLiteral("Copy host"));
    form.resize(760, 200);
    auto* grid = new TkscxGrid(&form);
    grid->setGeometry(10, 10, 740, 180);
    TkscxGridDBTableView* view = ShowFields(*grid, source);
    view->SetMultiSelect(true);
    form.show();
    QTimer::singleShot(300, [view] {
      QTableView* site = view->Site();
      Say("copy " + At(site->viewport(), site->visualRect(site->model()->index(0, 0)).center()));
      for (int row = 0; row < site->model()->rowCount(); ++row) {
        std::string cells = "cells";
        for (int column = 0; column < site->model()->columnCount(); ++column)
          cells += "\x1f" + view->DataController()->CellDisplayText(row, column).toStdString();
        Say(cells);
      }
    });
    result = QApplication::exec();
    view->DataController()->SetDataSource(nullptr);
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  RtlInitialize();
  int result = 1;
  {
    QApplication app(argc, argv);
    ControlsInitialize();
    KyLookupComboBoxInitialize();
    if (argc > 2 && std::string(argv[1]) == "combo") {
      result = RunComboForm(argv[2], argc > 3 ? argv[3] : "edit");
    } else if (argc > 1 && std::string(argv[1]) == "copy") {
      result = RunCopyForm();
    } else if (argc > 2 && std::string(argv[1]) == "grid") {
      result = RunGridForm(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    } else if (argc > 1) {
      result = RunForm(argv[1]);
    } else {
      QWidget form;
      auto* grid = new TkscxGrid(&form);
      grid->CreateView<TkscxGridDBTableView>();
      auto* combo = new TKyLookupComboBox(&form);
      combo->move(0, 200);
      form.show();
      QApplication::processEvents();
      result = KyGlobalLookupComboBoxList().Count() == 1 ? 0 : 2;
    }
    KyLookupComboBoxFinalize();
    ControlsFinalize();
  }
  RtlFinalize();
  std::puts(result == 0 ? "host ran" : "host failed");
  return result;
}
