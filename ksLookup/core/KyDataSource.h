// A lookup's data source: where its rows come from, which fields are
// searched, which is the result, which form the key, how the result columns
// look and how field names map to SQL expressions; and the process's
// registry of data sources by name.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "ksLookup/core/KySQLParser.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Variant.h"

class TDataSet;
class TComponent;
class IKyRecord;

inline constexpr WideChar DEFAULT_DELIMITER_W = u'|';
inline constexpr char DEFAULT_DELIMITER_A = '|';
inline constexpr Integer DEFAULT_COLUMN_WIDTH = 100;

namespace KyDataSourceMessages {
inline constexpr char16_t SUnnamed[] = u"Vir podatkov mora biti imenovan!";
inline constexpr char16_t SReservedName[] =
    u"'%s' je rezervirano ime vira podatkov in ne more biti ponovno registrirano.";
inline constexpr char16_t SNoDataSet[] = u"Vir podatkov ni povezan z zunanjim virom.";
inline constexpr char16_t SNoSQL[] = u"Vir podatkov nima nastavljenega SQL stavka.";
inline constexpr char16_t SNoSearchField[] = u"Vir podatkov ne vsebuje definicije iskalnega polja.";
inline constexpr char16_t SNoResultField[] = u"Vir podatkov ne vsebuje definicije polja za rezultat.";
inline constexpr char16_t SNoColumns[] = u"Vir podatkov ne vsebuje definicije stolpcev.";
}  // namespace KyDataSourceMessages

// Entries of a "|"-delimited list. Entry k >= 1 exists only when the text
// holds k delimiters; entry 0 always exists. Reads are trimmed; reading or
// writing an entry that does not exist gives an empty text or changes
// nothing.
namespace KyDelimitedList {
Integer Count(StringView list);
String Get(StringView list, Integer index);
void Set(String& list, Integer index, StringView value);
}  // namespace KyDelimitedList

enum TKyColumnCountType { cctFieldNames, cctDisplayNames, cctWidths, cctDisplayFormats, cctNullValues };

struct TKyDataSourceColumns {
  String FieldNames;
  String DisplayNames;
  String Widths;
  String DisplayFormats;
  String NullValues;

  Integer GetCount(TKyColumnCountType list) const;
  // The first field name equal to fieldName ignoring case; -1 when none.
  Integer GetColumnIndex(StringView fieldName) const;
  String GetFieldNameByIndex(Integer index) const;
  // From FieldNames while DisplayNames is empty.
  String GetDisplayNameByIndex(Integer index) const;
  // DEFAULT_COLUMN_WIDTH for a missing or invalid entry; a negative one
  // reads as its absolute value.
  Integer GetWidthByIndex(Integer index) const;
  String GetDisplayFormatByIndex(Integer index) const;
  String GetNullValueByIndex(Integer index) const;
  void SetFieldNameByIndex(Integer index, StringView value);
  void SetDisplayNameByIndex(Integer index, StringView value);
  void SetWidthByIndex(Integer index, Integer value);
  void SetDisplayFormatByIndex(Integer index, StringView value);
  void SetNullValueByIndex(Integer index, StringView value);
  bool IsEqualTo(const TKyDataSourceColumns& other) const;
  // Pads every list shorter than count to count entries.
  void EnsureColumns(Integer count);

 private:
  const String& List(TKyColumnCountType list) const;
};

// The kinds of source. A new kind goes last, before dsKindEnd, which counts
// them: the build then wants its row in KyDataSourceKind (docs/adding.md).
enum TKyDataSource { dsSQL, dsDataSet, dsKindEnd };
inline constexpr int KyDataSourceCount = dsKindEnd;

struct TKyDataSourceInfo;

// Where a kind's rows come from: a statement the lookup runs through the
// connection pool, read by a cursor; or the host's dataset, read as it
// stands. The provider opens each by its own road; a new one goes before
// rsEnd, and the provider's open does not build until it has its road.
enum TKyRowSource { rsStatementCursor, rsHostDataSet, rsEnd };

// What a kind of source is and can do: one row per kind, which every
// question about the kind reads, so a new kind is one row (docs/adding.md).
struct TKyDataSourceKind {
  TKyDataSource Source;
  // As the definition's text names the kind ("dsSQL").
  const char16_t* Name;
  // The definition's text that is its statement; null for a kind without
  // one. TKyDataSourceInfo::Statement reads it.
  String TKyDataSourceInfo::*Statement;
  TKyRowSource Rows;
  // The definition names no origin of rows (no statement, no dataset);
  // CheckSanity then raises Missing.
  bool (*OriginMissing)(const TKyDataSourceInfo& info);
  const char16_t* Missing;
  // The rows come from the statement: its ORDER BY is the default order,
  // a header click sorts in it anew, the filter dialog adds its conditions
  // to it and field mappings name its expressions.
  constexpr bool RunsStatement() const { return Rows == rsStatementCursor; }
  // The rows are the host dataset's, as it keeps them.
  constexpr bool ReadsHostDataSet() const { return Rows == rsHostDataSet; }
};
const TKyDataSourceKind& KyDataSourceKind(TKyDataSource source);
enum TKyLookupButton { btDropDown, btCustom };
enum TKyFreeEntryMode { feUnbound, feBound };
using TKyLookupButtons = std::set<TKyLookupButton>;
using TKyFreeEntryModes = std::set<TKyFreeEntryMode>;
enum TKyDataSourceCountType { dctSearchFieldNames, dctKeyFieldNames, dctSQLFieldMappings };
enum TKyFromClauseSegment { fcsEntire, fcsTableNameOnly };

enum TKyFontStyle { kfsBold, kfsItalic, kfsUnderline, kfsStrikeOut };
using TKyFontStyles = std::set<TKyFontStyle>;

struct TKyGridCellPaintInfo {
  Integer ColumnIndex = 0;
  Integer FieldIndex = 0;
  Integer BackColor = 0;
  Integer TextColor = 0;
  TKyFontStyles FontStyle;
  bool IsSelected = false;
};

using TKyBeforeGridCellPaintEvent =
    std::function<void(TComponent* sender, IKyRecord* record, TKyGridCellPaintInfo& info)>;
// Asked for a field mapping: two texts and the value to fill.
using TKySQLFieldMappingEvent = std::function<void(const String& fieldName, const String& expression, Variant& value)>;

struct TKyDataSourceInfo {
  AnsiString Name;
  String SearchFields;
  String KeyFields;
  String ResultField;
  String DisplayValue;
  String SQLFieldMappings;
  TKyDataSource Source = dsSQL;
  String SQL;
  TDataSet* DataSet = nullptr;  // not owned
  TKyDataSourceColumns Columns;
  TKyLookupButtons HiddenButtons;
  TKyFreeEntryModes FreeEntryModes;
  TKyBeforeGridCellPaintEvent BeforeGridCellPaint;
  TKySQLFieldMappingEvent OnSQLFieldMapping;

  void Init() { *this = TKyDataSourceInfo(); }
  const TKyDataSourceKind& Kind() const { return KyDataSourceKind(Source); }
  // The statement of a statement kind, empty for another: the one place a
  // definition's statement is read.
  const String& Statement() const;
  // The statement parsed for an engine, once per use.
  TKySQLParser ParseStatement(TKySQLEngine engine) const { return TKySQLParser(Statement(), engine); }
  // Puts a rewritten statement in the place the kind names.
  void SetStatement(String statement);
  // The text a kind names as its statement, whatever the definition's own
  // kind is; null for a kind without one. Setters write through it.
  String* StatementOf(TKyDataSource kind);
  // Copies every kind's statement text (each text once).
  void AssignStatements(const TKyDataSourceInfo& source);
  // Every kind's statement text equal (each text once).
  bool SameStatements(const TKyDataSourceInfo& other) const;
  // The statement's ORDER BY for a statement kind; none otherwise.
  TKySQLOrderBy GetDefaultOrderBy() const;
  // Mappings and the mapping event are not compared; of the paint event
  // only whether both are the same plain function (or both unset).
  bool IsEqualTo(const TKyDataSourceInfo& other) const;
  bool IsEmpty() const;
  void CheckSanity() const;
  String ToString() const;
  Integer GetCount(TKyDataSourceCountType list) const;
  String GetSearchFieldNameByIndex(Integer index) const;
  String GetKeyFieldNameByIndex(Integer index) const;
  String GetSQLFieldMappingNameByIndex(Integer index) const;
  String GetSQLFieldMappingAliasByIndex(Integer index) const;
  String GetActiveSQLFieldMapping(StringView fieldName) const;
  bool IsSearchField(StringView fieldName) const;
  String GetResultField(bool withMapping) const;
  Integer GetKeyFields(std::vector<String>& fields) const;
  void GetSearchFieldNames(std::vector<String>& fields) const;
  void SaveSQLFieldMappings(TStringList& list) const;
  bool DisplayValueIsSimpleField(String& fieldName) const;
  String GetTableNameFromSQL(TKyFromClauseSegment segment) const;
  String GetWhere() const;
  String GetOrderBy() const;
  TKySQLOrderBy GetOrderByEx() const;
  void SetWhere(StringView condition);
  void AddToWhere(StringView condition);
  void SetOrderBy(StringView fields);
  // Replaces the clause, as SetOrderBy does.
  void AddToOrderBy(StringView fields);
};

// The two reserved data sources.
const TKyDataSourceInfo& KyUnassignedDataSource();
const TKyDataSourceInfo& KyCustomDataSource();

// The registry: name and owned copy, in order of registration, names
// compared ignoring case.
class TKyDataSourceList {
 public:
  void Register(const TKyDataSourceInfo& dataSource);
  void Unregister(StringView name);
  void Clear() { FItems.clear(); }
  TKyDataSourceInfo* Find(StringView name) const;
  Integer Count() const { return static_cast<Integer>(FItems.size()); }

 private:
  struct Item {
    String Name;
    std::unique_ptr<TKyDataSourceInfo> Info;
  };
  std::vector<Item> FItems;
};

void RegisterDataSource(const TKyDataSourceInfo& dataSource);
void UnregisterDataSource(StringView name);
void UnregisterAllDataSources();
bool MakeDataSourceCopy(StringView name, TKyDataSourceInfo& dataSource);
// The registered record itself, valid until its name is unregistered or
// registered again; null when the name is unknown.
TKyDataSourceInfo* FindDataSource(StringView name);

// Unit start-up and end: the registry with the two reserved names.
void KyDataSourceInitialize();
void KyDataSourceFinalize();
