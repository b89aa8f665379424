// Text, boolean, variant and object fields, and the default field classes.
#include "platform/db/Fields.h"

#include <algorithm>
#include <cstring>

#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/db/ValueBuffer.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

namespace {

// The largest text size whose buffer size still fits 32 bits in UTF-16.
constexpr Integer kMaxStringSize = 0x3FFFFFFE;

}  // namespace

// Types not listed give nullptr, which CreateField turns into the unknown-type error. Several
// types share one class, for example ftString, ftFixedChar and ftOraInterval all make a
// TStringField.
TFieldClass DefaultFieldClass(TFieldType type) {
  switch (type) {
    case ftString: case ftFixedChar: case ftOraInterval: return &NewField<TStringField>;
    case ftWideString: case ftFixedWideChar: return &NewField<TWideStringField>;
    case ftGuid: return &NewField<TGuidField>;
    case ftSmallint: return &NewField<TSmallintField>;
    case ftInteger: return &NewField<TIntegerField>;
    case ftWord: return &NewField<TWordField>;
    case ftShortint: return &NewField<TShortintField>;
    case ftByte: return &NewField<TByteField>;
    case ftAutoInc: return &NewField<TAutoIncField>;
    case ftLongWord: return &NewField<TLongWordField>;
    case ftLargeint: return &NewField<TLargeintField>;
    case ftFloat: return &NewField<TFloatField>;
    case ftCurrency: return &NewField<TCurrencyField>;
    case ftSingle: return &NewField<TSingleField>;
    case ftExtended: return &NewField<TExtendedField>;
    case ftBCD: return &NewField<TBCDField>;
    case ftFMTBcd: return &NewField<TFMTBCDField>;
    case ftBoolean: return &NewField<TBooleanField>;
    case ftDate: return &NewField<TDateField>;
    case ftTime: return &NewField<TTimeField>;
    case ftDateTime: return &NewField<TDateTimeField>;
    case ftTimeStamp: case ftOraTimeStamp: return &NewField<TSQLTimeStampField>;
    case ftTimeStampOffset: return &NewField<TSQLTimeStampOffsetField>;
    case ftBytes: return &NewField<TBytesField>;
    case ftVarBytes: return &NewField<TVarBytesField>;
    case ftBlob: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftOraBlob:
    case ftStream: return &NewField<TBlobField>;
    case ftMemo: case ftOraClob: return &NewField<TMemoField>;
    case ftWideMemo: return &NewField<TWideMemoField>;
    case ftGraphic: return &NewField<TGraphicField>;
    case ftVariant: return &NewField<TVariantField>;
    case ftADT: return &NewField<TADTField>;
    case ftArray: return &NewField<TArrayField>;
    case ftReference: return &NewField<TReferenceField>;
    case ftDataSet: return &NewField<TDataSetField>;
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------
// TStringField

TStringField::TStringField(TComponent* owner) : TField(owner) {
  FDataType = ftString;
  // The default size is 20 characters, until a definition or SetSize gives another.
  FSize = 20;
}

void TStringField::SetFieldType(TFieldType value) {
  // Any type other than these two is ignored, and the field keeps its current type.
  if (value == ftString || value == ftFixedChar) FDataType = value;
}

void TStringField::CheckTypeSize(Integer value) const {
  // Sizes from 0 up to kMaxStringSize are taken.
  if (value < 0 || value > kMaxStringSize) DatabaseErrorFmt(DBMessages::SInvalidFieldSize, {});
}

bool TStringField::GetValue(AnsiString& value) const {
  Integer size = DataSize();
  TValueBuffer buffer(size);
  // A null value returns false and leaves value untouched.
  if (!GetData(buffer.Data())) return false;
  const char* text = reinterpret_cast<const char*>(buffer.Data());
  // The text ends at the first NUL or after min(DataSize, FSize) bytes, whichever comes first.
  // With FSize 5, "ABC\0\0" reads "ABC" and an unterminated "ABCDE" reads all five without running
  // past the buffer.
  value.assign(text, strnlen(text, static_cast<size_t>(std::min(size, FSize))));
  return true;
}

String TStringField::GetAsString() const {
  // Converted straight from the value buffer: no 8-bit copy in between.
  const Integer size = DataSize();
  TValueBuffer buffer(size);
  if (!GetData(buffer.Data())) return String();
  const char* text = reinterpret_cast<const char*>(buffer.Data());
  // AnsiToString converts the 8-bit bytes to UTF-16.
  return AnsiToString(std::string_view(text, strnlen(text, static_cast<size_t>(std::min(size, FSize)))));
}

// TextToAnsi may raise for a character the code page lacks, before any length check.
void TStringField::SetAsStringValue(const String& value) { SetAsAnsiStringValue(TextToAnsi(value)); }

AnsiString TStringField::GetAsAnsiString() const {
  AnsiString value;
  // A null field leaves value empty, so it reads as an empty text.
  GetValue(value);
  return value;
}

void TStringField::SetAsAnsiStringValue(const AnsiString& value) {
  // The record holds no more than the field's size; a longer text is
  // refused whole rather than stored cut.
  if (value.size() > static_cast<size_t>(FSize)) TextTooLong(value.size());
  CheckNoInnerNul(value);
  TValueBuffer buffer(DataSize());
  std::memcpy(buffer.Data(), value.data(), value.size());
  SetData(buffer.Data());
}

void TStringField::TextTooLong(size_t length) const {
  DatabaseErrorFmt(DBMessages::SFieldTextTooLong, {DisplayName(), Int64(length), Int64(FSize)});
}

template <typename Chars>
void TStringField::CheckNoInnerNul(const Chars& value) const {
  // A NUL followed only by NULs passes as padding; any non-NUL after it raises, with a 1-based
  // position. "AB\0\0" passes, "AB\0C" raises naming position 3.
  const size_t nul = value.find(typename Chars::value_type(0));
  if (nul == Chars::npos) return;
  for (size_t i = nul + 1; i < value.size(); ++i)
    if (value[i] != 0) DatabaseErrorFmt(DBMessages::SFieldTextHoldsNul, {DisplayName(), Int64(nul + 1)});
}

Integer TStringField::GetAsInteger() const {
  String text = GetAsString();
  // An empty text reads as 0 instead of being parsed.
  return text.empty() ? 0 : StrToInt(text);
}

void TStringField::SetAsIntegerValue(Integer value) { SetAsStringValue(IntToStr(value)); }

Int64 TStringField::GetAsLargeInt() const {
  String text = GetAsString();
  return text.empty() ? 0 : StrToInt64(text);
}

void TStringField::SetAsLargeIntValue(Int64 value) { SetAsStringValue(IntToStr(value)); }

double TStringField::GetAsFloat() const {
  String text = GetAsString();
  return text.empty() ? 0 : StrToFloat(text);
}

void TStringField::SetAsFloatValue(double value) { SetAsStringValue(FloatToStr(value)); }

bool TStringField::GetAsBoolean() const {
  String text = GetAsString();
  // Only the first character counts: "Yes", "true" and "t" read true; anything else, including
  // "1", reads false.
  return !text.empty() && (text[0] == u'T' || text[0] == u't' || text[0] == u'Y' || text[0] == u'y');
}

// Stored as "T" or "F", which GetAsBoolean reads back.
void TStringField::SetAsBooleanValue(bool value) { SetAsStringValue(value ? u"T" : u"F"); }

TDateTime TStringField::GetAsDateTime() const {
  String text = GetAsString();
  return text.empty() ? 0 : StrToDateTime(text);
}

void TStringField::SetAsDateTimeValue(TDateTime value) { SetAsStringValue(DateTimeToStr(value)); }

Variant TStringField::GetAsVariant() const {
  AnsiString value;
  if (!GetValue(value)) return Variant::Null();
  // The variant holds the 8-bit text, not a UTF-16 string.
  return Variant(std::move(value));
}

void TStringField::SetVarValue(const Variant& value) {
  // A variant holding a UTF-16 string goes through the code-page conversion; any other variant is
  // converted by AsAnsiString.
  if (const String* text = value.StringValue()) SetAsStringValue(*text);
  else SetAsAnsiStringValue(value.AsAnsiString());
}

// ---------------------------------------------------------------------------
// TWideStringField

TWideStringField::TWideStringField(TComponent* owner) : TStringField(owner) { FDataType = ftWideString; }

void TWideStringField::SetFieldType(TFieldType value) {
  if (value == ftWideString || value == ftFixedWideChar) FDataType = value;
}

bool TWideStringField::GetValue(String& value) const {
  TValueBuffer buffer(DataSize());
  if (!GetData(buffer.Data())) return false;
  const Byte* data = buffer.Data();
  size_t length = 0;
  while (length < static_cast<size_t>(FSize) && (data[length * 2] != 0 || data[length * 2 + 1] != 0)) ++length;
  value.resize(length);
  std::memcpy(value.data(), data, length * 2);
  return true;
}

String TWideStringField::GetAsString() const {
  String value;
  GetValue(value);
  return value;
}

void TWideStringField::SetAsStringValue(const String& value) {
  if (value.size() > static_cast<size_t>(FSize)) {
    // Told in characters; the size counts UTF-16 code units.
    size_t characters = 0;
    // A low surrogate right after a high surrogate does not count as a new character. With FSize
    // 3, "a", one surrogate pair and "b" make 4 units but 3 characters.
    for (size_t i = 0; i < value.size(); ++i)
      if (!(value[i] >= 0xDC00 && value[i] <= 0xDFFF && i > 0 && value[i - 1] >= 0xD800 && value[i - 1] <= 0xDBFF))
        ++characters;
    // Without surrogate pairs the plain too-long message is raised, so the message that counts
    // characters and code units is only for texts that hold pairs.
    if (characters == value.size()) TextTooLong(value.size());
    DatabaseErrorFmt(DBMessages::SFieldTextTooLongUnits,
                     {DisplayName(), Int64(characters), Int64(value.size()), Int64(FSize)});
  }
  CheckNoInnerNul(value);
  TValueBuffer buffer(DataSize());
  // Copies value.size() code units, two bytes each.
  std::memcpy(buffer.Data(), value.data(), value.size() * 2);
  SetData(buffer.Data());
}

// StringToAnsi narrows the UTF-16 text to 8 bits.
AnsiString TWideStringField::GetAsAnsiString() const { return StringToAnsi(GetAsString()); }

void TWideStringField::SetAsAnsiStringValue(const AnsiString& value) { SetAsStringValue(AnsiToString(value)); }

Variant TWideStringField::GetAsVariant() const {
  String value;
  if (!GetValue(value)) return Variant::Null();
  return Variant(std::move(value));
}

void TWideStringField::SetVarValue(const Variant& value) { SetAsStringValue(value.AsString()); }

// ---------------------------------------------------------------------------
// TGuidField

TGuidField::TGuidField(TComponent* owner) : TStringField(owner) {
  FDataType = ftGuid;
  // A GUID is held as 38 characters; CheckTypeSize refuses any other size.
  FSize = 38;
}

void TGuidField::CheckTypeSize(Integer value) const {
  if (value != 38) DatabaseErrorFmt(DBMessages::SInvalidFieldSize, {});
}

// ---------------------------------------------------------------------------
// TBooleanField

TBooleanField::TBooleanField(TComponent* owner)
    : TField(owner), FTrueText(DBMessages::STextTrue), FFalseText(DBMessages::STextFalse) {
  FDataType = ftBoolean;
}

void TBooleanField::SetDisplayValues(const String& value) {
  if (value == FDisplayValues) return;
  FDisplayValues = value;
  // An empty value restores the default texts.
  if (value.empty()) {
    FTrueText = DBMessages::STextTrue;
    FFalseText = DBMessages::STextFalse;
  } else {
    size_t semicolon = value.find(u';');
    // "Yes;No" gives "Yes" for true and "No" for false. Without a semicolon, the false text is
    // empty.
    FTrueText = value.substr(0, semicolon);
    FFalseText = semicolon == String::npos ? String() : value.substr(semicolon + 1);
  }
  // Layout is affected because the default width depends on the texts.
  PropertyChanged(true);
}

bool TBooleanField::GetValue(bool& value) const {
  Word native = 0;
  // The native value is a Word; any nonzero value reads as true.
  if (!GetData(&native)) return false;
  value = native != 0;
  return true;
}

String TBooleanField::GetAsString() const {
  bool value;
  if (!GetValue(value)) return String();
  return value ? FTrueText : FFalseText;
}

void TBooleanField::SetAsStringValue(const String& value) {
  if (value.empty()) {
    // An empty text is a value when one of the texts is empty.
    if (FFalseText.empty()) SetAsBooleanValue(false);
    else if (FTrueText.empty()) SetAsBooleanValue(true);
    else Clear();
    return;
  }
  bool named;
  // The input must be a prefix of one of the texts.
  if (!ValueOfText(value, named)) DatabaseErrorFmt(DBMessages::SInvalidBoolValue, {value, DisplayName()});
  SetAsBooleanValue(named);
}

bool TBooleanField::ValueOfText(StringView text, bool& value) const {
  // The same text is the same in any collation: the common case needs none.
  auto starts = [text](const String& named) {
    // substr clamps, so an input longer than the named text compares against the whole text and
    // never matches.
    const StringView head = StringView(named).substr(0, text.size());
    return text == head || AnsiSameText(text, head);
  };
  if (starts(FFalseText)) value = false;
  else if (starts(FTrueText)) value = true;
  else return false;
  return true;
}

bool TBooleanField::GetAsBoolean() const {
  bool value = false;
  GetValue(value);
  return value;
}

void TBooleanField::SetAsBooleanValue(bool value) {
  // Stored as 1 or 0 in the Word the dataset expects.
  Word native = value ? 1 : 0;
  SetData(&native);
}

Variant TBooleanField::GetAsVariant() const {
  bool value;
  if (!GetValue(value)) return Variant::Null();
  return Variant(value);
}

void TBooleanField::SetVarValue(const Variant& value) { SetAsBooleanValue(value.AsBoolean()); }

Integer TBooleanField::GetDefaultWidth() const {
  // Without a set width, the field is as wide as the longer of its two texts, in code units.
  return static_cast<Integer>(std::max(FTrueText.size(), FFalseText.size()));
}

// ---------------------------------------------------------------------------
// TVariantField

TVariantField::TVariantField(TComponent* owner) : TField(owner) { FDataType = ftVariant; }

Variant TVariantField::GetAsVariant() const {
  Variant value;
  // A null field reads as a null variant.
  if (!GetData(&value)) return Variant::Null();
  return value;
}

// Passes the variant's address; the dataset copies a variant native value by assignment.
void TVariantField::SetVarValue(const Variant& value) { SetData(&value); }

// The text comes from the variant, so a null field gives whatever VarToStr makes of null.
String TVariantField::GetAsString() const { return VarToStr(GetAsVariant()); }
void TVariantField::SetAsStringValue(const String& value) { SetVarValue(Variant(value)); }

// A null variant reads as 0, false or nothing, like every other field.
Integer TVariantField::GetAsInteger() const {
  // A null variant reads as 0 instead of being converted.
  Variant v = GetAsVariant();
  return v.IsNull() ? 0 : v.AsInteger();
}
void TVariantField::SetAsIntegerValue(Integer value) { SetVarValue(Variant(value)); }
Int64 TVariantField::GetAsLargeInt() const {
  Variant v = GetAsVariant();
  return v.IsNull() ? 0 : v.AsInt64();
}
void TVariantField::SetAsLargeIntValue(Int64 value) { SetVarValue(Variant(static_cast<long long>(value))); }
double TVariantField::GetAsFloat() const {
  Variant v = GetAsVariant();
  return v.IsNull() ? 0 : v.AsDouble();
}
void TVariantField::SetAsFloatValue(double value) { SetVarValue(Variant(value)); }
::Currency TVariantField::GetAsCurrency() const {
  Variant v = GetAsVariant();
  return v.IsNull() ? ::Currency() : v.AsCurrency();
}
void TVariantField::SetAsCurrencyValue(::Currency value) { SetVarValue(Variant(value)); }
bool TVariantField::GetAsBoolean() const {
  Variant v = GetAsVariant();
  // A null field reads as false.
  return !v.IsNull() && v.AsBoolean();
}
void TVariantField::SetAsBooleanValue(bool value) { SetVarValue(Variant(value)); }
TDateTime TVariantField::GetAsDateTime() const {
  Variant v = GetAsVariant();
  return v.IsNull() ? 0 : v.AsDateTime();
}
void TVariantField::SetAsDateTimeValue(TDateTime value) { SetVarValue(Variant::FromDateTime(value)); }
std::vector<Byte> TVariantField::GetAsBytes() const {
  Variant v = GetAsVariant();
  // A null field reads as an empty byte array.
  return v.IsNull() ? std::vector<Byte>() : v.AsBytes();
}
void TVariantField::SetAsBytesValue(const std::vector<Byte>& value) { SetVarValue(Variant(value)); }

// ---------------------------------------------------------------------------
// Object fields

TObjectField::TObjectField(TComponent* owner, TFieldType type) : TField(owner) { FDataType = type; }
TADTField::TADTField(TComponent* owner) : TObjectField(owner, ftADT) {}
TArrayField::TArrayField(TComponent* owner) : TObjectField(owner, ftArray) {}
TReferenceField::TReferenceField(TComponent* owner) : TObjectField(owner, ftReference) {}
TDataSetField::TDataSetField(TComponent* owner) : TObjectField(owner, ftDataSet) {}
