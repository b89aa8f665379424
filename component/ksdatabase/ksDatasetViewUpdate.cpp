/*
 * Builds the owner dataset's insert, update, delete and refresh statements from the update table,
 * the key names and the fields the current row changed. The key, ignore and not-updatable settings
 * are name lists separated by ";" or ",", matched without regard to case. RowChange picks the kind
 * of change, either from the dataset's state or from FCachedRow, which ApplyIUDSQLForCachedRow
 * sets only for one ApplyIUDSQLToOwnerDataset call. The statement builders read that kind through
 * ModifiedFieldList. Audit columns get the server's clock or the database's user id instead of
 * parameters.
 */
#include "component/ksdatabase/ksDatasetViewUpdate.h"

#include <algorithm>
#include <vector>

#include "component/ksdatabase/ksDatabase.h"
#include "component/ksdatabase/ksDataset.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/sql/NamedParams.h"
#include "runtime/dbFunctionsSQL.h"
#include "runtime/ksSQL.h"
#include "runtime/ksVrn.h"

namespace {

// IsFieldIgnored skips this column whatever the ignore list holds.
constexpr char16_t SIdentity[] = u"anQId";
// The four audit columns; IsAudit matches any of them without regard to case.
constexpr char16_t STimeIns[] = u"adTimeIns";
constexpr char16_t STimeChg[] = u"adTimeChg";
constexpr char16_t SUserIns[] = u"anUserIns";
constexpr char16_t SUserChg[] = u"anUserChg";

// Names in a list separated by ";" (or ","), without quoting.
std::vector<String> SplitNames(StringView text) {
  std::vector<String> names;
  String current;
  // Example: " a; b,,c " gives {"a","b","c"}, because blank pieces are dropped and each name is
  // trimmed.
  for (WideChar c : text) {
    if (c == u';' || c == u',') {
      if (!Trim(current).empty()) names.push_back(Trim(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!Trim(current).empty()) names.push_back(Trim(current));
  return names;
}

// The list is split again on every call; "Id" matches "ID;Name" because SameText ignores case.
bool InNames(StringView name, StringView list) {
  for (const String& item : SplitNames(list))
    if (SameText(item, name)) return true;
  return false;
}

// The delimiter goes only between items, so an empty vector gives an empty string.
String Join(const std::vector<String>& items, StringView delimiter) {
  String result;
  for (const String& item : items) {
    if (!result.empty()) result += delimiter;
    result += item;
  }
  return result;
}

bool IsAudit(StringView name) {
  return SameText(name, STimeIns) || SameText(name, STimeChg) || SameText(name, SUserIns) ||
         SameText(name, SUserChg);
}

}  // namespace

String TksDatasetViewUpdate::TableForUpdate() const {
  // A table set here wins. If only blanks are set, or there is no owner, the stored value itself
  // is returned.
  if (!Trim(FTableForUpdate).empty() || FDatasetOwner == nullptr) return FTableForUpdate;
  return FDatasetOwner->UpdatingTable();
}

void TksDatasetViewUpdate::SetTableForUpdate(const String& value) {
  FTableForUpdate = value;
  // Both setters recompute the flag, so generation turns on once both the table and the keys are
  // set. EnabledSQLChange checks both values again, so SetEnabledSQLChange alone cannot turn it on
  // without them.
  FEnabledSQLChange = !Trim(FTableForUpdate).empty() && !Trim(FPrimaryFields).empty();
}

void TksDatasetViewUpdate::SetPrimaryFields(const String& value) {
  std::vector<String> names = SplitNames(value);
  // Example: "id; Code ;ID" splits to {id, Code, ID} and sorts by upper case to {Code, id, ID};
  // the sort is stable, so id stays before ID. The first name of each run is kept, giving
  // "Code;id".
  std::stable_sort(names.begin(), names.end(),
                   [](const String& a, const String& b) { return CompareStr(UpperCase(a), UpperCase(b)) < 0; });
  std::vector<String> unique;
  for (const String& name : names)
    if (unique.empty() || !SameText(unique.back(), name)) unique.push_back(name);
  FPrimaryFields = Join(unique, u";");
  FEnabledSQLChange = !Trim(FTableForUpdate).empty() && !Trim(FPrimaryFields).empty();
}

bool TksDatasetViewUpdate::EnabledSQLChange() const {
  return !Trim(FTableForUpdate).empty() && !Trim(FPrimaryFields).empty() && FEnabledSQLChange;
}

void TksDatasetViewUpdate::Clear() {
  // FEnabledSQLChange is left as it was, but EnabledSQLChange reports false once the table and
  // keys are empty.
  if (FDatasetOwner != nullptr) FDatasetOwner->FreeFieldsChangePKey();
  FNotUpdatableFields.clear();
  FTableForUpdate.clear();
  FPrimaryFields.clear();
  FIgnoreFields.clear();
  FLastModifiedFields.clear();
}

bool TksDatasetViewUpdate::IsFieldIgnored(StringView fieldName) const {
  return SameText(fieldName, SIdentity) || InNames(fieldName, FIgnoreFields);
}

bool TksDatasetViewUpdate::IsFieldUpdatable(StringView fieldName) const {
  return !IsFieldIgnored(fieldName) && !InNames(fieldName, FNotUpdatableFields);
}

void TksDatasetViewUpdate::AddNotUpdatableField(const String& fieldName) {
  if (InNames(fieldName, FNotUpdatableFields)) return;
  // Names are appended with ";" so SplitNames and InNames can read the list.
  FNotUpdatableFields += (FNotUpdatableFields.empty() ? u"" : u";") + fieldName;
}

TUpdateRecKind TksDatasetViewUpdate::RowChange() const {
  // While a cached row is being applied, its kind overrides the dataset's state; any state other
  // than insert or edit counts as delete.
  if (FCachedRow) return *FCachedRow;
  const TDataSetState state = FDatasetOwner->State();
  return state == dsInsert ? ukInsert : state == dsEdit ? ukUpdate : ukDelete;
}

bool TksDatasetViewUpdate::IsFieldForUpdateOrModified(const TField& field) const {
  const TUpdateRecKind change = RowChange();
  const String& name = field.FieldName();
  // On update the change audit columns are always written, and on insert all four are, even when
  // the row left them untouched.
  if (change == ukUpdate && (SameText(name, STimeChg) || SameText(name, SUserChg))) return true;
  if (change == ukInsert && IsAudit(name)) return true;
  // A cached insert writes only the columns that carry a value, so null ones take the table's
  // defaults.
  if (FCachedRow && *FCachedRow == ukInsert) return !field.IsNull();
  // A cached row's blob has no modified mark of its own: its value against
  // the one before the change tells.
  if (FCachedRow && field.IsBlob()) {
    const Variant now = field.NewValue();
    const Variant before = field.OldValue();
    return now.IsNull() != before.IsNull() || !TksVrn::AreSame({now, before});
  }
  // Otherwise the dataset's own modified mark decides.
  return TksSQL::IsFieldModified(field);
}

std::vector<String> TksDatasetViewUpdate::ModifiedFieldList(bool returnAllUpdatable) {
  // Fields are filtered by change only for an insert or update, and only when neither the caller
  // nor the dataset option asks for all fields. In delete state, every writable field is listed.
  const bool onlyChanged = !returnAllUpdatable && !FDatasetOwner->Options.UpdateAllFields &&
                           RowChange() != ukDelete;
  std::vector<String> names;
  bool changed = false;
  for (TField* field : FDatasetOwner->Fields()) {
    // Read-only fields, non-data fields and ignored fields are never written.
    if (field->ReadOnly() || field->FieldKind() != fkData || IsFieldIgnored(field->FieldName())) continue;
    if (onlyChanged) {
      if (!IsFieldForUpdateOrModified(*field)) continue;
      // Only a non-audit field marks the row as changed; audit columns alone do not.
      if (!IsAudit(field->FieldName())) changed = true;
    }
    names.push_back(field->FieldName());
  }
  // A row that changed nothing writes nothing, not every field again (nor
  // only its audit columns); a new row without values takes the defaults.
  if (onlyChanged && !changed) names.clear();
  // The retry passes true, so the recursion goes at most one level deep.
  if (names.empty() && !onlyChanged && !returnAllUpdatable) return ModifiedFieldList(true);
  return names;
}

String TksDatasetViewUpdate::ModifiedFields(bool returnAllUpdatable, WideChar delimiter) {
  // The joined result is also kept for LastModifiedFields.
  FLastModifiedFields = Join(ModifiedFieldList(returnAllUpdatable), String(1, delimiter));
  return FLastModifiedFields;
}

std::vector<String> TksDatasetViewUpdate::AllFieldList() const {
  std::vector<String> names;
  for (TField* field : FDatasetOwner->Fields())
    if (field->FieldKind() == fkData && !IsFieldIgnored(field->FieldName())) names.push_back(field->FieldName());
  return names;
}

String TksDatasetViewUpdate::AllFields(WideChar delimiter) const { return Join(AllFieldList(), String(1, delimiter)); }

namespace {

// The naming of the dataset's connection, known from its first connect on
// (also while the connection is lost); the standard's before.
const TSqlNaming& NamingOf(const TksDataset& dataset) {
  // This default naming is used while the dataset has no connection object.
  static const TSqlNaming standard;
  const TMSConnection* connection = dataset.Connection();
  return connection != nullptr ? connection->Odbc().Naming() : standard;
}

}  // namespace

String TksDatasetViewUpdate::ColumnName(StringView name) const {
  const TSqlNaming& naming = NamingOf(*FDatasetOwner);
  // A field's column by the name the server gave it: a field called
  // otherwise in the dataset (upper-cased) names no column.
  if (const TField* field = FDatasetOwner->FindField(name))
    return QuotedSqlName(FDatasetOwner->ColumnName(*field), naming.Quote);
  // A name with no matching field is written through SqlWrittenName using the connection's naming.
  return SqlWrittenName(name, naming);
}

String TksDatasetViewUpdate::TableName(StringView name) const {
  // A blank name gives an empty string rather than a quoted empty name.
  if (Trim(name).empty()) return String();
  return SqlWrittenName(name, NamingOf(*FDatasetOwner));
}

String TksDatasetViewUpdate::UserId() const {
  TksDatabase* database = FDatasetOwner->Database();
  // Without a database, user id 0 is written.
  return IntToStr(database != nullptr ? database->anUserID() : 0);
}

String TksDatasetViewUpdate::WhereCondition(bool prefixOld) const {
  std::vector<String> conditions;
  for (const String& key : SplitNames(FPrimaryFields))
    conditions.push_back(ColumnName(key) + u" = " + ParamMarker((prefixOld ? u"OLD_" : u"") + key));
  return Join(conditions, u" and ");
}

String TksDatasetViewUpdate::InsertSQL() {
  const std::vector<String> names = ModifiedFieldList(false);
  FLastModifiedFields = Join(names, u",");
  const String table = TableName(TableForUpdate());
  // With no columns to write, the row takes all the table's defaults.
  if (names.empty()) return u"insert into " + table + u" default values";
  std::vector<String> columns, values;
  for (const String& name : names) {
    columns.push_back(ColumnName(name));
    // Audit columns get GetDate() or the user id as literal text rather than a parameter.
    if (SameText(name, STimeChg) || SameText(name, STimeIns)) values.push_back(u"GetDate()");
    else if (SameText(name, SUserIns) || SameText(name, SUserChg)) values.push_back(UserId());
    else values.push_back(ParamMarker(name));
  }
  return u"insert into " + table + u"(" + Join(columns, u",") + u") values(" + Join(values, u",") + u")";
}

String TksDatasetViewUpdate::UpdateSQL() {
  std::vector<String> sets;
  bool real = false;  // a column beside the audit ones
  const std::vector<String> names = ModifiedFieldList(false);
  FLastModifiedFields = Join(names, u",");
  for (const String& name : names) {
    // Ignored and not-updatable fields are dropped from the set list, but they still appear in
    // FLastModifiedFields.
    if (!IsFieldUpdatable(name)) continue;
    real = real || !IsAudit(name);
    if (SameText(name, STimeChg)) sets.push_back(ColumnName(name) + u" = GetDate()");
    else if (SameText(name, SUserChg)) sets.push_back(ColumnName(name) + u" = " + UserId());
    else sets.push_back(ColumnName(name) + u"=" + ParamMarker(name));
  }
  // Nothing but the audit columns to set: no statement at all.
  if (!real) return String();
  // The OLD_ markers find the row by its key from before the change, so an edited key field still
  // matches.
  return u"update " + TableName(TableForUpdate()) + u" set " + Join(sets, u",") + u" where " + WhereCondition(true);
}

String TksDatasetViewUpdate::DeleteSQL() const {
  // Delete binds the key markers without the OLD_ prefix.
  return u"delete from " + TableName(TableForUpdate()) + u" where " + WhereCondition(false);
}

String TksDatasetViewUpdate::RefreshSQL() const {
  std::vector<String> columns;
  for (const String& name : AllFieldList()) columns.push_back(ColumnName(name));
  // The table comes from the dataset's own SQL text, not from TableForUpdate.
  return u"select " + Join(columns, u",") + u" from " + TableName(sqlGetTableNameFromSQL(FDatasetOwner->SQL())) + u" where " +
         WhereCondition(false);
}

void TksDatasetViewUpdate::ApplyIUDSQLForCachedRow(TUpdateRecKind kind) {
  FCachedRow = kind;
  // The guard clears FCachedRow even when building a statement throws, so later calls go back to
  // the dataset's state.
  TScopeExit clear([this] { FCachedRow.reset(); });
  ApplyIUDSQLToOwnerDataset();
}

void TksDatasetViewUpdate::ApplyIUDSQLToOwnerDataset() {
  // While generation is off, the dataset keeps whatever statements it already had.
  if (!EnabledSQLChange()) return;
  FDatasetOwner->SQLInsert = InsertSQL();
  // InsertSQL and UpdateSQL both overwrite FLastModifiedFields, so after this call it holds the
  // update's list.
  FDatasetOwner->SQLUpdate = UpdateSQL();
  FDatasetOwner->SQLDelete = DeleteSQL();
  FDatasetOwner->SQLRefresh = RefreshSQL();
}
