/*
 * Implements TBlob, whose value lives either in a piece store (FData) or, when created holding it,
 * in the blob's own packed allocation, where the held bytes overlay FData and FRollback. Data()
 * turns a held value into a piece store the first time pieces are needed, so most changes go
 * through it, while Read, GetSize, IsEmpty and IsNull answer straight from the held bytes. Edits
 * keep a rollback copy: BeforeChange saves one once rollback is enabled, SetUseRollback swaps
 * FData and FRollback, and Commit or Cancel drop or restore it. A held blob never has a rollback
 * copy.
 */
#include "table/Blob.h"

#include <algorithm>
#include <utility>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "table/CompressedBlob.h"
#include "table/UnitNames.h"

namespace {

// FTest carries this marker while the blob lives; the destructor zeroes it so CheckValid can
// reject a destroyed blob.
constexpr Byte ValidTest = 221;
// Chunk of Assign's copy loop.
constexpr Int64 AssignChunk = 65536;

}  // namespace

TBlob::TBlob(bool isUnicode) : TBlob(isUnicode, new TCRBlobData) {}

TBlob::TBlob(bool isUnicode, TCRBlobData* data) : FTest(ValidTest), FIsUnicode(isUnicode), FData(data) {}

bool BlobCanHold(const void* source, Int64 count) {
  // Rejects a negative or too large count, and a non-zero count without source bytes.
  if (count < 0 || count > MaxHeldBlobSize || (count > 0 && source == nullptr)) return false;
  // A value that begins like a compressed one goes to the piece store, which
  // tells a valid compressed value from plain bytes.
  return count <= CCompressBlobHeaderSize ||
         std::memcmp(source, CCompressBlobHeaderGuid, CCompressBlobHeaderGuidSize) != 0;
}

// One blob a memo cell: the flags share a byte, and a held blob is no
// larger than a blob with pieces.
static_assert(sizeof(void*) != 8 || sizeof(TBlob) == 32, "a blob of four words");

bool TBlob::NarrowCanHold(const char* chars, Int64 count) {
  // Each narrow character becomes two bytes of value, so the byte limit is checked against twice
  // the count.
  if (count < 0 || 2 * count > MaxHeldBlobSize) return false;
  // The held value must not begin like a compressed one: its first units
  // are looked at as BlobCanHold looks at them.
  const std::u16string start = WidenNarrow(chars, std::min<Int64>(count, CCompressBlobHeaderSize));
  // start has at most CCompressBlobHeaderSize units, yet the value's full byte size 2 * count is
  // passed so the size tests see the real size.
  return BlobCanHold(start.data(), 2 * count);
}

std::u16string TBlob::WidenNarrow(const char* chars, Int64 count) {
  // A negative count gives an empty string.
  std::u16string units(static_cast<size_t>(std::max<Int64>(count, 0)), u'\0');
  // Going through unsigned char zero-extends each byte, so bytes above 127 become codes 128 to 255
  // rather than negative values.
  for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<unsigned char>(chars[i]);
  return units;
}

// The range is already clamped by Read. In the narrow form position counts bytes of the widened
// value: for example at 5 reads held character 2 and takes byte 1 of its two-byte unit.
void TBlob::ReadHeld(Int64 position, Int64 count, void* dest) {
  auto* out = static_cast<Byte*>(dest);
  if (!FHeldNarrow) {
    std::memcpy(out, HeldBytes() + position, static_cast<size_t>(count));
    return;
  }
  // Each held byte is a unit of two bytes in the value, in the machine's
  // order.
  for (Int64 i = 0; i < count; ++i) {
    const Int64 at = position + i;
    const char16_t unit = HeldBytes()[at / 2];
    Byte pair[sizeof unit];
    std::memcpy(pair, &unit, sizeof unit);
    out[i] = pair[at % 2];
  }
}

void TBlob::operator delete(TBlob* blob, std::destroying_delete_t) {
  // FPacked is read before the destructor runs, since the object is gone afterwards; packed blobs
  // go back through FreePacked, all others through the global delete.
  bool packed = blob->FPacked;
  blob->~TBlob();
  if (packed) FreePacked(blob);
  else ::operator delete(blob);
}

size_t TBlob::HeldOffset() {
  // FData and FRollback are the blob's last members.
  static_assert(sizeof(TBlob) % alignof(TCRBlobData*) == 0);
  // With 8-byte pointers the blob is 32 bytes, so the held bytes start at byte 16.
  return sizeof(TBlob) - 2 * sizeof(TCRBlobData*);
}

void* TBlob::AllocHeld(Int64 count) {
  // At least a whole TBlob is allocated even for zero or few bytes, because the blob's members lie
  // in the same memory.
  return AllocPacked(std::max(sizeof(TBlob), HeldOffset() + static_cast<size_t>(count)));
}

TCRBlobData* TBlob::Data() {
  if (!FHeld) return FData;
  Assert(HeldBytes() == reinterpret_cast<Byte*>(this) + HeldOffset(), BlobUnit);
  // On failure the new store is released and the blob stays held, unchanged.
  TCRBlobData* data = CreateBlobData();
  try {
    // The plain write of the piece store: the bytes are the value as it is.
    if (FHeldNarrow) {
      const std::u16string units = WidenNarrow(reinterpret_cast<const char*>(HeldBytes()), FHeldSize);
      data->TCRBlobData::Write(0, HeldValueSize(), units.data());
    } else if (!FHeldNull) {
      data->TCRBlobData::Write(0, FHeldSize, HeldBytes());
    }
  } catch (...) {
    data->Release();
    throw;
  }
  // The held bytes are read: FData and FRollback take their place.
  FHeld = false;
  FHeldNull = false;
  FHeldNarrow = false;
  FHeldSize = 0;
  FData = data;
  FRollback = nullptr;
  return FData;
}

TBlob::~TBlob() {
  FTest = 0;
  // A held blob owns no store: FData and FRollback are value bytes then and must not be freed.
  if (FHeld) return;
  SetUseRollback(false);
  TSharedObject::Free(FData);
  TSharedObject::Free(FRollback);
}

TBlob* TBlob::CreateClone() { return new TBlob(FIsUnicode); }

TCRBlobData* TBlob::CreateBlobData() { return new TCRBlobData; }

void TBlob::CheckValid() const {
  if (FTest != ValidTest) throw Exception(u"Invalid BLOB");
}

void TBlob::CheckCached() const {
  if (!FNeedRollback) throw Exception(u"Blob must be in cached mode");
}

TBlob* TBlob::Clone(bool fromRollback, bool cloneData) {
  TBlob* result = CreateClone();
  try {
    // While the rollback view is on, FRollback holds the current data and FData the copy. Data()
    // here may turn a held value into a store first.
    TCRBlobData* current = FUsingRollback ? FRollback : Data();
    TCRBlobData* rollback = FUsingRollback ? FData : FRollback;
    if (fromRollback) {
      result->SetData(rollback != nullptr ? rollback : current);
    } else if (cloneData) {
      result->SetData(current);
    }
  } catch (...) {
    result->Release();
    throw;
  }
  return result;
}

void TBlob::SetData(TCRBlobData* value) {
  // The held fields are bytes, not pointers, so they are cleared without being freed; FData
  // becomes nullptr, so the early return below cannot trigger.
  if (FHeld) {
    // The held value is dropped for the given data.
    FHeld = false;
    FHeldNull = false;
    FHeldNarrow = false;
    FHeldSize = 0;
    FData = nullptr;
    FRollback = nullptr;
  }
  if (value == FData) return;
  Assert(!UseRollback() && value != nullptr, BlobUnit);
  value->AddRef();
  TSharedObject::Free(FData);
  FData = value;
}

void TBlob::SaveToRollback() {
  CheckCached();
  TCRBlobData* rollback = CreateBlobData();
  try {
    // Data() first gives a held value its store, then the copy takes the same piece size. On
    // failure FRollback is left as it was.
    rollback->SetPieceSize(Data()->PieceSize());
    FData->CopyTo(rollback);
  } catch (...) {
    rollback->Release();
    throw;
  }
  FRollback = rollback;
}

void TBlob::BeforeChange() {
  // Only the first change of an edit saves a copy (FRollback still nullptr); a held blob always
  // saves, which also moves its value into a store.
  if (FNeedRollback && (FHeld || FRollback == nullptr)) SaveToRollback();
}

void TBlob::SetUseRollback(bool value) {
  // Turning the view on without a rollback copy does nothing.
  if (value == FUsingRollback || (value && !CanRollback())) return;
  std::swap(FData, FRollback);
  FUsingRollback = value;
}

void TBlob::Commit() {
  if (FHeld) return;
  SetUseRollback(false);
  // The view is switched off first so that the copy, not the current data, is freed.
  TSharedObject::Free(FRollback);
  FRollback = nullptr;
}

void TBlob::Cancel() {
  if (FHeld) return;
  SetUseRollback(false);
  if (FRollback == nullptr) return;
  // The edited data is freed and the saved copy becomes the value.
  TSharedObject::Free(FData);
  FData = FRollback;
  FRollback = nullptr;
}

// A held value answers without a piece store being made.
Int64 TBlob::GetSize() { return FHeld ? HeldValueSize() : FData->GetSize(); }

void TBlob::SetSize(Int64 value) { Data()->SetSize(value); }

void TBlob::SetIsUnicode(bool value) {
  if (value == FIsUnicode) return;
  // The encoding can change only while there are no bytes to reinterpret.
  if (GetSize() > 0) throw Exception(u"Cannot change IsUnicode if Size > 0");
  FIsUnicode = value;
}

Int64 TBlob::GetSizeAnsi() {
  Assert(FIsUnicode, BlobUnit);
  return Data()->GetSizeAnsi();
}

Int64 TBlob::GetSizeUni() {
  Assert(!FIsUnicode, BlobUnit);
  return Data()->GetSizeUni();
}

Int64 TBlob::TranslatePositionToAnsi(Int64 position) {
  Assert(FIsUnicode, BlobUnit);
  return Data()->TranslatePositionToAnsi(position);
}

Int64 TBlob::TranslatePositionToUni(Int64 position) {
  Assert(!FIsUnicode, BlobUnit);
  return Data()->TranslatePositionToUni(position);
}

Int64 TBlob::Read(Int64 position, Int64 count, void* dest) {
  CheckValid();
  CheckValue();
  if (!FHeld) return FData->Read(position, count, dest);
  // The held value, read as the piece store reads.
  Assert(position >= 0 && count >= 0, BlobUnit);
  const Int64 size = HeldValueSize();
  if (position >= size) return 0;
  // A count of 0 or one past the end reads to the end: size 10, position 4, count 0 reads 6 bytes.
  if (count == 0 || count > size - position) count = size - position;
  Assert(dest != nullptr, BlobUnit);
  ReadHeld(position, count, dest);
  return count;
}

void TBlob::Write(Int64 position, Int64 count, const void* source) {
  CheckValid();
  BeforeChange();
  Data()->Write(position, count, source);
}

void TBlob::Clear() {
  // A null value needs no clearing; for a null store only leftover pieces are dropped, with no
  // rollback copy since the value does not change.
  if (FHeld && FHeldNull) return;
  TCRBlobData* data = Data();
  if (data->IsNull()) {
    if (data->FirstPiece() != nullptr) data->Clear();
    return;
  }
  BeforeChange();
  FData->Clear();
}

void TBlob::Truncate(Int64 newSize) {
  BeforeChange();
  Data()->Truncate(newSize);
}

void TBlob::Defrag(Integer minPieceSize) { Data()->Defrag(minPieceSize); }

void TBlob::Compress() { Data()->Compress(); }

bool TBlob::IsEmpty() {
  CheckValue();
  return FHeld ? FHeldSize == 0 : FData->IsEmpty();
}

bool TBlob::IsNull() {
  CheckValue();
  return FHeld ? FHeldNull : FData->IsNull();
}

void TBlob::AddCR() {
  CheckValid();
  CheckValue();
  BeforeChange();
  if (FIsUnicode) Data()->AddCRUnicode(); else Data()->AddCRString();
}

void TBlob::RemoveCR() {
  CheckValid();
  CheckValue();
  BeforeChange();
  if (FIsUnicode) Data()->RemoveCRUnicode(); else Data()->RemoveCRString();
}

void TBlob::Assign(TBlob* source) {
  // A blob sharing this blob's data already holds the value; clearing first
  // would empty both.
  if (source == this || source->GetData() == Data()) return;
  Clear();
  SetIsUnicode(source->IsUnicode());
  // Reads return 0 at the end of source, which ends the loop.
  std::vector<Byte> buffer(AssignChunk);
  for (Int64 position = 0;;) {
    Int64 n = source->Read(position, AssignChunk, buffer.data());
    if (n == 0) break;
    Write(position, n, buffer.data());
    position += n;
  }
}

void TBlob::LoadFromStream(TStream& stream) {
  // An empty stream leaves an empty, not an old, value.
  Clear();
  if (stream.Size() == 0) return;
  CheckValid();
  BeforeChange();
  stream.SetPosition(0);
  // The copy buffer is one piece in size.
  std::vector<Byte> buffer(static_cast<size_t>(PieceSize()));
  for (Int64 position = 0;;) {
    Int64 n = stream.Read(buffer.data(), static_cast<Int64>(buffer.size()));
    if (n <= 0) break;
    // The bytes are stored as they come: a compressed value is recognised
    // once it is whole, not decompressed while only its start is there.
    Data()->TCRBlobData::Write(position, n, buffer.data());
    position += n;
  }
}

void TBlob::SaveToStream(TStream& stream) {
  // The stream is emptied first, so it ends up holding exactly the value.
  stream.SetSize(0);
  stream.SetPosition(0);
  std::vector<Byte> buffer(static_cast<size_t>(PieceSize()));
  for (Int64 position = 0;;) {
    Int64 n = Read(position, static_cast<Int64>(buffer.size()), buffer.data());
    if (n == 0) break;
    stream.WriteBuffer(buffer.data(), n);
    position += n;
  }
}

void TBlob::LoadFromFile(const String& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TBlob::SaveToFile(const String& fileName) {
  TSafeFileWriter writer(fileName);
  SaveToStream(writer.Stream());
  writer.Commit();
}

// --- text access ----------------------------------------------------------------

AnsiString TBlob::AsAnsiString() {
  if (FIsUnicode) return StringToAnsi(AsWideString());
  AnsiString result(static_cast<size_t>(GetSize()), '\0');
  // A count of 0 reads to the end; the string is cut to the bytes actually read.
  result.resize(static_cast<size_t>(Read(0, 0, result.data())));
  return result;
}

void TBlob::SetAsAnsiString(const AnsiString& value) {
  if (FIsUnicode) {
    SetAsWideString(AnsiToString(value));
    return;
  }
  Clear();
  Write(0, static_cast<Int64>(value.size()), value.data());
}

String TBlob::AsWideString() {
  if (!FIsUnicode) return AnsiToString(AsAnsiString());
  Int64 size = GetSize();
  // Odd byte sizes round up so the last byte fits: 5 bytes give 3 units.
  String result(static_cast<size_t>((size + 1) / 2), u'\0');
  Int64 n = Read(0, 0, result.data());
  result.resize(static_cast<size_t>((n + 1) / 2));
  return result;
}

void TBlob::SetAsWideString(const String& value) {
  if (!FIsUnicode) {
    SetAsAnsiString(StringToAnsi(value));
    return;
  }
  Clear();
  // Each UTF-16 unit is written as two bytes.
  Write(0, 2 * static_cast<Int64>(value.size()), value.data());
}

std::vector<Byte> TBlob::AsBytes() {
  std::vector<Byte> result(static_cast<size_t>(GetSize()));
  // The vector is cut to the count that Read delivered.
  result.resize(static_cast<size_t>(Read(0, 0, result.data())));
  return result;
}

void TBlob::SetAsBytes(const std::vector<Byte>& value) {
  Clear();
  Write(0, static_cast<Int64>(value.size()), value.data());
}

// A memo cell of a large table costs its blob object: keep it at 32 bytes.
static_assert(sizeof(TBlob) <= 32, "blob object grew");
