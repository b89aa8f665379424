// An ODBC driver for tests, loaded by path ("DRIVER=/path/librecording_odbc.so"):
// it records what the program asks of a server, one line each, to the file
// named by LOG= of the connection string:
//   connect <connection string>    attr <number>=<value>    disconnect
//   exec <statement>               prepare <statement>      execute <v1>|<v2>...
//   commit                         rollback
// and answers from the script named by SCRIPT=: a line "<text>\t<value>"
// answers a statement that contains text with one row of one column "value"
// (an integer column when the value is all digits), a line
// "!<text>\t<message>" fails such a statement with the message, a line
// "=<text>\t<name>,<name>|<value>,<value>|..." answers with the named columns
// and a row after each "|" (a name ending in ":varchar" names an 8-bit text
// column of 40 characters, one ending in ":text" an 8-bit long text), and a
// line
// "#<procedure>\t<name>,<kind>,<sql type>,<size>,<decimals>;..." gives the
// procedure's parameters from the catalogue (kinds as SQL_PARAM_*). Any other
// statement has no result set and changed one row; output parameters come
// back null.
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Serialises log writes across all connections, so that lines from sessions on different threads
// never interleave. Each line is appended to the file under this lock.
std::mutex LogLock;

// The base of every handle type, so SQLGetDiagRecW can read the pending message from any handle
// through one cast. The message stays until it is read once.
struct THandle {
  std::string Error;
};
struct TEnv : THandle {};
// One connection. Log and Answers are filled by SQLDriverConnectW. Attribute changes are recorded
// only while Connected is true, so settings made before connecting leave no line.
struct TDbc : THandle {
  std::string Log;
  // Kept in script order, and the first line whose text occurs in a statement decides its answer.
  // Lines starting with "#" are only read by SQLProcedureColumnsW.
  std::vector<std::pair<std::string, std::string>> Answers;  // text, value ("!" text: failure)
  bool Connected = false;
};
// A binding as SQLBindParameter received it. The pointers are the caller's and are only read at
// SQLExecute, so the caller's buffers must still hold the values then.
struct TParam {
  SQLSMALLINT Kind = 0;
  SQLSMALLINT CType = 0;
  SQLPOINTER Value = nullptr;
  SQLLEN Length = 0;
  SQLLEN* Indicator = nullptr;
};
struct TStmt : THandle {
  TDbc* Dbc = nullptr;
  std::string Prepared;
  std::vector<TParam> Params;
  bool HasRow = false;  // a result set
  std::vector<std::vector<std::string>> Rows;
  std::vector<std::string> Names;  // of the columns; "value" when none
  std::vector<SQLSMALLINT> Types;  // of the columns named with a type; 0: by the value
  // Zero before the first SQLFetch, which makes it 1 for the first row. Cell reads Rows[Row - 1].
  size_t Row = 0;  // the fetched row, counted from 1
  SQLUSMALLINT Column = 0;  // the column last read
  bool Done = false;        // and whether it was read whole
  std::string Value;
};

// Splits at each delimiter, keeping empty pieces. n delimiters give n + 1 items, so "a,,b" gives
// "a", "" and "b", and an empty text gives one empty item.
std::vector<std::string> Split(const std::string& text, char delimiter) {
  std::vector<std::string> items;
  size_t from = 0;
  for (size_t at; (at = text.find(delimiter, from)) != std::string::npos; from = at + 1)
    items.push_back(text.substr(from, at - from));
  items.push_back(text.substr(from));
  return items;
}

// Turns each 16-bit unit into one, two or three UTF-8 bytes; length counts units, or is SQL_NTS
// for a zero-terminated text. Example: 0xE9 gives 0xC0|3 = C3, then 0x80|0x29 = A9.
std::string Narrow(const SQLWCHAR* text, SQLINTEGER length) {
  std::string out;
  if (text == nullptr) return out;
  for (SQLINTEGER i = 0; length == SQL_NTS ? text[i] != 0 : i < length; ++i) {
    const unsigned c = text[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Does nothing when there is no connection or no LOG= was given. The file is reopened for each
// line, so the log can be read while the driver is still running.
void Record(const TDbc* dbc, const std::string& line) {
  if (dbc == nullptr || dbc->Log.empty()) return;
  std::lock_guard guard(LogLock);
  std::ofstream(dbc->Log, std::ios::app) << line << '\n';
}

// The value after the first "=" of the first ";"-separated item whose key matches, ignoring case;
// empty when no item has that key. Example: "Driver=x;log=/tmp/a" with "LOG" gives "/tmp/a".
std::string Attribute(const std::string& connection, const std::string& key) {
  size_t from = 0;
  while (from < connection.size()) {
    size_t end = connection.find(';', from);
    if (end == std::string::npos) end = connection.size();
    const std::string item = connection.substr(from, end - from);
    const size_t eq = item.find('=');
    if (eq != std::string::npos && strcasecmp(item.substr(0, eq).c_str(), key.c_str()) == 0)
      return item.substr(eq + 1);
    from = end + 1;
  }
  return {};
}

// Runs a statement against the script: a failure, a row, or neither.
SQLRETURN Run(TStmt* stmt, const std::string& sql) {
  // Clears the previous result first. A statement that matches no line therefore has no result
  // set, and SQLRowCount reports one changed row.
  stmt->HasRow = stmt->Done = false;
  stmt->Rows.clear();
  stmt->Row = 0;
  // Output parameters are marked null before matching, whatever the answer turns out to be.
  for (TParam& p : stmt->Params)
    if (p.Kind != SQL_PARAM_INPUT && p.Indicator != nullptr) *p.Indicator = SQL_NULL_DATA;
  // The first matching line in script order wins. "#" lines describe procedures, not statements,
  // so they are skipped here.
  for (const auto& [text, value] : stmt->Dbc->Answers) {
    const bool fails = !text.empty() && text[0] == '!';
    const bool table = !text.empty() && text[0] == '=';
    if (!text.empty() && text[0] == '#') continue;
    // A plain substring test on the statement; the "!" or "=" marker is removed before searching.
    if (sql.find(fails || table ? text.substr(1) : text) == std::string::npos) continue;
    if (fails) {
      // The message is kept on the statement handle for SQLGetDiagRecW to report.
      stmt->Error = value;
      return SQL_ERROR;
    }
    stmt->HasRow = true;
    stmt->Names.clear();
    stmt->Types.clear();
    // A plain line gives one row of one cell and no names, so SQLDescribeColW calls the column
    // "value" and types it by its digits.
    if (!table) {
      stmt->Rows = {{value}};
      return SQL_SUCCESS;
    }
    // Example: "id,name:varchar|1,ab|2,cd" gives names id and name, types 0 and SQL_VARCHAR, and
    // rows {1,ab} and {2,cd}.
    const std::vector<std::string> lines = Split(value, '|');
    stmt->Names = Split(lines[0], ',');
    stmt->Types.clear();
    for (std::string& name : stmt->Names) {
      const size_t mark = name.find(':');
      const std::string type = mark == std::string::npos ? "" : name.substr(mark + 1);
      stmt->Types.push_back(type == "varchar" ? SQL_VARCHAR : type == "text" ? SQL_LONGVARCHAR : 0);
      if (mark != std::string::npos) name.erase(mark);
    }
    for (size_t i = 1; i < lines.size(); ++i) stmt->Rows.push_back(Split(lines[i], ','));
    return SQL_SUCCESS;
  }
  return SQL_SUCCESS;
}

// An empty static string stands for any cell outside the current row: before the first fetch, past
// the last row, at column 0 or beyond the row's width. SQLGetData treats it like an empty cell.
const std::string& Cell(const TStmt* stmt, SQLUSMALLINT column) {
  static const std::string none;
  if (stmt->Row == 0 || stmt->Row > stmt->Rows.size()) return none;
  const std::vector<std::string>& row = stmt->Rows[stmt->Row - 1];
  return column >= 1 && column <= row.size() ? row[column - 1] : none;
}

// True only for a non-empty run of ASCII digits, so "-1" and "1.5" are not numbers here.
bool IsNumber(const std::string& value) {
  return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The text the execute line shows for one input value. A null indicator gives "NULL", and a wide
// length in bytes is halved into characters. A double prints with six decimals (2.5 gives
// "2.500000"), and any other C type shows as "<type N>".
std::string ParamText(const TParam& p) {
  if (p.Indicator != nullptr && *p.Indicator == SQL_NULL_DATA) return "NULL";
  switch (p.CType) {
    case SQL_C_WCHAR:
      return Narrow(static_cast<const SQLWCHAR*>(p.Value),
                    p.Indicator == nullptr || *p.Indicator == SQL_NTS ? SQL_NTS
                                                                      : static_cast<SQLINTEGER>(*p.Indicator / 2));
    case SQL_C_CHAR:
      return p.Indicator == nullptr || *p.Indicator == SQL_NTS
                 ? std::string(static_cast<const char*>(p.Value))
                 : std::string(static_cast<const char*>(p.Value), static_cast<size_t>(*p.Indicator));
    case SQL_C_SBIGINT:
      return std::to_string(*static_cast<const SQLBIGINT*>(p.Value));
    case SQL_C_SLONG:
      return std::to_string(*static_cast<const SQLINTEGER*>(p.Value));
    case SQL_C_DOUBLE:
      return std::to_string(*static_cast<const double*>(p.Value));
    default:
      return "<type " + std::to_string(p.CType) + ">";
  }
}

// Room is in bytes. At most room/2 - 1 characters are written, then a terminator, with each byte
// widened to one unit. The length always reports the whole text in bytes. Example: "abc" with room
// 6 writes "ab" and reports 6.
void PutWide(const std::string& text, SQLPOINTER target, SQLLEN room, SQLLEN* length) {
  const size_t chars = std::min(text.size(), room > 0 ? static_cast<size_t>(room) / 2 - 1 : 0);
  auto* out = static_cast<SQLWCHAR*>(target);
  for (size_t i = 0; out != nullptr && i < chars; ++i) out[i] = static_cast<unsigned char>(text[i]);
  if (out != nullptr && room >= 2) out[chars] = 0;
  if (length != nullptr) *length = static_cast<SQLLEN>(text.size() * 2);
}

}  // namespace

extern "C" {

// A statement keeps the connection passed as input, because its answers and log belong to that
// connection. Environment and connection handles ignore the input.
SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
  if (type == SQL_HANDLE_ENV) *output = new TEnv;
  else if (type == SQL_HANDLE_DBC) *output = new TDbc;
  else if (type == SQL_HANDLE_STMT) {
    auto* stmt = new TStmt;
    stmt->Dbc = static_cast<TDbc*>(input);
    *output = stmt;
  } else
    return SQL_ERROR;
  return SQL_SUCCESS;
}

// Casts to the type the handle was made as, so the right destructor runs; an unknown type is
// ignored.
SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  if (type == SQL_HANDLE_ENV) delete static_cast<TEnv*>(handle);
  else if (type == SQL_HANDLE_DBC) delete static_cast<TDbc*>(handle);
  else if (type == SQL_HANDLE_STMT) delete static_cast<TStmt*>(handle);
  return SQL_SUCCESS;
}

// SQL_RESET_PARAMS drops every binding. SQL_CLOSE ends the result set, so SQLFetch returns
// SQL_NO_DATA, while the rows stay until the next Run. Other options are accepted and do nothing.
SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT handle, SQLUSMALLINT option) {
  auto* stmt = static_cast<TStmt*>(handle);
  if (option == SQL_RESET_PARAMS) stmt->Params.clear();
  if (option == SQL_CLOSE) stmt->HasRow = false;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }
// Reports SQL_OV_ODBC3 whichever attribute is asked for.
SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER value, SQLINTEGER, SQLINTEGER*) {
  if (value != nullptr) *static_cast<SQLINTEGER*>(value) = SQL_OV_ODBC3;
  return SQL_SUCCESS;
}

// The value is recorded as the integer held in the pointer. Turning autocommit off, for instance,
// is recorded as "attr 102=0".
SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
  auto* dbc = static_cast<TDbc*>(handle);
  if (dbc->Connected)
    Record(dbc, "attr " + std::to_string(attribute) + "=" + std::to_string(reinterpret_cast<SQLULEN>(value)));
  return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
  return SQLSetConnectAttrW(handle, attribute, value, length);
}
// Every attribute reads back as zero, with zero length.
SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC, SQLINTEGER, SQLPOINTER value, SQLINTEGER, SQLINTEGER* length) {
  if (value != nullptr) *static_cast<SQLULEN*>(value) = 0;
  if (length != nullptr) *length = 0;
  return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC handle, SQLINTEGER a, SQLPOINTER v, SQLINTEGER n, SQLINTEGER* l) {
  return SQLGetConnectAttrW(handle, a, v, n, l);
}

// LOG= and SCRIPT= come from the incoming text. Script lines without a tab are skipped, and a
// script that cannot be opened leaves no answers. Lines are appended to any answers already held.
// The connection string is echoed back, with outRoom converted from characters to bytes and the
// length converted back.
SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC handle, SQLHWND, SQLWCHAR* in, SQLSMALLINT inLength, SQLWCHAR* out,
                                    SQLSMALLINT outRoom, SQLSMALLINT* outLength, SQLUSMALLINT) {
  auto* dbc = static_cast<TDbc*>(handle);
  const std::string connection = Narrow(in, inLength);
  dbc->Log = Attribute(connection, "LOG");
  std::ifstream script(Attribute(connection, "SCRIPT"));
  for (std::string line; std::getline(script, line);)
    if (const size_t tab = line.find('\t'); tab != std::string::npos)
      dbc->Answers.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  dbc->Connected = true;
  Record(dbc, "connect " + connection);
  SQLLEN written = 0;
  PutWide(connection, out, outRoom * 2, &written);
  if (outLength != nullptr) *outLength = static_cast<SQLSMALLINT>(written / 2);
  return SQL_SUCCESS;
}

// The line is recorded before Connected drops, and later attribute changes go unrecorded.
SQLRETURN SQL_API SQLDisconnect(SQLHDBC handle) {
  auto* dbc = static_cast<TDbc*>(handle);
  Record(dbc, "disconnect");
  dbc->Connected = false;
  return SQL_SUCCESS;
}

// Answers four text items. Here room and length are in bytes, not doubled as for names. Every
// other item reads as zero: the buffer is cleared when room is at least 4, and a room of 0 is
// taken as a four-byte integer item.
SQLRETURN SQL_API SQLGetInfoW(SQLHDBC, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT room, SQLSMALLINT* length) {
  std::string text;
  switch (type) {
    case SQL_DRIVER_ODBC_VER: text = "03.00"; break;
    case SQL_DBMS_VER: text = "16.00.1000"; break;
    case SQL_DBMS_NAME: text = "Recorder"; break;
    case SQL_IDENTIFIER_QUOTE_CHAR: text = "\""; break;
    default:
      if (value != nullptr && room >= 4) std::memset(value, 0, static_cast<size_t>(room));
      if (value != nullptr && room == 0) *static_cast<SQLUINTEGER*>(value) = 0;
      if (length != nullptr) *length = 0;
      return SQL_SUCCESS;
  }
  SQLLEN written = 0;
  PutWide(text, value, room, &written);
  if (length != nullptr) *length = static_cast<SQLSMALLINT>(written);
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetFunctions(SQLHDBC, SQLUSMALLINT, SQLUSMALLINT* supported) {
  // Every function the driver exports: unixODBC then looks each one up.
  std::memset(supported, 0xFF, SQL_API_ODBC3_ALL_FUNCTIONS_SIZE * sizeof(SQLUSMALLINT));
  return SQL_SUCCESS;
}

// Statement attributes are accepted and forgotten.
SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }
SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER l) {
  return SQLSetStmtAttrW(h, a, v, l);
}
// Every statement attribute reads back as a null pointer.
SQLRETURN SQL_API SQLGetStmtAttrW(SQLHSTMT, SQLINTEGER, SQLPOINTER value, SQLINTEGER, SQLINTEGER*) {
  if (value != nullptr) *static_cast<SQLPOINTER*>(value) = nullptr;
  return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER n, SQLINTEGER* l) {
  return SQLGetStmtAttrW(h, a, v, n, l);
}

// Recorded before running, so a statement the script fails still appears in the log.
SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT handle, SQLWCHAR* text, SQLINTEGER length) {
  auto* stmt = static_cast<TStmt*>(handle);
  const std::string sql = Narrow(text, length);
  Record(stmt->Dbc, "exec " + sql);
  return Run(stmt, sql);
}

// Preparing only records the text. Matching happens at each SQLExecute, against this stored text.
SQLRETURN SQL_API SQLPrepareW(SQLHSTMT handle, SQLWCHAR* text, SQLINTEGER length) {
  auto* stmt = static_cast<TStmt*>(handle);
  stmt->Prepared = Narrow(text, length);
  Record(stmt->Dbc, "prepare " + stmt->Prepared);
  return SQL_SUCCESS;
}

// Counts each "?" character in the prepared text.
SQLRETURN SQL_API SQLNumParams(SQLHSTMT handle, SQLSMALLINT* count) {
  const std::string& sql = static_cast<TStmt*>(handle)->Prepared;
  *count = static_cast<SQLSMALLINT>(std::count(sql.begin(), sql.end(), '?'));
  return SQL_SUCCESS;
}

// Numbers start at 1. Binding number 3 on an empty list grows it to three, leaving bindings 1 and
// 2 at their defaults (kind 0).
SQLRETURN SQL_API SQLBindParameter(SQLHSTMT handle, SQLUSMALLINT number, SQLSMALLINT kind, SQLSMALLINT cType,
                                   SQLSMALLINT, SQLULEN, SQLSMALLINT, SQLPOINTER value, SQLLEN length,
                                   SQLLEN* indicator) {
  auto* stmt = static_cast<TStmt*>(handle);
  if (stmt->Params.size() < number) stmt->Params.resize(number);
  stmt->Params[number - 1] = TParam{kind, cType, value, length, indicator};
  return SQL_SUCCESS;
}

// Joins the values with "|". Output kinds, meaning SQL_PARAM_OUTPUT and kind 5, show as "<out>".
// Inputs 7 and "ab" give "execute 7|ab".
SQLRETURN SQL_API SQLExecute(SQLHSTMT handle) {
  auto* stmt = static_cast<TStmt*>(handle);
  std::string values;
  for (size_t i = 0; i < stmt->Params.size(); ++i)
    values += (i == 0 ? "" : "|") + (stmt->Params[i].Kind == SQL_PARAM_OUTPUT || stmt->Params[i].Kind == 5
                                         ? std::string("<out>")
                                         : ParamText(stmt->Params[i]));
  Record(stmt->Dbc, "execute " + values);
  return Run(stmt, stmt->Prepared);
}

// Zero without a result set, else the count of named columns, else the first row's width. With no
// rows at all it is 19, the width SQLProcedureColumnsW gives each row.
SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT handle, SQLSMALLINT* count) {
  const auto* stmt = static_cast<TStmt*>(handle);
  *count = !stmt->HasRow        ? 0
           : !stmt->Names.empty() ? static_cast<SQLSMALLINT>(stmt->Names.size())
                                  : static_cast<SQLSMALLINT>(stmt->Rows.empty() ? 19 : stmt->Rows[0].size());
  return SQL_SUCCESS;
}

// -1 (unknown) for a statement with a result set, otherwise the one row every other statement is
// said to change.
SQLRETURN SQL_API SQLRowCount(SQLHSTMT handle, SQLLEN* count) {
  *count = static_cast<TStmt*>(handle)->HasRow ? -1 : 1;
  return SQL_SUCCESS;
}

// Column 0 is read as column 1. The type is the named type if any, otherwise SQL_INTEGER when the
// first row's cell is all digits, otherwise SQL_WVARCHAR. Sizes are 40, 1<<30, 10 or 255 to match.
// Example: a cell "7" gives SQL_INTEGER of size 10.
SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT handle, SQLUSMALLINT column, SQLWCHAR* name, SQLSMALLINT room,
                                  SQLSMALLINT* nameLength, SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* decimals,
                                  SQLSMALLINT* nullable) {
  const auto* stmt = static_cast<TStmt*>(handle);
  const size_t index = column >= 1 ? column - 1u : 0u;
  const bool number = !stmt->Rows.empty() && index < stmt->Rows[0].size() && IsNumber(stmt->Rows[0][index]);
  SQLLEN written = 0;
  PutWide(index < stmt->Names.size() ? stmt->Names[index] : "value", name, room * 2, &written);
  if (nameLength != nullptr) *nameLength = static_cast<SQLSMALLINT>(written / 2);
  const SQLSMALLINT named = index < stmt->Types.size() ? stmt->Types[index] : 0;
  if (type != nullptr) *type = named != 0 ? named : number ? SQL_INTEGER : SQL_WVARCHAR;
  if (size != nullptr) *size = named == SQL_VARCHAR ? 40 : named == SQL_LONGVARCHAR ? 1 << 30 : number ? 10 : 255;
  if (decimals != nullptr) *decimals = 0;
  if (nullable != nullptr) *nullable = SQL_NULLABLE;
  return SQL_SUCCESS;
}

// Every field reads as empty text and zero; here room is passed as bytes.
SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT, SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER text, SQLSMALLINT room,
                                   SQLSMALLINT* length, SQLLEN* number) {
  SQLLEN written = 0;
  PutWide("", text, room, &written);
  if (length != nullptr) *length = 0;
  if (number != nullptr) *number = 0;
  return SQL_SUCCESS;
}

// Moves to the next row unless the result set is closed or exhausted. Clearing Column makes the
// next SQLGetData start fresh on the new row.
SQLRETURN SQL_API SQLFetch(SQLHSTMT handle) {
  auto* stmt = static_cast<TStmt*>(handle);
  if (!stmt->HasRow || stmt->Row >= stmt->Rows.size()) return SQL_NO_DATA;
  ++stmt->Row;
  stmt->Column = 0;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER target,
                             SQLLEN room, SQLLEN* indicator) {
  auto* stmt = static_cast<TStmt*>(handle);
  // A different column starts a new read. Once a column was delivered whole, asking for it again
  // gives SQL_NO_DATA.
  if (column != stmt->Column) {
    stmt->Column = column;
    stmt->Done = false;
  }
  if (stmt->Done) return SQL_NO_DATA;
  stmt->Value = Cell(stmt, column);
  // An empty cell is null for non-text targets. Text targets get an empty string instead.
  if (stmt->Value.empty() && cType != SQL_C_WCHAR && cType != SQL_C_CHAR) {
    if (indicator != nullptr) *indicator = SQL_NULL_DATA;
    return SQL_SUCCESS;
  }
  // Integer targets need all digits, so "-5" fails with an error message while a double target
  // takes it.
  if (!IsNumber(stmt->Value) && (cType == SQL_C_SBIGINT || cType == SQL_C_SLONG)) {
    stmt->Error = "not a number: " + stmt->Value;
    return SQL_ERROR;
  }
  switch (cType) {
    case SQL_C_SBIGINT:
      *static_cast<SQLBIGINT*>(target) = std::stoll(stmt->Value);
      break;
    case SQL_C_SLONG:
      *static_cast<SQLINTEGER*>(target) = std::stoi(stmt->Value);
      break;
    case SQL_C_DOUBLE:
      *static_cast<double*>(target) = std::strtod(stmt->Value.c_str(), nullptr);
      break;
    case SQL_C_CHAR: {
      // Room counts the terminator. "hello" with room 4 gives "hel", an indicator of 5 and
      // SQL_SUCCESS_WITH_INFO, and Done stays false.
      const size_t n = room > 0 ? std::min(stmt->Value.size(), static_cast<size_t>(room) - 1) : 0;
      if (room > 0) {
        std::memcpy(target, stmt->Value.data(), n);
        static_cast<char*>(target)[n] = 0;
      }
      if (indicator != nullptr) *indicator = static_cast<SQLLEN>(stmt->Value.size());
      if (n < stmt->Value.size()) return SQL_SUCCESS_WITH_INFO;
      stmt->Done = true;
      return SQL_SUCCESS;
    }
    // SQL_C_WCHAR and every C type not listed above are written as wide text.
    default: {  // wide text
      PutWide(stmt->Value, target, room, indicator);
      // Whole only when room holds two bytes per character plus a terminator: "ab" needs 6.
      if (room < static_cast<SQLLEN>(stmt->Value.size() * 2 + 2)) return SQL_SUCCESS_WITH_INFO;
      stmt->Done = true;
      return SQL_SUCCESS;
    }
  }
  // A number was written, so the indicator is set to zero.
  if (indicator != nullptr) *indicator = 0;
  stmt->Done = true;
  return SQL_SUCCESS;
}

// Rows come from the "#" line whose name equals the procedure exactly. The five fields land in
// zero-based cells 3, 4, 5, 7 and 9 of a 19-cell row: name, kind, SQL type, size and decimals.
// Entries without exactly five fields are dropped.
SQLRETURN SQL_API SQLProcedureColumnsW(SQLHSTMT handle, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                       SQLWCHAR* name, SQLSMALLINT nameLength, SQLWCHAR*, SQLSMALLINT) {
  auto* stmt = static_cast<TStmt*>(handle);
  const std::string procedure = Narrow(name, nameLength);
  Record(stmt->Dbc, "procedure columns " + procedure);
  stmt->HasRow = true;
  stmt->Rows.clear();
  stmt->Names.clear();
  stmt->Types.clear();
  stmt->Row = 0;
  for (const auto& [text, value] : stmt->Dbc->Answers) {
    if (text != "#" + procedure) continue;
    for (const std::string& parameter : Split(value, ';')) {
      const std::vector<std::string> parts = Split(parameter, ',');
      if (parts.size() != 5) continue;
      std::vector<std::string> row(19);
      row[3] = parts[0];
      row[4] = parts[1];
      row[5] = parts[2];
      row[7] = parts[3];
      row[9] = parts[4];
      stmt->Rows.push_back(row);
    }
  }
  return SQL_SUCCESS;
}

// Each statement has at most one result set.
SQLRETURN SQL_API SQLMoreResults(SQLHSTMT) { return SQL_NO_DATA; }
SQLRETURN SQL_API SQLCancel(SQLHSTMT) { return SQL_SUCCESS; }

// Only connection-level ends are recorded, and any completion other than SQL_COMMIT is recorded as
// "rollback".
SQLRETURN SQL_API SQLEndTran(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion) {
  if (type == SQL_HANDLE_DBC) Record(static_cast<TDbc*>(handle), completion == SQL_COMMIT ? "commit" : "rollback");
  return SQL_SUCCESS;
}

// Only record 1 exists. The state "42000" fits the 12 bytes of a five-character state and its
// terminator. Room is doubled into bytes, and clearing Error makes the next call return
// SQL_NO_DATA.
SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT, SQLHANDLE handle, SQLSMALLINT record, SQLWCHAR* state,
                                 SQLINTEGER* native, SQLWCHAR* message, SQLSMALLINT room, SQLSMALLINT* length) {
  auto* h = static_cast<THandle*>(handle);
  if (record != 1 || h->Error.empty()) return SQL_NO_DATA;
  SQLLEN ignored = 0;
  PutWide("42000", state, 12, &ignored);
  if (native != nullptr) *native = 50000;
  SQLLEN written = 0;
  PutWide(h->Error, message, room * 2, &written);
  if (length != nullptr) *length = static_cast<SQLSMALLINT>(written / 2);
  h->Error.clear();
  return SQL_SUCCESS;
}

}  // extern "C"
