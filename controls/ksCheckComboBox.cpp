/*
 * Implements the check combo: a popup edit whose popup is a list of checkable rows built from the
 * model FProperties, and whose value FEditValue is the stored form of the checked keys. Typed text
 * goes through ChangeHandler into the model and back to the rows. Clicked boxes go through
 * ListItemChanged into FEditValue and the shown text. SetText and ShowText share ApplyText and
 * differ only in calling CheckedItemsChanged. FInternalUpdate keeps the control's own writes to
 * the list or editor from re-entering those handlers. After SetupComponentForLargeData, a lookup
 * combo takes the control's place and carries the value.
 */
#include "controls/ksCheckComboBox.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "controls/ksLabeledLookupComboBox.h"
#include "platform/db/DataSource.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/ScopeGuards.h"

TksCheckComboBox::TksCheckComboBox(QWidget* parent)
    : TPopupEdit(parent), FEditLabelHelper(new TEditLabelHelper(this)), FListBox(new QListWidget) {
  QFont canvasFont = font();
  ConfigureFont(USkinDefaults, &canvasFont, sfgEdit);
  setFont(canvasFont);
  FListBox->setFocusPolicy(Qt::NoFocus);
  ClearKey = QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus));
  SetPopupControl(FListBox);
  // setCheckState in FillListBox also fires itemChanged; FInternalUpdate makes ListItemChanged
  // ignore those calls.
  ConnectGuarded(FListBox, &QListWidget::itemChanged, [this](QListWidgetItem* item) { ListItemChanged(item); });
  InnerEdit()->installEventFilter(this);
  // Only the key and description arguments are passed on, so the switch to the lookup combo uses
  // those two fields.
  FProperties.OnLargeData = [this](TDataSet& dataset, const String& key, const String&, const String&,
                                   const String& description) { SetupComponentForLargeData(dataset, key, description); };
  // Builds the rows from whatever items the model already holds, all unchecked.
  FillListBox({});
}

TksCheckComboBox::~TksCheckComboBox() {
  // The combo goes first: it still uses the list source.
  delete FBigDataCombo;
}

namespace {

// Row label: the short description, then two spaces and the description when there is one, e.g.
// "A" and "Alpha" give "A  Alpha". FillListBox compares these labels to decide whether rows can
// stay.
QString RowText(const TksCheckComboItem& item) {
  QString text = ToQString(item.ShortDescription);
  if (!item.Description.empty()) text += QStringLiteral("  ") + ToQString(item.Description);
  return text;
}

}  // namespace

void TksCheckComboBox::FillListBox(const TcxCheckStates& states) {
  // The previous flag is restored rather than cleared, because callers such as ChangeHandler and
  // ApplyText already hold it set and must stay guarded after this returns.
  TScopeExit restore([this, was = FInternalUpdate] { FInternalUpdate = was; });
  FInternalUpdate = true;
  const auto& items = FProperties.Items();
  // Rows that show the same items stay (a value shown again, a refused
  // change put back, possibly while the list still handles the click on
  // one of them): only their boxes change.
  bool same = FListBox->count() == int(items.size());
  for (int i = 0; same && i < FListBox->count(); ++i) same = FListBox->item(i)->text() == RowText(items[size_t(i)]);
  // A different count or any changed label rebuilds every row.
  if (!same) {
    FListBox->clear();
    for (const auto& item : items) new QListWidgetItem(RowText(item), FListBox);
  }
  for (size_t i = 0; i < items.size(); ++i) {
    QListWidgetItem* row = FListBox->item(int(i));
    if (items[i].Enabled) {
      row->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      // States shorter than the items leave the remaining rows unchecked; cbsGrayed also shows as
      // unchecked.
      row->setCheckState(i < states.size() && states[i] == cbsChecked ? Qt::Checked : Qt::Unchecked);
    } else {
      // A disabled row gets no flags, so it cannot be checked or selected, and its box is not
      // touched.
      row->setFlags(Qt::NoItemFlags);
    }
  }
  // The highlight the list gives itself (its first row when it takes the
  // focus) is not the user's.
  FCheckHighlighted = false;
}

// One state per row, disabled rows included, in row order, so indexes line up with the model's
// items.
TcxCheckStates TksCheckComboBox::ListStates() const {
  TcxCheckStates states;
  for (int i = 0; i < FListBox->count(); ++i) {
    const Qt::CheckState state = FListBox->item(i)->checkState();
    states.push_back(state == Qt::Checked ? cbsChecked : state == Qt::PartiallyChecked ? cbsGrayed : cbsUnchecked);
  }
  return states;
}

void TksCheckComboBox::ShowCheckedText(const TcxCheckStates& states, const QString& typed) {
  String shown = FProperties.DisplayValueByCheckStates(states);
  // A typed "*" shows only the checked keys. Any other text also keeps its words that name no key.
  if (typed != QStringLiteral("*")) shown = FProperties.WithUnknownValues(shown, FromQString(typed));
  TPopupEdit::SetText(ToQString(shown));
}

void TksCheckComboBox::ChangeHandler(const QString& text) {
  if (FInternalUpdate) return;
  {
    // Cleared, not restored: the early return above means the flag was false on entry.
    TScopeExit restore([this] { FInternalUpdate = false; });
    FInternalUpdate = true;
    const String typed = FromQString(text);
    // The model rebuilds its items from the typed text first, so the states below and the rows
    // FillListBox shows match that text.
    FProperties.CreateItems(typed);
    const TcxCheckStates states = FProperties.CheckStatesByText(typed);
    FEditValue = FProperties.StoredValue(states, typed);
    FillListBox(states);
    TPopupEdit::ChangeHandler(text);
  }
  // Called after the guarded block, so a subclass reacting here (the data-aware combo reloading
  // its record) runs with FInternalUpdate false.
  CheckedItemsChanged();
}

void TksCheckComboBox::ListItemChanged(QListWidgetItem*) {
  if (FInternalUpdate) return;
  // A box the user clicked (or Space) is what the list keeps.
  FCheckHighlighted = false;
  {
    TScopeExit restore([this] { FInternalUpdate = false; });
    FInternalUpdate = true;
    const TcxCheckStates states = ListStates();
    // The value comes from the boxes, with the editor's current text passed for what it holds
    // beyond the keys.
    FEditValue = FProperties.StoredValue(states, FromQString(Text()));
    ShowCheckedText(states, Text());
  }
  CheckedItemsChanged();
}

bool TksCheckComboBox::ApplyText(const String& text) {
  const String before = FEditValue;
  // On every return path, the flag goes back to its value on entry.
  TScopeExit restore([this, was = FInternalUpdate] { FInternalUpdate = was; });
  if (FBigDataCombo != nullptr) {
    // The lookup combo in the control's place holds the value: a key of
    // its list, or what was typed there.
    FInternalUpdate = true;
    FBigDataCombo->SetEditValue(text);
    FEditValue = FBigDataCombo->EditValue();
    TPopupEdit::SetText(FBigDataCombo->Text());
    // Compared with the value on entry: setting "A,B" when the value already is "A,B" returns
    // false, and SetText sends no notification.
    return FEditValue != before;
  }
  // Restores every item first, so a list narrowed by earlier typing does not hide keys the new
  // text checks.
  UnFilterlist();
  const TcxCheckStates states = FProperties.CheckStatesByText(text);
  FEditValue = FProperties.StoredValue(states, text);
  // Set before the editor is written, so any ChangeHandler call that write causes returns at once
  // instead of parsing the text again.
  FInternalUpdate = true;
  FillListBox(states);
  ShowCheckedText(states, ToQString(text));
  return FEditValue != before;
}

void TksCheckComboBox::SetText(const String& text) {
  if (ApplyText(text)) CheckedItemsChanged();
}

void TksCheckComboBox::ShowText(const String& text) { ApplyText(text); }

void TksCheckComboBox::ClearValue() { SetText(String()); }

void TksCheckComboBox::SetEditingValue(const Variant& value) {
  // Keeps the cell's raw text and the edit value it yields; EditingValue compares against the
  // latter.
  FCellValue = VarToStr(value);
  ShowText(FCellValue);
  FCellEditValue = FEditValue;
}

Variant TksCheckComboBox::EditingValue() const {
  // While FEditValue still equals what the cell's text produced, that text goes back as it was;
  // any edit returns the new stored value.
  return Variant(FEditValue == FCellEditValue ? FCellValue : FEditValue);
}

void TksCheckComboBox::UnFilterlist() {
  // Empty text restores the full item set, and the boxes are then recomputed from the editor's
  // current text.
  FProperties.CreateItems(u"");
  FillListBox(FProperties.CheckStatesByText(FromQString(Text())));
}

// The model inverts the current text; SetText applies the result and notifies on a change.
void TksCheckComboBox::SelectInverse() { SetText(FProperties.InverseText(FromQString(Text()))); }

String TksCheckComboBox::QuotedText() const {
  // In large-data mode the lookup combo's text is wrapped in single quotes (ABC gives 'ABC'), and
  // empty stays empty. Otherwise the model does the quoting.
  if (FBigDataCount) {
    const QString text = FBigDataCombo ? FBigDataCombo->Text() : QString();
    return text.isEmpty() ? String() : u"'" + FromQString(text) + u"'";
  }
  return FProperties.QuotedText(FromQString(Text()));
}

String TksCheckComboBox::LongText() const {
  if (FBigDataCount) return FBigDataCombo ? FromQString(FBigDataCombo->Text()) : String();
  return FProperties.LongText(FromQString(Text()));
}

void TksCheckComboBox::LoadData(TDataSet& dataset, const String& keyFieldName, const String& displayFieldNames,
                                const String& columnWidths) {
  FProperties.LoadData(dataset, keyFieldName, displayFieldNames, columnWidths, String());
  // After the switch to the lookup combo, the list box is left as it was.
  if (!FBigDataCount) FillListBox(FProperties.CheckStatesByText(FromQString(Text())));
}

void TksCheckComboBox::SetupComponentForLargeData(TDataSet& dataset, const String& keyFieldName,
                                                  const String& descriptionFieldName) {
  FBigDataCount = true;
  // A repeat call deletes the earlier combo before FListSource, which that combo used, is
  // replaced.
  delete FBigDataCombo;
  FListSource = std::make_unique<TDataSource>();
  FListSource->SetDataSet(&dataset);
  // The lookup combo is a sibling placed on this control's geometry, and this control is hidden.
  FBigDataCombo = new TkscxLabeledLookupComboBox(parentWidget());
  FBigDataCombo->setGeometry(geometry());
  setVisible(false);
  FBigDataCombo->SetCaption(Caption());
  // The key field is both the key and the first list column, followed by the description, e.g.
  // "Code" and "Name" give "Code;Name".
  FBigDataCombo->SetListSource(FListSource.get(), keyFieldName, keyFieldName + u";" + descriptionFieldName);
  FBigDataCombo->IncrementalFiltering = true;
  {
    // The combo is seeded with the current value before its change callback is attached, and the
    // guard keeps the editor write out of ChangeHandler.
    TScopeExit restore([this, was = FInternalUpdate] { FInternalUpdate = was; });
    FInternalUpdate = true;
    FBigDataCombo->SetEditValue(FEditValue);
    TPopupEdit::SetText(FBigDataCombo->Text());
  }
  // Whatever changes the combo's value (a pick from its list, typing, the
  // host) is the control's: its text, its edit value, and the record of
  // the data-aware control.
  FBigDataCombo->OnEditValueChanged = [this](TkscxLookupComboBox*) { BigDataEditValueChanged(); };
  FBigDataCombo->show();
}

void TksCheckComboBox::BigDataEditValueChanged() {
  if (FInternalUpdate) return;
  {
    TScopeExit restore([this] { FInternalUpdate = false; });
    FInternalUpdate = true;
    FEditValue = FBigDataCombo->EditValue();
    TPopupEdit::SetText(FBigDataCombo->Text());
  }
  CheckedItemsChanged();
}

// Each opening rebuilds the boxes from the editor's text, which also clears FCheckHighlighted.
void TksCheckComboBox::DoInitPopup() { FillListBox(FProperties.CheckStatesByText(FromQString(Text()))); }

QSize TksCheckComboBox::PopupSize() const {
  // Between one and twelve rows: an empty list still gets room for one, and 20 rows show 12. For
  // 12 rows of 18 pixels with a 1-pixel frame: 12*18 + 2 + 4 = 222.
  const int rows = qBound(1, FListBox->count(), 12);
  // The font height plus 2 is the floor when the list's own hint for row 0 is smaller, for example
  // with no rows.
  const int rowHeight = qMax(FListBox->sizeHintForRow(0), fontMetrics().height() + 2);
  return {width(), rows * rowHeight + 2 * FListBox->frameWidth() + 4};
}

void TksCheckComboBox::CheckSelectedItemCheck() {
  // Only a row the user highlighted, and that is checkable and unchecked, gets checked; this never
  // unchecks. setCheckState fires ListItemChanged, which stores the new value.
  if (!DroppedDown() || !FCheckHighlighted) return;
  QListWidgetItem* item = FListBox->currentItem();
  if (item != nullptr && (item->flags() & Qt::ItemIsUserCheckable) && item->checkState() == Qt::Unchecked) {
    item->setCheckState(Qt::Checked);
  }
}

void TksCheckComboBox::FocusChanged(bool focused) {
  const QString text = Text();
  // e.g. "A,B" becomes "A,B," with the cursor at the end; empty text or text already ending in a
  // comma is left alone.
  if (focused && !AutoSelect && !text.isEmpty() && !text.endsWith(QLatin1Char(','))) {
    TPopupEdit::SetText(text + QLatin1Char(','));
    InnerEdit()->setCursorPosition(int(InnerEdit()->text().size()));
  }
}

bool TksCheckComboBox::FilterEvent(QObject* watched, QEvent* event) {
  if (watched == InnerEdit()) {
    if (event->type() == QEvent::FocusIn) FocusChanged(true);
    // Leaving the editor checks the highlighted row, as Enter does.
    if (event->type() == QEvent::FocusOut) CheckSelectedItemCheck();
    if (event->type() == QEvent::MouseButtonDblClick && OnDblClick) OnDblClick(this);
  }
  // The user highlights a row with the keys or a press on it (a press on
  // the blank strip below the rows highlights none); a press on a box
  // toggles it on release, which keeps the boxes.
  if (watched == FListBox->viewport() && event->type() == QEvent::MouseButtonPress &&
      FListBox->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint()) != nullptr)
    FCheckHighlighted = true;
  // Enter and Tab check the highlighted row, typed in the editor or in the
  // open list alike, before the popup closes.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == FListBox) {
      switch (key->key()) {
        case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home:
        case Qt::Key_End:
          // Navigation keys move the list's highlight, so it counts as the user's.
          FCheckHighlighted = true;
          break;
        default:
          // A letter typed in the list highlights the row it starts (Space
          // toggles the highlighted box instead).
          if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !key->text().isEmpty() &&
              key->text().at(0).isPrint() && key->text() != QStringLiteral(" "))
            FCheckHighlighted = true;
          break;
      }
    }
    // Only the keypad flag may accompany the key: Shift+Tab or Ctrl+Enter leave the boxes alone.
    const bool plain = (key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier)) == 0;
    if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Tab)) {
      CheckSelectedItemCheck();
    }
  }
  // This filter only watches; the base filter's result decides whether the event stops.
  return TPopupEdit::FilterEvent(watched, event);
}

String TksCheckComboBoxProperties::GetDisplayText(const Variant& value, const TField*) const {
  const String text = VarToStr(value);
  // Same rule as ShowCheckedText: "*" shows only the checked keys, and any other value also keeps
  // the words that name no key.
  const String checked = FModel.DisplayValueByCheckStates(FModel.CheckStatesByText(text));
  return text == u"*" ? checked : FModel.WithUnknownValues(checked, text);
}

TPopupEdit* TksCheckComboBoxProperties::CreateEditor(QWidget* parent) const {
  auto* combo = new TksCheckComboBox(parent);
  // The new editor takes the column's model through Assign, then UnFilterlist fills its full list
  // and boxes.
  combo->Properties().Assign(FModel);
  combo->UnFilterlist();
  return combo;
}

void CheckComboBoxUnitInitialize() {
  // One factory under two names, the plain description and the same text prefixed with SDoNotUse,
  // so both give the plain properties.
  const auto factory = [] { return std::make_shared<TksCheckComboBoxProperties>(); };
  RegisterEditPropertiesClass(String(SDoNotUse) + SCheckComboBoxDescription, factory);
  RegisterEditPropertiesClass(SCheckComboBoxDescription, factory);
}

void CheckComboBoxUnitFinalize() {
  // Removes both names registered by CheckComboBoxUnitInitialize.
  UnregisterEditPropertiesClass(String(SDoNotUse) + SCheckComboBoxDescription);
  UnregisterEditPropertiesClass(SCheckComboBoxDescription);
}
