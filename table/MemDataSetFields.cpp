// TMemDataSet: field definitions made from the record set's descriptors, the
// field class of each definition, and how a field finds its descriptor.
#include "platform/db/DBConsts.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/Strings.h"
#include "table/DataSetService.h"
#include "table/FieldTypeMap.h"
#include "table/MemDataSet.h"
#include "table/UnitNames.h"

namespace {

constexpr char16_t SFieldNotFound[] = u"Field %s not found";
// A descriptor name that starts with this marker loses its first two characters in
// CreateFieldDefs, so "__COLUMN1" becomes the definition and descriptor name "_COLUMN1".
constexpr char16_t ColumnPrefix[] = u"__COLUMN";

}  // namespace

const TFieldTypeMap& TMemDataSet::GetFieldTypeMapClass() { return TFieldTypeMap::Default(); }

// Nothing is done without a record set or while it is active. When the definitions were marked
// updated, the descriptor names are kept from before ExplicitInitFields. If the new list differs
// in count or in any name at the same position, the mark is cleared, so CreateFieldDefs rebuilds
// the definitions instead of keeping them.
void TMemDataSet::InternalInitFieldDefs() {
  if (FData == nullptr || FData->Active()) return;
  std::vector<String> names;
  bool wasUpdated = FieldDefs().Updated();
  if (wasUpdated) {
    for (const auto& desc : FData->Fields()) names.push_back(desc->FName);
  }
  FData->ExplicitInitFields();
  if (wasUpdated) {
    // Names are compared in order, so the same names in a new order also count as a change.
    bool same = names.size() == static_cast<size_t>(FData->Fields().Count());
    for (size_t i = 0; same && i < names.size(); ++i) same = names[i] == FData->Fields()[static_cast<int>(i)]->FName;
    if (!same) FieldDefs().SetUpdated(false);
  }
  if (FDataSetService != nullptr) FDataSetService->PreInitCursor();
  CreateFieldDefs();
}

// Definitions are rebuilt when they are not marked updated, or every time the record set's field
// list depends on its parameters.
bool TMemDataSet::NeedCreateFieldDefs() {
  return !FieldDefs().Updated() || (FData != nullptr && FData->FieldListDependsOnParams());
}

void TMemDataSet::CreateFieldDefs() {
  if (FData == nullptr || !NeedCreateFieldDefs()) return;
  TFieldDefs& defs = FieldDefs();
  defs.BeginUpdate();
  // The guard ends the update even when CreateFieldDef raises, for example on an unsupported type.
  TScopeExit end([&defs] { defs.EndUpdate(); });
  defs.Clear();
  for (const auto& desc : FData->Fields()) {
    // Only a name that begins with the marker loses its two underscores;
    // the record set keeps the shorter name, so later lookups see it.
    if (desc->FName.compare(0, std::char_traits<char16_t>::length(ColumnPrefix), ColumnPrefix) == 0) {
      desc->FName.erase(0, 2);
    }
    // A field gets a definition only if it is a visible data descriptor whose parent is either
    // absent or a hidden object, so children of a shown object field get none here.
    bool parentShown = desc->FParentField == nullptr || desc->FParentField->FHiddenObject;
    if (!desc->FHiddenObject && desc->FFieldDescKind == fdkData && parentShown) CreateFieldDef(desc.get());
  }
  defs.SetUpdated(false);
  // The definitions stay marked updated only when the record set has at least one descriptor, so
  // an empty list is looked at again on the next initialisation.
  defs.SetUpdated(FData->Fields().Count() > 0);
}

TFieldDef* TMemDataSet::CreateFieldDef(TFieldDesc* fieldDesc) {
  Integer size = 0, length = 0, scale = 0;
  TFieldType fieldType = GetFieldType(fieldDesc, size, length, scale);
  // This raises before AddFieldDef, so an unsupported type leaves no half-filled definition
  // behind.
  if (fieldType == ftUnknown) DatabaseError(DBMessages::SDataTypeNotSupported);
  TFieldDef* def = FieldDefs().AddFieldDef();
  def->SetName(fieldDesc->FName);
  def->SetDataType(fieldType);
  def->SetSize(size);
  // A required descriptor makes a required definition only while LocalConstraints is on.
  def->SetRequired(fieldDesc->FRequired && FLocalConstraints);
  def->SetFieldNo(fieldDesc->FFieldNo);
  TFieldAttributes attributes = def->Attributes();
  if (fieldDesc->FReadOnly) attributes |= faReadonly;
  if (fieldDesc->FHidden) attributes |= faHiddenCol;
  if (fieldDesc->FFixed) attributes |= faFixed;
  def->SetAttributes(attributes);
  // For numeric types the descriptor length becomes the precision. For BCD types the scale
  // replaces the size set above: length 10 and scale 2 give precision 10 and size 2.
  switch (fieldType) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftLargeint: case ftLongWord: case ftShortint:
    case ftByte: case ftSingle:
      def->SetPrecision(length);
      break;
    case ftBCD: case ftFMTBcd:
      def->SetPrecision(length);
      def->SetSize(scale);
      break;
    default: break;
  }
  return def;
}

// With complex update lists and a parent, index 2 under "Addr" gives "Addr[2]"; otherwise it gives
// "2".
String TMemDataSet::GetObjectFieldDefName(TFieldDef* parent, Integer index) {
  if (NeedComplexUpdateFieldDefList() && parent != nullptr) {
    return parent->Name() + u"[" + IntToStr(index) + u"]";
  }
  return IntToStr(index);
}

Integer TMemDataSet::GetFieldDefSize(TFieldType fieldType, Integer fieldLength) {
  switch (fieldType) {
    // A string or GUID of length 0 still gets size 1.
    case ftString: case ftWideString: case ftGuid: return fieldLength == 0 ? 1 : fieldLength;
    case ftBytes: case ftVarBytes: return fieldLength;
    default: return 0;
  }
}

TFieldType TMemDataSet::GetFieldType(TDataType dataType) { return GetFieldTypeMapClass().GetFieldType(dataType); }

TFieldType TMemDataSet::GetFieldType(TFieldDesc* fieldDesc, Integer& fieldSize, Integer& fieldLength,
                                     Integer& fieldScale) {
  TFieldType fieldType = GetFieldType(fieldDesc->FDataType);
  fieldSize = GetFieldDefSize(fieldType, fieldDesc->FLength);
  fieldLength = fieldDesc->FLength;
  fieldScale = fieldDesc->FScale;
  return fieldType;
}

void TMemDataSet::CheckFieldCompatibility(TField* field, TFieldDef* fieldDef) {
  TFieldType a = field->DataType(), b = fieldDef->DataType();
  auto floatLike = [](TFieldType t) { return t == ftFloat || t == ftCurrency; };
  // Float and currency accept each other in either direction.
  if (floatLike(a) && floatLike(b)) return;
  if (a == ftDATimeStampOffset && b == ftDATimeStampOffset) return;
  // These values have a layout of their own: only the same type fits.
  auto ownLayout = [](TFieldType t) { return t == ftBCD || t == ftFMTBcd || t == ftSingle; };
  if ((ownLayout(a) || ownLayout(b)) && a != b) {
    DatabaseErrorFmt(DBMessages::SFieldTypeMismatch, {field->DisplayName(), FieldTypeName(a), FieldTypeName(b)},
                     this);
  }
  TDataSet::CheckFieldCompatibility(field, fieldDef);
}

// DataSetService() makes the service if there is none yet.
TFieldClass TMemDataSet::GetFieldClass(TFieldType fieldType, TDataType dataType) {
  return DataSetService()->GetFieldClass(fieldType, dataType);
}

TFieldClass TMemDataSet::GetFieldClass(TFieldType fieldType) { return GetFieldClass(fieldType, dtUnknown); }

TFieldClass TMemDataSet::GetFieldClass(TFieldDef* fieldDef) {
  TDataType dataType = dtUnknown;
  Integer no = fieldDef->FieldNo();
  // FieldNo is 1-based. A number outside 1..Count, such as 0, leaves the data type unknown for the
  // service.
  if (FData != nullptr && no >= 1 && no <= FData->Fields().Count()) dataType = FData->Fields()[no - 1]->FDataType;
  return GetFieldClass(fieldDef->DataType(), dataType);
}

// A positive FieldNo picks the descriptor directly, or nullptr past the end. With default fields
// matching the descriptors in count, the field's index picks it. Otherwise names are compared
// without regard to case. Calculated and lookup fields skip data descriptors and may also match a
// descriptor's actual name.
TFieldDesc* TMemDataSet::GetFieldDesc(const TField* field) {
  // Checked before any message is made: this runs for every blob stream.
  if (FData == nullptr) AssertionFailed(ZizODUnit, u"FIRecordSet must be setted to this time");
  if (field == nullptr) AssertionFailed(ZizODUnit, u"Field cannot be nil");
  if (field->DataSet() != nullptr && field->DataSet() != this) AssertionFailed(ZizODUnit, u"Wrong DataSet");
  const TFieldDescs& descs = FData->Fields();
  if (field->FieldNo() > 0) return field->FieldNo() <= descs.Count() ? descs[field->FieldNo() - 1] : nullptr;
  if (DefaultFields() && FieldCount() == descs.Count()) {
    Integer index = field->Index();
    return index >= 0 && index < descs.Count() ? descs[index] : nullptr;
  }
  bool dataField = field->FieldKind() == fkData;
  for (const auto& desc : descs) {
    bool isData = desc->FFieldDescKind == fdkData;
    if (!dataField && isData) continue;
    if (AnsiSameText(desc->FName, field->FieldName())) return desc.get();
    if (!isData && AnsiSameText(desc->FActualName, field->FieldName())) return desc.get();
  }
  return nullptr;
}

TFieldDesc* TMemDataSet::GetFieldDesc(Integer fieldNo) {
  // Numbers are 1-based; 0 or one past the count gives nullptr.
  if (FData == nullptr || fieldNo < 1 || fieldNo > FData->Fields().Count()) return nullptr;
  return FData->Fields()[fieldNo - 1];
}

TFieldDesc* TMemDataSet::GetFieldDesc(StringView fieldName) {
  // With no record set this raises the not-found message; otherwise FieldByName decides what
  // happens for an unknown name.
  if (FData == nullptr) throw Exception(Format(SFieldNotFound, {String(fieldName)}));
  return FData->FieldByName(fieldName);
}

Integer TMemDataSet::GetFieldDescNo(const TField* field) {
  TFieldDesc* desc = GetFieldDesc(field);
  // A field without a descriptor raises "Field X not found" instead of returning a number.
  if (desc == nullptr) throw Exception(Format(SFieldNotFound, {field->FieldName()}));
  return desc->FFieldNo;
}
