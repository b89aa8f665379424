/*
 * Base behaviour of a dataset field. It covers naming and placing the field in a dataset's list,
 * display properties that send layout events, and reading and writing values through the dataset
 * in native or converted form. During OnValidate, reads are served from the value about to be
 * stored. Text conversion to an ANSI code page can refuse characters and report them as a code
 * point. The typed accessors of the base raise an access error, except where they route through
 * another accessor that a derived field overrides.
 */
#include "platform/db/Field.h"

#include <cstring>
#include <string>

#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

bool HasNonNativeForm(TFieldType type) {
  // These are the types whose native value differs from the form fields work with, so reads that
  // ask for the non-native form go through DataConvert.
  return type == ftDate || type == ftTime || type == ftDateTime || type == ftBCD;
}

void CopyFieldValue(const TField* field, const void* source, void* dest) {
  // A Variant is assigned rather than copied byte by byte, since a raw copy would bypass its own
  // copying. Other types copy DataSize bytes.
  if (field->DataType() == ftVariant) {
    *static_cast<Variant*>(dest) = *static_cast<const Variant*>(source);
  } else {
    std::memcpy(dest, source, static_cast<size_t>(field->DataSize()));
  }
}

// A table may own tens of thousands of fields, and no field cares when
// another goes.
TField::TField(TComponent* owner) : TComponent(owner) { IgnoreSiblingRemovals(); }

TField::~TField() {
  if (FDataSet == nullptr) return;
  // Out of the list first: closing may destroy the dataset's default fields,
  // and this one must not be among them.
  TDataSet* dataSet = FDataSet;
  dataSet->Fields().Remove(this);
  try {
    // Closing afterwards keeps an open dataset from reading a field that no longer exists in its
    // list.
    dataSet->Close();
  } catch (...) {
    // A destructor cannot report; the dataset is left as the failure left it.
  }
}

void TField::SetDataSet(TDataSet* value) {
  if (value == FDataSet) return;
  // Both the old and the new dataset must be closed. The duplicate check comes before any list
  // change, so a refused move leaves the field where it was.
  if (FDataSet != nullptr) FDataSet->CheckInactive();
  if (value != nullptr) {
    value->CheckInactive();
    if (value->FindField(FFieldName) != nullptr) {
      DatabaseErrorFmt(DBMessages::SDuplicateFieldName, {DisplayName()}, value);
    }
  }
  if (FDataSet != nullptr) FDataSet->Fields().Remove(this);
  if (value != nullptr) value->Fields().Add(this);
}

void TField::SetFieldName(const String& value) {
  if (value == FFieldName) return;
  if (FDataSet != nullptr) {
    FDataSet->CheckInactive();
    TField* other = FDataSet->FindField(value);
    // The field itself is excused, because look-ups ignore case: renaming "Name" to "NAME" finds
    // this same field and is allowed.
    if (other != nullptr && other != this) DatabaseErrorFmt(DBMessages::SDuplicateFieldName, {value}, FDataSet);
  }
  // An empty label means "same as the field name", as SetDisplayLabel keeps it, so a label equal
  // to the new name is cleared.
  if (FDisplayLabel == value) FDisplayLabel.clear();
  FFieldName = value;
  if (FDataSet != nullptr) {
    // The name index is invalidated before listeners hear deFieldListChange, so their look-ups by
    // name already see the new name.
    FDataSet->Fields().NamesChanged();
    FDataSet->DataEvent(deFieldListChange);
  }
}

Integer TField::Index() const { return FDataSet != nullptr ? FDataSet->Fields().IndexOf(this) : -1; }

void TField::SetSize(Integer value) {
  if (FDataSet != nullptr) FDataSet->CheckInactive();
  CheckTypeSize(value);
  FSize = value;
}

void TField::CheckTypeSize(Integer value) const {
  // The base accepts a size of 0 only, unless the field is a blob; a derived field with sized
  // values overrides this.
  if (value != 0 && !IsBlob()) DatabaseErrorFmt(DBMessages::SInvalidFieldSize, {});
}

bool TField::IsCompatible(TFieldType dataType) const {
  // What each type is read as: the families whose fields take each other's
  // values unchanged.
  auto base = [](TFieldType type) {
    switch (type) {
      case ftCurrency: return ftFloat;
      case ftAutoInc: return ftInteger;
      case ftFixedChar: case ftGuid: return ftString;
      case ftFixedWideChar: return ftWideString;
      case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary:
      case ftOraBlob: case ftOraClob: return ftBlob;
      case ftIDispatch: return ftInterface;
      default: return type;
    }
  };
  // For example, an ftCurrency field takes ftFloat values and an ftMemo field takes ftBlob values,
  // since both sides map to the same family. ftString and ftWideString stay apart.
  return base(dataType) == base(FDataType);
}

void TField::SetDisplayLabel(const String& value) {
  ChangeProperty(FDisplayLabel, value == FFieldName ? String() : value, true);
}

// A width of 0 or less falls back to the type's default width.
Integer TField::DisplayWidth() const { return FDisplayWidth > 0 ? FDisplayWidth : GetDefaultWidth(); }

void TField::SetDisplayWidth(Integer value) { ChangeProperty(FDisplayWidth, value, true); }

void TField::SetVisible(bool value) { ChangeProperty(FVisible, value, true); }

void TField::SetAlignment(TAlignment value) { ChangeProperty(FAlignment, value, true); }

void TField::PropertyChanged(bool layoutAffected) {
  // A closed dataset gets no event; a change that affects layout sends deLayoutChange, and any
  // other change sends deDataSetChange.
  if (FDataSet != nullptr && FDataSet->Active()) FDataSet->DataEvent(layoutAffected ? deLayoutChange : deDataSetChange);
}

bool TField::CanModify() const {
  if (FReadOnly || FDataSet == nullptr || !FDataSet->Active()) return false;
  // Calculated and lookup fields can be written only while the dataset computes them, in
  // dsCalcFields.
  if (FFieldKind == fkCalculated || FFieldKind == fkLookup) return FDataSet->State() == dsCalcFields;
  return FDataSet->CanModify();
}

// ---------------------------------------------------------------------------
// Values

bool TField::GetData(void* buffer, bool nativeFormat) const {
  if (FDataSet == nullptr) DatabaseErrorFmt(DBMessages::SDataSetMissing, {DisplayName()});
  // Inside OnValidate, reads give the value being set rather than the stored one. A null validate
  // buffer means that value is null, and a null destination buffer only asks whether a value is
  // present.
  if (FValidating) {
    if (FValidateBuffer == nullptr) return false;
    if (buffer != nullptr) {
      if (nativeFormat || !HasNonNativeForm(FDataType)) {
        CopyFieldValue(this, FValidateBuffer, buffer);
      } else {
        FDataSet->DataConvert(const_cast<TField*>(this), FValidateBuffer, buffer, false);
      }
    }
    return true;
  }
  return FDataSet->GetFieldData(const_cast<TField*>(this), buffer, nativeFormat);
}

void TField::SetData(const void* buffer, bool nativeFormat) {
  if (FDataSet == nullptr) DatabaseErrorFmt(DBMessages::SDataSetMissing, {DisplayName()});
  FDataSet->SetFieldData(this, buffer, nativeFormat);
}

bool TField::IsNull() const { return !GetData(nullptr); }

void TField::Validate(const void* buffer) {
  if (!OnValidate) return;
  // Both flags go back to their earlier values when OnValidate ends, so nested validations each
  // see their own buffer.
  TRestoreValue<const void*> validateBuffer(FValidateBuffer, buffer);
  TRestoreValue validating(FValidating, true);
  OnValidate(this);
}

void TField::Change() {
  if (OnChange) OnChange(this);
}

void TField::FocusControl() {
  if (FDataSet != nullptr && FDataSet->Active()) {
    FDataSet->DataEvent(deFocusControl, reinterpret_cast<std::intptr_t>(this));
  }
}

void TField::AccessError(const char16_t* typeName) const {
  DatabaseErrorFmt(DBMessages::SFieldAccessError, {DisplayName(), String(typeName)});
}

void TField::RangeError(Int64 value, Int64 min, Int64 max) const {
  DatabaseErrorFmt(DBMessages::SFieldRangeError, {IntToStr(value), DisplayName(), min, max});
}

AnsiString TField::TextToAnsi(StringView value) const {
  // The code-page check runs only for datasets that refuse unmappable characters; otherwise the
  // conversion is left to put '?' in their place.
  if (FDataSet != nullptr && FDataSet->RefusesCharsNotInCodePage()) CheckCodePage(value, AnsiCodePage());
  return StringToAnsi(value);
}

void TField::CheckCodePage(StringView value, int codePage) const {
  CheckTextInCodePage(value, codePage, DBMessages::SFieldCharNotInCodePage, DisplayName());
}

void CheckTextInCodePage(StringView value, int codePage, const char16_t* format, const String& name) {
  const size_t at = FirstCharNotInCodePage(value, codePage);
  if (at == StringView::npos) return;
  // A high surrogate followed by another unit is combined into a single code point. For example,
  // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone high surrogate at the end
  // reports the unit itself.
  const bool pair = at + 1 < value.size() && value[at] >= 0xD800 && value[at] <= 0xDBFF;
  const char32_t c = pair ? 0x10000 + ((char32_t(value[at]) - 0xD800) << 10) + (value[at + 1] - 0xDC00) : value[at];
  String hex;
  // Hex digits are produced most significant first and padded to at least four: 0xE9 gives "00E9",
  // while 0x1F600 stays "1F600".
  for (char32_t rest = c; rest != 0 || hex.size() < 4; rest >>= 4) hex.insert(hex.begin(), u"0123456789ABCDEF"[rest & 15]);
  DatabaseErrorFmt(format, {name, String(value.substr(at, pair ? 2 : 1)), hex, Int64(codePage)});
}

void TField::RangeError(double value, double min, double max) const {
  DatabaseErrorFmt(DBMessages::SFieldFloatRangeError,
                   {FloatToStr(value), DisplayName(), FloatToStr(min), FloatToStr(max)});
}

void TField::SetAsVariant(const Variant& value) {
  // Both null and empty Variants clear the field; any other value goes to the field type's
  // SetVarValue.
  if (value.IsNull() || value.IsEmpty()) {
    Clear();
  } else {
    SetVarValue(value);
  }
}

Variant TField::OldValue() const { return GetStateValue(dsOldValue); }
Variant TField::CurValue() const { return GetStateValue(dsCurValue); }
Variant TField::NewValue() const { return GetStateValue(dsNewValue); }

Variant TField::GetStateValue(TDataSetState state) const {
  if (FDataSet == nullptr) DatabaseErrorFmt(DBMessages::SDataSetMissing, {DisplayName()});
  return FDataSet->GetStateFieldValue(state, const_cast<TField*>(this));
}

// ---------------------------------------------------------------------------
// Text

String TField::GetClassDesc() const {
  std::string name = ClassName();
  // The leading 'T' and a trailing "Field" are dropped, but only from names longer than five
  // characters. "TMemoField" becomes "(Memo)", shown as "(MEMO)" when the field holds a value;
  // "TField" keeps "(Field)".
  if (!name.empty() && name.front() == 'T') name.erase(0, 1);
  if (name.size() > 5 && SameText(StrFromAscii(name.substr(name.size() - 5)), u"FIELD")) name.resize(name.size() - 5);
  String desc = u"(" + StrFromAscii(name) + u")";
  return IsNull() ? desc : AnsiUpperCase(desc);
}

String TField::GetText(bool) const { return GetAsString(); }

String TField::GetTextValue(bool displayText) const {
  if (OnGetText) {
    // The handler fills text from empty, and its result replaces GetText completely.
    String text;
    OnGetText(const_cast<TField*>(this), text, displayText);
    return text;
  }
  return GetText(displayText);
}

void TField::SetText(const String& value) {
  if (OnSetText) {
    OnSetText(this, value);
  } else {
    SetAsStringValue(value);
  }
}

// ---------------------------------------------------------------------------
// Conversions the base does not have

String TField::GetAsString() const { return GetClassDesc(); }
void TField::SetAsStringValue(const String&) { AccessError(u"String"); }
// The ANSI and currency accessors route through the String and Float accessors, so a derived field
// that overrides those gets these conversions too.
AnsiString TField::GetAsAnsiString() const { return StringToAnsi(GetAsString()); }
void TField::SetAsAnsiStringValue(const AnsiString& value) { SetAsStringValue(AnsiToString(value)); }
Integer TField::GetAsInteger() const { AccessError(u"Integer"); }
void TField::SetAsIntegerValue(Integer) { AccessError(u"Integer"); }
Int64 TField::GetAsLargeInt() const { AccessError(u"LargeInt"); }
void TField::SetAsLargeIntValue(Int64) { AccessError(u"LargeInt"); }
double TField::GetAsFloat() const { AccessError(u"Float"); }
void TField::SetAsFloatValue(double) { AccessError(u"Float"); }
Currency TField::GetAsCurrency() const { return Currency::FromDouble(GetAsFloat()); }
void TField::SetAsCurrencyValue(Currency value) { SetAsFloatValue(value.ToDouble()); }
bool TField::GetAsBoolean() const { AccessError(u"Boolean"); }
void TField::SetAsBooleanValue(bool) { AccessError(u"Boolean"); }
TDateTime TField::GetAsDateTime() const { AccessError(u"DateTime"); }
void TField::SetAsDateTimeValue(TDateTime) { AccessError(u"DateTime"); }
TBcd TField::GetAsBCD() const { AccessError(u"BCD"); }
void TField::SetAsBCDValue(const TBcd&) { AccessError(u"BCD"); }
TSQLTimeStamp TField::GetAsSQLTimeStamp() const { AccessError(u"SQLTimeStamp"); }
void TField::SetAsSQLTimeStampValue(const TSQLTimeStamp&) { AccessError(u"SQLTimeStamp"); }
TSQLTimeStampOffset TField::GetAsSQLTimeStampOffset() const { AccessError(u"SQLTimeStampOffset"); }
void TField::SetAsSQLTimeStampOffsetValue(const TSQLTimeStampOffset&) { AccessError(u"SQLTimeStampOffset"); }
std::vector<Byte> TField::GetAsBytes() const { AccessError(u"Bytes"); }
void TField::SetAsBytesValue(const std::vector<Byte>&) { AccessError(u"Bytes"); }
Variant TField::GetAsVariant() const { AccessError(u"Variant"); }
void TField::SetVarValue(const Variant&) { AccessError(u"Variant"); }
