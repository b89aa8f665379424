// Compressed blob values: what is stored, what reads back, and hostile
// headers that must give the stored bytes without a large allocation.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <random>

#include "platform/rtl/Exceptions.h"
#include "runtime/CBlobStream.h"
#include "tests/support/exception_message.h"
#include "tests/support/run_program.h"

namespace {

using Bytes = std::vector<Byte>;

// Writes value through a compressing blob stream into a field that may already hold older bytes,
// and returns the bytes the field holds afterwards. The inner scope destroys the blob stream
// before the field is read.
Bytes Stored(const Bytes& value, TksCompressionLevel level = TksCompressionLevel::clNormal, const Bytes& before = {}) {
  TMemoryStream field;
  field.WriteBuffer(before.data(), static_cast<Int64>(before.size()));
  field.SetPosition(0);
  {
    TCBlobStream blob(&field, true, false);
    blob.SetCompressed(true);
    blob.SetCompressionLevel(level);
    blob.WriteBuffer(value.data(), static_cast<Int64>(value.size()));
    blob.Close();
  }
  // The field's bytes after Close, which is what the blob stream left in it.
  return field.Bytes();
}

Bytes ReadBack(const Bytes& stored) {
  TMemoryStream field;
  field.WriteBuffer(stored.data(), static_cast<Int64>(stored.size()));
  TCBlobStream blob(&field, false, false);
  // Size reports the length of the value read back, which sets the buffer size.
  Bytes out(static_cast<size_t>(blob.Size()));
  blob.ReadBuffer(out.data(), static_cast<Int64>(out.size()));
  return out;
}

// Builds a 16-byte header: seven fixed bytes, the letter, the size as four little-endian bytes,
// then four zero bytes. Example: size 1000 gives E8 03 00 00.
Bytes Header(char letter, Integer size) {
  Bytes h = {'P', 'K', 'Z', '#', '9', '0', '0', static_cast<Byte>(letter)};
  for (int k = 0; k < 4; ++k) h.push_back(static_cast<Byte>(static_cast<Cardinal>(size) >> (8 * k)));
  h.insert(h.end(), 4, 0);
  return h;
}

Bytes RandomBytes(size_t n) {
  std::mt19937 gen(7);
  Bytes b(n);
  for (auto& x : b) x = static_cast<Byte>(gen());
  return b;
}

TEST(CBlobStream, StoresWhatThePartSays) {
  const Bytes small(99, 'a');
  EXPECT_EQ(Stored(small), small);

  const Bytes same(1000, 'x');
  const Bytes stored = Stored(same);
  ASSERT_GT(stored.size(), 16u);
  // 1000 equal bytes are compressed: a 'Z' header with size 1000 comes first, then the payload.
  EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 16), Header('Z', 1000));
  // The payload is a plain zlib stream.
  Bytes inflated(1000);
  uLongf length = 1000;
  ASSERT_EQ(uncompress(inflated.data(), &length, stored.data() + 16, stored.size() - 16), Z_OK);
  EXPECT_EQ(inflated, same);
  EXPECT_EQ(ReadBack(stored), same);

  const Bytes noise = RandomBytes(200);
  // Random bytes come back unchanged; they are stored as they are.
  EXPECT_EQ(Stored(noise), noise);

  Bytes carrying = Header('Z', 5000);
  carrying.resize(300, 'y');
  // A value that merely starts like a header is still stored unchanged.
  EXPECT_EQ(Stored(carrying), carrying);
}

TEST(CBlobStream, LevelsAndTruncation) {
  const Bytes text(5000, 'q');
  // The second byte of a zlib stream tells the level class.
  EXPECT_EQ(Stored(text, TksCompressionLevel::clMax)[17], 0xDA);
  EXPECT_EQ(Stored(text, TksCompressionLevel::clNormal)[17], 0x9C);
  EXPECT_EQ(Stored(text, TksCompressionLevel::clFastest)[17], 0x01);
  // A longer old value leaves nothing behind, compressed or not.
  const Bytes old(20000, 'o');
  const Bytes compressed = Stored(text, TksCompressionLevel::clNormal, old);
  // The field held 20000 old bytes, yet the result equals a write into an empty field, so the
  // field is cut to the new length.
  EXPECT_EQ(compressed, Stored(text));
  EXPECT_EQ(Stored(RandomBytes(300), TksCompressionLevel::clNormal, old), RandomBytes(300));
}

TEST(CBlobStream, ReadsPythonsZlib) {
  TMemoryStream blob;
  blob.LoadFromFile(u"blob/python_zlib.blob");
  TMemoryStream value;
  value.LoadFromFile(u"blob/python_zlib.value");
  EXPECT_EQ(ReadBack(blob.Bytes()), value.Bytes());
}

TEST(CBlobStream, DamagedHeadersGiveTheStoredBytes) {
  const Bytes value(4000, 'v');
  const Bytes good = Stored(value);
  auto withSize = [&](Integer size) {
    Bytes b = good;
    const Bytes h = Header('Z', size);
    std::copy(h.begin(), h.end(), b.begin());
    return b;
  };
  // Each case is a wrong size, a cut stream, a bare or short header, or an unknown letter. Every
  // one must read back as its own bytes.
  const Bytes cases[] = {
      withSize(-1), withSize(0), withSize(0x7FFFFFFF), withSize(3999), withSize(4001),
      Bytes(good.begin(), good.end() - 5),  // truncated stream
      Bytes(good.begin(), good.begin() + 16),  // header only
      Bytes(good.begin(), good.begin() + 10),  // shorter than a header
      Header('Q', 4000),
  };
  for (const Bytes& stored : cases) {
    SCOPED_TRACE(stored.size());
    EXPECT_EQ(ReadBack(stored), stored);
  }
}

TEST(CBlobStream, ErrorsOfThePart) {
  Bytes bzip = Header('B', 10);
  bzip.resize(40);
  TMemoryStream field;
  field.WriteBuffer(bzip.data(), static_cast<Int64>(bzip.size()));
  // A 'B' header makes the constructor throw.
  EXPECT_EQ(ExceptionMessage([&] { TCBlobStream blob(&field, false, false); }), "BZIP compression not defined");

  TMemoryStream target;
  TCBlobStream writer(&target, true, false);
  writer.SetCompressed(true);
  writer.WriteBuffer("abc", 3);
  // The compressed setting cannot be changed once data has been written.
  EXPECT_EQ(ExceptionMessage([&] { writer.SetCompressed(false); }), "Modify Compressed property before first write");
  EXPECT_EQ(ExceptionMessage([&] { writer.SetCompressionAlg(caLZMA); }), "LZMA compression not defined");
  EXPECT_EQ(ExceptionMessage([&] { writer.SetCompressionAlg(caPPM); }), "PPM compression not defined");

  TMemoryStream plain;
  plain.WriteBuffer("plain", 5);
  TCBlobStream reader(&plain, false, false);
  reader.SetCompressed(true);
  // On a reader over uncompressed data, setting the flag has no effect.
  EXPECT_FALSE(reader.Compressed());
}

}  // namespace
