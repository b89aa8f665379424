// The library's controls as the program starts them: the start-up look and
// texts, the base forms' skin hooks, the registered grid views and the grid
// popup operations proved with independent readers (xlrd for the worksheet,
// poppler for the printed pages).
#include <QApplication>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QMenu>
#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <QToolTip>

#include "app/MainForm.h"
#include "controls/ksControlsUnit.h"
#include "controls/ksGrid.h"
#include "controls/ksGridPopup.h"
#include "controls/ksSkin.h"
#include "platform/db/DataSource.h"
#include "platform/gui/GridDataController.h"
#include "platform/gui/GridPrinting.h"
#include "platform/rtl/Strings.h"
#include "tests/gui/gui_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/build_path.h"

using namespace guitest;

namespace {

// Starts the control units as main does and undoes them, also the fonts
// and texts they change for the whole process.
struct ControlsStarted {
  // Members are initialised before the constructor body runs, so the application font is saved
  // before ControlsInitialize can change it, and the destructor can put it back for the next test.
  QFont Font = QApplication::font();
  // Only the menu font is saved; the destructor restores it for both the QMenu and QMenuBar
  // classes.
  QFont Menu = QApplication::font("QMenu");
  ControlsStarted() { ControlsInitialize(); }
  ~ControlsStarted() {
    // Teardown runs opposite to start-up: the units are finalised first, then the resource texts
    // and the saved fonts go back.
    ControlsFinalize();
    ResetResourceStrings();
    QApplication::setFont(Font);
    QApplication::setFont(Menu, "QMenu");
    QApplication::setFont(Menu, "QMenuBar");
  }
};

// A form "Form1" holding a library grid whose table view "View1" shows a
// table of names and amounts.
struct GridForm {
  // Members are built in declaration order, so the table and source exist before the form, the
  // grid and its view.
  TVirtualTable Table;
  TDataSource Source;
  QWidget Form;
  // The grid has Form as its Qt parent, so destroying Form deletes it and no separate delete is
  // needed.
  TkscxGrid* Grid = new TkscxGrid(&Form);
  TkscxGridDBTableView* View = Grid->CreateView<TkscxGridDBTableView>();

  // Row i gets the name "Row i" and the amount i*100; with rows = 5 the amounts run from 100 to
  // 500, which the filter test depends on.
  explicit GridForm(int rows = 3) {
    Form.setObjectName(QStringLiteral("Form1"));
    View->SetName(u"View1");
    Table.AddField(u"Name", ftString, 20);
    Table.AddField(u"Amount", ftInteger, 0);
    Table.Open();
    std::vector<Cells> data;
    for (int i = 1; i <= rows; ++i) data.push_back({u"Row " + IntToStr(i), IntToStr(i * 100)});
    AppendRows(Table, data);
    // The cursor is moved to the first row before the source is bound to the table.
    Table.First();
    Source.SetDataSet(&Table);
    // The two columns are created and bound to the fields between BeginUpdate and EndUpdate, so
    // the view takes them in as one change.
    View->BeginUpdate();
    for (const char16_t* name : {u"Name", u"Amount"}) View->CreateColumn()->DataBinding().SetFieldName(name);
    View->EndUpdate();
    // The data source is attached only after both columns exist.
    View->DataController()->SetDataSource(&Source);
    Form.resize(400, 300);
  }
  // The destructor body runs before any member is destroyed, so the view is detached while Source
  // still exists; Form, and with it the grid, then goes before Source and Table.
  ~GridForm() { View->DataController()->SetDataSource(nullptr); }
};

// Returns the artefact folder beside the test executable, creating it and any missing parents; an
// existing folder is left as it is.
std::filesystem::path Artefacts() {
  std::filesystem::path dir = BesideTestExecutable(GUI_TEST_ARTEFACTS);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

// messages is declared before the fixture, so it records every message box shown while the
// controls are started and outlives their teardown.
TEST(ControlsStartUp, SloveneTextsFontsViewsAndOperations) {
  MessageLog messages;
  ControlsStarted started;
  EXPECT_EQ(ResourceString(scxGridNoDataInfoText), u"<Ni podatkov>");
  EXPECT_EQ(ResourceString(SMsgDlgConfirm), u"Potrdi");
  EXPECT_EQ(ResourceString(SMsgDlgYes), u"&Da");
  EXPECT_EQ(ResourceString(SMsgDlgNo), u"&Ne");
  EXPECT_EQ(ResourceString(cxSDatePopupOK), u"Potrdi");
  EXPECT_EQ(ResourceString(scxGridDeletingFocusedConfirmationText), u"Ste prepričani, da želite izbrisati zapis?");
  EXPECT_EQ(ResourceString(cxSGridShowGroupFooter), u"Noga za grupo");

  // The requested family and the family QFontInfo resolves it to are checked separately, since the
  // two differ on this system.
  const QFont font = QApplication::font();
  EXPECT_EQ(font.family(), QStringLiteral("Calibri"));
  EXPECT_EQ(font.pointSize(), 9);
  EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Carlito"));
  EXPECT_EQ(QApplication::font("QMenu").pointSize(), 10);
  EXPECT_EQ(QToolTip::font().pointSize(), 9);

  // Four view classes are registered, in this order; the banded one is then created by its
  // registered name and must be the library's banded type.
  EXPECT_EQ(RegisteredGridViewClasses(), (std::vector<String>{u"Kestrum DB Table", u"Kestrum DB Banded Table",
                                                              u"Kestrum DB Card Table", u"Kestrum DB Chart Table"}));
  QWidget grid;
  std::unique_ptr<TcxGridDBTableView> banded(CreateRegisteredGridView(u"Kestrum DB Banded Table", &grid));
  EXPECT_NE(dynamic_cast<TkscxGridDBBandedTableView*>(banded.get()), nullptr);

  // Exactly 32 operations exist; captions are checked at both ends and at the neighbouring indexes
  // 17 and 18.
  const auto& ops = GridPopupOperations();
  ASSERT_EQ(ops.size(), 32u);
  EXPECT_EQ(ops[0]->Caption(), u"Tabelarični način");
  EXPECT_EQ(ops[4]->Caption(), u"Napredni filter");
  EXPECT_EQ(ops[17]->Caption(), u"All records");
  EXPECT_EQ(ops[18]->Caption(), u"Uredi naraščajoče");
  EXPECT_EQ(ops[31]->Caption(), u"Poravnaj sredinsko");
  EXPECT_EQ(GridIncSearchShortcut, QKeySequence(Qt::CTRL | Qt::Key_E));

  // The grid's question comes in Slovene under the Slovene caption.
  GridForm f;
  // Answer false declines the deletion, and exactly one box must have been shown, with the confirm
  // caption and the delete question checked above.
  messages.Answer = false;
  f.View->DeleteRecords();
  ASSERT_EQ(messages.Shown.size(), 1u);
  EXPECT_EQ(messages.Shown[0].Caption, u"Potrdi");
  EXPECT_EQ(messages.Shown[0].Text, u"Ste prepričani, da želite izbrisati zapis?");
}

// The fixture is started and torn down inside its own block, so every check below runs after
// ControlsFinalize.
TEST(ControlsStartUp, FinalizeLeavesNoOperationsViewsOrObjects) {
  { ControlsStarted started; }
  EXPECT_TRUE(GridPopupOperations().empty());
  EXPECT_TRUE(RegisteredGridViewClasses().empty());
  EXPECT_EQ(oddStyle, nullptr);
  EXPECT_EQ(GridModeRegistry, nullptr);
  EXPECT_EQ(ksRibbonSkin, nullptr);
}

// For the header-sub group the font is forced to Calibri 9 bold with italic cleared; for the edit
// group italic is kept and bold stays off. A null font pointer is passed last, and the test
// expects the call to return normally.
TEST(ControlsSkin, QtFontsFollowTheGroups) {
  TksSkinDefaults defaults;
  defaults.Initialize(scsQZ);
  QFont font(QStringLiteral("Serif"), 20);
  font.setItalic(true);
  ConfigureFont(defaults, &font, sfgHeaderSub);
  EXPECT_EQ(font.family(), QStringLiteral("Calibri"));
  EXPECT_EQ(font.pointSize(), 9);
  EXPECT_TRUE(font.bold());
  EXPECT_FALSE(font.italic());
  QFont edit(QStringLiteral("Serif"), 20);
  edit.setItalic(true);
  ConfigureFont(defaults, &edit, sfgEdit);
  EXPECT_TRUE(edit.italic());
  EXPECT_FALSE(edit.bold());
  ConfigureFont(defaults, nullptr, sfgEdit);

  // The palette is assigned before the skin is built; a second argument of 1 for the status-bar
  // text gives clNone.
  AssignSkinPalette();
  TksFormSkin skin;
  EXPECT_EQ(skin.GetPartColor(rfspRibbonForm, 0), KSCLR_BACKMAIN);
  EXPECT_EQ(skin.GetPartColor(rspRibbonBackground, 0), KSCLR_MENU);
  EXPECT_EQ(skin.GetPartColor(rspStatusBarText, 0), 0x595453u);
  EXPECT_EQ(skin.GetPartColor(rspStatusBarText, 1), clNone);
  EXPECT_EQ(TksRibbonSkin().GetPartColor(rfspRibbonForm, 0), 0x808080u);
}

// Without hooks only OnShow runs and DefaultSkinAdjusted stays false; with both hooks set, the add
// hook runs before OnShow and the adjust hook after it, when DefaultSkinAdjusted is already true,
// giving show, add, show, adjust.
TEST(ControlsSkin, BaseFormsCallTheSkinHooks) {
  std::vector<std::string> calls;
  {
    TksBaseFormSkinned form;
    form.OnShow = [&](TksBaseFormSkinned*) { calls.push_back("show"); };
    form.show();
    EXPECT_FALSE(form.DefaultSkinAdjusted());
  }
  USkinAddSpecialControl = [&](TksBaseForm*) { calls.push_back("add"); };
  USkinAdjust = [&](TksBaseFormSkinned* f) { calls.push_back(f->DefaultSkinAdjusted() ? "adjust" : "?"); };
  {
    TksBaseFormSkinned form;
    form.OnShow = [&](TksBaseFormSkinned*) { calls.push_back("show"); };
    form.show();
    EXPECT_TRUE(form.DefaultSkinAdjusted());
  }
  // The hooks are globals that capture calls by reference, so they are cleared before calls goes
  // out of scope.
  USkinAddSpecialControl = nullptr;
  USkinAdjust = nullptr;
  EXPECT_EQ(calls, (std::vector<std::string>{"show", "add", "show", "adjust"}));
}

TEST(GridPopup, GridModeToggledTwiceRestoresTheView) {
  ControlsStarted started;
  GridForm f;
  auto* op = GridPopupOperation<TkscxPopupGridMode>();
  auto* filter = GridPopupOperation<TkscxPopupFilterEx>();
  // clicked is static so the lambda assigned to OnGridModeClick can reach it without capturing
  // anything.
  static TcxGridDBTableView* clicked = nullptr;
  OnGridModeClick = [](TcxGridDBTableView* view) { clicked = view; };
  // The operations act on the view set as the hit view; Execute itself only gets nullptr.
  SetGridPopupHitView(f.View);
  const TcxDataModeController& mode = f.View->DataController()->DataModeController();
  EXPECT_TRUE(filter->Enabled());

  // The first run turns grid mode on: the view is registered as "Form1.View1", its form and view
  // names, column filtering and the group box go off, the filter operation is disabled and the
  // click hook gets the view.
  op->Execute(nullptr);
  EXPECT_TRUE(GetGridMode(f.View));
  EXPECT_EQ(GridModeRegistry->GridModeGrids(), (std::set<String>{u"Form1.View1"}));
  EXPECT_TRUE(mode.GridMode);
  EXPECT_FALSE(f.View->ColumnFiltering());
  EXPECT_FALSE(f.View->GroupByBox());
  EXPECT_FALSE(filter->Enabled());
  EXPECT_EQ(clicked, f.View);

  // The second run reverses each of those changes, so the operation toggles.
  op->Execute(nullptr);
  EXPECT_FALSE(GetGridMode(f.View));
  EXPECT_TRUE(GridModeRegistry->GridModeGrids().empty());
  EXPECT_FALSE(mode.GridMode);
  EXPECT_TRUE(f.View->ColumnFiltering());
  EXPECT_TRUE(filter->Enabled());
  OnGridModeClick = nullptr;

  // A grid standing alone has no owner: the registry is left alone.
  TkscxGrid lone;
  // This grid has no owning form, so switching its view to grid mode leaves the registry empty.
  TcxGridDBTableView* loneView = lone.CreateView();
  SetGridMode(loneView, true);
  EXPECT_TRUE(GridModeRegistry->GridModeGrids().empty());
}

TEST(GridPopup, EventsReachTheHitViewsPopUpProperties) {
  ControlsStarted started;
  GridForm f;
  QObject item;
  std::vector<QObject*> senders;
  // Operations call the handler on the hit view's popup properties, passing the object given to
  // Execute as the sender.
  f.View->PopUpProperties()->OnGridPopSelectAll = [&](QObject* sender) { senders.push_back(sender); };
  auto* selectAll = GridPopupOperation<TkscxGridPopSelectAll>();
  auto* markAll = GridPopupOperation<TkscxGridPopMarkAll>();
  SetGridPopupHitView(f.View);
  selectAll->Execute(&item);
  markAll->Execute(&item);  // no handler: nothing
  EXPECT_EQ(senders, std::vector<QObject*>{&item});
  EXPECT_EQ(f.Grid->GetPopUpProperties(), f.View->PopUpProperties());

  // A plain view has no popup properties: nothing fires.
  TkscxGrid plain;
  // A view from a plain grid has no popup properties: the lookup returns false, Execute fires
  // nothing, and senders keeps its single entry.
  SetGridPopupHitView(plain.CreateView());
  TksGridPopUpProperties* properties = nullptr;
  EXPECT_FALSE(AssignedGridViewPopUpProperties(selectAll, properties));
  selectAll->Execute(&item);
  EXPECT_EQ(senders.size(), 1u);
  EXPECT_EQ(plain.GetPopUpProperties(), nullptr);
}

TEST(GridPopup, TheHostsMenuOpensOverTheRowsAndIsWatched) {
  GridForm f;
  f.Form.show();
  // The menu has no parent and is deleted by hand below; the view must notice the deletion, so
  // GetPopupMenu then returns null.
  auto* menu = new QMenu;
  menu->addAction(QStringLiteral("Item"));
  f.View->SetPopupMenu(menu);
  SetGridPopupHitView(nullptr);
  bool shown = false;
  // shown is checked right after sendEvent returns, so this timer must run in the event loop the
  // opened menu runs, checking that it is the active popup and closing it.
  QTimer::singleShot(0, [&] {
    shown = QApplication::activePopupWidget() == menu;
    menu->close();
  });
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(10, 10), f.View->Site()->viewport()->mapToGlobal(QPoint(10, 10)));
  QApplication::sendEvent(f.View->Site()->viewport(), &click);
  EXPECT_TRUE(shown);
  // Opening the menu also makes the view the hit view, although the hit view was reset to nullptr
  // above.
  EXPECT_EQ(GridPopupHitView(), f.View);
  delete menu;
  EXPECT_EQ(f.View->GetPopupMenu(), nullptr);
  // A second event at the same global position, with the menu deleted, must open nothing.
  QContextMenuEvent again(QContextMenuEvent::Mouse, QPoint(10, 10), click.globalPos());
  QApplication::sendEvent(f.View->Site()->viewport(), &again);  // no menu: nothing
}

TEST(GridPopup, FilterDialogFiltersTheRows) {
  ControlsStarted started;
  GridForm f(5);
  SetGridPopupHitView(f.View);
  // With amounts 100 to 500, the expression "Amount > 200" keeps rows 3, 4 and 5, so three rows
  // remain, the first being "Row 3".
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->setTextValue(QStringLiteral("Amount > 200"));
    dialog->accept();
  });
  GridPopupOperation<TkscxPopupFilterEx>()->Execute(nullptr);
  ASSERT_EQ(f.View->DataController()->rowCount(), 3);
  EXPECT_EQ(Cell(*f.View->DataController(), 0, 0), u"Row 3");
}

TEST(GridPopup, ExportToExcelWritesAWorksheetXlrdReads) {
  ControlsStarted started;
  TempDir dir;
  GridForm f;
  SetGridPopupHitView(f.View);
  {
    // DialogAnswer supplies the file dialog's answer for its scope; the name "grid" is written as
    // "grid.xls".
    DialogAnswer answer(dir.File("grid"));
    GridPopupOperation<TkscxPopupExport2Excel>()->Execute(nullptr);
  }
  const String file = dir.File("grid.xls");
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(file)));
  {
    // An empty answer is taken as a cancel, and the operation must return without error.
    DialogAnswer cancel(u"");
    GridPopupOperation<TkscxPopupExport2Excel>()->Execute(nullptr);
  }
  // Without xlrd only the read-back is skipped; the file's existence has already been checked.
  if (RunProgram({"/usr/bin/python3", "-c", "import xlrd"}).ExitCode != 0) GTEST_SKIP() << "python3-xlrd is missing";
  const ProgramResult read = RunProgram({"/usr/bin/python3", "../export/read_xls.py", StringToUtf8(file)});
  ASSERT_TRUE(read.Ok()) << read.Output;
  // Each line is one row of [type, value] pairs: two header texts, then each name as text and each
  // amount as a number.
  EXPECT_EQ(read.Output,
            "[[\"text\", \"Name\"], [\"text\", \"Amount\"]]\n"
            "[[\"text\", \"Row 1\"], [\"number\", 100.0]]\n"
            "[[\"text\", \"Row 2\"], [\"number\", 200.0]]\n"
            "[[\"text\", \"Row 3\"], [\"number\", 300.0]]\n");
}

TEST(GridPopup, PrintPreviewOnA4AndPrintedRowsPopplerReads) {
  ControlsStarted started;
  // With 80 rows the printout takes two pages; the timer checks that the preview uses A4 and
  // rejects it.
  GridForm f(80);
  SetGridPopupHitView(f.View);
  bool previewed = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    previewed = dialog->printer()->pageLayout().pageSize().id() == QPageSize::A4;
    dialog->reject();
  });
  GridPopupOperation<TkscxPopupPrint>()->Execute(nullptr);
  EXPECT_TRUE(previewed);

  TempDir dir;
  const String pdf = dir.File("grid.pdf");
  TdxGridReportLink link;
  link.SetComponent(f.Grid);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(ToQString(pdf));
  // The PDF's page size is taken from the link's paper size, so pdfinfo can confirm A4.
  printer.setPageSize(QPageSize(QPageSize::id(link.PrinterPage().PaperSize)));
  link.Print(printer);
  // The skip comes after printing, so the printing itself runs even when poppler is not installed.
  SKIP_UNLESS_INSTALLED("pdftotext", "poppler-utils");
  const ProgramResult info = RunProgram({"pdfinfo", StringToUtf8(pdf)});
  EXPECT_NE(info.Output.find("(A4)"), std::string::npos) << info.Output;
  EXPECT_NE(info.Output.find("Pages:           2\n"), std::string::npos) << info.Output;
  const ProgramResult text = RunProgram({"pdftotext", "-layout", StringToUtf8(pdf), "-"});
  ASSERT_TRUE(text.Ok()) << text.Output;
  for (const char* expected : {"Name", "Amount", "Row 1 ", "Row 80", "8000", "100"}) {
    EXPECT_NE(text.Output.find(expected), std::string::npos) << expected << " in\n" << text.Output;
  }
  // Every page begins with the captions.
  EXPECT_EQ(std::count(text.Output.begin(), text.Output.end(), '\f'), 2);
}

TEST(ControlsLook, EditorWithAnEmptyAndAFullTable) {
  MessageLog messages;
  ControlsStarted started;
  TempDir dir;
  const String file = dir.File("full.vtd");
  std::vector<Cells> rows;
  const char16_t* names[] = {u"Ana Čebašek", u"Bor Žužek", u"Cene Šimenc", u"Dora Kos", u"Eva Novak"};
  // Twelve rows cycle through five names; when i % 4 == 3 (IDs 4, 8 and 12) the amount is null,
  // otherwise it is i*1250, for example 2500 for ID 3.
  for (int i = 0; i < 12; ++i) {
    rows.push_back({IntToStr(i + 1), String(names[i % 5]), i % 4 == 3 ? std::nullopt : std::optional(IntToStr(i * 1250)),
                    u"1000"});
  }
  MakeVtd(file, {{u"ID", ftInteger}, {u"Name", ftString, 40}, {u"Amount", ftInteger}, {u"Zip", ftString, 5}}, rows);
  // The main form is opened once without arguments and once with the file as its argument, and
  // each is saved as a picture.
  for (bool full : {false, true}) {
    TMainForm form(full ? QStringList{ToQString(file)} : QStringList{});
    form.show();
    // Pending layout and paint events are processed before the grab, so the picture shows the
    // finished form.
    QApplication::processEvents();
    const QString png = QString::fromStdString((Artefacts() / (full ? "editor_full.png" : "editor_empty.png")).string());
    ASSERT_TRUE(form.grab().save(png));
  }
}
