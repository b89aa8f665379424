/*
 * Reads DBISAM tables: the header, the field descriptors, the records, and the BLOB chains of the
 * table's ".blb" side file. LoadFromStream runs ReadHeader, checks its counts, runs ReadFields,
 * and derives the record count from the file's size. After that, LoadRecordAt reads one record
 * into the reused FRecord buffer and hands each field to DeliverField. BLOB fields go through
 * ReadBLOBBytes and are inflated with zlib when the field is compressed. Header version 6 and
 * later use other offsets and sizes than older tables. BeforeLoad clears the missing-BLOB count
 * and file name that ReadBLOBBytes keeps.
 */
#include "import/readers/DBISAM.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Strings.h"

using namespace SMI;

namespace {

// The stored byte of each field subtype, listed in subtype order: GetFieldSubType returns the
// index at which a stored byte is found, so a stored 21 gives subtype 2.
constexpr Byte kSubTypeValues[] = {0, 1, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 50, 100};
// A BLOB block's header as ReadBLOBBytes reads it: 4 skipped bytes, a 4-byte next block, a 2-byte
// length, 4 skipped bytes and a 4-byte total length, 18 bytes in all.
constexpr size_t kBlockHeaderSize = 18;
// A BLOB never inflates past this.
constexpr size_t kMaxInflated = size_t{256} << 20;

// The size a field of an older table takes after its null flag.
Word DataSizeOf(Byte type, Word length) {
  // Strings take their length plus one (length 20 takes 21 bytes), and types not listed take their
  // stored length.
  switch (type) {
    case dftString: return static_cast<Word>(length + 1);
    case dftDate: case dftInt32: case dftTime: return 4;
    case dftBLOB: case dftFloat: case dftTimeStamp: case dftInt64: return 8;
    case dftLogical: case dftInt16: case dftUInt16: return 2;
    case dftBCD: return 34;
    default: return length;
  }
}

// A length-prefixed text of at most `size` bytes (the length byte included).
String ShortString(std::span<const Byte> raw) {
  // An empty span has no length byte and gives empty text.
  if (raw.empty()) return {};
  // The length byte is clamped to the bytes that follow it: with 61 bytes and a length byte of
  // 200, only 60 are read.
  const size_t n = std::min<size_t>(raw[0], raw.size() - 1);
  return AnsiToString(AsText(raw.subspan(1, n)));
}

}  // namespace

// Returns no value when zlib cannot start, when the data is damaged, when the output passes limit,
// or when the input ends before the stream does.
std::optional<AnsiString> InflateBLOB(std::string_view data, size_t limit) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  AnsiString out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  // avail_in is a 32-bit count, so longer input is cut here and then fails as ending early.
  z.avail_in = static_cast<uInt>(std::min<size_t>(data.size(), UINT32_MAX));
  int rc = Z_OK;
  char chunk[16384];
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - z.avail_out);
    // Inflate returning Z_OK with all input used and output room left means the stream cannot
    // finish, so it is treated as a data error and the loop stops.
    if (out.size() > limit || (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0)) rc = Z_DATA_ERROR;
  }
  inflateEnd(&z);
  // Only a stream that reached its end counts; a partial result is dropped.
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

TDBISAM::TDBISAM(TComponent* owner) : TDatabaseFile(owner) {}

TDBISAM::~TDBISAM() = default;

String TDBISAM::VersionNumToStr() const {
  static const char16_t* const kNames[] = {u"1.00", u"1.02", u"1.04", u"1.08", u"2.00", u"3.00", u"4.00"};
  // VersionNum indexes the names, so 4 gives "2.00"; a number past the table, such as 9, is shown
  // as "9".
  return DBHeader.VersionNum < std::size(kNames) ? String(kNames[DBHeader.VersionNum]) : IntToStr(DBHeader.VersionNum);
}

// An unknown stored byte maps to dfstUnknown.
TDBISAMFieldSubType TDBISAM::GetFieldSubType(Byte stored) {
  for (size_t i = 0; i < std::size(kSubTypeValues); ++i)
    if (kSubTypeValues[i] == stored) return static_cast<TDBISAMFieldSubType>(i);
  return dfstUnknown;
}

String TDBISAM::GetStrFieldType(Byte type, TDBISAMFieldSubType subType) {
  static const char16_t* const kNames[] = {
      u"Unknow", u"String",    u"Date",          u"BLOB",         u"Boolean", u"Short Integer",
      u"Integer", u"Float",    u"BCD",           u"Bytes",        u"Time",    u"Time Stamp",
      u"Unsigned Short Integer", u"Unsigned Integer", u"Double", u"Var Bytes", u"Lock Info", u"Cursor",
      u"Large Integer", u"Unsigned Large Integer", u"ADT", u"Array", u"Reference", u"Table"};
  // AutoInc is an Int32 field with that subtype, so it is tested before the type name table.
  if (type == dftInt32 && subType == dfstAutoInc) return u"AutoInc";
  // The type byte indexes the names directly; a type past the table reads as "Unknow".
  return type < std::size(kNames) ? String(kNames[type]) : String(u"Unknow");
}

TSMIDataType TDBISAM::FieldDataType(const TDBISAMField& f) {
  switch (f.FieldType) {
    case dftDate: return itDate;
    case dftBLOB:
      // The three memo subtypes become memo columns; any other BLOB is graphic or plain BLOB by
      // its subtype.
      if (f.FieldSubType == dfstMEMO || f.FieldSubType == dfstFmtMEMO || f.FieldSubType == dfstHMEMO) return itMEMO;
      return f.FieldSubType == dfstGraphic ? itGraphic : itBLOB;
    case dftLogical: return itBoolean;
    case dftInt16: case dftInt32: case dftUInt16: case dftUInt32: case dftInt64: case dftUInt64: return itInteger;
    case dftFloat: case dftBCD: case dftDouble: return itFloat;
    case dftTime: return itTime;
    case dftTimeStamp: return itDateTime;
    default: return itString;
  }
}

void TDBISAM::DescribeColumns(TSMIColumns& columns) const { AddFieldColumns(columns, FFields, FieldDataType); }

void TDBISAM::ReadHeader(TByteReader& in) {
  DBHeader = {};
  // The version byte sits at offset 8 and decides the header layout, so it is read first and the
  // reader rewinds.
  in.Skip(8);
  DBHeader.VersionNum = in.U8();
  in.Seek(0);
  // Version 6 and later have a 512-byte header; older ones have 127 bytes with other offsets.
  if (DBHeader.VersionNum >= 6) {
    TByteReader h = in.Sub(512);
    h.Seek(41);
    DBHeader.NumberOfRecords = h.U32();
    DBHeader.RecordSize = h.U16();
    DBHeader.NumberOfFields = h.U16();
    h.Skip(2);
    DBHeader.BlobBlockSize = h.U32();
    h.Seek(63);
    DBHeader.LastUpdated = h.F64();
    h.Seek(172);
    DBHeader.Encrypted = h.U8() != 0;
  } else {
    TByteReader h = in.Sub(127);
    h.Seek(4);
    DBHeader.BlobBlockSize = h.U32();
    h.Seek(13);
    // The next record's number: the records before it.
    const Cardinal next = h.U32();
    // A stored next number of 101 gives 100 records; 0 gives 0 instead of wrapping below zero.
    DBHeader.NumberOfRecords = next > 0 ? next - 1 : 0;
    h.Seek(21);
    DBHeader.RecordSize = h.U16();
    DBHeader.NumberOfFields = h.U16();
    h.Seek(27);
    DBHeader.LastUpdated = h.F64();
    h.Seek(86);
    DBHeader.Encrypted = h.U8() != 0;
  }
  // Both layouts offset LastUpdated by DateDelta.
  DBHeader.LastUpdated += DateDelta;
}

void TDBISAM::ReadFields(TByteReader& in) {
  const Byte version = DBHeader.VersionNum;
  FFields.assign(DBHeader.NumberOfFields, {});
  FFieldNames.clear();
  for (size_t i = 0; i < FFields.size(); ++i) {
    TDBISAMField& f = FFields[i];
    if (version >= 6) {
      // Newer descriptors are 768 bytes, with the name's length byte at offset 2 and up to 60 name
      // bytes after it.
      TByteReader d = in.Sub(768);
      const std::span<const Byte> raw = d.Bytes(768);
      TByteReader v(raw);
      f.FieldName = ShortString(raw.subspan(2, 61));
      v.Seek(164);
      f.FieldType = v.U8();
      f.FieldSubType = GetFieldSubType(v.U8());
      f.Length = v.U16();
      f.Decimals = v.U8();
      f.DataSize = v.U16();
      v.Skip(1);
      f.Offset = v.U16();
      v.Seek(479);
      f.Compression = v.U8();
    } else {
      // Older descriptors are 768 bytes from version 3 and 265 bytes before, with the offset at 90
      // or 88 accordingly.
      const std::span<const Byte> raw = in.Bytes(version >= 3 ? 768 : 265);
      f.FieldName = ShortString(raw.subspan(2, 31));
      f.FieldType = raw[84];
      f.FieldSubType = GetFieldSubType(raw[85]);
      f.Length = raw[86];
      f.Decimals = raw[87];
      f.Offset = FieldReader(raw.subspan(version >= 3 ? 90 : 88)).U16();
      // Older descriptors store no data size, so DataSizeOf derives it from the type.
      f.DataSize = DataSizeOf(f.FieldType, f.Length);
      // In older tables only the memo and graphic BLOB subtypes are kept; the rest read as
      // unknown, which FieldDataType makes a plain BLOB.
      if (f.FieldType == dftBLOB && f.FieldSubType != dfstMEMO && f.FieldSubType != dfstGraphic)
        f.FieldSubType = dfstUnknown;
    }
    FFieldNames.push_back(f.FieldName);
    // Sheet 0 gets each field's data size as its column width.
    if (OnColumnWidth) OnColumnWidth(this, 0, static_cast<Integer>(i), f.DataSize);
  }
}

void TDBISAM::LoadFromStream(TStream& stream) {
  LoadTable(stream, [this](TByteReader& in) {
    ReadHeader(in);
    // Checked before ReadFields sizes FFields from this count.
    if (DBHeader.NumberOfFields > MaxFields)
      RaiseDamagedFile(FFileName, u"its header names " + IntToStr(Int64{DBHeader.NumberOfFields}) +
                                      u" fields, more than a table holds");
    // A zero size would divide by zero below.
    if (DBHeader.RecordSize == 0) RaiseDamagedFile(FFileName, u"its header gives its records no size");
    // A record count above the Integer range is clamped for the sheet's dimensions.
    if (OnDimensions)
      OnDimensions(this, 0, 0, static_cast<Integer>(std::min<Cardinal>(DBHeader.NumberOfRecords, 2147483647)), 0,
                   DBHeader.NumberOfFields);
    // The password test and the decoding of an encrypted table belong to
    // routines a host registers; this system has none.
    if (DBHeader.Encrypted) throw ESMICryptException(String(strEInvalidPassword));
    ReadFields(in);
    FFirstRecord = in.Position();
    // Every record the file holds, whatever the header counts: deleted
    // records keep their place, so the count never hides the last ones.
    // The records end with the file: one it cuts, or fewer than the header
    // counts, are records lost, and the table is refused rather than read
    // with a record of zeros or without them.
    const UInt64 rest = in.Size() - FFirstRecord;
    // With 1000 bytes after the descriptors and records of 100 bytes, there are 10 records; with
    // 1050 bytes, the file is refused as ending inside record 11.
    const UInt64 whole = rest / DBHeader.RecordSize;
    if (rest % DBHeader.RecordSize != 0)
      RaiseDamagedFile(FFileName, u"the file ends inside record " + IntToStr(static_cast<Int64>(whole) + 1));
    if (whole < DBHeader.NumberOfRecords) RaiseRecordsCut(FFileName, whole, DBHeader.NumberOfRecords);
    FRecordCount = static_cast<Integer>(std::min<UInt64>(whole, 2147483647));
    // One buffer of a record's size, reused by every LoadRecordAt.
    FRecord.assign(DBHeader.RecordSize, Byte{0});
  });
}

void TDBISAM::BeforeLoad() {
  TSpreadSheetFile::BeforeLoad();
  FMissingMemos = 0;
  FMemoName.clear();
  // Normal, deleted and error rows are all loaded.
  PrepareSheet(RowStatusBit(rsNormal) | RowStatusBit(rsDeleted) | RowStatusBit(rsError));
}

bool TDBISAM::LoadRecordAt(Integer recNo, Integer row) {
  TSpreadSheetFile::LoadRecord(recNo);
  if (!FTable || recNo < 0 || recNo >= FRecordCount) return false;
  UpdateProgress(recNo, FRecordCount);
  // The offset is computed in 64 bits: first record at 2000, size 100 and recNo 5 give 2500.
  ReadRecordBytes(FFirstRecord + UInt64{DBHeader.RecordSize} * static_cast<UInt64>(recNo), FRecord);
  // The record's first byte is its status: 1 deleted, 2 error, anything else normal.
  const TSMIRowStatus status = FRecord[0] == 1 ? rsDeleted : FRecord[0] == 2 ? rsError : rsNormal;
  // A record whose status was not asked for returns false and delivers no cells.
  if ((FLoadRowStatutes & RowStatusBit(status)) == 0) return false;
  if (OnCellValue) {
    const std::span<const Byte> record(FRecord);
    for (Integer i = 0; i < static_cast<Integer>(FFields.size()); ++i) {
      const TDBISAMField& f = FFields[static_cast<size_t>(i)];
      const bool autoInc = f.FieldType == dftInt32 && f.FieldSubType == dfstAutoInc;
      // A field holds a value only when its flag byte is 1. AutoInc fields are delivered whatever
      // their flag says, and a field whose offset lies past the record reads empty.
      if (f.Offset >= record.size() || (record[f.Offset] != 1 && !autoInc)) {
        Cell(row, i, Variant::Null(), ictEmpty, taLeftJustify);
        continue;
      }
      const size_t from = f.Offset + 1u;
      // The data starts after the flag byte and is clamped to the record's end.
      DeliverField(row, i, f, record.subspan(from, std::min<size_t>(f.DataSize, record.size() - from)));
    }
    EndRecord(row, status);
  }
  // True even when no cell handler is set, since the record was still read.
  return true;
}

void TDBISAM::DeliverField(Integer row, Integer column, const TDBISAMField& f, std::span<const Byte> raw) {
  auto null = [&] { Cell(row, column, Variant::Null(), ictEmpty, taLeftJustify); };
  auto dateTime = [&](const Variant& v) {
    if (v.IsNull()) return null();
    Cell(row, column, v, ictDateTime, taLeftJustify);
  };
  // A number field too short for its type raises, never reads as zeros.
  switch (f.FieldType) {
    // Text ends at the first zero byte.
    case dftString: Cell(row, column, AnsiToString(UpToZero(raw)), ictString, taLeftJustify); return;
    case dftDate: {
      const Integer day = FieldReader(raw).I32();
      if (day == 0) return null();
      return dateTime(TimeStampCell(day, 0));
    }
    case dftBLOB: {
      const Integer stored = FieldReader(raw).I32();
      // A negative block number is taken by its magnitude, so -7 reads block 7.
      const Cardinal block = stored < 0 ? 0u - static_cast<Cardinal>(stored) : static_cast<Cardinal>(stored);
      if (block == 0) return null();
      // Without the BLOB parse item, the block number itself is the cell.
      if (!HasParseItem(ipiBLOB)) {
        Cell(row, column, static_cast<Int64>(block), ictInteger, taLeftJustify);
        return;
      }
      AnsiString bytes = ReadBLOBBytes(block);
      // A compressed value that does not inflate keeps its stored bytes.
      if (f.Compression != 0)
        if (std::optional<AnsiString> inflated = InflateBLOB(bytes, kMaxInflated)) bytes = std::move(*inflated);
      Cell(row, column, AnsiToString(bytes), ictMemo, taLeftJustify);
      return;
    }
    // Any nonzero first byte is true; a field with no bytes is false.
    case dftLogical: Cell(row, column, !raw.empty() && raw[0] != 0, ictBoolean, taLeftJustify); return;
    case dftInt16:
      Cell(row, column, static_cast<Integer>(FieldReader(raw).I16()), ictInteger, taRightJustify);
      return;
    case dftInt32: Cell(row, column, FieldReader(raw).I32(), ictInteger, taRightJustify); return;
    // Unsigned values keep their whole range; 64-bit values every bit.
    case dftUInt16: Cell(row, column, static_cast<Integer>(FieldReader(raw).U16()), ictInteger, taRightJustify); return;
    case dftUInt32: Cell(row, column, static_cast<Int64>(FieldReader(raw).U32()), ictInteger, taRightJustify); return;
    case dftInt64: Cell(row, column, FieldReader(raw).I64(), ictInteger, taRightJustify); return;
    case dftUInt64: {
      const UInt64 bits = FieldReader(raw).U64();
      // Values above INT64_MAX do not fit the signed integer, so they become a decimal.
      if (bits > static_cast<UInt64>(INT64_MAX))
        Cell(row, column, static_cast<double>(bits), ictDecimal, taRightJustify);
      else
        Cell(row, column, static_cast<Int64>(bits), ictInteger, taRightJustify);
      return;
    }
    case dftFloat: Cell(row, column, FieldReader(raw).F64(), ictDecimal, taRightJustify); return;
    case dftBCD: {
      TBcd bcd;
      if (raw.size() >= 34) {
        bcd.Precision = raw[0];
        bcd.SignSpecialPlaces = raw[1];
        std::copy(raw.begin() + 2, raw.begin() + 34, bcd.Fraction);
      }
      // A BCD field shorter than 34 bytes reads as a zero currency.
      Cell(row, column, raw.size() < 34 ? Variant(Currency()) : BcdCellValue(bcd), ictDecimal, taLeftJustify);
      return;
    }
    // The stored integer is the time of day, set on the DateDelta day.
    case dftTime: return dateTime(TimeStampCell(DateDelta, FieldReader(raw).I32()));
    case dftTimeStamp: {
      const double ms = std::nearbyint(FieldReader(raw).F64());
      // The milliseconds are rounded; NaN, infinity, or a magnitude of 1e15 or more reads empty.
      if (!(std::fabs(ms) < 1e15)) return null();
      const Int64 whole = static_cast<Int64>(ms);
      // For example, 90,000,000 ms with MSecsPerDay of 86,400,000 gives day 1 and 3,600,000 ms.
      return dateTime(TimeStampCell(whole / MSecsPerDay, whole % MSecsPerDay));
    }
    default: return;  // bytes, doubles and the other types deliver no cell
  }
}

AnsiString TDBISAM::ReadBLOBBytes(Cardinal block) {
  TByteReader* blobs = SideFile(u".blb");
  // Without its BLOB file a table's BLOBs read empty; they are counted so
  // that the run tells the user which file was missing and how many values
  // it did not give. A BLOB file that lacks a value the table refers to is
  // damaged: the value is lost data, never read empty or short.
  if (blobs == nullptr) {
    FMemoName = SideFileName();
    ++FMissingMemos;
    return {};
  }
  const String& name = SideFileName();
  const String cut = u"the BLOB at block " + IntToStr(Int64{block}) + u" is cut short";
  // From version 5, block n starts at blockSize*(n-1)+512 (size 1024 and n 3 give 2560); before
  // that, the number is itself the byte offset.
  const bool numbered = DBHeader.VersionNum >= 5;
  const UInt64 blockSize = DBHeader.BlobBlockSize;
  // A block must have room for more than its 18-byte header.
  if (numbered && blockSize <= kBlockHeaderSize)
    RaiseDamagedFile(FFileName, u"its header gives its BLOB blocks no room (" + IntToStr(static_cast<Int64>(blockSize)) +
                                    u" bytes)");
  AnsiString data;
  UInt64 total = 0;
  bool first = true;
  // A chain visits each block once: one that leads back, ends early or
  // reaches past the file holds less than the value's length.
  std::set<Int64> seen;
  // The first block sets the total length; blocks are then read until the data reaches it.
  for (Int64 n = block; !(!first && data.size() >= total);) {
    const UInt64 at = numbered ? blockSize * static_cast<UInt64>(n - 1) + 512 : static_cast<UInt64>(n);
    if (n < 1 || !seen.insert(n).second || at + kBlockHeaderSize > blobs->Size()) RaiseDamagedFile(name, cut);
    blobs->Seek(at);
    blobs->Skip(4);
    const Integer next = blobs->I32();
    const Word length = blobs->U16();
    blobs->Skip(4);
    const Cardinal totalLength = blobs->U32();
    if (first) {
      total = totalLength;
      // A total longer than the whole BLOB file cannot be held, so it is refused at once.
      if (total > blobs->Size()) RaiseDamagedFile(name, cut);
      first = false;
    }
    // Each block gives at most what is still owed: a total of 1000 with blocks of 400 takes 400,
    // 400, then 200.
    const size_t take = static_cast<size_t>(std::min<UInt64>(length, total - data.size()));
    if (take > blobs->Remaining()) RaiseDamagedFile(name, cut);
    data += blobs->Ansi(take);
    n = next;
  }
  return data;
}

// The length argument is unused; the chain's own total length decides how much is read.
String TDBISAM::ReadBLOBValue(Cardinal block, Cardinal /*length*/) { return AnsiToString(ReadBLOBBytes(block)); }
