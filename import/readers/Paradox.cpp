#include "import/readers/Paradox.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "export/writers/ParadoxTable.h"
#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/MemoFileStamp.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

using namespace SMI;

namespace {

// The last day a date-time cell may hold (31 December 9999).
constexpr double kLastDate = 2958465;

// Paradox keeps numbers big-endian with the sign bit flipped, so that the
// bytes sort like the values: a set top bit marks a value of zero or more,
// a clear one a negative value stored inverted. All zero bytes are a blank.
UInt64 StoredBits(std::span<const Byte> raw) {
  TByteReader in = FieldReader(raw);
  UInt64 v = 0;
  while (!in.AtEnd()) v = (v << 8) | in.U8();
  return v;
}

// The stored integer of 1, 2 or 4 bytes as the signed value it holds.
Int64 SignedValue(std::span<const Byte> raw) {
  const unsigned bits = static_cast<unsigned>(raw.size() * 8);
  const UInt64 flipped = StoredBits(raw) ^ (UInt64{1} << (bits - 1));
  const UInt64 sign = UInt64{1} << (bits - 1);
  return (flipped & sign) != 0 ? static_cast<Int64>(flipped) - static_cast<Int64>(sign << 1) : static_cast<Int64>(flipped);
}

// The stored 8-byte float.
double FloatValue(std::span<const Byte> raw) {
  const UInt64 stored = StoredBits(raw);
  const UInt64 sign = UInt64{1} << 63;
  return DoubleFromBits((stored & sign) != 0 ? stored & ~sign : ~stored);
}

bool IsBlank(std::span<const Byte> raw) {
  return std::all_of(raw.begin(), raw.end(), [](Byte b) { return b == 0; });
}

bool IsNumericType(Byte type) {
  switch (type) {
    case pxfDate: case pxfShort: case pxfLong: case pxfCurrency: case pxfNumber: case pxfLogical: case pxfTime:
    case pxfTimestamp: case pxfAutoInc: return true;
    default: return false;
  }
}

bool IsBLOBType(Byte type) {
  return type == pxfMemoBLOB || type == pxfBLOB || type == pxfFmtMemoBLOB || type == pxfOLE || type == pxfGraphic;
}

}  // namespace

TDBParadox::TDBParadox(TComponent* owner) : TDatabaseFile(owner) {}

TDBParadox::~TDBParadox() = default;

SmallInt TDBParadox::TableLevel() const {
  const Byte v = DBHeader.FileVersionID;
  if (v <= 3) return 30;
  if (v == 4) return 35;
  if (v <= 9) return 40;
  if (v <= 11) return 50;
  if (v == 12) return 70;
  return -1;
}

String TDBParadox::VersionNumToStr() const {
  switch (TableLevel()) {
    case 30: return u"3.0";
    case 35: return u"3.5";
    case 40: return u"4.0";
    case 50: return u"5.0";
    case 70: return u"7.0";
    default: return u"unsupported";
  }
}

bool TDBParadox::IsEncrypted() {
  return (DBHeader.CryptInfoStartPtr != 0 && DBHeader.CryptInfoEndPtr != 0) || DBHeader.AuxPasswords != 0;
}

Cardinal TDBParadox::GetEncryptionCheckSum() const {
  return DBHeader.Encryption1 == 0xFF00FF00 ? DBHeader.Encryption2 : DBHeader.Encryption1;
}

Cardinal TDBParadox::GetPasswordChecksum(const String& password) {
  Cardinal checksum = 0;
  if (RegisteredParadoxGetPasswordChecksum) RegisteredParadoxGetPasswordChecksum(this, password, checksum);
  return checksum;
}

bool TDBParadox::IsPasswordValid() {
  const Cardinal wanted = GetEncryptionCheckSum();
  return AskForPassword(OnPassword ? OnPassword : RegisteredParadoxPassword,
                        [&](const String& password) { return GetPasswordChecksum(password) == wanted; });
}

Integer TDBParadox::GetCreatedTableNameSpace() const {
  const SmallInt level = TableLevel();
  // The versions from 13 on have no level of their own (-1): 79 bytes.
  return level < 70 ? 79 : 261;
}

void TDBParadox::FmtMemo2PlainText(String& text) {
  if (text.size() <= 44 || text[0] != 7) return;
  // The length and the offset count the stored bytes, not the characters
  // they were decoded to: a length byte of 128 is no "\u20AC".
  const AnsiString bytes = StringToAnsi(text);
  if (bytes.size() <= 44) return;
  const size_t length = Byte(bytes[4]) | (size_t{Byte(bytes[5])} << 8);
  text = AnsiToString(std::string_view(bytes).substr(44, length));
}

namespace {

// The type the table writer makes for a field read: the types it has, and
// the nearest one that keeps the values the reader delivers.
Byte WrittenType(const TParadoxField& field) {
  switch (field.FieldType) {
    case pxfAlpha: return pwAlpha;
    case pxfDate: return pwDate;
    case pxfShort: return pwShort;
    case pxfLong:
    case pxfAutoInc: return pwLong;  // the numbers read, not new ones
    case pxfCurrency: return pwCurrency;
    case pxfNumber:
    case pxfBCD: return pwNumber;
    case pxfLogical: return pwLogical;
    case pxfMemoBLOB:
    case pxfFmtMemoBLOB: return pwMemo;
    case pxfBLOB:
    case pxfOLE:
    case pxfGraphic: return pwBLOB;
    case pxfTime: return pwTime;
    case pxfTimestamp: return pwTimestamp;
    default:
      throw EDatabaseError(Format(u"The Paradox field %s of type %s cannot be written: its values are not read.",
                                  {field.FieldName, TDBParadox::GetStrFieldType(field.FieldType)}));
  }
}

}  // namespace

void TDBParadox::WriteToFile(const String& fileName) {
  TFileStream table(fileName, fmCreate);
  const bool blobs = std::any_of(FFields.begin(), FFields.end(), [](const TParadoxField& f) {
    const Byte type = WrittenType(f);
    return type == pwMemo || type == pwBLOB;
  });
  if (!blobs) {
    WriteToStream(table);
    return;
  }
  TFileStream blobFile(CompanionFileName(fileName, u".mb"), fmCreate);
  WriteToStream(table, &blobFile);
}

void TDBParadox::WriteToStream(TStream& table, TStream* blobs) {
  std::vector<TParadoxFieldDef> defs;
  for (const TParadoxField& f : FFields) defs.push_back({f.FieldName, WrittenType(f), f.Length});
  AnsiString name = FOriginalTableName;
  if (name.empty()) {
    const String file = FFileName.substr(FFileName.find_last_of(u'/') + 1);
    name = StringToAnsi(file.substr(0, file.find_last_of(u'.')));
  }
  FWriter = std::make_unique<TParadoxTableWriter>(table, blobs, AnsiToString(name), std::move(defs));
  FWriteValues.assign(FFields.size(), Variant());
  try {
    const TSpreadSheetCells& cells = Sheets[0].Cells;
    for (Integer r = 0; r < cells.Count(); ++r) WriteRecord(r);
    FWriter->Finish();
  } catch (...) {
    FWriter.reset();
    throw;
  }
  FWriter.reset();
}

void TDBParadox::WriteRecord(Integer row) {
  if (FWriter->BlockFull()) WriteNextBlock();
  for (Variant& value : FWriteValues) value = Variant();
  if (const TSpreadSheetRow* cells = Sheets[0].Cells.Rows(row)) {
    for (Integer c = 0; c < static_cast<Integer>(FFields.size()); ++c)
      if (const TSMICell* cell = cells->Cols.GetCell(c)) WriteFieldValue(c, cell->Value);
  }
  FWriter->AppendRecord(FWriteValues);
}

void TDBParadox::WriteFieldValue(Integer field, const Variant& value) {
  Variant& slot = FWriteValues[static_cast<size_t>(field)];
  slot = value;
  if (FFields[static_cast<size_t>(field)].FieldType == pxfFmtMemoBLOB && !value.IsNull() && !value.IsEmpty()) {
    String text = value.AsString();
    FmtMemo2PlainText(text);
    slot = Variant(text);
  }
}

void TDBParadox::WriteNextBlock() { FWriter->EndBlock(); }

String TDBParadox::GetStrFieldType(Byte type) {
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

String TDBParadox::GetStrFileType(Byte fileType) {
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
    default: return itString;
  }
}

void TDBParadox::DescribeColumns(TSMIColumns& columns) const {
  AddFieldColumns(columns, FFields, [](const TParadoxField& f) { return FieldDataType(f.FieldType); });
}

String TDBParadox::TranslateString(std::string_view bytes) const {
  switch (DBHeader.SortOrder) {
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
          DBHeader.SortOrder == 0xB7 ? std::span<const std::pair<Byte, char16_t>>(kWestern)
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

int TDBParadox::CodePageOfHeader() const {
  switch (DBHeader.SortOrder) {
    case 0x54: return 850;
    case 0xC0:
    case 0x81: return OemCodePage();
    default: break;
  }
  const int page = DBHeader.DosCodePage;
  // A code page field of a page the system cannot convert says nothing.
  static constexpr int kKnown[] = {437, 737, 850, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869, 874,
                                   932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};
  return std::find(std::begin(kKnown), std::end(kKnown), page) != std::end(kKnown) ? page : AnsiCodePage();
}

void TDBParadox::LoadFromStream(TStream& stream) {
  LoadTable(stream, [this](TByteReader& in) {
    DBHeader = {};
    FTableStamp = 0;
    if (in.Size() < 0x58) RaiseDamagedFile(FFileName, u"it is not a Paradox table");
    DBHeader.RecordSize = in.U16();
    DBHeader.HeaderSize = in.U16();
    DBHeader.FileType = in.U8();
    DBHeader.MaxTableSize = in.U8();
    DBHeader.NumberOfRecords = in.U32();
    in.Skip(2);
    DBHeader.FileBlocks = in.U16();
    DBHeader.FirstBlock = in.U16();
    DBHeader.LastBlock = in.U16();
    in.Skip(15);
    DBHeader.NumberOfFields = in.U16();
    in.Skip(2);
    DBHeader.Encryption1 = in.U32();
    DBHeader.SortOrder = in.U8();
    in.Skip(15);
    DBHeader.FileVersionID = in.U8();
    in.Skip(3);
    DBHeader.AuxPasswords = in.U8();
    in.Skip(2);
    DBHeader.CryptInfoStartPtr = in.U32();
    DBHeader.CryptInfoEndPtr = in.U32();
    in.Skip(1);
    DBHeader.AutoIncValue = in.U32();
    in.Skip(11);
    const Byte t = DBHeader.FileType;
    if (DBHeader.FileVersionID >= 5 && (t == 0 || t == 2 || t == 3 || t == 5)) {
      in.Skip(4);
      DBHeader.Encryption2 = in.U32();
      in.Skip(0x6A - 0x60);
      DBHeader.DosCodePage = in.U16();
      in.Skip(MemoFileStamp::ParadoxTableAt - 0x6C);
      FTableStamp = in.U32();
      in.Skip(0x78 - MemoFileStamp::ParadoxTableAt - 4);
    }
    // A file of another kind (a dBase table, say) has no Paradox header:
    // it is named as such, not read as fields of types that are none.
    if (t > 8 || DBHeader.MaxTableSize == 0 || DBHeader.MaxTableSize > 32 || DBHeader.RecordSize == 0 ||
        DBHeader.HeaderSize < 0x78)
      RaiseDamagedFile(FFileName, u"it is not a Paradox table");
    if (DBHeader.NumberOfFields > MaxFields)
      RaiseDamagedFile(FFileName, u"its header names " + IntToStr(Int64{DBHeader.NumberOfFields}) +
                                      u" fields, more than a table holds");
    FTextCodePage = CodePageOfHeader();
    if (OnDimensions)
      OnDimensions(this, 0, 0, static_cast<Integer>(std::min<Cardinal>(DBHeader.NumberOfRecords, 2147483647)), 0,
                   DBHeader.NumberOfFields);
    ReadFieldInfo(in);
    if (FileIsEncrypted()) throw ESMICryptException(String(strEInvalidPassword));
    FDecoder = IsEncrypted() ? RegisteredParadoxDecryptDBBlock : nullptr;
    FDecodedNumber = 0;
    ReadBlockChain(in);
    FRecord.assign(DBHeader.RecordSize, Byte{0});
    CheckBlobFileStamp();
  });
}

void TDBParadox::CheckBlobFileStamp() {
  // A kill between the renames of a BLOB file and its table leaves the old
  // table beside another table's BLOB file: the whole table is refused at
  // open, never read row by row with foreign values.
  if (!HasParseItem(ipiBLOB) || std::none_of(FFields.begin(), FFields.end(), [](const TParadoxField& f) {
        return IsBLOBType(f.FieldType);
      }))
    return;
  TByteReader* blobs = SideFile(u".mb");
  if (blobs != nullptr && !MemoFileStamp::Fits(*blobs, MemoFileStamp::ParadoxBlobAt, FTableStamp))
    RaiseForeignMemoFile(SideFileName(), u"the BLOB file belongs to another table");
}

void TDBParadox::ReadFieldInfo(TByteReader& in) {
  FFields.assign(DBHeader.NumberOfFields, {});
  Integer start = 0;
  for (TParadoxField& f : FFields) {
    f.FieldType = in.U8();
    const Byte size = in.U8();
    f.Length = f.FieldType == pxfBCD ? 17 : size;
    f.Start = start;
    start += f.Length;
  }
  in.Skip(4);
  if (DBHeader.FileType == 0 || DBHeader.FileType == 2) in.Skip(UInt64{DBHeader.NumberOfFields} * 4);
  FOriginalTableName = AnsiString(UpToZero(in.Bytes(static_cast<size_t>(GetCreatedTableNameSpace()))));
  // The rest of the header in one piece: the field names, then (behind the
  // password area and the field order) the sort order's name. A header cut
  // short leaves the names it lacks empty.
  const UInt64 end = std::max<UInt64>(DBHeader.HeaderSize, in.Position());
  TByteReader rest = in.Sub(static_cast<size_t>(std::min<UInt64>(end - in.Position(), in.Remaining())));
  auto nextText = [&rest]() {
    const std::span<const Byte> window = rest.Bytes(static_cast<size_t>(rest.Remaining()));
    const std::string_view text = UpToZero(window);
    rest.Seek(rest.Position() - window.size() + std::min(text.size() + 1, window.size()));
    return text;
  };
  FFieldNames.clear();
  for (size_t i = 0; i < FFields.size(); ++i) {
    TParadoxField& f = FFields[i];
    f.FieldName = TranslateString(nextText()).substr(0, 25);
    FFieldNames.push_back(f.FieldName);
    if (OnColumnWidth) OnColumnWidth(this, 0, static_cast<Integer>(i), f.Length);
  }
  const UInt64 skip = ((DBHeader.CryptInfoStartPtr != 0 || DBHeader.CryptInfoEndPtr != 0) && DBHeader.AuxPasswords != 0
                           ? 261
                           : 0) +
                      UInt64{DBHeader.NumberOfFields} * 2;
  FSortingName.clear();
  if (rest.Has(skip)) {
    rest.Skip(skip);
    FSortingName = AnsiString(nextText());
  }
  in.Seek(end);
}

void TDBParadox::ReadBlockChain(TByteReader& in) {
  FBlocks.clear();
  FRecordCount = 0;
  const UInt64 blockSize = static_cast<UInt64>(GetBlockSize());
  const UInt64 recordSize = DBHeader.RecordSize;
  if (recordSize > blockSize - 6)
    RaiseDamagedFile(FFileName, u"its records of " + IntToStr(Int64{DBHeader.RecordSize}) + u" bytes do not fit its blocks of " +
                                    IntToStr(static_cast<Int64>(blockSize)) + u" bytes");
  const UInt64 size = in.Size();
  // Block n (from 1) starts at HeaderSize + (n - 1) * block size. A chain
  // visits each block of the file once at most; a block seen again ends it.
  const UInt64 blocksInFile = size > DBHeader.HeaderSize ? (size - DBHeader.HeaderSize + blockSize - 1) / blockSize : 0;
  std::vector<bool> seen(static_cast<size_t>(blocksInFile) + 1, false);
  UInt64 block = DBHeader.FirstBlock < 2 ? 1 : DBHeader.FirstBlock;
  // A table that never had a record may have no block at all.
  if (blocksInFile == 0 && DBHeader.NumberOfRecords == 0) block = 0;
  Int64 total = 0;
  // A block the chain names beyond the end of the file, or one the end
  // cuts, is a table cut short: its records are lost, so the table is
  // refused rather than read without them or with a cut record.
  const auto cut = [this](UInt64 n) {
    RaiseDamagedFile(FFileName, u"the file ends before block " + IntToStr(static_cast<Int64>(n)) + u" of its records");
  };
  while (block >= 1 && !(block <= blocksInFile && seen[static_cast<size_t>(block)])) {
    if (block > blocksInFile) cut(block);
    seen[static_cast<size_t>(block)] = true;
    const UInt64 at = DBHeader.HeaderSize + (block - 1) * blockSize;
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

void TDBParadox::BeforeLoad() {
  TSpreadSheetFile::BeforeLoad();
  FOriginalTableName.clear();
  FSortingName.clear();
  PrepareSheet(RowStatusBit(rsNormal) | RowStatusBit(rsDeleted));
}

bool TDBParadox::LoadRecordAt(Integer recNo, Integer row) {
  TSpreadSheetFile::LoadRecord(recNo);
  if (!FTable || recNo < 0 || recNo >= FRecordCount) return false;
  UpdateProgress(recNo, FRecordCount);
  const auto block = std::upper_bound(FBlocks.begin(), FBlocks.end(), recNo,
                                      [](Integer n, const TDataBlock& b) { return n < b.First; }) -
                     1;
  const UInt64 inBlock = UInt64{DBHeader.RecordSize} * static_cast<UInt64>(recNo - block->First);
  if (FDecoder) {
    const std::span<const Byte> decoded = DecodedBlock(*FTable, block->Number).subspan(6 + inBlock, FRecord.size());
    std::copy(decoded.begin(), decoded.end(), FRecord.begin());
  } else {
    ReadRecordBytes(block->Offset + inBlock, FRecord);
  }
  if (OnCellValue) {
    const std::span<const Byte> record(FRecord);
    for (Integer i = 0; i < static_cast<Integer>(FFields.size()); ++i) {
      const TParadoxField& f = FFields[static_cast<size_t>(i)];
      // A field that reaches past the record keeps only its bytes inside it.
      const size_t from = std::min<size_t>(static_cast<size_t>(f.Start), record.size());
      const size_t n = std::min<size_t>(static_cast<size_t>(f.Length), record.size() - from);
      DeliverField(row, i, f, record.subspan(from, n));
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
        if (raw.size() > 4) return;
        Cell(row, column, static_cast<Integer>(SignedValue(raw)), ictInteger, taRightJustify);
        return;
      }
      case pxfCurrency:
      case pxfNumber:
        if (raw.size() != 8) return;
        Cell(row, column, FloatValue(raw), ictDecimal, taRightJustify);
        return;
      case pxfLogical: Cell(row, column, SignedValue(raw.first(1)) == 1, ictBoolean, taLeftJustify); return;
      case pxfDate:
        if (raw.size() != 4) return;
        dateTime = static_cast<double>(SignedValue(raw)) - DateDelta;
        break;
      case pxfTime:
        if (raw.size() != 4) return;
        dateTime = static_cast<double>(SignedValue(raw)) / MSecsPerDay;
        break;
      default:  // pxfTimestamp
        if (raw.size() != 8) return;
        dateTime = FloatValue(raw) / MSecsPerDay - DateDelta;
        break;
    }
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
    Cell(row, column, TrimControls(TranslateString(UpToZero(raw))), ictString, taLeftJustify);
    return;
  }
  if (IsBLOBType(type)) {
    if (raw.size() < 10) return;
    TByteReader ref(raw.last(10));
    const Cardinal fileLoc = ref.U32();
    const Integer length = ref.I32();
    if (length <= 0) {
      Cell(row, column, Variant::Null(), ictEmpty, taLeftJustify);
      return;
    }
    const size_t inRecord = std::min<size_t>(raw.size() - 10, static_cast<size_t>(length));
    AnsiString data(AsText(raw.first(inRecord)));
    if (HasParseItem(ipiBLOB)) {
      if (static_cast<size_t>(length) > inRecord) ReadBLOBValue1(fileLoc, static_cast<Cardinal>(length), data);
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
    if (raw.size() != 17) return;
    // Like every other type, a field of zero bytes is blank.
    if (IsBlank(raw)) {
      Cell(row, column, Variant::Null(), ictEmpty, taLeftJustify);
      return;
    }
    const Byte head = raw[0];
    const bool negative = head >= 64 && head <= 127;
    Byte digits[16];
    for (size_t i = 0; i < 16; ++i) digits[i] = negative ? static_cast<Byte>(~raw[i + 1]) : raw[i + 1];
    // More significant digits than a double holds exactly: the decimal
    // itself, so that none is lost on the way to its field.
    int first = -1, last = -1;
    for (int i = 0; i < 32; ++i) {
      const Byte nibble = i % 2 == 0 ? digits[i / 2] >> 4 : digits[i / 2] & 0x0F;
      if (nibble > 9) {
        first = last = -1;
        break;
      }
      if (nibble != 0) {
        if (first < 0) first = i;
        last = i;
      }
    }
    if (first >= 0 && last - first + 1 > 15) {
      TBcd bcd;
      bcd.Precision = 32;
      bcd.SignSpecialPlaces = static_cast<Byte>((head & 0x3F) | (negative ? 0x80 : 0));
      std::copy(std::begin(digits), std::end(digits), bcd.Fraction);
      Cell(row, column, Variant(bcd), ictDecimal, taRightJustify);
      return;
    }
    double value = 0;
    if (!PackedDigitsToDouble(digits, 32, head & 0x3F, negative, value)) value = 0;
    Cell(row, column, value, ictDecimal, taRightJustify);
  }
  // Bytes fields and unknown types deliver no cell.
}

void TDBParadox::ReadBLOBValue1(Cardinal fileLoc, Cardinal length, AnsiString& data) {
  // A value the table refers to and the BLOB file lacks is lost data, never
  // an empty or cut value.
  TByteReader* blobs = SideFile(u".mb");
  const String& name = SideFileName();
  if (blobs == nullptr) RaiseDamagedFile(name, u"the BLOB file is missing");
  const UInt64 index = fileLoc & 0xFF;
  const UInt64 offset = fileLoc & ~Cardinal{0xFF};
  const String cut = u"the value at " + IntToStr(static_cast<Int64>(offset)) + u" is cut short";
  // The block must be what the table says it is (a block of one value of
  // this length, or a block of small values): a BLOB file that does not
  // belong to the table is refused, not read as another table's values.
  const String alien = u"the value at " + IntToStr(static_cast<Int64>(offset)) + u" does not fit the table";
  if (offset + 9 > blobs->Size()) RaiseDamagedFile(name, cut);
  blobs->Seek(offset);
  const Byte blockType = blobs->U8();
  UInt64 start = offset + 9;
  if (index == 255) {
    blobs->Skip(2);
    if (blockType != 2 || blobs->U32() != length) RaiseDamagedFile(name, alien);
  } else {
    if (blockType != 3) RaiseDamagedFile(name, alien);
    const UInt64 entry = offset + 12 + 5 * index;
    if (entry + 5 > blobs->Size()) RaiseDamagedFile(name, cut);
    blobs->Seek(entry);
    start = offset + UInt64{blobs->U8()} * 16;
  }
  if (start > blobs->Size() || length > blobs->Size() - start) RaiseDamagedFile(name, cut);
  if (FDecoder) {
    data = DecodedBlobBytes(*blobs, start, length);
    return;
  }
  blobs->Seek(start);
  data = blobs->Ansi(length);
}

std::span<const Byte> TDBParadox::DecodedBlock(TByteReader& in, UInt64 number) {
  if (FDecodedNumber == number) return FDecoded;
  const auto size = static_cast<Cardinal>(GetBlockSize());
  in.Seek(DBHeader.HeaderSize + (number - 1) * size);
  FDecoded.resize(size);
  in.Read(FDecoded.data(), size);
  FDecodedNumber = 0;  // until the routine has decoded it
  FDecoder(this, FDecoded.data(), static_cast<Cardinal>(number), 0, GetEncryptionCheckSum(), size);
  FDecodedNumber = number;
  return FDecoded;
}

AnsiString TDBParadox::DecodedBlobBytes(TByteReader& blobs, UInt64 start, Cardinal length) {
  // Pieces of at most 32767 bytes, each a whole number of 256-byte units.
  constexpr UInt64 kUnit = 256, kLargestPiece = 32767 / kUnit * kUnit;
  const UInt64 from = start / kUnit * kUnit;
  const UInt64 to = std::min<UInt64>((start + length + kUnit - 1) / kUnit * kUnit, blobs.Size());
  std::vector<Byte> bytes(static_cast<size_t>(to - from));
  blobs.Seek(from);
  blobs.Read(bytes.data(), bytes.size());
  for (UInt64 at = 0; at < bytes.size(); at += kLargestPiece) {
    const auto size = static_cast<Cardinal>(std::min<UInt64>(kLargestPiece, bytes.size() - at));
    FDecoder(this, bytes.data() + at, static_cast<Cardinal>((from + at) / kUnit), 1, GetEncryptionCheckSum(), size);
  }
  return AnsiString(AsText(std::span<const Byte>(bytes).subspan(static_cast<size_t>(start - from), length)));
}
