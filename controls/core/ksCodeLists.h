// Code lists: per lookup type, the SQL that reads a host's code list, its
// key field and the columns its combos show; the process's registry of
// them; the hooks by which a host makes their datasets and decides when
// they are read again; and the start-up registration of the lookup types
// as data sources.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "controls/core/ksLookupTypes.h"
#include "ksLookup/core/KyDataSource.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Variant.h"

class TDataSet;
class TDataSource;
class TcxGridDBTableView;
struct TcxGridTableDataCellViewInfo;
struct TcxCanvas;

// The two buttons of a code-list combo, as a set (both = 3).
enum TkscxLookupButton : Byte { lbDropDown = 0, lbEllipsisButton = 1 };
using TkscxLookupButtons = Byte;
inline constexpr TkscxLookupButtons LookupButtonSet(TkscxLookupButton button) { return Byte(1u << button); }
inline constexpr TkscxLookupButtons lbBoth = LookupButtonSet(lbDropDown) | LookupButtonSet(lbEllipsisButton);
inline constexpr bool HasLookupButton(TkscxLookupButtons set, TkscxLookupButton button) {
  return (set & LookupButtonSet(button)) != 0;
}

// One grid column of a code list.
struct TksCodeListField {
  String FCaption;
  String FDisplayFormat;
  String FFieldName;
  Integer FPosition = 0;  // sort key
  Integer FWidth = 0;     // pixels; 0 = the grid's default
};

class TksCodeListFields {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TksCodeListField& operator[](int index) { return FItems.at(size_t(index)); }
  const TksCodeListField& operator[](int index) const { return FItems.at(size_t(index)); }
  void Add(TksCodeListField field) { FItems.push_back(std::move(field)); }
  void Clear() { FItems.clear(); }

  // One line per field, "name;width;format;caption;position", lines
  // separated by CR LF.
  String GetAsString() const;
  // Replaces the fields by the lines of the text. A width that is no number
  // is 0; a position that is no number is line index * 10 + 10.
  void SetFromString(StringView text);
  // Ascending by position; fields of equal position keep their order.
  void SortFields();

 private:
  std::vector<TksCodeListField> FItems;
};

class TksCodeList {
 public:
  TksCodeList();
  // Frees the data source's dataset when nobody owns it, then the source.
  ~TksCodeList();
  TksCodeList(const TksCodeList&) = delete;
  TksCodeList& operator=(const TksCodeList&) = delete;

  TDataSource* DataSource() const { return FDataSource.get(); }
  const String& KeyField() const { return FKeyField; }
  void SetKeyField(const String& value) { FKeyField = value; }
  TksLookupType LookupType() const { return FLookupType; }
  void SetLookupType(TksLookupType value) { FLookupType = value; }
  const std::vector<String>& SQL() const { return FSQL; }
  void SetSQL(const std::vector<String>& lines) { FSQL = lines; }
  TksCodeListFields& Fields() { return FFields; }
  const TksCodeListFields& Fields() const { return FFields; }
  void SetFields(TksCodeListFields value) { FFields = std::move(value); }
  bool IsFixedListNormal() const { return FIsFixedListNormal; }
  void SetIsFixedListNormal(bool value) { FIsFixedListNormal = value; }
  bool IsFixedListDB() const { return FIsFixedListDB; }
  void SetIsFixedListDB(bool value) { FIsFixedListDB = value; }
  TkscxLookupButtons VisibleButtons() const { return FVisibleButtons; }
  void SetVisibleButtons(TkscxLookupButtons value) { FVisibleButtons = value; }
  TDateTime LastRefresh() const { return FLastRefresh; }
  void SetLastRefresh(TDateTime value) { FLastRefresh = value; }
  const String& SQLFieldMappings() const { return FSQLFieldMappings; }
  void SetSQLFieldMappings(const String& value) { FSQLFieldMappings = value; }
  // Fired when a row of the code list's drop-down is double-clicked; the
  // argument is the combo.
  std::function<void(void* sender)> OnDblClick;
  // Before a cell of a combo's drop-down is drawn: the drop-down's view,
  // the row, the column, the cell, and its brush, whose colour the handler
  // may change.
  std::function<void(TcxGridDBTableView* grid, int recordIndex, int itemIndex,
                     const TcxGridTableDataCellViewInfo& viewInfo, TcxCanvas& canvas)>
      OnBeforeDrawCell;
  // The lookup's cell-paint hook for the same cells: the row as a record
  // (the drop-down's columns as its fields), and the colours to change.
  TKyBeforeGridCellPaintEvent OnBeforeGridCellPaintEvent;

  // A new dataset for the SQL from CreateDatasetProcedure; raises
  // EInvalidOperation when the host has not set that hook.
  TDataSet* GetNewDataset() const;
  // Gives the data source a dataset when it has none and the hook is set.
  void InitializeDataset();

 private:
  std::unique_ptr<TDataSource> FDataSource;
  String FKeyField;
  TksLookupType FLookupType = ltEmpty;
  std::vector<String> FSQL;
  TksCodeListFields FFields;
  bool FIsFixedListNormal = true;
  TkscxLookupButtons FVisibleButtons = LookupButtonSet(lbDropDown);
  bool FIsFixedListDB = true;
  TDateTime FLastRefresh;
  String FSQLFieldMappings;
};

// The process's code lists, filled by the host.
class TksCodeListObjects {
 public:
  TksCodeList* Add(std::unique_ptr<TksCodeList> codeList);
  // The first code list of that type, or none.
  TksCodeList* FindCodeList(TksLookupType lookupType) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TksCodeList>> FItems;
};

// Made at start-up, freed at finalization; none outside that span.
extern std::unique_ptr<TksCodeListObjects> CodeListObjects;

// Hooks a host sets: a dataset for a code list's SQL, and whether a code
// list must be read again before it drops down.
extern std::function<void(TDataSet*& dataset, const std::vector<String>& sql)> CreateDatasetProcedure;
extern std::function<void(TksLookupType lookupType, bool& reload)> GlobalLookupRefresh;
// Called for an ellipsis button that has no handler of its own.
struct TkscxEventHandlers {
  std::function<void(void* sender)> FLookupBtnClickHandler;
  void SetLookupBtnClickHandler(std::function<void(void* sender)> value) { FLookupBtnClickHandler = std::move(value); }
};
extern std::unique_ptr<TkscxEventHandlers> defEventHandlers;

// Seconds since a code list's last refresh before the host is asked again.
inline constexpr int REFRESH_DELAY_INTERVAL = 0;

// Asks the host whether the code list of the type must be read again and
// stamps the code list's refresh time. False without a hook or a type.
bool CheckGlobalLookupRefresh(TksLookupType lookupType);

// The n-th element (from 1) of the text split at the delimiter; quote is
// a quote character (inside quotes the delimiter does not split) or -1.
// Empty when there is no such element.
String NthEl(StringView text, int n, WideChar delimiter, int quote = -1);

// Whether a lookup combo's edit value is the one it had: single values by
// the variant comparison (values it cannot compare differ); arrays, as
// multi-field keys are, by their first elements and, when those are the
// same, by their second ones under this same rule; further elements are not
// compared. Two arrays without a second element are the same, one without
// it is not the same as one with it.
bool LookupEditValuesSame(const Variant& a, const Variant& b);

// The code-list unit's start-up: empties the hooks, makes the registry and
// the default event handlers, and registers every lookup type's name as a
// lookup data source. Finalization undoes it in reverse.
void CodeListsInitialize();
void CodeListsFinalize();
