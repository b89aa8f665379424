/*
 * Holds a dataset's records in memory as a doubly linked list of items taken from a block manager,
 * each item carrying an edit status, a cached filter verdict and an Order that is its visible
 * record number, or 0 when hidden. Moves go through CurrentItem plus the FBOF and FEOF flags. A
 * record is checked against the filters once and the verdict is kept until the record changes,
 * while ReorderItems and EndLoad keep Order and FRecordCount in step. With cached updates, changed
 * items are queued in the Cache list and edited ones keep a rollback copy, so they can be
 * reverted. Bookmarks pair an item pointer with its serial and a refresh iteration, and fall back
 * to the record number once the item is gone.
 */
#include "table/MemData.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "platform/rtl/Exceptions.h"
#include "table/Blob.h"
#include "table/CompressedBlob.h"
#include "table/UnitNames.h"

namespace {


// Raised by one for every store that empties itself; the first store takes 2.
// Atomic: stores are made on worker threads too (the database layer's
// datasets of value queries).
std::atomic<Cardinal> RefreshIterationCounter{1};

}  // namespace

// Resets the counter, so the next store made takes iteration 2, and sets the string heap's block
// sizes.
void MemDataInitialize() {
  RefreshIterationCounter = 1;
  TStringHeap::SetBlockSize(16384, 16380);
}

void MemDataFinalize() {}

TMemData::TMemData() { InitData(); }

// Errors from Close are swallowed so that the calc buffers are still freed.
TMemData::~TMemData() {
  try {
    Close();
  } catch (...) {
  }
  FreeCalcBuffers();
}

// Each call takes a new refresh iteration, so bookmarks taken before a FreeData no longer pass as
// live and fall back to their record number.
void TMemData::InitData() {
  TData::InitData();
  FRollbacks.clear();
  FirstItem = nullptr;
  LastItem = nullptr;
  CurrentItem = nullptr;
  Cache = nullptr;
  LastCacheItem = nullptr;
  FRowsFetched = 0;
  FOrderSaved = false;
  BlockMan.FirstFree = nullptr;
  FRecordNoCache.clear();
  FRefreshIteration = ++RefreshIterationCounter;
}

void TMemData::ReleaseItemValues(TItemHeader* item, bool withBlob) {
  FreeComplexFields(TBlockManager::GetRecordPtr(item), withBlob);
  FreeRollbackItem(item);
}

// Does nothing when the item has no rollback copy; otherwise it frees the copy's objects and its
// block item and clears the link.
void TMemData::FreeRollbackItem(TItemHeader* item) {
  TItemHeader* rollback = RollbackOf(item);
  if (rollback == nullptr) return;
  FreeComplexFields(TBlockManager::GetRecordPtr(rollback), true);
  BlockMan.FreeItem(rollback);
  SetRollback(item, nullptr);
}

void TMemData::FreeData() {
  // Large heap strings are owned by their records; small ones go with the
  // heap as a whole, so only objects need releasing record by record.
  if (!FStringHeap->SysGetMem()) FStringHeap->Clear();
  if (FHasComplexFields) {
    for (TItemHeader* item = FirstItem; item != nullptr; item = NextItem(item)) ReleaseItemValues(item, true);
  }
  // The cached-update queue goes too, together with any restore items its entries hold.
  while (Cache != nullptr) {
    TCacheItem* next = Cache->Next;
    FreeCachedItem(Cache);
    Cache = next;
  }
  LastCacheItem = nullptr;
  FStringHeap->Clear();
  BlockMan.FreeAllBlocks();
  // Runs last because the item pointers it resets pointed into the blocks just freed.
  InitData();
}

// Called from the destructor after Close; free on a null pointer does nothing, so unallocated
// buffers are harmless.
void TMemData::FreeCalcBuffers() {
  std::free(FCalcRecBuf);
  std::free(FCalcRecBuf2);
  FCalcRecBuf = nullptr;
  FCalcRecBuf2 = nullptr;
}

void TMemData::InitFields() {
  TData::InitFields();
  // The block manager must know the record size before it allocates any item.
  BlockMan.RecordSize = FRecordSize;
  UpdateIndexFields();
  if (HasSortColumns()) SortItems();
}

void TMemData::ClearFields() {
  // The sort columns point at the descriptors about to go.
  ClearIndexFields();
  TData::ClearFields();
}

// The record number cache is dropped after reopening; if sort columns exist the items are sorted
// again.
void TMemData::Reopen() {
  Close();
  Open();
  FRecordNoCache.clear();
  if (HasSortColumns()) SortItems();
}

// Resets an item's status, update result, filter verdict and number, and clears its rollback link.
void TMemData::InitItem(TItemHeader* item) {
  SetRollback(item, nullptr);
  item->Status = isUnmodified;
  item->UpdateResult = urNone;
  item->FilterResult = fsNotChecked;
  item->Order = 0;
}

// The end flags count only while no item is current, so a record in hand is never at an end.
bool TMemData::GetEOF() { return CurrentItem == nullptr && FEOF; }
bool TMemData::GetBOF() { return CurrentItem == nullptr && FBOF; }

Integer TMemData::GetRecordNo() { return CurrentItem != nullptr ? RecordNoOf(CurrentItem) : 0; }

// FEOF is cleared only when records exist, so an empty store stays at both ends at once.
void TMemData::SetToBegin() {
  CurrentItem = nullptr;
  FBOF = true;
  if (FirstItem != nullptr) FEOF = false;
}

void TMemData::SetToEnd() {
  CurrentItem = nullptr;
  FEOF = true;
  if (FirstItem != nullptr) FBOF = false;
}

bool TMemData::HasFilters() const {
  return FFilterFunc || FFilterMDFunc || FFilterRangeFunc || HasFilterExpression() || FCachedUpdates;
}

// A null item counts as omitted. The verdict is cached in FilterResult until something sets it
// back to fsNotChecked, as PutRecord, RollbackItem and RevertItem do.
bool TMemData::OmitRecord(TItemHeader* item) {
  if (item == nullptr) return true;
  if (item->FilterResult != fsNotChecked) return item->FilterResult == fsOmitted;
  bool omit = false;
  // With cached updates, an item whose status bit is not in FFilterItemTypes is hidden before any
  // filter is consulted.
  if (FCachedUpdates && (FFilterItemTypes & ItemTypeBit(item->Status)) == 0) {
    omit = true;
  } else if (FFilterFunc || FFilterMDFunc || FFilterRangeFunc || HasFilterExpression()) {
    FilterRecBuf = TBlockManager::GetRecordPtr(item);
    // Filters that may read calculated fields get a copy of the record with room for them;
    // FOnGetCachedBuffer fills that copy, and otherwise only the stored part is copied over.
    if (FCalcRecordSize > 0 && (FFilterFunc || FFilterMDFunc || FilterExpressionUsesCalcFields())) {
      if (FCalcRecBuf == nullptr) {
        FCalcRecBuf = static_cast<TRecBuf>(std::calloc(1, static_cast<size_t>(FRecordSize + FCalcRecordSize)));
        if (FCalcRecBuf == nullptr) throw EOutOfMemory(RtlMessages::SOutOfMemory);
      }
      if (FOnGetCachedBuffer) FOnGetCachedBuffer(FCalcRecBuf, FilterRecBuf);
      else std::memcpy(FCalcRecBuf, FilterRecBuf, static_cast<size_t>(FRecordSize));
      FilterRecBuf = FCalcRecBuf;
    }
    if ((FFilterFunc && !FFilterFunc(FilterRecBuf)) || (FFilterMDFunc && !FFilterMDFunc(FilterRecBuf)) ||
        (HasFilterExpression() && !EvaluateFilterExpression(FilterRecBuf))) {
      omit = true;
    } else if (FFilterRangeFunc) {
      omit = !FFilterRangeFunc(FilterRecBuf);
    }
  }
  item->FilterResult = omit ? fsOmitted : fsNotOmitted;
  return omit;
}

// Gives each visible record its number in Order and each hidden one 0. roFull renumbers the whole
// list from the first item; the other options start at the given item and run whichever way is
// shorter.
void TMemData::ReorderItems(TItemHeader* item, TReorderOption option) {
  FRecordNoCache.clear();
  if (option == roFull) {
    item = FirstItem;
    if (item == nullptr) return;
  } else if (item == nullptr) {
    return;
  }

  // The neighbour's number locates the change within the list and picks the direction.
  Integer start;
  if (option == roFull) {
    start = 1;
  } else if (NextItem(item) != nullptr) {
    start = NextItem(item)->Order;
  } else if (PriorItem(item) != nullptr) {
    start = PriorItem(item)->Order;
  } else {
    // A lone item is numbered 1 if shown and 0 if hidden.
    item->Order = OmitRecord(item) ? 0 : 1;
    FRecordNoOffset = 0;
    return;
  }

  // The saved order is each record's number before the renumbering (0 for
  // a hidden one), whatever the offset then was.
  bool saveOrder = option == roFull && !FOrderSaved;
  if (saveOrder) FOrderSaved = true;
  Integer savedOffset = FRecordNoOffset;
  // Example: with 100 records, offset 0 and start 80, 80 > 50, so the walk runs forwards to the
  // end over about 21 items; with start 10 it runs back to the first.
  bool forwards = option == roFull || start > (FRecordCount + FRecordNoOffset) / 2;

  Integer running;
  if (forwards) {
    TItemHeader* before = PriorItem(item);
    while (before != nullptr && OmitRecord(before)) before = PriorItem(before);
    if (option == roFull || before == nullptr) {
      running = 1;
      FRecordNoOffset = 0;
    } else {
      // Numbering continues after the nearest visible record before the item.
      running = before->Order + 1;
    }
    for (TItemHeader* p = item; p != nullptr; p = NextItem(p)) {
      if (saveOrder) BlockMan.SetSavedOrder(p, OmitRecord(p) ? 0 : p->Order + savedOffset);
      if (OmitRecord(p)) {
        p->Order = 0;
      } else {
        p->Order = running++;
      }
    }
    if (option == roFull) FRecordCount = running - 1;
  } else {
    TItemHeader* after = NextItem(item);
    while (after != nullptr && OmitRecord(after)) after = NextItem(after);
    if (after != nullptr) {
      // Walking back, the later records keep their stored numbers and the earlier ones are
      // numbered down to meet them. Example: with 10 records and the second deleted, the items
      // before the next visible one get 3 and 2 and the offset becomes -1, so the stored numbers
      // sit one above their place.
      running = after->Order - 1;
      if (option == roDelete) --FRecordNoOffset;
      else if (option == roInsert && !OmitRecord(item)) ++FRecordNoOffset;
    } else {
      // With no visible record after the item, the numbers end at FRecordCount and no offset is
      // left over.
      running = FRecordCount;
      FRecordNoOffset = 0;
    }
    for (TItemHeader* p = item; p != nullptr; p = PriorItem(p)) {
      if (OmitRecord(p)) {
        p->Order = 0;
      } else {
        p->Order = running--;
      }
    }
  }
}

// Numbers below 1, or an empty store, leave the position unchanged, as does a number that no
// record holds.
void TMemData::SetRecordNo(Integer value) {
  if (FirstItem == nullptr || value <= 0) return;
  if (!FRecordNoCache.empty()) {
    // Beyond the cache the position stays where it is.
    if (static_cast<size_t>(value) <= FRecordNoCache.size()) {
      CurrentItem = FRecordNoCache[static_cast<size_t>(value) - 1];
      FBOF = false;
      FEOF = false;
    }
    return;
  }
  TItemHeader* startItem = CurrentItem != nullptr ? CurrentItem : FirstItem;
  TItemHeader* last = LastItem;
  while (last != nullptr && OmitRecord(last)) last = PriorItem(last);
  if (last == nullptr) return;
  Int64 dLast = std::abs(static_cast<Int64>(value) - RecordNoOf(last));
  Int64 dStart = std::abs(static_cast<Int64>(value) - RecordNoOf(startItem));

  TItemHeader* p;
  bool forwards;
  // Starts from the first item when the target is nearer to 1 than to both the current and the
  // last visible record. Example: target 3, current 50, last 100 walks forward from the first
  // item.
  if (value < dLast && value < dStart) {
    p = FirstItem;
    forwards = true;
  } else {
    p = dLast >= dStart ? startItem : last;
    forwards = RecordNoOf(p) < value;
  }
  while (p != nullptr) {
    if (!OmitRecord(p) && RecordNoOf(p) == value) {
      CurrentItem = p;
      FBOF = false;
      FEOF = false;
      return;
    }
    if (forwards) {
      // Walking forward off the end fetches more records and stops when no more come.
      if (NextItem(p) == nullptr && !Fetch(false)) break;
      p = NextItem(p);
    } else {
      p = PriorItem(p);
    }
  }
}

// Lists only items already known to be shown, so items not yet checked are left out; returns how
// many went in.
Integer TMemData::PrepareRecNoCache() {
  if (FRecordNoCache.empty()) {
    FRecordNoCache.reserve(static_cast<size_t>(FRecordCount));
    for (TItemHeader* p = FirstItem; p != nullptr; p = NextItem(p)) {
      if (p->FilterResult == fsNotOmitted) FRecordNoCache.push_back(p);
    }
  }
  return static_cast<Integer>(FRecordNoCache.size());
}

// A forward run continues after the last visible record before it and adds to FRecordCount unless
// noCountData is set. A backward run counts down from the fetched item's own number and never
// changes the count.
void TMemData::InitFetchedItems(TItemHeader* fetchedItem, bool noCountData, bool fetchBack) {
  if (fetchedItem == nullptr) return;
  Integer number;
  if (fetchBack) {
    number = fetchedItem->Order;
  } else {
    TItemHeader* before = PriorItem(fetchedItem);
    while (before != nullptr && OmitRecord(before)) before = PriorItem(before);
    number = before != nullptr ? before->Order + 1 : 1;
  }
  for (TItemHeader* p = fetchedItem; p != nullptr; p = fetchBack ? PriorItem(p) : NextItem(p)) {
    if (OmitRecord(p)) continue;
    p->Order = fetchBack ? number-- : number++;
    if (!fetchBack && !noCountData) ++FRecordCount;
  }
}

// Runs the hook over fItem through lItem inclusive, defaulting to the whole list. It is skipped
// when there is no hook or when calculated fields exist, and stops at the end of the list if lItem
// is never met.
void TMemData::UpdateCachedBuffer(TItemHeader* fItem, TItemHeader* lItem) {
  if (!FOnGetCachedBuffer || FCalcRecordSize > 0) return;
  if (fItem == nullptr) fItem = FirstItem;
  if (lItem == nullptr) lItem = LastItem;
  for (TItemHeader* p = fItem; p != nullptr; p = NextItem(p)) {
    FOnGetCachedBuffer(TBlockManager::GetRecordPtr(p), nullptr);
    if (p == lItem) break;
  }
}

void TMemData::GetNextRecord(TRecBuf recBuf) {
  // At the end there is nothing further; the first call after SetToBegin starts from the first
  // item.
  if (GetEOF()) return;
  TItemHeader* p;
  if (GetBOF()) {
    FBOF = false;
    p = FirstItem;
  } else {
    p = CurrentItem != nullptr ? NextItem(CurrentItem) : FirstItem;
  }
  while (p != nullptr && OmitRecord(p)) p = NextItem(p);
  // Landing on a record clears both end flags; running off one end sets
  // only that end's flag, so a later move the other way is not blocked.
  CurrentItem = p;
  if (p == nullptr) {
    FEOF = true;
    // Running off the end also sets FBOF, but only when the store is empty.
    FBOF = FirstItem == nullptr;
  } else {
    FBOF = false;
    FEOF = false;
    if (recBuf != nullptr) GetRecord(recBuf);
  }
}

void TMemData::GetPriorRecord(TRecBuf recBuf) {
  // Mirror of GetNextRecord: at the start nothing moves, and after SetToEnd the walk starts at the
  // last item.
  if (GetBOF()) return;
  TItemHeader* p;
  if (GetEOF()) {
    FEOF = false;
    p = LastItem;
  } else {
    p = CurrentItem != nullptr ? PriorItem(CurrentItem) : LastItem;
  }
  while (p != nullptr && OmitRecord(p)) p = PriorItem(p);
  CurrentItem = p;
  if (p == nullptr) {
    FBOF = true;
    FEOF = FirstItem == nullptr;
  } else {
    FBOF = false;
    FEOF = false;
    if (recBuf != nullptr) GetRecord(recBuf);
  }
}

// A current item that is now hidden moves the position on to the next visible record.
void TMemData::GetRecord(TRecBuf recBuf) {
  if (GetBOF() || GetEOF()) return;
  if (CurrentItem != nullptr && !OmitRecord(CurrentItem)) {
    BlockMan.GetRecord(CurrentItem, recBuf);
  } else {
    GetNextRecord(recBuf);
  }
}

// The verdict is reset so that the new values go through the filters again, and record numbers are
// recomputed.
void TMemData::PutRecord(TRecBuf recBuf) {
  Assert(CurrentItem != nullptr, MemDataUnit);
  BlockMan.PutRecord(CurrentItem, recBuf);
  CurrentItem->FilterResult = fsNotChecked;
  FRecordNoCache.clear();
}

// The new number is one more than the last item's, visible or not; ReorderItems or EndLoad
// corrects it later.
TItemHeader* TMemData::AppendItem() {
  TItemHeader* item = BlockMan.AllocItem();
  InitItem(item);
  BlockMan.SetNext(item, nullptr);
  BlockMan.SetPrev(item, LastItem);
  if (LastItem != nullptr) {
    item->Order = LastItem->Order + 1;
    BlockMan.SetNext(LastItem, item);
  } else {
    item->Order = 1;
    FirstItem = item;
  }
  LastItem = item;
  return item;
}

// Inserts before the current item, or appends at the end, on an empty store, or when no item is
// current. At BOF it inserts before the first item. It does not move CurrentItem; the caller does.
TItemHeader* TMemData::InsertItem() {
  if (GetEOF() || FirstItem == nullptr) return AppendItem();
  if (GetBOF()) CurrentItem = FirstItem;
  if (CurrentItem == nullptr) return AppendItem();
  TItemHeader* item = BlockMan.AllocItem();
  InitItem(item);
  BlockMan.SetNext(item, CurrentItem);
  BlockMan.SetPrev(item, PriorItem(CurrentItem));
  if (PriorItem(CurrentItem) != nullptr) BlockMan.SetNext(PriorItem(CurrentItem), item);
  else FirstItem = item;
  BlockMan.SetPrev(CurrentItem, item);
  return item;
}

void TMemData::AddRecord(TRecBuf recBuf) {
  // The item that was current before the insert, used as the reference for placing the record by
  // sort order.
  TItemHeader* anchor = CurrentItem;
  TItemHeader* item = InsertItem();
  CurrentItem = item;
  FBOF = false;
  FEOF = false;
  PutRecord(recBuf);
  if (FHasBlobFields) {
    for (const auto& d : FFields) {
      if (!d->FIsBlob || d->FHasParent || d->FFieldDescKind == fdkCalculated) continue;
      // Blobs in the caller's buffer are committed before they are held in the stored record.
      if (auto* blob = static_cast<TBlob*>(InternalGetObject(d.get(), recBuf))) blob->Commit();
    }
    HoldNewBlobValues(BlockMan.GetRecordPtr(item), recBuf);
  }
  if (HasSortColumns() && FSortDeferred == 0) {
    // Without an anchor the record went to the end, or to the front when
    // the position was before the first record.
    int dir = anchor != nullptr ? CompareRecords(BlockMan.GetRecordPtr(item), BlockMan.GetRecordPtr(anchor))
                                : (NextItem(item) != nullptr ? 1 : -1);
    MoveSortedRecord(dir);
  }
  if (FCachedUpdates && !FLocalUpdate) {
    item->Status = isAppended;
    item->UpdateResult = urNone;
  }
  // Counted only when visible; ReorderItems then renumbers around it.
  if (!OmitRecord(item)) ++FRecordCount;
  ReorderItems(item, roInsert);
}

void TMemData::HoldNewBlobValues(TRecBuf rec, TRecBuf recBuf) {
  for (const auto& d : FFields) {
    if (!d->FIsBlob || d->FHasParent || d->FFieldDescKind == fdkCalculated) continue;
    auto* blob = static_cast<TBlob*>(InternalGetObject(d.get(), rec));
    // Only the store's own blobs: a derived store's class may carry more
    // than its value, and a blob referred to from elsewhere must stay the
    // one it is.
    if (blob == nullptr || typeid(*blob) != typeid(TCompressedBlob) || blob->RefCount() != 1) continue;
    TCompressedBlob* held = blob->HeldCopy<TCompressedBlob>();
    if (held == nullptr) continue;
    // The caller's buffer shares the record's reference: both go over to
    // the held blob.
    SetSlotRef(rec + d->FOffset, static_cast<TSharedObject*>(held));
    SetSlotRef(recBuf + d->FOffset, static_cast<TSharedObject*>(held));
    // Drops the original blob once the record and the caller's buffer no longer point to it.
    blob->Release();
  }
}

bool TMemData::HidesRecords() const {
  return FCachedUpdates || FFilterFunc || FFilterMDFunc || FFilterRangeFunc || HasFilterExpression();
}

TItemHeader* TMemData::AppendLoadedRecord() { return AppendLoadedItem(true); }

TItemHeader* TMemData::AppendReadRecord() { return AppendLoadedItem(false); }

// Shared by both loaders: a pending record is queued as appended under cached updates, while a
// read record stays unmodified.
TItemHeader* TMemData::AppendLoadedItem(bool pending) {
  TItemHeader* item = AppendItem();
  // When nothing can hide a record it is marked shown at once, which lets EndLoad skip a second
  // walk.
  if (!HidesRecords()) item->FilterResult = fsNotOmitted;
  TRecBuf rec = TBlockManager::GetRecordPtr(item);
  // Zeroed, so that filler bytes and unused string tails hold nothing stale.
  std::memset(rec, 0, static_cast<size_t>(FRecordSize));
  InitRecord(rec);
  if (FHasComplexFields) CreateComplexFields(rec, false);
  if (pending && FCachedUpdates && !FLocalUpdate) {
    item->Status = isAppended;
    AddCacheItem(item);
  }
  return item;
}

// Copies an already filled record as it is, without InitRecord or CreateComplexFields; under
// cached updates that are not local it is always queued as appended.
TItemHeader* TMemData::AppendLoadedRecord(const Byte* filled) {
  TItemHeader* item = AppendItem();
  if (!HidesRecords()) item->FilterResult = fsNotOmitted;
  std::memcpy(TBlockManager::GetRecordPtr(item), filled, static_cast<size_t>(FRecordSize));
  if (FCachedUpdates && !FLocalUpdate) {
    item->Status = isAppended;
    AddCacheItem(item);
  }
  return item;
}

// Batch form of loading: it chains count items inside one block, stamps each with the blank record
// and numbers them from firstOrder. Cached updates must be off, as the assertion requires, because
// nothing is queued here.
void TMemData::InitLoadedItems(TBlockHeader* block, size_t from, size_t count, Integer firstOrder,
                               const Byte* blank) const {
  Assert(!FCachedUpdates, MemDataUnit);
  BlockMan.ChainItems(block, from, count);
  const TItemFilterState shown = HidesRecords() ? fsNotChecked : fsNotOmitted;
  for (size_t i = 0; i < count; ++i) {
    TItemHeader* item = BlockMan.ItemAt(block, static_cast<int>(from + i));
    item->Status = isUnmodified;
    item->UpdateResult = urNone;
    item->FilterResult = shown;
    item->Order = firstOrder + static_cast<Integer>(i);
    std::memcpy(TBlockManager::GetRecordPtr(item), blank, static_cast<size_t>(FRecordSize));
  }
}

// Splices a run made by InitLoadedItems onto the end of the list; count must be at least 1, since
// the last item is taken at from + count - 1.
TItemHeader* TMemData::LinkLoadedItems(TBlockHeader* block, size_t from, size_t count) {
  TItemHeader* first = BlockMan.ItemAt(block, static_cast<int>(from));
  BlockMan.SetPrev(first, LastItem);
  if (LastItem != nullptr) BlockMan.SetNext(LastItem, first);
  else FirstItem = first;
  LastItem = BlockMan.ItemAt(block, static_cast<int>(from + count - 1));
  return first;
}

// The blank record that InitLoadedItems copies into each new item.
std::vector<Byte> TMemData::FlatRecordTemplate() {
  std::vector<Byte> record(static_cast<size_t>(FRecordSize), 0);
  InitRecord(record.data());
  return record;
}

void TMemData::EndLoad(TItemHeader* firstLoaded) {
  // Ends the load, whether or not anything was loaded, and drops the record number cache.
  BlockMan.ExpectItems(0);
  FRecordNoCache.clear();
  if (firstLoaded == nullptr) return;
  // A record whose reading failed is whole all the same.
  FinishLoadedRecord(LastItem);
  if (HasSortColumns() && FSortDeferred == 0) {
    SortItems();  // numbers and counts every record
    return;
  }
  // Numbering resumes after the last visible record before the load, or at 1 if there is none.
  Integer running = 1;
  for (TItemHeader* p = PriorItem(firstLoaded); p != nullptr; p = PriorItem(p)) {
    if (!OmitRecord(p)) {
      running = p->Order + 1;
      break;
    }
  }
  // Appending numbered the records one after another and marked them shown
  // where nothing hides a record: when the numbers start right they stand,
  // and a large load is not walked a second time.
  if (!HidesRecords() && firstLoaded->FilterResult == fsNotOmitted && firstLoaded->Order == running) {
    // Example: loaded records numbered 11 through 40 add 30 to the count.
    FRecordCount += LastItem->Order - firstLoaded->Order + 1;
    return;
  }
  for (TItemHeader* p = firstLoaded; p != nullptr; p = NextItem(p)) {
    if (OmitRecord(p)) {
      p->Order = 0;
    } else {
      p->Order = running++;
      ++FRecordCount;
    }
  }
}

// Each call must match an earlier increase of FSortDeferred; only the outermost one can sort, and
// only when asked to.
void TMemData::EndDeferredSort(bool sort) {
  Assert(FSortDeferred > 0, MemDataUnit);
  if (--FSortDeferred == 0 && sort && HasSortColumns()) SortItems();
}

void TMemData::InsertRecord(TRecBuf recBuf) {
  // Without cached updates the change goes to InternalAppend before it is stored locally; with
  // them it is queued afterwards.
  if (!FCachedUpdates) InternalAppend(recBuf);
  AddRecord(recBuf);
  if (FCachedUpdates && !FLocalUpdate) AddCacheItem(CurrentItem);
}

void TMemData::AppendRecord(TRecBuf recBuf) {
  // Moving to the end makes InsertItem append.
  SetToEnd();
  InsertRecord(recBuf);
}

// An unlinked copy of the record; adding references lets it share the record's objects until
// SplitRollbackBlobs gives it blobs of its own.
TItemHeader* TMemData::MakeRollbackItem(TItemHeader* item) {
  TItemHeader* rollback = BlockMan.AllocItem();
  InitItem(rollback);
  BlockMan.SetPrev(rollback, nullptr);
  BlockMan.SetNext(rollback, nullptr);
  BlockMan.CopyRecord(item, rollback);
  TRecBuf rec = TBlockManager::GetRecordPtr(rollback);
  AddRefComplexFields(rec, false);
  return rollback;
}

// Only blobs that the record and its rollback copy still share, and that can roll back, are split;
// a blob replaced outright already differs.
void TMemData::SplitRollbackBlobs(TRecBuf rec, TRecBuf rollRec) {
  if (!FHasBlobFields) return;
  for (const auto& d : FFields) {
    if (!d->FIsBlob || d->FHasParent || d->FFieldDescKind == fdkCalculated) continue;
    auto* blob = static_cast<TBlob*>(InternalGetObject(d.get(), rec));
    auto* old = static_cast<TBlob*>(InternalGetObject(d.get(), rollRec));
    if (blob == nullptr || blob != old || !blob->CanRollback()) continue;
    // The rollback record keeps the old contents in a blob of its own; the
    // shared blob keeps only the new ones.
    TBlob* kept = blob->Clone(true, false);
    SetSlotRef(rollRec + d->FOffset, static_cast<TSharedObject*>(kept));
    blob->Commit();
    blob->Release();
  }
}

void TMemData::UpdateRecord(TRecBuf recBuf) {
  Assert(CurrentItem != nullptr, MemDataUnit);
  TItemHeader* item = CurrentItem;
  if (!FCachedUpdates) {
    InternalUpdate(recBuf);
  } else if (!FLocalUpdate) {
    if (item->Status == isUnmodified) AddCacheItem(item);
    // An appended record that has not been applied stays appended and gets no rollback copy.
    if (!(item->Status == isAppended && item->UpdateResult != urApplied)) {
      item->Status = isUpdated;
      TItemHeader* rollback = RollbackOf(item);
      if (rollback == nullptr) {
        rollback = MakeRollbackItem(item);
        SetRollback(item, rollback);
      }
      // Also on later edits: a blob still shared with the rollback copy
      // would otherwise take the old contents away with the new ones.
      SplitRollbackBlobs(recBuf, TBlockManager::GetRecordPtr(rollback));
    }
    // Every local edit under cached updates leaves the item's update result at urNone.
    item->UpdateResult = urNone;
  }
  FFilterUseRollBack = false;
  // The comparison must run before PutRecord overwrites the stored values.
  int moved = HasSortColumns() ? CompareRecords(recBuf, BlockMan.GetRecordPtr(item)) : 0;
  PutRecord(recBuf);
  if (moved != 0) {
    MoveSortedRecord(moved);
    // A record that moved within the sort order shifts the numbers of everything between its old
    // and new places, so the whole list is renumbered.
    ReorderItems(nullptr, roFull);
  } else if (OmitRecord(item)) {
    // The edit hid the record: later records move up by one.
    --FRecordCount;
    ReorderItems(item, roDelete);
  }
}

// Unlinks the item, frees its values and any rollback copy, and moves the position to the next
// item or, when the last item goes, to the new last. Emptying the list leaves both end flags set.
void TMemData::DeleteItem(TItemHeader* item) {
  TItemHeader* prev = PriorItem(item);
  TItemHeader* next = NextItem(item);
  if (prev != nullptr) prev->NextLink = item->NextLink;
  if (next != nullptr) next->PrevLink = item->PrevLink;
  if (item == FirstItem && item == LastItem) {
    FirstItem = nullptr;
    LastItem = nullptr;
    CurrentItem = nullptr;
    FBOF = true;
    FEOF = true;
  } else if (item == FirstItem) {
    FirstItem = NextItem(item);
    if (CurrentItem == item) CurrentItem = FirstItem;
  } else if (item == LastItem) {
    LastItem = PriorItem(item);
    if (CurrentItem == item) CurrentItem = LastItem;
  } else if (CurrentItem == item) {
    CurrentItem = NextItem(item);
  }
  FRecordNoCache.clear();
  ReleaseItemValues(item, true);
  BlockMan.FreeItem(item);
}

void TMemData::RemoveRecord() {
  TItemHeader* item = CurrentItem;
  if (item == nullptr) return;
  bool removed = false;
  if (FCachedUpdates) {
    bool appended = item->Status == isAppended;
    RemoveItemFromCache(item);
    RevertItem(item);
    // RevertItem has already deleted an appended item, and counted it, so it is not deleted again
    // here.
    removed = appended;
  }
  if (!removed) {
    bool visible = !OmitRecord(item);
    DeleteItem(item);
    if (visible) --FRecordCount;
  }
  ReorderItems(CurrentItem, roDelete);
}

void TMemData::DeleteRecord() {
  TItemHeader* item = CurrentItem;
  Assert(item != nullptr, MemDataUnit);
  if (item == LastItem) Fetch(false);
  if (!FCachedUpdates) {
    CheckFetched(TBlockManager::GetRecordPtr(item), nullptr);
    InternalDelete();
    RemoveRecord();
    return;
  }
  if (FLocalUpdate) {
    RemoveRecord();
    return;
  }
  // An item already deleted stays as it is; an appended one that was never applied simply
  // disappears from the list and from the cache.
  switch (item->Status) {
    case isDeleted:
      return;
    case isUnmodified:
      AddCacheItem(item);
      item->Status = isDeleted;
      item->UpdateResult = urNone;
      break;
    case isAppended:
      if (item->UpdateResult != urApplied) {
        RemoveItemFromCache(item);
        DeleteItem(item);
        break;
      }
      item->Status = isDeleted;
      item->UpdateResult = urNone;
      item->Order = 0;
      break;
    // An edited record first takes its old values back and is then marked deleted.
    case isUpdated: {
      TItemHeader* next = NextItem(item);
      TItemHeader* prev = PriorItem(item);
      RollbackItem(item);
      item->Status = isDeleted;
      item->UpdateResult = urNone;
      item->Order = 0;
      // The old values may sort elsewhere: the position stays where the
      // record stood, not where its old values took it.
      if (NextItem(item) != next || PriorItem(item) != prev) {
        if (next != nullptr) CurrentItem = PriorItem(next);
        else if (prev != nullptr) CurrentItem = NextItem(prev);
      }
      break;
    }
  }
  // The current item's verdict is reset so that it is filtered again under its new status.
  if (CurrentItem != nullptr) CurrentItem->FilterResult = fsNotChecked;
  --FRecordCount;
  ReorderItems(CurrentItem, roDelete);
}

void TMemData::RefreshRecord(TRecBuf recBuf) {
  Assert(CurrentItem != nullptr, MemDataUnit);
  // Drops the item's queued change and stores the refreshed values as unmodified.
  RemoveItemFromCache(CurrentItem);
  CurrentItem->Status = isUnmodified;
  CurrentItem->UpdateResult = urNone;
  PutRecord(recBuf);
}

// Saves four things: the refresh iteration, the item pointer, its serial, and the record number,
// which is -1 when no item is current.
void TMemData::GetBookmark(TRecBookmark* bookmark) {
  bookmark->RefreshIteration = FRefreshIteration;
  bookmark->Item = CurrentItem;
  bookmark->Serial = CurrentItem != nullptr ? BlockMan.SerialOf(CurrentItem) : 0;
  bookmark->Order = CurrentItem != nullptr ? GetRecordNo() : -1;
}

void TMemData::SetToBookmark(const TRecBookmark* bookmark) {
  if (bookmark == nullptr) return;
  // The pointer is trusted only within the same refresh iteration and when the block manager
  // confirms the item is still alive under that serial; otherwise the record number is used.
  if (bookmark->RefreshIteration == FRefreshIteration && BlockMan.IsLiveItem(bookmark->Item, bookmark->Serial)) {
    CurrentItem = bookmark->Item;
    FBOF = false;
    FEOF = false;
  } else if (bookmark->Order != -1) {
    SetRecordNo(bookmark->Order);
  }
}

bool TMemData::BookmarkValid(const TRecBookmark* bookmark) {
  if (bookmark == nullptr) return false;
  bool live = bookmark->RefreshIteration == FRefreshIteration && BlockMan.IsLiveItem(bookmark->Item, bookmark->Serial);
  // A live item that the filters now hide is not valid; otherwise a saved number within the
  // current count is enough.
  if (live && HasFilters() && OmitRecord(bookmark->Item)) return false;
  if (bookmark->Order != -1 && bookmark->Order <= FRecordCount) return true;
  if (live) {
    Integer recNo = RecordNoOf(bookmark->Item);
    return recNo >= 1 && recNo <= FRecordCount;
  }
  return false;
}

// A null bookmark sorts after any other. Two live bookmarks from the current iteration compare by
// their items' Order; all other pairs compare by their saved record numbers.
int TMemData::CompareBookmarks(const TRecBookmark* b1, const TRecBookmark* b2) {
  if (b1 == nullptr && b2 == nullptr) return 0;
  if (b1 == nullptr) return 1;
  if (b2 == nullptr) return -1;
  if (b1->RefreshIteration == b2->RefreshIteration && b1->RefreshIteration == FRefreshIteration) {
    if (b1->Item == b2->Item && b1->Serial == b2->Serial && b1->Item != nullptr) return 0;
    if (BlockMan.IsLiveItem(b1->Item, b1->Serial) && BlockMan.IsLiveItem(b2->Item, b2->Serial)) {
      Integer o1 = b1->Item->Order, o2 = b2->Item->Order;
      return o1 < o2 ? -1 : (o1 > o2 ? 1 : 0);
    }
  }
  return b1->Order < b2->Order ? -1 : (b1->Order > b2->Order ? 1 : 0);
}

// Entries keep the order in which the changes were made. Nothing here checks for duplicates; for
// example, UpdateRecord adds an item only while it is unmodified.
void TMemData::AddCacheItem(TItemHeader* item) {
  auto* entry = new TCacheItem();
  entry->Item = item;
  if (LastCacheItem != nullptr) LastCacheItem->Next = entry;
  else Cache = entry;
  LastCacheItem = entry;
}

// Removes the first entry for the item, freeing its restore copy; an item not in the queue leaves
// it unchanged.
void TMemData::RemoveItemFromCache(TItemHeader* item) {
  TCacheItem* prev = nullptr;
  for (TCacheItem* c = Cache; c != nullptr; prev = c, c = c->Next) {
    if (c->Item != item) continue;
    if (prev != nullptr) prev->Next = c->Next;
    else Cache = c->Next;
    if (LastCacheItem == c) LastCacheItem = prev;
    FreeCachedItem(c);
    return;
  }
}

void TMemData::FreeCachedItem(TCacheItem* cacheItem) {
  if (cacheItem->Restore != nullptr) {
    FreeComplexFields(TBlockManager::GetRecordPtr(cacheItem->Restore), true);
    BlockMan.FreeItem(cacheItem->Restore);
  }
  delete cacheItem;
}

void TMemData::RollbackItem(TItemHeader* item) {
  TItemHeader* rollback = RollbackOf(item);
  if (rollback == nullptr) return;
  TRecBuf rec = TBlockManager::GetRecordPtr(item);
  TRecBuf rollRec = TBlockManager::GetRecordPtr(rollback);
  for (const auto& d : FFields) {
    if (!d->FIsBlob || d->FHasParent || d->FFieldDescKind == fdkCalculated) continue;
    auto* blob = static_cast<TBlob*>(InternalGetObject(d.get(), rec));
    auto* old = static_cast<TBlob*>(InternalGetObject(d.get(), rollRec));
    if (blob == nullptr || old == nullptr || blob == old) continue;
    // The record's blob object stays (streams may hold it) but takes the old
    // contents back.
    blob->CloneBlobData(old);
    blob->AddRef();
    SetSlotRef(rollRec + d->FOffset, static_cast<TSharedObject*>(blob));
    old->Release();
  }
  // The direction is taken while both versions still exist.
  int dir = HasSortColumns() ? CompareRecords(rollRec, rec) : 0;
  FreeComplexFields(rec, true);
  BlockMan.CopyRecord(rollback, item);
  BlockMan.FreeItem(rollback);
  SetRollback(item, nullptr);
  item->FilterResult = fsNotChecked;
  FRecordNoCache.clear();
  if (dir != 0) {
    TItemHeader* current = CurrentItem;
    // MoveSortedRecord works on CurrentItem, so the item is made current for the move and the old
    // position restored afterwards.
    CurrentItem = item;
    MoveSortedRecord(dir);
    CurrentItem = current;
  }
}

// Takes an item back to how it was before its queued change: edits are rolled back, an appended
// item is removed and uncounted, and a deleted one is counted again.
void TMemData::RevertItem(TItemHeader* item) {
  switch (item->Status) {
    case isUnmodified:
      item->UpdateResult = urNone;
      item->FilterResult = fsNotChecked;
      break;
    case isUpdated:
      RollbackItem(item);
      item->Status = isUnmodified;
      item->UpdateResult = urNone;
      item->FilterResult = fsNotChecked;
      break;
    case isAppended:
      DeleteItem(item);
      --FRecordCount;
      break;
    case isDeleted:
      item->Status = isUnmodified;
      item->UpdateResult = urNone;
      item->FilterResult = fsNotChecked;
      ++FRecordCount;
      break;
  }
  InternalCacheChanged();
}
