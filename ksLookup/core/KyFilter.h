// A lookup filter: the criteria of the filter dialog in their storage text
// and as a parameterised WHERE condition, with the data source they apply
// to, the chosen key, a fixed condition of the host and the last ordering.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ksLookup/core/KyDataSource.h"
#include "ksLookup/core/KySQLParser.h"
#include "ksLookup/core/KySearchSQL.h"
#include "ksLookup/core/KyTypes.h"

class TDataSet;
class TMSQuery;

enum TKyComparisonOperator {
  coEquals, coDiffers, coContains, coStarts, coEnds, coBetween, coGTOrEquals, coLTOrEquals
};

namespace KyFilterTexts {
// The operators as the dialog shows them and as the storage text writes them.
inline constexpr const char16_t* OperatorCaptions[] = {u"=", u"<>", u"vsebuje", u"se začne", u"se konča",
                                                        u"od-do", u">=", u"<="};
inline constexpr const char16_t* OperatorKeywords[] = {u"=", u"<>", u"LIKE", u"STARTS", u"ENDS",
                                                        u"BETWEEN", u">=", u"<="};
inline constexpr const char16_t* DataTypeNames[] = {u"gdtUnknown", u"gdtBoolean", u"gdtInteger",
                                                     u"gdtFloat", u"gdtDateTime", u"gdtString"};
// Between two values of a range: a blank, U+0008, "AND" and a blank.
inline constexpr char16_t RangeSeparator[] = u" \bAND ";
}  // namespace KyFilterTexts

// One criterion as the dialog's rows hold it.
struct TKyFilterCriterion {
  String FieldName;
  TKyComparisonOperator Operator = coEquals;
  TKyGenericDataType DataType = gdtString;
  Variant Low;   // the value, or the low bound of a range
  Variant High;  // the high bound of a range

  // "Field KEYWORD (type) value"; a range writes both bounds.
  String ToStorageString() const;
};

// A criterion's text as its value: without the user's "%", with the
// wildcards its operator adds (contains, starts, ends).
String KyFilterPattern(String text, TKyComparisonOperator op);

// The criteria's storage texts, each in parentheses, joined by " AND ".
String KyFilterStorageText(const std::vector<String>& criteria);

struct TKyParameterizedWhere {
  String Where;
  TKyParams Params;
};

struct TKyFilterKey {
  Variant Value;
  bool ValueIsPartial = false;
  String SearchField;
  String SearchFieldValue;
};

struct TKyFilterCurRec {
  Variant Values;
  String Fields;
};

struct TKyFixedWhereSegment {
  String Segment;
  String DisplayName;
  bool Enabled = false;
};

// Per criterion read: field name, the column's display name, operator,
// type, the values and their count.
using TKyFilterParseCallback =
    std::function<void(const String& fieldName, const String& displayName, TKyComparisonOperator op,
                       TKyGenericDataType dataType, const std::vector<Variant>& values, Integer count)>;

class TKyFilter {
 public:
  TKyFilter(StringView filterStorage, StringView orderBy);
  ~TKyFilter();
  TKyFilter(const TKyFilter&) = delete;
  TKyFilter& operator=(const TKyFilter&) = delete;

  // Copies everything but DataSetSource and CurRec; nothing for null.
  void Assign(const TKyFilter* source);
  std::unique_ptr<TKyFilter> Clone() const;
  void LoadOrderBy(StringView orderBy);
  // Reads a storage text: with rebuild it becomes FilterStorage and the
  // condition and parameters are built again from it; the callback hears
  // each criterion on a column of the data source. A line that does not
  // read, or whose field is not a plain name of the data source, is
  // skipped; a value that does not convert raises EConvertError.
  void ParseFilterStorage(StringView storage, bool rebuildParameterizedWhere,
                          const TKyFilterParseCallback& callback = nullptr);
  // The data source's statement with the fixed segment (when enabled), the
  // condition and the ordering, into the query, and the parameters' values.
  void ApplyTo(TMSQuery& query) const;

  TDataSet* DataSetSource = nullptr;  // kept for the host; not owned
  TDataSet* DataSet = nullptr;        // the host's current dataset; not owned
  TKyDataSourceInfo DataSource;
  TKyParameterizedWhere ParameterizedWhere;
  TKySQLOrderBy OrderBy;
  TKyFilterKey Key;
  TKyFilterCurRec CurRec;
  AnsiString FilterStorage;
  TKyFixedWhereSegment FixedWhereSegment;
  TStoredField FixedParams;
  Integer MaxRecordFetch = -1;
};
