// Query results read forward, value by value.
#include "platform/odbc/Odbc.h"

#include <dlfcn.h>
#include <link.h>
#include <sql.h>
#include <sqlext.h>
#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "platform/odbc/OdbcDriverCalls.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

using namespace odbc_internal;


TOdbcQuery::TOdbcQuery(void* handle, bool ownsHandle, TOdbcReading reading)
    : FHandle(handle), FOwnsHandle(ownsHandle), FReading(reading) {
  try {
    ReadColumns();
  } catch (...) {
    // A borrowed statement stays with its owner, so only its open cursor is closed before the
    // failure passes on; the prepared statement can then run again.
    if (!FOwnsHandle) SQLFreeStmt(static_cast<SQLHSTMT>(FHandle), SQL_CLOSE);
    throw;
  }
}

// Describes the current result's columns into FFields, in column order, so that index i of FFields
// is ODBC column i + 1. It is called for the first result and again from NextResultSet, which is
// why any bound block and the fetch state are reset first.
void TOdbcQuery::ReadColumns() {
  UnbindBlock();
  FMode = TFetchMode::Undecided;
  FRowsOneByOne = 0;
  FDone = false;
  FFields.clear();
  auto* statement = static_cast<SQLHSTMT>(FHandle);
  SQLSMALLINT count = 0;
  CheckStatement(SQLNumResultCols(statement, &count), statement, u"Reading the columns");
  for (SQLUSMALLINT i = 1; i <= count; ++i) {
    SQLSMALLINT nameLength = 0, type = 0, decimals = 0, nullable = 0;
    SQLULEN size = 0;
    TOdbcColumn column;
    if (FReading.Utf8Values) {
      // Names come as the driver's UTF-8 bytes and are decoded as its texts
      // are: its wide names are those bytes widened one by one.
      SQLCHAR name[2048];
      CheckStatement(SQLDescribeCol(statement, i, name, sizeof name, &nameLength, &type, &size, &decimals, &nullable),
                     statement, u"Reading the columns");
      // A negative length counts as zero, and a name longer than the buffer is cut to 2047 bytes,
      // leaving room for the driver's ending zero.
      DriverUtf8Units(reinterpret_cast<const char*>(name),
                      std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(nameLength, 0)), sizeof name - 1),
                      column.Name);
    } else {
      SQLWCHAR name[512];
      CheckStatement(SQLDescribeColW(statement, i, name, 512, &nameLength, &type, &size, &decimals, &nullable),
                     statement, u"Reading the columns");
      // Here nameLength counts characters, not bytes, and is kept within the 511 that fit before
      // the ending zero.
      column.Name = FromWide(name, std::min<size_t>(static_cast<size_t>(nameLength), 511));
    }
    // A driver that keeps UTF-8 text holds any character in a text column,
    // of a width or long: those texts are wide, whatever type it names.
    if (FReading.Utf8Values) {
      // For example, SQL_VARCHAR is reported as SQL_WVARCHAR. Types other than the three narrow
      // text ones pass unchanged.
      type = type == SQL_CHAR          ? SQL_WCHAR
             : type == SQL_VARCHAR     ? SQL_WVARCHAR
             : type == SQL_LONGVARCHAR ? SQL_WLONGVARCHAR
                                       : type;
    }
    column.SqlType = type;
    column.Size = static_cast<Int64>(size);
    column.Decimals = decimals;
    column.Nullable = nullable != SQL_NO_NULLS;
    // These descriptions are optional: a driver that refuses one leaves that field empty rather
    // than failing the query.
    for (auto [attribute, target] : {std::pair{SQL_DESC_BASE_TABLE_NAME, &column.BaseTable},
                                     std::pair{SQL_DESC_BASE_COLUMN_NAME, &column.BaseColumn},
                                     std::pair{SQL_DESC_TYPE_NAME, &column.TypeName}}) {
      SQLSMALLINT length = 0;
      if (FReading.Utf8Values) {
        SQLCHAR text[2048] = {};
        if (Succeeded(SQLColAttribute(statement, i, attribute, text, sizeof text, &length, nullptr)))
          DriverUtf8Units(reinterpret_cast<const char*>(text),
                          std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)), sizeof text - 1),
                          *target);
        // The UTF-8 read stands in for the wide one below.
        continue;
      }
      SQLWCHAR text[512] = {};
      // SQLColAttributeW reports the length in bytes, so it is halved into UTF-16 units and kept
      // within 511. For example, 20 bytes give 10 characters.
      if (Succeeded(SQLColAttributeW(statement, i, attribute, text, sizeof text, &length, nullptr)))
        *target = FromWide(text, std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)) /
                                                      sizeof(SQLWCHAR), 511));
    }
    FFields.push_back(std::move(column));
  }
}

TOdbcQuery::~TOdbcQuery() {
  if (FOwnsHandle) {
    SQLFreeHandle(SQL_HANDLE_STMT, static_cast<SQLHSTMT>(FHandle));
  } else {
    // The prepared statement outlives this result: it must not keep
    // pointers into buffers freed with it.
    UnbindBlock();
    // SQL_CLOSE ends only the cursor, so the owner can run its prepared statement again.
    SQLFreeStmt(static_cast<SQLHSTMT>(FHandle), SQL_CLOSE);
  }
}

// Failures pass through MarkingRollBack, so the shared mark learns of a rollback, a lost
// connection or a plain failure. When no result is left, the columns are cleared so no stale
// description remains.
bool TOdbcQuery::NextResultSet() {
  return MarkingRollBack(FRollBack, [this] {
    auto* statement = static_cast<SQLHSTMT>(FHandle);
    const SQLRETURN rc = SQLMoreResults(statement);
    if (rc == SQL_NO_DATA) {
      FFields.clear();
      return false;
    }
    CheckStatement(rc, statement, u"Reading the next result");
    ReadColumns();
    return true;
  });
}

// Gives -1 when the call fails, as well as whenever the driver itself reports -1 because it cannot
// tell.
Int64 TOdbcQuery::RowsAffected() const {
  SQLLEN rows = -1;
  return Succeeded(SQLRowCount(static_cast<SQLHSTMT>(FHandle), &rows)) ? rows : -1;
}

// The driver's answer is ignored.
void TOdbcQuery::Cancel() { SQLCancel(static_cast<SQLHSTMT>(FHandle)); }

// Names are compared without regard to case; the first match wins, and -1 means no column has that
// name.
Integer TOdbcQuery::FieldIndex(StringView name) const {
  for (size_t i = 0; i < FFields.size(); ++i)
    if (SameText(FFields[i].Name, name)) return static_cast<Integer>(i);
  return -1;
}

bool TOdbcQuery::Next() {
  return MarkingRollBack(FRollBack, [this] { return NextMarked(); });
}

bool TOdbcQuery::NextMarked() {
  auto* statement = static_cast<SQLHSTMT>(FHandle);
  const SQLRETURN rc = SQLFetch(statement);
  if (rc == SQL_NO_DATA) return false;
  CheckStatement(rc, statement, u"Fetching a row");
  return true;
}

// Reads the column at zero-based index, which is ODBC column index + 1, choosing the C type by the
// column's SQL type. Integers are tried first, then exact decimals, reals, dates, binaries and
// GUIDs, and anything else is read as text.
Variant TOdbcQuery::Value(Integer index) {
  const TOdbcColumn& field = Field(index);
  auto* statement = static_cast<SQLHSTMT>(FHandle);
  const auto column = static_cast<SQLUSMALLINT>(index + 1);
  SQLLEN indicator = 0;
  if (IsOdbcIntegerType(field.SqlType)) {
    bool isNull = false;
    const Int64 value = IntegerData(statement, column, isNull);
    return isNull ? Variant::Null() : Variant(value);
  }
  if (field.SqlType == SQL_DECIMAL || field.SqlType == SQL_NUMERIC) {
    // Read as text, so 19 digits and four decimals stay exact.
    char text[DecimalTextWidth];
    const SQLRETURN rc = SQLGetData(statement, column, SQL_C_CHAR, text, sizeof text, &indicator);
    if (rc == SQL_NO_DATA) return Variant::Null();
    CheckStatement(rc, statement, u"Reading a value");
    if (indicator == SQL_NULL_DATA) return Variant::Null();
    // Surrounding blanks are trimmed, so " 12.3400" becomes the exact decimal 12.3400. A text that
    // does not parse is kept as text.
    return DecimalTextValue(text, sizeof text);
  }
  if (IsOdbcRealType(field.SqlType)) {
    double value = 0;
    CheckStatement(SQLGetData(statement, column, SQL_C_DOUBLE, &value, 0, &indicator), statement,
                   u"Reading a value");
    return indicator == SQL_NULL_DATA ? Variant::Null() : Variant(value);
  }
  if (IsOdbcDateType(field.SqlType)) {
    SQL_TIMESTAMP_STRUCT stamp{};
    CheckStatement(SQLGetData(statement, column, SQL_C_TYPE_TIMESTAMP, &stamp, sizeof stamp, &indicator),
                   statement, u"Reading a value");
    // For time-only types, the date the driver puts beside the time is dropped.
    return indicator == SQL_NULL_DATA ? Variant::Null() : Variant::FromDateTime(ColumnDateTime(stamp, field.SqlType));
  }
  if (IsOdbcBinaryType(field.SqlType)) {
    std::vector<Byte> bytes;
    Byte chunk[4096];
    for (;;) {
      const SQLRETURN rc = SQLGetData(statement, column, SQL_C_BINARY, chunk, sizeof chunk, &indicator);
      if (rc == SQL_NO_DATA) break;
      CheckStatement(rc, statement, u"Reading a value");
      if (indicator == SQL_NULL_DATA) return Variant::Null();
      // A total the driver does not know, or one larger than the chunk, means the chunk came back
      // full. For example, a 10000-byte value reports 10000, then 5904, then 1808, and yields 4096
      // + 4096 + 1808 bytes, the last call returning SQL_SUCCESS.
      const size_t got = indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) > sizeof chunk
                             ? sizeof chunk
                             : static_cast<size_t>(indicator);
      bytes.insert(bytes.end(), chunk, chunk + got);
      if (rc == SQL_SUCCESS) break;
    }
    return Variant(std::move(bytes));
  }
  if (field.SqlType == SQL_GUID) {
    // Read whole at once: a driver may refuse to give a GUID's text in parts.
    SQLWCHAR text[40] = {};
    CheckStatement(SQLGetData(statement, column, SQL_C_WCHAR, text, sizeof text, &indicator), statement,
                   u"Reading a value");
    if (indicator == SQL_NULL_DATA) return Variant::Null();
    // The length is taken up to the ending zero rather than from the indicator.
    return Variant(FromWide(text, std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(text))));
  }
  // Text, and whatever the driver can give as text.
  SQLWCHAR probe[1];
  // A zero-length read learns whether the value is null without taking any of its text.
  // SQL_NO_DATA here gives an empty text, and otherwise TextData reads the whole text in chunks.
  const SQLRETURN rc = SQLGetData(statement, column, SQL_C_WCHAR, probe, 0, &indicator);
  if (rc == SQL_NO_DATA) return Variant(String());
  CheckStatement(rc, statement, u"Reading a value");
  if (indicator == SQL_NULL_DATA) return Variant::Null();
  return Variant(TextData(statement, column));
}
