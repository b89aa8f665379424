// Parameters of a statement or a stored procedure: a name, a direction, a
// type and a value. A statement's text names them ":name"; a procedure's
// come from the server's catalogue.
#pragma once

#include <memory>
#include <vector>

#include "platform/db/DBTypes.h"
#include "platform/rtl/Variant.h"

enum TParamType : Byte { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
 public:
  TParam(const String& name, TParamType paramType = ptUnknown, TFieldType dataType = ftUnknown)
      : FName(name), FParamType(paramType), FDataType(dataType) {}

  const String& Name() const { return FName; }
  TParamType ParamType() const { return FParamType; }
  void SetParamType(TParamType value) { FParamType = value; }
  // The declared type, or the type of the last value set (ftUnknown for
  // an unset parameter).
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType value) { FDataType = value; }
  // Characters or bytes an output value may take (0: the default).
  Integer Size() const { return FSize; }
  void SetSize(Integer value) { FSize = value; }
  // Digits after the point of a decimal parameter.
  Integer NumericScale() const { return FNumericScale; }
  void SetNumericScale(Integer value) { FNumericScale = value; }

  const Variant& Value() const { return FValue; }
  // Stores the value (a temporary's is moved in: a blob is not copied);
  // an undeclared type follows the value's.
  void SetValue(Variant value);
  bool IsNull() const { return FValue.IsNull() || FValue.IsEmpty(); }
  void Clear() { FValue = Variant::Null(); }

  Integer AsInteger() const { return FValue.AsInteger(); }
  double AsFloat() const { return FValue.AsDouble(); }
  String AsString() const { return FValue.AsString(); }
  void SetAsInteger(Integer value) { SetTyped(ftInteger, Variant(value)); }
  void SetAsLargeInt(Int64 value) { SetTyped(ftLargeint, Variant(value)); }
  void SetAsFloat(double value) { SetTyped(ftFloat, Variant(value)); }
  void SetAsCurrency(Currency value) { SetTyped(ftCurrency, Variant(value)); }
  void SetAsBCD(const TBcd& value) { SetTyped(ftFMTBcd, Variant(value)); }
  void SetAsString(const String& value) { SetTyped(ftWideString, Variant(value)); }
  void SetAsDateTime(TDateTime value) { SetTyped(ftDateTime, Variant::FromDateTime(value)); }
  void SetAsBoolean(bool value) { SetTyped(ftBoolean, Variant(value)); }

 private:
  void SetTyped(TFieldType type, Variant value) {
    FDataType = type;
    FValue = std::move(value);
  }

  String FName;
  TParamType FParamType;
  TFieldType FDataType;
  Integer FSize = 0;
  Integer FNumericScale = 0;
  Variant FValue = Variant::Null();
};

class TParams {
 public:
  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  TParam& Items(Integer index) const { return *FItems.at(static_cast<size_t>(index)); }
  TParam& Add(const String& name, TParamType paramType = ptUnknown, TFieldType dataType = ftUnknown);
  // The first parameter of that name (letter case ignored); nullptr when none.
  TParam* FindParam(StringView name) const;
  // Raises EDatabaseError "Parameter 'NAME' not found" when there is none.
  TParam& ParamByName(StringView name) const;
  void Clear() { FItems.clear(); }
  // Takes over the values of the parameters of the same name in source, so
  // a statement whose text changed keeps the values set before.
  void AssignValues(const TParams& source);

 private:
  std::vector<std::unique_ptr<TParam>> FItems;
};
