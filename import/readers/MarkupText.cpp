/*
 * Turns a source's bytes into text, either all at once (DecodeSourceText) or piece by piece
 * (TSourceTextReader), and holds read-ahead rows in a bounded queue (TQueuedRows). Both decoders
 * pick the encoding the same way: a byte-order mark first, then a declared charset, then a UTF-8
 * check. TSourceTextReader makes that choice once, in its constructor. Each ReadPiece then carries
 * over the bytes of a character split at the end of a block. TQueuedRows keeps the rows read so
 * far and delays an error that more() raises until those rows have been taken.
 */
#include "import/readers/MarkupText.h"

#include <algorithm>
#include <utility>

#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

namespace {

// The code page a "charset=" declaration names: 65001 for UTF-8, a code
// page, or 0 when there is none this reader knows.
int DeclaredCodePage(std::string_view bytes) {
  // Only the first 4 KB is searched, lowercased by hand so that "Charset=" or "CHARSET=" match as
  // well.
  std::string head(bytes.substr(0, std::min<size_t>(bytes.size(), 4096)));
  for (char& c : head)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const size_t at = head.find("charset=");
  if (at == std::string::npos) return 0;
  // Skips the 8 characters of "charset=", then any quotes or blanks before the name.
  size_t i = at + 8;
  while (i < head.size() && (head[i] == '"' || head[i] == '\'' || head[i] == ' ')) ++i;
  size_t end = i;
  while (end < head.size() && head[end] != '"' && head[end] != '\'' && head[end] != ' ' && head[end] != ';' &&
         head[end] != '>' && head[end] != '/')
    ++end;
  return CodePageOfEncodingName(std::string_view(head).substr(i, end - i));
}

}  // namespace

String DecodeSourceText(std::string_view bytes, bool lookForCharset) {
  size_t markLength = 0;
  switch (const TByteOrderMark mark = DetectByteOrderMark(bytes.data(), bytes.size(), &markLength)) {
    case TByteOrderMark::Utf8: return Utf8ToString(bytes.substr(markLength));
    case TByteOrderMark::Utf16LE:
    case TByteOrderMark::Utf16BE: return Utf16Text(bytes.substr(markLength), mark);
    case TByteOrderMark::None: break;
  }
  const int declared = lookForCharset ? DeclaredCodePage(bytes) : 0;
  // 65001 is the UTF-8 code page, so it goes to the UTF-8 decoder rather than CodePageToString.
  if (declared == 65001) return Utf8ToString(bytes);
  if (declared != 0) return CodePageToString(bytes, declared);
  if (IsUtf8Text(bytes)) return Utf8ToString(bytes);
  return AnsiToString(bytes);
}

std::string ReadRestOfStream(TStream& stream) {
  TByteReader reader(stream);
  const auto bytes = reader.Bytes(static_cast<size_t>(reader.Remaining()));
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

namespace {

constexpr size_t kTextPiece = 1 << 16;

// The bytes of a UTF-8 character at the end of bytes that the end cuts (0
// when none): a lead byte always starts a character for the decoder, so
// the text decodes alike when they are read with the next piece.
size_t CutUtf8Tail(std::string_view bytes) {
  // Looks back over at most three bytes for a lead byte. Example: a tail E2 82 finds lead E2 at
  // back 2, which needs 3 bytes, so 2 bytes are cut; a tail C3 A9 is a complete 2-byte character
  // and nothing is cut.
  for (size_t back = 1; back <= std::min<size_t>(3, bytes.size()); ++back) {
    const auto b = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if (b < 0x80) return 0;
    if (b >= 0xC0) {
      const size_t n = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
      return n > back ? back : 0;
    }
  }
  return 0;
}

}  // namespace

TSourceTextReader::TSourceTextReader(TStream& stream, bool lookForCharset) : FReader(stream) {
  // Reads the same 4 KB window that DeclaredCodePage searches.
  const std::span<const Byte> head = FReader.Bytes(static_cast<size_t>(std::min<UInt64>(FReader.Remaining(), 4096)));
  const std::string_view headText(reinterpret_cast<const char*>(head.data()), head.size());
  size_t markLength = 0;
  const TByteOrderMark mark = DetectByteOrderMark(head.data(), head.size(), &markLength);
  const int declared = mark == TByteOrderMark::None && lookForCharset ? DeclaredCodePage(headText) : 0;
  // Starts the text after the mark, so the mark is never decoded as a character.
  FReader.Seek(markLength);
  if (mark == TByteOrderMark::Utf8 || declared == 65001) {
    FEncoding = enUtf8;
  } else if (mark == TByteOrderMark::Utf16LE || mark == TByteOrderMark::Utf16BE) {
    FEncoding = mark == TByteOrderMark::Utf16LE ? enUtf16LE : enUtf16BE;
  } else if (declared != 0) {
    FEncoding = enCodePage;
    FCodePage = declared;
  } else {
    // This branch only runs without a mark, so the full scan must rewind to offset 0 afterwards.
    FEncoding = ReadTextEncoding(FReader) == TByteOrderMark::Utf8 ? enUtf8 : enAnsi;
    FReader.Seek(0);
  }
}

bool TSourceTextReader::ReadPiece(String& text) {
  // The end comes only once no carried bytes are left to decode.
  if (FReader.AtEnd() && FCarry.empty()) return false;
  const std::span<const Byte> block =
      FReader.Bytes(static_cast<size_t>(std::min<UInt64>(FReader.Remaining(), kTextPiece)));
  FCarry.append(reinterpret_cast<const char*>(block.data()), block.size());
  const bool last = FReader.AtEnd();
  size_t cut = 0;
  switch (FEncoding) {
    // On the last block nothing is held back: an incomplete trailing sequence goes to the decoder
    // as it is.
    case enUtf8: cut = last ? 0 : CutUtf8Tail(FCarry); break;
    case enUtf16LE:
    // An odd byte waits for the byte that completes its UTF-16 unit.
    case enUtf16BE: cut = FCarry.size() % 2; break;
    case enCodePage:
    case enAnsi: break;
  }
  const std::string_view bytes(FCarry.data(), FCarry.size() - cut);
  switch (FEncoding) {
    case enUtf8: AppendUtf8AsString(text, bytes); break;
    case enUtf16LE:
    case enUtf16BE:
      AppendUtf16Text(std::span<const Byte>(reinterpret_cast<const Byte*>(bytes.data()), bytes.size()),
                      FEncoding == enUtf16LE ? TByteOrderMark::Utf16LE : TByteOrderMark::Utf16BE, text);
      break;
    case enCodePage: text += CodePageToString(bytes, FCodePage); break;
    case enAnsi: text += AnsiToString(bytes); break;
  }
  // An odd last byte of UTF-16 holds no character.
  FCarry.erase(0, last ? FCarry.size() : FCarry.size() - cut);
  return true;
}

void TQueuedRows::Clear() {
  FRows.clear();
  FBytes = 0;
  FTaken = 0;
  FEnded = false;
  FFailure = nullptr;
}

void TQueuedRows::Push(String&& row) {
  // Each row adds 64 bytes on top of its text, so many short rows still reach kBoundBytes and make
  // Full true.
  FBytes += row.size() * sizeof(char16_t) + 64;
  FRows.push_back(std::move(row));
}

void TQueuedRows::Pop() {
  if (FRows.empty()) return;
  FRows.pop_front();
  ++FTaken;
}

bool TQueuedRows::Ensure(const std::function<bool()>& more) {
  if (FRows.empty() && !FEnded && !FFailure) {
    // The queue is empty here, so the byte count starts again for the rows that more() pushes.
    FBytes = 0;
    // A source found broken further on fails the run once the rows read
    // before the break are taken.
    try {
      FEnded = !more();
    } catch (...) {
      FFailure = std::current_exception();
    }
  }
  // std::exchange clears the stored error, so it is rethrown only once; later calls then return
  // false.
  if (FRows.empty() && FFailure) std::rethrow_exception(std::exchange(FFailure, nullptr));
  return !FRows.empty();
}
