// Prepared statements: parameters bound, run, and output values read back.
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

void TOdbcStatement::SetText(Integer index, StringView value, StringView name) {
  if (FReading.CutsTextAtNul)
    if (const size_t nul = value.find(u'\0'); nul != StringView::npos)
      throw EOdbcError(u"Parameter " + (name.empty() ? IntToStr(index + 1) : u"'" + String(name) + u"'") +
                       u" cannot hold a text with a NUL character (character " + IntToStr(Int64(nul + 1)) +
                       u"): the driver would end the text there");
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

void TOdbcStatement::SetValue(Integer index, const Variant& value, StringView name) {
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
  SetText(index, value.AsString(), name);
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
  MarkingRollBack(FRollBack, [this] { Run(); });
}

void TOdbcStatement::Run() {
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
  MarkingRollBack(FRollBack, [this] { BindAndRun(); });
  std::unique_ptr<TOdbcQuery> query(new TOdbcQuery(FHandle, false, FReading));
  query->FRollBack = FRollBack;
  return query;
}
