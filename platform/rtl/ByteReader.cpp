/*
 * Reads bytes from a stream through a window buffer, and converts byte-order marks and UTF-16
 * text. The window spans FBegin to FEnd, with FPos as the read point. FBase is the offset of the
 * window's first byte, counted from where the stream stood at construction. FSize is the byte
 * count from that point to the stream's end. Fill refills the window when more bytes are needed,
 * and Seek either moves within the window or repositions the stream and empties it. Every failure
 * goes through Fail, which calls the handler and then throws.
 */
#include "platform/rtl/ByteReader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

// The message gives the wanted count, the current offset and the bytes that remain.
void RaiseByteReaderError(const TByteReader& reader, size_t wanted) {
  throw EReadError(String(RtlMessages::SReadError) + u": " + IntToStr(static_cast<Int64>(wanted)) +
                   u" bytes wanted at offset " + IntToStr(static_cast<Int64>(reader.Position())) + u", " +
                   IntToStr(static_cast<Int64>(reader.Remaining())) + u" remain");
}

// Without a handler the default one throws. The window size is at least 1.
TByteReader::TByteReader(TStream& stream, size_t windowSize, TByteReaderError onError)
    : FOnError(onError ? onError : RaiseByteReaderError),
      FStream(&stream),
      FStreamStart(stream.Position()),
      FWindowSize(std::max<size_t>(windowSize, 1)) {
  Int64 size = stream.Size();
  // A stream already at or past its end gives a size of 0.
  FSize = size > FStreamStart ? static_cast<UInt64>(size - FStreamStart) : 0;
  // A 64K window over a 100-byte stream allocates only 100 bytes.
  FWindow.resize(std::min<UInt64>(FWindowSize, FSize));
  // All three pointers being equal means the window is empty, so the first read has to fill it.
  FBegin = FPos = FEnd = FWindow.data();
}

TByteReader::TByteReader(TByteReader&&) noexcept = default;
TByteReader& TByteReader::operator=(TByteReader&&) noexcept = default;
TByteReader::~TByteReader() = default;

void TByteReader::Fail(size_t wanted) const {
  FOnError(*this, wanted);
  // If the handler returns instead of throwing, the default error is thrown anyway, so Fail never
  // returns normally.
  RaiseByteReaderError(*this, wanted);
}

void TByteReader::Fill(size_t n) {
  if (n > Remaining()) Fail(n);
  if (!FStream) Fail(n);  // a span holds everything that remains
  // Keep the unread bytes, then read until n (or a whole window) is there.
  size_t kept = static_cast<size_t>(FEnd - FPos);
  UInt64 position = Position();
  // The target is at least n and at least a window, but never more than remains: with a window of
  // 4096, n of 10 and 1000 bytes remaining, it is 1000.
  size_t want = static_cast<size_t>(std::min<UInt64>(std::max(n, FWindowSize), Remaining()));
  if (FWindow.size() < want) {
    std::vector<Byte> bigger(want);
    std::memcpy(bigger.data(), FPos, kept);
    FWindow.swap(bigger);
  } else if (kept > 0) {
    // The kept bytes may overlap their destination, hence memmove.
    std::memmove(FWindow.data(), FPos, kept);
  }
  Byte* base = FWindow.data();
  size_t have = kept;
  while (have < want) {
    Int64 got = FStream->Read(base + have, static_cast<Int64>(want - have));
    // A stream may return fewer bytes than asked, so reading loops; a result of zero or less stops
    // it.
    if (got <= 0) break;
    have += static_cast<size_t>(got);
  }
  FBegin = FPos = base;
  FEnd = base + have;
  // The kept bytes started at the old read point, so the new window begins at that position.
  FBase = position;
  if (have < n) {
    // The stream ended before its size said: what remains is what was read.
    FSize = FBase + have;
    Fail(n);
  }
}

void TByteReader::Seek(UInt64 offset) {
  if (offset > FSize) {
    FPos = FEnd;
    Fail(static_cast<size_t>(std::min<UInt64>(offset - Position(), SIZE_MAX)));
  }
  UInt64 windowLength = static_cast<UInt64>(FEnd - FBegin);
  // A target inside the window, including its end, costs no stream read.
  if (offset >= FBase && offset - FBase <= windowLength) {
    FPos = FBegin + (offset - FBase);
    return;
  }
  FStream->Seek(FStreamStart + static_cast<Int64>(offset), TSeekOrigin::soBeginning);
  FBase = offset;
  // An emptied window makes the next read refill from the new offset.
  FBegin = FPos = FEnd = FWindow.data();
}

void TByteReader::Skip(UInt64 count) {
  // This check comes before Seek, so the error reports the count asked for.
  if (count > Remaining()) Fail(static_cast<size_t>(std::min<UInt64>(count, SIZE_MAX)));
  Seek(Position() + count);
}

// The bits of the integer U32 reads are reinterpreted unchanged, so the byte order is the one U32
// uses.
float TByteReader::F32() { return std::bit_cast<float>(U32()); }
double TByteReader::F64() { return std::bit_cast<double>(U64()); }
double TByteReader::F64BE() { return std::bit_cast<double>(U64BE()); }

void TByteReader::Read(void* out, size_t n) {
  if (n == 0) return;
  if (n > Remaining()) Fail(n);
  // Large reads from a stream go straight to the destination in window-sized
  // pieces, so the window never grows for them.
  auto* dest = static_cast<Byte*>(out);
  while (n > 0) {
    // A streamed read goes in window-sized pieces, so each Take needs at most one window; from
    // memory the whole read is a single piece.
    size_t piece = std::min(n, FStream ? std::max<size_t>(FWindowSize, 1) : n);
    std::memcpy(dest, Take(piece), piece);
    dest += piece;
    n -= piece;
  }
}

AnsiString TByteReader::Ansi(size_t n) {
  // The check runs before allocating, so a huge n read from bad data fails without allocating that
  // much.
  if (n > Remaining()) Fail(n);
  AnsiString s(n, '\0');
  Read(s.data(), n);
  return s;
}

// --- byte-order marks ----------------------------------------------------------

TByteOrderMark DetectByteOrderMark(const void* data, size_t size, size_t* length) {
  const auto* b = static_cast<const Byte*>(data);
  TByteOrderMark mark = TByteOrderMark::None;
  // Nothing matched leaves the length at 0.
  size_t n = 0;
  if (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    mark = TByteOrderMark::Utf8;
    n = 3;
  } else if (size >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    mark = TByteOrderMark::Utf16LE;
    n = 2;
  } else if (size >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
    mark = TByteOrderMark::Utf16BE;
    n = 2;
  }
  if (length) *length = n;
  return mark;
}

TByteOrderMark ReadByteOrderMark(TByteReader& reader) {
  Byte head[3] = {};
  // Near the end only the remaining bytes are read. Seeking back to start plus the mark's length
  // then leaves the data after any mark unread.
  size_t have = static_cast<size_t>(std::min<UInt64>(3, reader.Remaining()));
  UInt64 start = reader.Position();
  reader.Read(head, have);
  size_t length = 0;
  TByteOrderMark mark = DetectByteOrderMark(head, have, &length);
  reader.Seek(start + length);
  return mark;
}

TByteOrderMark ReadByteOrderMark(TStream& stream) {
  Byte head[3] = {};
  Int64 start = stream.Position();
  Int64 got = stream.Read(head, 3);
  size_t length = 0;
  // A failed read counts as zero bytes, which gives no mark and a seek back to start.
  TByteOrderMark mark = DetectByteOrderMark(head, got > 0 ? static_cast<size_t>(got) : 0, &length);
  stream.Seek(start + static_cast<Int64>(length), TSeekOrigin::soBeginning);
  return mark;
}

std::span<const Byte> ByteOrderMarkBytes(TByteOrderMark mark) {
  static constexpr Byte utf8[] = {0xEF, 0xBB, 0xBF};
  static constexpr Byte le[] = {0xFF, 0xFE};
  static constexpr Byte be[] = {0xFE, 0xFF};
  switch (mark) {
    case TByteOrderMark::Utf8: return utf8;
    case TByteOrderMark::Utf16LE: return le;
    case TByteOrderMark::Utf16BE: return be;
    // None gives an empty span.
    default: return {};
  }
}

void DecodeUtf16LE(const Byte* bytes, size_t units, char16_t* out) {
  // The low byte comes first, and an odd trailing byte is ignored.
  for (size_t i = 0; i < units; ++i) out[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
}

String Utf16LEText(std::span<const Byte> bytes) {
  String text(bytes.size() / 2, u'\0');
  DecodeUtf16LE(bytes.data(), text.size(), text.data());
  return text;
}

String Utf16LEText(std::string_view bytes) {
  return Utf16LEText(std::span<const Byte>(reinterpret_cast<const Byte*>(bytes.data()), bytes.size()));
}

void AppendUtf16Text(std::span<const Byte> bytes, TByteOrderMark order, String& text) {
  const size_t units = bytes.size() / 2;
  const size_t at = text.size();
  text.resize(at + units);
  char16_t* out = text.data() + at;
  // Any order other than Utf16BE, None included, is decoded as little-endian.
  if (order == TByteOrderMark::Utf16BE) {
    for (size_t i = 0; i < units; ++i) out[i] = static_cast<char16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  } else {
    DecodeUtf16LE(bytes.data(), units, out);
  }
}

String Utf16Text(std::string_view bytes, TByteOrderMark order) {
  String text;
  AppendUtf16Text(std::span<const Byte>(reinterpret_cast<const Byte*>(bytes.data()), bytes.size()), order, text);
  return text;
}

void AppendUtf16LE(std::string& out, StringView text) {
  for (char16_t unit : text) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
}

void WriteUtf16LELines(TStream& stream, std::span<const String> lines) {
  std::string bytes;
  for (const String& line : lines) {
    AppendUtf16LE(bytes, line);
    // Every line, the last one included, ends in CR LF, and the whole text goes out in a single
    // WriteBuffer call.
    AppendUtf16LE(bytes, u"\r\n");
  }
  stream.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
}
