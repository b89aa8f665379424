// "Tools > Import data" driven from the menu through every wizard step, for
// sources written by independent programs (Python's csv module, openpyxl),
// with the rows checked in the editor's table; and a run cancelled from its
// progress window.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <fstream>

#include "app/MainForm.h"
#include "import/ImportMessages.h"
#include "import/forms/VODStat.h"
#include "import/forms/VODWizard.h"
#include "tests/gui/gui_fixture.h"

namespace import_data_test {

// The editor's tests meet both suites: each file opens its own inside.
using namespace SMI;
using namespace guitest;

namespace {


String Fixture(const char* name) {
  return (std::filesystem::current_path() / "fixtures" / name).u16string();
}

// Calls fn from the event loop with the first visible top-level widget of
// type T, polling until one shows (or a few seconds passed).
template <class T>
void WhenShown(std::function<void(T&)> fn, std::function<bool(T&)> ready = nullptr) {
  // Owned by the application, so a timer whose window never came is freed too.
  auto* timer = new QTimer(qApp);
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, tries, fn, ready] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* typed = dynamic_cast<T*>(widget);
      if (typed == nullptr || !widget->isVisible() || (ready && !ready(*typed))) continue;
      timer->stop();
      timer->deleteLater();
      fn(*typed);
      return;
    }
    if (++*tries > 500) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "the window never showed";
    }
  });
  timer->start(10);
}

// Presses OK on the progress window once the run has finished, after
// `finished` has seen the window.
void CloseProgressWhenDone(std::function<void(TfrmVODProcess&)> finished = nullptr) {
  WhenShown<TfrmVODProcess>(
      [finished](TfrmVODProcess& window) {
        if (finished) finished(window);
        QTest::mouseClick(window.btnCancel, Qt::LeftButton);
      },
      [](TfrmVODProcess& window) { return window.btnCancel->text() == "&OK"; });
}

struct ImportDataTest : testing::Test {
  TempDir Dir;
  MessageLog Messages;
  String Table = Dir.File("people.vtd");
  void SetUp() override {
    MakeVtd(Table, {{u"ID", ftInteger}, {u"Name", ftString, 30}, {u"Amount", ftFloat}}, {{u"7", u"Old", u"5"}});
  }
};

void Grab(TfrmVODWizard& wizard, const std::string& name) { GrabWindow(wizard, name); }

void ChooseFormat(TfrmVODWizard& wizard, TTableTypeImport type) {
  const auto& items = wizard.State().FormatItems;
  const auto found = std::find(items.begin(), items.end(), type);
  ASSERT_NE(found, items.end());
  QRadioButton* button = wizard.FormatButtons[static_cast<size_t>(found - items.begin())];
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
  ASSERT_EQ(wizard.State().TableType(), type);
}

void Type(QLineEdit* edit, const String& text) {
  edit->selectAll();
  QTest::keyClicks(edit, ToQString(text));
}

void Next(TfrmVODWizard& wizard, Integer expected) {
  QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
  ASSERT_EQ(wizard.Steps().CurStep(), expected);
}

// Goes through the pages of a source whose first line holds the field names:
// format, file, (text settings), rows, file preview with the columns mapped
// in order, mappings, data preview and mode; then Execute.
void RunWizard(TfrmVODWizard& wizard, TTableTypeImport type, const String& file, const String& secondName,
               const std::string& shots, std::function<void(TfrmVODProcess&)> finished = nullptr) {
  const bool text = type == teText;
  EXPECT_EQ(wizard.Steps().CurStep(), STEP_FILETYPE);
  // Every format's caption shows whole, also the longest.
  for (QRadioButton* button : wizard.FormatButtons) {
    if (button != nullptr && button->isVisible()) {
      EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    }
  }
  ChooseFormat(wizard, type);
  if (!shots.empty()) Grab(wizard, shots + "_1_format");
  Next(wizard, STEP_FILENAME);
  Type(wizard.edFileName, file);
  if (!shots.empty()) Grab(wizard, shots + "_2_file");
  if (text) {
    Next(wizard, STEP_FILESETTINGS);
    QTest::mouseClick(wizard.rbDelimiter[diComma], Qt::LeftButton, {}, QPoint(6, 6));
    if (!shots.empty()) Grab(wizard, shots + "_3_text");
  }
  Next(wizard, STEP_DATAFORMATS);
  Type(wizard.edFirstRow, u"2");
  // The sources write numbers with a decimal point, whatever this system's
  // regional settings say.
  Type(wizard.edDecimal, u".");
  Type(wizard.edThousand, u" ");
  EXPECT_TRUE(wizard.edFieldNameRow->isVisible());
  if (!shots.empty()) Grab(wizard, shots + "_4_rows");
  Next(wizard, STEP_FILEPREVIEW);
  ASSERT_GE(wizard.sgPreview->rowCount(), 3);
  ASSERT_GE(wizard.sgPreview->columnCount(), 3);
  QTest::mouseClick(wizard.btnAutoMap, Qt::LeftButton);
  // Mapped columns are headed with their destination.
  EXPECT_TRUE(wizard.sgPreview->horizontalHeaderItem(1)->text().startsWith("Name"));
  if (!shots.empty()) Grab(wizard, shots + "_6_preview");
  Next(wizard, STEP_MAPPINGS);
  ASSERT_EQ(wizard.sgMappings->rowCount(), 3);
  EXPECT_EQ(wizard.sgMappings->item(0, 0)->text().trimmed(), "ID");
  EXPECT_FALSE(wizard.sgMappings->item(2, 1)->text().trimmed().isEmpty());
  if (!shots.empty()) Grab(wizard, shots + "_7_mappings");
  Next(wizard, STEP_DATAPREVIEW);
  ASSERT_EQ(wizard.sgDataPreview->columnCount(), 3);
  ASSERT_GE(wizard.sgDataPreview->rowCount(), 3);
  EXPECT_EQ(wizard.sgDataPreview->item(1, 1)->text().trimmed(), ToQString(secondName));
  if (!shots.empty()) Grab(wizard, shots + "_8_data");
  Next(wizard, STEP_SUMMARY);
  EXPECT_EQ(wizard.btnCancel->text(), "Execute");
  EXPECT_FALSE(wizard.btnNext->isEnabled());
  EXPECT_TRUE(wizard.rbMode[imAppend]->isChecked());
  // Without key fields only Append and Copy are offered.
  EXPECT_FALSE(wizard.rbMode[imUpdate]->isEnabled());
  if (!shots.empty()) Grab(wizard, shots + "_9_mode");
  CloseProgressWhenDone(finished);
  QTest::mouseClick(wizard.btnCancel, Qt::LeftButton);
}

using Row = std::tuple<Integer, String, double>;

std::vector<Row> Rows(TVirtualTable& table) {
  std::vector<Row> rows;
  for (table.First(); !table.Eof(); table.Next())
    rows.emplace_back(table.FieldByName(u"ID")->AsInteger(), table.FieldByName(u"Name")->AsString(),
                      table.FieldByName(u"Amount")->AsFloat());
  return rows;
}

}  // namespace

TEST_F(ImportDataTest, RowsOfACsvAnXlsxAndAWebPageLandInTheOpenTable) {
  struct Case {
    TTableTypeImport Type;
    const char* File;
  };
  for (const Case& c : {Case{teText, "people.csv"}, Case{teXLS, "people.xlsx"}, Case{teHTML, "people.html"}}) {
    SCOPED_TRACE(c.File);
    TMainForm form(QStringList{ToQString(Table)});
    form.show();
    WhenShown<TfrmVODWizard>([&](TfrmVODWizard& wizard) {
      const std::string file = c.File;
      RunWizard(wizard, c.Type, Fixture(c.File), u"Bob Smith", "import_" + file.substr(file.rfind('.') + 1));
    });
    form.mnuImport->trigger();
    const std::vector<Row> expected = {
        {7, u"Old", 5}, {1, u"Ann", 12.5}, {2, u"Bob Smith", -3.25}, {3, u"Cé, \"quoted\"", 1000}};
    EXPECT_EQ(Rows(*form.vtd1()), expected);
    for (const TMessageRequest& shown : Messages.Shown) ADD_FAILURE() << StringToUtf8(shown.Text);
    Messages.Shown.clear();
  }
}

TEST_F(ImportDataTest, CancelInTheProgressWindowStopsTheRun) {
  const String big = Dir.File("big.csv");
  {
    std::ofstream out(std::filesystem::path(big), std::ios::binary);
    out << "ID,Name,Amount\r\n";
    // Long enough to outlast a few of the window's input turns.
    for (int i = 1; i <= 200000; ++i) out << i << ",Row " << i << "," << i << ".5\r\n";
  }
  TMainForm form(QStringList{ToQString(Table)});
  form.show();
  WhenShown<TfrmVODWizard>([&](TfrmVODWizard& wizard) {
    WhenShown<TfrmVODProcess>(
        [](TfrmVODProcess& window) { QTest::mouseClick(window.btnCancel, Qt::LeftButton); },
        [](TfrmVODProcess& window) { return window.btnCancel->text() == "&Cancel"; });
    RunWizard(wizard, teText, big, u"Row 2", {});
  });
  form.mnuImport->trigger();
  // The run stopped before its end, the table's own row kept. The press may
  // be served before the first block of lines has come back from the
  // threads that convert them: then no row of the file was added yet.
  const Integer rows = form.vtd1()->RecordCount();
  EXPECT_GE(rows, 1);
  EXPECT_LT(rows, 200001);
  form.vtd1()->First();
  EXPECT_EQ(form.vtd1()->FieldByName(u"Name")->AsString(), u"Old");
  EXPECT_TRUE(Messages.Shown.empty());
}

// A value its field cannot take shows in the data preview as the run will
// refuse it, and the run's end names its row, column, field and value.
TEST_F(ImportDataTest, AValueTheFieldRefusesIsMarkedInThePreviewAndNamedAtTheEnd) {
  const String csv = Dir.File("refused.csv");
  {
    std::ofstream out(std::filesystem::path(csv), std::ios::binary);
    out << "ID,Name,Amount\r\n1,Ann,12.5\r\n2,Bob Smith,oops\r\n3,Cene,7\r\n";
  }
  TMainForm form(QStringList{ToQString(Table)});
  form.show();
  std::string report, previewed;
  WhenShown<TfrmVODWizard>([&](TfrmVODWizard& wizard) {
    RunWizard(wizard, teText, csv, u"Bob Smith", "import_refused", [&](TfrmVODProcess& window) {
      const QTableWidgetItem* amount = wizard.sgDataPreview->item(1, 2);
      if (amount != nullptr) previewed = amount->text().trimmed().toStdString();
      report = window.lblStatus->text().toStdString();
      GrabWindow(window, "import_refused_report");
    });
  });
  form.mnuImport->trigger();
  EXPECT_NE(report.find("Errors: 1"), std::string::npos) << report;
  EXPECT_NE(report.find("Row 2, column Field3, field Amount, value \"oops\": not a number."), std::string::npos)
      << report;
  EXPECT_EQ(previewed, "oops - refused: not a number.");
  EXPECT_EQ(form.vtd1()->RecordCount(), 3);
  Messages.Shown.clear();
}

// A Paradox table (pxlib's, 100 records) whose first block ends its chain of
// blocks: the records of the chain land in the table, and the progress
// window's closing text opens with the damage, both figures in it.
TEST_F(ImportDataTest, ADamagedParadoxTableIsToldAtTheEndOfTheRun) {
  const std::filesystem::path table = std::filesystem::path(Dir.File("blocks.db"));
  std::filesystem::copy_file(std::filesystem::path("..") / "import" / "fixtures" / "paradox" / "blocks.db", table);
  {
    // Block 1, after the 2 KB header, names no next block.
    std::fstream bytes(table, std::ios::binary | std::ios::in | std::ios::out);
    bytes.seekp(2048);
    bytes.write("\0\0", 2);
  }
  TMainForm form(QStringList{ToQString(Table)});
  form.show();
  std::string report;
  WhenShown<TfrmVODWizard>([&](TfrmVODWizard& wizard) {
    ChooseFormat(wizard, teParadox);
    Next(wizard, STEP_FILENAME);
    Type(wizard.edFileName, table.u16string());
    Next(wizard, STEP_FILEPREVIEW);
    QTest::mouseClick(wizard.btnAutoMap, Qt::LeftButton);
    Next(wizard, STEP_MAPPINGS);
    Next(wizard, STEP_DATAPREVIEW);
    Next(wizard, STEP_SUMMARY);
    CloseProgressWhenDone([&](TfrmVODProcess& window) {
      report = window.lblStatus->text().toStdString();
      // The window grew for the longer text; a window manager applies that
      // in its own time.
      EXPECT_TRUE(QTest::qWaitFor([&] { return window.height() == window.minimumHeight(); }, 2000));
      GrabWindow(window, "import_damaged_paradox_report");
    });
    QTest::mouseClick(wizard.btnCancel, Qt::LeftButton);
  });
  form.mnuImport->trigger();
  EXPECT_EQ(report.rfind("The table " + table.string() + " is damaged: its header counts 100 records, where its chain "
                         "of blocks holds 80. Only the records of its chain were imported.", 0), 0u)
      << report;
  EXPECT_EQ(report.find("completed successfully"), std::string::npos) << report;
  // The table's own row and the 80 records of the chain.
  EXPECT_EQ(form.vtd1()->RecordCount(), 81);
  Messages.Shown.clear();
}

TEST_F(ImportDataTest, WithoutAnOpenTableTheWizardSaysSoBeforeAnyPage) {
  TMainForm form;
  form.show();
  EXPECT_FALSE(ShowsWindow<TfrmVODWizard>([&] { form.mnuImport->trigger(); }));
  ASSERT_EQ(Messages.Shown.size(), 1u);
  EXPECT_EQ(Messages.Shown[0].Text, strImportNeedsTable);
  EXPECT_FALSE(form.vtd1()->Active());
}

}  // namespace import_data_test
