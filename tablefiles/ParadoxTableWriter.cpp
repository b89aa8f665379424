#include "tablefiles/ParadoxTableWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>

#include <zlib.h>

#include "platform/rtl/ByteWriting.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/MemoFileStamp.h"
#include "platform/rtl/PointNumber.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "tablefiles/ParadoxTableReader.h"
#include "tablefiles/TableFileErrors.h"

namespace {

constexpr Integer kHeaderUnit = 2048;     // the header is padded to a multiple of this
constexpr Integer kBlockHeader = 6;       // next block, previous block, offset of the last record
constexpr Integer kTableNameSpace = 261;  // version 7 tables
constexpr Byte kFileVersion = 12;         // version 7
constexpr Byte kSortOrder = 0x62;         // texts stored in the ANSI code page as they are
constexpr Integer kBlobUnit = 4096;       // ".mb" files grow in blocks of this size
constexpr Integer kMaxBlocks = 65535;
// Days from 1 January of year 1 to the day-count origin of TDateTime.
constexpr double kDayOffset = 693594;
constexpr double kMsPerDay = 86400000.0;

Integer TypeLength(const TParadoxFieldDef& field) {
  switch (field.Type) {
    case pxfAlpha: return std::clamp<Integer>(field.Size, 1, TParadoxTableWriter::MaxAlphaSize);
    case pxfShort: return 2;
    case pxfLogical: return 1;
    case pxfDate: case pxfLong: case pxfTime: case pxfAutoInc: return 4;
    case pxfCurrency: case pxfNumber: case pxfTimestamp: return 8;
    case pxfMemoBLOB: case pxfBLOB: return TParadoxTableWriter::BlobRecordPart + 10;
    default: throw EDatabaseError(Format(u"A Paradox field cannot have the type %d.", {Int64{field.Type}}));
  }
}

// A big-endian integer of `bytes` bytes with its sign bit flipped, the way
// the format orders numbers.
void PutFlipped(char* out, UInt64 value, int bytes) {
  value ^= UInt64{1} << (bytes * 8 - 1);
  for (int i = bytes - 1; i >= 0; --i, value >>= 8) out[i] = static_cast<char>(value & 0xFF);
}

void PutDouble(char* out, double value) {
  UInt64 bits = std::bit_cast<UInt64>(value);
  // Positive numbers get the sign bit set, negative ones every bit inverted,
  // so that the bytes sort as the numbers do.
  bits = (bits >> 63) != 0 ? ~bits : bits | (UInt64{1} << 63);
  for (int i = 7; i >= 0; --i, bits >>= 8) out[i] = static_cast<char>(bits & 0xFF);
}

Int64 CheckedInteger(const Variant& value, Int64 low, Int64 high, const String& field) {
  const Int64 number = value.AsInt64();
  if (number < low || number > high)
    throw EDatabaseError(Format(u"The value %d does not fit the Paradox field %s.", {number, field}));
  return number;
}

// New blocks go after the blocks the header counts, the chain is led on from
// the block it names as the last, and the records are counted from its
// count: a header that disagrees with the chain the reader follows would
// have the new blocks written over old ones, the old records cut off the
// chain, the new ones left off it, or records left uncounted.
void CheckHeaderAgainstChain(const TParadoxTableReader& reader, const String& fileName) {
  const TPxHeader& header = reader.Header();
  const TParadoxTableReader::TChainBlocks& chain = reader.ChainBlocks();
  const auto refuse = [&fileName](const String& reason) {
    RaiseDamagedTable(fileName, reason + u"; records cannot be added to it");
  };
  const auto text = [](UInt64 n) { return IntToStr(static_cast<Int64>(n)); };
  if (chain.First != 0 && header.FirstBlock != chain.First)
    refuse(u"its header names block " + text(header.FirstBlock) + u" as its first, where its chain of blocks begins "
           u"at block " + text(chain.First));
  if (chain.First != 0 && header.LastBlock != chain.Last)
    refuse(u"its header names block " + text(header.LastBlock) + u" as its last, where its chain of blocks ends at "
           u"block " + text(chain.Last));
  if (header.FileBlocks < chain.Highest)
    refuse(u"its header counts " + text(header.FileBlocks) + u" blocks, where its chain of blocks reaches block " +
           text(chain.Highest));
  if (header.NumberOfRecords != static_cast<UInt64>(reader.RecordCount()))
    refuse(u"its header counts " + text(header.NumberOfRecords) + u" records, where its blocks hold " +
           text(static_cast<UInt64>(reader.RecordCount())));
}

[[noreturn]] void RaiseNotATable() {
  throw EDatabaseError(u"The existing file is not a Paradox table that records can be added to.");
}

bool IsWrittenType(Byte type) {
  switch (type) {
    case pxfAlpha: case pxfDate: case pxfShort: case pxfLong: case pxfCurrency: case pxfNumber: case pxfLogical:
    case pxfMemoBLOB: case pxfBLOB: case pxfTime: case pxfTimestamp: case pxfAutoInc:
      return true;
    default:
      return false;
  }
}

}  // namespace

TParadoxTableWriter::TParadoxTableWriter(TStream& table, TStream* blobs, const String& fileName)
    : FTable(table), FBlobs(blobs), FAppending(true) {
  const size_t slash = fileName.find_last_of(u'/');
  const String file = slash == String::npos ? fileName : fileName.substr(slash + 1);
  const String tableName = file.substr(0, std::min(file.size(), file.find_last_of(u'.')));
  FTableName = StringToAnsi(tableName);
  // The table is read as the import reads it: its header, its fields and
  // their names, its code page and its BLOB file, which must be its own.
  table.SetPosition(0);
  TByteReader in(table);
  TParadoxTableReader reader;
  reader.ReadHeader(in, fileName);
  const TPxHeader& header = reader.Header();
  FRecordSize = header.RecordSize;
  FHeaderSize = header.HeaderSize;
  FBlockSize = reader.GetBlockSize();
  FRecordCount = header.NumberOfRecords;
  FOldFirst = header.FirstBlock;
  FOldLast = header.LastBlock;
  FAutoInc = header.AutoIncValue;
  FTextCodePage = reader.TextCodePage();
  // A keyed table's index would not know the new records.
  if (header.FileType != 2)
    throw EDatabaseError(Format(u"Records cannot be added to the Paradox table %s: it is keyed or not a data table.",
                                {tableName}));
  // A table is encrypted when its header carries a password's checksum,
  // whether or not it names where its encryption details lie.
  const Cardinal checksum = reader.GetEncryptionCheckSum();
  if (reader.IsEncrypted() || (checksum != 0 && checksum != 0xFF00FF00u))
    throw EDatabaseError(Format(u"Records cannot be added to the Paradox table %s: it is encrypted.", {tableName}));
  reader.ReadBlockChain(in, nullptr);
  CheckHeaderAgainstChain(reader, fileName);
  // A table without blocks starts its chain with the first new one.
  if (reader.ChainBlocks().First == 0) FOldFirst = FOldLast = 0;
  if (FBlobs != nullptr) {
    // Every value the old records keep in the BLOB file is read as the
    // import reads it: new values added beside a cut or foreign file would
    // leave the old records reading them, or nothing, as their own.
    FBlobs->SetPosition(0);
    TByteReader blobs(*FBlobs);
    const String blobName = CompanionFileName(fileName, u".mb");
    reader.CheckBlobFile(&blobs, blobName);
    if (reader.HasBLOBFields()) reader.CheckBlobValues(in, &blobs, blobName);
  }
  Integer recordSize = 0;
  std::vector<size_t> counted;  // the auto-increment fields
  for (const TParadoxField& read : reader.Fields()) {
    TParadoxFieldDef field;
    field.Type = read.FieldType;
    field.Size = read.Length;
    field.Name = read.FieldName;
    if (!IsWrittenType(field.Type))
      throw EDatabaseError(Format(u"Records cannot be added to the Paradox table %s: its field %s is of type %s, "
                                  u"which this export does not write.",
                                  {tableName, read.FieldName, TParadoxTableReader::GetStrFieldType(read.FieldType)}));
    // A memo or BLOB field keeps as much of its value as its length less the
    // reference's 10 bytes.
    if (IsParadoxBLOBType(field.Type) && field.Size <= 10) RaiseNotATable();
    FLengths.push_back(IsParadoxBLOBType(field.Type) ? field.Size : TypeLength(field));
    if (FLengths.back() != field.Size) RaiseNotATable();
    if (field.Type == pxfAutoInc) counted.push_back(FFields.size());
    recordSize += field.Size;
    FFields.push_back(field);
  }
  const Cardinal fileBlocks = header.FileBlocks;
  if (FFields.empty() || recordSize != FRecordSize || FBlockSize < FRecordSize + kBlockHeader ||
      table.Size() < FHeaderSize + Int64{fileBlocks} * FBlockSize || fileBlocks > kMaxBlocks)
    RaiseNotATable();
  if (HasBlobFields() && FBlobs == nullptr)
    throw EDatabaseError(Format(u"Records cannot be added to the Paradox table %s: its .mb file is missing.",
                                {tableName}));
  // New numbers continue past the highest the table holds, whatever its
  // header counts (some writers leave the count at 0). A blank field holds
  // no number.
  for (Integer r = 0; !counted.empty() && r < reader.RecordCount(); ++r) {
    const std::span<const Byte> record = reader.RecordBytes(in, r);
    for (const size_t field : counted) {
      const std::span<const Byte> raw = TParadoxTableReader::FieldBytes(record, reader.Fields()[field]);
      if (raw.size() != 4 || std::all_of(raw.begin(), raw.end(), [](Byte b) { return b == 0; })) continue;
      const Int64 number = ParadoxSignedValue(raw);
      if (number > Int64{FAutoInc}) FAutoInc = static_cast<Cardinal>(std::min<Int64>(number, 0xFFFFFFFF));
    }
  }
  FRecordsPerBlock = (FBlockSize - kBlockHeader) / FRecordSize;
  FBlocks = fileBlocks;
  FPrevBlock = FOldLast;
  FTable.SetPosition(FHeaderSize + Int64{fileBlocks} * FBlockSize);
  if (FBlobs != nullptr && HasBlobFields()) {
    // New values go after the file's last whole block.
    FBlobFileSize = (FBlobs->Size() + kBlobUnit - 1) / kBlobUnit * kBlobUnit;
    if (FBlobFileSize == 0) RaiseNotATable();
    FBlobs->SetPosition(FBlobs->Size());
    const std::string pad(static_cast<size_t>(FBlobFileSize - FBlobs->Size()), '\0');
    FBlobs->WriteBuffer(pad.data(), static_cast<Int64>(pad.size()));
  }
  FBlock.assign(static_cast<size_t>(FBlockSize), '\0');
}

TParadoxTableWriter::TParadoxTableWriter(TStream& table, TStream* blobs, const String& tableName,
                                         std::vector<TParadoxFieldDef> fields)
    : FTable(table), FBlobs(blobs), FTableName(StringToAnsi(tableName)), FFields(std::move(fields)) {
  if (FFields.empty()) throw EDatabaseError(u"A Paradox table needs at least one field.");
  if (FFields.size() > 255) throw EDatabaseError(u"A Paradox table holds at most 255 fields.");
  FTableName.resize(std::min<size_t>(FTableName.size(), kTableNameSpace - 1));
  LayOutFields();
  if (HasBlobFields() && FBlobs == nullptr) throw EDatabaseError(u"A Paradox table with memo fields needs its .mb file.");
  const std::string header = HeaderBytes();
  FTable.WriteBuffer(header.data(), static_cast<Int64>(header.size()));
  if (FBlobs != nullptr && HasBlobFields()) {
    // The first block of the ".mb" file is its header.
    std::string first(kBlobUnit, '\0');
    PutLE16(first.data() + 1, 1);
    WriteBlobBytes(first.data(), kBlobUnit);
  }
  FBlock.assign(static_cast<size_t>(FBlockSize), '\0');
}

TParadoxTableWriter::~TParadoxTableWriter() = default;

bool TParadoxTableWriter::HasBlobFields() const {
  return std::any_of(FFields.begin(), FFields.end(),
                     [](const TParadoxFieldDef& f) { return IsParadoxBLOBType(f.Type); });
}

void TParadoxTableWriter::LayOutFields() {
  // Names are unique and fit their 25 bytes.
  std::vector<AnsiString> names;
  for (TParadoxFieldDef& field : FFields) {
    AnsiString base = StringToAnsi(field.Name).substr(0, MaxFieldNameLength);
    if (base.empty()) base = "Field";
    AnsiString name = base;
    for (int n = 2; std::find(names.begin(), names.end(), name) != names.end(); ++n) {
      const std::string suffix = "_" + std::to_string(n);
      name = base.substr(0, MaxFieldNameLength - suffix.size()) + suffix;
    }
    names.push_back(name);
    field.Name = AnsiToString(name);
    if (field.Type == pxfAlpha) field.Size = std::clamp<Integer>(field.Size, 1, MaxAlphaSize);
    FLengths.push_back(TypeLength(field));
    FRecordSize += FLengths.back();
  }
  // The smallest block of 4 to 32 KB that holds a record.
  for (FBlockSize = 4096; FBlockSize - kBlockHeader < FRecordSize; FBlockSize *= 2)
    if (FBlockSize >= 32768)
      throw EDatabaseError(Format(u"A Paradox record holds at most %d bytes; these fields take %d.",
                                  {Int64{32768 - kBlockHeader}, Int64{FRecordSize}}));
  FRecordsPerBlock = (FBlockSize - kBlockHeader) / FRecordSize;
}

std::string TParadoxTableWriter::HeaderBytes() const {
  const size_t n = FFields.size();
  std::string tail;  // everything after the fixed 120 bytes
  for (size_t i = 0; i < n; ++i) {
    tail += static_cast<char>(FFields[i].Type);
    tail += static_cast<char>(FLengths[i]);
  }
  tail.append(4, '\0');      // where the table name was kept in memory
  tail.append(4 * n, '\0');  // where each field name was kept in memory
  std::string name(kTableNameSpace, '\0');
  std::memcpy(name.data(), FTableName.data(), FTableName.size());
  tail += name;
  for (const TParadoxFieldDef& field : FFields) {
    tail += StringToAnsi(field.Name);
    tail += '\0';
  }
  for (size_t i = 0; i < n; ++i) AppendLE16(tail, static_cast<Cardinal>(i + 1));  // field numbers
  tail += "ANSIINTL";
  tail += '\0';

  const size_t used = 120 + tail.size();
  const Integer headerSize = static_cast<Integer>((used + kHeaderUnit - 1) / kHeaderUnit * kHeaderUnit);
  if (headerSize > 65535) throw EDatabaseError(u"The Paradox table's field names do not fit its header.");
  std::string h(static_cast<size_t>(headerSize), '\0');
  char* p = h.data();
  PutLE16(p + 0x00, static_cast<Cardinal>(FRecordSize));
  PutLE16(p + 0x02, static_cast<Cardinal>(headerSize));
  p[0x04] = 2;  // a table without a primary index
  p[0x05] = static_cast<char>(FBlockSize / 1024);
  PutLE32(p + 0x06, FRecordCount);
  PutLE16(p + 0x0A, FBlocks);  // the next block to use
  PutLE16(p + 0x0C, FBlocks);
  PutLE16(p + 0x0E, FBlocks > 0 ? 1 : 0);
  PutLE16(p + 0x10, FBlocks);
  PutLE16(p + 0x21, static_cast<Cardinal>(n));
  PutLE32(p + 0x25, 0xFF00FF00u);  // not encrypted
  p[0x29] = static_cast<char>(kSortOrder);
  p[0x39] = static_cast<char>(kFileVersion);
  PutLE16(p + 0x3A, FBlocks);
  PutLE32(p + 0x49, FAutoInc);
  // The header extension of version 5 tables and later.
  PutLE16(p + 0x58, 0x0100 | kFileVersion);
  PutLE16(p + 0x5A, 0x0100 | kFileVersion);
  PutLE16(p + 0x64, static_cast<Cardinal>(n + 1));
  PutLE16(p + 0x6A, static_cast<Cardinal>(AnsiCodePage()));
  PutLE32(p + MemoFileStamp::ParadoxTableAt, FBlobStamp);
  std::memcpy(p + 120, tail.data(), tail.size());
  return h;
}

void TParadoxTableWriter::PutBlob(const std::string& bytes, Integer length, char* out) {
  const Integer part = length - 10;
  char* ref = out + part;
  if (bytes.empty()) return;  // a blank field
  std::memcpy(out, bytes.data(), std::min<size_t>(bytes.size(), static_cast<size_t>(part)));
  PutLE32(ref + 4, static_cast<Cardinal>(bytes.size()));
  if (bytes.size() <= static_cast<size_t>(part)) return;
  // A longer value gets a block of its own in the ".mb" file.
  const Int64 blockBytes = (9 + static_cast<Int64>(bytes.size()) + kBlobUnit - 1) / kBlobUnit * kBlobUnit;
  if (bytes.size() > 0xFFFFFFF0u || blockBytes / kBlobUnit > 0xFFFF || FBlobFileSize + blockBytes > 0xFFFFF000LL)
    throw EDatabaseError(u"A value is too long for the Paradox table's .mb file.");
  char head[9] = {};
  head[0] = 2;  // a block holding one value
  PutLE16(head + 1, static_cast<Cardinal>(blockBytes / kBlobUnit));
  PutLE32(head + 3, static_cast<Cardinal>(bytes.size()));
  PutLE32(ref, static_cast<Cardinal>(FBlobFileSize) | 0xFFu);
  WriteBlobBytes(head, 9);
  WriteBlobBytes(bytes.data(), bytes.size());
  const std::string pad(static_cast<size_t>(blockBytes - 9 - static_cast<Int64>(bytes.size())), '\0');
  WriteBlobBytes(pad.data(), pad.size());
}

void TParadoxTableWriter::WriteBlobBytes(const char* bytes, size_t size) {
  FBlobStamp = static_cast<Cardinal>(crc32(FBlobStamp, reinterpret_cast<const Bytef*>(bytes), static_cast<uInt>(size)));
  FBlobs->WriteBuffer(bytes, static_cast<Int64>(size));
  FBlobFileSize += static_cast<Int64>(size);
}

void TParadoxTableWriter::EncodeField(size_t index, const Variant& value, char* out) {
  const TParadoxFieldDef& field = FFields[index];
  const Integer length = FLengths[index];
  std::memset(out, 0, static_cast<size_t>(length));
  if (field.Type == pxfAutoInc) return PutFlipped(out, FAutoInc, 4);
  if (value.IsNull() || value.IsEmpty()) return;
  switch (field.Type) {
    case pxfAlpha:
      TextBytes(value);
      // The field's size is fixed by the table's definition: a longer text
      // keeps its beginning, and is counted for the run to tell.
      if (FValue.size() > static_cast<size_t>(length)) ++FCutTexts;
      std::memcpy(out, FValue.data(), std::min<size_t>(FValue.size(), static_cast<size_t>(length)));
      return;
    case pxfShort: return PutFlipped(out, static_cast<UInt64>(CheckedInteger(value, -32767, 32767, field.Name)), 2);
    case pxfLong:
      return PutFlipped(out, static_cast<UInt64>(CheckedInteger(value, -2147483647, 2147483647, field.Name)), 4);
    case pxfCurrency: case pxfNumber: {
      // Both hold a double: a 64-bit integer or a long decimal it does not
      // hold is its nearest double, and counted.
      const TNearestDouble number = NearestDouble(value);
      if (!number.Holds) ++FCutNumbers;
      return PutDouble(out, number.Value);
    }
    case pxfLogical: out[0] = static_cast<char>(value.AsBoolean() ? 0x81 : 0x80); return;
    case pxfDate: {
      const double days = std::floor(value.AsDateTime()) + kDayOffset;
      if (days < 1 || days > 4e6) throw EDatabaseError(Format(u"The date does not fit the Paradox field %s.", {field.Name}));
      return PutFlipped(out, static_cast<UInt64>(static_cast<Int64>(days)), 4);
    }
    case pxfTime: {
      const double t = value.AsDateTime();
      const double ms = std::round((t - std::floor(t)) * kMsPerDay);
      return PutFlipped(out, static_cast<UInt64>(std::min(ms, kMsPerDay - 1)), 4);
    }
    case pxfTimestamp: return PutDouble(out, std::round((value.AsDateTime() + kDayOffset) * kMsPerDay));
    case pxfMemoBLOB:
      TextBytes(value);
      return PutBlob(FValue, length, out);
    case pxfBLOB:
      if (const std::vector<Byte>* bytes = value.ByteArray())
        FValue.assign(bytes->begin(), bytes->end());
      else
        FValue = value.VarType() == varString ? value.AsAnsiString() : StringToCountedAnsi(value.AsString());
      return PutBlob(FValue, length, out);
    default: return;
  }
}

void TParadoxTableWriter::TextBytes(const Variant& value) {
  if (FTextCodePage == 0) {
    FValue = value.VarType() == varString ? value.AsAnsiString() : StringToCountedAnsi(value.AsString());
    return;
  }
  const String text = value.AsString();
  FValue = StringToCodePage(text, FTextCodePage);
  CountReplacedCharacters(text, FValue);
}

void TParadoxTableWriter::AppendRecord(const std::vector<Variant>& values) {
  if (FInBlock == FRecordsPerBlock) FlushBlock(false);
  if (FRecordCount == 0xFFFFFFFFu) throw EDatabaseError(u"The Paradox table is full.");
  ++FAutoInc;
  char* record = FBlock.data() + kBlockHeader + static_cast<size_t>(FInBlock) * static_cast<size_t>(FRecordSize);
  static const Variant blank;
  for (size_t i = 0, at = 0; i < FFields.size(); at += static_cast<size_t>(FLengths[i]), ++i)
    EncodeField(i, i < values.size() ? values[i] : blank, record + at);
  ++FInBlock;
  ++FRecordCount;
}

void TParadoxTableWriter::FlushBlock(bool last) {
  if (FInBlock == 0) return;
  if (FBlocks >= static_cast<Cardinal>(kMaxBlocks)) throw EDatabaseError(u"The Paradox table is full.");
  ++FBlocks;
  char* p = FBlock.data();
  PutLE16(p, last ? 0 : FBlocks + 1);
  PutLE16(p + 2, FPrevBlock);
  if (FFirstNew == 0) FFirstNew = FBlocks;
  FPrevBlock = FBlocks;
  PutLE16(p + 4, static_cast<Cardinal>((FInBlock - 1) * FRecordSize));
  FTable.WriteBuffer(p, FBlockSize);
  std::memset(p, 0, FBlock.size());
  FInBlock = 0;
}

void TParadoxTableWriter::Finish() {
  // A block is written when the next record needs room, so the one in
  // hand is the last of the chain.
  FlushBlock(true);
  if (FAppending) return FinishAppending();
  // The BLOB file and the table carry the same stamp (MemoFileStamp.h).
  if (FBlobs != nullptr && HasBlobFields()) {
    char stamp[8];
    std::memcpy(stamp, MemoFileStamp::Tag, 4);
    PutLE32(stamp + 4, FBlobStamp);
    FBlobs->SetPosition(MemoFileStamp::ParadoxBlobAt);
    FBlobs->WriteBuffer(stamp, 8);
    FBlobs->SetPosition(FBlobFileSize);
  }
  const std::string header = HeaderBytes();
  FTable.SetPosition(0);
  FTable.WriteBuffer(header.data(), static_cast<Int64>(header.size()));
}

void TParadoxTableWriter::FinishAppending() {
  // The old chain leads on to the new blocks; the header counts them. The
  // stamps stay: the old table beside the longer .mb file finds each of its
  // values where it was.
  if (FFirstNew != 0 && FOldLast != 0) {
    char next[2];
    PutLE16(next, FFirstNew);
    FTable.SetPosition(FHeaderSize + Int64{FOldLast - 1} * FBlockSize);
    FTable.WriteBuffer(next, 2);
  }
  char counts[10];
  PutLE32(counts, FRecordCount);
  PutLE16(counts + 4, FBlocks);
  PutLE16(counts + 6, FBlocks);
  PutLE16(counts + 8, FOldFirst != 0 ? FOldFirst : FFirstNew);
  FTable.SetPosition(0x06);
  FTable.WriteBuffer(counts, 10);
  char last[2];
  PutLE16(last, FFirstNew != 0 ? FBlocks : FOldLast);
  FTable.SetPosition(0x10);
  FTable.WriteBuffer(last, 2);
  char autoInc[4];
  PutLE32(autoInc, FAutoInc);
  FTable.SetPosition(0x49);
  FTable.WriteBuffer(autoInc, 4);
}

void CommitParadoxFiles(TSafeFileWriter& table, TSafeFileWriter* blobs, const String& blobName, bool appending) {
  table.Prepare();
  if (blobs) {
    blobs->HoldOldContents();
    blobs->Commit();
  } else if (!appending && FileExists(blobName)) {
    DeleteFile(blobName);
  }
  table.Commit();
  if (blobs) blobs->ReleaseOldContents();
}
