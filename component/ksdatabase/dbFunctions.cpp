/*
 * The dataset overloads of the SQL text operations pass the SQL text that DBGetSQLDS takes from
 * the dataset on to the string overloads. IsRecordExists runs a count query on the default
 * database. The exports and imports fill a report kept per thread, which LastExchangeError
 * returns.
 */
#include "component/ksdatabase/dbFunctions.h"

#include "component/ksdatabase/dbFunctionsReport.h"
#include "component/ksdatabase/ksDatabase.h"
#include "runtime/ksLog.h"

String TdbFunctions::sqlRemoveEnters(const TComponent* dataset) { return ::sqlRemoveEnters(DBGetSQLDS(dataset)); }

String TdbFunctions::sqlGetSelectFromSQL(const TComponent* dataset) {
  return ::sqlGetSelectFromSQL(DBGetSQLDS(dataset));
}

String TdbFunctions::sqlGetTableNameFromSQL(const TComponent* dataset) {
  return ::sqlGetTableNameFromSQL(DBGetSQLDS(dataset));
}

String TdbFunctions::sqlRemoveWhereCondition(const TComponent* dataset, StringView fieldName) {
  return ::sqlRemoveWhereCondition(DBGetSQLDS(dataset), fieldName);
}

TSortFields TdbFunctions::sqlGetOrderList(const TComponent* dataset, StringView pkFieldName) {
  return ::sqlGetOrderList(DBGetSQLDS(dataset), pkFieldName);
}

String TdbFunctions::sqlSetOrder(const TComponent* dataset, const TSortFields& sortFields) {
  return ::sqlSetOrder(DBGetSQLDS(dataset), sortFields);
}

String TdbFunctions::sqlSetOrderInvert(const TComponent* dataset, StringView fieldName) {
  return ::sqlSetOrderInvert(DBGetSQLDS(dataset), fieldName);
}

bool TdbFunctions::IsRecordExists(const String& cFrom, const String& cWhere) {
  if (cFrom.empty()) return false;
  try {
    // The CASE turns any count into 1 or 0, so the result is compared with 1. A failed query is
    // logged and answers false.
    String sql = u" select   case when (select count(*) from " + cFrom;
    if (!cWhere.empty()) sql += u" where " + cWhere;
    sql += u" ) > 0 then 1 else 0 end " + DBFromDual();
    return DBGetIntValue(sql, 0) == 1;
  } catch (const Exception& e) {
    FillError(&e, DefDatabase, u"IsRecordExists", u"");
    return false;
  }
}

namespace {

// Because it is thread_local, each thread's exports and imports see only their own report.
thread_local String ExchangeReport;

}  // namespace

void SetExchangeReport(String text) { ExchangeReport = std::move(text); }

void AddExchangeReport(const String& text) {
  // Entries are joined by line breaks, with none before the first one.
  if (!ExchangeReport.empty()) ExchangeReport += u"\n";
  ExchangeReport += text;
}

String TdbFunctions::LastExchangeError() { return ExchangeReport; }
