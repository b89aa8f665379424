// A result's rows read in arrays of many rows per driver call, and handed to a row sink.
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


namespace {

// The longest text (in characters) and bytes bound in a block; a longer or
// unbounded column is read by SQLGetData, which takes values of any length.
constexpr Int64 LongestBoundText = 4000;
constexpr Int64 LongestBoundBytes = 8000;
// The bytes bound for the start of an unbounded text (SQLite's TEXT) where
// the driver reads a longer value again whole; most values fit.
constexpr Int64 TextStartWidth = 256;
// Room for the digits of a real number read as text (SQLite writes 15
// significant digits: at most 23 characters).
constexpr Int64 RealTextWidth = 64;
// A block's rows and buffers stay within these.
constexpr size_t MostBlockRows = 512;
constexpr size_t MostBlockBytes = 4u << 20;

// How a column is bound in a block: its C type and the bytes of one value;
// a C type of 0 when it is read by SQLGetData alone; StartOnly when the
// bytes hold the start of the column's values and a longer one is read
// again. A driver that keeps values as UTF-8 text gives text and real
// numbers as that text: its own conversion to wide text allocates for
// every value, and it reads each number from a copy made for the locale's
// decimal point; here the text costs less to read.
struct TBlockBinding {
  SQLSMALLINT CType = 0;
  Int64 Width = 0;
  bool StartOnly = false;
};

TBlockBinding BlockBinding(const TOdbcColumn& column, const TOdbcReading& reading) {
  const SmallInt type = column.SqlType;
  if (IsOdbcIntegerType(type)) return {SQL_C_SBIGINT, sizeof(SQLBIGINT)};
  if (type == SQL_DECIMAL || type == SQL_NUMERIC) return {SQL_C_CHAR, DecimalTextWidth};
  if (IsOdbcRealType(type)) {
    if (reading.Utf8Values) return {SQL_C_CHAR, RealTextWidth};
    return {SQL_C_DOUBLE, sizeof(double)};
  }
  if (IsOdbcDateType(type)) return {SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT)};
  if (type == SQL_BINARY || type == SQL_VARBINARY) {
    if (IsOdbcSizedBinary(column) && column.Size <= LongestBoundBytes) return {SQL_C_BINARY, column.Size};
    return {0, 0};
  }
  const bool shortText = type == SQL_CHAR || type == SQL_VARCHAR || type == SQL_WCHAR || type == SQL_WVARCHAR;
  if (type == SQL_GUID) return {SQL_C_WCHAR, (36 + 1) * sizeof(SQLWCHAR)};
  if (shortText && column.Size > 0 && column.Size <= LongestBoundText) {
    // Three bytes of UTF-8 at most for each UTF-16 unit of the column's size.
    if (reading.Utf8Values) return {SQL_C_CHAR, column.Size * 3 + 1};
    return {SQL_C_WCHAR, (column.Size + 1) * static_cast<Int64>(sizeof(SQLWCHAR))};
  }
  if (IsOdbcTextType(type) && reading.Utf8Values && (reading.PositionedReads || reading.BoundReads))
    return {SQL_C_CHAR, TextStartWidth, true};
  return {0, 0};
}

}  // namespace

bool TOdbcQuery::BindBlock() {
  auto* statement = static_cast<SQLHSTMT>(FHandle);
  std::vector<TBoundColumn> bound(FFields.size());
  size_t rowBytes = 0;
  bool startsOnly = false;
  for (size_t i = 0; i < FFields.size(); ++i) {
    const TBlockBinding binding = BlockBinding(FFields[i], FReading);
    if (binding.CType == 0) return false;
    bound[i].CType = binding.CType;
    bound[i].Width = binding.Width;
    startsOnly = startsOnly || binding.StartOnly;
    rowBytes += static_cast<size_t>(binding.Width) + sizeof(SQLLEN);
  }
  if (bound.empty()) return false;
  // A value cut short is read again from its row: only the current row
  // where the driver cannot stand on another row of the block.
  FOneRowBlocks = startsOnly && !FReading.PositionedReads;
  const size_t capacity =
      FOneRowBlocks ? 1 : std::clamp<size_t>(MostBlockBytes / rowBytes, 1, MostBlockRows);
  // Sized before binding: the driver keeps these addresses.
  for (TBoundColumn& column : bound) {
    column.Data.resize(static_cast<size_t>(column.Width) * capacity);
    column.Indicators.resize(capacity);
  }
  FBound = std::move(bound);
  FRowStatus.assign(capacity, SQL_ROW_NOROW);
  FRowsFetched = 0;
  bool ok = Succeeded(SQLSetStmtAttr(statement, SQL_ATTR_ROW_BIND_TYPE,
                                     reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_BIND_BY_COLUMN)), 0));
  for (size_t i = 0; ok && i < FBound.size(); ++i)
    ok = Succeeded(SQLBindCol(statement, static_cast<SQLUSMALLINT>(i + 1), FBound[i].CType, FBound[i].Data.data(),
                              FBound[i].Width, reinterpret_cast<SQLLEN*>(FBound[i].Indicators.data())));
  ok = ok && Succeeded(SQLSetStmtAttr(statement, SQL_ATTR_ROW_STATUS_PTR, FRowStatus.data(), 0)) &&
       Succeeded(SQLSetStmtAttr(statement, SQL_ATTR_ROWS_FETCHED_PTR, &FRowsFetched, 0));
  if (!ok) {
    // A driver without column binding or row arrays reads row by row.
    UnbindBlock();
    return false;
  }
  return true;
}

void TOdbcQuery::UnbindBlock() {
  if (FBound.empty()) return;
  auto* statement = static_cast<SQLHSTMT>(FHandle);
  SQLFreeStmt(statement, SQL_UNBIND);
  SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(1)), 0);
  SQLSetStmtAttr(statement, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
  SQLSetStmtAttr(statement, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
  FBound.clear();
  FRowStatus.clear();
  FOneRowBlocks = false;
  FMode = TFetchMode::Undecided;
}

Integer TOdbcQuery::FetchRows(std::vector<std::vector<Variant>>& rows, Integer maxRows) {
  TVariantRows sink(rows, FFields.size());
  return FetchRows(sink, maxRows);
}

Integer TOdbcQuery::FetchRows(TOdbcRowSink& sink, Integer maxRows) {
  return MarkingRollBack(FRollBack, [&] { return FetchMarked(sink, maxRows); });
}

Integer TOdbcQuery::FetchMarked(TOdbcRowSink& sink, Integer maxRows) {
  if (FDone || maxRows <= 0 || FFields.empty()) return 0;
  Integer count = 0;
  if (FMode == TFetchMode::Undecided) {
    // The first rows come one at a time: binding costs more than it saves
    // on the one-row results of value queries.
    count = FetchOneByOne(sink, std::min<Integer>(maxRows, RowsBeforeBlocks - FRowsOneByOne));
    FRowsOneByOne += count;
    if (FDone || FRowsOneByOne < RowsBeforeBlocks) return count;
    FMode = BindBlock() ? TFetchMode::Block : TFetchMode::Rows;
  }
  if (FMode == TFetchMode::Block) return count + FetchBound(sink, maxRows - count);
  return count + FetchOneByOne(sink, maxRows - count);
}

Integer TOdbcQuery::FetchOneByOne(TOdbcRowSink& sink, Integer maxRows) {
  Integer count = 0;
  for (; count < maxRows; ++count) {
    if (!Next()) {
      FDone = true;
      break;
    }
    sink.BeginRow();
    for (Integer i = 0; i < FieldCount(); ++i) PutRowValue(sink, static_cast<size_t>(i));
    sink.EndRow();
  }
  return count;
}

Integer TOdbcQuery::FetchBound(TOdbcRowSink& sink, Integer maxRows) {
  auto* statement = static_cast<SQLHSTMT>(FHandle);
  SQLULEN arraySize = 0;
  Integer count = 0;
  while (count < maxRows) {
    const SQLULEN wanted = std::min<SQLULEN>(FRowStatus.size(), static_cast<SQLULEN>(maxRows - count));
    if (wanted != arraySize) {
      CheckStatement(SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(wanted), 0),
                     statement, u"Setting the block size");
      arraySize = wanted;
    }
    FRowsFetched = 0;
    const SQLRETURN rc = SQLFetch(statement);
    if (rc == SQL_NO_DATA) {
      FDone = true;
      break;
    }
    CheckStatement(rc, statement, u"Fetching rows");
    // A driver that took a smaller block says so in the count it fetched.
    const size_t fetched = std::min<size_t>(FRowsFetched, FRowStatus.size());
    for (size_t r = 0; r < fetched; ++r) {
      if (FRowStatus[r] == SQL_ROW_NOROW) continue;
      if (FRowStatus[r] == SQL_ROW_ERROR) {
        String message = Diagnostics(SQL_HANDLE_STMT, statement);
        throw EOdbcError(message.empty() ? u"Fetching a row failed." : message);
      }
      sink.BeginRow();
      for (size_t c = 0; c < FBound.size(); ++c) PutBound(sink, c, r);
      sink.EndRow();
      ++count;
    }
    if (fetched == 0) {
      FDone = true;
      break;
    }
  }
  return count;
}

void PutOdbcValue(TOdbcRowSink& sink, size_t column, const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) return sink.PutNull(column);
  if (const String* text = value.StringValue()) return sink.PutText(column, *text);
  if (const std::vector<Byte>* bytes = value.ByteArray()) return sink.PutBytes(column, bytes->data(), bytes->size());
  switch (value.VarType()) {
    // A single widens to a double exactly.
    case varDouble: case varSingle: return sink.PutReal(column, value.AsDouble());
    case varDate: return sink.PutDateTime(column, value.AsDateTime());
    case varSQLTimeStamp: case varSQLTimeStampOffset: return sink.PutDateTime(column, value.AsDateTime());
    // A currency keeps its four decimals as a decimal; as an integer it
    // would lose them.
    case varFMTBcd: case varCurrency: return sink.PutDecimal(column, value.AsBcd());
    // As a bit column reads: 1 or 0.
    case varBoolean: return sink.PutInteger(column, value.AsBoolean() ? 1 : 0);
    case varString: return sink.PutText(column, value.AsString());
    default: return sink.PutInteger(column, value.AsInt64());
  }
}

void TOdbcQuery::PutBound(TOdbcRowSink& sink, size_t column, size_t row) {
  const TBoundColumn& bound = FBound[column];
  const Int64 indicator = bound.Indicators[row];
  if (indicator == SQL_NULL_DATA) return sink.PutNull(column);
  const char* data = bound.Data.data() + static_cast<size_t>(bound.Width) * row;
  const Int64 room = bound.CType == SQL_C_WCHAR ? bound.Width - static_cast<Int64>(sizeof(SQLWCHAR)) : bound.Width;
  if ((bound.CType == SQL_C_WCHAR || bound.CType == SQL_C_BINARY) && (indicator == SQL_NO_TOTAL || indicator > room)) {
    // Longer than the column's declared size (a driver that does not hold
    // its values to it): read whole from its row where the driver can,
    // never handed on cut.
    if (PositionedOn(row)) return PutOdbcValue(sink, column, Value(static_cast<Integer>(column)));
    RaiseTooLong(column);
  }
  switch (bound.CType) {
    case SQL_C_SBIGINT: {
      SQLBIGINT value;
      std::memcpy(&value, data, sizeof value);
      return sink.PutInteger(column, static_cast<Int64>(value));
    }
    case SQL_C_DOUBLE: {
      double value;
      std::memcpy(&value, data, sizeof value);
      return sink.PutReal(column, value);
    }
    case SQL_C_CHAR: {
      const SmallInt type = FFields[column].SqlType;
      if (type != SQL_DECIMAL && type != SQL_NUMERIC) {
        if (IsOdbcRealType(type)) return PutRealText(sink, column, row, data, indicator);
        return PutUtf8(sink, column, row, data, indicator);
      }
      const String text = WrittenDecimalText(data, static_cast<size_t>(bound.Width));
      TBcd bcd;
      if (TryStrToBcd(text, bcd, u'.')) return sink.PutDecimal(column, bcd);
      return sink.PutText(column, text);
    }
    case SQL_C_TYPE_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT stamp;
      std::memcpy(&stamp, data, sizeof stamp);
      return sink.PutDateTime(column, ColumnDateTime(stamp, FFields[column].SqlType));
    }
    case SQL_C_BINARY:
      return sink.PutBytes(column, reinterpret_cast<const Byte*>(data), static_cast<size_t>(indicator));
    default: {
      // The buffer of a wide column is aligned for its units (a width of
      // whole units, in a block that starts aligned).
      const auto* text = reinterpret_cast<const char16_t*>(data);
      return sink.PutText(column, StringView(text, static_cast<size_t>(indicator) / sizeof(SQLWCHAR)));
    }
  }
}

bool TOdbcQuery::PositionedOn(size_t row) {
  if (FOneRowBlocks) return row == 0;
  return FReading.PositionedReads &&
         Succeeded(SQLSetPos(static_cast<SQLHSTMT>(FHandle), static_cast<SQLSETPOSIROW>(row + 1), SQL_POSITION,
                             SQL_LOCK_NO_CHANGE));
}

void TOdbcQuery::RaiseTooLong(size_t column) const {
  throw EOdbcError(u"A value of the column \"" + FFields[column].Name + u"\" is longer than its declared size (" +
                   IntToStr(FFields[column].Size) + u").");
}

namespace {

// Whether a bound value's length says the buffer holds only its start.
bool CutShort(Int64 indicator, Int64 width) { return indicator == SQL_NO_TOTAL || indicator > width - 1; }

// Whether eight bytes are all ASCII characters other than zero.
bool PlainAscii(UInt64 word) {
  const UInt64 zeroByte = (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
  return ((word & 0x8080808080808080ull) | zeroByte) == 0;
}

bool PlainAscii(const char* data, size_t length) {
  size_t i = 0;
  for (UInt64 word; i + 8 <= length; i += 8) {
    std::memcpy(&word, data + i, sizeof word);
    if (!PlainAscii(word)) return false;
  }
  for (; i < length; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (c == 0 || c >= 0x80) return false;
  }
  return true;
}


// A number's text as SQLite's driver reads it for a double: the number
// that starts the text, with the locale's decimal point standing for the
// first "."; where it stopped in end (0: no number, which it calls null).
double DriverStrtod(const std::string& text, size_t& end) {
  std::string local = text;
  const char* point = std::localeconv()->decimal_point;
  const size_t dot = local.find('.');
  if (point != nullptr && point[0] != 0 && point[0] != '.' && dot != std::string::npos) local[dot] = point[0];
  char* stop = nullptr;
  const double value = std::strtod(local.c_str(), &stop);
  end = static_cast<size_t>(stop - local.c_str());
  return value;
}

}  // namespace

namespace odbc_internal {

// The UTF-16 units of a UTF-8 text as SQLite's driver makes them when asked
// for wide text, so a text reads the same in blocks as one row at a time:
// well-formed sequences decoded (a character past 16 bits as a surrogate
// pair); a lead byte without its continuation bytes kept as the character
// of its own value; a stray continuation byte and a byte that leads no
// sequence (C0, C1, F5 to FF) dropped; a zero character ends the text.
void DriverUtf8Units(const char* data, size_t length, String& out) {
  // No more units than bytes: every step makes at most as many as it reads.
  out.resize(length);
  const auto* s = reinterpret_cast<const unsigned char*>(data);
  char16_t* units = out.data();
  size_t n = 0;
  size_t i = 0;
  const auto follows = [&](size_t k) { return i + k < length && (s[i + k] & 0xC0) == 0x80; };
  while (i < length) {
    // Runs of ASCII, the common case, eight bytes at a time.
    for (UInt64 word; i + 8 <= length; i += 8, n += 8) {
      std::memcpy(&word, s + i, sizeof word);
      if (!PlainAscii(word)) break;
      for (size_t k = 0; k < 8; ++k) units[n + k] = static_cast<char16_t>(s[i + k]);
    }
    if (i == length) break;
    const unsigned c = s[i];
    if (c < 0x80) {
      if (c == 0) break;
      units[n++] = static_cast<char16_t>(c);
      ++i;
      continue;
    }
    if (c <= 0xC1 || c >= 0xF5) {
      ++i;
      continue;
    }
    const size_t tail = c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    bool whole = true;
    for (size_t k = 1; k <= tail; ++k) whole = whole && follows(k);
    if (!whole) {
      units[n++] = static_cast<char16_t>(c);
      ++i;
      continue;
    }
    char32_t code = c & (0x3Fu >> tail);
    for (size_t k = 1; k <= tail; ++k) code = (code << 6) | (s[i + k] & 0x3Fu);
    i += tail + 1;
    if (code == 0) break;
    if (code > 0xFFFF) {
      units[n++] = static_cast<char16_t>(0xD800 | (((code - 0x10000) >> 10) & 0x3FF));
      units[n++] = static_cast<char16_t>(0xDC00 | (code & 0x3FF));
    } else {
      units[n++] = static_cast<char16_t>(code);
    }
  }
  out.resize(n);
}

}  // namespace odbc_internal

void TOdbcQuery::PutRowValue(TOdbcRowSink& sink, size_t column) {
  // Integers, reals and a UTF-8 driver's texts straight to the sink, one
  // call of the driver a value and no value object; the rest as Value.
  auto* statement = static_cast<SQLHSTMT>(FHandle);
  const auto number = static_cast<SQLUSMALLINT>(column + 1);
  const SmallInt type = FFields[column].SqlType;
  SQLLEN indicator = 0;
  if (IsOdbcIntegerType(type)) {
    SQLBIGINT value = 0;
    CheckStatement(SQLGetData(statement, number, SQL_C_SBIGINT, &value, 0, &indicator), statement,
                   u"Reading a value");
    return indicator == SQL_NULL_DATA ? sink.PutNull(column) : sink.PutInteger(column, value);
  }
  if (IsOdbcRealType(type) && type != SQL_DECIMAL && type != SQL_NUMERIC) {
    double value = 0;
    CheckStatement(SQLGetData(statement, number, SQL_C_DOUBLE, &value, 0, &indicator), statement,
                   u"Reading a value");
    return indicator == SQL_NULL_DATA ? sink.PutNull(column) : sink.PutReal(column, value);
  }
  if (!FReading.Utf8Values || !IsOdbcTextType(type))
    return PutOdbcValue(sink, column, Value(static_cast<Integer>(column)));
  // The driver's UTF-8 bytes, widened as the driver itself would.
  FBytes.clear();
  char chunk[4096];
  for (;;) {
    const SQLRETURN rc = SQLGetData(statement, number, SQL_C_CHAR, chunk, sizeof chunk, &indicator);
    if (rc == SQL_NO_DATA) break;
    CheckStatement(rc, statement, u"Reading a value");
    if (indicator == SQL_NULL_DATA) return sink.PutNull(column);
    const size_t room = sizeof chunk - 1;
    FBytes.append(chunk, indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) > room
                             ? room
                             : static_cast<size_t>(indicator));
    if (rc == SQL_SUCCESS) break;
  }
  if (PlainAscii(FBytes.data(), FBytes.size()) && sink.PutAscii(column, FBytes)) return;
  DriverUtf8Units(FBytes.data(), FBytes.size(), FText);
  sink.PutText(column, FText);
}

void TOdbcQuery::PutUtf8(TOdbcRowSink& sink, size_t column, size_t row, const char* data, Int64 indicator) {
  const Int64 width = FBound[column].Width;
  if (CutShort(indicator, width)) {
    if (PositionedOn(row)) return PutOdbcValue(sink, column, Value(static_cast<Integer>(column)));
    RaiseTooLong(column);
  }
  const auto length = static_cast<size_t>(indicator);
  if (PlainAscii(data, length)) {
    if (indicator > FFields[column].Size && !ReadsAgain()) RaiseTooLong(column);
    if (sink.PutAscii(column, std::string_view(data, length))) return;
  }
  DriverUtf8Units(data, length, FText);
  if (static_cast<Int64>(FText.size()) > FFields[column].Size && !ReadsAgain()) RaiseTooLong(column);
  sink.PutText(column, FText);
}

void TOdbcQuery::PutRealText(TOdbcRowSink& sink, size_t column, size_t row, const char* data, Int64 indicator) {
  const Int64 width = FBound[column].Width;
  const bool cut = CutShort(indicator, width);
  const size_t length = static_cast<size_t>(cut ? width - 1 : indicator);
  if (!cut) {
    // The number as SQLite wrote it (the common case).
    double value = 0;
    const auto [stop, error] = std::from_chars(data, data + length, value);
    if (error == std::errc() && stop == data + length) return sink.PutReal(column, value);
  }
  size_t end = 0;
  const double value = DriverStrtod(std::string(data, length), end);
  // A number that may go on past the buffer is not guessed at.
  if (cut && end == length) {
    if (PositionedOn(row)) return PutOdbcValue(sink, column, Value(static_cast<Integer>(column)));
    RaiseTooLong(column);
  }
  if (end == 0) return sink.PutNull(column);
  sink.PutReal(column, value);
}
