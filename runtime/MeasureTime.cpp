/*
 * Keeps the timing records of every live collector in one process-wide state guarded by a
 * recursive lock. BaseAdd builds a record from the sending component, and BaseAddToAllInstances
 * appends that same shared record to each registered collector, stopping the thread's previous
 * record there. Start, Finish and Idle mark operation boundaries by renewing the operation
 * identifier, which each new record copies when it is cleared. A component's identifier lives in a
 * marker child made on first use. Initialize sets the identifiers and Finalize empties them again.
 */
#include "runtime/MeasureTime.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/ThreadIds.h"
#include "runtime/ksCommon.h"
#include "runtime/ksComponentList.h"

namespace {

// The lock is recursive because Idle calls BaseAdd while holding it. BaseAdd, while holding it,
// calls ReturnGUID, OperationGUID (through the record's Clear) and BaseAddToAllInstances, which
// all take it again.
struct TClassState {
  std::recursive_mutex Lock;
  String ApplicationGUID;
  String OperationGUID;
  // The idle record opened by the last Idle call. BaseAdd resets it to null, so the next Idle
  // opens a new one.
  TMeasureTimeRecord MeasureTimeIdle;
  std::unique_ptr<TksComponentList> ListGuids;
  // Registered collectors; while this is empty BaseAdd builds nothing.
  std::vector<TMeasureTime*> Collectors;
};

TClassState& State() {
  static TClassState state;
  return state;
}

// Running record number; the first record made gets 1.
std::atomic<int> UMeassureIdentity{0};

// Follows Owner links to the outermost component. A component without an owner is its own top, and
// null gives null.
const TComponent* TopOwner(const TComponent* component) {
  while (component && component->Owner()) component = component->Owner();
  return component;
}

}  // namespace

TMeasureTimeData::TMeasureTimeData() {
  Clear();
  FThreadId = GetCurrentThreadId();
  // Clear resets the identity to -1, so the number is assigned only after it.
  FMeassureIdentity = ++UMeassureIdentity;
}

void TMeasureTimeData::Clear() {
  FIsStopped = false;
  FTickStart = GetTickCountEx();
  FMeasureID = mtiNone;
  FMeassureIdentity = -1;
  FMessage.clear();
  FMessageDetail.clear();
  FMessageAdd.clear();
  FSenderName.clear();
  FSenderClassName.clear();
  FSenderGUID.clear();
  FOwnerClassName.clear();
  FOwnerName.clear();
  FTimeCreated = Now();
  FTimeStopped = FTimeCreated;
  FIsVisible = true;
  // A record belongs to the operation that is current when it is built.
  FOperationGUID = TMeasureTime::OperationGUID();
  FDelayMainMs = 0;
  FTickEnd = GetTickCountEx();
}

void TMeasureTimeData::Stop(TDateTime time) {
  FIsStopped = true;
  // An idle record keeps zero length: its end is set back to its start, whatever time is passed.
  if (FMeasureID == mtiIdle) {
    FTimeStopped = FTimeCreated;
    FTickEnd = FTickStart;
  } else {
    FTimeStopped = time;
    FTickEnd = GetTickCountEx();
  }
}

Int64 TMeasureTimeData::DurationMS() const {
  if (FMeasureID == mtiNone || FMeasureID == mtiIdle) return 0;
  // Example: start tick 1000 and end tick 1250 give 250. A record not yet stopped still has the
  // end tick Clear gave it at construction.
  return FTickEnd - FTickStart;
}

void TMeasureTimeData::LoadFromComponent(const TComponent* component) {
  if (!component) return;
  // Makes the sender's marker on first use, so recording a component can add a child to it.
  FSenderGUID = TMeasureTime::BeginGUID(component, false);
  FSenderName = component->Name();
  FSenderClassName = StrFromAscii(component->ClassName());
  // The runtime has no forms: the top owner stands for the owning form.
  const TComponent* form = TopOwner(component);
  // A component without an owner gets no owner names.
  if (form && form != component) {
    FOwnerName = form->Name();
    FOwnerClassName = StrFromAscii(form->ClassName());
  }
}

void TMeasureTimeData::AssignTo(TMeasureTimeData& dest) const {
  dest.FMeasureID = FMeasureID;
  dest.FTickStart = FTickStart;
  dest.FMessage = FMessage;
  dest.FMessageDetail = FMessageDetail;
  dest.FTimeCreated = FTimeCreated;
  dest.FTimeStopped = FTimeCreated;
  dest.FIsVisible = FIsVisible;
  dest.FMessageAdd = FMessageAdd;
  dest.FSenderName = FSenderName;
  dest.FSenderClassName = FSenderClassName;
  dest.FSenderGUID = FSenderGUID;
  dest.FOperationGUID = FOperationGUID;
  dest.FOwnerClassName = FOwnerClassName;
  dest.FOwnerName = FOwnerName;
  dest.FDelayMainMs = FDelayMainMs;
  dest.FTickEnd = GetTickCountEx();
}

// Registering makes Enabled true and lets records be added from now on.
TMeasureTime::TMeasureTime(TMeasureTimeKind kind) : FMeasureTimeKind(kind) {
  TClassState& state = State();
  const std::lock_guard guard(state.Lock);
  state.Collectors.push_back(this);
}

TMeasureTime::~TMeasureTime() {
  TClassState& state = State();
  const std::lock_guard guard(state.Lock);
  std::erase(state.Collectors, this);
}

void TMeasureTime::Clear() {
  const std::lock_guard guard(State().Lock);
  FListData.clear();
}

std::vector<TMeasureTimeRecord> TMeasureTime::ListData() const {
  const std::lock_guard guard(State().Lock);
  return FListData;
}

// The component is not consulted; any live collector enables timing.
bool TMeasureTime::Enabled(const TComponent*) {
  TClassState& state = State();
  const std::lock_guard guard(state.Lock);
  return !state.Collectors.empty();
}

TMeasureTimeRecord TMeasureTime::Add(const TComponent* control, const String& message, TMeasureTimeAddId id,
                                     bool isVisible) {
  return BaseAdd(control, message, String(), id, isVisible);
}

TMeasureTimeRecord TMeasureTime::Add(const TComponent* control, const String& message, const String& messageDetail,
                                     TMeasureTimeAddId id, bool isVisible) {
  return BaseAdd(control, message, messageDetail, id, isVisible);
}

TMeasureTimeRecord TMeasureTime::BaseAdd(const TComponent* control, const String& message, const String& detail,
                                         TMeasureTimeAddId id, bool isVisible) {
  // Taken before waiting for the lock, so the thread's previous record ends when this call began.
  const TDateTime time = Now();
  TClassState& state = State();
  const std::lock_guard guard(state.Lock);
  // With no collector nothing is built, and callers get a null handle.
  if (state.Collectors.empty()) return nullptr;
  // Any new record ends the current idle period, so the next Idle opens a new record.
  state.MeasureTimeIdle = nullptr;
  const Int64 tick = GetTickCountEx();
  auto data = std::make_shared<TMeasureTimeData>();
  data->LoadFromComponent(control);
  data->FMessage = message;
  data->FMessageDetail = detail;
  data->FIsVisible = isVisible;
  data->FMeasureID = id;
  // The cost of building the record, including the marker lookup, counts as inner delay. For
  // example, 3 ms here plus 1 ms per collector below gives TickInnerDelay 4 with one collector.
  data->AddDelayMainMs(static_cast<int>(GetTickCountEx() - tick));
  BaseAddToAllInstances(data, time);
  return data;
}

void TMeasureTime::BaseAddToAllInstances(const TMeasureTimeRecord& data, TDateTime time) {
  TClassState& state = State();
  const std::lock_guard guard(state.Lock);
  for (TMeasureTime* collector : state.Collectors) {
    const Int64 tick = GetTickCountEx();
    // The thread's previous record ends where this one starts.
    auto& list = collector->FListData;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if ((*it)->ThreadId() != data->ThreadId()) continue;
      // Only that thread's latest record is examined: if it is already stopped it is left alone,
      // and older records are never touched.
      if (!(*it)->IsStopped()) (*it)->Stop(time);
      break;
    }
    list.push_back(data);
    // Every collector adds to the same shared record, so this delay grows with the number of
    // collectors.
    data->AddDelayMainMs(static_cast<int>(GetTickCountEx() - tick));
  }
}

void TMeasureTime::Start(const TComponent* control, const String& message, bool isVisible) {
  {
    TClassState& state = State();
    const std::lock_guard guard(state.Lock);
    // Renewed before the record is built, so the START record already carries the new operation's
    // identifier.
    state.OperationGUID = CreateGUIDStr();
  }
  BaseAdd(control, message, u"START", mtiNone, isVisible);
}

void TMeasureTime::Finish(const TComponent*) {
  // Idle runs under the old identifier, so any idle record it opens belongs to the finished
  // operation.
  Idle();
  TClassState& state = State();
  const std::lock_guard guard(state.Lock);
  state.OperationGUID = CreateGUIDStr();
}

void TMeasureTime::Idle() {
  TClassState& state = State();
  const std::lock_guard guard(state.Lock);
  // The first call after any record opens an idle record. Later calls only stop it, keeping its
  // zero length, until the next record replaces it.
  if (!state.Collectors.empty() && !state.MeasureTimeIdle) {
    TMeasureTimeRecord idle = BaseAdd(nullptr, u"Application Idle", String(), mtiIdle, true);
    state.MeasureTimeIdle = idle;
  } else if (state.MeasureTimeIdle) {
    state.MeasureTimeIdle->Stop(Now());
  }
}

void TMeasureTime::MeasureDuration(const TComponent* control) {
  // The bare record is appended on this thread after the finish record, so it stops that record;
  // it carries only the sender's identifier.
  const TDateTime time = Now();
  Add(control, u"Duration measure (Finish)", mtiNone, true);
  auto bare = std::make_shared<TMeasureTimeData>();
  bare->FSenderGUID = BeginGUID(control, false);
  BaseAddToAllInstances(bare, time);
}

bool TMeasureTime::FindGUID(const TComponent* component, bool findOwnerForm, TMeasureGUID*& guidComponent) {
  guidComponent = nullptr;
  // Only direct children of the holder are searched, and the first marker found wins.
  const TComponent* holder = findOwnerForm ? TopOwner(component) : component;
  if (!holder) return false;
  for (int k = 0; k < holder->ComponentCount(); ++k)
    if (auto* marker = dynamic_cast<TMeasureGUID*>(holder->Components(k))) {
      guidComponent = marker;
      return true;
    }
  return false;
}

String TMeasureTime::ReturnGUID(const TComponent* component, bool findOwnerForm) {
  // The identifier is not stored, so a null component gets a different one on each call.
  if (!component) return CreateGUIDStr();
  TClassState& state = State();
  // Held across search and creation, so two threads asking for the same component get one marker.
  const std::lock_guard guard(state.Lock);
  TMeasureGUID* marker = nullptr;
  if (FindGUID(component, findOwnerForm, marker)) return marker->GUID();
  auto* holder = const_cast<TComponent*>(findOwnerForm ? TopOwner(component) : component);
  marker = new TMeasureGUID(holder);
  marker->SetGUID(CreateGUIDStr());
  // Before Initialize or after Finalize the marker is still made but not listed.
  if (state.ListGuids) state.ListGuids->Add(marker);
  return marker->GUID();
}

String TMeasureTime::ApplicationGUID() {
  const std::lock_guard guard(State().Lock);
  // Empty before Initialize and after Finalize.
  return State().ApplicationGUID;
}

String TMeasureTime::OperationGUID() {
  const std::lock_guard guard(State().Lock);
  return State().OperationGUID;
}

void TMeasureTime::Initialize() {
  TClassState& state = State();
  const std::lock_guard guard(state.Lock);
  state.ApplicationGUID = CreateGUIDStr();
  state.OperationGUID = CreateGUIDStr();
  state.MeasureTimeIdle = nullptr;
  state.ListGuids = std::make_unique<TksComponentList>(false);
}

void TMeasureTime::Finalize() {
  TClassState& state = State();
  const std::lock_guard guard(state.Lock);
  // Collectors and their records stay in place; only the marker list and the identifiers are
  // dropped.
  state.ListGuids.reset();
  state.MeasureTimeIdle = nullptr;
  state.ApplicationGUID.clear();
  state.OperationGUID.clear();
}
