// TMemDataSet: binding, preparing, opening and closing, the record buffers,
// navigation and bookmarks, field values and the edit cycle.
#include "table/MemDataSet.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/db/DBConsts.h"
#include "platform/db/ValueBuffer.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Extended.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/Strings.h"
#include "table/Blob.h"
#include "table/BlobStream.h"
#include "table/DataSetService.h"
#include "table/FieldTypeMap.h"
#include "table/MemData.h"
#include "table/UnitNames.h"

// When true, SetDefaultExpressionValues gives each field its default expression text as it stands;
// when false, the text first goes through DequotedExpression, so 'abc' becomes abc.
bool DefaultExpressionOldBehavior = true;
// When true, DoAfterOpen sends a deDataSetChange event after the base after-open work.
bool SendDataSetChangeEventAfterOpen = true;

namespace {

constexpr char16_t SDataSetNotPrepared[] = u"DataSet is not prepared";

// A text in single quotes without them, doubled quotes inside made one; any
// other text as it is.
String DequotedExpression(const String& text) {
  // A text shorter than two characters, or one that does not open with a quote, comes back
  // unchanged. Trace of 'it''s'x: the opening quote is skipped, i and t are copied, the doubled
  // quote becomes one quote, s is copied, and the lone quote before x ends the value. The result
  // is it's, and the x is dropped.
  if (text.size() < 2 || text.front() != u'\'' ) return text;
  String result;
  // Starting at index 1 skips the opening quote.
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] != u'\'') {
      result.push_back(text[i]);
    } else if (i + 1 < text.size() && text[i + 1] == u'\'') {
      // Skipping the second quote of the pair keeps it from being read as the closing quote.
      result.push_back(u'\'');
      ++i;
    } else {
      // A single quote closes the value. Anything after it is not part of the result.
      return result;
    }
  }
  // Reached only when no closing quote is found: everything after the opening quote.
  return result;
}

// Bytes GetField writes for a descriptor: strings and byte strings up to
// their length and a terminator, the rest their slot.
Integer ValueSizeOf(const TFieldDesc* desc, TRecBuf record) {
  // ReadDescValue and ViewRecordField compare this size with the field's DataSize to decide
  // whether the value fits whole. For a dtString of length 10 it is 11. For a dtWideString of
  // length 10 it is 22.
  switch (desc->FDataType) {
    case dtString: case dtExtString: return desc->FLength + 1;
    case dtWideString: case dtExtWideString: return (desc->FLength + 1) * 2;
    case dtExtVarBytes: {
      // The slot refers to a heap value that starts with a two-byte length. The size is that
      // length plus those two bytes. With no heap value it is 2, an empty length prefix.
      const void* heap = TData::GetSlotRef(record + desc->FOffset);
      if (heap == nullptr) return 2;
      Word n;
      std::memcpy(&n, heap, sizeof n);
      return n + 2;
    }
    default: return desc->FSize;
  }
}

// A value cut to a smaller field stays terminated as its type requires.
void TerminateCut(const TField* field, Byte* buffer) {
  // The last character slot of the field's buffer is overwritten with a terminator. For a wide
  // field of DataSize 8, bytes 6 and 7 are zeroed. Other field types are left as they were copied.
  Integer size = field->DataSize();
  if (field->DataType() == ftWideString || field->DataType() == ftFixedWideChar) {
    if (size >= 2) buffer[size - 1] = buffer[size - 2] = 0;
  } else if (field->DataType() == ftString || field->DataType() == ftFixedChar || field->DataType() == ftGuid) {
    if (size >= 1) buffer[size - 1] = 0;
  }
}

}  // namespace

TMemDataSet::TMemDataSet(TComponent* owner) : TDataSet(owner) {}

TMemDataSet::~TMemDataSet() {
  // UnPrepare checks this flag and then leaves the field defs alone while the dataset is being
  // destroyed.
  FDestroyingDataSet = true;
  // No master event may reach a dataset that is half gone.
  FDataLink.SetDataSource(nullptr);
  // Exceptions from Close and UnPrepare are swallowed so that the rest of the teardown still frees
  // the buffers, the record set and the service.
  try {
    Close();
  } catch (...) {
  }
  try {
    UnPrepare();
  } catch (...) {
  }
  // This runs before FData.reset because FreeDeferredPostBuf frees the copy's complex values
  // through FData.
  FreeDeferredPostBuf();
  FData.reset();
  // FData is already null here, so this only clears FStore and the calculated-field mapping.
  SetIRecordSet(nullptr);
  delete FDataSetService;
  FDataSetService = nullptr;
}

// ---------------------------------------------------------------------------
// Binding

void TMemDataSet::CreateIRecordSet() { SetIRecordSet(new TMemData()); }

void TMemDataSet::SetIRecordSet(TData* value) {
  // The dataset owns the record set. Passing a different one destroys the old one, and passing the
  // current one keeps it. FStore is non-null only when the record set is a TMemData.
  if (value != FData.get()) FData.reset(value);
  FStore = dynamic_cast<TMemData*>(value);
  FCalcFieldsMapping.clear();
  if (value == nullptr) return;
  // A new record set takes the dataset's update, sparse-array and index settings, and then its
  // hooks. A null record set returns above with FStore and the mapping cleared.
  value->FCachedUpdates = FCachedUpdates;
  value->FLocalUpdate = FLocalUpdate;
  value->FSparseArrays = SparseArrays();
  if (FStore != nullptr) FStore->SetIndexFieldNames(FIndexFieldNames);
  InstallCalcFieldHooks();
  InstallMDFilter();
  InstallUpdateHooks();
}

void TMemDataSet::InstallCalcFieldHooks() {
  if (FData == nullptr) return;
  // With calculated-field descriptors, the record set asks the dataset to create them. To fill a
  // cached buffer, it copies RecordSize bytes from the source, when one is given, and then runs
  // GetCalcFields. Without descriptors, both hooks are removed.
  if (FCreateCalcFieldDescs) {
    FData->FOnGetCachedFields = [this] { CreateCalcFieldDescs(); };
    FData->FOnGetCachedBuffer = [this](TRecBuf buffer, TRecBuf source) {
      if (source != nullptr) std::memcpy(buffer, source, static_cast<size_t>(FData->RecordSize()));
      GetCalcFields(buffer);
    };
  } else {
    FData->FOnGetCachedFields = nullptr;
    FData->FOnGetCachedBuffer = nullptr;
  }
}

void TMemDataSet::SetCreateCalcFieldDescs(bool value) {
  // Only allowed while the dataset is inactive: InternalOpen lays out the record buffer from this
  // setting.
  CheckInactive();
  FCreateCalcFieldDescs = value;
  InstallCalcFieldHooks();
}

void TMemDataSet::SetIndexFieldNames(const String& value) {
  // Setting the same text does no work. On an active dataset, CheckBrowseMode and UpdateCursorPos
  // run before the order changes, and Resync reloads the buffers afterward.
  if (value == FIndexFieldNames) return;
  bool active = Active();
  if (active) {
    CheckBrowseMode();
    UpdateCursorPos();
  }
  if (FStore != nullptr) {
    // A range is over the old index fields: it goes with them.
    bool ranged = FRanged;
    ResetRange();
    if (ranged) FStore->FilterUpdated();
    // The store parses the text first, so a faulty one leaves the old order.
    FStore->SetIndexFieldNames(value);
  }
  // The text is kept even when there is no store, so that SetIRecordSet hands it to a store
  // attached later.
  FIndexFieldNames = value;
  if (active) Resync();
}

TDataSetServiceClass TMemDataSet::GetDataSetServiceClass() { return &NewDataSetService<TDataSetService>; }

void TMemDataSet::SetDataSetService(TDataSetService* value) {
  if (value == FDataSetService) return;
  delete FDataSetService;
  FDataSetService = value;
}

TDataSetService* TMemDataSet::DataSetService() {
  // The service is created on first use. It is recreated whenever GetDataSetServiceClass returns a
  // class other than the one it was made from.
  TDataSetServiceClass serviceClass = GetDataSetServiceClass();
  if (FDataSetService == nullptr || FDataSetServiceClass != serviceClass) {
    // The old service is deleted before the new one is constructed.
    SetDataSetService(nullptr);
    SetDataSetService(serviceClass(this));
    FDataSetServiceClass = serviceClass;
  }
  return FDataSetService;
}

void TMemDataSet::DataReopen() {
  Assert(FData != nullptr, ZizODUnit);
  FData->Reopen();
}

// ---------------------------------------------------------------------------
// Preparing, opening, closing

void TMemDataSet::Prepare() {
  // Nothing is done when the dataset is already prepared or has no record set. A dataset with no
  // fields gets default fields before the record set prepares.
  if (Prepared() || FData == nullptr) return;
  if (FieldCount() == 0) SetDefaultFields(true);
  FData->Prepare();
  // Only an existing service is pre-initialised. Prepare does not create one.
  if (FDataSetService != nullptr) FDataSetService->PreInitCursor();
  CreateFieldDefs();
}

void TMemDataSet::UnPrepare() {
  // An open dataset is closed first. Resetting the updated flag makes the field defs be rebuilt on
  // the next prepare or open.
  if (Active()) Close();
  if (FData != nullptr) FData->UnPrepare();
  if (!FDestroyingDataSet) FieldDefs().SetUpdated(false);
}

void TMemDataSet::CheckPrepared() const {
  if (!Prepared()) DatabaseError(SDataSetNotPrepared);
}

void TMemDataSet::OpenCursor(bool infoQuery) {
  // An open that only reads field information allocates no extra buffers.
  TDataSet::OpenCursor(infoQuery);
  if (infoQuery) return;
  // Old values and range bounds get their buffers once per open.
  for (TRecordBuffer* buffer : {&FOldRecBuf, &FRangeStartBuffer, &FRangeEndBuffer}) {
    FreeBuffer(*buffer);
    *buffer = AllocRecordBuffer();
  }
}

void TMemDataSet::InternalOpen() {
  Assert(FData != nullptr, ZizODUnit);
  // Steps run in order: the store opens, the service is pre-initialised, the field defs are built
  // from the store, and the fields are created or checked.
  FData->Open();
  if (FDataSetService != nullptr) FDataSetService->PreInitCursor();
  CreateFieldDefs();
  if (DefaultFields()) {
    CreateFields();
  } else {
    // Persistent string fields are checked against their defs and resized to each def's size.
    // Other types and non-data fields keep their settings.
    for (int i = 0; i < FieldDefs().Count(); ++i) {
      TFieldDef* def = FieldDefs()[i];
      if (def->DataType() != ftString) continue;
      TField* field = FindField(def->Name());
      if (field == nullptr || field->FieldKind() != fkData) continue;
      CheckFieldCompatibility(field, def);
      field->SetSize(def->Size());
    }
  }
  if (FNumberRange) {
    // The switch asks for ranges: the service is made for them if need be.
    for (int i = 0; i < FieldDefs().Count(); ++i) DataSetService()->SetNumberRange(FieldDefs()[i]);
  }
  BindFields(true);
  // FBlobFields is rebuilt on every open. InternalPost and ClearBlobModified read it.
  FBlobFields.clear();
  for (TField* field : Fields()) {
    if (auto* blobField = dynamic_cast<TBlobField*>(field)) FBlobFields.push_back(blobField);
  }
  TMemData* store = FStore;
  // Only the last descriptor is checked: when it is a cached one, the store refills its cached
  // buffers.
  if (store != nullptr && store->Fields().Count() > 0 &&
      store->Fields()[store->Fields().Count() - 1]->FFieldDescKind == fdkCached) {
    store->UpdateCachedBuffer();
  }

  // The record buffer is laid out as record, calculated area, TRecInfo, then bookmark. The
  // calculated area is the dataset's CalcFieldsSize when there are no calculated descriptors. It
  // is the store's CalcRecordSize when there are descriptors that are not cached, and 0 when
  // cached descriptors keep the values in the store. For example, RecordSize 100 with area 0 puts
  // TRecInfo at 100 and the bookmark right after it.
  Integer calcArea = 0;
  if (!FCreateCalcFieldDescs) calcArea = CalcFieldsSize();
  else if (!FCacheCalcFields) calcArea = FData->CalcRecordSize();
  FRecInfoOfs = FData->RecordSize() + calcArea;
  FBookmarkOfs = FRecInfoOfs + static_cast<Integer>(sizeof(TRecInfo));
  FRecBufSize = FBookmarkOfs + BookmarkSize;

  // A store with index fields is sorted once the fields are bound.
  if (store != nullptr && !store->IndexFields().empty()) store->SortItems();
  bool filtersChanged = false;
  if (Filtered()) {
    ActivateFilters();
    filtersChanged = true;
  }
  if (UseLocalMasterDetailFilter()) {
    MDLinksRefreshed();
    filtersChanged = true;
  }
  // The store refilters once, either for the filters set above or because cached updates hide rows
  // by their state.
  if (filtersChanged || FCachedUpdates) FData->FilterUpdated();
}

void TMemDataSet::CloseCursor() {
  // The scope guard frees the old-value and range buffers, and clears the range, even when the
  // base CloseCursor throws.
  TScopeExit finish([this] {
    FreeBuffer(FOldRecBuf);
    FreeBuffer(FRangeStartBuffer);
    FreeBuffer(FRangeEndBuffer);
    FRangeCurrentBuffer = nullptr;
    FRanged = false;
  });
  if (FData != nullptr) {
    // The filter-range hook, the master-detail links and the detail refresh timer are dropped
    // before the store closes.
    FData->FFilterRangeFunc = nullptr;
    FLocalMDLinks.clear();
    if (FDetailRefreshTimer != nullptr) FDetailRefreshTimer->SetEnabled(false);
    // When the dataset is closed in the middle of an edit or insert, the active buffer's
    // references and complex values are released here. The insert flag tells FreeComplexFields
    // which kind of buffer it is freeing.
    if (FData->HasComplexFields() && (FInInserting || FInEditing) && ActiveBuffer() != nullptr) {
      FreeRefComplexFields(ActiveBuffer());
      FData->FreeComplexFields(ActiveBuffer(), FInInserting);
      FInInserting = FInEditing = false;
    }
  }
  TDataSet::CloseCursor();
}

void TMemDataSet::InternalClose() {
  // Steps run in order: fields unbound, blob list cleared, default fields destroyed, deferred-post
  // copy freed while the store is still open, then the store closed.
  BindFields(false);
  FBlobFields.clear();
  if (DefaultFields()) DestroyFields();
  FreeDeferredPostBuf();
  if (FData != nullptr) FData->Close();
}

bool TMemDataSet::IsCursorOpen() const { return FData != nullptr && FData->Active(); }

void TMemDataSet::InternalRefresh() {
  // The active and row buffers drop their references before the store reopens and replaces the
  // values they point to.
  for (TRecordBuffer buffer : {ActiveBuffer(), FRowBuffer}) {
    if (buffer != nullptr) FreeRefComplexFields(buffer);
  }
  // The store sorts again after it reopens.
  DataReopen();
}

void TMemDataSet::Resync() {
  // A closed dataset has no buffer to read into.
  CheckActive();
  // FIsResync stays true for the base Resync and is then restored. FreeRefComplexFields passes it
  // to ReleaseRef.
  TRestoreValue resync(FIsResync, true);
  TDataSet::Resync();
}

// ---------------------------------------------------------------------------
// Record buffers

TRecInfo& TMemDataSet::Info(TRecordBuffer buffer) const {
  // TRecInfo sits at FRecInfoOfs inside every record buffer. The offset is valid only after
  // InternalOpen has computed it.
  return *reinterpret_cast<TRecInfo*>(buffer + FRecInfoOfs);
}

const TRecInfo& TMemDataSet::RecInfo(TRecordBuffer buffer) const { return Info(buffer); }

TRecordBuffer TMemDataSet::AllocRecordBuffer() {
  // Zeroed, so that no byte of a buffer is ever read before it is written.
  auto* buffer = static_cast<TRecordBuffer>(std::calloc(1, static_cast<size_t>(std::max<Integer>(FRecBufSize, 1))));
  if (buffer == nullptr) throw EOutOfMemory(RtlMessages::SOutOfMemory);
  return buffer;
}

void TMemDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  // References are released before the memory goes. Nulling through the reference makes a second
  // free of the same variable do nothing.
  if (buffer != nullptr) FreeRefComplexFields(buffer);
  std::free(buffer);
  buffer = nullptr;
}

void TMemDataSet::FreeBuffer(TRecordBuffer& buffer) {
  if (buffer != nullptr) FreeRecordBuffer(buffer);
}

void TMemDataSet::FreeRefComplexFields(TRecordBuffer buffer, bool withBlob) {
  // Nothing is released unless references are counted, a record set exists and the layout is known
  // (FRecInfoOfs is 0 before open). Zeroing RefComplexFields afterward makes a repeated call a
  // no-op.
  if (!FNeedAddRef || FData == nullptr || FRecInfoOfs == 0) return;
  TRecInfo& info = Info(buffer);
  if (info.RefComplexFields == 0) return;
  FData->ReleaseRef(buffer, FIsResync, withBlob);
  info.RefComplexFields = 0;
}

void TMemDataSet::FillRecInfo(TRecordBuffer buffer) {
  TRecInfo& info = Info(buffer);
  // The buffer takes the store's record number and the current item's status. The status is
  // usUnmodified when the store is not a TMemData or has no current item. The buffer also takes a
  // reference when counting is on and the store's bookmark bytes at FBookmarkOfs.
  info.RecordNumber = FData->GetRecordNo();
  info.UpdateStatus = FStore != nullptr && FStore->GetCurrentItem() != nullptr
                          ? static_cast<Byte>(FStore->GetCurrentItem()->Status)
                          : static_cast<Byte>(usUnmodified);
  info.BookmarkFlag = bfCurrent;
  if (FNeedAddRef) {
    FData->AddRef(buffer);
    info.RefComplexFields = 1;
  }
  TRecBookmark bookmark;
  FData->GetBookmark(&bookmark);
  std::memcpy(buffer + FBookmarkOfs, &bookmark, sizeof bookmark);
}

TGetResult TMemDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool) {
  // The previous content's references are released before the store overwrites the buffer.
  FreeRefComplexFields(buffer);
  switch (mode) {
    case gmCurrent: FData->GetRecord(buffer); break;
    case gmNext: FData->GetNextRecord(buffer); break;
    case gmPrior: FData->GetPriorRecord(buffer); break;
  }
  // BOF is checked before EOF. In either case no TRecInfo is filled.
  if (FData->GetBOF()) return grBOF;
  if (FData->GetEOF()) return grEOF;
  FillRecInfo(buffer);
  // Calculated fields are computed per fetched record only when they are not cached in the store.
  if (!FCacheCalcFields) GetCalcFields(buffer);
  return grOK;
}

bool TMemDataSet::GetRecordAt(Integer recNo, TRecordBuffer buffer) {
  // The position is marked as changed before the range check. A number outside 1..GetRecordCount
  // returns false without moving the store: with 3 records, 5 fails.
  CursorPosChanged();
  if (recNo < 1 || recNo > GetRecordCount()) return false;
  FData->SetRecordNo(recNo);
  // The store may land on another number than the one asked for. That also counts as failure.
  if (FData->GetRecordNo() != recNo) return false;
  FreeRefComplexFields(buffer);
  FData->GetRecord(buffer);
  FillRecInfo(buffer);
  return true;
}

Integer TMemDataSet::GetRecordSize() { return FData != nullptr ? FData->RecordSize() : 0; }

// ---------------------------------------------------------------------------
// Navigation and bookmarks

void TMemDataSet::InternalFirst() { FData->SetToBegin(); }

void TMemDataSet::InternalLast() { FData->SetToEnd(); }

void TMemDataSet::GetBookmarkData(TRecordBuffer buffer, TBookmark& data) {
  data.assign(buffer + FBookmarkOfs, buffer + FBookmarkOfs + BookmarkSize);
}

void TMemDataSet::SetBookmarkData(TRecordBuffer buffer, const TBookmark& data) {
  // By iterator: an empty bookmark has no data pointer to copy from.
  std::copy_n(data.begin(), std::min<size_t>(data.size(), BookmarkSize), buffer + FBookmarkOfs);
}

TBookmarkFlag TMemDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  // The flag is the BookmarkFlag byte of the buffer's TRecInfo.
  return static_cast<TBookmarkFlag>(Info(buffer).BookmarkFlag);
}

void TMemDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) { Info(buffer).BookmarkFlag = flag; }

namespace {
// A bookmark's bytes as the store's bookmark; false for bytes of another size.
bool ToRecBookmark(const TBookmark& data, TRecBookmark& bookmark) {
  // Only bytes exactly the size of TRecBookmark are accepted. Anything else leaves the bookmark
  // untouched.
  if (data.size() != sizeof(TRecBookmark)) return false;
  std::memcpy(&bookmark, data.data(), sizeof bookmark);
  return true;
}
}  // namespace

TRecordKey TMemDataSet::ActiveRecordKey() {
  TRecordBuffer buffer = ActiveBuffer();
  // A buffer that is missing, inserted, or at BOF or EOF gives an empty key.
  if (buffer == nullptr || GetBookmarkFlag(buffer) != bfCurrent) return {};
  TRecBookmark b;
  std::memcpy(&b, buffer + FBookmarkOfs, sizeof b);
  return {b.Item, b.Serial};
}

void TMemDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
  TRecBookmark b;
  // A bookmark of the wrong size is ignored, and the position stays where it was.
  if (ToRecBookmark(bookmark, b)) FData->SetToBookmark(&b);
}

void TMemDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  TRecBookmark b;
  std::memcpy(&b, buffer + FBookmarkOfs, sizeof b);
  FData->SetToBookmark(&b);
  // Some stores need the record read again after a goto. An inserted buffer is skipped because it
  // has no stored record to read.
  if (FData->NeedGetRecordAfterGotoBookmark() && GetBookmarkFlag(buffer) != bfInserted) FData->GetRecord(buffer);
}

bool TMemDataSet::BookmarkValid(const TBookmark& bookmark) {
  TRecBookmark b;
  return FData != nullptr && Active() && ToRecBookmark(bookmark, b) && FData->BookmarkValid(&b);
}

int TMemDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  TRecBookmark ba, bb;
  // Bookmarks that cannot be read compare as equal.
  if (FData == nullptr || !ToRecBookmark(a, ba) || !ToRecBookmark(b, bb)) return 0;
  return FData->CompareBookmarks(&ba, &bb);
}

Integer TMemDataSet::GetRecordCount() { return FData != nullptr && FData->Active() ? FData->GetRecordCount() : 0; }

Integer TMemDataSet::GetRecNo() {
  TRecordBuffer buffer = GetActiveRecBuf();
  // An inserted buffer reports -1, set by InitRecord.
  return buffer != nullptr ? Info(buffer).RecordNumber : 0;
}

void TMemDataSet::SetRecNo(Integer value) {
  CheckBrowseMode();
  // The move happens between the scroll events, and Resync refills the buffers around the new
  // position.
  DoBeforeScroll();
  FData->SetRecordNo(value);
  Resync();
  DoAfterScroll();
}

TUpdateStatus TMemDataSet::UpdateStatus() {
  TRecordBuffer buffer = GetActiveRecBuf();
  // With no active buffer the status is usUnmodified.
  return buffer != nullptr ? static_cast<TUpdateStatus>(Info(buffer).UpdateStatus) : usUnmodified;
}

// ---------------------------------------------------------------------------
// Field values

TRecordBuffer TMemDataSet::GetActiveRecBuf() {
  // The buffer depends on the state. While the record set processes cached updates, browse and new
  // values read FNewCacheRecBuf and old values read FOldCacheRecBuf, the buffers SetCacheRecBuf
  // receives. During a deferred post, old values come from its saved copy.
  if (ReadingRow()) return TDataSet::GetActiveRecBuf();
  bool inCache = FData != nullptr && FData->FInCacheProcessing;
  switch (State()) {
    case dsBrowse:
      return inCache ? FNewCacheRecBuf : TDataSet::GetActiveRecBuf();
    case dsEdit: case dsInsert: case dsBlockRead: case dsCalcFields: case dsInternalCalc:
      return TDataSet::GetActiveRecBuf();
    case dsSetKey: return FRangeCurrentBuffer;
    case dsFilter: return FFilterBuffer;
    case dsNewValue: return inCache ? FNewCacheRecBuf : ActiveBuffer();
    case dsOldValue:
      if (FInDeferredPost) return FOldDeferredPostBuf;
      if (inCache) return FOldCacheRecBuf;
      // There are no old values on a closed dataset (no FOldRecBuf) or an empty one.
      if (FOldRecBuf == nullptr || IsEmpty()) return nullptr;
      // A new record's old values were set to null when it was made.
      if (!FInInserting) {
        // The old record is read again from the store on each access, so it always belongs to the
        // current record.
        UpdateCursorPos();
        GetOldRecord(FOldRecBuf);
      }
      return FOldRecBuf;
    default: return nullptr;
  }
}

void TMemDataSet::GetOldRecord(TRecBuf buffer) {
  // An inserted record, or a buffer not on a stored record, has empty old values.
  if (FInInserting || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) {
    FData->InitRecord(buffer);
    return;
  }
  FData->GetOldRecord(buffer);
}

TFieldDesc* TMemDataSet::CalcFieldDesc(const TField* field) {
  // This is a linear search of the calculated-field mapping. Fields not in it fall back to
  // GetFieldDesc.
  for (const TCalcFieldDescMapping& m : FCalcFieldsMapping) {
    if (m.Field == field) return m.FieldDesc;
  }
  return GetFieldDesc(field);
}

bool TMemDataSet::ReadDescValue(TFieldDesc* desc, TRecordBuffer record, TField* field, void* buffer) {
  if (desc == nullptr) return false;
  // Returns whether the value is non-null. With no buffer, or for a blob, only the null flag is
  // read.
  if (buffer == nullptr || field->IsBlob()) return !FData->GetNull(desc, record);
  bool isBlank = true;
  // An 80-bit extended value is narrowed to the double the field works with.
  if (desc->FDataType == dtExtended) {
    Extended80 value;
    FData->GetField(desc, record, &value, false, isBlank);
    if (!isBlank) {
      double d = ExtendedToDouble(value);
      std::memcpy(buffer, &d, sizeof d);
    }
    return !isBlank;
  }
  // A value that fits the field's buffer, or any variant, is read straight in. Otherwise a
  // temporary buffer of the full size is read and cut. A dtString of length 20 needs 21 bytes; a
  // field of DataSize 11 gets the first 11 bytes with byte 10 zeroed, so 10 characters.
  Integer size = ValueSizeOf(desc, record);
  if (size <= field->DataSize() || desc->FDataType == dtVariant) {
    FData->GetField(desc, record, buffer, false, isBlank);
    return !isBlank;
  }
  // A persistent field smaller than its descriptor takes what fits.
  TValueBuffer value(size);
  FData->GetField(desc, record, value.Data(), false, isBlank);
  if (!isBlank) {
    std::memcpy(buffer, value.Data(), static_cast<size_t>(field->DataSize()));
    TerminateCut(field, static_cast<Byte*>(buffer));
  }
  return !isBlank;
}

void TMemDataSet::WriteDescValue(TFieldDesc* desc, TRecordBuffer record, TField*, const void* buffer) {
  // The field's double is widened to the stored 80-bit form. A null buffer goes to PutField
  // unchanged.
  if (buffer != nullptr && desc->FDataType == dtExtended) {
    double d;
    std::memcpy(&d, buffer, sizeof d);
    Extended80 value = DoubleToExtended(d);
    FData->PutField(desc, record, &value);
    return;
  }
  FData->PutField(desc, record, buffer);
}

bool TMemDataSet::GetFieldData(TField* field, void* buffer) {
  TRecordBuffer record = GetActiveRecBuf();
  if (record == nullptr) return false;
  if (field->FieldNo() > 0) {
    // A data field's FieldNo is the 1-based index of its descriptor. A number past the descriptors
    // gives no descriptor, and so false.
    TFieldDesc* desc = field->FieldNo() <= FData->Fields().Count() ? FData->Fields()[field->FieldNo() - 1] : nullptr;
    return ReadDescValue(desc, record, field, buffer);
  }
  // Only calculated kinds are read here, and only in the listed states. Reading a row counts as
  // browse.
  if (!IsCalcKind(field->FieldKind()) && field->FieldKind() != fkInternalCalc) return false;
  switch (ReadingRow() ? dsBrowse : State()) {
    case dsBrowse: case dsEdit: case dsInsert: case dsCalcFields: case dsFilter: case dsBlockRead: break;
    default: return false;
  }
  // Without calculated descriptors, the values live in the base class's calculated area.
  if (!FCreateCalcFieldDescs) return TDataSet::GetFieldData(field, buffer);
  return ReadDescValue(CalcFieldDesc(field), record, field, buffer);
}

bool TMemDataSet::GetFieldData(TField* field, void* buffer, bool nativeFormat) {
  // A wide string read into a buffer is always taken in native format.
  if (field->DataType() == ftWideString && buffer != nullptr) nativeFormat = true;
  return TDataSet::GetFieldData(field, buffer, nativeFormat);
}

bool TMemDataSet::GetFieldData(Integer fieldNo, void* buffer) {
  TRecordBuffer record = GetActiveRecBuf();
  TField* field = Fields().FieldByNumber(fieldNo);
  if (record == nullptr || field == nullptr) return false;
  if (!ReadDescValue(GetFieldDesc(fieldNo), record, field, buffer)) return false;
  // These types are converted in place after the read. InternalDataConvert uses memmove, so a
  // source and destination that are one buffer are fine.
  if (buffer != nullptr &&
      (field->DataType() == ftSmallint || field->DataType() == ftWord || field->DataType() == ftBCD)) {
    InternalDataConvert(field, buffer, buffer, true);
  }
  return true;
}

void TMemDataSet::SetFieldData(TField* field, const void* buffer) {
  // Writes are refused outside write states and while a row is being read.
  if (!IsWriteState(State()) || ReadingRow()) DatabaseError(DBMessages::SNotEditing);
  TRecordBuffer record = GetActiveRecBuf();
  if (record == nullptr) DatabaseError(DBMessages::SNotEditing);
  if (field->FieldNo() < 1) {
    if (!FCreateCalcFieldDescs) {
      TDataSet::SetFieldData(field, buffer);
      return;
    }
    TFieldDesc* desc = CalcFieldDesc(field);
    // A calculated field with no descriptor counts as read-only. CreateCalcFieldDescs makes none
    // for a field type it cannot map.
    if (desc == nullptr) DatabaseErrorFmt(DBMessages::SFieldReadOnly, {field->DisplayName()});
    field->Validate(buffer);
    WriteDescValue(desc, record, field, buffer);
  } else {
    // Data fields cannot be written from calculated-field code. Read-only fields still take key
    // values, filter values and default expressions.
    if (State() == dsCalcFields) DatabaseError(DBMessages::SNotEditing);
    if (field->ReadOnly() && State() != dsSetKey && State() != dsFilter && !FInSettingDefaultExpressionValues) {
      DatabaseErrorFmt(DBMessages::SFieldReadOnly, {field->DisplayName()});
    }
    field->Validate(buffer);
    // An internal calculated field with a FieldNo is validated but not written to the store.
    if (field->FieldKind() != fkInternalCalc) {
      WriteDescValue(FData->Fields()[field->FieldNo() - 1], record, field, buffer);
    }
  }
  // Calculated, filter and new-value writes send no field-change event.
  if (State() != dsCalcFields && State() != dsFilter && State() != dsNewValue) {
    DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
  }
}

void TMemDataSet::SetFieldData(TField* field, const void* buffer, bool nativeFormat) {
  // The record keeps a BCD value as a currency, the form the field writes.
  if (field->DataType() == ftBCD) {
    SetFieldData(field, buffer);
    return;
  }
  TDataSet::SetFieldData(field, buffer, nativeFormat);
}

void TMemDataSet::DataConvert(TField* field, const void* source, void* dest, bool toNative) {
  // Types InternalDataConvert does not handle go to the base conversion.
  if (!InternalDataConvert(field, source, dest, toNative)) TDataSet::DataConvert(field, source, dest, toNative);
}

bool TMemDataSet::InternalDataConvert(TField* field, const void* source, void* dest, bool toNative) {
  switch (field->DataType()) {
    // Up to Size characters are copied, stopping at a terminator, and a terminator is written
    // after them, so dest needs Size + 1 bytes.
    case ftString: {
      const auto* s = static_cast<const char*>(source);
      size_t n = 0;
      while (n < static_cast<size_t>(field->Size()) && s[n] != 0) ++n;
      std::memmove(dest, s, n);
      static_cast<char*>(dest)[n] = 0;
      return true;
    }
    case ftWideString:
    case ftFixedWideChar: {
      // Size counts two-byte characters. With Size 5 and text ab, n is 2: 4 bytes are copied and
      // bytes 4 and 5 are zeroed.
      const auto* s = static_cast<const Byte*>(source);
      size_t n = 0;
      for (; n < static_cast<size_t>(field->Size()); ++n) {
        if (s[2 * n] == 0 && s[2 * n + 1] == 0) break;
      }
      std::memmove(dest, s, 2 * n);
      static_cast<Byte*>(dest)[2 * n] = static_cast<Byte*>(dest)[2 * n + 1] = 0;
      return true;
    }
    case ftSmallint:
    case ftWord: {
      // A one-byte value carried in a two-byte field.
      TFieldDesc* desc = toNative && source != nullptr ? GetFieldDesc(field) : nullptr;
      if (desc != nullptr && desc->FSize == 1) static_cast<Byte*>(dest)[1] = 0;
      return true;
    }
    case ftBCD: {
      if (source == nullptr) return true;
      // The stored 8 bytes are a scaled currency integer. It becomes a TBcd with precision 32 and
      // the field's Size as its scale. The other direction copies the 8 bytes as they are.
      if (toNative) {
        Int64 scaled;
        std::memcpy(&scaled, source, sizeof scaled);
        TBcd bcd;
        CurrToBCD(Currency::FromScaled(scaled), bcd, 32, field->Size());
        std::memcpy(dest, &bcd, sizeof bcd);
      } else {
        std::memmove(dest, source, 8);
      }
      return true;
    }
    default: return false;
  }
}

Variant TMemDataSet::GetStateFieldValue(TDataSetState state, TField* field) {
  // An inserted record has null old values, and the insert state reads null for every field.
  if ((FInInserting && state == dsOldValue) || state == dsInsert) return Variant::Null();
  return TDataSet::GetStateFieldValue(state, field);
}

void TMemDataSet::ClearCalcFields(TRecordBuffer buffer) {
  if (!FCreateCalcFieldDescs) {
    TDataSet::ClearCalcFields(buffer);
    return;
  }
  // With calculated descriptors, every descriptor that is not a data one is set to null in the
  // buffer.
  for (const auto& desc : FData->Fields()) {
    if (desc->FFieldDescKind != fdkData) FData->SetNull(desc.get(), buffer, true);
  }
}

void TMemDataSet::CreateCalcFieldDescs() {
  // The mapping is rebuilt from scratch. Each calculated field with a mapped type gets a
  // descriptor appended to the store's fields. Only string and byte types take the field's size as
  // their length, and the descriptor's FFieldNo is its 1-based position after the append.
  FCalcFieldsMapping.clear();
  const TFieldTypeMap& map = GetFieldTypeMapClass();
  for (TField* field : Fields()) {
    if (!IsCalcKind(field->FieldKind())) continue;
    TDataType dataType = map.GetDataType(field->DataType(), dtUnknown);
    if (dataType == dtUnknown) continue;
    TFieldDesc* desc = FData->CreateFieldDesc();
    desc->FName = field->FieldName();
    desc->FActualName = field->FieldName();
    desc->SetDataType(dataType);
    Integer length = dataType == dtString || dataType == dtWideString || dataType == dtBytes ||
                             dataType == dtVarBytes
                         ? field->Size()
                         : 0;
    desc->FLength = static_cast<Word>(length);
    desc->FSize = FData->GetBufferSize(dataType, length);
    desc->FFieldDescKind = fdkCalculated;
    FData->Fields().Add(desc);
    desc->FFieldNo = static_cast<Word>(FData->Fields().Count());
    FCalcFieldsMapping.push_back({desc, field});
  }
}

TBlob* TMemDataSet::GetBlob(StringView fieldName) {
  Assert(FData != nullptr, ZizODUnit);
  TFieldDesc* desc = FData->FieldByName(fieldName);
  TRecordBuffer record = GetActiveRecBuf();
  if (record == nullptr) return nullptr;
  // A descriptor that is not a blob raises an error rather than returning null.
  if (!desc->FIsBlob) DatabaseError(u"Field is not BLOB");
  return FData->GetObject(desc, record);
}

TBlob* TMemDataSet::GetBlob(const TField* field) {
  // Null comes back when the dataset is closed, the field has no descriptor, or there is no active
  // buffer.
  if (field == nullptr || !Active()) return nullptr;
  TFieldDesc* desc = GetFieldDesc(field);
  if (desc == nullptr) return nullptr;
  TRecordBuffer record = GetActiveRecBuf();
  if (record == nullptr) return nullptr;
  if (!desc->FIsBlob) DatabaseError(u"Field is not BLOB");
  return FData->GetObject(desc, record);
}

std::unique_ptr<TStream> TMemDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  return std::make_unique<TBlobStream>(static_cast<TBlobField*>(field), mode);
}

void TMemDataSet::ReadBlobData(TField* field, std::string& bytes) {
  bytes.clear();
  TFieldDesc* desc = GetFieldDesc(field);
  TRecordBuffer record = GetActiveRecBuf();
  if (desc == nullptr || record == nullptr) return;
  // In the old-value state the blob is read from the rollback copy.
  ReadRecordBlob(field, desc, record, State() == dsOldValue, bytes);
}

bool TMemDataSet::ReadRowBlobData(TField* field, const void* record, std::string& bytes) {
  bytes.clear();
  // A record of the store holds no calculated values.
  if (field->FieldKind() != fkData) return false;
  TFieldDesc* desc = GetFieldDesc(field);
  if (desc == nullptr || !desc->FIsBlob || desc->FHasParent || desc->FFieldDescKind == fdkCalculated) return false;
  ReadRecordBlob(field, desc, static_cast<TRecordBuffer>(const_cast<void*>(record)), false, bytes);
  return true;
}

void TMemDataSet::ReadRecordBlob(TField* field, TFieldDesc* desc, TRecordBuffer record, bool fromRollback,
                                 std::string& bytes) {
  // What a read TBlobStream gives, without making one per value.
  const bool trueUnicode = HoldsTrueUnicode(*field);
  // The size is asked first and then read. The string is cut to the bytes actually read, and a
  // negative count leaves it empty.
  const Int64 size = FData->GetBlobSize(desc, record, fromRollback, trueUnicode);
  if (size <= 0) return;
  bytes.resize(static_cast<size_t>(size));
  const Int64 read = FData->ReadBlob(desc, record, 0, size, bytes.data(), fromRollback, trueUnicode);
  bytes.resize(static_cast<size_t>(std::max<Int64>(read, 0)));
}

bool TMemDataSet::ViewFieldData(TField* field, TFieldDataView& view) {
  TRecordBuffer record = GetActiveRecBuf();
  return record != nullptr && ViewRecordField(field, record, false, view);
}

bool TMemDataSet::ViewRows(std::vector<const void*>& records) {
  auto* store = dynamic_cast<TMemData*>(FData.get());
  // Rows are offered only in browse state on a TMemData store.
  if (store == nullptr || !Active() || State() != dsBrowse) return false;
  records.clear();
  // The walk of First and Next: the store's order, its hidden records left out.
  for (TItemHeader* item = store->GetFirstItem(); item != nullptr; item = store->NextItem(item))
    if (!store->OmitRecord(item)) records.push_back(TBlockManager::GetRecordPtr(item));
  return true;
}

bool TMemDataSet::ViewRowFieldData(TField* field, const void* record, TFieldDataView& view) const {
  return ViewRecordField(field, static_cast<const Byte*>(record), true, view);
}

bool TMemDataSet::ViewRecordField(TField* field, const Byte* record, bool storeRecord, TFieldDataView& view) const {
  // What ReadDescValue and TData::GetField give, for the plain cases only:
  // a top-level, non-blob field whose value fits the field's buffer whole.
  const Integer fieldNo = field->FieldNo();
  // The view points into the record itself, without a copy. Anything outside the plain cases
  // returns false, so the caller takes the copying path.
  if (FData == nullptr || fieldNo <= 0 || fieldNo > FData->Fields().Count()) return false;
  TFieldDesc* desc = FData->Fields()[fieldNo - 1];
  if (desc->FHasParent || desc->FIsBlob) return false;
  // A record of the store holds no calculated values: the dataset's buffer does.
  if (storeRecord && (desc->FFieldDescKind == fdkCalculated || field->FieldKind() != fkData)) return false;
  const Byte* slot = record + desc->FOffset;
  switch (desc->FDataType) {
    case dtString: case dtWideString: {
      // End-of-line conversion and trimming change the text: the copy does them.
      if (FData->NeedConvertEOL() || (desc->FFixed ? FData->TrimFixedChar() : FData->TrimVarChar())) return false;
      if (ValueSizeOf(desc, const_cast<Byte*>(record)) > field->DataSize()) return false;
      view.Null = FData->GetNull(desc, const_cast<Byte*>(record));
      if (view.Null) return true;
      const size_t limit = static_cast<size_t>(std::max<Integer>(std::min<Integer>(desc->FLength, field->Size()), 0));
      size_t length = 0;
      if (desc->FDataType == dtString) {
        length = strnlen(reinterpret_cast<const char*>(slot), limit);
      } else {
        // The slot need not be aligned for 16-bit reads.
        for (char16_t c; length < limit; ++length) {
          std::memcpy(&c, slot + length * 2, sizeof c);
          if (c == 0) break;
        }
      }
      view.Data = slot;
      view.Length = length;
      return true;
    }
    case dtDate: case dtTime: case dtDateTime: {
      // Dates are converted into view.Converted. The field's DataSize must be 4 for a date or time
      // and 8 for a date-time.
      const TDateFormat format = desc->FDataType == dtDate ? dfDate : desc->FDataType == dtTime ? dfTime : dfMSecs;
      const size_t size = format == dfMSecs ? sizeof(double) : sizeof(Integer);
      if (static_cast<Integer>(size) != field->DataSize()) return false;
      view.Null = FData->GetNull(desc, const_cast<Byte*>(record));
      if (view.Null) return true;
      FData->GetDateFromBuf(slot, view.Converted, false, format);
      view.Data = view.Converted;
      view.Size = size;
      return true;
    }
    case dtInt8: case dtInt16: case dtInt32: case dtInt64: case dtUInt8: case dtUInt16: case dtUInt32:
    case dtUInt64: case dtSingle: case dtFloat: case dtCurrency: case dtBoolean:
      // Stored in the native form; a field of another size reads otherwise.
      if (desc->FSize != field->DataSize()) return false;
      view.Null = FData->GetNull(desc, const_cast<Byte*>(record));
      if (view.Null) return true;
      view.Data = slot;
      view.Size = static_cast<size_t>(desc->FSize);
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Edit cycle

void TMemDataSet::InitRecord(TRecordBuffer buffer) {
  // An inserted buffer gets record number -1, status inserted and flag inserted. The old-value
  // buffer is reset, so old values read empty.
  TDataSet::InitRecord(buffer);
  TRecInfo& info = Info(buffer);
  info.RecordNumber = -1;
  info.UpdateStatus = usInserted;
  info.BookmarkFlag = bfInserted;
  if (FOldRecBuf != nullptr) FData->InitRecord(FOldRecBuf);
}

void TMemDataSet::InternalInitRecord(TRecordBuffer buffer) {
  // Old references are released, the buffer is initialised, and new complex values are made for
  // the new record.
  FreeRefComplexFields(buffer);
  FData->InitRecord(buffer);
  if (FData->HasComplexFields()) FData->CreateComplexFields(buffer, true);
}

void TMemDataSet::InternalInsert() {
  // A deferred-post copy or blob flags left from an earlier edit are dropped before a new one
  // starts.
  FreeDeferredPostBuf();
  ClearBlobModified();
  FInInserting = true;
}

void TMemDataSet::InternalEdit() {
  FreeDeferredPostBuf();
  ClearBlobModified();
  FInEditing = true;
  // The buffer drops its references before the store prepares it for editing.
  FreeRefComplexFields(ActiveBuffer());
  FData->EditRecord(ActiveBuffer());
}

void TMemDataSet::InternalPost() {
  // Posting does nothing in browse state or when no edit or insert is in progress.
  if (State() == dsBrowse || (!FInInserting && !FInEditing)) return;
  TDataSet::InternalPost();
  // Blobs that hold a rollback are marked modified, so the post writes them. Fields without a
  // FieldNo are skipped.
  for (TBlobField* blobField : FBlobFields) {
    if (blobField->FieldNo() < 1) continue;
    TBlob* blob = FData->GetObject(FData->Fields()[blobField->FieldNo() - 1], ActiveBuffer());
    if (blob != nullptr && blob->CanRollback()) blobField->SetModified(true);
  }
  // An edit posts over the stored record. An insert adds a new one.
  if (State() == dsEdit) {
    FData->PostRecord(ActiveBuffer());
  } else {
    FData->InsertRecord(ActiveBuffer());
  }
  FreeDeferredPostBuf();
  FInInserting = FInEditing = false;
  ClearBlobModified();
}

void TMemDataSet::ClearBlobModified() {
  // The flags tell the record set which blobs a post writes; left set, they
  // would let a stream write into a record that is not being edited.
  for (TBlobField* blobField : FBlobFields) blobField->SetModified(false);
}

void TMemDataSet::DoAfterOpen() {
  TDataSet::DoAfterOpen();
  if (SendDataSetChangeEventAfterOpen) DataEvent(deDataSetChange);
}

void TMemDataSet::SetSparseArrays(bool value) {
  // Setting the same value does nothing. Otherwise the dataset is unprepared before the store
  // takes the new value.
  if (value == SparseArrays()) return;
  UnPrepare();
  TDataSet::SetSparseArrays(value);
  if (FData != nullptr) FData->FSparseArrays = value;
}

void TMemDataSet::SetBlockReadSize(Integer value) {
  // Any value above 0 or below -1 first puts the store's position on the active record.
  if (value > 0 || value < -1) UpdateCursorPos();
  TDataSet::SetBlockReadSize(value);
}

void TMemDataSet::Post() {
  TDataSet::Post();
  // After the base Post, the key-editing state ends here: a check event, browse state, then a
  // change event.
  if (State() == dsSetKey) {
    DataEvent(deCheckBrowseMode);
    SetState(dsBrowse);
    DataEvent(deDataSetChange);
  }
}

void TMemDataSet::Cancel() {
  if (FData == nullptr) return;
  // A key edit is abandoned without being applied.
  if (State() == dsSetKey) {
    // A bound edit is left without applying it.
    SetState(dsBrowse);
    DataEvent(deDataSetChange);
    return;
  }
  // The values the active buffer shows stay alive until the cancel is over,
  // whatever the record set frees on the way.
  TRecBuf copy = nullptr;
  // While editing with complex fields, a copy of the active record holds its own references until
  // the cancel is over.
  if (IsEditState(State()) && FData->HasComplexFields()) {
    copy = FData->AllocRecBuf();
    std::memcpy(copy, ActiveBuffer(), static_cast<size_t>(FData->RecordSize()));
    FData->AddRefComplexFields(copy, false);
  }
  // The refresh counter is compared afterward. If the store refreshed during the cancel, the
  // copy's complex values are not freed, only its buffer. When the store is not a TMemData both
  // values are -1.
  Int64 iteration = FStore != nullptr ? FStore->GetRefreshIteration() : -1;
  TScopeExit release([this, copy, iteration] {
    if (copy == nullptr) return;
    Int64 now = FStore != nullptr ? FStore->GetRefreshIteration() : -1;
    if (now == iteration) FData->FreeComplexFields(copy, true);
    TData::FreeRecBuf(copy);
  });
  TDataSet::Cancel();
}

void TMemDataSet::InternalCancel() {
  FreeDeferredPostBuf();
  ClearBlobModified();
  // The insert flag is saved before the flags are cleared. An edit is undone by the record set,
  // and an insert frees the complex values InternalInitRecord made.
  bool inserting = FInInserting;
  FInInserting = FInEditing = false;
  if (State() == dsEdit) {
    FData->CancelRecord(ActiveBuffer());
  } else if (State() == dsInsert && inserting && FData->HasComplexFields()) {
    FData->FreeComplexFields(ActiveBuffer(), true);
  }
}

void TMemDataSet::InternalDelete() {
  // A dataset that cannot be modified raises an error. Otherwise the active buffer's references
  // are released before the record goes.
  if (!CanModify()) DatabaseError(DBMessages::SDataSetReadOnly);
  FreeRefComplexFields(ActiveBuffer());
  FData->DeleteRecord();
  FInInserting = FInEditing = false;
}

void TMemDataSet::InternalAddRecord(const void* buffer, bool append) {
  auto* record = static_cast<TRecBuf>(const_cast<void*>(buffer));
  // An appended record goes at the end; otherwise the record set inserts it.
  if (append) {
    FData->AppendRecord(record);
  } else {
    FData->InsertRecord(record);
  }
}

void TMemDataSet::FreeDeferredPostBuf() {
  // The flag is cleared even when there is no copy to free.
  FInDeferredPost = false;
  if (FOldDeferredPostBuf == nullptr) return;
  if (FData != nullptr) FData->FreeComplexFields(FOldDeferredPostBuf, false);
  std::free(FOldDeferredPostBuf);
  FOldDeferredPostBuf = nullptr;
}

void TMemDataSet::DeferredPost() {
  // With cached updates this does nothing. UpdateRecord can leave the edit state, and then there
  // is nothing to post.
  if (FCachedUpdates) return;
  if (IsEditState(State())) UpdateRecord();
  if (!IsEditState(State())) return;
  DataEvent(deCheckBrowseMode);
  CheckRequiredFields();
  UpdateCursorPos();
  InternalDeferredPost();
  // The first deferred post allocates the copy. A later one frees the copy's previous complex
  // values before overwriting it.
  if (FOldDeferredPostBuf == nullptr) {
    FOldDeferredPostBuf = AllocRecordBuffer();
  } else {
    FData->FreeComplexFields(FOldDeferredPostBuf, false);
  }
  // All FRecBufSize bytes are copied, including TRecInfo and the bookmark. GetActiveRecBuf returns
  // this copy for old values while FInDeferredPost is set.
  std::memcpy(FOldDeferredPostBuf, ActiveBuffer(), static_cast<size_t>(FRecBufSize));
  // The copy keeps values of its own (blobs excluded): later edits of the
  // active buffer do not change the old values.
  FData->CreateComplexFields(FOldDeferredPostBuf, false);
  FData->CopyComplexFields(ActiveBuffer(), FOldDeferredPostBuf, false);
  FInDeferredPost = true;
}

void TMemDataSet::DoOnNewRecord() {
  // Defaults are set before the base OnNewRecord handler, so it can change them. If the handler
  // throws, the insert is cancelled and the exception rethrown. Master link values are assigned
  // last.
  SetDefaultExpressionValues();
  try {
    TDataSet::DoOnNewRecord();
  } catch (...) {
    InternalCancel();
    throw;
  }
  AssignMasterLinkValues();
}

void TMemDataSet::SetDefaultExpressionValues() {
  // This flag lets read-only fields take their defaults in SetFieldData. Fields with an empty
  // expression are skipped.
  TRestoreValue setting(FInSettingDefaultExpressionValues, true);
  for (TField* field : Fields()) {
    const String& expression = field->DefaultExpression();
    if (expression.empty()) continue;
    field->SetAsString(DefaultExpressionOldBehavior ? expression : DequotedExpression(expression));
  }
}
