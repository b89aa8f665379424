// A BIFF record that goes on in the CONTINUE records after it (the shared
// strings, a note's text), and the one rule for a string such records
// carry: where a record ends inside the string, the characters go on in
// the next CONTINUE record, which begins with its own option byte.
#pragma once

#include <algorithm>
#include <span>

#include "import/ImportMessages.h"
#include "import/readers/MSExcelBase.h"
#include "platform/rtl/ByteReader.h"

// A record that may continue in the CONTINUE records after it, read where
// it lies: a checked reader over the current piece, and the stream the next
// pieces come from.
class TContinuedData {
 public:
  static constexpr Word kContinue = 0x003C;

  // Reads on from what is left of `first`, which moves to its end.
  TContinuedData(TByteReader& first, TByteReader& stream)
      : FPiece(first.Sub(static_cast<size_t>(first.Remaining()))), FStream(stream) {}

  [[noreturn]] static void Missing() { throw ESMIExcelException(String(strEXLSContinueNotFound)); }
  bool AtEnd() { return FPiece.AtEnd() && !NextPiece(); }
  // Bytes left in the current piece.
  size_t PieceLeft() const { return static_cast<size_t>(FPiece.Remaining()); }
  // The next n bytes of the current piece.
  std::span<const Byte> Take(size_t n) { return FPiece.Bytes(n); }
  // Moves to the next CONTINUE record; false when none follows.
  bool NextPiece() {
    if (FStream.Remaining() < 4) return false;
    const UInt64 at = FStream.Position();
    const Word type = FStream.U16();
    const Word length = FStream.U16();
    if (type != kContinue || length > FStream.Remaining()) {
      FStream.Seek(at);
      return false;
    }
    FPiece = FStream.Sub(length);
    return true;
  }
  Byte U8() {
    while (FPiece.AtEnd())
      if (!NextPiece()) Missing();
    return FPiece.U8();
  }
  // The low byte is read first: the two reads are statements of their own,
  // as the operands of one operator may be taken in either order.
  Word U16() {
    const Byte low = U8();
    return static_cast<Word>(low | U8() << 8);
  }
  Cardinal U32() {
    const Word low = U16();
    return low | static_cast<Cardinal>(U16()) << 16;
  }
  void Skip(UInt64 n) {
    while (n > 0) {
      while (FPiece.AtEnd())
        if (!NextPiece()) Missing();
      const UInt64 step = std::min<UInt64>(n, FPiece.Remaining());
      FPiece.Skip(step);
      n -= step;
    }
  }
  // Passes over the CONTINUE records that are left.
  void SkipRest() {
    while (NextPiece()) {
    }
    FPiece.Skip(FPiece.Remaining());
  }

  // `chars` characters of a string from here on, appended to `text`:
  // 16-bit ones (UTF-16LE) while `wide`, else 8-bit ones, which
  // narrow(bytes, text) appends. A string the current piece cannot hold
  // goes on in the next CONTINUE record, whose first byte is the option
  // byte of the rest (bit 0: 16-bit characters).
  template <class TNarrow>
  void AppendChars(size_t chars, bool wide, String& text, const TNarrow& narrow) {
    while (true) {
      const size_t width = wide ? 2 : 1;
      const size_t take = std::min(chars, PieceLeft() / width);
      const std::span<const Byte> bytes = Take(take * width);
      if (wide) {
        const size_t at = text.size();
        text.resize(at + take);
        DecodeUtf16LE(bytes.data(), take, text.data() + at);
      } else {
        narrow(bytes, text);
      }
      chars -= take;
      if (chars == 0) return;
      if (PieceLeft() != 0 || !NextPiece()) Missing();
      wide = (U8() & 1) != 0;
    }
  }

 private:
  TByteReader FPiece;
  TByteReader& FStream;
};

// Excel 97's 8-bit characters: each byte the low byte of a UTF-16 unit.
inline void AppendLowBytes(std::span<const Byte> bytes, String& text) { text.append(bytes.begin(), bytes.end()); }
