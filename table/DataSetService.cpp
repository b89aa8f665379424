/*
 * Serves a memory dataset: it owns the dataset's updater, narrows the range of numeric fields to
 * what their stored descriptors can hold, picks the field class for the timestamp-with-offset type
 * and marks which stored descriptors have a live field. The updater is created against this
 * service and deleted with it or when another replaces it. SetNumberRange reads length and scale
 * from the descriptor in the dataset's data, so that data and the named field must exist first.
 * Property access by number is not served here and fails an assertion.
 */
#include "table/DataSetService.h"

#include <cmath>
#include <cstdint>

#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Exceptions.h"
#include "table/MemDataSet.h"
#include "table/TimeStampFields.h"
#include "table/UnitNames.h"

namespace {


// 10^length - 1, kept inside the range of the field's type so that a long
// descriptor does not wrap into a negative bound.
template <class T>
T DecimalLimit(Integer length, T typeMax) {
  // The power is truncated before subtracting, so length 4 gives 9999, while length 12 on a 32-bit
  // field gives about 10^12 − 1, which passes INT32_MAX and yields the type's maximum instead.
  double limit = std::trunc(std::pow(10.0, length)) - 1;
  return limit >= static_cast<double>(typeMax) ? typeMax : static_cast<T>(limit);
}

}  // namespace

TDataSetService::TDataSetService(TMemDataSet* owner) : FDataSet(owner) {}

TDataSetService::~TDataSetService() { delete FUpdater; }

void TDataSetService::CreateDataSetUpdater() { SetDataSetUpdater(new TDataSetUpdater(this)); }

// Storing the pointer already held is a no-op; without that check the updater would be deleted and
// then kept. Any other value replaces and deletes the old updater, so the service owns what it is
// handed, and nullptr just drops it.
void TDataSetService::SetDataSetUpdater(TDataSetUpdater* value) {
  if (value == FUpdater) return;
  delete FUpdater;
  FUpdater = value;
}

void TDataSetService::SetNumberRange(TFieldDef* fieldDef) {
  TFieldType type = fieldDef->DataType();
  // Only the four numeric kinds get a range; every other type, and a definition with no matching
  // field, leaves the field as it is.
  if (type != ftSmallint && type != ftInteger && type != ftFloat && type != ftLargeint) return;
  TField* field = FDataSet->FindField(fieldDef->Name());
  if (field == nullptr) return;
  FDataSet->CheckFieldCompatibility(field, fieldDef);
  TFieldDesc* desc = FDataSet->Data()->FieldByName(fieldDef->Name());
  Integer length = desc->FLength;
  Integer scale = desc->FScale;
  switch (type) {
    case ftSmallint:
    case ftInteger: {
      auto* integer = dynamic_cast<TIntegerField*>(field);
      Assert(integer != nullptr, ZizODUnit);
      Integer max = DecimalLimit<Integer>(length, INT32_MAX);
      integer->SetMaxValue(max);
      // The range is symmetric: length 3 gives 999 and −999.
      integer->SetMinValue(-max);
      break;
    }
    case ftLargeint: {
      auto* large = dynamic_cast<TLargeintField*>(field);
      Assert(large != nullptr, ZizODUnit);
      Int64 max = DecimalLimit<Int64>(length, INT64_MAX);
      large->SetMaxValue(max);
      large->SetMinValue(-max);
      break;
    }
    default: {
      // A float range is set only for lengths 1 to 15; outside that, neither precision nor bounds
      // change.
      if (length < 1 || length > 15) return;
      auto* real = dynamic_cast<TFloatField*>(field);
      Assert(real != nullptr, ZizODUnit);
      real->SetPrecision(length);
      // The power is taken in single precision, as the bound always was.
      double max = static_cast<double>(static_cast<float>(std::pow(10.0, length - scale))) - std::pow(10.0, -scale);
      // With length 5 and scale 2 the bound is 10^3 − 0.01 = 999.99, the largest value with three
      // whole digits and two decimals.
      real->SetMaxValue(max);
      real->SetMinValue(-max);
      break;
    }
  }
}

// Every type but ftDATimeStampOffset gets the default class; the second parameter is not used.
TFieldClass TDataSetService::GetFieldClass(TFieldType fieldType, TDataType) {
  if (fieldType == ftDATimeStampOffset) return &NewField<TDASQLTimeStampOffsetField>;
  return DefaultFieldClass(fieldType);
}

void TDataSetService::PreInitCursor() {
  TData* data = FDataSet->Data();
  // With no data, no fields, or default fields nothing is marked. Otherwise each stored descriptor
  // becomes updateable exactly when the dataset has a field of its name; a child descriptor is
  // matched by its actual name rather than its own name.
  if (data == nullptr || FDataSet->FieldCount() == 0 || FDataSet->DefaultFields()) return;
  for (const auto& desc : data->Fields()) {
    const String& name = desc->FParentField != nullptr ? desc->FActualName : desc->FName;
    desc->FUpdateable = FDataSet->FindField(name) != nullptr;
  }
}

// Both property accessors fail an assertion for any property id.
bool TDataSetService::SetProp(Integer, const Variant&) { AssertionFailed(ZizODUnit); }

bool TDataSetService::GetProp(Integer, Variant&) { AssertionFailed(ZizODUnit); }
