#include "runtime/CBlobStream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Exceptions.h"

namespace {

constexpr char Signature[] = "PKZ#900";
constexpr size_t SignatureSize = 7;
constexpr char AlgorithmLetters[] = "ZBPM";
constexpr size_t ChunkSize = 1 << 16;
// Deflate never shrinks data by more than this factor, so a stored size
// beyond it is a lie and is not allocated.
constexpr Int64 MaxDeflateRatio = 1032;

// The algorithm of a header letter, or -1 for none of the four.
int AlgorithmOfLetter(Byte letter) {
  for (int k = 0; k < 4; ++k)
    if (letter == static_cast<Byte>(AlgorithmLetters[k])) return k;
  return -1;
}

[[noreturn]] void RaiseAlgorithm(TksCompressionAlgorithm alg) {
  switch (alg) {
    case caBZIP: throw Exception(u"BZIP compression not defined");
    case caPPM: throw Exception(u"PPM compression not defined");
    case caLZMA: throw Exception(u"LZMA compression not defined");
    default: throw Exception(u"CompressionAlg out of range");
  }
}

int ZlibLevel(TksCompressionLevel level) {
  switch (level) {
    case TksCompressionLevel::clNone: return 0;
    case TksCompressionLevel::clFastest: return 1;
    case TksCompressionLevel::clMax: return 9;
    default: return 6;
  }
}

}  // namespace

bool CBlobHasHeader(const Byte* bytes, Int64 length, Integer* size) {
  if (length < TCBlobStream::HeaderSize) return false;
  TByteReader reader(bytes, TCBlobStream::HeaderSize);
  if (std::memcmp(reader.Bytes(SignatureSize).data(), Signature, SignatureSize) != 0) return false;
  if (AlgorithmOfLetter(reader.U8()) < 0) return false;
  const Integer stored = reader.I32();
  if (size) *size = stored;
  return true;
}

TCBlobStream::TCBlobStream(TStream* stream, bool doCompress, bool freeStream)
    : FBuffer(stream), FDoCompress(doCompress), FFreeStream(freeStream) {
  if (!FDoCompress) {
    try {
      DecompressBlob();
    } catch (...) {
      if (FFreeStream) delete FBuffer;
      throw;
    }
  }
}

TCBlobStream::~TCBlobStream() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; writers that must know call Close.
  }
  if (FFreeStream) delete FBuffer;
}

void TCBlobStream::Close() {
  if (FClosed || !FDoCompress || !FCompressed) return;
  FClosed = true;
  const Int64 n = FMemory.Size();
  // Below the minimum, beyond what the header's size can hold, or already
  // carrying a header, the value is stored as it is.
  if (n < MinCompressSize || n > std::numeric_limits<Integer>::max() || DetectSelfCompression() ||
      !CompressInto(ZlibLevel(FCompressionLevel)))
    StoreRaw();
}

void TCBlobStream::StoreRaw() {
  FBuffer->Seek(0, TSeekOrigin::soBeginning);
  FBuffer->SetSize(0);
  FBuffer->WriteBuffer(FMemory.Memory(), FMemory.Size());
  FCompressed = false;
}

// Writes header and zlib stream into the field stream; false, with the
// field stream in any state, when deflate fails or the result would not
// be smaller than the value.
bool TCBlobStream::CompressInto(int level) {
  if (FCompressionAlg != caZLIB) RaiseAlgorithm(FCompressionAlg);
  const Int64 n = FMemory.Size();
  Byte header[HeaderSize] = {};
  std::memcpy(header, Signature, SignatureSize);
  header[7] = static_cast<Byte>(AlgorithmLetters[FCompressionAlg]);
  for (int k = 0; k < 4; ++k) header[8 + k] = static_cast<Byte>(static_cast<UInt64>(n) >> (8 * k));

  z_stream zs{};
  if (deflateInit(&zs, level) != Z_OK) return false;
  FBuffer->Seek(0, TSeekOrigin::soBeginning);
  FBuffer->SetSize(0);
  FBuffer->WriteBuffer(header, HeaderSize);
  zs.next_in = FMemory.Memory();
  zs.avail_in = static_cast<uInt>(n);
  Byte out[ChunkSize];
  int rc = Z_OK;
  bool ok = true;
  while (rc != Z_STREAM_END && ok) {
    zs.next_out = out;
    zs.avail_out = ChunkSize;
    rc = deflate(&zs, Z_FINISH);
    const size_t produced = ChunkSize - zs.avail_out;
    ok = (rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR) && static_cast<Int64>(zs.total_out) < n;
    if (ok) FBuffer->WriteBuffer(out, static_cast<Int64>(produced));
  }
  ok = ok && zs.total_out > 0;
  deflateEnd(&zs);
  return ok;
}

bool TCBlobStream::DetectSelfCompression() const {
  return CBlobHasHeader(FMemory.Memory(), static_cast<Int64>(FMemory.Bytes().size()));
}

void TCBlobStream::DetectCompression() {
  FBuffer->Seek(0, TSeekOrigin::soBeginning);
  Byte header[HeaderSize];
  const Int64 got = FBuffer->Read(header, HeaderSize);
  FCompressed = false;
  if (got == HeaderSize && std::memcmp(header, Signature, SignatureSize) == 0) {
    const int alg = AlgorithmOfLetter(header[7]);
    if (alg >= 0) {
      SetCompressionAlg(static_cast<TksCompressionAlgorithm>(alg));
      CBlobHasHeader(header, HeaderSize, &FUnCompressedSize);
      FCompressed = true;
    }
  }
  FBuffer->Seek(0, TSeekOrigin::soBeginning);
}

void TCBlobStream::DecompressBlob() {
  DetectCompression();
  if (!FCompressed) return;
  FCompressed = false;
  const Int64 payload = FBuffer->Size() - HeaderSize;
  // A size the payload cannot hold is a damaged or hostile header: the
  // stored bytes are the value, and nothing that large is allocated.
  if (FUnCompressedSize <= 0 || FUnCompressedSize > payload * MaxDeflateRatio) return;
  // The memory grows with what inflating yields, up to the stored size, so
  // a false size never allocates more than the real value needs.
  const Int64 declared = FUnCompressedSize;
  FMemory.SetSize(std::min(declared, std::max<Int64>(payload * 4, ChunkSize)));
  FBuffer->Seek(HeaderSize, TSeekOrigin::soBeginning);
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) {
    FMemory.Clear();
    return;
  }
  zs.next_out = FMemory.Memory();
  zs.avail_out = static_cast<uInt>(FMemory.Size());
  Byte in[ChunkSize];
  Byte spare;
  int rc = Z_OK;
  bool overflow = false;
  while (rc == Z_OK) {
    if (zs.avail_in == 0) {
      const Int64 got = FBuffer->Read(in, ChunkSize);
      if (got <= 0) break;
      zs.next_in = in;
      zs.avail_in = static_cast<uInt>(got);
    }
    if (zs.avail_out == 0) {
      const Int64 done = static_cast<Int64>(zs.total_out);
      if (done < declared) {
        FMemory.SetSize(std::min(declared, done * 2));
        zs.next_out = FMemory.Memory() + done;
        zs.avail_out = static_cast<uInt>(FMemory.Size() - done);
      } else {
        // Room for one byte more than the header promised: any output
        // here means the value is larger than stored, so it is refused.
        zs.next_out = &spare;
        zs.avail_out = 1;
        overflow = true;
      }
    }
    rc = inflate(&zs, Z_NO_FLUSH);
    if (overflow && zs.avail_out == 0) break;
  }
  const bool ok = rc == Z_STREAM_END && zs.total_out == static_cast<uLong>(FUnCompressedSize);
  inflateEnd(&zs);
  FBuffer->Seek(0, TSeekOrigin::soBeginning);
  if (!ok) {
    FMemory.Clear();
    return;
  }
  FCompressed = true;
  FMemory.Seek(0, TSeekOrigin::soBeginning);
}

void TCBlobStream::SetCompressed(bool value) {
  if (!FDoCompress) return;
  if (Seek(0, TSeekOrigin::soCurrent) != 0) throw Exception(u"Modify Compressed property before first write");
  FCompressed = value;
}

void TCBlobStream::SetCompressionAlg(TksCompressionAlgorithm value) {
  if (value != caZLIB) RaiseAlgorithm(value);
  FCompressionAlg = value;
}

Int64 TCBlobStream::Read(void* buffer, Int64 count) {
  return FCompressed ? FMemory.Read(buffer, count) : FBuffer->Read(buffer, count);
}

Int64 TCBlobStream::Write(const void* buffer, Int64 count) {
  return FCompressed ? FMemory.Write(buffer, count) : FBuffer->Write(buffer, count);
}

Int64 TCBlobStream::Seek(Int64 offset, TSeekOrigin origin) {
  return FCompressed ? FMemory.Seek(offset, origin) : FBuffer->Seek(offset, origin);
}

void TCBlobStream::SetSize(Int64 newSize) {
  if (FCompressed)
    FMemory.SetSize(newSize);
  else
    FBuffer->SetSize(newSize);
}

Int64 TCBlobStream::Size() { return FCompressed ? FMemory.Size() : FBuffer->Size(); }
