/*
 * Holds the ODBC layer's fixed failure texts and sorts ODBC SQL type codes into the kinds the rest
 * of the program handles. It also lists drivers and data sources through ListSources.
 */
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

String ConnectionLostText(const String& reason) {
  static const String lost = u"The connection to the server was lost";
  // A reason that already says the connection was lost comes back unchanged, so wrapping it twice
  // adds nothing. "Unknown error" becomes "The connection to the server was lost: Unknown error",
  // and a blank reason ends the sentence with a period.
  if (reason.starts_with(lost)) return reason;
  return Trim(reason).empty() ? lost + u"." : lost + u": " + reason;
}

const char16_t* const TransactionLostText =
    u"The connection to the server was lost during the transaction: its work was not committed, and nothing more "
    u"runs in it. Roll the transaction back before going on.";

const char16_t* const TransactionEndedText =
    u"The server ended the transaction after an error and undid its work: nothing of it was committed, and "
    u"nothing more runs in it. Roll the transaction back before going on.";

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
  // A size of zero or less, or above 8000, never counts as a width.
  if (column.Size <= 0 || column.Size > 8000) return false;
  // A driver that names the type says whether it has a width.
  const String name = LowerCase(column.TypeName);
  // An empty type name passes, while any other must begin with binary or varbinary: a column named
  // "blob" of binary 255 gives false.
  return name.empty() || name.starts_with(u"binary") || name.starts_with(u"varbinary");
}

// The flag picks drivers (true) or data sources (false) from the same lister.
std::vector<TOdbcSource> OdbcDrivers() { return ListSources(true); }
std::vector<TOdbcSource> OdbcDataSources() { return ListSources(false); }
