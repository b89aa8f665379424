// The dataset toolbox: moving the rows of any dataset to and from files
// (INSERT scripts, delimited text, VTD tables, XML rowsets and dBase files;
// single field values and whole rows as text, blob values as Base64 of
// their bytes); the SQL text operations, each one that takes a statement
// also taking a dataset and then working on its SQL text (DBGetSQLDS); and
// the record-existence test on the default database.
#pragma once

#include "component/ksdatabase/ksCSV.h"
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

  // Moving rows to and from files.
  static String DatasetColumnNamesToText(TDataSet* dataset, WideChar delimiter);
  static String DatasetFieldToText(TField* field, WideChar quoteChar);
  static String DatasetRowToText(TDataSet* dataset, WideChar delimiter);
  // Empty text or NULL clears the field; a quoted text has its quotes
  // removed; blob fields take the Base64-decoded bytes.
  static void TextToDatasetField(StringView text, TField* field, WideChar quoteChar);
  // Appends one row from the items of text in the order of columns; false
  // (nothing appended) when the item count differs or no column is a field.
  static bool TextToDatasetRow(StringView text, TDataSet* dataset, WideChar delimiter, const TStringList& columns);

  static String StreamToUUEncodedString(TStream& value);
  static void UUEncodedStringToStream(StringView text, TMemoryStream& value);

  // Why the last export or import of this thread failed, or what it could
  // not carry whole (values a dBase column cannot hold, rows an import left
  // out); empty after a run that carried everything. The exports that
  // answer false instead of raising leave their reason here.
  static String LastExchangeError();

  // The scripts and files are written through a temporary file; true when
  // written. Failures raise. The script quotes every name ("", doubled
  // inside) and writes binary blobs as X'..' literals; the delimited text
  // quotes any item that holds the delimiter, writes an empty memo or blob
  // as '' (NULL stays NULL) and keeps a time's milliseconds.
  static bool ExportDatasetToSQL(TDataSet* dataset, const String& fileName, const String& tableName);
  static bool ExportDatasetToTXT(TDataSet* dataset, const String& fileName, WideChar delimiter);
  // False on any failure (LastExchangeError says why), true when the file
  // was written. The XML document's root element is rootName ("xml" when
  // empty).
  static bool ExportDatasetToVTD(TDataSet* dataset, const String& fileName);
  static bool ExportDatasetToXML(TDataSet* dataset, const String& fileName, const String& rootName);

  // A dBase IV file (and its memo file), each written beside its target and
  // renamed over it when whole; a float column is wide enough for its
  // values, a decimal one as wide as its precision and scale (at most 20
  // characters: values wider are counted in LastExchangeError). Failures
  // raise.
  static bool ExportDatasetToDBF(TDataSet* dataset, const String& fileName);

  static TTextImportResult ImportDatasetFromTxt(TDataSet* dataset, const String& fileName, WideChar delimiter);
  // Rows are appended in the file's order; fields are matched by name.
  static void ImportDatasetFromVTD(TDataSet* dataset, const String& fileName);
  static void ImportDatasetFromXML(TDataSet* dataset, const String& fileName);
  // Creates the dataset's structure from the file's columns when it has
  // none; the rows are appended. True when every row went in; the rows left
  // out are named with their reason in LastExchangeError.
  static bool ImportDatasetFromDBF(TDataSet* dataset, const String& fileName);

  // Whether "select count(*) from cFrom [where cWhere]" is above 0 on the
  // default database; false without one, for an empty cFrom, and on a
  // failure (recorded in the error log as "IsRecordExists").
  static bool IsRecordExists(const String& cFrom, const String& cWhere);
};
