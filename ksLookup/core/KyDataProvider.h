// The data provider of one lookup: runs its query on a pooled connection,
// keeps the rows in an in-memory table, and hands the rest of a large
// result to a background fetch thread whose pages it appends on the main
// thread. Every open gets a new 64-bit fetch number, so pages of an earlier
// open that arrive late are refused. It can hibernate (drop all rows but
// one and run the query again when rows are needed), tells its grid about
// every change, and reports progress and errors through its events; a fetch
// error reaches the error event (or the library's error report), never the
// event loop as an exception.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ksLookup/core/KyCursor.h"
#include "ksLookup/core/KyFetchThread.h"
#include "ksLookup/core/KySearchSQL.h"
#include "table/VirtualTable.h"

class TKyConnection;

// A record of the provider, as the grid's paint hook sees it.
class IKyRecord {
 public:
  virtual ~IKyRecord() = default;
  virtual Variant GetFieldValue(Integer index) = 0;
  virtual String GetFieldName(Integer index) = 0;
  virtual Integer GetFieldCount() = 0;
  virtual Integer GetRecNo() = 0;
  virtual Variant FieldValueByName(const String& name) = 0;
  virtual TDataSet* GetMemoryDataSet() = 0;
};

// What the grid hears from the provider, always on the main thread.
class IKyGrid {
 public:
  virtual ~IKyGrid() = default;
  virtual void DataClearingNotification() = 0;
  virtual void DataStreamingStartNotification(Int64 totalRows, Int64 availableRows, bool reliable) = 0;
  virtual void DataFieldsAvailableNotification() = 0;
  virtual void DataStreamingEndNotification(Int64 totalRows) = 0;
  virtual void DataAvailableNotification(Int64 lastRowIndex, Int64 rows, bool isSelectedRow) = 0;
  virtual void SyncSelectionToRecNo() = 0;
};

class IKyDataProvider {
 public:
  virtual ~IKyDataProvider() = default;
  virtual bool GetActive() = 0;
  virtual bool GetIsEditing() = 0;
  virtual bool GetIsFetching() = 0;
  virtual bool GetIsHibernating() = 0;
  virtual TField* GetField(Integer index) = 0;
  virtual Integer GetFieldCount() = 0;
  virtual Int64 GetRecordCount() = 0;
  virtual Integer GetRecNo() = 0;
  virtual Variant GetRecordValue(Integer index) = 0;
  virtual void SetRecNo(Integer recNo) = 0;
  virtual TField* FieldByName(const String& name) = 0;
  virtual TField* FindField(const String& name) = 0;
  virtual Variant GetResultValue(Integer recNo) = 0;
  virtual String GetDisplayValue(Integer recNo) = 0;
  virtual bool Locate(const std::vector<String>& keyFields, const std::vector<Variant>& keyValues,
                      TLocateOptions options) = 0;
  virtual Variant CopyRecord() = 0;
  virtual bool IsRecNoFetched(Int64 recNo) = 0;
  virtual void Close() = 0;
  virtual void Hibernate(Integer recNoToKeep) = 0;
  virtual void Reload() = 0;
  virtual void Reload(const TKySQLOrderBy& orderBy) = 0;
  virtual void Edit() = 0;
  virtual void Post() = 0;
  virtual void Cancel() = 0;
};

class IKyDataProviderEx : public IKyDataProvider {
 public:
  virtual Integer JumpTo(Integer recNo) = 0;
  virtual Int64 Open(const TKyDataProviderOpenParams& params) = 0;
  virtual TKySQLOrderBy GetLastOrderBy() = 0;
};

// The provider's result rows.
class TKyMemoryDataSet : public TVirtualTable {
 public:
  TKyMemoryDataSet();
  const char* ClassName() const override { return "TKyMemoryDataSet"; }

  // Per field: the text shown for null.
  std::vector<String> NullValues;
  // The key row of a key search: its record number (0 unknown, -1 not
  // found) and whether it was found.
  Integer DistinctRecNo = 0;
  Integer DistinctRows = 0;
  TKySearchMode DistinctPrediction = smFullTextSearch;
  // The key fields (joined by ";") and values a key search looks for.
  String DistinctKeyFields;
  std::vector<Variant> DistinctKeyValues;
  // Key values are compared as they are (else without trailing blanks).
  bool LocateTrimmed = false;

  // Builds the fields from the cursor's columns and opens the table;
  // long text and blob columns become text fields of 4000.
  void InitFields(const std::vector<TKyFieldDef>& fields);
  // Appends rows [first, first + count) of a page read from a result's
  // cursor: the open's first rows, or a page of the fetch thread's.
  void AddRecords(const TKyStagedPage& page, size_t first, size_t count);
  // Appends the rows put hands the store's row sink value by value, as a
  // page's rows are stored (a host dataset's rows, the row kept through
  // hibernation); long texts are cut to their fields.
  void LoadRows(const std::function<void(TOdbcRowSink& sink)>& put);
  // Finds the key row after the first appended row.
  bool LocateDistinctRecord();
};

using TKyProviderErrorEvent =
    std::function<void(TKyConnection* connection, Int64 fetchId, const Exception& error, bool& handled)>;
using TKyProgressEvent = std::function<void(Int64 fetchId, Int64 current, Int64 total, bool reliable)>;
using TKyParamValueRequiredEvent = std::function<void(const String& paramName, Variant& value)>;

// Where a fetch error goes when no error event takes it; the default
// writes it to the trace.
using TKyErrorReport = std::function<void(const Exception& error)>;
extern TKyErrorReport KyErrorReport;

// Tells a lookup's failure through the host's error event (as
// EKyDataProviderError); true when the event handled it. Unhandled, it is
// raised when raiseUnhandled is set, else it goes to KyErrorReport, as
// does a failure the event itself raises (a caller on the event loop's
// road never raises). connection and fetchId are null and 0 for a failure
// outside a fetch (a grid cell's or an edit value's key search).
bool KyTellError(const TKyProviderErrorEvent& onError, TKyConnection* connection, Int64 fetchId,
                 const Exception& error, bool raiseUnhandled);

// The main-thread mailbox of new providers; the program sets the display's
// at start-up, tests their own queue. Providers and their fetch channels
// share it: a host that stops the lookup library while a fetch still runs
// leaves the mailbox alive until the last provider that uses it is gone.
std::shared_ptr<IMainThreadMailbox> KyMainThreadMailbox();
void SetKyMainThreadMailbox(std::shared_ptr<IMainThreadMailbox> mailbox);

class TKyDataProvider : public IKyDataProviderEx, private IKyFetchReceiver {
 public:
  // owner: the lookup control (read for host hooks), may be null. A
  // mailbox given here belongs to the caller and must outlive the provider;
  // without one the provider shares the process's.
  explicit TKyDataProvider(TComponent* owner = nullptr, IMainThreadMailbox* mailbox = nullptr);
  // Closes, then cancels every fetch thread and waits for it while still
  // answering its pages, so no thread outlives the provider.
  ~TKyDataProvider() override;
  TKyDataProvider(const TKyDataProvider&) = delete;
  TKyDataProvider& operator=(const TKyDataProvider&) = delete;

  void AttachToGrid(IKyGrid* grid) { FGrid = grid; }
  IKyGrid* Grid() const { return FGrid; }
  TKyMemoryDataSet& DataSet() { return *FMemoryDataSet; }

  // The cursor of a dsSQL open; the ODBC cursor unless a test sets another.
  TKyCursorFactory CursorFactory;

  TKyProviderErrorEvent OnError;
  TKyProgressEvent OnProgress;
  TKyParamValueRequiredEvent OnParamValueRequired;
  // Runs other work while the destructor waits for a fetch thread.
  std::function<void()> DefaultMessageHandler;

  // IKyDataProviderEx
  Int64 Open(const TKyDataProviderOpenParams& params) override;
  Integer JumpTo(Integer recNo) override;
  TKySQLOrderBy GetLastOrderBy() override { return FLastOrderBy; }
  bool GetActive() override { return FActive; }
  bool GetIsEditing() override;
  bool GetIsFetching() override { return FIsFetching; }
  bool GetIsHibernating() override { return FIsHibernating; }
  TField* GetField(Integer index) override;
  Integer GetFieldCount() override;
  Int64 GetRecordCount() override;
  Integer GetRecNo() override { return FRecNo; }
  Variant GetRecordValue(Integer index) override;
  void SetRecNo(Integer recNo) override;
  TField* FieldByName(const String& name) override;
  TField* FindField(const String& name) override;
  Variant GetResultValue(Integer recNo) override;
  String GetDisplayValue(Integer recNo) override;
  bool Locate(const std::vector<String>& keyFields, const std::vector<Variant>& keyValues,
              TLocateOptions options) override;
  Variant CopyRecord() override;
  bool IsRecNoFetched(Int64 recNo) override;
  void Close() override;
  void Hibernate(Integer recNoToKeep) override;
  void Reload() override { Reload(TKySQLOrderBy()); }
  void Reload(const TKySQLOrderBy& orderBy) override;
  void Edit() override;
  void Post() override;
  void Cancel() override;

  // The current record as the paint hook sees it; its record number is
  // the table's.
  IKyRecord& Record() { return *FRecord; }
  Variant GetFieldValue(Integer index);
  String GetFieldName(Integer index);
  Variant FieldValueByName(const String& name);
  TDataSet* GetMemoryDataSet() { return FMemoryDataSet.get(); }
  Integer GetActualRecNo();

  // Hands the fetch thread's waiting pages and messages over now; the
  // mailbox does it otherwise when the event loop gets there.
  int ProcessFetchMessages() { return FChannel->Dispatch(); }
  Int64 LastFetchId() const { return FLastFetchId; }
  // Fetch threads still running (ended ones are joined first).
  size_t FetchThreadCount() {
    ReapThreads();
    return FThreads.size();
  }
  // Whether long text and blob fields are kept as text.
  static bool ConvertToString(TFieldType fieldType);

 private:
  void HandleFetchMessage(TKyFetchMessage& message) override;
  void HandlePage(TKyFetchMessage& message);
  void HandleEnd(TKyFetchMessage& message);
  // Reports an error; true when the error event handled it. Never raises
  // when raiseUnhandled is false (the event loop's case).
  bool DoError(TKyConnection* connection, Int64 fetchId, const Exception& error, bool raiseUnhandled);
  void DoProgress(Int64 fetchId, Int64 current, Int64 total, bool reliable);
  void CancelFetches();
  void ReapThreads();
  void ClearMemoryDataSet(Integer recNoToKeep);
  void ReCreateMemoryDataSet();
  void InitMemoryDataSetFields(const std::vector<TKyFieldDef>& fields);
  void CheckActive();
  void CheckRecord();
  void ReloadIfInactive();
  // The open of a statement-kind source: the cursor prepared, the first
  // rows read and stored, then the rest handed to a fetch thread.
  struct TKyOpenRead;
  Int64 OpenDataSet(const TKyDataProviderOpenParams& params, Int64 fetchId);
  // The search statement and its parameters' values on the cursor, and the
  // key row's fields and values on the table; answers the statement's order.
  TKySQLOrderBy PrepareCursor(const TKyDataProviderOpenParams& params, TKyConnection& connection, IKyCursor& cursor);
  // Opens the cursor and reads the rows the open awaits, when it awaits
  // any; what is known of the count so far.
  void ReadFirstRows(const TKyDataProviderOpenParams& params, Int64 fetchId, Int64 start, TKyOpenRead& read);
  // The rows read into the table, the grid told of them; answers how many.
  Int64 StoreFirstRows(TKyOpenRead& read);
  // Ends a fetch that read every row, or gives the cursor and its
  // connection to a fetch thread for the rest.
  void HandOverFetch(const TKyDataProviderOpenParams& params, Int64 fetchId, Int64 streamed, TKyOpenRead& read);
  Int64 LoadFromHostDataSet(const TKyDataProviderOpenParams& params);
  // The last open's request for opening it again: its pool while that
  // pool lives, else none (the open then says there is no pool).
  TKyDataProviderOpenParams LastParams() const;
  std::vector<Variant> CurrentValues();
  bool FindRecordWithValues(const std::vector<Variant>& values);

  [[maybe_unused]] TComponent* FReference;  // the owner the host gave; kept, not read
  std::unique_ptr<IKyRecord> FRecord;
  std::shared_ptr<TKyFetchChannel> FChannel;
  std::vector<std::unique_ptr<TKyFetchThread>> FThreads;
  std::unique_ptr<TKyMemoryDataSet> FMemoryDataSet;
  IKyGrid* FGrid = nullptr;
  bool FActive = false;
  bool FIsFetching = false;
  bool FIsHibernating = false;
  Integer FRecNo = 0;
  std::unique_ptr<Exception> FProviderError;
  Int64 FPreHibernationRecordCount = -1;
  Int64 FLastFetchId = 0;
  Int64 FLastStartedFetchId = 0;
  TKyDataProviderOpenParams FLastParams;
  // Expires with the pool of the last open: a host may free the pool (the
  // library stops, another pool is set) while this provider lives on.
  std::weak_ptr<TKyConnectionPool* const> FLastPool;
  TKySQLOrderBy FLastOrderBy;
  Int64 FFetchStart = 0;
  Int64 FFetchEnd = 0;
};
