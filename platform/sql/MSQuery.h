// A query on a SQL Server connection: its text with ":name" parameters and
// "&name" macros, run to change rows or opened to read them forward into
// memory, all at once or in blocks as the reader moves on.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/db/DBTypes.h"
#include "platform/db/Params.h"
#include "platform/rtl/Component.h"
#include "platform/sql/MSConnection.h"
#include "platform/sql/NamedParams.h"

// A column of the result as the field it becomes.
struct TMSFieldDef {
  String Name;
  TFieldType DataType = ftUnknown;
  Int64 Size = 0;       // characters or bytes; the precision of a decimal
  SmallInt Scale = 0;   // digits after the point of a decimal
  bool Required = false;
  bool Fixed = false;   // a text of fixed width (char, nchar), blank-padded by the server
};

// The field type of an ODBC column: exact decimals as BCD, GUIDs as such,
// the long types as memo and blob.
TFieldType MSFieldType(const TOdbcColumn& column);
// A column's field type on this cursor: where the driver converts each
// 8-bit column from its own collation, its text is kept in a wide field,
// as an 8-bit field would narrow it to the ANSI code page.
TFieldType CursorFieldType(const TOdbcQuery& cursor, const TOdbcColumn& column);

class TMSQuery : public TComponent {
 public:
  explicit TMSQuery(TComponent* owner);
  ~TMSQuery() override;
  const char* ClassName() const override { return "TMSQuery"; }

  TMSConnection* Connection() const { return FConnection; }
  void SetConnection(TMSConnection* value);

  const String& SQL() const { return FSQL; }
  // Sets the text (closing the query); the parameters are made again from
  // its names, keeping the values of those that stay.
  void SetSQL(const String& value);
  TParams& Params() { return FParams; }
  TParam& ParamByName(StringView name) { return FParams.ParamByName(name); }
  // Whether ":name" in the text is a parameter (true) or text sent as it
  // is; changing it makes the parameters again.
  bool ParamCheck() const { return FParamCheck; }
  void SetParamCheck(bool value);
  // A macro's text replaces "&name" in the statement; an unset macro stays.
  void SetMacro(const String& name, const String& value);

  // Seconds a statement may run (0: no limit).
  Integer CommandTimeout = 0;
  // All rows are read on Open; otherwise FetchRows at a time.
  bool FetchAll = true;
  Integer FetchRows = 25;

  void Open();
  // Opens the statement with its columns but reads no rows: a reader that
  // keeps rows of its own reads them with FetchNextBlock(sink) and
  // FetchRest, so they never pass through the rows held here.
  void OpenCursor();
  void Close();
  bool Active() const { return FActive; }
  // Runs the statement without reading rows.
  void Execute();
  Int64 RowsAffected() const { return FRowsAffected; }
  // The text sent to the server: macros expanded, parameters as "?".
  String FinalSQL() const;

  Integer FieldCount() const { return static_cast<Integer>(FFieldDefs.size()); }
  const TMSFieldDef& FieldDefs(Integer index) const { return FFieldDefs.at(static_cast<size_t>(index)); }
  Integer FieldIndex(StringView name) const;
  // The rows read so far (all of them once Eof or with FetchAll).
  Integer RecordCount() const { return static_cast<Integer>(FRows.size()); }
  bool Eof() const { return FRecNo >= RecordCount(); }
  // The current row's number from 1 (0 without rows).
  Integer RecNo() const { return FActive && !FRows.empty() ? std::min(FRecNo, RecordCount() - 1) + 1 : 0; }
  // First, Next and Last pass over the rows the row filter rejects.
  void First();
  void Next();
  // Reads the rows not read yet, handing each to sink value by value
  // without keeping it.
  void FetchRest(TOdbcRowSink& sink);
  // Reads every row left and moves to the last.
  void Last();
  const std::vector<TMSFieldDef>& FieldDefList() const { return FFieldDefs; }
  // Stops the statement that Open, a fetch into a sink, Execute or a
  // procedure run is waiting on, from any thread; that run then raises "The statement was cancelled".
  // Without one running it does nothing.
  void BreakExec();
  // Whether rows of the current result may still come from the cursor (or
  // its fetch failed: every later fetch raises that failure again until
  // the query is closed or opened anew).
  bool HasCursor() const { return FCursor != nullptr || !FFetchError.empty() || FRestHeld; }
  // Raises the failure of the current result's fetch again, if it failed.
  void CheckFetched() const;
  // Reads the next block of rows into the rows held.
  void FetchNextBlock();
  // Reads the next block of rows straight into sink without keeping them.
  void FetchNextBlock(TOdbcRowSink& sink);
  // Hands the rows held to sink and lets them go, for a reader that keeps
  // rows of its own; the cursor stays where it is.
  void TakeRows(TOdbcRowSink& sink);
  // Moves to the statement's next result set that has rows (the rest of
  // the current one is read first); false, and closed, when there is none.
  // A batch's or procedure's further result sets are read when the one
  // before them ends, so output values are there as soon as it does.
  bool OpenNext();
  // A value of the current row; raises EDatabaseError at the end.
  const Variant& Value(Integer index) const;
  const Variant& FieldValue(StringView name) const;

 protected:
  void Notification(TComponent* component, bool removing) override;
  // The statement for the text, prepared and bound: ":name" parameters by
  // default; a stored procedure binds its own.
  virtual std::unique_ptr<TOdbcStatement> PrepareStatement(const String& text);
  // Every result of the statement has been read: output values are there.
  virtual void ResultsRead(TOdbcStatement&) {}
  void CheckConnection() const;
  // Runs action while statement is the one BreakExec cancels.
  void RunCancellable(TOdbcStatement& statement, const std::function<void()>& action);

 private:
  void OpenStatement(bool readRows);
  // Runs one batch of Execute's text; the rows it changed (-1: not told).
  Int64 ExecuteBatch(const String& text);
  Integer BlockRows() const { return FetchAll ? 1000 : std::max(FetchRows, 1); }
  // Up to block rows into target (the rows held or a sink); at the end of
  // the result the further results are read and the cursor let go. True
  // while rows may still come.
  template <class Target>
  bool FetchBlock(Target& target, Integer block);
  bool FetchBlock() { return FetchBlock(FRows, BlockRows()); }
  // Runs a fetch; a failure closes the cursor and is kept for the fetches after.
  template <class Fetch>
  auto Fetching(Fetch fetch) -> decltype(fetch());
  void ReadFurtherResults();
  // On a driver that keeps one result open at a time, an open cursor is
  // registered with the connection, which has the rest read into the rows
  // held before another statement runs; released when the cursor goes.
  void HoldCursor();
  void ReleaseCursor();
  void ReadRestIntoHeldRows();
  void RebuildParams();
  // The text with its parameters found, or as it is without ParamCheck.
  TNamedParamText Parsed(const String& text) const;

  struct TResultSet {
    std::vector<TMSFieldDef> FieldDefs;
    std::vector<std::vector<Variant>> Rows;
  };

  TMSConnection* FConnection = nullptr;
  String FSQL;
  bool FParamCheck = true;
  TParams FParams;
  std::vector<std::pair<String, String>> FMacros;
  bool FActive = false;
  Int64 FRowsAffected = -1;
  std::unique_ptr<TOdbcStatement> FStatement;
  std::unique_ptr<TOdbcQuery> FCursor;
  // The message of the fetch that failed; empty while none did.
  String FFetchError;
  // The rest of the result was read into FRows for another statement's
  // sake: a reader that keeps rows of its own still has them to take.
  bool FRestHeld = false;
  std::vector<TMSFieldDef> FFieldDefs;
  std::vector<std::vector<Variant>> FRows;
  Integer FRecNo = 0;
  std::deque<TResultSet> FFurther;
  // The statement running, guarded for BreakExec on another thread.
  std::mutex FRunningLock;
  TOdbcStatement* FRunning = nullptr;
  bool FBreak = false;
};
