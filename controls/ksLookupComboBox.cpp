/*
 * Provides a drop-down edit whose popup is a grid bound to a list data source. The source comes
 * either from a code list chosen by lookup type or from a source passed in by the caller.
 * FEditValue holds the key, while the editor shows the matching list text. SetLookupType leads to
 * AssignLookupTypeValues and BindCodeListSource, and OpenDataset later opens the list and makes
 * its columns once. A drop-down runs DoInitPopup to open the list and highlight the current key,
 * handles keys through MoveInPopup and TypeInPopup, and ends in DoCloseUp. On Enter or Tab,
 * DoCloseUp reads the highlighted row's key into FEditValue and its column values into FSelValues.
 * A source the combo made for itself is owned and is freed by ReleaseOwnedSource.
 */
#include "controls/ksLookupComboBox.h"

#include "controls/ksLookupComboBoxProperties.h"
#include "controls/ksLookupGlyph.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QItemSelectionModel>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>

#include "ksLookup/core/KyDataProvider.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/gui/GridDataController.h"
#include "platform/gui/GridView.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/FloatTextExact.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/TextConvert.h"

namespace {

// Splits the names on ';' and drops empty parts, so "Code;;Name;" gives ["Code","Name"] and an
// empty string gives no names.
std::vector<String> FieldNames(StringView names) {
  std::vector<String> result;
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find(u';', start);
    if (end == StringView::npos) end = names.size();
    if (end > start) result.emplace_back(names.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

// Only non-null keys of the float types count as real keys.
bool IsRealKey(const TField& key) {
  const TFieldType type = key.DataType();
  return !key.IsNull() && (type == ftFloat || type == ftSingle || type == ftExtended);
}

}  // namespace

// Returns the key itself when the source, fields or key are missing, or when no text is found. For
// example, key "7" on a row whose list field is "Oslo" gives "Oslo", and a key not in the list
// gives "7".
String LookupListText(TDataSource* source, const String& keyField, const String& listField, const String& key) {
  TDataSet* dataset = source != nullptr ? source->DataSet() : nullptr;
  if (dataset == nullptr || keyField.empty() || listField.empty() || key.empty()) return key;
  // An inactive dataset is opened here as a side effect of the lookup.
  if (!dataset->Active()) dataset->Open();
  if (dataset->FindField(listField) == nullptr || dataset->FindField(keyField) == nullptr) return key;
  const Variant text = dataset->Lookup(keyField, Variant(key), listField);
  return text.IsNull() || text.IsEmpty() ? key : VarToStr(text);
}

TkscxLookupComboBox::TkscxLookupComboBox(QWidget* parent) : TPopupEdit(parent), FGrid(new TcxGridDBTableView) {
  // The glyph button is index 1, the ellipsis that SetVisibleButtons and EllipsisIndex use; index
  // 0 is the drop-down.
  AddButton(bkGlyph, 1);
  SetButtonGlyph(1, LookupImageGlyph());
  ClearKey = QKeySequence(Qt::Key_Delete);
  SetVisibleButtons(lbBoth);
  FGrid->SetNavigatorVisible(false);
  FGrid->SetGroupByBox(false);
  SetPopupControl(FGrid);
  DropDownAutoSize = true;
  // A click on a row chooses it, as Enter does; the list closes with it.
  ConnectGuarded(FGrid->Site(), &QAbstractItemView::clicked, [this](const QModelIndex& index) {
    // The click is handled only for a valid row while the list is open.
    if (index.isValid() && DroppedDown()) CloseUp(crEnter);
  });
  FGrid->OnCustomDrawCell = [this](TcxGridDBTableView* grid, TcxCanvas& canvas,
                                   const TcxGridTableDataCellViewInfo& info, bool&) {
    BeforeDrawCell(grid, canvas, info);
  };
}

namespace {

// A row of the drop-down as the lookup's paint hook reads a record: the
// drop-down's columns are its fields.
class TDropDownRecord : public IKyRecord {
 public:
  // The record's fields are the grid's columns and its record number counts from 1, so row 0 is
  // record 1.
  TDropDownRecord(TcxGridDBTableView* grid, int row) : FGrid(grid), FRow(row) {}
  Variant GetFieldValue(Integer index) override { return FGrid->DataController()->CellValue(FRow, index); }
  String GetFieldName(Integer index) override { return FGrid->Columns(index)->DataBinding().FieldName(); }
  Integer GetFieldCount() override { return FGrid->ColumnCount(); }
  Integer GetRecNo() override { return FRow + 1; }
  // Names are matched without regard to case, and an unknown name gives an empty Variant.
  Variant FieldValueByName(const String& name) override {
    for (int i = 0; i < FGrid->ColumnCount(); ++i)
      if (AnsiSameText(GetFieldName(i), name)) return GetFieldValue(i);
    return Variant();
  }
  TDataSet* GetMemoryDataSet() override { return FGrid->DataController()->DataSet(); }

 private:
  TcxGridDBTableView* FGrid;
  int FRow;
};

}  // namespace

void TkscxLookupComboBox::BeforeDrawCell(TcxGridDBTableView* grid, TcxCanvas& canvas,
                                         const TcxGridTableDataCellViewInfo& info) {
  TksCodeList* codeList = CodeList();
  // Without a code list, the cell is drawn with the grid's defaults.
  if (codeList == nullptr) return;
  // A cell without a column item is reported as column -1.
  const int column = info.Item != nullptr ? info.Item->Index() : -1;
  if (codeList->OnBeforeDrawCell) codeList->OnBeforeDrawCell(grid, info.RecordIndex, column, info, canvas);
  if (!codeList->OnBeforeGridCellPaintEvent) return;
  TDropDownRecord record(grid, info.RecordIndex);
  TKyGridCellPaintInfo paint;
  paint.ColumnIndex = column;
  paint.FieldIndex = column;
  paint.BackColor = Integer(canvas.Brush.Color);
  paint.TextColor = Integer(canvas.Font.Color);
  // The same table reads the canvas font's flags into the paint info and writes them back
  // afterwards.
  const std::pair<bool TCanvasFont::*, TKyFontStyle> styles[] = {{&TCanvasFont::Bold, kfsBold},
                                                                 {&TCanvasFont::Italic, kfsItalic},
                                                                 {&TCanvasFont::Underline, kfsUnderline},
                                                                 {&TCanvasFont::StrikeOut, kfsStrikeOut}};
  for (const auto& [flag, style] : styles)
    if (canvas.Font.*flag) paint.FontStyle.insert(style);
  // A cell counts as selected when its row is the view's current row.
  paint.IsSelected = grid->Site()->currentIndex().row() == info.RecordIndex;
  codeList->OnBeforeGridCellPaintEvent(nullptr, &record, paint);
  // Everything the host chose is drawn: the back, the text's colour, its style.
  canvas.Brush.Color = TColor(paint.BackColor);
  canvas.Font.Color = TColor(paint.TextColor);
  // The style is replaced as a whole, so a flag the host removes is cleared on the canvas.
  for (const auto& [flag, style] : styles) canvas.Font.*flag = paint.FontStyle.count(style) > 0;
}

TkscxLookupComboBox::~TkscxLookupComboBox() { ReleaseOwnedSource(); }

bool TkscxLookupComboBox::FilterEvent(QObject* watched, QEvent* event) {
  // With incremental filtering the editor keeps the typing while its list
  // is open: what is typed in the list goes on to the editor and its
  // filter, as the edit keys do.
  if (IncrementalFiltering && event->type() == QEvent::KeyPress && watched != InnerEdit() && DroppedDown()) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QString typed = key->text();
    const bool editKey = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
                         key->key() == Qt::Key_Left || key->key() == Qt::Key_Right;
    // Keys with Ctrl or Alt pass through unchanged, so list shortcuts still work.
    if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
        (editKey || (!typed.isEmpty() && typed.at(0).isPrint()))) {
      // A copy goes to the editor and the original is consumed, so the list never acts on the key
      // as well.
      QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), typed, key->isAutoRepeat(), key->count());
      QApplication::sendEvent(InnerEdit(), &copy);
      return true;
    }
  }
  // The host's double-click handler (the code list's, unless the combo
  // has its own) answers a double click in the edit: a click in the list
  // already chose and closed it.
  if (watched == InnerEdit() && event->type() == QEvent::MouseButtonDblClick && OnDblClick) OnDblClick(this);
  return TPopupEdit::FilterEvent(watched, event);
}

void TkscxLookupComboBox::ReleaseOwnedSource() {
  // Only a source the combo made is freed; a code list's shared source is left alone.
  if (!FOwnedDataSource || FListSource == nullptr) return;
  TDataSet* dataset = FListSource->DataSet();
  // The grid is detached first, then the dataset is detached from the source, so nothing still
  // points at the objects when they are deleted.
  FGrid->DataController()->SetDataSource(nullptr);
  FListSource->SetDataSet(nullptr);
  delete dataset;
  delete FListSource;
  FListSource = nullptr;
  FOwnedDataSource = false;
}

void TkscxLookupComboBox::SetVisibleButtons(TkscxLookupButtons value) {
  FVisibleButtons = value;
  SetButtonVisible(0, HasLookupButton(value, lbDropDown));
  SetButtonVisible(1, HasLookupButton(value, lbEllipsisButton));
}

void TkscxLookupComboBox::SetLookupType(TksLookupType value) {
  FLookupType = value;
  // Each change of lookup type rebinds the list straight away.
  AssignLookupTypeValues();
}

void TkscxLookupComboBox::SetListSource(TDataSource* source, const String& keyFieldNames,
                                        const String& listFieldNames) {
  // A source passed in here is never owned: the release clears the owned flag and nothing sets it
  // again.
  ReleaseOwnedSource();
  FListSource = source;
  FKeyFieldNames = keyFieldNames;
  FGrid->ClearItems();
  // One column is made per named field, so "Code;Name" gives two columns. Because the grid then
  // has columns, OpenDataset makes no code-list columns.
  for (const String& name : FieldNames(listFieldNames)) FGrid->CreateColumn()->DataBinding().SetFieldName(name);
  FGrid->DataController()->SetDataSource(source);
}

TksCodeList* TkscxLookupComboBox::CodeList() const {
  // Null for ltEmpty or when there are no code-list objects.
  return (FLookupType != ltEmpty && CodeListObjects) ? CodeListObjects->FindCodeList(FLookupType) : nullptr;
}

void TkscxLookupComboBox::BindCodeListSource(TksCodeList& codeList) {
  ReleaseOwnedSource();
  // With individual settings, the combo gets its own owned source over a new dataset; otherwise it
  // shares the code list's initialised source.
  if (LookupTypeIndividualSettings) {
    auto* source = new TDataSource();
    source->SetDataSet(codeList.GetNewDataset());
    FListSource = source;
    FOwnedDataSource = true;
  } else {
    codeList.InitializeDataset();
    FListSource = codeList.DataSource();
  }
  FGrid->DataController()->SetDataSource(FListSource);
}

void TkscxLookupComboBox::AssignLookupTypeValues() {
  TksCodeList* codeList = CodeList();
  if (codeList == nullptr) return;
  FKeyFieldNames = codeList->KeyField();
  if (!OnDblClick) OnDblClick = codeList->OnDblClick;
  SetVisibleButtons(codeList->VisibleButtons());
  // This is true when the code list's first field is its key field, compared without regard to
  // case. In that case SetEditValue shows the key itself and the dataset is left closed here.
  ShowFieldNameValue =
      codeList->Fields().Count() > 0 && AnsiSameText(codeList->Fields()[0].FFieldName, codeList->KeyField());
  // The columns are rebuilt from the code list by the next OpenDataset.
  FGrid->ClearItems();
  FCreatedFields = false;
  BindCodeListSource(*codeList);
  if (!ShowFieldNameValue) OpenDataset();
  // The list is fixed when the code list's database fixed-list flag is set, and takes free text
  // otherwise.
  ListStyle = codeList->IsFixedListDB() ? lsEditFixedList : lsEditList;
  DropDownAutoSize = true;
}

void TkscxLookupComboBox::RefreshOrOpenList() {
  if (FListSource == nullptr || FListSource->DataSet() == nullptr) return;
  TDataSet* dataset = FListSource->DataSet();
  if (dataset->Active()) {
    dataset->Refresh();
  } else {
    dataset->Open();
  }
}

void TkscxLookupComboBox::MakeColumnsFromCodeList() {
  TksCodeList* codeList = CodeList();
  if (codeList != nullptr) {
    // The code list's own dataset is opened even when the combo lists from its own copy.
    if (TDataSet* own = codeList->DataSource()->DataSet()) own->Open();
    // The fields are sorted before the columns are made, so the columns follow the sorted order.
    codeList->Fields().SortFields();
    FGrid->BeginUpdate();
    for (int i = 0; i < codeList->Fields().Count(); ++i) {
      const TksCodeListField& field = codeList->Fields()[i];
      TcxGridDBColumn* column = FGrid->CreateColumn();
      column->DataBinding().SetFieldName(field.FFieldName);
      // A zero width or an empty caption leaves the grid's default for that column.
      if (field.FWidth != 0) column->SetWidth(field.FWidth);
      if (!field.FCaption.empty()) column->SetCaption(field.FCaption);
    }
    FGrid->EndUpdate();
  }
  // The flag is set even when there is no code list, so no retry happens until
  // AssignLookupTypeValues clears it.
  FCreatedFields = true;
}

void TkscxLookupComboBox::OpenDataset() {
  if (FListSource != nullptr && FListSource->DataSet() != nullptr) {
    if (CheckGlobalLookupRefresh(FLookupType)) {
      RefreshOrOpenList();
    } else {
      FListSource->DataSet()->Open();
    }
  }
  // Columns are made at most once per binding, never for ltEmpty, and never when the grid already
  // has columns, such as those from SetListSource.
  if (FCreatedFields || FLookupType == ltEmpty || FGrid->ColumnCount() > 0) return;
  MakeColumnsFromCodeList();
}

int TkscxLookupComboBox::EllipsisIndex() const {
  // The index counts only shown buttons: with both shown the ellipsis is 1, with only the ellipsis
  // it is 0, and -1 means it is hidden.
  if (!ButtonVisible(1)) return -1;
  return ButtonVisible(0) ? 1 : 0;
}

void TkscxLookupComboBox::RunEllipsis() {
  // The combo's own handler takes priority. The default handler gets an open dataset first when
  // ShowFieldNameValue has left it closed.
  if (OnEllipsisButtonClick) {
    OnEllipsisButtonClick(this);
  } else if (defEventHandlers && defEventHandlers->FLookupBtnClickHandler) {
    if (ShowFieldNameValue) OpenDataset();
    defEventHandlers->FLookupBtnClickHandler(this);
  }
}

void TkscxLookupComboBox::DoButtonDown(int visibleIndex) {
  if (OnBeforeButtonClick) {
    bool cancel = false;
    // The hook may set cancel, which stops the click before any button acts.
    OnBeforeButtonClick(this, visibleIndex, cancel);
    if (cancel) return;
  }
  if (visibleIndex == EllipsisIndex()) {
    RunEllipsis();
  } else {
    TPopupEdit::DoButtonDown(visibleIndex);
  }
}

void TkscxLookupComboBox::Undo() {
  // Restores the value saved when the list was opened.
  SetEditValue(FOldEditValue);
  FUndoCalledDuringKeyDown = true;
}

void TkscxLookupComboBox::DoInitPopup() {
  // Saved for Undo and for comparing changes.
  FOldEditValue = FEditValue;
  // The host is asked once per drop-down.
  if (CheckGlobalLookupRefresh(FLookupType)) {
    RefreshOrOpenList();
  } else if (FListSource != nullptr && FListSource->DataSet() != nullptr) {
    FListSource->DataSet()->Open();
  }
  if (!FCreatedFields && FLookupType != ltEmpty && FGrid->ColumnCount() == 0) MakeColumnsFromCodeList();
  LocateEditValue();
}

void TkscxLookupComboBox::LocateEditValue() {
  TDataSet* dataset = FListSource != nullptr ? FListSource->DataSet() : nullptr;
  // A match needs an active dataset, key fields and a non-empty value, and is found without regard
  // to case.
  const bool found = dataset != nullptr && dataset->Active() && !FKeyFieldNames.empty() && !FEditValue.empty() &&
                     dataset->Locate(FKeyFieldNames, Variant(FEditValue), loCaseInsensitive);
  // The dataset's current record is no choice of the user's: where the
  // value is not in the list, nothing is shown as chosen.
  HighlightRow(found ? FGrid->DataController()->FocusedRow() : -1);
}

int TkscxLookupComboBox::HighlightedRow() const {
  const QTableView* site = FGrid->Site();
  const QModelIndex current = site->currentIndex();
  // A current index counts only when its row is also selected, so a current index left after the
  // selection is cleared gives -1.
  return current.isValid() && site->selectionModel()->isRowSelected(current.row(), QModelIndex()) ? current.row()
                                                                                                  : -1;
}

void TkscxLookupComboBox::HighlightRow(int row) {
  QTableView* site = FGrid->Site();
  QItemSelectionModel* selection = site->selectionModel();
  // A negative or out-of-range row clears the selection, and nothing is then shown as chosen.
  if (row < 0 || row >= site->model()->rowCount()) {
    selection->clear();
    return;
  }
  // The current column is kept, or column 0 when there is none.
  const QModelIndex target = site->model()->index(row, std::max(site->currentIndex().column(), 0));
  // The view moves the list's dataset to the row it makes current.
  selection->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  FGrid->DataController()->FocusRow(row);
  site->scrollTo(target);
}

bool TkscxLookupComboBox::MoveInPopup(int key, Qt::KeyboardModifiers modifiers) {
  const QTableView* site = FGrid->Site();
  const int rows = site->model()->rowCount();
  // An empty list consumes the key without moving.
  if (rows == 0) return true;
  const int rowHeight = std::max(1, site->verticalHeader()->defaultSectionSize());
  // A page is the number of visible rows less one, at least 1; for example, a 200-pixel viewport
  // with 20-pixel rows gives 9.
  const int page = std::max(1, site->viewport()->height() / rowHeight - 1);
  // The open list has the keys and no caret: Home and End go to its ends,
  // as Ctrl+Home and Ctrl+End do.
  if (key == Qt::Key_Home || key == Qt::Key_End) modifiers |= Qt::ControlModifier;
  const int row = ListMoveTarget(key, modifiers, HighlightedRow(), rows, page);
  // -2 means ListMoveTarget does not handle the key, so it is passed back to the caller.
  if (row == -2) return false;
  HighlightRow(row);
  return true;
}

bool TkscxLookupComboBox::TypeInPopup(const QString& text) {
  // The list's own search by typed keys (those typed in quick succession
  // add up), in its first shown column, from the chosen row on, or from
  // the first row when none is chosen; the row it finds is chosen.
  QTableView* site = FGrid->Site();
  const int rows = site->model()->rowCount();
  const std::vector<int> shown = FGrid->ShownColumns();
  if (rows == 0 || shown.empty()) return true;
  const int current = HighlightedRow();
  // With no chosen row, the search starts at the last row so that it wraps round to the first row.
  const QModelIndex from = site->model()->index(current >= 0 ? current : rows - 1, shown.front());
  QItemSelectionModel* selection = site->selectionModel();
  // NoUpdate moves the current index without selecting it, so a failed search adds no highlight.
  selection->setCurrentIndex(from, QItemSelectionModel::NoUpdate);
  site->keyboardSearch(text);
  const QModelIndex found = selection->currentIndex();
  const bool matches = found.isValid() && found.data(Qt::DisplayRole).toString().startsWith(text, Qt::CaseInsensitive);
  // A row is chosen when the search moved, or, with none chosen, when it stayed on a start row
  // that matches. For example, with 5 rows, none chosen, and only row 4 matching "Z", row 4 is
  // chosen. Otherwise the temporary current index is cleared away.
  if (found != from || (current < 0 && matches)) HighlightRow(found.row());
  else if (current < 0) selection->clear();
  return true;
}

void TkscxLookupComboBox::DoCloseUp(TcxEditCloseUpReason reason) {
  // The previous choice's values are cleared on every close, including a cancelled one.
  FSelValues.clear();
  TDataSet* dataset = FListSource ? FListSource->DataSet() : nullptr;
  // Enter and Tab (which goes on to the next control or cell) take the row
  // shown as chosen; with none chosen the value stays as it was.
  const int row = HighlightedRow();
  // A choice needs Enter or Tab, a highlighted row, and an active, non-empty dataset.
  const bool chosen = (reason == crEnter || reason == crTab) && row >= 0 && dataset != nullptr && dataset->Active() &&
                      !dataset->IsEmpty();
  if (!chosen) return;
  // The dataset is moved to the row, so the fields read that record.
  FGrid->DataController()->FocusRow(row);
  for (int i = 0; i < FGrid->ColumnCount(); ++i) {
    TField* field = FGrid->Columns(i)->Field();
    // One value is stored per column, with an empty string for a column that has no field.
    FSelValues.push_back(field ? field->AsString() : String());
  }
  // A real key keeps every digit: its 15-digit text would name another key.
  String value = FEditValue;
  // When the key field is not found, the value stays as it was.
  if (TField* key = dataset->FindField(FKeyFieldNames))
    value = IsRealKey(*key) ? FloatToStrExact(key->AsFloat()) : key->AsString();
  // The editor shows the first column's value, or the key when the grid has no columns.
  TPopupEdit::SetText(FSelValues.empty() ? ToQString(value) : ToQString(FSelValues.front()));
  ChangeEditValue(value);
}

void TkscxLookupComboBox::ChangeEditValue(const String& value) {
  // An unchanged value raises no change event.
  if (value == FEditValue) return;
  FEditValue = value;
  if (OnEditValueChanged) OnEditValueChanged(this);
}

QSize TkscxLookupComboBox::PopupSize() const {
  const QTableView* site = FGrid->Site();
  // The site's frame, the popup's frame and its layout's margins.
  const int frame = 2 * site->frameWidth() + 2 * PopupWindow()->frameWidth() + 2;
  int columns = site->verticalHeader()->width();
  for (int i = 0; i < FGrid->ColumnCount(); ++i) columns += site->columnWidth(i);
  const int rowCount = site->model()->rowCount();
  // The list is 1 to 12 rows tall, so 30 rows show 12 rows plus a vertical scroll bar, and an
  // empty list keeps one row's height.
  const int rows = qBound(1, rowCount, 12);
  int height = site->horizontalHeader()->sizeHint().height() + rows * site->verticalHeader()->defaultSectionSize();
  const int scrollBar = rowCount > 12 ? site->verticalScrollBar()->sizeHint().width() : 0;
  const int needed = columns + frame + scrollBar;
  // Auto-size widens the popup to fit its columns and never makes it narrower than the combo. At a
  // width too small for the columns, room for a horizontal scroll bar is added.
  const int width = DropDownAutoSize ? qMax(this->width(), needed) : this->width();
  if (width < needed) height += site->horizontalScrollBar()->sizeHint().height();
  return {width, height + frame};
}

void TkscxLookupComboBox::ChangeHandler(const QString& text) {
  TPopupEdit::ChangeHandler(text);
  // A list that takes free text takes what is typed as the value.
  if (ListStyle == lsEditList) ChangeEditValue(FromQString(text));
  if (!IncrementalFiltering || text.isEmpty()) return;
  OpenDataset();
  TDataSet* dataset = FListSource ? FListSource->DataSet() : nullptr;
  if (dataset == nullptr || FKeyFieldNames.empty()) return;
  // The list follows the typing to the first key that starts with it.
  DropDown();
  // The list moves to the first key that starts with the typed text, without regard to case.
  dataset->Locate(FKeyFieldNames, Variant(FromQString(text)), loCaseInsensitive | loPartialKey);
  // The focus returns to the editor after the drop-down, so typing continues there.
  InnerEdit()->setFocus();
}

void TkscxLookupComboBox::SetEditValue(const String& value) {
  OpenDataset();
  // With no list field, LookupListText returns the key itself, so the key is shown as the text.
  const String listField = ShowFieldNameValue || FGrid->ColumnCount() == 0
                               ? String()
                               : FGrid->Columns(0)->DataBinding().FieldName();
  TPopupEdit::SetText(ToQString(LookupListText(FListSource, FKeyFieldNames, listField, value)));
  ChangeEditValue(value);
}

void TkscxLookupComboBox::SetProperties(const TkscxLookupComboBoxProperties& properties) {
  properties.ApplyTo(*this);
}

String TkscxLookupComboBox::SelectedStrValue(int index) const {
  // An index out of range gives an empty string.
  return index >= 0 && size_t(index) < FSelValues.size() ? FSelValues[size_t(index)] : String();
}

Integer TkscxLookupComboBox::SelectedIntValue(int index) const {
  // Text that is not an integer gives 0.
  return StrToIntDef(SelectedStrValue(index), 0);
}
