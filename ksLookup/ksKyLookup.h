// A lookup combo box's settings: the data source by name (the registry's,
// or "Custom" with a definition of the box's own collection or one handed
// over at run time), match mode,
// highlighting and typing timeout, the process-wide overrides of the last
// two, and the grid and popup built for the data source.
#pragma once

#include <memory>
#include <set>

#include "ksLookup/core/KyConnectionPool.h"
#include "ksLookup/core/KyDataProvider.h"
#include "ksLookup/core/KyDataSource.h"
#include "ksLookup/core/KyLookupGlobals.h"
#include "ksLookup/core/KyLookupSettings.h"
#include "ksLookup/core/KyTypes.h"

class TKyGrid;
class TKyPopupEditPopupWindow;
class TKyCustomLookupComboBox;

inline constexpr char cUnassignedDataSource[] = "Unassigned";
inline constexpr char cCustomDataSource[] = "Custom";

class TksKyLookup {
 public:
  explicit TksKyLookup(TKyCustomLookupComboBox* comboBox);
  ~TksKyLookup();

  const AnsiString& DataSource() const { return FDataSource; }
  // A registered name, "Custom" (any case) or empty ("Unassigned").
  void SetDataSource(const AnsiString& value);
  // An ad-hoc definition used as "Custom".
  void SetCustomDataSource(const TKyDataSourceInfo& dataSource);
  // The box's own definitions; choosing one by name (CustomDataSource)
  // makes the data source "Custom" with it. An unknown name raises EKyError.
  TKyCustomDataSourceDefs& CustomDataSourceDefs() { return FSettings.CustomDataSourceDefs(); }
  const String& CustomDataSource() const { return FSettings.CustomDataSource(); }
  void SetCustomDataSourceDef(const String& name);
  // A copy of the definition in force; false for "Unassigned" or an
  // unknown name.
  bool MakeCurrentDataSourceCopy(TKyDataSourceInfo& dataSource) const {
    return FSettings.MakeCurrentDataSourceCopy(dataSource);
  }
  // Builds columns and buttons for the definition in force when that has
  // not happened yet; false without one.
  bool EnsureInitializedForDataSource();
  // Builds columns and buttons anew for the definition in force (after
  // the grid came back into the popup).
  void RebuildForDataSource();
  // What the button at this index does, by its tag.
  TKyEditButtonType GetButtonTypeByIndex(int index) const;
  // Changes the search fields of the ad-hoc definition when it is the one
  // in force; columns, sort order and buttons stay.
  void UpdateCustomDataSourceInplace(const String& searchFields);
  // The definition in force, null for none.
  const TKyDataSourceInfo* GetActiveDataSource() const;
  bool HasDisplayValue() const;
  bool IsFreeEntry() const { return FIsFreeEntry; }
  // An editor of a table column stores into a field: the source's bound
  // free-entry mode applies to it, the unbound mode to a standalone box.
  // Set before the data source.
  void SetBoundToField(bool value) { FBoundToField = value; }

  TKyMatchMode GetMatchMode() const;
  void SetMatchMode(TKyMatchMode value) { FMatchMode = value; }
  bool MatchHighlight() const { return FMatchHighlight; }
  void SetMatchHighlight(bool value) { FMatchHighlight = value; }
  int GetTypingTimeout() const;
  void SetTypingTimeout(int value) { FTypingTimeout = value; }

  TKyGrid* Grid() const { return FGrid; }
  TKyPopupEditPopupWindow* PopupWindow() const { return FPopup; }
  // The provider: the settings' own, or one a test hands over (not owned).
  IKyDataProviderEx* GetDataProvider() const { return FProvider; }
  TKyDataProvider* OwnDataProvider() const { return FDataProvider.get(); }
  void SetDataProvider(IKyDataProviderEx* provider);

 private:
  // Before another data source: the popup closes and the provider lets its
  // rows go.
  void InitDataSource();
  // Columns of the grid and the buttons of the combo box for a definition.
  void InitLookupForDataSource(const TKyDataSourceInfo& dataSource);
  // After the settings changed their data source: the name as they keep
  // it, and columns and buttons for a definition they initialised.
  void ApplySettings();
  TKyCustomLookupComboBox* FComboBox;
  TKyLookupSettings FSettings;
  AnsiString FDataSource = cUnassignedDataSource;
  bool FIsFreeEntry = false;
  bool FBoundToField = false;
  bool FMatchHighlight = false;
  TKyMatchMode FMatchMode = mmBeginning;
  int FTypingTimeout = 250;
  TKyGrid* FGrid;
  TKyPopupEditPopupWindow* FPopup;
  std::unique_ptr<TKyDataProvider> FDataProvider;
  IKyDataProviderEx* FProvider = nullptr;
};
