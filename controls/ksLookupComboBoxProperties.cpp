/*
 * Keeps the code-list combo's settings for grid columns and for the editors made from them.
 * Setting the lookup type binds the properties to a code list: AssignLookupTypeValues copies its
 * key field, buttons, list style and double-click handler, and picks the list source, either the
 * code list's shared one or, with individual settings, a data source and dataset made by
 * MakeOwnSource and freed only by ReleaseOwnedSource. OpenDataset opens or refreshes that list and
 * takes the list field names once; GetDisplayLookupText reads them to turn a stored key into a
 * cell's text. CreateEditor makes a combo through the virtual NewCombo and hands it these settings
 * with ApplyTo, while the list stays owned here.
 */
#include "controls/ksLookupComboBoxProperties.h"

#include <algorithm>

#include "controls/ksLabeledLookupComboBox.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/TextConvert.h"

TkscxLookupComboBoxProperties::~TkscxLookupComboBoxProperties() { ReleaseOwnedSource(); }

void TkscxLookupComboBoxProperties::ReleaseOwnedSource() {
  // Does nothing unless MakeOwnSource made the source; the flag is cleared first, so a second call
  // returns here.
  if (!FOwnedProperties) return;
  FOwnedProperties = false;
  if (FListSource == nullptr) return;
  TDataSet* dataset = FListSource->DataSet();
  // The dataset is detached from the source before either is deleted.
  FListSource->SetDataSet(nullptr);
  delete dataset;
  delete FListSource;
  FListSource = nullptr;
}

TksCodeList* TkscxLookupComboBoxProperties::CodeList() const {
  // No code list when the type is ltEmpty or CodeListObjects is null.
  return (FLookupType != ltEmpty && CodeListObjects) ? CodeListObjects->FindCodeList(FLookupType) : nullptr;
}

void TkscxLookupComboBoxProperties::SetLookupType(TksLookupType value) {
  FLookupType = value;
  AssignLookupTypeValues();
}

void TkscxLookupComboBoxProperties::MakeOwnSource(TksCodeList& codeList) {
  // An earlier own source is freed first, so a new code list does not leave the old source
  // allocated.
  ReleaseOwnedSource();
  auto* source = new TDataSource();
  source->SetDataSet(codeList.GetNewDataset());
  FListSource = source;
  FOwnedProperties = true;
}

void TkscxLookupComboBoxProperties::SetLookupTypeIndividualSettings(bool value) {
  FLookupTypeIndividualSettings = value;
  TksCodeList* codeList = CodeList();
  // A source is made only when the setting is turned on, a code list is bound and no own source
  // exists yet; turning it off keeps the current source until the next AssignLookupTypeValues
  // frees it.
  if (!value || FOwnedProperties || codeList == nullptr) return;
  MakeOwnSource(*codeList);
  if (!ShowFieldNameValue) OpenDataset();
}

void TkscxLookupComboBoxProperties::SetListSource(TDataSource* source, const String& keyFieldNames,
                                                  const String& listFieldNames) {
  // A caller's source replaces an own one, which is freed; the caller's source is never marked
  // owned.
  ReleaseOwnedSource();
  FListSource = source;
  FKeyFieldNames = keyFieldNames;
  FListFieldNames = listFieldNames;
  // Given list field names count as already created, so OpenDataset does not overwrite them from
  // the code list.
  FCreatedFields = !listFieldNames.empty();
}

TcxEditDropDownListStyle TkscxLookupComboBoxProperties::ListStyleOf(const TksCodeList& codeList) const {
  return codeList.IsFixedListDB() ? lsEditFixedList : lsEditList;
}

void TkscxLookupComboBoxProperties::AssignLookupTypeValues() {
  TksCodeList* codeList = CodeList();
  if (codeList == nullptr) return;
  FKeyFieldNames = codeList->KeyField();
  // A double-click handler set earlier is kept; only an empty one takes the code list's.
  if (!OnDblClick) OnDblClick = codeList->OnDblClick;
  VisibleButtons = codeList->VisibleButtons();
  // The key column shows only when the code list's first field is its key field, compared without
  // case; an empty field list means no key column.
  ShowFieldNameValue =
      codeList->Fields().Count() > 0 && AnsiSameText(codeList->Fields()[0].FFieldName, codeList->KeyField());
  FListFieldNames.clear();
  FCreatedFields = false;
  // Shared settings free any own source and use the code list's; individual settings keep an
  // existing own source and make one only when there is none.
  if (!FLookupTypeIndividualSettings) {
    ReleaseOwnedSource();
    codeList->InitializeDataset();
    FListSource = codeList->DataSource();
  } else if (!FOwnedProperties) {
    MakeOwnSource(*codeList);
  }
  if (!ShowFieldNameValue) OpenDataset();
  ListStyle = ListStyleOf(*codeList);
}

void TkscxLookupComboBoxProperties::OpenDataset() {
  TDataSet* dataset = FListSource != nullptr ? FListSource->DataSet() : nullptr;
  if (dataset != nullptr) {
    // An active list is refreshed only when CheckGlobalLookupRefresh says so for this type; in
    // every other case it is opened.
    if (CheckGlobalLookupRefresh(FLookupType) && dataset->Active()) {
      dataset->Refresh();
    } else {
      dataset->Open();
    }
  }
  // Field names are taken only once, never for ltEmpty, and never over names already set.
  if (FCreatedFields || FLookupType == ltEmpty || !FListFieldNames.empty()) return;
  // The list fields are the code list's, in the order of their positions.
  if (TksCodeList* codeList = CodeList()) {
    codeList->Fields().SortFields();
    for (int i = 0; i < codeList->Fields().Count(); ++i) {
      if (i > 0) FListFieldNames += u";";
      FListFieldNames += codeList->Fields()[i].FFieldName;
    }
  }
  // Set even when no code list is found, so later calls do not try again.
  FCreatedFields = true;
}

void TkscxLookupComboBoxProperties::Assign(TkscxLookupComboBoxProperties& source) {
  if (&source == this) return;
  TDataSet* sourceList = source.FListSource != nullptr ? source.FListSource->DataSet() : nullptr;
  if (source.FLookupType == FLookupType && sourceList != nullptr && sourceList->State() == dsBrowse &&
      source.FListSource == FListSource) {
    return;
  }
  // The source's list is opened first, so its list field names are filled before they are copied.
  source.OpenDataset();
  OnDblClick = source.OnDblClick;
  ListStyle = source.ListStyle;
  VisibleButtons = source.VisibleButtons;
  if (source.FOwnedProperties) {
    // Sharing a list its owner frees would leave these properties with a
    // freed list: they read the code list themselves.
    FLookupType = source.FLookupType;
    AssignLookupTypeValues();
  } else {
    FLookupType = source.FLookupType;
    SetListSource(source.FListSource, source.FKeyFieldNames, source.FListFieldNames);
    // SetListSource sets the flag from the names alone; the source's own flag is copied over it.
    FCreatedFields = source.FCreatedFields;
  }
  // A bound code list's buttons win over the source's.
  if (TksCodeList* codeList = CodeList()) VisibleButtons = codeList->VisibleButtons();
  OnBeforeButtonClick = source.OnBeforeButtonClick;
  OnEllipsisButtonClick = source.OnEllipsisButtonClick;
  // Copied last, so it overrides what AssignLookupTypeValues derived.
  ShowFieldNameValue = source.ShowFieldNameValue;
}

void TkscxLookupComboBoxProperties::Clear() {
  ReleaseOwnedSource();
  FListSource = nullptr;
  FKeyFieldNames.clear();
  FListFieldNames.clear();
  FCreatedFields = false;
  FLookupType = ltEmpty;
}

String TkscxLookupComboBoxProperties::GetDisplayLookupText(const Variant& value, const TField* field) const {
  const String text = VarToStr(value);
  if (ShowFieldNameValue) {
    const auto* numeric = dynamic_cast<const TNumericField*>(field);
    double number = 0;
    // A numeric key with a display format is formatted: text "3" in the format "0.00" gives
    // "3.00"; text that is not a number is returned as it is.
    if (numeric != nullptr && !numeric->DisplayFormat().empty() && TryStrToFloat(text, number)) {
      return FormatFloat(numeric->DisplayFormat(), number);
    }
    return text;
  }
  // For "NAME;CODE" this gives "NAME"; with no ";", find returns npos and substr keeps the whole
  // string.
  String listField = FListFieldNames.substr(0, FListFieldNames.find(u';'));
  if (listField.empty()) {
    // Not yet opened: the code list's field of the lowest position.
    if (TksCodeList* codeList = CodeList(); codeList != nullptr && codeList->Fields().Count() > 0) {
      const TksCodeListField* first = &codeList->Fields()[0];
      // The lowest position wins; on a tie the earlier field stays.
      for (int i = 1; i < codeList->Fields().Count(); ++i) {
        if (codeList->Fields()[i].FPosition < first->FPosition) first = &codeList->Fields()[i];
      }
      listField = first->FFieldName;
    }
  }
  return LookupListText(FListSource, FKeyFieldNames, listField, text);
}

TkscxLookupComboBox* TkscxLookupComboBoxProperties::NewCombo(QWidget* parent) const {
  return new TkscxLookupComboBox(parent);
}

TPopupEdit* TkscxLookupComboBoxProperties::CreateEditor(QWidget* parent) const {
  // NewCombo is virtual, so the labeled properties make their own combo here.
  TkscxLookupComboBox* combo = NewCombo(parent);
  ApplyTo(*combo);
  return combo;
}

void TkscxLookupComboBoxProperties::ApplyTo(TkscxLookupComboBox& combo) const {
  // Bound to a code list, the combo makes its columns from the code list's
  // fields (widths and captions) when it first drops down.
  const bool fromCodeList = CodeList() != nullptr;
  // The combo never makes a source of its own here; it shows the properties' list and never frees
  // it.
  combo.LookupTypeIndividualSettings = false;
  combo.SetListSource(FListSource, FKeyFieldNames, fromCodeList ? String() : FListFieldNames);
  // Set directly rather than through SetLookupType, so the combo does not bind to the code list
  // again here.
  combo.FLookupType = FLookupType;
  // A combo bound to a code list gets no list field names and builds its columns later; any other
  // combo takes the names as already made.
  combo.FCreatedFields = !fromCodeList;
  combo.ShowFieldNameValue = ShowFieldNameValue;
  combo.ListStyle = ListStyle;
  combo.OnDblClick = OnDblClick;
  combo.OnEllipsisButtonClick = OnEllipsisButtonClick;
  combo.OnBeforeButtonClick = OnBeforeButtonClick;
  combo.SetVisibleButtons(VisibleButtons);
}

TkscxLookupComboBox* TkscxLabeledLookupComboBoxProperties::NewCombo(QWidget* parent) const {
  auto* combo = new TkscxLabeledLookupComboBox(parent);
  // A cell has no room beside it for the caption.
  combo->SetLabelVisible(false);
  return combo;
}

TcxEditDropDownListStyle TkscxLabeledLookupComboBoxProperties::ListStyleOf(const TksCodeList& codeList) const {
  // Follows IsFixedListNormal, where the base properties follow IsFixedListDB.
  return codeList.IsFixedListNormal() ? lsEditFixedList : lsEditList;
}

void LookupComboBoxUnitInitialize() {
  RegisterEditPropertiesClass(SCodeListComboBoxDescription, [] { return std::make_shared<TkscxLookupComboBoxProperties>(); });
}

void LookupComboBoxUnitFinalize() { UnregisterEditPropertiesClass(SCodeListComboBoxDescription); }
