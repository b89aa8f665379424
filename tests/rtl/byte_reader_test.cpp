/*
 * Tests TByteReader over a memory span and over a stream that it reads through a small window of
 * bytes. Every read past the end goes to the error handler given to the reader, which here throws
 * ErrorSeen. ForEachReader runs one test body over the span and over each pairing of window size
 * and stream piece size, so the same expectations hold however the bytes arrive. Without a
 * handler, the reader raises EReadError with a message that gives the offset and the counts.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace {

// A stream that hands out at most `piece` bytes a read, as pipes and some
// file systems do.
class TTrickleStream : public TMemoryStream {
 public:
  explicit TTrickleStream(Int64 piece) : FPiece(piece) {}
  // Clipping the count to FPiece makes each call return a short read, so the reader has to loop
  // until its window is filled; a piece of 1 yields one byte per call.
  Int64 Read(void* buffer, Int64 count) override { return TMemoryStream::Read(buffer, std::min(count, FPiece)); }

 private:
  Int64 FPiece;
};

// Going by the expectations below, these 21 bytes are a U8 at 0, a U16 at 1, a U32 at 3, an I16 at
// 7, a U64 at 9, "abc" at 17 and one trailing zero at 20.
const std::vector<Byte> Sample = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFE, 0xEF, 0xCD,
                                  0xAB, 0x89, 0x67, 0x45, 0x23, 0x01, 'a',  'b',  'c',  0x00};

struct ErrorSeen : std::exception {};
// The reader and the size_t are ignored; the throw alone shows that the handler passed to the
// reader was the one used.
[[noreturn]] void RaiseFormatError(const TByteReader&, size_t) { throw ErrorSeen(); }

// Runs the same reads over a span and over streams with small windows and
// small reads, so window edges fall inside every value.
template <typename Body>
void ForEachReader(const std::vector<Byte>& bytes, Body body) {
  {
    SCOPED_TRACE("span");
    TByteReader r(bytes.data(), bytes.size(), RaiseFormatError);
    body(r);
  }
  // Windows of 1, 2, 3 and 5 bytes split the 2-, 4- and 8-byte values across refills, while 64
  // holds all of Sample in one fill.
  for (size_t window : {1u, 2u, 3u, 5u, 64u}) {
    for (Int64 piece : {1, 3, 1000}) {
      SCOPED_TRACE("window " + std::to_string(window) + ", piece " + std::to_string(piece));
      TTrickleStream stream(piece);
      stream.Write(bytes.data(), static_cast<Int64>(bytes.size()));
      // The writes left the position at the end, so the reader would otherwise start with nothing
      // to read.
      stream.SetPosition(0);
      TByteReader r(stream, window, RaiseFormatError);
      body(r);
    }
  }
}

TEST(ByteReader, TypedReadsInBothByteOrdersAcrossWindowEdges) {
  ForEachReader(Sample, [](TByteReader& r) {
    EXPECT_EQ(r.U8(), 0x01);
    EXPECT_EQ(r.U16(), 0x1234);
    EXPECT_EQ(r.U32(), 0x12345678u);
    // FF FE read low byte first is 0xFEFF, which is 65279, and as a signed 16-bit value that is
    // 65279 - 65536 = -257.
    EXPECT_EQ(r.I16(), -257);  // FF FE
    EXPECT_EQ(r.Position(), 9u);
    UInt64 le = r.U64();
    EXPECT_EQ(le, 0x0123456789ABCDEFull);
    // Seeking backwards has to work on a stream too, after the window has moved past offset 1.
    r.Seek(1);
    EXPECT_EQ(r.U16BE(), 0x3412);
    r.Seek(17);
    // After "abc" at 17..19, 21 - 20 = 1 byte remains, so the following 2-byte U16 fails.
    EXPECT_EQ(r.Ansi(3), "abc");
    EXPECT_EQ(r.Remaining(), 1u);
    EXPECT_THROW(r.U16(), ErrorSeen);
  });
}

TEST(ByteReader, EveryReadPastTheEndRaisesTheFormatsError) {
  // Each prefix of a U32 is too short, whatever the window.
  for (size_t n = 0; n < 4; ++n) {
    std::vector<Byte> bytes(Sample.begin(), Sample.begin() + static_cast<long>(n));
    ForEachReader(bytes, [](TByteReader& r) { EXPECT_THROW(r.U32(), ErrorSeen); });
  }
  ForEachReader(Sample, [](TByteReader& r) {
    EXPECT_THROW(r.Skip(Sample.size() + 1), ErrorSeen);
    EXPECT_THROW(r.Seek(Sample.size() + 1), ErrorSeen);
  });
  ForEachReader(Sample, [](TByteReader& r) { EXPECT_THROW(r.Bytes(Sample.size() + 1), ErrorSeen); });
  // A huge count from a file never allocates before it is checked.
  ForEachReader(Sample, [](TByteReader& r) { EXPECT_THROW(r.Ansi(size_t(1) << 40), ErrorSeen); });
}

TEST(ByteReader, SubReaderCountsFromItsStartAndKeepsTheParentsError) {
  ForEachReader(Sample, [](TByteReader& r) {
    r.Skip(3);
    // Sub(4) takes bytes 3..6 and moves the parent to 7; the sub-reader ends after its U32, so the
    // U8 reaches the shared handler.
    TByteReader sub = r.Sub(4);
    EXPECT_EQ(r.Position(), 7u);
    EXPECT_EQ(sub.Position(), 0u);
    EXPECT_EQ(sub.U32(), 0x12345678u);
    EXPECT_THROW(sub.U8(), ErrorSeen);
  });
}

TEST(ByteReader, DefaultErrorSaysWhereAndWhat) {
  TByteReader r(Sample.data(), 2);
  try {
    r.U32();
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), u"Stream read error: 4 bytes wanted at offset 0, 2 remain");
  }
}

TEST(ByteReader, LargeReadsFromAStreamKeepTheWindowSmall) {
  // Byte i holds i * 7 mod 256, so a shifted or repeated block would not match.
  std::vector<Byte> bytes(100000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<Byte>(i * 7);
  TTrickleStream stream(777);
  stream.Write(bytes.data(), static_cast<Int64>(bytes.size()));
  stream.SetPosition(0);
  TByteReader r(stream, 16);
  std::vector<Byte> out(bytes.size() - 1);
  r.U8();
  // The single U8 first makes this 99,999-byte read start at offset 1, across reads of 777 bytes
  // and a 16-byte window.
  r.Read(out.data(), out.size());
  EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + 1));
  EXPECT_TRUE(r.AtEnd());
}

// Low byte first, the high byte's top bit kept (a surrogate half stays a
// unit of its own), an odd last byte dropped.
TEST(ByteReader, Utf16LETextDecodesUnitsLowByteFirst) {
  // A, then E9 00 as U+00E9, AC 20 as U+20AC, 3D D8 as the lone unit U+D83D, and the odd 7F is
  // dropped.
  const std::vector<Byte> bytes = {'A', 0, 0xE9, 0, 0xAC, 0x20, 0x3D, 0xD8, 0x7F};
  EXPECT_EQ(Utf16LEText(std::span<const Byte>(bytes)), String(u"A\u00E9\u20AC\xD83D"));
  // 'a' and the zero byte form one unit; the leftover 'b' is an odd last byte.
  EXPECT_EQ(Utf16LEText(std::string_view("a\0b", 3)), u"a");
  EXPECT_EQ(Utf16LEText(std::span<const Byte>()), u"");
}

TEST(ByteReader, ByteOrderMarks) {
  struct Case {
    std::vector<Byte> bytes;
    TByteOrderMark mark;
    UInt64 after;
  };
  const Case cases[] = {
      {{0xEF, 0xBB, 0xBF, 'a'}, TByteOrderMark::Utf8, 3},
      {{0xFF, 0xFE, 'a', 0}, TByteOrderMark::Utf16LE, 2},
      {{0xFE, 0xFF, 0, 'a'}, TByteOrderMark::Utf16BE, 2},
      {{0xEF, 0xBB}, TByteOrderMark::None, 0},
      {{'a', 'b', 'c'}, TByteOrderMark::None, 0},
      {{}, TByteOrderMark::None, 0},
  };
  // Each case is checked through the reader and through a plain stream; both must report the same
  // mark and the same position, and a partial or missing mark consumes nothing.
  for (const Case& c : cases) {
    TByteReader r(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(ReadByteOrderMark(r), c.mark);
    EXPECT_EQ(r.Position(), c.after);
    TMemoryStream s;
    s.Write(c.bytes.data(), static_cast<Int64>(c.bytes.size()));
    s.SetPosition(0);
    EXPECT_EQ(ReadByteOrderMark(s), c.mark);
    EXPECT_EQ(s.Position(), static_cast<Int64>(c.after));
  }
}

}  // namespace
