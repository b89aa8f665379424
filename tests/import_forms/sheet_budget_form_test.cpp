// What a user sees of a sheet too large for the import: the progress
// window says the sheet was refused before its first row, naming the far
// cell, and the table keeps its rows; a cut workbook met on the way to the
// wizard's preview is refused naming the file.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "import/ImportMessages.h"
#include "import/forms/ImportForms.h"
#include "import/forms/VODStat.h"
#include "import/forms/VODWizard.h"
#include "import/readers/ImportFromXLS.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/Strings.h"
#include "table/VirtualTable.h"
#include "tests/import_forms/dialog_fixture.h"
#include "tests/support/capped_child.h"

using namespace SMI;

namespace sheet_budget_form_test {

const std::filesystem::path kSparse = "../import/fixtures/excel/sparse";

// The status line of the progress window once it waits for OK, after a
// picture of it; then OK.
void ReadWhenWaiting(std::string& status, std::string& title, const char* picture) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, &status, &title, picture] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* window = qobject_cast<TfrmVODProcess*>(widget);
      if (window == nullptr || !window->isVisible() || window->btnCancel->text() != ToQString(strBtnOk)) continue;
      timer->stop();
      timer->deleteLater();
      status = window->lblStatus->text().toStdString();
      title = window->windowTitle().toStdString();
      EXPECT_TRUE(SavePicture(*window, picture));
      EXPECT_GE(window->lblStatus->height(), window->lblStatus->heightForWidth(window->lblStatus->width()));
      window->btnCancel->click();
      return;
    }
  });
  timer->start();
}

TEST(SheetBudgetForm, ACopyRefusedBeforeTheFirstRowKeepsTheTableAndSaysWhy) {
  UseDialogFont();
  InstallImportForms();
  TVirtualTable table;
  TRADerevuFromXLS source;
  source.SetSourceFileName(Utf8ToString((kSparse / "far_after.gn.xlsx").string()));
  source.SetRowFieldNames(1);
  source.SetRowFirst(2);
  source.SetMode(imCopy);
  source.SetAnimatedStatus(true);
  for (int c = 1; c <= 16384; ++c) {
    table.AddField(u"F" + IntToStr(c), ftString, 255);
    source.Mappings().Add(u"F" + IntToStr(c) + u"=" + GetSpreadSheetColByID(c));
  }
  table.Open();
  for (int i = 0; i < 3; ++i) {
    table.Append();
    table.Fields()[0]->SetAsString(u"kept " + IntToStr(i));
    table.Post();
  }
  source.SetDataSet(&table);
  std::string status, title;
  ReadWhenWaiting(status, title, "sheet_budget_refused.png");
  // The process may take 512 MB more, as on a small machine: the budget
  // is what that leaves.
  rlimit was{};
  ::getrlimit(RLIMIT_AS, &was);
  rlimit cap = was;
  cap.rlim_cur = std::min<rlim_t>(was.rlim_max, AddressSpaceInUse() + (rlim_t{512} << 20) + kSanitizerQuarantine);
  ::setrlimit(RLIMIT_AS, &cap);
  const bool done = source.Execute();
  ::setrlimit(RLIMIT_AS, &was);
  EXPECT_FALSE(done);
  EXPECT_EQ(table.RecordCount(), 3);
  EXPECT_NE(status.find("Cell XFD2002 of sheet \"Data\" lies far from the sheet's other cells: the import would add "
                        "2001 rows of 16384 fields"),
            std::string::npos)
      << status;
  EXPECT_NE(status.find("The sheet is not imported; the table is as it was."), std::string::npos) << status;
  EXPECT_EQ(title, "Import failed");
}

TEST(SheetBudgetForm, ACutWorkbookIsRefusedOnTheWayToThePreviewNamingTheFile) {
  UseDialogFont();
  std::ifstream whole(kSparse / "pivot.xlsx", std::ios::binary);
  std::string bytes(3000, '\0');
  whole.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const std::filesystem::path cut = std::filesystem::temp_directory_path() / "cut_download.xlsx";
  std::ofstream(cut, std::ios::binary) << bytes;
  MessageRecorder messages;
  TSMIWizardDlg wizard;
  wizard.SetTableType(teXLS);
  wizard.SetSourceFileName(Utf8ToString(cut.string()));
  TfrmVODWizard form(&wizard);
  form.Prepare();
  form.SetRestrictionToControls();
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QTest::keyClick(form.btnNext, Qt::Key_6, Qt::AltModifier);
  QApplication::processEvents();
  std::string told;
  for (const TMessageRequest& shown : messages.Shown) told += ToQString(shown.Text).toStdString() + "\n";
  for (const QLabel* label : form.findChildren<QLabel*>())
    if (label->isVisible()) told += label->text().toStdString() + "\n";
  EXPECT_NE(told.find("Invalid file version or file format. (cut_download.xlsx: its ZIP directory is missing or cut, "
                      "so it is no whole package)"),
            std::string::npos)
      << told;
  EXPECT_TRUE(SavePicture(form, "sheet_budget_cut_preview.png"));
  std::filesystem::remove(cut);
}

}  // namespace sheet_budget_form_test
