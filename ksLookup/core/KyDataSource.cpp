/*
 * Implements a lookup data-source definition and the process-wide registry of named definitions.
 * Column and field lists are "|"-delimited texts, read and written by index through
 * KyDelimitedList, whose EntrySpan walks the delimiters from the start on every call. Kind()
 * indexes the constexpr kKinds table by Source, and kind-dependent questions read that row.
 * Statement() and SetStatement reach the statement through the row's member pointer, and the SQL
 * helpers parse that text anew on each call. The registry is created on first use;
 * KyDataSourceInitialize clears it and adds the two reserved records, and KyDataSourceFinalize
 * destroys it.
 */
#include "ksLookup/core/KyDataSource.h"

#include <algorithm>
#include <iterator>

#include "ksLookup/core/KyCommon.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

using namespace KyDataSourceMessages;

// ---- delimited lists ----

namespace {

// The span [start, end) of entry index; false when the entry does not exist.
bool EntrySpan(StringView list, Integer index, size_t& start, size_t& end) {
  // A negative index has no entry; index 0 skips the loop, so its span starts at 0.
  if (index < 0) return false;
  start = 0;
  // Each pass skips one delimiter. For "a|b|c" and index 2, start goes to 2 and then 4, end
  // becomes npos and so 5, which gives the span [4,5), "c".
  for (Integer k = 0; k < index; ++k) {
    const size_t delimiter = list.find(DEFAULT_DELIMITER_W, start);
    // Fewer than index delimiters means the entry does not exist.
    if (delimiter == StringView::npos) return false;
    start = delimiter + 1;
  }
  end = list.find(DEFAULT_DELIMITER_W, start);
  if (end == StringView::npos) end = list.size();
  return true;
}

}  // namespace

namespace KyDelimitedList {

Integer Count(StringView list) {
  // An empty text counts as no entries, though Get of entry 0 on it still succeeds and gives an
  // empty string. "a" counts 1, and "a|" counts 2 with an empty last entry.
  if (list.empty()) return 0;
  return static_cast<Integer>(std::count(list.begin(), list.end(), DEFAULT_DELIMITER_W)) + 1;
}

String Get(StringView list, Integer index) {
  size_t start = 0, end = 0;
  if (!EntrySpan(list, index, start, end)) return String();
  // Entries are trimmed, so " x " reads "x".
  return Trim(list.substr(start, end - start));
}

void Set(String& list, Integer index, StringView value) {
  size_t start = 0, end = 0;
  // The value is written as given, untrimmed, and an index past the last entry changes nothing, so
  // EnsureColumns must grow a list before its new entries can be set.
  if (EntrySpan(list, index, start, end)) list.replace(start, end - start, value);
}

}  // namespace KyDelimitedList

using namespace KyDelimitedList;

// ---- TKyDataSourceColumns ----

const String& TKyDataSourceColumns::List(TKyColumnCountType list) const {
  // cctFieldNames, like any value not listed, falls through to FieldNames.
  switch (list) {
    case cctDisplayNames: return DisplayNames;
    case cctWidths: return Widths;
    case cctDisplayFormats: return DisplayFormats;
    case cctNullValues: return NullValues;
    case cctFieldNames: break;
  }
  return FieldNames;
}

Integer TKyDataSourceColumns::GetCount(TKyColumnCountType list) const { return Count(List(list)); }

// The scan compares trimmed entries ignoring case, so with duplicate names the first one wins.
Integer TKyDataSourceColumns::GetColumnIndex(StringView fieldName) const {
  const Integer count = Count(FieldNames);
  for (Integer i = 0; i < count; ++i)
    if (AnsiSameText(Get(FieldNames, i), fieldName)) return i;
  return -1;
}

String TKyDataSourceColumns::GetFieldNameByIndex(Integer index) const { return Get(FieldNames, index); }

String TKyDataSourceColumns::GetDisplayNameByIndex(Integer index) const {
  // The choice is made for the whole list, not per entry: once DisplayNames holds any text, an
  // entry missing there reads empty rather than falling back to FieldNames.
  return Get(DisplayNames.empty() ? FieldNames : DisplayNames, index);
}

Integer TKyDataSourceColumns::GetWidthByIndex(Integer index) const {
  Int64 width = 0;
  // An empty or non-numeric entry gives the default. For "80|x|-120", index 1 reads 100 and index
  // 2 reads 120.
  if (!TryStrToInt64(Get(Widths, index), width)) return DEFAULT_COLUMN_WIDTH;
  if (width < 0) width = -width;
  // A value above the largest Integer falls back to the default instead of being truncated.
  return width > 2147483647 ? DEFAULT_COLUMN_WIDTH : static_cast<Integer>(width);
}

String TKyDataSourceColumns::GetDisplayFormatByIndex(Integer index) const { return Get(DisplayFormats, index); }
String TKyDataSourceColumns::GetNullValueByIndex(Integer index) const { return Get(NullValues, index); }
void TKyDataSourceColumns::SetFieldNameByIndex(Integer index, StringView value) { Set(FieldNames, index, value); }
void TKyDataSourceColumns::SetDisplayNameByIndex(Integer index, StringView value) {
  Set(DisplayNames, index, value);
}
// The value is stored as decimal text, so a negative width is kept as written and reads back as
// its absolute value.
void TKyDataSourceColumns::SetWidthByIndex(Integer index, Integer value) { Set(Widths, index, IntToStr(value)); }
void TKyDataSourceColumns::SetDisplayFormatByIndex(Integer index, StringView value) {
  Set(DisplayFormats, index, value);
}
void TKyDataSourceColumns::SetNullValueByIndex(Integer index, StringView value) { Set(NullValues, index, value); }

// The raw texts are compared, so "a|b" and "a |b" differ even though their entries read alike.
bool TKyDataSourceColumns::IsEqualTo(const TKyDataSourceColumns& other) const {
  return FieldNames == other.FieldNames && DisplayNames == other.DisplayNames && Widths == other.Widths &&
         DisplayFormats == other.DisplayFormats && NullValues == other.NullValues;
}

void TKyDataSourceColumns::EnsureColumns(Integer count) {
  // A list already holding count entries or more is left untouched. An empty list counts 0, so it
  // starts from one filler entry.
  auto pad = [count](String& list, StringView filler) {
    Integer have = Count(list);
    if (have >= count) return;
    if (have == 0) {
      list = String(filler);
      have = 1;
    }
    // For example, Widths "80" padded to 3 becomes "80|100|100", and an empty FieldNames padded to
    // 2 becomes " | ".
    for (; have < count; ++have) {
      list += DEFAULT_DELIMITER_W;
      list += filler;
    }
  };
  pad(FieldNames, u" ");
  pad(DisplayNames, u" ");
  pad(Widths, u"100");
  pad(DisplayFormats, u" ");
  pad(NullValues, u" ");
}

// ---- TKyDataSourceInfo ----

namespace {

using TPaintFunction = void (*)(TComponent*, IKyRecord*, TKyGridCellPaintInfo&);

// Two unset events are equal and one unset event never equals a set one. Two set events are equal
// only when both wrap plain functions of this signature at the same address; for any other
// callable, target returns null, so they compare unequal.
bool SamePaintEvent(const TKyBeforeGridCellPaintEvent& a, const TKyBeforeGridCellPaintEvent& b) {
  if (!a || !b) return !a && !b;
  const TPaintFunction* fa = a.target<TPaintFunction>();
  const TPaintFunction* fb = b.target<TPaintFunction>();
  return fa && fb && *fa == *fb;
}

// Each name stands at its enumerator's position, because the loop casts the position to E. The
// names must therefore list the values from 0 upward; {feBound} gives "[feBound]".
template <class E>
String SetToText(const std::set<E>& values, std::initializer_list<const char16_t*> names) {
  String text = u"[";
  int index = 0;
  for (const char16_t* name : names) {
    if (values.count(static_cast<E>(index++))) {
      if (text.size() > 1) text += u", ";
      text += name;
    }
  }
  return text + u"]";
}

}  // namespace

namespace {

// There is one row per TKyDataSource, in enumeration order. The static_asserts below check this so
// that kKinds[source] is the row for source.
constexpr TKyDataSourceKind kKinds[] = {
    {dsSQL, u"dsSQL", &TKyDataSourceInfo::SQL, rsStatementCursor,
     [](const TKyDataSourceInfo& info) { return info.Statement().empty(); }, SNoSQL},
    {dsDataSet, u"dsDataSet", nullptr, rsHostDataSet,
     [](const TKyDataSourceInfo& info) { return info.DataSet == nullptr; }, SNoDataSet},
};

constexpr bool KindsFollowTheEnumeration() {
  for (size_t n = 0; n < std::size(kKinds); ++n)
    if (static_cast<size_t>(kKinds[n].Source) != n) return false;
  return true;
}

// A kind whose rows a statement gives names that statement, and only such.
constexpr bool StatementKindsNameTheirStatement() {
  // The row names a statement exactly when its rows come from a statement cursor.
  for (const TKyDataSourceKind& kind : kKinds)
    if ((kind.Statement != nullptr) != kind.RunsStatement()) return false;
  return true;
}

static_assert(std::size(kKinds) == KyDataSourceCount, "one row per kind of source");
static_assert(KindsFollowTheEnumeration(), "the rows stand in the order of TKyDataSource");
static_assert(StatementKindsNameTheirStatement(), "a statement kind names its statement");

}  // namespace

const TKyDataSourceKind& KyDataSourceKind(TKyDataSource source) {
  // A number outside the enumeration is no kind: taking another kind's row
  // would run a definition down a road it never named.
  if (static_cast<size_t>(source) >= std::size(kKinds))
    throw EKyDataSourceError(u"Unknown kind of data source " + IntToStr(static_cast<Integer>(source)) + u".");
  // The bounds check above makes this index a valid row. Without it, an out-of-range Source would
  // read past the table.
  return kKinds[source];
}

namespace {

// Calls f with each text a kind names as its statement, each once.
template <class F>
void ForEachStatementText(F f) {
  // Rows are scanned in table order, and a member pointer already named by an earlier row is
  // skipped, so f sees each statement text once even if kinds share one.
  for (size_t n = 0; n < std::size(kKinds); ++n) {
    String TKyDataSourceInfo::* const text = kKinds[n].Statement;
    if (text == nullptr) continue;
    bool named = false;
    for (size_t m = 0; m < n; ++m) named = named || kKinds[m].Statement == text;
    if (!named) f(text);
  }
}

}  // namespace

// The result points into this object and lives as long as it does; an unknown kind throws from
// KyDataSourceKind.
String* TKyDataSourceInfo::StatementOf(TKyDataSource kind) {
  String TKyDataSourceInfo::* const text = KyDataSourceKind(kind).Statement;
  return text != nullptr ? &(this->*text) : nullptr;
}

void TKyDataSourceInfo::AssignStatements(const TKyDataSourceInfo& source) {
  // Only the statement members are copied; every other field is left as it was.
  ForEachStatementText([&](String TKyDataSourceInfo::* text) { this->*text = source.*text; });
}

bool TKyDataSourceInfo::SameStatements(const TKyDataSourceInfo& other) const {
  bool same = true;
  ForEachStatementText([&](String TKyDataSourceInfo::* text) { same = same && this->*text == other.*text; });
  return same;
}

const String& TKyDataSourceInfo::Statement() const {
  // The static empty string lets a reference be returned for a kind that has no statement.
  static const String none;
  const TKyDataSourceKind& kind = Kind();
  return kind.Statement != nullptr ? this->*kind.Statement : none;
}

TKySQLOrderBy TKyDataSourceInfo::GetDefaultOrderBy() const {
  return Kind().RunsStatement() ? GetOrderByEx() : TKySQLOrderBy();
}

// SameStatements compares every kind's statement text, whatever this definition's Source is, so
// two dataset definitions whose SQL differs are unequal. DataSet is compared by pointer.
bool TKyDataSourceInfo::IsEqualTo(const TKyDataSourceInfo& other) const {
  return Name == other.Name && SearchFields == other.SearchFields && KeyFields == other.KeyFields &&
         ResultField == other.ResultField && DisplayValue == other.DisplayValue && Source == other.Source &&
         SameStatements(other) && DataSet == other.DataSet && Columns.IsEqualTo(other.Columns) &&
         HiddenButtons == other.HiddenButtons && FreeEntryModes == other.FreeEntryModes &&
         SamePaintEvent(BeforeGridCellPaint, other.BeforeGridCellPaint);
}

bool TKyDataSourceInfo::IsEmpty() const {
  // Only the origin of rows is judged (an empty statement for dsSQL, a null DataSet for
  // dsDataSet); fields and columns do not matter here.
  return Kind().OriginMissing(*this);
}

// The checks run in order and the first failure throws. Because the result field falls back to the
// first search entry, the third check fails only when both read empty after trimming and mapping.
void TKyDataSourceInfo::CheckSanity() const {
  if (Kind().OriginMissing(*this)) throw EKyDataSourceError(Kind().Missing);
  if (SearchFields.empty()) throw EKyDataSourceError(SNoSearchField);
  if (GetResultField(true).empty()) throw EKyDataSourceError(SNoResultField);
  // Only FieldNames must be non-empty; the other column lists may be empty.
  if (Columns.FieldNames.empty()) throw EKyDataSourceError(SNoColumns);
}

String TKyDataSourceInfo::ToString() const {
  String dataSetName = u"''";
  if (DataSet) dataSetName = DataSet->Name().empty() ? String(u"(unnamed)") : DataSet->Name();
  const String lines[] = {
      u"Data source:",
      u"{",
      u"  Name: '" + AnsiToString(Name) + u"'",
      u"  SearchFields: '" + SearchFields + u"'",
      u"  KeyFields: '" + KeyFields + u"'",
      u"  ResultField: '" + ResultField + u"'",
      u"  DisplayValue: '" + DisplayValue + u"'",
      u"  FreeEntryModes: " + SetToText(FreeEntryModes, {u"feUnbound", u"feBound"}),
      u"  HiddenButtons: " + SetToText(HiddenButtons, {u"btDropDown", u"btCustom"}),
      u"  Source: " + String(Kind().Name),
      // The kind's statement, read through its row, where it runs one; the
      // SQL text otherwise: a dataset definition may hold one too, and two
      // that differ there must not read alike.
      u"  SQL: '" + Trim(Kind().RunsStatement() ? Statement() : SQL) + u"'",
      u"  DataSet.Name: " + dataSetName,
      u"}",
  };
  // The lines are joined with CRLF, with no break after the last.
  String text;
  for (const String& line : lines) {
    if (!text.empty()) text += u"\r\n";
    text += line;
  }
  return text;
}

Integer TKyDataSourceInfo::GetCount(TKyDataSourceCountType list) const {
  // dctSearchFieldNames, and any value not listed, count SearchFields.
  switch (list) {
    case dctKeyFieldNames: return Count(KeyFields);
    case dctSQLFieldMappings: return Count(SQLFieldMappings);
    case dctSearchFieldNames: break;
  }
  return Count(SearchFields);
}

String TKyDataSourceInfo::GetSearchFieldNameByIndex(Integer index) const {
  // For a statement kind the name comes back as its mapped alias when a mapping matches.
  return GetActiveSQLFieldMapping(Get(SearchFields, index));
}

String TKyDataSourceInfo::GetKeyFieldNameByIndex(Integer index) const {
  return GetActiveSQLFieldMapping(Get(KeyFields, index));
}

String TKyDataSourceInfo::GetSQLFieldMappingNameByIndex(Integer index) const {
  // A mapping entry reads "name=alias", and the name is the text before the first '='. "CODE =
  // t.code" gives "CODE"; an entry without '=' is all name.
  const String entry = Get(SQLFieldMappings, index);
  return Trim(StringView(entry).substr(0, entry.find(u'=')));
}

String TKyDataSourceInfo::GetSQLFieldMappingAliasByIndex(Integer index) const {
  const String entry = Get(SQLFieldMappings, index);
  const size_t equals = entry.find(u'=');
  // Without '=' the alias is empty.
  return equals == String::npos ? String() : Trim(StringView(entry).substr(equals + 1));
}

// Mappings apply only to statement kinds, and the first name that matches ignoring case gives its
// alias. An entry without '=' therefore maps its name to an empty text, while an unmatched name
// comes back unchanged.
String TKyDataSourceInfo::GetActiveSQLFieldMapping(StringView fieldName) const {
  if (Kind().RunsStatement()) {
    const Integer count = Count(SQLFieldMappings);
    for (Integer i = 0; i < count; ++i)
      if (AnsiSameText(GetSQLFieldMappingNameByIndex(i), fieldName)) return GetSQLFieldMappingAliasByIndex(i);
  }
  return String(fieldName);
}

// The mapped search names are compared, so for a statement kind a mapped field must be asked for
// by its alias.
bool TKyDataSourceInfo::IsSearchField(StringView fieldName) const {
  const Integer count = Count(SearchFields);
  for (Integer i = 0; i < count; ++i)
    if (AnsiSameText(GetSearchFieldNameByIndex(i), fieldName)) return true;
  return false;
}

String TKyDataSourceInfo::GetResultField(bool withMapping) const {
  String result = withMapping ? GetActiveSQLFieldMapping(ResultField) : ResultField;
  // The test is made on the mapped text, so a ResultField whose mapping is empty also falls back.
  if (!result.empty()) return result;
  // The fallback applies the mapping the other way round.
  const String first = Get(SearchFields, 0);
  // For example, take a dsSQL definition with an empty ResultField, SearchFields "CODE|NAME" and
  // the mapping "CODE=t.code". GetResultField(true) gives "CODE" and GetResultField(false) gives
  // "t.code".
  return withMapping ? first : GetActiveSQLFieldMapping(first);
}

Integer TKyDataSourceInfo::GetKeyFields(std::vector<String>& fields) const {
  fields.clear();
  // The result field always comes first, so the returned count is at least 1.
  fields.push_back(GetResultField(true));
  const Integer count = Count(KeyFields);
  for (Integer i = 0; i < count; ++i) {
    String key = GetKeyFieldNameByIndex(i);
    // Only a duplicate of the result field is dropped; repeated key fields are all kept.
    if (!AnsiSameText(key, fields.front())) fields.push_back(std::move(key));
  }
  return static_cast<Integer>(fields.size());
}

void TKyDataSourceInfo::GetSearchFieldNames(std::vector<String>& fields) const {
  fields.clear();
  const Integer count = Count(SearchFields);
  for (Integer i = 0; i < count; ++i) fields.push_back(GetSearchFieldNameByIndex(i));
}

void TKyDataSourceInfo::SaveSQLFieldMappings(TStringList& list) const {
  list.Clear();
  const Integer count = Count(SQLFieldMappings);
  for (Integer i = 0; i < count; ++i)
    list.Add(GetSQLFieldMappingNameByIndex(i) + u"=" + GetSQLFieldMappingAliasByIndex(i));
}

bool TKyDataSourceInfo::DisplayValueIsSimpleField(String& fieldName) const {
  fieldName.clear();
  // Only a bracketed text qualifies: "[CODE]" passes, while "CODE" and "[A B]" do not, and neither
  // does any name holding a further '['.
  if (DisplayValue.size() < 2 || DisplayValue.front() != u'[' || DisplayValue.back() != u']') return false;
  const String inner = Trim(StringView(DisplayValue).substr(1, DisplayValue.size() - 2));
  // An empty name is no field (it would occur in every statement).
  if (inner.empty() || inner.find(u'[') != String::npos || inner.find(u' ') != String::npos) return false;
  // This is a plain uppercase substring search, so any occurrence of the name anywhere in the
  // statement counts.
  if (Kind().RunsStatement() && AnsiUpperCase(Statement()).find(AnsiUpperCase(inner)) == String::npos) return false;
  fieldName = GetActiveSQLFieldMapping(inner);
  return true;
}

String TKyDataSourceInfo::GetTableNameFromSQL(TKyFromClauseSegment segment) const {
  // Each call parses the statement anew; a kind without a statement parses an empty text.
  // fcsEntire gives the whole FROM clause, and any other segment gives the table name.
  const TKySQLParser parser = ParseStatement(seDontCare);
  return segment == fcsEntire ? parser.GetFrom() : parser.GetTableName();
}

String TKyDataSourceInfo::GetWhere() const { return ParseStatement(seDontCare).GetWhere(); }
String TKyDataSourceInfo::GetOrderBy() const { return ParseStatement(seDontCare).GetOrderBy(); }
TKySQLOrderBy TKyDataSourceInfo::GetOrderByEx() const { return ParseStatement(seDontCare).GetOrderByEx(); }

void TKyDataSourceInfo::SetStatement(String statement) {
  // A kind without a statement has none to rewrite.
  if (const TKyDataSourceKind& kind = Kind(); kind.Statement != nullptr) this->*kind.Statement = std::move(statement);
}

void TKyDataSourceInfo::SetWhere(StringView condition) {
  // The statement is parsed, rewritten and stored back through SetStatement, so a dataset kind's
  // SQL is never touched.
  SetStatement(ParseStatement(seDontCare).SetWhere(condition, true));
}

void TKyDataSourceInfo::AddToWhere(StringView condition) {
  SetStatement(ParseStatement(seDontCare).AddToWhere(condition, true));
}

void TKyDataSourceInfo::SetOrderBy(StringView fields) {
  SetStatement(ParseStatement(seDontCare).SetOrderBy(fields, true));
}

void TKyDataSourceInfo::AddToOrderBy(StringView fields) { SetOrderBy(fields); }

// ---- reserved records and the registry ----

namespace {

// Every other field keeps its default: dsSQL with an empty SQL, so IsEmpty is true for both
// reserved records.
TKyDataSourceInfo NamedOnly(const char* name) {
  TKyDataSourceInfo info;
  info.Name = name;
  return info;
}

// Register refuses to replace a record registered under one of these names, compared ignoring
// case.
constexpr const char16_t* ReservedNames[] = {u"Unassigned", u"Custom"};

std::unique_ptr<TKyDataSourceList> URegistry;

// The list is created on first use, so registering before KyDataSourceInitialize works, and any
// call after KyDataSourceFinalize creates a fresh empty list.
TKyDataSourceList& Registry() {
  if (!URegistry) URegistry = std::make_unique<TKyDataSourceList>();
  return *URegistry;
}

}  // namespace

const TKyDataSourceInfo& KyUnassignedDataSource() {
  // Built once, on the first call, and shared by every caller afterwards.
  static const TKyDataSourceInfo info = NamedOnly("Unassigned");
  return info;
}

const TKyDataSourceInfo& KyCustomDataSource() {
  static const TKyDataSourceInfo info = NamedOnly("Custom");
  return info;
}

void TKyDataSourceList::Register(const TKyDataSourceInfo& dataSource) {
  if (dataSource.Name.empty()) throw EKyDataSourceError(SUnnamed);
  const String name = AnsiToString(dataSource.Name);
  TKyDataSourceInfo* found = Find(name);
  if (!found) {
    // A new name appends an owned copy, which keeps the registration order.
    FItems.push_back({name, std::make_unique<TKyDataSourceInfo>(dataSource)});
    return;
  }
  // The reserved check runs only when a record of that name already exists. After Clear, a
  // reserved name can therefore be added again as new.
  for (const char16_t* reserved : ReservedNames)
    if (AnsiSameText(name, reserved)) throw EKyDataSourceError(Format(SReservedName, {String(reserved)}));
  *found = dataSource;
}

void TKyDataSourceList::Unregister(StringView name) {
  // Only the first match is removed, and an unknown name does nothing. Erasing destroys the owned
  // record, so pointers from Find to it dangle.
  auto it = std::find_if(FItems.begin(), FItems.end(), [&](const Item& item) { return AnsiSameText(item.Name, name); });
  if (it != FItems.end()) FItems.erase(it);
}

// A linear scan ignoring case. The result is a mutable pointer to the owned record, not a copy.
TKyDataSourceInfo* TKyDataSourceList::Find(StringView name) const {
  for (const Item& item : FItems)
    if (AnsiSameText(item.Name, name)) return item.Info.get();
  return nullptr;
}

void RegisterDataSource(const TKyDataSourceInfo& dataSource) { Registry().Register(dataSource); }
void UnregisterDataSource(StringView name) { Registry().Unregister(name); }
void UnregisterAllDataSources() { Registry().Clear(); }

bool MakeDataSourceCopy(StringView name, TKyDataSourceInfo& dataSource) {
  const TKyDataSourceInfo* found = Registry().Find(name);
  if (!found) return false;
  // dataSource is left untouched when the name is not found.
  dataSource = *found;
  return true;
}

TKyDataSourceInfo* FindDataSource(StringView name) { return Registry().Find(name); }

void KyDataSourceInitialize() {
  // Without this Clear, a second initialisation would throw, because the reserved records already
  // exist and cannot be registered again.
  Registry().Clear();
  RegisterDataSource(KyUnassignedDataSource());
  RegisterDataSource(KyCustomDataSource());
}

void KyDataSourceFinalize() {
  UnregisterAllDataSources();
  // The list itself is released; the next Registry() call builds a new one.
  URegistry.reset();
}
