#include "platform/gui/GridView.h"

#include <QApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "platform/db/DataSet.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/GridCellEditors.h"
#include "platform/gui/GridDataController.h"
#include "platform/gui/GridNavigator.h"
#include "platform/gui/PopupEdit.h"
#include "platform/rtl/CountedText.h"
#include "platform/rtl/ResourceStrings.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/Strings.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/NamedFactories.h"

// ---------------------------------------------------------------------------
// Columns

void TcxGridDataBinding::SetFieldName(const String& value) {
  if (value == FFieldName) return;
  FFieldName = value;
  FColumn->GridView()->FColumnsChanged = true;
  FColumn->GridView()->LayoutColumns();
}

TcxGridDBColumn::TcxGridDBColumn(TcxGridDBTableView* view) : FView(view), FDataBinding(this) {}

int TcxGridDBColumn::Width() const { return FWidth >= 0 ? FWidth : FView->DefaultColumnWidth(); }

void TcxGridDBColumn::SetWidth(int value) {
  FWidth = std::max(value, 0);
  FView->ColumnWidthChanged(this);
}

int TcxGridDBColumn::Index() const {
  for (int i = 0; i < FView->ColumnCount(); ++i) {
    if (FView->Columns(i) == this) return i;
  }
  return -1;
}

void TcxGridDBColumn::SetVisible(bool value) {
  FVisible = value;
  FView->ColumnWidthChanged(this);
}

void TcxGridDBColumn::SetHorzAlignment(std::optional<TAlignment> value) {
  FHorzAlignment = value;
  FView->Invalidate();
}

TField* TcxGridDBColumn::Field() const { return FView->DataController()->ColumnField(Index()); }

void TcxGridDBColumn::SetProperties(std::shared_ptr<TcxCustomEditProperties> value) {
  FProperties = std::move(value);
  FView->Invalidate();
}

// ---------------------------------------------------------------------------
// The table widget

TcxGridSite::TcxGridSite(QWidget* parent) : QTableView(parent), FClickEditTimer(new QTimer(this)) {
  FClickEditTimer->setSingleShot(true);
  connect(FClickEditTimer, &QTimer::timeout, this, [this] {
    // The wheel or the scroll bar may have moved the view since the click:
    // the editor opens only on a cell the user still sees, and whole.
    const QModelIndex cell = currentIndex();
    if (state() == EditingState || !cell.isValid() || !viewport()->rect().intersects(visualRect(cell))) return;
    scrollTo(cell);
    edit(cell);
  });
  // The table widget selects a row whose header is pressed; here the press
  // also settles the frame when it leaves an inserted row.
  disconnect(verticalHeader(), SIGNAL(sectionPressed(int)), this, SLOT(selectRow(int)));
  connect(verticalHeader(), &QHeaderView::sectionPressed, this, &TcxGridSite::RowHeaderPressed);
}

void TcxGridSite::RowHeaderPressed(int row) {
  FClickEditTimer->stop();
  const TBeforeMove before = BeforeMove();
  MovingByUser(true);
  selectRow(row);
  MovingByUser(false);
  SettleMove(before, QGuiApplication::keyboardModifiers(), true);
}

void TcxGridSite::mousePressEvent(QMouseEvent* event) {
  FClickEditTimer->stop();
  const QModelIndex index = indexAt(event->position().toPoint());
  // Ctrl and Shift make a click a choice of rows, never a wish to edit.
  FPressedSelected = event->button() == Qt::LeftButton && index.isValid() && index == currentIndex() &&
                     !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) &&
                     selectionModel() != nullptr && selectionModel()->isSelected(index);
  const TBeforeMove before = BeforeMove();
  MovingByUser(true);
  QTableView::mousePressEvent(event);
  MovingByUser(false);
  SettleMove(before, event->modifiers(), true);
}

void TcxGridSite::mouseReleaseEvent(QMouseEvent* event) {
  QTableView::mouseReleaseEvent(event);
  const bool again = FPressedSelected && indexAt(event->position().toPoint()) == currentIndex();
  FPressedSelected = false;
  if (again && state() != EditingState) FClickEditTimer->start(QApplication::doubleClickInterval());
}

void TcxGridSite::mouseDoubleClickEvent(QMouseEvent* event) {
  FClickEditTimer->stop();
  QTableView::mouseDoubleClickEvent(event);
}

namespace {

bool MovesCurrentCell(int key) {
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return true;
    default:
      return false;
  }
}

// A key that edits, empties or opens the framed cell, or takes its row in or
// out of the selection: F2, F4 and Alt+Down, Ctrl+Space, Delete alone, and
// any key that types a character into the cell. A key
// that moves the frame scrolls with it already; Ctrl+Delete and Escape
// bring the row back themselves where they act on it.
bool ActsOnCurrentCell(const QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  switch (event->key()) {
    case Qt::Key_F2:
    case Qt::Key_F4:
      return true;
    case Qt::Key_Down:
      return (mods & Qt::AltModifier) != 0;
    case Qt::Key_Space:
      return mods == Qt::NoModifier || mods == Qt::ShiftModifier || mods == Qt::ControlModifier;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      return false;
    case Qt::Key_Delete:
      return mods == Qt::NoModifier;
    default: {
      // A character typed into the cell; Backspace, Tab and the other
      // control characters type nothing.
      const QString text = event->text();
      return !MovesCurrentCell(event->key()) && !text.isEmpty() && text.front() >= QChar(0x20) &&
             text.front() != QChar(0x7F) && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    }
  }
}

}  // namespace

// The table widget leaves the selection where it was when Ctrl is held with
// a key that moves the current cell, so that Ctrl+Space could add to it
// later. Here the selection would then show one row and the frame another,
// and a delete would take a row the user no longer looks at: with Ctrl the
// selection follows the frame as it does without it (Shift still extends).
QItemSelectionModel::SelectionFlags TcxGridSite::selectionCommand(const QModelIndex& index,
                                                                  const QEvent* event) const {
  if (FFollowing) return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
  if (event != nullptr && event->type() == QEvent::KeyPress && selectionMode() == ExtendedSelection) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    if ((key->modifiers() & Qt::ControlModifier) && MovesCurrentCell(key->key())) {
      const bool extend = (key->modifiers() & Qt::ShiftModifier) && key->key() != Qt::Key_Backtab;
      return (extend ? QItemSelectionModel::SelectCurrent : QItemSelectionModel::ClearAndSelect) |
             QItemSelectionModel::Rows;
    }
  }
  return QTableView::selectionCommand(index, event);
}

TcxGridSite::TBeforeMove TcxGridSite::BeforeMove() const {
  TBeforeMove before;
  auto* view = qobject_cast<TcxGridDBTableView*>(parentWidget());
  if (view == nullptr || model() == nullptr) return before;
  before.Row = currentIndex().row();
  before.Rows = model()->rowCount();
  before.Insert = view->DataController()->InsertRow();
  if (before.Insert >= 0) before.Selected = view->SelectedRows();
  return before;
}

void TcxGridSite::SettleMove(const TBeforeMove& before, Qt::KeyboardModifiers modifiers, bool click) {
  auto* view = qobject_cast<TcxGridDBTableView*>(parentWidget());
  if (view == nullptr || before.Insert < 0 || model()->rowCount() >= before.Rows) return;
  const int dropped = before.Insert;
  const int row = view->DataController()->FocusedRow();
  if (row < 0) return;
  // Rows below the one taken away moved up by one.
  auto shifted = [dropped](int r) { return r > dropped ? r - 1 : r; };
  std::vector<int> rows;
  if (modifiers & Qt::ShiftModifier) {
    for (int r = std::min(shifted(before.Row), row); r <= std::max(shifted(before.Row), row); ++r) rows.push_back(r);
  } else if (click && (modifiers & Qt::ControlModifier)) {
    for (int r : before.Selected)
      if (r != dropped && shifted(r) != row) rows.push_back(shifted(r));
    if (std::find(before.Selected.begin(), before.Selected.end(), row + (row >= dropped ? 1 : 0)) ==
        before.Selected.end())
      rows.push_back(row);
  } else {
    rows.push_back(row);
  }
  const int column = std::max(currentIndex().column(), 0);
  QItemSelection selection;
  for (int r : rows) selection.select(model()->index(r, 0), model()->index(r, model()->columnCount() - 1));
  // A later Shift move starts from the row a Shift move started from, else
  // from the framed row: the widget takes its start from its current cell.
  const int anchor = (modifiers & Qt::ShiftModifier) ? std::min(shifted(before.Row), model()->rowCount() - 1) : row;
  view->FFollowing = true;
  FFollowing = true;
  setCurrentIndex(model()->index(anchor, column));
  FFollowing = false;
  selectionModel()->setCurrentIndex(model()->index(row, column), QItemSelectionModel::NoUpdate);
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  view->FFollowing = false;
}

void TcxGridSite::CommitOpenEditor() {
  if (state() != EditingState) return;
  QWidget* editor = indexWidget(currentIndex());
  if (editor == nullptr) return;
  commitData(editor);
  closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TcxGridSite::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  if (model() != nullptr && model()->rowCount() > 0) return;
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::PlaceholderText));
  painter.drawText(viewport()->rect().adjusted(0, 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                   ToQString(ResourceString(scxGridNoDataInfoText)));
}

void TcxGridSite::keyPressEvent(QKeyEvent* event) {
  FClickEditTimer->stop();
  if (state() == EditingState) {
    // A click on the scroll bar gives the grid the focus while the cell's
    // editor stays open: the key is still the editor's, and its cell is
    // brought into view first, as for a key the editor has itself.
    // A key the editor leaves comes back here, and is the grid's then.
    QWidget* editor = indexWidget(currentIndex());
    QWidget* focus = QApplication::focusWidget();
    if (editor != nullptr && !FForwardingKey && focus != editor && !editor->isAncestorOf(focus)) {
      scrollTo(currentIndex());
      editor->setFocus(Qt::OtherFocusReason);
      QWidget* target = editor;
      while (QWidget* proxy = target->focusProxy()) target = proxy;
      FForwardingKey = true;
      TScopeExit done([this] { FForwardingKey = false; });
      QApplication::sendEvent(target, event);
      return;
    }
  }
  if (state() != EditingState) {
    // The wheel or the scroll bar may have taken the framed cell off
    // screen: a key that acts on it brings it back first, so that nothing
    // changes where the user cannot see it.
    if (ActsOnCurrentCell(event) && currentIndex().isValid()) scrollTo(currentIndex());
    if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
      emit InsertKey();
      return;
    }
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
      emit DeleteKey();
      return;
    }
    // Delete alone empties the current cell: null for every type, a check
    // box's included (which clicks toggle between true and false only).
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && model() != nullptr &&
        currentIndex().isValid() &&
        (model()->flags(currentIndex()) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable))) {
      Guarded([&] { model()->setData(currentIndex(), QVariant(), Qt::EditRole); });
      return;
    }
    if (event->key() == Qt::Key_Escape) {
      emit EscapeKey();
      return;
    }
    // Ctrl+Space adds the framed row to the selection or takes it out; it
    // types nothing into the cell.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::ControlModifier) {
      if (selectionMode() == ExtendedSelection && currentIndex().isValid())
        selectionModel()->select(currentIndex(), QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
      return;
    }
    // F4 and Alt+Down open a popup editor's list from the cell itself.
    const bool dropKey = event->key() == Qt::Key_F4 ||
                         (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier));
    auto* view = qobject_cast<TcxGridDBTableView*>(parentWidget());
    const int column = currentIndex().column();
    const bool popupColumn = view != nullptr && column >= 0 && column < view->ColumnCount() &&
                             view->Columns(column)->Properties() != nullptr;
    if (dropKey && popupColumn && edit(currentIndex(), EditKeyPressed, event)) {
      if (auto* editor = qobject_cast<TPopupEdit*>(indexWidget(currentIndex()))) editor->DropDown();
      return;
    }
  }
  const TBeforeMove before = BeforeMove();
  MovingByUser(true);
  QTableView::keyPressEvent(event);
  MovingByUser(false);
  SettleMove(before, event->modifiers(), false);
}

void TcxGridSite::MovingByUser(bool value) {
  if (auto* view = qobject_cast<TcxGridDBTableView*>(parentWidget())) view->FUserMove = value;
}

// ---------------------------------------------------------------------------
// The view

TcxGridDBTableView::TcxGridDBTableView(QWidget* parent)
    : QWidget(parent), FController(std::make_unique<TcxGridDataController>(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FSite = new TcxGridSite(this);
  FSite->setModel(FController.get());
  FSite->setItemDelegate(new TcxGridCellDelegate(this));
  FSite->setSelectionBehavior(QAbstractItemView::SelectRows);
  FSite->setSelectionMode(QAbstractItemView::SingleSelection);
  FSite->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  FSite->verticalHeader()->setDefaultSectionSize(FSite->fontMetrics().height() + 6);
  FSite->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  FSite->verticalHeader()->setFixedWidth(12);
  FSite->horizontalHeader()->setDefaultSectionSize(FDefaultColumnWidth);
  FSite->setWordWrap(false);
  // A narrow column clips its values rather than spend its few pixels on
  // an ellipsis.
  FSite->setTextElideMode(Qt::ElideNone);
  layout->addWidget(FSite, 1);
  FNavigator = new TcxGridNavigator(this);
  layout->addWidget(FNavigator);

  connect(FController.get(), &TcxGridDataController::FocusedRowChanged, this,
          [this](int row) { FollowFocusedRow(row); });
  connect(FController.get(), &TcxGridDataController::StateChanged, FNavigator, &TcxGridNavigator::UpdateButtons);
  connect(FController.get(), &TcxGridDataController::UpdateDataRequested, FSite, &TcxGridSite::CommitOpenEditor);
  connect(FController.get(), &QAbstractItemModel::modelReset, this, [this] { LayoutColumns(); });
  connect(FSite->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &TcxGridDBTableView::CurrentRowChanged);
  connect(FSite, &TcxGridSite::InsertKey, this, [this] { Guarded([&] { InsertRecord(); }); });
  connect(FSite, &TcxGridSite::DeleteKey, this, [this] { Guarded([&] { DeleteRecords(); }); });
  connect(FSite, &TcxGridSite::EscapeKey, this, [this] { Guarded([&] { CancelRecord(); }); });
}

TcxGridDBTableView::~TcxGridDBTableView() {
  // The site goes with the widget tree after this; it must not ask a
  // controller that is gone.
  FSite->setModel(nullptr);
}

TcxGridDBColumn* TcxGridDBTableView::CreateColumn() {
  FColumns.push_back(std::make_unique<TcxGridDBColumn>(this));
  FColumnsChanged = true;
  LayoutColumns();
  return FColumns.back().get();
}

void TcxGridDBTableView::ClearItems() {
  FColumns.clear();
  FColumnsChanged = true;
  LayoutColumns();
}

void TcxGridDBTableView::EndUpdate() {
  if (FUpdateCount > 0) --FUpdateCount;
  LayoutColumns();
}

void TcxGridDBTableView::LayoutColumns() {
  if (Updating()) return;
  if (FColumnsChanged) {
    FColumnsChanged = false;
    FController->ColumnsChanged();  // resets the model, which lays out again
    return;
  }
  QHeaderView* header = FSite->horizontalHeader();
  for (int i = 0; i < ColumnCount() && i < header->count(); ++i) {
    header->resizeSection(i, Columns(i)->Width());
    FSite->setColumnHidden(i, !Columns(i)->Visible());
  }
}

void TcxGridDBTableView::ColumnWidthChanged(TcxGridDBColumn* column) {
  if (Updating()) return;
  const int index = column->Index();
  if (index >= 0 && index < FSite->horizontalHeader()->count()) {
    FSite->horizontalHeader()->resizeSection(index, column->Width());
    FSite->setColumnHidden(index, !column->Visible());
  }
}

void TcxGridDBTableView::Invalidate() { FSite->viewport()->update(); }

std::vector<int> TcxGridDBTableView::ShownColumns() const {
  std::vector<int> shown;
  const QHeaderView* header = FSite->horizontalHeader();
  // The header's order once it has the columns; theirs until then.
  const bool laidOut = header->count() == ColumnCount();
  for (int position = 0; position < ColumnCount(); ++position) {
    const int index = laidOut ? header->logicalIndex(position) : position;
    if (index >= 0 && index < ColumnCount() && Columns(index)->Visible()) shown.push_back(index);
  }
  return shown;
}

bool TcxGridDBTableView::NavigatorVisible() const { return !FNavigator->isHidden(); }
void TcxGridDBTableView::SetNavigatorVisible(bool value) { FNavigator->setVisible(value); }

bool TcxGridDBTableView::MultiSelect() const {
  return FSite->selectionMode() == QAbstractItemView::ExtendedSelection;
}
void TcxGridDBTableView::SetMultiSelect(bool value) {
  FSite->setSelectionMode(value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

bool TcxGridDBTableView::HeaderEndEllipsis() const {
  return FSite->horizontalHeader()->textElideMode() == Qt::ElideRight;
}
void TcxGridDBTableView::SetHeaderEndEllipsis(bool value) {
  FSite->horizontalHeader()->setTextElideMode(value ? Qt::ElideRight : Qt::ElideNone);
}

void TcxGridDBTableView::ShowFilterCustomizeDialog() {
  TDataSet* dataSet = FController->DataSet();
  if (dataSet == nullptr) return;
  FSite->CommitOpenEditor();
  bool accepted = false;
  const QString expression =
      QInputDialog::getText(this, ToQString(ResourceString(cxSFilterDialogCaption)),
                            ToQString(ResourceString(cxSFilterDialogPrompt)), QLineEdit::Normal,
                            ToQString(dataSet->Filtered() ? dataSet->Filter() : String()), &accepted);
  if (!accepted) return;
  const String filter = FromQString(expression.trimmed());
  dataSet->SetFiltered(false);
  dataSet->SetFilterText(filter);
  dataSet->SetFiltered(!filter.empty());
}

void TcxGridDBTableView::FollowFocusedRow(int row, bool select) {
  FNavigator->UpdateButtons();
  // A key or click moving the frame leaves the selection to the table
  // widget (and SettleMove): one set here meanwhile would be toggled off
  // by a Ctrl+click that only meant to add the row.
  if (row < 0 || FUserMove || FFollowing) return;
  const QModelIndex current = FSite->currentIndex();
  if (current.isValid() && current.row() == row && !select) return;
  FFollowing = true;
  const QModelIndex target = FController->index(row, std::max(current.column(), 0));
  // Through the widget, so that a Shift move starts from the row the frame
  // went to.
  FSite->FFollowing = true;
  FSite->setCurrentIndex(target);
  FSite->FFollowing = false;
  FFollowing = false;
  FSite->scrollTo(target);
}

void TcxGridDBTableView::CurrentRowChanged(const QModelIndex& current, const QModelIndex&) {
  if (FFollowing || !current.isValid()) return;
  const bool moved = Guarded([&] { FController->FocusRow(current.row()); });
  // A record that could not be left keeps the focus.
  if (!moved) {
    const bool user = std::exchange(FUserMove, false);
    FollowFocusedRow(FController->FocusedRow());
    FUserMove = user;
  }
}

std::vector<int> TcxGridDBTableView::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : FSite->selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The navigator's moves, like a key's, leave the framed row alone selected,
// also where the frame stays (a new row takes the framed row's place).
void TcxGridDBTableView::GoFirst() {
  if (TDataSet* d = FController->DataSet()) d->First();
  FollowFocusedRow(FController->FocusedRow(), true);
}
void TcxGridDBTableView::GoPrior() {
  if (TDataSet* d = FController->DataSet()) d->Prior();
  FollowFocusedRow(FController->FocusedRow(), true);
}
void TcxGridDBTableView::GoNext() {
  if (TDataSet* d = FController->DataSet()) d->Next();
  FollowFocusedRow(FController->FocusedRow(), true);
}
void TcxGridDBTableView::GoLast() {
  if (TDataSet* d = FController->DataSet()) d->Last();
  FollowFocusedRow(FController->FocusedRow(), true);
}

void TcxGridDBTableView::InsertRecord() {
  FSite->CommitOpenEditor();
  FController->InsertRecord(false);
  FollowFocusedRow(FController->FocusedRow(), true);
}

namespace {

// How many records a delete of several takes, in the language of the
// grid's question.
String DeletedRowsCount(Int64 count) {
  const TTextLanguage language = ResourceLanguage();
  const char16_t* forms = language == TTextLanguage::Slovene
                              ? u"Izbrisan bo %d zapis.|Izbrisana bosta %d zapisa.|Izbrisani bodo %d zapisi.|"
                                u"Izbrisanih bo %d zapisov."
                              : u"%d record will be deleted.|%d records will be deleted.";
  return Format(CountedForm(language, forms, count), {count});
}

}  // namespace

std::vector<int> TcxGridDBTableView::ChosenRows() const {
  std::vector<int> rows = SelectedRows();
  if (!rows.empty()) return rows;
  if (FController->FocusedRow() >= 0) rows.push_back(FController->FocusedRow());
  return rows;
}

void TcxGridDBTableView::DeleteRecords() {
  TDataSet* dataSet = FController->DataSet();
  if (dataSet == nullptr) return;
  FSite->CommitOpenEditor();
  std::vector<int> rows = ChosenRows();
  if (rows.empty()) return;
  const bool several = rows.size() > 1;
  // The one row asked about is on screen when the question comes, wherever
  // the wheel or the scroll bar took the view meanwhile.
  if (!several) FSite->scrollTo(FController->index(rows.front(), std::max(FSite->currentIndex().column(), 0)));
  String text = ResourceString(several ? scxGridDeletingSelectedConfirmationText : scxGridDeletingFocusedConfirmationText);
  String said;
  if (several) said = DeletedRowsCount(static_cast<Int64>(rows.size()));
  if (OnDeletingNote) {
    const String note = OnDeletingNote(rows);
    if (!note.empty()) said += (said.empty() ? u"" : u" ") + note;
  }
  if (!said.empty()) text += u"\n\n" + said;
  if (!MessageConfirm(this, ResourceString(SMsgDlgConfirm), text)) return;
  {
    // The rows go from the grid's end while the dataset deletes: the frame
    // the table widget moves meanwhile must not move the dataset.
    const bool following = std::exchange(FFollowing, true);
    TScopeExit restore([&] { FFollowing = following; });
    FController->DeleteRows(std::move(rows));
  }
  // The row framed after the delete is shown selected, as after any other
  // move, whether or not the frame had to move.
  FSite->selectionModel()->clearSelection();
  FollowFocusedRow(FController->FocusedRow(), true);
}

void TcxGridDBTableView::EditRecord() {
  if (TDataSet* d = FController->DataSet()) d->Edit();
}

void TcxGridDBTableView::PostRecord() { PostEditing(); }

void TcxGridDBTableView::CancelRecord() {
  FSite->closePersistentEditor(FSite->currentIndex());
  TDataSet* dataSet = FController->DataSet();
  if (dataSet == nullptr) return;
  // The values the cancel takes back are seen going.
  if (IsEditState(dataSet->State()) && FSite->currentIndex().isValid()) FSite->scrollTo(FSite->currentIndex());
  dataSet->Cancel();
}

void TcxGridDBTableView::RefreshRecords() {
  if (TDataSet* d = FController->DataSet()) d->Refresh();
}

void TcxGridDBTableView::PostEditing() {
  FSite->CommitOpenEditor();
  TDataSet* dataSet = FController->DataSet();
  if (dataSet != nullptr && IsEditState(dataSet->State())) dataSet->Post();
}

// ---------------------------------------------------------------------------
// The grid

TcxGrid::TcxGrid(QWidget* parent) : QWidget(parent), FLevel(std::make_unique<TcxGridLevel>()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

TcxGrid::~TcxGrid() = default;

void TcxGrid::AttachView(TcxGridDBTableView* view) {
  layout()->addWidget(view);
  delete FLevel->FGridView;
  FLevel->FGridView = view;
  view->Loaded();
}

// ---------------------------------------------------------------------------
// Registered view classes

namespace {

TNamedFactories<TcxGridViewFactory>& ViewClasses() {
  static TNamedFactories<TcxGridViewFactory> classes;
  return classes;
}

}  // namespace

void RegisterGridViewClass(const String& description, TcxGridViewFactory factory) {
  ViewClasses().Register(description, std::move(factory));
}

void UnregisterGridViewClass(const String& description) { ViewClasses().Unregister(description); }

std::vector<String> RegisteredGridViewClasses() { return ViewClasses().Names(); }

TcxGridDBTableView* CreateRegisteredGridView(const String& description, QWidget* grid) {
  const TcxGridViewFactory* factory = ViewClasses().Find(description);
  return factory ? (*factory)(grid) : nullptr;
}
