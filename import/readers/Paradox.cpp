/*
 * Turns the fields of a Paradox table, whose layout TParadoxTableReader parses, into sheet cells,
 * and writes sheet 0 back out through TParadoxTableWriter. A load runs LoadFromStream, which reads
 * the header, reports dimensions and column widths, checks the password, sets a block decoder and
 * reads the block chain. LoadRecordAt then takes each record's bytes, and DeliverField converts
 * each field by its type. A write maps each field to a type the writer has with WrittenType, then
 * fills FWriteValues from each sheet row and appends it; FWriter exists only during that write.
 */
#include "import/readers/Paradox.h"

#include <algorithm>
#include <cmath>

#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "tablefiles/ParadoxTableWriter.h"

using namespace SMI;

namespace {

// The last day a date-time cell may hold (31 December 9999).
constexpr double kLastDate = 2958465;

// An all-zero field is Paradox's blank; an empty span also counts as blank.
bool IsBlank(std::span<const Byte> raw) {
  return std::all_of(raw.begin(), raw.end(), [](Byte b) { return b == 0; });
}

// The types that take DeliverField's numeric path, where a blank field becomes a null cell; BCD is
// handled on its own further down.
bool IsNumericType(Byte type) {
  switch (type) {
    case pxfDate: case pxfShort: case pxfLong: case pxfCurrency: case pxfNumber: case pxfLogical: case pxfTime:
    case pxfTimestamp: case pxfAutoInc: return true;
    default: return false;
  }
}

}  // namespace

TDBParadox::TDBParadox(TComponent* owner) : TDatabaseFile(owner) {}

TDBParadox::~TDBParadox() = default;

bool TDBParadox::IsEncrypted() { return FLayout.IsEncrypted(); }

Cardinal TDBParadox::GetPasswordChecksum(const String& password) {
  Cardinal checksum = 0;
  if (RegisteredParadoxGetPasswordChecksum) RegisteredParadoxGetPasswordChecksum(this, password, checksum);
  return checksum;
}

bool TDBParadox::IsPasswordValid() {
  // Read once, before any asking, so every try is compared with the same header checksum.
  const Cardinal wanted = GetEncryptionCheckSum();
  return AskForPassword(OnPassword ? OnPassword : RegisteredParadoxPassword,
                        [&](const String& password) { return GetPasswordChecksum(password) == wanted; });
}

void TDBParadox::FmtMemo2PlainText(String& text) {
  if (text.size() <= 44 || text[0] != 7) return;
  // The length and the offset count the stored bytes, not the characters
  // they were decoded to: a length byte of 128 is no "\u20AC".
  const AnsiString bytes = StringToAnsi(text);
  // Checked again on the converted bytes, because the character count of the text can differ from
  // its stored byte count.
  if (bytes.size() <= 44) return;
  // Low byte first: bytes 0x10 and 0x01 give 16 + 256 = 272 bytes of text; substr takes at most
  // what follows byte 44, so a larger length is cut short.
  const size_t length = Byte(bytes[4]) | (size_t{Byte(bytes[5])} << 8);
  text = AnsiToString(std::string_view(bytes).substr(44, length));
}

namespace {

// The type the table writer makes for a field read: the types it has, and
// the nearest one that keeps the values the reader delivers.
Byte WrittenType(const TParadoxField& field) {
  switch (field.FieldType) {
    case pxfAlpha: return pxfAlpha;
    case pxfDate: return pxfDate;
    case pxfShort: return pxfShort;
    case pxfLong:
    case pxfAutoInc: return pxfLong;  // the numbers read, not new ones
    case pxfCurrency: return pxfCurrency;
    case pxfNumber:
    case pxfBCD: return pxfNumber;
    case pxfLogical: return pxfLogical;
    case pxfMemoBLOB:
    case pxfFmtMemoBLOB: return pxfMemoBLOB;
    case pxfBLOB:
    case pxfOLE:
    case pxfGraphic: return pxfBLOB;
    case pxfTime: return pxfTime;
    case pxfTimestamp: return pxfTimestamp;
    default:
      throw EDatabaseError(Format(u"The Paradox field %s of type %s cannot be written: its values are not read.",
                                  {field.FieldName, TDBParadox::GetStrFieldType(field.FieldType)}));
  }
}

}  // namespace

void TDBParadox::WriteToFile(const String& fileName) {
  // Written beside the file a link names, as new files that replace the
  // old ones only when both are whole: a refused field or a failed write
  // leaves the table that was there.
  const String tableName = LinkTarget(fileName);
  const String blobName = CompanionFileName(tableName, u".mb");
  // WrittenType runs over every field here, before either writer is opened, so a refused field
  // throws before any file is started.
  const bool blobs =
      std::any_of(Fields().begin(), Fields().end(), [](const TParadoxField& f) { return IsParadoxBLOBType(WrittenType(f)); });
  TSafeFileWriter table(tableName);
  // The ".mb" writer exists only when a memo or BLOB field is written; otherwise WriteToStream
  // gets nullptr.
  std::unique_ptr<TSafeFileWriter> blobFile = blobs ? std::make_unique<TSafeFileWriter>(blobName) : nullptr;
  WriteToStream(table.Stream(), blobFile ? &blobFile->Stream() : nullptr);
  CommitParadoxFiles(table, blobFile.get(), blobName, false);
}

void TDBParadox::WriteToStream(TStream& table, TStream* blobs) {
  std::vector<TParadoxFieldDef> defs;
  for (const TParadoxField& f : Fields()) defs.push_back({f.FieldName, WrittenType(f), f.Length});
  AnsiString name = OriginalTableName();
  // Without a stored name, the file name is used: "/data/Cust.db" gives "Cust"; with no '/' npos +
  // 1 is 0 and the whole name is kept, and with no '.' nothing is cut.
  if (name.empty()) {
    const String file = FFileName.substr(FFileName.find_last_of(u'/') + 1);
    name = StringToAnsi(file.substr(0, file.find_last_of(u'.')));
  }
  FWriter = std::make_unique<TParadoxTableWriter>(table, blobs, AnsiToString(name), std::move(defs));
  // One slot per field, reused for every record.
  FWriteValues.assign(Fields().size(), Variant());
  try {
    const TSpreadSheetCells& cells = Sheets[0].Cells;
    // Every row index below Count is written; a row with no cells becomes a record of empty
    // values.
    for (Integer r = 0; r < cells.Count(); ++r) WriteRecord(r);
    FWriter->Finish();
  } catch (...) {
    // Dropped on failure as on success, so FWriter is non-null only while a write runs.
    FWriter.reset();
    throw;
  }
  FWriter.reset();
}

void TDBParadox::WriteRecord(Integer row) {
  // The full block is ended first, so this record starts the next one.
  if (FWriter->BlockFull()) WriteNextBlock();
  // Cleared so a field with no cell in this row does not keep the previous record's value.
  for (Variant& value : FWriteValues) value = Variant();
  if (const TSpreadSheetRow* cells = Sheets[0].Cells.Rows(row)) {
    // Only the first Fields().size() columns are read; further columns are ignored.
    for (Integer c = 0; c < static_cast<Integer>(Fields().size()); ++c)
      if (const TSMICell* cell = cells->Cols.GetCell(c)) WriteFieldValue(c, cell->Value);
  }
  FWriter->AppendRecord(FWriteValues);
}

void TDBParadox::WriteFieldValue(Integer field, const Variant& value) {
  Variant& slot = FWriteValues[static_cast<size_t>(field)];
  slot = value;
  // A formatted memo is written as a plain memo, so its stored layout is stripped to the text;
  // null and empty values pass as they are.
  if (Fields()[static_cast<size_t>(field)].FieldType == pxfFmtMemoBLOB && !value.IsNull() && !value.IsEmpty()) {
    String text = value.AsString();
    FmtMemo2PlainText(text);
    slot = Variant(text);
  }
}

void TDBParadox::WriteNextBlock() { FWriter->EndBlock(); }

TSMIDataType TDBParadox::FieldDataType(Byte type) {
  switch (type) {
    case pxfShort: case pxfLong: case pxfAutoInc: return itInteger;
    case pxfCurrency: case pxfNumber: case pxfBCD: return itFloat;
    case pxfLogical: return itBoolean;
    case pxfDate: return itDate;
    case pxfTime: return itTime;
    case pxfTimestamp: return itDateTime;
    case pxfMemoBLOB: case pxfFmtMemoBLOB: return itMEMO;
    case pxfGraphic: return itGraphic;
    case pxfBLOB: case pxfOLE: case pxfBytes: return itBLOB;
    // Alpha and any unlisted type map to a string.
    default: return itString;
  }
}

void TDBParadox::DescribeColumns(TSMIColumns& columns) const {
  AddFieldColumns(columns, Fields(), [](const TParadoxField& f) { return FieldDataType(f.FieldType); });
}

void TDBParadox::LoadFromStream(TStream& stream) {
  LoadTable(stream, [this](TByteReader& in) {
    FLayout.ReadHeader(in, FFileName);
    const TPxHeader& header = FLayout.Header();
    if (OnDimensions)
      OnDimensions(this, 0, 0, static_cast<Integer>(std::min<Cardinal>(header.NumberOfRecords, 2147483647)), 0,
                   header.NumberOfFields);
    FFieldNames.clear();
    for (size_t i = 0; i < Fields().size(); ++i) {
      FFieldNames.push_back(Fields()[i].FieldName);
      if (OnColumnWidth) OnColumnWidth(this, 0, static_cast<Integer>(i), Fields()[i].Length);
    }
    // Thrown only when the table is encrypted and no password was accepted, before any block is
    // read.
    if (FileIsEncrypted()) throw ESMICryptException(String(strEInvalidPassword));
    TParadoxDecoder decoder;
    // A decoder is set only for an encrypted table with a registered routine; otherwise an empty
    // one is passed.
    if (IsEncrypted() && RegisteredParadoxDecryptDBBlock)
      decoder = [this, decrypt = RegisteredParadoxDecryptDBBlock](Byte* buffer, Cardinal number, Byte piece,
                                                                  Cardinal checksum, Cardinal size) {
        decrypt(this, buffer, number, piece, checksum, size);
      };
    FLayout.ReadBlockChain(in, std::move(decoder));
    CheckBlobFileStamp();
  });
}

void TDBParadox::CheckBlobFileStamp() {
  // Only when BLOBs are parsed and the table has BLOB fields is the ".mb" file opened and checked.
  if (!HasParseItem(ipiBLOB) || !FLayout.HasBLOBFields()) return;
  TByteReader* blobs = SideFile(u".mb");
  FLayout.CheckBlobFile(blobs, SideFileName());
}

void TDBParadox::BeforeLoad() {
  TSpreadSheetFile::BeforeLoad();
  PrepareSheet(RowStatusBit(rsNormal) | RowStatusBit(rsDeleted));
}

bool TDBParadox::LoadRecordAt(Integer recNo, Integer row) {
  // The base step runs before the range check, even for a record that is then refused.
  TSpreadSheetFile::LoadRecord(recNo);
  const Integer count = FLayout.RecordCount();
  if (!FTable || recNo < 0 || recNo >= count) return false;
  UpdateProgress(recNo, count);
  const std::span<const Byte> record = FLayout.RecordBytes(*FTable, recNo);
  // Without OnCellValue the record still counts as read but delivers nothing.
  if (OnCellValue) {
    const std::vector<TParadoxField>& fields = FLayout.Fields();
    for (Integer i = 0; i < static_cast<Integer>(fields.size()); ++i) {
      const TParadoxField& f = fields[static_cast<size_t>(i)];
      DeliverField(row, i, f, TParadoxTableReader::FieldBytes(record, f));
    }
    EndRecord(row, rsNormal);
  }
  return true;
}

void TDBParadox::DeliverField(Integer row, Integer column, const TParadoxField& f, std::span<const Byte> raw) {
  const Byte type = f.FieldType;
  if (IsNumericType(type)) {
    if (raw.empty() || IsBlank(raw)) {
      Cell(row, column, Variant::Null(), ictEmpty, taLeftJustify);
      return;
    }
    double dateTime = 0;
    switch (type) {
      case pxfShort:
      case pxfLong:
      case pxfAutoInc: {
        // A short or long integer wider than 4 bytes gives no cell.
        if (raw.size() > 4) return;
        Cell(row, column, static_cast<Integer>(ParadoxSignedValue(raw)), ictInteger, taRightJustify);
        return;
      }
      case pxfCurrency:
      case pxfNumber:
        if (raw.size() != 8) return;
        Cell(row, column, ParadoxFloatValue(raw), ictDecimal, taRightJustify);
        return;
      // Only the first byte is read; the cell is true when its value is 1.
      case pxfLogical: Cell(row, column, ParadoxSignedValue(raw.first(1)) == 1, ictBoolean, taLeftJustify); return;
      case pxfDate:
        if (raw.size() != 4) return;
        // A day count, shifted by DateDelta to the sheet's date origin.
        dateTime = static_cast<double>(ParadoxSignedValue(raw)) - DateDelta;
        break;
      case pxfTime:
        if (raw.size() != 4) return;
        // Milliseconds since midnight: 43200000 / 86400000 is 0.5, noon.
        dateTime = static_cast<double>(ParadoxSignedValue(raw)) / MSecsPerDay;
        // Midnight is a time like any other (a table's own writers store
        // it): the null is the blank field, told apart above.
        if (dateTime == 0) {
          Cell(row, column, Variant::FromDateTime(0), ictDateTime, taLeftJustify);
          return;
        }
        break;
      default:  // pxfTimestamp
        if (raw.size() != 8) return;
        dateTime = ParadoxFloatValue(raw) / MSecsPerDay - DateDelta;
        break;
    }
    // These two values are taken as 0, so they become the null cell below.
    if (dateTime == -129 || dateTime == -32769) dateTime = 0;
    if (dateTime == 0 || !std::isfinite(dateTime)) {
      Cell(row, column, Variant::Null(), ictEmpty, taLeftJustify);
    } else if (dateTime >= -65535 && dateTime <= kLastDate) {
      Cell(row, column, Variant::FromDateTime(dateTime), ictDateTime, taLeftJustify);
    } else if (dateTime > -kLastDate && dateTime < kLastDate * 2) {
      Cell(row, column, FormatDateTime(u"ddddd", dateTime), ictString, taLeftJustify);
    } else {
      Cell(row, column, Variant::Null(), ictEmpty, taLeftJustify);
    }
    return;
  }
  if (type == pxfAlpha) {
    // The bytes up to the first zero, decoded in the table's code page, with control characters
    // trimmed.
    Cell(row, column, TrimControls(TranslateString(UpToZero(raw))), ictString, taLeftJustify);
    return;
  }
  if (IsParadoxBLOBType(type)) {
    // A reference shorter than 10 bytes gives no cell.
    if (raw.size() < 10) return;
    const std::optional<TParadoxTableReader::TBlobReference> ref = TParadoxTableReader::BlobReference(raw);
    if (!ref) {
      Cell(row, column, Variant::Null(), ictEmpty, taLeftJustify);
      return;
    }
    // The part held in the record is kept unless BLOBs are parsed and the value lies in the ".mb"
    // file.
    AnsiString data(AsText(raw.first(ref->InRecord)));
    if (HasParseItem(ipiBLOB)) {
      if (ref->InBlobFile()) {
        TByteReader* blobs = SideFile(u".mb");
        data = FLayout.ReadBlobValue(blobs, SideFileName(), ref->FileLoc, ref->Length, ref->ModCount);
      }
      // Trailing zeros are trimmed from plain memos only.
      if (type == pxfMemoBLOB)
        while (!data.empty() && data.back() == '\0') data.pop_back();
    }
    // A memo's text is in the table's code page, as its Alpha fields are;
    // the bytes of a formatted memo (its layout around the text) and of the
    // binary types are taken as they are.
    Cell(row, column, type == pxfMemoBLOB ? TranslateString(data) : AnsiToString(data), ictMemo, taLeftJustify);
    return;
  }
  if (type == pxfBCD) {
    // One head byte (sign and places) followed by 16 bytes holding 32 packed digits.
    if (raw.size() != 17) return;
    // Like every other type, a field of zero bytes is blank.
    if (IsBlank(raw)) {
      Cell(row, column, Variant::Null(), ictEmpty, taLeftJustify);
      return;
    }
    const Byte head = raw[0];
    // A head of 64 to 127 marks a negative value, whose digit bytes are stored complemented.
    const bool negative = head >= 64 && head <= 127;
    Byte digits[16];
    for (size_t i = 0; i < 16; ++i) digits[i] = negative ? static_cast<Byte>(~raw[i + 1]) : raw[i + 1];
    // More significant digits than a double holds exactly: the decimal
    // itself, so that none is lost on the way to its field.
    int first = -1, last = -1;
    for (int i = 0; i < 32; ++i) {
      const Byte nibble = i % 2 == 0 ? digits[i / 2] >> 4 : digits[i / 2] & 0x0F;
      // A nibble above 9 is no digit: both marks are reset, and the value goes to the double path
      // below.
      if (nibble > 9) {
        first = last = -1;
        break;
      }
      if (nibble != 0) {
        if (first < 0) first = i;
        last = i;
      }
    }
    // More than 15 significant digits: nibbles 2 to 20 make 19, so the value is kept as a TBcd.
    if (first >= 0 && last - first + 1 > 15) {
      TBcd bcd;
      bcd.Precision = 32;
      // The low six bits of the head give the places, and 0x80 carries the sign.
      bcd.SignSpecialPlaces = static_cast<Byte>((head & 0x3F) | (negative ? 0x80 : 0));
      std::copy(std::begin(digits), std::end(digits), bcd.Fraction);
      Cell(row, column, Variant(bcd), ictDecimal, taRightJustify);
      return;
    }
    double value = 0;
    // A failed conversion gives 0.
    if (!PackedDigitsToDouble(digits, 32, head & 0x3F, negative, value)) value = 0;
    Cell(row, column, value, ictDecimal, taRightJustify);
  }
  // Bytes fields and unknown types deliver no cell.
}
