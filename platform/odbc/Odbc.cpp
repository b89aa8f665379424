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

#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide characters are UTF-16 code units");

namespace {

SQLWCHAR* Wide(String& text) { return reinterpret_cast<SQLWCHAR*>(text.data()); }

String FromWide(const SQLWCHAR* text, size_t length) {
  return String(reinterpret_cast<const char16_t*>(text), length);
}

bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Whether an SQLSTATE says the connection is gone: class 08 (connection
// exception), and the codes PostgreSQL passes on for a session it ended
// (57P01 shutdown, 57P02 crash, 57P03 cannot connect now).
bool ConnectionLostState(const SQLWCHAR* state) {
  const String code(reinterpret_cast<const char16_t*>(state), 5);
  return code.starts_with(u"08") || code == u"57P01" || code == u"57P02" || code == u"57P03";
}

// The driver's messages for a handle, one a line; lost tells whether one
// of them says the connection is gone.
String Diagnostics(SQLSMALLINT type, SQLHANDLE handle, bool* lost = nullptr) {
  String text;
  if (handle == SQL_NULL_HANDLE) return text;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[6] = {};
    SQLWCHAR message[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!Succeeded(SQLGetDiagRecW(type, handle, record, state, &native, message, 1024, &length))) break;
    if (lost != nullptr && ConnectionLostState(state)) *lost = true;
    if (!text.empty()) text += u"\n";
    text += FromWide(message, std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)), 1023));
  }
  return text;
}

[[noreturn]] void RaiseDiagnostics(String message, bool lost, StringView what) {
  if (message.empty()) message = String(what) + u" failed.";
  if (lost) throw EOdbcConnectionLost(message);
  throw EOdbcError(message);
}

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, StringView what) {
  if (Succeeded(rc) || rc == SQL_NO_DATA) return;
  bool lost = false;
  String message = Diagnostics(type, handle, &lost);
  RaiseDiagnostics(std::move(message), lost, what);
}

// The parts of a name qualified with "." (catalogue, schema, name), each
// without the brackets or double quotes that may enclose it; a "." inside
// them is part of the name.
std::vector<String> QualifiedNameParts(const String& name) {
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

SQLHSTMT AllocStatement(void* dbc) {
  SQLHSTMT statement = SQL_NULL_HSTMT;
  Check(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(dbc), &statement), SQL_HANDLE_DBC, dbc,
        u"Allocating a statement");
  return statement;
}

// The text of an exact decimal, always with "." so no locale can change it.
std::string DecimalText(const TBcd& value) {
  const String text = BcdToStr(value, u'.');
  return std::string(text.begin(), text.end());
}

SQLSMALLINT ParamType(TOdbcParamDirection direction) {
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
Variant DecimalValue(const String& text) {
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
String WrittenDecimalText(const char* text, size_t width) {
  const size_t length = strnlen(text, width - 1);
  return Trim(String(text, text + length));
}

Variant DecimalTextValue(const char* text, size_t width) { return DecimalValue(WrittenDecimalText(text, width)); }

TDateTime StampDateTime(const SQL_TIMESTAMP_STRUCT& stamp) {
  TDateTime date = 0, time = 0;
  if (stamp.year != 0) TryEncodeDate(static_cast<Word>(stamp.year), stamp.month, stamp.day, date);
  TryEncodeTime(stamp.hour, stamp.minute, stamp.second, static_cast<Word>(stamp.fraction / 1000000u), time);
  return date < 0 ? date - time : date + time;
}

// A column's date-time value: a time of day alone has no date, whatever
// date the driver puts beside it when it makes a time stamp of it.
TDateTime ColumnDateTime(SQL_TIMESTAMP_STRUCT stamp, SmallInt sqlType) {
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

void CheckStatement(SQLRETURN rc, SQLHSTMT statement, StringView what) {
  Check(rc, SQL_HANDLE_STMT, statement, what);
}

// A text column of a catalogue result, read with SQLGetData.
String TextData(SQLHSTMT statement, SQLUSMALLINT column) {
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

Int64 IntegerData(SQLHSTMT statement, SQLUSMALLINT column, bool& isNull) {
  SQLBIGINT value = 0;
  SQLLEN indicator = 0;
  CheckStatement(SQLGetData(statement, column, SQL_C_SBIGINT, &value, 0, &indicator), statement, u"Reading a value");
  isNull = indicator == SQL_NULL_DATA;
  return value;
}

std::vector<TOdbcSource> ListSources(bool drivers) {
  std::vector<TOdbcSource> list;
  SQLHENV env = SQL_NULL_HENV;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return list;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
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
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return list;
}

// A parameter's value bound in a C type other than wide text, as text:
// numbers with "." whatever the locale, dates and times in ISO 8601, which
// no server's language setting reads another way.
String Digits(int value, int width) {
  String text = IntToStr(value);
  return String(static_cast<size_t>(std::max(width - static_cast<int>(text.size()), 0)), u'0') + text;
}

// A time stamp in ISO 8601, to the millisecond.
String IsoStamp(const SQL_TIMESTAMP_STRUCT& stamp) {
  return Digits(stamp.year, 4) + u"-" + Digits(stamp.month, 2) + u"-" + Digits(stamp.day, 2) + u"T" +
         Digits(stamp.hour, 2) + u":" + Digits(stamp.minute, 2) + u":" + Digits(stamp.second, 2) + u"." +
         Digits(static_cast<int>(stamp.fraction / 1000000u), 3);
}

String InputText(SQLSMALLINT cType, const char* data, size_t size) {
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

SQL_TIMESTAMP_STRUCT TimeStampOf(TDateTime value) {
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
bool DriverHasWideEntryPoints(const String& driver) {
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

}  // namespace

bool IsOdbcTextType(SmallInt t) {
  return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_LONGVARCHAR || t == SQL_WCHAR || t == SQL_WVARCHAR ||
         t == SQL_WLONGVARCHAR;
}
bool IsOdbcBinaryType(SmallInt t) { return t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY; }
bool IsOdbcIntegerType(SmallInt t) {
  return t == SQL_INTEGER || t == SQL_SMALLINT || t == SQL_TINYINT || t == SQL_BIGINT || t == SQL_BIT;
}
bool IsOdbcRealType(SmallInt t) {
  return t == SQL_FLOAT || t == SQL_REAL || t == SQL_DOUBLE || t == SQL_NUMERIC || t == SQL_DECIMAL;
}
bool IsOdbcDateType(SmallInt t) {
  return t == SQL_TYPE_DATE || t == SQL_TYPE_TIMESTAMP || t == SQL_DATE || t == SQL_TIMESTAMP || IsOdbcTimeOnlyType(t);
}

bool IsOdbcDateOnlyType(SmallInt t) { return t == SQL_TYPE_DATE || t == SQL_DATE; }
bool IsOdbcTimeOnlyType(SmallInt t) { return t == SQL_TYPE_TIME || t == SQL_TIME || t == SQL_SS_TIME2; }

bool IsOdbcSizedBinary(const TOdbcColumn& column) {
  if (column.SqlType != SQL_BINARY && column.SqlType != SQL_VARBINARY) return false;
  if (column.Size <= 0 || column.Size > 8000) return false;
  // A driver that names the type says whether it has a width.
  const String name = LowerCase(column.TypeName);
  return name.empty() || name.starts_with(u"binary") || name.starts_with(u"varbinary");
}

std::vector<TOdbcSource> OdbcDrivers() { return ListSources(true); }
std::vector<TOdbcSource> OdbcDataSources() { return ListSources(false); }

// ---------------------------------------------------------------------------
// Statements

static_assert(sizeof(SQLLEN) == sizeof(Int64) && sizeof(SQLULEN) == sizeof(UInt64), "a 64-bit driver manager");

void TOdbcStatement::Set(TParam& param, SmallInt cType, SmallInt sqlType, const void* data, size_t size,
                         UInt64 columnSize, SmallInt decimals) {
  param.CType = cType;
  param.SqlType = sqlType;
  param.ColumnSize = std::max<UInt64>(columnSize, 1);
  param.Decimals = decimals;
  // One pass over the value: assign copies without first zeroing the room,
  // and keeps the buffer (and so its binding) where it has the room.
  const char* bytes = static_cast<const char*>(data);
  if (size > 0)
    param.Buffer.assign(bytes, bytes + size);
  else
    param.Buffer.assign(1, '\0');
  param.Indicator = static_cast<Int64>(size);
}

TOdbcStatement::TOdbcStatement(void* handle, Integer paramCount, TOdbcReading reading)
    : FHandle(handle), FParams(static_cast<size_t>(std::max<Integer>(paramCount, 0))), FReading(reading) {}

TOdbcStatement::~TOdbcStatement() { SQLFreeHandle(SQL_HANDLE_STMT, static_cast<SQLHSTMT>(FHandle)); }

TOdbcStatement::TParam& TOdbcStatement::Param(Integer index) {
  if (index < 0 || index >= ParamCount())
    throw EOdbcError(u"Parameter " + IntToStr(index) + u" is out of range (" + IntToStr(ParamCount()) +
                     u" parameters).");
  return FParams[static_cast<size_t>(index)];
}

void TOdbcStatement::SetNull(Integer index) {
  TParam& param = Param(index);
  Set(param, SQL_C_CHAR, SQL_VARCHAR, nullptr, 0, 1);
  param.Indicator = SQL_NULL_DATA;
}

void TOdbcStatement::SetInteger(Integer index, Int64 value) {
  const SQLBIGINT v = value;
  Set(Param(index), SQL_C_SBIGINT, SQL_BIGINT, &v, sizeof v, 19);
}

void TOdbcStatement::SetFloat(Integer index, double value) {
  Set(Param(index), SQL_C_DOUBLE, SQL_DOUBLE, &value, sizeof value, 15);
}

void TOdbcStatement::SetText(Integer index, StringView value) {
  if (FReading.NarrowText) {
    // Bound wide, the driver manager would narrow it unit by unit.
    const std::string text = StringToUtf8(value);
    Set(Param(index), SQL_C_CHAR, text.size() > 8000 ? SQL_LONGVARCHAR : SQL_VARCHAR, text.data(), text.size(),
        text.size());
    return;
  }
  Set(Param(index), SQL_C_WCHAR, value.size() > LongestBoundedText ? SQL_WLONGVARCHAR : SQL_WVARCHAR, value.data(),
                   value.size() * sizeof(char16_t), value.size());
}

void TOdbcStatement::SetBytes(Integer index, const void* data, size_t size) {
  Set(Param(index), SQL_C_BINARY, SQL_LONGVARBINARY, data, size, size);
}

void TOdbcStatement::SetDate(Integer index, TDateTime value) {
  const SQL_TIMESTAMP_STRUCT stamp = TimeStampOf(value);
  // With its time of day, the text is ISO 8601 for every date type.
  if (FReading.TextDates) return SetText(index, IsoStamp(stamp));
  const SQL_DATE_STRUCT date{stamp.year, stamp.month, stamp.day};
  Set(Param(index), SQL_C_TYPE_DATE, SQL_TYPE_DATE, &date, sizeof date, 10);
}

void TOdbcStatement::SetTime(Integer index, TDateTime value) {
  const SQL_TIMESTAMP_STRUCT stamp = TimeStampOf(value);
  const SQL_TIME_STRUCT time{stamp.hour, stamp.minute, stamp.second};
  Set(Param(index), SQL_C_TYPE_TIME, SQL_TYPE_TIME, &time, sizeof time, 8);
}

void TOdbcStatement::SetDateTime(Integer index, TDateTime value) { SetStamp(index, TimeStampOf(value)); }

void TOdbcStatement::SetStamp(Integer index, const SQL_TIMESTAMP_STRUCT& stamp) {
  if (FReading.TextDates) return SetText(index, IsoStamp(stamp));
  // Milliseconds: 23 characters, 3 decimals of the seconds.
  Set(Param(index), SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, &stamp, sizeof stamp, 23, 3);
}

void TOdbcStatement::SetStampOffset(Integer index, const TSQLTimeStampOffset& value) {
  // ISO 8601 with its offset: the one form every server reads as this
  // moment in this zone, and FreeTDS passes on as it is.
  SQL_TIMESTAMP_STRUCT stamp{};
  stamp.year = value.Year;
  stamp.month = value.Month;
  stamp.day = value.Day;
  stamp.hour = value.Hour;
  stamp.minute = value.Minute;
  stamp.second = value.Second;
  stamp.fraction = static_cast<SQLUINTEGER>(value.Fractions) * 1000000u;
  const bool west = value.TimeZoneHour < 0 || (value.TimeZoneHour == 0 && value.TimeZoneMinute < 0);
  SetText(index, IsoStamp(stamp) + (west ? u"-" : u"+") + Digits(std::abs(value.TimeZoneHour), 2) + u":" +
                     Digits(std::abs(value.TimeZoneMinute), 2));
}

void TOdbcStatement::SetBcd(Integer index, const TBcd& value) {
  const std::string text = DecimalText(value);
  const Word precision = std::max<Word>(BcdPrecision(value) + BcdScale(value), 1);
  Set(Param(index), SQL_C_CHAR, SQL_DECIMAL, text.data(), text.size(), precision,
      static_cast<SmallInt>(BcdScale(value)));
}

void TOdbcStatement::SetCurrency(Integer index, Currency value) {
  TBcd bcd;
  CurrToBCD(value, bcd, 19, 4);
  const std::string text = DecimalText(bcd);
  Set(Param(index), SQL_C_CHAR, SQL_DECIMAL, text.data(), text.size(), 19, 4);
}

void TOdbcStatement::SetDirection(Integer index, TOdbcParamDirection direction, SmallInt sqlType, Integer maxChars,
                                  SmallInt decimals) {
  TParam& param = Param(index);
  param.Direction = direction;
  param.OutputType = sqlType;
  if (direction == TOdbcParamDirection::Input) return;
  // The value comes back as text into a buffer of its own, which must hold
  // the input value too for an input-output parameter.
  const size_t room = (static_cast<size_t>(std::max(maxChars, 1)) + 1) * sizeof(SQLWCHAR);
  if (direction == TOdbcParamDirection::InputOutput && param.Indicator != SQL_NULL_DATA &&
      param.CType != SQL_C_WCHAR && param.CType != SQL_C_BINARY) {
    // The driver writes the output value over the input in the input's C
    // type: an input given as a number or a date goes as its text, so what
    // comes back is text too.
    const String text = InputText(param.CType, param.Buffer.data(), static_cast<size_t>(param.Indicator));
    Set(param, SQL_C_WCHAR, sqlType != 0 ? sqlType : param.SqlType, text.data(), text.size() * sizeof(char16_t),
        std::max<UInt64>(static_cast<UInt64>(maxChars), text.size()), decimals);
  }
  if (direction != TOdbcParamDirection::InputOutput || param.Indicator == SQL_NULL_DATA) {
    Set(param, SQL_C_WCHAR, sqlType != 0 ? sqlType : SQL_WVARCHAR, nullptr, 0, static_cast<UInt64>(maxChars),
        decimals);
    param.Indicator = SQL_NULL_DATA;
  }
  // A text of more characters than a bounded one holds is declared
  // unbounded: the server returns an output value in the type it was
  // declared with, and would cut it to that length.
  if (param.SqlType == SQL_WVARCHAR && maxChars > LongestBoundedText) param.SqlType = SQL_WLONGVARCHAR;
  if (param.Buffer.size() < room) param.Buffer.resize(room);
}

namespace {

// An output date, time or time stamp as drivers write it as text: ISO 8601
// ("yyyy-mm-dd", "hh:nn:ss[.f]", or both with " " or "T" between; digits
// of the seconds past the millisecond and a zone after it are not kept).
bool IsoDateTime(StringView text, TDateTime& value) {
  size_t at = 0;
  auto number = [&](size_t width, Word& out) {
    if (at + width > text.size()) return false;
    Word n = 0;
    for (size_t i = 0; i < width; ++i) {
      const char16_t c = text[at + i];
      if (c < u'0' || c > u'9') return false;
      n = static_cast<Word>(n * 10 + (c - u'0'));
    }
    at += width;
    out = n;
    return true;
  };
  auto mark = [&](char16_t c) { return at < text.size() && text[at] == c ? (++at, true) : false; };
  Word year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  TDateTime date = 0, time = 0;
  const bool hasDate = text.size() >= 10 && text[4] == u'-';
  if (hasDate) {
    if (!number(4, year) || !mark(u'-') || !number(2, month) || !mark(u'-') || !number(2, day) ||
        !TryEncodeDate(year, month, day, date))
      return false;
    if (at < text.size() && !mark(u' ') && !mark(u'T')) return false;
  }
  if (at < text.size()) {
    if (!number(2, hour) || !mark(u':') || !number(2, minute)) return false;
    if (mark(u':') && !number(2, second)) return false;
    if (mark(u'.')) {
      Word scale = 100;
      while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
        msec = static_cast<Word>(msec + (text[at++] - u'0') * scale);
        scale /= 10;
      }
    }
    if (!TryEncodeTime(hour, minute, second, msec, time)) return false;
  }
  value = date < 0 ? date - time : date + time;
  return true;
}

}  // namespace

Variant TOdbcStatement::OutputValue(Integer index) const {
  if (index < 0 || index >= ParamCount())
    throw EOdbcError(u"Parameter " + IntToStr(index) + u" is out of range (" + IntToStr(ParamCount()) +
                     u" parameters).");
  const TParam& param = FParams[static_cast<size_t>(index)];
  if (param.Indicator == SQL_NULL_DATA) return Variant::Null();
  const size_t room = (param.Buffer.size() - sizeof(SQLWCHAR)) / sizeof(SQLWCHAR);
  const Int64 length = OutputLength(index);
  if (length == -2 || length > static_cast<Int64>(room))
    throw EOdbcError(u"The value of output parameter " + IntToStr(index + 1) + u" is longer than the " +
                     IntToStr(static_cast<Int64>(room)) + u" characters it can be read with.");
  const size_t chars = static_cast<size_t>(std::max<Int64>(length, 0));
  String text(chars, u'\0');
  std::memcpy(text.data(), param.Buffer.data(), chars * sizeof(SQLWCHAR));
  if (IsOdbcIntegerType(param.OutputType)) {
    Int64 number = 0;
    if (TryStrToInt64(Trim(text), number)) return Variant(number);
  }
  if (param.OutputType == SQL_DECIMAL || param.OutputType == SQL_NUMERIC) return DecimalValue(Trim(text));
  if (param.OutputType == SQL_FLOAT || param.OutputType == SQL_DOUBLE || param.OutputType == SQL_REAL) {
    TBcd bcd;
    if (TryStrToBcd(Trim(text), bcd, u'.')) return Variant(BcdToDouble(bcd));
  }
  if (IsOdbcDateType(param.OutputType)) {
    TDateTime moment = 0;
    if (!IsoDateTime(Trim(text), moment))
      throw EOdbcError(u"The value of output parameter " + IntToStr(index + 1) + u" is not a date: " + text);
    return VarFromDateTime(moment);
  }
  return Variant(text);
}

Int64 TOdbcStatement::OutputLength(Integer index) const {
  if (index < 0 || index >= ParamCount())
    throw EOdbcError(u"Parameter " + IntToStr(index) + u" is out of range (" + IntToStr(ParamCount()) +
                     u" parameters).");
  const Int64 indicator = FParams[static_cast<size_t>(index)].Indicator;
  if (indicator == SQL_NULL_DATA) return -1;
  if (indicator == SQL_NO_TOTAL) return -2;
  return std::max<Int64>(indicator, 0) / static_cast<Int64>(sizeof(SQLWCHAR));
}

void TOdbcStatement::SetTimeout(Integer seconds) {
  auto* statement = static_cast<SQLHSTMT>(FHandle);
  CheckStatement(SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT,
                                reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(std::max(seconds, 0))), 0),
                 statement, u"Setting the timeout");
}

void TOdbcStatement::Cancel() { SQLCancel(static_cast<SQLHSTMT>(FHandle)); }

void TOdbcStatement::SetValue(Integer index, const Variant& value) {
  switch (value.VarType()) {
    case varEmpty: case varNull: return SetNull(index);
    case varBoolean: return SetInteger(index, value.AsBoolean() ? 1 : 0);
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
    case varInt64:
      return SetInteger(index, value.AsInt64());
    case varSingle: case varDouble: return SetFloat(index, value.AsDouble());
    case varCurrency: return SetCurrency(index, value.AsCurrency());
    case varFMTBcd: return SetBcd(index, value.AsBcd());
    case varDate: return SetDateTime(index, value.AsDateTime());
    case varSQLTimeStamp: {
      const TSQLTimeStamp stamp = value.AsSQLTimeStamp();
      return SetStamp(index, SQL_TIMESTAMP_STRUCT{stamp.Year, stamp.Month, stamp.Day, stamp.Hour, stamp.Minute,
                                                  stamp.Second, static_cast<SQLUINTEGER>(stamp.Fractions) * 1000000u});
    }
    case varSQLTimeStampOffset: return SetStampOffset(index, value.AsSQLTimeStampOffset());
    default: break;
  }
  // A byte array's bytes go straight into the parameter's buffer: a blob
  // of many megabytes is copied once, not first into a vector of its own.
  if (const std::vector<Byte>* bytes = value.ByteArray()) return SetBytes(index, bytes->data(), bytes->size());
  if ((value.VarType() & varArray) != 0) {
    const std::vector<Byte> bytes = value.AsBytes();
    return SetBytes(index, bytes.data(), bytes.size());
  }
  SetText(index, value.AsString());
}

void TOdbcStatement::BindAndRun() {
  auto* statement = static_cast<SQLHSTMT>(FHandle);
  for (size_t i = 0; i < FParams.size(); ++i) {
    TParam& p = FParams[i];
    // A binding stays while its form, buffer and size stay. Some drivers
    // take a binary value's length from the bound sizes rather than from its
    // indicator: a shorter value after a longer one would carry the longer
    // one's stale bytes, so a value of another size is bound anew. An output
    // parameter offers the driver its whole buffer.
    const bool output = p.Direction != TOdbcParamDirection::Input;
    const size_t length = output ? p.Buffer.capacity() : p.Buffer.size();
    const TBinding binding{p.CType, p.SqlType, p.Decimals, p.Buffer.data(), length, p.ColumnSize};
    if (p.Bound == binding) continue;
    SQLULEN columnSize = output ? std::max<SQLULEN>(p.ColumnSize, length) : static_cast<SQLULEN>(p.ColumnSize);
    // An output decimal's size is its precision, not its buffer's: the
    // widest servers take, so a value of any precision at its scale fits.
    if (output && (p.SqlType == SQL_DECIMAL || p.SqlType == SQL_NUMERIC)) columnSize = MostDecimalDigits;
    // Other typed outputs are declared at their type's own size: a double's
    // digits, a date's or time's characters with their second's decimals.
    if (output && p.SqlType == SQL_DOUBLE) columnSize = 15;
    if (output && IsOdbcDateType(p.SqlType))
      columnSize = (IsOdbcDateOnlyType(p.SqlType) ? 10 : IsOdbcTimeOnlyType(p.SqlType) ? 8 : 19) +
                   (IsOdbcDateOnlyType(p.SqlType) || p.Decimals <= 0 ? 0 : 1 + static_cast<SQLULEN>(p.Decimals));
    CheckStatement(SQLBindParameter(statement, static_cast<SQLUSMALLINT>(i + 1), ParamType(p.Direction), p.CType,
                                    p.SqlType, columnSize, p.Decimals, p.Buffer.data(), static_cast<SQLLEN>(length),
                                    reinterpret_cast<SQLLEN*>(&p.Indicator)),
                   statement, u"Binding a parameter");
    p.Bound = binding;
  }
  CheckStatement(SQLExecute(statement), statement, u"Executing a statement");
  SQLLEN rows = -1;
  FRowsAffected = Succeeded(SQLRowCount(statement, &rows)) ? rows : -1;
}

void TOdbcStatement::Execute() {
  BindAndRun();
  auto* statement = static_cast<SQLHSTMT>(FHandle);
  // Output parameters are filled once every result has been read; a
  // statement without them is only closed when it returned rows, since
  // closing one that did not would make some drivers prepare it again.
  const bool hasOutput = std::any_of(FParams.begin(), FParams.end(),
                                     [](const TParam& p) { return p.Direction != TOdbcParamDirection::Input; });
  if (hasOutput) {
    for (;;) {
      const SQLRETURN rc = SQLMoreResults(statement);
      if (rc == SQL_NO_DATA) break;
      CheckStatement(rc, statement, u"Reading the results");
    }
    return;
  }
  SQLSMALLINT columns = 0;
  if (Succeeded(SQLNumResultCols(statement, &columns)) && columns > 0) SQLFreeStmt(statement, SQL_CLOSE);
}

std::unique_ptr<TOdbcQuery> TOdbcStatement::ExecuteQuery() {
  BindAndRun();
  return std::unique_ptr<TOdbcQuery>(new TOdbcQuery(FHandle, false, FReading));
}

// ---------------------------------------------------------------------------
// Query results

TOdbcQuery::TOdbcQuery(void* handle, bool ownsHandle, TOdbcReading reading)
    : FHandle(handle), FOwnsHandle(ownsHandle), FReading(reading) {
  try {
    ReadColumns();
  } catch (...) {
    if (!FOwnsHandle) SQLFreeStmt(static_cast<SQLHSTMT>(FHandle), SQL_CLOSE);
    throw;
  }
}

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
    SQLWCHAR name[512];
    SQLSMALLINT nameLength = 0, type = 0, decimals = 0, nullable = 0;
    SQLULEN size = 0;
    CheckStatement(SQLDescribeColW(statement, i, name, 512, &nameLength, &type, &size, &decimals, &nullable),
                   statement, u"Reading the columns");
    TOdbcColumn column;
    column.Name = FromWide(name, std::min<size_t>(static_cast<size_t>(nameLength), 511));
    // A driver that keeps UTF-8 text holds any character in a text column,
    // of a width or long: those texts are wide, whatever type it names.
    if (FReading.Utf8Values) {
      type = type == SQL_CHAR          ? SQL_WCHAR
             : type == SQL_VARCHAR     ? SQL_WVARCHAR
             : type == SQL_LONGVARCHAR ? SQL_WLONGVARCHAR
                                       : type;
    }
    column.SqlType = type;
    column.Size = static_cast<Int64>(size);
    column.Decimals = decimals;
    column.Nullable = nullable != SQL_NO_NULLS;
    for (auto [attribute, target] : {std::pair{SQL_DESC_BASE_TABLE_NAME, &column.BaseTable},
                                     std::pair{SQL_DESC_BASE_COLUMN_NAME, &column.BaseColumn},
                                     std::pair{SQL_DESC_TYPE_NAME, &column.TypeName}}) {
      SQLWCHAR text[512] = {};
      SQLSMALLINT length = 0;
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
    SQLFreeStmt(static_cast<SQLHSTMT>(FHandle), SQL_CLOSE);
  }
}

bool TOdbcQuery::NextResultSet() {
  auto* statement = static_cast<SQLHSTMT>(FHandle);
  const SQLRETURN rc = SQLMoreResults(statement);
  if (rc == SQL_NO_DATA) {
    FFields.clear();
    return false;
  }
  CheckStatement(rc, statement, u"Reading the next result");
  ReadColumns();
  return true;
}

Int64 TOdbcQuery::RowsAffected() const {
  SQLLEN rows = -1;
  return Succeeded(SQLRowCount(static_cast<SQLHSTMT>(FHandle), &rows)) ? rows : -1;
}

void TOdbcQuery::Cancel() { SQLCancel(static_cast<SQLHSTMT>(FHandle)); }

Integer TOdbcQuery::FieldIndex(StringView name) const {
  for (size_t i = 0; i < FFields.size(); ++i)
    if (SameText(FFields[i].Name, name)) return static_cast<Integer>(i);
  return -1;
}

bool TOdbcQuery::Next() {
  auto* statement = static_cast<SQLHSTMT>(FHandle);
  const SQLRETURN rc = SQLFetch(statement);
  if (rc == SQL_NO_DATA) return false;
  CheckStatement(rc, statement, u"Fetching a row");
  return true;
}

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
    return Variant(FromWide(text, std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(text))));
  }
  // Text, and whatever the driver can give as text.
  SQLWCHAR probe[1];
  const SQLRETURN rc = SQLGetData(statement, column, SQL_C_WCHAR, probe, 0, &indicator);
  if (rc == SQL_NO_DATA) return Variant(String());
  CheckStatement(rc, statement, u"Reading a value");
  if (indicator == SQL_NULL_DATA) return Variant::Null();
  return Variant(TextData(statement, column));
}

// ---------------------------------------------------------------------------
// Rows in blocks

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
    case varDouble: return sink.PutReal(column, value.AsDouble());
    case varDate: return sink.PutDateTime(column, value.AsDateTime());
    case varFMTBcd: return sink.PutDecimal(column, value.AsBcd());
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

// ---------------------------------------------------------------------------
// Connections

TOdbcConnection::TOdbcConnection() = default;

TOdbcConnection::~TOdbcConnection() {
  try {
    Close();
  } catch (...) {
  }
}

void TOdbcConnection::Open(const String& connectionString, const String& userName, const String& password) {
  // A lost connection whose new open fails is still one to open again:
  // Close keeps the mark, a successful open clears it.
  Close();
  SQLHENV env = SQL_NULL_HENV;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
    throw EOdbcError(u"The ODBC driver manager cannot be started.");
  FEnv = env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLHDBC dbc = SQL_NULL_HDBC;
  Check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env, u"Allocating a connection");
  FDbc = dbc;
  if (FLoginTimeout > 0)
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(FLoginTimeout)),
                      0);
  String text = connectionString;
  if (!userName.empty()) text += u";UID=" + userName;
  if (!password.empty()) text += u";PWD=" + password;
  SQLWCHAR out[1024];
  SQLSMALLINT outLength = 0;
  // PostgreSQL's driver sets the process's locale and back while it
  // connects; two threads connecting at once free each other's locale
  // names. Connecting is rare next to the work done on a connection, so
  // connects run one at a time, whatever the driver.
  static std::mutex connecting;
  std::unique_lock connectingLock(connecting);
  const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, Wide(text), static_cast<SQLSMALLINT>(text.size()), out, 1024,
                                         &outLength, SQL_DRIVER_NOPROMPT);
  connectingLock.unlock();
  if (!Succeeded(rc)) {
    String message = Diagnostics(SQL_HANDLE_DBC, dbc);
    Close();
    throw EOdbcError(message.empty() ? u"The connection cannot be opened." : message);
  }
  FConnected = true;
  FLost = false;
}

bool TOdbcConnection::Dead() const {
  if (!FConnected || FDbc == nullptr) return false;
  // Room for a value of either width: some drivers write every integer
  // attribute as a 64-bit one.
  SQLULEN dead = SQL_CD_FALSE;
  return Succeeded(SQLGetConnectAttr(static_cast<SQLHDBC>(FDbc), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
         static_cast<SQLUINTEGER>(dead) == SQL_CD_TRUE;
}

void TOdbcConnection::Close() {
  // A result held open ends with its connection.
  FReadRest = nullptr;
  FResultHolder = nullptr;
  FOneActiveResult = -1;
  if (FDbc != nullptr) {
    if (FConnected) {
      if (FInTransaction && !FLost) SQLEndTran(SQL_HANDLE_DBC, FDbc, SQL_ROLLBACK);
      SQLDisconnect(FDbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, FDbc);
  }
  if (FEnv != nullptr) SQLFreeHandle(SQL_HANDLE_ENV, FEnv);
  FDbc = FEnv = nullptr;
  // A lost connection stays lost until it is open again (Open sets the
  // mark back when it fails): closing it is no reconnect.
  FConnected = FInTransaction = false;
  FQuote.clear();
  FReadingKnown = false;
}

bool TOdbcConnection::OneActiveResult() {
  if (FOneActiveResult < 0) {
    SQLUSMALLINT most = 0;
    FOneActiveResult =
        FConnected && Succeeded(SQLGetInfoW(FDbc, SQL_MAX_CONCURRENT_ACTIVITIES, &most, sizeof most, nullptr)) &&
                most == 1
            ? 1
            : 0;
  }
  return FOneActiveResult == 1;
}

void TOdbcConnection::HoldResult(const void* holder, std::function<void()> readRest) {
  FResultHolder = holder;
  FReadRest = std::move(readRest);
}

void TOdbcConnection::ReleaseResult(const void* holder) {
  if (FResultHolder != holder) return;
  FResultHolder = nullptr;
  FReadRest = nullptr;
}

void TOdbcConnection::ReadHeldResult() {
  if (!FReadRest) return;
  // Taken first: the reading makes no statement, and a failure of it
  // belongs to its reader, which keeps it for its next fetch.
  const std::function<void()> readRest = std::move(FReadRest);
  FReadRest = nullptr;
  FResultHolder = nullptr;
  readRest();
}

void* TOdbcConnection::NewStatement() {
  if (!FConnected) throw EOdbcError(u"The connection is not open.");
  if (FLost) throw EOdbcConnectionLost(u"The connection to the server was lost.");
  ReadHeldResult();
  TStatementGuard statement{AllocStatement(FDbc)};
  if (FQueryTimeout > 0)
    CheckStatement(SQLSetStmtAttr(statement.Handle, SQL_ATTR_QUERY_TIMEOUT,
                                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(FQueryTimeout)), 0),
                   statement.Handle, u"Setting the timeout");
  return statement.Release();
}

void TOdbcConnection::SetIsolation(TOdbcIsolation level) {
  if (!FConnected) throw EOdbcError(u"The connection is not open.");
  SQLULEN value = SQL_TXN_READ_COMMITTED;
  switch (level) {
    case TOdbcIsolation::ReadUncommitted: value = SQL_TXN_READ_UNCOMMITTED; break;
    case TOdbcIsolation::ReadCommitted: value = SQL_TXN_READ_COMMITTED; break;
    case TOdbcIsolation::RepeatableRead: value = SQL_TXN_REPEATABLE_READ; break;
    case TOdbcIsolation::Serializable: value = SQL_TXN_SERIALIZABLE; break;
  }
  Check(SQLSetConnectAttr(FDbc, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(value), 0), SQL_HANDLE_DBC,
        FDbc, u"Setting the isolation level");
}

bool TOdbcConnection::SupportsBatches() {
  if (!FConnected) throw EOdbcError(u"The connection is not open.");
  SQLUINTEGER support = 0;
  if (!Succeeded(SQLGetInfoW(FDbc, SQL_BATCH_SUPPORT, &support, sizeof support, nullptr))) return false;
  return (support & (SQL_BS_ROW_COUNT_EXPLICIT | SQL_BS_SELECT_EXPLICIT)) != 0;
}

String TOdbcConnection::ServerVersion() {
  if (!FConnected) throw EOdbcError(u"The connection is not open.");
  SQLWCHAR text[128] = {};
  SQLSMALLINT length = 0;
  Check(SQLGetInfoW(FDbc, SQL_DBMS_VER, text, sizeof text, &length), SQL_HANDLE_DBC, FDbc,
        u"Reading the server version");
  return FromWide(text, std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)) / sizeof(SQLWCHAR),
                                         127));
}

void TOdbcConnection::StartTransaction() {
  if (!FConnected) throw EOdbcError(u"The connection is not open.");
  if (FLost) throw EOdbcConnectionLost(u"The connection to the server was lost.");
  // The host has gone on to new work: a lost one is no longer pending.
  FTransactionLost = false;
  // A second start would silently fold two units of work into one.
  if (FInTransaction) throw EOdbcError(u"A transaction is already open on this connection.");
  ReadHeldResult();
  Check(SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
        SQL_HANDLE_DBC, FDbc, u"Starting a transaction");
  FInTransaction = true;
}

void TOdbcConnection::EndTransaction(bool commit) {
  if (FTransactionLost || (FInTransaction && FLost)) {
    // The server let the work go with the connection: a rollback is what
    // happened, a commit cannot be, and no driver call is made on a link
    // that is gone (or on a new one that never saw the work).
    FTransactionLost = false;
    FInTransaction = false;
    if (commit)
      throw EOdbcConnectionLost(
          u"The connection to the server was lost during the transaction: its work was not committed.");
    return;
  }
  if (!FInTransaction) return;
  ReadHeldResult();
  const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, FDbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
  String failure;
  bool lost = false;
  if (!Succeeded(rc)) {
    failure = Diagnostics(SQL_HANDLE_DBC, FDbc, &lost);
    if (failure.empty()) failure = commit ? u"Committing failed." : u"Rolling back failed.";
    // Turning autocommit on commits whatever is open, so a refused commit
    // is rolled back first: the work is neither half kept nor left open.
    if (commit) SQLEndTran(SQL_HANDLE_DBC, FDbc, SQL_ROLLBACK);
  }
  FInTransaction = false;
  SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  if (!failure.empty()) RaiseDiagnostics(failure, lost, u"Ending the transaction");
}

TOdbcReading TOdbcConnection::Reading() {
  if (!FReadingKnown) {
    SQLUINTEGER extensions = 0;
    const bool asked =
        Succeeded(SQLGetInfoW(FDbc, SQL_GETDATA_EXTENSIONS, &extensions, sizeof extensions, nullptr));
    FReading.PositionedReads =
        asked && (extensions & (SQL_GD_BLOCK | SQL_GD_BOUND)) == (SQL_GD_BLOCK | SQL_GD_BOUND);
    FReading.BoundReads = asked && (extensions & SQL_GD_BOUND) != 0;
    SQLWCHAR name[256] = {};
    SQLSMALLINT length = 0;
    const bool named = Succeeded(SQLGetInfoW(FDbc, SQL_DRIVER_NAME, name, sizeof name, &length));
    const String driver = named ? String(reinterpret_cast<const char16_t*>(name)) : String();
    FReading.Utf8Values = LowerCase(driver).find(u"sqlite3odbc") != String::npos;
    FReading.NarrowText = named && !DriverHasWideEntryPoints(driver);
    FReading.TextDates = FReading.ColumnCodePages = LowerCase(driver).find(u"tdsodbc") != String::npos;
    FReadingKnown = true;
  }
  return FReading;
}

void TOdbcConnection::Commit() { EndTransaction(true); }
void TOdbcConnection::Rollback() { EndTransaction(false); }

SmallInt TOdbcConnection::SendText(void* handle, const String& sql, bool prepare) {
  auto* statement = static_cast<SQLHSTMT>(handle);
  if (Reading().NarrowText) {
    std::string text = StringToUtf8(sql);
    auto* bytes = reinterpret_cast<SQLCHAR*>(text.data());
    const auto length = static_cast<SQLINTEGER>(text.size());
    return prepare ? SQLPrepare(statement, bytes, length) : SQLExecDirect(statement, bytes, length);
  }
  String text = sql;
  const auto length = static_cast<SQLINTEGER>(text.size());
  return prepare ? SQLPrepareW(statement, Wide(text), length) : SQLExecDirectW(statement, Wide(text), length);
}

Int64 TOdbcConnection::Execute(const String& sql) {
  if (!FConnected) throw EOdbcError(u"The connection is not open.");
  TStatementGuard statement{static_cast<SQLHSTMT>(NewStatement())};
  CheckStatement(SendText(statement.Handle, sql, false), statement.Handle, u"Executing a statement");
  // A batch of statements gives a result for each; their counts add up, and
  // an error in a later statement is raised like one in the first.
  Int64 total = -1;
  for (SQLRETURN rc = SQL_SUCCESS; rc != SQL_NO_DATA; rc = SQLMoreResults(statement.Handle)) {
    CheckStatement(rc, statement.Handle, u"Executing a statement");
    SQLLEN rows = -1;
    if (Succeeded(SQLRowCount(statement.Handle, &rows)) && rows >= 0) total = std::max<Int64>(total, 0) + rows;
  }
  return total;
}

std::unique_ptr<TOdbcStatement> TOdbcConnection::Prepare(const String& sql) {
  if (!FConnected) throw EOdbcError(u"The connection is not open.");
  TStatementGuard statement{static_cast<SQLHSTMT>(NewStatement())};
  CheckStatement(SendText(statement.Handle, sql, true), statement.Handle, u"Preparing a statement");
  SQLSMALLINT count = 0;
  CheckStatement(SQLNumParams(statement.Handle, &count), statement.Handle, u"Counting parameters");
  return std::unique_ptr<TOdbcStatement>(new TOdbcStatement(statement.Release(), count, Reading()));
}

std::unique_ptr<TOdbcQuery> TOdbcConnection::Query(const String& sql) {
  if (!FConnected) throw EOdbcError(u"The connection is not open.");
  TStatementGuard statement{static_cast<SQLHSTMT>(NewStatement())};
  CheckStatement(SendText(statement.Handle, sql, false), statement.Handle, u"Executing a query");
  std::unique_ptr<TOdbcQuery> query(new TOdbcQuery(statement.Handle, true, Reading()));
  statement.Release();
  return query;
}

std::vector<TOdbcProcedureColumn> TOdbcConnection::ProcedureColumns(const String& procedure) {
  TStatementGuard statement{static_cast<SQLHSTMT>(NewStatement())};
  // The catalogue takes a qualified name's parts apart: "dbo.name" as one
  // name would be looked for as a procedure of that whole name.
  std::vector<String> parts = QualifiedNameParts(procedure);
  String name = parts.back();
  String schema = parts.size() > 1 ? parts[parts.size() - 2] : String();
  String catalog = parts.size() > 2 ? parts[parts.size() - 3] : String();
  auto argument = [](String& text) { return text.empty() ? nullptr : Wide(text); };
  CheckStatement(SQLProcedureColumnsW(statement.Handle, argument(catalog), static_cast<SQLSMALLINT>(catalog.size()),
                                      argument(schema), static_cast<SQLSMALLINT>(schema.size()), Wide(name),
                                      static_cast<SQLSMALLINT>(name.size()), nullptr, 0),
                 statement.Handle, u"Reading the procedure's parameters");
  std::vector<TOdbcProcedureColumn> columns;
  for (;;) {
    const SQLRETURN rc = SQLFetch(statement.Handle);
    if (rc == SQL_NO_DATA) break;
    CheckStatement(rc, statement.Handle, u"Reading the procedure's parameters");
    TOdbcProcedureColumn column;
    bool isNull = false;
    column.Name = TextData(statement.Handle, 4);
    switch (IntegerData(statement.Handle, 5, isNull)) {
      case SQL_PARAM_OUTPUT: column.Direction = TOdbcParamDirection::Output; break;
      case SQL_PARAM_INPUT_OUTPUT: column.Direction = TOdbcParamDirection::InputOutput; break;
      case SQL_RETURN_VALUE: column.Direction = TOdbcParamDirection::Return; break;
      case SQL_RESULT_COL: column.IsResultColumn = true; break;
      default: break;
    }
    column.SqlType = static_cast<SmallInt>(IntegerData(statement.Handle, 6, isNull));
    column.Size = IntegerData(statement.Handle, 8, isNull);
    column.Decimals = static_cast<SmallInt>(IntegerData(statement.Handle, 10, isNull));
    columns.push_back(std::move(column));
  }
  return columns;
}

std::vector<TOdbcTable> TOdbcConnection::Tables() {
  if (!FConnected) throw EOdbcError(u"The connection is not open.");
  TStatementGuard statement{static_cast<SQLHSTMT>(NewStatement())};
  CheckStatement(SQLTablesW(statement.Handle, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), statement.Handle,
                 u"Reading the tables");
  std::vector<TOdbcTable> tables;
  for (;;) {
    const SQLRETURN rc = SQLFetch(statement.Handle);
    if (rc == SQL_NO_DATA) break;
    CheckStatement(rc, statement.Handle, u"Reading the tables");
    TOdbcTable table;
    table.Name = TextData(statement.Handle, 3);
    table.Type = TextData(statement.Handle, 4);
    tables.push_back(std::move(table));
  }
  return tables;
}

std::vector<TOdbcColumn> TOdbcConnection::Columns(const String& table) {
  if (!FConnected) throw EOdbcError(u"The connection is not open.");
  TStatementGuard statement{static_cast<SQLHSTMT>(NewStatement())};
  String name = table;
  CheckStatement(SQLColumnsW(statement.Handle, nullptr, 0, nullptr, 0, Wide(name),
                             static_cast<SQLSMALLINT>(name.size()), nullptr, 0),
                 statement.Handle, u"Reading the columns");
  std::vector<TOdbcColumn> columns;
  for (;;) {
    const SQLRETURN rc = SQLFetch(statement.Handle);
    if (rc == SQL_NO_DATA) break;
    CheckStatement(rc, statement.Handle, u"Reading the columns");
    TOdbcColumn column;
    bool isNull = false;
    column.Name = TextData(statement.Handle, 4);
    column.SqlType = static_cast<SmallInt>(IntegerData(statement.Handle, 5, isNull));
    column.Size = IntegerData(statement.Handle, 7, isNull);
    column.Decimals = static_cast<SmallInt>(IntegerData(statement.Handle, 9, isNull));
    column.Nullable = IntegerData(statement.Handle, 11, isNull) != SQL_NO_NULLS;
    column.BaseTable = table;
    column.BaseColumn = column.Name;
    columns.push_back(std::move(column));
  }
  return columns;
}

std::vector<TOdbcTypeInfo> TOdbcConnection::TypeInfo(SmallInt sqlType) {
  if (!FConnected) throw EOdbcError(u"The connection is not open.");
  TStatementGuard statement{static_cast<SQLHSTMT>(NewStatement())};
  CheckStatement(SQLGetTypeInfoW(statement.Handle, sqlType), statement.Handle, u"Reading the database's types");
  std::vector<TOdbcTypeInfo> types;
  for (;;) {
    const SQLRETURN rc = SQLFetch(statement.Handle);
    if (rc == SQL_NO_DATA) break;
    CheckStatement(rc, statement.Handle, u"Reading the database's types");
    TOdbcTypeInfo type;
    bool isNull = false;
    type.Name = TextData(statement.Handle, 1);
    type.CreateParams = TextData(statement.Handle, 6);
    type.AutoUnique = IntegerData(statement.Handle, 12, isNull) == SQL_TRUE && !isNull;
    types.push_back(std::move(type));
  }
  return types;
}

String TOdbcConnection::IdentifierQuote() {
  if (!FConnected) throw EOdbcError(u"The connection is not open.");
  if (FQuote.empty()) {
    SQLWCHAR quote[8] = {};
    SQLSMALLINT length = 0;
    if (Succeeded(SQLGetInfoW(FDbc, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &length)) && length > 0)
      FQuote = FromWide(quote, std::min<size_t>(static_cast<size_t>(length) / sizeof(SQLWCHAR), 7));
    // A blank means the database quotes nothing; the standard's quote then.
    if (Trim(FQuote).empty()) FQuote = u"\"";
    // FreeTDS answers the standard's quote, which SQL Server takes as a
    // quote only while QUOTED_IDENTIFIER is on; its brackets quote always.
    SQLWCHAR driver[256] = {};
    SQLSMALLINT driverLength = 0;
    if (Succeeded(SQLGetInfoW(FDbc, SQL_DRIVER_NAME, driver, sizeof driver, &driverLength)) &&
        LowerCase(String(reinterpret_cast<const char16_t*>(driver))).find(u"tdsodbc") != String::npos)
      FQuote = u"[";
  }
  return FQuote;
}

String TOdbcConnection::QuoteName(StringView name) {
  const String quote = IdentifierQuote();
  // A bracketed name ends at "]", which is doubled inside.
  const String close = quote == u"[" ? String(u"]") : quote;
  String result = quote;
  for (size_t i = 0; i < name.size();) {
    if (name.substr(i, close.size()) == close) {
      result += close + close;
      i += close.size();
    } else {
      result += name[i++];
    }
  }
  return result + close;
}
