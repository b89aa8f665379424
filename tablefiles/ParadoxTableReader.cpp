#include "tablefiles/ParadoxTableReader.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "platform/rtl/MemoFileStamp.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/TextConvert.h"
#include "tablefiles/TableFileErrors.h"

String TParadoxTableReader::GetStrFieldType(Byte type) {
  switch (type) {
    case pxfAlpha: return u"Char";
    case pxfDate: return u"Date";
    case pxfShort: return u"ShortInt";
    case pxfLong: return u"LongInt";
    case pxfCurrency: return u"Currency";
    case pxfNumber: return u"Number";
    case pxfLogical: return u"Logical";
    case pxfMemoBLOB: return u"MEMO";
    case pxfBLOB: return u"BLOB";
    case pxfFmtMemoBLOB: return u"Formated MEMO";
    case pxfOLE: return u"OLE";
    case pxfGraphic: return u"Graphic";
    case pxfTime: return u"Time";
    case pxfTimestamp: return u"TimeStamp";
    case pxfAutoInc: return u"AutoInc";
    case pxfBCD: return u"BCD";
    case pxfBytes: return u"Bytes";
    default: return u"<unknown>";
  }
}

String TParadoxTableReader::GetStrFileType(Byte fileType) {
  static const char16_t* const kNames[] = {u"indexed .DB data file",
                                           u"primary index .PX file",
                                           u"non-indexed .DB data file",
                                           u"non-incrementing secondary index .Xnn file",
                                           u"secondary index .Ynn file (inc or non-inc)",
                                           u"incrementing secondary index .Xnn file",
                                           u"non-incrementing secondary index .XGn file",
                                           u"secondary index .YGn file (inc or non inc)",
                                           u"incrementing secondary index .XGn file"};
  return fileType < std::size(kNames) ? String(kNames[fileType]) : String();
}

SmallInt TParadoxTableReader::TableLevel() const {
  const Byte v = FHeader.FileVersionID;
  if (v <= 3) return 30;
  if (v == 4) return 35;
  if (v <= 9) return 40;
  if (v <= 11) return 50;
  if (v == 12) return 70;
  return -1;
}

String TParadoxTableReader::VersionNumToStr() const {
  switch (TableLevel()) {
    case 30: return u"3.0";
    case 35: return u"3.5";
    case 40: return u"4.0";
    case 50: return u"5.0";
    case 70: return u"7.0";
    default: return u"unsupported";
  }
}

bool TParadoxTableReader::IsEncrypted() const {
  return (FHeader.CryptInfoStartPtr != 0 && FHeader.CryptInfoEndPtr != 0) || FHeader.AuxPasswords != 0;
}

Cardinal TParadoxTableReader::GetEncryptionCheckSum() const {
  return FHeader.Encryption1 == 0xFF00FF00 ? FHeader.Encryption2 : FHeader.Encryption1;
}

Integer TParadoxTableReader::GetCreatedTableNameSpace() const {
  const SmallInt level = TableLevel();
  // The versions from 13 on have no level of their own (-1): 79 bytes.
  return level < 70 ? 79 : 261;
}

String TParadoxTableReader::TranslateString(std::string_view bytes) const {
  switch (FHeader.SortOrder) {
    case 0x54: return CodePageToString(bytes, 850);
    case 0xC0:
    case 0x81: return CodePageToString(bytes, OemCodePage());
    case 0x82:
    case 0xE6:
    case 0xB7: {
      // These sort orders keep a few letters at codes of their own.
      static constexpr std::pair<Byte, char16_t> kCentral[] = {{134, 314}, {143, 313}, {145, 263},
                                                               {146, 262}, {155, 345}, {157, 344}};
      static constexpr std::pair<Byte, char16_t> kWestern[] = {{129, 252}, {130, 233}, {132, 228}, {135, 231},
                                                               {138, 269}, {142, 196}, {148, 246}, {153, 214},
                                                               {154, 220}, {225, 223}};
      const std::span<const std::pair<Byte, char16_t>> table =
          FHeader.SortOrder == 0xB7 ? std::span<const std::pair<Byte, char16_t>>(kWestern)
                                     : std::span<const std::pair<Byte, char16_t>>(kCentral);
      String text;
      size_t from = 0;
      for (size_t i = 0; i <= bytes.size(); ++i) {
        const auto it = i < bytes.size() ? std::find_if(table.begin(), table.end(),
                                                        [&](const auto& e) { return e.first == static_cast<Byte>(bytes[i]); })
                                         : table.end();
        if (i < bytes.size() && it == table.end()) continue;
        text += AnsiToString(bytes.substr(from, i - from));
        if (i < bytes.size()) text += it->second;
        from = i + 1;
      }
      return text;
    }
    default: return FTextCodePage == AnsiCodePage() ? AnsiToString(bytes) : CodePageToString(bytes, FTextCodePage);
  }
}

int TParadoxTableReader::CodePageOfHeader() const {
  switch (FHeader.SortOrder) {
    case 0x54: return 850;
    case 0xC0:
    case 0x81: return OemCodePage();
    default: break;
  }
  const int page = FHeader.DosCodePage;
  // A code page field of a page the system cannot convert says nothing.
  static constexpr int kKnown[] = {437, 737, 850, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869, 874,
                                   932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};
  return std::find(std::begin(kKnown), std::end(kKnown), page) != std::end(kKnown) ? page : AnsiCodePage();
}

void TParadoxTableReader::ReadHeader(TByteReader& in, const String& fileName) {
  FFileName = fileName;
  FOriginalTableName.clear();
  FSortingName.clear();
  FBlocks.clear();
  FRecordCount = 0;
  FDecoder = nullptr;
  FDecodedNumber = 0;
  try {
    ParseHeader(in);
    ReadFieldInfo(in);
  } catch (const EReadError&) {
    // A header or field list that reaches past the end of the file: the
    // file is named, as for every other damage.
    RaiseDamagedTable(FFileName, u"the file ends at byte " + IntToStr(static_cast<Int64>(in.Size())) +
                                     u", inside its header and field descriptions");
  }
}

void TParadoxTableReader::ParseHeader(TByteReader& in) {
  FHeader = {};
  FTableStamp = 0;
  if (in.Size() < 0x58) RaiseDamagedTable(FFileName, u"it is not a Paradox table");
  FHeader.RecordSize = in.U16();
  FHeader.HeaderSize = in.U16();
  FHeader.FileType = in.U8();
  FHeader.MaxTableSize = in.U8();
  FHeader.NumberOfRecords = in.U32();
  in.Skip(2);
  FHeader.FileBlocks = in.U16();
  FHeader.FirstBlock = in.U16();
  FHeader.LastBlock = in.U16();
  in.Skip(15);
  FHeader.NumberOfFields = in.U16();
  in.Skip(2);
  FHeader.Encryption1 = in.U32();
  FHeader.SortOrder = in.U8();
  in.Skip(15);
  FHeader.FileVersionID = in.U8();
  in.Skip(3);
  FHeader.AuxPasswords = in.U8();
  in.Skip(2);
  FHeader.CryptInfoStartPtr = in.U32();
  FHeader.CryptInfoEndPtr = in.U32();
  in.Skip(1);
  FHeader.AutoIncValue = in.U32();
  in.Skip(11);
  const Byte t = FHeader.FileType;
  if (FHeader.FileVersionID >= 5 && (t == 0 || t == 2 || t == 3 || t == 5)) {
    in.Skip(4);
    FHeader.Encryption2 = in.U32();
    in.Skip(0x6A - 0x60);
    FHeader.DosCodePage = in.U16();
    in.Skip(MemoFileStamp::ParadoxTableAt - 0x6C);
    FTableStamp = in.U32();
    in.Skip(0x78 - MemoFileStamp::ParadoxTableAt - 4);
  }
  // A file of another kind (a dBase table, say) has no Paradox header:
  // it is named as such, not read as fields of types that are none.
  if (t > 8 || FHeader.MaxTableSize == 0 || FHeader.MaxTableSize > 32 || FHeader.RecordSize == 0 ||
      FHeader.HeaderSize < 0x78)
    RaiseDamagedTable(FFileName, u"it is not a Paradox table");
  if (FHeader.NumberOfFields > MaxFields)
    RaiseDamagedTable(FFileName, u"its header names " + IntToStr(Int64{FHeader.NumberOfFields}) +
                                    u" fields, more than a table holds");
  FTextCodePage = CodePageOfHeader();
}

void TParadoxTableReader::ReadFieldInfo(TByteReader& in) {
  FFields.assign(FHeader.NumberOfFields, {});
  Integer start = 0;
  for (TParadoxField& f : FFields) {
    f.FieldType = in.U8();
    const Byte size = in.U8();
    f.Length = f.FieldType == pxfBCD ? 17 : size;
    f.Start = start;
    start += f.Length;
  }
  in.Skip(4);
  if (FHeader.FileType == 0 || FHeader.FileType == 2) in.Skip(UInt64{FHeader.NumberOfFields} * 4);
  FOriginalTableName = AnsiString(UpToZero(in.Bytes(static_cast<size_t>(GetCreatedTableNameSpace()))));
  // The rest of the header in one piece: the field names, then (behind the
  // password area and the field order) the sort order's name. A header cut
  // short leaves the names it lacks empty.
  const UInt64 end = std::max<UInt64>(FHeader.HeaderSize, in.Position());
  TByteReader rest = in.Sub(static_cast<size_t>(std::min<UInt64>(end - in.Position(), in.Remaining())));
  auto nextText = [&rest]() {
    const std::span<const Byte> window = rest.Bytes(static_cast<size_t>(rest.Remaining()));
    const std::string_view text = UpToZero(window);
    rest.Seek(rest.Position() - window.size() + std::min(text.size() + 1, window.size()));
    return text;
  };
  for (TParadoxField& f : FFields) f.FieldName = TranslateString(nextText()).substr(0, 25);
  const UInt64 skip = ((FHeader.CryptInfoStartPtr != 0 || FHeader.CryptInfoEndPtr != 0) && FHeader.AuxPasswords != 0
                           ? 261
                           : 0) +
                      UInt64{FHeader.NumberOfFields} * 2;
  FSortingName.clear();
  if (rest.Has(skip)) {
    rest.Skip(skip);
    FSortingName = AnsiString(nextText());
  }
  in.Seek(end);
}

void TParadoxTableReader::ReadBlockChain(TByteReader& in, TParadoxDecoder decoder) {
  FDecoder = std::move(decoder);
  FDecodedNumber = 0;
  FBlocks.clear();
  FRecordCount = 0;
  FChain = {};
  const UInt64 blockSize = static_cast<UInt64>(GetBlockSize());
  const UInt64 recordSize = FHeader.RecordSize;
  if (recordSize > blockSize - 6)
    RaiseDamagedTable(FFileName, u"its records of " + IntToStr(Int64{FHeader.RecordSize}) + u" bytes do not fit its blocks of " +
                                    IntToStr(static_cast<Int64>(blockSize)) + u" bytes");
  const UInt64 size = in.Size();
  // Block n (from 1) starts at HeaderSize + (n - 1) * block size. A chain
  // visits each block of the file once at most; a block seen again ends it.
  const UInt64 blocksInFile = size > FHeader.HeaderSize ? (size - FHeader.HeaderSize + blockSize - 1) / blockSize : 0;
  std::vector<bool> seen(static_cast<size_t>(blocksInFile) + 1, false);
  UInt64 block = FHeader.FirstBlock < 2 ? 1 : FHeader.FirstBlock;
  // A table that never had a record may have no block at all.
  if (blocksInFile == 0 && FHeader.NumberOfRecords == 0) block = 0;
  Int64 total = 0;
  // A block the chain names beyond the end of the file, or one the end
  // cuts, is a table cut short: its records are lost, so the table is
  // refused rather than read without them or with a cut record.
  const auto cut = [this](UInt64 n) {
    RaiseDamagedTable(FFileName, u"the file ends before block " + IntToStr(static_cast<Int64>(n)) + u" of its records");
  };
  while (block >= 1 && !(block <= blocksInFile && seen[static_cast<size_t>(block)])) {
    if (block > blocksInFile) cut(block);
    seen[static_cast<size_t>(block)] = true;
    if (FChain.First == 0) FChain.First = block;
    FChain.Last = block;
    FChain.Highest = std::max(FChain.Highest, block);
    const UInt64 at = FHeader.HeaderSize + (block - 1) * blockSize;
    if (at + 6 > size) cut(block);
    // An encoded block is decoded whole, its header with it.
    if (FDecoder && at + blockSize > size) cut(block);
    std::array<Byte, 6> header{};
    if (FDecoder) {
      const std::span<const Byte> decoded = DecodedBlock(in, block).first(header.size());
      std::copy(decoded.begin(), decoded.end(), header.begin());
    } else {
      in.Seek(at);
      in.Read(header.data(), header.size());
    }
    TByteReader head(header.data(), header.size());
    const Word next = head.U16();
    head.Skip(2);
    const Word addDataSize = head.U16();
    // A block whose last-record offset reaches past the block holds no
    // records.
    if (addDataSize < blockSize) {
      const UInt64 inBlock = std::min<UInt64>(addDataSize / recordSize + 1, (blockSize - 6) / recordSize);
      const UInt64 inFile = (size - at - 6) / recordSize;
      if (inFile < inBlock) cut(block);
      const Integer count = static_cast<Integer>(std::min(inBlock, UInt64{2147483647} - total));
      if (count > 0) {
        FBlocks.push_back({block, at + 6, static_cast<Integer>(total), count});
        total += count;
      }
    }
    block = next;
  }
  FRecordCount = static_cast<Integer>(total);
}

std::span<const Byte> TParadoxTableReader::RecordBytes(TByteReader& in, Integer recNo) {
  if (recNo < 0 || recNo >= FRecordCount) return {};
  FRecord.resize(FHeader.RecordSize);
  const auto block = std::upper_bound(FBlocks.begin(), FBlocks.end(), recNo,
                                      [](Integer n, const TDataBlock& b) { return n < b.First; }) -
                     1;
  const UInt64 inBlock = UInt64{FHeader.RecordSize} * static_cast<UInt64>(recNo - block->First);
  if (FDecoder) {
    const std::span<const Byte> decoded = DecodedBlock(in, block->Number).subspan(6 + inBlock, FRecord.size());
    std::copy(decoded.begin(), decoded.end(), FRecord.begin());
    return FRecord;
  }
  // What the file lacks reads as zeros (the chain holds no block the end cuts).
  std::fill(FRecord.begin(), FRecord.end(), Byte{0});
  const UInt64 offset = block->Offset + inBlock;
  if (offset >= in.Size()) return FRecord;
  in.Seek(offset);
  in.Read(FRecord.data(), static_cast<size_t>(std::min<UInt64>(FRecord.size(), in.Remaining())));
  return FRecord;
}

bool TParadoxTableReader::HasBLOBFields() const {
  return std::any_of(FFields.begin(), FFields.end(), [](const TParadoxField& f) { return IsParadoxBLOBType(f.FieldType); });
}

void TParadoxTableReader::CheckBlobFile(TByteReader* blobs, const String& blobName) const {
  if (blobs != nullptr && HasBLOBFields() && !MemoFileStamp::Fits(*blobs, MemoFileStamp::ParadoxBlobAt, FTableStamp))
    RaiseForeignMemoFile(blobName, u"the BLOB file belongs to another table");
}

namespace {

// A BLOB file grows in blocks of this size; a block of small values keeps
// them after its 12-byte header and its index of 64 five-byte entries.
constexpr UInt64 kBlobBlockUnit = 4096;
constexpr UInt64 kSmallValuesStart = 12 + 64 * 5;

}  // namespace

AnsiString TParadoxTableReader::ReadBlobValue(TByteReader* blobs, const String& name, Cardinal fileLoc,
                                              Cardinal length, Word modCount) {
  // A value the table refers to and the BLOB file lacks is lost data, never
  // an empty or cut value.
  if (blobs == nullptr) RaiseDamagedTable(name, u"the BLOB file is missing");
  const UInt64 index = fileLoc & 0xFF;
  const UInt64 offset = fileLoc & ~Cardinal{0xFF};
  // Said only when refused: most tables read a value for every record.
  const auto refuse = [&name, offset](StringView what) {
    RaiseDamagedTable(name, u"the value at " + IntToStr(static_cast<Int64>(offset)) + String(what));
  };
  const StringView cut = u" is cut short";
  // The block must be what the table says it is (a block of one value of
  // this length, or a block of small values): a BLOB file that does not
  // belong to the table is refused, not read as another table's values.
  const StringView alien = u" does not fit the table";
  if (offset + 9 > blobs->Size()) refuse(cut);
  blobs->Seek(offset);
  const Byte blockType = blobs->U8();
  UInt64 start = offset + 9;
  // The block, or the entry of the value in a block of small values, says
  // the value's length and modification count as the record does: an entry
  // that says otherwise is another value's (a record whose index names its
  // neighbour's entry would read its neighbour's memo).
  if (index == 255) {
    if (blockType != 2) refuse(alien);
    blobs->Skip(2);
    const Cardinal blockLength = blobs->U32();
    if (blockLength != length || blobs->U16() != modCount) refuse(alien);
  } else {
    if (blockType != 3) refuse(alien);
    const UInt64 blockEnd = offset + UInt64{blobs->U16()} * kBlobBlockUnit;
    const UInt64 entry = offset + 12 + 5 * index;
    if (entry + 5 > blobs->Size()) refuse(cut);
    blobs->Seek(entry);
    start = offset + UInt64{blobs->U8()} * 16;
    // Its length in 16-byte units (the last one begun), its modification
    // count, and the bytes of its last unit.
    const UInt64 units = blobs->U8();
    const Word entryCount = blobs->U16();
    const UInt64 tail = blobs->U8();
    if (units == 0 || tail > 16 || (units - 1) * 16 + (tail == 0 ? 16 : tail) != length || entryCount != modCount)
      refuse(alien);
    // The entry's offset, checked as its length and count are: the value
    // lies in the block's data, after its index, and within the block, or
    // another value's bytes or the block's own header would be read as it.
    if (start < offset + kSmallValuesStart || start + units * 16 > blockEnd) refuse(alien);
    // Nor do two entries of the block share bytes: one of them names the
    // other's value.
    if (offset + kSmallValuesStart > blobs->Size()) refuse(cut);
    blobs->Seek(offset + 12);
    const std::span<const Byte> entries = blobs->Bytes(64 * 5);
    for (UInt64 other = 0; other < 64; ++other) {
      const UInt64 otherStart = offset + UInt64{entries[other * 5]} * 16, otherUnits = entries[other * 5 + 1];
      if (other != index && otherUnits != 0 && otherStart < start + units * 16 && start < otherStart + otherUnits * 16)
        refuse(alien);
    }
  }
  if (start > blobs->Size() || length > blobs->Size() - start) refuse(cut);
  if (FDecoder) return DecodedBlobBytes(*blobs, start, length);
  blobs->Seek(start);
  return blobs->Ansi(length);
}

std::optional<TParadoxTableReader::TBlobReference> TParadoxTableReader::BlobReference(std::span<const Byte> raw) {
  if (raw.size() < 10) return std::nullopt;
  TByteReader ref(raw.last(10));
  TBlobReference result;
  result.FileLoc = ref.U32();
  const Integer length = ref.I32();
  if (length <= 0) return std::nullopt;
  result.Length = static_cast<Cardinal>(length);
  result.ModCount = ref.U16();
  result.InRecord = std::min<size_t>(raw.size() - 10, result.Length);
  return result;
}

void TParadoxTableReader::CheckBlobValues(TByteReader& in, TByteReader* blobs, const String& blobName) {
  for (Integer r = 0; r < FRecordCount; ++r) {
    const std::span<const Byte> record = RecordBytes(in, r);
    for (const TParadoxField& field : FFields) {
      if (!IsParadoxBLOBType(field.FieldType)) continue;
      const std::optional<TBlobReference> ref = BlobReference(FieldBytes(record, field));
      if (ref && ref->InBlobFile()) ReadBlobValue(blobs, blobName, ref->FileLoc, ref->Length, ref->ModCount);
    }
  }
}

std::span<const Byte> TParadoxTableReader::DecodedBlock(TByteReader& in, UInt64 number) {
  if (FDecodedNumber == number) return FDecoded;
  const auto size = static_cast<Cardinal>(GetBlockSize());
  in.Seek(FHeader.HeaderSize + (number - 1) * size);
  FDecoded.resize(size);
  in.Read(FDecoded.data(), size);
  FDecodedNumber = 0;  // until the routine has decoded it
  FDecoder(FDecoded.data(), static_cast<Cardinal>(number), 0, GetEncryptionCheckSum(), size);
  FDecodedNumber = number;
  return FDecoded;
}

AnsiString TParadoxTableReader::DecodedBlobBytes(TByteReader& blobs, UInt64 start, Cardinal length) {
  // Pieces of at most 32767 bytes, each a whole number of 256-byte units.
  constexpr UInt64 kUnit = 256, kLargestPiece = 32767 / kUnit * kUnit;
  const UInt64 from = start / kUnit * kUnit;
  const UInt64 to = std::min<UInt64>((start + length + kUnit - 1) / kUnit * kUnit, blobs.Size());
  std::vector<Byte> bytes(static_cast<size_t>(to - from));
  blobs.Seek(from);
  blobs.Read(bytes.data(), bytes.size());
  for (UInt64 at = 0; at < bytes.size(); at += kLargestPiece) {
    const auto size = static_cast<Cardinal>(std::min<UInt64>(kLargestPiece, bytes.size() - at));
    FDecoder(bytes.data() + at, static_cast<Cardinal>((from + at) / kUnit), 1, GetEncryptionCheckSum(), size);
  }
  return AnsiString(AsText(std::span<const Byte>(bytes).subspan(static_cast<size_t>(start - from), length)));
}
