// The dispatcher's setup dialog, driven by its controls: what it shows for
// the given settings, which controls each target enables, what OK answers
// (the table name of a database target, the overwrite question) and, on the
// monitor's own road, that the confirmed choice is what gets written.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "export/WizardDlg.h"
#include "export/forms/ExportDlg.h"
#include "export/forms/ExportForms.h"
#include "platform/gui/Dialogs.h"
#include "tests/export/export_fixture.h"
#include "tests/support/build_path.h"
#include "tests/support/temp_folder.h"

using namespace SME;

namespace export_setup_dialog_test {

TExportSetupParams Params(TTableTypeExport type, const String& fileName) {
  TExportSetupParams params;
  params.Formats = ExportDS::AllFormats;
  params.TableType = type;
  params.FileName = fileName;
  params.TableName = u"people";
  params.Separator = u"\t";
  return params;
}

// On the indicator: a radio button or check box wider than its text does
// not take a click in its empty part.
void Click(QAbstractButton* button) {
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Answers every message box with `answer` and keeps what it was asked.
struct TAnswerBoxes {
  explicit TAnswerBoxes(bool answer) {
    SetMessageBoxHandler([this, answer](const TMessageRequest& request) -> std::optional<bool> {
      Asked.push_back(request.Text);
      return answer;
    });
  }
  ~TAnswerBoxes() { SetMessageBoxHandler(nullptr); }
  std::vector<String> Asked;
};

TEST(ExportSetupDialog, OpensOnTheGivenSettingsAndIsGrabbedForALook) {
  TRODirezaMonitor monitor;
  TExportSetupParams params = Params(teText, u"/tmp/orders.txt");
  params.Separator = u";";
  params.AddTitle = true;
  params.Origin = 1;
  params.CharacterSet = csASCII_MSDOS;
  TfrmExportDlg dialog(monitor, params);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Data Export Setup");
  EXPECT_GE(dialog.width(), 419);
  EXPECT_GE(dialog.height(), 305);
  // One item per offered target; JSON is not among the default formats.
  EXPECT_EQ(dialog.TableTypes->buttons().size(), TableTypeCount - 1);
  EXPECT_EQ(dialog.TableTypes->checkedId(), teText);
  EXPECT_EQ(dialog.TableTypes->button(teXML)->text(), "XML file (*.xml)");
  EXPECT_EQ(dialog.Separators->checkedId(), 1);
  EXPECT_TRUE(dialog.cbAddTitle->isChecked());
  EXPECT_TRUE(dialog.cbSelectedRecord->isChecked());
  EXPECT_FALSE(dialog.cbBlankIfZero->isChecked());
  EXPECT_EQ(dialog.cbCharacterSet->currentText(), "ASCII (MS_DOS)");
  // The name keeps the case it was typed in, its extension too when it
  // names the target: file names here are case sensitive.
  EXPECT_EQ(dialog.edFileName->text(), "/tmp/orders.txt");
  EXPECT_TRUE(dialog.btnOk->isEnabled());
  EXPECT_TRUE(dialog.btnOk->isDefault());
  // A target driven through an application that is not installed cannot
  // be chosen.
  EXPECT_EQ(dialog.TableTypes->button(teWord)->isEnabled(), ExportTargetInstalled(teWord));

  const QString artefacts = QString::fromStdString(BesideTestExecutable(EXPORT_FORMS_ARTEFACTS));
  QDir().mkpath(artefacts);
  EXPECT_TRUE(dialog.grab().save(artefacts + "/export_setup.png"));
}

TEST(ExportSetupDialog, EachTargetEnablesItsControlsAndNamesTheFile) {
  struct Case {
    TTableTypeExport type;
    bool file, separators, fixed, titleAndCharacterSet;
    const char* fileName;
  };
  const Case cases[] = {
      {teText, true, true, true, true, "/tmp/a.TXT"},
      {teClipboard, false, true, false, true, "/tmp/a.TXT"},
      {teDBase, true, false, false, false, "/tmp/a.dbf"},
      {teParadox, true, false, false, false, "/tmp/a.db"},
      {teHTML, true, false, false, true, "/tmp/a.HTM"},
      {teExcel2007, true, false, false, true, "/tmp/a.XLSX"},
  };
  TRODirezaMonitor monitor;
  TfrmExportDlg dialog(monitor, Params(teXML, u"/tmp/a.txt"));
  dialog.show();
  EXPECT_EQ(dialog.edFileName->text(), "/tmp/a.XML");
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    Click(dialog.TableTypes->button(c.type));
    EXPECT_EQ(dialog.edFileName->isEnabled(), c.file);
    EXPECT_EQ(dialog.btnOpenDlg->isEnabled(), c.file);
    EXPECT_EQ(dialog.rgSeparator->isEnabled(), c.separators);
    EXPECT_EQ(dialog.cbFixed->isEnabled(), c.fixed);
    EXPECT_EQ(dialog.cbAddTitle->isEnabled(), c.titleAndCharacterSet);
    EXPECT_EQ(dialog.cbCharacterSet->isEnabled(), c.titleAndCharacterSet);
    EXPECT_EQ(dialog.edFileName->text(), c.fileName);
    EXPECT_EQ(dialog.Result().TableType, c.type);
  }
}

TEST(ExportSetupDialog, TheDelimiterAndOkFollowTheControls) {
  TRODirezaMonitor monitor;
  TExportSetupParams params = Params(teText, u"/tmp/a.txt");
  params.CharacterSet = csUTF8;
  TfrmExportDlg dialog(monitor, params);
  dialog.show();
  EXPECT_FALSE(dialog.edSymbol->isEnabled());
  Click(dialog.Separators->button(4));
  EXPECT_TRUE(dialog.edSymbol->isEnabled());
  // An empty symbol is the character 0, as the delimiter has always been.
  EXPECT_EQ(dialog.Result().Separator, String(1, u'\0'));
  QTest::keyClicks(dialog.edSymbol, "|");
  EXPECT_EQ(dialog.Result().Separator, u"|");
  Click(dialog.Separators->button(2));
  EXPECT_FALSE(dialog.edSymbol->isEnabled());
  EXPECT_EQ(dialog.Result().Separator, u",");
  // Every character set is offered, so UTF-8 stays UTF-8.
  EXPECT_EQ(dialog.cbCharacterSet->currentText(), "UTF-8");
  EXPECT_EQ(dialog.Result().CharacterSet, csUTF8);
  dialog.cbCharacterSet->setCurrentIndex(0);
  EXPECT_EQ(dialog.Result().CharacterSet, csANSI_WINDOWS);

  dialog.edFileName->selectAll();
  QTest::keyClick(dialog.edFileName, Qt::Key_Delete);
  EXPECT_FALSE(dialog.btnOk->isEnabled());
  // The clipboard needs no file.
  Click(dialog.TableTypes->button(teClipboard));
  EXPECT_TRUE(dialog.btnOk->isEnabled());
  Click(dialog.TableTypes->button(teText));
  QTest::keyClicks(dialog.edFileName, "/tmp/b.txt");
  EXPECT_TRUE(dialog.btnOk->isEnabled());
  Click(dialog.cbBlankIfZero);
  Click(dialog.cbSelectedRecord);
  const TExportSetupParams result = dialog.Result();
  EXPECT_EQ(result.FileName, u"/tmp/b.txt");
  EXPECT_TRUE(result.BlankIfZero);
  EXPECT_EQ(result.Origin, 1);
}

TEST(ExportSetupDialog, OkAsksBeforeReplacingAFileAndAsksADatabaseTargetForItsTable) {
  TempFolder folder;
  const std::filesystem::path existing = folder.Path() / "old.TXT";
  std::ofstream(existing) << "old";
  TRODirezaMonitor monitor;
  const String fileName = Utf8ToString(existing.string());
  {
    TfrmExportDlg dialog(monitor, Params(teText, fileName));
    dialog.show();
    TAnswerBoxes no(false);
    Click(dialog.btnOk);
    ASSERT_EQ(no.Asked.size(), 1u);
    EXPECT_EQ(no.Asked[0], u"File " + fileName + u" already exists. Do you want to replace it?");
    EXPECT_TRUE(dialog.isVisible());
    TAnswerBoxes yes(true);
    Click(dialog.btnOk);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  {
    // A new file closes the dialog at once.
    TfrmExportDlg dialog(monitor, Params(teText, Utf8ToString((folder.Path() / "new.txt").string())));
    dialog.show();
    TAnswerBoxes boxes(false);
    Click(dialog.btnOk);
    EXPECT_TRUE(boxes.Asked.empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm);
    TfrmExportDlg dialog(monitor, Params(teAccess, fileName));
    dialog.show();
    QString prompt, proposed;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      prompt = box->labelText();
      proposed = box->textValue();
      box->setTextValue(QStringLiteral("customers"));
      confirm ? box->accept() : box->reject();
    });
    Click(dialog.btnOk);
    EXPECT_EQ(prompt, "Table name:");
    EXPECT_EQ(proposed, "people");
    EXPECT_EQ(dialog.isVisible(), !confirm);
    EXPECT_EQ(dialog.Result().TableName, confirm ? u"customers" : u"people");
  }
}

// The monitor shows the installed dialog, and what the user chose there is
// what gets written; a cancel writes nothing.
TEST(ExportSetupDialog, TheMonitorWritesWhatTheUserChose) {
  InstallExportForms();
  TempFolder folder;
  TTestDataSet ds;
  FillExportDataSet(ds, {{1, u"Ana", 2.5, 40000}, {2, u"Bo", 0, 40001}});
  TRODirezaMonitor monitor;
  monitor.SetDataSet(&ds);
  monitor.ColumnSource = csDataSet;
  monitor.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
  monitor.AnimatedStatus = false;
  monitor.FileName = Utf8ToString((folder.Path() / "people.txt").string());

  const auto drive = [](const std::function<void(TfrmExportDlg&)>& action) {
    QTimer::singleShot(0, [action] {
      auto* dialog = qobject_cast<TfrmExportDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      action(*dialog);
    });
  };
  drive([](TfrmExportDlg& dialog) {
    Click(dialog.TableTypes->button(teHTML));
    Click(dialog.btnCancel);
  });
  monitor.Execute(true);
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
  EXPECT_EQ(monitor.TableType(), teText);

  drive([](TfrmExportDlg& dialog) {
    Click(dialog.TableTypes->button(teText));
    Click(dialog.Separators->button(1));
    Click(dialog.cbAddTitle);
    dialog.cbCharacterSet->setCurrentIndex(0);
    Click(dialog.btnOk);
  });
  monitor.Execute(true);
  // The name's own extension names the text target and is kept.
  std::ifstream in(folder.Path() / "people.txt");
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_EQ(first, "ID;NAME;PRICE;BORN\r");
  EXPECT_EQ(second.substr(0, 7), "1;Ana;2");
  EXPECT_EQ(monitor.Separator, u";");
  EXPECT_TRUE(monitor.AddTitle);
  SetExportSetupDialog(nullptr);
}

// A name typed in lower case keeps its extension through the dialog, so the
// second run writes the same file and asks before replacing it.
TEST(ExportSetupDialog, ASecondRunAsksBeforeReplacingTheFileOfTheFirst) {
  InstallExportForms();
  TempFolder folder;
  TTestDataSet ds;
  FillExportDataSet(ds, {{1, u"Ana", 2.5, 40000}});
  TRODirezaMonitor monitor;
  monitor.SetDataSet(&ds);
  monitor.ColumnSource = csDataSet;
  monitor.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
  monitor.AnimatedStatus = false;
  monitor.FileName = Utf8ToString((folder.Path() / "people.txt").string());
  const QString typed = QString::fromStdString((folder.Path() / "typed.xlsx").string());
  TAnswerBoxes yes(true);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    QTimer::singleShot(0, [run, typed] {
      auto* dialog = qobject_cast<TfrmExportDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      if (run == 0) {
        Click(dialog->TableTypes->button(teExcel2007));
        dialog->edFileName->setText(typed);
      }
      // The second run opens on the first run's choice.
      EXPECT_EQ(dialog->edFileName->text(), typed);
      Click(dialog->btnOk);
    });
    monitor.Execute(true);
    EXPECT_EQ(yes.Asked.size(), static_cast<size_t>(run));
  }
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) files.push_back(entry.path().filename());
  EXPECT_EQ(files, std::vector<std::string>{"typed.xlsx"});
  SetExportSetupDialog(nullptr);
}

}  // namespace export_setup_dialog_test
