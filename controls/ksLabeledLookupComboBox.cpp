#include "controls/ksLabeledLookupComboBox.h"

#include <QEvent>
#include <QKeyEvent>

#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/gui/GridDataController.h"
#include "platform/gui/GridView.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/TextConvert.h"

namespace {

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

}  // namespace

TkscxLabeledLookupComboBox::TkscxLabeledLookupComboBox(QWidget* parent)
    : TPopupEdit(parent), FGrid(new TcxGridDBTableView) {
  FEditLabel = new TkscxBoundLabel(this);
  FEditLabel->setBuddy(this);
  FEditVisible = FEditLabel->isVisibleTo(parentWidget()) || parentWidget() == nullptr;
  SetDefaultStyle(this);
  AddButton(bkEllipsis, 1);
  SetVisibleButtons(lbBoth);
  FGrid->SetNavigatorVisible(false);
  FGrid->SetGroupByBox(false);
  SetPopupControl(FGrid);
  DropDownAutoSize = true;
  connect(FGrid->Site(), &QAbstractItemView::doubleClicked, this, [this] { CloseUp(crEnter); });
  PlaceLabel();
}

TkscxLabeledLookupComboBox::~TkscxLabeledLookupComboBox() {
  delete FEditLabel;
  ReleaseOwnedSource();
}

void TkscxLabeledLookupComboBox::ReleaseOwnedSource() {
  if (!FOwnedDataSource || FListSource == nullptr) return;
  TDataSet* dataset = FListSource->DataSet();
  FGrid->DataController()->SetDataSource(nullptr);
  FListSource->SetDataSet(nullptr);
  delete dataset;
  delete FListSource;
  FListSource = nullptr;
  FOwnedDataSource = false;
}

void TkscxLabeledLookupComboBox::SetName(const QString& name) {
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
  FEditVisible = !FEditLabel->isHidden();
}

void TkscxLabeledLookupComboBox::PlaceLabel() {
  if (FEditLabel) FEditLabel->PositionLabel(FLabelPosition, FLabelSpacing);
}

void TkscxLabeledLookupComboBox::moveEvent(QMoveEvent* event) {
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

bool TkscxLabeledLookupComboBox::event(QEvent* event) {
  const bool result = TPopupEdit::event(event);
  if (FEditLabel) {
    switch (event->type()) {
      case QEvent::ParentChange:
        FEditLabel->setParent(parentWidget());
        FEditLabel->setVisible(FEditVisible);
        PlaceLabel();
        break;
      case QEvent::ShowToParent:
        FEditLabel->setVisible(FEditVisible);
        break;
      case QEvent::HideToParent:
        FEditLabel->hide();
        break;
      default:
        break;
    }
  }
  return result;
}

void TkscxLabeledLookupComboBox::SetVisibleButtons(TkscxLookupButtons value) {
  FVisibleButtons = value;
  SetButtonVisible(0, HasLookupButton(value, lbDropDown));
  SetButtonVisible(1, HasLookupButton(value, lbEllipsisButton));
}

void TkscxLabeledLookupComboBox::SetLookupType(TksLookupType value) {
  FLookupType = value;
  AssignLookupTypeValues();
}

void TkscxLabeledLookupComboBox::SetListSource(TDataSource* source, const String& keyFieldNames,
                                               const String& listFieldNames) {
  ReleaseOwnedSource();
  FListSource = source;
  FKeyFieldNames = keyFieldNames;
  FGrid->ClearItems();
  AddColumns(FieldNames(listFieldNames));
  FGrid->DataController()->SetDataSource(source);
}

void TkscxLabeledLookupComboBox::AddColumns(const std::vector<String>& fieldNames) {
  for (const String& name : fieldNames) {
    TcxGridDBColumn* column = FGrid->CreateColumn();
    column->DataBinding().SetFieldName(name);
  }
}

void TkscxLabeledLookupComboBox::AssignLookupTypeValues() {
  TksCodeList* codeList = (FLookupType != ltEmpty && CodeListObjects) ? CodeListObjects->FindCodeList(FLookupType) : nullptr;
  if (codeList == nullptr) return;
  if (LookupTypeIndividualSettings) {
    ReleaseOwnedSource();
    auto* source = new TDataSource();
    source->SetDataSet(codeList->GetNewDataset());
    FListSource = source;
    FOwnedDataSource = true;
  } else {
    ReleaseOwnedSource();
    codeList->InitializeDataset();
    FListSource = codeList->DataSource();
  }
  FKeyFieldNames = codeList->KeyField();
  FGrid->ClearItems();
  FCreatedFields = false;
  FGrid->DataController()->SetDataSource(FListSource);
  if (!OnDblClick) OnDblClick = codeList->OnDblClick;
  SetVisibleButtons(codeList->VisibleButtons());
  ListStyle = codeList->IsFixedListNormal() ? lsEditFixedList : lsEditList;
  DropDownAutoSize = true;
}

void TkscxLabeledLookupComboBox::OpenDataset() {
  if (FListSource != nullptr && FListSource->DataSet() != nullptr) FListSource->DataSet()->Open();
  if (FCreatedFields || FLookupType == ltEmpty) return;
  TksCodeList* codeList = CodeListObjects ? CodeListObjects->FindCodeList(FLookupType) : nullptr;
  if (codeList != nullptr) {
    if (TDataSet* own = codeList->DataSource()->DataSet()) own->Open();
    codeList->Fields().SortFields();
    FGrid->BeginUpdate();
    for (int i = 0; i < codeList->Fields().Count(); ++i) {
      const TksCodeListField& field = codeList->Fields()[i];
      TcxGridDBColumn* column = FGrid->CreateColumn();
      column->DataBinding().SetFieldName(field.FFieldName);
      if (field.FWidth != 0) column->SetWidth(field.FWidth);
      if (!field.FCaption.empty()) column->SetCaption(field.FCaption);
    }
    FGrid->EndUpdate();
  }
  FCreatedFields = true;
}

void TkscxLabeledLookupComboBox::DoButtonDown(int visibleIndex) {
  const bool both = ButtonVisible(0) && ButtonVisible(1);
  const int ellipsis = both ? 1 : (ButtonVisible(1) ? 0 : -1);
  if (visibleIndex != ellipsis) {
    TPopupEdit::DoButtonDown(visibleIndex);
    return;
  }
  OpenDataset();
  if (OnEllipsisButtonClick) {
    OnEllipsisButtonClick(this);
  } else if (defEventHandlers && defEventHandlers->FLookupBtnClickHandler) {
    defEventHandlers->FLookupBtnClickHandler(this);
  }
}

void TkscxLabeledLookupComboBox::DoInitPopup() {
  FOldEditValue = FEditValue;
  const bool refresh = CheckGlobalLookupRefresh(FLookupType);
  if (!refresh || !FCreatedFields) {
    OpenDataset();
  } else if (FListSource != nullptr && FListSource->DataSet() != nullptr) {
    TDataSet* dataset = FListSource->DataSet();
    if (dataset->Active()) {
      dataset->Refresh();
    } else {
      dataset->Open();
    }
  }
  if (FListSource != nullptr && FListSource->DataSet() != nullptr && !FKeyFieldNames.empty() && !FEditValue.empty()) {
    FListSource->DataSet()->Locate(FKeyFieldNames, Variant(FEditValue), loCaseInsensitive);
  }
}

void TkscxLabeledLookupComboBox::DoCloseUp(TcxEditCloseUpReason reason) {
  FSelValues.clear();
  TDataSet* dataset = FListSource ? FListSource->DataSet() : nullptr;
  const bool chosen = reason == crEnter && dataset != nullptr && dataset->Active() && !dataset->IsEmpty();
  if (!chosen) return;
  for (int i = 0; i < FGrid->ColumnCount(); ++i) {
    TField* field = FGrid->Columns(i)->Field();
    FSelValues.push_back(field ? field->AsString() : String());
  }
  if (TField* key = dataset->FindField(FKeyFieldNames)) FEditValue = key->AsString();
  TPopupEdit::SetText(FSelValues.empty() ? ToQString(FEditValue) : ToQString(FSelValues.front()));
}

void TkscxLabeledLookupComboBox::ChangeHandler(const QString& text) {
  TPopupEdit::ChangeHandler(text);
  if (!IncrementalFiltering || text.isEmpty()) return;
  OpenDataset();
  TDataSet* dataset = FListSource ? FListSource->DataSet() : nullptr;
  if (dataset == nullptr || FKeyFieldNames.empty()) return;
  // The list follows the typing to the first key that starts with it.
  DropDown();
  dataset->Locate(FKeyFieldNames, Variant(FromQString(text)), loCaseInsensitive | loPartialKey);
  InnerEdit()->setFocus();
}

void TkscxLabeledLookupComboBox::SetEditValue(const String& value) {
  OpenDataset();
  FEditValue = value;
  TPopupEdit::SetText(ToQString(value));
}

String TkscxLabeledLookupComboBox::SelectedStrValue(int index) const {
  return index >= 0 && size_t(index) < FSelValues.size() ? FSelValues[size_t(index)] : String();
}

Integer TkscxLabeledLookupComboBox::SelectedIntValue(int index) const {
  return StrToIntDef(SelectedStrValue(index), 0);
}
