/*
 * Turns a dataset's posts, deletes and cached-update records into calls of the updater's perform
 * methods. Each entry point leaves the dataset's modified flag as it found it, and the three
 * direct ones do nothing while FLocalUpdate is set. DoApplyRecord lets the dataset's
 * OnUpdateRecord handler answer for a record first, performs it otherwise, groups records into
 * batches when batch update is on, and on a database error lets OnUpdateError decide the record's
 * result, with cache processing switched off while that handler runs.
 */
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ScopeGuards.h"
#include "table/DataSetService.h"
#include "table/MemDataSet.h"
#include "table/UnitNames.h"

// When set, a uaFail answer from OnUpdateRecord raises nothing: the record is not performed and
// its result is that answer converted to TUpdateRecAction.
bool DoNotRaiseExcetionOnUaFail = false;

namespace {

constexpr char16_t SUpdateFailed[] = u"Update failed";
constexpr char16_t SOperationAborted[] = u"Operation aborted";

// The dataset's modified flag as it was, whatever the update did to it.
auto KeepModified(TDataSet* dataSet) {
  // The flag is read when the guard is made, so the guard must be created before the update runs;
  // it is restored on exceptions too.
  return TScopeExit([dataSet, modified = dataSet->Modified()] { dataSet->SetModified(modified); });
}

[[noreturn]] void SilentAbort() { throw EAbort(SOperationAborted); }

}  // namespace

TDataSetUpdater::TDataSetUpdater(TDataSetService* owner)
    : FDataSet(owner != nullptr ? owner->DataSet() : nullptr), FDataSetService(owner) {
  // The initializer tolerates nullptr only so that this assertion, not a null dereference, reports
  // it.
  Assert(owner != nullptr, ZizODUnit);
}

void TDataSetUpdater::DoPerformAppend() {
  if (FDataSet->FLocalUpdate) return;
  auto keep = KeepModified(FDataSet);
  // A record written once by a deferred post already exists in the target.
  if (FDataSet->FInDeferredPost) PerformUpdate();
  else PerformAppend();
}

void TDataSetUpdater::DoPerformDelete() {
  if (FDataSet->FLocalUpdate) return;
  auto keep = KeepModified(FDataSet);
  PerformDelete();
}

void TDataSetUpdater::DoPerformUpdate() {
  if (FDataSet->FLocalUpdate) return;
  auto keep = KeepModified(FDataSet);
  PerformUpdate();
}

void TDataSetUpdater::DoAfterApplyUpdates() {
  // In batch mode, records suspended during the apply are still queued at this point and are
  // flushed here.
  if (BatchUpdate()) FlushBatch();
}

void TDataSetUpdater::PerformByKind(TUpdateRecKind kind) {
  switch (kind) {
    case ukUpdate: PerformUpdate(); break;
    case ukInsert: PerformAppend(); break;
    case ukDelete: PerformDelete(); break;
  }
}

void TDataSetUpdater::DoApplyRecord(TUpdateRecKind kind, TUpdateRecAction& action, bool lastItem) {
  auto keep = KeepModified(FDataSet);
  // The result starts as a failure, so an exception that escapes leaves urFail, and the error
  // handler below starts from that answer.
  action = urFail;
  try {
    bool perform = true;
    if (FDataSet->OnUpdateRecord) {
      TUpdateAction handled = uaFail;
      FDataSet->OnUpdateRecord(FDataSet, kind, handled);
      if (handled == uaFail && !DoNotRaiseExcetionOnUaFail) throw EDatabaseError(SUpdateFailed);
      if (handled == uaAbort) SilentAbort();
      // uaDefault means the record is performed here; any other answer becomes the result by its
      // value and the record is not performed.
      if (handled != uaDefault) {
        action = static_cast<TUpdateRecAction>(handled);
        perform = false;
      }
    }
    if (perform) {
      PerformByKind(kind);
      if (BatchUpdate()) {
        // A record that is not the last one waits in the batch while CanFlushBatch says no, and is
        // reported urSuspended; the last record always flushes, so nothing stays queued after it.
        if (!lastItem && !CanFlushBatch()) {
          action = urSuspended;
          return;
        }
        FlushBatch();
      }
      action = urApplied;
    }
  } catch (EDatabaseError& e) {
    // Without an error handler the error goes on to the caller unchanged.
    if (!FDataSet->OnUpdateError) throw;
    TUpdateAction handled = static_cast<TUpdateAction>(action);
    TData* data = FDataSet->Data();
    bool inCache = data != nullptr && data->FInCacheProcessing;
    // The handler may move and edit the dataset like outside an apply.
    if (data != nullptr) data->FInCacheProcessing = false;
    try {
      FDataSet->OnUpdateError(FDataSet, e, kind, handled);
    } catch (...) {
      // The cache flag is put back both when the handler throws and when it returns.
      if (data != nullptr) data->FInCacheProcessing = inCache;
      throw;
    }
    if (data != nullptr) data->FInCacheProcessing = inCache;
    // uaFail rethrows the original error and uaAbort turns it into an abort.
    if (handled == uaFail) throw;
    if (handled == uaAbort) SilentAbort();
    // A default answer has no result of its own: the record stays pending.
    action = handled == uaDefault ? urSkip : static_cast<TUpdateRecAction>(handled);
  }
}
