/*
 * Keeps a caption label beside a code-list combo and binds that combo to its code list. The
 * constructor makes the label as a sibling in the combo's parent. The move, resize, change and
 * generic event overrides keep the label in place and mirror the combo's enabled state, layout
 * direction, parent and visibility. FEditVisible records the shown state that the caller asked
 * for, so the label can be shown again after the combo is reparented or re-shown. The popup
 * overrides open the list, make its columns and highlight the current value before the list is
 * shown.
 */
#include "controls/ksLabeledLookupComboBox.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>

#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/gui/GridView.h"

TkscxLabeledLookupComboBox::TkscxLabeledLookupComboBox(QWidget* parent) : TkscxLookupComboBox(parent) {
  // The bound label takes this combo's parent as its own, so it sits beside the combo rather than
  // inside it, and its caption starts as the combo's name.
  FEditLabel = new TkscxBoundLabel(this);
  FEditLabel->setBuddy(this);
  // Del edits the text here: the labeled combo has no clear key.
  ClearKey = QKeySequence();
  SetDefaultStyle(this);
  PlaceLabel();
}

// FEditLabel is a QPointer, so if the parent has already destroyed the label, the pointer is null
// and this delete does nothing.
TkscxLabeledLookupComboBox::~TkscxLabeledLookupComboBox() { delete FEditLabel; }

void TkscxLabeledLookupComboBox::SetName(const QString& name) {
  // The test uses the old name, so it must run before setObjectName. For example, with name
  // "Combo1" and caption "combo1", renaming to "City" sets the caption to "City"; a caption of
  // "Town" is kept.
  if (FEditLabel && (FEditLabel->text().isEmpty() || FEditLabel->text().compare(objectName(), Qt::CaseInsensitive) == 0)) {
    SetCaption(name);
  }
  setObjectName(name);
}

void TkscxLabeledLookupComboBox::SetCaption(const QString& text) {
  if (!FEditLabel) return;
  FEditLabel->setText(text);
  FEditLabel->adjustSize();
  PlaceLabel();
}

void TkscxLabeledLookupComboBox::SetLabelSpacing(int value) {
  FLabelSpacing = value;
  PlaceLabel();
}

void TkscxLabeledLookupComboBox::SetLabelVisible(bool value) {
  if (!FEditLabel) return;
  FEditLabel->setVisible(value);
  // The state is read back through isHidden, which reflects only an explicit hide. Reparenting and
  // ShowToParent restore the label from this value.
  FEditVisible = !FEditLabel->isHidden();
}

void TkscxLabeledLookupComboBox::PlaceLabel() {
  if (FEditLabel) FEditLabel->PositionLabel(FLabelPosition, FLabelSpacing);
}

void TkscxLabeledLookupComboBox::moveEvent(QMoveEvent* event) {
  // The base handler runs first, so the label is placed against the new geometry.
  TPopupEdit::moveEvent(event);
  PlaceLabel();
}

void TkscxLabeledLookupComboBox::resizeEvent(QResizeEvent* event) {
  TPopupEdit::resizeEvent(event);
  PlaceLabel();
}

void TkscxLabeledLookupComboBox::changeEvent(QEvent* event) {
  TPopupEdit::changeEvent(event);
  if (!FEditLabel) return;
  if (event->type() == QEvent::EnabledChange) FEditLabel->setEnabled(isEnabled());
  if (event->type() == QEvent::LayoutDirectionChange) FEditLabel->setLayoutDirection(layoutDirection());
}

bool TkscxLabeledLookupComboBox::Modified() const {
  // FOldEditValue is the value saved by DoInitPopup when the list was last opened.
  return !LookupEditValuesSame(EditingValue(), Variant(FOldEditValue));
}

bool TkscxLabeledLookupComboBox::IsEditClass() const {
  const QWidget* focused = QApplication::focusWidget();
  // Focus on the inner editor counts as well, because it is a descendant of the combo.
  const bool active = focused != nullptr && (focused == this || isAncestorOf(focused));
  const bool left = (InnerEdit()->alignment() & Qt::AlignHorizontal_Mask) == Qt::AlignLeft;
  // A combo whose text is right-aligned or centred always counts as editing.
  return active || !left;
}

bool TkscxLabeledLookupComboBox::FilterEvent(QObject* watched, QEvent* event) {
  // The text is saved before the base filter handles the press, which may change it.
  if (watched == InnerEdit() && event->type() == QEvent::MouseButtonPress) aText = Text();
  return TkscxLookupComboBox::FilterEvent(watched, event);
}

bool TkscxLabeledLookupComboBox::event(QEvent* event) {
  // The base handles the event first, so a parent change is already in effect when the label
  // follows it.
  const bool result = TPopupEdit::event(event);
  if (FEditLabel) {
    switch (event->type()) {
      case QEvent::ParentChange:
        // Qt hides a widget when it changes parent, so the label's visibility is restored from
        // FEditVisible after it moves to the combo's new parent.
        FEditLabel->setParent(parentWidget());
        FEditLabel->setVisible(FEditVisible);
        PlaceLabel();
        break;
      case QEvent::ShowToParent:
        FEditLabel->setVisible(FEditVisible);
        break;
      case QEvent::HideToParent:
        // FEditVisible is left unchanged, so the next ShowToParent brings the label back only if
        // it was meant to be shown.
        FEditLabel->hide();
        break;
      default:
        break;
    }
  }
  return result;
}

void TkscxLabeledLookupComboBox::AssignLookupTypeValues() {
  TksCodeList* codeList = CodeList();
  if (codeList == nullptr) return;
  // The list is bound before the key field is taken. Unlike the base class, this version does not
  // set ShowFieldNameValue and does not open the dataset here.
  BindCodeListSource(*codeList);
  FKeyFieldNames = codeList->KeyField();
  FGrid->ClearItems();
  // Clearing the flag makes the next OpenDataset build the columns from the code list again.
  FCreatedFields = false;
  // A double-click handler that the combo already has is kept.
  if (!OnDblClick) OnDblClick = codeList->OnDblClick;
  SetVisibleButtons(codeList->VisibleButtons());
  ListStyle = codeList->IsFixedListNormal() ? lsEditFixedList : lsEditList;
  DropDownAutoSize = true;
}

void TkscxLabeledLookupComboBox::OpenDataset() {
  if (FListSource != nullptr && FListSource->DataSet() != nullptr) FListSource->DataSet()->Open();
  // The columns are made whenever the flag is clear, even if the grid already has columns.
  if (!FCreatedFields && FLookupType != ltEmpty) MakeColumnsFromCodeList();
}

void TkscxLabeledLookupComboBox::DoButtonDown(int visibleIndex) {
  // Buttons other than the ellipsis go straight to the popup edit's own handling.
  if (visibleIndex != EllipsisIndex()) {
    TPopupEdit::DoButtonDown(visibleIndex);
    return;
  }
  // The dataset is opened before the ellipsis runs, so its handler sees an open list.
  OpenDataset();
  RunEllipsis();
}

void TkscxLabeledLookupComboBox::DoInitPopup() {
  FOldEditValue = FEditValue;
  // CheckGlobalLookupRefresh is evaluated first on every call, so the host is asked exactly once.
  // When columns still need making, OpenDataset is used because it builds them.
  if (!CheckGlobalLookupRefresh(FLookupType) || !FCreatedFields) {
    OpenDataset();
  } else {
    RefreshOrOpenList();
  }
  LocateEditValue();
}
