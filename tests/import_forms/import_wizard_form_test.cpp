// The import wizard's form: the column-break editor under the mouse, and the
// buttons that open the dialogs other parts provide.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QImage>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QRadioButton>
#include <map>

#include "import/forms/VODWizard.h"
#include "import/forms/WizardBreakBox.h"
#include "import/forms/WizardDialogHooks.h"
#include "import/forms/WizardSideBand.h"
#include "import/readers/ImportFromADO.h"
#include "import/readers/ImportFromText.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/Strings.h"
#include "table/VirtualTable.h"
#include "platform/win/RecordingAutomation.h"
#include "tests/import_forms/dialog_fixture.h"
#include "tests/odbc/sqlite_fixture.h"

using namespace SMI;

namespace {

struct HookReset {
  ~HookReset() { ImportWizardDialogs() = TImportWizardDialogs(); }
};

// Every cell text of a grid, trimmed.
QStringList GridTexts(const QTableWidget& grid) {
  QStringList cells;
  for (int r = 0; r < grid.rowCount(); ++r)
    for (int k = 0; k < grid.columnCount(); ++k)
      if (const QTableWidgetItem* item = grid.item(r, k)) cells << item->text().trimmed();
  return cells;
}

// Shows the form as the user finds it: active, so that the step keys reach
// it, on the first step. False when the window never became active.
bool ShowActiveAtFirstStep(TfrmVODWizard& form) {
  form.Prepare();
  form.SetRestrictionToControls();
  form.show();
  form.activateWindow();
  if (!QTest::qWaitForWindowActive(&form)) return false;
  form.Steps().SetCurStep(STEP_FILETYPE);
  return true;
}

// Goes to step `digit` by Alt and its digit, as the user does; every
// message the way there showed is a failure.
void StepTo(TfrmVODWizard& form, Qt::Key digit, const MessageRecorder& messages) {
  QTest::keyClick(form.btnNext, digit, Qt::AltModifier);
  QApplication::processEvents();
  for (const TMessageRequest& shown : messages.Shown) ADD_FAILURE() << ToQString(shown.Text).toStdString();
}

// A wizard over a text of ";"-separated values whose first line names the
// columns, into the table.
void ReadSemicolonText(TSMIWizardDlg& wizard, const std::filesystem::path& csv, TDataSet& table) {
  wizard.SetTableType(teText);
  wizard.SetSourceFileName(Utf8ToString(csv.string()));
  wizard.SetDataSet(&table);
  wizard.SetFieldDelimiter(fdSemicolon);
  wizard.SetRowFirst(2);
}

}  // namespace

// "use custom folder" lists the profile's folders, each under its parent
// by entry identifier, from an automation server that plays a profile.
TEST(ImportWizardForm, CustomOutlookFolderListsTheProfilesFolders) {
  UseDialogFont();
  struct TFolder {
    const char16_t* Name;
    const char16_t* EntryID;
    Integer ItemType;
    Integer SubFolders;
  };
  const String root = u"Outlook.GetNameSpace(\"MAPI\").Folders";
  // Folder collections by their path: a mailbox, its inbox and contacts,
  // and a folder inside the inbox.
  const std::map<String, std::vector<TFolder>> profile = {
      {root, {{u"Mailbox", u"00A1", 0, 2}}},
      {root + u".Item(1).Folders", {{u"Inbox", u"00B2", 0, 1}, {u"Contacts", u"00C3", 2, 0}}},
      {root + u".Item(1).Folders.Item(1).Folders", {{u"Orders", u"00D4", 0, 0}}},
      {root + u".Item(1).Folders.Item(2).Folders", {}},
      {root + u".Item(1).Folders.Item(1).Folders.Item(1).Folders", {}},
  };
  auto server = std::make_shared<TRecordingServer>(u"Outlook");
  TAutomationRegistration use{u"Outlook.Application", server};
  server->OnCall = [&](const TAutomationCall& call, Variant& result) {
    if (call.Name == u"Count") {
      const auto it = profile.find(call.Object);
      if (it == profile.end()) return false;
      result = static_cast<Integer>(it->second.size());
      return true;
    }
    // A folder: its collection's path and its number.
    const size_t item = call.Object.rfind(u".Item(");
    if (item == String::npos) return false;
    const auto it = profile.find(call.Object.substr(0, item));
    if (it == profile.end()) return false;
    const size_t n = std::stoul(StringToUtf8(call.Object.substr(item + 6))) - 1;
    const TFolder& folder = it->second.at(n);
    if (call.Name == u"Name") return (result = String(folder.Name)), true;
    if (call.Name == u"EntryID") return (result = String(folder.EntryID)), true;
    if (call.Name == u"DefaultItemType") return (result = folder.ItemType), true;
    return false;
  };
  TSMIWizardDlg wizard;
  wizard.SetTableType(teOutlook);
  TfrmVODWizard form(&wizard);
  form.Prepare();
  form.show();
  form.pnlPages->setCurrentWidget(form.tvOutlookFolders->parentWidget());
  QApplication::processEvents();
  EXPECT_FALSE(form.tvOutlookFolders->isEnabled());
  form.rbOutlookCustomFolder->click();
  QApplication::processEvents();
  EXPECT_TRUE(form.tvOutlookFolders->isEnabled());
  ASSERT_EQ(form.tvOutlookFolders->topLevelItemCount(), 1);
  const QTreeWidgetItem* mailbox = form.tvOutlookFolders->topLevelItem(0);
  EXPECT_EQ(mailbox->text(0), "Mailbox");
  ASSERT_EQ(mailbox->childCount(), 2);
  EXPECT_EQ(mailbox->child(0)->text(0), "Inbox");
  EXPECT_EQ(mailbox->child(1)->text(0), "Contacts");
  ASSERT_EQ(mailbox->child(0)->childCount(), 1);
  EXPECT_EQ(mailbox->child(0)->child(0)->text(0), "Orders");
  EXPECT_TRUE(SavePicture(form, "outlook_folders.png"));
  // Choosing a folder makes it the one the import reads.
  form.tvOutlookFolders->setCurrentItem(mailbox->child(0)->child(0));
  EXPECT_EQ(form.State().OutlookFolder, u"Orders");
}

TEST(ImportWizardForm, BreakEditorClickCreatesDoubleClickDeletesDragMoves) {
  TSMIWizardDlg wizard;
  wizard.SetFixed(true);
  TfrmVODWizard form(&wizard);
  form.Prepare();
  form.show();
  form.pnlPages->setCurrentWidget(form.pbBreaks->parentWidget());
  QApplication::processEvents();
  TWizardBreakBox* box = form.pbBreaks;
  const std::vector<Integer>& breaks = form.State().Breaks;
  auto at = [&](int column) { return QPoint(box->ColumnX(column) + 2, box->height() - 10); };

  QTest::mouseClick(box, Qt::LeftButton, {}, at(0));
  EXPECT_TRUE(breaks.empty()) << "column 0 is no break";
  QTest::mouseClick(box, Qt::LeftButton, {}, at(10));
  QTest::mouseClick(box, Qt::LeftButton, {}, at(4));
  EXPECT_EQ(breaks, (std::vector<Integer>{10, 4}));
  QTest::mousePress(box, Qt::LeftButton, {}, at(10));
  QTest::mouseMove(box, at(14));
  QTest::mouseRelease(box, Qt::LeftButton, {}, at(14));
  EXPECT_EQ(breaks, (std::vector<Integer>{14, 4}));
  QTest::mouseDClick(box, Qt::LeftButton, {}, at(14));
  EXPECT_EQ(breaks, (std::vector<Integer>{4}));
  // Scrolled by 20 columns, a click lands 20 further on.
  form.sbBreaksHorz->setValue(20);
  QTest::mouseClick(box, Qt::LeftButton, {}, at(3));
  EXPECT_EQ(breaks, (std::vector<Integer>{4, 23}));
}

TEST(ImportWizardForm, ExpressionButtonsFollowTheHookAndTheUserAccess) {
  HookReset reset;
  struct Case {
    bool Hook, Allowed, Shown;
  };
  for (const Case& c : {Case{false, true, false}, Case{true, false, false}, Case{true, true, true}}) {
    SCOPED_TRACE(testing::Message() << c.Hook << c.Allowed);
    TWideStrings seenFields;
    String seenExpression;
    ImportWizardDialogs().EditExpression = nullptr;
    if (c.Hook)
      ImportWizardDialogs().EditExpression = [&](QWidget*, TSMIWizardDlg&, const TWideStrings& fields,
                                                 String& expression) {
        seenFields = fields;
        seenExpression = expression;
        expression = u"[Amount] > 1";
        return true;
      };
    TSMIWizardDlg wizard;
    wizard.UserAccess().UseExpressionBuilder = c.Allowed;
    wizard.LoadCondition().SetLoadWhen(u"1 = 1");
    TfrmVODWizard form(&wizard);
    form.Prepare();
    form.SetRestrictionToControls();
    form.Preview().FieldList = {String(), u"Amount", u"Name"};
    form.show();
    form.pnlPages->setCurrentWidget(form.edLoadWhen->parentWidget());
    QApplication::processEvents();
    EXPECT_EQ(form.btnLoadWhen->isVisible(), c.Shown);
    EXPECT_EQ(form.btnSkipIf->isVisible(), c.Shown);
    EXPECT_TRUE(form.chkLoadWhen->isChecked());
    if (!c.Shown) continue;
    EXPECT_FALSE(form.btnSkipIf->isEnabled()) << "enabled only with its check box";
    QTest::mouseClick(form.btnLoadWhen, Qt::LeftButton);
    EXPECT_EQ(seenExpression, u"1 = 1");
    ASSERT_EQ(seenFields.Count(), 2);
    EXPECT_EQ(seenFields.Get(0), u"Amount");
    EXPECT_EQ(form.edLoadWhen->text(), "[Amount] > 1");
    TSMIWizardDlg copy;
    form.ControlsToProperties(copy);
    EXPECT_EQ(copy.LoadCondition().LoadWhen(), u"[Amount] > 1");
  }
}

TEST(ImportWizardForm, SpecificationsButtonRunsTheListAndRefillsTheForm) {
  HookReset reset;
  TSMIWizardDlg wizard;
  TfrmVODWizard form(&wizard);
  form.Prepare();
  form.SetRestrictionToControls();
  form.show();
  EXPECT_EQ(form.btnSpecifications->text(), "Specifications...");
  QTest::mouseClick(form.btnSpecifications, Qt::LeftButton);  // no list yet: nothing happens
  ImportWizardDialogs().ShowSpecifications = [](TSMIWizardDlg& w) { w.SetSourceFileName(u"/data/loaded.csv"); };
  QTest::mouseClick(form.btnSpecifications, Qt::LeftButton);
  EXPECT_EQ(form.edFileName->text(), "/data/loaded.csv");
  EXPECT_EQ(form.State().FileName, u"/data/loaded.csv");

  TSMIWizardDlg hidden;
  hidden.UserAccess().Specification = false;
  TfrmVODWizard other(&hidden);
  other.Prepare();
  other.SetRestrictionToControls();
  other.show();
  EXPECT_FALSE(other.btnSpecifications->isVisible());
}

TEST(ImportWizardForm, MappingGridEditsSourcesAndKeyMarks) {
  TSMIWizardDlg wizard;
  TfrmVODWizard form(&wizard);
  form.Prepare();
  form.show();
  form.State().Mappings.Add(u"ID=A");
  form.State().Mappings.Add(u"Name=");
  form.State().KeyText = u"id";
  form.Preview().FieldList = {String(), u"Order Date", u"A"};
  form.Steps().Hooks.BuildMappingGrid();
  form.pnlPages->setCurrentWidget(form.sgMappings->parentWidget());
  QApplication::processEvents();
  ASSERT_EQ(form.sgMappings->rowCount(), 2);
  auto* key = form.sgMappings->cellWidget(0, 2)->findChild<QCheckBox*>();
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(key->isChecked()) << "key text matches without case";
  // A picked column with a blank is stored in brackets; typed text as it is.
  const std::pair<int, const char*> edits[] = {{1, "Order Date"}, {0, "A + 1"}};
  for (const auto& [row, text] : edits) {
    form.sgMappings->setCurrentCell(row, 1);
    QApplication::processEvents();
    QComboBox* box = nullptr;
    for (QComboBox* open : form.sgMappings->viewport()->findChildren<QComboBox*>())
      if (open->isVisible()) box = open;
    ASSERT_NE(box, nullptr);
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), text);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  }
  EXPECT_EQ(form.State().Mappings.Get(0), u"ID=A + 1");
  EXPECT_EQ(form.State().Mappings.Get(1), u"Name=[Order Date]");
  QTest::mouseClick(key, Qt::LeftButton, {}, QPoint(4, 4));
  TSMIWizardDlg copy;
  form.ControlsToProperties(copy);
  EXPECT_EQ(copy.DatasetKeys(), u"");
  EXPECT_EQ(copy.Mappings().Get(1), u"Name=[Order Date]");
}

class ImportWizardFormAdo : public SqliteFixture {};

TEST_F(ImportWizardFormAdo, TheDataLinkDialogsConnectionListsItsTables) {
  Sqlite("CREATE TABLE goods (id INTEGER); CREATE VIEW cheap AS SELECT id FROM goods;");
  const String connection = ConnectionString();
  SetDataLinkDialog([&](void*, String& chosen) {
    chosen = connection;
    return true;
  });
  TSMIWizardDlg wizard;
  wizard.SetTableType(teADO);
  TfrmVODWizard form(&wizard);
  form.Prepare();
  form.show();
  form.btnFileName->click();
  SetDataLinkDialog(nullptr);
  EXPECT_EQ(form.State().FileName, connection);
  QStringList tables;
  for (int i = 0; i < form.cbTableNames->count(); ++i) tables << form.cbTableNames->itemText(i);
  EXPECT_EQ(tables, (QStringList{"goods", "cheap"}));  // the catalogue's order
}

TEST(ImportWizardForm, AltAndAStepsDigitWinOverTheTextBoxWithTheCursor) {
  MessageRecorder messages;
  TSMIWizardDlg wizard;
  TfrmVODWizard form(&wizard);
  ASSERT_TRUE(ShowActiveAtFirstStep(form));
  QTest::mouseClick(form.btnNext, Qt::LeftButton);
  ASSERT_EQ(form.Steps().CurStep(), STEP_FILENAME);
  form.edFileName->setFocus();
  form.edFileName->selectAll();
  QTest::keyClicks(form.edFileName, QStringLiteral("people.TXT"));
  // An Alt combination that no button takes types nothing either (as X
  // delivers the key press, with its text).
  QKeyEvent altQ(QEvent::KeyPress, Qt::Key_Q, Qt::AltModifier, QStringLiteral("q"));
  QApplication::sendEvent(form.edFileName, &altQ);
  QTest::keyClick(form.edFileName, Qt::Key_1, Qt::AltModifier);
  EXPECT_EQ(form.Steps().CurStep(), STEP_FILETYPE);
  EXPECT_EQ(form.edFileName->text(), "people.TXT");
  EXPECT_TRUE(messages.Shown.empty());
}

// A host's Picture takes the left-hand band's place and widens the form by
// what it is wider; its Icon becomes the window's. Without ShowPicture the
// column goes and the form narrows.
TEST(ImportWizardForm, PictureAndIconOfTheHost) {
  std::vector<Cardinal> pixels(120 * 300, 0x00204080);
  for (size_t i = 0; i < 120 * 40; ++i) pixels[i] = 0x00FF0000;  // a red top
  TSMIWizardDlg wizard;
  wizard.SetPicture(TPicture::FromPixels(120, 300, pixels));
  QImage iconImage(16, 16, QImage::Format_RGB32);
  iconImage.fill(QColor(0, 200, 0));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  iconImage.save(&buffer, "PNG");
  TSMIIcon icon;
  icon.Data.assign(png.begin(), png.end());
  wizard.SetIcon(icon);
  TfrmVODWizard form(&wizard);
  form.Prepare();
  form.show();
  QApplication::processEvents();
  EXPECT_EQ(form.pnlSideBand->width(), 120);
  EXPECT_EQ(form.width(), 640 - 34 + 120);
  const QImage band = form.pnlSideBand->grab().toImage();
  EXPECT_EQ(band.pixelColor(5, 5), QColor(255, 0, 0));
  EXPECT_EQ(band.pixelColor(5, 100), QColor(0x20, 0x40, 0x80));
  EXPECT_EQ(form.windowIcon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(0, 200, 0));
  EXPECT_TRUE(SavePicture(form, "wizard_picture.png"));

  wizard.ShowPicture = false;
  TfrmVODWizard narrow(&wizard);
  narrow.Prepare();
  narrow.show();
  EXPECT_FALSE(narrow.pnlSideBand->isVisible());
  EXPECT_EQ(narrow.width(), 640 - 34);
}

// A web page and an XML document walked to the file preview as a user walks
// (Alt+6 from the first step): the page shows the cells their readers read,
// entities decoded. The source must be found from the test's folder, or the
// file step's error box stops the walk.
// The data preview shows the values as the run will write them: a number
// with a decimal comma as the number it is for a float field, and one a
// whole-number field would round as refused.
TEST(ImportWizardForm, DataPreviewShowsConvertedValues) {
  UseDialogFont();
  const auto csv = std::filesystem::temp_directory_path() / "wizard_data_preview.csv";
  std::ofstream(csv, std::ios::binary) << "ID;AMOUNT\r\n1;1.234,5\r\n2;7,25\r\n2,5;3\r\n";
  TVirtualTable table;
  table.AddField(u"ID", ftInteger);
  table.AddField(u"AMOUNT", ftFloat);
  table.Open();
  MessageRecorder messages;
  TSMIWizardDlg wizard;
  ReadSemicolonText(wizard, csv, table);
  wizard.DataFormats().SetDecimalSeparator(u',');
  wizard.DataFormats().SetThousandSeparator(u'.');
  wizard.Mappings().Add(u"ID=Field1");
  wizard.Mappings().Add(u"AMOUNT=Field2");
  TfrmVODWizard form(&wizard);
  ASSERT_TRUE(ShowActiveAtFirstStep(form));
  StepTo(form, Qt::Key_8, messages);
  EXPECT_EQ(form.Steps().CurStep(), STEP_DATAPREVIEW);
  const QStringList cells = GridTexts(*form.sgDataPreview);
  EXPECT_TRUE(cells.contains(ToQString(VarToStr(Variant(1234.5))))) << cells.join('|').toStdString();
  EXPECT_TRUE(cells.contains(ToQString(VarToStr(Variant(7.25))))) << cells.join('|').toStdString();
  EXPECT_FALSE(cells.contains(QStringLiteral("1.234,5"))) << cells.join('|').toStdString();
  // A number the whole-number field would round is marked as the run will
  // refuse it.
  EXPECT_TRUE(cells.contains(QStringLiteral("2,5 - refused: not a whole number."))) << cells.join('|').toStdString();
  EXPECT_TRUE(SavePicture(form, "wizard_data_preview.png"));
  std::filesystem::remove(csv);
}

// Two fields whose captions read alike ("Total " beside "Total"): the file
// preview's column menu, worked by the keys, maps the column into the entry
// chosen, and a run of the specification the wizard saves fills that field.
// Another workbook chosen afterwards: a column letter follows its header,
// and a mapping no header takes over is dropped with a message naming it.
TEST(ImportWizardForm, TheColumnMenuMapsIntoTheFieldChosenAndAnotherWorkbookIsTold) {
  UseDialogFont();
  const auto csv = std::filesystem::temp_directory_path() / "wizard_same_captions.csv";
  std::ofstream(csv, std::ios::binary) << "a;b\r\nleft;right\r\n";
  TVirtualTable table;
  table.AddField(u"Total ", ftWideString, 10);
  table.AddField(u"Total", ftWideString, 10);
  table.Open();
  MessageRecorder messages;
  TSMIWizardDlg wizard;
  ReadSemicolonText(wizard, csv, table);
  wizard.Mappings().Add(u"Total =");
  wizard.Mappings().Add(u"Total=");
  TfrmVODWizard form(&wizard);
  ASSERT_TRUE(ShowActiveAtFirstStep(form));
  StepTo(form, Qt::Key_6, messages);
  ASSERT_EQ(form.Steps().CurStep(), STEP_FILEPREVIEW);
  // Column 2's menu: its source, then one "Total" per field; the second.
  QHeaderView* header = form.sgPreview->horizontalHeader();
  const auto openMenu = [&](int section) {
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(section) + 4, 4));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(section) + 4, 4));
    QTRY_VERIFY(form.mnuColumns->isVisible());
  };
  openMenu(1);
  QStringList entries;
  for (const QAction* action : form.mnuColumns->actions()) entries << action->text();
  EXPECT_EQ(entries, (QStringList{QStringLiteral("Field2"), QString(), QStringLiteral("Total"), QStringLiteral("Total")}));
  for (int i = 0; i < 3; ++i) QTest::keyClick(form.mnuColumns, Qt::Key_Down);
  QTest::keyClick(form.mnuColumns, Qt::Key_Return);
  QTRY_VERIFY(!form.mnuColumns->isVisible());
  openMenu(0);
  for (int i = 0; i < 2; ++i) QTest::keyClick(form.mnuColumns, Qt::Key_Down);
  QTest::keyClick(form.mnuColumns, Qt::Key_Return);
  QTRY_VERIFY(!form.mnuColumns->isVisible());
  EXPECT_EQ(form.State().Mappings.GetText(), u"Total =Field1\r\nTotal=Field2\r\n");
  EXPECT_TRUE(SavePicture(form, "wizard_same_captions.png"));
  // The specification the wizard's settings save runs as the user chose.
  TSMIWizardDlg chosen;
  form.ControlsToProperties(chosen);
  const String spec = Utf8ToString((std::filesystem::temp_directory_path() / "wizard_same_captions.vod").string());
  chosen.SaveSpecification(u"same captions", spec, false);
  TRADerevuFromText run;
  run.SetAnimatedStatus(false);
  run.SetOptions(0);
  run.LoadSpecification(spec);
  run.SetDataSet(&table);
  EXPECT_TRUE(run.Execute());
  table.First();
  EXPECT_EQ(table.Fields()[0]->AsString(), u"left");
  EXPECT_EQ(table.Fields()[1]->AsString(), u"right");
  std::filesystem::remove(csv);
  std::filesystem::remove(StringToUtf8(spec));

  // A workbook, then another with its columns the other way round, then one
  // whose headers name neither field.
  TVirtualTable people;
  people.AddField(u"Name", ftWideString, 10);
  people.AddField(u"Amount", ftFloat);
  people.Open();
  TSMIWizardDlg book;
  book.SetTableType(teXLS);
  book.SetSourceFileName(u"../import/fixtures/excel/swap_first.xlsx");
  book.SetDataSet(&people);
  book.SetRowFieldNames(1);
  book.SetRowFirst(2);
  TfrmVODWizard bookForm(&book);
  ASSERT_TRUE(ShowActiveAtFirstStep(bookForm));
  StepTo(bookForm, Qt::Key_6, messages);
  EXPECT_EQ(bookForm.State().Mappings.GetText(), u"Name=A\r\nAmount=B\r\n");
  for (const char* other : {"swap_second.xlsx", "swap_other.xlsx"}) {
    StepTo(bookForm, Qt::Key_2, messages);
    bookForm.edFileName->selectAll();
    QTest::keyClicks(bookForm.edFileName, QStringLiteral("../import/fixtures/excel/") + other);
    messages.Shown.clear();
    QTest::keyClick(bookForm.btnNext, Qt::Key_6, Qt::AltModifier);
    QApplication::processEvents();
  }
  ASSERT_EQ(messages.Shown.size(), 1u);
  EXPECT_EQ(messages.Shown[0].Text,
            u"Another file was chosen: 2 fields read columns by their letters, and no column of this file is headed "
            u"with their names, so their mappings were dropped: Name, Amount.");
  EXPECT_EQ(bookForm.State().Mappings.GetText(), u"Name=\r\nAmount=\r\n");
  EXPECT_TRUE(SavePicture(bookForm, "wizard_other_workbook.png"));
}

// A page whose headings need decoding, differ only in a blank at either end
// or spell a column form ("Field1" over the fifth column): the mapping the
// wizard makes shows each heading's values under the field of its name.
TEST(ImportWizardForm, DataPreviewReadsEachHeadingsOwnColumn) {
  UseDialogFont();
  TVirtualTable table;
  for (const char16_t* name : {u"R&D", u"Price \u20AC", u" x", u"x ", u"Field1", u"SUBSTITUTE"})
    table.AddField(name, ftWideString, 20);
  table.Open();
  MessageRecorder messages;
  TSMIWizardDlg wizard;
  wizard.SetTableType(teHTML);
  wizard.SetSourceFileName(u"../import/fixtures/markup/awkward_headers.html");
  wizard.SetDataSet(&table);
  wizard.SetRowFieldNames(1);
  wizard.SetRowFirst(2);
  TfrmVODWizard form(&wizard);
  ASSERT_TRUE(ShowActiveAtFirstStep(form));
  StepTo(form, Qt::Key_8, messages);
  EXPECT_EQ(form.Steps().CurStep(), STEP_DATAPREVIEW);
  ASSERT_EQ(form.sgDataPreview->columnCount(), 6);
  for (int c = 0; c < 6; ++c)
    EXPECT_EQ(form.sgDataPreview->item(0, c)->text().trimmed(), QStringLiteral("r1 c%1 &").arg(c)) << c;
  EXPECT_TRUE(SavePicture(form, "wizard_awkward_headings.png"));
}

TEST(ImportWizardForm, FilePreviewOfMarkupSources) {
  UseDialogFont();
  struct Case {
    TTableTypeImport Type;
    const char16_t* File;
    const char* Picture;
  };
  for (const Case& c : {Case{teHTML, u"../import/fixtures/markup/python_rows.html", "wizard_preview_html.png"},
                        Case{teXML, u"../import/fixtures/markup/python_rows.xml", "wizard_preview_xml.png"}}) {
    SCOPED_TRACE(c.Picture);
    MessageRecorder messages;
    TSMIWizardDlg wizard;
    wizard.SetTableType(c.Type);
    wizard.SetSourceFileName(c.File);
    TfrmVODWizard form(&wizard);
    ASSERT_TRUE(ShowActiveAtFirstStep(form));
    StepTo(form, Qt::Key_6, messages);
    EXPECT_EQ(form.Steps().CurStep(), STEP_FILEPREVIEW);
    EXPECT_EQ(form.pnlPages->currentWidget(), form.sgPreview->parentWidget());
    const QStringList cells = GridTexts(*form.sgPreview);
    EXPECT_TRUE(cells.contains(QStringLiteral("Tom & Jerry <b>"))) << cells.join('|').toStdString();
    EXPECT_TRUE(cells.contains(QString::fromUtf8("Žiga Čebašek")));
    EXPECT_TRUE(SavePicture(form, c.Picture));
  }
}
