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
  if (!bytes.empty() && bytes.back() == 0) bytes = bytes.first(bytes.size() - 1);
  std::string text(bytes.begin(), bytes.end());
  std::replace(text.begin(), text.end(), '\0', ' ');
  return AnsiToString(text);
}

void RaiseWorksheetDamaged(const TByteReader&, size_t) { throw ESMIFileFormatException(String(strEInvalidFileFormat)); }

std::vector<Byte> ReadRestOfStreamBytes(TStream& stream) {
  std::vector<Byte> bytes(static_cast<size_t>(std::max<Int64>(stream.Size() - stream.Position(), 0)));
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  return bytes;
}

bool NextWorksheetRecord(TByteReader& stream, TBIFFRecordHeader& header, TByteReader& data, bool partialEnds) {
  if (stream.AtEnd()) return false;
  if (partialEnds) {
    if (stream.Remaining() < 4) return false;
    const UInt64 at = stream.Position();
    stream.Skip(2);
    const Word length = stream.U16();
    stream.Seek(at);
    if (length > stream.Remaining() - 4) return false;
  }
  header.ID = stream.U16();
  header.Len = stream.U16();
  data = stream.Sub(header.Len);
  return true;
}

Byte U8At(TByteReader& data, UInt64 offset) {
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
  if (File)
    Reader = std::make_unique<TByteReader>(*File, TByteReader::DefaultWindowSize, RaiseWorksheetDamaged);
  else
    Reader = std::make_unique<TByteReader>(Bytes.data(), Bytes.size(), RaiseWorksheetDamaged);
}

bool TWorksheetWalk::PauseHere(TSpreadSheetFile& reader, const TWorksheetCellPlace& place) {
  if (!PauseAsked) return false;
  PauseAsked = false;
  if (!OrderChecked) {
    OrderChecked = true;
    TByteReader& stream = *Reader;
    const UInt64 start = stream.Position();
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
        if (!reader.KeepsCell(cellRow, column, Variant(0))) continue;
        rows = std::max(rows, cellRow + 1);
        columns = std::max(columns, column + 1);
      }
    } catch (const Exception&) {
    }
    stream.Seek(start);
    if (!inOrder) {
      PauseAfter = -1;
      return false;
    }
    TSpreadSheetCells& cells = reader.Sheets.Spreadsheet(Sheet).Cells;
    rows = std::max(rows, cells.UsedRowCount);
    columns = std::max(columns, cells.UsedColCount);
    if (reader.OnDimensions) reader.OnDimensions(&reader, Sheet, 0, rows, 0, columns);
    // Until the rest is read, that width is the width of the rows to come.
    cells.UsedColCount = std::max(cells.UsedColCount, cells.ColCount);
  }
  Paused = true;
  return true;
}

void ReadWorksheetRowsThrough(std::unique_ptr<TWorksheetWalk>& walk, TSpreadSheetFile& reader, Integer row,
                              const std::function<void()>& step) {
  if (!walk) return;
  try {
    walk->PauseAfter = row;
    while (walk->Paused && walk->LastRow <= row) step();
    const Integer sheet = walk->Sheet;
    if (!walk->Paused) walk.reset();
    reader.Sheets.Spreadsheet(sheet).Cells.ReleaseRowsBefore(row);
  } catch (...) {
    walk.reset();
    throw;
  }
}
