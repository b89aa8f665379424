#include "import/readers/DBF.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/rtl/Bcd.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "tablefiles/TableFileParts.h"

using namespace SMI;

namespace {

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

namespace {

// Whether a field whose bytes are all blanks and zeros holds no value.
// That is how a table writes "none" in its text fields (characters, digits,
// dates, memo references as digits) and in the binary values no number
// takes so (dBase 7's doubles and time-stamps: their zero or blank bytes
// decode to no number or to no day). A binary number is read as a number:
// eight zero bytes are Visual FoxPro's currency or double 0, and a binary
// memo reference's bytes are a block number (block 32 is 20 00 00 00);
// Visual FoxPro marks its nulls in the _NullFlags field instead.
bool ReadsBlankAsNull(const TDBFField& field, TDBFVersion version) {
  switch (field.FieldType) {
    case '+':
    case '2':
    case '4':
    case '8':
    case 'I':
    case 'Y': return false;
    // Visual FoxPro keeps doubles in its B fields and varbinary bytes in
    // its Q fields; elsewhere both refer to the memo file.
    case 'B':
    case 'Q':
      if (IsVisualFoxPro(version)) return false;
      [[fallthrough]];
    case 'G':
    case 'M':
    case 'P':
    case 'W': return field.Length != 4;
    default: return true;
  }
}

}  // namespace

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
    case 'G':
    case 'Q': return itBLOB;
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
  try {
    FTableFile.Open(stream, FFileName);
    // The sheet gets the columns the list holds, never the room the header
    // leaves.
    const std::vector<TDBFField>& fields = FTableFile.Fields();
    const Integer count = static_cast<Integer>(fields.size());
    if (OnDimensions)
      OnDimensions(this, 0, 0, static_cast<Integer>(std::min<Cardinal>(Header().NumberOfRecords, 2147483647)), 0, count);
    if (OnColumnWidth)
      for (Integer e = 0; e < count; ++e) OnColumnWidth(this, 0, e, fields[static_cast<size_t>(e)].Length);
    FUpperNames.clear();
    FNextColumn = 0;
    for (const TDBFField& f : fields) FUpperNames.push_back(UpperCase(f.FieldName));
    // A kill between the renames of a memo file and its table leaves the old
    // table beside another table's memo file: the memo file is opened and
    // its stamp compared here, so that such a pair refuses the whole table,
    // never a row here and there with the others reading foreign memos.
    if (HasParseItem(ipiBLOB) && FTableFile.HasMemoFields()) FTableFile.OpenMemo();

    if (!IsIncrementalLoad) {
      Integer sheetRow = 0;
      for (Integer recNo = 0; recNo < RecordCount(); ++recNo) {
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

void TDBF::BeforeLoad() {
  TSpreadSheetFile::BeforeLoad();
  TSpreadSheet& sheet = Sheets.Spreadsheet(0);
  const size_t slash = FFileName.find_last_of(u"/\\");
  sheet.Caption = slash == String::npos ? FFileName : FFileName.substr(slash + 1);
  sheet.Cells.AutoUsedRangeDetect = FLoadRowStatutes != (RowStatusBit(rsNormal) | RowStatusBit(rsDeleted));
}

void TDBF::AfterLoad() { FTableFile.Close(); }

bool TDBF::LoadRecord(Integer recNo) { return LoadRecordAt(recNo, recNo); }

std::span<const Byte> TDBF::RecordBytes(Integer recNo, TSMIRowStatus& status) {
  status = rsNormal;
  if (!FTableFile.IsOpen() || recNo < 0 || recNo >= RecordCount()) return {};
  UpdateProgress(recNo, Header().NumberOfRecords);
  const std::span<const Byte> record = FTableFile.Record(recNo);
  status = TDBFTable::IsDeleted(record) ? rsDeleted : rsNormal;
  return record;
}

bool TDBF::LoadRecordAt(Integer recNo, Integer row) {
  TSpreadSheetFile::LoadRecord(recNo);
  TSMIRowStatus status;
  const std::span<const Byte> record = RecordBytes(recNo, status);
  if (!FTableFile.IsOpen() || recNo < 0 || recNo >= RecordCount()) return false;
  if ((FLoadRowStatutes & RowStatusBit(status)) == 0) return false;
  if (OnCellValue) {
    Variant value;
    TSMICellType type;
    TAlignment alignment;
    const std::vector<TDBFField>& fields = FTableFile.Fields();
    for (Integer i = 0; i < static_cast<Integer>(fields.size()); ++i) {
      const TDBFField& f = fields[static_cast<size_t>(i)];
      DecodeField(f, record, value, type, alignment);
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
  if (!FTableFile.IsOpen() || recNo < 0 || recNo >= RecordCount()) return false;
  return (FLoadRowStatutes & RowStatusBit(status)) != 0;
}

void TDBF::FieldValue(Integer column, Variant& value) {
  const std::vector<TDBFField>& fields = FTableFile.Fields();
  if (column < 0 || column >= static_cast<Integer>(fields.size())) {
    value = Variant::Null();
    return;
  }
  const TDBFField& f = fields[static_cast<size_t>(column)];
  TSMICellType type;
  TAlignment alignment;
  DecodeField(f, FSelected, value, type, alignment);
}

void TDBF::DecodeField(const TDBFField& f, std::span<const Byte> record, Variant& value, TSMICellType& type,
                       TAlignment& alignment) {
  const std::span<const Byte> raw = TDBFTable::FieldBytes(record, f);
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
  if (FTableFile.IsNullFlagged(record, f) || (ReadsBlankAsNull(f, DBFVersion()) && StrIsEmpty(text))) {
    cell(Variant::Null(), ictEmpty, taLeftJustify);
    return;
  }
  switch (t) {
    case '2': {
      // Short integers of two bytes and of four.
      TByteReader in = FieldReader(raw);
      cell(Int64{raw.size() == 2 ? in.U16() : in.U32()}, ictInteger, taRightJustify);
      return;
    }
    case '4': cell(Int64{FieldReader(raw).U32()}, ictInteger, taRightJustify); return;
    // dBase 7 writes an auto-increment field as it writes an integer field:
    // big-endian with the sign bit flipped, not in the little-endian order
    // the published description of its layout gives it (read so, 1, 2, 3
    // would be 16777344, 33554560, 50331776).
    case '+':
    case 'I': {
      const Integer le = FieldReader(raw).I32();
      const bool littleEndian = DBFVersion() == FoxPro || DBFVersion() == FoxProMemo || IsVisualFoxPro(DBFVersion());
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
      // The six-character form is no time when it starts with a blank; a
      // binary date-time's day number may well start with byte 20 (day
      // 2460448 is 20 8B 25 00).
      if (f.Length == 6 && text[0] == ' ') {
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
      if (IsVisualFoxPro(DBFVersion())) {
        cell(FieldReader(raw).F64(), ictDecimal, taRightJustify);
        return;
      }
      [[fallthrough]];
    case 'Q':
      // Visual FoxPro keeps varbinary values in the record.
      if (IsVisualFoxPro(DBFVersion())) {
        cell(AnsiToString(AsText(FTableFile.VarLengthBytes(record, f))), ictMemo, taLeftJustify);
        return;
      }
      [[fallthrough]];
    case 'G':
    case 'M':
    case 'P':
    case 'W': {
      // Block 0 is no memo. A memo's text is in the table's code page; the
      // bytes of pictures, objects and binary fields are taken as they
      // are. A reference that is no block number is counted, for the run
      // to tell.
      const std::optional<Cardinal> block = TDBFTable::MemoBlockOf(raw);
      if (block == Cardinal{0}) {
        cell(Variant::Null(), ictEmpty, taLeftJustify);
      } else if (HasParseItem(ipiBLOB)) {
        const std::string bytes = FTableFile.FieldMemoBytes(raw);
        cell(t == 'M' ? TranslateString(bytes) : AnsiToString(bytes), ictMemo, taLeftJustify);
      } else {
        cell(Int64{block.value_or(0)}, ictInteger, taLeftJustify);
      }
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
    case 'V':
      // Visual FoxPro's varchar: its value is as long as the record says.
      if (IsVisualFoxPro(DBFVersion())) {
        TranslateInto(AsText(FTableFile.VarLengthBytes(record, f)), value);
        mark(ictString, taLeftJustify);
        return;
      }
      [[fallthrough]];
    default:
      TranslateInto(text, value);
      mark(ictString, taLeftJustify);
      return;
  }
}

String TDBF::ReadBLOBValue(Cardinal block, Cardinal /*length*/) {
  return TranslateString(FTableFile.MemoBytes(block));
}

Integer TDBF::FindColumn(const String& fieldName) {
  // A name is found whole, as far as the layout's room for names goes;
  // else by its first ten characters, all that many writers keep of it.
  const Integer found = FindColumnNamed(StringView(fieldName).substr(0, FTableFile.NameRoom()));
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
  const std::vector<TDBFField>& fields = FTableFile.Fields();
  for (Integer i = 0; i < static_cast<Integer>(fields.size()); ++i)
    list.push_back({fields[static_cast<size_t>(i)].FieldName, i});
}
