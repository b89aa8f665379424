// Byte and blob fields.
#include <algorithm>
#include <cstring>

#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/db/ValueBuffer.h"
#include "platform/rtl/Strings.h"

namespace {

// Each byte becomes one char and back again, with no code-page conversion.
AnsiString BytesToAnsi(const std::vector<Byte>& bytes) { return AnsiString(bytes.begin(), bytes.end()); }

std::vector<Byte> AnsiToBytes(const AnsiString& text) { return std::vector<Byte>(text.begin(), text.end()); }

// A byte array as it is, anything else as 8-bit text.
void SetBytesOrText(TField& field, const Variant& value) {
  // A byte array is checked first, then a wide string; anything else goes in through its 8-bit
  // string form.
  if (const std::vector<Byte>* bytes = value.ByteArray()) {
    field.SetAsBytes(*bytes);
  } else if (const String* text = value.StringValue()) {
    field.SetAsString(*text);
  } else {
    field.SetAsAnsiString(value.AsAnsiString());
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// TBinaryField, TBytesField, TVarBytesField

TBinaryField::TBinaryField(TComponent* owner, TFieldType type) : TField(owner) {
  FDataType = type;
  FSize = 16;
}

// For example, a var-bytes size of 70000 raises SInvalidFieldSize, while a plain bytes field
// accepts up to 0x7FFFFFFD.
void TBinaryField::CheckTypeSize(Integer value) const {
  // A var-bytes value keeps its length in 16 bits.
  Integer max = FDataType == ftVarBytes ? 0xFFFF : 0x7FFFFFFD;
  if (value < 0 || value > max) DatabaseErrorFmt(DBMessages::SInvalidFieldSize, {});
}

// Text goes through the 8-bit form, each byte becoming one character through AnsiToString.
String TBinaryField::GetAsString() const { return AnsiToString(GetAsAnsiString()); }

void TBinaryField::SetAsStringValue(const String& value) { SetAsAnsiStringValue(StringToAnsi(value)); }

AnsiString TBinaryField::GetAsAnsiString() const { return BytesToAnsi(GetAsBytes()); }

void TBinaryField::SetAsAnsiStringValue(const AnsiString& value) { SetAsBytesValue(AnsiToBytes(value)); }

Variant TBinaryField::GetAsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant(GetAsBytes());
}

void TBinaryField::SetVarValue(const Variant& value) { SetBytesOrText(*this, value); }

// The display text is the class description, never the bytes.
String TBinaryField::GetText(bool) const { return GetClassDesc(); }

TBytesField::TBytesField(TComponent* owner) : TBinaryField(owner, ftBytes) {}
TBytesField::TBytesField(TComponent* owner, TFieldType type) : TBinaryField(owner, type) {}
TVarBytesField::TVarBytesField(TComponent* owner) : TBytesField(owner, ftVarBytes) {}

std::vector<Byte> TBytesField::GetAsBytes() const {
  TValueBuffer buffer(DataSize());
  if (!GetData(buffer.Data())) return {};
  // A failed GetData gives an empty vector; otherwise all FSize bytes come back, whatever the
  // stored value's length.
  return std::vector<Byte>(buffer.Data(), buffer.Data() + FSize);
}

void TBytesField::SetAsBytesValue(const std::vector<Byte>& value) {
  TValueBuffer buffer(DataSize());
  // By iterator: an empty value has no data pointer to copy from.
  std::copy_n(value.begin(), std::min(value.size(), static_cast<size_t>(FSize)), buffer.Data());
  SetData(buffer.Data());
}

std::vector<Byte> TVarBytesField::GetAsBytes() const {
  TValueBuffer buffer(DataSize());
  if (!GetData(buffer.Data())) return {};
  Word length;
  // The first two bytes hold the length in native byte order, and the data follows them.
  std::memcpy(&length, buffer.Data(), 2);
  // A length beyond the size is not trusted.
  length = static_cast<Word>(std::min<Integer>(length, FSize));
  return std::vector<Byte>(buffer.Data() + 2, buffer.Data() + 2 + length);
}

void TVarBytesField::SetAsBytesValue(const std::vector<Byte>& value) {
  TValueBuffer buffer(DataSize());
  // With FSize 10, a 25-byte value stores length 10 and its first 10 bytes.
  Word length = static_cast<Word>(std::min(value.size(), static_cast<size_t>(FSize)));
  std::memcpy(buffer.Data(), &length, 2);
  std::copy_n(value.begin(), length, buffer.Data() + 2);
  SetData(buffer.Data());
}

// ---------------------------------------------------------------------------
// TBlobField

TBlobField::TBlobField(TComponent* owner) : TBlobField(owner, ftBlob) {}
TBlobField::TBlobField(TComponent* owner, TFieldType type) : TField(owner) { FDataType = type; }
TMemoField::TMemoField(TComponent* owner) : TBlobField(owner, ftMemo) {}
TWideMemoField::TWideMemoField(TComponent* owner) : TBlobField(owner, ftWideMemo) {}
TGraphicField::TGraphicField(TComponent* owner) : TBlobField(owner, ftGraphic) {}

// Only blob-family types are taken; any other value is ignored and the current type stays.
void TBlobField::SetFieldType(TFieldType value) {
  switch (value) {
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle:
    case ftTypedBinary: case ftOraBlob: case ftOraClob: case ftWideMemo: case ftStream: FDataType = value; break;
    default: break;
  }
}

void TBlobField::CheckTypeSize(Integer value) const {
  // A blob has no upper size limit, only a ban on negatives.
  if (value < 0) DatabaseErrorFmt(DBMessages::SInvalidFieldSize, {});
}

std::unique_ptr<TStream> TBlobField::OpenStream(TBlobStreamMode mode) const {
  if (FDataSet == nullptr) DatabaseErrorFmt(DBMessages::SDataSetMissing, {DisplayName()});
  std::unique_ptr<TStream> stream = FDataSet->CreateBlobStream(const_cast<TBlobField*>(this), mode);
  // A dataset without blob streams cannot keep a write.
  if (!stream && mode != bmRead) DatabaseErrorFmt(DBMessages::SFieldReadOnly, {DisplayName()});
  return stream;
}

bool TBlobField::IsNull() const {
  // An unmodified field answers from the record, while a modified one counts as null when its blob
  // is empty.
  if (!FModified) return TField::IsNull();
  return BlobSize() == 0;
}

void TBlobField::Clear() {
  // A write stream starts with an empty value.
  std::unique_ptr<TStream> stream = OpenStream(bmWrite);
}

Integer TBlobField::BlobSize() const {
  std::unique_ptr<TStream> stream = OpenStream(bmRead);
  // A dataset without blob streams reports size 0.
  return stream ? static_cast<Integer>(stream->Size()) : 0;
}

const std::string& TBlobField::ReadData() const {
  if (FDataSet == nullptr) DatabaseErrorFmt(DBMessages::SDataSetMissing, {DisplayName()});
  // One buffer for every read of the field: reading each row's value costs
  // no allocation once it has grown to the longest value.
  FReadBuffer.clear();
  // The returned reference is cleared and refilled by the next read of this field, so callers must
  // copy what they keep.
  FDataSet->ReadBlobData(const_cast<TBlobField*>(this), FReadBuffer);
  return FReadBuffer;
}

std::vector<Byte> TBlobField::ReadBytes() const {
  const std::string& bytes = ReadData();
  return std::vector<Byte>(bytes.begin(), bytes.end());
}

void TBlobField::WriteBytes(const void* data, size_t size) {
  // For a write, OpenStream raises instead of returning null, so stream is non-null here and in
  // LoadFromStream.
  std::unique_ptr<TStream> stream = OpenStream(bmWrite);
  // An empty value is a value, not a cleared field: the stream is given its
  // size, which a store that tells null apart keeps as "empty, not null".
  if (size == 0) stream->SetSize(0);
  else stream->WriteBuffer(data, static_cast<Int64>(size));
}

void TBlobField::LoadFromStream(TStream& stream) { OpenStream(bmWrite)->CopyFrom(stream, 0); }

void TBlobField::SaveToStream(TStream& stream) const {
  std::unique_ptr<TStream> blob = OpenStream(bmRead);
  // With no read stream, nothing is written to the target.
  if (blob) stream.CopyFrom(*blob, 0);
}

void TBlobField::LoadFromFile(const String& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TBlobField::SaveToFile(const String& fileName) const {
  TSafeFileWriter writer(fileName);
  SaveToStream(writer.Stream());
  // Commit runs only after the copy, so an exception from SaveToStream skips it.
  writer.Commit();
}

String TBlobField::GetAsString() const { return AnsiToString(ReadData()); }

void TBlobField::SetAsStringValue(const String& value) { SetAsAnsiStringValue(TextToAnsi(value)); }

AnsiString TBlobField::GetAsAnsiString() const { return ReadData(); }

void TBlobField::SetAsAnsiStringValue(const AnsiString& value) { WriteBytes(value.data(), value.size()); }

std::vector<Byte> TBlobField::GetAsBytes() const { return ReadBytes(); }

void TBlobField::SetAsBytesValue(const std::vector<Byte>& value) { WriteBytes(value.data(), value.size()); }

Variant TBlobField::GetAsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant(ReadBytes());
}

void TBlobField::SetVarValue(const Variant& value) { SetBytesOrText(*this, value); }

String TBlobField::GetText(bool) const { return GetClassDesc(); }

Variant TMemoField::GetAsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant(GetAsAnsiString());
}

// ---------------------------------------------------------------------------
// TWideMemoField

String TWideMemoField::GetAsString() const {
  const std::string& bytes = ReadData();
  // The bytes are taken as two per UTF-16 unit, and an odd trailing byte is dropped: 7 bytes give
  // 3 chars.
  String text(bytes.size() / 2, u'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * 2);
  return text;
}

// The value is stored as raw UTF-16 units, two bytes each, in native order.
void TWideMemoField::SetAsStringValue(const String& value) { WriteBytes(value.data(), value.size() * 2); }

AnsiString TWideMemoField::GetAsAnsiString() const { return StringToAnsi(GetAsString()); }

void TWideMemoField::SetAsAnsiStringValue(const AnsiString& value) { SetAsStringValue(AnsiToString(value)); }

Variant TWideMemoField::GetAsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant(GetAsString());
}

void TWideMemoField::SetVarValue(const Variant& value) {
  // A byte array goes in as raw bytes, not as text; anything else goes in through its string form.
  if (const std::vector<Byte>* bytes = value.ByteArray()) {
    SetAsBytesValue(*bytes);
  } else {
    SetAsStringValue(value.AsString());
  }
}
