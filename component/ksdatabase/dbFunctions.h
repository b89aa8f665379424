// The dataset toolbox's SQL text operations as class operations: each one
// that takes a statement also takes a dataset and then works on its SQL
// text (DBGetSQLDS); and the record-existence test on the default database.
#pragma once

#include "platform/rtl/Component.h"
#include "runtime/dbFunctionsSQL.h"

class TdbFunctions {
 public:
  TdbFunctions() = delete;

  static String sqlRemoveEnters(StringView sql) { return ::sqlRemoveEnters(sql); }
  static String sqlRemoveEnters(const TComponent* dataset);
  static String sqlGetSelectFromSQL(StringView sql) { return ::sqlGetSelectFromSQL(sql); }
  static String sqlGetSelectFromSQL(const TComponent* dataset);
  static String sqlGetTableNameFromSQL(StringView sql) { return ::sqlGetTableNameFromSQL(sql); }
  static String sqlGetTableNameFromSQL(const TComponent* dataset);
  static String sqlSubstituteSelectFields(StringView sql, StringView newFields) {
    return ::sqlSubstituteSelectFields(sql, newFields);
  }
  static String sqlMakeTopQuery(StringView sql, int records) { return ::sqlMakeTopQuery(sql, records); }
  static String sqlAddWhere(StringView sql, StringView condition) { return ::sqlAddWhere(sql, condition); }
  static String sqlRemoveWhereCondition(StringView sql, StringView fieldName) {
    return ::sqlRemoveWhereCondition(sql, fieldName);
  }
  static String sqlRemoveWhereCondition(const TComponent* dataset, StringView fieldName);
  static String sqlExtractWhereCondition(StringView sql, StringView fieldName, bool returnExtracted) {
    return ::sqlExtractWhereCondition(sql, fieldName, returnExtracted);
  }
  static TSortFields sqlGetOrderList(StringView sql, StringView pkFieldName) {
    return ::sqlGetOrderList(sql, pkFieldName);
  }
  static TSortFields sqlGetOrderList(const TComponent* dataset, StringView pkFieldName);
  static String sqlSetOrder(StringView sql, const TSortFields& sortFields) { return ::sqlSetOrder(sql, sortFields); }
  static String sqlSetOrder(const TComponent* dataset, const TSortFields& sortFields);
  static String sqlSetOrderInvert(StringView sql, StringView fieldName) { return ::sqlSetOrderInvert(sql, fieldName); }
  static String sqlSetOrderInvert(const TComponent* dataset, StringView fieldName);
  static TSortFields RemoveEmpty(const TSortFields& fields) { return ::RemoveEmpty(fields); }

  // Whether "select count(*) from cFrom [where cWhere]" is above 0 on the
  // default database; false without one, for an empty cFrom, and on a
  // failure (recorded in the error log as "IsRecordExists").
  static bool IsRecordExists(const String& cFrom, const String& cWhere);
};
