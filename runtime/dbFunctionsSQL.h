// SQL text functions of the dataset toolbox: take a SELECT statement apart
// and put it together again as plain text (select list, first table, the
// WHERE conditions field by field, the ORDER BY list as sort fields, TOP).
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

struct TSortField {
  String cr_SpecialOrder;
  bool Ascending = true;
  String Fieldname;

  const String& SpecialOrder() const { return cr_SpecialOrder.empty() ? Fieldname : cr_SpecialOrder; }
};
using TSortFields = std::vector<TSortField>;

// Every CR LF becomes one blank; the result is trimmed.
String sqlRemoveEnters(StringView sql);
// The select list (with DISTINCT and TOP as written); empty without FROM.
String sqlGetSelectFromSQL(StringView sql);
// The first table after FROM (a bracketed or quoted name stays whole).
String sqlGetTableNameFromSQL(StringView sql);
String sqlSubstituteSelectFields(StringView sql, StringView newFields);
// TOP records after SELECT [DISTINCT]; an existing TOP is replaced.
String sqlMakeTopQuery(StringView sql, int records);
String sqlAddWhere(StringView sql, StringView condition);
// Removes the criteria of the WHERE condition on the field.
String sqlRemoveWhereCondition(StringView sql, StringView fieldName);
// The criteria joined by AND that are on the field (or end with the
// parameter ":name"), or with returnExtracted false all the others.
String sqlExtractWhereCondition(StringView sql, StringView fieldName, bool returnExtracted);
TSortFields sqlGetOrderList(StringView sql, StringView pkFieldName);
String sqlSetOrder(StringView sql, const TSortFields& sortFields);
// Orders by the field descending when it is now ascending, else ascending.
String sqlSetOrderInvert(StringView sql, StringView fieldName);
TSortFields RemoveEmpty(const TSortFields& fields);
