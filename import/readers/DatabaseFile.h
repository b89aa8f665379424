// What the table readers of the older desktop databases share: loading from
// a named file through the reader's own stream, the sheet caption, the cell
// delivery and the small decoding helpers their formats have in common.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "import/ImportColumns.h"
#include "import/readers/SpreadSheetFile.h"
#include "platform/rtl/ByteReader.h"
#include "tablefiles/TableFileParts.h"

class TDatabaseFile : public TSpreadSheetFile {
 public:
  explicit TDatabaseFile(TComponent* owner = nullptr);
  const char* ClassName() const override { return "TDatabaseFile"; }

  const String& Password() const { return FPassword; }
  virtual void SetPassword(const String& value) { FPassword = value; }
  // The records the run can ask for; never more than the file holds.
  virtual Integer RecordCount() const = 0;
  // The memos read empty because the table's memo file is missing, and the
  // file looked for, so that the run can say so.
  Integer MissingMemos() const { return FMissingMemos; }
  const String& MemoFileName() const { return FMemoName; }
  // The memo references read empty because they name no memo of the memo
  // file, so that the run can say so as well.
  Integer DamagedMemos() const { return FDamagedMemos; }
  // Whole records the file holds after the ones its header counts: a
  // table its writer never finished counting, which the run tells as
  // damaged (0 for a sound table, and for formats that keep no count).
  UInt64 UncountedRecords() const { return FUncountedRecords; }
  // One import column per field of the table, in field order.
  virtual void DescribeColumns(TSMIColumns& columns) const = 0;

  // The base checks, then the file is read through its own stream, which
  // closes when the load ends.
  void LoadFromFile(const String& fileName) override;
  // Releases the table stream and closes the memo or BLOB file.
  void AfterLoad() override;
  Integer FindColumn(const String& fieldName) override;
  void FillColumnList(TColumnList& list, const String& fieldList) override;

 protected:
  // The sheet's caption from the file name; the used range is detected
  // unless every record status is loaded.
  void PrepareSheet(TSMIRowStatuses allStatuses);
  // The load every reader shares: the base step and BeforeLoad, then
  // `parse` reads the header and the fields; the reader keeps the table
  // for LoadRecord, or (the preview) loads every record into the sheet.
  // AfterLoad runs when the load fails.
  void LoadTable(TStream& stream, const std::function<void(TByteReader& in)>& parse);
  // The record at the offset into `record`; what the file lacks reads as
  // zeros.
  void ReadRecordBytes(UInt64 offset, std::vector<Byte>& record);
  // The preview's load: records 0, 1, ... until the count or the load
  // range ends, the sheet row advancing for accepted records only.
  void LoadAllRecords();
  // Reads record recNo and delivers it as sheet row `row`.
  virtual bool LoadRecordAt(Integer recNo, Integer row) = 0;
  // Delivers one cell of the current record.
  void Cell(Integer row, Integer column, const Variant& value, TSMICellType type, TAlignment alignment) {
    OnCellValue(this, 0, row, column, 0, value, alignment, type);
  }
  // Ends a delivered record: its sheet row exists also when all its fields
  // are empty, and it has its status.
  void EndRecord(Integer row, TSMIRowStatus status);
  // The table's memo or BLOB file (the table's name with the extension, in
  // small letters or in capitals), opened on first use; nullptr when there
  // is none or it cannot be opened. SideFileName is the file looked for.
  TByteReader* SideFile(StringView extension);
  const String& SideFileName() const { return FSideName; }
  void CloseSideFile();
  // Asks `ask` for the password (into FPassword) until `valid` takes it or
  // the asker stops; without an asker the given password alone is tried.
  // An asker that never stops is asked a bounded number of times, so a
  // wrong answer repeated for ever cannot hang the load.
  bool AskForPassword(const TSMIOnPasswordEvent& ask, const std::function<bool(const String&)>& valid);
  // The field names, for FindColumn and FillColumnList.
  std::vector<String> FFieldNames;
  String FPassword;
  // The table between the load and AfterLoad.
  std::optional<TByteReader> FTable;
  Integer FMissingMemos = 0;
  Integer FDamagedMemos = 0;
  String FMemoName;
  UInt64 FUncountedRecords = 0;

 private:
  bool FSideTried = false;
  String FSideName;
  std::unique_ptr<TStream> FSideStream;
  std::optional<TByteReader> FSide;
};

// One column per field: its name, its length as the size and its type.
template <class TField, class TTypeOf>
void AddFieldColumns(TSMIColumns& columns, const std::vector<TField>& fields, TTypeOf typeOf) {
  for (const TField& f : fields) {
    TSMIColumn& column = *columns.Add();
    column.FieldName = f.FieldName;
    column.Size = f.Length;
    column.DataType = typeOf(f);
  }
}
