/*
 * Wires one lookup combo box to its result grid, popup window and data provider, and turns the
 * chosen data source's settings into grid columns, default sort order, free-entry mode and
 * buttons. The constructor makes the grid, wraps it in the popup and attaches the provider both
 * ways. It forwards the provider's progress, error and parameter events to the combo box. Each
 * data-source setter records the bound mode, hands the source to the settings and then calls
 * ApplySettings. ApplySettings rebuilds the grid only once the settings report they are
 * initialised. When the settings close a data source, the popup and the provider are shut first.
 */
#include "ksLookup/KyLookupSettings.h"

#include "ksLookup/KyGlyphs.h"
#include "ksLookup/KyGrid.h"
#include "ksLookup/KyLookupComboBox.h"
#include "ksLookup/KyPopupWindow.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/Strings.h"


// The popup receives the grid in its constructor and lays it out, so the grid must already exist
// when the popup is made.
TksKyLookup::TksKyLookup(TKyCustomLookupComboBox* comboBox)
    : fComboBox(comboBox), fGrid(new TKyGrid()), fPopup(new TKyPopupEditPopupWindow(fGrid)) {
  fGrid->setObjectName(QStringLiteral("LookupGrid"));
  fDataProvider = std::make_unique<TKyDataProvider>();
  fDataProvider->AttachToGrid(fGrid);
  // The first argument is ignored, and the 64-bit counts are narrowed to int for the combo box.
  fDataProvider->OnProgress = [this](Int64, Int64 current, Int64 total, bool reliable) {
    fComboBox->FetchProgress(int(current), int(total), reliable);
  };
  fDataProvider->OnError = [this](TKyConnection* connection, Int64 fetchId, const Exception& error, bool& handled) {
    if (fComboBox->OnError) fComboBox->OnError(connection, fetchId, error, handled);
  };
  fDataProvider->OnParamValueRequired = [this](const String& name, Variant& value) {
    if (fComboBox->OnParamValueRequired) fComboBox->OnParamValueRequired(name, value);
  };
  SetDataProvider(fDataProvider.get());
  // Whenever the settings close a source, the open popup and the provider's rows go with it.
  fSettings.OnDataSourceClosing = [this] { InitDataSource(); };
}

TksKyLookup::~TksKyLookup() {
  // The grid is flagged first and all three callbacks are cleared before detaching, so the
  // provider cannot call back into a lookup that is being destroyed.
  fGrid->Destroying = true;
  fDataProvider->OnProgress = nullptr;
  fDataProvider->OnError = nullptr;
  fDataProvider->OnParamValueRequired = nullptr;
  fDataProvider->AttachToGrid(nullptr);
  fGrid->AttachToProvider(nullptr);
}

void TksKyLookup::SetDataProvider(IKyDataProviderEx* provider) {
  fProvider = provider;
  fGrid->AttachToProvider(provider);
}

TKyMatchMode TksKyLookup::GetMatchMode() const {
  return KyGlobalSettings().MatchMode(fMatchMode);
}

int TksKyLookup::GetTypingTimeout() const {
  return KyGlobalSettings().TypingTimeout(Word(fTypingTimeout));
}

void TksKyLookup::InitDataSource() {
  // Closing with crCancel drops the popup without taking a row from the source that is going.
  if (fComboBox->DroppedDown()) fComboBox->CloseUp(crCancel);
  // The rows of the old source go: a search starts over on the new one.
  if (fProvider && fProvider->GetActive()) fProvider->Close();
}

void TksKyLookup::ApplySettings() {
  fDataSource = StringToAnsi(fSettings.DataSource());
  // The name is recorded even before initialisation, so HasDisplayValue and
  // UpdateCustomDataSourceInplace see it; the grid itself is not rebuilt until the settings are
  // ready.
  if (!fSettings.InitializedForDataSource()) return;
  if (const TKyDataSourceInfo* active = fSettings.GetActiveDataSource()) InitLookupForDataSource(*active);
}

void TksKyLookup::SetDataSource(const AnsiString& value) {
  // The settings are told bound or unbound before the source is set.
  fSettings.BoundEditor = fBoundToField;
  fSettings.SetDataSource(AnsiToString(value));
  ApplySettings();
}

void TksKyLookup::SetCustomDataSource(const TKyDataSourceInfo& dataSource) {
  fSettings.BoundEditor = fBoundToField;
  fSettings.SetCustomDataSource(dataSource);
  ApplySettings();
}

void TksKyLookup::SetCustomDataSourceDef(const String& name) {
  fSettings.BoundEditor = fBoundToField;
  fSettings.SetCustomDataSourceDef(name);
  ApplySettings();
}

bool TksKyLookup::EnsureInitializedForDataSource() {
  if (fSettings.InitializedForDataSource()) return true;
  if (!fSettings.EnsureInitializedForDataSource()) return false;
  ApplySettings();
  return true;
}

TKyEditButtonType TksKyLookup::GetButtonTypeByIndex(int index) const {
  // An out-of-range index, and any tag other than the two mapped here (the fetch-stop button's,
  // for instance), both give ebUnknown.
  if (index < 0 || index >= fComboBox->ButtonCount()) return ebUnknown;
  switch (fComboBox->ButtonTag(index)) {
    case cTagDropDownButton: return ebDropDown;
    case cTagCustomButton: return ebCustom;
    default: return ebUnknown;
  }
}

void TksKyLookup::UpdateCustomDataSourceInplace(const String& searchFields) {
  // This applies only when the source name is "Custom", in any letter case. The columns are kept
  // as they are, with their widths; only each column's search flag is recomputed from the updated
  // source.
  if (!SameText(StrFromAscii(fDataSource), u"Custom")) return;
  fSettings.UpdateCustomDataSourceInplace(searchFields);
  const TKyDataSourceInfo* active = fSettings.GetActiveDataSource();
  if (!active) return;
  // The highlight follows the search fields.
  for (int i = 0; i < fGrid->ColumnCount(); ++i)
    fGrid->ColumnInfo(i).fIsSearchColumn = active->IsSearchField(fGrid->ColumnInfo(i).fFieldName);
}

const TKyDataSourceInfo* TksKyLookup::GetActiveDataSource() const { return fSettings.GetActiveDataSource(); }

bool TksKyLookup::HasDisplayValue() const {
  if (fDataSource == cUnassignedDataSource) return false;
  const TKyDataSourceInfo* info = GetActiveDataSource();
  return info && !info->DisplayValue.empty();
}

void TksKyLookup::InitLookupForDataSource(const TKyDataSourceInfo& dataSource) {
  // Free entry is allowed when the source lists the current mode, feBound or feUnbound, among its
  // free-entry modes.
  fIsFreeEntry = dataSource.FreeEntryModes.count(fBoundToField ? feBound : feUnbound) > 0;
  fGrid->ClearColumns();
  const TKyDataSourceColumns& columns = dataSource.Columns;
  for (Integer i = 0; i < columns.GetCount(cctFieldNames); ++i) {
    TKyInternalColumnInfo info;
    info.fFieldName = columns.GetFieldNameByIndex(i);
    info.fDisplayFormat = columns.GetDisplayFormatByIndex(i);
    info.fIsSearchColumn = dataSource.IsSearchField(info.fFieldName);
    fGrid->AddColumn(ToQString(columns.GetDisplayNameByIndex(i)), columns.GetWidthByIndex(i), info);
  }
  // Only SQL sources sort by header click and take their default order from the ORDER BY clause;
  // other sources get an empty order here.
  fGrid->SortByHeaderClick = dataSource.Source == dsSQL;
  fGrid->DefaultSort.clear();
  const TKySQLOrderBy order = dataSource.Source == dsSQL ? dataSource.GetOrderByEx() : TKySQLOrderBy();
  for (const TKySQLOrderByField& field : order.Fields) fGrid->DefaultSort.push_back({-1, field.FieldName, field.SortDirection});
  // With no ORDER BY fields, the grid sorts ascending on the result field, but only when that
  // field is also a search field; otherwise it has no default sort.
  if (fGrid->DefaultSort.empty()) {
    const String result = dataSource.GetResultField(false);
    if (dataSource.IsSearchField(result)) fGrid->DefaultSort.push_back({-1, result, dsdAscending});
  }
  fGrid->SortColumns().Clear();
  fGrid->CustomBeforeGridCellPaint = dataSource.BeforeGridCellPaint;
  // Buttons: the drop-down and the filter dialog's, unless hidden.
  for (int tag : {cTagDropDownButton, cTagCustomButton, cTagFetchStopButton}) fComboBox->DeleteTaggedButton(tag);
  // All three tagged buttons are removed first, so applying a source twice never duplicates them.
  // A detached grid gets none back, and the fetch-stop button is never re-added here.
  if (!fGrid->Detached()) {
    if (!dataSource.HiddenButtons.count(btDropDown)) fComboBox->AddTaggedButton(bkDown, cTagDropDownButton);
    if (!dataSource.HiddenButtons.count(btCustom))
      fComboBox->AddTaggedButton(bkGlyph, cTagCustomButton, KyGlyph(kgCustomButton));
  }
}
