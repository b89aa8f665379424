#include "table/MemFieldWriter.h"

#include <algorithm>
#include <typeinfo>

#include "platform/db/Fields.h"
#include "platform/rtl/Strings.h"
#include "table/MemData.h"
#include "table/MemDataSet.h"

namespace {

// text into out when it is ASCII alone; false (out undefined) when not.
bool AsciiInto(const String& text, std::string& out) {
  out.resize(text.size());
  return AsciiToBytes(text, out.data()) == text.size();
}

// Whether a NUL comes before other characters of the text: the record
// would end the text there, so such a text is the field's to refuse, with
// its message, as a longer one is. NULs at its end alone are kept.
template <typename Char>
bool HoldsInnerNul(std::basic_string_view<Char> text) {
  const size_t nul = text.find(Char(0));
  return nul != text.npos && text.find_first_not_of(Char(0), nul) != text.npos;
}

}  // namespace

TMemFieldWriter::TMemFieldWriter(TDataSet& dataSet) {
  auto* memDataSet = dynamic_cast<TMemDataSet*>(&dataSet);
  if (memDataSet == nullptr || memDataSet->FData == nullptr) return;
  FDataSet = memDataSet;
  const TFieldDescs& descs = memDataSet->FData->Fields();
  FSlots.resize(static_cast<size_t>(dataSet.Fields().Count()));
  for (size_t i = 0; i < FSlots.size(); ++i) {
    TSlot& slot = FSlots[i];
    TField* field = dataSet.Fields()[static_cast<Integer>(i)];
    slot.Field = field;
    if (field->FieldKind() != fkData || field->FieldNo() < 1 || field->FieldNo() > descs.Count()) continue;
    slot.Desc = descs[field->FieldNo() - 1];
    if (slot.Desc->FHasParent) continue;
    // Only the classes whose conversion this writer repeats, not a class
    // made from them that may convert otherwise.
    const std::type_info& type = typeid(*field);
    switch (field->DataType()) {
      case ftInteger:
        if (type == typeid(TIntegerField)) slot.Kind = TKind::Integer;
        break;
      case ftSmallint:
        // A descriptor of one byte takes the dataset's conversion.
        if (type == typeid(TSmallintField) && slot.Desc->FSize == 2) slot.Kind = TKind::Smallint;
        break;
      case ftFloat:
        if (type == typeid(TFloatField)) slot.Kind = TKind::Float;
        break;
      case ftCurrency:
        // A double in the record, as a float's.
        if (type == typeid(TCurrencyField) && (slot.Desc->FDataType == dtCurrency || slot.Desc->FDataType == dtFloat))
          slot.Kind = TKind::Float;
        break;
      case ftString:
        if (type == typeid(TStringField) && slot.Desc->FDataType == dtString && slot.Desc->FLength == field->Size())
          slot.Kind = TKind::AnsiText;
        break;
      case ftMemo:
      case ftBlob:
        // Bytes kept as they come (a wide memo's stream counts characters).
        if ((type == typeid(TMemoField) || type == typeid(TBlobField)) &&
            (slot.Desc->FDataType == dtMemo || slot.Desc->FDataType == dtBlob))
          slot.Kind = TKind::Bytes;
        break;
      case ftDate:
      case ftTime:
      case ftDateTime:
        if (type == typeid(TDateField) || type == typeid(TTimeField) || type == typeid(TDateTimeField))
          slot.Kind = TKind::DateTime;
        break;
      case ftBoolean:
        if (type == typeid(TBooleanField)) slot.Kind = TKind::Boolean;
        break;
      case ftWideString:
        if (type == typeid(TWideStringField) && slot.Desc->FDataType == dtWideString &&
            slot.Desc->FLength == field->Size())
          slot.Kind = TKind::WideText;
        break;
      default: break;
    }
  }
}

// Whether a write into the slot's field would go unnoticed but for the
// value it leaves: checked on every value, as any handler may change it.
bool TMemFieldWriter::Quiet(const TSlot& slot, bool direct) const { return QuietDataSet(direct) && QuietField(slot); }

bool TMemFieldWriter::QuietDataSet(bool direct) const {
  const TMemDataSet& d = *FDataSet;
  const bool unheard = !d.HasDataSources() || (direct && FHeldSources && d.ControlsDisabled());
  return (direct ? d.State() == dsBrowse : IsEditState(d.State())) && !d.ReadingRow() && d.CalcFieldsSize() == 0 &&
         !d.FInternalCalcFields && unheard;
}

namespace {

// QuietField against the dataset's descriptors, which a direct row's check
// fetches once for all its slots.
inline bool FieldIsQuiet(const TField& field, const TFieldDesc* desc, const TFieldDescs& descs) {
  // A reopened dataset has new descriptors.
  const Integer number = field.FieldNo();
  if (number < 1 || number > descs.Count() || descs.Items(number - 1) != desc) return false;
  return !field.ReadOnly() && !field.OnValidate && !field.OnChange;
}

}  // namespace

bool TMemFieldWriter::QuietField(const TSlot& slot) const {
  return FieldIsQuiet(*slot.Field, slot.Desc, FDataSet->FData->Fields());
}

void TMemFieldWriter::Store(const TSlot& slot, TRecordBuffer record, const void* native) const {
  // An extended descriptor takes the dataset's conversion of the double.
  if (slot.Desc->FDataType == dtExtended)
    FDataSet->WriteDescValue(slot.Desc, record, slot.Field, native);
  else
    FDataSet->FData->PutOwnField(slot.Desc, record, native);
}

void TMemFieldWriter::ExpectAppends(Integer count) {
  if (FDataSet != nullptr && FDataSet->FStore != nullptr) FDataSet->FStore->ExpectLoadedRecords(count);
}

Int64 TMemFieldWriter::RowBytes() const {
  if (FDataSet == nullptr || FDataSet->FStore == nullptr) return 0;
  const Int64 record = FDataSet->FStore->RecordSize() + FDataSet->FStore->CalcRecordSize();
  return static_cast<Int64>(sizeof(TItemHeader)) + (record + 1) / 2 * 2;
}

bool TMemFieldWriter::Put(Integer index, const TField& field, const Variant& value) {
  if (index < 0 || static_cast<size_t>(index) >= FSlots.size()) return false;
  const TSlot& slot = FSlots[static_cast<size_t>(index)];
  // A blob of a record being edited keeps its earlier value for a rollback:
  // the field's stream does that.
  if (slot.Kind == TKind::Field || slot.Kind == TKind::Bytes || slot.Field != &field || !Quiet(slot, false))
    return false;
  TRecordBuffer record = FDataSet->GetActiveRecBuf();
  if (record == nullptr || !Write(slot, record, value, FScratch)) return false;
  // What the field change event leaves behind when nobody listens.
  FDataSet->FModified = true;
  return true;
}

bool TMemFieldWriter::Write(const TSlot& slot, TRecordBuffer record, const Variant& value, TScratch& scratch) const {
  // Each conversion is the one the field's own SetAsVariant makes.
  switch (slot.Kind) {
    case TKind::Integer:
    case TKind::Smallint: {
      const String* text = value.StringValue();
      Int64 number = 0;
      if (text == nullptr || !ReadPlainWhole(*text, number)) number = value.AsInt64();
      return WriteWhole(slot, record, number);
    }
    case TKind::Float: return WriteReal(slot, record, value.AsDouble());
    case TKind::DateTime: {
      const TDateTime moment = value.AsDateTime();
      Byte native[sizeof(double)] = {};
      FDataSet->DataConvert(slot.Field, &moment, native, true);
      Store(slot, record, native);
      break;
    }
    case TKind::Boolean: WriteTruth(slot, record, value.AsBoolean()); break;
    case TKind::WideText: {
      String converted;
      const String* text = value.StringValue();
      if (text == nullptr) {
        converted = value.AsString();
        text = &converted;
      }
      return StoreWide(slot, record, *text);
    }
    case TKind::AnsiText: {
      // The text in the code page (Variant::AsAnsiString).
      const String* text = value.StringValue();
      // ASCII has the same bytes in the code page: no converted copy.
      if (text != nullptr && AnsiKeepsAscii() && AsciiInto(*text, scratch.Ansi))
        return StoreAnsi(slot, record, scratch.Ansi, scratch);
      return StoreAnsi(slot, record, value.AsAnsiString(), scratch);
    }
    case TKind::Bytes:  // PutDirectBytes writes these
    case TKind::Field: return false;
  }
  return true;
}

bool TMemFieldWriter::WriteWhole(const TSlot& slot, TRecordBuffer record, Int64 number) const {
  // A value out of range is refused by the field, with its message.
  if (!static_cast<const TIntegerField*>(slot.Field)->InRange(number)) return false;
  const Integer whole = static_cast<Integer>(number);
  const SmallInt small = static_cast<SmallInt>(number);
  Store(slot, record, slot.Kind == TKind::Integer ? static_cast<const void*>(&whole) : &small);
  return true;
}

bool TMemFieldWriter::WriteReal(const TSlot& slot, TRecordBuffer record, double number) const {
  if (!static_cast<const TRealField*>(slot.Field)->InRange(number)) return false;
  Store(slot, record, &number);
  return true;
}

void TMemFieldWriter::WriteTruth(const TSlot& slot, TRecordBuffer record, bool value) const {
  const Word native = value ? 1 : 0;
  Store(slot, record, &native);
}

bool TMemFieldWriter::StoreWide(const TSlot& slot, TRecordBuffer record, const String& text) const {
  // A longer text is the field's to refuse, with its message.
  if (text.size() > static_cast<size_t>(slot.Field->Size()) || HoldsInnerNul(StringView(text))) return false;
  // The text's own terminator ends it in the record.
  Store(slot, record, text.c_str());
  return true;
}

bool TMemFieldWriter::StoreWideView(const TSlot& slot, TRecordBuffer record, StringView text,
                                    TScratch& scratch) const {
  const size_t length = text.size();
  if (length > static_cast<size_t>(slot.Field->Size()) || HoldsInnerNul(text)) return false;
  if (slot.Desc->FDataType == dtWideString) {
    FDataSet->FData->PutOwnWideText(slot.Desc, record, text.data(), length);
    return true;
  }
  // The scratch only grows: most texts fit in what the last one left.
  if (scratch.Text.size() <= length) scratch.Text.resize(length + 1);
  std::copy_n(text.data(), length, scratch.Text.data());
  scratch.Text[length] = u'\0';
  Store(slot, record, scratch.Text.data());
  return true;
}

bool TMemFieldWriter::StoreAnsi(const TSlot& slot, TRecordBuffer record, std::string_view bytes,
                                TScratch& scratch) const {
  if (bytes.size() > static_cast<size_t>(slot.Field->Size()) || HoldsInnerNul(bytes)) return false;
  if (bytes.data() != scratch.Ansi.data()) scratch.Ansi.assign(bytes.data(), bytes.size());
  Store(slot, record, scratch.Ansi.c_str());
  return true;
}

const TMemFieldWriter::TSlot* TMemFieldWriter::DirectSlot(Integer index, const TField& field) const {
  if (FDirectItem == nullptr || index < 0 || static_cast<size_t>(index) >= FSlots.size()) return nullptr;
  const TSlot& slot = FSlots[static_cast<size_t>(index)];
  return slot.Direct && slot.Field == &field ? &slot : nullptr;
}

bool TMemFieldWriter::PutDirectText(Integer index, const TField& field, const String& text) {
  const TSlot* slot = DirectSlot(index, field);
  if (slot == nullptr) return false;
  if (slot->Kind != TKind::WideText) return Write(*slot, TBlockManager::GetRecordPtr(FDirectItem), Variant(text), FScratch);
  return StoreWide(*slot, TBlockManager::GetRecordPtr(FDirectItem), text);
}

bool TMemFieldWriter::PutDirectAscii(Integer index, const TField& field, std::string_view ascii) {
  const TSlot* slot = DirectSlot(index, field);
  if (slot == nullptr) return false;
  // ASCII has the same bytes in the code page, as Write finds them.
  if (slot->Kind != TKind::AnsiText || !AnsiKeepsAscii())
    return Write(*slot, TBlockManager::GetRecordPtr(FDirectItem), Variant(String(ascii.begin(), ascii.end())), FScratch);
  return StoreAnsi(*slot, TBlockManager::GetRecordPtr(FDirectItem), ascii, FScratch);
}

bool TMemFieldWriter::PutDirectBytes(Integer index, const TField& field, const void* data, size_t size) {
  const TSlot* slot = DirectSlot(index, field);
  if (slot == nullptr || slot->Kind != TKind::Bytes) return false;
  FDataSet->FData->PutLoadedBlob(slot->Desc, TBlockManager::GetRecordPtr(FDirectItem), data, static_cast<Int64>(size));
  return true;
}

bool TMemFieldWriter::PutDirectWhole(Integer index, const TField& field, Int64 value) {
  const TSlot* slot = DirectSlot(index, field);
  return slot != nullptr && (slot->Kind == TKind::Integer || slot->Kind == TKind::Smallint) &&
         WriteWhole(*slot, TBlockManager::GetRecordPtr(FDirectItem), value);
}

bool TMemFieldWriter::PutDirectReal(Integer index, const TField& field, double value) {
  const TSlot* slot = DirectSlot(index, field);
  return slot != nullptr && slot->Kind == TKind::Float &&
         WriteReal(*slot, TBlockManager::GetRecordPtr(FDirectItem), value);
}

bool TMemFieldWriter::PutDirectTruth(Integer index, const TField& field, bool value) {
  const TSlot* slot = DirectSlot(index, field);
  if (slot == nullptr || slot->Kind != TKind::Boolean) return false;
  WriteTruth(*slot, TBlockManager::GetRecordPtr(FDirectItem), value);
  return true;
}

bool TMemFieldWriter::PutDirectMoment(Integer index, const TField& field, TDateTime value) {
  const TSlot* slot = DirectSlot(index, field);
  if (slot == nullptr || slot->Kind != TKind::DateTime) return false;
  Byte native[sizeof(double)] = {};
  FDataSet->DataConvert(slot->Field, &value, native, true);
  Store(*slot, TBlockManager::GetRecordPtr(FDirectItem), native);
  return true;
}

bool TMemFieldWriter::PutDirectWide(Integer index, const TField& field, StringView text) {
  const TSlot* slot = DirectSlot(index, field);
  return slot != nullptr && slot->Kind == TKind::WideText &&
         StoreWideView(*slot, TBlockManager::GetRecordPtr(FDirectItem), text, FScratch);
}

bool TMemFieldWriter::PutDirectAnsi(Integer index, const TField& field, std::string_view bytes) {
  const TSlot* slot = DirectSlot(index, field);
  return slot != nullptr && slot->Kind == TKind::AnsiText &&
         StoreAnsi(*slot, TBlockManager::GetRecordPtr(FDirectItem), bytes, FScratch);
}

bool TMemFieldWriter::AppendsDirectly(const std::vector<Integer>& indexes, bool bytes, bool heldSources) {
  FHeldSources = heldSources;
  TMemDataSet* d = FDataSet;
  if (d == nullptr || d->FStore == nullptr || d->FData.get() != d->FStore || !d->Active() || d->State() != dsBrowse)
    return false;
  if (d->RowsAreWatched() || d->BeforeScroll || d->AfterScroll || !d->CanModify()) return false;
  if (d->MasterSource() != nullptr || !d->FStore->IndexFields().empty()) return false;
  FRequired.clear();
  for (TField* field : d->Fields()) {
    if (!field->DefaultExpression().empty()) return false;
    if (!field->Required() || field->ReadOnly() || field->FieldKind() != fkData) continue;
    // A required field the writer cannot find in the record is checked by
    // Post alone.
    const TFieldDesc* desc = nullptr;
    for (const TSlot& slot : FSlots) {
      if (slot.Field == field) desc = slot.Desc;
    }
    if (desc == nullptr) return false;
    FRequired.push_back(const_cast<TFieldDesc*>(desc));
  }
  for (TSlot& slot : FSlots) slot.Direct = false;
  for (Integer index : indexes) {
    if (index < 0 || static_cast<size_t>(index) >= FSlots.size()) return false;
    TSlot& slot = FSlots[static_cast<size_t>(index)];
    if (slot.Kind == TKind::Field || (slot.Kind == TKind::Bytes && !bytes) || !Quiet(slot, true)) return false;
    slot.Direct = true;
  }
  return true;
}

bool TMemFieldWriter::DirectRowAllowed() {
  // Between here and the row's end only its own values are converted and
  // stored, so what may watch a field is asked once for the row.
  const bool quiet = QuietDataSet(true);
  const TFieldDescs* descs = quiet ? &FDataSet->FData->Fields() : nullptr;
  for (const TSlot& slot : FSlots) {
    if (!slot.Direct || (quiet && FieldIsQuiet(*slot.Field, slot.Desc, *descs))) continue;
    // The caller's road takes the row: the rows before it are numbered.
    EndDirectRows();
    return false;
  }
  return true;
}

bool TMemFieldWriter::BeginDirectRow() {
  if (!DirectRowAllowed()) return false;
  FDirectItem = FDataSet->FStore->AppendLoadedRecord();
  if (FFirstDirect == nullptr) FFirstDirect = FDirectItem;
  return true;
}

bool TMemFieldWriter::PutDirect(Integer index, const TField& field, const Variant& value) {
  const TSlot* slot = DirectSlot(index, field);
  return slot != nullptr && Write(*slot, TBlockManager::GetRecordPtr(FDirectItem), value, FScratch);
}

bool TMemFieldWriter::EndDirectRow() {
  TRecBuf record = TBlockManager::GetRecordPtr(FDirectItem);
  for (TFieldDesc* desc : FRequired) {
    if (FDataSet->FData->GetNull(desc, record)) return false;
  }
  FDataSet->FStore->FinishLoadedRecord(FDirectItem);
  FDirectItem = nullptr;
  ++FDirectRows;
  return true;
}

bool TMemFieldWriter::StagesRows() const {
  if (FDataSet == nullptr || FDataSet->FStore == nullptr || !FDataSet->FStore->FlatRecords()) return false;
  bool any = false;
  for (const TSlot& slot : FSlots) {
    if (!slot.Direct) continue;
    // An extended number takes the dataset's own conversion.
    if (slot.Kind == TKind::Field || slot.Kind == TKind::Bytes || slot.Desc->FDataType == dtExtended) return false;
    any = true;
  }
  return any;
}

std::vector<Byte> TMemFieldWriter::StagedTemplate() const { return FDataSet->FStore->FlatRecordTemplate(); }

bool TMemFieldWriter::Stage(Integer index, TRecordBuffer record, const Variant& value, TScratch& scratch) const {
  if (index < 0 || static_cast<size_t>(index) >= FSlots.size()) return false;
  const TSlot& slot = FSlots[static_cast<size_t>(index)];
  return slot.Direct && Write(slot, record, value, scratch);
}

TMemFieldWriter::TStagedKind TMemFieldWriter::StagedKind(Integer index) const {
  if (index < 0 || static_cast<size_t>(index) >= FSlots.size() || !FSlots[static_cast<size_t>(index)].Direct)
    return TStagedKind::None;
  switch (FSlots[static_cast<size_t>(index)].Kind) {
    case TKind::Integer:
    case TKind::Smallint: return TStagedKind::Whole;
    case TKind::Float: return TStagedKind::Real;
    case TKind::Boolean: return TStagedKind::Truth;
    case TKind::WideText: return TStagedKind::Text;
    default: return TStagedKind::None;
  }
}

bool TMemFieldWriter::StageWhole(Integer index, TRecordBuffer record, Int64 value) const {
  return WriteWhole(FSlots[static_cast<size_t>(index)], record, value);
}

bool TMemFieldWriter::StageReal(Integer index, TRecordBuffer record, double value) const {
  return WriteReal(FSlots[static_cast<size_t>(index)], record, value);
}

void TMemFieldWriter::StageTruth(Integer index, TRecordBuffer record, bool value) const {
  WriteTruth(FSlots[static_cast<size_t>(index)], record, value);
}

bool TMemFieldWriter::StageText(Integer index, TRecordBuffer record, StringView text, TScratch& scratch) const {
  return StoreWideView(FSlots[static_cast<size_t>(index)], record, text, scratch);
}

bool TMemFieldWriter::AppendStaged(const Byte* record) {
  // BeginDirectRow, with the row copied in place of a blank one.
  if (!DirectRowAllowed()) return false;
  FDirectItem = FDataSet->FStore->AppendLoadedRecord(record);
  if (FFirstDirect == nullptr) FFirstDirect = FDirectItem;
  if (EndDirectRow()) return true;
  DropDirectRow();
  return false;
}

void TMemFieldWriter::DropDirectRow() {
  if (FDirectItem == nullptr) return;
  if (FFirstDirect == FDirectItem) FFirstDirect = nullptr;
  FDataSet->FStore->DeleteItem(FDirectItem);
  FDirectItem = nullptr;
  EndDirectRows();
}

void TMemFieldWriter::EndDirectRows() {
  if (FDataSet == nullptr || FDataSet->FStore == nullptr) return;
  // A row left half written by a failure outside the row's own writing is
  // not kept.
  if (FDirectItem != nullptr) DropDirectRow();
  if (FFirstDirect != nullptr) FDataSet->FStore->EndLoad(FFirstDirect);
  FFirstDirect = nullptr;
  // Each row counts as one change, as each Post does.
  FDataSet->FChangeCount += static_cast<uint64_t>(FDirectRows);
  // Sources held while controls are disabled learn of a change when they
  // are enabled again, as after a row posted then.
  if (FDirectRows > 0 && FDataSet->HasDataSources() && FDataSet->ControlsDisabled())
    FDataSet->DataEvent(deDataSetChange);
  FDirectRows = 0;
}
