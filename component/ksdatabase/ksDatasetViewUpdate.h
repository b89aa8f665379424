// The dataset's update-statement generator: given the table to write and
// its key fields, it writes the dataset's insert, update, delete and refresh
// statements itself, naming only the columns the current row changed plus
// the audit columns the server fills.
#pragma once

#include <vector>

#include <optional>

#include "platform/rtl/Strings.h"
#include "table/Data.h"

class TksDataset;
class TField;

class TksDatasetViewUpdate {
 public:
  explicit TksDatasetViewUpdate(TksDataset* datasetOwner) : FDatasetOwner(datasetOwner) {}
  TksDatasetViewUpdate(const TksDatasetViewUpdate&) = delete;
  TksDatasetViewUpdate& operator=(const TksDatasetViewUpdate&) = delete;

  TksDataset* DatasetOwner() const { return FDatasetOwner; }
  const String& LastModifiedFields() const { return FLastModifiedFields; }

  // The table, or the dataset's updating table while none is set.
  String TableForUpdate() const;
  void SetTableForUpdate(const String& value);
  const String& PrimaryFields() const { return FPrimaryFields; }
  // Sorted without regard to case, each name once.
  void SetPrimaryFields(const String& value);
  const String& IgnoreFields() const { return FIgnoreFields; }
  void SetIgnoreFields(const String& value) { FIgnoreFields = value; }
  // On only while a table and keys are set.
  bool EnabledSQLChange() const;
  void SetEnabledSQLChange(bool value) { FEnabledSQLChange = value; }

  void Clear();
  bool IsFieldIgnored(StringView fieldName) const;
  bool IsFieldUpdatable(StringView fieldName) const;
  void AddNotUpdatableField(const String& fieldName);

  // The columns to write, joined with delimiter: in edit and insert state
  // only those the row changed (and the audit columns), else every
  // writable one. A row that changed nothing gives none.
  String ModifiedFields(bool returnAllUpdatable, WideChar delimiter);
  String AllFields(WideChar delimiter) const;

  // The four statements for the row as it stands; an update that would
  // set nothing is empty.
  String InsertSQL();
  String UpdateSQL();
  String DeleteSQL() const;
  String RefreshSQL() const;
  // Sets the dataset's statements while generation is on.
  void ApplyIUDSQLToOwnerDataset();
  // The same for a row of the cache being applied (kind: ukInsert or
  // ukUpdate), the dataset browsing with the row's new values in its
  // fields and its values from before the change as their old ones: an
  // insert names the row's own columns that carry a value, an update the
  // columns it changed, found by the key it had.
  void ApplyIUDSQLForCachedRow(TUpdateRecKind kind);

 private:
  bool IsFieldForUpdateOrModified(const TField& field) const;
  // What the statements are made for: the edit or insert in progress, or
  // the cached row being applied; ukDelete for neither.
  TUpdateRecKind RowChange() const;
  String WhereCondition(bool prefixOld) const;
  // ModifiedFields and AllFields as lists: a name may hold the delimiter.
  std::vector<String> ModifiedFieldList(bool returnAllUpdatable);
  std::vector<String> AllFieldList() const;
  // A column's name as a statement writes it: always quoted in the
  // database's way, so a column named Order, Key or User is a name, not a
  // keyword. A name the dataset has as a field is written as the server
  // reported it; another one (a key the host typed) as a bare name would
  // be read.
  String ColumnName(StringView name) const;
  // A table's name as the host wrote it, every part quoted the same way.
  String TableName(StringView name) const;
  String UserId() const;

  TksDataset* FDatasetOwner;
  String FLastModifiedFields;
  String FTableForUpdate;
  String FPrimaryFields;
  String FIgnoreFields;
  String FNotUpdatableFields;
  bool FEnabledSQLChange = false;
  // Set while the statements of a cached row are made.
  std::optional<TUpdateRecKind> FCachedRow;
};
