// Number fields: whole numbers, floating point, currencies and decimals.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

namespace {

// 2^63: the first double beyond the 64-bit range.
constexpr double kInt64Limit = 9223372036854775808.0;

// Counts the characters of the decimal text, a minus sign included: INT32_MIN gives "-2147483648",
// 11 characters, while INT32_MAX gives 10.
Integer DigitsOf(Int64 value) { return static_cast<Integer>(IntToStr(value).size()); }

}  // namespace

// ---------------------------------------------------------------------------
// TNumericField

TNumericField::TNumericField(TComponent* owner) : TField(owner) { FAlignment = taRightJustify; }

void TNumericField::SetDisplayFormat(const String& value) { ChangeProperty(FDisplayFormat, value, false); }

void TNumericField::SetEditFormat(const String& value) { ChangeProperty(FEditFormat, value, false); }

// Display text always takes the display format; edit text takes the edit format and falls back to
// the display format when that is empty. When both are empty the callers write plain number text.
const String& TNumericField::FormatFor(bool displayText) const {
  return displayText || FEditFormat.empty() ? FDisplayFormat : FEditFormat;
}

// Shared by the whole-number fields. Empty text makes the field null rather than 0. Text that does
// not parse as a signed 64-bit number goes to DatabaseErrorFmt with the text and the display name;
// a parsed value goes through the subclass's SetAsLargeIntValue, so that field's range check
// applies: "70000" parses here but a Smallint field refuses it there.
void TNumericField::SetWholeText(const String& text) {
  if (text.empty()) {
    Clear();
    return;
  }
  Int64 value;
  if (!TryStrToInt64(text, value)) DatabaseErrorFmt(DBMessages::SInvalidIntegerValue, {text, DisplayName()});
  SetAsLargeIntValue(value);
}

// With no format the value is written as plain decimal digits; a format goes through FormatFloat,
// so the value is converted to a double first.
String TNumericField::WholeText(Int64 value, bool displayText) const {
  const String& format = FormatFor(displayText);
  return format.empty() ? IntToStr(value) : FormatFloat(format, static_cast<double>(value));
}

// Rounds to the nearest whole number under the current rounding mode, by default ties to even, so
// 2.5 becomes 2 and 3.5 becomes 4. NaN is reported as a bad field value. Anything outside the
// 64-bit range, infinities included, goes to RangeError with the caller's min and max; those
// bounds only shape the message, since the field's own range is checked later by its setter:
// 40000.4 passes here for a Smallint field and fails there.
Int64 TNumericField::RoundForWrite(double value, double min, double max) const {
  double rounded = std::nearbyint(value);
  if (std::isnan(rounded)) DatabaseErrorFmt(DBMessages::SFieldValueError, {DisplayName()});
  if (rounded < -kInt64Limit || rounded >= kInt64Limit) RangeError(value, min, max);
  return static_cast<Int64>(rounded);
}

// Rounds as RoundForWrite does. The test is a negated "inside" check so that NaN, for which every
// comparison is false, fails it as well and is reported as out of range instead of being cast.
Int64 TNumericField::RoundForRead(double value) const {
  double rounded = std::nearbyint(value);
  if (!(rounded >= -kInt64Limit && rounded < kInt64Limit)) {
    DatabaseErrorFmt(DBMessages::SFieldOutOfRange, {DisplayName()});
  }
  return static_cast<Int64>(rounded);
}

// Refuses rather than wraps: a stored 3000000000 read as an Integer raises an out-of-range error
// instead of coming back negative.
Integer TNumericField::NarrowForRead(Int64 value) const {
  if (value < INT32_MIN || value > INT32_MAX) DatabaseErrorFmt(DBMessages::SFieldOutOfRange, {DisplayName()});
  return static_cast<Integer>(value);
}

// ---------------------------------------------------------------------------
// TIntegerField and the narrower whole numbers

TIntegerField::TIntegerField(TComponent* owner) : TIntegerField(owner, ftInteger, INT32_MIN, INT32_MAX) {}

// FMinRange and FMaxRange hold the bounds of the storage type; the user's FMinValue and FMaxValue
// are kept apart and take over when either is nonzero.
TIntegerField::TIntegerField(TComponent* owner, TFieldType type, Integer minRange, Integer maxRange)
    : TNumericField(owner), FMinRange(minRange), FMaxRange(maxRange) {
  FDataType = type;
}

// Each narrower field passes its storage type and that storage's bounds, which CheckRange names in
// its error when no user limits are set: Smallint -32768..32767, Shortint -128..127, Byte 0..255,
// Word 0..65535.
TSmallintField::TSmallintField(TComponent* owner) : TIntegerField(owner, ftSmallint, INT16_MIN, INT16_MAX) {}
TShortintField::TShortintField(TComponent* owner) : TIntegerField(owner, ftShortint, INT8_MIN, INT8_MAX) {}
TByteField::TByteField(TComponent* owner) : TIntegerField(owner, ftByte, 0, UINT8_MAX) {}
TWordField::TWordField(TComponent* owner) : TIntegerField(owner, ftWord, 0, UINT16_MAX) {}
TAutoIncField::TAutoIncField(TComponent* owner) : TIntegerField(owner, ftAutoInc, INT32_MIN, INT32_MAX) {}

// All four narrow types take a 2-byte slot, the one-byte types included, matching what NativeValue
// reads and SetAsLargeIntValue writes; every other type takes 4.
Integer TIntegerField::GetDataSize() const {
  switch (FDataType) {
    case ftSmallint: case ftWord: case ftShortint: case ftByte: return 2;
    default: return 4;
  }
}

// The 4-byte buffer is zeroed so a 2-byte slot leaves defined bytes behind it. When GetData
// reports no data, false is returned and value keeps what the caller put there.
bool TIntegerField::GetValue(Integer& value) const {
  Byte native[4] = {};
  if (!GetData(native)) return false;
  value = NativeValue(native);
  return true;
}

// Decodes the slot by type: Smallint as signed 16 bits, Word as unsigned 16 bits, Shortint as the
// low byte signed, Byte as the low byte unsigned, any other type as 4 signed bytes. memcpy reads
// the bytes without relying on alignment. A low byte of 0x80 gives -128 as Shortint and 128 as
// Byte.
Integer TIntegerField::NativeValue(const Byte* native) const {
  switch (FDataType) {
    case ftSmallint: { SmallInt v; std::memcpy(&v, native, 2); return v; }
    case ftWord: { Word v; std::memcpy(&v, native, 2); return v; }
    // One byte in a 16-bit slot: only the low byte counts.
    case ftShortint: return static_cast<ShortInt>(native[0]);
    case ftByte: return native[0];
    default: { Integer v; std::memcpy(&v, native, 4); return v; }
  }
}

// When InRange refuses the value, the error names the user limits if either is nonzero, otherwise
// the type's bounds. Both limits at zero mean no user limits, so a range of exactly 0..0 cannot be
// set.
void TIntegerField::CheckRange(Int64 value) const {
  if (InRange(value)) return;
  if (FMinValue != 0 || FMaxValue != 0) RangeError(value, FMinValue, FMaxValue);
  RangeError(value, FMinRange, FMaxRange);
}

// The range is checked before the casts below, which keep only the low 16 or 32 bits: 70000 put in
// a 16-bit slot would read back as 4464.
void TIntegerField::SetAsLargeIntValue(Int64 value) {
  CheckRange(value);
  Byte native[4] = {};
  switch (FDataType) {
    // A one-byte value fills its 16-bit slot as the record set's own
    // conversions store it: a signed one sign-extended, so -128 is 80 FF
    // whichever road wrote it.
    case ftSmallint: case ftWord: case ftShortint: { Word v = static_cast<Word>(value); std::memcpy(native, &v, 2); break; }
    // Only the low byte is set; the slot's second byte stays zero from the initializer, so 200 is
    // stored as C8 00.
    case ftByte: native[0] = static_cast<Byte>(value); break;
    default: { Integer v = static_cast<Integer>(value); std::memcpy(native, &v, 4); break; }
  }
  SetData(native);
}

void TIntegerField::SetAsIntegerValue(Integer value) { SetAsLargeIntValue(value); }

// The limits given to RoundForWrite only shape its error message, chosen as in CheckRange; the
// value itself is checked by SetAsLargeIntValue.
void TIntegerField::SetAsFloatValue(double value) {
  bool limited = FMinValue != 0 || FMaxValue != 0;
  SetAsLargeIntValue(RoundForWrite(value, limited ? FMinValue : FMinRange, limited ? FMaxValue : FMaxRange));
}

void TIntegerField::SetAsStringValue(const String& value) { SetWholeText(value); }

// Every variant kind is converted through AsInt64, so all of them reach the same range check.
void TIntegerField::SetVarValue(const Variant& value) { SetAsLargeIntValue(value.AsInt64()); }

// A null field reads as 0, since GetValue leaves the initial value untouched.
Integer TIntegerField::GetAsInteger() const {
  Integer value = 0;
  GetValue(value);
  return value;
}

Int64 TIntegerField::GetAsLargeInt() const { return GetAsInteger(); }

double TIntegerField::GetAsFloat() const { return GetAsInteger(); }

// A null field gives an empty string, not "0".
String TIntegerField::GetAsString() const {
  Integer value;
  return GetValue(value) ? IntToStr(value) : String();
}

Variant TIntegerField::GetAsVariant() const {
  Integer value;
  return GetValue(value) ? Variant(value) : Variant::Null();
}

String TIntegerField::GetText(bool displayText) const {
  Integer value;
  return GetValue(value) ? WholeText(value, displayText) : String();
}

// The longer of the two bounds' texts: Smallint gives 6 ("-32768"), Byte gives 3 ("255"), Integer
// gives 11.
Integer TIntegerField::GetDefaultWidth() const { return std::max(DigitsOf(FMinRange), DigitsOf(FMaxRange)); }

// ---------------------------------------------------------------------------
// TLongWordField

TLongWordField::TLongWordField(TComponent* owner) : TNumericField(owner) { FDataType = ftLongWord; }

// The 4 bytes are read straight into value; on a null field value is left unchanged.
bool TLongWordField::GetValue(LongWord& value) const { return GetData(&value); }

// With no user limits the full unsigned 32-bit range applies, so -1 and 4294967296 are both
// refused before the cast, and a value in range keeps all its bits.
void TLongWordField::SetAsLargeIntValue(Int64 value) {
  bool limited = FMinValue != 0 || FMaxValue != 0;
  Int64 min = limited ? FMinValue : 0;
  Int64 max = limited ? FMaxValue : UINT32_MAX;
  if (value < min || value > max) RangeError(value, min, max);
  LongWord native = static_cast<LongWord>(value);
  SetData(&native);
}

void TLongWordField::SetAsIntegerValue(Integer value) { SetAsLargeIntValue(value); }

// As for the Integer field, the bounds given to RoundForWrite only shape its message;
// SetAsLargeIntValue checks the range.
void TLongWordField::SetAsFloatValue(double value) {
  bool limited = FMinValue != 0 || FMaxValue != 0;
  SetAsLargeIntValue(RoundForWrite(value, limited ? FMinValue : 0, limited ? FMaxValue : UINT32_MAX));
}

void TLongWordField::SetAsStringValue(const String& value) { SetWholeText(value); }

void TLongWordField::SetVarValue(const Variant& value) { SetAsLargeIntValue(value.AsInt64()); }

// A null field reads as 0.
Int64 TLongWordField::GetAsLargeInt() const {
  LongWord value = 0;
  GetValue(value);
  return value;
}

// Values above INT32_MAX, such as 3000000000, raise an out-of-range error instead of turning
// negative.
Integer TLongWordField::GetAsInteger() const { return NarrowForRead(GetAsLargeInt()); }

double TLongWordField::GetAsFloat() const { return static_cast<double>(GetAsLargeInt()); }

String TLongWordField::GetAsString() const {
  LongWord value;
  return GetValue(value) ? UIntToStr(value) : String();
}

Variant TLongWordField::GetAsVariant() const {
  LongWord value;
  return GetValue(value) ? Variant(static_cast<unsigned int>(value)) : Variant::Null();
}

String TLongWordField::GetText(bool displayText) const {
  LongWord value;
  return GetValue(value) ? WholeText(value, displayText) : String();
}

// ---------------------------------------------------------------------------
// TLargeintField

TLargeintField::TLargeintField(TComponent* owner) : TNumericField(owner) { FDataType = ftLargeint; }

bool TLargeintField::GetValue(Int64& value) const { return GetData(&value); }

// Only the user limits are checked: the storage holds the whole Int64 range, so with both limits
// at zero every value is stored.
void TLargeintField::SetAsLargeIntValue(Int64 value) {
  if ((FMinValue != 0 || FMaxValue != 0) && (value < FMinValue || value > FMaxValue)) {
    RangeError(value, FMinValue, FMaxValue);
  }
  SetData(&value);
}

void TLargeintField::SetAsIntegerValue(Integer value) { SetAsLargeIntValue(value); }

// With no user limits the message bounds are plus and minus 2^63; RoundForWrite itself refuses
// anything outside them, so nothing more is needed before the store.
void TLargeintField::SetAsFloatValue(double value) {
  bool limited = FMinValue != 0 || FMaxValue != 0;
  SetAsLargeIntValue(RoundForWrite(value, limited ? static_cast<double>(FMinValue) : -kInt64Limit,
                                   limited ? static_cast<double>(FMaxValue) : kInt64Limit));
}

void TLargeintField::SetAsStringValue(const String& value) { SetWholeText(value); }

void TLargeintField::SetVarValue(const Variant& value) { SetAsLargeIntValue(value.AsInt64()); }

Int64 TLargeintField::GetAsLargeInt() const {
  Int64 value = 0;
  GetValue(value);
  return value;
}

Integer TLargeintField::GetAsInteger() const { return NarrowForRead(GetAsLargeInt()); }

double TLargeintField::GetAsFloat() const { return static_cast<double>(GetAsLargeInt()); }

String TLargeintField::GetAsString() const {
  Int64 value;
  return GetValue(value) ? IntToStr(value) : String();
}

Variant TLargeintField::GetAsVariant() const {
  Int64 value;
  return GetValue(value) ? Variant(value) : Variant::Null();
}

String TLargeintField::GetText(bool displayText) const {
  Int64 value;
  return GetValue(value) ? WholeText(value, displayText) : String();
}

// ---------------------------------------------------------------------------
// TRealField and the floating-point fields

TRealField::TRealField(TComponent* owner, TFieldType type, Integer precision, Integer maxPrecision)
    : TNumericField(owner), FPrecision(precision), FMaxPrecision(maxPrecision) {
  FDataType = type;
}

TFloatField::TFloatField(TComponent* owner) : TFloatField(owner, ftFloat) {}
// Float and Currency keep 15 significant digits, which is also their maximum.
TFloatField::TFloatField(TComponent* owner, TFieldType type) : TRealField(owner, type, 15, 15) {}
TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner, ftCurrency) { FCurrency = true; }
TSingleField::TSingleField(TComponent* owner) : TRealField(owner, ftSingle, 7, 7) {}
// Values are doubles: digits beyond 18 would only show binary noise.
TExtendedField::TExtendedField(TComponent* owner) : TRealField(owner, ftExtended, 15, 18) {}

// Only Single stores a 4-byte float; Float, Currency and Extended all store an 8-byte double.
Integer TRealField::GetDataSize() const { return FDataType == ftSingle ? 4 : 8; }

void TRealField::SetCurrency(bool value) { ChangeProperty(FCurrency, value, false); }

// Clamped into 2..FMaxPrecision: 20 on an Extended field becomes 18, and 1 on any field becomes 2.
void TRealField::SetPrecision(Integer value) { ChangeProperty(FPrecision, std::clamp(value, 2, FMaxPrecision), false); }

// A Single is read as a float and widened to a double; widening is exact.
bool TRealField::GetValue(double& value) const {
  if (FDataType != ftSingle) return GetData(&value);
  float single;
  if (!GetData(&single)) return false;
  value = single;
  return true;
}

// The limits are checked before any store; a non-Single value is then stored as the double given.
void TRealField::SetAsFloatValue(double value) {
  if (!InRange(value)) RangeError(value, FMinValue, FMaxValue);
  if (FDataType != ftSingle) {
    SetData(&value);
    return;
  }
  // A single cannot hold larger magnitudes; they would become infinities.
  if (std::isfinite(value) && std::fabs(value) > FLT_MAX) RangeError(value, -FLT_MAX, FLT_MAX);
  // The cast rounds to the nearest float: 0.1 is stored as 0.100000001490116...
  float single = static_cast<float>(value);
  SetData(&single);
}

void TRealField::SetAsIntegerValue(Integer value) { SetAsFloatValue(value); }

// Int64 values beyond 2^53 may be rounded by the conversion to double before the range check.
void TRealField::SetAsLargeIntValue(Int64 value) { SetAsFloatValue(static_cast<double>(value)); }

// Empty text makes the field null; unparsable text goes to DatabaseErrorFmt with the text and the
// display name.
void TRealField::SetAsStringValue(const String& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  double number;
  if (!TryStrToFloat(value, number)) DatabaseErrorFmt(DBMessages::SInvalidFloatValue, {value, DisplayName()});
  SetAsFloatValue(number);
}

void TRealField::SetVarValue(const Variant& value) { SetAsFloatValue(value.AsDouble()); }

// A null field reads as 0.
double TRealField::GetAsFloat() const {
  double value = 0;
  GetValue(value);
  return value;
}

// Rounded first, then narrowed: 2.5 reads as 2, while 3e9 and NaN both raise an out-of-range
// error.
Integer TRealField::GetAsInteger() const { return NarrowForRead(RoundForRead(GetAsFloat())); }

Int64 TRealField::GetAsLargeInt() const { return RoundForRead(GetAsFloat()); }

String TRealField::GetAsString() const {
  double value;
  if (!GetValue(value)) return String();
  // A Single is written with 7 significant digits so the widened float shows no extra digits: a
  // stored 0.1 gives "0.1" rather than 0.100000001490116.
  return FDataType == ftSingle ? FloatToStrF(value, ffGeneral, 7, 0) : FloatToStr(value);
}

Variant TRealField::GetAsVariant() const {
  double value;
  if (!GetValue(value)) return Variant::Null();
  return FDataType == ftSingle ? Variant(static_cast<float>(value)) : Variant(value);
}

// An explicit format wins. Without one, a currency field uses currency notation for display and
// fixed notation for editing, both with the settings' currency decimals; any other field uses
// general notation with FPrecision significant digits.
String TRealField::GetText(bool displayText) const {
  double value;
  if (!GetValue(value)) return String();
  const String& format = FormatFor(displayText);
  if (!format.empty()) return FormatFloat(format, value);
  if (FCurrency) {
    return FloatToStrF(value, displayText ? ffCurrency : ffFixed, FPrecision, FormatSettings.CurrencyDecimals);
  }
  return FloatToStrF(value, ffGeneral, FPrecision, 0);
}

// ---------------------------------------------------------------------------
// TBCDField

TBCDField::TBCDField(TComponent* owner) : TNumericField(owner) {
  // FSize counts decimals here: 4 by default, the most CheckTypeSize allows.
  FDataType = ftBCD;
  FSize = 4;
}

void TBCDField::CheckTypeSize(Integer value) const {
  // The value is a currency: no more than its four decimals.
  if (value < 0 || value > 4) DatabaseErrorFmt(DBMessages::SInvalidFieldSize, {});
}

void TBCDField::SetCurrency(bool value) { ChangeProperty(FCurrency, value, false); }

bool TBCDField::GetValue(::Currency& value) const { return GetData(&value, false); }

// Only user limits are checked, and only when either differs from a default-constructed Currency;
// the values become doubles just for the error message.
void TBCDField::SetAsCurrencyValue(::Currency value) {
  if ((FMinValue != ::Currency() || FMaxValue != ::Currency()) && (value < FMinValue || value > FMaxValue)) {
    RangeError(value.ToDouble(), FMinValue.ToDouble(), FMaxValue.ToDouble());
  }
  SetData(&value, false);
}

void TBCDField::SetAsIntegerValue(Integer value) { SetAsCurrencyValue(::Currency::FromInt64(value)); }
void TBCDField::SetAsLargeIntValue(Int64 value) { SetAsCurrencyValue(::Currency::FromInt64(value)); }
void TBCDField::SetAsFloatValue(double value) { SetAsCurrencyValue(::Currency::FromDouble(value)); }

// A BCD that does not fit a Currency is reported as out of range.
void TBCDField::SetAsBCDValue(const TBcd& value) {
  ::Currency currency;
  if (!BCDToCurr(value, currency)) DatabaseErrorFmt(DBMessages::SFieldOutOfRange, {DisplayName()});
  SetAsCurrencyValue(currency);
}

// Empty text makes the field null; unparsable text goes to DatabaseErrorFmt with the text and the
// display name.
void TBCDField::SetAsStringValue(const String& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  ::Currency currency;
  if (!TryStrToCurr(value, currency)) DatabaseErrorFmt(DBMessages::SInvalidFloatValue, {value, DisplayName()});
  SetAsCurrencyValue(currency);
}

void TBCDField::SetVarValue(const Variant& value) { SetAsCurrencyValue(value.AsCurrency()); }

::Currency TBCDField::GetAsCurrency() const {
  ::Currency value;
  // On a null field the default-constructed Currency is returned.
  GetValue(value);
  return value;
}

// Converted to Int64 first, then narrowed with the same out-of-range error as the other fields.
Integer TBCDField::GetAsInteger() const { return NarrowForRead(GetAsCurrency().ToInt64()); }
Int64 TBCDField::GetAsLargeInt() const { return GetAsCurrency().ToInt64(); }
double TBCDField::GetAsFloat() const { return GetAsCurrency().ToDouble(); }

// A null field gives a default-constructed TBcd; otherwise the currency is converted with
// precision 32 and FSize decimals.
TBcd TBCDField::GetAsBCD() const {
  TBcd result;
  ::Currency value;
  if (GetValue(value)) CurrToBCD(value, result, 32, FSize);
  return result;
}

String TBCDField::GetAsString() const {
  ::Currency value;
  return GetValue(value) ? CurrToStr(value) : String();
}

Variant TBCDField::GetAsVariant() const {
  ::Currency value;
  return GetValue(value) ? Variant(value) : Variant::Null();
}

// Same order as the floating-point fields, but an explicit format goes through FormatCurr, and a
// non-currency field uses general notation.
String TBCDField::GetText(bool displayText) const {
  ::Currency value;
  if (!GetValue(value)) return String();
  const String& format = FormatFor(displayText);
  if (!format.empty()) return FormatCurr(format, value);
  if (FCurrency) return CurrToStrF(value, displayText ? ffCurrency : ffFixed, FormatSettings.CurrencyDecimals);
  return CurrToStrF(value, ffGeneral, 0);
}

// Two more than the precision, leaving room for a sign and a decimal point: precision 10 gives 12;
// with no precision set, 10.
Integer TBCDField::GetDefaultWidth() const { return FPrecision > 0 ? FPrecision + 2 : 10; }

// ---------------------------------------------------------------------------
// TFMTBCDField

TFMTBCDField::TFMTBCDField(TComponent* owner) : TNumericField(owner) {
  FDataType = ftFMTBcd;
  // FSize is the scale here, 8 digits after the point by default.
  FSize = 8;
}

void TFMTBCDField::CheckTypeSize(Integer value) const {
  if (value < 0 || value > MaxFMTBcdScale) DatabaseErrorFmt(DBMessages::SInvalidFieldSize, {});
}

void TFMTBCDField::SetCurrency(bool value) { ChangeProperty(FCurrency, value, false); }

bool TFMTBCDField::GetValue(TBcd& value) const { return GetData(&value); }

// Every setter ends here. With no precision set the BCD is stored as given; otherwise it is
// normalized to FPrecision digits with FSize after the point before storing.
void TFMTBCDField::SetAsBCDValue(const TBcd& value) {
  if (FPrecision <= 0) {
    SetData(&value);
    return;
  }
  TBcd normal = NormalizeBcd(value, FPrecision, FSize);
  SetData(&normal);
}

void TFMTBCDField::SetAsIntegerValue(Integer value) { SetAsBCDValue(IntegerToBcd(value)); }
void TFMTBCDField::SetAsLargeIntValue(Int64 value) { SetAsBCDValue(IntegerToBcd(value)); }
void TFMTBCDField::SetAsFloatValue(double value) { SetAsBCDValue(DoubleToBcd(value)); }

// Converted with CurrToBCD's default arguments, then normalized like any other value.
void TFMTBCDField::SetAsCurrencyValue(::Currency value) {
  TBcd bcd;
  CurrToBCD(value, bcd);
  SetAsBCDValue(bcd);
}

// Parsed with the settings' decimal separator, so "1,5" reads as one and a half where the comma is
// that separator.
void TFMTBCDField::SetAsStringValue(const String& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  TBcd bcd;
  if (!TryStrToBcd(value, bcd, FormatSettings.DecimalSeparator)) {
    DatabaseErrorFmt(DBMessages::SInvalidFloatValue, {value, DisplayName()});
  }
  SetAsBCDValue(bcd);
}

void TFMTBCDField::SetVarValue(const Variant& value) { SetAsBCDValue(value.AsBcd()); }

// A null field gives a default-constructed TBcd.
TBcd TFMTBCDField::GetAsBCD() const {
  TBcd value;
  GetValue(value);
  return value;
}

// A value that does not fit an Int64 is reported as out of range.
Int64 TFMTBCDField::GetAsLargeInt() const {
  Int64 value;
  if (!TryBcdToInt64(GetAsBCD(), value)) DatabaseErrorFmt(DBMessages::SFieldOutOfRange, {DisplayName()});
  return value;
}

Integer TFMTBCDField::GetAsInteger() const { return NarrowForRead(GetAsLargeInt()); }

double TFMTBCDField::GetAsFloat() const { return BcdToDouble(GetAsBCD()); }

::Currency TFMTBCDField::GetAsCurrency() const {
  ::Currency value;
  // A value that does not fit a Currency is reported as out of range.
  if (!BCDToCurr(GetAsBCD(), value)) DatabaseErrorFmt(DBMessages::SFieldOutOfRange, {DisplayName()});
  return value;
}

String TFMTBCDField::GetAsString() const {
  TBcd value;
  // Written with the settings' decimal separator, matching SetAsStringValue.
  return GetValue(value) ? BcdToStr(value, FormatSettings.DecimalSeparator) : String();
}

Variant TFMTBCDField::GetAsVariant() const {
  TBcd value;
  return GetValue(value) ? VarFMTBcdCreate(value) : Variant::Null();
}

// An explicit format is applied to the value converted to a double, so it only sees a double's
// precision. A currency field uses currency text only when the value fits a Currency; a value that
// does not fit still shows, as plain BCD text.
String TFMTBCDField::GetText(bool displayText) const {
  TBcd value;
  if (!GetValue(value)) return String();
  const String& format = FormatFor(displayText);
  if (!format.empty()) return FormatFloat(format, BcdToDouble(value));
  ::Currency currency;
  if (FCurrency && BCDToCurr(value, currency)) {
    return CurrToStrF(currency, displayText ? ffCurrency : ffFixed, FormatSettings.CurrencyDecimals);
  }
  return BcdToStr(value, FormatSettings.DecimalSeparator);
}
