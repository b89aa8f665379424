// Paradox tables: a ".db" file (a header with the field descriptors, then a
// chain of data blocks of fixed-size records) and, for memo and binary
// values longer than the part their record keeps, a ".mb" file. The layout
// is the one TParadoxTableReader reads (version 7 tables, not indexed). Numbers are stored big-endian with the sign bit flipped, so a
// field of zero bytes is a blank (null) value.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"
#include "tablefiles/ParadoxFieldTypes.h"

struct TParadoxFieldDef {
  String Name;    // made unique and cut to 25 bytes by the writer
  Byte Type = pxfAlpha;  // one of the types the writer makes (IsWrittenType)
  Integer Size = 0;  // Alpha: characters (1 to 255); others take their type's size
};

class TParadoxTableWriter {
 public:
  static constexpr Integer MaxFieldNameLength = 25;
  static constexpr Integer MaxAlphaSize = 255;
  // Bytes of a memo or BLOB value kept in its record; the rest is in the ".mb" file.
  static constexpr Integer BlobRecordPart = 10;

  // The table goes to `table`; BLOB values that do not fit their record go
  // to `blobs`, which may be none when no field is a memo or BLOB.
  TParadoxTableWriter(TStream& table, TStream* blobs, const String& tableName, std::vector<TParadoxFieldDef> fields);
  // Adds records to the table `table` already holds (a copy the caller
  // puts in place of the file `fileName`), in new blocks chained after its
  // last one, its long values to the end of the ".mb" file `blobs` holds
  // (none when the table has no memo or BLOB field). Its fields, stamp and
  // code page stay the table's; auto-increment numbers continue past the
  // highest it holds. A keyed or encrypted table, or one with a field of a
  // type the writer does not make, is refused; a damaged table, or one whose
  // BLOB file belongs to another table, is refused with ETableFileError
  // naming the file.
  TParadoxTableWriter(TStream& table, TStream* blobs, const String& fileName);
  ~TParadoxTableWriter();

  const std::vector<TParadoxFieldDef>& Fields() const { return FFields; }
  Integer RecordSize() const { return FRecordSize; }
  bool HasBlobFields() const;

  // Adds one record: a value per field, Null or Empty for a blank field.
  // Memo values are text; BLOB values are byte arrays or 8-bit text. An
  // auto-increment field takes the table's next number whatever is given.
  void AppendRecord(const std::vector<Variant>& values);
  // Whether the block in hand holds all the records it can; EndBlock then
  // writes it, before the next record starts a new one (AppendRecord does
  // the same by itself).
  bool BlockFull() const { return FInBlock == FRecordsPerBlock; }
  void EndBlock() { FlushBlock(false); }
  // Writes the last block and the header's counts.
  void Finish();

  // Alpha texts longer than their field, written in part.
  Integer CutTexts() const { return FCutTexts; }
  // Numbers a Number or Money field's double does not hold, written as
  // their nearest double.
  Integer CutNumbers() const { return FCutNumbers; }

  // The field's bytes for a value (exactly the field's length); public for tests.
  void EncodeField(size_t index, const Variant& value, char* out);

 private:
  void LayOutFields();
  std::string HeaderBytes() const;
  void FlushBlock(bool last);
  void FinishAppending();
  void PutBlob(const std::string& bytes, Integer length, char* out);
  // A memo's or Alpha field's text into FValue: in the code page of a table
  // added to (what it lacks as "?", counted), else in the ANSI code page.
  void TextBytes(const Variant& value);
  // Writes to the ".mb" file, counting the bytes into its size and stamp.
  void WriteBlobBytes(const char* bytes, size_t size);

  TStream& FTable;
  TStream* FBlobs;
  AnsiString FTableName;
  std::vector<TParadoxFieldDef> FFields;
  std::vector<Integer> FLengths;  // bytes of each field in the record
  Integer FRecordSize = 0;
  Integer FBlockSize = 0;
  Integer FRecordsPerBlock = 0;
  Cardinal FRecordCount = 0;
  Cardinal FBlocks = 0;
  Cardinal FAutoInc = 0;
  int FTextCodePage = 0;  // a table added to: the code page of its texts
  // Adding to an existing table: its header's size, its first and last
  // blocks before the run, and the block each new one follows.
  bool FAppending = false;
  Integer FHeaderSize = 0;
  Cardinal FOldFirst = 0, FOldLast = 0, FFirstNew = 0, FPrevBlock = 0;
  std::string FBlock;          // the data block being filled
  Integer FInBlock = 0;        // records in it
  Int64 FBlobFileSize = 0;     // bytes written to the ".mb" file
  Cardinal FBlobStamp = 0;     // their checksum, stamped into both headers
  std::string FValue;          // reused per value
  Integer FCutTexts = 0;
  Integer FCutNumbers = 0;
};

// Puts a written table and its ".mb" file (`blobs`; none when the table has
// no memo or BLOB field) in place of the files they replace. Both are on
// disk before either takes its place, the table last: a kill leaves at
// worst the old table beside the new BLOB file, whose blocks the old
// table's reader refuses. A BLOB file written over in place keeps its copy
// of the old contents until the table is whole too, and gets them back when
// the table fails. A new table without a BLOB file removes the ".mb" file
// `blobName` of an earlier table of its name; one added to keeps it.
void CommitParadoxFiles(TSafeFileWriter& table, TSafeFileWriter* blobs, const String& blobName, bool appending);
