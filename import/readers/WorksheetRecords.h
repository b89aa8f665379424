// What the Lotus 1-2-3 and Quattro Pro readers share: both files are a
// stream of little-endian records (a 16-bit type, a 16-bit length, the
// data), and both store labels as 8-bit text behind a one-character
// alignment prefix.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "import/readers/SpreadSheetFile.h"
#include "platform/rtl/ByteReader.h"

// The alignment a label prefix stands for: "'" left, "\"" right, "^"
// centred (anything else left), as our WK1 and WQ1 writers write them.
TAlignment GetAlignment(Byte prefix);

// A label's stored bytes as text in the ANSI code page: the terminating
// zero byte is not part of the text, and a zero byte inside it reads as a
// space.
String LabelText(std::span<const Byte> bytes);

// Whether a cell's format byte shows its number as a date or a time of
// day. The byte holds the protection in bit 7, the format's kind in bits 4
// to 6 and its detail in the low four; the special kind (7) shows dates
// with the details 2 to 4, 9 and 10, and times of day with 7, 8, 11 and 12.
bool FormatShowsDateTime(Byte format);
// A number cell's value and type under its format byte: where the format
// shows a date or a time, the serial as a date-time (ictDateTime), as a
// workbook's reader takes it; any other stays as given.
void DateUnderFormat(Byte format, Variant& value, TSMICellType& type);

// The error of a damaged worksheet: "Invalid file version or file
// format." (ESMIFileFormatException); the raiser of the readers' byte
// readers.
[[noreturn]] void RaiseWorksheetDamaged(const TByteReader& reader, size_t wanted);

// The whole rest of a stream, for readers that walk a file in memory.
std::vector<Byte> ReadRestOfStreamBytes(TStream& stream);

// The next record of a record stream: its header and a reader over its
// data. False at the end. A header or data cut short raises the reader's
// error, or, with partialEnds (the bytes after a file's end record), ends
// the walk.
bool NextWorksheetRecord(TByteReader& stream, TBIFFRecordHeader& header, TByteReader& data, bool partialEnds);

// Reads at an offset of a record's data (checked like every read).
Byte U8At(TByteReader& data, UInt64 offset);
Word U16At(TByteReader& data, UInt64 offset);
// Integer cells of both formats hold signed 16-bit values.
SmallInt I16At(TByteReader& data, UInt64 offset);
Cardinal U32At(TByteReader& data, UInt64 offset);
double F64At(TByteReader& data, UInt64 offset);
// The bytes from the offset to the record's end.
std::span<const Byte> TailAt(TByteReader& data, UInt64 offset);


// The place of a cell record that holds a value: its sheet, row and
// column; false for any other record (a blank holds none).
using TWorksheetCellPlace =
    std::function<bool(Word id, TByteReader& data, Integer& sheet, Integer& row, Integer& column)>;

// A walk over a worksheet's records that a sheet read on demand pauses
// between its rows, so that only the rows still to be read are held: the
// source (a file read as needed, or the bytes of a stream), the reader over
// it and where the walk stands.
struct TWorksheetWalk {
  TWorksheetWalk(std::unique_ptr<TStream> file, std::vector<Byte> bytes);
  std::unique_ptr<TStream> File;
  std::vector<Byte> Bytes;
  std::unique_ptr<TByteReader> Reader;
  bool First = true;  // no record read yet
  bool Ended = false;  // the end-of-file record has come
  Integer Sheet = -1;  // the sheet read on demand
  Integer PauseAfter = -1;  // -1: never pause
  Integer LastRow = -1;  // the highest row of that sheet delivered
  bool PauseAsked = false;
  bool Paused = false;
  bool OrderChecked = false;  // the rest of the sheet is known to be in row order
  // A walk whose records the place alone tells apart (it keeps no state
  // between them) may take a sheet that comes column by column in row
  // order: its records are then read by the index below, never held as
  // cells.
  bool MayReorder = false;
  // The rest of the records in the order they are read: each a cell row of
  // the sheet (-1 for any other record, read first in file order) and
  // where it starts; the walk goes on at OrderEnd after the last.
  std::vector<std::pair<Integer, UInt64>> Order;
  size_t OrderAt = 0;
  UInt64 OrderEnd = 0;
  // A file's records read by the index, one at a time: where the file's
  // records begin, and the bytes of the one being read.
  Int64 FileStart = 0;
  std::vector<Byte> RecordBytes;
  std::optional<TByteReader> RecordReader;
  // The pieces of the file the index reads from, the least recently used
  // replaced: a sheet's columns are read side by side, each from a piece
  // of its own.
  struct TPiece {
    UInt64 Number = ~UInt64{0};
    UInt64 Used = 0;
    std::vector<Byte> Bytes;
  };
  std::vector<TPiece> Pieces;
  UInt64 PieceUses = 0;

  // A cell of `sheet` at `row` was delivered.
  void Follow(Integer sheet, Integer row) {
    if (PauseAfter < 0 || sheet != Sheet) return;
    LastRow = std::max(LastRow, row);
    if (row > PauseAfter) PauseAsked = true;
  }
  // Asked before each record: true when the walk pauses there. A cell past
  // the rows asked for has come, so the rows before it are complete unless
  // a later cell goes back to them: the first time, the rest of the sheet is
  // looked through once, and a sheet whose cells do not come in row order
  // (some writers put them column by column) is read whole; one that does
  // is announced at the size its cells give (OnDimensions), since the
  // consumer makes its columns from the first rows.
  bool PauseHere(TSpreadSheetFile& reader, const TWorksheetCellPlace& place);
  // The next record, in the order above once there is one; false at the
  // end.
  bool Next(TBIFFRecordHeader& header, TByteReader& data);

 private:
  // Indexes the records from the reader's position by the rows of their
  // cells; the sheet's size they give goes to rows and columns.
  void IndexRowOrder(TSpreadSheetFile& reader, const TWorksheetCellPlace& place, Integer& rows, Integer& columns);
  // Copies `size` bytes of the file from `offset` to the end of RecordBytes.
  void ReadFileAt(UInt64 offset, size_t size);
};

// Walks on (`walk` goes on from its pause) until the sheet's row `row` is
// complete or the file ends, and frees the sheet's rows before it; the walk
// is dropped at the file's end, and on an error, which is raised (the rows
// read so far stay).
void ReadWorksheetRowsThrough(std::unique_ptr<TWorksheetWalk>& walk, TSpreadSheetFile& reader, Integer row,
                              const std::function<void()>& step);
