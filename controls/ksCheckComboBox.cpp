#include "controls/ksCheckComboBox.h"

#include <QFocusEvent>
#include <QKeyEvent>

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
  connect(FListBox, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { ListItemChanged(item); });
  InnerEdit()->installEventFilter(this);
  FProperties.OnLargeData = [this](TDataSet& dataset, const String& key, const String&, const String&,
                                   const String& description) { SetupComponentForLargeData(dataset, key, description); };
  FillListBox({});
}

TksCheckComboBox::~TksCheckComboBox() {
  // The combo goes first: it still uses the list source.
  delete FBigDataCombo;
}

void TksCheckComboBox::FillListBox(const TcxCheckStates& states) {
  TScopeExit restore([this, was = FInternalUpdate] { FInternalUpdate = was; });
  FInternalUpdate = true;
  FListBox->clear();
  const auto& items = FProperties.Items();
  for (size_t i = 0; i < items.size(); ++i) {
    QString text = ToQString(items[i].ShortDescription);
    if (!items[i].Description.empty()) text += QStringLiteral("  ") + ToQString(items[i].Description);
    auto* row = new QListWidgetItem(text, FListBox);
    if (items[i].Enabled) {
      row->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      row->setCheckState(i < states.size() && states[i] == cbsChecked ? Qt::Checked : Qt::Unchecked);
    } else {
      row->setFlags(Qt::NoItemFlags);
    }
  }
  // The highlight the list gives itself (its first row when it takes the
  // focus) is not the user's.
  FCheckHighlighted = false;
}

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
  if (typed != QStringLiteral("*")) shown = FProperties.WithUnknownValues(shown, FromQString(typed));
  TPopupEdit::SetText(ToQString(shown));
}

void TksCheckComboBox::ChangeHandler(const QString& text) {
  if (FInternalUpdate) return;
  {
    TScopeExit restore([this] { FInternalUpdate = false; });
    FInternalUpdate = true;
    const String typed = FromQString(text);
    FProperties.CreateItems(typed);
    const TcxCheckStates states = FProperties.CheckStatesByText(typed);
    FEditValue = FProperties.EditValueByCheckStates(states);
    FillListBox(states);
    TPopupEdit::ChangeHandler(text);
  }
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
    FEditValue = FProperties.EditValueByCheckStates(states);
    ShowCheckedText(states, Text());
  }
  CheckedItemsChanged();
}

bool TksCheckComboBox::ApplyText(const String& text) {
  const String before = FEditValue;
  UnFilterlist();
  const TcxCheckStates states = FProperties.CheckStatesByText(text);
  FEditValue = FProperties.EditValueByCheckStates(states);
  TScopeExit restore([this] { FInternalUpdate = false; });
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
  FCellValue = VarToStr(value);
  ShowText(FCellValue);
  FCellEditValue = FEditValue;
}

Variant TksCheckComboBox::EditingValue() const {
  return Variant(FEditValue == FCellEditValue ? FCellValue : FEditValue);
}

void TksCheckComboBox::UnFilterlist() {
  FProperties.CreateItems(u"");
  FillListBox(FProperties.CheckStatesByText(FromQString(Text())));
}

void TksCheckComboBox::SelectInverse() { SetText(FProperties.InverseText(FromQString(Text()))); }

String TksCheckComboBox::QuotedText() const {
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
  if (!FBigDataCount) FillListBox(FProperties.CheckStatesByText(FromQString(Text())));
}

void TksCheckComboBox::SetupComponentForLargeData(TDataSet& dataset, const String& keyFieldName,
                                                  const String& descriptionFieldName) {
  FBigDataCount = true;
  delete FBigDataCombo;
  FListSource = std::make_unique<TDataSource>();
  FListSource->SetDataSet(&dataset);
  FBigDataCombo = new TkscxLabeledLookupComboBox(parentWidget());
  FBigDataCombo->setGeometry(geometry());
  setVisible(false);
  FBigDataCombo->SetCaption(Caption());
  FBigDataCombo->SetText(Text());
  FBigDataCombo->SetListSource(FListSource.get(), keyFieldName, keyFieldName + u";" + descriptionFieldName);
  FBigDataCombo->IncrementalFiltering = true;
  FBigDataCombo->OnTextEdited = [this](TPopupEdit*, const QString& text) { TPopupEdit::SetText(text); };
  FBigDataCombo->show();
}

void TksCheckComboBox::DoInitPopup() { FillListBox(FProperties.CheckStatesByText(FromQString(Text()))); }

QSize TksCheckComboBox::PopupSize() const {
  const int rows = qBound(1, FListBox->count(), 12);
  const int rowHeight = qMax(FListBox->sizeHintForRow(0), fontMetrics().height() + 2);
  return {width(), rows * rowHeight + 2 * FListBox->frameWidth() + 4};
}

void TksCheckComboBox::CheckSelectedItemCheck() {
  if (!DroppedDown() || !FCheckHighlighted) return;
  QListWidgetItem* item = FListBox->currentItem();
  if (item != nullptr && (item->flags() & Qt::ItemIsUserCheckable) && item->checkState() == Qt::Unchecked) {
    item->setCheckState(Qt::Checked);
  }
}

void TksCheckComboBox::FocusChanged(bool focused) {
  const QString text = Text();
  if (focused && !AutoSelect && !text.isEmpty() && !text.endsWith(QLatin1Char(','))) {
    TPopupEdit::SetText(text + QLatin1Char(','));
    InnerEdit()->setCursorPosition(int(InnerEdit()->text().size()));
  }
}

bool TksCheckComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == InnerEdit()) {
    if (event->type() == QEvent::FocusIn) FocusChanged(true);
    if (event->type() == QEvent::FocusOut) CheckSelectedItemCheck();
    if (event->type() == QEvent::MouseButtonDblClick && OnDblClick) OnDblClick(this);
  }
  // The user highlights a row with the keys or a press in the list; a
  // press on a box toggles it on release, which keeps the boxes.
  if (watched == FListBox->viewport() && event->type() == QEvent::MouseButtonPress) FCheckHighlighted = true;
  // Enter and Tab check the highlighted row, typed in the editor or in the
  // open list alike, before the popup closes.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == FListBox) {
      switch (key->key()) {
        case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home:
        case Qt::Key_End:
          FCheckHighlighted = true;
          break;
        default:
          break;
      }
    }
    const bool plain = (key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier)) == 0;
    if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Tab)) {
      CheckSelectedItemCheck();
    }
  }
  return TPopupEdit::eventFilter(watched, event);
}

String TksCheckComboBoxProperties::GetDisplayText(const Variant& value, const TField*) const {
  const String text = VarToStr(value);
  const String checked = FModel.DisplayValueByCheckStates(FModel.CheckStatesByText(text));
  return text == u"*" ? checked : FModel.WithUnknownValues(checked, text);
}

TPopupEdit* TksCheckComboBoxProperties::CreateEditor(QWidget* parent) const {
  auto* combo = new TksCheckComboBox(parent);
  combo->Properties().Assign(FModel);
  combo->UnFilterlist();
  return combo;
}

void CheckComboBoxUnitInitialize() {
  const auto factory = [] { return std::make_shared<TksCheckComboBoxProperties>(); };
  RegisterEditPropertiesClass(String(SDoNotUse) + SCheckComboBoxDescription, factory);
  RegisterEditPropertiesClass(SCheckComboBoxDescription, factory);
}

void CheckComboBoxUnitFinalize() {
  UnregisterEditPropertiesClass(String(SDoNotUse) + SCheckComboBoxDescription);
  UnregisterEditPropertiesClass(SCheckComboBoxDescription);
}
