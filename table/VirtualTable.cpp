// TVirtualTable: definitions in code, descriptors from definitions, rows kept
// across closing and across definition changes, and copies of datasets.
#include "table/VirtualTable.h"

#include <algorithm>
#include <utility>

#include "platform/db/DBConsts.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ScopeGuards.h"
#include "table/FieldTypeMap.h"
#include "table/XmlRowset.h"

// The message each refusal of a field type raises. AddField and AssignDataSet throw it as an
// EDatabaseError, and CreateFieldDescs reports it through DatabaseErrorFmt.
const char16_t SVTUnsupportedFieldType[] =
    u"Field type is not supported by TVirtualTable. \r"
    u"Valid types is String, WideString, Smallint, Integer, Word, Boolean, Largeint, Float, ftSingle, "
    u"ftExtended, Currency, Date, Time, DateTime, SQLTimeStamp, Blob, Memo, Guid, Bcd, FmtBcd, Bytes, "
    u"VarBytes, Variant";

// The types a table accepts. AddField, AssignDataSet and DescribeVirtualTableField check a type
// here before using it. Besides the types the message names, ftAutoInc, ftWideMemo, ftLongWord,
// ftShortint and ftByte pass too.
bool IsVirtualTableFieldType(TFieldType fieldType) {
  switch (fieldType) {
    case ftString: case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftFloat: case ftCurrency:
    case ftBCD: case ftDate: case ftTime: case ftDateTime: case ftBytes: case ftVarBytes: case ftAutoInc:
    case ftBlob: case ftMemo: case ftWideString: case ftLargeint: case ftVariant: case ftGuid: case ftTimeStamp:
    case ftFMTBcd: case ftWideMemo: case ftLongWord: case ftShortint: case ftByte: case ftExtended:
    case ftSingle:
      return true;
    default:
      return false;
  }
}

// True for the integer, floating, currency and date/time types. Text, BCD, bytes, blobs and the
// rest give false.
bool FieldDefKeepsPrecision(TFieldType type) {
  switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftDate: case ftTime:
    case ftDateTime: case ftLargeint: case ftTimeStamp: case ftLongWord: case ftShortint: case ftByte:
    case ftExtended: case ftSingle:
      return true;
    default:
      return false;
  }
}

// Returns false for a type IsVirtualTableFieldType refuses, and then leaves desc untouched.
// Otherwise it sets the data type, the byte size of the record slot, the length and the scale. For
// example, ftString of size 10 gets an 11-byte slot with length 10, and ftWideString of size 10
// gets 22 bytes.
bool DescribeVirtualTableField(TFieldDesc& desc, TFieldType fieldType, Integer size, Integer precision) {
  if (!IsVirtualTableFieldType(fieldType)) return false;
  TDataType subType = dtUnknown;
  Integer descSize = 0, length = 0, scale = 0;
  switch (fieldType) {
    case ftString: descSize = size + 1; length = size; break;
    case ftWideString: descSize = 2 * (size + 1); length = size; break;
    case ftSmallint: case ftShortint:
      descSize = 2;
      // A precision of 1 to 4 marks a small integer as dtInt8, keeping the 2-byte slot. Precision
      // 3, for instance, gives length 3.
      if (precision >= 1 && precision <= 4) {
        subType = dtInt8;
        length = precision;
      }
      break;
    case ftByte: case ftWord: case ftBoolean: descSize = 2; break;
    case ftInteger: case ftAutoInc: descSize = 4; break;
    case ftLargeint:
      descSize = 8;
      // A precision of 1 to 10 stores the large integer as dtUInt32 in a 4-byte slot. Precision 9
      // gives size 4 and length 9; precision 0 keeps 8 bytes.
      if (precision >= 1 && precision <= 10) {
        subType = dtUInt32;
        descSize = 4;
        length = precision;
      }
      break;
    // Always an unsigned 32-bit value: an 8-byte slot would let the record
    // set copy 8 bytes out of a 4-byte value.
    case ftLongWord:
      descSize = 4;
      if (precision >= 1 && precision <= 10) length = precision;
      break;
    case ftFloat: descSize = 8; length = precision; break;
    case ftSingle: subType = dtSingle; descSize = 4; length = precision; break;
    case ftExtended: descSize = 10; length = precision; break;
    case ftCurrency: descSize = 8; break;
    case ftDate: case ftTime: case ftDateTime: descSize = 8; length = precision; break;
    case ftTimeStamp: descSize = 16; length = precision; break;
    case ftBCD: descSize = 8; length = precision; scale = size; break;
    // A TBcd holds at most 64 digits: a wider precision gets no larger slot.
    case ftFMTBcd: descSize = precision >= 34 && precision <= 64 ? precision + 2 : 34; length = precision; scale = size; break;
    case ftBytes: descSize = size; length = size; break;
    case ftVarBytes: descSize = size + 2; length = size; break;
    case ftGuid: descSize = size + 1; length = size; break;
    // Blobs and variants keep a reference, pointer-sized in the record.
    default: descSize = static_cast<Integer>(sizeof(void*)); break;
  }
  // With subType left at dtUnknown, the map picks its default data type for fieldType.
  TDataType dataType = TFieldTypeMap::Default().GetDataType(fieldType, subType);
  desc.SetDataType(dataType);
  desc.FSize = descSize;
  // Length and scale are narrowed to 16 bits.
  desc.FLength = static_cast<Word>(length);
  desc.FScale = static_cast<Word>(scale);
  return true;
}

// ---------------------------------------------------------------------------
// TVirtualTableData

void TVirtualTableData::InternalOpen(bool disableInitFields) {
  // Descriptors are built before the base open so it sees them. disableInitFields keeps the ones
  // already there.
  if (!disableInitFields) InitFields();
  TMemData::InternalOpen(disableInitFields);
}

// Builds one descriptor per column, either from the owner's data fields or from its definitions.
// FBuiltFrom records, in the same order, the name, type, size and precision each was built from.
void TVirtualTableData::CreateFieldDescs() {
  auto* table = dynamic_cast<TVirtualTable*>(FOwner);
  FBuiltFrom.clear();
  // FBuiltFrom is cleared first, so a store with no owner records nothing.
  if (FOwner == nullptr) return;
  auto* owner = dynamic_cast<TMemDataSet*>(FOwner);
  auto add = [this, owner](const String& name, TFieldType type, Integer size, Integer precision, bool required,
                           bool fixed) {
    // A text column takes the size its field definition is given (1 for a
    // text of no length): the store, the definitions and the fields then
    // agree on one size, and a saved table loads as it was.
    if (owner != nullptr && (type == ftString || type == ftWideString)) size = owner->GetFieldDefSize(type, size);
    std::unique_ptr<TFieldDesc> desc(CreateFieldDesc());
    // A field the store cannot hold would leave every later field paired
    // with its neighbour's descriptor: the table refuses to open instead.
    if (!DescribeVirtualTableField(*desc, type, size, precision)) {
      DatabaseErrorFmt(u"%s", {String(SVTUnsupportedFieldType)}, FOwner);
    }
    desc->FName = name;
    // Field numbers count from 1 in the order columns are added.
    desc->FFieldNo = static_cast<Word>(Fields().Count() + 1);
    desc->FRequired = required;
    desc->FFixed = fixed;
    Fields().Add(desc.release());
    FBuiltFrom.push_back({name, type, size, precision});
  };
  int dataFields = 0;
  for (TField* field : FOwner->Fields()) {
    if (field->FieldKind() == fkData) ++dataFields;
  }
  // The fields decide when persistent fields exist and either the definitions are fewer than the
  // data fields or the table marked its definitions as made from fields. With 3 data fields and 2
  // definitions, for instance, the fields are used.
  bool byFields = !FOwner->DefaultFields() && FOwner->FieldCount() > 0 &&
                  (FOwner->FieldDefs().Count() < dataFields || (table != nullptr && table->FFieldDefsByField));
  if (byFields) {
    for (TField* field : FOwner->Fields()) {
      if (field->FieldKind() != fkData) continue;
      TFieldType type = field->DataType();
      Integer precision = 0;
      // Only floating fields carry a precision here; every other type passes 0.
      if (type == ftFloat || type == ftExtended || type == ftSingle) {
        if (auto* real = dynamic_cast<TRealField*>(field)) precision = real->Precision();
      }
      // Columns built from fields are never required or fixed.
      add(field->FieldName(), type, field->Size(), precision, false, false);
    }
    return;
  }
  TFieldDefs& defs = FOwner->FieldDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    TFieldDef* def = defs[i];
    // Built from definitions, required and fixed come from the definition's attributes.
    add(def->Name(), def->DataType(), def->Size(), def->Precision(), (def->Attributes() & faRequired) != 0,
        (def->Attributes() & faFixed) != 0);
  }
}

// ---------------------------------------------------------------------------
// TVirtualTable

TVirtualTable::TVirtualTable(TComponent* owner) : TMemDataSet(owner) {
  FCreateCalcFieldDescs = false;
  CreateIRecordSet();
  // Every change to the definitions goes through DefChanged.
  FieldDefs().OnChange = [this] { DefChanged(); };
}

TVirtualTable::~TVirtualTable() {
  // The handler is detached first, so closing cannot start DefChanged. FAvoidReload stays raised
  // for the rest of the object's life, and the catch keeps any error from leaving the destructor.
  FieldDefs().OnChange = nullptr;
  try {
    ++FAvoidReload;
    Close();
    if (TMemDataSet::Data() != nullptr) TMemDataSet::Data()->Close();
  } catch (...) {
  }
}

void TVirtualTable::CreateIRecordSet() {
  // The store reads the table's fields and definitions through FOwner when building descriptors.
  auto* store = new TVirtualTableData();
  store->FOwner = this;
  SetIRecordSet(store);
}

void TVirtualTable::SetOptions(TVirtualTableOptions value) {
  FOptions = value;
  // The store's empty-string flag follows voSetEmptyStrToNull each time the options are set.
  TMemDataSet::Data()->FSetEmptyStrToNull = HasOption(voSetEmptyStrToNull);
}

void TVirtualTable::AddField(const String& name, TFieldType fieldType, Integer size, bool required) {
  // The type is refused before the definitions change. FAddingOneDef is set only during the Add,
  // so DefChanged adjusts just the new last definition.
  if (!IsVirtualTableFieldType(fieldType)) throw EDatabaseError(SVTUnsupportedFieldType);
  TRestoreValue one(FAddingOneDef, true);
  FieldDefs().Add(name, fieldType, size, required);
}

void TVirtualTable::DeleteField(const String& name) {
  TFieldDefs& defs = FieldDefs();
  // Raises when no definition has the name.
  TFieldDef* def = defs.FindOrError(name);
  {
    // Fields find their descriptors by field number: the numbers must stay
    // consecutive before the rows are reloaded.
    TRestoreValue refresh(FAvoidRefreshData, true);
    defs.Delete(def->Index());
    for (int i = 0; i < defs.Count(); ++i) defs[i]->SetFieldNo(i + 1);
  }
  // Runs after FAvoidRefreshData is restored, so one refresh follows the whole deletion.
  DefChanged();
}

void TVirtualTable::DeleteFields() {
  // Rows go first. FAvoidReload then keeps closing and clearing the definitions from reloading,
  // and the kept XML is dropped with them.
  Clear();
  TScopedCount avoid(FAvoidReload);
  if (Active()) Close();
  FieldDefs().Clear();
  DestroyFields();
  SetXmlRowsetKept(nullptr);
}

void TVirtualTable::Clear() {
  // A pending edit is dropped. The store is closed and, if the table is open, reopened empty, so
  // the rows go but the definitions stay.
  if (IsEditState(State())) Cancel();
  TData* store = TMemDataSet::Data();
  store->Close();
  // The nested rows kept for the rows go with them.
  if (TXmlRowsetKept* kept = XmlRowsetKept()) {
    kept->RowChildren.clear();
    kept->NestedRowCount = 0;
  }
  if (Active()) {
    store->Open();
    First();
  }
}

namespace {

// Kept elements, each counted as the reader counted it (text beside them,
// kept as a nameless element, is no row).
Int64 KeptRowCount(const std::vector<TXmlKeptElement>& elements) {
  // For example, an element "a" with a child "b" and a nameless text counts 1 + 1 + 0 = 2.
  Int64 n = 0;
  for (const TXmlKeptElement& e : elements) n += (e.Name.empty() ? 0 : 1) + KeptRowCount(e.Children);
  return n;
}

}  // namespace

Int64 TVirtualTable::ActiveNestedRowCount() {
  const TXmlRowsetKept* kept = XmlRowsetKept();
  // Zero when nothing is kept, the table is closed, or the active record has no entry.
  if (kept == nullptr || kept->RowChildren.empty() || !Active()) return 0;
  auto it = kept->RowChildren.find(ActiveRecordKey());
  return it == kept->RowChildren.end() ? 0 : KeptRowCount(it->second);
}

void TVirtualTable::InternalDelete() {
  TXmlRowsetKept* kept = XmlRowsetKept();
  // Under cached updates a deleted record can come back, with its rows.
  const bool dropsNested = kept != nullptr && !kept->RowChildren.empty() && !CachedUpdates();
  // The key is read before deleting, while the deleted record is still active.
  const TRecordKey key = dropsNested ? ActiveRecordKey() : TRecordKey();
  TMemDataSet::InternalDelete();
  if (!dropsNested) return;
  auto it = kept->RowChildren.find(key);
  if (it == kept->RowChildren.end()) return;
  // Clamped at zero. A count of 3 less 5 removed rows gives 0, not -2.
  kept->NestedRowCount = std::max<Int64>(0, kept->NestedRowCount - KeptRowCount(it->second));
  kept->RowChildren.erase(it);
}

void TVirtualTable::OpenCursor(bool infoQuery) {
  // Definition changes made while the cursor opens do not reload the rows.
  TScopedCount avoid(FAvoidReload);
  TMemDataSet::OpenCursor(infoQuery);
}

void TVirtualTable::InternalOpen() {
  // The by-field mark is reset only on an open made while FAvoidReload is zero.
  if (FAvoidReload == 0) FFieldDefsByField = false;
  TMemDataSet::InternalOpen();
  // Set only after the base open returns, so it stays false if opening raises.
  FIsCursorOpen = true;
}

void TVirtualTable::InternalClose() {
  TScopedCount avoid(FAvoidReload);
  FIsCursorOpen = false;
  // Fields are unbound and default fields destroyed before the store is touched.
  BindFields(false);
  FBlobFields.clear();
  if (DefaultFields()) DestroyFields();
  FreeDeferredPostBuf();
  // With voPersistentData the store is only rewound, so rows survive closing; otherwise closing
  // drops them.
  if (HasOption(voPersistentData)) {
    TMemDataSet::Data()->SetToBegin();
  } else {
    TMemDataSet::Data()->Close();
  }
}

void TVirtualTable::CreateFieldDefs() {
  // Only persistent fields can make definitions here. Nothing happens when the definitions already
  // cover every data field, unless they were made from fields.
  if (DefaultFields() || FieldCount() == 0) return;
  int dataFields = 0;
  for (TField* field : Fields()) {
    if (field->FieldKind() == fkData) ++dataFields;
  }
  int before = FieldDefs().Count();
  if (before >= dataFields && !FFieldDefsByField) return;
  {
    TScopedCount avoid(FAvoidReload);
    TRestoreValue refresh(FAvoidRefreshData, true);
    FieldDefs().SetUpdated(false);
    TMemDataSet::CreateFieldDefs();
  }
  if (FFieldDefsByField) {
    // The mark stays only if the rebuild gave exactly one definition per data field.
    FFieldDefsByField = FieldDefs().Count() == dataFields;
  } else {
    // The mark is first set when there were no definitions and the base call made some. For
    // example, 0 definitions and 3 data fields become 3 definitions, and the mark is set.
    FFieldDefsByField = before == 0 && FieldDefs().Count() > 0;
  }
}

void TVirtualTable::DefChanged() {
  if (FAvoidRefreshData) return;
  // A change made while open means the definitions no longer follow the fields.
  if (Active()) FFieldDefsByField = false;
  {
    // Changes the reload below makes are not the added one's.
    const bool onlyLast = std::exchange(FAddingOneDef, false);
    TRestoreValue refresh(FAvoidRefreshData, true);
    TFieldDefs& defs = FieldDefs();
    // For example, with onlyLast and 5 definitions only index 4 is checked. With 0 definitions the
    // loop starts at 0 and does not run.
    for (int i = onlyLast ? std::max(defs.Count() - 1, 0) : 0; i < defs.Count(); ++i) {
      TFieldDef* def = defs[i];
      // A definition without a type becomes a 20-character string, and a GUID always gets size 38.
      if (def->DataType() == ftUnknown) {
        def->SetDataType(ftString);
        def->SetSize(20);
      } else if (def->DataType() == ftGuid) {
        def->SetSize(38);
      }
    }
  }
  // Rows reload only when no caller is holding reloads back.
  if (FAvoidReload == 0) Reload();
}

void TVirtualTable::DataEvent(TDataEvent event, std::intptr_t info) {
  // While the definitions follow the fields, a change to the field list rebuilds them. Rows reload
  // only if the store is open, and the base still handles the event afterwards.
  if (FFieldDefsByField && event == deFieldListChange && FAvoidReload == 0) {
    TScopedCount avoid(FAvoidReload);
    FieldDefs().SetUpdated(false);
    if (TMemDataSet::Data()->Active()) Reload();
  }
  TMemDataSet::DataEvent(event, info);
}

// ---------------------------------------------------------------------------
// Copying

void TVirtualTable::AssignDataSet(TDataSet* source) {
  // The open state is remembered, then all fields, definitions and rows are dropped before
  // copying.
  bool wasActive = Active();
  Close();
  Clear();
  DeleteFields();
  {
    TScopedCount avoid(FAvoidReload);
    TRestoreValue refresh(FAvoidRefreshData, true);
    TFieldDefs& defs = FieldDefs();
    defs.BeginUpdate();
    // EndUpdate runs even when a type is refused partway. The definitions added until then stay.
    TScopeExit end([&defs] { defs.EndUpdate(); });
    for (TField* field : source->Fields()) {
      TFieldType type = field->DataType();
      // Oracle blob, clob and timestamp types are taken as their plain counterparts.
      if (type == ftOraBlob) type = ftBlob;
      else if (type == ftOraClob) type = ftMemo;
      else if (type == ftOraTimeStamp) type = ftTimeStamp;
      if (!IsVirtualTableFieldType(type)) {
        if (HasOption(voSkipUnSupportedFieldTypes)) continue;
        throw EDatabaseError(SVTUnsupportedFieldType);
      }
      TFieldDef* def = defs.Add(field->FieldName(), type, field->Size(), field->Required());
      TFieldAttributes attributes = def->Attributes();
      // A read-only table makes every copied definition read-only.
      if (FReadOnly) attributes |= faReadonly;
      if (TFieldDef* sourceDef = source->FieldDefs().Find(field->FieldName());
          sourceDef != nullptr && (sourceDef->Attributes() & faFixed) != 0) {
        attributes |= faFixed;
      }
      def->SetAttributes(attributes);
      // Precision is copied only for BCD and FMTBcd fields.
      if (auto* bcd = dynamic_cast<TBCDField*>(field)) def->SetPrecision(bcd->Precision());
      if (auto* fmtBcd = dynamic_cast<TFMTBCDField*>(field)) def->SetPrecision(fmtBcd->Precision());
    }
  }
  // Rows are copied only from an open source; a closed one gives definitions only.
  if (source->Active()) {
    TScopedCount avoid(FAvoidReload);
    DisableControls();
    source->DisableControls();
    // The source's position is kept so the restore step can return to it.
    TBookmark mark = source->GetBookmark();
    source->First();
    Open();
    struct Saved {
      TField* field;
      bool readOnly, required;
    };
    std::vector<Saved> saved;
    std::vector<std::pair<TField*, TField*>> pairs;
    // Runs even when copying fails. It cancels a half-made insert, restores the fields' flags and
    // returns the source to its bookmark unless the source is empty. Errors here are swallowed, so
    // both datasets always get their controls back.
    TScopeExit restore([&] {
      try {
        if (State() == dsInsert) Cancel();
        First();
        for (const Saved& s : saved) {
          s.field->SetReadOnly(s.readOnly);
          s.field->SetRequired(s.required);
        }
        if (!source->IsEmpty()) source->GotoBookmark(mark);
      } catch (...) {
      }
      source->EnableControls();
      EnableControls();
    });
    for (TField* field : Fields()) {
      saved.push_back({field, field->ReadOnly(), field->Required()});
      // Lifting read-only and required lets any value be written and rows with nulls be posted.
      field->SetReadOnly(false);
      field->SetRequired(false);
      pairs.emplace_back(field, source->FieldByName(field->FieldName()));
    }
    while (!source->Eof()) {
      Append();
      for (auto& [to, from] : pairs) {
        // A null source value leaves the appended field null.
        if (from->IsNull()) continue;
        // Largeint fields are copied as 64-bit integers; the others go through a variant.
        if (dynamic_cast<TLargeintField*>(to) != nullptr) to->SetAsLargeInt(from->AsLargeInt());
        else to->SetAsVariant(from->AsVariant());
      }
      Post();
      source->Next();
    }
  }
  // The table ends open or closed as it was before the copy.
  SetActive(wasActive);
}

void TVirtualTable::Assign(TDataSet* source) {
  // Another virtual table is copied through its saved form in memory, and its by-field mark
  // carries over.
  if (auto* table = dynamic_cast<TVirtualTable*>(source)) {
    TMemoryStream stream;
    table->SaveToStream(stream, true, false);
    stream.SetPosition(0);
    LoadFromStream(stream, true, true);
    FFieldDefsByField = table->FFieldDefsByField;
    return;
  }
  AssignDataSet(source);
}

void TVirtualTable::DoVirtualTableProgress(Integer percent) {
  if (OnProgress) OnProgress(this, percent);
}

std::vector<Byte> TVirtualTable::StoredData() {
  // Empty unless voStored is set. The bytes are the same ones WriteBinaryData writes.
  if (!HasOption(voStored)) return {};
  TMemoryStream stream;
  SaveToStream(stream, false, true);
  return stream.Bytes();
}

void TVirtualTable::WriteBinaryData(TStream& stream) {
  if (HasOption(voStored)) SaveToStream(stream, false, true);
}

void TVirtualTable::ReadBinaryData(TStream& stream) {
  if (!HasOption(voStored)) return;
  // The rest of the stream is held until Loaded, when the definitions are there to read it by. A
  // negative rest counts as zero.
  const Int64 rest = stream.Size() - stream.Position();
  FRecordData.resize(static_cast<size_t>(std::max<Int64>(rest, 0)));
  if (!FRecordData.empty()) stream.ReadBuffer(FRecordData.data(), static_cast<Int64>(FRecordData.size()));
}

void TVirtualTable::Loaded() {
  // Loading is cleared first, so SetActive stops deferring. FStreamedActive is reset on exit even
  // if loading raises.
  SetLoading(false);
  TScopeExit streamed([this] { FStreamedActive = false; });
  if (!FRecordData.empty()) {
    TMemoryStream stream;
    stream.WriteBuffer(FRecordData.data(), static_cast<Int64>(FRecordData.size()));
    // A fresh empty vector releases the held bytes.
    FRecordData = std::vector<Byte>();
    stream.SetPosition(0);
    LoadFromStream(stream, false, true);
  }
  if (FStreamedActive) TDataSet::SetActive(true);
}

void TVirtualTable::SetActive(bool value) {
  // The definitions a stored form sets after "Active" are not there yet.
  if (Loading() && value) {
    FStreamedActive = true;
    return;
  }
  TDataSet::SetActive(value);
}

void TVirtualTable::SetStoredData(const std::vector<Byte>& value) {
  // Ignored when voStored is off or the value is empty.
  if (!HasOption(voStored) || value.empty()) return;
  TMemoryStream stream;
  stream.WriteBuffer(value.data(), static_cast<Int64>(value.size()));
  stream.SetPosition(0);
  LoadFromStream(stream, false, true);
}
