/*
 * Keeps parameters in the order added and finds them by a linear scan that ignores letter case, so
 * of two parameters of the same name only the first is found. An untyped parameter takes its type
 * from the first value set on it.
 */
#include "platform/db/Params.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace {

// Unsigned kinds share the field type of the signed kind of the same width, and any unlisted kind
// gives ftUnknown.
TFieldType FieldTypeOf(const Variant& value) {
  switch (value.VarType()) {
    case varSmallint: case varShortInt: case varByte: case varWord: return ftSmallint;
    case varInteger: case varLongWord: return ftInteger;
    case varInt64: case varUInt64: return ftLargeint;
    case varSingle: case varDouble: return ftFloat;
    case varCurrency: return ftCurrency;
    case varFMTBcd: return ftFMTBcd;
    case varDate: case varSQLTimeStamp: return ftDateTime;
    case varBoolean: return ftBoolean;
    case varString: return ftString;
    case varUString: case varOleStr: return ftWideString;
    case varByteArray: return ftBlob;
    default: return ftUnknown;
  }
}

}  // namespace

// Only an undeclared type is inferred; a declared one stays whatever the value is.
void TParam::SetValue(Variant value) {
  if (FDataType == ftUnknown) FDataType = FieldTypeOf(value);
  FValue = std::move(value);
}

TParam& TParams::Add(const String& name, TParamType paramType, TFieldType dataType) {
  FItems.push_back(std::make_unique<TParam>(name, paramType, dataType));
  return *FItems.back();
}

TParam* TParams::FindParam(StringView name) const {
  for (const auto& item : FItems)
    if (SameText(item->Name(), name)) return item.get();
  return nullptr;
}

TParam& TParams::ParamByName(StringView name) const {
  if (TParam* param = FindParam(name)) return *param;
  throw EDatabaseError(u"Parameter '" + String(name) + u"' not found");
}

// The type is copied before the value so SetValue does not infer over it; parameters missing from
// source keep their own values.
void TParams::AssignValues(const TParams& source) {
  for (const auto& item : FItems)
    if (const TParam* old = source.FindParam(item->Name())) {
      item->SetDataType(old->DataType());
      item->SetValue(old->Value());
    }
}
