// Helpers of the lookup tests: a parameter list as one line, and the rows a
// built statement gives on a database.
#pragma once

#include <vector>

#include "ksLookup/core/KySearchSQL.h"
#include "platform/sql/MSConnection.h"
#include "platform/sql/MSQuery.h"

// "Name(Field)=value; ...", for comparing a list in one assertion.
inline String DescribeParams(const TKyParams& params) {
  String text;
  for (const auto& param : params.ParamList) {
    if (!text.empty()) text += u"; ";
    text += param->Name + u"(" + param->FieldName + u")=" + VarToStr(param->Value);
  }
  return text;
}

// Makes the request's source select tItems' key under another name, acCode,
// which its field mapping names, shown by its name (acName).
inline void SelectKeyUnderMappedAlias(TKyDataProviderOpenParams& request) {
  request.DataSourceInfo.SQL = u"SELECT i.acKey AS acCode, i.acName FROM tItems i";
  request.DataSourceInfo.SQLFieldMappings = u"acCode=i.acKey";
  request.DataSourceInfo.ResultField = u"acCode";
  request.DataSourceInfo.Columns.FieldNames = u"acCode|acName";
  request.DataSourceInfo.DisplayValue = u"[acName]";
}

// The statement's rows as lines of the named columns' values, read in
// blocks of fetchRows (0: all at once).
inline std::vector<String> LookupRows(const String& connectString, const String& sql, TKyParamsEx& params,
                                      const std::vector<String>& columns, Integer fetchRows = 0) {
  TMSConnection connection(nullptr);
  connection.ConnectString = connectString;
  connection.Connect();
  TMSQuery query(nullptr);
  query.SetConnection(&connection);
  query.FetchAll = fetchRows == 0;
  if (fetchRows > 0) query.FetchRows = fetchRows;
  query.SetSQL(sql);
  params.ApplyToDataSet(query, false);
  query.Open();
  std::vector<String> rows;
  for (query.First(); !query.Eof(); query.Next()) {
    String row;
    for (const String& column : columns) {
      if (!row.empty()) row += u' ';
      row += VarToStr(query.FieldValue(column));
    }
    rows.push_back(row);
  }
  return rows;
}
