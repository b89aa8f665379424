/*
 * Stores a blob value either as plain pieces or as a single deflate-compressed piece that starts
 * with a header: a mark followed by the uncompressed size as a 32-bit value. TCompressedBlobData
 * chooses between the two forms, and CompressFrom and UncompressTo convert between them. Reads and
 * writes of the whole value work directly on the compressed form. Any partial read, partial write
 * or resize first turns the value back into plain pieces. TCompressedBlob wraps this data for a
 * field and reports no compressed form when it holds its value itself or uses data of another
 * class.
 */
#include "table/CompressedBlob.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Exceptions.h"
#include "table/UnitNames.h"

namespace {

// Values of this size or less are never compressed.
constexpr Int64 MinCompressSize = 50;
// Deflate cannot expand data by more than this factor (a 258-byte match in
// two bits), so a stream of n bytes never inflates to more than n times it.
constexpr Int64 MaxInflateRatio = 1032;

[[noreturn]] void Fail(const char16_t* message) { throw Exception(message); }

}  // namespace

// --- TCompressedBlobData ------------------------------------------------------

Integer TCompressedBlobData::RecordedSize() const {
  // Returns 0, meaning plain, unless the first piece holds more than the header and begins with
  // the mark. It also returns 0 when the recorded size is not positive or is larger than the
  // stored stream could produce; for example, a 10-byte stream can claim at most 10320 bytes.
  if (FFirstPiece == nullptr || FFirstPiece->Used <= CCompressBlobHeaderSize) return 0;
  const Byte* header = PieceData(FFirstPiece);
  if (std::memcmp(header, CCompressBlobHeaderGuid, CCompressBlobHeaderGuidSize) != 0) return 0;
  // The uncompressed size follows the mark.
  TByteReader fields(header, CCompressBlobHeaderSize);
  fields.Seek(CCompressBlobHeaderGuidSize);
  const Integer size = fields.I32();
  Int64 stream = GetDataSize() - CCompressBlobHeaderSize;
  if (size <= 0 || size > stream * MaxInflateRatio) return 0;
  return size;
}

// A plain value fails the assertion, so call this only on compressed data.
Integer TCompressedBlobData::UnCompressedSize() const {
  Integer size = RecordedSize();
  Assert(size > 0, CompressedBlobUnit);
  return size;
}

// Gives the logical size: the recorded uncompressed size when compressed, otherwise the stored
// byte count.
Int64 TCompressedBlobData::GetSize() const {
  Integer size = RecordedSize();
  return size > 0 ? size : GetDataSize();
}

// For a compressed value, the stored bytes are the header plus the deflate stream.
Int64 TCompressedBlobData::GetCompressedSize() const {
  if (!IsCompressed()) Fail(u"Blob is not compressed");
  return GetDataSize();
}

// On success, replaces all pieces with one compressed piece and returns true. It leaves the value
// untouched and returns false when the input is empty or null, the piece would exceed
// MaxPieceSize, memory runs out, deflate fails, or the result is not smaller than the input. For
// 1000 input bytes, the piece gets 1232 bytes of room.
bool TCompressedBlobData::CompressFrom(const void* source, Int64 size) {
  // The piece must hold the header and deflate's worst case for size bytes.
  Int64 capacity = size + size / 5 + 32;
  if (size <= 0 || capacity > MaxPieceSize || source == nullptr) return false;

  PPieceHeader piece;
  try {
    AllocPiece(piece, static_cast<Integer>(capacity));
  } catch (const EOutOfMemory&) {
    return false;
  }
  z_stream zs{};
  bool finished = false;
  if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) == Z_OK) {
    zs.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    zs.avail_in = static_cast<uInt>(size);
    zs.next_out = PieceData(piece) + CCompressBlobHeaderSize;
    zs.avail_out = static_cast<uInt>(capacity - CCompressBlobHeaderSize);
    // A single Z_FINISH call must complete the stream. If the piece is too small for the output,
    // deflate does not return Z_STREAM_END and the value stays plain.
    finished = deflate(&zs, Z_FINISH) == Z_STREAM_END;
    deflateEnd(&zs);
  }
  Int64 used = static_cast<Int64>(zs.total_out) + CCompressBlobHeaderSize;
  // Compression is kept only if it saves space: 1000 input bytes must give at most 999 bytes,
  // header included.
  if (!finished || used >= size) {
    std::free(piece);
    return false;
  }

  Byte* header = PieceData(piece);
  std::memcpy(header, CCompressBlobHeaderGuid, CCompressBlobHeaderGuidSize);
  Cardinal recorded = static_cast<Cardinal>(size);
  // The uncompressed size goes into bytes 16 to 19, lowest byte first.
  for (int i = 0; i < 4; ++i) header[16 + i] = static_cast<Byte>(recorded >> (8 * i));
  piece->Used = static_cast<Integer>(used);
  try {
    CompressPiece(piece);
  } catch (const EOutOfMemory&) {
    // The piece keeps its spare room; the value is the same.
  }
  // The old pieces are freed only now because source may point into them; SetCompressed passes the
  // first piece's own data.
  FreeAllPieces();
  AppendPiece(piece);
  return true;
}

// Inflates the whole value into dest. On entry destLen is the expected size; on return it is the
// produced size. A bad header, size or stream raises an exception.
void TCompressedBlobData::UncompressTo(void* dest, Int64& destLen) {
  Assert(FFirstPiece != nullptr, CompressedBlobUnit);
  // Merging every piece into the first makes the compressed stream contiguous, so one inflate call
  // can read all of it.
  Defrag(0);
  if (FFirstPiece->Used <= CCompressBlobHeaderSize) Fail(u"Invalid compressed blob size");
  const Byte* header = PieceData(FFirstPiece);
  if (std::memcmp(header, CCompressBlobHeaderGuid, CCompressBlobHeaderGuidSize) != 0) {
    Fail(u"Invalid compressed blob header");
  }
  Int64 stream = FFirstPiece->Used - CCompressBlobHeaderSize;
  if (destLen <= 0 || destLen > stream * MaxInflateRatio || destLen > std::numeric_limits<Integer>::max()) {
    Fail(u"Invalid compressed blob size");
  }

  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) Fail(u"Invalid compressed blob data");
  zs.next_in = const_cast<Bytef*>(header + CCompressBlobHeaderSize);
  zs.avail_in = static_cast<uInt>(stream);
  zs.next_out = static_cast<Bytef*>(dest);
  zs.avail_out = static_cast<uInt>(destLen);
  int rc = inflate(&zs, Z_FINISH);
  Int64 produced = static_cast<Int64>(zs.total_out);
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) Fail(u"Invalid compressed blob data");
  // Output shorter than expected is treated as damage. Since a Z_STREAM_END result cannot exceed
  // destLen, destLen keeps its value here.
  if (produced < destLen) Fail(u"Invalid uncompressed blob size");
  destLen = produced;
}

// Returns false only when there is no data or the form already matches. A request to compress
// still returns true when the value stays plain: it is 50 bytes or less, still spans several
// pieces after Defrag, or does not shrink.
bool TCompressedBlobData::SetCompressed(bool value) {
  if (FFirstPiece == nullptr || IsCompressed() == value) return false;
  if (value) {
    if (GetDataSize() > MinCompressSize) {
      Defrag(0);
      // A value too large for one piece is left plain.
      if (FFirstPiece->Next == nullptr) CompressFrom(PieceData(FFirstPiece), FFirstPiece->Used);
    }
    return true;
  }
  // Decompressing replaces the pieces with one plain piece of exactly the recorded size. That
  // piece is freed again if inflating fails.
  Integer size = UnCompressedSize();
  PPieceHeader piece;
  AllocPiece(piece, size);
  try {
    Int64 length = size;
    UncompressTo(PieceData(piece), length);
  } catch (...) {
    std::free(piece);
    throw;
  }
  piece->Used = size;
  FreeAllPieces();
  AppendPiece(piece);
  return true;
}

void TCompressedBlobData::SetSize(Int64 value) {
  // A compressed value may only be emptied or kept at its current size; any other size fails the
  // assertion.
  if (IsCompressed()) Assert(value == 0 || value == GetSize(), CompressedBlobUnit);
  TCRBlobData::SetSize(value);
}

void TCompressedBlobData::Truncate(Int64 newSize) {
  // Cutting to a non-zero size needs plain bytes, so the value is decompressed first.
  if (newSize != 0) SetCompressed(false);
  TCRBlobData::Truncate(newSize);
}

Int64 TCompressedBlobData::Read(Int64 position, Int64 count, void* dest) {
  if (IsCompressed()) {
    Int64 size = GetSize();
    // A whole-value read (position 0, count 0 or the full size) inflates straight into dest and
    // keeps the stored form. Any other range permanently decompresses the value before the plain
    // read.
    if (position == 0 && (count == 0 || count == size)) {
      Assert(dest != nullptr, CompressedBlobUnit);
      UncompressTo(dest, size);
      return size;
    }
    SetCompressed(false);
  }
  return TCRBlobData::Read(position, count, dest);
}

void TCompressedBlobData::Write(Int64 position, Int64 count, const void* source) {
  if (IsCompressed()) {
    // Overwriting the whole value recompresses the new bytes. If they are 50 bytes or less or do
    // not shrink, the emptied value gets a plain write instead. Partial writes decompress first.
    if (position == 0 && count == GetSize()) {
      FreeAllPieces();
      if (count > MinCompressSize && CompressFrom(source, count)) {
        FIsNull = false;
        return;
      }
    } else {
      SetCompressed(false);
    }
  }
  TCRBlobData::Write(position, count, source);
}

// --- TCompressedBlob ---------------------------------------------------------

TCompressedBlob::TCompressedBlob(bool isUnicode) : TBlob(isUnicode, new TCompressedBlobData) {}

TCRBlobData* TCompressedBlob::CreateBlobData() { return new TCompressedBlobData; }

bool TCompressedBlob::Compressed() const {
  // A held value is never a compressed one (BlobCanHold).
  if (FHeld) return false;
  // Data of another class, such as data shared from a plain blob, counts as not compressed.
  auto* data = dynamic_cast<TCompressedBlobData*>(FData);
  return data != nullptr && data->IsCompressed();
}

void TCompressedBlob::SetCompressed(bool value) {
  CheckValid();
  CheckValue();
  // Data shared from a plain blob has no compressed form.
  if (auto* data = dynamic_cast<TCompressedBlobData*>(Data())) data->SetCompressed(value);
}

Int64 TCompressedBlob::CompressedSize() const {
  auto* data = FHeld ? nullptr : dynamic_cast<TCompressedBlobData*>(FData);
  // A held value or data of another class has no compressed size to report.
  if (data == nullptr) throw Exception(u"Blob is not compressed");
  return data->GetCompressedSize();
}
