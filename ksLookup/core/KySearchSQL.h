// A lookup's open request and the parameterised statement built from it: a
// condition for the typed pattern or for the wanted key, the ordering, extra
// select-list entries and the named parameters that a query receives.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ksLookup/core/KyDataSource.h"
#include "ksLookup/core/KySQLParser.h"
#include "ksLookup/core/KyTypes.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Variant.h"

class TDataSet;
class TMSQuery;
class TParams;
class TKyConnectionPool;

namespace KySearchMessages {
inline constexpr char16_t SPatternNotText[] = u"Podatkovni tip vnosa ni primeren za tekstovno iskanje: %d.";
inline constexpr char16_t SKeyFieldMissing[] = u"Polje ključa '%s' ne obstaja.";
}  // namespace KySearchMessages

struct TKyOpenFilter {
  Variant Pattern = Variant(String());  // typed text, or the key value to find
  TKyDataTypeHint DataTypeHint = dhGeneric;
  TKyMatchMode MatchMode = mmAnywhere;
  TKySearchMode SearchMode = smFullTextSearch;
  TDataSet* KeyStorage = nullptr;  // its current row holds the further key fields; not owned
  bool UseSearchFields = false;    // a key search tests every search field
  // When set, the open reads the rows of these keys only, whatever the
  // mode: the server compares them with the result field as it compares a
  // key search's, and each row says in its KyKeyIndex column which key
  // (from 0) it is the row of. At most cKeysPerStatement keys; text keys
  // without trailing blanks, as a key search sends them.
  std::vector<Variant> Keys;
  static constexpr size_t cKeysPerStatement = 400;
};

struct TKyDataProviderOpenParams {
  Integer FDropDownRows = DefDropDownRows;
  Integer FMaxRecordFetch = DefMaxRecFetch;
  TKyConnectionPool* ConnectionPool = nullptr;  // not owned
  TKyDataSourceInfo DataSourceInfo = KyUnassignedDataSource();
  TKyOpenFilter Filter;
  TKySQLOrderBy Sort;
  bool IsFreeEntry = false;           // the pattern is taken as typed, with its wildcards
  bool UnderscoreIsWildcard = false;  // with IsFreeEntry, "_" is a wildcard too
  Integer ReturnRows = KyOpenFetchStructureOnly;
  NativeUInt LookupHandle = 0;  // the lookup that receives the fetch's messages
  bool DoOpenDataset = true;

  void Init() { *this = TKyDataProviderOpenParams(); }
  Integer DropDownRows() const { return FDropDownRows; }
  void SetDropDownRows(Integer value) { FDropDownRows = value; }
  // -1 reads as DefMaxRecFetch.
  Integer MaxRecordFetch() const { return FMaxRecordFetch == -1 ? DefMaxRecFetch : FMaxRecordFetch; }
  void SetMaxRecordFetch(Integer value) { FMaxRecordFetch = value; }
  // The LIKE pattern of the typed text for an engine, its own wildcards
  // escaped unless it is free entry; empty for no text. EKyDataProviderError
  // for a pattern that is not text.
  String BuildSqlLikePattern(TKySQLEngine engine) const;
  // The same pattern written for the table engine's filter, whose LIKE takes
  // "*", "%" and "_" as wildcards and "\" before a literal character.
  String BuildTableFilterPattern() const;

 private:
  String LikePattern(const std::function<String(StringView text)>& escape,
                     const std::function<bool(StringView text)>& hasWildcards) const;
};

struct TKyParam {
  String Name;
  String FieldName;  // the field or expression the parameter is compared with
  Variant Value;
  TKyGenericDataType DataType = gdtUnknown;
  bool SpecialOrderLoaded = false;

  // "F = <literal>" ("F IS NULL" for no value); empty for a value that has
  // no literal. Numbers at full precision with ".", text in single quotes
  // with its quotes doubled.
  String BuildSQLCriterion() const;
};

class TKyParams {
 public:
  TKyParams() = default;
  virtual ~TKyParams() = default;
  TKyParams(const TKyParams&) = delete;
  TKyParams& operator=(const TKyParams&) = delete;

  void Assign(const TKyParams& source);
  void Clear() { ParamList.clear(); }
  Integer Count() const { return static_cast<Integer>(ParamList.size()); }
  // EListError for an index outside the list.
  TKyParam& Params(Integer index) const;
  String GetLastParamName() const;
  TKyParam* FindParam(StringView name) const;
  // The name the parameter gets (see ValidateParamName); a date value is
  // read as a date (1900-01-01 when it is none or not after that day).
  String InsertParam(Integer index, StringView name, StringView fieldName, const Variant& value,
                     TKyGenericDataType dataType);
  String AddParam(StringView name, StringView fieldName, const Variant& value, TKyGenericDataType dataType);
  // An unused name: the given one, else it with 1, 2, ... appended;
  // "Param1", "Param2", ... for an empty one.
  String ValidateParamName(StringView name) const;

  std::vector<std::unique_ptr<TKyParam>> ParamList;
};

class TKyParamsEx : public TKyParams {
 public:
  using TParamValueRequired = std::function<void(const String& name, Variant& value)>;
  TParamValueRequired OnParamValueRequired;

  // The field names joined by ";", and their values as a variant array.
  String KeyFields() const;
  Variant KeyValues() const;
  // Text values without trailing blanks.
  Variant KeyValuesTrimmed() const;
  // Adds one unnamed parameter and returns the criterion "field op :name";
  // Oracle 11.1.0.7 up to 11.2 gets a REGEXP_LIKE in its place.
  String LikeToRegLike(StringView field, StringView op, StringView pattern, TKySQLEngine engine,
                       StringView serverVersion);
  // "F LIKE 'value'" per parameter, joined by " OR ", quotes doubled.
  String BuildFilterString() const;
  // Gives each of the target's parameters, by name, its value from the
  // list (or from OnParamValueRequired, else null).
  void ApplyToParams(TParams& target, bool documentForm);
  // The same for a query's parameters.
  void ApplyToDataSet(TMSQuery& query, bool documentForm);
};

// The shortest text that reads back as the same number, with "." (empty
// for infinities and NaN).
String KyFloatLiteral(double value);

// Whether a key search may compare the value with the result field.
bool IsDistinctLookupPossible(const Variant& keyValue, const TKyDataSourceInfo& dataSource);

// What a statement depends on beyond the request: the engine of the
// connection, the owner control and the server.
struct TKySearchContext {
  TKySQLEngine Engine = seMSSQL;
  bool SqlServerConnections = true;  // the pool's connections are SQL Server ones
  bool OwnerOnDocTypeForm = false;
  // The owner's KeyOrder when it is a lookup combo box, else descending.
  TKySortDirection OwnerKeyOrder = dsdDescending;
  String ServerVersion;  // of the default database; Oracle only
};

struct TKyDistinctCondition {
  String Condition;
  String SortField;
};

// The key condition of a key search, its parameters added to params.
TKyDistinctCondition BuildDistinctParams(const TKyDataProviderOpenParams& request, TKyParamsEx& params, bool trim,
                                         bool descending, bool trailingRows, const TKySearchContext& context);

// The filter of a search on a dsDataSet source: one LIKE per mapped search
// field on the pattern written for the table engine (its parameters go to
// params); empty when there is no pattern.
String BuildDataSetFilter(const TKyDataProviderOpenParams& request, TKyParamsEx& params);

struct TKySearchStatement {
  String SQL;
  TKySQLOrderBy OrderBy;  // the final order
};

// Builds the statement of an open of a dsSQL source: its parameters go to
// params, and for a key search the memory table's own key parameters to
// keyParams. The request's hint may fall back to dhGeneric.
TKySearchStatement BuildSearchStatement(TKyDataProviderOpenParams& request, const TKySearchContext& context,
                                        TKyParamsEx& params, TKyParamsEx& keyParams);
