// TksSQL: edits the text of a SELECT statement without running it: its
// clauses, select list, row limit and the criterion on one field.
#pragma once

#include "platform/db/DBTypes.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Variant.h"
#include "runtime/ksLibBase.h"

class TDataSet;
class TField;

enum TksSQLParserType { sqpSqlSrv };

enum TKyCommonParserCode { cpcSELECT, cpcFROM, cpcWHERE, cpcORDER, cpcGROUP, cpcEND };

// Operators of a criterion.
enum TksSQLToken {
  sstUnknown,
  sstEquals,
  sstDiffers,
  sstLT,
  sstGT,
  sstLTEquals,
  sstGTEquals,
  sstLIKE,
  sstNOT,
  sstNOTLIKE,
  sstIS,
  sstNULL,
  sstISNULL,
  sstISNOTNULL,
  sstBETWEEN,
  sstNOTBETWEEN,
  sstIN,
  sstNOTIN,
  sstAND,
  sstOR,
};

// The operator named by text (compared in upper case); sstUnknown otherwise.
TksSQLToken GetSQLToken(StringView text);

class TksSQL final : public TksLibBase {
 public:
  TksSQL() { DoInit(); }
  ~TksSQL() override { DoUnInit(); }
  TksSQL(const TksSQL&) = default;
  TksSQL& operator=(const TksSQL&) = default;
  void ChangeParser(TksSQLParserType parserType) { FParserType = parserType; }
  // The keyword code a clause name has in the statement parser; -1 otherwise.
  static int GetParserCode(TKyCommonParserCode code);

  String GetFrom(StringView sql, bool omitComment) const;
  String GetWhere(StringView sql, bool omitComment) const;
  String GetOrderBy(StringView sql) const;
  String SetWhere(StringView sql, StringView condition, bool omitComment) const;
  String AddWhere(StringView sql, StringView condition, bool omitComment) const;
  String SetOrderBy(StringView sql, StringView fields) const;
  // Appends to the ORDER BY list the fields it lacks (ignoring case).
  String AddOrderBy(StringView sql, StringView fields) const;

  // The select list between SELECT [DISTINCT] and FROM, blanks normalised.
  String GetFieldsInSelect(StringView sql) const;
  String AddFieldsToSelect(String& sql, StringView fields, bool replaceExisting, bool persistChanges) const;
  // Puts TOP limit after SELECT [DISTINCT]; a TOP already there is replaced.
  String LimitResultRowsTo(String& sql, int limit, bool persistChanges) const;
  bool WhereContainsCriterion(StringView sql, StringView fieldName) const;
  // Replaces the first criterion on fieldName in the WHERE clause; an empty
  // newCriterion removes it with its neighbouring AND or OR (and the WHERE
  // clause when it was the only one).
  String ReplaceWhereCriterion(String& sql, StringView fieldName, StringView newCriterion,
                               bool persistChanges) const;
  // The single table of the FROM clause; see the definition for the rules.
  String GetTableName(StringView sql) const;
  static String NormalizeWhiteSpace(StringView s);

  // Puts the dataset into edit state unless it is editing or inserting;
  // true when it did.
  static bool DatasetEdit(TDataSet& dataset);
  // Posts an editing or inserting dataset; true when it did.
  static bool DatasetPost(TDataSet& dataset);
  static String DatasetFieldNames(const TDataSet& dataset, WideChar delimiter, WideChar quoteChar);
  // name=value per field (of fields, or all), numbers bare, the rest quoted
  // with single quotes.
  static String DatasetFieldsAndValuesToText(const TDataSet& dataset, StringView fields, WideChar delimiter,
                                             WideChar quoteChar);
  // The items of fields the dataset has no field for; true when any.
  static bool DatasetFindMissingFields(const TDataSet& dataset, StringView fields, WideChar delimiter,
                                       String& fieldsNotFound);
  static bool IsFieldModified(const TField& field);
  // The field type a Variant's type maps to.
  static TFieldType DataType(const Variant& value);

 protected:
  void DoInit() override {}
  void DoUnInit() override {}

 private:
  bool Usable() const { return FParserType == sqpSqlSrv; }

  TksSQLParserType FParserType = sqpSqlSrv;
};
