// The road to a database: a small layer over unixODBC that stands in for
// the platform's data objects. It opens a connection from a connection
// string, lists tables and columns, executes statements, runs prepared
// statements with parameters bound per row, reads query results forward
// only, and lists the drivers and data sources the driver manager knows.
// Every failure raises EOdbcError with the driver's own message.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/odbc/SqlNames.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Variant.h"

// ODBC's time stamp (SQL_TIMESTAMP_STRUCT), for the statement's own use.
struct tagTIMESTAMP_STRUCT;

RTL_DECLARE_EXCEPTION(EOdbcError, EDatabaseError)
// A failure whose SQLSTATE says the connection itself is gone (class 08,
// or a server's own code for a session it ended): the connection is of no
// further use and must be opened anew.
RTL_DECLARE_EXCEPTION(EOdbcConnectionLost, EOdbcError)
// A failure upon which the server rolled the session's transaction back
// (SQL Server's deadlock victim, error 1205).
RTL_DECLARE_EXCEPTION(EOdbcTransactionRolledBack, EOdbcError)
// The text of such a failure: it says the connection was lost, then what
// the driver said (FreeTDS's own words after a break are often no more than
// "Unknown error").
String ConnectionLostText(const String& reason);
// What every statement on a connection whose transaction was lost with it
// raises until the host rolls the transaction back.
extern const char16_t* const TransactionLostText;
// What every statement raises, until the host rolls back, after an error
// upon which the server ended the transaction (a deadlock's victim).
extern const char16_t* const TransactionEndedText;

// A table as the driver's catalogue reports it; Type is "TABLE", "VIEW",
// "SYSTEM TABLE" or the driver's own word.
struct TOdbcTable {
  String Name;
  String Type;
};

// A column of a table or of a query result. SqlType is the ODBC type code
// (SQL_INTEGER, SQL_WVARCHAR, ...).
struct TOdbcColumn {
  String Name;
  SmallInt SqlType = 0;
  Int64 Size = 0;
  SmallInt Decimals = 0;
  bool Nullable = true;
  // The driver's name of the column's type ("varbinary", "blob", ...);
  // empty when it does not tell.
  String TypeName;
  // The table and column a result column comes from, where the driver tells.
  String BaseTable;
  String BaseColumn;
};

// A type of the database as its driver lists it for an ODBC type code:
// the name a table's definition uses, what goes in brackets after it
// ("length", "precision,scale", ...; empty for none), and whether the
// database makes its values itself (an identity or serial type).
struct TOdbcTypeInfo {
  String Name;
  String CreateParams;
  bool AutoUnique = false;
};

// A driver or a data source of the driver manager, with its description
// (for a driver: its attributes, "key=value" joined by "; ").
struct TOdbcSource {
  String Name;
  String Description;
};

std::vector<TOdbcSource> OdbcDrivers();
std::vector<TOdbcSource> OdbcDataSources();

// Whether a SQL type holds text, bytes, whole numbers, real numbers, dates.
bool IsOdbcTextType(SmallInt sqlType);
bool IsOdbcBinaryType(SmallInt sqlType);
bool IsOdbcIntegerType(SmallInt sqlType);
bool IsOdbcRealType(SmallInt sqlType);
bool IsOdbcDateType(SmallInt sqlType);  // date, time or time stamp
bool IsOdbcDateOnlyType(SmallInt sqlType);
// Time of day, also SQL Server's own time type with fractions of seconds.
bool IsOdbcTimeOnlyType(SmallInt sqlType);
// The type code SQL Server's drivers give its time type (time(n)).
inline constexpr SmallInt SQL_SS_TIME2 = -154;
// Whether a binary or varbinary column's size is a width its values keep
// (binary(n), varbinary(n)), not a driver's stand-in for an unbounded
// type: SQLite reports "blob" as binary of 255, varbinary(max) has none.
bool IsOdbcSizedBinary(const TOdbcColumn& column);

class TOdbcConnection;
class TOdbcQuery;

// Shared by a connection and the statements and results it makes: Set
// when a failure of any of them says the server rolled the transaction
// back (EOdbcTransactionRolledBack), so that the connection ends the
// host's transaction there, whichever of them the host used; Failed after
// any other failure, upon which the server may have ended the transaction
// without saying so (SQLite's trigger raising ROLLBACK, PostgreSQL's
// aborted transaction): the connection asks the server at its next use.
// Lost after a failure that says the link to the server is gone: the
// connection is marked lost at its next use, so that a commit after it
// raises instead of asking a driver that may answer success on a dead link.
struct TOdbcRollBackMark {
  bool Set = false;
  bool Failed = false;
  bool Lost = false;
};
using TOdbcRollBackMarkPtr = std::shared_ptr<TOdbcRollBackMark>;

// What a connection's driver does with the values of a result, which
// decides how its rows are read in blocks.
struct TOdbcReading {
  // It reads a bound value of any row of a block again whole (positioned
  // with SQLSetPos), for values longer than their column's declared size.
  bool PositionedReads = false;
  // It reads a bound value of the current row again whole with SQLGetData
  // (SQL_GD_BOUND): with rowsets of one row, a value longer than its
  // buffer is read again without positioning.
  bool BoundReads = false;
  // It keeps each value as the UTF-8 text its database gives and makes the
  // bound C type from that text on every fetch (SQLite's driver): its text
  // is read as those bytes, and its real numbers as their digits.
  bool Utf8Values = false;
  // It has no wide-character entry points (SQLite's driver as Debian ships
  // it): the driver manager would narrow wide texts unit by unit, so
  // statement texts and text parameters go to it as UTF-8 through the
  // narrow ones.
  bool NarrowText = false;
  // It makes a date parameter's days for the server with a division that
  // cuts toward zero (FreeTDS), a day off before 1600 and far off at
  // 0001-01-01: dates go to it as ISO 8601 text, which the server reads
  // exactly whatever its language.
  bool TextDates = false;
  // It converts each 8-bit text column from its own collation's code page
  // (FreeTDS): read and written as UTF-16, the text of every column is
  // kept whatever its collation, none passes through the ANSI code page.
  bool ColumnCodePages = false;
  // It keeps the values of a decimal column as 8-byte reals (SQLite): a
  // decimal of more significant digits than a double holds loses its last
  // ones there.
  bool RealDecimals = false;
  // It ends a text parameter at its first NUL (PostgreSQL's, whose server
  // keeps no NUL in a text): the rest would be lost unseen.
  bool CutsTextAtNul = false;
};

// Takes a result's rows value by value as the driver hands them, with no
// row or value objects in between: each row is BeginRow, one call for
// every column in order, and EndRow. A text or byte run is valid for the
// call only. The value kinds are those TOdbcQuery::Value gives.
class TOdbcRowSink {
 public:
  virtual ~TOdbcRowSink() = default;
  virtual void BeginRow() = 0;
  virtual void PutNull(size_t column) = 0;
  virtual void PutInteger(size_t column, Int64 value) = 0;
  virtual void PutReal(size_t column, double value) = 0;
  virtual void PutDateTime(size_t column, TDateTime value) = 0;
  virtual void PutDecimal(size_t column, const TBcd& value) = 0;
  virtual void PutText(size_t column, StringView value) = 0;
  // A text of ASCII characters alone (no zero among them), one a byte,
  // where the sink takes it as it is; false: it is handed to PutText.
  virtual bool PutAscii(size_t /*column*/, std::string_view /*value*/) { return false; }
  virtual void PutBytes(size_t column, const Byte* data, size_t count) = 0;
  virtual void EndRow() = 0;
};
// Hands a value, as TOdbcQuery::Value or a dataset's field gives it, to the
// sink's call for its kind: a currency as a decimal, a single as a real, a
// boolean as 1 or 0, a time stamp as a date-time, an 8-bit text as a text.
void PutOdbcValue(TOdbcRowSink& sink, size_t column, const Variant& value);

enum class TOdbcParamDirection { Input, Output, InputOutput, Return };

// The isolation levels of ODBC, weakest first.
enum class TOdbcIsolation { ReadUncommitted, ReadCommitted, RepeatableRead, Serializable };

// A parameter of a stored procedure as the catalogue reports it.
struct TOdbcProcedureColumn {
  String Name;
  TOdbcParamDirection Direction = TOdbcParamDirection::Input;
  bool IsResultColumn = false;  // a column of the procedure's result set
  SmallInt SqlType = 0;
  Int64 Size = 0;
  SmallInt Decimals = 0;
};

// A statement prepared once and executed per row; parameters count from 0
// and keep their value until set again.
class TOdbcStatement {
 public:
  ~TOdbcStatement();
  TOdbcStatement(const TOdbcStatement&) = delete;
  TOdbcStatement& operator=(const TOdbcStatement&) = delete;

  Integer ParamCount() const { return static_cast<Integer>(FParams.size()); }
  void SetNull(Integer index);
  void SetInteger(Integer index, Int64 value);
  void SetFloat(Integer index, double value);
  // A text holding a NUL is refused, naming the parameter (by name when
  // given, else by its place), where the driver would end it there.
  void SetText(Integer index, StringView value, StringView name = {});
  void SetBytes(Integer index, const void* data, size_t size);
  void SetDate(Integer index, TDateTime value);
  void SetTime(Integer index, TDateTime value);
  void SetDateTime(Integer index, TDateTime value);
  // A time stamp with its zone's offset, sent as ISO 8601 text.
  void SetStampOffset(Integer index, const TSQLTimeStampOffset& value);
  // Exact decimals: sent as text with "." whatever the locale, never
  // through a double.
  void SetBcd(Integer index, const TBcd& value);
  void SetCurrency(Integer index, Currency value);
  // Null, numbers, decimals, dates, texts and byte arrays by the variant's
  // type; name names the parameter in a refusal of its text (see SetText).
  void SetValue(Integer index, const Variant& value, StringView name = {});
  // Makes a parameter an output (or input-output, or return) parameter
  // whose value can be read after Execute. Its value is read back as text
  // of at most maxChars characters and converted by sqlType; a decimal is
  // declared with its scale, so the server keeps every digit of it.
  void SetDirection(Integer index, TOdbcParamDirection direction, SmallInt sqlType = 0, Integer maxChars = 4000,
                    SmallInt decimals = 0);
  // The value an output parameter received by the last Execute; one longer
  // than its buffer raises rather than being cut.
  Variant OutputValue(Integer index) const;
  // The characters of an output parameter's value as the driver reports
  // them (-1: null, -2: it cannot tell), which may be more than were read.
  Int64 OutputLength(Integer index) const;
  // Runs the statement with the current values.
  void Execute();
  // Runs the statement with the current values and gives its results, on
  // the first result set; they must be freed before the statement runs
  // again. Output parameters are set once every result has been read.
  std::unique_ptr<TOdbcQuery> ExecuteQuery();
  // The rows the last Execute changed (-1 when the driver does not tell).
  Int64 RowsAffected() const { return FRowsAffected; }
  // Seconds before a running statement is given up (0: no limit).
  void SetTimeout(Integer seconds);
  // Asks the driver to stop the statement running on another thread.
  void Cancel();

 private:
  friend class TOdbcConnection;
  void SetStamp(Integer index, const tagTIMESTAMP_STRUCT& stamp);
  // A parameter's value in the form it is bound with (ODBC's C type, SQL
  // type, size and bytes).
  struct TBinding {
    SmallInt CType = 0, SqlType = 0, Decimals = 0;
    const void* Buffer = nullptr;
    size_t Length = 0;
    UInt64 ColumnSize = 0;
    bool operator==(const TBinding&) const = default;
  };
  struct TParam {
    SmallInt CType = 0;
    SmallInt SqlType = 0;
    UInt64 ColumnSize = 1;
    SmallInt Decimals = 0;
    std::vector<char> Buffer = std::vector<char>(1);
    Int64 Indicator = -1;  // the byte count, or the null mark
    TOdbcParamDirection Direction = TOdbcParamDirection::Input;
    SmallInt OutputType = 0;  // the SQL type an output value is read as
    TBinding Bound;           // what the driver was last told
  };
  TOdbcStatement(void* handle, Integer paramCount, TOdbcReading reading);
  TOdbcRollBackMarkPtr FRollBack;
  void BindAndRun();
  // Execute's work, whose failure Execute marks.
  void Run();
  static void Set(TParam& param, SmallInt cType, SmallInt sqlType, const void* data, size_t size,
                  UInt64 columnSize, SmallInt decimals = 0);
  TParam& Param(Integer index);

  void* FHandle;
  std::vector<TParam> FParams;
  Int64 FRowsAffected = -1;
  TOdbcReading FReading;
};

// A forward-only result of a query.
class TOdbcQuery {
 public:
  ~TOdbcQuery();
  TOdbcQuery(const TOdbcQuery&) = delete;
  TOdbcQuery& operator=(const TOdbcQuery&) = delete;

  Integer FieldCount() const { return static_cast<Integer>(FFields.size()); }
  const TOdbcColumn& Field(Integer index) const { return FFields.at(static_cast<size_t>(index)); }
  const TOdbcReading& Reading() const { return FReading; }
  // Index of the field of that name (without regard to case); -1 when none.
  Integer FieldIndex(StringView name) const;
  // Moves to the next row; false after the last.
  bool Next();
  // Appends up to maxRows further rows to rows, each value as Value gives
  // it; the number appended, 0 after the last. After the first few, rows
  // come in arrays of many per driver call where the driver can; a result
  // with a long column (memo, blob, or text or bytes of no known size) is
  // read one row at a time, its values through SQLGetData. Use this or
  // Next, not both.
  Integer FetchRows(std::vector<std::vector<Variant>>& rows, Integer maxRows);
  // The same rows handed to sink value by value; the number handed.
  Integer FetchRows(TOdbcRowSink& sink, Integer maxRows);
  // The current row's value: Null, a 64-bit integer, a double, a date-time,
  // a TBcd for decimal and money columns (exact), a text or a byte array.
  // Each value can be read once per row.
  Variant Value(Integer index);
  // Moves to the statement's next result set, reading its columns; false
  // when there is none. A result of row counts only has no fields.
  bool NextResultSet();
  // The rows changed by the statement that made the current result (-1
  // when the driver does not tell).
  Int64 RowsAffected() const;
  void Cancel();

 private:
  friend class TOdbcConnection;
  friend class TOdbcStatement;
  // A query owning its handle frees it; one over a prepared statement
  // only closes its cursor.
  TOdbcQuery(void* handle, bool ownsHandle, TOdbcReading reading);
  TOdbcRollBackMarkPtr FRollBack;
  Integer FetchMarked(TOdbcRowSink& sink, Integer maxRows);
  bool NextMarked();
  void ReadColumns();
  // Row arrays: the columns bound in buffers of many rows each, or false
  // when a column is long or the driver refuses.
  bool BindBlock();
  void UnbindBlock();
  Integer FetchBound(TOdbcRowSink& sink, Integer maxRows);
  Integer FetchOneByOne(TOdbcRowSink& sink, Integer maxRows);
  // The current row's value of a column, read and handed to the sink.
  void PutRowValue(TOdbcRowSink& sink, size_t column);
  void PutBound(TOdbcRowSink& sink, size_t column, size_t row);
  void PutUtf8(TOdbcRowSink& sink, size_t column, size_t row, const char* data, Int64 indicator);
  void PutRealText(TOdbcRowSink& sink, size_t column, size_t row, const char* data, Int64 indicator);
  // Whether the driver stands on the block's row, to read a value of it again.
  bool PositionedOn(size_t row);
  // Whether a value longer than its buffer (or its column's size) can be
  // read again whole from its row.
  bool ReadsAgain() const { return FReading.PositionedReads || FOneRowBlocks; }
  [[noreturn]] void RaiseTooLong(size_t column) const;

  // A column's buffer of the block: its C type, the bytes of one value,
  // the values of every row of the block and their lengths (or null mark).
  struct TBoundColumn {
    SmallInt CType = 0;
    Int64 Width = 0;
    std::vector<char> Data;
    std::vector<Int64> Indicators;
  };
  enum class TFetchMode { Undecided, Rows, Block };

  void* FHandle;
  bool FOwnsHandle;
  TOdbcReading FReading;
  std::vector<TOdbcColumn> FFields;
  TFetchMode FMode = TFetchMode::Undecided;
  static constexpr Integer RowsBeforeBlocks = 8;
  Integer FRowsOneByOne = 0;
  std::vector<TBoundColumn> FBound;
  std::vector<Word> FRowStatus;
  // The block is of one row, for a column of which only the start is
  // bound, on a driver that reads bound values again (BoundReads).
  bool FOneRowBlocks = false;
  UInt64 FRowsFetched = 0;
  bool FDone = false;
  String FText;  // a UTF-8 value's characters, reused from value to value
  std::string FBytes;  // a UTF-8 value's bytes, read one row at a time
};

class TOdbcConnection {
 public:
  TOdbcConnection();
  ~TOdbcConnection();
  TOdbcConnection(const TOdbcConnection&) = delete;
  TOdbcConnection& operator=(const TOdbcConnection&) = delete;

  // Connects without prompting; a user name and password given here are
  // added to the connection string as UID and PWD.
  void Open(const String& connectionString, const String& userName = String(), const String& password = String());
  void Close();
  // Open, and not known to be lost.
  bool Connected() const { return FConnected && !FLost; }
  // A failure said the connection is gone; Open makes it anew. The mark
  // stays through a Close and a failed Open: only a connection opened anew
  // is rid of it. A transaction open then is broken with it (see
  // TransactionLost).
  void MarkLost() {
    FLost = true;
    if (FInTransaction) FTransactionLost = true;
  }
  // The driver knows the connection is gone (its link to the server
  // broke), whatever the failure that met it said.
  bool Dead() const;
  bool Lost() const { return FLost; }
  // Closed on purpose: a lost connection, and a transaction lost with it,
  // are no longer anything to report or make again.
  void ForgetLost() { FLost = FTransactionLost = FTransactionEnded = false; }
  // A transaction whose connection was lost: its work went with the link,
  // and until the host ends it with Rollback (or Commit, which raises) it
  // stays broken, whether or not the connection was opened anew: every
  // statement and every new transaction raises EOdbcConnectionLost, so no
  // work the host meant for the transaction runs in autocommit.
  bool TransactionLost() const {
    return FTransactionLost || FTransactionEnded || (FInTransaction && FRollBackMark->Set);
  }
  // Raises what a statement meets in such a transaction.
  [[noreturn]] void RaiseTransactionLost() const;
  // After a statement failed inside a transaction (error is its failure):
  // a server may have ended the transaction upon it, undoing its work (SQL
  // Server's deadlock victim, 1205, and other errors; SQLite's trigger
  // raising ROLLBACK; PostgreSQL's aborted transaction), so the host's next
  // statements would run in autocommit. A failure that says the server
  // rolled the transaction back ends it at once; after any other the server
  // is asked whether it still holds it (SQL Server: @@TRANCOUNT; SQLite: a
  // BEGIN, refused inside a transaction; PostgreSQL: the transaction's id,
  // refused in an aborted one and another in a transaction the driver
  // opened in its place), within TransactionQuestionSeconds (or the query
  // timeout, if shorter). When it does not, or the question fails or times
  // out, the transaction is broken as one lost with its connection is,
  // until the host rolls it back (Commit raises). A driver of no such
  // question is asked nothing. A host using the connection itself need not
  // call this: after a statement, prepared statement or result of the
  // connection failed, the connection asks the same at its next use.
  void CheckTransactionAfterError(const Exception& error);
  static constexpr Integer TransactionQuestionSeconds = 10;

  // Seconds a login may take (0: the driver's default); set before Open.
  void SetLoginTimeout(Integer seconds) { FLoginTimeout = seconds; }
  // Seconds each statement may run (0: no limit), for statements made
  // from now on.
  void SetQueryTimeout(Integer seconds) { FQueryTimeout = seconds; }
  Integer QueryTimeout() const { return FQueryTimeout; }
  // The isolation of the transactions that follow (open connection).
  void SetIsolation(TOdbcIsolation level);
  // Whether the driver runs several statements sent as one text.
  bool SupportsBatches();
  // The database product's version as it reports it ("15.00.2000", ...).
  String ServerVersion();
  // Whether the database keeps decimal columns' values as 8-byte reals.
  bool DecimalsAsReals() { return Reading().RealDecimals; }

  // Work from StartTransaction on is kept by Commit or undone by Rollback.
  // Starting one while one is open is refused: the open one stays as it is.
  // A commit or rollback the database refuses raises, and still leaves no
  // transaction open: the work is rolled back and autocommit is on again.
  // A transaction whose connection was lost (its work gone with it) is
  // ended by the next Commit, which raises that, or Rollback, which
  // succeeds: the server has undone the work already. A rollback that
  // meets a link gone meanwhile succeeds the same way.
  void StartTransaction();
  void Commit();
  void Rollback();
  // Also while a transaction lost with its connection is not ended yet.
  bool InTransaction() const { return FInTransaction || TransactionLost(); }

  // Runs a statement or a batch of them; the number of rows they changed
  // (-1 when not told).
  Int64 Execute(const String& sql);
  std::unique_ptr<TOdbcStatement> Prepare(const String& sql);
  std::unique_ptr<TOdbcQuery> Query(const String& sql);
  // The parameters and result columns of a stored procedure, in order.
  std::vector<TOdbcProcedureColumn> ProcedureColumns(const String& procedure);
  // The tables, views and system tables of the catalogue, in its order.
  std::vector<TOdbcTable> Tables();
  // The columns of a table (of the schema, when one is given) in their
  // order; empty when there is no such table.
  std::vector<TOdbcColumn> Columns(const String& table, const String& schema = {});
  // The database's types for an ODBC type code, in the driver's order
  // (the closest first); empty when it has none.
  std::vector<TOdbcTypeInfo> TypeInfo(SmallInt sqlType);
  // Whether the driver keeps one result open on a connection at a time
  // (FreeTDS without MARS): another statement fails while one is pending.
  bool OneActiveResult();
  // While a result stays open on such a driver, its reader hands in how to
  // read the rest of it into rows of its own: the next statement made, or
  // transaction started or ended, on the connection runs that first.
  // Release when the result is read or closed.
  void HoldResult(const void* holder, std::function<void()> readRest);
  void ReleaseResult(const void* holder);

  // How the database names tables and columns in statements (its quote,
  // brackets over FreeTDS, and how it folds bare names), asked at every
  // connect that succeeds and kept after a close or a loss; the standard's
  // before the first.
  const TSqlNaming& Naming() const { return FNaming; }
  String IdentifierQuote() const { return FNaming.Quote; }
  // A name exactly as the database reported it, quoted.
  String QuoteName(StringView name) const { return QuotedSqlName(name, FNaming.Quote); }
  // A table as a host writes it (SqlWrittenName).
  String QuoteWrittenName(StringView name) const { return SqlWrittenName(name, FNaming); }
  // Whether the driver converts each 8-bit column from its own collation's
  // code page (TOdbcReading::ColumnCodePages).
  bool ColumnCodePages() { return Reading().ColumnCodePages; }
  // Whether the driver ends a text at its first NUL (TOdbcReading).
  bool CutsTextAtNul() { return Reading().CutsTextAtNul; }

 private:
  void EndTransaction(bool commit);
  // A statement or result of the connection said the server rolled the
  // transaction back: the host's transaction is ended. One failed
  // otherwise: the server is asked whether it still holds it.
  void TakeRollBackMark();
  // The question of CheckTransactionAfterError, for an open transaction.
  void AskTransactionHeld();
  TOdbcRollBackMarkPtr FRollBackMark = std::make_shared<TOdbcRollBackMark>();
  TSqlNaming AskNaming();
  // What the driver does with a result's values, asked once per connection.
  TOdbcReading Reading();
  // Execute's work, whose failure Execute marks.
  Int64 Run(const String& sql);
  // Sends a statement's text to be run (or prepared) the way the driver
  // takes texts.
  SmallInt SendText(void* statement, const String& sql, bool prepare);

  // Raises unless statements can run: no transaction lost with the
  // connection, open, and not known to be lost.
  void CheckUsable() const;
  void* NewStatement();
  // Reads the rest of a held result, so that the connection is free.
  void ReadHeldResult();

  void* FDbc = nullptr;
  Integer FLoginTimeout = 0;
  Integer FQueryTimeout = 0;
  bool FConnected = false;
  bool FLost = false;
  bool FInTransaction = false;
  bool FTransactionLost = false;
  bool FTransactionEnded = false;  // by the server, after an error
  TSqlNaming FNaming;
  int FOneActiveResult = -1;  // not asked yet
  const void* FResultHolder = nullptr;
  std::function<void()> FReadRest;
  TOdbcReading FReading;
  bool FReadingKnown = false;
  // How the server is asked whether it still holds the transaction after
  // an error (CheckTransactionAfterError); known with FReading.
  enum class TTransactionQuestion { None, TranCount, Begin, TransactionId };
  TTransactionQuestion FTransactionQuestion = TTransactionQuestion::None;
  // The server's id of the host's transaction, taken as it began (for the
  // TransactionId question).
  String FTransactionId;
  // Asks on the statement for the id of the transaction open now.
  String AskTransactionId(void* statement);
};
