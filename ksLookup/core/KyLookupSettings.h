// A lookup's settings without their widgets: which data source it searches
// (a registered name, or "Custom" with a definition of its own collection or
// an ad-hoc one), the design-time definitions, the match settings in force,
// and what choosing a data source makes of the grid's columns and the
// editor's buttons. The combo box and its grid apply these.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ksLookup/core/KyDataSource.h"
#include "ksLookup/core/KyTypes.h"
#include "platform/rtl/Strings.h"

namespace KyLookupMessages {
inline constexpr char16_t SNotInList[] = u"Vir podatkov '%s' ni definiran v seznamu virov.";
inline constexpr char16_t SDuplicateName[] = u"Vir podatkov s tem imenom že obstaja: '%s'.";
inline constexpr char16_t SUnnamed[] = u"(Unnamed data source)";
inline constexpr char16_t SUntitledColumn[] = u"(Untitled column)";
}  // namespace KyLookupMessages

inline constexpr char16_t KyUnassignedName[] = u"Unassigned";
inline constexpr char16_t KyCustomName[] = u"Custom";

// Button tags of the lookup editor.
inline constexpr Integer KyButtonControlMenu = 42;
inline constexpr Integer KyButtonDropDown = 43;
inline constexpr Integer KyButtonCustom = 44;
inline constexpr Integer KyButtonFetchStop = 45;
inline constexpr Integer KyButtonHost = 46;
enum TKyEditButtonType { ebUnknown, ebDropDown, ebCustom };

// One design-time definition. Its texts refuse carriage returns; the list
// fields take ";" as "|".
class TKyCustomDataSourceDef {
 public:
  const TKyDataSourceInfo& Info() const { return FInfo; }
  String Name() const { return AnsiToString(FInfo.Name); }
  String GetDisplayName() const;
  bool Changed() const { return FChanged; }

  void SetSearchFields(StringView value) { SetList(FInfo.SearchFields, value); }
  void SetKeyFields(StringView value) { SetList(FInfo.KeyFields, value); }
  void SetSQLFieldMappings(StringView value) { SetList(FInfo.SQLFieldMappings, value); }
  void SetResultField(StringView value) { SetText(FInfo.ResultField, value); }
  void SetDisplayValue(StringView value) { SetText(FInfo.DisplayValue, value); }
  void SetSQL(StringView value) { SetStatementOf(dsSQL, value); }
  // The statement text the kind names; nothing for a kind without one.
  void SetStatementOf(TKyDataSource kind, StringView value) {
    if (String* text = FInfo.StatementOf(kind)) SetText(*text, value);
  }
  // Column i's field name and null text (checked like the others).
  void SetColumnFieldName(Integer index, StringView value);
  TKyDataSourceColumns& Columns() { return FInfo.Columns; }
  void SetSource(TKyDataSource value) { FInfo.Source = value, FChanged = true; }
  void SetDataSet(TDataSet* value) { FInfo.DataSet = value, FChanged = true; }
  void SetHiddenButtons(const TKyLookupButtons& value) { FInfo.HiddenButtons = value, FChanged = true; }
  void SetFreeEntryModes(const TKyFreeEntryModes& value) { FInfo.FreeEntryModes = value, FChanged = true; }
  // The host's events of the source: each cell of the result grid before
  // it is painted, and a mapped field's parameter value.
  void SetOnBeforeGridCellPaint(TKyBeforeGridCellPaintEvent value) {
    FInfo.BeforeGridCellPaint = std::move(value), FChanged = true;
  }
  void SetOnSQLFieldMapping(TKySQLFieldMappingEvent value) { FInfo.OnSQLFieldMapping = std::move(value), FChanged = true; }
  // Copies what a definition copies: not the mappings and not the events.
  void Assign(const TKyCustomDataSourceDef& source);

 private:
  friend class TKyCustomDataSourceDefs;
  void SetText(String& field, StringView value);
  void SetList(String& field, StringView value);

  TKyDataSourceInfo FInfo;
  bool FChanged = false;
};

// The collection of design-time definitions, names unique ignoring case.
class TKyCustomDataSourceDefs {
 public:
  // A new definition named "DataSource" with the first free number.
  TKyCustomDataSourceDef& Add(StringView name = {});
  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  TKyCustomDataSourceDef& Items(Integer index) const;
  // A name equal to the current one changes nothing; any other name in use
  // (the item's own in another letter case too) is refused.
  void SetName(Integer index, StringView name);
  // The stored spelling of a name in the list.
  bool DataSourceNameExists(StringView name, String& storedName) const;
  TKyCustomDataSourceDef& CustomDataSourceDefByName(StringView name) const;
  String GetUniqueDataSourceName() const;
  void Assign(const TKyCustomDataSourceDefs& source);

 private:
  std::vector<std::unique_ptr<TKyCustomDataSourceDef>> FItems;
};

// A column of the result grid as the data source defines it.
struct TKyLookupColumn {
  String FieldName;
  String Caption;
  Integer Width = DEFAULT_COLUMN_WIDTH;
  String DisplayFormat;
  bool IsSearchColumn = false;
};

class TKyLookupSettings {
 public:
  TKyLookupSettings();

  // Who owns the settings decides which free-entry mode applies: an
  // in-place editor of a data-bound grid column is bound.
  bool BoundEditor = false;
  bool Designing = false;
  bool MatchHighlight = false;
  TKyMatchMode OwnMatchMode = mmBeginning;
  Word OwnTypingTimeout = 250;
  // The values in force: the global overrides win.
  TKyMatchMode MatchMode() const;
  Word TypingTimeout() const;

  TKyCustomDataSourceDefs& CustomDataSourceDefs() { return FDefs; }
  const String& DataSource() const { return FDataSource; }
  const String& CustomDataSource() const { return FCustomDataSource; }
  void SetDataSource(StringView value);
  void SetCustomDataSourceDef(StringView name);
  void SetCustomDataSource(const TKyDataSourceInfo& dataSource);
  // The search fields of the ad-hoc definition, when it is the active one.
  void UpdateCustomDataSourceInplace(StringView searchFields);
  // The definition in force, or null.
  const TKyDataSourceInfo* GetActiveDataSource() const;
  bool MakeCurrentDataSourceCopy(TKyDataSourceInfo& dataSource) const;
  bool HasDisplayValue() const;
  bool EnsureInitializedForDataSource();

  // What the last chosen definition made: free entry, the grid's columns
  // and the editor's buttons by tag (host buttons, tag 46, are kept).
  bool IsFreeEntry() const { return FIsFreeEntry; }
  bool InitializedForDataSource() const { return FInitialized; }
  const std::vector<TKyLookupColumn>& Columns() const { return FColumns; }
  std::vector<Integer> ButtonTags;
  bool GridDetached = false;
  TKyEditButtonType GetButtonTypeByIndex(Integer index) const;

  // Runs before the data source changes (the combo box closes its popup
  // and the provider closes).
  std::function<void()> OnDataSourceClosing;
  // Runs after a change the in-place editor must take over.
  std::function<void()> OnPropagate;

 private:
  void InitDataSource(StringView newDataSource);
  void InitLookupForDataSource(const TKyDataSourceInfo& dataSource);
  void Propagate();

  String FDataSource = KyUnassignedName;
  String FCustomDataSource;
  TKyDataSourceInfo FCustomDataSourceInfo;
  TKyCustomDataSourceDefs FDefs;
  bool FIsFreeEntry = false;
  bool FInitialized = false;
  std::vector<TKyLookupColumn> FColumns;
};
