/*
 * Implements the blob piece store: the value is the used bytes of a doubly linked chain of
 * malloc'd pieces, each a TPieceHeader followed by its data. Read and Write walk the chain summing
 * Used to find byte positions; Write overwrites in place, then fills spare room, then appends new
 * pieces. Defrag and the line-end conversions detach the chain and stream it through PieceCursor
 * into freshly appended pieces, freeing each source piece once it is consumed. AllocPiece,
 * AppendPiece, DeletePiece and ReallocPiece keep FFirstPiece, FLastPiece and each piece's Blob
 * link in step. Text operations call the virtual EnsurePlain first, so a derived store can bring
 * its pieces into plain form.
 */
#include "table/BlobData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "table/UnitNames.h"

// Both position translations end their failing paths here, which is why they need no return value
// after the call.
void RaiseInvalidBlobPosition() { throw Exception(u"Invalid BLOB position"); }

namespace {

// Views the piece's used bytes without copying; the view is valid only while the piece is alive
// and unchanged.
std::string_view PieceBytes(PPieceHeader piece) {
  return {reinterpret_cast<const char*>(PieceData(piece)), static_cast<size_t>(piece->Used)};
}

// The whole UTF-16 units of a piece (a trailing odd byte is not a unit).
String PieceUnits(PPieceHeader piece) {
  // Example: Used 5 gives 2 units, and 4 bytes are copied.
  String units(static_cast<size_t>(piece->Used / 2), u'\0');
  std::memcpy(units.data(), PieceData(piece), units.size() * 2);
  return units;
}

// Length in UTF-16 units of the character starting at text[i].
size_t CharUnits(StringView text, size_t i) {
  // Only a high surrogate followed by a low surrogate counts as one character of two units; an
  // unpaired surrogate, or a high surrogate at the end of text, counts as one unit.
  if (i + 1 < text.size() && text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 &&
      text[i + 1] <= 0xDFFF) {
    return 2;
  }
  return 1;
}

// Reads a detached piece list front to back with a few bytes of look-ahead,
// freeing each piece as soon as it has been consumed.
class PieceCursor {
 public:
  // Skip(0) frees any empty pieces at the front, so FPiece ends up as a piece with data or null.
  PieceCursor(PPieceHeader first, Int64 total) : FPiece(first), FRemaining(total) { Skip(0); }
  // The cursor owns the detached list: whatever has not been skipped yet is freed here, and that
  // includes the case where a conversion throws partway.
  ~PieceCursor() {
    while (FPiece != nullptr) {
      PPieceHeader next = FPiece->Next;
      std::free(FPiece);
      FPiece = next;
    }
  }
  PieceCursor(const PieceCursor&) = delete;
  PieceCursor& operator=(const PieceCursor&) = delete;

  // Counts down from the total given at construction as bytes are skipped; callers loop until it
  // reaches 0.
  Int64 Remaining() const { return FRemaining; }

  // Copies up to n bytes from the current position; returns how many there were.
  int Peek(Byte* out, int n) const {
    // Works on local copies of the piece and offset, so peeking never advances or frees anything.
    // Example: at offset 3 of a 4-byte piece, Peek(out, 2) takes 1 byte there and 1 from the next
    // piece.
    int got = 0;
    PPieceHeader piece = FPiece;
    Integer offset = FOffset;
    while (piece != nullptr && got < n) {
      int take = std::min(piece->Used - offset, n - got);
      if (take > 0) {
        std::memcpy(out + got, PieceData(piece) + offset, static_cast<size_t>(take));
        got += take;
        offset += take;
      } else {
        // take is 0 or less once this piece is used up, and also for an empty piece, so the walk
        // moves on to the next piece.
        piece = piece->Next;
        offset = 0;
      }
    }
    return got;
  }

  // Frees every piece that has been wholly passed and carries the leftover offset into the next
  // one. Example: at FOffset 3 in a 4-byte piece, Skip(2) gives 5, frees that piece and leaves
  // FOffset 1.
  void Skip(int n) {
    FRemaining -= n;
    FOffset += n;
    while (FPiece != nullptr && FOffset >= FPiece->Used) {
      FOffset -= FPiece->Used;
      PPieceHeader next = FPiece->Next;
      std::free(FPiece);
      FPiece = next;
    }
  }

 private:
  PPieceHeader FPiece;
  Integer FOffset = 0;
  Int64 FRemaining;
};

}  // namespace

TCRBlobData::~TCRBlobData() { FreeAllPieces(); }

void TCRBlobData::FreeAllPieces() {
  PPieceHeader piece = FFirstPiece;
  while (piece != nullptr) {
    PPieceHeader next = piece->Next;
    std::free(piece);
    piece = next;
  }
  // Both ends are reset so the store reads as empty; FIsNull is left to the caller.
  FFirstPiece = nullptr;
  FLastPiece = nullptr;
}

// Empty pieces and spare capacity add nothing; the cost grows with the number of pieces.
Int64 TCRBlobData::GetDataSize() const {
  Int64 size = 0;
  for (PPieceHeader piece = FFirstPiece; piece != nullptr; piece = piece->Next) size += piece->Used;
  return size;
}

// A store with pieces is still empty when none of them holds a used byte.
bool TCRBlobData::IsEmpty() const {
  for (PPieceHeader piece = FFirstPiece; piece != nullptr; piece = piece->Next) {
    if (piece->Used > 0) return false;
  }
  return true;
}

void TCRBlobData::SetPieceSize(Integer value) {
  Assert(value > 0 && value <= MaxPieceSize, BlobDataUnit);
  FPieceSize = value;
}

void TCRBlobData::Clear() {
  // This differs from Truncate(0) only in making the value null again.
  Truncate(0);
  FIsNull = true;
}

void TCRBlobData::Truncate(Int64 newSize) {
  Assert(newSize >= 0, BlobDataUnit);
  // A size of 0 frees the whole chain instead of keeping empty pieces.
  if (newSize == 0) {
    FreeAllPieces();
    return;
  }
  Int64 total = 0;
  for (PPieceHeader piece = FFirstPiece; piece != nullptr; piece = piece->Next) {
    // Pieces stay linked and keep their capacity. The piece holding the cut has Used reduced, and
    // each later piece drops to 0. Example: pieces of 10, 10 and 10 with newSize 15 give Used 10,
    // 5 and 0. A newSize above the current size changes nothing.
    if (total + piece->Used > newSize) piece->Used = static_cast<Integer>(newSize - total);
    total += piece->Used;
  }
}

void TCRBlobData::SetSize(Int64 value) {
  Assert(value >= 0, BlobDataUnit);
  // GetSize is virtual, so the derived store's idea of the size decides whether to cut or extend.
  Int64 size = GetSize();
  if (value < size) {
    Truncate(value);
    return;
  }
  // Extend with zero bytes, in one piece unless that would exceed a piece's limit.
  for (Int64 rest = value - size; rest > 0;) {
    // Zeroed pieces are appended after all existing pieces, and spare room in those pieces stays
    // unused. FPieceSize plays no part here.
    Integer n = static_cast<Integer>(std::min<Int64>(rest, MaxPieceSize));
    PPieceHeader piece;
    AllocPiece(piece, n);
    std::memset(PieceData(piece), 0, static_cast<size_t>(n));
    piece->Used = n;
    AppendPiece(piece);
    rest -= n;
  }
}

Int64 TCRBlobData::Read(Int64 position, Int64 count, void* dest) {
  Assert(position >= 0 && count >= 0, BlobDataUnit);
  // An empty store reads nothing, and dest may be null then; dest is checked only once there is
  // something to copy.
  if (FFirstPiece == nullptr) return 0;
  Int64 size = GetDataSize();
  if (position >= size) return 0;
  // Example: size 100, position 90 and count 50 give count 10; count 0 gives the same 10.
  if (count == 0 || count > size - position) count = size - position;
  Assert(dest != nullptr, BlobDataUnit);

  Byte* out = static_cast<Byte*>(dest);
  Int64 left = count;
  Int64 pieceStart = 0;
  // pieceStart is the value offset of each piece's first byte. Pieces before position are passed
  // over; once copying starts, position keeps pace, so offset is 0 in every later piece.
  for (PPieceHeader piece = FFirstPiece; piece != nullptr && left > 0; piece = piece->Next) {
    Int64 pieceEnd = pieceStart + piece->Used;
    if (position < pieceEnd) {
      Int64 offset = position - pieceStart;
      Int64 n = std::min(pieceEnd - position, left);
      std::memcpy(out, PieceData(piece) + offset, static_cast<size_t>(n));
      out += n;
      position += n;
      left -= n;
    }
    pieceStart = pieceEnd;
  }
  return count;
}

void TCRBlobData::Write(Int64 position, Int64 count, const void* source) {
  // FIsNull is cleared before any check, so even a count of 0 marks the value not null.
  FIsNull = false;
  Assert(position >= 0 && count >= 0, BlobDataUnit);
  if (count == 0) return;
  Assert(source != nullptr, BlobDataUnit);

  const Byte* in = static_cast<const Byte*>(source);
  Int64 left = count;
  Int64 size = GetDataSize();
  if (position > size) position = size;  // a write never leaves a gap

  // Overwrite the existing bytes in place.
  Int64 pieceStart = 0;
  // Empty pieces are skipped, so they move neither pieceStart nor lastWithData.
  PPieceHeader lastWithData = nullptr;
  for (PPieceHeader piece = FFirstPiece; piece != nullptr; piece = piece->Next) {
    if (piece->Used == 0) continue;
    lastWithData = piece;
    Int64 pieceEnd = pieceStart + piece->Used;
    // The scan goes on past the written range only to find lastWithData for the append steps.
    if (left > 0 && position < pieceEnd) {
      Int64 offset = position - pieceStart;
      Int64 n = std::min(pieceEnd - position, left);
      std::memcpy(PieceData(piece) + offset, in, static_cast<size_t>(n));
      in += n;
      position += n;
      left -= n;
    }
    pieceStart = pieceEnd;
  }
  if (left == 0) return;

  // Append into the spare room of the last piece holding data and of the
  // empty pieces after it; room in front of data must stay unused.
  PPieceHeader piece = lastWithData != nullptr ? lastWithData : FFirstPiece;
  // When no piece holds data, filling starts at the first piece. Spare room in pieces before
  // lastWithData is passed over.
  for (; piece != nullptr && left > 0; piece = piece->Next) {
    Int64 n = std::min<Int64>(piece->Size - piece->Used, left);
    if (n <= 0) continue;
    std::memcpy(PieceData(piece) + piece->Used, in, static_cast<size_t>(n));
    piece->Used += static_cast<Integer>(n);
    in += n;
    left -= n;
  }

  // New pieces, no larger than the whole write when that is smaller than a piece.
  Integer newSize = static_cast<Integer>(std::min<Int64>(FPieceSize, count));
  while (left > 0) {
    PPieceHeader fresh;
    AllocPiece(fresh, newSize);
    Integer n = static_cast<Integer>(std::min<Int64>(newSize, left));
    std::memcpy(PieceData(fresh), in, static_cast<size_t>(n));
    fresh->Used = n;
    AppendPiece(fresh);
    in += n;
    left -= n;
  }
}

void TCRBlobData::Compress() {
  // next is read first because FreePiece frees the current piece and CompressPiece may move it.
  PPieceHeader piece = FFirstPiece;
  while (piece != nullptr) {
    PPieceHeader next = piece->Next;
    if (piece->Used == 0) {
      FreePiece(piece);
    } else {
      CompressPiece(piece);
    }
    piece = next;
  }
}

void TCRBlobData::Defrag(Integer minPieceSize) {
  // An empty store has nothing to merge.
  if (FFirstPiece == nullptr) return;
  Int64 size = GetDataSize();
  Int64 target = minPieceSize;
  // target is the requested minimum. A value of 0 or less, or one above the data size, means the
  // whole size; the result is then capped at MaxPieceSize. Example: size 1000 with minPieceSize
  // 300 gives 300, and with 0 gives 1000.
  if (target <= 0 || target > size) target = size;
  target = std::min<Int64>(target, MaxPieceSize);

  // Find the first piece that is short and does not hold all remaining data;
  // empty pieces on the way are dropped.
  Int64 remaining = size;
  PPieceHeader fill = FFirstPiece;
  // remaining counts the data bytes from fill onward. A short piece that holds all of them is the
  // last one with data and needs no merging.
  while (fill != nullptr) {
    PPieceHeader next = fill->Next;
    if (fill->Used == 0) {
      FreePiece(fill);
    } else if (fill->Used < target && fill->Used < remaining) {
      break;
    } else {
      remaining -= fill->Used;
    }
    fill = next;
  }
  // Each piece with data is already long enough, or only the last one is short.
  if (fill == nullptr) return;

  // Grow the short piece and pour the following pieces into it (and into
  // further pieces of the target size); the sources are freed as they empty.
  ReallocPiece(fill, static_cast<Integer>(target));
  // Everything after fill is detached into the cursor, and fill becomes the list's end, so new
  // pieces append after it.
  PieceCursor source(fill->Next, remaining - fill->Used);
  fill->Next = nullptr;
  FLastPiece = fill;
  while (source.Remaining() > 0) {
    if (fill->Used == fill->Size) {
      // Example: with target 300 and 450 bytes left, the new pieces have sizes 300 and then 150.
      // AllocPiece returns them unlisted, as AppendPiece requires.
      AllocPiece(fill, static_cast<Integer>(std::min(target, source.Remaining())));
      AppendPiece(fill);
    }
    Integer room = fill->Size - fill->Used;
    int n = source.Peek(PieceData(fill) + fill->Used, room);
    if (n == 0) break;  // the pieces hold less than their sizes said
    fill->Used += n;
    source.Skip(n);
  }
}

void TCRBlobData::CopyTo(TCRBlobData* dest) {
  Assert(dest != nullptr && dest != this, BlobDataUnit);
  // dest's old pieces are freed first, and dest then takes this store's null flag.
  dest->Truncate(0);
  dest->FIsNull = FIsNull;
  // With no pieces, dest also ends up with none.
  if (FFirstPiece == nullptr) return;

  // Copy first so that a failed allocation leaves both stores as they were.
  Int64 size = GetDataSize();
  PPieceHeader copyFirst = nullptr;
  PPieceHeader copyLast = nullptr;
  try {
    PPieceHeader from = FFirstPiece;
    Integer fromOffset = 0;
    // Copied pieces are up to MaxPieceSize each, so a value below that becomes one packed piece
    // however the source was split.
    for (Int64 rest = size; rest > 0;) {
      PPieceHeader piece;
      AllocPiece(piece, static_cast<Integer>(std::min<Int64>(rest, MaxPieceSize)));
      while (piece->Used < piece->Size) {
        // Source pieces that are used up, and pieces with Used 0, are stepped over here.
        if (fromOffset == from->Used) {
          from = from->Next;
          fromOffset = 0;
          continue;
        }
        Integer n = std::min(piece->Size - piece->Used, from->Used - fromOffset);
        std::memcpy(PieceData(piece) + piece->Used, PieceData(from) + fromOffset, static_cast<size_t>(n));
        piece->Used += n;
        fromOffset += n;
      }
      // Copied pieces are marked as this store's, as AppendPiece would mark them, but they stay
      // outside FFirstPiece's chain until the swap below.
      piece->Blob = this;
      piece->Prev = copyLast;
      if (copyLast != nullptr) copyLast->Next = piece; else copyFirst = piece;
      copyLast = piece;
      rest -= piece->Used;
    }
  } catch (...) {
    // Only the partial copy is freed before the exception passes on; this store's chain has not
    // been touched.
    for (PPieceHeader piece = copyFirst; piece != nullptr;) {
      PPieceHeader next = piece->Next;
      std::free(piece);
      piece = next;
    }
    throw;
  }

  // The original pieces move to dest without copying. Each Blob link is repointed so that dest's
  // piece operations accept them, and this store takes the copy.
  for (PPieceHeader piece = FFirstPiece; piece != nullptr; piece = piece->Next) piece->Blob = dest;
  dest->FFirstPiece = FFirstPiece;
  dest->FLastPiece = FLastPiece;
  FFirstPiece = copyFirst;
  FLastPiece = copyLast;
}

// --- line ends ---------------------------------------------------------------

template <int UnitSize>
void TCRBlobData::ConvertLineEnds(bool addCR) {
  // Runs before the chain is detached, so the bytes converted are the plain text.
  EnsurePlain();
  if (FFirstPiece == nullptr) return;

  static_assert(UnitSize == 1 || UnitSize == 2);
  static constexpr Byte CRLF[4] = {13, 0, 10, 0};
  static constexpr Byte CRLF8[2] = {13, 10};
  // For UTF-16 the units are little-endian; lf points to the second unit of the CR LF pair.
  const Byte* crlf = UnitSize == 1 ? CRLF8 : CRLF;
  const Byte* lf = crlf + UnitSize;

  // The whole chain moves into the cursor, and the converted text is appended to the store, which
  // is now empty, while the cursor frees the source.
  PieceCursor source(FFirstPiece, GetDataSize());
  FFirstPiece = nullptr;
  FLastPiece = nullptr;

  PPieceHeader dest = nullptr;
  auto emit = [&](const Byte* bytes, unsigned n) {
    // Adding keeps room for a whole CR LF; removing fills pieces to the brim.
    Integer need = addCR ? 2 * UnitSize : static_cast<Integer>(n);
    if (dest == nullptr || dest->Size - dest->Used < need) {
      Int64 rest = source.Remaining();
      // When adding, a new piece is twice the input left if that is below FPieceSize, and
      // FPieceSize otherwise; when removing, it is the input left, up to FPieceSize. The size is
      // then raised to need and capped at MaxPieceSize. Example: adding with 100 bytes left gives
      // a 200-byte piece.
      Int64 size = addCR ? (rest < FPieceSize / 2 ? 2 * rest : FPieceSize) : std::min<Int64>(rest, FPieceSize);
      size = std::min<Int64>(std::max<Int64>(size, need), MaxPieceSize);
      AllocPiece(dest, static_cast<Integer>(size));
      AppendPiece(dest);
    }
    std::memcpy(PieceData(dest) + dest->Used, bytes, n);
    dest->Used += static_cast<Integer>(n);
  };
  // Reads one unit: a byte, or a little-endian 16-bit value.
  auto unitAt = [](const Byte* p) { return UnitSize == 1 ? p[0] : static_cast<Word>(p[0] | (p[1] << 8)); };

  Byte buf[2 * UnitSize];
  while (source.Remaining() > 0) {
    // Two units are peeked so that a CR can be matched with the LF after it, even across a piece
    // boundary.
    int got = source.Peek(buf, 2 * UnitSize);
    if (got == 0) break;
    if (got < UnitSize) {  // the odd last byte of UTF-16 data
      emit(buf, 1);
      source.Skip(1);
      continue;
    }
    Word unit = unitAt(buf);
    // Example in 8-bit text: the bytes CR LF form one pair. Removing writes LF and skips 2 bytes;
    // adding writes CR LF back unchanged.
    bool pair = unit == 13 && got == 2 * UnitSize && unitAt(buf + UnitSize) == 10;
    if (pair) {
      if (addCR) emit(crlf, 2 * UnitSize); else emit(lf, UnitSize);
      source.Skip(2 * UnitSize);
    } else if (addCR && (unit == 10 || (UnitSize == 1 && unit == 13 && got == 1))) {
      // A lone LF, and a CR that ends 8-bit text, become CR LF.
      emit(crlf, 2 * UnitSize);
      source.Skip(UnitSize);
    } else {
      // Any other unit is copied as it stands, including a CR that is not followed by LF when
      // removing.
      emit(buf, UnitSize);
      source.Skip(UnitSize);
    }
  }
}

// Each entry point picks the unit width: 1 for 8-bit text, 2 for UTF-16.
void TCRBlobData::AddCRString() { ConvertLineEnds<1>(true); }
void TCRBlobData::RemoveCRString() { ConvertLineEnds<1>(false); }
void TCRBlobData::AddCRUnicode() { ConvertLineEnds<2>(true); }
void TCRBlobData::RemoveCRUnicode() { ConvertLineEnds<2>(false); }

// --- 8-bit and UTF-16 sizes and positions -------------------------------------

Int64 TCRBlobData::GetSizeAnsi() {
  // Without a multi-byte code page, each UTF-16 unit is one 8-bit byte, so the size halves.
  // Otherwise the whole units of each piece are measured as 8-bit text.
  if (!IsMultiByteAnsiCodePage()) return GetSize() / 2;
  EnsurePlain();
  Int64 size = 0;
  for (PPieceHeader piece = FFirstPiece; piece != nullptr; piece = piece->Next) {
    size += static_cast<Int64>(Utf16LengthAsAnsi(PieceUnits(piece)));
  }
  return size;
}

Int64 TCRBlobData::GetSizeUni() {
  // With one byte per unit the size doubles. Otherwise each piece's bytes are counted in UTF-16
  // units and doubled to get bytes.
  if (!IsMultiByteAnsiCodePage()) return GetSize() * 2;
  EnsurePlain();
  Int64 size = 0;
  for (PPieceHeader piece = FFirstPiece; piece != nullptr; piece = piece->Next) {
    size += 2 * static_cast<Int64>(AnsiLengthAsUtf16(PieceBytes(piece)));
  }
  return size;
}

Int64 TCRBlobData::TranslatePositionToAnsi(Int64 position) {
  if (position < 0) RaiseInvalidBlobPosition();
  if (position == 0) return 0;
  if (!IsMultiByteAnsiCodePage()) {
    // The check comes before doubling so the product cannot overflow.
    if (position > std::numeric_limits<Int64>::max() / 2) RaiseInvalidBlobPosition();
    return position * 2;
  }
  EnsurePlain();
  Int64 ansi = 0;
  Int64 uni = 0;
  // ansi and uni hold the 8-bit length and the UTF-16 byte count of the pieces passed so far.
  for (PPieceHeader piece = FFirstPiece; piece != nullptr; piece = piece->Next) {
    String units = PieceUnits(piece);
    Int64 pieceAnsi = static_cast<Int64>(Utf16LengthAsAnsi(units));
    // A position that ends exactly at a piece's end is answered without scanning characters.
    if (ansi + pieceAnsi == position) return uni + piece->Used;
    if (ansi + pieceAnsi < position) {
      ansi += pieceAnsi;
      uni += piece->Used;
      continue;
    }
    // The position lies in this piece: it must fall on a character boundary.
    for (size_t i = 0; ansi < position && i < units.size();) {
      size_t n = CharUnits(units, i);
      ansi += static_cast<Int64>(Utf16LengthAsAnsi(StringView(units).substr(i, n)));
      uni += 2 * static_cast<Int64>(n);
      i += n;
    }
    if (ansi == position) return uni;
    RaiseInvalidBlobPosition();
  }
  // A position beyond every piece is past the end.
  RaiseInvalidBlobPosition();
}

Int64 TCRBlobData::TranslatePositionToUni(Int64 position) {
  if (position < 0) RaiseInvalidBlobPosition();
  if (position == 0) return 0;
  if (!IsMultiByteAnsiCodePage()) return position / 2;
  EnsurePlain();
  Int64 ansi = 0;
  Int64 uni = 0;
  for (PPieceHeader piece = FFirstPiece; piece != nullptr; piece = piece->Next) {
    // Each piece's bytes are converted to UTF-16 to measure them. Inside the piece, each
    // character's 8-bit length is found by measuring it back.
    String text = AnsiToString(PieceBytes(piece));
    Int64 pieceUni = 2 * static_cast<Int64>(text.size());
    if (uni + pieceUni == position) return ansi + piece->Used;
    if (uni + pieceUni < position) {
      uni += pieceUni;
      ansi += piece->Used;
      continue;
    }
    for (size_t i = 0; uni < position && i < text.size();) {
      size_t n = CharUnits(text, i);
      uni += 2 * static_cast<Int64>(n);
      ansi += static_cast<Int64>(Utf16LengthAsAnsi(StringView(text).substr(i, n)));
      i += n;
    }
    if (uni == position) return ansi;
    RaiseInvalidBlobPosition();
  }
  RaiseInvalidBlobPosition();
}

// --- piece operations ----------------------------------------------------------

void TCRBlobData::AllocPiece(PPieceHeader& piece, Integer size) {
  // Header and data share one malloc. A failed allocation throws instead of returning null, and
  // the new piece comes back unlisted with Used 0.
  Assert(size > 0 && size <= MaxPieceSize, BlobDataUnit);
  void* memory = std::malloc(sizeof(TPieceHeader) + static_cast<size_t>(size));
  if (memory == nullptr) throw EOutOfMemory(RtlMessages::SOutOfMemory);
  piece = static_cast<PPieceHeader>(memory);
  *piece = TPieceHeader{nullptr, size, 0, nullptr, nullptr};
}

void TCRBlobData::ReallocPiece(PPieceHeader& piece, Integer size) {
  Assert(piece != nullptr && size >= 0, BlobDataUnit);
  // Size 0 frees the piece, unlinking it first if it is listed, and clears the caller's pointer.
  if (size == 0) {
    FreePiece(piece);
    piece = nullptr;
    return;
  }
  if (size == piece->Size) return;
  Assert(size <= MaxPieceSize && (piece->Blob == nullptr || piece->Blob == this), BlobDataUnit);
  // realloc may move the piece. For a listed piece, the neighbours and list ends are repointed to
  // the new address; an unlisted piece's links are left as they were.
  void* memory = std::realloc(piece, sizeof(TPieceHeader) + static_cast<size_t>(size));
  if (memory == nullptr) throw EOutOfMemory(RtlMessages::SOutOfMemory);
  PPieceHeader moved = static_cast<PPieceHeader>(memory);
  moved->Size = size;
  // Shrinking below Used drops the trailing bytes.
  if (moved->Used > size) moved->Used = size;
  if (moved->Blob == this) {
    if (moved->Prev != nullptr) moved->Prev->Next = moved; else FFirstPiece = moved;
    if (moved->Next != nullptr) moved->Next->Prev = moved; else FLastPiece = moved;
  }
  piece = moved;
}

void TCRBlobData::FreePiece(PPieceHeader piece) {
  if (piece == nullptr) return;
  // A listed piece is unlinked first; DeletePiece accepts only this store's pieces.
  if (piece->Blob != nullptr) DeletePiece(piece);
  std::free(piece);
}

void TCRBlobData::AppendPiece(PPieceHeader piece) {
  // The piece becomes the last one and is marked as this store's.
  Assert(piece != nullptr && piece->Blob == nullptr, BlobDataUnit);
  piece->Blob = this;
  piece->Prev = FLastPiece;
  piece->Next = nullptr;
  if (FLastPiece != nullptr) FLastPiece->Next = piece; else FFirstPiece = piece;
  FLastPiece = piece;
}

void TCRBlobData::DeletePiece(PPieceHeader piece) {
  Assert(piece != nullptr && piece->Blob == this, BlobDataUnit);
  if (piece->Prev != nullptr) piece->Prev->Next = piece->Next; else FFirstPiece = piece->Next;
  if (piece->Next != nullptr) piece->Next->Prev = piece->Prev; else FLastPiece = piece->Prev;
  // The piece is now unlisted, so it can be appended again or freed without further unlinking.
  piece->Blob = nullptr;
  piece->Prev = nullptr;
  piece->Next = nullptr;
}

void TCRBlobData::CompressPiece(PPieceHeader& piece) {
  // The capacity shrinks to Used. An empty piece goes through ReallocPiece's size-0 path, which
  // frees it and leaves piece null.
  if (piece != nullptr && piece->Used < piece->Size) ReallocPiece(piece, piece->Used);
}
