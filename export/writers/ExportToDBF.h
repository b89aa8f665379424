// dBase and FoxPro tables (.DBF) with their memo files (.dbt, .fpt, .smt).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "export/writers/CellFileWriter.h"
#include "tablefiles/DBFLayout.h"

// In the export's namespace: the flavours, the header and the descriptors
// are the table layout's (one of each with the import's).
namespace SME {

using ::TDBFVersion;
using enum ::TDBFVersion;
using ::TDBFMemoType;
using enum ::TDBFMemoType;
using ::arrDBFVersion;

// The field an exported column fills: the table's descriptor, and beside it
// what the writer alone keeps of it.
struct TDBFColumnField : ::TDBFField {
  TDBFColumnField() = default;
  // A field of a table rows are added to, as read.
  explicit TDBFColumnField(const ::TDBFField& field) : ::TDBFField(field) {}
  // A new table's name as the descriptor gets it, at most 10 bytes: names
  // are made unique byte by byte, and a name cut inside a character has no
  // text of its own.
  AnsiString NameBytes;
  // A real number column with no precision set: each value keeps the
  // digits that read back as it, and the header's decimals become the most
  // any value needed (MostDecimals), patched in when the file closes.
  bool FreeDecimals = false;
  Byte MostDecimals = 0;
};

}  // namespace SME

class TRODirezaToDBF : public TRODirezaToCellBufferedFile {
 public:
  explicit TRODirezaToDBF(TComponent* owner = nullptr);
  ~TRODirezaToDBF() override;
  const char* ClassName() const override { return "TRODirezaToDBF"; }

  SME::TDBFVersion DBFVersion = SME::dBase3;
  SME::TDBFMemoType DBFMemoType = SME::dmDBT;
  Byte LanguageID = 0;

  // With soMergeData and the file there, the rows are added to the table
  // the file holds, in its own fields, memo file and code page: a column
  // goes to the field named like its FieldName, else to the field at its
  // place among the exported columns. The table and its memo file are
  // extended as copies and take their places when the run ends well.
  bool AppendsToTable = false;

  void Assign(const TComponent* source) override;
  String Extension() const override { return u".dbf"; }

  // The name made unique among descriptors 0 to k - 1: blanks become "_",
  // a repeated name gets the number its trailing digits hold plus one.
  AnsiString UniqueFieldName(const AnsiString& name, Integer k) const;
  // The field's bytes for a cell text, exactly the descriptor's length.
  // A free field notes the decimals it took (TDBFColumnField::MostDecimals).
  void ValueToDBF(const String& text, TCellType cellType, TField* field, SME::TDBFColumnField& descriptor,
                  std::string& out);

 protected:
  void InternalBeforeProcess() override;
  void InternalFileCreate(const String& fileName) override;
  void InternalFileClose() override;
  void CommitCompanionFiles() override;
  void WriteString(const String& text) override;
  void WriteFileBegin() override;
  void WriteDimensions(Integer rowCount, Integer colCount) override;
  void WriteColWidth(Integer column, Integer width) override;
  void WriteDataBegin() override;
  void WriteRowStart() override;
  void WriteRowEnd() override;
  void WriteData(TField* field, TCellType cellType, Integer row, Integer column, const String& text,
                 TAlignment alignment, const TFont* font, TColor color) override;
  void WriteCell(const TCellValue& cell, Integer row, Integer column, TAlignment alignment, const TFont* font,
                 TColor color) override;
  void CloseFileStream() override;
  bool MergeIsSupported() override { return AppendsToTable; }
  // The table's memo file, which a run that does not add to it replaces
  // (or removes, when the new table has no memos).
  void FilesBeside(const String& file, bool adding, std::vector<String>& files) override;
  // The refusals a file of the run meets: the table to add to read and
  // checked as ReadExistingTable does, or a new table's memo file names.
  void CheckFileOfRun(const String& file, Integer rows, bool adding) override;

 private:
  // Adding to an existing table: its header and fields read, a column's
  // field found, the header's count and date brought up to date.
  void ReadExistingTable(const String& table);
  // Each exported column's field of the table (AppendedColumnFields).
  void MapColumnsToFields();
  // The field names of the exported columns, in their order.
  std::vector<String> ExportedFieldNames() const;
  // Whether an exported column makes a memo field, so that a new table
  // gets a memo file.
  bool ColumnsNeedMemo();
  void ReadExistingMemoFile();
  void CloseAppendedTable();
  bool IsFPT() const;
  // Memo blocks without a header, ended by two end-of-file marks.
  bool IsDBase3MemoLayout() const;
  void SwitchToMemoVariant();
  void OpenMemoFile();
  void WriteMemo(const std::string& bytes);
  void FlushMemo();
  // The bytes of a text in the table's code page (what it lacks written as
  // "?" and counted), or by the run's character set for a table it makes.
  void TextBytes(StringView text, std::string& out) const;
  // The bytes of a memo cell: a binary blob as stored, text in the table's code page.
  void MemoBytes(TField* field, StringView text, std::string& out) const;
  // The descriptor of a data cell's column in the record being filled; none
  // outside the data area.
  SME::TDBFColumnField* FieldOfCell(Integer column);
  void WriteMemoField(TField* field, StringView text, const TDBFField& descriptor);
  void WriteNumber(const String& text, const SME::TDBFColumnField& descriptor, std::string& out);
  // The value with the field's decimals; one that had more is counted.
  void FixedDigits(double value, const TDBFField& descriptor, std::string& out);
  // The shortest digits that read back as the value, in plain notation;
  // fewer decimals (counted) where they do not fit the field's length.
  void FreeDigits(double value, size_t length, std::string& out);
  // The digits of an "N" field placed right-aligned, or stars (counted)
  // when they do not fit; notes the decimals of a free field.
  void PlaceNumber(SME::TDBFColumnField& descriptor, std::string_view digits, std::string& out);
  static void PlaceDate(TDateTime value, size_t length, std::string& out);
  void CountDroppedTime(TDateTime value);
  void PutField(const TDBFField& descriptor, const std::string& bytes);
  // Refuses what the header's 16-bit sizes or a descriptor's length byte
  // cannot hold, before anything is written.
  void CheckFileWidths(Int64 headerSize, Int64 recordSize) const;

  TDBFHeader FHeader;
  // Each exported column's field.
  std::vector<SME::TDBFColumnField> FFields;
  bool MemoIsExists = false;
  String MemoFileName;
  std::unique_ptr<TSafeFileWriter> MEMOStream;
  std::unique_ptr<TSafeFileWriter> FClosingMemo;  // the finished memo file, while the table closes
  std::unique_ptr<TSafeFileWriter> FHeldMemo;  // the committed memo file, until the table is committed too
  std::string FMemoBuffer;  // memo bytes not yet written to the memo file
  Cardinal FNextBlock = 1;
  Cardinal FMemoStamp = 0;  // checksum of the memo bytes written, stamped into both headers
  Byte FMemoVersion = 0;  // the version byte when the memo file was made
  bool FIsFPT = false;
  // Where the table begins in the output, and what is already in it.
  Int64 FHeaderPos = 0;
  bool FHeaderWritten = false;
  Integer FRecordsWritten = 0;
  std::string FRecord;  // the record being filled
  bool FInRecord = false;
  std::string FBytes;   // reused per cell
  std::string FMemo;    // reused per memo
  std::string FWhole;   // a whole number's digits with a decimal
  Cardinal FMemoBlockSize = 512;
  // Adding to an existing table: its fields as read, a new record's blank
  // bytes, the records it had and whether an end-of-file mark followed them.
  bool FAppending = false;
  std::vector<TDBFField> FTableFields;
  // The code page the table declares for its texts; 0 when the run makes
  // the table and writes the texts by its character set.
  int FTableCodePage = 0;
  std::string FBlankRecord;
  Int64 FOldRecords = 0;
  String FTableName;  // the table the run writes or adds to; empty for a caller's stream
  bool FEndMark = false;

  // What a table rows are added to holds, as read and checked once.
  struct TTableToAddTo {
    String Table;
    Int64 Size = 0;  // the table's bytes when it was read
    TDBFHeader Header;
    std::vector<TDBFField> Fields;
    int DeclaredCodePage = 0;
    TDBFVersion Version{};
    bool FoxProMemoLayout = false;
    Cardinal MemoBlockSize = 0;
    String MemoFileName;
    Cardinal FreeMemoBlock = 0;  // 0 without memo fields
  };
  static TTableToAddTo ReadTableToAddTo(TStream& stream, const String& table);
  // The files of a split, decided before its first part (CheckFileOfRun):
  // the tables added to as read then, and the new tables whose companions
  // were checked. The part that opens on one takes that answer.
  std::vector<TTableToAddTo> FTablesToAddTo;
  std::vector<String> FCheckedNewTables;
};
