/*
 * Loads a lookup's rows into an in-memory table and serves them by record number to the grid, the
 * paint hook and the host. Open chooses a road by row source. A host dataset's rows are copied in
 * a single pass. A statement runs on a pooled connection: the first rows are read at once and the
 * rest come from a background fetch thread, whose pages arrive as channel messages. HandlePage
 * appends those pages, and HandleEnd reports errors and gives the connection back. Every Close
 * bumps the fetch id, so pages of an earlier fetch are refused. Hibernate shrinks the table to one
 * kept row, and Reload, SetRecNo or Locate reopen it when needed.
 */
#include "ksLookup/core/KyDataProvider.h"

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

#include "component/ksdatabase/MSDataSet.h"
#include "ksLookup/core/KyCommon.h"
#include "ksLookup/core/KyConnectionPool.h"
#include "ksLookup/core/KyTrace.h"
#include "platform/db/Field.h"
#include "platform/db/Fields.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr char16_t SClosedDataSet[] = u"Cannot perform this operation on a closed dataset";
constexpr char16_t SNoActiveRecord[] = u"Ni aktivnega zapisa.";
constexpr char16_t SNoPool[] = u"Bazen povezav ni inicializiran!";
constexpr char16_t SLocateParams[] = u"Neveljaven parameter za Locate.";

// Made on first use and shared by every provider that was given no mailbox and had none set.
std::shared_ptr<IMainThreadMailbox> FallbackMailbox() {
  static const std::shared_ptr<IMainThreadMailbox> mailbox = std::make_shared<TQueueMailbox>();
  return mailbox;
}
// Set through SetKyMainThreadMailbox; when it holds a mailbox it takes precedence over the
// fallback.
std::shared_ptr<IMainThreadMailbox> GMailbox;

// One key value is passed bare and several as a variant array, which are the two forms Locate
// takes for one key field and for several.
Variant KeyValue(const std::vector<Variant>& values) {
  return values.size() == 1 ? values[0] : Variant::ArrayOf(values);
}

// Only string variants lose their trailing blanks; numbers, dates and nulls pass through
// unchanged.
Variant TrimmedRight(const Variant& value) {
  if (value.VarType() == varUString || value.VarType() == varOleStr || value.VarType() == varString)
    return Variant(TrimRight(value.AsString()));
  return value;
}

// Compared element by element with VarSameValue; vectors of different lengths never match.
bool SameValues(const std::vector<Variant>& a, const std::vector<Variant>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!VarSameValue(a[i], b[i])) return false;
  return true;
}

// Hands a row's values to the sink, one a column.
void PutValues(TOdbcRowSink& sink, const std::vector<Variant>& values) {
  sink.BeginRow();
  for (size_t i = 0; i < values.size(); ++i) PutOdbcValue(sink, i, values[i]);
  sink.EndRow();
}

// Hands the source's current row to the sink, field by field.
void PutFields(TOdbcRowSink& sink, TDataSet& source) {
  sink.BeginRow();
  for (Integer i = 0; i < source.FieldCount(); ++i)
    PutOdbcValue(sink, static_cast<size_t>(i), source.Fields()[i]->Value());
  sink.EndRow();
}

// Appends every row the source shows to the target, its position kept;
// afterFirst runs once the first row is in.
void CopyRows(TDataSet& source, TKyMemoryDataSet& target, const std::function<void()>& afterFirst) {
  // The source's position is saved by bookmark and restored after the copy, but only when the
  // bookmark is non-empty and still valid.
  const TBookmark position = source.GetBookmark();
  // Moving through every row of the source would otherwise update its attached controls once per
  // row.
  source.DisableControls();
  try {
    source.First();
    if (!source.Eof()) {
      // The first row goes in alone, so afterFirst sees a table holding one row; the remaining
      // rows follow in a second load.
      target.LoadRows([&](TOdbcRowSink& sink) { PutFields(sink, source); });
      if (afterFirst) afterFirst();
      source.Next();
    }
    if (!source.Eof())
      target.LoadRows([&](TOdbcRowSink& sink) {
        for (; !source.Eof(); source.Next()) PutFields(sink, source);
      });
  } catch (...) {
    source.EnableControls();
    throw;
  }
  if (!position.empty() && source.BookmarkValid(position)) source.GotoBookmark(position);
  source.EnableControls();
}

String JoinNames(const std::vector<String>& names) {
  String joined;
  // Joins the names with ';', the separator Locate reads for several fields: {A, B} becomes "A;B".
  for (size_t i = 0; i < names.size(); ++i) joined += (i > 0 ? u";" : u"") + names[i];
  return joined;
}

// The provider's current record as the paint hook sees it.
class TKyProviderRecord : public IKyRecord {
 public:
  explicit TKyProviderRecord(TKyDataProvider& provider) : FProvider(provider) {}
  Variant GetFieldValue(Integer index) override { return FProvider.GetFieldValue(index); }
  String GetFieldName(Integer index) override { return FProvider.GetFieldName(index); }
  Integer GetFieldCount() override { return FProvider.GetFieldCount(); }
  // This is the table's actual position, which can differ from the provider's FRecNo after JumpTo.
  Integer GetRecNo() override { return FProvider.GetActualRecNo(); }
  Variant FieldValueByName(const String& name) override { return FProvider.FieldValueByName(name); }
  TDataSet* GetMemoryDataSet() override { return FProvider.GetMemoryDataSet(); }

 private:
  TKyDataProvider& FProvider;
};

}  // namespace

// The default report only writes a trace line; the variable can be assigned another handler.
TKyErrorReport KyErrorReport = [](const Exception& error) { KyDebugTrace(u"Lookup error: " + error.Message()); };

bool KyTellError(const TKyProviderErrorEvent& onError, TKyConnection* connection, Int64 fetchId,
                 const Exception& error, bool raiseUnhandled) {
  // Every error reaches the handler as an EKyDataProviderError, so the provider's own error passes
  // unchanged and any other is wrapped.
  const EKyDataProviderError* own = dynamic_cast<const EKyDataProviderError*>(&error);
  const EKyDataProviderError wrapped = own != nullptr ? *own : EKyDataProviderError::CreateFrom(error);
  // The handler sets handled to claim the error, and only then is true returned. Otherwise the
  // wrapped error is raised when raiseUnhandled is set, or reported with false returned. An
  // exception thrown by the handler itself is rethrown or reported in the same way.
  bool handled = false;
  if (onError) {
    try {
      onError(connection, fetchId, wrapped, handled);
    } catch (const Exception& raised) {
      if (raiseUnhandled) throw;
      KyErrorReport(raised);
      return false;
    }
  }
  if (handled) return true;
  if (raiseUnhandled) throw wrapped;
  KyErrorReport(wrapped);
  return false;
}

// A mailbox that was set wins; otherwise the shared fallback queue is used.
std::shared_ptr<IMainThreadMailbox> KyMainThreadMailbox() { return GMailbox != nullptr ? GMailbox : FallbackMailbox(); }
void SetKyMainThreadMailbox(std::shared_ptr<IMainThreadMailbox> mailbox) { GMailbox = std::move(mailbox); }

// ---- TKyMemoryDataSet ----

TKyMemoryDataSet::TKyMemoryDataSet() : TVirtualTable(nullptr) {
  SetOptions(0);
  // Controls are disabled from the start, so record moves during loading and locating do not
  // notify attached controls.
  DisableControls();
}

// Closes the table and rebuilds its fields, then reopens it empty and resets every field's null
// text to empty.
void TKyMemoryDataSet::InitFields(const std::vector<TKyFieldDef>& fields) {
  if (Active()) Close();
  DeleteFields();
  for (const TKyFieldDef& def : fields) {
    // Large-object types are stored as wide strings of 4000, and any type the table refuses to add
    // falls back to the same.
    if (TKyDataProvider::ConvertToString(def.DataType)) {
      AddField(def.Name, ftWideString, 4000, false);
      continue;
    }
    try {
      AddField(def.Name, def.DataType, def.Size, false);
    } catch (const Exception&) {
      AddField(def.Name, ftWideString, 4000, false);
    }
  }
  Open();
  NullValues.assign(static_cast<size_t>(FieldCount()), String());
}

void TKyMemoryDataSet::AddRecords(const TKyStagedPage& page, size_t first, size_t count) {
  // Nothing is loaded for an empty range or a start at or past the page's end; first 1 on a
  // one-row page loads nothing.
  if (count == 0 || first >= page.RowCount()) return;
  LoadRows([&](TOdbcRowSink& sink) { page.Replay(sink, first, count); });
}

void TKyMemoryDataSet::LoadRows(const std::function<void(TOdbcRowSink& sink)>& put) {
  // Straight into the store's records, as the query dataset loads its rows,
  // without a pass through the edit state per row; long texts are cut as
  // the fields would cut them.
  CheckActive();
  // Whether the table was empty decides at the end between moving to the first record and
  // resynchronising the current one.
  const bool wasEmpty = IsEmpty();
  TMemData& store = static_cast<TMemData&>(*Data());
  const std::unique_ptr<TMSStoreRowSink> sink = NewStoreRowSink(store, size_t(FieldCount()), true);
  {
    // EndLoad runs even when put throws, so a load that fails part-way is still ended on the
    // store.
    TScopeExit endLoad([&] { store.EndLoad(sink->First()); });
    put(*sink);
  }
  // The dataset's view of its records: an empty one stood at both ends.
  if (wasEmpty) First();
  else Resync();
}

// Marks the key row of a search and returns whether one was found. A distinct-only search takes
// the single row as the key row.
bool TKyMemoryDataSet::LocateDistinctRecord() {
  switch (DistinctPrediction) {
    case smDistinctOnly:
      DistinctRecNo = 1;
      DistinctRows = 1;
      return true;
    // The key is only looked for with a single key field that the table has. On a hit,
    // DistinctRows is 1 and DistinctRecNo is the row; on a miss DistinctRecNo becomes -1. An
    // exception from Locate leaves both unchanged and returns false.
    case smDistinctWithAll: {
      if (DistinctKeyFields.empty() || DistinctKeyFields.find(u';') != String::npos ||
          FindField(DistinctKeyFields) == nullptr)
        return false;
      try {
        std::vector<Variant> values = DistinctKeyValues;
        // For rows copied from a host dataset (LocateTrimmed false) the key values lose their
        // trailing blanks before the search.
        if (!LocateTrimmed)
          for (Variant& v : values) v = TrimmedRight(v);
        if (Locate(DistinctKeyFields, KeyValue(values), 0)) {
          DistinctRows = 1;
          DistinctRecNo = RecNo();
          return true;
        }
        DistinctRecNo = -1;
      } catch (const Exception&) {
      }
      return false;
    }
    default:
      return false;
  }
}

// ---- TKyDataProvider ----

TKyDataProvider::TKyDataProvider(TComponent* owner, IMainThreadMailbox* mailbox)
    : FReference(owner),
      FRecord(std::make_unique<TKyProviderRecord>(*this)),
      // The caller's mailbox is only borrowed (an empty owner).
      FChannel(std::make_shared<TKyFetchChannel>(
          mailbox != nullptr ? std::shared_ptr<IMainThreadMailbox>(std::shared_ptr<void>(), mailbox)
                             : KyMainThreadMailbox())) {
  // Each provider starts with the ODBC cursor; the factory can be swapped for another cursor.
  CursorFactory = NewOdbcCursor;
  // The channel hands fetch messages to this provider until the destructor clears the receiver.
  FChannel->SetReceiver(this);
  ReCreateMemoryDataSet();
}

TKyDataProvider::~TKyDataProvider() {
  try {
    // Close bumps the fetch id and cancels the threads, so pages that arrive during the join below
    // are refused; an error from Close is swallowed here.
    Close();
  } catch (const Exception&) {
  }
  CancelFetches();
  // Join every thread while still answering its pages (and handling its
  // end, which gives its connection back): a bare join would leave a
  // thread waiting for an answer that never comes.
  while (!FThreads.empty()) {
    FChannel->Dispatch();
    ReapThreads();
    if (FThreads.empty()) break;
    // Waits up to 100 ms, or less once every thread is done, and then dispatches again on the next
    // pass.
    FChannel->Wait(100, [this] {
      return std::all_of(FThreads.begin(), FThreads.end(), [](const auto& t) { return t->Done(); });
    });
    if (DefaultMessageHandler) DefaultMessageHandler();
  }
  // A last dispatch handles messages posted just before the threads ended; after that the channel
  // has no receiver to call.
  FChannel->Dispatch();
  FChannel->SetReceiver(nullptr);
}

// These large-object types go into the table as wide strings of 4000 (see InitFields).
bool TKyDataProvider::ConvertToString(TFieldType fieldType) {
  return fieldType == ftBlob || fieldType == ftMemo || fieldType == ftWideMemo || fieldType == ftOraClob ||
         fieldType == ftFmtMemo;
}

// A new table drops every row, field, filter and position at once.
void TKyDataProvider::ReCreateMemoryDataSet() {
  FMemoryDataSet = std::make_unique<TKyMemoryDataSet>();
}

void TKyDataProvider::InitMemoryDataSetFields(const std::vector<TKyFieldDef>& fields) {
  FMemoryDataSet->InitFields(fields);
  // A field shown in a column of the data source shows the column's null text.
  const TKyDataSourceColumns& columns = FLastParams.DataSourceInfo.Columns;
  // Fields are matched to the data source's columns by name; a field without a column keeps an
  // empty null text and its default format.
  for (Integer i = 0; i < FMemoryDataSet->FieldCount(); ++i) {
    const Integer column = columns.GetColumnIndex(FMemoryDataSet->Fields()[i]->FieldName());
    if (column < 0) continue;
    FMemoryDataSet->NullValues[static_cast<size_t>(i)] = columns.GetNullValueByIndex(column);
    // Numbers and dates show in the column's format.
    const String format = columns.GetDisplayFormatByIndex(column);
    if (format.empty()) continue;
    TField* field = FMemoryDataSet->Fields()[i];
    if (auto* number = dynamic_cast<TNumericField*>(field))
      number->SetDisplayFormat(format);
    else if (auto* date = dynamic_cast<TDateTimeField*>(field))
      date->SetDisplayFormat(format);
    else if (auto* stamp = dynamic_cast<TSQLTimeStampField*>(field))
      stamp->SetDisplayFormat(format);
  }
}

void TKyDataProvider::CheckActive() {
  if (!FActive) throw EKyDataProviderError(SClosedDataSet);
}

void TKyDataProvider::CheckRecord() {
  // Raises when there is no row or no current record; otherwise the table is moved back to FRecNo.
  if (FMemoryDataSet->IsEmpty() || FRecNo < 1) throw EKyDataProviderError(SNoActiveRecord);
  // The table may have been moved by a reader (the grid, JumpTo).
  if (FMemoryDataSet->RecNo() != FRecNo) FMemoryDataSet->SetRecNo(FRecNo);
}

void TKyDataProvider::DoProgress(Int64 fetchId, Int64 current, Int64 total, bool reliable) {
  if (OnProgress) OnProgress(fetchId, current, total, reliable);
}

bool TKyDataProvider::DoError(TKyConnection* connection, Int64 fetchId, const Exception& error,
                              bool raiseUnhandled) {
  return KyTellError(OnError, connection, fetchId, error, raiseUnhandled);
}

// Only raises each thread's cancel flag; the threads notice it and end on their own, and
// ReapThreads removes them later.
void TKyDataProvider::CancelFetches() {
  for (const auto& thread : FThreads) thread->Transport()->Cancelled.store(true);
}

// Only threads that report Done are removed and destroyed; running ones stay in the list.
void TKyDataProvider::ReapThreads() {
  std::erase_if(FThreads, [](const std::unique_ptr<TKyFetchThread>& thread) { return thread->Done(); });
}

Int64 TKyDataProvider::Open(const TKyDataProviderOpenParams& params) {
  // The request's lookup window is told the fetch stopped at 0 of 0 before anything is read.
  if (auto lookup = KyFindLookupWindow(params.LookupHandle)) lookup->FetchStopped(0, 0);
  const TKyDataSourceInfo& source = params.DataSourceInfo;
  // Each row source has its road here: a new one fails this until it has.
  static_assert(rsEnd == 2, "every TKyRowSource needs its road in TKyDataProvider::Open");
  const TKyRowSource rows = source.Kind().Rows;
  // Both checks run before Close, so a refused open leaves the previous rows as they were.
  switch (rows) {
    case rsHostDataSet:
      if (!params.Filter.Keys.empty())
        throw EKyDataProviderError(u"The rows of a list of keys are read from a statement, not from a table.");
      if (source.DataSet != nullptr && !source.DataSet->Active()) source.DataSet->Open();
      break;
    case rsStatementCursor:
      if (params.ConnectionPool == nullptr) throw EKyDataProviderError(SNoPool);
      break;
    case rsEnd:
      throw EKyDataProviderError(u"Unknown row source " + IntToStr(static_cast<Integer>(rows)) + u".");
  }
  // Close bumps FLastFetchId; FLastStartedFetchId takes the new id, so HandleEnd closes the grid's
  // stream only for this fetch.
  Close();
  ReapThreads();
  FLastStartedFetchId = FLastFetchId;
  FLastParams = params;
  // Only the pool's liveness handle is kept, so LastParams hands out the address only while the
  // pool still lives.
  FLastPool = params.ConnectionPool != nullptr ? params.ConnectionPool->Liveness()
                                               : std::weak_ptr<TKyConnectionPool* const>();
  const Int64 fetchId = FLastFetchId;
  FIsFetching = false;
  FMemoryDataSet->DistinctRows = 0;
  FMemoryDataSet->DistinctRecNo = 0;
  FMemoryDataSet->DistinctPrediction = params.Filter.SearchMode;
  DoProgress(fetchId, KyFetchStarting, 0, true);

  if (rows == rsStatementCursor)
    OpenDataSet(params, fetchId);
  else
    LoadFromHostDataSet(params);

  FActive = true;
  // The starting record is chosen here. An empty table gives 0, a located key row gives its
  // number, and a key that was looked for and missed (-1) gives 0; otherwise 1. A key found at row
  // 7 gives FRecNo 7, and DistinctRecNo 0 with rows present gives 1.
  if (FMemoryDataSet->IsEmpty())
    FRecNo = 0;
  else if (FMemoryDataSet->DistinctRecNo >= 1)
    FRecNo = FMemoryDataSet->DistinctRecNo;
  else
    FRecNo = FMemoryDataSet->DistinctRecNo == -1 ? 0 : 1;
  return fetchId;
}

// What an open has read when its rows go to the table: the connection and
// the cursor while the open holds them, the rows read at once, and what is
// known of the row count. A connection still held when it goes (the open
// failed) goes back to the pool as dirty.
struct TKyDataProvider::TKyOpenRead {
  TKyConnection* Connection = nullptr;
  std::unique_ptr<IKyCursor> Cursor;
  TKyStagedPage FirstRows;
  Int64 RowCount = 0;
  bool Reliable = false;
  bool RowsRemain = true;
  bool SourceOpen = false;

  TKyOpenRead() = default;
  TKyOpenRead(const TKyOpenRead&) = delete;
  TKyOpenRead& operator=(const TKyOpenRead&) = delete;
  ~TKyOpenRead() {
    try {
      Release(true);
    } catch (...) {  // a destructor reports nothing; the open's own error is on its way
    }
  }
  // The cursor closed and the connection given back.
  void Release(bool dirty) {
    // The cursor goes first, because it refers to the connection's component.
    Cursor.reset();
    // ReleaseConnection clears Connection, so afterwards it no longer refers to the connection
    // that was given back.
    TKyConnectionPool::ReleaseConnection(Connection, dirty);
  }
  // The rows the grid is told of: the count when it is known, else those read.
  Int64 Total() const { return Reliable ? RowCount : static_cast<Int64>(FirstRows.RowCount()); }
};

// Acquires a connection, builds the statement, reads and stores the first rows, then hands the
// cursor and connection to a fetch thread or gives them back. If any step throws, read's
// destructor releases a connection it still holds as dirty. Returns the number of rows stored at
// once.
Int64 TKyDataProvider::OpenDataSet(const TKyDataProviderOpenParams& params, Int64 fetchId) {
  const Int64 start = KyCommon::GetTickCountEx();
  TKyOpenRead read;
  read.Connection = params.ConnectionPool->AcquireConnection(params.DoOpenDataset);
  read.Cursor = CursorFactory(*read.Connection);
  const TKySQLOrderBy finalOrder = PrepareCursor(params, *read.Connection, *read.Cursor);
  ReadFirstRows(params, fetchId, start, read);
  // The order is recorded only once the first rows were read without error.
  FLastOrderBy = finalOrder;
  const Int64 streamed = StoreFirstRows(read);
  DoProgress(fetchId, streamed, read.Total(), read.Reliable);
  HandOverFetch(params, fetchId, streamed, read);
  return streamed;
}

TKySQLOrderBy TKyDataProvider::PrepareCursor(const TKyDataProviderOpenParams& params, TKyConnection& connection,
                                             IKyCursor& cursor) {
  FMemoryDataSet->LocateTrimmed = true;
  // BuildSearchStatement works on a copy of the request.
  TKyDataProviderOpenParams request = params;
  TKySearchContext context;
  context.Engine = connection.NativeType() == ctOracle ? seOracle : seMSSQL;
  context.SqlServerConnections = connection.NativeType() == ctMSSQL;
  TKyParamsEx statementParams, keyParams;
  statementParams.OnParamValueRequired = OnParamValueRequired;
  const TKySearchStatement statement = BuildSearchStatement(request, context, statementParams, keyParams);
  FMemoryDataSet->DistinctKeyFields = keyParams.KeyFields();
  FMemoryDataSet->DistinctKeyValues.clear();
  const Variant keyValues = keyParams.KeyValues();
  // Only an array of key values is copied; a value that is not an array leaves DistinctKeyValues
  // empty.
  if (const auto* values = keyValues.ArrayItems()) FMemoryDataSet->DistinctKeyValues = *values;
  cursor.SetSQL(statement.SQL);
  // The search's rules (dates, numbers, values the host supplies) give the
  // cursor's parameters their values by name.
  statementParams.ApplyToParams(cursor.Params(), false);
  return statement.OrderBy;
}

void TKyDataProvider::ReadFirstRows(const TKyDataProviderOpenParams& params, Int64 fetchId, Int64 start,
                                    TKyOpenRead& read) {
  // A distinct-only search expects a single row, so its count is known from the start.
  if (params.Filter.SearchMode == smDistinctOnly) {
    read.RowCount = 1;
    read.Reliable = true;
  } else if (params.ReturnRows > 0) {
    // In 64 bits: "everything" plus one does not wrap.
    read.RowCount = static_cast<Int64>(params.ReturnRows) + 1;
  }
  // How many rows the open reads itself; the first page is not awaited
  // when everything goes to the background.
  Int64 firstRowsWanted = -1;  // all
  // A ReturnRows of 50 gives a RowCount of 51, not reliable, and the open reads 50 rows. If only
  // 30 come, the count becomes 30, reliable, and no thread starts. If 50 come, rows remain and a
  // fetch thread reads on.
  bool awaitFirst = true;
  // A limit of 0 or 1 still reads one row; without a limit, everything is read here.
  if (params.ReturnRows < read.RowCount || params.ReturnRows == KyOpenFetchAllInBackground) {
    if (params.ReturnRows == KyOpenFetchAllInBackground)
      awaitFirst = false;
    else
      firstRowsWanted = params.ReturnRows < 2 ? 1 : params.ReturnRows;
  }
  DoProgress(fetchId, 0, read.RowCount, read.Reliable);
  // Without a first read, or with DoOpenDataset false, the cursor stays closed and SourceOpen
  // stays false, so StoreFirstRows stores nothing.
  if (!awaitFirst || !params.DoOpenDataset) {
    KyDebugTrace(u"Lookup: Dataset not opened!");
    return;
  }
  read.Cursor->Open();
  read.SourceOpen = true;
  const Integer wanted = firstRowsWanted < 0 ? std::numeric_limits<Integer>::max()
                                             : static_cast<Integer>(firstRowsWanted);
  // Fewer rows than wanted means the cursor reached its end, so the count becomes exact and
  // nothing is left for a thread.
  if (read.Cursor->NextRows(read.FirstRows, wanted) < wanted) {
    read.RowCount = static_cast<Int64>(read.FirstRows.RowCount());
    read.Reliable = true;
    read.RowsRemain = false;
  }
  KyDebugTrace(Format(u"Fetch first %d relevant results. Time: %d ticks.",
                      {params.ReturnRows, KyCommon::GetTickCountEx() - start}));
}

Int64 TKyDataProvider::StoreFirstRows(TKyOpenRead& read) {
  Int64 streamed = 0;
  if (read.SourceOpen) {
    if (FGrid) FGrid->DataStreamingStartNotification(read.Total(), streamed, read.Reliable);
    // Fields come from the cursor only when the table does not have them yet.
    if (!FMemoryDataSet->Active() || FMemoryDataSet->FieldCount() == 0)
      InitMemoryDataSetFields(read.Cursor->FieldDefs());
    const size_t rows = read.FirstRows.RowCount();
    if (read.RowCount > 0 && rows > 0) {
      // The key row is looked for while the first row is the only one.
      FMemoryDataSet->AddRecords(read.FirstRows, 0, 1);
      FMemoryDataSet->LocateDistinctRecord();
      FMemoryDataSet->AddRecords(read.FirstRows, 1, rows - 1);
      streamed = static_cast<Int64>(rows);
      FMemoryDataSet->First();
    }
    if (FGrid) FGrid->DataFieldsAvailableNotification();
  }
  if (FGrid) {
    // The key row is announced alone as row 0, then the rest as a run ending at row streamed-1.
    // For 20 rows with a key row found, the calls are (0, 1) and then (19, 19); without a key row,
    // (19, 20).
    if (FMemoryDataSet->DistinctRows > 0) FGrid->DataAvailableNotification(0, 1, true);
    if (streamed > FMemoryDataSet->DistinctRows)
      FGrid->DataAvailableNotification(streamed - 1, streamed - FMemoryDataSet->DistinctRows, false);
  }
  return streamed;
}

void TKyDataProvider::HandOverFetch(const TKyDataProviderOpenParams& params, Int64 fetchId, Int64 streamed,
                                    TKyOpenRead& read) {
  // Everything is already in, so the grid and the progress see the end now and the connection goes
  // back clean.
  if (!read.RowsRemain) {
    if (FGrid) FGrid->DataStreamingEndNotification(read.Total());
    DoProgress(fetchId, KyFetchFinished, read.Total(), true);
    read.Release(false);
    return;
  }
  // Nothing was read, so no thread starts and the connection goes back clean.
  if (!params.DoOpenDataset) {
    read.Release(false);
    return;
  }
  FFetchStart = KyCommon::GetTickCountEx();
  KyDebugTrace(u"Started background fetch.");
  auto transport = std::make_shared<TKyConnectionTransport>();
  transport->TotalRowCount = read.Total();
  transport->Reliable = read.Reliable;
  // The exchange nulls read.Connection, so read's destructor leaves the connection alone; the
  // transport holds it until HandleEnd gives it back.
  transport->Connection = std::exchange(read.Connection, nullptr);
  transport->DataSet = std::move(read.Cursor);
  transport->FetchId = fetchId;
  transport->RowsBefore = streamed;
  FIsFetching = true;
  auto thread = std::make_unique<TKyFetchThread>(FChannel, transport, params);
  thread->Start();
  FThreads.push_back(std::move(thread));
}

Int64 TKyDataProvider::LoadFromHostDataSet(const TKyDataProviderOpenParams& params) {
  const TKyDataSourceInfo& source = params.DataSourceInfo;
  TDataSet* host = source.DataSet;
  FMemoryDataSet->LocateTrimmed = false;
  std::vector<TKyFieldDef> defs;
  // Field definitions are copied from the host, each with Required false.
  if (host != nullptr)
    for (Integer i = 0; i < host->FieldCount(); ++i) {
      TField* field = host->Fields()[i];
      defs.push_back({field->FieldName(), field->DataType(), field->Size(), false});
    }
  InitMemoryDataSetFields(defs);
  const TKySearchMode mode = params.Filter.SearchMode;
  // A full-text search that asks for no rows gets the structure only.
  const bool structureOnly = mode == smFullTextSearch && params.ReturnRows < 1;
  if (host != nullptr && host->Active() && !structureOnly) {
    const String resultField = source.GetResultField(true);
    FMemoryDataSet->DistinctKeyFields = resultField;
    FMemoryDataSet->DistinctKeyValues = {params.Filter.Pattern};
    if (mode == smFullTextSearch) {
      // All rows into a scratch table, filtered there by the table engine
      // with its own escapes, and the rows it shows copied on.
      TKyParamsEx filterParams;
      const String filter = BuildDataSetFilter(params, filterParams);
      // The scratch table is local and goes away when this method returns.
      TKyMemoryDataSet scratch;
      scratch.InitFields(defs);
      CopyRows(*host, scratch, nullptr);
      if (!filter.empty()) {
        scratch.SetFilterOptions(foCaseInsensitive);
        scratch.SetFilterText(filter);
        scratch.SetFiltered(true);
      }
      // afterFirst looks for the key while only the first filtered row is in the table.
      CopyRows(scratch, *FMemoryDataSet, [this] { FMemoryDataSet->LocateDistinctRecord(); });
    } else if (mode == smDistinctWithAll) {
      CopyRows(*host, *FMemoryDataSet, nullptr);
      FMemoryDataSet->LocateDistinctRecord();
    } else {
      // The one row of the key, compared without trailing blanks too.
      const TBookmark position = host->GetBookmark();
      // Locate moves the host, so its earlier position is restored afterwards when still valid.
      bool found = host->Locate(resultField, params.Filter.Pattern, 0) ||
                   host->Locate(resultField, TrimmedRight(params.Filter.Pattern), 0);
      if (found) FMemoryDataSet->LoadRows([&](TOdbcRowSink& sink) { PutFields(sink, *host); });
      if (host->BookmarkValid(position)) host->GotoBookmark(position);
      FMemoryDataSet->DistinctRecNo = found ? 1 : -1;
      FMemoryDataSet->DistinctRows = found ? 1 : 0;
    }
  }
  const Int64 count = FMemoryDataSet->RecordCount();
  if (count > 0) FMemoryDataSet->First();
  // The whole result is known at once, so the progress reports 0 of count, then count of count,
  // then finished, each marked reliable.
  DoProgress(FLastFetchId, 0, count, true);
  FLastOrderBy = params.Sort;
  if (FGrid) {
    FGrid->DataStreamingStartNotification(count, count, true);
    FGrid->DataFieldsAvailableNotification();
    if (FMemoryDataSet->DistinctRows > 0) FGrid->DataAvailableNotification(0, 1, true);
    if (count > FMemoryDataSet->DistinctRows)
      FGrid->DataAvailableNotification(count - 1, count - FMemoryDataSet->DistinctRows, false);
    FGrid->DataStreamingEndNotification(count);
  }
  DoProgress(FLastFetchId, count, count, true);
  DoProgress(FLastFetchId, KyFetchFinished, count, true);
  return count;
}

void TKyDataProvider::HandleFetchMessage(TKyFetchMessage& message) {
  // Runs from the event loop: nothing may escape.
  try {
    switch (message.Kind) {
      case TKyFetchMessage::kPage:
        HandlePage(message);
        break;
      case TKyFetchMessage::kEnd:
        HandleEnd(message);
        break;
      case TKyFetchMessage::kFetchStopped:
        if (auto lookup = KyFindLookupWindow(message.Lookup)) lookup->FetchStopped(message.Fetched, message.Total);
        break;
      case TKyFetchMessage::kDropDownRows:
        if (auto lookup = KyFindLookupWindow(message.Lookup)) lookup->DropDownRowsFetched(message.Fetched, message.Total);
        break;
    }
  } catch (const Exception& e) {
    // A page not yet answered gets 1, as HandlePage answers a refused page, so its thread is not
    // left waiting.
    if (message.Kind == TKyFetchMessage::kPage && !message.Answered) FChannel->Answer(message, 1);
    KyErrorReport(e);
  } catch (const std::exception& e) {
    if (message.Kind == TKyFetchMessage::kPage && !message.Answered) FChannel->Answer(message, 1);
    KyErrorReport(Exception(Utf8ToString(e.what())));
  }
}

void TKyDataProvider::HandlePage(TKyFetchMessage& message) {
  const TKyConnectionTransport& transport = *message.Transport;
  // A page of a fetch superseded by Close or a later Open is refused with 1 and nothing is stored.
  if (transport.FetchId != FLastFetchId) {
    FChannel->Answer(message, 1);
    return;
  }
  bool fieldsArrived = false;
  bool keyRowFound = false;
  Int64 added = 0;
  int answer = 0;
  try {
    const TKyStagedPage& page = message.Page;
    // The first page that brings rows while the table is closed creates the fields from the
    // message's definitions.
    if (page.RowCount() > 0 && !FMemoryDataSet->Active()) {
      InitMemoryDataSetFields(message.Fields);
      fieldsArrived = true;
    }
    size_t first = 0;
    if (page.RowCount() > 0 && FMemoryDataSet->RecordCount() == 0) {
      // The key row is looked for while the first row is the only one.
      FMemoryDataSet->AddRecords(page, 0, 1);
      keyRowFound = FMemoryDataSet->LocateDistinctRecord();
      first = 1;
      ++added;
    }
    FMemoryDataSet->AddRecords(page, first, page.RowCount() - first);
    added += static_cast<Int64>(page.RowCount() - first);
  } catch (const Exception& e) {
    // A failed store cancels any pending edit and keeps the error in FProviderError for HandleEnd
    // to report; the thread is answered with 1.
    if (IsEditState(FMemoryDataSet->State())) FMemoryDataSet->Cancel();
    FProviderError = std::make_unique<EKyDataProviderError>(EKyDataProviderError::CreateFrom(e));
    answer = 1;
  }
  // The thread goes on at once; the grid is told meanwhile.
  FChannel->Answer(message, answer);
  if (answer != 0 || added == 0) return;
  const Int64 count = FMemoryDataSet->RecordCount();
  if (FGrid) {
    if (fieldsArrived) {
      FGrid->DataStreamingStartNotification(transport.TotalRowCount, count, transport.Reliable);
      FGrid->DataFieldsAvailableNotification();
    }
    if (keyRowFound) {
      FGrid->DataAvailableNotification(0, 1, true);
      // The key row was already announced alone. A first page of 100 with the key row found gives
      // (0, 1) and then (99, 99).
      --added;
    }
    if (added > 0) FGrid->DataAvailableNotification(count - 1, added, false);
  }
  DoProgress(transport.FetchId, count, transport.TotalRowCount, transport.Reliable);
}

void TKyDataProvider::HandleEnd(TKyFetchMessage& message) {
  TKyConnectionTransport& transport = *message.Transport;
  FFetchEnd = KyCommon::GetTickCountEx();
  const Int64 count = FMemoryDataSet->Active() ? FMemoryDataSet->RecordCount() : 0;
  KyDebugTrace(Format(u"Background fetch ended after %d rows. Time: %d ticks.", {count, FFetchEnd - FFetchStart}));
  // Only the end of the latest started fetch closes the grid's stream; an earlier fetch's end
  // still reports its errors and gives back its connection.
  if (transport.FetchId == FLastStartedFetchId) {
    FIsFetching = false;
    if (FGrid) FGrid->DataStreamingEndNotification(count);
    DoProgress(transport.FetchId, KyFetchFinished, count, true);
  }
  bool dirty = false;
  // An error kept by HandlePage is reported but does not make the connection dirty.
  if (FProviderError) {
    std::unique_ptr<Exception> error = std::move(FProviderError);
    DoError(transport.Connection, transport.FetchId, *error, false);
  }
  if (message.Error) {
    try {
      std::rethrow_exception(message.Error);
    } catch (const Exception& e) {
      // The connection is dirty only when the thread's error went unhandled.
      dirty = !DoError(transport.Connection, transport.FetchId, e, false);
    } catch (const std::exception& e) {
      dirty = !DoError(transport.Connection, transport.FetchId, Exception(Utf8ToString(e.what())), false);
    }
  }
  if (transport.Connection != nullptr) TKyConnectionPool::ReleaseConnection(transport.Connection, dirty);
  FChannel->Notify();
}

// ---- closing, hibernating, reloading ----

void TKyDataProvider::Close() {
  // The new fetch id makes every page still in flight stale.
  ++FLastFetchId;
  CancelFetches();
  ClearMemoryDataSet(0);
  FActive = false;
  FIsHibernating = false;
  FRecNo = 0;
  // -1 means there is no count saved from before hibernation.
  FPreHibernationRecordCount = -1;
  FLastOrderBy.Clear();
}

// When a record is to be kept, the table is reduced to that row's values as its only row, and the
// grid is told of a complete one-row result. Otherwise the table is replaced by an empty one.
// Keeping record 5 of 40 leaves row 5's values as row 1.
void TKyDataProvider::ClearMemoryDataSet(Integer recNoToKeep) {
  if (recNoToKeep > 0 && FActive && FMemoryDataSet->Active()) {
    // A checked index, not an assertion.
    if (recNoToKeep > FMemoryDataSet->RecordCount()) throw EKyDataProviderError(u"Invalid record bookmark.");
    FMemoryDataSet->SetRecNo(recNoToKeep);
    const std::vector<Variant> kept = CurrentValues();
    if (FGrid) FGrid->DataClearingNotification();
    FRecNo = 0;
    FMemoryDataSet->SetFiltered(false);
    FMemoryDataSet->Clear();
    FMemoryDataSet->LoadRows([&](TOdbcRowSink& sink) { PutValues(sink, kept); });
    FMemoryDataSet->First();
    FRecNo = 1;
    if (FGrid) {
      FGrid->DataStreamingStartNotification(1, 1, true);
      FGrid->DataAvailableNotification(0, 1, true);
      FGrid->DataStreamingEndNotification(1);
    }
    return;
  }
  if (FGrid) FGrid->DataClearingNotification();
  ReCreateMemoryDataSet();
}

void TKyDataProvider::Hibernate(Integer recNoToKeep) {
  if (FIsHibernating) return;
  ++FLastFetchId;
  CancelFetches();
  if (FMemoryDataSet->Active()) {
    // The count from before clearing is what GetRecordCount reports while hibernating.
    FPreHibernationRecordCount = FMemoryDataSet->RecordCount();
    ClearMemoryDataSet(recNoToKeep);
    FActive = FMemoryDataSet->Active();
    // The kept row becomes record 1, or the position is 0 when nothing was kept.
    FRecNo = FMemoryDataSet->RecordCount() > 0 ? 1 : FMemoryDataSet->RecordCount();
    KyDebugTrace(Format(u"Data provider entered hibernation: %d record(s) kept.", {FMemoryDataSet->RecordCount()}));
  } else {
    // The last data source is opened again with an otherwise default request, and then the
    // provider is marked inactive regardless.
    if (!FLastParams.DataSourceInfo.IsEmpty()) {
      TKyDataProviderOpenParams structure;
      structure.ConnectionPool = LastParams().ConnectionPool;
      structure.DataSourceInfo = FLastParams.DataSourceInfo;
      Open(structure);
    }
    FActive = false;
    FRecNo = 0;
    FPreHibernationRecordCount = -1;
  }
  FIsHibernating = true;
}

void TKyDataProvider::Reload(const TKySQLOrderBy& orderBy) {
  CheckActive();
  TKyDataProviderOpenParams params = LastParams();
  params.DoOpenDataset = true;
  // An empty order keeps the last sort.
  if (orderBy.GetCount() > 0) params.Sort = orderBy;
  const bool hibernating = FIsHibernating;
  Open(params);
  // Reopening keeps the hibernation mode until Close.
  FIsHibernating = hibernating;
  if (FGrid) FGrid->SyncSelectionToRecNo();
}

void TKyDataProvider::ReloadIfInactive() {
  // Only the presence of the saved pool is read here, never the pool.
  if (FMemoryDataSet->Active() || FLastParams.ConnectionPool == nullptr) return;
  // Reopens only when the table is closed and a pool was saved; a pool that has gone arrives as
  // null, and for a statement source Open then raises.
  TKyDataProviderOpenParams params = LastParams();
  params.DoOpenDataset = true;
  Open(params);
}

TKyDataProviderOpenParams TKyDataProvider::LastParams() const {
  TKyDataProviderOpenParams params = FLastParams;
  // The saved pool address is replaced by the one read through the weak handle, or by null once
  // the pool is destroyed.
  const std::shared_ptr<TKyConnectionPool* const> pool = FLastPool.lock();
  params.ConnectionPool = pool != nullptr ? *pool : nullptr;
  return params;
}

std::vector<Variant> TKyDataProvider::CurrentValues() {
  std::vector<Variant> values;
  for (Integer i = 0; i < FMemoryDataSet->FieldCount(); ++i) values.push_back(FMemoryDataSet->Fields()[i]->Value());
  return values;
}

// Scans from row 1, comparing every field's value. While the fetch is running and the row is not
// in yet, it waits up to 100 ms at a time and handles this provider's messages. Returns false once
// it is past the last row and no fetch is running.
bool TKyDataProvider::FindRecordWithValues(const std::vector<Variant>& values) {
  // Rows still coming are waited for, so the record can be among them.
  for (Integer recNo = 1;; ++recNo) {
    while (recNo > FMemoryDataSet->RecordCount() && FIsFetching) {
      FChannel->Wait(100, [] { return false; });
      FChannel->Dispatch();
    }
    if (recNo > FMemoryDataSet->RecordCount()) return false;
    FMemoryDataSet->SetRecNo(recNo);
    if (SameValues(CurrentValues(), values)) return true;
  }
}

void TKyDataProvider::SetRecNo(Integer recNo) {
  bool reloaded = false;
  // A hibernating provider reloads when another record is asked for. If the kept row is found
  // again, its new position replaces the requested number.
  if (FIsHibernating && recNo > 0 && recNo != FRecNo) {
    const std::vector<Variant> kept = FMemoryDataSet->Active() && !FMemoryDataSet->IsEmpty() ? CurrentValues()
                                                                                            : std::vector<Variant>();
    Reload();
    reloaded = true;
    // The row kept through hibernation is the one to show again.
    if (!kept.empty() && FindRecordWithValues(kept)) recNo = FMemoryDataSet->RecNo();
  } else {
    ReloadIfInactive();
  }
  // A number of 0 or less clears the position without touching the table.
  if (recNo < 1) {
    FRecNo = 0;
    return;
  }
  CheckActive();
  // Waits for the row by handling only this provider's fetch messages:
  // every other event stays queued for the event loop.
  while (reloaded && FIsFetching && FMemoryDataSet->RecordCount() < recNo) {
    FChannel->Wait(100, [] { return false; });
    FChannel->Dispatch();
  }
  if (!FMemoryDataSet->Active() || FMemoryDataSet->IsEmpty()) {
    FRecNo = 0;
    return;
  }
  // A number past the rows read goes to the last row: 500 with 120 rows gives 120.
  FMemoryDataSet->SetRecNo(std::min<Integer>(recNo, FMemoryDataSet->RecordCount()));
  FRecNo = FMemoryDataSet->RecNo();
}

Integer TKyDataProvider::JumpTo(Integer recNo) {
  if (!FMemoryDataSet->Active() || FMemoryDataSet->IsEmpty()) return 0;
  // Moves only the table, not FRecNo; CheckRecord and GetRecordValue move it back later. A request
  // of 0 gives 1.
  FMemoryDataSet->SetRecNo(std::clamp<Integer>(recNo, 1, FMemoryDataSet->RecordCount()));
  return FMemoryDataSet->RecNo();
}

bool TKyDataProvider::Locate(const std::vector<String>& keyFields, const std::vector<Variant>& keyValues,
                             TLocateOptions options) {
  if (!FActive || FMemoryDataSet->IsEmpty() || keyFields.empty()) return false;
  // Each key field needs exactly one value; Locate raises when the counts differ.
  if (keyFields.size() != keyValues.size()) throw EKyDataProviderError(SLocateParams);
  // A hibernating provider first reloads and finds its kept row again, or drops the position when
  // that row is gone.
  if (FIsHibernating) {
    const std::vector<Variant> kept = FRecNo >= 1 ? CurrentValues() : std::vector<Variant>();
    Reload();
    if (kept.empty() || !FindRecordWithValues(kept))
      FRecNo = 0;
    else
      FRecNo = FMemoryDataSet->RecNo();
  }
  // The search runs on the memory table, so only rows already read can match.
  if (!FMemoryDataSet->Locate(JoinNames(keyFields), KeyValue(keyValues), options)) return false;
  SetRecNo(FMemoryDataSet->RecNo());
  return true;
}

// ---- values ----

bool TKyDataProvider::GetIsEditing() { return FActive && FMemoryDataSet->State() == dsEdit; }

TField* TKyDataProvider::GetField(Integer index) {
  if (index < 0 || index >= FMemoryDataSet->FieldCount())
    throw EKyDataProviderError(Format(u"Field index out of range: %d", {index}));
  return FMemoryDataSet->Fields()[index];
}

Integer TKyDataProvider::GetFieldCount() { return FMemoryDataSet->FieldCount(); }

String TKyDataProvider::GetFieldName(Integer index) { return GetField(index)->FieldName(); }

Variant TKyDataProvider::GetFieldValue(Integer index) { return GetField(index)->Value(); }

// Hibernation is checked first and gives the saved count. Before any open or after Close the
// result is -1; otherwise it is the number of rows read so far.
Int64 TKyDataProvider::GetRecordCount() {
  if (FIsHibernating) return FPreHibernationRecordCount;
  if (!FActive) return -1;
  return FMemoryDataSet->Active() ? FMemoryDataSet->RecordCount() : 0;
}

Integer TKyDataProvider::GetActualRecNo() { return FMemoryDataSet->Active() ? FMemoryDataSet->RecNo() : 0; }

// An inactive provider gives null, and the table is moved back to FRecNo before the value is read.
Variant TKyDataProvider::GetRecordValue(Integer index) {
  if (!FActive) return Variant::Null();
  if (FRecNo >= 1 && FMemoryDataSet->RecNo() != FRecNo) FMemoryDataSet->SetRecNo(FRecNo);
  return GetFieldValue(index);
}

TField* TKyDataProvider::FindField(const String& name) {
  ReloadIfInactive();
  return FMemoryDataSet->FindField(name);
}

TField* TKyDataProvider::FieldByName(const String& name) {
  ReloadIfInactive();
  return FMemoryDataSet->FieldByName(name);
}

Variant TKyDataProvider::FieldValueByName(const String& name) { return FieldByName(name)->Value(); }

// True only when at least recNo rows are already in the table.
bool TKyDataProvider::IsRecNoFetched(Int64 recNo) {
  return FActive && FMemoryDataSet->Active() && FMemoryDataSet->RecordCount() >= recNo;
}

Variant TKyDataProvider::CopyRecord() { return Variant::ArrayOf(CurrentValues()); }

// Moves to recNo when positive, then requires a current record, and reads the data source's result
// field.
Variant TKyDataProvider::GetResultValue(Integer recNo) {
  CheckActive();
  if (recNo > 0) SetRecNo(recNo);
  CheckRecord();
  return FMemoryDataSet->FieldByName(FLastParams.DataSourceInfo.GetResultField(true))->Value();
}

String TKyDataProvider::GetDisplayValue(Integer recNo) {
  CheckActive();
  if (recNo > 0) SetRecNo(recNo);
  CheckRecord();
  const TKyDataSourceInfo& source = FLastParams.DataSourceInfo;
  String display = source.DisplayValue;
  // Without a display template, the value of the first search field is shown.
  if (display.empty()) display = u"[" + source.GetSearchFieldNameByIndex(0) + u"]";
  // One pass from left to right: a replaced value is never read again as
  // a token, whatever brackets it holds.
  String result;
  size_t i = 0;
  while (i < display.size()) {
    if (display[i] != u'[') {
      result += display[i++];
      continue;
    }
    // A token is an innermost bracket pair: a "[" met before the "]"
    // starts the token again.
    size_t open = i, j = i + 1;
    for (; j < display.size() && display[j] != u']'; ++j)
      if (display[j] == u'[') open = j;
    // An unclosed '[' and everything after it are copied as they stand.
    if (j >= display.size()) {
      result += display.substr(i);
      break;
    }
    const String inner = display.substr(open + 1, j - open - 1);
    TField* field = FMemoryDataSet->FindField(Trim(inner));
    // An unknown name keeps its brackets: "[A] [x]", with no field x, gives A's text followed by "
    // [x]".
    if (field == nullptr) {
      result += display.substr(i, j + 1 - i);
    } else {
      // Text before an inner '[' is kept: "[a[Name]" gives "[a" followed by Name's text.
      result += display.substr(i, open - i);
      const size_t index = static_cast<size_t>(field->Index());
      // A null field shows its column's null text, or nothing when it has none.
      if (field->IsNull())
        result += index < FMemoryDataSet->NullValues.size() ? FMemoryDataSet->NullValues[index] : String();
      else
        result += field->DisplayText();
    }
    i = j + 1;
  }
  return result;
}

// Requires an active provider with a current record, then puts that row in edit state.
void TKyDataProvider::Edit() {
  CheckActive();
  CheckRecord();
  FMemoryDataSet->SetRecNo(FRecNo);
  FMemoryDataSet->Edit();
}

// Post and Cancel act only while the table is in edit state and do nothing otherwise.
void TKyDataProvider::Post() {
  if (GetIsEditing()) FMemoryDataSet->Post();
}

void TKyDataProvider::Cancel() {
  if (GetIsEditing()) FMemoryDataSet->Cancel();
}
