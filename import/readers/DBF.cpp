#include "import/readers/DBF.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "import/readers/DatabaseFile.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/MemoFileStamp.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

using namespace SMI;

namespace {

struct TVersionEntry {
  TDBFVersion Version;
  Byte Code;
  const char16_t* Name;
};

// Searched in order; dBase IV and dBase VII share their bytes with earlier
// entries and are never detected.
constexpr TVersionEntry kVersions[] = {
    {dBase3, 0x03, u"dBase III"},
    {dBase3Memo, 0x83, u"dBase III (memo)"},
    {dBase3Plus, 0x2F, u"dBase III Plus"},
    {dBase3PlusMemo, 0x8A, u"dBase III Plus (no memo)"},
    {FoxPro, 0x05, u"FoxPro"},
    {FoxProMemo, 0xF5, u"FoxPro (memo)"},
    {dBase4, 0x03, u"dBase IV"},
    {dBase4Memo, 0x8B, u"dBase IV (memo)"},
    {VFP3, 0x30, u"Visual FoxPro 3"},
    {dBase5, 0x04, u"dBase V"},
    {dBase7, 0x04, u"dBase VII"},
    {dBase7Memo, 0x8C, u"dBase VII (memo)"},
    {FoxBASE1, 0x02, u"Fox BASE 1"},
    {FoxBASE2, 0xFB, u"Fox BASE 2"},
    {VFP3AutoIncrement, 0x31, u"Visual FoxPro 3 (auto increment)"},
    {HyperSix, 0xE5, u"Hyper Six"},
    {VFP3Binary, 0x42, u"Visual FoxPro 3 (varchar/binary/blob enabled)"},
    {dBase4SQL, 0x62, u"dBase IV SQL table files"},
    {dBase4SQLSys, 0x82, u"dBase IV SQL system files"},
    {FoxPro2, 0xFA, u"FoxPro 2.x or earlier (memo)"},
};

// Where a field descriptor keeps its parts, counted from its first byte.
// dBase V and VII write long descriptors, after more header bytes.
struct TDescriptorLayout {
  Integer HeaderExtra;  // header bytes between the fixed 32 and the descriptors
  Integer Size;
  Integer NameSize;
  Integer TypeAt;
  Integer LengthAt;
  Integer DecimalsAt;
};
constexpr TDescriptorLayout kShortDescriptors{0, 32, 11, 11, 16, 17};
constexpr TDescriptorLayout kLongDescriptors{36, 48, 32, 32, 33, 34};

const TDescriptorLayout& DescriptorLayout(TDBFVersion v) {
  return v == dBase5 || v == dBase7 || v == dBase7Memo ? kLongDescriptors : kShortDescriptors;
}
bool IsVisualFoxPro(TDBFVersion v) { return v == VFP3 || v == VFP3AutoIncrement || v == VFP3Binary; }
bool HasFoxProMemoFile(TDBFVersion v) {
  return v == FoxPro || v == FoxProMemo || IsVisualFoxPro(v) || v == FoxPro2;
}

// [-]digits[.digits] of at most 15 digits: the digits make an exact whole
// number and the point a power of ten up to 1e15, both exact as doubles, so
// their quotient is the correctly rounded value a full parse gives. Most
// numbers of a table are written so; false leaves any other to the parse.
bool ShortDecimal(std::string_view text, double& value) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  size_t i = text[0] == '-' ? 1 : 0;
  Int64 mantissa = 0;
  int digits = 0, decimals = -1;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      if (++digits > 15) return false;
      mantissa = mantissa * 10 + (c - '0');
      if (decimals >= 0) ++decimals;
    } else if (c == '.' && decimals < 0) {
      decimals = 0;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  const double whole = static_cast<double>(mantissa);
  value = decimals > 0 ? whole / kPowers[decimals] : whole;
  if (text[0] == '-') value = -value;
  return true;
}

// The text without the blanks and zero bytes that pad it.
std::string_view TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\0'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// [-]digits of 16 to 18 digits: beyond what a double holds exactly, within
// 64 bits.
bool LongWholeNumber(std::string_view text, Int64& value) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view digits = text.substr(negative ? 1 : 0);
  if (digits.size() < 16 || digits.size() > 18 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
}

// [-]digits[.digits] of more digits than a double holds exactly: the
// decimal with every digit, as a dBase number is written.
bool LongDecimal(std::string_view text, TBcd& value) {
  const std::string_view body = text.substr(!text.empty() && text[0] == '-' ? 1 : 0);
  size_t digits = 0, points = 0;
  for (const char c : body) {
    if (c >= '0' && c <= '9') ++digits;
    else if (c == '.') ++points;
    else return false;
  }
  return digits > 15 && points <= 1 && TryStrToBcd(StrFromAscii(text), value);
}

// Numeric text between blanks: digits with an optional sign and point.
bool TextToNumber(std::string_view text, double& value) {
  text = TrimBlanks(text);
  if (text.empty()) return false;
  if (ShortDecimal(text, value)) return true;
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

TDBFVersion DBFVersionOfByte(Byte versionByte) {
  for (const TVersionEntry& e : kVersions)
    if (e.Code == versionByte) return e.Version;
  return dBase3;
}

String GetStrFileType(Byte versionByte) {
  for (const TVersionEntry& e : kVersions)
    if (e.Code == versionByte) return e.Name;
  return {};
}

String GetStrFieldType(char fieldType) {
  switch (fieldType) {
    case '+':
    case 'I': return u"AutoInc";
    case '0': return u"Bytes";
    case '2': return u"Short Integer";
    case '4': return u"Integer";
    case '8': return u"Double IEEE";
    case '@': return u"TimeStamp";
    case 'B': return u"BLOB";
    case 'C': return u"String";
    case 'D': return u"Date";
    case 'F':
    case 'N': return u"Number";
    case 'G': return u"OLE Object";
    case 'L': return u"Logical";
    case 'M': return u"MEMO";
    case 'O': return u"Float";
    case 'P': return u"Graphic";
    case 'T': return u"Time";
    case 'Y': return u"Currency";
    default: return u"<unknown>";
  }
}

bool StrIsEmpty(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\0'; });
}

// Blanks and zeros alone, or a year of 1000 or less: how tables write "no
// date" and "no time".
bool WritesNoDate(std::string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\0' || c == '0'; })) return true;
  const Integer year = DigitsAt(text, 0, 4);
  return text.size() >= 8 && year >= 0 && year <= 1000 && DigitsAt(text, 4, 4) >= 0;
}

TSMIDataType DBFFieldDataType(const TDBFField& field, TDBFVersion version) {
  switch (field.FieldType) {
    case '+':
    case '2':
    case '4':
    case '8':
    case 'I': return itInteger;
    case 'B': return IsVisualFoxPro(version) ? itFloat : itBLOB;
    case '0':
    case 'G': return itBLOB;
    case '@': return itDateTime;
    case 'D': return itDate;
    case 'F':
    case 'N':
    case 'O':
    case 'Y': return itFloat;
    case 'L': return itBoolean;
    case 'M': return itMEMO;
    case 'P': return itGraphic;
    case 'T': return itTime;
    default: return itString;
  }
}

TDBF::TDBF(TComponent* owner) : TSpreadSheetFile(owner) {
  IsIncrementalLoad = true;
  FNameKind = nkFieldName;
}

TDBF::~TDBF() = default;

namespace {

// The language driver bytes and the code page each names, for reading and
// writing alike. A code page's first entry is the byte a new table gets;
// the later ones are the other bytes writers put there for the same page
// (the national variants of the DOS pages, GIS tables' 0x57, ...).
constexpr std::pair<Byte, int> kLanguageDrivers[] = {
    // Written.
    {0x01, 437}, {0x02, 850}, {0x03, 1252}, {0x64, 852}, {0x65, 866}, {0x66, 865}, {0x67, 861}, {0x6A, 737},
    {0x6B, 857}, {0x78, 950}, {0x79, 949}, {0x7A, 936}, {0x7B, 932}, {0x7C, 874}, {0x7D, 1255}, {0x7E, 1256},
    {0xC8, 1250}, {0xC9, 1251}, {0xCA, 1254}, {0xCB, 1253}, {0xCC, 1257}, {0x1C, 863}, {0x24, 860},
    {0x04, 10000}, {0x96, 10007}, {0x97, 10029}, {0x98, 10006},
    // Read as well.
    {0x08, 865}, {0x09, 437}, {0x0A, 850}, {0x0B, 437}, {0x0D, 437}, {0x0E, 850}, {0x0F, 437}, {0x10, 850},
    {0x11, 437}, {0x12, 850}, {0x13, 932}, {0x14, 850}, {0x15, 437}, {0x16, 850}, {0x17, 865}, {0x18, 437},
    {0x19, 437}, {0x1A, 850}, {0x1B, 437}, {0x1D, 850}, {0x1F, 852}, {0x22, 852}, {0x23, 852}, {0x25, 850},
    {0x26, 866}, {0x37, 850}, {0x40, 852}, {0x4D, 936}, {0x4E, 949}, {0x4F, 950}, {0x50, 874}, {0x57, 1252},
    {0x58, 1252}, {0x59, 1252}};

}  // namespace

int DBFCodePageOfLanguage(Byte languageID) {
  for (const auto& [driver, page] : kLanguageDrivers)
    if (driver == languageID) return page;
  return 0;
}

Byte DBFLanguageOfCodePage(int codePage) {
  for (const auto& [driver, page] : kLanguageDrivers)
    if (page == codePage) return driver;
  return 0;
}

void TDBF::TakeCodePage() {
  // A table that names no code page (or one no writer names) has its texts
  // in the process's. Taken once per load: every text of every record asks.
  FDeclaredCodePage = DBFCodePageOfLanguage(DBHeader.LanguageID);
  FTextCodePage = FDeclaredCodePage != 0 ? FDeclaredCodePage : AnsiCodePage();
}

String TDBF::TranslateString(std::string_view bytes) const { return CodePageToString(bytes, TextCodePage()); }

void TDBF::TranslateInto(std::string_view bytes, Variant& value) {
  const int codePage = TextCodePage();
  if (codePage != FProbedCodePage) {
    FProbedCodePage = codePage;
    std::string ascii(128, '\0');
    for (size_t c = 0; c < ascii.size(); ++c) ascii[c] = static_cast<char>(c);
    try {
      FAsciiPassesThrough = CodePageToString(ascii, codePage) == String(ascii.begin(), ascii.end());
    } catch (const Exception&) {
      FAsciiPassesThrough = false;
    }
  }
  if (FAsciiPassesThrough && std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; })) {
    value.TextToWrite().assign(bytes.begin(), bytes.end());
    return;
  }
  value = Variant(TranslateString(bytes));
}

void TDBF::LoadFromFile(const String& fileName) {
  TSpreadSheetFile::LoadFromFile(fileName);
  TFileStream stream(fileName, fmOpenRead | fmShareDenyNone);
  LoadFromStream(stream);
  // The records were read from this stream; it closes here.
  AfterLoad();
}

void TDBF::LoadFromStream(TStream& stream) {
  TSpreadSheetFile::LoadFromStream(stream);
  BeforeLoad();
  FMemoName.clear();
  try {
    TByteReader in(stream);
    constexpr UInt64 kFixedHeader = 32;
    if (in.Size() < kFixedHeader) RaiseCutHeader(in.Size(), kFixedHeader);
    DBHeader = {};
    DBHeader.VersionNumber = in.U8();
    DBHeader.LastUpdateYear = in.U8();
    DBHeader.LastUpdateMonth = in.U8();
    DBHeader.LastUpdateDay = in.U8();
    DBHeader.NumberOfRecords = in.U32();
    DBHeader.HeaderSize = in.U16();
    DBHeader.RecordSize = in.U16();
    in.Skip(2);
    DBHeader.IncompleteTransaction = in.U8();
    DBHeader.Encrypted = in.U8();
    FTableStamp = in.U32();
    in.Skip(8);
    DBHeader.MDXIsExist = in.U8();
    DBHeader.LanguageID = in.U8();
    in.Skip(2);
    TakeCodePage();
    // A file that ends before the first record its header places is cut
    // inside its header: its fields and records are lost, never a table of
    // no rows.
    if (in.Size() < DBHeader.HeaderSize) RaiseCutHeader(in.Size(), DBHeader.HeaderSize);
    FDBFVersion = DBFVersionOfByte(DBHeader.VersionNumber);
    const TDescriptorLayout& layout = DescriptorLayout(FDBFVersion);
    FNameRoom = static_cast<size_t>(layout.NameSize);
    in.Skip(layout.HeaderExtra);
    // Visual FoxPro keeps a back-link area of 263 bytes after the field
    // list, whichever of its version bytes the table has.
    const Integer area = DBHeader.HeaderSize - 33 - (IsVisualFoxPro(FDBFVersion) ? 263 : 0) - layout.HeaderExtra;
    const Integer places = std::clamp(area / layout.Size, 0, MaxFields);

    FFields.clear();
    Integer address = 1;
    UInt64 listEnd = 0;  // after the terminator; 0 when the list has none
    for (Integer e = 0; e < places; ++e) {
      // The list ends at its terminator whatever the header size says.
      const UInt64 at = in.Position();
      if (in.U8() == 0x0D) {
        listEnd = at + 1;
        break;
      }
      in.Seek(at);
      const std::span<const Byte> d = in.Bytes(layout.Size);
      TDBFField field;
      // A name fills its layout's room (11 bytes, 32 in the long
      // descriptors) up to its first zero byte.
      const std::span<const Byte> name = d.first(layout.NameSize);
      const size_t end = std::find(name.begin(), name.end(), Byte{0}) - name.begin();
      field.FieldName = TranslateString(AsText(name.first(end)));
      field.FieldType = static_cast<char>(d[layout.TypeAt]);
      field.Length = d[layout.LengthAt];
      field.Decimals = d[layout.DecimalsAt];
      field.Address = address;
      address += field.Length;
      FFields.push_back(std::move(field));
    }
    // A list that fills the header's room ends with the terminator after it.
    if (listEnd == 0 && in.Has(1)) {
      const UInt64 at = in.Position();
      if (in.U8() == 0x0D) listEnd = at + 1;
    }
    // The sheet gets the columns the list holds, never the room the header
    // leaves.
    const Integer count = static_cast<Integer>(FFields.size());
    if (OnDimensions) OnDimensions(this, 0, 0, static_cast<Integer>(std::min<Cardinal>(DBHeader.NumberOfRecords, 2147483647)), 0, count);
    if (OnColumnWidth)
      for (Integer e = 0; e < count; ++e) OnColumnWidth(this, 0, e, FFields[static_cast<size_t>(e)].Length);
    DBHeader.NumberOfFields = static_cast<Integer>(FFields.size());
    FUpperNames.clear();
    FNextColumn = 0;
    for (const TDBFField& f : FFields) FUpperNames.push_back(UpperCase(f.FieldName));

    // A header that places no field, or records of no bytes or shorter than
    // their fields, is damaged: its records would import as rows of no
    // values, or as nothing reported as success.
    if (FFields.empty())
      RaiseDamagedFile(FFileName, u"its header of " + IntToStr(Int64{DBHeader.HeaderSize}) + u" bytes holds no field");
    if (DBHeader.RecordSize < address)
      RaiseDamagedFile(FFileName, u"its records of " + IntToStr(Int64{DBHeader.RecordSize}) +
                                      u" bytes are shorter than their fields' " + IntToStr(Int64{address}));
    // Only whole records count: a record the end of the file cuts would
    // import its remains as a value it never held.
    const UInt64 room = (in.Size() - DBHeader.HeaderSize) / DBHeader.RecordSize;
    if (DBHeader.NumberOfRecords > room)
      RaiseRecordsCut(FFileName, room, DBHeader.NumberOfRecords);
    FRecordCount = static_cast<Integer>(std::min<UInt64>(DBHeader.NumberOfRecords, 2147483647));
    // Where the header would end with nothing after the field list (the
    // back-link area of Visual FoxPro aside).
    CheckRecordsLineUp(in, listEnd == 0 ? 0 : listEnd + (IsVisualFoxPro(FDBFVersion) ? 263 : 0));
    FRecord.assign(std::max<size_t>(DBHeader.RecordSize, 1), Byte{' '});
    FTable.emplace(std::move(in));
    // A kill between the renames of a memo file and its table leaves the old
    // table beside another table's memo file: the memo file is opened and
    // its stamp compared here, so that such a pair refuses the whole table,
    // never a row here and there with the others reading foreign memos.
    if (HasParseItem(ipiBLOB) && std::any_of(FFields.begin(), FFields.end(), [this](const TDBFField& f) {
          return IsMemoField(f.FieldType);
        }))
      OpenMemo();

    if (!IsIncrementalLoad) {
      Integer sheetRow = 0;
      for (Integer recNo = 0; recNo < FRecordCount; ++recNo) {
        if (recNo > FLoadRange.LastRow) break;
        if (LoadRecordAt(recNo, sheetRow)) ++sheetRow;
      }
      AfterLoad();
    }
  } catch (...) {
    AfterLoad();
    throw;
  }
}

namespace {

bool IsDeletionFlag(Byte b) { return b == ' ' || b == '*'; }

}  // namespace

void TDBF::CheckRecordsLineUp(TByteReader& in, UInt64 plainHeaderEnd) const {
  // A header length a byte or more off places every record early or late:
  // each would import shifted, its last field cut. Such a table is refused
  // whole before any row, not record by record: its first and last records
  // must begin with a deletion flag where the header places them. A header
  // one byte longer than its field list needs, whose last byte is a flag
  // from which the first and last records line up, has taken the first
  // record's flag into itself.
  if (FRecordCount == 0) return;
  const UInt64 last = UInt64{DBHeader.RecordSize} * static_cast<UInt64>(FRecordCount - 1);
  const auto flagAt = [&in](UInt64 at) {
    in.Seek(at);
    return IsDeletionFlag(in.U8());
  };
  const UInt64 start = DBHeader.HeaderSize;
  const auto misplaced = [this](Int64 record) {
    RaiseDamagedFile(FFileName, u"record " + IntToStr(record) + u" does not begin with a deletion flag (\" \" "
                                u"or \"*\"): its records do not lie where the header places them");
  };
  if (!flagAt(start)) misplaced(1);
  if (!flagAt(start + last)) misplaced(Int64{FRecordCount});
  if (plainHeaderEnd != 0 && start == plainHeaderEnd + 1 && flagAt(start - 1) && flagAt(start - 1 + last))
    RaiseDamagedFile(FFileName, u"its header ends in a deletion flag (\" \" or \"*\"): its records do not lie where "
                                u"the header places them");
}

void TDBF::RaiseCutHeader(UInt64 fileSize, UInt64 headerSize) const {
  RaiseDamagedFile(FFileName, u"the file ends at byte " + IntToStr(static_cast<Int64>(fileSize)) +
                                  u", inside its header of " + IntToStr(static_cast<Int64>(headerSize)) + u" bytes");
}

void TDBF::BeforeLoad() {
  TSpreadSheetFile::BeforeLoad();
  FMissingMemos = 0;
  TSpreadSheet& sheet = Sheets.Spreadsheet(0);
  const size_t slash = FFileName.find_last_of(u"/\\");
  sheet.Caption = slash == String::npos ? FFileName : FFileName.substr(slash + 1);
  sheet.Cells.AutoUsedRangeDetect = FLoadRowStatutes != (RowStatusBit(rsNormal) | RowStatusBit(rsDeleted));
}

void TDBF::AfterLoad() {
  FTable.reset();
  FMemo.reset();
  BLOBStream.reset();
  FMemoTried = false;
  FMemoNextBlock = 0;
}

bool TDBF::LoadRecord(Integer recNo) { return LoadRecordAt(recNo, recNo); }

std::span<const Byte> TDBF::RecordBytes(Integer recNo, TSMIRowStatus& status) {
  status = rsNormal;
  if (!FTable || recNo < 0 || recNo >= FRecordCount) return {};
  UpdateProgress(recNo, DBHeader.NumberOfRecords);
  const UInt64 offset = DBHeader.HeaderSize + UInt64{DBHeader.RecordSize} * static_cast<UInt64>(recNo);
  FTable->Seek(offset);
  // A whole record is read in place from the reader's window; one cut
  // short by the end of the file is copied and reads as blanks past it.
  // Every counted record lies whole in the file (see LoadFromStream).
  const std::span<const Byte> record = FTable->Bytes(DBHeader.RecordSize);
  // Every record begins with its deletion flag: any other byte there means
  // records that do not lie where the header's sizes place them, whose
  // values would all be read shifted.
  if (record[0] != ' ' && record[0] != '*')
    RaiseDamagedFile(FFileName, u"record " + IntToStr(Int64{recNo} + 1) + u" does not begin with a deletion flag (\" \" "
                                u"or \"*\"): its records do not lie where the header places them");
  status = record[0] == '*' ? rsDeleted : rsNormal;
  return record;
}

std::span<const Byte> TDBF::FieldBytes(std::span<const Byte> record, const TDBFField& f) const {
  const size_t from = std::min<size_t>(static_cast<size_t>(f.Address), record.size());
  return record.subspan(from, std::min<size_t>(f.Length, record.size() - from));
}

bool TDBF::LoadRecordAt(Integer recNo, Integer row) {
  TSpreadSheetFile::LoadRecord(recNo);
  TSMIRowStatus status;
  const std::span<const Byte> record = RecordBytes(recNo, status);
  if (!FTable || recNo < 0 || recNo >= FRecordCount) return false;
  if ((FLoadRowStatutes & RowStatusBit(status)) == 0) return false;
  if (OnCellValue) {
    Variant value;
    TSMICellType type;
    TAlignment alignment;
    for (Integer i = 0; i < static_cast<Integer>(FFields.size()); ++i) {
      const TDBFField& f = FFields[static_cast<size_t>(i)];
      DecodeField(f, FieldBytes(record, f), value, type, alignment);
      OnCellValue(this, 0, row, i, 0, value, alignment, type);
    }
    // The sheet keeps the status of a record whose fields are all empty too.
    if (!IsIncrementalLoad && row < kMaxSheetRows) Sheets.Spreadsheet(0).Cells.AddRow(row);
    SetRowStatus(0, row, status);
  }
  return true;
}

bool TDBF::SelectRecord(Integer recNo) {
  TSpreadSheetFile::LoadRecord(recNo);
  TSMIRowStatus status;
  FSelected = RecordBytes(recNo, status);
  if (!FTable || recNo < 0 || recNo >= FRecordCount) return false;
  return (FLoadRowStatutes & RowStatusBit(status)) != 0;
}

void TDBF::FieldValue(Integer column, Variant& value) {
  if (column < 0 || column >= static_cast<Integer>(FFields.size())) {
    value = Variant::Null();
    return;
  }
  const TDBFField& f = FFields[static_cast<size_t>(column)];
  TSMICellType type;
  TAlignment alignment;
  DecodeField(f, FieldBytes(FSelected, f), value, type, alignment);
}

void TDBF::DecodeField(const TDBFField& f, std::span<const Byte> raw, Variant& value, TSMICellType& type,
                       TAlignment& alignment) {
  // The common values are set in place, the rest assigned.
  auto mark = [&](TSMICellType t, TAlignment a) {
    type = t;
    alignment = a;
  };
  auto cell = [&](Variant v, TSMICellType t, TAlignment a) {
    value = std::move(v);
    mark(t, a);
  };
  const std::string_view text = AsText(raw);
  const char t = f.FieldType;
  if (t != '+' && t != '2' && t != '4' && t != 'I' && StrIsEmpty(text)) {
    cell(Variant::Null(), ictEmpty, taLeftJustify);
    return;
  }
  switch (t) {
    case '+': cell(FieldReader(raw).I32(), ictInteger, taRightJustify); return;
    case '2': {
      // Short integers of two bytes and of four.
      TByteReader in = FieldReader(raw);
      cell(Int64{raw.size() == 2 ? in.U16() : in.U32()}, ictInteger, taRightJustify);
      return;
    }
    case '4': cell(Int64{FieldReader(raw).U32()}, ictInteger, taRightJustify); return;
    case 'I': {
      const Integer le = FieldReader(raw).I32();
      const bool littleEndian = FDBFVersion == FoxPro || FDBFVersion == FoxProMemo || IsVisualFoxPro(FDBFVersion);
      if (littleEndian || le == 0)
        cell(le, ictInteger, taRightJustify);
      else
        cell(static_cast<Integer>(FieldReader(raw).U32BE() - 0x80000000u), ictInteger, taRightJustify);
      return;
    }
    case '8': cell(FieldReader(raw).F64(), ictDecimal, taRightJustify); return;
    case 'F':
    case 'N': {
      // A whole number of more digits than a double holds exactly keeps
      // them all as a 64-bit integer.
      if (Int64 whole = 0; f.Decimals == 0 && LongWholeNumber(TrimBlanks(text), whole)) {
        cell(whole, ictDecimal, taRightJustify);
        return;
      }
      if (TBcd exact; LongDecimal(TrimBlanks(text), exact)) {
        cell(Variant(exact), ictDecimal, taRightJustify);
        return;
      }
      double v = 0;
      if (!TextToNumber(text, v)) {
        // Overflow asterisks or a text that is no number: the text itself,
        // so a number column refuses it as an error and a text column
        // keeps it, where an empty value would pass unnoticed.
        TranslateInto(TrimBlanks(text), value);
        mark(ictString, taLeftJustify);
        return;
      }
      // A fraction in a field declared without decimals is kept: rounding
      // it would change the number the file holds.
      value.SetDouble(v);
      mark(ictDecimal, taRightJustify);
      return;
    }
    case 'Y': cell(Currency::FromScaled(FieldReader(raw).I64()), ictDecimal, taRightJustify); return;
    case 'O': {
      const UInt64 bits = FieldReader(raw).U64BE();
      const UInt64 sign = UInt64{1} << 63;
      cell(DoubleFromBits((bits & sign) != 0 ? bits & ~sign : ~bits), ictDecimal, taRightJustify);
      return;
    }
    case 'D': {
      const Integer year = DigitsAt(text, 0, 4), month = DigitsAt(text, 4, 2), day = DigitsAt(text, 6, 2);
      TDateTime date = 0;
      if (year > 1000 && month >= 0 && day >= 0 &&
          TryEncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day), date)) {
        value.SetDateTime(date);
        mark(ictDateTime, taLeftJustify);
      } else if (WritesNoDate(text)) {
        cell(Variant::Null(), ictEmpty, taLeftJustify);
      } else {
        // A date that is none (a 13th month, letters): its text, which a
        // date column refuses as an error of its row and a text column
        // keeps, where an empty value would pass unnoticed.
        TranslateInto(TrimBlanks(text), value);
        mark(ictString, taLeftJustify);
      }
      return;
    }
    case 'T': {
      if (text[0] == ' ') {
        cell(Variant::Null(), ictEmpty, taLeftJustify);
      } else if (f.Length == 6) {
        const Integer h = DigitsAt(text, 0, 2), m = DigitsAt(text, 2, 2), s = DigitsAt(text, 4, 2);
        TDateTime time = 0;
        if (h >= 0 && m >= 0 && s >= 0 &&
            TryEncodeTime(static_cast<Word>(h), static_cast<Word>(m), static_cast<Word>(s), 0, time)) {
          cell(Variant::FromDateTime(time), ictDateTime, taLeftJustify);
        } else if (WritesNoDate(text)) {
          cell(Variant::Null(), ictEmpty, taLeftJustify);
        } else {
          // As a date that is none: its text, for the run to refuse.
          TranslateInto(TrimBlanks(text), value);
          mark(ictString, taLeftJustify);
        }
      } else {
        TByteReader in = FieldReader(raw);
        const Int64 julian = in.I32();
        const Int64 msecs = in.I32();
        cell(TimeStampCell(julian - 1721425, msecs), ictDateTime, taLeftJustify);
      }
      return;
    }
    case '@': {
      const double ms = std::nearbyint(FieldReader(raw).F64BE());
      if (!(std::fabs(ms) < 1e15)) {
        cell(Variant::Null(), ictEmpty, taLeftJustify);
        return;
      }
      const Int64 whole = static_cast<Int64>(ms);
      cell(TimeStampCell(whole / MSecsPerDay, whole % MSecsPerDay), ictDateTime, taLeftJustify);
      return;
    }
    case 'L':
      // T, t, Y and y are true, F, f, N and n false; "?" (not set) and any
      // other byte have no value.
      switch (text[0]) {
        case 'T': case 't': case 'Y': case 'y': value.SetBoolean(true); break;
        case 'F': case 'f': case 'N': case 'n': value.SetBoolean(false); break;
        default: cell(Variant::Null(), ictEmpty, taLeftJustify); return;
      }
      mark(ictBoolean, taLeftJustify);
      return;
    case '0': cell(Variant::Null(), ictEmpty, taLeftJustify); return;
    case 'B':
      // Visual FoxPro keeps doubles in its B fields.
      if (IsVisualFoxPro(FDBFVersion)) {
        cell(FieldReader(raw).F64(), ictDecimal, taRightJustify);
        return;
      }
      [[fallthrough]];
    case 'G':
    case 'M':
    case 'P':
    case 'Q':
    case 'W': {
      Int64 block = 0;
      // Visual FoxPro and four-byte memo fields hold the block number in
      // binary.
      if (IsVisualFoxPro(FDBFVersion) || FDBFVersion == HyperSix || f.Length == 4) {
        block = FieldReader(raw).U32();
      } else {
        Int64 parsed = 0;
        block = TryStrToInt64(Trim(AnsiToString(text)), parsed) && parsed > 0 ? parsed : 0;
      }
      // A memo's text is in the table's code page; the bytes of pictures,
      // objects and binary fields are taken as they are.
      const Cardinal at = static_cast<Cardinal>(std::min<Int64>(block, 0xFFFFFFFF));
      if (HasParseItem(ipiBLOB))
        cell(t == 'M' ? ReadBLOBValue(at, 0) : AnsiToString(MemoBytes(at)), ictMemo, taLeftJustify);
      else
        cell(block, ictInteger, taLeftJustify);
      return;
    }
    case 'C': {
      // A character field is padded to its width with blanks (zero bytes
      // in some writers); the padding is no part of the text.
      std::string_view body = text;
      while (!body.empty() && (body.back() == ' ' || body.back() == '\0')) body.remove_suffix(1);
      TranslateInto(body, value);
      mark(ictString, taLeftJustify);
      return;
    }
    default:
      TranslateInto(text, value);
      mark(ictString, taLeftJustify);
      return;
  }
}

bool TDBF::FoxProMemoLayout() const {
  return FDBFVersion == FoxPro || FDBFVersion == FoxProMemo || FDBFMemoType == dmFPT || IsVisualFoxPro(FDBFVersion) ||
         FDBFVersion == FoxPro2;
}

void TDBF::OpenMemo() {
  FMemoTried = true;
  if (FFileName.empty()) return;
  StringView ext = u".dbt";
  if (HasFoxProMemoFile(FDBFVersion) || FDBFMemoType == dmFPT)
    ext = u".fpt";
  else if (FDBFMemoType == dmSMT)
    ext = u".smt";
  // A table read through a link has its memo file beside the file the link
  // names.
  const String table = LinkTarget(FFileName);
  String name = CompanionFileName(table, ext);
  if (!FileExists(name) && FDBFVersion == HyperSix) name = WithExtension(table, u"");
  FMemoName = name;
  if (!FileExists(name)) return;
  try {
    BLOBStream = std::make_unique<TFileStream>(name, fmOpenRead | fmShareDenyNone);
    FMemo.emplace(*BLOBStream);
    FMemoNextBlock = FoxProMemoLayout() ? FMemo->U32BE() : FMemo->U32();
    if (FoxProMemoLayout()) {
      FMemo->Seek(6);
      FMemoBlockSize = FMemo->U16BE();
    } else {
      FMemo->Seek(20);
      FMemoBlockSize = FMemo->U16();
      if (FDBFVersion == dBase3Memo && (FMemoBlockSize & 0xFF) != 0) FMemoBlockSize = 512;
    }
    if (FMemoBlockSize == 0) FMemoBlockSize = 512;
  } catch (const Exception&) {
    FMemo.reset();
    BLOBStream.reset();
    FMemoTried = false;
    RaiseDamagedFile(name, u"the memo file is shorter than its header");
  }
  if (!MemoFileStamp::Fits(*FMemo, MemoFileStamp::DbfMemoAt, FTableStamp)) {
    // Not kept open: a later read must not find it and read from it.
    FMemo.reset();
    BLOBStream.reset();
    FMemoTried = false;
    RaiseForeignMemoFile(name, u"the memo file belongs to another table");
  }
}

bool TDBF::IsMemoField(char type) const {
  switch (type) {
    case 'B': return !IsVisualFoxPro(FDBFVersion);
    case 'G':
    case 'M':
    case 'P':
    case 'Q':
    case 'W': return true;
    default: return false;
  }
}

String TDBF::ReadBLOBValue(Cardinal block, Cardinal /*length*/) { return TranslateString(MemoBytes(block)); }

std::string TDBF::MemoBytes(Cardinal block) {
  if (block == 0) return {};
  if (!FMemoTried) OpenMemo();
  // Without its memo file a table's memos read empty; they are counted so
  // that the run tells the user which file was missing and how many memos
  // it did not give.
  if (!FMemo) {
    ++FMissingMemos;
    return {};
  }
  const UInt64 offset = UInt64{block} * FMemoBlockSize;
  if (offset >= FMemo->Size()) RaiseDamagedFile(FMemoName, u"memo block " + IntToStr(Int64{block}) + u" lies past its end");
  // A block the memo file has not given out, or one that does not start a
  // memo, means a memo file that does not belong to this table: refused,
  // never read as another table's texts.
  const String alien = u"memo block " + IntToStr(Int64{block}) + u" does not fit the table";
  if (FMemoNextBlock > 0 && FDBFMemoType != dmSMT && block >= FMemoNextBlock) RaiseDamagedFile(FMemoName, alien);
  FMemo->Seek(offset);
  std::string bytes;
  const bool foxPro = FoxProMemoLayout();
  const String cut = u"memo block " + IntToStr(Int64{block}) + u" is cut short";
  if (!foxPro && (FDBFVersion == dBase3 || FDBFVersion == dBase3Memo)) {
    // No block header: the text ends at the end-of-file mark. A memo file
    // that ends before the mark has lost the rest of the text.
    for (bool ended = false; !ended;) {
      if (FMemo->AtEnd()) RaiseDamagedFile(FMemoName, cut);
      const std::span<const Byte> chunk = FMemo->Bytes(static_cast<size_t>(std::min<UInt64>(512, FMemo->Remaining())));
      const std::string_view s = AsText(chunk);
      const size_t eof = s.find('\x1A');
      bytes.append(s.substr(0, eof));
      ended = eof != std::string_view::npos;
    }
  } else {
    if (!FMemo->Has(8)) RaiseDamagedFile(FMemoName, cut);
    const Cardinal kind = foxPro ? FMemo->U32BE() : FMemo->U32();
    // FoxPro: 0 a picture, 1 a text, 2 an object; dBase IV: FF FF 08 00.
    if (FDBFMemoType != dmSMT && (foxPro ? kind > 2 : kind != 0x0008FFFF)) RaiseDamagedFile(FMemoName, alien);
    UInt64 length = foxPro ? FMemo->U32BE() : FMemo->U32();
    // dBase IV counts the block header in the length.
    if (!foxPro) length = length >= 8 ? length - 8 : 0;
    if (length > FMemo->Remaining()) RaiseDamagedFile(FMemoName, cut);
    bytes = FMemo->Ansi(static_cast<size_t>(length));
  }
  return bytes;
}

Integer TDBF::FindColumn(const String& fieldName) {
  // A name is found whole, as far as the layout's room for names goes;
  // else by its first ten characters, all that many writers keep of it.
  const Integer found = FindColumnNamed(StringView(fieldName).substr(0, FNameRoom));
  return found >= 0 || fieldName.size() <= 10 ? found : FindColumnNamed(StringView(fieldName).substr(0, 10));
}

Integer TDBF::FindColumnNamed(StringView wanted) {
  // A run asks for the columns in the order of its mappings, mostly the
  // field order, by the names the table gave them: the field after the one
  // found last, matched as it is, answers most requests.
  if (FNextColumn < FUpperNames.size() && StringView(FUpperNames[FNextColumn]) == wanted) {
    const size_t found = FNextColumn;
    FNextColumn = found + 1 < FUpperNames.size() ? found + 1 : 0;
    return static_cast<Integer>(found);
  }
  if (!std::all_of(wanted.begin(), wanted.end(), [](char16_t c) { return c < 0x80; })) {
    const auto it = std::find(FUpperNames.begin(), FUpperNames.end(), UpperCase(String(wanted)));
    return it == FUpperNames.end() ? -1 : static_cast<Integer>(it - FUpperNames.begin());
  }
  // Else the search starts after the field found last, and an ASCII name
  // is compared without an upper-cased copy.
  const size_t count = FUpperNames.size();
  for (size_t k = 0, i = FNextColumn; k < count; ++k, i = i + 1 < count ? i + 1 : 0) {
    const String& name = FUpperNames[i];
    if (name.size() != wanted.size()) continue;
    size_t c = 0;
    while (c < name.size() && name[c] == (wanted[c] >= u'a' && wanted[c] <= u'z' ? wanted[c] - 32 : wanted[c])) ++c;
    if (c < name.size()) continue;
    FNextColumn = i + 1 < count ? i + 1 : 0;
    return static_cast<Integer>(i);
  }
  return -1;
}

void TDBF::FillColumnList(TColumnList& list, const String& /*fieldList*/) {
  list.clear();
  for (Integer i = 0; i < static_cast<Integer>(FFields.size()); ++i)
    list.push_back({FFields[static_cast<size_t>(i)].FieldName, i});
}
