// The text of the markup and calendar sources from their bytes, and the
// preview callback their wizard previews share.
#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/ByteReader.h"
#include "platform/rtl/TextEncoding.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Variant.h"

// Decodes a source's bytes: by a byte-order mark (UTF-8, UTF-16) when there
// is one; else, with lookForCharset, by a "charset=" the document declares
// in its first 4 KB (UTF-8 or a Windows code page); else as UTF-8 when the
// bytes are valid UTF-8 and hold characters beyond ASCII; else in the ANSI
// code page. So a UTF-8 page or calendar keeps its letters, and 8-bit text
// reads as it always did.
String DecodeSourceText(std::string_view bytes, bool lookForCharset);
// The rest of the stream, from its position, read through the checked
// reader.
std::string ReadRestOfStream(TStream& stream);

// The rest of a stream as text, piece by piece, decoded as DecodeSourceText
// decodes the whole: a large page or calendar is read without holding it.
// Without a mark or a declaration, the bytes are first read through once to
// tell UTF-8 from 8-bit text, then from the start again.
class TSourceTextReader {
 public:
  TSourceTextReader(TStream& stream, bool lookForCharset);
  // Appends the next piece (some tens of thousands of characters) to text;
  // false at the end, when nothing is appended.
  bool ReadPiece(String& text);

 private:
  enum TEncoding { enUtf8, enUtf16LE, enUtf16BE, enCodePage, enAnsi };
  TByteReader FReader;
  TEncoding FEncoding = enAnsi;
  int FCodePage = 0;
  // Bytes of a character the last piece cut, read again with the next one.
  std::string FCarry;
};

// The rows a reader has read ahead of the run, the front one current: the
// reader fills it up to a bound (Full) and the run takes the rows, so a
// large source is held only a window at a time. A source whose rows fit is
// read whole before the first row, so a broken one fails before any row
// goes in.
class TQueuedRows {
 public:
  static constexpr size_t kBoundBytes = size_t{16} << 20;

  void Clear();
  void Push(String&& row);
  bool Full() const { return FBytes >= kBoundBytes; }
  // The reader has read its last row.
  void SetEnded() { FEnded = true; }
  bool Ended() const { return FEnded; }
  bool Empty() const { return FRows.empty(); }
  const String& Front() const { return FRows.front(); }
  // Passes the front row.
  void Pop();
  // When no row is held, asks more() for the next ones (false once the
  // source has ended). What more() raises is raised once the rows it read
  // before are taken. False when no row is left.
  bool Ensure(const std::function<bool()>& more);
  // The rows passed and held: the whole count once the source has ended.
  Int64 Seen() const { return FTaken + static_cast<Int64>(FRows.size()); }

 private:
  std::deque<String> FRows;
  size_t FBytes = 0;
  Int64 FTaken = 0;
  bool FEnded = false;
  std::exception_ptr FFailure;
};

// One preview row: the grid (passed through), the number of columns, the
// row's number from 1, the caller's flag and one value per column.
using TMarkupPreviewCallback = std::function<void(void* grid, Integer columnCount, Integer rowNumber, bool flag,
                                                  const std::vector<Variant>& values)>;
