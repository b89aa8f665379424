/*
 * Tests TCompressedBlob, which keeps a value either as plain bytes or as a 20-byte header (a GUID,
 * then the uncompressed size as four little-endian bytes) followed by a zlib stream.
 * SetCompressed(true) switches to that form only when the result is smaller. Whole reads and whole
 * rewrites keep the compressed form, while partial reads, partial writes and truncation turn it
 * back into plain pieces. A header that fails any check marks the bytes as plain data. A valid
 * header over a bad stream raises an error and leaves the piece untouched. The helpers build raw
 * pieces and reference zlib streams, so the stored form can be compared byte for byte; held
 * values, packing and TVariantObject are covered last.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"
#include "table/CompressedBlob.h"
#include "table/VariantObject.h"

#include "blob_test_helpers.h"

namespace compressed_blob_test {

namespace {

using Blob = TSharedRef<TCompressedBlob>;

// The stored bytes of the value, compressed or not.
std::string Raw(TBlob& blob) {
  std::string out;
  // Only Used bytes are appended, so spare capacity at the end of a piece never shows up in the
  // result.
  for (PPieceHeader p = blob.FirstPiece(); p != nullptr; p = p->Next) {
    out.append(reinterpret_cast<const char*>(PieceData(p)), static_cast<size_t>(p->Used));
  }
  return out;
}

std::string RandomBytes(size_t n, unsigned seed) {
  // A fixed seed makes every run produce the same bytes; random data does not deflate, so it
  // drives the blob down the plain path.
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  // Each 32-bit output is cut to its low byte.
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

std::string ZlibStream(const std::string& data) {
  // compressBound gives the worst-case output size for zlib, so the buffer is big enough before
  // compress shrinks len to the real length.
  uLongf len = compressBound(static_cast<uLong>(data.size()));
  std::string out(len, '\0');
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(data.data()),
                     static_cast<uLong>(data.size())),
            Z_OK);
  out.resize(len);
  return out;
}

std::string Header(Integer size) {
  std::string h(reinterpret_cast<const char*>(CCompressBlobHeaderGuid), CCompressBlobHeaderGuidSize);
  // The size is written least significant byte first, through Cardinal, so negative sizes keep
  // their two's-complement bytes: Header(1000) ends in E8 03 00 00 and Header(-5) ends in FB FF FF
  // FF.
  for (int i = 0; i < 4; ++i) h += static_cast<char>(static_cast<Cardinal>(size) >> (8 * i));
  return h;
}

// A blob whose single piece holds exactly these bytes.
Blob WithPiece(const std::string& bytes) {
  // Going around the SetAs paths lets arbitrary bytes, forged headers included, reach the piece
  // unchanged, so the blob itself must decide from them whether it is compressed.
  Blob blob(new TCompressedBlob(false));
  PPieceHeader piece;
  TBlob::AllocPiece(piece, static_cast<Integer>(bytes.size()));
  std::memcpy(PieceData(piece), bytes.data(), bytes.size());
  // Used is set by hand, because Raw and the blob read only the bytes that Used covers.
  piece->Used = static_cast<Integer>(bytes.size());
  blob->AppendPiece(piece);
  return blob;
}

TEST(CompressedBlob, CompressesOnlyWhatGetsSmaller) {
  Blob small(new TCompressedBlob(false));
  // A 50-byte run of zeros is expected to stay plain and keep its size.
  small->SetAsAnsiString(std::string(50, '\0'));
  small->SetCompressed(true);
  EXPECT_FALSE(small->Compressed());
  EXPECT_EQ(small->Size(), 50);

  Blob random(new TCompressedBlob(false));
  std::string noise = RandomBytes(1000, 1);
  // 1000 random bytes do not shrink under deflate, so the stored bytes must come back exactly as
  // written.
  random->SetAsAnsiString(noise);
  random->SetCompressed(true);
  EXPECT_FALSE(random->Compressed());
  EXPECT_EQ(Raw(*random), noise);
  ExpectMessage([&] { random->CompressedSize(); }, u"Blob is not compressed");

  Blob zeros(new TCompressedBlob(false));
  zeros->SetAsAnsiString(std::string(1000, '\0'));
  zeros->SetCompressed(true);
  ASSERT_TRUE(zeros->Compressed());
  // A compressed value is expected to sit in a single piece filled to its last byte.
  PPieceHeader piece = zeros->FirstPiece();
  EXPECT_EQ(piece->Next, nullptr);
  EXPECT_EQ(piece->Size, piece->Used);
  std::string raw = Raw(*zeros);
  // The first 20 bytes are the header with the uncompressed size 1000, and everything after it is
  // the plain zlib stream.
  EXPECT_EQ(raw.substr(0, 20), Header(1000));
  EXPECT_EQ(raw.substr(20), ZlibStream(std::string(1000, '\0')));  // default level, same zlib
  // CompressedSize counts header and stream together, which is the piece's Used.
  EXPECT_EQ(zeros->CompressedSize(), piece->Used);
  EXPECT_EQ(zeros->Size(), 1000);
}

TEST(CompressedBlob, WholeReadKeepsCompressedPartialAccessDecompresses) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "compressible text ";
  Blob blob(new TCompressedBlob(false));
  blob->SetAsAnsiString(text);
  blob->SetCompressed(true);
  ASSERT_TRUE(blob->Compressed());

  // Reading the whole value inflates it for the caller but leaves the stored form compressed.
  EXPECT_EQ(ReadAll(*blob), text);
  EXPECT_TRUE(blob->Compressed());

  char buf[10];
  // A read of part of the value decompresses the blob in place, and afterwards the pieces hold the
  // text itself.
  EXPECT_EQ(blob->Read(5, 10, buf), 10);
  EXPECT_EQ(std::string(buf, 10), text.substr(5, 10));
  EXPECT_FALSE(blob->Compressed());
  EXPECT_EQ(Raw(*blob), text);

  // Partial writes and truncation decompress too.
  const std::function<void(TBlob&)> partial[] = {
      [](TBlob& b) { b.Write(5, 3, "XYZ"); },
      [](TBlob& b) { b.Write(b.Size(), 1, "!"); },
      [](TBlob& b) { b.Truncate(10); },
  };
  // Each change is applied both to the compressed blob and to a plain twin, and the two results
  // must match.
  for (const auto& change : partial) {
    // The value is set and compressed again on every pass, because the change in the previous pass
    // left it plain.
    blob->SetAsAnsiString(text);
    blob->SetCompressed(true);
    ASSERT_TRUE(blob->Compressed());
    Blob plain(new TCompressedBlob(false));
    plain->SetAsAnsiString(text);
    change(*plain);
    change(*blob);
    EXPECT_FALSE(blob->Compressed());
    EXPECT_EQ(ReadAll(*blob), ReadAll(*plain));
  }

  // A compressed value can be emptied but not resized.
  blob->SetAsAnsiString(text);
  blob->SetCompressed(true);
  // Only the current size or zero is accepted while compressed; any other size fails an assertion.
  EXPECT_THROW(blob->SetSize(5), EAssertionFailed);
  blob->SetSize(static_cast<Int64>(text.size()));
  EXPECT_TRUE(blob->Compressed());
  // Emptying drops the pieces altogether instead of keeping an empty one.
  blob->SetSize(0);
  EXPECT_EQ(blob->Size(), 0);
  EXPECT_EQ(blob->FirstPiece(), nullptr);
}

TEST(CompressedBlob, WholeRewriteStaysCompressedWhenSmaller) {
  Blob blob(new TCompressedBlob(false));
  blob->SetAsAnsiString(std::string(60, 'a'));
  blob->SetCompressed(true);
  ASSERT_TRUE(blob->Compressed());

  std::string other(60, 'b');
  // A write over all 60 bytes replaces the whole value, so it is compressed again instead of being
  // unpacked.
  blob->Write(0, 60, other.data());
  EXPECT_TRUE(blob->Compressed());
  EXPECT_EQ(ReadAll(*blob), other);

  std::string noise = RandomBytes(60, 2);
  // Noise of the same length does not shrink, so the rewrite stores it plain.
  blob->Write(0, 60, noise.data());
  EXPECT_FALSE(blob->Compressed());
  EXPECT_EQ(Raw(*blob), noise);
}

TEST(CompressedBlob, BadStreamsFailAndKeepThePiece) {
  struct Case { Integer recorded; std::string stream; const char16_t* message; };
  // Each case records size 10 in the header: the first stream inflates to 12 bytes, the second to
  // 8, the third is not zlib at all and the fourth is cut short.
  const Case cases[] = {
      {10, ZlibStream("123456789012"), u"Invalid compressed blob data"},
      {10, ZlibStream("12345678"), u"Invalid uncompressed blob size"},
      {10, std::string(20, 'x'), u"Invalid compressed blob data"},
      {10, ZlibStream("1234567890").substr(0, 8), u"Invalid compressed blob data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.stream));
    std::string bytes = Header(c.recorded) + c.stream;
    Blob blob = WithPiece(bytes);
    ASSERT_TRUE(blob->Compressed());
    // Size is taken from the header, without inflating the stream.
    EXPECT_EQ(blob->Size(), 10);
    std::string buf(10, '\0');
    // Even a read of zero bytes, an explicit decompress and a partial read must all report the
    // fault.
    ExpectMessage([&] { blob->Read(0, 0, buf.data()); }, c.message);
    ExpectMessage([&] { blob->SetCompressed(false); }, c.message);
    ExpectMessage([&] { blob->Read(1, 2, buf.data()); }, c.message);
    EXPECT_TRUE(blob->Compressed());
    // After each failure the stored bytes are still exactly what WithPiece put there.
    EXPECT_EQ(Raw(*blob), bytes);
  }
}

TEST(CompressedBlob, OnlyAValidHeaderMeansCompressed) {
  std::string stream = ZlibStream(std::string(100, 'z'));
  std::string wrongGuid = Header(100) + stream;
  // One bit of a GUID byte is flipped, so the header no longer matches.
  wrongGuid[3] ^= 1;
  // Each value fails one check: a header with no stream, a size of zero, a negative size, a size
  // beyond what the stream can yield, a wrong GUID, or a header cut to 16 bytes.
  const std::string plain[] = {
      Header(100),                                  // no stream after the header
      Header(0) + stream,                           // no size
      Header(-5) + stream,                          // negative size
      Header(0x7FFFFFFF) + stream,                  // more than the stream can produce
      Header(static_cast<Integer>(stream.size() * 1032 + 1)) + stream,
      wrongGuid,
      Header(100).substr(0, 16),
  };
  for (const std::string& bytes : plain) {
    SCOPED_TRACE(bytes.size());
    Blob blob = WithPiece(bytes);
    EXPECT_FALSE(blob->Compressed());
    // Treated as plain, each value reports its raw length as its size and reads back unchanged.
    EXPECT_EQ(blob->Size(), static_cast<Int64>(bytes.size()));
    EXPECT_EQ(ReadAll(*blob), bytes);
    ExpectMessage([&] { blob->CompressedSize(); }, u"Blob is not compressed");
  }

  // The same stream under a correct header is recognised as compressed.
  Blob valid = WithPiece(Header(100) + stream);
  EXPECT_TRUE(valid->Compressed());
  EXPECT_EQ(ReadAll(*valid), std::string(100, 'z'));
}

TEST(CompressedBlob, UncompressToChecksHeaderAndRoom) {
  std::string stream = ZlibStream(std::string(100, 'z'));
  std::string buf(100, '\0');
  struct Case { std::string bytes; Int64 destLen; const char16_t* message; };
  std::string wrongGuid = Header(100) + stream;
  wrongGuid[0] = 0;
  // UncompressTo rejects a header with no stream, a wrong GUID, and a destination length that does
  // not fit the recorded size, whether far too large or zero.
  const Case cases[] = {
      {Header(100), 100, u"Invalid compressed blob size"},
      {wrongGuid, 100, u"Invalid compressed blob header"},
      {Header(100) + stream, Int64(3) << 30, u"Invalid compressed blob size"},  // never allocated
      {Header(100) + stream, 0, u"Invalid compressed blob size"},
  };
  for (const Case& c : cases) {
    Blob blob = WithPiece(c.bytes);
    // GetData of a TCompressedBlob is expected to be a TCompressedBlobData, which is where
    // UncompressTo lives.
    auto* data = dynamic_cast<TCompressedBlobData*>(blob->GetData());
    ASSERT_NE(data, nullptr);
    Int64 len = c.destLen;
    ExpectMessage([&] { data->UncompressTo(buf.data(), len); }, c.message);
  }
  // With no pieces at all there is nothing to inflate, and the call fails an assertion instead of
  // raising a message.
  Blob empty(new TCompressedBlob(false));
  Int64 len = 1;
  EXPECT_THROW(dynamic_cast<TCompressedBlobData*>(empty->GetData())->UncompressTo(buf.data(), len),
               EAssertionFailed);
}

TEST(CompressedBlob, LoadedCompressedBytesAreRecognised) {
  // 5000 repeated bytes make the value compress, and 300 random bytes keep the stored form above
  // three 64-byte pieces.
  std::string text = std::string(5000, 'q') + RandomBytes(300, 3);
  Blob source(new TCompressedBlob(false));
  source->SetAsAnsiString(text);
  source->SetCompressed(true);
  ASSERT_TRUE(source->Compressed());
  std::string raw = Raw(*source);

  // One write of the stored form, as a file reader does.
  Blob written(new TCompressedBlob(false));
  // Writing the stored form in one go at offset 0 is enough for the blob to recognise the header
  // and treat the bytes as compressed.
  written->Write(0, static_cast<Int64>(raw.size()), raw.data());
  EXPECT_TRUE(written->Compressed());
  EXPECT_EQ(ReadAll(*written), text);

  // A stream read in chunks smaller than the stored form.
  Blob loaded(new TCompressedBlob(false));
  // With 64-byte pieces the stream arrives in several pieces, which must be gathered into one
  // before the value can be inflated.
  loaded->SetPieceSize(64);
  ASSERT_GT(raw.size(), 3 * 64u);
  TMemoryStream stream;
  stream.Write(raw.data(), static_cast<Int64>(raw.size()));
  loaded->LoadFromStream(stream);
  EXPECT_TRUE(loaded->Compressed());
  EXPECT_EQ(ReadAll(*loaded), text);
  EXPECT_EQ(loaded->FirstPiece()->Next, nullptr);  // gathered for the inflate

  // Saved streams hold the value itself.
  TMemoryStream saved;
  // SaveToStream writes the uncompressed text, never the header and stream.
  source->SaveToStream(saved);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.Memory()), static_cast<size_t>(saved.Size())), text);
}

TEST(CompressedBlob, RollbackCloneAndLineEnds) {
  std::string oldText(500, 'o');
  Blob blob(new TCompressedBlob(false));
  blob->SetAsAnsiString(oldText);
  blob->SetCompressed(true);
  blob->EnableRollback();
  std::string newText(500, 'n');
  // A whole rewrite with rollback enabled keeps both the new value and the saved one compressed.
  blob->Write(0, 500, newText.data());
  EXPECT_TRUE(blob->Compressed());
  // With rollback in use, reads see the saved value.
  blob->SetUseRollback(true);
  EXPECT_EQ(ReadAll(*blob), oldText);
  blob->SetUseRollback(false);
  // Cancel brings the saved value back, and it is still compressed.
  blob->Cancel();
  EXPECT_TRUE(blob->Compressed());
  EXPECT_EQ(ReadAll(*blob), oldText);

  // A clone is a plain blob over the same data.
  TSharedRef<TBlob> clone(blob->Clone());
  EXPECT_STREQ(clone->ClassName(), "TBlob");
  EXPECT_EQ(ReadAll(*clone), oldText);

  // Line ends are converted in the text, not in the compressed bytes.
  std::string lines;
  for (int i = 0; i < 50; ++i) lines += "row\n";
  Blob memo(new TCompressedBlob(false));
  memo->SetAsAnsiString(lines);
  memo->SetCompressed(true);
  ASSERT_TRUE(memo->Compressed());
  // AddCR works on the decompressed text and turns every bare LF into CR LF.
  memo->AddCR();
  std::string expected;
  for (int i = 0; i < 50; ++i) expected += "row\r\n";
  EXPECT_EQ(memo->AsAnsiString(), expected);

  Blob wide(new TCompressedBlob(true));
  String text;
  for (int i = 0; i < 50; ++i) text += u"řádek\r\n";
  wide->SetAsWideString(text);
  wide->SetCompressed(true);
  ASSERT_TRUE(wide->Compressed());
  // For a UTF-16 blob, GetSizeAnsi counts characters, here one per UTF-16 unit of the text.
  EXPECT_EQ(wide->GetSizeAnsi(), static_cast<Int64>(text.size()));
  wide->RemoveCR();
  String removed;
  for (int i = 0; i < 50; ++i) removed += u"řádek\n";
  EXPECT_EQ(wide->AsWideString(), removed);
}

// A held value (a blob made with its bytes, as a file is loaded) behaves as
// the same value in pieces under every operation, and turns into pieces when
// one needs them.
TEST(CompressedBlob, HeldValuesBehaveAsPiecedOnes) {
  // held wraps the bytes with CreateHolding, while pieced builds the same value through Write, so
  // each case can run once on each.
  auto held = [](const std::string& bytes, bool unicode = false) {
    return Blob(TBlob::CreateHolding<TCompressedBlob>(unicode, bytes.data(), static_cast<Integer>(bytes.size())));
  };
  auto pieced = [](const std::string& bytes, bool unicode = false) {
    Blob blob(new TCompressedBlob(unicode));
    blob->Write(0, static_cast<Int64>(bytes.size()), bytes.data());
    return blob;
  };
  const std::string text = "Delivered on time;\ninvoice 17 paid.";
  struct Case {
    const char* name;
    // Each operation reduces a blob to a string, so the held and pieced results can be compared
    // with one EXPECT_EQ.
    std::function<std::string(TCompressedBlob&)> op;
  };
  auto read = [](TBlob& b, Int64 position, Int64 count) {
    std::string out(64, '\0');
    // The buffer is cut to the count Read returns, so reads past the end give a short or empty
    // string.
    out.resize(static_cast<size_t>(b.Read(position, count, out.data())));
    return out;
  };
  const Case cases[] = {
      {"whole", [](TCompressedBlob& b) { return ReadAll(b) + std::to_string(b.Size()); }},
      {"part", [&](TCompressedBlob& b) { return read(b, 3, 5) + "|" + read(b, 30, 0) + "|" + read(b, 99, 1); }},
      {"state", [](TCompressedBlob& b) { return std::to_string(b.IsNull()) + std::to_string(b.IsEmpty()); }},
      {"write", [](TCompressedBlob& b) { b.Write(2, 3, "XYZ"); b.Write(99, 1, "!"); return ReadAll(b); }},
      {"truncate", [](TCompressedBlob& b) { b.Truncate(4); return ReadAll(b); }},
      {"clear", [](TCompressedBlob& b) { b.Clear(); return std::to_string(b.IsNull()) + ReadAll(b); }},
      {"add cr", [](TCompressedBlob& b) { b.AddCR(); return ReadAll(b); }},
      {"size uni", [](TCompressedBlob& b) { return std::to_string(b.GetSizeUni()); }},
      {"clone", [](TCompressedBlob& b) {
         TSharedRef<TBlob> c(b.Clone());
         b.Write(0, 1, "#");  // shared data: the clone sees the change
         return ReadAll(*c);
       }},
      {"commit", [](TCompressedBlob& b) {
         b.EnableRollback();
         b.Write(0, 4, "Kept");
         bool saved = b.CanRollback();
         b.Commit();
         b.Cancel();
         return std::to_string(saved) + std::to_string(b.CanRollback()) + ReadAll(b);
       }},
      {"set data", [](TCompressedBlob& b) {
         TSharedRef<TBlob> other(new TBlob);
         other->Write(0, 5, "other");
         b.CloneBlobData(other.get());
         return ReadAll(b) + std::to_string(b.IsNull());
       }},
      {"rollback", [](TCompressedBlob& b) {
         b.EnableRollback();
         b.Write(0, 4, "Kept");
         b.SetUseRollback(true);
         std::string old = ReadAll(b);
         b.SetUseRollback(false);
         std::string changed = ReadAll(b);
         b.Cancel();
         return old + "|" + changed + "|" + ReadAll(b);
       }},
      {"compress", [](TCompressedBlob& b) {
         std::string zeros(1000, '\0');
         b.Write(0, b.Size(), zeros.data());
         b.SetCompressed(true);
         return std::to_string(b.Compressed()) + std::to_string(ReadAll(b) == zeros);
       }},
      {"stream", [](TCompressedBlob& b) {
         TMemoryStream stream;
         b.SaveToStream(stream);
         return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
       }},
  };
  // Every case runs on the text and on an empty value.
  for (const std::string& value : {text, std::string()}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(value.size()) + " bytes");
      Blob h = held(value);
      EXPECT_TRUE(h->HoldsValue());
      Blob p = pieced(value);
      EXPECT_EQ(c.op(*h), c.op(*p));
    }
  }
  // A UTF-16 value held one byte a character behaves as its units in pieces,
  // read from any byte on.
  for (const std::string& value : {text, std::string()}) {
    // Each byte of the ASCII text is widened to one UTF-16 unit, and the bytes of those units
    // become the pieced twin's value.
    const std::u16string units(value.begin(), value.end());
    const std::string unitBytes(reinterpret_cast<const char*>(units.data()), 2 * units.size());
    for (const Case& c : cases) {
      if (std::string(c.name) == "size uni") continue;  // of 8-bit values
      SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(value.size()) + " characters held narrow");
      // CreateHoldingNarrow keeps one byte per character, yet must behave as the UTF-16 blob built
      // from unitBytes.
      Blob h(TBlob::CreateHoldingNarrow<TCompressedBlob>(value.data(), static_cast<Int64>(value.size())));
      EXPECT_TRUE(h->HoldsValue());
      Blob p = pieced(unitBytes, true);
      EXPECT_EQ(c.op(*h), c.op(*p));
    }
  }
  Blob narrow(TBlob::CreateHoldingNarrow<TCompressedBlob>(text.data(), static_cast<Int64>(text.size())));
  EXPECT_EQ(narrow->GetSizeAnsi(), static_cast<Int64>(text.size()));
  EXPECT_EQ(narrow->AsWideString(), String(text.begin(), text.end()));
  // Too long a value goes to pieces whole.
  for (size_t length : {size_t{MaxHeldBlobSize / 2}, size_t{MaxHeldBlobSize / 2 + 1}}) {
    const std::string value(length, 'n');
    Blob h(TBlob::CreateHoldingNarrow<TCompressedBlob>(value.data(), static_cast<Int64>(length)));
    EXPECT_EQ(h->HoldsValue(), length == MaxHeldBlobSize / 2);
    EXPECT_EQ(h->AsWideString(), String(length, u'n'));
  }

  // A held null value (a null cell of a loaded file) behaves as a new blob.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " of null");
    // CreateNull gives a held null value, which must match a freshly constructed blob in every
    // case.
    Blob h(TBlob::CreateNull<TCompressedBlob>(false));
    EXPECT_TRUE(h->HoldsValue());
    Blob p(new TCompressedBlob(false));
    EXPECT_EQ(c.op(*h), c.op(*p));
  }

  // A held empty value is present, not null.
  EXPECT_FALSE(held("")->IsNull());
  // Piece access makes the pieces.
  Blob h = held(text);
  // Asking for the first piece turns the held value into real pieces, and the blob stops holding
  // it.
  ASSERT_NE(h->FirstPiece(), nullptr);
  EXPECT_FALSE(h->HoldsValue());
  EXPECT_EQ(Raw(*h), text);

  // A UTF-16 value keeps its kind.
  String wide = u"řádek";
  // The length is given in bytes, two per UTF-16 unit, while GetSizeAnsi gives the five
  // characters.
  Blob w(TBlob::CreateHolding<TCompressedBlob>(true, wide.data(), static_cast<Integer>(2 * wide.size())));
  EXPECT_EQ(w->AsWideString(), wide);
  EXPECT_EQ(w->GetSizeAnsi(), 5);

  // Large values and the stored form of a compressed value go to pieces,
  // the latter recognised as compressed.
  EXPECT_FALSE(held(std::string(MaxHeldBlobSize + 1, 'x'))->HoldsValue());
  EXPECT_TRUE(held(std::string(MaxHeldBlobSize, 'x'))->HoldsValue());
  Blob source = pieced(std::string(3000, 'q'));
  source->SetCompressed(true);
  // Holding the stored form of a compressed value puts it into pieces, where its header is
  // recognised.
  Blob loaded = held(Raw(*source));
  EXPECT_FALSE(loaded->HoldsValue());
  EXPECT_TRUE(loaded->Compressed());
  EXPECT_EQ(ReadAll(*loaded), std::string(3000, 'q'));
}

// Held blobs lie packed side by side over several regions; each keeps its
// own bytes, and freeing them in any order (regions going back as they
// empty) disturbs none of the others.
TEST(CompressedBlob, PackedHeldBlobsKeepTheirBytes) {
  std::vector<TBlob*> blobs;
  // Lengths run from 0 to 96 and the index is appended, so no two values are equal and their sizes
  // vary.
  auto value = [](size_t i) { return std::string(i % 97, static_cast<char>('a' + i % 26)) + std::to_string(i); };
  for (size_t i = 0; i < 60000; ++i) {
    std::string v = value(i);
    // Raw pointers are kept, and each is released exactly once below.
    blobs.push_back(TBlob::CreateHolding<TCompressedBlob>(false, v.data(), static_cast<Integer>(v.size())));
  }
  std::mt19937 gen(7);
  std::vector<size_t> order(blobs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), gen);
  for (size_t k = 0; k < order.size(); ++k) {
    // On every third step, every 5000th blob that is still alive is checked, so survivors are
    // checked many times while the release order is random.
    if (k % 3 == 0) {
      for (size_t j = k; j < order.size(); j += 5000) EXPECT_EQ(ReadAll(*blobs[order[j]]), value(order[j]));
    }
    blobs[order[k]]->Release();
  }
}

TEST(VariantObject, HoldsAValue) {
  TSharedRef<TVariantObject> holder(new TVariantObject);
  EXPECT_TRUE(holder->Value().IsEmpty());
  holder->SetValue(Variant(u"text"));
  EXPECT_EQ(holder->Value().VarType(), varUString);
  // AddRef raises the count to 2 and Release lowers it back to 1, so the TSharedRef still frees
  // the object.
  holder->AddRef();
  EXPECT_EQ(holder->RefCount(), 2);
  holder->Release();
  EXPECT_STREQ(holder->ClassName(), "TVariantObject");
}

}  // namespace

}  // namespace compressed_blob_test
