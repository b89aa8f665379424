// What one open of a lookup asks for: the data source, the typed pattern or
// key, the order, the fetch limit and who hears about the fetch. The
// statement built from it and its parameter lists are the search SQL's.
#pragma once

#include <memory>

#include "ksLookup/core/KyDataSource.h"
#include "ksLookup/core/KySQLParser.h"
#include "ksLookup/core/KyTypes.h"
#include "platform/rtl/Variant.h"

class TDataSet;
class TKyConnectionPool;

// The lookup control's side of a background fetch; the fetch thread reaches
// it only through the provider on the main thread, and only while it lives
// (the request holds it weakly).
class IKyLookupWindow {
 public:
  virtual ~IKyLookupWindow() = default;
  // The fetch stopped at its limit with `fetched` rows (0 and 0 when an
  // open begins); the control offers to fetch on.
  virtual void FetchStopped(Int64 fetched, Int64 total) = 0;
  // Enough rows for the drop-down, and again at the end.
  virtual void DropDownRowsFetched(Int64 fetched, Int64 total) = 0;
};

struct TKyDataProviderFilter {
  Variant Pattern = Variant(String());
  TKyDataTypeHint DataTypeHint = dhGeneric;
  TKyMatchMode MatchMode = mmAnywhere;
  TKySearchMode SearchMode = smFullTextSearch;
  TDataSet* KeyStorage = nullptr;  // not owned
  bool UseSearchFields = false;
};

struct TKyDataProviderOpenParams {
  Integer FDropDownRows = DefDropDownRows;
  Integer FMaxRecordFetch = DefMaxRecFetch;
  TKyConnectionPool* ConnectionPool = nullptr;  // not owned
  TKyDataSourceInfo DataSourceInfo = KyUnassignedDataSource();
  TKyDataProviderFilter Filter;
  TKySQLOrderBy Sort;
  bool IsFreeEntry = false;
  bool UnderscoreIsWildcard = false;
  Integer ReturnRows = KyOpenFetchStructureOnly;
  std::weak_ptr<IKyLookupWindow> LookupHandle;
  bool DoOpenDataset = true;

  void Init() { *this = TKyDataProviderOpenParams(); }
  Integer DropDownRows() const { return FDropDownRows; }
  void SetDropDownRows(Integer value) { FDropDownRows = value; }
  // -1 reads as the default limit.
  Integer GetMaxRecordFetch() const { return FMaxRecordFetch == -1 ? DefMaxRecFetch : FMaxRecordFetch; }
  void SetMaxRecordFetch(Integer value) { FMaxRecordFetch = value; }
};
