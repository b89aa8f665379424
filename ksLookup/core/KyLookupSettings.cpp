/*
 * Implements the design-time definition collection and a lookup's choice of data source.
 * FDataSource holds "Unassigned", a registered name or "Custom". For Custom, FCustomDataSource
 * names a definition in FDefs, or, when empty, the ad-hoc FCustomDataSourceInfo is used. Choosing
 * a source first runs OnDataSourceClosing. InitLookupForDataSource then builds the free-entry
 * flag, the columns and the button tags, FInitialized is set, and OnPropagate runs. While
 * Designing, no columns or buttons are built.
 */
#include "ksLookup/core/KyLookupSettings.h"

#include <algorithm>

#include "ksLookup/core/KyCommon.h"
#include "ksLookup/core/KyLookupGlobals.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"

namespace {

// Compares ignoring case, so "custom" also takes the Custom paths here.
bool IsCustom(StringView name) { return SameText(name, KyCustomName); }

// Returns the ad-hoc definition's starting state by value, used at construction and each time
// Custom is chosen again.
TKyDataSourceInfo CustomInitial() {
  TKyDataSourceInfo info = KyCustomDataSource();
  return info;
}

}  // namespace

// ---- TKyCustomDataSourceDef ----

String TKyCustomDataSourceDef::GetDisplayName() const {
  const String name = Name();
  return name.empty() ? String(KyLookupMessages::SUnnamed) : name;
}

// Changed is set only when the sanitized text differs, so storing the same value leaves it false.
void TKyCustomDataSourceDef::SetText(String& field, StringView value) {
  String checked = SanitizeStringValue(value);
  if (checked != field) FChanged = true;
  field = std::move(checked);
}

void TKyCustomDataSourceDef::SetList(String& field, StringView value) {
  String checked = SanitizeStringValue(value);
  // The separator is normalized before the comparison, so "A;B" over a stored "A|B" counts as no
  // change.
  std::replace(checked.begin(), checked.end(), u';', u'|');
  if (checked != field) FChanged = true;
  field = std::move(checked);
}

// Grows the column list to reach the index: index 3 on two columns makes four. Changed is set even
// when the name is equal.
void TKyCustomDataSourceDef::SetColumnFieldName(Integer index, StringView value) {
  FInfo.Columns.EnsureColumns(index + 1);
  FInfo.Columns.SetFieldNameByIndex(index, SanitizeStringValue(value));
  FChanged = true;
}

// The name is copied without a uniqueness check; TKyCustomDataSourceDefs::Assign replaces the
// whole list, so names stay unique there.
void TKyCustomDataSourceDef::Assign(const TKyCustomDataSourceDef& source) {
  const TKyDataSourceInfo& s = source.FInfo;
  FInfo.Name = s.Name;
  FInfo.SearchFields = s.SearchFields;
  FInfo.KeyFields = s.KeyFields;
  FInfo.ResultField = s.ResultField;
  FInfo.DataSet = s.DataSet;
  FInfo.DisplayValue = s.DisplayValue;
  FInfo.Source = s.Source;
  FInfo.AssignStatements(s);
  FInfo.Columns = s.Columns;
  FInfo.HiddenButtons = s.HiddenButtons;
  FInfo.FreeEntryModes = s.FreeEntryModes;
  FChanged = true;
}

// ---- TKyCustomDataSourceDefs ----

TKyCustomDataSourceDef& TKyCustomDataSourceDefs::Items(Integer index) const {
  // Throws for a negative index or one past the end, with the index in the message.
  if (index < 0 || index >= Count()) throw EKyError(Format(u"List index out of bounds (%d)", {index}));
  return *FItems[static_cast<size_t>(index)];
}

// Counts from 1 and returns the first free "DataSourceN", ignoring case: with DataSource1 and
// DataSource3 present it returns DataSource2. The stored name is discarded.
String TKyCustomDataSourceDefs::GetUniqueDataSourceName() const {
  String stored;
  for (Integer n = 1;; ++n) {
    const String name = u"DataSource" + IntToStr(n);
    if (!DataSourceNameExists(name, stored)) return name;
  }
}

// The item is pushed before naming because SetName works by index. If SetName throws, for example
// on a duplicate, the item is popped so the list is unchanged. A blank name gets a generated one,
// but a non-blank name is kept untrimmed.
TKyCustomDataSourceDef& TKyCustomDataSourceDefs::Add(StringView name) {
  FItems.push_back(std::make_unique<TKyCustomDataSourceDef>());
  const Integer index = Count() - 1;
  try {
    SetName(index, Trim(String(name)).empty() ? GetUniqueDataSourceName() : String(name));
  } catch (...) {
    FItems.pop_back();
    throw;
  }
  return *FItems.back();
}

void TKyCustomDataSourceDefs::SetName(Integer index, StringView name) {
  TKyCustomDataSourceDef& item = Items(index);
  if (String(name) == item.Name()) return;
  String stored;
  // An empty name skips the check, so several definitions may be nameless.
  if (!name.empty() && DataSourceNameExists(name, stored))
    throw EKyError(Format(KyLookupMessages::SDuplicateName, {String(name)}));
  item.FInfo.Name = StringToAnsi(name);
  item.FChanged = true;
}

// Linear search; storedName is written only on a hit.
bool TKyCustomDataSourceDefs::DataSourceNameExists(StringView name, String& storedName) const {
  for (const auto& item : FItems)
    if (AnsiSameText(item->Name(), name)) {
      storedName = item->Name();
      return true;
    }
  return false;
}

TKyCustomDataSourceDef& TKyCustomDataSourceDefs::CustomDataSourceDefByName(StringView name) const {
  for (const auto& item : FItems)
    if (AnsiSameText(item->Name(), name)) return *item;
  throw EKyError(Format(KyLookupMessages::SNotInList, {String(name)}));
}

void TKyCustomDataSourceDefs::Assign(const TKyCustomDataSourceDefs& source) {
  // Without this guard, clearing would destroy the source's items before they were copied.
  if (&source == this) return;
  FItems.clear();
  for (const auto& item : source.FItems) {
    FItems.push_back(std::make_unique<TKyCustomDataSourceDef>());
    // Each copy ends with Changed set, because Assign marks it.
    FItems.back()->Assign(*item);
  }
}

// ---- TKyLookupSettings ----

TKyLookupSettings::TKyLookupSettings() : FCustomDataSourceInfo(CustomInitial()) {}

// Goes through KyGlobalSettings, so it throws when the library is not started.
TKyMatchMode TKyLookupSettings::MatchMode() const { return KyGlobalSettings().MatchMode(OwnMatchMode); }

Word TKyLookupSettings::TypingTimeout() const { return KyGlobalSettings().TypingTimeout(OwnTypingTimeout); }

void TKyLookupSettings::Propagate() {
  if (OnPropagate) OnPropagate();
}

// Outside design time, any change runs the closing hook. Only an exact "Custom" resets the ad-hoc
// definition, discarding earlier ad-hoc edits.
void TKyLookupSettings::InitDataSource(StringView newDataSource) {
  if (Designing) return;
  if (OnDataSourceClosing) OnDataSourceClosing();
  if (newDataSource == StringView(KyCustomName)) FCustomDataSourceInfo = CustomInitial();
}

// Empty becomes "Unassigned". A registered name takes the registry's spelling, is built and
// propagates. An unknown name stays uninitialized without propagating. Custom with a named
// definition is built now, and the ad-hoc one only when EnsureInitializedForDataSource runs later.
void TKyLookupSettings::SetDataSource(StringView value) {
  InitDataSource(value);
  FDataSource = value.empty() ? String(KyUnassignedName) : String(value);
  FInitialized = false;
  if (Designing) return;
  if (!IsCustom(FDataSource)) {
    // An unknown name is kept as given; the combo box reports it when it
    // looks something up.
    if (const TKyDataSourceInfo* registered = FindDataSource(FDataSource)) {
      FDataSource = AnsiToString(registered->Name);
      InitLookupForDataSource(*registered);
      FInitialized = true;
      Propagate();
    }
    return;
  }
  if (!FCustomDataSource.empty()) EnsureInitializedForDataSource();
  Propagate();
}

void TKyLookupSettings::SetCustomDataSourceDef(StringView name) {
  // Starting from the given name keeps an empty name empty; a listed name is replaced by its
  // stored spelling.
  String stored(name);
  if (!name.empty() && !FDefs.DataSourceNameExists(name, stored))
    throw EKyError(Format(KyLookupMessages::SNotInList, {String(name)}));
  FCustomDataSource = stored;
  if (!stored.empty())
    SetDataSource(KyCustomName);
  else if (IsCustom(FDataSource))
    SetDataSource(KyUnassignedName);
  Propagate();
}

// Clearing the definition name makes GetActiveDataSource answer the ad-hoc info. Passing
// "Unassigned" runs the closing hook without resetting that info, which is overwritten next
// anyway.
void TKyLookupSettings::SetCustomDataSource(const TKyDataSourceInfo& dataSource) {
  FCustomDataSource.clear();
  InitDataSource(KyUnassignedName);
  FCustomDataSourceInfo = dataSource;
  FDataSource = KyCustomName;
  if (FCustomDataSourceInfo.Name.empty()) FCustomDataSourceInfo.Name = "Custom";
  InitLookupForDataSource(FCustomDataSourceInfo);
  FInitialized = true;
  Propagate();
}

void TKyLookupSettings::UpdateCustomDataSourceInplace(StringView searchFields) {
  if (IsCustom(FDataSource) && FCustomDataSource.empty()) FCustomDataSourceInfo.SearchFields = String(searchFields);
}

// A registered name can yield null. A Custom definition name no longer in the collection makes
// CustomDataSourceDefByName throw.
const TKyDataSourceInfo* TKyLookupSettings::GetActiveDataSource() const {
  if (!IsCustom(FDataSource)) return FindDataSource(FDataSource);
  if (!FCustomDataSource.empty()) return &FDefs.CustomDataSourceDefByName(FCustomDataSource).Info();
  return &FCustomDataSourceInfo;
}

bool TKyLookupSettings::MakeCurrentDataSourceCopy(TKyDataSourceInfo& dataSource) const {
  if (FDataSource == KyUnassignedName) return false;
  if (!IsCustom(FDataSource)) return MakeDataSourceCopy(FDataSource, dataSource);
  dataSource = *GetActiveDataSource();
  return true;
}

bool TKyLookupSettings::HasDisplayValue() const {
  if (FDataSource == KyUnassignedName) return false;
  const TKyDataSourceInfo* active = GetActiveDataSource();
  return active != nullptr && !active->DisplayValue.empty();
}

bool TKyLookupSettings::EnsureInitializedForDataSource() {
  if (FInitialized) return true;
  const TKyDataSourceInfo* active = GetActiveDataSource();
  if (active == nullptr) return false;
  // Stores the registry's spelling of a registered name; Custom keeps its own.
  if (!IsCustom(FDataSource)) FDataSource = AnsiToString(active->Name);
  InitLookupForDataSource(*active);
  FInitialized = true;
  return true;
}

void TKyLookupSettings::InitLookupForDataSource(const TKyDataSourceInfo& dataSource) {
  if (Designing) return;
  // The free-entry mode that applies is chosen by whether the owner is a bound editor.
  FIsFreeEntry = dataSource.FreeEntryModes.contains(BoundEditor ? feBound : feUnbound);
  FColumns.clear();
  const TKyDataSourceColumns& columns = dataSource.Columns;
  // One grid column per field name, with a search flag when the data source counts the field as a
  // search field.
  for (Integer i = 0; i < columns.GetCount(cctFieldNames); ++i) {
    TKyLookupColumn column;
    column.FieldName = columns.GetFieldNameByIndex(i);
    column.Caption = columns.GetDisplayNameByIndex(i);
    column.Width = columns.GetWidthByIndex(i);
    column.DisplayFormat = columns.GetDisplayFormatByIndex(i);
    column.IsSearchColumn = dataSource.IsSearchField(column.FieldName);
    FColumns.push_back(std::move(column));
  }
  // Keeps only the host buttons, then appends drop-down and custom unless hidden or the grid is
  // detached. For example, [46, 43, 44] becomes [46], then [46, 43, 44], or [46, 43] with btCustom
  // hidden.
  std::erase_if(ButtonTags, [](Integer tag) { return tag != KyButtonHost; });
  if (!GridDetached) {
    if (!dataSource.HiddenButtons.contains(btDropDown)) ButtonTags.push_back(KyButtonDropDown);
    if (!dataSource.HiddenButtons.contains(btCustom)) ButtonTags.push_back(KyButtonCustom);
  }
}

TKyEditButtonType TKyLookupSettings::GetButtonTypeByIndex(Integer index) const {
  // An out-of-range index, and any tag other than drop-down or custom (host or control-menu), give
  // ebUnknown.
  if (index < 0 || index >= static_cast<Integer>(ButtonTags.size())) return ebUnknown;
  switch (ButtonTags[static_cast<size_t>(index)]) {
    case KyButtonDropDown: return ebDropDown;
    case KyButtonCustom: return ebCustom;
    default: return ebUnknown;
  }
}
