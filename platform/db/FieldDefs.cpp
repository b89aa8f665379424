/*
 * Maps field types to their names and keeps field definitions. A TFieldDefs owns its TFieldDef
 * items, a name index that is rebuilt when it is out of date, and an update counter. Every edit of
 * a definition goes through TFieldDef::Changed to its list's Changed, which either calls OnChange
 * at once or, between BeginUpdate and EndUpdate, defers it to one call at the end. CreateField
 * turns a definition into a field of the class the dataset, or the default table, chooses.
 */
#include "platform/db/FieldDefs.h"

#include <array>

#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"

namespace {

// FieldTypeName indexes this table directly by the type's value, so the entries must stay in the
// order of the TFieldType values from ftUnknown to ftLastPlatformType.
constexpr std::array<const char16_t*, ftLastPlatformType + 1> kFieldTypeNames = {
    u"Unknown",    u"String",      u"SmallInt",   u"Integer",   u"Word",      u"Boolean",    u"Float",
    u"Currency",   u"BCD",         u"Date",       u"Time",      u"DateTime",  u"Bytes",      u"VarBytes",
    u"AutoInc",    u"Blob",        u"Memo",       u"Graphic",   u"FmtMemo",   u"ParadoxOle", u"DBaseOle",
    u"TypedBinary", u"Cursor",     u"FixedChar",  u"WideString", u"Largeint", u"ADT",        u"Array",
    u"Reference",  u"DataSet",     u"OraBlob",    u"OraClob",   u"Variant",   u"Interface",  u"IDispatch",
    u"Guid",       u"TimeStamp",   u"FMTBcd",     u"FixedWideChar", u"WideMemo", u"OraTimeStamp",
    u"OraInterval", u"LongWord",   u"Shortint",   u"Byte",      u"Extended",  u"Connection", u"Params",
    u"Stream",     u"TimeStampOffset", u"Object", u"Single"};

}  // namespace

String FieldTypeName(TFieldType type) {
  if (type <= ftLastPlatformType) return kFieldTypeNames[type];
  // The one type past the table has its own name; every other type beyond the table reads as
  // "Unknown".
  if (type == ftDATimeStampOffset) return u"DATimeStampOffset";
  return kFieldTypeNames[ftUnknown];
}

// ---------------------------------------------------------------------------
// TFieldDef

TFieldDef::TFieldDef(TFieldDefs* owner, const String& name, TFieldType dataType, Integer size, bool required,
                     Integer fieldNo)
    : FOwner(owner), FName(name), FDataType(dataType), FSize(size), FFieldNo(fieldNo) {
  // Required is kept as the faRequired bit, so Required() and SetRequired both work on the
  // attributes.
  if (required) FAttributes |= faRequired;
}

void TFieldDef::SetName(const String& value) {
  if (value == FName) return;
  // A rename that differs only in case from the current name skips the duplicate check, because
  // IndexOf would find this definition itself; for example "id" to "ID" passes. An empty name is
  // never checked.
  if (!value.empty() && CompareTextOrdinal(value, FName) != 0 && FOwner->IndexOf(value) >= 0) {
    DatabaseErrorFmt(DBMessages::SDuplicateName, {value, String(u"TFieldDefs")});
  }
  FName = value;
  // The index still maps the old name, so it is rebuilt at the next look-up.
  FOwner->FNames.Invalidate();
  Changed();
}

void TFieldDef::SetDataType(TFieldType value) {
  FDataType = value;
  Changed();
}

void TFieldDef::SetSize(Integer value) {
  FSize = value;
  Changed();
}

void TFieldDef::SetPrecision(Integer value) {
  FPrecision = value;
  Changed();
}

void TFieldDef::SetAttributes(TFieldAttributes value) {
  FAttributes = value;
  Changed();
}

void TFieldDef::SetRequired(bool value) {
  // Goes through SetAttributes so that the change is noticed once.
  SetAttributes(value ? (FAttributes | faRequired) : (FAttributes & ~faRequired));
}

Integer TFieldDef::Index() const {
  // Searches by identity, not by name; the result is -1 when the owner does not hold this
  // definition.
  for (int i = 0; i < FOwner->Count(); ++i) {
    if (FOwner->Items(i) == this) return i;
  }
  return -1;
}

TFieldDefs& TFieldDef::ChildDefs() {
  // The child list is made on first access, with this list's dataset and this definition as
  // parent; HasChildDefs checks it without making it.
  if (!FChildDefs) FChildDefs = std::make_unique<TFieldDefs>(FOwner->DataSet(), this);
  return *FChildDefs;
}

// Called only through HasChildDefs, after it has checked that FChildDefs exists.
bool TFieldDef::FChildDefsEmpty() const { return FChildDefs->Count() == 0; }

TFieldDef* TFieldDef::ParentDef() const { return FOwner->ParentDef(); }

void TFieldDef::Changed() { FOwner->Changed(); }

TField* TFieldDef::CreateField(TComponent* owner) {
  TDataSet* dataSet = FOwner->DataSet();
  // The dataset's choice wins; without a dataset the default class of the type is used.
  TFieldClass fieldClass = dataSet != nullptr ? dataSet->GetFieldClass(this) : DefaultFieldClass(FDataType);
  if (fieldClass == nullptr) DatabaseErrorFmt(DBMessages::SUnknownFieldType, {FName}, dataSet);
  // Held so that a raise in the setters below deletes the new field instead of leaking it.
  std::unique_ptr<TField> field(fieldClass(owner));
  // Size is set before the field is bound, so SetSize's open-dataset check cannot apply; only the
  // class's CheckTypeSize can refuse it.
  field->SetSize(FSize);
  field->SetFieldName(FName);
  field->SetFieldNo(FFieldNo);
  // Classes that serve several types take the definition's type here; the others keep their own.
  field->SetFieldType(FDataType);
  field->SetRequired(Required());
  if ((FAttributes & faReadonly) != 0) field->SetReadOnly(true);
  // Precision reaches only the two BCD classes.
  if (auto* bcd = dynamic_cast<TBCDField*>(field.get())) bcd->SetPrecision(FPrecision);
  if (auto* fmtBcd = dynamic_cast<TFMTBCDField*>(field.get())) fmtBcd->SetPrecision(FPrecision);
  // Bound last, so that a duplicate-name raise from SetDataSet leaves no half-made field in the
  // dataset.
  field->SetDataSet(dataSet);
  return field.release();
}

// ---------------------------------------------------------------------------
// TFieldDefs

TFieldDefs::TFieldDefs(TDataSet* dataSet, TFieldDef* parent) : FDataSet(dataSet), FParentDef(parent) {}

TFieldDef* TFieldDefs::AddFieldDef() {
  // The argument is evaluated before push_back, so with 3 definitions the new one gets field
  // number 4 and index Count() - 1 = 3.
  FItems.push_back(std::make_unique<TFieldDef>(this, String(), ftUnknown, 0, false, Count() + 1));
  // The index is extended in place instead of being rebuilt.
  FNames.Add(FItems.back()->Name(), Count() - 1);
  Changed();
  return FItems.back().get();
}

TFieldDef* TFieldDefs::Add(const String& name, TFieldType dataType, Integer size, bool required) {
  if (name.empty()) DatabaseErrorFmt(DBMessages::SFieldNameMissing, {}, FDataSet);
  if (IndexOf(name) >= 0) DatabaseErrorFmt(DBMessages::SDuplicateName, {name, String(u"TFieldDefs")});
  // The new definition is numbered like one from AddFieldDef: one past the old count.
  FItems.push_back(std::make_unique<TFieldDef>(this, name, dataType, size, required, Count() + 1));
  FNames.Add(name, Count() - 1);
  Changed();
  return FItems.back().get();
}

void TFieldDefs::Delete(int index) {
  // A bad index raises before anything changes.
  if (index < 0 || index >= Count()) throw EListError(Format(RtlMessages::SListIndexError, {Int64(index)}));
  FItems.erase(FItems.begin() + index);
  // Later definitions shift down, so their indexes in the name map are stale; their field numbers
  // are not renumbered.
  FNames.Invalidate();
  Changed();
}

void TFieldDefs::Clear() {
  // Clearing an empty list sends no notice.
  if (FItems.empty()) return;
  FItems.clear();
  FNames.Invalidate();
  Changed();
}

int TFieldDefs::IndexOf(StringView name) const {
  // FNames is mutable, so const look-ups can rebuild it from scratch after any invalidation.
  if (!FNames.Valid()) {
    FNames.Reset();
    for (size_t i = 0; i < FItems.size(); ++i) FNames.Add(FItems[i]->Name(), static_cast<int>(i));
  }
  return FNames.Find(name);
}

TFieldDef* TFieldDefs::Find(StringView name) const {
  int index = IndexOf(name);
  return index >= 0 ? FItems[static_cast<size_t>(index)].get() : nullptr;
}

TFieldDef* TFieldDefs::FindOrError(StringView name) const {
  TFieldDef* def = Find(name);
  if (def == nullptr) DatabaseErrorFmt(DBMessages::SFieldNotFound, {String(name)}, FDataSet);
  return def;
}

void TFieldDefs::Assign(const TFieldDefs& source) {
  // Assigning a list to itself would clear the source before it is copied.
  if (&source == this) return;
  // The whole copy makes one OnChange, at EndUpdate.
  BeginUpdate();
  try {
    FItems.clear();
    FNames.Invalidate();
    for (const auto& from : source.FItems) {
      // Required is passed as false because the attributes copied next carry faRequired.
      FItems.push_back(std::make_unique<TFieldDef>(this, from->Name(), from->DataType(), from->Size(), false,
                                                   from->FieldNo()));
      TFieldDef* to = FItems.back().get();
      to->SetPrecision(from->Precision());
      to->SetAttributes(from->Attributes());
      // Nested definitions are copied recursively, each into a child list made on demand.
      if (from->HasChildDefs()) to->ChildDefs().Assign(from->ChildDefs());
    }
    // Marks the update as changed, so EndUpdate notifies even when the source was empty.
    Changed();
  } catch (...) {
    // The count stays balanced on failure; the partial copy remains and its change is still
    // notified.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TFieldDefs::EndUpdate() {
  // An unmatched EndUpdate is ignored. Nested updates notify only at the outermost end, and only
  // if something changed.
  if (FUpdateCount == 0 || --FUpdateCount > 0 || !FChangedInUpdate) return;
  FChangedInUpdate = false;
  if (OnChange) OnChange();
}

void TFieldDefs::Changed() {
  // Any change marks the list out of date, even inside an update.
  FUpdated = false;
  if (FUpdateCount > 0) {
    FChangedInUpdate = true;
    return;
  }
  if (OnChange) OnChange();
}
