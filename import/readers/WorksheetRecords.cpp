/*
 * Shared helpers for the record-stream worksheet readers: label alignment and text, date-format
 * detection, record iteration, and a walk that pauses between rows when a sheet is read on demand.
 * Readers report each delivered cell through Follow and call PauseHere before each record. The
 * first pause scans the rest of the sheet for row order. If the cells are out of order and
 * MayReorder allows it, IndexRowOrder builds a row-sorted index of record offsets, and Next then
 * serves records through it, reading file records from a cache of 16 KB pieces.
 * ReadWorksheetRowsThrough drives the walk and frees rows behind it.
 */
#include "import/readers/WorksheetRecords.h"

#include <algorithm>
#include <string>

#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "platform/rtl/Strings.h"

TAlignment GetAlignment(Byte prefix) {
  switch (prefix) {
    case '"': return taRightJustify;
    case '^': return taCenter;
    default: return taLeftJustify;
  }
}

String LabelText(std::span<const Byte> bytes) {
  // Only the last byte is checked, so "AB\0\0" loses one zero and the other becomes a space,
  // giving "AB ".
  if (!bytes.empty() && bytes.back() == 0) bytes = bytes.first(bytes.size() - 1);
  std::string text(bytes.begin(), bytes.end());
  std::replace(text.begin(), text.end(), '\0', ' ');
  return AnsiToString(text);
}

bool FormatShowsDateTime(Byte format) {
  // The mask ignores the protection bit, so 0x72 and 0xF2 both mean kind 7, detail 2, a date. 0x52
  // is kind 5 and returns false.
  if ((format & 0x70) != 0x70) return false;
  switch (format & 0x0F) {
    case 2: case 3: case 4: case 9: case 10:  // dates
    case 7: case 8: case 11: case 12:  // times of day
      return true;
    default: return false;
  }
}

void DateUnderFormat(Byte format, Variant& value, TSMICellType& type) {
  if (!FormatShowsDateTime(format)) return;
  value = Variant::FromDateTime(Serial1900ToDateTime(value.AsDouble()));
  type = ictDateTime;
}

void RaiseWorksheetDamaged(const TByteReader&, size_t) { throw ESMIFileFormatException(String(strEInvalidFileFormat)); }

std::vector<Byte> ReadRestOfStreamBytes(TStream& stream) {
  // Clamped at zero so that a position past the end gives an empty vector and no read.
  std::vector<Byte> bytes(static_cast<size_t>(std::max<Int64>(stream.Size() - stream.Position(), 0)));
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  return bytes;
}

bool NextWorksheetRecord(TByteReader& stream, TBIFFRecordHeader& header, TByteReader& data, bool partialEnds) {
  if (stream.AtEnd()) return false;
  if (partialEnds) {
    // The check above guarantees at least 4 bytes remain, so Remaining() - 4 below cannot
    // underflow. For example, with 10 remaining, a length of 7 exceeds 6 and ends the walk.
    if (stream.Remaining() < 4) return false;
    const UInt64 at = stream.Position();
    stream.Skip(2);
    const Word length = stream.U16();
    // The length is only peeked: seeking back lets the header be read from the record's start
    // below.
    stream.Seek(at);
    if (length > stream.Remaining() - 4) return false;
  }
  header.ID = stream.U16();
  header.Len = stream.U16();
  // Without partialEnds, a header or data cut short raises through the reader's raiser instead of
  // returning false.
  data = stream.Sub(header.Len);
  return true;
}

Byte U8At(TByteReader& data, UInt64 offset) {
  // Every ...At helper seeks first, so offsets count from the start of the record's data, whatever
  // was read before.
  data.Seek(offset);
  return data.U8();
}

Word U16At(TByteReader& data, UInt64 offset) {
  data.Seek(offset);
  return data.U16();
}

SmallInt I16At(TByteReader& data, UInt64 offset) { return static_cast<SmallInt>(U16At(data, offset)); }

Cardinal U32At(TByteReader& data, UInt64 offset) {
  data.Seek(offset);
  return data.U32();
}

double F64At(TByteReader& data, UInt64 offset) {
  data.Seek(offset);
  return data.F64();
}

std::span<const Byte> TailAt(TByteReader& data, UInt64 offset) {
  data.Seek(offset);
  return data.Bytes(static_cast<size_t>(data.Remaining()));
}

TWorksheetWalk::TWorksheetWalk(std::unique_ptr<TStream> file, std::vector<Byte> bytes)
    : File(std::move(file)), Bytes(std::move(bytes)) {
  // ReadFileAt adds FileStart to the reader positions stored in the index.
  if (File) FileStart = File->Position();
  if (File)
    Reader = std::make_unique<TByteReader>(*File, TByteReader::DefaultWindowSize, RaiseWorksheetDamaged);
  else
    Reader = std::make_unique<TByteReader>(Bytes.data(), Bytes.size(), RaiseWorksheetDamaged);
}

bool TWorksheetWalk::PauseHere(TSpreadSheetFile& reader, const TWorksheetCellPlace& place) {
  // Set only by Follow, once a cell past PauseAfter has been delivered.
  if (!PauseAsked) return false;
  PauseAsked = false;
  // The scan runs on the first pause only; later pauses return true at once.
  if (!OrderChecked) {
    OrderChecked = true;
    TByteReader& stream = *Reader;
    const UInt64 start = stream.Position();
    // Starting from LastRow, a cell above a row already delivered also counts as out of order.
    Integer row = LastRow, rows = 0, columns = 0;
    bool inOrder = true;
    TBIFFRecordHeader header;
    TByteReader data(nullptr, 0, RaiseWorksheetDamaged);
    // A damaged tail is the walk's to report.
    try {
      while (inOrder && NextWorksheetRecord(stream, header, data, true)) {
        Integer sheet = 0, cellRow = 0, column = 0;
        if (!place(header.ID, data, sheet, cellRow, column) || sheet != Sheet) continue;
        if (cellRow < row) inOrder = false;
        row = cellRow;
        // Only cells the reader keeps widen the announced size; a zero stands in as the value for
        // the check.
        if (!reader.KeepsCell(cellRow, column, Variant(0))) continue;
        rows = std::max(rows, cellRow + 1);
        columns = std::max(columns, column + 1);
      }
    } catch (const Exception&) {
    }
    // The walk resumes at the record it paused before.
    stream.Seek(start);
    if (!inOrder && !MayReorder) {
      // With PauseAfter at -1, Follow never asks for a pause again, so the rest of the sheet is
      // read in one go.
      PauseAfter = -1;
      return false;
    }
    bool reordered = false;
    if (!inOrder) {
      rows = columns = 0;
      // The index rescans from the same start and recomputes the size from scratch.
      IndexRowOrder(reader, place, rows, columns);
      reordered = true;
    }
    TSpreadSheetCells& cells = reader.Sheets.Spreadsheet(Sheet).Cells;
    // The announced size is never below the cells already held.
    rows = std::max(rows, cells.UsedRowCount);
    columns = std::max(columns, cells.UsedColCount);
    if (reader.OnDimensions) reader.OnDimensions(&reader, Sheet, 0, rows, 0, columns);
    // Until the rest is read, that width is the width of the rows to come.
    cells.UsedColCount = std::max(cells.UsedColCount, cells.ColCount);
    if (reordered) {
      // The rows delivered so far lack their other columns: the walk goes
      // on in row order until a row past them has come.
      LastRow = -1;
      return false;
    }
  }
  Paused = true;
  return true;
}

void TWorksheetWalk::IndexRowOrder(TSpreadSheetFile& reader, const TWorksheetCellPlace& place, Integer& rows,
                                   Integer& columns) {
  TByteReader& stream = *Reader;
  // Each entry is a (row or -1, record start) pair. The stable sort puts non-cell records first
  // and keeps file order within a row. Records at 0 (row 2), 10 (other) and 20 (row 1) become
  // (-1,10), (1,20), (2,0).
  Order.clear();
  OrderAt = 0;
  TBIFFRecordHeader header;
  TByteReader data(nullptr, 0, RaiseWorksheetDamaged);
  // Records up to a damaged one; the walk meets the damage after them.
  OrderEnd = stream.Position();
  try {
    while (NextWorksheetRecord(stream, header, data, true)) {
      Integer sheet = 0, row = 0, column = 0;
      const bool cell = place(header.ID, data, sheet, row, column) && sheet == Sheet;
      Order.emplace_back(cell ? row : -1, OrderEnd);
      // Advanced only after a whole record parses, so it marks the end of the last good record.
      OrderEnd = stream.Position();
      if (cell && reader.KeepsCell(row, column, Variant(0))) {
        rows = std::max(rows, row + 1);
        columns = std::max(columns, column + 1);
      }
    }
  } catch (const Exception&) {
  }
  std::stable_sort(Order.begin(), Order.end(),
                   [](const std::pair<Integer, UInt64>& a, const std::pair<Integer, UInt64>& b) { return a.first < b.first; });
}

bool TWorksheetWalk::Next(TBIFFRecordHeader& header, TByteReader& data) {
  TByteReader& stream = *Reader;
  if (OrderAt < Order.size()) {
    const UInt64 at = Order[OrderAt++].second;
    // For bytes held in memory, the reader itself is moved to the record.
    if (!File) {
      stream.Seek(at);
      return NextWorksheetRecord(stream, header, data, true);
    }
    // Read past the reader, whose window would be refilled for every
    // record of a column; the reader is sought anew after the last.
    RecordBytes.clear();
    // The 4-byte header gives the data length, and the whole record is then gathered into
    // RecordBytes.
    ReadFileAt(at, 4);
    TByteReader head(RecordBytes.data(), RecordBytes.size(), RaiseWorksheetDamaged);
    head.Skip(2);
    const Word length = head.U16();
    ReadFileAt(at + 4, length);
    RecordReader.emplace(RecordBytes.data(), RecordBytes.size(), RaiseWorksheetDamaged);
    return NextWorksheetRecord(*RecordReader, header, data, true);
  }
  if (!Order.empty()) {
    // Once the index is used up, the reader returns to OrderEnd, and the index and piece cache are
    // freed.
    stream.Seek(OrderEnd);
    Order = {};
    OrderAt = 0;
    Pieces = {};
  }
  return NextWorksheetRecord(stream, header, data, Ended);
}

void ReadWorksheetRowsThrough(std::unique_ptr<TWorksheetWalk>& walk, TSpreadSheetFile& reader, Integer row,
                              const std::function<void()>& step) {
  if (!walk) return;
  try {
    walk->PauseAfter = row;
    while (walk->Paused && walk->LastRow <= row) step();
    // Copied before the walk can be dropped on the next line.
    const Integer sheet = walk->Sheet;
    if (!walk->Paused) walk.reset();
    reader.Sheets.Spreadsheet(sheet).Cells.ReleaseRowsBefore(row);
  } catch (...) {
    // The walk is dropped on any error so that no later call resumes it; the error is rethrown.
    walk.reset();
    throw;
  }
}

void TWorksheetWalk::ReadFileAt(UInt64 offset, size_t size) {
  constexpr UInt64 kPieceSize = 16384;
  constexpr size_t kPieces = 64;
  while (size > 0) {
    // Example: offset 40000 falls in piece 2, at 7232 bytes into it. A size of 10000 takes 9152
    // bytes there, then 848 bytes from piece 3.
    const UInt64 number = offset / kPieceSize;
    auto piece = std::find_if(Pieces.begin(), Pieces.end(), [number](const TPiece& p) { return p.Number == number; });
    if (piece == Pieces.end()) {
      // At most 64 pieces (1 MiB) are held; beyond that, the piece with the smallest Used stamp is
      // reused.
      if (Pieces.size() < kPieces) {
        piece = Pieces.emplace(Pieces.end());
      } else {
        piece = std::min_element(Pieces.begin(), Pieces.end(),
                                 [](const TPiece& a, const TPiece& b) { return a.Used < b.Used; });
      }
      piece->Number = number;
      piece->Bytes.resize(kPieceSize);
      File->Seek(FileStart + static_cast<Int64>(number * kPieceSize), TSeekOrigin::soBeginning);
      size_t have = 0;
      // Reads repeat until the piece is full or a read returns nothing, so the last piece of a
      // file may be short.
      while (have < kPieceSize) {
        const Int64 got = File->Read(piece->Bytes.data() + have, static_cast<Int64>(kPieceSize - have));
        if (got <= 0) break;
        have += static_cast<size_t>(got);
      }
      piece->Bytes.resize(have);
    }
    // A rising counter gives each use a later stamp, which makes the replacement least recently
    // used.
    piece->Used = ++PieceUses;
    const size_t from = static_cast<size_t>(offset - number * kPieceSize);
    // The index holds whole records only: a piece that ends short of one
    // is a file that changed under the walk.
    if (from >= piece->Bytes.size()) throw ESMIFileFormatException(String(strEInvalidFileFormat));
    const size_t n = std::min(size, piece->Bytes.size() - from);
    RecordBytes.insert(RecordBytes.end(), piece->Bytes.begin() + static_cast<std::ptrdiff_t>(from),
                       piece->Bytes.begin() + static_cast<std::ptrdiff_t>(from + n));
    offset += n;
    size -= n;
  }
}
