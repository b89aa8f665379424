// What the result grid asks of the lookup's data provider: the state of
// the last search, the records it holds in its result table, and a reload
// with another sort order. The provider tells the grid of its progress
// through the grid's notifications (TKyGrid), always on the GUI thread.
#pragma once

#include <vector>

#include "ksLookup/core/KyDataSource.h"
#include "ksLookup/core/KySQLParser.h"
#include "ksLookup/core/KyTypes.h"
#include "platform/db/Field.h"
#include "platform/rtl/Types.h"

// One column of the grid's sort order.
struct TKyGridSortColumn {
  int Index = -1;  // the grid column
  String FieldName;
  TKySortDirection SortDirection = dsdAscending;
};

class IKyGridProvider {
 public:
  virtual ~IKyGridProvider() = default;
  virtual bool GetActive() const = 0;
  virtual bool GetIsFetching() const = 0;
  virtual Int64 GetRecordCount() const = 0;
  virtual Int64 GetRecNo() const = 0;
  // A field of the result table, null when absent.
  virtual TField* FindField(const String& name) const = 0;
  virtual bool IsRecNoFetched(Int64 recNo) const = 0;
  // Positions the result table on a record; answers the record reached,
  // which is recNo exactly when that record is there.
  virtual Int64 JumpTo(Int64 recNo) = 0;
  // A field's text as the grid shows it, with the column's display format.
  virtual String GetDisplayValue(TField* field, const String& displayFormat) const = 0;
  // Runs the last search again, or again sorted by these columns.
  virtual void Reload() = 0;
  virtual void Reload(const TKySQLOrderBy& orderBy) = 0;
};

// What a search asks of the provider.
struct TKyLookupSearch {
  String Pattern;
  TKySearchMode SearchMode = smFullTextSearch;
  TKyMatchMode MatchMode = mmBeginning;
  TKyDataTypeHint DataTypeHint = dhGeneric;
  bool UseSearchFields = false;
  bool IsFreeEntry = false;
  bool UnderscoreIsWildcard = false;
  TKySQLOrderBy Sort;
  // Rows wanted at once; the rest follow in the background.
  Integer ReturnRows = 25;
  // -1: the provider's default limit.
  Integer MaxRecordFetch = -1;
  TKyDataSourceInfo DataSource;
};

class TKyCustomLookupComboBox;

// What the combo box asks of the provider besides the grid's needs. The
// provider streams the rows into the grid's notifications and reports a
// fetch cut short at its limit to the combo box (FetchStopButton).
class IKyLookupProvider : public IKyGridProvider {
 public:
  virtual void Open(const TKyLookupSearch& search) = 0;
  virtual void SetRecNo(Int64 recNo) = 0;
  virtual Variant GetResultValue(Int64 recNo) = 0;
  virtual String GetRowDisplayValue(Int64 recNo) = 0;
  // The current row's field values.
  virtual std::vector<Variant> CopyRecord() = 0;
  // Stops fetching and keeps only that row, which becomes row 1 (0: none).
  virtual void Hibernate(Int64 recNo) = 0;
};
