/*
 * Lets the clipboard copier read a table view and hear its copy keys. A filter on the view's site
 * turns C and Insert presses into the copier's key codes, together with the shift state and the
 * editing flag. It hands them to the copier's key handler along with a copy source wrapped around
 * the view.
 */
#include "controls/ksGridCopy.h"

#include <QKeyEvent>

#include "platform/db/Field.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/GridDataController.h"
#include "platform/gui/GridView.h"
#include "platform/gui/QtShiftState.h"

std::vector<TksCopyColumn> TksGridViewCopySource::Columns() {
  std::vector<TksCopyColumn> columns;
  columns.reserve(static_cast<size_t>(FView->ColumnCount()));
  for (int i = 0; i < FView->ColumnCount(); ++i) {
    TcxGridDBColumn* column = FView->Columns(i);
    TField* field = FView->DataController()->ColumnField(i);
    // A column without a field is captioned with its binding's field name and given an unknown
    // type.
    if (field == nullptr) {
      columns.push_back({column->DataBinding().FieldName(), ftUnknown});
    } else {
      columns.push_back({field->DisplayLabel(), GetDataTypeByFieldType(field->DataType())});
    }
  }
  return columns;
}

std::vector<int> TksGridViewCopySource::SelectedRows() { return FView->SelectedRows(); }

int TksGridViewCopySource::FocusedRow() { return FView->DataController()->FocusedRow(); }

void TksGridViewCopySource::RowValues(int row, std::vector<Variant>& values) {
  // A row the controller cannot read leaves the list empty.
  if (!FView->DataController()->RowValues(row, values)) values.clear();
}

void TksGridViewCopySource::RowTexts(int row, std::vector<String>& texts) {
  if (!FView->DataController()->RowTexts(row, texts)) texts.clear();
}

void TksGridViewCopySource::BeginUpdate() { FView->BeginUpdate(); }

void TksGridViewCopySource::EndUpdate() { FView->EndUpdate(); }

// The filter is a child of the view, so it goes when the view goes, and InstallGridCopyKeys can
// find it.
TksGridCopyKeys::TksGridCopyKeys(TcxGridDBTableView* view) : QObject(view), FView(view) {
  view->Site()->installEventFilter(this);
}

bool TksGridCopyKeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  auto* keyEvent = static_cast<QKeyEvent*>(event);
  Word key = 0;
  if (keyEvent->key() == Qt::Key_C) key = VK_C;
  else if (keyEvent->key() == Qt::Key_Insert) key = VK_INSERT;
  else return false;
  const TShiftState shift = ShiftStateOf(keyEvent->modifiers());
  bool editing = FView->Site()->Editing();
  // The copier zeroes the key when it handles the press, and only then is the event kept from the
  // grid.
  TksGridViewCopySource source(FView);
  // A copy that raises (the previous workbook would not close) is shown,
  // and the key goes on to the grid.
  return Guarded([&] { CopyGridToClipboard().OnKeyDown(source, key, shift, editing); }) && key == 0;
}

void InstallGridCopyKeys(TcxGridDBTableView* view) {
  // A view of the library installs the keys itself; its grid must not add
  // a second copy.
  if (view->findChild<TksGridCopyKeys*>(QString(), Qt::FindDirectChildrenOnly) == nullptr) new TksGridCopyKeys(view);
}
