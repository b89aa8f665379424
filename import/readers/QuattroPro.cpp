/*
 * Reads notebooks record by record into cell, sheet, dimension and column-width events. Load sorts
 * the input: a compound file has its main stream read out and walked as qvQP9, while a plain file
 * is walked straight from its stream and may pause after some rows, to be resumed by
 * LoadRowsThrough. WalkRecords hands each record to ProcessBIFFRecord9 first for qvQP9, otherwise
 * to ProcessBIFFRecord, whose version record sets FVersion, which then picks each cell's byte
 * layout in CellAt. intSheet, intCol9 and the shared strings FSST carry state between records, and
 * every cell passes through Cell, which drops cells outside a sheet's bounds.
 */
#include "import/readers/QuattroPro.h"

#include <bit>
#include <cstdio>

#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "import/readers/WorksheetRecords.h"
#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Strings.h"
#include "platform/win/CompoundFile.h"

namespace {

enum : Word {
  WQR_BOF = 0,
  WQR_EOF = 1,
  WQR_DIMENSION = 6,
  WQR_COLWIDTH = 8,
  WQR_BLANK = 12,
  WQR_INTEGER = 13,
  WQR_NUMBER = 14,
  WQR_LABEL = 15,
  WQR_FORMULA = 16,
  WQR_FORMULA_STRING = 51,
  WQR_COLUMN_SIZE = 150,
  WQR_BOP = 202,
  WQR_EOP = 203,
  WQR_PAGE_NAME = 204,
  WQR_CELL_ATTRIBUTE = 206
};
// Record kinds of the compound-file layout; its version record is id 1, which in the older set is
// the end-of-file record.
enum : Word {
  WQR9_BOF = 1,
  WQR9_USER = 5,
  WQR9_STRING_TABLE = 1031,
  WQR9_BOS = 1537,
  WQR9_EOS = 1538,
  WQR9_SHEET_COLUMN_WIDTH = 1588,
  WQR9_BOC = 2561,
  WQR9_EOC = 2562,
  WQR9_COLUMN_WIDTH = 2564,
  WQR9_CELLLIST = 3073,
  WQR9_FORMULA_STRING_VALUE = 3074,
  WQR9_CGENERICBLANK = 3184,
  WQR9_CGENERICLABEL = 3186,
  WQR9_CGENERICNUM_INT = 3187,
  WQR9_CGENERICNUM_RK = 3188,
  WQR9_CGENERICNUM_IEEE = 3189,
  WQR9_CGENERICFORMULA = 3190,
  WQR9_CCOMMENT = 3200
};

[[noreturn]] void RaiseInvalidFormat() { throw ESMIFileFormatException(String(strEInvalidFileFormat)); }

// A signed 16-bit value, so the bytes FF FF give -1.
Variant IntegerAt(TByteReader& data, UInt64 offset) { return Variant(static_cast<Integer>(I16At(data, offset))); }

// A notebook holds at most 65,536 sheets; a larger number (pages counted
// on by end-of-page records) must not make the model grow without bound.
bool ValidSheet(Integer sheet) { return sheet >= 0 && sheet <= 0xFFFF; }

// Default captions count from one: index 0 gives strSheetName followed by 1.
String SheetCaption(Integer index) { return String(strSheetName) + IntToStr(index + 1); }

}  // namespace

TQuattroPro::TQuattroPro(TComponent* owner) : TSpreadSheetFile(owner) {}

// Bit 1 set: the value is the signed 32 bits with their low two cleared, divided by 4; otherwise
// those bits are a double's upper half. Bit 0 then divides by 100. E.g. 0x0B keeps 8, gives 2,
// then 0.02; 0x3FF00000 gives 1.0.
double TQuattroPro::GetIEEEValue(Cardinal v) {
  const Cardinal bits = v & ~Cardinal{3};
  double value = (v & 2) != 0 ? static_cast<Integer>(bits) / 4.0 : std::bit_cast<double>(UInt64{bits} << 32);
  if (v & 1) value /= 100;
  return value;
}

// After the base's events, drops the summary information and shared strings so the next load
// starts empty.
void TQuattroPro::ApplyEvents() {
  TSpreadSheetFile::ApplyEvents();
  FSummaryInformation.Clear();
  FSST.Clear();
}

// The first eight bytes tell a compound file, which is read whole so its directory can be
// resolved; the position returns to 0 either way so the first record is read.
void TQuattroPro::LoadFromFile(const String& fileName) {
  TSpreadSheetFile::LoadFromFile(fileName);
  auto file = std::make_unique<TFileStream>(fileName, fmOpenRead | fmShareDenyWrite);
  Byte head[8] = {};
  const Int64 got = file->Read(head, sizeof head);
  file->SetPosition(0);
  if (got == sizeof head && TCompoundFile::IsCompoundFile(head, sizeof head)) {
    Load(nullptr, ReadRestOfStreamBytes(*file));
    return;
  }
  // A plain notebook is read as its records are walked, never whole.
  Load(std::move(file), {});
}

void TQuattroPro::LoadFromStream(TStream& stream) {
  TSpreadSheetFile::LoadFromStream(stream);
  Load(nullptr, ReadRestOfStreamBytes(stream));
}

// intCol9 of -1 means no column block is open, so cell-list cells read outside one are dropped by
// Cell.
void TQuattroPro::Load(std::unique_ptr<TStream> file, std::vector<Byte> bytes) {
  FWalk.reset();
  intSheet = 0;
  intCol9 = -1;
  bool compound = false;
  // Only bytes are tested: a file handed on has already been found plain.
  if (!file && TCompoundFile::IsCompoundFile(bytes.data(), bytes.size())) {
    FVersion = qvQP9;
    bytes = MainStream(std::move(bytes));
    compound = true;
  } else {
    FVersion = qvUnknown;
  }
  FWalk = std::make_unique<TWorksheetWalk>(std::move(file), std::move(bytes));
  // The cells of the newest notebooks come column by column: only the
  // plain record files are read on demand.
  if (!compound && RowsOnDemand > 0 && FSheetIndex >= 0) {
    FWalk->Sheet = FSheetIndex;
    FWalk->PauseAfter = RowsOnDemand - 1;
  }
  WalkRecords(compound);
  // A paused walk keeps FWalk and its source for LoadRowsThrough; otherwise they are released once
  // the walk ends.
  if (!FWalk->Paused) FWalk.reset();
}

// The main stream is the root's last stream whose upper-cased name holds _MAIN; no such stream, or
// any compound-file error, raises the invalid-format error.
std::vector<Byte> TQuattroPro::MainStream(std::vector<Byte> bytes) {
  try {
    TCompoundFile file;
    file.LoadFromBytes(std::move(bytes));
    Integer stream = -1;
    for (Integer child : file.Children(TCompoundFile::Root)) {
      const TCompoundEntry& entry = file.Entry(child);
      if (entry.Type == cetStream && UpperCase(entry.Name).find(u"_MAIN") != String::npos) stream = child;
    }
    if (stream < 0) RaiseInvalidFormat();
    return file.ReadStream(stream);
  } catch (const ECompoundFileError&) {
    RaiseInvalidFormat();
  }
}

// Only plain record files are ever paused, so the walk resumes as not compound.
void TQuattroPro::LoadRowsThrough(Integer row) {
  ReadWorksheetRowsThrough(FWalk, *this, row, [this] { WalkRecords(false); });
}

// Gives the place of the five older cell kinds that carry values, without handling them, for the
// walk's look ahead; every other id gives false. The sheet starts as intSheet, which only the
// qvWB3 layout replaces with its own page byte.
bool TQuattroPro::CellPlace(Word id, TByteReader& data, Integer& sheet, Integer& row, Integer& column) const {
  switch (id) {
    case WQR_INTEGER:
    case WQR_NUMBER:
    case WQR_LABEL:
    case WQR_FORMULA:
    case WQR_FORMULA_STRING: break;
    default: return false;
  }
  sheet = intSheet;
  Integer format = 0;
  CellAt(data, sheet, row, column, format);
  return true;
}

void TQuattroPro::WalkRecords(bool compound) {
  TWorksheetWalk& walk = *FWalk;
  TByteReader& stream = *walk.Reader;
  walk.Paused = false;
  // The look ahead follows the pages as the walk does.
  const Integer pageNow = intSheet;
  // page is the lambda's own copy, so looking ahead never moves intSheet; in every version but
  // qvWB3 the cell's sheet is this page.
  const auto place = [this, page = pageNow](Word id, TByteReader& data, Integer& sheet, Integer& row,
                                             Integer& column) mutable {
    if (id == WQR_BOP) page = U8At(data, 0);
    if (id == WQR_EOP) ++page;
    if (!CellPlace(id, data, sheet, row, column)) return false;
    if (FVersion != qvWB3) sheet = page;
    return true;
  };
  TBIFFRecordHeader header;
  TByteReader data(nullptr, 0, RaiseWorksheetDamaged);
  while (true) {
    if (walk.PauseHere(*this, place)) return;
    if (!NextWorksheetRecord(stream, header, data, walk.Ended)) break;
    BufferHeader = header;
    UpdateProgress(static_cast<Int64>(stream.Position()), static_cast<Int64>(stream.Size()));
    // A notebook begins with its version record.
    if (walk.First && header.ID != WQR_BOF && !(compound && header.ID == WQR9_BOF)) RaiseInvalidFormat();
    walk.First = false;
    // The handler sees each record's raw bytes; the reader goes back to 0 so the record's own
    // handler reads it from its start.
    if (OnRecord) {
      const auto raw = data.Bytes(header.Len);
      OnRecord(this, header, std::vector<Byte>(raw.begin(), raw.end()));
      data.Seek(0);
    }
    try {
      // For qvQP9 only ids ProcessBIFFRecord9 does not know fall back to the older set.
      if (FVersion != qvQP9 || !ProcessBIFFRecord9(header.ID, data)) ProcessBIFFRecord(header.ID, data);
    } catch (const Exception& error) {
      // A handler may clear abort to skip the failed record and go on with the next.
      bool abort = true;
      if (OnErrorProcess) OnErrorProcess(this, error, abort);
      if (abort) throw;
    }
    // Only the older end-of-file record ends the walk; under qvQP9 id 1 is the version record.
    if (header.ID == WQR_EOF && FVersion != qvQP9) walk.Ended = true;
  }
  // A notebook cut at a record boundary reads as records up to the cut;
  // only its end-of-file record says it is whole. (The compound file of the
  // newest version keeps the stream's length in its directory.)
  if (!compound && !walk.Ended) RaiseCutBeforeEndRecord(FileName());
}

// Cells are dropped when no handler is set, the sheet fails ValidSheet, or the row or column is
// negative or past the sheet's bounds, e.g. column -1 while no column block is open. Follow is
// told the sheet and row of each cell delivered.
void TQuattroPro::Cell(Integer sheet, Int64 row, Int64 column, Integer formatIndex, const Variant& value,
                       TAlignment alignment, TSMICellType cellType) {
  if (!OnCellValue || !ValidSheet(sheet) || row < 0 || row >= kMaxSheetRows || column < 0 || column >= kMaxSheetColumns)
    return;
  OnCellValue(this, sheet, static_cast<Integer>(row), static_cast<Integer>(column), formatIndex, value, alignment,
              cellType);
  if (FWalk) FWalk->Follow(sheet, static_cast<Integer>(row));
}

// intSheet stands as the sheet unless the layout carries its own page byte.
void TQuattroPro::UpdateCellValue(TByteReader& data, const Variant& value, TAlignment alignment,
                                  TSMICellType cellType) {
  Integer sheet = intSheet, column, row, format;
  CellAt(data, sheet, row, column, format);
  Cell(sheet, row, column, format, value, alignment, cellType);
}

void TQuattroPro::NumberCell(TByteReader& data, Variant value, TAlignment alignment, TSMICellType type) {
  // The DOS notebooks' cells begin with a format byte laid out as a
  // worksheet's; the later ones hold a style's number there.
  if (FVersion == qvWQ1 || FVersion == qvWKQ) DateUnderFormat(U8At(data, 0), value, type);
  UpdateCellValue(data, value, alignment, type);
}

void TQuattroPro::CellAt(TByteReader& data, Integer& sheet, Integer& row, Integer& column, Integer& format) const {
  switch (FVersion) {
    case qvWQ1:
      // Format byte, column, row: the row is a 16-bit number like the
      // column before it.
      format = U8At(data, 0);
      column = U8At(data, 1);
      row = U16At(data, 3);
      break;
    case qvWKQ:
      format = U8At(data, 0);
      column = U16At(data, 1);
      row = U16At(data, 3);
      break;
    case qvWB3:
      column = U8At(data, 0);
      sheet = U8At(data, 1);
      row = U16At(data, 2);
      format = U8At(data, 4);
      break;
    default:
      // The DOS and first Windows notebooks hold 256 columns, as their
      // dimension record's one-byte columns say.
      column = U16At(data, 0);
      row = U16At(data, 2);
      format = U8At(data, 4);
      break;
  }
  // Only qvWKQ, qvWQ2 and qvWB2 raise on a column past the worksheet's width rather than leaving
  // Cell to drop it.
  if ((FVersion == qvWKQ || FVersion == qvWQ2 || FVersion == qvWB2) && column >= kWorksheetColumns)
    RaiseColumnPastSheet(FileName(), column);
}

// A 16-bit column at 0, a 32-bit row at 2 and a 32-bit style at 6, always on intSheet.
void TQuattroPro::GenericCell(TByteReader& data, const Variant& value, TAlignment alignment, TSMICellType cellType) {
  const Word column = U16At(data, 0);
  const Cardinal row = U32At(data, 2);
  const Integer format = static_cast<Integer>(U32At(data, 6));
  Cell(intSheet, row, column, format, value, alignment, cellType);
}

// Handles the older record kinds, returning false for any id it does not know.
bool TQuattroPro::ProcessBIFFRecord(Word id, TByteReader& data) {
  switch (id) {
    case WQR_BOF:
      // The version record's first word picks the layout of all later cells; 0x0017 keeps the
      // version already set, and any other word raises.
      switch (U16At(data, 0)) {
        case 0x0101:
        case 0x5120: FVersion = qvWQ1; break;
        case 0x0102:
        case 0x5121: FVersion = qvWQ2; break;
        case 0x0A0B: FVersion = qvWKQ; break;
        case 0x1002: FVersion = qvWB2; break;
        // The first Windows notebooks lay their cells out as the third do
        // (column, page, row, style), not as the DOS files.
        case 0x1001:
        case 0x1007: FVersion = qvWB3; break;
        case 0x0017: break;
        default: RaiseInvalidFormat();
      }
      return true;
    case WQR_DIMENSION:
      if (OnDimensions) {
        // One-byte columns and 16-bit rows, reported for sheet 0.
        const Integer firstColumn = U8At(data, 0), firstRow = U16At(data, 2);
        const Integer lastColumn = U8At(data, 4), lastRow = U16At(data, 6);
        OnDimensions(this, 0, firstRow, lastRow, firstColumn, lastColumn);
      }
      return true;
    case WQR_COLWIDTH:
      // A 16-bit column and its width in characters.
      if (OnColumnWidth) {
        const Integer column = U16At(data, 0);
        OnColumnWidth(this, 0, column, U8At(data, 2));
      }
      return true;
    case WQR_BLANK: UpdateCellValue(data, Variant::Null(), taLeftJustify, ictEmpty); return true;
    case WQR_INTEGER:
      // A record of eight bytes holds its integer at 6, any other size at 5.
      NumberCell(data, IntegerAt(data, data.Size() == 8 ? 6 : 5), taRightJustify, ictInteger);
      return true;
    case WQR_NUMBER: {
      // qvWQ1 and qvWKQ hold the double at 5, right after their row at 3; the other layouts at 6.
      const bool wk1Layout = FVersion == qvWQ1 || FVersion == qvWKQ;
      NumberCell(data, Variant(F64At(data, wk1Layout ? 5 : 6)), taRightJustify, ictDecimal);
      return true;
    }
    case WQR_LABEL:
    case WQR_FORMULA_STRING: {
      // The text's offset depends on the layout, and its alignment prefix is the byte just before
      // it: under qvWQ2 the text starts at 8 and the prefix is at 7.
      UInt64 text;
      switch (FVersion) {
        case qvWQ1:
        case qvWB2:
        case qvWB3: text = 7; break;
        case qvWQ2: text = 8; break;
        default: text = 6; break;
      }
      // A DOS notebook's label has its prefix after the row and then the
      // text's length; files our writer wrote before it counted the text
      // have a zero byte there and the prefix where the length now is.
      Byte prefix = U8At(data, text - 1);
      if (FVersion == qvWQ1) {
        const Byte first = U8At(data, 5);
        if (first != 0) prefix = first;
      }
      const TAlignment alignment = GetAlignment(prefix);
      UpdateCellValue(data, Variant(LabelText(TailAt(data, text))), alignment, ictString);
      return true;
    }
    case WQR_FORMULA: {
      // Here the cached result is a double at 5; a NaN result becomes 0.0 and bypasses NumberCell,
      // so no date format is applied to it.
      if (FVersion == qvWQ1 || FVersion == qvWKQ) {
        const double value = F64At(data, 5);
        if (IsNan(value))
          UpdateCellValue(data, Variant(0.0), taLeftJustify, ictDecimal);
        else
          NumberCell(data, Variant(value), taLeftJustify, ictDecimal);
        return true;
      }
      // Other layouts tag the cached result at 5: 0 a double at 6, 5 an integer, 6 text, 7 empty;
      // any other tag gives no cell.
      switch (U8At(data, 5)) {
        case 0: {
          const double value = F64At(data, 6);
          UpdateCellValue(data, Variant(IsNan(value) ? 0.0 : value), taLeftJustify, ictDecimal);
          break;
        }
        case 5: UpdateCellValue(data, IntegerAt(data, 6), taRightJustify, ictInteger); break;
        case 6: UpdateCellValue(data, Variant(LabelText(TailAt(data, 6))), taLeftJustify, ictString); break;
        case 7: UpdateCellValue(data, Variant::Null(), taLeftJustify, ictEmpty); break;
        default: break;
      }
      return true;
    }
    case WQR_COLUMN_SIZE:
      if (OnColumnWidth && ValidSheet(intSheet))
        for (UInt64 i = 0; i < data.Size() / 6; ++i) {
          const Integer column = U16At(data, 6 * i);
          OnColumnWidth(this, intSheet, column, U16At(data, 6 * i + 4));
        }
      return true;
    case WQR_BOP: {
      // OnSheet is raised only for a page beyond the sheets already known.
      intSheet = U8At(data, 0);
      bool skip = false;
      if (OnSheet && intSheet >= Sheets.Count()) OnSheet(this, SheetCaption(intSheet), intSheet, skip);
      return true;
    }
    case WQR_EOP: ++intSheet; return true;
    case WQR_PAGE_NAME: {
      const String name = LabelText(TailAt(data, 0));
      // The caption is set only for a sheet already in Sheets, while OnSheetName hears every name.
      if (intSheet >= 0 && intSheet < Sheets.Count()) Sheets[intSheet].Caption = name;
      if (OnSheetName) OnSheetName(this, name, intSheet);
      return true;
    }
    case WQR_CELL_ATTRIBUTE: return true;
    default: return false;
  }
}

// A 16-bit count at p, then a flag byte whose low bit marks two-byte characters, then the text
// from p + 3. next skips count, flag, text and terminator: p 0 with 5 narrow characters gives 9.
// Text whose terminator would lie past the record gives an empty string, next still moving on.
String TQuattroPro::ReadString(TByteReader& data, UInt64 p, UInt64& next) {
  const Word n = U16At(data, p);
  const bool wide = (data.U8() & 1) != 0;
  const UInt64 length = wide ? UInt64{n} * 2 : n;
  // The text, then one byte after it (its terminator).
  next = p + length + 4;
  if (p + 3 + length >= data.Size()) return {};
  data.Seek(p + 3);
  const auto bytes = data.Bytes(static_cast<size_t>(length));
  return wide ? Utf16LEText(bytes)
              : AnsiToString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// An index past the table shows as its hex number, e.g. 300 as #0000012C.
String TQuattroPro::SharedString(Cardinal index) const {
  if (index < static_cast<Cardinal>(FSST.Count())) return FSST.Get(static_cast<int>(index));
  char hex[16];
  std::snprintf(hex, sizeof hex, "#%08X", index);
  return AnsiToString(hex);
}

bool TQuattroPro::ProcessBIFFRecord9(Word id, TByteReader& data) {
  switch (id) {
    case WQR9_BOF: FVersion = qvQP9; return true;
    case WQR9_USER:
      if (HasParseItem(ipiSummaryInformation)) {
        UInt64 next = 0;
        // LastAuthor starts where Author's next points.
        FSummaryInformation.Author = ReadString(data, 0, next);
        FSummaryInformation.LastAuthor = ReadString(data, next, next);
      }
      return true;
    case WQR9_STRING_TABLE: {
      const Cardinal count = U32At(data, 0);
      // The count is at 0 and the strings from 12, each starting where the last one's next points.
      UInt64 p = 12;
      // Every string takes at least four bytes, so the record's length
      // bounds the count.
      for (Cardinal i = 0; i < count && p + 4 <= data.Size(); ++i) FSST.Add(ReadString(data, p, p));
      return true;
    }
    case WQR9_BOS: {
      // The sheet's number is the first word and its name starts at 18; a nameless sheet gets the
      // default caption.
      intSheet = U16At(data, 0);
      UInt64 next = 0;
      String name = ReadString(data, 18, next);
      if (name.empty()) name = SheetCaption(intSheet);
      bool skip = false;
      if (OnSheet && intSheet >= Sheets.Count()) OnSheet(this, name, intSheet, skip);
      if (OnDimensions) {
        const Integer firstColumn = U16At(data, 2), lastColumn = U16At(data, 4);
        const Integer firstRow = static_cast<Integer>(U32At(data, 6)), lastRow = static_cast<Integer>(U32At(data, 10));
        OnDimensions(this, intSheet, firstRow, lastRow, firstColumn, lastColumn);
      }
      return true;
    }
    case WQR9_EOS:
    case WQR9_CCOMMENT: return true;
    case WQR9_SHEET_COLUMN_WIDTH:
      if (OnColumnWidth && ValidSheet(intSheet)) {
        const Integer column = U16At(data, 0);
        // The width is divided by 256, dropping the rest: 2560 and 2600 both give 10.
        OnColumnWidth(this, intSheet, column, U16At(data, 4) / 256);
      }
      return true;
    // BOC opens the column that following cell lists fill; EOC closes it again.
    case WQR9_BOC: intCol9 = U16At(data, 0); return true;
    case WQR9_EOC: intCol9 = -1; return true;
    case WQR9_COLUMN_WIDTH:
      if (OnColumnWidth) {
        const Integer first = U8At(data, 0), last = U8At(data, 1);
        const Integer width = U16At(data, 2) / 256;
        // Each column from first to last gets the width on sheet 0; last below first reports none.
        for (Integer c = first; c <= last; ++c) OnColumnWidth(this, 0, c, width);
      }
      return true;
    case WQR9_CELLLIST:
      if (OnCellValue) ReadCellList(data);
      return true;
    case WQR9_FORMULA_STRING_VALUE: {
      const Word column = U16At(data, 0);
      const Cardinal row = U32At(data, 2);
      Cell(intSheet, row, column, -1, Variant(Utf16LEText(TailAt(data, 4))), taLeftJustify, ictString);
      return true;
    }
    case WQR9_CGENERICBLANK: GenericCell(data, Variant::Null(), taLeftJustify, ictEmpty); return true;
    case WQR9_CGENERICLABEL:
      GenericCell(data, Variant(Utf16LEText(TailAt(data, 7))), taLeftJustify, ictString);
      return true;
    case WQR9_CGENERICNUM_INT: GenericCell(data, IntegerAt(data, 6), taRightJustify, ictInteger); return true;
    case WQR9_CGENERICNUM_RK:
    case WQR9_CGENERICNUM_IEEE: GenericCell(data, Variant(F64At(data, 6)), taRightJustify, ictDecimal); return true;
    case WQR9_CGENERICFORMULA: {
      const double value = F64At(data, 6);
      GenericCell(data, Variant(IsNan(value) ? 0.0 : value), taLeftJustify, ictDecimal);
      return true;
    }
    default: return false;
  }
}

void TQuattroPro::ReadCellList(TByteReader& data) {
  // A cell list runs down column intCol9 from a 32-bit base row, with the 32-bit row count after
  // it. Each entry is a flags byte, a style word if 0x80 is set, a repeat word if 0x40 is set,
  // then one value per repeated row as the low five bits say. Base 10 and flags 0x42 with repeat 3
  // read three words, for rows 10, 11 and 12.
  const Int64 baseRow = U32At(data, 0);
  const Cardinal rowCount = data.U32();
  const UInt64 length = data.Size();
  UInt64 r = 0;
  while (r < rowCount && data.Position() < length) {
    const Byte flags = data.U8();
    const Integer format = (flags & 0x80) != 0 ? data.U16() : 0;
    const Word repeat = (flags & 0x40) != 0 ? data.U16() : 1;
    // Stops at the record's end even within a repeat; rows past the sheet are dropped by Cell.
    for (Word k = 0; k < repeat && data.Position() < length; ++k) {
      const Int64 row = baseRow + static_cast<Int64>(r) + k;
      switch (flags & 0x1F) {
        case 1: Cell(intSheet, row, intCol9, format, Variant::Null(), taLeftJustify, ictEmpty); break;
        case 2:
          Cell(intSheet, row, intCol9, format, Variant(static_cast<Integer>(data.U16())), taRightJustify, ictInteger);
          break;
        case 3:
          // Type 3 holds the magnitude of a negative integer.
          Cell(intSheet, row, intCol9, format, Variant(-static_cast<Integer>(data.U16())), taRightJustify, ictInteger);
          break;
        case 4:
          Cell(intSheet, row, intCol9, format, Variant(GetIEEEValue(data.U32())), taRightJustify, ictDecimal);
          break;
        case 5: {
          const Cardinal low = data.U32();
          // Types 5 and 8 carry the packed value and then bytes skipped here, 4 and 10 of them.
          data.Skip(4);
          Cell(intSheet, row, intCol9, format, Variant(GetIEEEValue(low)), taRightJustify, ictDecimal);
          break;
        }
        case 6:
          Cell(intSheet, row, intCol9, format, Variant(SharedString(data.U16())), taLeftJustify, ictString);
          break;
        case 7:
          Cell(intSheet, row, intCol9, format, Variant(SharedString(data.U32())), taLeftJustify, ictString);
          break;
        case 8: {
          const Cardinal value = data.U32();
          data.Skip(10);
          Cell(intSheet, row, intCol9, format, Variant(GetIEEEValue(value)), taRightJustify, ictDecimal);
          break;
        }
        case 30:
          Cell(intSheet, row, intCol9, format, Variant(u"#ERR" + IntToStr(data.U16())), taLeftJustify, ictString);
          break;
        case 31: Cell(intSheet, row, intCol9, format, Variant(u"#unknown#"), taLeftJustify, ictString); break;
        default: break;
      }
    }
    // r moves by the repeat, so the loop ends after rowCount rows however many entries cover them.
    r += repeat;
  }
}
