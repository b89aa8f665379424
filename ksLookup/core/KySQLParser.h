// Rewrites a lookup's SELECT statement (search conditions, ordering, row
// count, select list, dates as text) over the runtime's statement helper,
// and keeps orderings as a structured list that merges, ranks and renders.
#pragma once

#include <vector>

#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Variant.h"
#include "runtime/ksSQL.h"

enum TKySQLEngine { seDontCare, seMSSQL, seOracle };
enum TKySortDirection : Byte { dsdAscending, dsdDescending };
// 1 to 4; 4 sorts first.
using TKySortFieldWeight = Byte;

namespace KySQLTexts {
inline constexpr char16_t SDesc[] = u"DESC";
inline constexpr char16_t SWhere[] = u" WHERE ";
inline constexpr char16_t SSelectCount[] = u"SELECT COUNT(*) FROM %s";
inline constexpr char16_t SConvertMSSQL[] = u"CONVERT(VARCHAR, %s, %s)";
inline constexpr char16_t SConvertOracle[] = u"TO_CHAR(%s, '%s')";
inline constexpr char16_t SDummySelect[] = u"SELECT * FROM DummyTable";
// The name a statement with a set operator gets as a derived table.
inline constexpr char16_t SSetRowsAlias[] = u"KySetRows";
inline constexpr char16_t STableNameNotFound[] =
    u"Imena tabele ni bilo moč izluščiti iz SQL stavka. Stavek je bodisi neveljaven bodisi prezapleten.";
inline constexpr char16_t SEngineRequired[] = u"Navesti je potrebno specifičen SQL motor.";
inline constexpr char16_t SMaskNotSupported[] = u"Pretvorbena maska ni podprta.";
// Pieces of the two-digit-year key order.
inline constexpr char16_t SYearCaseStart[] = u"(case when cast(LEFT(";
inline constexpr char16_t SYearCaseThen[] = u",2) as int)>50  then '";
inline constexpr char16_t SYearCasePlus[] = u"'+";
inline constexpr char16_t SYearCaseElse[] = u"  else '";
inline constexpr char16_t SYearCaseEnd[] = u" end) ";
inline constexpr char16_t SYearMarkStart[] = u"cast(LEFT(";
inline constexpr char16_t SYearMarkEnd[] = u",2) as int)";
}  // namespace KySQLTexts

struct TKySQLOrderByField {
  String FieldName;
  TKySortDirection SortDirection = dsdAscending;
  TKySortFieldWeight Weight = 1;
  String SpecialOrder;
  bool operator==(const TKySQLOrderByField&) const = default;
};

struct TKySQLOrderBy {
  std::vector<TKySQLOrderByField> Fields;

  void Init() { Fields.clear(); }
  void Clear() { Fields.clear(); }
  void Assign(const TKySQLOrderBy& source) { Fields = source.Fields; }
  Integer GetCount() const { return static_cast<Integer>(Fields.size()); }
  Integer IndexOf(StringView fieldName) const;
  // An entry for the same field takes the higher weight, the direction and
  // the special order; otherwise a new entry is appended.
  void AddField(StringView fieldName, TKySortDirection direction, TKySortFieldWeight weight,
                StringView specialOrder = {});
  void AddOrderBy(const TKySQLOrderBy& orderBy);
  void RemoveDuplicates();
  void SortByWeight();
  // Sorts by weight, then renders "a, b DESC"; fieldMappings (name=value
  // lines, may be null) replaces names by their expressions.
  String ToSQL(const TStringList* fieldMappings, bool ignoreSpecialOrder);
  static TKySQLOrderBy FromSQL(StringView orderBy);

  static String GetFieldName(StringView specialOrder);
  // The order expression of a two-digit-year key (the name itself unless the
  // host asks for year ordering); oracle has no effect.
  static String GetSpecialOrder(StringView fieldName, bool oracle = false);
  static String GetKeyValue4Filter(StringView key);
  // The same for a given year, as the two above use the current one.
  static String GetSpecialOrderForYear(StringView fieldName, Integer year);
  static String GetKeyValue4FilterForYear(StringView key, Integer year);
  void FillKey2Fields(bool oracle, bool isDocType, TKySortDirection direction);

  bool operator==(const TKySQLOrderBy&) const = default;
};

// A small name-to-value list (names compared ignoring case).
struct TStoredFieldItem {
  String Name;
  Variant Value;
};

struct TStoredField {
  std::vector<TStoredFieldItem> FFields;

  void Init() { FFields.clear(); }
  static constexpr Integer ZeroIndex() { return -1; }
  Integer FindField(StringView name) const;
  void AddField(StringView name, const Variant& value);
  // False, and value unassigned, when there is no such name.
  bool GetField(StringView name, Variant& value) const;
  void Assign(const TStoredField& source) { FFields = source.FFields; }
};

// The text after the first "." (the owner), or the whole text.
String TrimOwnername(StringView identifier);

// A statement whose rows come from a set operator at its top level (UNION
// [ALL], EXCEPT, INTERSECT outside parentheses, literals and comments) as
// the derived table of it: "SELECT KySetRows.* FROM (<statement>)
// KySetRows", its own ORDER BY (which sorts the whole) and what ends it
// (OPTION, FOR XML, ";") after that, a WITH list before it. Any other
// statement as it is.
String SetOperationAsDerivedTable(StringView sql);

// A statement with a set operator is held as its derived table (see
// SetOperationAsDerivedTable): every clause read or replaced is then the
// whole statement's, and its columns go by the names its first select
// gives them. Any other statement is held as it is.
class TKySQLParser {
 public:
  TKySQLParser(StringView sql, TKySQLEngine engine);

  const String& SQL() const { return FSQL; }
  TKySQLEngine SQLEngine() const { return FSQLEngine; }

  String GetFrom() const;
  String GetTableName() const;
  String GetWhere() const;
  String SetWhere(StringView condition, bool persistChanges);
  // An empty condition leaves the statement as it is.
  String AddToWhere(StringView condition, bool persistChanges);
  String GetOrderBy() const;
  TKySQLOrderBy GetOrderByEx() const;
  String SetOrderBy(StringView fields, bool persistChanges);
  String AddToOrderBy(StringView fields, bool persistChanges);
  // "SELECT COUNT(*) FROM <from> [WHERE <where>]"; EKySQLError without FROM.
  String ConvertSQLToCount(bool persistChanges);
  String LimitResultRowsTo(Integer limit, bool persistChanges);
  String GetFieldsInSelect() const;
  String AddFieldsToSelect(StringView fields, bool replaceExisting, bool persistChanges);
  // Whether the select list gives a result column of that name (ignoring
  // case): a column of that name, with or without its owner, or an
  // expression with that alias ("AS name", "expr name", "name = expr").
  // A star is not looked into.
  bool SelectListNames(StringView name) const;
  bool WhereContainsCriterion(StringView fieldName) const;
  String ReplaceWhereCriterion(StringView fieldName, StringView newCriterion, bool persistChanges);
  String ConvertDateFieldToString(StringView field, StringView mask) const;
  // Whether the statement reads the derived table of a set operation, as
  // this parser holds one (also when it was given already so).
  bool ReadsSetOperation() const;

 private:
  String Keep(String result, bool persistChanges);

  String FSQL;
  TKySQLEngine FSQLEngine;
  TksSQL FText;
};
