/*
 * Writes a compressed SPSS system file: a header and a dictionary with one variable per exported
 * column, then one compressed case per top-level data row. WriteFileBegin resets the state and
 * records where the header starts. WriteDimensions builds FVariables and writes the header.
 * WriteDataBegin writes the variable records once. For each row, WriteRowStart opens FCase,
 * WriteData and WriteCell fill it, and WriteRowEnd encodes it through AddNumber and AddString into
 * CaseCluster. WriteFileEnd flushes the last cluster and writes the end code, then
 * InternalFileClose patches the header's case count with the rows actually written.
 */
#include "export/writers/ExportToSPSS.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "export/ExportMessages.h"
#include "export/writers/ByteOutput.h"
#include "platform/db/Field.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

using namespace SME;

namespace {

// Compression codes of the case data.
constexpr Byte kBias = 100;
// A command byte of 253 means the unit's 8 raw bytes follow the block's command bytes. 254 stands
// for eight spaces and 255 for a system-missing number; neither carries a unit.
constexpr Byte kRawValue = 253;
constexpr Byte kAllSpaces = 254;
constexpr Byte kSysMissing = 255;
// Written as the first byte of its own 8-byte block once the last case has been flushed.
constexpr Byte kEndOfData = 252;

// Byte offset of the case count in the file header.
constexpr Int64 kCaseCountOffset = 80;
// The widest a string variable gets here: memo variables take it whole, and other text columns are
// clamped to it.
constexpr Integer kMaxStringWidth = 255;

// Indexed by month - 1 for the creation stamp in the header.
constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
// A name equal to one of these gets a leading V in VariableNames.
constexpr const char* kReservedNames[] = {"ALL", "AND", "BY", "EQ", "GE", "GT", "LE",
                                          "LT", "NE", "NOT", "OR", "TO", "WITH"};

// Print and write formats: (format type << 16) + (width << 8) + decimals.
enum : Integer { fmtA = 1, fmtF = 5, fmtDate = 20, fmtTime = 21, fmtDateTime = 22 };
// For example, PrintFormat(fmtF, 8, 2) = (5 << 16) + (8 << 8) + 2 = 0x050802.
constexpr Integer PrintFormat(Integer type, Integer width, Integer decimals) {
  return (type << 16) + (width << 8) + decimals;
}

// Cuts or space-pads the text to exactly width bytes, so "AB" at width 4 becomes "AB  ".
void AppendPadded(std::string& out, std::string_view text, size_t width) {
  out.append(text.substr(0, width));
  if (text.size() < width) out.append(width - text.size(), ' ');
}

bool IsTextCell(TCellType type) { return type == ctString || type == ctMEMO; }

// The day SPSS counts its date-times from, 14 October 1582.
TDateTime SpssEpoch() {
  // Encoded once and then reused by every later call.
  static const TDateTime epoch = EncodeDate(1582, 10, 14);
  return epoch;
}

// A date-time as SPSS keeps it: seconds since its epoch; a time of day as
// seconds since midnight, as the TIME format shows it.
// Counted in whole milliseconds, so that 00:06:42 is 402 seconds, not a
// hair below.
double SpssSeconds(TDateTime value, TCellType type) {
  // A time variable keeps only the time-of-day part, so 00:06:42 gives a Time of 402000 ms, which
  // becomes 402.
  if (type == ctTime) return DateTimeToTimeStamp(value).Time / 1000.0;
  // A date variable drops the time fraction, so it always holds midnight of its day.
  if (type == ctDate) value = std::trunc(value);
  static const double epoch = DateTimeToMSecs(SpssEpoch());
  return (DateTimeToMSecs(value) - epoch) / 1000.0;
}

// Only upper-case letters are tested, since VariableNames upper-cases a name before checking its
// characters.
bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '$' || c == '#' ||
         c == '@';
}

}  // namespace

TRODirezaToSPSS::TRODirezaToSPSS(TComponent* owner) : TRODirezaToCellBufferedFile(owner) { SetTableType(teSPSS); }

std::vector<AnsiString> TRODirezaToSPSS::VariableNames(const std::vector<String>& fieldNames) {
  std::vector<AnsiString> names;
  for (const String& fieldName : fieldNames) {
    // For example, "order date" becomes "ORDER DATE", then "ORDER_DATE", and is later cut to
    // "ORDER_DA".
    AnsiString name = StringToAnsi(UpperCase(fieldName));
    for (char& c : name)
      if (!IsNameChar(c)) c = '_';
    // A name begins with a letter and is no keyword of the syntax.
    const bool reserved = std::any_of(std::begin(kReservedNames), std::end(kReservedNames),
                                      [&](const char* word) { return name == word; });
    // A name that is empty, starts with no letter, or is reserved is prefixed, so "1ST" becomes
    // "V1ST" and "AND" becomes "VAND"; the prefix is added before the cut to 8.
    if (name.empty() || !(name[0] >= 'A' && name[0] <= 'Z') || reserved) name.insert(0, 1, 'V');
    name.resize(std::min<size_t>(name.size(), 8));
    while (name.size() > 1 && name.back() == '.') name.pop_back();
    // A duplicate is numbered from its trailing digits: a second "ORDER_DA" has no digits, so its
    // counter is 0 and it becomes "ORDER_D1"; a third collides with that, reads counter 1 and
    // becomes "ORDER_D2". The loop repeats until the name is unique.
    while (std::find(names.begin(), names.end(), name) != names.end()) {
      size_t digits = name.size();
      while (digits > 1 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
      UInt64 counter = 0;
      for (size_t i = digits; i < name.size(); ++i) counter = counter * 10 + static_cast<UInt64>(name[i] - '0');
      const std::string suffix = std::to_string(counter + 1);
      // The stem keeps at least one character, and it is shortened so that stem plus suffix stays
      // within 8.
      name = name.substr(0, std::min(digits, 8 - std::min<size_t>(suffix.size(), 7))) + suffix;
    }
    names.push_back(name);
  }
  return names;
}

// ---------------------------------------------------------------------------
// Header and dictionary

void TRODirezaToSPSS::WriteFileBegin() {
  TRODirezaToCellBufferedFile::WriteFileBegin();
  // InternalFileClose patches the case count relative to this position, so any bytes the base
  // class wrote before the header are allowed for.
  FHeaderPos = OutputStream != nullptr ? OutputStream->Position() : 0;
  FHeaderWritten = false;
  FDictionaryWritten = false;
  FCases = 0;
  FInCase = false;
  // The cluster's first 8 bytes hold command bytes and its units start at offset 8; these resets
  // must match what FlushCluster restores.
  std::memset(CaseCluster, 0, sizeof CaseCluster);
  CurrentPosInOctet = 0;
  CurrentPosInCluster = 8;
}

void TRODirezaToSPSS::WriteDimensions(Integer rowCount, Integer colCount) {
  TRODirezaToCellBufferedFile::WriteDimensions(rowCount, colCount);
  // The same visibility filter is used in WriteDataBegin, so variable i there pairs with names[i].
  FVariables.clear();
  const bool all = HasOption(Options, soExportInvisibleFields);
  Integer caseSize = 0;
  for (const auto& column : Columns) {
    if (!all && !column->Visible) continue;
    TVariable variable;
    variable.CellType = column->DataType;
    variable.IsString = IsTextCell(column->DataType);
    // A memo has no width of its own: it takes the longest string this
    // file's variables hold rather than be cut at the column's width. A column
    // without a width, or with one no variable can have, takes the default.
    if (variable.IsString)
      variable.Width = column->DataType == ctMEMO ? kMaxStringWidth
                                                   : std::min(column->Width <= 0 ? 10 : column->Width, kMaxStringWidth);
    // The case size is counted in 8-byte units: a string of width 20 takes (20 + 7) / 8 = 3.
    caseSize += variable.Units();
    FVariables.push_back(variable);
  }

  // Header layout: 4 + 60 + 5 * 4 + 8 + 17 + 64 + 3 = 176 bytes.
  std::string out = "$FL2";
  AppendPadded(out, "@(#) SPSS DATA FILE RODireza www.rodireza.example " + StringToAnsi(KeyGenerator), 60);
  AppendLE32(out, 2);  // layout code
  AppendLE32(out, static_cast<Cardinal>(caseSize));
  AppendLE32(out, 1);  // compressed
  AppendLE32(out, 0);  // no weight variable
  // The cases announced; the count of those written replaces it at the end.
  Integer cases = rowCount;
  if (AddTitle && HasOption(Options, soBlankRowAfterCaptions)) --cases;
  // 4 + 60 + 4 * 4 places this count at byte 80, the offset InternalFileClose overwrites.
  AppendLE32(out, static_cast<Cardinal>(cases));
  AppendDouble(out, kBias);
  Word year, month, day, hour, minute, second, msec;
  DecodeDateTime(Now(), year, month, day, hour, minute, second, msec);
  char stamp[32];
  // The day, month name and two-digit year fill 9 bytes and the time fills 8, with no space
  // between them; exactly 17 bytes are kept, leaving out the terminating NUL.
  std::snprintf(stamp, sizeof stamp, "%02u %s %02u%02u:%02u:%02u", static_cast<unsigned>(day), kMonths[month - 1],
                static_cast<unsigned>(year % 100), static_cast<unsigned>(hour), static_cast<unsigned>(minute),
                static_cast<unsigned>(second));
  out.append(stamp, 17);
  out.append(64, ' ');  // file label
  out.append(3, '\0');
  WriteBytes(out.data(), out.size());
  FHeaderWritten = true;
}

void TRODirezaToSPSS::WriteDataBegin() {
  TRODirezaToCellBufferedFile::WriteDataBegin();
  // Detail levels begin data areas of their own; the dictionary is written once.
  if (Statistic.CurrentDataLevel != 0 || !FHeaderWritten || FDictionaryWritten) return;
  FDictionaryWritten = true;
  std::vector<String> fieldNames;
  const bool all = HasOption(Options, soExportInvisibleFields);
  for (const auto& column : Columns)
    if (all || column->Visible) fieldNames.push_back(column->FieldName);
  const std::vector<AnsiString> names = VariableNames(fieldNames);

  std::string out;
  for (size_t i = 0; i < FVariables.size(); ++i) {
    const TVariable& variable = FVariables[i];
    Integer format;
    switch (variable.CellType) {
      case ctInteger: format = PrintFormat(fmtF, 11, 0); break;
      case ctDouble: case ctCurrency: format = PrintFormat(fmtF, 8, 2); break;
      case ctDateTime: format = PrintFormat(fmtDateTime, 20, 0); break;
      case ctDate: format = PrintFormat(fmtDate, 11, 0); break;
      case ctTime: format = PrintFormat(fmtTime, 8, 0); break;
      case ctString: case ctMEMO: format = PrintFormat(fmtA, variable.Width, 0); break;
      default: format = PrintFormat(fmtF, 8, 0); break;
    }
    AppendLE32(out, 2);
    // A number variable has width 0; a string variable has its byte width.
    AppendLE32(out, static_cast<Cardinal>(variable.IsString ? variable.Width : 0));
    AppendLE32(out, 0);  // no label
    AppendLE32(out, 0);  // no missing values
    AppendLE32(out, static_cast<Cardinal>(format));
    AppendLE32(out, static_cast<Cardinal>(format));
    AppendPadded(out, names[i], 8);
    // The further units of a long string.
    for (Integer unit = 1; unit < variable.Units(); ++unit) {
      AppendLE32(out, 2);
      AppendLE32(out, static_cast<Cardinal>(-1));
      AppendLE32(out, 0);
      AppendLE32(out, 0);
      AppendLE32(out, 0x00011D01);
      AppendLE32(out, 0x00011D01);
      out.append(8, ' ');
    }
  }
  // Machine integer information: version 7.5.0, IEEE doubles, compressed,
  // little-endian, and the code page the strings are written in.
  AppendLE32(out, 7);
  // Record 7, subtype 3: eight 4-byte integers follow.
  AppendLE32(out, 3);
  AppendLE32(out, 4);
  AppendLE32(out, 8);
  for (Cardinal value : {7u, 5u, 0u, 720u, 1u, 1u, 2u, static_cast<Cardinal>(AnsiCodePage())}) AppendLE32(out, value);
  // Record 999 and its filler word end the dictionary, so case data starts directly after them.
  AppendLE32(out, 999);
  AppendLE32(out, 0);
  WriteBytes(out.data(), out.size());
}

void TRODirezaToSPSS::InternalFileClose() {
  TRODirezaToCellBufferedFile::InternalFileClose();
  // The header counts the cases written, whatever was skipped or cancelled.
  if (OutputStream != nullptr && FHeaderWritten)
    PatchLE32(*OutputStream, FHeaderPos + kCaseCountOffset, static_cast<Cardinal>(FCases));
}

// ---------------------------------------------------------------------------
// Cases

bool TRODirezaToSPSS::IsCaseRow() const {
  // Detail levels, headers and footers are not cases.
  return IsDataArea && Statistic.CurrentSection == esData && Statistic.CurrentDataLevel == 0;
}

void TRODirezaToSPSS::WriteRowStart() {
  TRODirezaToCellBufferedFile::WriteRowStart();
  FInCase = IsCaseRow();
  // Every value starts out missing, one per variable, so cells that never arrive are written as
  // missing.
  if (FInCase) FCase.assign(FVariables.size(), TCaseValue());
}

TRODirezaToSPSS::TCaseValue* TRODirezaToSPSS::ValueOfCell(Integer column) {
  // Returns nullptr outside a case and for columns without a variable, and callers then drop the
  // cell. The column index is used directly as the variable index.
  if (!FInCase || !IsCaseRow() || column < 0 || column >= static_cast<Integer>(FCase.size())) return nullptr;
  return &FCase[static_cast<size_t>(column)];
}

void TRODirezaToSPSS::SetNumber(TCaseValue& value, const TVariable& variable, TCellType cellType,
                                StringView text) {
  const String trimmed = Trim(text);
  // A blank or whitespace-only text leaves the value missing.
  if (cellType == ctBlank || trimmed.empty()) return;
  value.Missing = false;
  // A text that is no number (a host's "n/a") has no label in a number
  // variable: the case holds it as missing, and the run tells how many.
  const auto notNumber = [&] {
    value.Missing = true;
    ++Statistic.NotNumbers;
  };
  switch (variable.CellType) {
    case ctInteger: {
      Int64 integer = 0;
      double number = 0;
      // Integer text is tried first; a decimal text such as "12.7" is cut to 12 and counted by
      // WholeNumber.
      if (TryStrToInt64(trimmed, integer))
        value.Number = IntegerAsNumber(integer);
      else if (TryStrToFloat(trimmed, number))
        value.Number = WholeNumber(DecimalAsNumber(trimmed, number));
      else
        notNumber();
      break;
    }
    case ctDateTime: case ctDate: case ctTime: {
      TDateTime date = 0;
      const bool read = variable.CellType == ctTime   ? TryStrToTime(trimmed, date)
                        : variable.CellType == ctDate ? TryStrToDate(trimmed, date)
                                                      : TryStrToDateTime(trimmed, date);
      if (read)
        value.Number = SpssSeconds(date, variable.CellType);
      else
        notNumber();
      break;
    }
    case ctBoolean:
      // Only the two boolean words count; any other text is missing, with Number set to 0.
      value.Missing = trimmed != strTrue && trimmed != strFalse;
      value.Number = trimmed == strTrue ? 1 : 0;
      break;
    case ctBLOB: case ctGraphic:
      value.Missing = true;
      break;
    default: {
      double number = 0;
      if (TryStrToFloat(trimmed, number))
        value.Number = DecimalAsNumber(trimmed, number);
      else
        notNumber();
      break;
    }
  }
}

double TRODirezaToSPSS::WholeNumber(double number) {
  // An integer variable's format shows no decimals: a fraction is cut to
  // its whole part, and counted.
  const double whole = std::trunc(number);
  // For example, 3.9 gives 3 and -2.5 gives -2, each counted. Infinities pass through uncounted,
  // and so does NaN, because it is not finite.
  if (whole != number && std::isfinite(number)) ++Statistic.CutNumbers;
  return whole;
}

void TRODirezaToSPSS::WriteData(TField* field, TCellType cellType, Integer row, Integer column, const String& text,
                                TAlignment alignment, const TFont* font, TColor color) {
  TRODirezaToCellBufferedFile::WriteData(field, cellType, row, column, text, alignment, font, color);
  TCaseValue* value = ValueOfCell(column);
  if (value == nullptr) return;
  const TVariable& variable = FVariables[static_cast<size_t>(column)];
  // Number variables parse the text; string variables keep the text's bytes unless the cell is
  // blank.
  if (!variable.IsString) return SetNumber(*value, variable, cellType, text);
  value->Missing = cellType == ctBlank;
  if (!value->Missing) AnsiBytes(text, IsByteCharacterSet(), value->Bytes);
}

void TRODirezaToSPSS::WriteCell(const TCellValue& cell, Integer row, Integer column, TAlignment alignment,
                                const TFont* font, TColor color) {
  // Set before the case check, so the column is recorded for every cell.
  Statistic.CurrentCol = column;
  TCaseValue* value = ValueOfCell(column);
  if (value == nullptr) return;
  const TVariable& variable = FVariables[static_cast<size_t>(column)];
  // A null or blank cell leaves the value missing.
  if (cell.IsNull() || cell.CellType == ctBlank) return;  // missing, or blanks
  if (variable.IsString) {
    value->Missing = false;
    AnsiBytes(CellText(cell), IsByteCharacterSet(), value->Bytes);
    return;
  }
  if (HasOption(Options, soFieldMask)) return TRODirezaToCellBufferedFile::WriteCell(cell, row, column, alignment, font, color);
  switch (cell.Kind) {
    case cvInteger: case cvFloat: case cvCurrency:
      // A number cell aimed at a binary or boolean variable is dropped, and the value stays
      // missing.
      if (variable.CellType == ctBLOB || variable.CellType == ctGraphic || variable.CellType == ctBoolean) return;
      value->Missing = false;
      // Integer cells convert exactly. Other numbers going into an integer variable are truncated,
      // currency goes through CurrencyAsNumber, and a float is stored as it is.
      value->Number = cell.Kind == cvInteger             ? IntegerAsNumber(cell.Int)
                      : variable.CellType == ctInteger ? WholeNumber(cell.AsDouble())
                      : cell.Kind == cvCurrency        ? CurrencyAsNumber(cell.Curr)
                                                       : cell.Float;
      return;
    case cvDateTime:
      value->Missing = false;
      // A date or time variable keeps its own rule; any other variable receives seconds since the
      // epoch.
      value->Number = SpssSeconds(cell.Float, variable.CellType == ctTime || variable.CellType == ctDate
                                                  ? variable.CellType
                                                  : ctDateTime);
      return;
    case cvBoolean:
      // A boolean cell reaches a non-boolean variable only through the base writer below.
      if (variable.CellType != ctBoolean) break;
      value->Missing = false;
      value->Number = cell.Bool ? 1 : 0;
      return;
    default:
      break;
  }
  TRODirezaToCellBufferedFile::WriteCell(cell, row, column, alignment, font, color);
}

void TRODirezaToSPSS::WriteRowEnd() {
  if (FInCase) {
    // Every case holds each variable's units, whatever cells arrived.
    for (size_t i = 0; i < FVariables.size(); ++i) {
      const TVariable& variable = FVariables[i];
      const TCaseValue& value = FCase[i];
      if (variable.IsString)
        AddString(value.Missing ? std::string() : value.Bytes, variable.Width);
      else
        AddNumber(value.Number, value.Missing);
    }
    ++FCases;
    FInCase = false;
  }
  TRODirezaToCellBufferedFile::WriteRowEnd();
}

void TRODirezaToSPSS::AddNumber(double value, bool missing) {
  if (missing || std::isnan(value)) return AddCommand(kSysMissing, nullptr);
  // Whole numbers from -99 to 151 fit in the command byte as value + 100: 42 is written as 142, 0
  // as 100, and -99 as 1. A value such as 152 or 0.5 needs a raw unit.
  if (value == std::trunc(value) && value >= 1.0 - kBias && value <= 251.0 - kBias)
    return AddCommand(static_cast<Byte>(value + kBias), nullptr);
  char unit[8];
  // The double's 8 bytes are copied as they are held in memory.
  std::memcpy(unit, &value, 8);
  AddCommand(kRawValue, unit);
}

void TRODirezaToSPSS::AddString(const std::string& bytes, Integer width) {
  // A variable's width is fixed in the dictionary before the first case: a
  // longer text keeps its beginning, counted for the run to tell.
  if (bytes.size() > static_cast<size_t>(width)) ++Statistic.CutValues;
  // A missing string arrives empty, so all of its units become 254.
  FBytes.assign(bytes, 0, static_cast<size_t>(width));
  // The text is padded to whole units: at width 10, "ABC" fills 16 bytes, giving one raw unit and
  // one all-space unit.
  FBytes.resize(static_cast<size_t>((width + 7) / 8 * 8), ' ');
  for (size_t at = 0; at < FBytes.size(); at += 8) {
    const bool blank = FBytes.compare(at, 8, "        ") == 0;
    AddCommand(blank ? kAllSpaces : kRawValue, blank ? nullptr : FBytes.data() + at);
  }
}

void TRODirezaToSPSS::AddCommand(Byte command, const char* unit) {
  // The block has 8 command bytes and up to 8 units, so it needs at most 8 + 64 = 72 bytes, the
  // size of CaseCluster.
  CaseCluster[CurrentPosInOctet++] = static_cast<char>(command);
  if (unit != nullptr) {
    std::memcpy(CaseCluster + CurrentPosInCluster, unit, 8);
    CurrentPosInCluster += 8;
  }
  // Flushes as soon as all 8 command bytes are used, so CurrentPosInOctet stays below 8 between
  // calls.
  if (CurrentPosInOctet == 8) FlushCluster();
}

void TRODirezaToSPSS::FlushCluster() {
  if (CurrentPosInOctet == 0) return;
  // Command bytes no value uses are 0, which readers skip.
  std::memset(CaseCluster + CurrentPosInOctet, 0, static_cast<size_t>(8 - CurrentPosInOctet));
  // Only the units actually used are written: 3 commands with one raw unit give 8 + 8 = 16 bytes.
  WriteBytes(CaseCluster, static_cast<size_t>(CurrentPosInCluster));
  std::memset(CaseCluster, 0, 8);
  CurrentPosInOctet = 0;
  CurrentPosInCluster = 8;
}

void TRODirezaToSPSS::WriteFileEnd() {
  // Without a header there is no case data to flush or end.
  if (FHeaderWritten) {
    // Flushes a partly filled block first, so the end code begins a block of its own.
    FlushCluster();
    const char end[8] = {static_cast<char>(kEndOfData), 0, 0, 0, 0, 0, 0, 0};
    WriteBytes(end, 8);
  }
  TRODirezaToCellBufferedFile::WriteFileEnd();
}
