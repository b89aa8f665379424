// The layout of a Paradox table: a ".db" file (a header with the field
// descriptors, then a chain of data blocks of fixed-size records) and its
// ".mb" BLOB file. The records are found by following the table's chain of
// data blocks; record n is the n-th record of that chain, so a reader can
// ask for any record by number. An encrypted table is read only through a
// decoding routine the caller hands in.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Strings.h"
#include "tablefiles/ParadoxFieldTypes.h"
#include "tablefiles/TableFileParts.h"

struct TPxHeader {
  Word RecordSize = 0;
  Word HeaderSize = 0;
  Byte FileType = 0;
  Byte MaxTableSize = 0;
  Cardinal NumberOfRecords = 0;
  Word FileBlocks = 0;
  Word FirstBlock = 0;
  Word LastBlock = 0;
  Word NumberOfFields = 0;
  Cardinal Encryption1 = 0;
  Byte SortOrder = 0;
  Byte FileVersionID = 0;
  Byte AuxPasswords = 0;
  Cardinal CryptInfoStartPtr = 0;
  Cardinal CryptInfoEndPtr = 0;
  Cardinal AutoIncValue = 0;  // the last number an auto-increment field took, as the header counts it
  Cardinal Encryption2 = 0;   // from the header extension of version 4 files
  Word DosCodePage = 0;       // likewise: the code page of the texts, 0 when not given
};

struct TParadoxField {
  String FieldName;
  Byte FieldType = 0;
  Integer Start = 0;   // offset in the record
  Integer Length = 0;  // bytes in the record
};

// Decodes `size` bytes of `buffer` in place. `piece` is 0 for a block of the
// table (`number` counts blocks from 1) and 1 for a piece of the BLOB file
// (`number` is the piece's offset in 256-byte units); `checksum` is the
// table's encryption checksum.
using TParadoxDecoder = std::function<void(Byte* buffer, Cardinal number, Byte piece, Cardinal checksum, Cardinal size)>;

// Paradox keeps numbers big-endian with the sign bit flipped, so that the
// bytes sort like the values: a set top bit marks a value of zero or more,
// a clear one a negative value stored inverted. All zero bytes are a blank.
inline UInt64 ParadoxStoredBits(std::span<const Byte> raw) {
  TByteReader in = FieldReader(raw);
  UInt64 v = 0;
  while (!in.AtEnd()) v = (v << 8) | in.U8();
  return v;
}

// The stored integer of 1, 2 or 4 bytes as the signed value it holds.
inline Int64 ParadoxSignedValue(std::span<const Byte> raw) {
  const unsigned bits = static_cast<unsigned>(raw.size() * 8);
  const UInt64 flipped = ParadoxStoredBits(raw) ^ (UInt64{1} << (bits - 1));
  const UInt64 sign = UInt64{1} << (bits - 1);
  return (flipped & sign) != 0 ? static_cast<Int64>(flipped) - static_cast<Int64>(sign << 1) : static_cast<Int64>(flipped);
}

// The stored 8-byte float.
inline double ParadoxFloatValue(std::span<const Byte> raw) {
  const UInt64 stored = ParadoxStoredBits(raw);
  const UInt64 sign = UInt64{1} << 63;
  return DoubleFromBits((stored & sign) != 0 ? stored & ~sign : ~stored);
}

class TParadoxTableReader {
 public:
  static constexpr Integer MaxFields = 256;

  // The name of a field type ("Char", "AutoInc", "<unknown>").
  static String GetStrFieldType(Byte type);
  // The name of a file type ("non-indexed .DB data file"); empty for an
  // unknown one.
  static String GetStrFileType(Byte fileType);

  // Reads the header, the field descriptors and their names from `in`;
  // `fileName` names the table in a refusal. A file that is not a Paradox
  // table, or whose header is cut, is refused with ETableFileError.
  void ReadHeader(TByteReader& in, const String& fileName);
  // Follows the chain of data blocks; a table cut inside it is refused.
  // `decoder` decodes the blocks of an encrypted table; empty for a plain one.
  void ReadBlockChain(TByteReader& in, TParadoxDecoder decoder);

  const TPxHeader& Header() const { return FHeader; }
  const std::vector<TParadoxField>& Fields() const { return FFields; }
  const AnsiString& OriginalTableName() const { return FOriginalTableName; }
  const AnsiString& SortingName() const { return FSortingName; }
  // 30, 35, 40, 50, 70; -1 for a version byte above 12.
  SmallInt TableLevel() const;
  // "3.0" ... "7.0", "unsupported".
  String VersionNumToStr() const;
  // Bytes the header keeps for the table's name: 79 before version 7, 261
  // from it on.
  Integer GetCreatedTableNameSpace() const;
  Integer GetBlockSize() const { return FHeader.MaxTableSize * 1024; }
  // Whether the header names encryption details or auxiliary passwords.
  bool IsEncrypted() const;
  Cardinal GetEncryptionCheckSum() const;
  // A text of the table by its sort order.
  String TranslateString(std::string_view bytes) const;
  // The code page of the table's texts: the one its sort order names, else
  // its code page field's when that is a code page, else the process's.
  int TextCodePage() const { return FTextCodePage; }
  // The records of the block chain.
  Integer RecordCount() const { return FRecordCount; }
  // The chain of data blocks as ReadBlockChain followed it: its first and
  // last block and the highest block number it visits (all 0 for a table
  // without blocks), for a writer to check the header against before it
  // adds blocks.
  struct TChainBlocks {
    UInt64 First = 0, Last = 0, Highest = 0;
  };
  const TChainBlocks& ChainBlocks() const { return FChain; }

  // The bytes of record `recNo` (0 to RecordCount() - 1), valid until the
  // next call; none for a number outside the table.
  std::span<const Byte> RecordBytes(TByteReader& in, Integer recNo);
  // The bytes of `field` in `record`: a field that reaches past the record
  // keeps only its bytes inside it.
  static std::span<const Byte> FieldBytes(std::span<const Byte> record, const TParadoxField& field) {
    const size_t from = std::min<size_t>(static_cast<size_t>(field.Start), record.size());
    const size_t n = std::min<size_t>(static_cast<size_t>(field.Length), record.size() - from);
    return record.subspan(from, n);
  }

  // Whether a field's values lie partly in the BLOB file.
  bool HasBLOBFields() const;
  // A kill between the renames of a BLOB file and its table leaves the old
  // table beside another table's BLOB file: the whole table is refused at
  // open, never read row by row with foreign values. `blobs` is the BLOB
  // file (named `blobName`, found by CompanionFileName), none when missing.
  void CheckBlobFile(TByteReader* blobs, const String& blobName) const;
  // The whole BLOB value a field's reference (its BLOB file location,
  // length and modification count) names; raises ETableFileError naming
  // the BLOB file when it is missing, cut, not the table's, or holds there
  // a value of another length or modification count.
  AnsiString ReadBlobValue(TByteReader* blobs, const String& blobName, Cardinal fileLoc, Cardinal length,
                           Word modCount);
  // What the last 10 bytes of a memo or BLOB field say of its value: where
  // the BLOB file keeps it, its length and modification count; the record
  // keeps its first bytes (InRecord) and the BLOB file all of it when it is
  // longer. None for a blank field, one of no length or less, or one too
  // short for a reference.
  struct TBlobReference {
    Cardinal FileLoc = 0;
    Cardinal Length = 0;
    Word ModCount = 0;
    size_t InRecord = 0;
    bool InBlobFile() const { return Length > InRecord; }
  };
  static std::optional<TBlobReference> BlobReference(std::span<const Byte> raw);
  // Reads every value the records keep in the BLOB file, as the import
  // reads them: a table whose BLOB file is missing, cut or not its own, or
  // whose references name values of other lengths or modification counts,
  // is refused before a caller adds to it.
  void CheckBlobValues(TByteReader& in, TByteReader* blobs, const String& blobName);

 private:
  // A block of the chain that holds records.
  struct TDataBlock {
    UInt64 Number = 0;   // from 1
    UInt64 Offset = 0;   // of its first record
    Integer First = 0;   // number of its first record
    Integer Count = 0;
  };
  void ParseHeader(TByteReader& in);
  int CodePageOfHeader() const;
  void ReadFieldInfo(TByteReader& in);
  // Block `number` of the table, read whole and decoded; the last one read
  // is kept.
  std::span<const Byte> DecodedBlock(TByteReader& in, UInt64 number);
  // `length` bytes of the BLOB file from `start`, decoded in the 256-byte
  // aligned pieces the routine takes.
  AnsiString DecodedBlobBytes(TByteReader& blobs, UInt64 start, Cardinal length);

  String FFileName;
  TPxHeader FHeader;
  std::vector<TParadoxField> FFields;
  AnsiString FOriginalTableName, FSortingName;
  std::vector<TDataBlock> FBlocks;
  Integer FRecordCount = 0;
  TChainBlocks FChain;
  std::vector<Byte> FRecord;
  TParadoxDecoder FDecoder;
  UInt64 FDecodedNumber = 0;
  Cardinal FTableStamp = 0;  // the stamp its BLOB file carries (MemoFileStamp.h)
  int FTextCodePage = 0;     // TextCodePage, from the header
  std::vector<Byte> FDecoded;
};
