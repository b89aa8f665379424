/*
 * Reads an Advantage table one record at a time and hands every field to the sheet as a typed
 * cell. LoadFromStream parses the fixed header and the field descriptors, checks the password and
 * measures how many whole records the file holds; it must run first, because LoadRecordAt returns
 * false while FRecord is empty. LoadRecordAt reads each record into the shared FRecord buffer,
 * settles its deletion status through FNextDeletedRecNo, and gives each field's byte slice to
 * DeliverField, which converts it by field type. Memo-like fields are read from the ".adm" side
 * file through ReadBLOBBytes, whose missing or damaged memos BeforeLoad's counters record.
 */
#include "import/readers/Advantage.h"

#include <algorithm>
#include <charconv>

#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

using namespace SMI;

namespace {

// Julian day number of 1 January 1 (day 1 of the time-stamp calendar) − 1.
constexpr Int64 kJulianToTimeStamp = 1721425;

// The whole slice must match the marker, length included, so a field whose size differs from the
// marker's never matches it.
bool Equals(std::span<const Byte> raw, std::string_view marker) { return AsText(raw) == marker; }
const std::string_view kNull32("\x00\x00\x00\x80", 4);
const std::string_view kNull64("\x20\x00\x00\x00\x00\x00\x00\x80", 8);
const std::string_view kMin64("\x00\x00\x00\x00\x00\x00\x00\x80", 8);

// Also true for an empty span, so a field with no bytes reads as empty.
bool TrimmedEmpty(std::span<const Byte> raw) {
  return std::all_of(raw.begin(), raw.end(), [](Byte b) { return b <= ' '; });
}

}  // namespace

TADT::TADT(TComponent* owner) : TDatabaseFile(owner) {}

TADT::~TADT() = default;

bool TADT::IsEncrypted() {
  // Any non-zero byte in the stored password marks the table as protected.
  return std::any_of(std::begin(DBHeader.Password), std::end(DBHeader.Password), [](Byte b) { return b != 0; });
}

bool TADT::IsPasswordValid() {
  const String stored = AnsiToString(UpToZero(DBHeader.Password));
  // The asker is OnPassword when set, else the registered one; each answer is compared with the
  // stored password.
  return AskForPassword(OnPassword ? OnPassword : RegisteredAdvantagePassword,
                        [&](const String& password) { return password == stored; });
}

String TADT::GetStrFieldType(Byte type) {
  static const char16_t* const kNames[] = {
      u"Unknow",   u"Logical",  u"Numeric",    u"Date",     u"String",   u"Memo",       u"Binary",
      u"Image",    u"VarChar",  u"CompactDate", u"Double",  u"Integer",  u"ShortInt",   u"Time",
      u"TimeStamp", u"AutoInc", u"RAW",        u"Currency", u"Money",    u"LongLong",   u"CIString",
      u"RowVersion", u"ModTime", u"Type23",    u"Type24",   u"Type25",   u"NChar",      u"NVarChar",
      u"NMemo"};
  // Type codes past the table's end give an empty name.
  return type < std::size(kNames) ? String(kNames[type]) : String();
}

TSMIDataType TADT::FieldDataType(Byte type) {
  switch (type) {
    case 1: return itBoolean;
    case 2: case 10: case 17: return itFloat;
    case 3: case 9: return itDate;
    case 5: return itMEMO;
    case 6: case 8: case 16: return itBLOB;
    case 7: return itGraphic;
    case 11: case 12: case 15: return itInteger;
    case 13: return itTime;
    case 14: return itDateTime;
    // Codes not listed above, 4 and 18 among them, fall back to string.
    default: return itString;
  }
}

void TADT::DescribeColumns(TSMIColumns& columns) const {
  AddFieldColumns(columns, FFields, [](const TAdvantageField& f) { return FieldDataType(f.FieldType); });
}

void TADT::LoadFromStream(TStream& stream) {
  LoadTable(stream, [this](TByteReader& in) {
    // Reset first so nothing from a previous table survives into this one.
    DBHeader = {};
    FUncountedRecords = 0;
    // Header layout by offset: record count at 24, header size at 32, record size at 36, first
    // deleted at 40, marked count at 48, the 20-byte password at 56, next auto-increment at 80 and
    // field count at 358; descriptors start at 400.
    in.Skip(24);
    DBHeader.NumberOfRecords = in.U32();
    in.Skip(4);
    DBHeader.HeaderSize = in.U32();
    DBHeader.RecordSize = in.U32();
    DBHeader.FirstDeleted = in.U32();
    in.Skip(4);
    DBHeader.MarkedAsDeleted = in.U32();
    in.Skip(4);
    in.Read(DBHeader.Password, sizeof DBHeader.Password);
    in.Skip(4);
    DBHeader.NextAutoInc = in.U32();
    in.Skip(274);
    DBHeader.NumberOfFields = in.U16();
    in.Skip(40);
    // More than MaxFields (4096) descriptors is taken as a damaged header rather than read.
    if (DBHeader.NumberOfFields > MaxFields)
      RaiseDamagedFile(FFileName, u"its header names " + IntToStr(Int64{DBHeader.NumberOfFields}) +
                                      u" fields, more than a table holds");
    if (OnDimensions)
      OnDimensions(this, 0, 0, static_cast<Integer>(std::min<Cardinal>(DBHeader.NumberOfRecords, 2147483647)), 0,
                   DBHeader.NumberOfFields);
    FFields.assign(DBHeader.NumberOfFields, {});
    FFieldNames.clear();
    for (size_t i = 0; i < FFields.size(); ++i) {
      // Each descriptor gets its own 200-byte reader; the values read from it take 140 of those
      // bytes.
      TByteReader d = in.Sub(200);
      TAdvantageField& f = FFields[i];
      f.FieldName = AnsiToString(UpToZero(d.Bytes(128)));
      d.Skip(1);
      f.FieldType = d.U8();
      d.Skip(1);
      f.StartPos = d.U16();
      d.Skip(1);
      f.Length = d.U16BE();
      f.Decimals = d.U32BE();
      FFieldNames.push_back(f.FieldName);
      if (OnColumnWidth) OnColumnWidth(this, 0, static_cast<Integer>(i), f.Length);
    }
    // One byte follows the descriptors and is skipped before the password check.
    in.Skip(1);
    // The password is checked only after the descriptors are read, so a refused table still leaves
    // its fields filled in.
    if (IsEncrypted() && !IsPasswordValid()) throw ESMICryptException(String(strEInvalidPassword));
    FNextDeletedRecNo = static_cast<Integer>(DBHeader.FirstDeleted);
    // Record n takes RecordSize bytes from HeaderSize + n * RecordSize; it
    // is read from one byte further, its deletion byte first (the byte the
    // read takes past its end belongs to no field). Only whole records
    // count: a table the end of the file cuts inside its records has lost
    // the rest of them, and is refused rather than read as fewer rows (a
    // record cut short would read its remains as values it never held).
    const UInt64 wholeRecords = DBHeader.RecordSize == 0 || DBHeader.HeaderSize > in.Size()
                                    ? 0
                                    : (in.Size() - DBHeader.HeaderSize) / DBHeader.RecordSize;
    // Example: file size 1100, HeaderSize 100, RecordSize 100 give 10 whole records; a header
    // count of 12 raises, while a count of 8 leaves FUncountedRecords at 2.
    if (DBHeader.NumberOfRecords > wholeRecords)
      RaiseRecordsCut(FFileName, wholeRecords, DBHeader.NumberOfRecords);
    FRecordCount = static_cast<Integer>(std::min<UInt64>(DBHeader.NumberOfRecords, 2147483647));
    FUncountedRecords = wholeRecords - DBHeader.NumberOfRecords;
    // The record buffer never grows past what the file holds.
    FRecord.assign(static_cast<size_t>(std::min<UInt64>(DBHeader.RecordSize, in.Size())), Byte{0});
  });
}

void TADT::BeforeLoad() {
  TSpreadSheetFile::BeforeLoad();
  // Memo counters are cleared per load, so each run reports only its own missing or damaged memos.
  FMissingMemos = 0;
  FDamagedMemos = 0;
  FMemoName.clear();
  PrepareSheet(RowStatusBit(rsNormal) | RowStatusBit(rsDeleted));
}

bool TADT::LoadRecordAt(Integer recNo, Integer row) {
  TSpreadSheetFile::LoadRecord(recNo);
  // Out-of-range numbers, a missing table and an empty record buffer all return false without
  // reading anything.
  if (!FTable || recNo < 0 || recNo >= FRecordCount || FRecord.empty()) return false;
  UpdateProgress(recNo, DBHeader.NumberOfRecords);
  // Example: HeaderSize 100, RecordSize 50 and recNo 2 read from offset 201.
  ReadRecordBytes(UInt64{DBHeader.HeaderSize} + UInt64{DBHeader.RecordSize} * static_cast<UInt64>(recNo) + 1, FRecord);
  // The deletion byte also names the next deleted record (counted from 1).
  const Byte deletion = FRecord[0];
  // FNextDeletedRecNo starts at the header's FirstDeleted. Example: FirstDeleted 3 marks record 2
  // deleted, and a deletion byte of 7 there makes record 6 the next. A value of 0 gives -1, which
  // matches no record.
  const bool deleted = Int64{FNextDeletedRecNo} - 1 == recNo || deletion != 0;
  if (deleted) FNextDeletedRecNo = deletion;
  const TSMIRowStatus status = deleted ? rsDeleted : rsNormal;
  // Rows whose status the load did not ask for return false and deliver no cells.
  if ((FLoadRowStatutes & RowStatusBit(status)) == 0) return false;
  // Without OnCellValue the record still counts as loaded and true is returned.
  if (OnCellValue) {
    const std::span<const Byte> record(FRecord);
    for (Integer i = 0; i < static_cast<Integer>(FFields.size()); ++i) {
      const TAdvantageField& f = FFields[static_cast<size_t>(i)];
      // StartPos counts from the record's first byte, one before the buffer.
      const size_t from = std::min<size_t>(f.StartPos == 0 ? 0 : f.StartPos - 1u, record.size());
      const size_t n = std::min<size_t>(f.Length, record.size() - from);
      DeliverField(row, i, f, record.subspan(from, n));
    }
    EndRecord(row, status);
  }
  return true;
}

void TADT::DeliverField(Integer row, Integer column, const TAdvantageField& f, std::span<const Byte> raw) {
  auto null = [&] { Cell(row, column, Variant::Null(), ictEmpty, taLeftJustify); };
  const std::string_view text = AsText(raw);
  switch (f.FieldType) {
    case aftNChar:
    case aftNVarChar: {
      Cell(row, column, TrimControls(Utf16LEText(raw)), ictString, taLeftJustify);
      return;
    }
    case aftLogical: Cell(row, column, static_cast<Byte>(text == "T" ? 1 : 0), ictBoolean, taLeftJustify); return;
    case aftNumeric: {
      const String trimmed = TrimControls(AnsiToString(text));
      if (trimmed.empty()) return null();
      const std::string digits = StringToUtf8(trimmed);
      const char* end = digits.data() + digits.size();
      if (f.Decimals == 0) {
        // Whole numbers wider than 32 bits keep every digit.
        Int64 v = 0;
        if (std::from_chars(digits.data(), end, v).ec != std::errc()) return null();
        // Values inside the 32-bit range are delivered as Integer and the rest as Int64.
        if (v >= -2147483648LL && v <= 2147483647LL)
          Cell(row, column, static_cast<Integer>(v), ictDecimal, taRightJustify);
        else
          Cell(row, column, v, ictDecimal, taRightJustify);
      } else {
        double v = 0;
        if (std::from_chars(digits.data(), end, v).ec != std::errc()) return null();
        Cell(row, column, v, ictDecimal, taRightJustify);
      }
      return;
    }
    case aftShortInt: {
      const SmallInt v = FieldReader(raw).I16();
      // The smallest 16-bit value is read as an empty cell.
      if (v == -32768) return null();
      Cell(row, column, static_cast<Integer>(v), ictInteger, taRightJustify);
      return;
    }
    case aftInteger:
    case aftAutoInc: {
      const Cardinal bits = FieldReader(raw).U32();
      if (Equals(raw, kNull32) || Equals(raw, kNull64)) return null();
      // Integers are signed; auto-increment values count up from 0.
      if (f.FieldType == aftInteger)
        Cell(row, column, static_cast<Integer>(bits), ictInteger, taRightJustify);
      else
        Cell(row, column, static_cast<Int64>(bits), ictInteger, taRightJustify);
      return;
    }
    case aftLongLong:
    case aftRowVersion: {
      const Int64 v = FieldReader(raw).I64();
      // Either marker, compared byte for byte, makes the cell empty.
      if (Equals(raw, kNull64) || Equals(raw, kMin64)) return null();
      Cell(row, column, v, ictInteger, taRightJustify);
      return;
    }
    case aftDouble:
    case aftCurrency:
    case aftMoney: {
      const UInt64 bits = FieldReader(raw).U64();
      if (TrimmedEmpty(raw) || Equals(raw, kNull64)) return null();
      // Money is a signed 64-bit count scaled by 10000, e.g. 123450000 becomes 12345.0; Double and
      // Currency reinterpret the bits as a double.
      const double v = f.FieldType == aftMoney ? static_cast<double>(static_cast<Int64>(bits)) / 10000 : DoubleFromBits(bits);
      Cell(row, column, v, ictDecimal, taRightJustify);
      return;
    }
    case aftDate: {
      const Int64 day = FieldReader(raw).I32();
      if (day == 0) return null();
      // A stored day of 1721426 becomes day 1 of the time-stamp calendar; a day TimeStampCell
      // cannot place reads empty.
      const Variant v = TimeStampCell(day - kJulianToTimeStamp, 0);
      if (v.IsNull()) return null();
      Cell(row, column, v, ictDateTime, taLeftJustify);
      return;
    }
    case aftCompactDate: {
      if (TrimmedEmpty(raw)) return null();
      const Integer year = DigitsAt(text, 0, 4), month = DigitsAt(text, 4, 2), day = DigitsAt(text, 6, 2);
      TDateTime date = 0;
      // A year below 1, a negative month or day, or a date TryEncodeDate refuses all read as
      // empty.
      if (year < 1 || month < 0 || day < 0 ||
          !TryEncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day), date))
        return null();
      Cell(row, column, Variant::FromDateTime(date), ictDateTime, taLeftJustify);
      return;
    }
    case aftTime: {
      const Integer msecs = FieldReader(raw).I32();
      if (TrimmedEmpty(raw)) return null();
      // The day part is always DateDelta, so only the stored milliseconds vary between cells.
      const Variant v = TimeStampCell(DateDelta, msecs);
      if (v.IsNull()) return null();
      Cell(row, column, v, ictDateTime, taLeftJustify);
      return;
    }
    case aftTimeStamp:
    case aftModTime: {
      TByteReader in = FieldReader(raw);
      const Int64 day = in.I32();
      const Int64 msecs = in.I32();
      if (TrimmedEmpty(raw) || day == 0) return null();
      const Variant v = TimeStampCell(day - kJulianToTimeStamp, msecs);
      if (v.IsNull()) return null();
      Cell(row, column, v, ictDateTime, taLeftJustify);
      return;
    }
    case aftMemo:
    case aftBinary:
    case aftImage:
    case aftVarChar:
    case aftNMemo: {
      // A zero-length field delivers no cell at all, not even an empty one.
      if (f.Length == 0) return;
      TByteReader in = FieldReader(raw);
      const Cardinal block = in.U32();
      const Integer length = in.I32();
      if (length < 1) return null();
      // Without BLOB parsing the memo block number is shown in place of the text.
      if (!HasParseItem(ipiBLOB)) {
        Cell(row, column, static_cast<Int64>(block), ictInteger, taLeftJustify);
        return;
      }
      const Cardinal n = static_cast<Cardinal>(length);
      Cell(row, column, f.FieldType == aftNMemo ? ReadBLOBUnicodeValue(block, n) : ReadBLOBValue(block, n), ictMemo,
           taLeftJustify);
      return;
    }
    default: Cell(row, column, TrimControls(AnsiToString(text)), ictString, taLeftJustify); return;
  }
}

AnsiString TADT::ReadBLOBBytes(Cardinal block, Cardinal length) {
  TByteReader* memo = SideFile(u".adm");
  const String& name = SideFileName();
  // Without its memo file a table's memos read empty; they are counted so
  // that the run tells the user which file was missing and how many memos
  // it did not give. A memo file that lacks a memo the table refers to is
  // damaged: the memo is lost data, never read empty or short.
  if (memo == nullptr) {
    FMemoName = name;
    ++FMissingMemos;
    return {};
  }
  if (memo->Size() < 8) RaiseDamagedFile(name, u"the memo file is shorter than its header");
  // The block size is the big-endian 32-bit value at offset 4 of the memo file.
  memo->Seek(4);
  const UInt64 blockSize = memo->U32BE();
  // A zero block size would put every block at offset 0, so it is refused.
  if (blockSize == 0) RaiseDamagedFile(name, u"the memo file's header gives no block size");
  // Block 0 holds the memo file's header, never a memo: the reference is
  // damaged, read empty and counted for the run to tell, as a missing memo
  // file is.
  if (block == 0) {
    FMemoName = name;
    ++FDamagedMemos;
    return {};
  }
  // Example: block 3 with block size 8 starts at offset 24, and the requested length must fit
  // between there and the file's end.
  const UInt64 offset = UInt64{block} * blockSize;
  if (offset >= memo->Size() || length > memo->Size() - offset)
    RaiseDamagedFile(name, u"memo block " + IntToStr(Int64{block}) + u" is cut short");
  memo->Seek(offset);
  return memo->Ansi(length);
}

String TADT::ReadBLOBValue(Cardinal block, Cardinal length) { return AnsiToString(ReadBLOBBytes(block, length)); }

String TADT::ReadBLOBUnicodeValue(Cardinal block, Cardinal length) {
  // NMemo bytes are decoded as UTF-16LE; the other memo types go through AnsiToString.
  return Utf16LEText(ReadBLOBBytes(block, length));
}
