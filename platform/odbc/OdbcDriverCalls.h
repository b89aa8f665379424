// What the parts of the ODBC layer share: checked calls into the driver
// manager with its diagnostics, statement handles freed when not handed on,
// catalogue values read, and the conversions of texts, decimals and dates
// to and from the driver's C structures. For the layer's own files only.
#pragma once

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

#include "platform/odbc/Odbc.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide characters are UTF-16 code units");

namespace odbc_internal {

// The driver manager reads its settings files when an environment is made
// or freed and when a connect looks its driver up there, and these reads
// are not safe side by side: an environment made on one thread while
// another connects fails the connect now and then ("Can't open lib
// 'SQLite3' : file not found"). So the process keeps one environment, made
// under this lock; a connect's driver is looked up under it and given to
// the login by its library's path; the driver lists are read under it, and
// a driver is loaded (a connection made) and unloaded (its last one
// closed) under it. The login itself never holds it: a server that does
// not answer must not stall every other thread's connects and closes.
std::mutex& DriverManagerLock();
// The process's one ODBC environment (ODBC 3), made on the first call;
// called under DriverManagerLock.
SQLHENV SharedEnvironment();

inline SQLWCHAR* Wide(String& text) { return reinterpret_cast<SQLWCHAR*>(text.data()); }

inline String FromWide(const SQLWCHAR* text, size_t length) {
  return String(reinterpret_cast<const char16_t*>(text), length);
}

// The UTF-16 units of a UTF-8 text as SQLite's driver makes them when asked
// for wide text (OdbcBlocks.cpp).
void DriverUtf8Units(const char* data, size_t length, String& out);

inline bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Whether a diagnostic says the connection is gone: an SQLSTATE of class 08
// (connection exception), or one of the codes PostgreSQL passes on for a
// session it ended (57P01 shutdown, 57P02 crash, 57P03 cannot connect now).
// PostgreSQL's driver gives the general HY000 to the first statement that
// meets a server gone without a word (stopped at once, or the link cut),
// and does not yet call the connection dead then: its client library's
// own texts for a broken link say it.
inline bool ConnectionLostState(const SQLWCHAR* state, const String& message) {
  const String code(reinterpret_cast<const char16_t*>(state), 5);
  if (code.starts_with(u"08") || code == u"57P01" || code == u"57P02" || code == u"57P03") return true;
  if (code != u"HY000") return false;
  static constexpr const char16_t* brokenLink[] = {
      u"server closed the connection unexpectedly", u"no connection to the server",
      u"could not receive data from server",        u"could not send data to server",
      u"terminating connection due to administrator command", u"The connection has been lost"};
  for (const char16_t* text : brokenLink)
    if (message.find(text) != String::npos) return true;
  return false;
}

// Whether a diagnostic says the server rolled the session's transaction
// back with the failure, as SQL Server does to a deadlock's victim: its
// error 1205, which FreeTDS passes on as the native code (under SQLSTATE
// 42000 or 40001, by version). No other driver here gives native codes of
// that size.
inline bool TransactionRolledBackState(SQLINTEGER native) { return native == 1205; }

// What the driver's messages for a handle said besides their text.
struct TDiagnosticMarks {
  bool Lost = false;        // the connection is gone
  bool RolledBack = false;  // the server ended the transaction
};

// The driver's messages for a handle, one a line; marks (when given) tells
// whether one of them says the connection is gone or the transaction was
// rolled back.
inline String Diagnostics(SQLSMALLINT type, SQLHANDLE handle, TDiagnosticMarks* marks = nullptr) {
  String text;
  if (handle == SQL_NULL_HANDLE) return text;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[6] = {};
    SQLWCHAR message[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!Succeeded(SQLGetDiagRecW(type, handle, record, state, &native, message, 1024, &length))) break;
    const String line =
        FromWide(message, std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)), 1023));
    if (marks != nullptr && ConnectionLostState(state, line)) marks->Lost = true;
    if (marks != nullptr && TransactionRolledBackState(native)) marks->RolledBack = true;
    if (!text.empty()) text += u"\n";
    text += line;
  }
  return text;
}

[[noreturn]] inline void RaiseDiagnostics(String message, TDiagnosticMarks marks, StringView what) {
  if (message.empty()) message = String(what) + u" failed.";
  if (marks.Lost) throw EOdbcConnectionLost(ConnectionLostText(message));
  if (marks.RolledBack) throw EOdbcTransactionRolledBack(message);
  throw EOdbcError(message);
}

// Runs action; a failure that says the server rolled the transaction back
// sets mark (when there is one) as it passes on, any other failure of the
// driver notes that the server is to be asked. A lost connection is no
// question: its transaction is gone with it, which the mark tells.
template <class Action>
auto MarkingRollBack(const TOdbcRollBackMarkPtr& mark, Action&& action) -> decltype(action()) {
  try {
    return action();
  } catch (const EOdbcTransactionRolledBack&) {
    if (mark) mark->Set = true;
    throw;
  } catch (const EOdbcConnectionLost&) {
    if (mark) mark->Lost = true;
    throw;
  } catch (const EOdbcError&) {
    if (mark) mark->Failed = true;
    throw;
  }
}

inline void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, StringView what) {
  if (Succeeded(rc) || rc == SQL_NO_DATA) return;
  TDiagnosticMarks marks;
  String message = Diagnostics(type, handle, &marks);
  RaiseDiagnostics(std::move(message), marks, what);
}

// The parts of a name qualified with "." (catalogue, schema, name), each
// without the brackets or double quotes that may enclose it; a "." inside
// them is part of the name.
inline std::vector<String> QualifiedNameParts(const String& name) {
  std::vector<String> parts(1);
  char16_t closing = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (closing != 0) {
      if (c != closing) {
        parts.back() += c;
      } else if (i + 1 < name.size() && name[i + 1] == closing) {
        parts.back() += c;  // a doubled closing character stands for itself
        ++i;
      } else {
        closing = 0;
      }
    } else if (c == u'[' || c == u'"') {
      closing = c == u'[' ? u']' : u'"';
    } else if (c == u'.') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

inline SQLHSTMT AllocStatement(void* dbc) {
  SQLHSTMT statement = SQL_NULL_HSTMT;
  Check(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(dbc), &statement), SQL_HANDLE_DBC, dbc,
        u"Allocating a statement");
  return statement;
}

// The text of an exact decimal, always with "." so no locale can change it.
inline std::string DecimalText(const TBcd& value) {
  const String text = BcdToStr(value, u'.');
  return std::string(text.begin(), text.end());
}

inline SQLSMALLINT ParamType(TOdbcParamDirection direction) {
  switch (direction) {
    case TOdbcParamDirection::Output: return SQL_PARAM_OUTPUT;
    case TOdbcParamDirection::InputOutput: return SQL_PARAM_INPUT_OUTPUT;
    // The "? =" of a call is bound as an output parameter.
    case TOdbcParamDirection::Return: return SQL_PARAM_OUTPUT;
    default: return SQL_PARAM_INPUT;
  }
}

// A decimal read as text, kept exact; a text the driver cannot put as a
// number is kept as text.
inline Variant DecimalValue(const String& text) {
  TBcd bcd;
  if (TryStrToBcd(text, bcd, u'.')) return Variant(bcd);
  return Variant(text);
}

// The most characters of a bounded wide text parameter (nvarchar(4000)).
constexpr Integer LongestBoundedText = 4000;
// The most digits of a decimal servers take (SQL Server's and most others').
constexpr SQLULEN MostDecimalDigits = 38;
// Room for the text of any decimal a server sends (38 digits, sign, point).
constexpr size_t DecimalTextWidth = 80;

// A decimal's text as the driver wrote it, ended by a zero within width.
inline String WrittenDecimalText(const char* text, size_t width) {
  const size_t length = strnlen(text, width - 1);
  return Trim(String(text, text + length));
}

inline Variant DecimalTextValue(const char* text, size_t width) {
  return DecimalValue(WrittenDecimalText(text, width));
}

inline TDateTime StampDateTime(const SQL_TIMESTAMP_STRUCT& stamp) {
  TDateTime date = 0, time = 0;
  if (stamp.year != 0) TryEncodeDate(static_cast<Word>(stamp.year), stamp.month, stamp.day, date);
  TryEncodeTime(stamp.hour, stamp.minute, stamp.second, static_cast<Word>(stamp.fraction / 1000000u), time);
  return date < 0 ? date - time : date + time;
}

// A column's date-time value: a time of day alone has no date, whatever
// date the driver puts beside it when it makes a time stamp of it.
inline TDateTime ColumnDateTime(SQL_TIMESTAMP_STRUCT stamp, SmallInt sqlType) {
  if (IsOdbcTimeOnlyType(sqlType)) stamp.year = stamp.month = stamp.day = 0;
  return StampDateTime(stamp);
}

// Keeps each row handed to it as values, in the form Value gives them.
class TVariantRows final : public TOdbcRowSink {
 public:
  explicit TVariantRows(std::vector<std::vector<Variant>>& rows, size_t columns) : FRows(rows), FColumns(columns) {}
  void BeginRow() override {
    FRow.clear();
    FRow.reserve(FColumns);
  }
  void PutNull(size_t) override { FRow.push_back(Variant::Null()); }
  void PutInteger(size_t, Int64 value) override { FRow.emplace_back(value); }
  void PutReal(size_t, double value) override { FRow.emplace_back(value); }
  void PutDateTime(size_t, TDateTime value) override { FRow.push_back(Variant::FromDateTime(value)); }
  void PutDecimal(size_t, const TBcd& value) override { FRow.emplace_back(value); }
  void PutText(size_t, StringView value) override { FRow.emplace_back(String(value)); }
  void PutBytes(size_t, const Byte* data, size_t count) override {
    FRow.emplace_back(std::vector<Byte>(data, data + count));
  }
  void EndRow() override { FRows.push_back(std::move(FRow)); }

 private:
  std::vector<std::vector<Variant>>& FRows;
  size_t FColumns;
  std::vector<Variant> FRow;
};

// Frees a statement handle unless it was handed on.
struct TStatementGuard {
  SQLHSTMT Handle;
  ~TStatementGuard() {
    if (Handle != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, Handle);
  }
  SQLHSTMT Release() { return std::exchange(Handle, static_cast<SQLHSTMT>(SQL_NULL_HSTMT)); }
};

inline void CheckStatement(SQLRETURN rc, SQLHSTMT statement, StringView what) {
  Check(rc, SQL_HANDLE_STMT, statement, what);
}

// A text column of a catalogue result, read with SQLGetData.
inline String TextData(SQLHSTMT statement, SQLUSMALLINT column) {
  String text;
  SQLWCHAR chunk[512];
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(statement, column, SQL_C_WCHAR, chunk, sizeof chunk, &indicator);
    if (rc == SQL_NO_DATA || indicator == SQL_NULL_DATA) break;
    CheckStatement(rc, statement, u"Reading a value");
    const size_t room = sizeof chunk / sizeof(SQLWCHAR) - 1;
    const size_t got = indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) / sizeof(SQLWCHAR) > room
                           ? room
                           : static_cast<size_t>(indicator) / sizeof(SQLWCHAR);
    text += FromWide(chunk, got);
    if (rc == SQL_SUCCESS) break;
  }
  return text;
}

inline Int64 IntegerData(SQLHSTMT statement, SQLUSMALLINT column, bool& isNull) {
  SQLBIGINT value = 0;
  SQLLEN indicator = 0;
  CheckStatement(SQLGetData(statement, column, SQL_C_SBIGINT, &value, 0, &indicator), statement, u"Reading a value");
  isNull = indicator == SQL_NULL_DATA;
  return value;
}

inline std::vector<TOdbcSource> ListSources(bool drivers) {
  std::vector<TOdbcSource> list;
  // The list is read from the same files a connect reads its driver from.
  const std::lock_guard reading(DriverManagerLock());
  const SQLHENV env = SharedEnvironment();
  SQLWCHAR name[512];
  SQLWCHAR description[2048];
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLSMALLINT nameLength = 0, descriptionLength = 0;
    const SQLRETURN rc =
        drivers ? SQLDriversW(env, direction, name, 512, &nameLength, description, 2048, &descriptionLength)
                : SQLDataSourcesW(env, direction, name, 512, &nameLength, description, 2048, &descriptionLength);
    if (!Succeeded(rc)) break;
    direction = SQL_FETCH_NEXT;
    TOdbcSource source;
    source.Name = FromWide(name, std::min<size_t>(static_cast<size_t>(nameLength), 511));
    // A driver's attributes come as "key=value" texts, each ended by a zero.
    const size_t length = std::min<size_t>(static_cast<size_t>(descriptionLength), 2047);
    String text = FromWide(description, length);
    if (drivers) {
      String joined;
      for (size_t start = 0; start < text.size();) {
        size_t end = text.find(u'\0', start);
        if (end == String::npos) end = text.size();
        if (end > start) joined += (joined.empty() ? u"" : u"; ") + text.substr(start, end - start);
        start = end + 1;
      }
      text = joined;
    }
    source.Description = text;
    list.push_back(std::move(source));
  }
  return list;
}

// A parameter's value bound in a C type other than wide text, as text:
// numbers with "." whatever the locale, dates and times in ISO 8601, which
// no server's language setting reads another way.
inline String Digits(int value, int width) {
  String text = IntToStr(value);
  return String(static_cast<size_t>(std::max(width - static_cast<int>(text.size()), 0)), u'0') + text;
}

// A time stamp in ISO 8601, to the millisecond.
inline String IsoStamp(const SQL_TIMESTAMP_STRUCT& stamp) {
  return Digits(stamp.year, 4) + u"-" + Digits(stamp.month, 2) + u"-" + Digits(stamp.day, 2) + u"T" +
         Digits(stamp.hour, 2) + u":" + Digits(stamp.minute, 2) + u":" + Digits(stamp.second, 2) + u"." +
         Digits(static_cast<int>(stamp.fraction / 1000000u), 3);
}

inline String InputText(SQLSMALLINT cType, const char* data, size_t size) {
  const auto digits = Digits;
  switch (cType) {
    case SQL_C_SBIGINT: {
      SQLBIGINT value;
      std::memcpy(&value, data, sizeof value);
      return IntToStr(static_cast<Int64>(value));
    }
    case SQL_C_DOUBLE: {
      double value;
      std::memcpy(&value, data, sizeof value);
      char text[40];
      const auto end = std::to_chars(text, text + sizeof text, value).ptr;
      return String(text, end);
    }
    case SQL_C_TYPE_DATE: {
      SQL_DATE_STRUCT date;
      std::memcpy(&date, data, sizeof date);
      return digits(date.year, 4) + u"-" + digits(date.month, 2) + u"-" + digits(date.day, 2);
    }
    case SQL_C_TYPE_TIME: {
      SQL_TIME_STRUCT time;
      std::memcpy(&time, data, sizeof time);
      return digits(time.hour, 2) + u":" + digits(time.minute, 2) + u":" + digits(time.second, 2);
    }
    case SQL_C_TYPE_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT stamp;
      std::memcpy(&stamp, data, sizeof stamp);
      return IsoStamp(stamp);
    }
    default: return Utf8ToString(std::string_view(data, size));  // decimals' and narrow texts' bytes
  }
}

inline SQL_TIMESTAMP_STRUCT TimeStampOf(TDateTime value) {
  Word year, month, day, hour, minute, second, msec;
  DecodeDateTime(value, year, month, day, hour, minute, second, msec);
  SQL_TIMESTAMP_STRUCT stamp{};
  stamp.year = static_cast<SQLSMALLINT>(year);
  stamp.month = month;
  stamp.day = day;
  stamp.hour = hour;
  stamp.minute = minute;
  stamp.second = second;
  stamp.fraction = static_cast<SQLUINTEGER>(msec) * 1000000u;
  return stamp;
}

// Whether the driver library (as the driver manager names it) has the
// wide-character entry points; a driver the process cannot find is taken
// to have them, as the driver manager then passes wide texts on.
inline bool DriverHasWideEntryPoints(const String& driver) {
  // Found among the loaded libraries by its file name: the name it was
  // loaded by may be a path, and its own name (soname) another one.
  struct TSearch {
    std::string Name;
    std::string Path;
  } search{StringToUtf8(driver), std::string()};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* wanted = static_cast<TSearch*>(data);
        const std::string path = info->dlpi_name != nullptr ? info->dlpi_name : "";
        // SQLite's driver calls itself "sqlite3odbc.so", its file being
        // "libsqlite3odbc.so": the file's name ends with the driver's.
        const size_t slash = path.rfind('/');
        const std::string file = path.substr(slash == std::string::npos ? 0 : slash + 1);
        if (wanted->Name.empty() || !file.ends_with(wanted->Name)) return 0;
        wanted->Path = path;
        return 1;
      },
      &search);
  if (search.Name.empty() || search.Path.empty()) return true;
  void* library = dlopen(search.Path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (library == nullptr) return true;
  const bool wide = dlsym(library, "SQLExecDirectW") != nullptr && dlsym(library, "SQLPrepareW") != nullptr;
  dlclose(library);
  return wide;
}


}  // namespace odbc_internal
