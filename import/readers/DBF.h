// The dBase and FoxPro table reader: a ".dbf" table and its memo file
// (".dbt", ".fpt" or ".smt"), one record at a time. The table-files
// library's TDBFTable reads the layout; this class decodes the fields of
// its records into cells. Columns are named by field name; the import
// component asks for record n whenever it needs row n, and the wizard's
// preview loads the first records into sheet 0.
#pragma once

#include <span>
#include <vector>

#include "import/ImportTypes.h"
#include "import/readers/SpreadSheetFile.h"
#include "platform/rtl/Strings.h"
#include "tablefiles/DBFTable.h"

// The import's names of the table layout (the export's writer names the
// same flavours, header and descriptor): one of each underneath.
namespace SMI {

using ::TDBFVersion;
using enum ::TDBFVersion;
using ::TDBFMemoType;
using enum ::TDBFMemoType;
using ::TDBFHeader;
using ::TDBFField;

}  // namespace SMI

class TDBF : public TSpreadSheetFile {
 public:
  static constexpr Integer MaxFields = TDBFTable::MaxFields;

  explicit TDBF(TComponent* owner = nullptr);
  ~TDBF() override;
  const char* ClassName() const override { return "TDBF"; }

  SMI::TDBFVersion DBFVersion() const { return FTableFile.Version(); }
  const SMI::TDBFHeader& Header() const { return FTableFile.Header(); }
  const std::vector<SMI::TDBFField>& Fields() const { return FTableFile.Fields(); }
  // The records the file can hold (TDBFTable::RecordCount).
  Integer RecordCount() const { return FTableFile.RecordCount(); }
  // Whole records after the counted ones (TDBFTable::UncountedRecords).
  UInt64 UncountedRecords() const { return FTableFile.UncountedRecords(); }

  bool IsEncrypted() override { return Header().Encrypted != 0; }
  // The memo text of a block, in the table's code page; empty for block 0
  // or a missing memo file.
  String ReadBLOBValue(Cardinal block, Cardinal length) override;
  // The memos read empty because the memo file was missing, and the name
  // looked for, since the table was opened.
  Integer MissingMemos() const { return FTableFile.MissingMemos(); }
  // The memo references read empty because they name no memo of the memo
  // file (TDBFTable::DamagedMemos).
  Integer DamagedMemos() const { return FTableFile.DamagedMemos(); }
  const String& MemoFileName() const { return FTableFile.MemoFileName(); }
  // The code page of the table's texts (by its language byte), the
  // process's when it names none.
  int TextCodePage() const { return FTableFile.TextCodePage(); }
  // The code page the language byte names; 0 when it names none.
  int DeclaredCodePage() const { return FTableFile.DeclaredCodePage(); }
  // A language byte that names no code page we know (TDBFTable).
  bool HasUnknownLanguage() const { return FTableFile.HasUnknownLanguage(); }
  void LoadFromFile(const String& fileName) override;
  void LoadFromStream(TStream& stream) override;
  void BeforeLoad() override;
  void AfterLoad() override;
  bool LoadRecord(Integer recNo) override;
  // Makes record recNo the current one without delivering its cells: its
  // fields are read one by one as FieldValue asks for them. False, as for
  // LoadRecord, for a record past the end or of a status not loaded.
  bool SelectRecord(Integer recNo);
  // The value of field `column` of the record SelectRecord chose (null for
  // an empty field or a column that does not exist).
  void FieldValue(Integer column, Variant& value);
  Integer FindColumn(const String& fieldName) override;
  void FillColumnList(TColumnList& list, const String& fieldList) override;

  // Field names and character fields in the table's code page.
  String TranslateString(std::string_view bytes) const { return FTableFile.TranslateString(bytes); }
  // The same text into value, reusing the text value already holds.
  void TranslateInto(std::string_view bytes, Variant& value);

 private:
  // The field of this name (without regard to case); -1 for none.
  Integer FindColumnNamed(StringView wanted);
  // Reads record recNo and delivers its cells as sheet row `row`.
  bool LoadRecordAt(Integer recNo, Integer row);
  // The bytes of record recNo and its status; empty past the end. They stay
  // valid until the table is read again.
  std::span<const Byte> RecordBytes(Integer recNo, TSMIRowStatus& status);
  // The value of a field of the record (its deletion flag first).
  void DecodeField(const SMI::TDBFField& field, std::span<const Byte> record, Variant& value, TSMICellType& type,
                   TAlignment& alignment);

  TDBFTable FTableFile;
  std::vector<String> FUpperNames;  // for FindColumn
  size_t FNextColumn = 0;            // where FindColumn starts looking
  std::span<const Byte> FSelected;  // the record SelectRecord chose
  // Whether ASCII bytes read as themselves in code page FProbedCodePage,
  // tried once per code page: ASCII text then needs no converter.
  int FProbedCodePage = 0;
  bool FAsciiPassesThrough = false;
};

// True when every character is a space or a zero character.
bool StrIsEmpty(std::string_view text);
// The import column type of a field.
TSMIDataType DBFFieldDataType(const SMI::TDBFField& field, SMI::TDBFVersion version);
