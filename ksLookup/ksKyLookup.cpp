/*
 * Owns a grid, a popup and a data provider built in the constructor, and passes the provider's
 * progress, error and parameter callbacks on to the combo box. Each data-source setter updates
 * FSettings first; ApplySettings then copies the settings' name into FDataSource and rebuilds grid
 * columns, default sort and buttons, but only when the settings report they are initialised. The
 * destructor clears the callbacks and detaches grid and provider from each other before the
 * members are destroyed.
 */
#include "ksLookup/ksKyLookup.h"

#include "ksLookup/KyGlyphs.h"
#include "ksLookup/KyGrid.h"
#include "ksLookup/KyLookupComboBox.h"
#include "ksLookup/KyPopupWindow.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/Strings.h"


TksKyLookup::TksKyLookup(TKyCustomLookupComboBox* comboBox)
    : FComboBox(comboBox), FGrid(new TKyGrid()), FPopup(new TKyPopupEditPopupWindow(FGrid)) {
  FGrid->setObjectName(QStringLiteral("LookupGrid"));
  FGrid->SetName(u"LookupGrid");
  FDataProvider = std::make_unique<TKyDataProvider>();
  FDataProvider->AttachToGrid(FGrid);
  // Only current and total reach the box, narrowed to int.
  FDataProvider->OnProgress = [this](Int64, Int64 current, Int64 total, bool reliable) {
    FComboBox->FetchProgress(int(current), int(total), reliable);
  };
  FDataProvider->OnError = [this](TKyConnection* connection, Int64 fetchId, const Exception& error, bool& handled) {
    if (FComboBox->OnError) FComboBox->OnError(connection, fetchId, error, handled);
  };
  FDataProvider->OnParamValueRequired = [this](const String& name, Variant& value) {
    if (FComboBox->OnParamValueRequired) FComboBox->OnParamValueRequired(name, value);
  };
  // The own provider is the one in use until SetDataProvider hands over another.
  SetDataProvider(FDataProvider.get());
  // When the settings close their data source, the popup is cancelled and the provider's rows go
  // before the new source applies.
  FSettings.OnDataSourceClosing = [this] { InitDataSource(); };
}

TksKyLookup::~TksKyLookup() {
  FGrid->Destroying = true;
  // The callbacks capture this, and clearing them keeps a late provider event from reaching a box
  // that is being torn down.
  FDataProvider->OnProgress = nullptr;
  FDataProvider->OnError = nullptr;
  FDataProvider->OnParamValueRequired = nullptr;
  FDataProvider->AttachToGrid(nullptr);
  FGrid->AttachToProvider(nullptr);
}

void TksKyLookup::SetDataProvider(IKyDataProviderEx* provider) {
  FProvider = provider;
  FGrid->AttachToProvider(provider);
}

TKyMatchMode TksKyLookup::GetMatchMode() const {
  // The box's own mode is passed in, and the global settings decide the value returned.
  return KyGlobalSettings().MatchMode(FMatchMode);
}

int TksKyLookup::GetTypingTimeout() const {
  return KyGlobalSettings().TypingTimeout(Word(FTypingTimeout));
}

void TksKyLookup::InitDataSource() {
  // An open popup is cancelled, not accepted, before its rows go.
  if (FComboBox->DroppedDown()) FComboBox->CloseUp(crCancel);
  // The rows of the old source go: a search starts over on the new one.
  if (FProvider && FProvider->GetActive()) FProvider->Close();
}

void TksKyLookup::ApplySettings() {
  // The name is taken from the settings, not from the caller's value.
  FDataSource = StringToAnsi(FSettings.DataSource());
  RebuildForDataSource();
}

void TksKyLookup::SetDataSource(const AnsiString& value) {
  FSettings.BoundEditor = FBoundToField;
  FSettings.SetDataSource(AnsiToString(value));
  ApplySettings();
}

void TksKyLookup::SetCustomDataSource(const TKyDataSourceInfo& dataSource) {
  FSettings.BoundEditor = FBoundToField;
  FSettings.SetCustomDataSource(dataSource);
  ApplySettings();
}

void TksKyLookup::SetCustomDataSourceDef(const String& name) {
  FSettings.BoundEditor = FBoundToField;
  FSettings.SetCustomDataSourceDef(name);
  ApplySettings();
}

bool TksKyLookup::EnsureInitializedForDataSource() {
  if (FSettings.InitializedForDataSource()) return true;
  // When initialisation fails, nothing is built and false is returned.
  if (!FSettings.EnsureInitializedForDataSource()) return false;
  ApplySettings();
  return true;
}

void TksKyLookup::RebuildForDataSource() {
  if (!FSettings.InitializedForDataSource()) return;
  if (const TKyDataSourceInfo* active = FSettings.GetActiveDataSource()) InitLookupForDataSource(*active);
}

TKyEditButtonType TksKyLookup::GetButtonTypeByIndex(int index) const {
  // An out-of-range index gives ebUnknown instead of an error, and so does any tag other than
  // these two, including the fetch-stop button's.
  if (index < 0 || index >= FComboBox->ButtonCount()) return ebUnknown;
  switch (FComboBox->ButtonTag(index)) {
    case cTagDropDownButton: return ebDropDown;
    case cTagCustomButton: return ebCustom;
    default: return ebUnknown;
  }
}

void TksKyLookup::UpdateCustomDataSourceInplace(const String& searchFields) {
  // Only the ad-hoc definition changes in place, and "Custom" matches in any case.
  if (!SameText(StrFromAscii(FDataSource), u"Custom")) return;
  FSettings.UpdateCustomDataSourceInplace(searchFields);
  const TKyDataSourceInfo* active = FSettings.GetActiveDataSource();
  if (!active) return;
  // The highlight follows the search fields.
  for (int i = 0; i < FGrid->ColumnCount(); ++i)
    FGrid->ColumnInfo(i).FIsSearchColumn = active->IsSearchField(FGrid->ColumnInfo(i).FFieldName);
}

const TKyDataSourceInfo* TksKyLookup::GetActiveDataSource() const { return FSettings.GetActiveDataSource(); }

bool TksKyLookup::HasDisplayValue() const {
  if (FDataSource == cUnassignedDataSource) return false;
  const TKyDataSourceInfo* info = GetActiveDataSource();
  return info && !info->DisplayValue.empty();
}

void TksKyLookup::InitLookupForDataSource(const TKyDataSourceInfo& dataSource) {
  // Free entry holds only when the source lists the mode for this kind of editor, bound or
  // unbound.
  FIsFreeEntry = dataSource.FreeEntryModes.count(FBoundToField ? feBound : feUnbound) > 0;
  FGrid->ClearColumns();
  const TKyDataSourceColumns& columns = dataSource.Columns;
  for (Integer i = 0; i < columns.GetCount(cctFieldNames); ++i) {
    TKyInternalColumnInfo info;
    info.FFieldName = columns.GetFieldNameByIndex(i);
    info.FDisplayFormat = columns.GetDisplayFormatByIndex(i);
    info.FIsSearchColumn = dataSource.IsSearchField(info.FFieldName);
    FGrid->AddColumn(ToQString(columns.GetDisplayNameByIndex(i)), columns.GetWidthByIndex(i), info);
  }
  // Clicking a header sorts only for sources that run a statement.
  FGrid->SortByHeaderClick = dataSource.Kind().RunsStatement();
  FGrid->DefaultSort.clear();
  const TKySQLOrderBy order = dataSource.GetDefaultOrderBy();
  for (const TKySQLOrderByField& field : order.Fields) FGrid->DefaultSort.push_back({-1, field.FieldName, field.SortDirection});
  // Without a default order, the result field gives an ascending sort, but only if it is also a
  // search field.
  if (FGrid->DefaultSort.empty()) {
    const String result = dataSource.GetResultField(false);
    if (dataSource.IsSearchField(result)) FGrid->DefaultSort.push_back({-1, result, dsdAscending});
  }
  FGrid->SortColumns().Clear();
  FGrid->CustomBeforeGridCellPaint = dataSource.BeforeGridCellPaint;
  // Buttons: the drop-down and the filter dialog's, unless hidden.
  for (int tag : {cTagDropDownButton, cTagCustomButton, cTagFetchStopButton}) FComboBox->DeleteTaggedButton(tag);
  // A detached grid's combo box gets no buttons.
  if (!FGrid->Detached()) {
    if (!dataSource.HiddenButtons.count(btDropDown)) FComboBox->AddTaggedButton(bkDown, cTagDropDownButton);
    if (!dataSource.HiddenButtons.count(btCustom))
      FComboBox->AddTaggedButton(bkGlyph, cTagCustomButton, KyGlyph(kgCustomButton));
  }
}
