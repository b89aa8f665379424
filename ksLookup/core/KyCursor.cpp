/*
 * Implements the program's cursor over ODBC and the row-by-row page reading that every cursor
 * inherits. SetSQL stores the statement and makes one input parameter per distinct ":name". Open
 * prepares the text, binds those parameters by name, executes it and derives the field definitions
 * from the first result set that has columns. Next and FetchRows then read forward. Once the rows
 * run out, both drop the statement and the cursor, so Active turns false. The cursor keeps a
 * reference to the connection's component, so that connection must stay acquired while the cursor
 * lives.
 */
#include "ksLookup/core/KyCursor.h"

#include "ksLookup/core/KyConnectionPool.h"
#include "platform/sql/MSQuery.h"
#include "platform/sql/NamedParams.h"

namespace {

// Reads the statement's rows straight from the ODBC cursor: unlike the
// query component, it keeps only the current row.
class TKyOdbcCursor : public IKyCursor {
 public:
  explicit TKyOdbcCursor(TMSConnection& connection) : FConnection(connection) {}
  ~TKyOdbcCursor() override { Close(); }

  void SetSQL(const String& sql) override {
    Close();
    FSQL = sql;
    FParams.Clear();
    // Each distinct name gets a single parameter; a name that appears several times in the text is
    // not added again.
    for (const String& name : ParseNamedParams(sql).Names)
      if (FParams.FindParam(name) == nullptr) FParams.Add(name, ptInput);
  }
  TParams& Params() override { return FParams; }

  void Open() override {
    Close();
    // The named parameters are parsed again from the prepared text, because that text is the one
    // sent to the driver.
    const String text = TMSConnection::PrepareText(FSQL);
    FConnection.Trace(TMSTraceKind::Open, text, FParams.Count() > 0 ? &FParams : nullptr);
    try {
      const TNamedParamText parsed = ParseNamedParams(text);
      FStatement = FConnection.Odbc().Prepare(parsed.Text);
      BindNamedParams(*FStatement, parsed.Names, FParams);
      FCursor = FStatement->ExecuteQuery();
      // Results without columns that come before the first result with columns are stepped over;
      // if none has columns, the open raises.
      while (FCursor->FieldCount() == 0 && FCursor->NextResultSet()) {
      }
      if (FCursor->FieldCount() == 0) throw EDatabaseError(u"Query must return a result set");
      for (Integer i = 0; i < FCursor->FieldCount(); ++i) {
        const TOdbcColumn& column = FCursor->Field(i);
        const TFieldType type = CursorFieldType(*FCursor, column);
        // Only character and binary types carry a size, capped at 8000: a column reported as
        // 100000 long is recorded as 8000, and other types get 0.
        const bool sized = type == ftString || type == ftWideString || type == ftBytes || type == ftVarBytes ||
                           type == ftFixedChar || type == ftFixedWideChar;
        FFieldDefs.push_back({column.Name, type, sized ? static_cast<Integer>(std::min<Int64>(column.Size, 8000)) : 0,
                              !column.Nullable});
      }
      FRow.resize(FFieldDefs.size());
    } catch (const Exception& e) {
      // The half-made statement is dropped before Fail sees the error, so Active is false after a
      // failed open.
      Close();
      FConnection.Fail(e);
    }
  }
  bool Active() const override { return FCursor != nullptr; }
  const std::vector<TKyFieldDef>& FieldDefs() const override { return FFieldDefs; }

  bool Next() override {
    if (FCursor == nullptr) return false;
    // At the end the statement is let go at once and Active turns false; FRow still holds the last
    // row's values.
    if (!FCursor->Next()) {
      FCursor.reset();
      FStatement.reset();
      return false;
    }
    for (Integer i = 0; i < static_cast<Integer>(FRow.size()); ++i) FRow[static_cast<size_t>(i)] = FCursor->Value(i);
    return true;
  }
  const std::vector<Variant>& Row() const override { return FRow; }
  // Straight from the driver's buffers (in blocks once the first rows are
  // read), with no value object per value.
  Integer FetchRows(TOdbcRowSink& sink, Integer maxRows) override {
    Integer count = 0;
    // A block read may return fewer rows than asked without being at the end, so the remainder is
    // asked for again; only a read of zero ends the cursor. With maxRows 100, reads of 60 and then
    // 40 return 100 and leave the cursor open.
    while (FCursor != nullptr && count < maxRows) {
      const Integer read = FCursor->FetchRows(sink, maxRows - count);
      if (read == 0) {
        FCursor.reset();
        FStatement.reset();
        break;
      }
      count += read;
    }
    return count;
  }

  // The statement text and the parameters survive Close, so Open can run the same statement again.
  void Close() override {
    FCursor.reset();
    FStatement.reset();
    FFieldDefs.clear();
  }

 private:
  TMSConnection& FConnection;
  String FSQL;
  TParams FParams;
  std::unique_ptr<TOdbcStatement> FStatement;
  std::unique_ptr<TOdbcQuery> FCursor;
  std::vector<TKyFieldDef> FFieldDefs;
  std::vector<Variant> FRow;
};

}  // namespace

// By default a block read is just the row-by-row read; TKyOdbcCursor overrides it with the
// driver's fetch.
Integer IKyCursor::FetchRows(TOdbcRowSink& sink, Integer maxRows) { return NextRows(sink, maxRows); }

Integer IKyCursor::NextRows(TOdbcRowSink& sink, Integer maxRows) {
  Integer count = 0;
  // The count moves only when Next succeeds, so the result is exactly the number of rows handed to
  // the sink.
  for (; count < maxRows && Next(); ++count) {
    const std::vector<Variant>& row = Row();
    sink.BeginRow();
    for (size_t i = 0; i < row.size(); ++i) PutOdbcValue(sink, i, row[i]);
    sink.EndRow();
  }
  return count;
}

std::unique_ptr<IKyCursor> NewOdbcCursor(TKyConnection& connection) {
  // The cursor holds the component by reference, so the connection must stay acquired for as long
  // as the cursor lives.
  return std::make_unique<TKyOdbcCursor>(connection.Native().Component());
}
