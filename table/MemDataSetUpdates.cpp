// The dataset side of cached updates: the operations that drive the record
// set's cache, and the hooks that hand its changes to the service's updater.
#include <cstdlib>
#include <typeinfo>

#include "platform/rtl/Exceptions.h"
#include "table/DataSetService.h"
#include "table/MemDataSet.h"
#include "table/UnitNames.h"

namespace {

constexpr char16_t SNotCachedUpdate[] = u"Not in cached update mode";

}  // namespace

TDataSetUpdater* TMemDataSet::Updater() {
  // This may create the service, since DataSetService() makes it on first need.
  TDataSetService* service = DataSetService();
  return service != nullptr ? service->Updater() : nullptr;
}

bool TMemDataSet::RowsAreWatched() {
  if (BeforeInsert || AfterInsert || OnNewRecord || BeforePost || AfterPost) return true;
  if (CachedUpdates()) return true;
  TDataSetUpdater* updater = Updater();
  // Only the dynamic type is compared: an updater of exactly TDataSetUpdater does not count as
  // watching, while any subclass does.
  return updater != nullptr && typeid(*updater) != typeid(TDataSetUpdater);
}

void TMemDataSet::InstallUpdateHooks() {
  if (FData == nullptr) return;
  // Each hook asks for the updater at the time of the call: the service can
  // be replaced while the record set stays bound.
  auto forward = [this](auto call) {
    return [this, call] {
      if (TDataSetUpdater* updater = Updater()) (updater->*call)();
    };
  };
  FData->FOnAppend = forward(&TDataSetUpdater::DoPerformAppend);
  FData->FOnDelete = forward(&TDataSetUpdater::DoPerformDelete);
  FData->FOnUpdate = forward(&TDataSetUpdater::DoPerformUpdate);
  FData->FOnCacheChanged = forward(&TDataSetUpdater::DoCacheChanged);
  FData->FOnCacheApplied = forward(&TDataSetUpdater::DoCacheApplied);
  FData->FOnCacheCanceled = forward(&TDataSetUpdater::DoCacheCanceled);
  FData->FAfterApplyUpdates = forward(&TDataSetUpdater::DoAfterApplyUpdates);
  FData->FOnApplyRecord = [this](TUpdateRecKind kind, TUpdateRecAction& action, bool lastItem) {
    // When there is no updater, the action is left as the record set passed it.
    if (TDataSetUpdater* updater = Updater()) updater->DoApplyRecord(kind, action, lastItem);
  };
}

void TMemDataSet::CheckCachedUpdateMode() const {
  if (!FCachedUpdates) DatabaseError(SNotCachedUpdate);
}

void TMemDataSet::SetCachedUpdates(bool value) {
  if (value == FCachedUpdates) return;
  // CheckInactive raises while the dataset is open. The record-type filter goes back to modified,
  // inserted and unmodified whenever the mode changes.
  CheckInactive();
  FCachedUpdates = value;
  FUpdateRecordTypes = rtModified | rtInserted | rtUnmodified;
  if (FData != nullptr) FData->SetCachedUpdates(value);
}

void TMemDataSet::SetLocalUpdate(bool value) {
  FLocalUpdate = value;
  if (FData != nullptr) FData->FLocalUpdate = value;
}

bool TMemDataSet::UpdatesPending() const { return FData != nullptr && FData->GetUpdatesPending(); }

void TMemDataSet::SetPrepared(bool value) {
  if (value) Prepare();
  else UnPrepare();
}

TItemTypes TMemDataSet::ConvertUpdateRecordTypes(TUpdateRecordTypes value) {
  TItemTypes types = 0;
  // Each update-record bit maps to one item-type bit: rtModified|rtDeleted gives the isUpdated and
  // isDeleted bits.
  if (value & rtModified) types |= ItemTypeBit(isUpdated);
  if (value & rtInserted) types |= ItemTypeBit(isAppended);
  if (value & rtDeleted) types |= ItemTypeBit(isDeleted);
  if (value & rtUnmodified) types |= ItemTypeBit(isUnmodified);
  return types;
}

TUpdateRecordTypes TMemDataSet::GetUpdateRecordTypes() const {
  CheckCachedUpdateMode();
  return FUpdateRecordTypes;
}

void TMemDataSet::SetUpdateRecordTypes(TUpdateRecordTypes value) {
  CheckCachedUpdateMode();
  if (Active()) {
    // A set-key state or a modified edit is posted, and an unmodified edit is cancelled, before
    // the view changes under it.
    if (State() == dsSetKey || (IsPendingState(State()) && Modified())) Post();
    else if (IsPendingState(State())) Cancel();
    UpdateCursorPos();
  }
  FUpdateRecordTypes = value;
  if (FData != nullptr) FData->SetFilterItemTypes(ConvertUpdateRecordTypes(value));
  // Resync shows the records the new filter selects.
  if (Active()) Resync();
}

template <class Fn>
void TMemDataSet::WithCacheRecBufs(Fn fn) {
  FNewCacheRecBuf = AllocRecordBuffer();
  FOldCacheRecBuf = AllocRecordBuffer();
  FData->SetCacheRecBuf(FNewCacheRecBuf, FOldCacheRecBuf);
  auto release = [this] {
    // The record set drops the buffers before they are freed, so it never keeps pointers to
    // released memory.
    FData->SetCacheRecBuf(nullptr, nullptr);
    FreeBuffer(FNewCacheRecBuf);
    FreeBuffer(FOldCacheRecBuf);
  };
  try {
    fn();
  } catch (...) {
    // Buffers are freed and the view resynced on failure as well, then the exception goes on.
    release();
    Resync();
    throw;
  }
  release();
  Resync();
}

void TMemDataSet::ApplyUpdates() { ApplyUpdates(AllUpdateRecKinds); }

void TMemDataSet::ApplyUpdates(TUpdateRecKinds kinds) {
  CheckActive();
  FreeRefComplexFields(ActiveBuffer());
  // An edit in progress is posted before the cache is applied, so it is part of what is applied.
  if (IsEditState(State())) Post();
  CheckCachedUpdateMode();
  UpdateCursorPos();
  WithCacheRecBufs([&] { FData->ApplyUpdates(kinds); });
}

void TMemDataSet::CommitUpdates() {
  CheckActive();
  CheckCachedUpdateMode();
  FreeRefComplexFields(ActiveBuffer());
  UpdateCursorPos();
  // Unlike the other cache operations, a pending edit is neither posted nor cancelled here.
  WithCacheRecBufs([&] { FData->CommitUpdates(); });
}

void TMemDataSet::CancelUpdates() {
  CheckActive();
  FreeRefComplexFields(ActiveBuffer());
  // A pending insert or edit is dropped first, so the buffer does not keep values the cache no
  // longer has.
  if (IsPendingState(State())) Cancel();
  CheckCachedUpdateMode();
  UpdateCursorPos();
  FData->CancelUpdates();
  Resync();
}

void TMemDataSet::RestoreUpdates() {
  CheckActive();
  FreeRefComplexFields(ActiveBuffer());
  if (IsPendingState(State())) Cancel();
  CheckCachedUpdateMode();
  UpdateCursorPos();
  FData->RestoreUpdates();
  Resync();
}

void TMemDataSet::RevertRecord() {
  CheckActive();
  FreeRefComplexFields(ActiveBuffer());
  if (IsPendingState(State())) Cancel();
  CheckCachedUpdateMode();
  UpdateCursorPos();
  FData->RevertRecord();
  Resync();
}

TUpdateRecAction TMemDataSet::InternalGetUpdateResult() {
  Assert(FData != nullptr, ZizODUnit);
  // The record set's current record is moved to the dataset's before asking for it.
  UpdateCursorPos();
  return FData->GetUpdateResult();
}

TUpdateAction TMemDataSet::UpdateResult() {
  TUpdateRecAction result = InternalGetUpdateResult();
  switch (result) {
    // A record with no result is treated as applied.
    case urNone: return uaApplied;
    // Held back for a batch: not applied yet, like a skipped record.
    case urSuspended: return uaSkip;
    // Other results pass through by their value.
    default: return static_cast<TUpdateAction>(result);
  }
}
