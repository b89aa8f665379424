/*
 * Runs SQL Server statements over ODBC and keeps what they return in memory. Execute splits the
 * text on GO, sends each batch its repeat count of times and sums the row counts. Open prepares
 * the statement, binds its ":name" parameters and reads rows into FRows in blocks as the reader
 * moves on; when a result ends, the later result sets are queued in FFurther for OpenNext. A
 * failed fetch is kept in FFetchError and raised again by every read until Close. RunCancellable
 * and BreakExec share FRunning under FRunningLock, so another thread can cancel only a statement
 * that is still alive.
 */
#include "platform/sql/MSQuery.h"

#include <sql.h>
#include <sqlext.h>

#include <utility>

#include "platform/rtl/Strings.h"
#include "platform/sql/NamedParams.h"

TFieldType MSFieldType(const TOdbcColumn& column) {
  switch (column.SqlType) {
    case SQL_BIT: return ftBoolean;
    case SQL_TINYINT: return ftByte;
    case SQL_SMALLINT: return ftSmallint;
    case SQL_INTEGER: return ftInteger;
    case SQL_BIGINT: return ftLargeint;
    case SQL_DECIMAL: case SQL_NUMERIC: return ftFMTBcd;
    case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE: return ftFloat;
    case SQL_TYPE_DATE: case SQL_DATE: return ftDate;
    case SQL_TYPE_TIME: case SQL_TIME: case SQL_SS_TIME2: return ftTime;
    case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP: return ftDateTime;
    case SQL_GUID: return ftGuid;
    case SQL_CHAR: case SQL_VARCHAR: return ftString;
    case SQL_WCHAR: case SQL_WVARCHAR: return ftWideString;
    case SQL_LONGVARCHAR: return ftMemo;
    case SQL_WLONGVARCHAR: return ftWideMemo;
    // Bytes without a width of their own are read whole, as a blob.
    case SQL_BINARY: return IsOdbcSizedBinary(column) ? ftBytes : ftBlob;
    case SQL_VARBINARY: return IsOdbcSizedBinary(column) ? ftVarBytes : ftBlob;
    case SQL_LONGVARBINARY: return ftBlob;
    default: return ftUnknown;
  }
}

TFieldType CursorFieldType(const TOdbcQuery& cursor, const TOdbcColumn& column) {
  const TFieldType type = MSFieldType(column);
  if (!cursor.Reading().ColumnCodePages) return type;
  // Only with column code pages is 8-bit text widened: SQL_VARCHAR gives ftString, then
  // ftWideString; SQL_LONGVARCHAR gives ftMemo, then ftWideMemo; every other type passes
  // unchanged.
  return type == ftString ? ftWideString : type == ftMemo ? ftWideMemo : type;
}

namespace {

std::vector<TMSFieldDef> FieldDefsOf(const TOdbcQuery& cursor) {
  std::vector<TMSFieldDef> defs;
  for (Integer i = 0; i < cursor.FieldCount(); ++i) {
    const TOdbcColumn& column = cursor.Field(i);
    // Required is the inverse of Nullable; Fixed is set only for char and nchar, never for the
    // varying types.
    defs.push_back({column.Name, CursorFieldType(cursor, column), column.Size, column.Decimals, !column.Nullable,
                    column.SqlType == SQL_CHAR || column.SqlType == SQL_WCHAR});
  }
  return defs;
}

}  // namespace

TMSQuery::TMSQuery(TComponent* owner) : TComponent(owner) {}

TMSQuery::~TMSQuery() { Close(); }

void TMSQuery::SetConnection(TMSConnection* value) {
  // Assigning the same connection again returns early, so an open query is not closed by it.
  if (value == FConnection) return;
  // Closing first releases a held cursor with the old connection before FConnection changes.
  Close();
  if (FConnection != nullptr) FConnection->RemoveFreeNotification(this);
  FConnection = value;
  if (FConnection != nullptr) FConnection->FreeNotification(this);
}

void TMSQuery::Notification(TComponent* component, bool removing) {
  TComponent::Notification(component, removing);
  if (removing && component == FConnection) {
    // The statement and cursor are dropped directly rather than through Close, which would call
    // back into the connection being removed.
    FCursor.reset();
    FStatement.reset();
    FConnection = nullptr;
    FActive = false;
  }
}

void TMSQuery::SetSQL(const String& value) {
  Close();
  FSQL = value;
  RebuildParams();
}

void TMSQuery::RebuildParams() {
  // The values are copied out before Clear so that AssignValues can restore them to the parameters
  // whose names remain.
  TParams old;
  for (Integer i = 0; i < FParams.Count(); ++i) {
    TParam& p = old.Add(FParams.Items(i).Name(), FParams.Items(i).ParamType(), FParams.Items(i).DataType());
    p.SetValue(FParams.Items(i).Value());
  }
  FParams.Clear();
  for (const String& name : Parsed(FSQL).Names)
    if (FParams.FindParam(name) == nullptr) FParams.Add(name, ptInput);
  FParams.AssignValues(old);
}

void TMSQuery::SetParamCheck(bool value) {
  if (value == FParamCheck) return;
  FParamCheck = value;
  RebuildParams();
}

TNamedParamText TMSQuery::Parsed(const String& text) const {
  if (FParamCheck) return ParseNamedParams(text);
  // Without ParamCheck no names are found, so ExecuteBatch sends the text unprepared.
  return TNamedParamText{text, {}};
}

void TMSQuery::SetMacro(const String& name, const String& value) {
  // Macro names match without regard to case; setting an existing macro replaces its value in
  // place.
  for (auto& [n, v] : FMacros)
    if (SameText(n, name)) {
      v = value;
      return;
    }
  FMacros.emplace_back(name, value);
}

String TMSQuery::FinalSQL() const {
  const String expanded = ExpandMacros(FSQL, [this](const String& name) -> std::optional<String> {
    for (const auto& [n, v] : FMacros)
      if (SameText(n, name)) return v;
    return std::nullopt;
  });
  return TMSConnection::PrepareText(expanded);
}

void TMSQuery::CheckConnection() const {
  if (FConnection == nullptr) throw EDatabaseError(u"Connection is not defined");
  FConnection->CheckActive();
}

void TMSQuery::Execute() {
  Close();
  CheckConnection();
  const String text = FinalSQL();
  // Text that is empty or only whitespace runs nothing and reports 0 rows.
  if (Trim(text).empty()) {
    FRowsAffected = 0;
    return;
  }
  // A script's GO lines are no statement: each batch between them goes to
  // the server on its own, as many times as its GO says.
  const std::vector<TScriptBatch> batches = SplitScriptBatches(text);
  // The total stays -1 until a run reports a count; runs reporting 3, -1 and 2 give 5.
  Int64 total = -1;
  for (const TScriptBatch& batch : batches) {
    for (Integer run = 0; run < batch.Repeat; ++run) {
      const Int64 rows = ExecuteBatch(batch.Text);
      if (rows >= 0) total = std::max<Int64>(total, 0) + rows;
    }
  }
  FRowsAffected = total;
}

Int64 TMSQuery::ExecuteBatch(const String& text) {
  FRowsAffected = -1;
  FConnection->Trace(TMSTraceKind::Execute, text, FParams.Count() > 0 ? &FParams : nullptr);
  try {
    const TNamedParamText parsed = Parsed(text);
    // Without parameters the text goes straight to the connection; its query timeout is set for
    // the run and restored on success and on failure alike.
    if (parsed.Names.empty()) {
      // Sent as it is: a batch of statements runs whole.
      TOdbcConnection& odbc = FConnection->Odbc();
      const Integer timeout = odbc.QueryTimeout();
      if (CommandTimeout > 0) odbc.SetQueryTimeout(CommandTimeout);
      try {
        if (odbc.SupportsBatches()) {
          FRowsAffected = odbc.Execute(parsed.Text);
        } else {
          // Without batch support each statement runs by itself and the counts are summed the same
          // way Execute sums its batches.
          for (const String& statement : SplitStatements(parsed.Text)) {
            const Int64 rows = odbc.Execute(statement);
            if (rows >= 0) FRowsAffected = std::max<Int64>(FRowsAffected, 0) + rows;
          }
        }
      } catch (...) {
        odbc.SetQueryTimeout(timeout);
        throw;
      }
      odbc.SetQueryTimeout(timeout);
      return FRowsAffected;
    }
    // With parameters the statement is prepared, bound by name and run under RunCancellable, so
    // BreakExec can stop it; the unprepared path above cannot be cancelled.
    auto statement = FConnection->Odbc().Prepare(parsed.Text);
    if (CommandTimeout > 0) statement->SetTimeout(CommandTimeout);
    BindNamedParams(*statement, parsed.Names, FParams);
    RunCancellable(*statement, [&] { statement->Execute(); });
    FRowsAffected = statement->RowsAffected();
  } catch (const Exception& e) {
    FConnection->Fail(e);
  }
  return FRowsAffected;
}

std::unique_ptr<TOdbcStatement> TMSQuery::PrepareStatement(const String& text) {
  const TNamedParamText parsed = Parsed(text);
  auto statement = FConnection->Odbc().Prepare(parsed.Text);
  if (CommandTimeout > 0) statement->SetTimeout(CommandTimeout);
  BindNamedParams(*statement, parsed.Names, FParams);
  return statement;
}

void TMSQuery::Open() { OpenStatement(true); }

void TMSQuery::OpenCursor() { OpenStatement(false); }

// With readRows false no rows are fetched, leaving them to a reader's own sink.
void TMSQuery::OpenStatement(bool readRows) {
  Close();
  CheckConnection();
  const String text = FinalSQL();
  FConnection->Trace(TMSTraceKind::Open, text, FParams.Count() > 0 ? &FParams : nullptr);
  try {
    FStatement = PrepareStatement(text);
    RunCancellable(*FStatement, [&] {
      FCursor = FStatement->ExecuteQuery();
      // A batch may begin with row counts before its rows.
      while (FCursor->FieldCount() == 0 && FCursor->NextResultSet()) {
      }
      FRowsAffected = FCursor->RowsAffected();
      if (FCursor->FieldCount() == 0) throw EDatabaseError(u"Query must return a result set");
      FFieldDefs = FieldDefsOf(*FCursor);
      FActive = true;
      if (readRows) {
        // FetchAll reads until FetchBlock reports the end; otherwise only one block is read.
        if (FetchAll)
          while (FetchBlock()) {
          }
        else
          FetchBlock();
      }
    });
    // This runs after the rows are read, so when FetchAll has read the whole result the cursor is
    // already gone and nothing is held.
    HoldCursor();
  } catch (const Exception& e) {
    // The query is closed before the failure is passed on, so no half-opened statement stays.
    Close();
    FConnection->Fail(e);
  }
}

void TMSQuery::RunCancellable(TOdbcStatement& statement, const std::function<void()>& action) {
  {
    const std::lock_guard lock(FRunningLock);
    FRunning = &statement;
    // FBreak is cleared for each run, so an earlier cancel cannot mark this one.
    FBreak = false;
  }
  auto finish = [this] {
    const std::lock_guard lock(FRunningLock);
    FRunning = nullptr;
    return std::exchange(FBreak, false);
  };
  try {
    action();
  } catch (...) {
    // The driver's own text for a cancel differs from one to the next.
    if (finish()) throw EDatabaseError(u"The statement was cancelled");
    throw;
  }
  // A cancel that arrives after the action succeeded is discarded.
  finish();
}

void TMSQuery::BreakExec() {
  const std::lock_guard lock(FRunningLock);
  if (FRunning == nullptr) return;
  FBreak = true;
  // Cancel is called while the lock is held; finish and FetchBlock clear FRunning under the same
  // lock before the statement goes away.
  FRunning->Cancel();
}

void TMSQuery::ReadFurtherResults() {
  // Each later result with columns is read whole in blocks of 1000 and queued; results that only
  // carry row counts are skipped.
  while (FCursor->NextResultSet()) {
    if (FCursor->FieldCount() == 0) continue;  // row counts only
    TResultSet further{FieldDefsOf(*FCursor), {}};
    while (FCursor->FetchRows(further.Rows, 1000) > 0) {
    }
    FFurther.push_back(std::move(further));
  }
}

template <class Fetch>
auto TMSQuery::Fetching(Fetch fetch) -> decltype(fetch()) {
  // The rows read so far are not the whole result: a failed fetch stays
  // failed, so a later Last or move cannot pass them off as all there is.
  CheckFetched();
  try {
    return fetch();
  } catch (const Exception& e) {
    // An empty message is replaced because an empty FFetchError means that nothing failed.
    FFetchError = e.Message().empty() ? String(u"Reading the rows failed") : e.Message();
    if (FCursor) ReleaseCursor();
    FCursor.reset();
    FStatement.reset();
    if (FConnection != nullptr) FConnection->Fail(e);
    throw;
  }
}

void TMSQuery::CheckFetched() const {
  if (!FFetchError.empty()) throw EDatabaseError(FFetchError);
}

template <class Target>
bool TMSQuery::FetchBlock(Target& target, Integer block) {
  CheckFetched();
  // With no cursor the result has already been read, so there is nothing more to fetch.
  if (!FCursor) return false;
  // A short block ends the result: asking for 25 and getting 10 finishes it. A full block may be
  // followed by more, so true is returned and the next call may get 0.
  if (FCursor->FetchRows(target, block) == block) return true;
  // The further results are read from the cursor before it is dropped, and ResultsRead comes after
  // all of them, when output values are available.
  ReadFurtherResults();
  FCursor.reset();
  ReleaseCursor();
  ResultsRead(*FStatement);
  {
    // Not cancelled from another thread once it is gone.
    const std::lock_guard lock(FRunningLock);
    if (FRunning == FStatement.get()) FRunning = nullptr;
  }
  FStatement.reset();
  return false;
}

void TMSQuery::FetchRest(TOdbcRowSink& sink) {
  // With a stored failure, Fetching's CheckFetched raises it again.
  if (!FCursor && FFetchError.empty()) return;
  Fetching([&] {
    // Through the cursor's own block reading: once it has bound its columns,
    // a plain row fetch would read the bound buffers, not the row.
    RunCancellable(*FStatement, [&] {
      while (FetchBlock(sink, 1000)) {
      }
    });
  });
}

void TMSQuery::FetchNextBlock() {
  if (HasCursor()) Fetching([&] { return FetchBlock(); });
}

void TMSQuery::FetchNextBlock(TOdbcRowSink& sink) {
  if (!FCursor && FFetchError.empty()) return;
  Fetching([&] { RunCancellable(*FStatement, [&] { FetchBlock(sink, BlockRows()); }); });
}

void TMSQuery::TakeRows(TOdbcRowSink& sink) {
  FRestHeld = false;
  std::vector<std::vector<Variant>> rows;
  // FRows is swapped out, so it is empty afterwards and FRecNo restarts at 0.
  rows.swap(FRows);
  FRecNo = 0;
  for (const std::vector<Variant>& row : rows) {
    sink.BeginRow();
    for (size_t i = 0; i < row.size(); ++i) PutOdbcValue(sink, i, row[i]);
    sink.EndRow();
  }
}

void TMSQuery::HoldCursor() {
  // A cursor is held only while one is open, a connection is set and the driver allows one active
  // result at a time.
  if (!FCursor || FConnection == nullptr || !FConnection->Odbc().OneActiveResult()) return;
  FConnection->Odbc().HoldResult(this, [this] { ReadRestIntoHeldRows(); });
}

void TMSQuery::ReleaseCursor() {
  if (FConnection != nullptr) FConnection->Odbc().ReleaseResult(this);
}

void TMSQuery::ReadRestIntoHeldRows() {
  if (!FCursor) return;
  try {
    Fetching([&] {
      RunCancellable(*FStatement, [&] {
        while (FetchBlock(FRows, 1000)) {
        }
      });
    });
  } catch (const Exception&) {
    // Kept as the query's fetch failure: its next read raises it.
  }
  // FRestHeld is set even after a failure, so HasCursor stays true and the next read raises it.
  FRestHeld = true;
}

void TMSQuery::Close() {
  // Clearing FFetchError and FRestHeld here is the only way a stored fetch failure ends, apart
  // from opening anew.
  FFetchError.clear();
  FFurther.clear();
  FRestHeld = false;
  if (FCursor) ReleaseCursor();
  FCursor.reset();
  FStatement.reset();
  FFieldDefs.clear();
  FRows.clear();
  FRecNo = 0;
  FActive = false;
}

Integer TMSQuery::FieldIndex(StringView name) const {
  for (size_t i = 0; i < FFieldDefs.size(); ++i)
    if (SameText(FFieldDefs[i].Name, name)) return static_cast<Integer>(i);
  return -1;
}

void TMSQuery::First() { FRecNo = 0; }

void TMSQuery::Next() {
  if (Eof()) return;
  ++FRecNo;
  // Moving past the last held row fetches another block: with 25 rows held, Next from row 25 reads
  // rows 26 to 50, and Eof holds only when nothing more comes.
  if (Eof() && HasCursor()) Fetching([&] { return FetchBlock(); });
}

void TMSQuery::Last() {
  Fetching([&] {
    while (FCursor && FetchBlock()) {
    }
  });
  // With no rows the index stays 0.
  FRecNo = std::max(RecordCount() - 1, 0);
}

bool TMSQuery::OpenNext() {
  if (!FActive) return false;
  try {
    // This does not go through Fetching, so a failure closes the query instead of being stored.
    while (FCursor && FetchBlock()) {
    }
  } catch (const Exception& e) {
    Close();
    FConnection->Fail(e);
  }
  if (FFurther.empty()) {
    Close();
    return false;
  }
  // The first queued result takes the place of the current one; its rows were all read, so no
  // cursor remains for it.
  FFieldDefs = std::move(FFurther.front().FieldDefs);
  FRows = std::move(FFurther.front().Rows);
  FFurther.pop_front();
  FRecNo = 0;
  return true;
}

const Variant& TMSQuery::Value(Integer index) const {
  if (!FActive) throw EDatabaseError(u"Cannot perform this operation on a closed dataset");
  if (Eof()) throw EDatabaseError(u"No current record");
  // at() raises for a column index that is out of range.
  return FRows[static_cast<size_t>(FRecNo)].at(static_cast<size_t>(index));
}

const Variant& TMSQuery::FieldValue(StringView name) const {
  const Integer index = FieldIndex(name);
  if (index < 0) throw EDatabaseError(u"Field '" + String(name) + u"' not found");
  return Value(index);
}
