// The import wizard form's pages: the widgets of each step, bound to the
// form state, and the format page's buttons and their layout.
#include "import/forms/VODWizard.h"

#include <functional>
#include <set>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "import/ImportMessages.h"
#include "import/forms/WizardBreakBox.h"
#include "import/readers/Outlook.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/QtStrings.h"
#include "platform/gui/WidgetBinder.h"
#include "platform/rtl/Strings.h"

using namespace SMI;

// The category page lays its blocks out in columns whenever it is resized.
class TCategoryPage : public QWidget {
 public:
  // Keeps the form that owns the category buttons, so a resize can ask it to lay them out again.
  TCategoryPage(TfrmVODWizard* form, QWidget* parent) : QWidget(parent), FForm(form) {}

 protected:
  // Runs the base handler first, so the widget's new height is in place when LayoutCategories
  // reads it to decide where columns break.
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    FForm->LayoutCategories();
  }

 private:
  // The wizard form whose LayoutCategories places the category headers, pictures and buttons on
  // this page.
  TfrmVODWizard* FForm;
};

namespace {

// The narrowest a category column may be; RebuildFormatButtons widens it when a caption needs more
// room.
constexpr int CategoryLabelWidth = 155;
// Also the start of each block's height, which LayoutCategories compares with the room left in a
// column.
constexpr int CategoryLabelHeight = 18;

// A small key, the header of the key column.
QIcon KeyIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // Draws a ring for the bow, a shaft to the right edge and two short teeth hanging down from it,
  // on a transparent 16 by 16 pixmap.
  painter.setPen(QPen(QColor(150, 110, 0), 2));
  painter.setBrush(QColor(240, 200, 40));
  painter.drawEllipse(QRectF(1.5, 4.5, 7, 7));
  painter.drawLine(QPointF(8.5, 8), QPointF(15, 8));
  painter.drawLine(QPointF(12, 8), QPointF(12, 11));
  painter.drawLine(QPointF(14.5, 8), QPointF(14.5, 11));
  return QIcon(pixmap);
}

// The texts of a resource with CR LF breaks as Qt shows line breaks.
QString Lines(const String& text) { return ToQString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

// What a widget shows of the form state: whether it is enabled and shown,
// its text, check mark or choice.
TBoundState Access(const TControlAccess& access) {
  // The lambdas hold a reference to the TControlAccess, so it must live as long as the binding;
  // every caller here passes a member of FState.
  TBoundState state;
  state.Enabled = [&access] { return access.Enabled; };
  state.Visible = [&access] { return access.Visible; };
  return state;
}

// Like Access, but only visibility follows the state, so labels stay enabled and only hide with
// their box.
TBoundState Shown(const TControlAccess& access) {
  TBoundState state;
  state.Visible = [&access] { return access.Visible; };
  return state;
}

// Adds a text getter and setter on top of an existing state, so Edits(x, Access(y)) binds text,
// enablement and visibility at once; the string is held by reference.
TBoundState Edits(String& text, TBoundState state = {}) {
  state.Text = [&text] { return text; };
  state.SetText = [&text](const String& value) { text = value; };
  return state;
}

// Like Edits, but for a check mark; the bool is held by reference and written directly when the
// user toggles the box.
TBoundState Checks(bool& value, TBoundState state = {}) {
  state.Checked = [&value] { return value; };
  state.SetChecked = [&value](bool on) { value = on; };
  return state;
}

// Like Edits, but for a choice index, used by combo boxes and button groups whose ids match the
// index.
TBoundState Chooses(Integer& index, TBoundState state = {}) {
  state.Index = [&index] { return index; };
  state.SetIndex = [&index](Integer value) { index = value; };
  return state;
}

// Setting the buddy lets the label's accelerator move focus to the box it names.
QLabel* BuddyLabel(const String& text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(ToQString(text), parent);
  label->setBuddy(buddy);
  return label;
}

// A one-character box for a single symbol such as a delimiter or decimal sign.
QLineEdit* CharBox(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setMaxLength(1);
  edit->setFixedWidth(28);
  return edit;
}

// Editing is off by default; the mapping grid turns its own edit triggers back on.
QTableWidget* MakeGrid(QWidget* parent) {
  auto* grid = new QTableWidget(parent);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->verticalHeader()->setMinimumWidth(30);
  grid->verticalHeader()->setDefaultSectionSize(20);
  grid->verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grid->horizontalHeader()->setHighlightSections(false);
  QFont bold = grid->horizontalHeader()->font();
  bold.setBold(true);
  grid->horizontalHeader()->setFont(bold);
  return grid;
}

// The source editor of the mapping grid: the source columns to pick from
// or an expression to type, and "..." for the expression builder.
class TSourceEditor : public QWidget {
 public:
  // The leading empty item lets the user clear a mapping's source by picking it.
  TSourceEditor(TfrmVODWizard* form, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Box = new QComboBox(this);
    Box->setEditable(true);
    // NoInsert keeps typed expressions out of the list, so it holds only the source fields and the
    // empty entry.
    Box->setInsertPolicy(QComboBox::NoInsert);
    const TWideStrings fields = form->SourceFields();
    Box->addItem(QString());
    for (int i = 0; i < fields.Count(); ++i) Box->addItem(ToQString(fields.Get(i)));
    layout->addWidget(Box, 1);
    Button = new QToolButton(this);
    Button->setText(QStringLiteral("..."));
    // The "..." button is hidden when no expression builder is available, leaving only the combo
    // box.
    Button->setVisible(form->ExpressionBuilderAvailable());
    layout->addWidget(Button);
    // Focus given to the editor goes to the combo box, so the user can type as soon as the cell
    // opens.
    setFocusProxy(Box);
    // Fills the background so the cell's own text does not show through around the combo box.
    setAutoFillBackground(true);
  }
  QComboBox* Box;
  QToolButton* Button;
};

// Edits the Source column of the mapping grid; the form, not the model, holds the mapping, and the
// cell only shows it.
class TSourceDelegate : public QStyledItemDelegate {
 public:
  explicit TSourceDelegate(TfrmVODWizard* form) : QStyledItemDelegate(form), FForm(form) {}

  // Each signal below commits straight away, so picking an item, leaving the text or accepting the
  // expression builder writes the source without waiting for the editor to close.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* editor = new TSourceEditor(FForm, parent);
    // createEditor is const, but commitData is a signal, so the const is cast away to emit it.
    auto commit = [this, editor] { emit const_cast<TSourceDelegate*>(this)->commitData(editor); };
    // The editor is the connection's context, so these connections end when the editor is
    // destroyed.
    connect(editor->Box, &QComboBox::activated, editor, commit);
    connect(editor->Box->lineEdit(), &QLineEdit::editingFinished, editor, commit);
    // The builder starts from the current text; the box changes and commits only when
    // EditExpression returns true.
    connect(editor->Button, &QToolButton::clicked, editor, [this, editor, commit] {
      String expression = FromQString(editor->Box->currentText());
      if (FForm->EditExpression(expression)) {
        editor->Box->setEditText(ToQString(expression));
        commit();
      }
    });
    return editor;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    // Cells hold the source with a leading space, so trimming gives back the plain source for
    // editing.
    static_cast<TSourceEditor*>(editor)->Box->setEditText(index.data(Qt::EditRole).toString().trimmed());
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    const QString text = static_cast<TSourceEditor*>(editor)->Box->currentText();
    // The form stores the typed text first, and the cell then shows what the form kept, so any
    // change the form makes to the text is what appears.
    FForm->SetMappingSource(index.row(), FromQString(text));
    // Example: source "Name" is shown as " Name"; setEditorData trims it back to "Name".
    model->setData(index, QStringLiteral(" ") + ToQString(FForm->State().MappingRows[index.row()].Source));
  }
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override {
    // Inset by one pixel at the top and left of the cell rect.
    editor->setGeometry(option.rect.adjusted(1, 1, 0, 0));
  }

 private:
  TfrmVODWizard* FForm;
};

}  // namespace

// ---------------------------------------------------------------------------
// Pages

QWidget* TfrmVODWizard::BuildCategoryPage() {
  // Kept in pnlCategory because RebuildFormatButtons puts the category widgets on it and
  // LayoutCategories reads its height.
  pnlCategory = new TCategoryPage(this, pnlPages);
  return pnlCategory;
}

QWidget* TfrmVODWizard::BuildPage1() {
  auto* page = new QWidget(pnlPages);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  // The group's grid is empty here; RebuildFormatButtons fills it when categories are not shown,
  // casting this layout to QGridLayout, so it must stay one.
  rgTableType = new QGroupBox(ToQString(strTableType), page);
  new QGridLayout(rgTableType);
  layout->addWidget(rgTableType, 1);
  TBoundState formats;
  // Only enablement is bound; the format buttons themselves are bound through FFormatGroup.
  formats.Enabled = [this] { return FState.FormatGroup.Enabled; };
  FBinder->Bind(rgTableType, formats);
  return page;
}

QWidget* TfrmVODWizard::BuildPage2() {
  auto* page = new QWidget(pnlPages);
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(0, 10, 0, 0);
  grid->setVerticalSpacing(6);
  edFileName = new QLineEdit(page);
  btnFileName = new QToolButton(page);
  btnFileName->setText(QStringLiteral("..."));
  // The label spans all three columns above the box and its "..." button.
  lblFileName = BuddyLabel(strFileName, edFileName, page);
  grid->addWidget(lblFileName, 0, 0, 1, 3);
  grid->addWidget(edFileName, 1, 0, 1, 2);
  grid->addWidget(btnFileName, 1, 2);
  cbTableNames = new QComboBox(page);
  cbTableNames->setEditable(true);
  lblTableName = BuddyLabel(strTableName, cbTableNames, page);
  grid->addWidget(lblTableName, 2, 0, 1, 3);
  grid->addWidget(cbTableNames, 3, 0, 1, 2);
  cbOrigin = new QComboBox(page);
  // OriginIndex is the position in this list, so its order must match what the state expects for
  // each index.
  cbOrigin->addItems({QStringLiteral("ANSI (Windows)"), QStringLiteral("ASCII (MS_DOS)"),
                      QStringLiteral("EBCDIC (IBM mainframe)")});
  lblOrigin = BuddyLabel(strVODFileOrigin, cbOrigin, page);
  grid->addWidget(lblOrigin, 4, 0);
  grid->addWidget(cbOrigin, 4, 1);
  cbTrim = new QComboBox(page);
  // TrimIndex follows this order: none, right, left, both.
  cbTrim->addItems({ToQString(strNone), ToQString(strVODTrimRight), ToQString(strVODTrimLeft), ToQString(strVODTrim)});
  lblTrim = BuddyLabel(strVODTrimValues, cbTrim, page);
  grid->addWidget(lblTrim, 5, 0);
  grid->addWidget(cbTrim, 5, 1);
  // Column 1 takes the spare width and keeps at least 200 pixels for the boxes; row 6 takes the
  // spare height so rows stay at the top.
  grid->setColumnStretch(1, 1);
  grid->setColumnMinimumWidth(1, 200);
  grid->setRowStretch(6, 1);

  // A new file name or origin goes through FileChanged, while a new table name only sets
  // TextChanged.
  FBinder->Bind(edFileName, Edits(FState.FileName, Access(FState.FileNameBox)), [this] { FState.FileChanged(); });
  FBinder->Bind(btnFileName, Access(FState.FileNameBox));
  FBinder->Bind(lblFileName, Shown(FState.FileNameBox));
  FBinder->Bind(cbTableNames, Edits(FState.TableName, Access(FState.TableNameBox)),
                [this] { FState.TextChanged = true; });
  FBinder->Bind(lblTableName, Access(FState.TableNameBox));
  FBinder->Bind(cbOrigin, Chooses(FState.OriginIndex, Access(FState.OriginBox)), [this] { FState.FileChanged(); });
  FBinder->Bind(lblOrigin, Shown(FState.OriginBox));
  FBinder->Bind(cbTrim, Chooses(FState.TrimIndex, Access(FState.TrimBox)));
  FBinder->Bind(lblTrim, Shown(FState.TrimBox));
  // Handle wraps the browse so any failure in it is dealt with by the form.
  connect(btnFileName, &QToolButton::clicked, this, [this] { Handle([&] { BrowseFile(); }); });
  return page;
}

QWidget* TfrmVODWizard::BuildPage3() {
  auto* page = new QWidget(pnlPages);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 5, 0, 0);
  rbDelimited = new QRadioButton(ToQString(strText1), page);
  rbFixed = new QRadioButton(ToQString(strText2), page);
  layout->addWidget(rbDelimited);
  layout->addWidget(rbFixed);
  rgSeparator = new QGroupBox(ToQString(strSeparatorType), page);
  auto* delimiters = new QGridLayout(rgSeparator);
  // The fifth caption is strNone; DelimiterIndex is the position in this array, since each
  // button's id is its index.
  const String captions[6] = {strDelimiter1, strDelimiter2, strDelimiter3, strDelimiter4, strNone, strDelimiter5};
  auto* delimiterGroup = new QButtonGroup(this);
  for (int i = 0; i < 6; ++i) {
    rbDelimiter[i] = new QRadioButton(ToQString(captions[i]), rgSeparator);
    delimiterGroup->addButton(rbDelimiter[i], i);
    // Fills column by column, three rows each: indices 0 to 2 go in column 0 and 3 to 5 in column
    // 1, so index 5 sits at row 2, column 1, with the other-symbol box placed beside it at row 2,
    // column 2.
    delimiters->addWidget(rbDelimiter[i], i % 3, i / 3);
  }
  edOtherSymbol = CharBox(rgSeparator);
  delimiters->addWidget(edOtherSymbol, 2, 2);
  delimiters->setColumnStretch(3, 1);
  layout->addWidget(rgSeparator);
  auto* rows = new QGridLayout;
  cbRecordSeparator = new QComboBox(page);
  cbRecordSeparator->setEditable(true);
  // Editable, so a separator other than the three listed can be typed.
  cbRecordSeparator->addItems({QStringLiteral("CRLF"), QStringLiteral("CR"), QStringLiteral("LF")});
  lblRecordSeparator = BuddyLabel(strRecordSeparator, cbRecordSeparator, page);
  cbQualifier = new QComboBox(page);
  cbQualifier->setEditable(true);
  cbQualifier->addItems({ToQString(strNone), QStringLiteral("\""), QStringLiteral("'")});
  lblQualifier = BuddyLabel(strTextQualifier, cbQualifier, page);
  cbRecordSeparator->setMinimumWidth(90);
  cbQualifier->setMinimumWidth(90);
  rows->addWidget(lblRecordSeparator, 0, 0);
  rows->addWidget(cbRecordSeparator, 0, 1);
  rows->addWidget(lblQualifier, 1, 0);
  rows->addWidget(cbQualifier, 1, 1);
  rows->setColumnStretch(2, 1);
  layout->addLayout(rows);
  layout->addStretch(1);

  // Delimited (0) or fixed width (1).
  auto* layoutGroup = new QButtonGroup(this);
  // The ids match the comment above, and the bound index converts them to and from FState.Fixed.
  layoutGroup->addButton(rbDelimited, 0);
  layoutGroup->addButton(rbFixed, 1);
  TBoundState fixed;
  fixed.Index = [this] { return FState.Fixed ? 1 : 0; };
  fixed.SetIndex = [this](Integer index) { FState.Fixed = index == 1; };
  // Switching between delimited and fixed width counts as a text setting change, like the record
  // separator and qualifier below.
  FBinder->Bind(layoutGroup, fixed, [this] { FState.TextSettingChanged(); });
  FBinder->Bind(rbDelimited, Access(FState.DelimitedChoice));
  FBinder->Bind(rbFixed, Access(FState.FixedChoice));
  FBinder->Bind(delimiterGroup, Chooses(FState.DelimiterIndex), [this] { FState.DelimiterChanged(); });
  FBinder->Bind(rgSeparator, Access(FState.DelimiterGroup));
  FBinder->Bind(edOtherSymbol, Edits(FState.OtherSymbol, Access(FState.OtherSymbolBox)), [this] {
    // Typing a symbol also moves the delimiter choice to diOther before the change is reported, so
    // the typed symbol is the one in use.
    FState.DelimiterIndex = diOther;
    FState.DelimiterChanged();
  });
  FBinder->Bind(cbRecordSeparator, Edits(FState.RecordSeparatorText, Access(FState.RecordSeparatorBox)),
                [this] { FState.TextSettingChanged(); });
  FBinder->Bind(lblRecordSeparator, Shown(FState.RecordSeparatorBox));
  FBinder->Bind(cbQualifier, Edits(FState.QualifierText, Access(FState.QualifierBox)),
                [this] { FState.TextSettingChanged(); });
  FBinder->Bind(lblQualifier, Shown(FState.QualifierBox));
  return page;
}

QWidget* TfrmVODWizard::BuildPage3XML() {
  auto* page = new QWidget(pnlPages);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 5, 0, 0);
  gbXMLTags = new QGroupBox(QStringLiteral(" XML tag names "), page);
  auto* form = new QFormLayout(gbXMLTags);
  edRecordsTag = new QLineEdit(gbXMLTags);
  edRecordTag = new QLineEdit(gbXMLTags);
  edRowTag = new QLineEdit(gbXMLTags);
  chkXMLCaseSensitive = new QCheckBox(QStringLiteral("case-sensitive names"), gbXMLTags);
  form->addRow(QStringLiteral("Records tag:"), edRecordsTag);
  form->addRow(QStringLiteral("Record tag:"), edRecordTag);
  form->addRow(QStringLiteral("Row tag:"), edRowTag);
  form->addRow(QString(), chkXMLCaseSensitive);
  layout->addWidget(gbXMLTags);
  layout->addStretch(1);
  // Any tag name or case change sets RebuildMappings, since the mappings are derived from the
  // tags.
  const auto tagChanged = [this] { FState.RebuildMappings = true; };
  FBinder->Bind(edRecordsTag, Edits(FState.RecordsTag), tagChanged);
  FBinder->Bind(edRecordTag, Edits(FState.RecordTag), tagChanged);
  FBinder->Bind(edRowTag, Edits(FState.RowTag), tagChanged);
  FBinder->Bind(chkXMLCaseSensitive, Checks(FState.XMLCaseSensitive), tagChanged);
  FBinder->Bind(gbXMLTags, Access(FState.XMLTagGroup));
  return page;
}

QWidget* TfrmVODWizard::BuildPage3Outlook() {
  auto* page = new QWidget(pnlPages);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 5, 0, 10);
  auto* itemRow = new QHBoxLayout;
  cbOutlookItemType = new QComboBox(page);
  // OutlookItemType is the position in this list, so the order of the item types matters.
  for (const String* text : {&strOutlookMailItem, &strOutlookAppointmentItem, &strOutlookContactItem,
                             &strOutlookTaskItem, &strOutlookJournalItem, &strOutlookNoteItem, &strOutlookPostItem})
    cbOutlookItemType->addItem(ToQString(*text));
  itemRow->addWidget(BuddyLabel(strOutlookItemType, cbOutlookItemType, page));
  itemRow->addWidget(cbOutlookItemType);
  itemRow->addStretch(1);
  layout->addLayout(itemRow);
  rbOutlookDefFolder = new QRadioButton(QStringLiteral("use default folder"), page);
  rbOutlookCustomFolder = new QRadioButton(QStringLiteral("use custom folder"), page);
  tvOutlookFolders = new QTreeWidget(page);
  tvOutlookFolders->setHeaderHidden(true);
  // Starts disabled; the binding below enables it only while a custom folder is chosen.
  tvOutlookFolders->setEnabled(false);
  chkLoadSubFolders = new QCheckBox(ToQString(strOutlookLoadSubFolders), page);
  layout->addWidget(rbOutlookDefFolder);
  layout->addWidget(rbOutlookCustomFolder);
  layout->addWidget(tvOutlookFolders, 1);
  layout->addWidget(chkLoadSubFolders);
  FBinder->Bind(cbOutlookItemType, Chooses(FState.OutlookItemType));
  // The default folder (0) or a custom one (1).
  auto* folderGroup = new QButtonGroup(this);
  folderGroup->addButton(rbOutlookDefFolder, 0);
  folderGroup->addButton(rbOutlookCustomFolder, 1);
  TBoundState folder;
  // The ids match the comment above; FState.OutlookDefaultFolder is true for id 0.
  folder.Index = [this] { return FState.OutlookDefaultFolder ? 0 : 1; };
  folder.SetIndex = [this](Integer index) { FState.OutlookDefaultFolder = index == 0; };
  FBinder->Bind(folderGroup, folder);
  TBoundState folders;
  folders.Enabled = [this] { return !FState.OutlookDefaultFolder; };
  FBinder->Bind(tvOutlookFolders, folders);
  FBinder->Bind(chkLoadSubFolders, Checks(FState.OutlookLoadSubFolders));
  connect(tvOutlookFolders, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    // Stores the chosen folder's shown name, or an empty string when no item is current.
    Handle([&] { FState.OutlookFolder = item != nullptr ? FromQString(item->text(0)) : String(); });
  });
  // The folders are listed the first time the user asks for a custom one;
  // a profile that cannot be read says why, and the tree stays empty.
  connect(folderGroup, &QButtonGroup::idClicked, this, [this](int index) {
    // Only an empty tree is filled, so clicking "custom" again does not reload the folders.
    if (index == 1 && tvOutlookFolders->topLevelItemCount() == 0) Handle([this] { FillOutlookFolders(); });
  });
  return page;
}

void TfrmVODWizard::FillOutlookFolders() {
  // The entry identifier is kept per node so later folders can find their parent node.
  constexpr int kEntryID = Qt::UserRole, kItemType = Qt::UserRole + 1;
  // Busy cursor and paused repaints while the tree is filled; both are undone on every path out.
  SetBusyCursor(true);
  tvOutlookFolders->setUpdatesEnabled(false);
  tvOutlookFolders->clear();
  // Each folder goes under the node of its parent's entry identifier (a
  // folder comes before its sub-folders), or at the top when none has it.
  std::function<QTreeWidgetItem*(QTreeWidgetItem*, const QString&)> find = [&](QTreeWidgetItem* node,
                                                                                const QString& id) -> QTreeWidgetItem* {
    // Depth-first search from node; std::function is needed because the lambda calls itself.
    if (node->data(0, kEntryID).toString() == id) return node;
    for (int i = 0; i < node->childCount(); ++i)
      if (QTreeWidgetItem* found = find(node->child(i), id)) return found;
    return nullptr;
  };
  try {
    // The callback gets each folder's name, its parent's entry identifier, its own entry
    // identifier and its item type; the other two arguments are not used.
    VODRetrieveOutlookFolders(nullptr, [&](TComponent*, const String&, const String& name, const String& parentID,
                                           const String& entryID, Integer itemType) {
      QTreeWidgetItem* parent = nullptr;
      const QString parentKey = ToQString(parentID);
      // An empty parent identifier skips the search, so such folders go to the top level; the
      // search stops at the first match among the top-level trees.
      for (int i = 0; i < tvOutlookFolders->topLevelItemCount() && parent == nullptr && !parentID.empty(); ++i)
        parent = find(tvOutlookFolders->topLevelItem(i), parentKey);
      // A folder whose parent has not been added yet also lands at the top level.
      auto* node = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvOutlookFolders);
      node->setText(0, ToQString(name));
      node->setData(0, kEntryID, ToQString(entryID));
      node->setData(0, kItemType, static_cast<int>(itemType));
    });
  } catch (...) {
    // Restores repainting and the cursor, then rethrows so the caller's Handle still sees the
    // failure and the tree is left as filled so far.
    tvOutlookFolders->setUpdatesEnabled(true);
    SetBusyCursor(false);
    throw;
  }
  // Every level is opened so all folders can be seen without clicking.
  tvOutlookFolders->expandAll();
  tvOutlookFolders->setUpdatesEnabled(true);
  SetBusyCursor(false);
}

QWidget* TfrmVODWizard::BuildPage4() {
  auto* page = new QWidget(pnlPages);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 5, 0, 0);
  auto* rows = new QGridLayout;
  edFirstRow = new QLineEdit(page);
  edLastRow = new QLineEdit(page);
  edFieldNameRow = new QLineEdit(page);
  // The same fixed width for the three row-number boxes.
  for (QLineEdit* edit : {edFirstRow, edLastRow, edFieldNameRow}) edit->setFixedWidth(70);
  lblFirstRow = BuddyLabel(strFirstRow, edFirstRow, page);
  lblLastRow = BuddyLabel(strLastRow, edLastRow, page);
  lblFieldNameRow = BuddyLabel(strFieldNameRow, edFieldNameRow, page);
  chkShowFileHeader = new QCheckBox(ToQString(strShowFileHeader), page);
  rows->addWidget(lblFirstRow, 0, 0);
  rows->addWidget(edFirstRow, 0, 1);
  rows->addWidget(lblFieldNameRow, 0, 2);
  rows->addWidget(edFieldNameRow, 0, 3);
  rows->addWidget(lblLastRow, 1, 0);
  rows->addWidget(edLastRow, 1, 1);
  // The header check mark spans columns 2 and 3 beside the last-row box; column 4 takes the spare
  // width.
  rows->addWidget(chkShowFileHeader, 1, 2, 1, 2);
  rows->setColumnStretch(4, 1);
  layout->addLayout(rows);

  gbDataFormats = new QGroupBox(ToQString(strDateNumFormat), page);
  auto* formats = new QGridLayout(gbDataFormats);
  cbDateOrder = new QComboBox(gbDataFormats);
  for (const String* text : {&strMDY, &strDMY, &strYMD, &strYDM, &strDYM, &strMYD, &strCustom})
    cbDateOrder->addItem(ToQString(*text));
  formats->addWidget(BuddyLabel(strDateOrder, cbDateOrder, gbDataFormats), 0, 0);
  formats->addWidget(cbDateOrder, 0, 1);
  pnlStandardDate = new QWidget(gbDataFormats);
  auto* standard = new QGridLayout(pnlStandardDate);
  standard->setContentsMargins(0, 0, 0, 0);
  edDateDelimiter = CharBox(pnlStandardDate);
  edTimeDelimiter = CharBox(pnlStandardDate);
  chkFourDigitYear = new QCheckBox(ToQString(strFourDigitYears), pnlStandardDate);
  chkLeadingZeros = new QCheckBox(ToQString(strLeadingZerosInDate), pnlStandardDate);
  standard->addWidget(BuddyLabel(strDateDelimiter, edDateDelimiter, pnlStandardDate), 0, 0);
  standard->addWidget(edDateDelimiter, 0, 1);
  standard->addWidget(BuddyLabel(strTimeDelimiter, edTimeDelimiter, pnlStandardDate), 1, 0);
  standard->addWidget(edTimeDelimiter, 1, 1);
  standard->addWidget(chkFourDigitYear, 2, 0, 1, 2);
  standard->addWidget(chkLeadingZeros, 3, 0, 1, 2);
  standard->setColumnStretch(2, 1);
  // The standard and custom panels sit in rows 1 and 2; only one is visible at a time, so they
  // take turns in the space.
  formats->addWidget(pnlStandardDate, 1, 0, 1, 2);
  pnlCustomDate = new QWidget(gbDataFormats);
  auto* custom = new QHBoxLayout(pnlCustomDate);
  custom->setContentsMargins(0, 0, 0, 0);
  cbCustomDateFormat = new QComboBox(pnlCustomDate);
  cbCustomDateFormat->setEditable(true);
  // The choices use the mm month and nn minute letters; the box is editable, so any format can be
  // typed.
  cbCustomDateFormat->addItems({"dd/mm/yyyy", "dd/mmmm/yyyy", "dd/mm", "dd/mm/yy", "dd/mmm", "dd/mmm/yy", "yyyy/mmmm",
                                "dd/mm/yyyy hh:nn", "dd/mm/yyyy hh:nn:ss"});
  custom->addWidget(cbCustomDateFormat);
  formats->addWidget(pnlCustomDate, 2, 0, 1, 2, Qt::AlignTop);
  edDecimal = CharBox(gbDataFormats);
  edThousand = CharBox(gbDataFormats);
  edCurrency = new QLineEdit(gbDataFormats);
  edCurrency->setFixedWidth(50);
  edTrue = new QLineEdit(gbDataFormats);
  edFalse = new QLineEdit(gbDataFormats);
  for (QLineEdit* edit : {edTrue, edFalse}) edit->setFixedWidth(60);
  auto* numbers = new QGridLayout;
  numbers->setContentsMargins(0, 0, 0, 0);
  numbers->addWidget(BuddyLabel(strDecimalSymbol, edDecimal, gbDataFormats), 0, 0);
  numbers->addWidget(edDecimal, 0, 1, Qt::AlignLeft);
  numbers->addWidget(BuddyLabel(strThousandSymbol, edThousand, gbDataFormats), 1, 0);
  numbers->addWidget(edThousand, 1, 1, Qt::AlignLeft);
  numbers->addWidget(BuddyLabel(strCurrencyString, edCurrency, gbDataFormats), 2, 0);
  numbers->addWidget(edCurrency, 2, 1, 1, 2, Qt::AlignLeft);
  numbers->addWidget(BuddyLabel(strLogicalValues, edTrue, gbDataFormats), 3, 0);
  numbers->addWidget(edTrue, 3, 1);
  numbers->addWidget(edFalse, 3, 2);
  numbers->setRowStretch(4, 1);
  // The number fields span rows 0 to 2 from column 3, beside the date controls; column 2 is a
  // 20-pixel gap.
  formats->addLayout(numbers, 0, 3, 3, 3);
  formats->setColumnMinimumWidth(2, 20);
  formats->setColumnStretch(5, 1);
  layout->addWidget(gbDataFormats);
  layout->addStretch(1);

  // The first row changes both how the text is read and which rows the mappings use, so both are
  // reported.
  FBinder->Bind(edFirstRow, Edits(FState.FirstRowText, Access(FState.FirstRowBox)), [this] {
    FState.TextSettingChanged();
    FState.MappingRowChanged();
  });
  FBinder->Bind(lblFirstRow, Shown(FState.FirstRowBox));
  FBinder->Bind(edLastRow, Edits(FState.LastRowText, Access(FState.LastRowBox)),
                [this] { FState.TextSettingChanged(); });
  FBinder->Bind(lblLastRow, Shown(FState.LastRowBox));
  // The field name row only affects the mapping rows, not how the text is read.
  FBinder->Bind(edFieldNameRow, Edits(FState.FieldNameRowText, Access(FState.FieldNameRowBox)),
                [this] { FState.MappingRowChanged(); });
  FBinder->Bind(lblFieldNameRow, Shown(FState.FieldNameRowBox));
  FBinder->Bind(chkShowFileHeader, Checks(FState.ShowFileHeader));
  FBinder->Bind(gbDataFormats, Access(FState.DataFormatGroup));
  FBinder->Bind(cbDateOrder, Chooses(FState.DateOrderIndex));
  // The separators, year and zero style for an order, a format of its own
  // for the custom order.
  TBoundState standardDate, customDate;
  standardDate.Visible = [this] { return FState.DateOrderIndex != DateOrderCustomIndex; };
  customDate.Visible = [this] { return FState.DateOrderIndex == DateOrderCustomIndex; };
  FBinder->Bind(pnlStandardDate, standardDate);
  FBinder->Bind(pnlCustomDate, customDate);
  // Typed or picked, the format takes effect at once.
  FBinder->Bind(cbCustomDateFormat, Edits(FState.CustomDateFormat), [] {});
  const std::pair<QLineEdit*, String*> texts[] = {
      {edDateDelimiter, &FState.DateSeparatorText}, {edTimeDelimiter, &FState.TimeSeparatorText},
      {edDecimal, &FState.DecimalText},             {edThousand, &FState.ThousandText},
      {edCurrency, &FState.CurrencyText},           {edTrue, &FState.TrueText},
      {edFalse, &FState.FalseText}};
  // These seven boxes are bound with no change callback, so they only write their strings into
  // FState.
  for (const auto& text : texts) FBinder->Bind(text.first, Edits(*text.second));
  FBinder->Bind(chkFourDigitYear, Checks(FState.FourDigitYear));
  FBinder->Bind(chkLeadingZeros, Checks(FState.LeadingZerosInDate));
  return page;
}

QWidget* TfrmVODWizard::BuildPage5() {
  auto* page = new QWidget(pnlPages);
  auto* layout = new QGridLayout(page);
  layout->setContentsMargins(0, 5, 0, 0);
  layout->setSpacing(0);
  // Lines turns the resource's CR LF breaks into line breaks Qt shows.
  lblBreakHelp = new QLabel(Lines(strLblStep5B), page);
  layout->addWidget(lblBreakHelp, 0, 0, 1, 2);
  layout->setRowMinimumHeight(1, 8);
  // The break box works on the shared break editor, form state and preview sample, so it draws
  // what the other pages have set.
  pbBreaks = new TWizardBreakBox(FBreakEditor, FState, FPreview.Sample, page);
  sbBreaksVert = new QScrollBar(Qt::Vertical, page);
  sbBreaksHorz = new QScrollBar(Qt::Horizontal, page);
  // The horizontal bar's range is fixed at 0 to 1000; the vertical bar steps 5 rows per page.
  sbBreaksHorz->setRange(0, 1000);
  sbBreaksVert->setPageStep(5);
  layout->addWidget(pbBreaks, 2, 0);
  layout->addWidget(sbBreaksVert, 2, 1);
  layout->addWidget(sbBreaksHorz, 3, 0);
  layout->setRowStretch(2, 1);
  connect(sbBreaksHorz, &QScrollBar::valueChanged, this, [this](int value) {
    // The scroll value is the break editor's offset; update() repaints the box at the new offset.
    FBreakEditor.HorzOffset = value;
    pbBreaks->update();
  });
  connect(sbBreaksVert, &QScrollBar::valueChanged, this, [this](int value) {
    FBreakEditor.VertOffset = value;
    pbBreaks->update();
  });
  // After breaks change, one page of horizontal scrolling is the number of visible columns, and at
  // least 1 so paging still moves.
  pbBreaks->OnBreaksChanged = [this] { sbBreaksHorz->setPageStep(std::max(pbBreaks->VisibleColumns(), 1)); };
  FBinder->Bind(pbBreaks, Access(FState.BreakEditor));
  FBinder->Bind(sbBreaksHorz, Shown(FState.BreakEditor));
  FBinder->Bind(sbBreaksVert, Shown(FState.BreakEditor));
  return page;
}

QWidget* TfrmVODWizard::BuildPage6() {
  auto* page = new QWidget(pnlPages);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 5, 0, 0);
  layout->setSpacing(0);
  sgPreview = MakeGrid(page);
  // Header sections are clickable so a press can open the column menu.
  sgPreview->horizontalHeader()->setSectionsClickable(true);
  sgPreview->setCornerButtonEnabled(false);
  sgPreview->verticalHeader()->setMinimumWidth(34);
  layout->addWidget(sgPreview, 1);
  tabSheets = new QTabBar(page);
  tabSheets->setShape(QTabBar::RoundedSouth);
  tabSheets->setExpanding(false);
  tabSheets->hide();
  layout->addWidget(tabSheets);
  // A child of the grid placed at 8,3, so it sits in the grid's top-left corner area; the corner
  // button is disabled above.
  btnAutoMap = new QToolButton(sgPreview);
  btnAutoMap->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
  btnAutoMap->setToolTip(ToQString(strDetectAutoMap));
  btnAutoMap->setAutoRaise(true);
  btnAutoMap->setGeometry(8, 3, 20, 20);
  FBinder->Bind(sgPreview, Access(FState.FilePreviewGrid));
  mnuColumns = new QMenu(this);
  connect(sgPreview->horizontalHeader(), &QHeaderView::sectionPressed, this,
          [this](int section) { ShowColumnMenu(section + 1, QCursor::pos()); });
  connect(btnAutoMap, &QToolButton::clicked, this, [this] {
    Handle([&] {
      FPreview.AutoMapColumns();
      // The preview is filled again so the grid shows the new mapping.
      FillFilePreview();
    });
  });
  connect(tabSheets, &QTabBar::currentChanged, this, [this](int index) {
    // currentChanged reports -1 when no tab is left, which is ignored.
    if (index < 0) return;
    Handle([&] {
      FPreview.SheetChanged(index);
      FillFilePreview();
      // A sheet that fails to load shows the error, after the preview is filled with what is
      // there.
      if (!FPreview.LoadError.empty()) ShowErrorMessage(this, FPreview.LoadError);
    });
  });
  return page;
}

QWidget* TfrmVODWizard::BuildPage7() {
  auto* page = new QWidget(pnlPages);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 5, 0, 0);
  sgMappings = MakeGrid(page);
  sgMappings->setColumnCount(3);
  // Column 0 is the destination, column 1 the source, column 2 the key flag under the key icon.
  sgMappings->setHorizontalHeaderItem(0, new QTableWidgetItem(ToQString(strDestination)));
  sgMappings->setHorizontalHeaderItem(1, new QTableWidgetItem(ToQString(strSource)));
  sgMappings->setHorizontalHeaderItem(2, new QTableWidgetItem(KeyIcon(), QString()));
  sgMappings->setColumnWidth(0, 150);
  sgMappings->setColumnWidth(1, 150);
  sgMappings->setColumnWidth(2, 35);
  sgMappings->horizontalHeader()->setStretchLastSection(false);
  // The source column takes any width left over; the last column keeps its fixed 35 pixels.
  sgMappings->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  sgMappings->verticalHeader()->hide();
  sgMappings->verticalHeader()->setDefaultSectionSize(24);
  // Only column 1 uses the source editor.
  sgMappings->setItemDelegateForColumn(1, new TSourceDelegate(this));
  // CurrentChanged opens an editor as soon as a cell becomes current, without a click.
  sgMappings->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                              QAbstractItemView::DoubleClicked);
  layout->addWidget(sgMappings);
  FBinder->Bind(sgMappings, Access(FState.MappingGrid));
  return page;
}

QWidget* TfrmVODWizard::BuildPage8() {
  auto* page = new QWidget(pnlPages);
  auto* layout = new QGridLayout(page);
  layout->setContentsMargins(0, 5, 0, 0);
  sgDataPreview = MakeGrid(page);
  layout->addWidget(sgDataPreview, 0, 0, 1, 3);
  layout->setRowStretch(0, 1);
  FBinder->Bind(sgDataPreview, Access(FState.DataPreviewGrid));
  // Builds one row of a condition: a check mark, its expression box and a "..." button, bound
  // through member pointers so one body serves both conditions.
  auto condition = [&](const String& caption, QCheckBox*& check, QLineEdit*& edit, QToolButton*& button, int row,
                       bool TWizardFormState::*checked, String TWizardFormState::*text,
                       TControlAccess TWizardFormState::*access) {
    check = new QCheckBox(ToQString(caption), page);
    edit = new QLineEdit(page);
    button = new QToolButton(page);
    button->setText(QStringLiteral("..."));
    layout->addWidget(check, row, 0);
    layout->addWidget(edit, row, 1);
    layout->addWidget(button, row, 2);
    // References into FState, so the lambdas below read the current values each time the binding
    // asks.
    const TControlAccess& allowed = FState.*access;
    const bool& on = FState.*checked;
    FBinder->Bind(check, Checks(FState.*checked, Access(allowed)));
    // The expression is edited only while its condition is checked.
    TBoundState editable;
    editable.Visible = [&allowed] { return allowed.Visible; };
    // Example: if the condition's access is enabled but its check mark is off, the box stays
    // visible but disabled.
    editable.Enabled = [&allowed, &on] { return allowed.Enabled && on; };
    FBinder->Bind(edit, Edits(FState.*text, editable));
    // The button reuses editable, enabled only while checked, but is shown only when an expression
    // builder is also available.
    editable.Visible = [this, &allowed] { return allowed.Visible && ExpressionBuilderAvailable(); };
    FBinder->Bind(button, editable);
    // The member pointer is captured by value, since this lambda runs long after condition has
    // returned.
    connect(button, &QToolButton::clicked, this, [this, text] {
      Handle([&] {
        String expression = FState.*text;
        // The text changes only when the builder returns true.
        if (EditExpression(expression)) FState.*text = expression;
      });
    });
  };
  // Row 1 holds the load condition and row 2 the skip condition, under the preview in row 0.
  condition(strLoadWhen, chkLoadWhen, edLoadWhen, btnLoadWhen, 1, &TWizardFormState::LoadWhenChecked,
            &TWizardFormState::LoadWhen, &TWizardFormState::LoadWhenCheck);
  condition(strSkipIf, chkSkipIf, edSkipIf, btnSkipIf, 2, &TWizardFormState::SkipIfChecked, &TWizardFormState::SkipIf,
            &TWizardFormState::SkipIfCheck);
  return page;
}

QWidget* TfrmVODWizard::BuildPage9() {
  auto* page = new QWidget(pnlPages);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 5, 0, 0);
  rgMode = new QGroupBox(ToQString(strModeCaption), page);
  auto* modes = new QVBoxLayout(rgMode);
  auto* group = new QButtonGroup(this);
  // ModeIndex is the position in this array, since each button's id is its index.
  const String* captions[6] = {&strMode1, &strMode2, &strMode3, &strMode4, &strMode5, &strMode6};
  for (int i = 0; i < 6; ++i) {
    rbMode[i] = new QRadioButton(ToQString(*captions[i]), rgMode);
    group->addButton(rbMode[i], i);
    modes->addWidget(rbMode[i]);
  }
  layout->addWidget(rgMode);
  layout->addStretch(1);
  TBoundState mode = Chooses(FState.ModeIndex);
  // Indices outside 0 to 5 report disabled before ModeEnabled is read.
  mode.ItemEnabled = [this](Integer index) { return index >= 0 && index < 6 && FState.ModeEnabled[index]; };
  FBinder->Bind(group, mode);
  FBinder->Bind(rgMode, Access(FState.ModeGroup));
  return page;
}

// ---------------------------------------------------------------------------
// The format page

void TfrmVODWizard::RebuildFormatButtons() {
  // The category page's buttons are in both lists; each widget goes once.
  std::set<QWidget*> old(FCategoryControls.begin(), FCategoryControls.end());
  // nullptr is removed because FormatButtons holds nullptr for items that got no button.
  old.insert(FormatButtons.begin(), FormatButtons.end());
  old.erase(nullptr);
  for (QWidget* widget : old) delete widget;
  // The lists are cleared after deleting, so no list keeps a pointer to a deleted widget.
  FormatButtons.clear();
  FCategoryControls.clear();
  FCategoryHeaders.clear();
  // A new group each time, so old button ids and connections do not carry over; the connection is
  // made again at the end.
  delete FFormatGroup;
  FFormatGroup = new QButtonGroup(this);
  // One slot per format item, all nullptr; a nullptr slot also means the format has no button yet.
  FormatButtons.resize(FState.FormatItems.size(), nullptr);
  // Gives the position of a format type in FormatItems, or -1 if the type is not offered.
  auto indexOf = [&](int type) {
    for (size_t i = 0; i < FState.FormatItems.size(); ++i)
      if (FState.FormatItems[i] == type) return static_cast<int>(i);
    return -1;
  };
  auto addButton = [&](int index, QWidget* parent) {
    // The button's group id is the item's index, which is what FormatChosen receives.
    auto* button = new QRadioButton(ToQString(GetCaptionForFormat(FState.FormatItems[static_cast<size_t>(index)])), parent);
    FormatButtons[static_cast<size_t>(index)] = button;
    FFormatGroup->addButton(button, index);
    return button;
  };
  if (FState.ShowCategories && FWizard != nullptr) {
    const String captions[6] = {strWMIW_Documents, strWMIW_Spreadsheets, strWMIW_Email,
                                strWMIW_Databases, strWMIW_Web,          strWMIW_Other};
    const QStyle::StandardPixmap icons[6] = {QStyle::SP_FileIcon,      QStyle::SP_FileDialogDetailedView,
                                             QStyle::SP_MessageBoxInformation, QStyle::SP_DriveHDIcon,
                                             QStyle::SP_DriveNetIcon,  QStyle::SP_DirIcon};
    const std::vector<TImportFormatTypes> blocks = CategoryBlocks(FWizard->Categories());
    for (size_t b = 0; b < blocks.size(); ++b) {
      std::vector<int> members;
      // A type goes into the first block whose bits include it and not into later ones, since its
      // slot is no longer nullptr then.
      for (int type = 0; type < ImportTableTypeCount; ++type)
        if ((blocks[b] & ImportFormatBit(static_cast<TTableTypeImport>(type))) != 0 && indexOf(type) >= 0 &&
            FormatButtons[static_cast<size_t>(indexOf(type))] == nullptr)
          members.push_back(indexOf(type));
      // A block with no offered formats gets no header or picture.
      if (members.empty()) continue;
      auto* header = new QLabel(QStringLiteral(" ") + ToQString(captions[b]), pnlCategory);
      header->setFixedSize(CategoryLabelWidth, CategoryLabelHeight);
      header->setStyleSheet(QStringLiteral("background: rgb(49,98,197); color: white; font-weight: bold"));
      // Controls are added per block in the order header, picture, buttons; LayoutCategories
      // depends on that order.
      FCategoryControls.push_back(header);
      auto* image = new QLabel(pnlCategory);
      image->setPixmap(style()->standardIcon(icons[b]).pixmap(24, 24));
      image->setFixedSize(24, 24);
      FCategoryControls.push_back(image);
      // The block's height: header plus one pixel, then each button's height plus one pixel, the
      // same steps LayoutCategories uses.
      int height = CategoryLabelHeight + 1;
      for (int index : members) {
        QRadioButton* button = addButton(index, pnlCategory);
        FCategoryControls.push_back(button);
        height += button->sizeHint().height() + 1;
      }
      FCategoryHeaders.emplace_back(header, height);
      // Widgets created on a page that is already visible are not shown by themselves, so each is
      // shown here.
      for (QWidget* control : FCategoryControls) control->show();
    }
    // A column is as wide as its longest caption in the font in use, and a
    // little more, so no caption runs up to the next column's picture.
    FCategoryColumnWidth = CategoryLabelWidth;
    for (QRadioButton* button : FormatButtons)
      if (button != nullptr) FCategoryColumnWidth = std::max(FCategoryColumnWidth, button->sizeHint().width() - 22 + 8);
    for (QRadioButton* button : FormatButtons)
      if (button != nullptr) button->setFixedWidth(FCategoryColumnWidth + 22);
    // Headers match the column width so the columns line up.
    for (const auto& header : FCategoryHeaders) header.first->setFixedWidth(FCategoryColumnWidth);
    LayoutCategories();
  } else {
    auto* grid = static_cast<QGridLayout*>(rgTableType->layout());
    const int count = static_cast<int>(FState.FormatItems.size());
    // Fewer than 6 formats use one column, otherwise two; example: 7 formats give 4 per column, so
    // index 5 goes to row 1, column 1.
    const int columns = count < 6 ? 1 : 2;
    const int perColumn = (count + columns - 1) / columns;
    for (int i = 0; i < count; ++i) grid->addWidget(addButton(i, rgTableType), i % perColumn, i / perColumn);
  }
  connect(FFormatGroup, &QButtonGroup::idClicked, this, [this](int index) { Handle([&] { FState.FormatChosen(index); }); });
}

void TfrmVODWizard::LayoutCategories() {
  // Headers start 27 pixels in, leaving room for the picture on their left.
  int y = 5;
  int x = 27;
  const int clientHeight = pnlCategory->height();
  size_t header = 0;
  for (QWidget* control : FCategoryControls) {
    if (header < FCategoryHeaders.size() && control == FCategoryHeaders[header].first) {
      // A block starts a new column when it would not fit below and the column already has
      // something; example: height 300, y 250 and a block of 100 leave 50, so x moves on by the
      // column width plus 27.
      if (y > 5 && clientHeight - y < FCategoryHeaders[header].second) {
        y = 5;
        x += FCategoryColumnWidth + 27;
      }
      ++header;
      control->move(x, y);
      // Steps by the control's height plus one pixel, as RebuildFormatButtons counted the block's
      // height.
      y += control->height() + 1;
    } else if (qobject_cast<QRadioButton*>(control) != nullptr) {
      // Buttons start 22 pixels left of their header, so the indicator sits under the header's
      // left edge.
      control->move(x - 22, y);
      y += control->height() + 1;
    } else {
      // Only the picture is left: y has already moved past the header by 19 pixels, so y - 23 puts
      // the picture 4 pixels above the header's top, at the column's left edge.
      control->move(x - 27, y - 23);
    }
  }
}
