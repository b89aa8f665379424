// The dBase and FoxPro table reader: a ".dbf" table and its memo file
// (".dbt", ".fpt" or ".smt"), one record at a time. Columns are named by
// field name; the import component asks for record n whenever it needs row
// n, and the wizard's preview loads the first records into sheet 0.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "import/ImportTypes.h"
#include "import/readers/SpreadSheetFile.h"
#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Strings.h"

// In the import's namespace: the dBase writer of the export declares the same
// names with its own fields.
namespace SMI {

enum TDBFVersion : Byte {
  dBase3, dBase3Memo, dBase3Plus, dBase3PlusMemo, FoxPro, FoxProMemo, dBase4, dBase4Memo, VFP3,
  dBase5, dBase7, dBase7Memo, FoxBASE1, FoxBASE2, VFP3AutoIncrement, HyperSix, VFP3Binary, dBase4SQL,
  dBase4SQLSys, FoxPro2
};
enum TDBFMemoType : Byte { dmDBT, dmFPT, dmSMT };

struct TDBFHeader {
  Byte VersionNumber = 0;
  Byte LastUpdateYear = 0, LastUpdateMonth = 0, LastUpdateDay = 0;
  Cardinal NumberOfRecords = 0;
  Word HeaderSize = 0;
  Word RecordSize = 0;
  Byte IncompleteTransaction = 0;
  Byte Encrypted = 0;
  Byte MDXIsExist = 0;
  Byte LanguageID = 0;
  Integer NumberOfFields = 0;
};

struct TDBFField {
  String FieldName;
  char FieldType = 'C';
  Integer Address = 0;  // offset in the record (after the deletion flag)
  Byte Length = 0;
  Byte Decimals = 0;
};

}  // namespace SMI

class TDBF : public TSpreadSheetFile {
 public:
  static constexpr Integer MaxFields = 4096;

  explicit TDBF(TComponent* owner = nullptr);
  ~TDBF() override;
  const char* ClassName() const override { return "TDBF"; }

  SMI::TDBFVersion DBFVersion() const { return FDBFVersion; }
  SMI::TDBFMemoType DBFMemoType() const { return FDBFMemoType; }
  void SetDBFMemoType(SMI::TDBFMemoType value) { FDBFMemoType = value; }
  const SMI::TDBFHeader& Header() const { return DBHeader; }
  const std::vector<SMI::TDBFField>& Fields() const { return FFields; }
  // The records the file can hold: the header's count, never more than the
  // file's bytes after the header make up, so a forged count cannot make a
  // run walk billions of missing records.
  Integer RecordCount() const { return FRecordCount; }

  bool IsEncrypted() override { return DBHeader.Encrypted != 0; }
  // The memo text of a block, in the table's code page; empty for block 0
  // or a missing memo file.
  String ReadBLOBValue(Cardinal block, Cardinal length) override;
  // The memos read empty because the memo file was missing, and the name
  // looked for, since the table was opened.
  Integer MissingMemos() const { return FMissingMemos; }
  const String& MemoFileName() const { return FMemoName; }
  // The memo file as the table's load found it (OpenMemo): whether it is
  // there, its block size and the first block it has not given out (0 when
  // its header says none).
  bool HasMemoFile() const { return FMemo.has_value(); }
  Cardinal MemoBlockSize() const { return FMemoBlockSize; }
  Cardinal MemoNextBlock() const { return FMemoNextBlock; }
  // Whether the memo file has FoxPro's layout (big-endian header, block
  // headers that count the text alone).
  bool FoxProMemoLayout() const;
  // Whether a field of this type refers to the memo file.
  bool IsMemoField(char type) const;
  // The code page of the table's texts (by its language byte), the
  // process's when it names none.
  int TextCodePage() const { return FTextCodePage != 0 ? FTextCodePage : AnsiCodePage(); }
  // The code page the language byte names; 0 when it names none.
  int DeclaredCodePage() const { return FDeclaredCodePage; }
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
  String TranslateString(std::string_view bytes) const;
  // The same text into value, reusing the text value already holds.
  void TranslateInto(std::string_view bytes, Variant& value);

 private:
  // A file that ends inside its header: its fields and records are lost,
  // never read as a table of no rows.
  [[noreturn]] void RaiseCutHeader(UInt64 fileSize, UInt64 headerSize) const;
  // Refuses a table whose records do not lie where its header places them;
  // plainHeaderEnd is where a header holding its field list alone would
  // end (0: unknown).
  void CheckRecordsLineUp(TByteReader& in, UInt64 plainHeaderEnd) const;
  // The code pages of the language byte just read.
  void TakeCodePage();
  void OpenMemo();
  // The bytes of the memo at a block; none for block 0 or a missing memo
  // file (counted).
  std::string MemoBytes(Cardinal block);
  // The field of this name (without regard to case); -1 for none.
  Integer FindColumnNamed(StringView wanted);
  // Reads record recNo and delivers its cells as sheet row `row`.
  bool LoadRecordAt(Integer recNo, Integer row);
  // The bytes of record recNo and its status; empty past the end. They stay
  // valid until the table is read again.
  std::span<const Byte> RecordBytes(Integer recNo, TSMIRowStatus& status);
  // The bytes of a field inside a record: a field that reaches past the
  // record keeps only its bytes inside it.
  std::span<const Byte> FieldBytes(std::span<const Byte> record, const SMI::TDBFField& field) const;
  void DecodeField(const SMI::TDBFField& field, std::span<const Byte> raw, Variant& value, TSMICellType& type,
                   TAlignment& alignment);

  SMI::TDBFVersion FDBFVersion = SMI::dBase3;
  SMI::TDBFMemoType FDBFMemoType = SMI::dmDBT;
  SMI::TDBFHeader DBHeader;
  std::vector<SMI::TDBFField> FFields;
  std::vector<String> FUpperNames;  // for FindColumn
  size_t FNameRoom = 11;             // the characters a name may have in the table's layout
  size_t FNextColumn = 0;            // where FindColumn starts looking
  Integer FRecordCount = 0;
  std::optional<TByteReader> FTable;
  std::vector<Byte> FRecord;
  std::span<const Byte> FSelected;  // the record SelectRecord chose
  // Whether ASCII bytes read as themselves in code page FProbedCodePage,
  // tried once per code page: ASCII text then needs no converter.
  int FProbedCodePage = 0;
  int FTextCodePage = 0, FDeclaredCodePage = 0;  // TakeCodePage
  bool FAsciiPassesThrough = false;
  // The memo file, opened on the first memo read.
  bool FMemoTried = false;
  String FMemoName;  // the memo file looked for
  Integer FMissingMemos = 0;
  std::unique_ptr<TStream> BLOBStream;
  std::optional<TByteReader> FMemo;
  Cardinal FMemoBlockSize = 512;
  Cardinal FMemoNextBlock = 0;  // the memo header's first free block, 0 when it says none
  Cardinal FTableStamp = 0;     // the stamp a memo file of this table carries (MemoFileStamp.h)
};

// The version a table's first byte selects; dBase3 for an unknown byte.
SMI::TDBFVersion DBFVersionOfByte(Byte versionByte);
// The code page a language driver byte names (0 for none we know), and the
// byte that names a code page (0 for a code page without one).
int DBFCodePageOfLanguage(Byte languageID);
Byte DBFLanguageOfCodePage(int codePage);
// "dBase III", "Visual FoxPro 3", ...; empty for an unknown byte.
String GetStrFileType(Byte versionByte);
// "String", "Number", ... for a field type; "<unknown>" for any other.
String GetStrFieldType(char fieldType);
// True when every character is a space or a zero character.
bool StrIsEmpty(std::string_view text);
// The import column type of a field.
TSMIDataType DBFFieldDataType(const SMI::TDBFField& field, SMI::TDBFVersion version);
