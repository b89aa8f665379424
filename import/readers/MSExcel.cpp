#include "import/readers/MSExcel.h"

#include <algorithm>
#include <cstring>

#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "import/readers/ContinuedRecords.h"
#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Strings.h"
#include "platform/win/CompoundFile.h"
#include "tablefiles/TableFileErrors.h"

using namespace SMI;

namespace {

constexpr Word kBOF2 = 0x0009, kBOF3 = 0x0209, kBOF4 = 0x0409, kBOF5 = 0x0809;
constexpr Word kEOF = 0x000A;

bool IsBOF(Word type) { return type == kBOF2 || type == kBOF3 || type == kBOF4 || type == kBOF5; }

// The records of one cell (or a run of cells in one row), which begin with
// the row.
bool IsCellRecord(Word type) {
  switch (type) {
    case 0x0001: case 0x0201:  // BLANK
    case 0x0002:  // INTEGER
    case 0x0003: case 0x0203:  // NUMBER
    case 0x0004: case 0x0204:  // LABEL
    case 0x0005: case 0x0205:  // BOOLERR
    case 0x0006: case 0x0206: case 0x0406:  // FORMULA
    case 0x007E: case 0x027E:  // RK
    case 0x00BD:  // MULRK
    case 0x00BE:  // MULBLANK
    case 0x00D6:  // RSTRING
    case 0x00FD:  // LABELSST
      return true;
    default: return false;
  }
}

[[noreturn]] void RaiseInvalidFormat() { throw ESMIFileFormatException(String(strEInvalidFileFormat)); }

// A workbook that is damaged: the text says where and how.
// The workbook's damage, naming its file (a workbook read from a stream
// has none).
[[noreturn]] void RaiseDamaged(const String& fileName, const String& reason) {
  if (fileName.empty()) throw ESMIFileFormatException(String(strEInvalidFileFormat) + u" (" + reason + u")");
  throw ESMIFileFormatException(DamagedFileText(String(strEInvalidFileFormat), fileName, reason));
}

// A record shorter than the fields it must hold; the walk names the record.
class EShortRecord : public ESMIFileFormatException {
 public:
  EShortRecord() : ESMIFileFormatException(String(strEInvalidFileFormat)) {}
};

[[noreturn]] void RaiseShortRecord(const TByteReader&, size_t) { throw EShortRecord(); }

// BIFF2 cell attributes: horizontal alignment in the low bits of the third.
TAlignment AttributeAlignment(Byte attribute) {
  switch (attribute & 7) {
    case 2: return taCenter;
    case 3: return taRightJustify;
    default: return taLeftJustify;
  }
}

// A text with its line breaks as CR LF.
Variant TextValue(String text) {
  if (text.find(u'\n') == String::npos) return Variant(std::move(text));
  String s;
  for (char16_t c : text) {
    if (c == u'\n' && (s.empty() || s.back() != u'\r')) s += u'\r';
    s += c;
  }
  return Variant(std::move(s));
}

}  // namespace

TMSExcel::TMSExcel(TComponent* owner) : TCustomMSExcel(owner) {}

void TMSExcel::ApplyEvents() {
  TCustomMSExcel::ApplyEvents();
  PutBuiltInFormats(false);
  XLSBuildNo = XLSBuildYear = 0;
  FCodePage = 0;
  FFormatCount = 0;
  FPictureNumber = 0;
  FAnchorObjects.clear();
  FPendingString = false;
  FWorksheetsSeen = 0;
  FWorksheetNames.clear();
  FWalk.reset();
  FRowsOnDemandSheet = false;
  FDirect = false;
  FDirectRows.clear();
}

void TMSExcel::LoadFromFile(const String& fileName) {
  TSpreadSheetFile::LoadFromFile(fileName);
  Load(std::make_unique<TFileStream>(fileName, fmOpenRead | fmShareDenyWrite), {});
}

void TMSExcel::LoadFromStream(TStream& stream) {
  TSpreadSheetFile::LoadFromStream(stream);
  Load(nullptr, ReadFileBytes(stream));
}

void TMSExcel::Load(std::unique_ptr<TStream> file, TFileBytes bytes) {
  FWalk.reset();
  FRowsOnDemandSheet = false;
  FDirect = false;
  FDirectRows.clear();
  auto walk = std::make_unique<TRecordWalk>();
  walk->File = std::move(file);
  walk->Bytes = std::move(bytes);
  Byte head[8] = {};
  if (walk->File) {
    walk->File->Read(head, sizeof head);
    walk->File->SetPosition(0);
  } else {
    std::memcpy(head, walk->Bytes.Data.get(), std::min(walk->Bytes.Size, sizeof head));
  }
  if (TCompoundFile::IsCompoundFile(head, sizeof head)) {
    if (!ImportFromCompoundFile(*walk)) return;
  } else {
    FVersion = evUnknown;
    walk->Plain = true;
    if (walk->File)
      walk->Reader = std::make_unique<TByteReader>(*walk->File, TByteReader::DefaultWindowSize, RaiseShortRecord);
    else
      walk->Reader = std::make_unique<TByteReader>(walk->Bytes.View(), RaiseShortRecord);
  }
  ImportFromStream(std::move(walk));
}

bool TMSExcel::ImportFromCompoundFile(TRecordWalk& walk) {
  try {
    walk.Compound = std::make_unique<TCompoundFile>();
    TCompoundFile& file = *walk.Compound;
    if (walk.File)
      file.OpenFile(*walk.File);
    else
      file.LoadFromMemory(walk.Bytes.Data.get(), walk.Bytes.Size);
    Integer stream = -1;
    Integer vba = -1;
    bool book = false;
    for (Integer child : file.Children(TCompoundFile::Root)) {
      const TCompoundEntry& entry = file.Entry(child);
      if (entry.Type == cetStorage && HasParseItem(ipiVBA) && UpperCase(entry.Name) == u"_VBA_PROJECT_CUR")
        vba = child;
      if (entry.Type != cetStream) continue;
      const String upper = UpperCase(entry.Name);
      if (upper == u"WORKBOOK") {
        stream = child;
        book = false;
      } else if (upper == u"BOOK" && stream < 0) {
        stream = child;
        book = entry.Name == u"Book";
      } else if (HasParseItem(ipiSummaryInformation) &&
                 (entry.Name == u"\005SummaryInformation" || entry.Name == u"\005DocumentSummaryInformation")) {
        try {
          const std::vector<Byte> data = file.ReadStream(child);
          FSummaryInformation.ReadPropertySet(data.data(), data.size(), entry.Name[1] == u'D');
        } catch (const ECompoundFileError&) {
          // Document properties never fail the load.
        }
      }
    }
    if (stream < 0) RaiseDamaged(FFileName, u"the compound file holds no Workbook or Book stream");
    FVersion = book ? evExcel7 : evExcel8;
    if (vba >= 0) ReadVBAProject(file, vba);
    if (!HasParseItem(ipiText)) return false;
    walk.Stream = file.OpenStream(stream);
    walk.Reader = std::make_unique<TByteReader>(*walk.Stream, TByteReader::DefaultWindowSize, RaiseShortRecord);
  } catch (const ECompoundFileError& error) {
    RaiseDamaged(FFileName, error.Message());
  }
  return true;
}

String TMSExcel::ByteText(std::span<const Byte> bytes) const {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (FCodePage != 0) {
    try {
      return CodePageToString(text, FCodePage);
    } catch (const Exception&) {
      // A code page the system lacks: the ANSI one.
    }
  }
  return AnsiToString(text);
}

String TMSExcel::ReadString(TByteReader& r, size_t count) {
  if (!IsBIFF8()) return ByteText(r.Bytes(count));
  const Byte option = r.U8();
  const Word runs = (option & 8) ? r.U16() : 0;
  const Cardinal ext = (option & 4) ? r.U32() : 0;
  String text;
  if (option & 1) {
    text = Utf16LEText(r.Bytes(count * 2));
  } else {
    // Compressed: each byte is the low byte of a UTF-16 unit.
    const auto bytes = r.Bytes(count);
    text.assign(bytes.begin(), bytes.end());
  }
  r.Skip(std::min<UInt64>(UInt64{runs} * 4 + ext, r.Remaining()));
  return text;
}

TAlignment TMSExcel::AlignmentOfFormat(Integer xf) const {
  const TXLSFormat* format = GetXLSFormat(xf);
  return format != nullptr ? AttributeAlignment(format->HorAlignment) : taLeftJustify;
}

void TMSExcel::MakeValue(const TBIFFCell& cell, Variant& value, TSMICellType& type) {
  switch (cell.Kind) {
    case TBIFFCell::ckShared: {
      String& text = value.TextToWrite();
      if (SST.TextInto(cell.Code, text)) value = TextValue(std::move(text));
      type = ictString;
      return;
    }
    case TBIFFCell::ckText:
      value = TextValue(*cell.Text);
      type = ictString;
      return;
    case TBIFFCell::ckNumber: NumberValue(cell.Number, cell.XF, true, value, type); return;
    case TBIFFCell::ckFormulaNumber: NumberValue(cell.Number, cell.XF, false, value, type); return;
    case TBIFFCell::ckRK: {
      Variant number = RKValue(cell.Code);
      if (number.VarType() == varInteger && (ClassOf(cell.XF) & (kClassDateTime | kClassPercent)) == 0) {
        value = std::move(number);
        type = ictDecimal;
      } else {
        NumberValue(number.AsDouble(), cell.XF, true, value, type);
      }
      return;
    }
    case TBIFFCell::ckOldNumber:
    case TBIFFCell::ckOldInteger:
    case TBIFFCell::ckOldFormula:
      if (NumberFormatIsDateTime(cell.XF)) {
        value = Variant::FromDateTime(DateSerial(cell.Number));
        type = ictDateTime;
      } else if (cell.Kind == TBIFFCell::ckOldInteger) {
        value = Variant(static_cast<Integer>(cell.Number));
        type = ictInteger;
      } else {
        const bool percent = cell.Kind == TBIFFCell::ckOldNumber && NumberFormatIsPercent(cell.XF);
        value = Variant(percent ? PercentFigure(cell.Number) : cell.Number);
        type = ictDecimal;
      }
      return;
    case TBIFFCell::ckBoolean:
      value = Variant(cell.Code != 0);
      type = ictBoolean;
      return;
    case TBIFFCell::ckError:
      value = Variant(GetErrorText(static_cast<Integer>(cell.Code)));
      type = ictUnknown;
      return;
    case TBIFFCell::ckBlank: break;
  }
  value = Variant::Null();
  type = ictEmpty;
}

void TMSExcel::Cell(TBIFFCell& cell) {
  if (cell.Col >= kWorksheetColumns) RaiseColumnPastSheet(FileName(), cell.Col);
  if (!FDirect || !KeepDirect(cell)) {
    Variant value;
    TSMICellType type;
    MakeValue(cell, value, type);
    if (cell.Kind == TBIFFCell::ckFormulaNumber || cell.Kind == TBIFFCell::ckOldInteger ||
        cell.Kind == TBIFFCell::ckOldFormula) {
      if (PercentKindOf(cell) == TPercentKind::Fraction) MarkPercentFraction(FCurSheet, cell.Row, cell.Col);
    }
    DeliverCell(cell.Row, cell.Col, cell.XF, std::move(value),
                cell.OwnAlignment ? cell.Alignment : AlignmentOfFormat(cell.XF), type);
  }
  // Only a sheet read on demand follows its rows.
  if (FWalk && FWalk->PauseAfter >= 0) FollowRow(cell.Row);
}

bool TMSExcel::KeepDirect(TBIFFCell& cell) {
  if (FCurSheet != FDirectSheet || cell.Row >= FDirectFrom + kDirectRows) return false;
  if (cell.Row < 0 || cell.Col < 0) return true;
  intRowCount = std::max(intRowCount, cell.Row);
  intColCount = std::max(intColCount, cell.Col);
  // What the store in Sheets drops is dropped here too (an empty cell, a
  // cell outside the load range or the sheet); the rest is counted there.
  if (cell.Kind == TBIFFCell::ckBlank || cell.Col > FLoadRange.LastCol || cell.Row > FLoadRange.LastRow) return true;
  if (!FDirectCells->CountCell(cell.Col, cell.Row)) return true;
  // A late cell of a row already read is never asked for.
  if (cell.Row < FDirectFrom) return true;
  TDirectRow& slot = FDirectRows[static_cast<size_t>(cell.Row % kDirectRows)];
  if (slot.Row != cell.Row) {
    slot.Row = cell.Row;
    slot.Cells.clear();
    slot.Ascending = true;
  } else if (cell.Col <= slot.Cells.back().Col) {
    slot.Ascending = false;
  }
  slot.Cells.push_back(std::move(cell));
  return true;
}

const TMSExcel::TBIFFCell* TMSExcel::DirectCell(Integer sheetNo, Integer col, Integer row) const {
  if (!FDirect || sheetNo != FDirectSheet || row < FDirectFrom) return nullptr;
  const TDirectRow& slot = FDirectRows[static_cast<size_t>(row % kDirectRows)];
  if (slot.Row != row) return nullptr;
  if (slot.Ascending) {
    // Mostly every column from the first is there, and the place is the
    // column's distance from the first one.
    const auto& cells = slot.Cells;
    const size_t guess = static_cast<size_t>(col - cells.front().Col);
    if (col >= cells.front().Col && guess < cells.size() && cells[guess].Col == col) return &cells[guess];
    const auto found = std::lower_bound(cells.begin(), cells.end(), col,
                                        [](const TBIFFCell& cell, Integer c) { return cell.Col < c; });
    return found != cells.end() && found->Col == col ? &*found : nullptr;
  }
  // A later cell of a column wins.
  for (auto cell = slot.Cells.rbegin(); cell != slot.Cells.rend(); ++cell)
    if (cell->Col == col) return &*cell;
  return nullptr;
}

bool TMSExcel::CellValue(Integer sheetNo, Integer col, Integer row, Variant& value) {
  if (const TBIFFCell* cell = DirectCell(sheetNo, col, row)) {
    TSMICellType type;
    MakeValue(*cell, value, type);
    return true;
  }
  // The cells that came before the row was read directly, or from far
  // ahead of it, lie in Sheets.
  return TCustomMSExcel::CellValue(sheetNo, col, row, value);
}

TMSExcel::TPercentKind TMSExcel::PercentKindOf(const TBIFFCell& cell) {
  switch (cell.Kind) {
    case TBIFFCell::ckNumber:
    case TBIFFCell::ckRK: return FormatShowsPercent(cell.XF) ? TPercentKind::Figure : TPercentKind::None;
    // A formula's result is not scaled.
    case TBIFFCell::ckFormulaNumber:
      return FormatShowsPercent(cell.XF) ? TPercentKind::Fraction : TPercentKind::None;
    case TBIFFCell::ckOldNumber:
    case TBIFFCell::ckOldInteger:
    case TBIFFCell::ckOldFormula:
      if (!NumberFormatIsPercent(cell.XF)) return TPercentKind::None;
      return cell.Kind == TBIFFCell::ckOldNumber ? TPercentKind::Figure : TPercentKind::Fraction;
    default: return TPercentKind::None;
  }
}

bool TMSExcel::FormatShowsPercent(Integer formatIndex) {
  return FVersion <= evExcel2 ? NumberFormatIsPercent(formatIndex) : TCustomMSExcel::FormatShowsPercent(formatIndex);
}

bool TMSExcel::ElapsedFormatOf(Integer formatIndex, String& format) {
  if (FVersion > evExcel2) return TCustomMSExcel::ElapsedFormatOf(formatIndex, format);
  if (!NumberFormatIsElapsed(formatIndex)) return false;
  format = NumericFormats[static_cast<size_t>(formatIndex)];
  return true;
}

bool TMSExcel::ShownText(Integer sheetNo, Integer col, Integer row, String& text) {
  const TBIFFCell* cell = DirectCell(sheetNo, col, row);
  if (cell == nullptr) return TCustomMSExcel::ShownText(sheetNo, col, row, text);
  const bool old = cell->Kind == TBIFFCell::ckOldNumber || cell->Kind == TBIFFCell::ckOldInteger ||
                   cell->Kind == TBIFFCell::ckOldFormula;
  const bool number = old || cell->Kind == TBIFFCell::ckNumber || cell->Kind == TBIFFCell::ckRK ||
                      cell->Kind == TBIFFCell::ckFormulaNumber;
  // The cells of BIFF2 to BIFF4 name their number format itself.
  String format;
  bool elapsed = false;
  if (old && NumberFormatIsElapsed(cell->XF)) {
    format = NumericFormats[static_cast<size_t>(cell->XF)];
    elapsed = true;
  } else if (number && !old) {
    elapsed = ElapsedFormatOf(cell->XF, format);
  }
  const TPercentKind kind = elapsed ? TPercentKind::None : PercentKindOf(*cell);
  if (!elapsed && kind == TPercentKind::None) return false;
  Variant value;
  TSMICellType type;
  MakeValue(*cell, value, type);
  text = elapsed ? ElapsedTimeText(format, value.AsDouble()) : PercentFigureText(value, kind == TPercentKind::Fraction);
  return true;
}

void TMSExcel::FollowRow(Integer row) {
  // A sheet read on demand stops before the record after the first cell
  // beyond the rows asked for.
  if (row < 0) return;
  FWalk->LastRow = std::max(FWalk->LastRow, row);
  if (row > FWalk->PauseAfter) FWalk->PauseAsked = true;
}

void TMSExcel::ImportFromStream(std::unique_ptr<TRecordWalk> walk) {
  FWalk.reset();
  FRowsOnDemandSheet = false;
  // The stream begins with a beginning-of-file record.
  TByteReader& reader = *walk->Reader;
  if (!reader.Has(4)) RaiseInvalidFormat();
  const Word first = reader.U16();
  reader.Seek(0);
  if (!IsBOF(first)) RaiseInvalidFormat();
  FWalk = std::move(walk);
  FWalk->PauseAfter = RowsOnDemand > 0 && FSheetIndex >= 0 ? RowsOnDemand - 1 : -1;
  WalkRecords();
  if (FWalk->Paused) {
    // The sheet's width is what its cells holding values give, the rows to
    // come measured at the pause (RestInRowOrder).
    TSpreadSheetCells& cells = Sheets.Spreadsheet(FCurSheet).Cells;
    FRowsOnDemandSheet = true;
    // The rows after the ones read so far may come directly.
    if (DirectRows && StoresInSheets()) {
      FDirect = true;
      FDirectSheet = FCurSheet;
      FDirectCells = &cells;
      FDirectFrom = 0;
      FDirectRows.clear();
      FDirectRows.resize(static_cast<size_t>(kDirectRows));
    }
  } else {
    FWalk.reset();
  }
}

void TMSExcel::LoadRowsThrough(Integer row) {
  if (!FRowsOnDemandSheet) return;
  FDirectFrom = std::max(FDirectFrom, row);
  if (FWalk) {
    try {
      FWalk->PauseAfter = row;
      while (FWalk->Paused && FWalk->LastRow <= row) WalkRecords();
      if (!FWalk->Paused) FWalk.reset();
    } catch (...) {
      // A damaged stream ends the reading; the rows read so far stay.
      FWalk.reset();
      throw;
    }
  }
  Sheets.Spreadsheet(FCurSheet).Cells.ReleaseRowsBefore(row);
}

bool TMSExcel::RestInRowOrder(TByteReader& stream, Integer row, Integer& rows, Integer& columns) const {
  const UInt64 start = stream.Position();
  bool inOrder = true;
  rows = columns = 0;
  int depth = 1;  // a chart inside the sheet has its own BOF and EOF
  const auto visit = [&](Word type, Word length, const Byte* data) {
    if (IsBOF(type)) {
      ++depth;
    } else if (type == kEOF) {
      --depth;
    } else if (depth == 1 && length >= 2 && IsCellRecord(type)) {
      const Integer cellRow = UnsafeLoadU16(data);
      if (cellRow < row) {
        inOrder = false;
        depth = 0;
        return;
      }
      row = cellRow;
      // The size the cells that hold a value give: blanks hold none, nor
      // does a formula whose result is an empty text; a run of numbers
      // ends at the column its record ends with.
      if (length < 4 || type == 0x0001 || type == 0x0201 || type == 0x00BE) return;
      if ((type == 0x0006 || type == 0x0206 || type == 0x0406) && length >= 14 && data[6] == 3 && data[12] == 0xFF &&
          data[13] == 0xFF)
        return;
      const Integer col = type == 0x00BD && length >= 6 ? UnsafeLoadU16(data + length - 2) : UnsafeLoadU16(data + 2);
      // A cell past the sheet's columns is refused when the walk comes to
      // it: the look ahead stops there and sizes the sheet by the cells
      // before it.
      if (col >= kWorksheetColumns) {
        depth = 0;
        return;
      }
      if (!KeepsCell(cellRow, col, Variant(0))) return;
      rows = std::max(rows, cellRow + 1);
      columns = std::max(columns, col + 1);
    }
  };
  while (depth > 0 && stream.Remaining() >= 4) {
    // The records that lie whole in the reader's window are looked at where
    // they lie and passed over with one move.
    const std::span<const Byte> window = stream.UnsafeWindow();
    size_t used = 0;
    while (depth > 0 && window.size() - used >= 4) {
      const Byte* record = window.data() + used;
      const Word length = UnsafeLoadU16(record + 2);
      if (window.size() - used - 4 < length) break;
      used += 4 + size_t{length};
      visit(UnsafeLoadU16(record), length, record + 4);
    }
    stream.Skip(used);
    if (depth == 0 || stream.Remaining() < 4) break;
    // A record across the window's end is made whole first.
    const Word type = stream.U16();
    const Word length = stream.U16();
    // A damaged tail is the walk's to report.
    if (length > stream.Remaining()) break;
    visit(type, length, stream.Bytes(length).data());
  }
  stream.Seek(start);
  return inOrder;
}

void TMSExcel::WalkRecords() {
  TRecordWalk& walk = *FWalk;
  const bool plain = walk.Plain;
  TByteReader& stream = *walk.Reader;
  walk.Paused = false;
  int& depth = walk.Depth;
  int& skipFrom = walk.SkipFrom;  // depth at which skipping began; 0: not skipping
  bool& inWorksheet = walk.InWorksheet;
  while (stream.Remaining() >= 4) {
    if (walk.PauseAsked) {
      // A cell beyond the rows asked for has come: the rows before it are
      // complete, unless a later cell goes back to them. The consumer takes
      // and frees the rows at each pause, so a sheet whose cells come out of
      // row order (some writers put them column by column) is read whole.
      walk.PauseAsked = false;
      if (!walk.OrderChecked) {
        walk.OrderChecked = true;
        Integer rows = 0, columns = 0;
        if (!RestInRowOrder(stream, walk.LastRow, rows, columns)) {
          walk.PauseAfter = -1;
          continue;
        }
        if (!CountIsDefined) {
          // A sheet without its DIMENSIONS record takes the size its cells
          // give: the consumer makes its columns from the first rows, and a
          // later row may be wider than they are.
          CountIsDefined = true;
          intXLSRowCount = std::max(intRowCount + 1, rows);
          intXLSColCount = std::max(intColCount + 1, columns);
          if (OnDimensions) OnDimensions(this, FCurSheet, 0, intXLSRowCount, 0, intXLSColCount);
        }
        // The consumer makes its columns from the first rows: the sheet is
        // as wide as the cells holding values, those to come included (a
        // DIMENSIONS record counts formatted empty cells too).
        TSpreadSheetCells& cells = Sheets.Spreadsheet(FCurSheet).Cells;
        if (cells.AutoUsedRangeDetect) cells.UsedColCount = std::max(cells.UsedColCount, columns);
      }
      walk.Paused = true;
      return;
    }
    // The record's type and length, read as one.
    const Cardinal header = stream.U32();
    const Word type = static_cast<Word>(header);
    const Word length = static_cast<Word>(header >> 16);
    // Some writers pad the stream after the last record with zeros.
    if (type == 0 && length == 0 && depth == 0) break;
    // Between the workbook's parts only a part's BOF may come: what follows
    // the last part's EOF is what a writer left there (padding, stale
    // bytes), not records, and the workbook is whole without it.
    if (depth == 0 && walk.PartsOpened && !IsBOF(type)) break;
    if (length > stream.Remaining())
      RaiseDamaged(FFileName, Format(u"record %.4x at offset %d declares %d bytes, the stream ends after %d",
                          {Int64{type}, static_cast<Int64>(stream.Position() - 4), Int64{length},
                           static_cast<Int64>(stream.Remaining())}));
    TByteReader data = stream.Sub(length);
    UpdateProgress(static_cast<Int64>(stream.Position()), static_cast<Int64>(stream.Size()));
    if (OnRecord) {
      BufferHeader = {type, length};
      const auto raw = data.Bytes(length);
      OnRecord(this, BufferHeader, std::vector<Byte>(raw.begin(), raw.end()));
      data.Seek(0);
    }
    if (FPendingString && type != 0x0207 && type != 0x0007 && type != 0x04BC && type != 0x00BC && type != 0x0221 &&
        type != 0x0236)
      FPendingString = false;

    if (IsBOF(type)) {
      ++depth;
      walk.PartsOpened = true;
      Word version = 0, substream = 0x10;
      if (data.Has(4)) {
        version = data.U16();
        substream = data.U16();
      }
      if (depth == 1) {
        switch (type >> 8) {
          case 0x00: FVersion = evExcel2; break;
          case 0x02: FVersion = evExcel3; break;
          case 0x04: FVersion = evExcel4; break;
          default:
            // A workbook's sheets are of its globals' version: some writers
            // of BIFF5/7 books give their sheets BOFs that say 0x0600.
            if (walk.GlobalsVersion && substream != 5) break;
            if (substream == 5) walk.GlobalsVersion = true;
            if (version == 0x0600) {
              FVersion = std::max(FVersion, evExcel8);
            } else {
              // BIFF5 and BIFF7 read alike: 8-bit strings without an
              // option byte.
              FVersion = FVersion == evExcel7 ? evExcel7 : evExcel5;
            }
            if (substream == 5 && data.Has(4)) {
              XLSBuildNo = data.U16();
              XLSBuildYear = data.U16();
            }
            break;
        }
      }
      if (skipFrom != 0) continue;
      if (depth > 1) {
        skipFrom = depth;  // a chart inside a sheet
        continue;
      }
      if (substream == 0x10 || substream == 0x40) {
        ResolveColors();  // the palette comes before the first sheet
        FCurSheet = FWorksheetsSeen++;
        intRowCount = intColCount = -1;
        CountIsDefined = false;
        inWorksheet = true;
        const String name = FCurSheet < static_cast<Integer>(FWorksheetNames.size())
                                ? FWorksheetNames[static_cast<size_t>(FCurSheet)]
                                : String(strSheetName) + IntToStr(FCurSheet + 1);
        bool skip = false;
        if (OnSheet) OnSheet(this, name, FCurSheet, skip);
        if (skip) skipFrom = depth;
      } else if (substream != 5 && substream != 0x100) {
        skipFrom = depth;  // charts, modules
      }
      continue;
    }
    if (type == kEOF) {
      if (depth == 1 && inWorksheet && skipFrom == 0) {
        if ((!CountIsDefined || intXLSRowCount <= intRowCount || intXLSColCount <= intColCount) && OnDimensions &&
            intRowCount >= 0)
          OnDimensions(this, FCurSheet, 0, intRowCount + 1, 0, intColCount + 1);
      }
      if (skipFrom != 0 && depth <= skipFrom) skipFrom = 0;
      if (depth == 1) inWorksheet = false;
      depth = std::max(depth - 1, 0);
      if (plain && depth == 0 && FVersion <= evExcel4) break;
      continue;
    }
    if (skipFrom != 0) continue;
    try {
      try {
        ProcessBIFFRecord(type, data, stream);
      } catch (const EShortRecord&) {
        RaiseDamaged(FFileName, Format(u"record %.4x at offset %d is shorter than its fields",
                            {Int64{type}, static_cast<Int64>(stream.Position() - length - 4)}));
      }
    } catch (const Exception& error) {
      bool abort = true;
      if (OnErrorProcess) OnErrorProcess(this, error, abort);
      if (abort) throw;
    }
  }
  // A plain file stops where its last part's EOF record is: one that ends
  // inside a part was cut, and the rows before the cut are not the sheet.
  if (plain && depth > 0) RaiseCutBeforeEndRecord(FileName());
  ResolveColors();
  // A stream without records after its cells still ends its sheet.
  if (inWorksheet && OnDimensions && intRowCount >= 0 && !CountIsDefined)
    OnDimensions(this, FCurSheet, 0, intRowCount + 1, 0, intColCount + 1);
}

void TMSExcel::ReadSST(TByteReader& data, TByteReader& stream) {
  TContinuedData sst(data, stream);
  sst.Skip(4);
  const Cardinal count = sst.U32();
  // Each string takes at least three bytes of the records, each character
  // at least one.
  const size_t bound = static_cast<size_t>(data.Size() + stream.Remaining());
  SST.Reserve(std::min<size_t>(count, bound / 3), bound);
  String text;  // a string read in pieces or of 16-bit characters
  for (Cardinal i = 0; i < count; ++i) {
    if (sst.AtEnd()) break;
    const Word chars = sst.U16();
    const Byte option = sst.U8();
    if ((option & ~0x0D) != 0) throw ESMIExcelException(Format(strEXLSInvalidSST, {static_cast<Int64>(option)}));
    const Word runs = (option & 8) ? sst.U16() : 0;
    const Cardinal ext = (option & 4) ? sst.U32() : 0;
    const bool wide = (option & 1) != 0;
    if (!wide && chars <= sst.PieceLeft()) {
      // The common case: 8-bit characters within one record, kept as they
      // are.
      const std::span<const Byte> bytes = sst.Take(chars);
      Byte* to = SST.AppendNarrow(chars);
      if (chars != 0) std::memcpy(to, bytes.data(), chars);
    } else {
      text.clear();
      sst.AppendChars(chars, wide, text, AppendLowBytes);
      SST.Add(text);
    }
    sst.Skip(UInt64{runs} * 4 + ext);
  }
  // The records that continue the table end with it.
  sst.SkipRest();
}

void TMSExcel::ProcessBIFFRecord(Word type, TByteReader& data, TByteReader& stream) {
  // The cell records are read only when someone takes the cells.
  const bool cells = static_cast<bool>(OnCellValue);
  switch (type) {
    case 0x0042: ReadCodePage(data); break;
    case 0x0022: FBaseDate = data.U16() == 1 ? 1462 : 0; break;  // DATEMODE
    case 0x002F: RefuseEncrypted();  // FILEPASS
    case 0x001E: ReadOldFormat(data); break;
    case 0x041E: ReadFormat(data); break;
    case 0x0043: case 0x0243: case 0x0443: case 0x00E0: ReadXF(type, data); break;
    case 0x0031: case 0x0231: ReadFont(type, data); break;
    case 0x0092: ReadPalette(data); break;
    case 0x0045: if (FVersion <= evExcel4 && !Fonts.empty()) Fonts.back().ColorIndex = data.U16(); break;  // BIFF2 FONTCOLOR
    case 0x00EB: case 0x00EC:
      if (HasParseItem(ipiPictures) || HasParseItem(ipiComments)) ReadDrawing(type, data, stream);
      break;
    case 0x01B6: if (HasParseItem(ipiComments)) ReadTextObject(data, stream); break;
    case 0x001C: if (HasParseItem(ipiComments) && IsBIFF8()) ReadNote(data); break;
    case 0x0085: ReadBoundSheet(data); break;
    case 0x0018: case 0x0218: ReadName(data); break;
    case 0x00FC: if (cells) ReadSST(data, stream); break;
    case 0x00FD: if (cells) ReadLabelSST(data); break;
    case 0x0204: case 0x00D6: if (cells) ReadLabel(data); break;
    case 0x0004: if (cells) ReadOldLabel(data); break;
    case 0x0203: if (cells) ReadNumber(data); break;
    case 0x0003: case 0x0002: if (cells) ReadOldNumber(type, data); break;
    case 0x027E: case 0x007E: if (cells) ReadRK(data); break;
    case 0x00BD: if (cells) ReadMulRK(data); break;
    case 0x0201: case 0x0001: if (cells && FLoadNULLs) ReadBlank(type, data); break;
    case 0x00BE: if (cells && FLoadNULLs) ReadMulBlank(data); break;
    case 0x0205: case 0x0005: if (cells) ReadBoolErr(type, data); break;
    case 0x0006: case 0x0206: case 0x0406: if (cells) ReadFormula(data); break;
    case 0x0207: case 0x0007: ReadFormulaString(type, data); break;
    case 0x0200: case 0x0000: ReadDimensions(type, data); break;
    case 0x007D: if (OnColumnWidth) ReadColInfo(data); break;
    case 0x0024: if (OnColumnWidth) ReadColWidth(data); break;
    case 0x0208: if (OnRowHeight) ReadRowHeight(data); break;
    default: break;
  }
}

TMSExcel::TBIFFCell TMSExcel::CellAt(TBIFFCell::TKind kind, TByteReader& data) {
  TBIFFCell cell;
  cell.Kind = kind;
  cell.Row = data.U16();
  cell.Col = data.U16();
  return cell;
}

void TMSExcel::TBIFFCell::SetAttributes(Byte attribute) {
  OwnAlignment = true;
  Alignment = AttributeAlignment(attribute);
}

void TMSExcel::ReadCodePage(TByteReader& data) {
  const Word cp = data.U16();
  FCodePage = cp == 367 || cp == 32769 ? 1252 : cp == 32768 ? 10000 : (cp == 1200 || cp == 0) ? 0 : cp;
}

void TMSExcel::ReadOldFormat(TByteReader& data) {
  // BIFF2 and BIFF3 number their formats by their order.
  const Byte length = data.U8();
  AddFormat(true, ByteText(data.Bytes(length)), FFormatCount++, 0, -1, -1);
}

void TMSExcel::ReadFormat(TByteReader& data) {
  if (FVersion <= evExcel4) {
    data.Skip(2);
    ReadOldFormat(data);
    return;
  }
  const Word index = data.U16();
  const size_t length = IsBIFF8() ? data.U16() : data.U8();
  AddFormat(true, ReadString(data, length), index, 0, -1, -1);
}

void TMSExcel::ReadXF(Word type, TByteReader& data) {
  switch (type) {
    case 0x0043: {  // BIFF2
      const Byte font = data.U8();
      data.Skip(1);
      AddFormat(false, String(), data.U8() & 0x3F, font, -1, -1);
      break;
    }
    case 0x0243:    // BIFF3
    case 0x0443: {  // BIFF4
      const Byte font = data.U8();
      AddFormat(false, String(), data.U8(), font, -1, -1);
      break;
    }
    default: {  // BIFF5 to BIFF8
      const Word font = data.U16();
      const Word format = data.U16();
      data.Skip(2);
      AddFormat(false, String(), format, font, data.U8() & 7, -1);
      Formats.back().BackgroundIndex = FillColorIndex(data);
      break;
    }
  }
}

Integer TMSExcel::FillColorIndex(TByteReader& data) {
  // The fill's pattern (0: no fill) and its colour, a palette index in the
  // low 7 bits: BIFF5's 16-byte record holds both in the 32 bits at 8
  // (the pattern in bits 16 to 21), BIFF8's 20-byte one the pattern in
  // bits 26 to 31 of the 32 bits at 14 and the colour at 18. A record too
  // short for them has no fill, nor has a fill in one of the system's
  // colours (64 and above: the window's text and background), which some
  // writers give every cell.
  Cardinal pattern = 0;
  Word color = 0;
  if (data.Size() >= 12 && data.Size() < 17) {
    data.Seek(8);
    const Cardinal fill = data.U32();
    pattern = (fill >> 16) & 0x3F;
    color = static_cast<Word>(fill);
  } else if (data.Size() >= 20) {
    data.Seek(14);
    pattern = data.U32() >> 26;
    color = data.U16();
  }
  const Integer index = color & 0x7F;
  return pattern == 0 || index >= 64 ? -1 : index;
}

void TMSExcel::ResolveColors() {
  ResolveFontColors();
  for (TXLSFormat& format : Formats) {
    if (format.BackgroundIndex < 0) continue;
    format.Background = GetXLSColorByIndex(format.BackgroundIndex);
    format.BackgroundIndex = -1;
  }
}

void TMSExcel::ReadFont(Word type, TByteReader& data) {
  // A record cut short keeps what it holds: a font is no value, and the
  // cells after it are read as ever.
  TXLSFont font;
  try {
    ReadFontFields(type, data, font);
  } catch (const EShortRecord&) {
  }
  Fonts.push_back(std::move(font));
}

void TMSExcel::ReadFontFields(Word type, TByteReader& data, TXLSFont& font) {
  font.Size = data.U16() / 20;
  const Word options = data.U16();
  font.Italic = (options & 2) != 0;
  font.Underline = (options & 4) != 0;
  font.StrikeOut = (options & 8) != 0;
  if (type == 0x0031 && FVersion <= evExcel4) {
    // BIFF2: the weight is a flag, the colour a record of its own.
    font.Bold = (options & 1) != 0;
    font.Name = ByteText(data.Bytes(data.U8()));
    return;
  }
  const Word color = data.U16();
  // The system's text colour (0x7FFF and its kind) is automatic: black.
  font.ColorIndex = (color >> 8) != 0 ? -1 : color;
  if (type == 0x0231) {  // BIFF3 and BIFF4
    font.Name = ByteText(data.Bytes(data.U8()));
    return;
  }
  font.Bold = data.U16() > 699;
  data.Skip(2);
  if (data.U8() != 0) font.Underline = true;
  data.Skip(1);
  font.Charset = data.U8();
  data.Skip(1);
  const Byte length = data.U8();
  font.Name = ReadString(data, length);
}

void TMSExcel::ReadPalette(TByteReader& data) {
  const Word count = data.Has(2) ? data.U16() : 0;
  std::vector<Integer> colors;
  colors.reserve(std::min<size_t>(count, static_cast<size_t>(data.Remaining() / 4)));
  // Red, green, blue and a zero byte: the TColor layout.
  for (Word i = 0; i < count && data.Has(4); ++i) colors.push_back(static_cast<Integer>(data.U32() & 0xFFFFFF));
  SetColorPalette(std::move(colors), 8);
}

void TMSExcel::ReadBoundSheet(TByteReader& data) {
  const Cardinal position = data.U32();
  data.Skip(1);
  const Byte kind = data.U8();
  const Byte length = data.U8();
  const String name = ReadString(data, length);
  SheetNames.emplace_back(name, position);
  if (kind == 0 || kind == 1) FWorksheetNames.push_back(name);
}

void TMSExcel::ReadName(TByteReader& data) {
  // A name cut short is dropped, not the workbook: the cells are what an
  // import wants.
  try {
    ReadNameFields(data);
  } catch (const EShortRecord&) {
    ++DroppedNames;
  }
}

void TMSExcel::ReadNameFields(TByteReader& data) {
  // The name's length is at 3 in every version; what precedes the name and
  // how long the formula's length is grow with the versions. The formula
  // follows the name directly.
  TXLSName name;
  data.Seek(3);
  const Byte length = data.U8();
  size_t formulaSize = 0;
  data.Seek(0);
  if (FVersion <= evExcel2) {
    name.Options = data.U8();
    data.Seek(4);
    formulaSize = data.U8();
    data.Seek(5);
  } else {
    name.Options = data.U16();
    data.Seek(4);
    formulaSize = data.U16();
    data.Seek(FVersion < evExcel5 ? 6 : 14);
  }
  name.Name = ReadString(data, length);
  // The formula is tokens, not text: each byte is kept as one character,
  // so nothing of it is lost to a code page.
  const std::span<const Byte> formula = data.Bytes(formulaSize);
  name.Formula.assign(formula.begin(), formula.end());
  Names.push_back(std::move(name));
}

void TMSExcel::ReadLabelSST(TByteReader& data) {
  TBIFFCell cell = CellAt(TBIFFCell::ckShared, data);
  cell.XF = data.U16();
  cell.Code = data.U32();
  // An index outside the table skips this cell, not the load.
  if (cell.Code < SST.size()) Cell(cell);
}

void TMSExcel::ReadLabel(TByteReader& data) {
  TBIFFCell cell = CellAt(TBIFFCell::ckText, data);
  cell.XF = data.U16();
  const Word length = data.U16();
  cell.Text = std::make_unique<String>(ReadString(data, length));
  Cell(cell);
}

void TMSExcel::ReadOldLabel(TByteReader& data) {
  TBIFFCell cell = CellAt(TBIFFCell::ckText, data);
  data.Skip(2);
  cell.SetAttributes(data.U8());
  const Byte length = data.U8();
  cell.Text = std::make_unique<String>(ByteText(data.Bytes(length)));
  Cell(cell);
}

void TMSExcel::ReadNumber(TByteReader& data) {
  TBIFFCell cell = CellAt(TBIFFCell::ckNumber, data);
  cell.XF = data.U16();
  cell.Number = data.F64();
  Cell(cell);
}

void TMSExcel::ReadOldNumber(Word type, TByteReader& data) {
  const bool number = type == 0x0003;  // else INTEGER
  TBIFFCell cell = CellAt(number ? TBIFFCell::ckOldNumber : TBIFFCell::ckOldInteger, data);
  data.Skip(1);
  cell.XF = data.U8() & 0x3F;
  cell.SetAttributes(data.U8());
  cell.Number = number ? data.F64() : data.U16();
  Cell(cell);
}

void TMSExcel::ReadRK(TByteReader& data) {
  TBIFFCell cell = CellAt(TBIFFCell::ckRK, data);
  cell.XF = data.U16();
  cell.Code = data.U32();
  Cell(cell);
}

void TMSExcel::ReadMulRK(TByteReader& data) {
  const Integer row = data.U16();
  const Integer col = data.U16();
  const size_t count = (data.Size() - 6) / 6;
  // The cells' formats and numbers, six bytes each, checked at once.
  const Byte* at = data.Bytes(count * 6).data();
  for (size_t i = 0; i < count; ++i, at += 6) {
    TBIFFCell cell;
    cell.Kind = TBIFFCell::ckRK;
    cell.Row = row;
    cell.Col = col + static_cast<Integer>(i);
    cell.XF = UnsafeLoadU16(at);
    cell.Code = UnsafeLoadU16(at + 2) | static_cast<Cardinal>(UnsafeLoadU16(at + 4)) << 16;
    Cell(cell);
  }
}

void TMSExcel::ReadBlank(Word type, TByteReader& data) {
  TBIFFCell cell = CellAt(TBIFFCell::ckBlank, data);
  if (type == 0x0201) cell.XF = data.U16();
  Cell(cell);
}

void TMSExcel::ReadMulBlank(TByteReader& data) {
  const Integer row = data.U16();
  const Integer col = data.U16();
  const size_t count = (data.Size() - 6) / 2;
  for (size_t i = 0; i < count; ++i) {
    TBIFFCell cell;
    cell.Row = row;
    cell.Col = col + static_cast<Integer>(i);
    cell.XF = data.U16();
    Cell(cell);
  }
}

void TMSExcel::ReadBoolErr(Word type, TByteReader& data) {
  TBIFFCell cell = CellAt(TBIFFCell::ckBoolean, data);
  if (type == 0x0205) {
    cell.XF = data.U16();
  } else {
    data.Skip(2);
    cell.SetAttributes(data.U8());
  }
  cell.Code = data.U8();
  if (data.U8() != 0) cell.Kind = TBIFFCell::ckError;
  Cell(cell);
}

void TMSExcel::ReadFormula(TByteReader& data) {
  // The stored result; the formula itself is not evaluated.
  TBIFFCell cell = CellAt(TBIFFCell::ckFormulaNumber, data);
  if (FVersion <= evExcel2) {
    cell.Kind = TBIFFCell::ckOldFormula;
    data.Skip(1);
    cell.XF = data.U8() & 0x3F;
    cell.SetAttributes(data.U8());
    cell.Number = data.F64();
    Cell(cell);
    return;
  }
  cell.XF = data.U16();
  const auto result = data.Bytes(8);
  if (result[6] != 0xFF || result[7] != 0xFF) {
    cell.Number = TByteReader(result).F64();
    Cell(cell);
    return;
  }
  switch (result[0]) {
    case 0:  // a text: it follows in a STRING record
      FPendingString = true;
      FPendingRow = cell.Row;
      FPendingCol = cell.Col;
      FPendingXF = cell.XF;
      break;
    case 1:
    case 2:
      cell.Kind = result[0] == 1 ? TBIFFCell::ckBoolean : TBIFFCell::ckError;
      cell.Code = result[2];
      Cell(cell);
      break;
    default: break;  // an empty text: no cell
  }
}

void TMSExcel::ReadFormulaString(Word type, TByteReader& data) {
  if (!FPendingString) return;
  FPendingString = false;
  TBIFFCell cell;
  cell.Kind = TBIFFCell::ckText;
  cell.Row = FPendingRow;
  cell.Col = FPendingCol;
  cell.XF = FPendingXF;
  const size_t length = type == 0x0007 ? data.U8() : data.U16();
  cell.Text = std::make_unique<String>(ReadString(data, length));
  Cell(cell);
}

void TMSExcel::ReadDimensions(Word type, TByteReader& data) {
  CountIsDefined = true;
  Integer firstRow, rows;
  // Rows are 32-bit in the 14-byte form of BIFF8, 16-bit in the 10-byte
  // one before it: the record's own length tells.
  if (type == 0x0200 && data.Size() >= 14) {
    firstRow = data.I32();
    rows = data.I32();
  } else {
    firstRow = data.U16();
    rows = data.U16();
  }
  const Integer firstCol = data.U16();
  // A sheet holds 256 columns, and a cell past them is refused: a record
  // that says more (a damaged one, up to 65,535) announces the sheet's
  // width, not tens of thousands of columns a consumer would make fields
  // of.
  const Integer cols = std::min<Integer>(data.U16(), kWorksheetColumns);
  intXLSRowCount = rows;
  intXLSColCount = cols;
  if (OnDimensions) OnDimensions(this, FCurSheet, firstRow, rows, firstCol, cols);
}

void TMSExcel::ReadColInfo(TByteReader& data) {
  const Word first = data.U16();
  const Word last = data.U16();
  const Word width = data.U16();
  for (Integer c = first; c <= std::min<Integer>(last, 255 + 16384); ++c) OnColumnWidth(this, FCurSheet, c, width);
}

void TMSExcel::ReadColWidth(TByteReader& data) {
  const Byte first = data.U8();
  const Byte last = data.U8();
  data.Skip(1);
  const Byte width = data.U8();
  for (Integer c = first; c <= last; ++c) OnColumnWidth(this, FCurSheet, c, width);
}

void TMSExcel::ReadRowHeight(TByteReader& data) {
  const Word r = data.U16();
  data.Skip(4);
  OnRowHeight(this, FCurSheet, r, data.U16());
}
