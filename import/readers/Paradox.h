// The Paradox table reader: a ".db" table and its ".mb" BLOB file, whose
// layout the table-files library reads; this class turns its fields into
// cells. An encrypted table is read only through the password and decoding
// routines a host program registers; this system registers none, so
// without a host's routines such a table is refused.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "import/ImportTypes.h"
#include "import/readers/DatabaseFile.h"
#include "platform/rtl/ByteReader.h"
#include "tablefiles/ParadoxTableReader.h"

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
  static constexpr Integer MaxFields = TParadoxTableReader::MaxFields;

  explicit TDBParadox(TComponent* owner = nullptr);
  ~TDBParadox() override;
  const char* ClassName() const override { return "TDBParadox"; }

  // The table's layout as read last.
  const TParadoxTableReader& Layout() const { return FLayout; }
  const TPxHeader& Header() const { return FLayout.Header(); }
  const std::vector<TParadoxField>& Fields() const { return FLayout.Fields(); }
  const AnsiString& OriginalTableName() const { return FLayout.OriginalTableName(); }
  const AnsiString& SortingName() const { return FLayout.SortingName(); }
  SmallInt TableLevel() const { return FLayout.TableLevel(); }
  String VersionNumToStr() const { return FLayout.VersionNumToStr(); }
  // The records of the block chain.
  Integer RecordCount() const override { return FLayout.RecordCount(); }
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

  String TranslateString(std::string_view bytes) const { return FLayout.TranslateString(bytes); }
  int TextCodePage() const { return FLayout.TextCodePage(); }
  Cardinal GetEncryptionCheckSum() const { return FLayout.GetEncryptionCheckSum(); }
  Integer GetBlockSize() const { return FLayout.GetBlockSize(); }
  Integer GetCreatedTableNameSpace() const { return FLayout.GetCreatedTableNameSpace(); }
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

  static String GetStrFieldType(Byte type) { return TParadoxTableReader::GetStrFieldType(type); }
  static String GetStrFileType(Byte fileType) { return TParadoxTableReader::GetStrFileType(fileType); }
  static TSMIDataType FieldDataType(Byte type);

 protected:
  bool LoadRecordAt(Integer recNo, Integer row) override;

 private:
  void CheckBlobFileStamp();
  void DeliverField(Integer row, Integer column, const TParadoxField& field, std::span<const Byte> raw);

  std::unique_ptr<TParadoxTableWriter> FWriter;  // during a write
  std::vector<Variant> FWriteValues;              // the record being written

  TParadoxTableReader FLayout;
};
