// Reading a text source line by line: the bytes are decoded one block at a
// time (a UTF-16 LE or BE mark, a UTF-8 mark, else the ANSI code page) and
// cut into lines as views into the decoded block, so a file of any size
// costs a block and its longest line, never a copy of the whole text.
#pragma once

#include <array>
#include <bit>
#include <memory>
#include <span>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/rtl/ByteReader.h"
#include "platform/rtl/TextEncoding.h"
#include "platform/rtl/Types.h"

class TStream;

// What the loader is told: how records are separated and quoted, and which
// lines it keeps.
struct TTextLoadOptions {
  // A preview reads at most PreviewRows lines and about 4 KB per line.
  bool Preview = false;
  // Blank lines are dropped (they still count as lines).
  bool SkipEmpty = false;
  // Empty: fixed-length records of FixedLineLength characters, or the whole
  // text as one line when that is 0.
  String RecordSeparator = u"\r\n";
  WideChar TextQualifier = u'"';  // 0: none
  // Where a field starts, a qualifier may open a quoted field.
  WideChar FieldDelimiter = u'\t';
  Int64 FirstRow = 1;
  Int64 LastRow = 2147483647;
  Int64 PreviewRows = -1;
  Int64 FieldNamesRow = 1;
  Int64 FixedLineLength = 0;
  // Bytes decoded at a time; tests set it small to cut characters and
  // separators at block edges.
  size_t BlockSize = size_t{1} << 20;
};

// Decodes the bytes of a stream from its start, one block at a time, in
// the encoding ReadTextEncoding tells. A text without a mark is read as
// ASCII up to its first byte beyond ASCII, where the rest of the text is
// read through once to tell whether it is UTF-8: a text of ASCII alone,
// which reads alike either way, is read once.
class TTextDecoder {
 public:
  // budget: the most bytes read from the start (mark included); < 0: all.
  TTextDecoder(TStream& stream, size_t blockSize, Int64 budget = -1);
  // Appends the characters of the next block to text; false when the bytes
  // are all decoded (text is left as it was). A character cut by the block
  // edge is decoded with the next block; an odd last byte of UTF-16 text
  // holds no character and is ignored.
  bool DecodeNext(String& text);
  // Back to the first character after the mark.
  void Restart();
  // None while a text without a mark has shown no byte beyond ASCII.
  TByteOrderMark Encoding() const { return FEncoding; }
  // For a text read in the code page that is UTF-8 but from some byte on
  // (TEightBitSniffer::Utf8UpTo): the number of the line, from 1, that
  // byte is on; 0 for any other text, or while undecided.
  Int64 FirstLineNotUtf8();

 private:
  void DecodeBytes(std::span<const Byte> bytes, bool last, String& text);
  // Tells the encoding from the text's rest, from offset (its first byte
  // beyond ASCII) to its end; this decoder reads on where it was.
  void Decide(UInt64 offset);

  TStream* FStream;
  Int64 FStreamStart;
  TByteReader FReader;
  size_t FBlockSize;
  UInt64 FLimit;
  // Where the text begins, after its byte-order mark.
  UInt64 FTextStart = 0;
  TByteOrderMark FEncoding = TByteOrderMark::None;
  // No mark, and no byte beyond ASCII read yet.
  bool FUndecided = false;
  // Where the block being decoded begins.
  UInt64 FBlockStart = 0;
  bool FMultiByteAnsi = false;
  std::array<char16_t, 256> FAnsiTable{};
  // The table gives each ASCII byte its own character.
  bool FAnsiKeepsAscii = false;
  // Bytes of a character the last block did not finish.
  std::vector<Byte> FCarry;
  // Where a text read in the code page stops being UTF-8 (from the
  // stream's start), -1 when it is not such a text; and its line, once
  // counted.
  Int64 FUtf8UpTo = -1;
  Int64 FNotUtf8Line = 0;
};

// Cuts decoded text into lines: a separator inside a quoted field belongs
// to the line, so one field may span several physical lines. A qualifier
// opens a quoted field only at the start of a field (the line's start or
// right after the field delimiter); inside, a doubled qualifier stands for
// one and a single one closes the field; a backslash escapes nothing. With
// CR LF chosen, a text whose first line ends with a bare LF is cut at LF.
// Trailing SUB (26) and ESC (27) characters of the text are dropped.
class TTextLineReader {
 public:
  TTextLineReader(TStream& stream, const TTextLoadOptions& options);
  // The next kept line from FirstRow to LastRow (blank lines dropped with
  // SkipEmpty); false after the last. The view holds until the next call.
  bool Next(StringView& line);
  // Back to the first line of the text.
  void Restart();
  // TTextDecoder::FirstLineNotUtf8 of the text read.
  Int64 FirstLineNotUtf8() { return FDecoder.FirstLineNotUtf8(); }
  // The text of line FieldNamesRow once Next has passed it.
  const String& Captions() const { return FCaptions; }
  bool HasCaptions() const { return FHaveCaptions; }

 private:
  // The next physical line; false at the end of the text.
  bool NextPhysical(StringView& line);
  // Decodes more text behind what is unread; false at the end.
  bool Refill();
  // The separator lines are cut at, chosen on the first call.
  const String& LineSeparator();

  TTextLoadOptions FOptions;
  Int64 FLastRow;
  TTextDecoder FDecoder;
  String FText;       // decoded text not yet cut, from FStart on
  size_t FStart = 0;
  bool FEnd = false;  // the decoder has nothing more
  Int64 FLineNo = 1;  // number of the next physical line
  Int64 FKept = 0;
  String FCaptions;
  bool FHaveCaptions = false;
  String FSeparator;
  bool FSeparatorKnown = false;
};

// The first position from p on (n at most) that holds a or b. Lines are
// cut and split where a few characters stand (a qualifier, a separator, a
// delimiter), and the characters between change nothing: whole runs of them
// are passed eight at a time where the processor compares so many.
inline size_t FindEitherUnit(const char16_t* text, size_t p, size_t n, char16_t a, char16_t b) {
#ifdef __SSE2__
  const __m128i first = _mm_set1_epi16(static_cast<short>(a));
  const __m128i second = _mm_set1_epi16(static_cast<short>(b));
  // Two bits for each of the eight units from at that holds a or b.
  const auto matches = [&](size_t at) {
    const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(eight, first), _mm_cmpeq_epi16(eight, second))));
  };
  // Sixteen units a step: one test and one branch for both halves.
  for (; p + 16 <= n; p += 16) {
    const unsigned mask = matches(p) | matches(p + 8) << 16;
    if (mask != 0) return p + static_cast<size_t>(std::countr_zero(mask)) / 2;
  }
  if (p + 8 <= n) {
    const unsigned mask = matches(p);
    if (mask != 0) return p + static_cast<size_t>(std::countr_zero(mask)) / 2;
    p += 8;
  }
#endif
  while (p < n && text[p] != a && text[p] != b) ++p;
  return p;
}

// Lines kept as a list, for the loaders below (previews and tests).
class TTextLines {
 public:
  Integer Count() const { return static_cast<Integer>(FSpans.size()); }
  // The line's text; empty outside 0 .. Count-1. Valid until the next load.
  StringView Line(Integer index) const;
  void Clear();
  void Add(StringView line);

 private:
  String FText;
  std::vector<std::pair<size_t, size_t>> FSpans;  // offset, length
};

// Decodes the stream from its current position to its end and cuts it into
// lines; the line numbered FieldNamesRow goes into captions.
void LoadTextFromStream(const TTextLoadOptions& options, String& captions, TTextLines& lines, TStream& stream);
// The same from a file, opened for reading while others may read and write.
void LoadTextFile(const TTextLoadOptions& options, String& captions, TTextLines& lines, const String& fileName);
// The same from the clipboard's text (FixedLineLength is not used).
void LoadClipboard(const TTextLoadOptions& options, String& captions, TTextLines& lines);
// The clipboard's text as a UTF-16 stream with its mark, so that no
// character is lost on the way to the loader.
std::unique_ptr<TStream> ClipboardStream();
