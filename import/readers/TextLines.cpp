#include "import/readers/TextLines.h"

#include <algorithm>

#include "import/ImportExceptions.h"
#include "import/readers/MarkupText.h"
#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Clipboard.h"

namespace {

// Bytes of a UTF-8 sequence that its lead byte announces; 1 for anything
// that is not a lead byte (the decoder replaces it).
size_t Utf8SequenceLength(Byte lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// How many bytes at the end of a block begin a UTF-8 sequence that the
// block does not finish; they are decoded with the next block.
size_t IncompleteUtf8Tail(std::span<const Byte> block) {
  const size_t n = block.size();
  for (size_t back = 1; back <= std::min<size_t>(4, n); ++back) {
    const Byte b = block[n - back];
    if ((b & 0xC0) == 0x80) continue;  // continuation byte: keep looking for its lead
    return Utf8SequenceLength(b) > back ? back : 0;
  }
  return 0;
}

// In the multi-byte ANSI code pages no byte below 0x40 is part of a
// two-byte character, so a block can be cut after the last such byte.
size_t IncompleteMultiByteTail(std::span<const Byte> block) {
  for (size_t i = block.size(); i-- > 0;) {
    if (block[i] < 0x40) return block.size() - 1 - i;
  }
  return block.size();
}

std::string_view AsChars(std::span<const Byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Decoded characters go to the text a piece at a time from the stack: the
// text's new part is written once, where growing it first would fill it
// with zeros only to write it again.
constexpr size_t kPieceUnits = 4096;

// Appends UTF-8 to text: runs of ASCII many bytes a step, the rest through
// the runtime's decoder.
void AppendUtf8(std::span<const Byte> bytes, String& text) {
  char16_t piece[kPieceUnits];
  size_t i = 0;
  while (i < bytes.size()) {
    const std::span<const Byte> part = bytes.subspan(i, std::min(bytes.size() - i, kPieceUnits));
    const size_t ascii = AsciiToUnits(AsChars(part), piece);
    text.append(piece, ascii);
    i += ascii;
    if (ascii == part.size()) continue;
    size_t j = i;
    while (j < bytes.size() && bytes[j] >= 0x80) ++j;
    AppendUtf8AsString(text, AsChars(bytes.subspan(i, j - i)));
    i = j;
  }
}

bool IsBlank(StringView s) {
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c <= u' '; });
}

// Asked at every line's end, for a separator of a unit or two mostly: the
// units are compared one by one, not through a call.
bool SeparatorAt(const String& text, size_t p, const String& separator) {
  if (text.size() - p < separator.size()) return false;
  for (size_t i = 0; i < separator.size(); ++i) {
    if (text[p + i] != separator[i]) return false;
  }
  return true;
}

}  // namespace

// ---- Decoder ----

TTextDecoder::TTextDecoder(TStream& stream, size_t blockSize, Int64 budget)
    : FStream(&stream),
      FStreamStart(stream.Position()),
      FReader(stream, std::max<size_t>(blockSize, 1)),
      FBlockSize(std::max<size_t>(blockSize, 1)) {
  FLimit = budget < 0 ? FReader.Size() : std::min<UInt64>(static_cast<UInt64>(budget), FReader.Size());
  FEncoding = ReadTextMark(FReader);
  FTextStart = std::min(FReader.Position(), FLimit);
  FMultiByteAnsi = FEncoding == TByteOrderMark::None && IsMultiByteAnsiCodePage();
  if (FEncoding == TByteOrderMark::None && !FMultiByteAnsi) {
    // The characters of the 256 bytes of a single-byte code page.
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      const String c = AnsiToString(std::string_view(&byte, 1));
      FAnsiTable[static_cast<size_t>(b)] = c.size() == 1 ? c[0] : u'?';
    }
    FAnsiKeepsAscii = true;
    for (int b = 0; b < 0x80; ++b) FAnsiKeepsAscii = FAnsiKeepsAscii && FAnsiTable[static_cast<size_t>(b)] == b;
  }
  // Decided on the whole text, whatever the budget: a preview reads its
  // head in the encoding the import reads all of it in. Where the code
  // page reads ASCII as ASCII the decision waits for the first byte beyond
  // it; otherwise it is made now.
  FUndecided = FEncoding == TByteOrderMark::None && !FMultiByteAnsi && FAnsiKeepsAscii;
  if (FEncoding == TByteOrderMark::None && !FUndecided) {
    Int64 upTo = -1;
    if (ReadEightBitKind(FReader, &upTo) == TEightBitKind::Utf8) FEncoding = TByteOrderMark::Utf8;
    if (upTo >= 0) FUtf8UpTo = static_cast<Int64>(FReader.Position()) + upTo;
  }
  Restart();
}

Int64 TTextDecoder::FirstLineNotUtf8() {
  if (FUtf8UpTo < 0 || FNotUtf8Line > 0) return FNotUtf8Line;
  // Counted only for such a text, once: the lines end at LF, or at CR in
  // a text whose lines have no LF.
  const Int64 resume = FStream->Position();
  FStream->Seek(FStreamStart + static_cast<Int64>(FTextStart), TSeekOrigin::soBeginning);
  TByteReader head(*FStream, FBlockSize);
  Int64 feeds = 0, returns = 0;
  for (UInt64 left = static_cast<UInt64>(FUtf8UpTo) - FTextStart; left > 0;) {
    const std::span<const Byte> piece = head.Bytes(static_cast<size_t>(std::min<UInt64>(left, FBlockSize)));
    feeds += std::count(piece.begin(), piece.end(), Byte{'\n'});
    returns += std::count(piece.begin(), piece.end(), Byte{'\r'});
    left -= piece.size();
  }
  FStream->Seek(resume, TSeekOrigin::soBeginning);
  FNotUtf8Line = 1 + (feeds > 0 ? feeds : returns);
  return FNotUtf8Line;
}

void TTextDecoder::Restart() {
  FCarry.clear();
  FReader.Seek(FTextStart);
}

void TTextDecoder::Decide(UInt64 offset) {
  FUndecided = false;
  // A reader of its own reads the rest; the stream goes back to where this
  // decoder's reader reads on.
  const Int64 resume = FStream->Position();
  FStream->Seek(FStreamStart + static_cast<Int64>(offset), TSeekOrigin::soBeginning);
  TByteReader rest(*FStream, FBlockSize);
  Int64 upTo = -1;
  const bool utf8 = ReadEightBitKind(rest, &upTo) == TEightBitKind::Utf8;
  FStream->Seek(resume, TSeekOrigin::soBeginning);
  if (utf8) FEncoding = TByteOrderMark::Utf8;
  if (upTo >= 0) FUtf8UpTo = static_cast<Int64>(offset) + upTo;
}

bool TTextDecoder::DecodeNext(String& text) {
  const UInt64 position = FReader.Position();
  if (position >= FLimit) return false;
  FBlockStart = position;
  const size_t n = static_cast<size_t>(std::min<UInt64>(FBlockSize, FLimit - position));
  std::span<const Byte> bytes = FReader.Bytes(n);
  const bool last = position + n >= FLimit;
  if (!FCarry.empty()) {
    // Complete the character the last block cut, then go on with the rest.
    size_t take = bytes.size();
    if (FEncoding == TByteOrderMark::Utf16LE || FEncoding == TByteOrderMark::Utf16BE) take = 1;
    else if (FEncoding == TByteOrderMark::Utf8) take = Utf8SequenceLength(FCarry[0]) - FCarry.size();
    take = std::min(take, bytes.size());
    std::vector<Byte> joined = std::move(FCarry);
    FCarry.clear();
    joined.insert(joined.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    bytes = bytes.subspan(take);
    DecodeBytes(joined, last && bytes.empty(), text);
    if (!FCarry.empty()) {
      // Still incomplete: everything of this block went into it.
      FCarry.insert(FCarry.end(), bytes.begin(), bytes.end());
      return true;
    }
  }
  DecodeBytes(bytes, last, text);
  return true;
}

void TTextDecoder::DecodeBytes(std::span<const Byte> bytes, bool last, String& text) {
  size_t tail = 0;
  switch (FEncoding) {
    case TByteOrderMark::Utf16LE:
    case TByteOrderMark::Utf16BE: {
      // An odd last byte of the text holds no character.
      tail = bytes.size() % 2;
      AppendUtf16Text(bytes.first(bytes.size() - tail), FEncoding, text);
      break;
    }
    case TByteOrderMark::Utf8:
      tail = last ? 0 : IncompleteUtf8Tail(bytes);
      AppendUtf8(bytes.first(bytes.size() - tail), text);
      break;
    case TByteOrderMark::None:
      if (FMultiByteAnsi) {
        tail = last ? 0 : IncompleteMultiByteTail(bytes);
        text += AnsiToString(AsChars(bytes.first(bytes.size() - tail)));
      } else {
        char16_t piece[kPieceUnits];
        for (size_t i = 0; i < bytes.size();) {
          const std::span<const Byte> part = bytes.subspan(i, std::min(bytes.size() - i, kPieceUnits));
          // ASCII is widened many bytes a step, up to the first byte beyond it.
          size_t k = FAnsiKeepsAscii ? AsciiToUnits(AsChars(part), piece) : 0;
          if (FUndecided && k < part.size()) {
            // ASCII reads alike in either encoding; the first byte beyond
            // it is where the rest of the text tells which it is.
            text.append(piece, k);
            Decide(FBlockStart + i + k);
            DecodeBytes(bytes.subspan(i + k), last, text);
            return;
          }
          for (; k < part.size(); ++k) piece[k] = FAnsiTable[part[k]];
          text.append(piece, part.size());
          i += part.size();
        }
      }
      break;
  }
  if (!last) FCarry.assign(bytes.end() - static_cast<std::ptrdiff_t>(tail), bytes.end());
}

// ---- Lines ----

namespace {

// The bytes a load may read (a preview reads about 4 KB per line) and the
// last row it keeps.
Int64 LoadBudget(const TTextLoadOptions& options, TStream& stream, Int64& lastRow) {
  Int64 budget = std::max<Int64>(0, stream.Size() - stream.Position());
  lastRow = options.LastRow;
  if (options.Preview) {
    if (options.PreviewRows < lastRow - options.FirstRow) lastRow = options.FirstRow + options.PreviewRows - 1;
    const Int64 previewBytes = (lastRow - options.FirstRow + 1) * 4096;
    if (previewBytes < budget && options.FirstRow < 10) budget = std::max<Int64>(previewBytes, 0);
  }
  return budget;
}

}  // namespace

TTextLineReader::TTextLineReader(TStream& stream, const TTextLoadOptions& options)
    : FOptions(options), FLastRow(options.LastRow), FDecoder(stream, options.BlockSize, LoadBudget(options, stream, FLastRow)) {}

void TTextLineReader::Restart() {
  FDecoder.Restart();
  FText.clear();
  FStart = 0;
  FEnd = false;
  FLineNo = 1;
  FKept = 0;
}

bool TTextLineReader::Refill() {
  FText.erase(0, FStart);
  FStart = 0;
  if (FDecoder.DecodeNext(FText)) return true;
  FEnd = true;
  while (!FText.empty() && (FText.back() == 26 || FText.back() == 27)) FText.pop_back();
  return false;
}

const String& TTextLineReader::LineSeparator() {
  if (FSeparatorKnown) return FSeparator;
  FSeparatorKnown = true;
  FSeparator = FOptions.RecordSeparator;
  if (FSeparator != u"\r\n") return FSeparator;
  // Linux programs end lines with LF alone. With CR LF chosen, the end of
  // the first line decides: cut at LF, it shows whether a CR comes before.
  // (A quoted value may hold line ends of its own; they are no line's end.)
  FSeparator = u"\n";
  const size_t start = FStart;
  StringView first;
  const bool cut = NextPhysical(first) && first.data() + first.size() < FText.data() + FText.size();
  if (!cut || (!first.empty() && first.back() == u'\r')) FSeparator = u"\r\n";
  FStart = start;
  return FSeparator;
}

bool TTextLineReader::NextPhysical(StringView& line) {
  const String& sep = FSeparatorKnown ? FSeparator : LineSeparator();
  const WideChar q = FOptions.TextQualifier;
  const WideChar delimiter = FOptions.FieldDelimiter;
  size_t scanned = 0;  // characters after FStart already looked at
  // A qualifier opens a quoted section only where a field starts; inside
  // it, a doubled qualifier is one literal qualifier and a single one
  // closes it. closedAt: the end of the last closed section, where a
  // second qualifier would make the pair.
  bool quoted = false;
  size_t closedAt = 0;
  for (;;) {
    const size_t n = FText.size();
    if (sep.empty()) {
      const auto length = static_cast<size_t>(std::max<Int64>(FOptions.FixedLineLength, 0));
      if (length > 0 && n - FStart >= length) {
        if (length > kMaxValueBytes) RaiseValueTooLarge(String());
        line = StringView(FText).substr(FStart, length);
        FStart += length;
        return true;
      }
    } else {
      size_t p = FStart + scanned;
      const char16_t first = sep[0];
      for (; p < n; ++p) {
        p = FindEitherUnit(FText.data(), p, n, q, first);
        if (p >= n) break;
        const char16_t c = FText[p];
        if (q != 0 && c == q) {
          if (quoted) {
            quoted = false;
            closedAt = p - FStart + 1;
          } else if (p == FStart || (delimiter != 0 && FText[p - 1] == delimiter) ||
                     (closedAt != 0 && closedAt == p - FStart)) {
            quoted = true;
          }
          continue;
        }
        if (!quoted && c == first) {
          if (n - p < sep.size() && !FEnd) break;  // the rest of the separator is still to come
          if (SeparatorAt(FText, p, sep)) {
            if (p - FStart > kMaxValueBytes) RaiseValueTooLarge(String());
            line = StringView(FText).substr(FStart, p - FStart);
            FStart = p + sep.size();
            return true;
          }
        }
      }
      scanned = p - FStart;
    }
    if (!FEnd) {
      // One record past the bound is refused before it fills memory.
      if (FText.size() - FStart > kMaxValueBytes) RaiseValueTooLarge(String());
      Refill();
      scanned = std::min(scanned, FText.size() - FStart);
      continue;
    }
    if (FStart >= n) return false;
    if (n - FStart > kMaxValueBytes) RaiseValueTooLarge(String());
    line = StringView(FText).substr(FStart);
    FStart = n;
    return true;
  }
}

bool TTextLineReader::Next(StringView& line) {
  const Int64 wanted = FLastRow >= FOptions.FirstRow ? FLastRow - FOptions.FirstRow + 1 : 0;
  for (;;) {
    // Nothing further is needed once the rows and the names are read.
    if (FKept >= wanted && FLineNo > FOptions.FieldNamesRow) return false;
    StringView raw;
    if (!NextPhysical(raw)) return false;
    const Int64 number = FLineNo++;
    if (FOptions.SkipEmpty && IsBlank(raw)) continue;
    if (number == FOptions.FieldNamesRow) {
      FCaptions = String(raw);
      FHaveCaptions = true;
    }
    if (number >= FOptions.FirstRow && number <= FLastRow && FKept < wanted) {
      ++FKept;
      line = raw;
      return true;
    }
  }
}

StringView TTextLines::Line(Integer index) const {
  if (index < 0 || index >= Count()) return {};
  const auto& span = FSpans[static_cast<size_t>(index)];
  return StringView(FText).substr(span.first, span.second);
}

void TTextLines::Clear() {
  FText.clear();
  FSpans.clear();
}

void TTextLines::Add(StringView line) {
  FSpans.emplace_back(FText.size(), line.size());
  FText.append(line);
}

void LoadTextFromStream(const TTextLoadOptions& options, String& captions, TTextLines& lines, TStream& stream) {
  lines.Clear();
  TTextLineReader reader(stream, options);
  StringView line;
  while (reader.Next(line)) lines.Add(line);
  if (reader.HasCaptions()) captions = reader.Captions();
}

void LoadTextFile(const TTextLoadOptions& options, String& captions, TTextLines& lines, const String& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyNone);
  try {
    LoadTextFromStream(options, captions, lines, stream);
  } catch (const ESMIValueTooLarge&) {
    RaiseValueTooLarge(fileName);
  }
}

std::unique_ptr<TStream> ClipboardStream() {
  auto stream = std::make_unique<TMemoryStream>();
  const String text = Clipboard().GetUnicodeText();
  const std::span<const Byte> mark = ByteOrderMarkBytes(TByteOrderMark::Utf16LE);
  stream->WriteBuffer(mark.data(), static_cast<Int64>(mark.size()));
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  stream->WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  stream->SetPosition(0);
  return stream;
}

void LoadClipboard(const TTextLoadOptions& options, String& captions, TTextLines& lines) {
  TTextLoadOptions clipboardOptions = options;
  clipboardOptions.FixedLineLength = 0;
  auto stream = ClipboardStream();
  LoadTextFromStream(clipboardOptions, captions, lines, *stream);
}
