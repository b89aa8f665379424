// What the Lotus 1-2-3 and Quattro Pro readers share: both files are a
// stream of little-endian records (a 16-bit type, a 16-bit length, the
// data), and both store labels as 8-bit text behind a one-character
// alignment prefix.
#pragma once

#include <functional>
#include <memory>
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
};

// Walks on (`walk` goes on from its pause) until the sheet's row `row` is
// complete or the file ends, and frees the sheet's rows before it; the walk
// is dropped at the file's end, and on an error, which is raised (the rows
// read so far stay).
void ReadWorksheetRowsThrough(std::unique_ptr<TWorksheetWalk>& walk, TSpreadSheetFile& reader, Integer row,
                              const std::function<void()>& step);
