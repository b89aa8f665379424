// A dBase or FoxPro table (".dbf") as its file lays it out: the header,
// the field descriptors, the records as bytes and the memo file beside the
// table. The import's reader decodes the fields of its records into cells;
// an append reads the table it extends through this class alone.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Strings.h"
#include "tablefiles/DBFLayout.h"

class TStream;
class TDBFMemoFile;

class TDBFTable {
 public:
  static constexpr Integer MaxFields = 4096;

  TDBFTable();
  ~TDBFTable();
  TDBFTable(const TDBFTable&) = delete;
  TDBFTable& operator=(const TDBFTable&) = delete;

  // Reads the header and the field list of the table the stream holds
  // from its position, and keeps the stream to read records from until
  // Close. `fileName` names the table in refusals and finds its memo file.
  // A header that is cut, places no field or records shorter than their
  // fields, a record count the file's bytes do not hold and records that
  // do not lie where the header places them are refused (ETableFileError).
  // A character field whose decimals byte is not 0 is as long as its two
  // bytes say when the record size confirms it, as long as its length byte
  // says when the record size confirms that, and else refused.
  void Open(TStream& stream, const String& fileName);
  // Lets go of the stream and the memo file; the header, the fields and
  // the missing memos stay known.
  void Close();
  bool IsOpen() const { return FTable.has_value(); }

  const String& FileName() const { return FFileName; }
  TDBFVersion Version() const { return FVersion; }
  // The memo file kind a caller chose; the flavour decides the rest.
  TDBFMemoType MemoType() const { return FMemoType; }
  void SetMemoType(TDBFMemoType value) { FMemoType = value; }
  const TDBFHeader& Header() const { return FHeader; }
  const std::vector<TDBFField>& Fields() const { return FFields; }
  // The characters a field name may have in the table's layout.
  size_t NameRoom() const { return FNameRoom; }
  // The records the file can hold: the header's count, never more than the
  // file's bytes after the header make up, so a forged count cannot make a
  // run walk billions of missing records.
  Integer RecordCount() const { return FRecordCount; }
  // Whole records the file holds after the ones its header counts, the
  // first of them beginning with a deletion flag: the table is damaged, and
  // its reader and its appender say so (0 for a sound table).
  UInt64 UncountedRecords() const { return FUncountedRecords; }

  // The bytes of record recNo (0 to RecordCount() - 1 of an open table),
  // its deletion flag first. They stay valid until the table is read
  // again. Every record begins with its flag: any other byte there means
  // records that do not lie where the header's sizes place them, whose
  // values would all be read shifted, and is refused.
  std::span<const Byte> Record(Integer recNo) {
    FTable->Seek(FHeader.HeaderSize + UInt64{FHeader.RecordSize} * static_cast<UInt64>(recNo));
    // Every counted record lies whole in the file (Open): it is read in
    // place from the reader's window.
    const std::span<const Byte> record = FTable->Bytes(FHeader.RecordSize);
    if (!IsDeletionFlag(record[0])) RaiseMisplacedRecord(Int64{recNo} + 1);
    return record;
  }
  static bool IsDeletionFlag(Byte b) { return b == ' ' || b == '*'; }
  static bool IsDeleted(std::span<const Byte> record) { return record[0] == '*'; }
  // The bytes of a field inside a record: a field that reaches past the
  // record keeps only its bytes inside it.
  static std::span<const Byte> FieldBytes(std::span<const Byte> record, const TDBFField& field) {
    const size_t from = std::min<size_t>(static_cast<size_t>(field.Address), record.size());
    return record.subspan(from, std::min<size_t>(field.Length, record.size() - from));
  }
  // The bytes of a varchar or varbinary value: the field's, or as many of
  // them as its last byte says when the record's _NullFlags mark it
  // shorter than its field.
  std::span<const Byte> VarLengthBytes(std::span<const Byte> record, const TDBFField& field) const;
  // Whether the record's _NullFlags mark the field's value null: Visual
  // FoxPro tells a null so, never by the field's own bytes, which hold a
  // zero, an empty text or no memo alike.
  bool IsNullFlagged(std::span<const Byte> record, const TDBFField& field) const {
    return field.NullBit >= 0 && FlagBit(record, field.NullBit);
  }

  // The code page of the table's texts (by its language byte), the
  // process's when it names none.
  int TextCodePage() const { return FTextCodePage != 0 ? FTextCodePage : AnsiCodePage(); }
  // The code page the language byte names; 0 when it names none.
  int DeclaredCodePage() const { return FDeclaredCodePage; }
  // A language byte that names a code page no writer we know names: the
  // texts are read in the process's, and the run says so.
  bool HasUnknownLanguage() const { return FHeader.LanguageID != 0 && FDeclaredCodePage == 0; }
  // Field names, character fields and memos in the table's code page.
  String TranslateString(std::string_view bytes) const;

  // Whether a field of this type refers to the memo file.
  bool IsMemoField(char type) const;
  bool HasMemoFields() const;
  // Whether the memo file has FoxPro's layout (big-endian header, block
  // headers that count the text alone): the found file's by its extension,
  // else the flavour's.
  bool FoxProMemoLayout() const;
  // Looks for the memo file beside the table (the one a link names): the
  // flavour's kind, else the other of ".dbt" and ".fpt"; and opens it when
  // it is there. One shorter than its header or carrying another table's
  // stamp is refused. A table read from a stream without a file name has
  // none.
  void OpenMemo();
  // The memo block a memo field's bytes refer to, as the import and the
  // append both take it: four-byte fields (Visual FoxPro writes no other)
  // in binary, wider ones as digits between blanks, whatever the flavour; 0
  // for a blank field. None for a reference that is no block number
  // (letters, a negative number).
  static std::optional<Cardinal> MemoBlockOf(std::span<const Byte> raw);
  // The bytes of the memo at a block, read in place; none for block 0, a
  // missing memo file (counted) or a block that starts no memo of the file
  // (inside its header, or a dBase IV memo shorter than its block header:
  // counted as damaged references). The memo file is opened on the first
  // read.
  std::string MemoBytes(Cardinal block);
  // The bytes of the memo a memo field's bytes refer to; none for a blank
  // field, and for a reference that is no block number (counted as
  // damaged).
  std::string FieldMemoBytes(std::span<const Byte> raw);
  // The memo file as OpenMemo found it: the name looked for, whether it is
  // there, its block size and the first block it has not given out (0 when
  // its header says none).
  const String& MemoFileName() const { return FMemoName; }
  bool HasMemoFile() const { return FMemo != nullptr; }
  Cardinal MemoBlockSize() const { return FMemoBlockSize; }
  Cardinal MemoNextBlock() const { return FMemoNextBlock; }
  // The first block where new memos may go, for rows added to the table:
  // past the end of the memo file and of every memo its records refer to,
  // whatever its header says. Every memo is read as the import reads it, so
  // a damaged memo file is refused as the import refuses it, and so is a
  // reference the import tells as naming no memo; so is a memo file whose
  // header gives out as free blocks that a memo of the records uses.
  // 0 without a memo file.
  Cardinal FreeMemoBlock();
  // The memos read empty because the memo file was missing, since the table
  // was opened.
  Integer MissingMemos() const { return FMissingMemos; }
  // The memo references read empty because they name no memo of the memo
  // file, since the table was opened.
  Integer DamagedMemos() const { return FDamagedMemos; }

 private:
  // A file that ends inside its header: its fields and records are lost,
  // never read as a table of no rows.
  [[noreturn]] void RaiseCutHeader(UInt64 fileSize, UInt64 headerSize) const;
  [[noreturn]] void RaiseMisplacedRecord(Int64 record) const;
  void ReadFields(TByteReader& in, UInt64& listEnd);
  // Takes the high byte of wide character fields' lengths where the record
  // size confirms it (Open), then places the fields one after another.
  void TakeWideCharacterFields();
  // The _NullFlags bits of Visual FoxPro's fields: the length bits of its
  // varchar and varbinary fields, the null bits of fields that may be null.
  void FindNullFlagBits();
  // Whether bit `bit` of the record's _NullFlags field is set.
  bool FlagBit(std::span<const Byte> record, Integer bit) const {
    const std::span<const Byte> flags = FieldBytes(record, FFields[static_cast<size_t>(FNullFlagsField)]);
    const auto at = static_cast<size_t>(bit / 8);
    return at < flags.size() && ((flags[at] >> (bit % 8)) & 1) != 0;
  }
  // Refuses a table whose records do not lie where its header places them;
  // plainHeaderEnd is where a header holding its field list alone would
  // end (0: unknown).
  void CheckRecordsLineUp(TByteReader& in, UInt64 plainHeaderEnd) const;

  String FFileName;
  TDBFVersion FVersion = dBase3;
  TDBFMemoType FMemoType = dmDBT;
  TDBFHeader FHeader;
  std::vector<TDBFField> FFields;
  size_t FNameRoom = 11;
  Integer FRecordCount = 0;
  UInt64 FUncountedRecords = 0;
  Cardinal FTableStamp = 0;  // the stamp a memo file of this table carries (MemoFileStamp.h)
  int FTextCodePage = 0, FDeclaredCodePage = 0;
  std::optional<TByteReader> FTable;
  bool FMemoTried = false;
  String FMemoName;
  std::unique_ptr<TDBFMemoFile> FMemo;
  bool FFoxProMemo = false;  // the layout of the memo file found
  Cardinal FMemoBlockSize = 512;
  Cardinal FMemoNextBlock = 0;
  Integer FMissingMemos = 0;
  Integer FDamagedMemos = 0;
  Integer FNullFlagsField = -1;  // the _NullFlags field of a Visual FoxPro table
};
