// The Paradox table reader: a ".db" table and its ".mb" BLOB file. The
// records are found by following the table's chain of data blocks; record
// n is the n-th record of that chain, so the import can ask for any record
// by number. An encrypted table is read only through the password and
// decoding routines a host program registers; this system registers none,
// so without a host's routines such a table is refused.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "import/ImportTypes.h"
#include "import/readers/DatabaseFile.h"
#include "platform/rtl/ByteReader.h"

enum TParadoxFieldType : Byte {
  pxfAlpha = 1, pxfDate = 2, pxfShort = 3, pxfLong = 4, pxfCurrency = 5, pxfNumber = 6, pxfLogical = 9,
  pxfMemoBLOB = 12, pxfBLOB = 13, pxfFmtMemoBLOB = 14, pxfOLE = 15, pxfGraphic = 16, pxfTime = 20,
  pxfTimestamp = 21, pxfAutoInc = 22, pxfBCD = 23, pxfBytes = 24
};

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

class TDBParadox;
class TParadoxTableWriter;

// Decodes `size` bytes of `buffer` in place. `piece` is 0 for a block of the
// table (`number` counts blocks from 1) and 1 for a piece of the BLOB file
// (`number` is the piece's offset in 256-byte units); `checksum` is the
// table's encryption checksum.
using TPDXDecryptDBBlockEvent = std::function<void(TDBParadox* reader, Byte* buffer, Cardinal number, Byte piece,
                                                   Cardinal checksum, Cardinal size)>;
// The checksum a password gives, to compare with the table's.
using TPDXGetPasswordChecksumEvent = std::function<void(TDBParadox* reader, const String& password, Cardinal& checksum)>;

// Process-wide routines for encrypted tables, empty unless a host sets them.
inline TPDXDecryptDBBlockEvent RegisteredParadoxDecryptDBBlock;
inline TPDXGetPasswordChecksumEvent RegisteredParadoxGetPasswordChecksum;
// Asked for the password by every reader that has no OnPassword of its own.
inline TSMIOnPasswordEvent RegisteredParadoxPassword;

class TDBParadox : public TDatabaseFile {
 public:
  static constexpr Integer MaxFields = 256;

  explicit TDBParadox(TComponent* owner = nullptr);
  ~TDBParadox() override;
  const char* ClassName() const override { return "TDBParadox"; }

  const TPxHeader& Header() const { return DBHeader; }
  const std::vector<TParadoxField>& Fields() const { return FFields; }
  const AnsiString& OriginalTableName() const { return FOriginalTableName; }
  const AnsiString& SortingName() const { return FSortingName; }
  // 30, 35, 40, 50, 70; -1 for a version byte above 12.
  SmallInt TableLevel() const;
  // "3.0" ... "7.0", "unsupported".
  String VersionNumToStr() const;
  // The records of the block chain.
  Integer RecordCount() const override { return FRecordCount; }
  void DescribeColumns(TSMIColumns& columns) const override;

  bool IsEncrypted() override;
  // Asks OnPassword (else RegisteredParadoxPassword) until the password's
  // checksum is the table's or the asker stops.
  bool IsPasswordValid();
  bool FileIsEncrypted() { return IsEncrypted() && !IsPasswordValid(); }
  // The registered routine's checksum of the password; 0 without one.
  Cardinal GetPasswordChecksum(const String& password);
  TSMIOnPasswordEvent OnPassword;
  void LoadFromStream(TStream& stream) override;
  void BeforeLoad() override;
  bool LoadRecord(Integer recNo) override { return LoadRecordAt(recNo, recNo); }

  // A text of the table by its sort order.
  String TranslateString(std::string_view bytes) const;
  // The code page of the table's texts: the one its sort order names, else
  // its code page field's when that is a code page, else the process's.
  int TextCodePage() const { return FTextCodePage; }
  Cardinal GetEncryptionCheckSum() const;
  Integer GetBlockSize() const { return DBHeader.MaxTableSize * 1024; }
  // Bytes the header keeps for the table's name: 79 before version 7, 261
  // from it on.
  Integer GetCreatedTableNameSpace() const;
  // A formatted memo's plain text: a text of more than 44 characters that
  // starts with character 7 holds, from its 45th stored byte, as many bytes
  // of text as its 5th and 6th stored bytes give (low byte first); any
  // other text stays as it is.
  static void FmtMemo2PlainText(String& text);

  // Writing a table (version 7, not indexed) with the fields of the table
  // read last and the records of sheet 0 (a whole load, not an
  // incremental one): WriteToFile writes the ".db" file and, when a field
  // is a memo or BLOB, the ".mb" file beside it; WriteToStream the same to
  // streams. A formatted memo is written as a plain memo of its text, an
  // auto-increment field as a long integer that keeps the numbers read, a
  // BCD field as a number. A Bytes field, whose values the reader does not
  // deliver, is refused rather than written blank.
  void WriteToFile(const String& fileName);
  void WriteToStream(TStream& table, TStream* blobs = nullptr);

 protected:
  // The steps of a write: sheet row `row` as the next record, each of its
  // fields' values, and the block in hand written once full.
  void WriteRecord(Integer row);
  void WriteFieldValue(Integer field, const Variant& value);
  void WriteNextBlock();

 public:

  static String GetStrFieldType(Byte type);
  static String GetStrFileType(Byte fileType);
  static TSMIDataType FieldDataType(Byte type);

 protected:
  bool LoadRecordAt(Integer recNo, Integer row) override;

 private:
  // A block of the chain that holds records.
  struct TDataBlock {
    UInt64 Number = 0;   // from 1
    UInt64 Offset = 0;   // of its first record
    Integer First = 0;   // number of its first record
    Integer Count = 0;
  };
  int CodePageOfHeader() const;
  void ReadFieldInfo(TByteReader& in);
  void ReadBlockChain(TByteReader& in);
  void CheckBlobFileStamp();
  void DeliverField(Integer row, Integer column, const TParadoxField& field, std::span<const Byte> raw);
  // Block `number` of the table, read whole and decoded (an encrypted table
  // with a registered decoding routine); the last one read is kept.
  std::span<const Byte> DecodedBlock(TByteReader& in, UInt64 number);
  // `length` bytes of the BLOB file from `start`, decoded in the 256-byte
  // aligned pieces the routine takes.
  AnsiString DecodedBlobBytes(TByteReader& blobs, UInt64 start, Cardinal length);
  // The whole BLOB value from the ".mb" file; raises the damaged-file error
  // naming that file when it is missing or cut.
  void ReadBLOBValue1(Cardinal fileLoc, Cardinal length, AnsiString& data);

  std::unique_ptr<TParadoxTableWriter> FWriter;  // during a write
  std::vector<Variant> FWriteValues;              // the record being written

  TPxHeader DBHeader;
  std::vector<TParadoxField> FFields;
  AnsiString FOriginalTableName, FSortingName;
  std::vector<TDataBlock> FBlocks;
  Integer FRecordCount = 0;
  std::vector<Byte> FRecord;
  // The decoding routine of an encrypted table, taken when the load begins.
  TPDXDecryptDBBlockEvent FDecoder;
  UInt64 FDecodedNumber = 0;
  Cardinal FTableStamp = 0;        // the stamp its BLOB file carries (MemoFileStamp.h)
  int FTextCodePage = 0;           // TextCodePage, from the header
  std::vector<Byte> FDecoded;
};
