/*
 * Holds the lookup library's process-wide objects in owning pointers that exist only between
 * KyLookupGlobalsInitialize and KyLookupGlobalsFinalize. The reference accessors throw outside
 * that window, while the IfStarted list accessor and the pool getter return null instead. The
 * handler registry keeps one slot per handler kind, indexed by the enum. The combo-box list keeps
 * each listener once, in registration order, for shift-state broadcasts.
 */
#include "ksLookup/core/KyLookupGlobals.h"

#include <algorithm>

#include "ksLookup/core/KyCommon.h"

namespace {

std::unique_ptr<TKyGlobalSettings> GSettings;
std::unique_ptr<TKyGlobalEventHandlerRegistry> GRegistry;
std::unique_ptr<TKyGlobalLookupComboBoxList> GComboBoxes;
std::unique_ptr<TKyConnectionPool> GPool;

// Turns a missing object into an EKyError, so a call before start-up or after shut-down fails with
// a message instead of dereferencing null.
template <class T>
T& Started(const std::unique_ptr<T>& object) {
  if (object == nullptr) throw EKyError(u"The lookup library is not started.");
  return *object;
}

}  // namespace

bool KyGlobalPopupShowing = false;

TKyGlobalSettings& KyGlobalSettings() { return Started(GSettings); }
TKyGlobalEventHandlerRegistry& KyGlobalEventHandlerRegistry() { return Started(GRegistry); }
TKyGlobalLookupComboBoxList& KyGlobalLookupComboBoxList() { return Started(GComboBoxes); }
TKyGlobalLookupComboBoxList* KyGlobalLookupComboBoxListIfStarted() { return GComboBoxes.get(); }
TKyConnectionPool* LookupConnectionPool() { return GPool.get(); }
// Takes ownership; assigning a new pool destroys the previous one at once.
void SetLookupConnectionPool(std::unique_ptr<TKyConnectionPool> pool) { GPool = std::move(pool); }

// Replaces any earlier button-click handler and its mode, since a kind has one slot.
void TKyGlobalEventHandlerRegistry::RegisterHandler_PropertiesOnButtonClick(TKyButtonClickHandler handler,
                                                                           TKyGlobalEventHandlerMode mode) {
  FEntries[gehPropertiesOnButtonClick].ButtonClick = std::move(handler);
  FEntries[gehPropertiesOnButtonClick].Mode = mode;
}

void TKyGlobalEventHandlerRegistry::RegisterHandler_PropertiesOnLookupEdit(TKyLookupEditHandler handler,
                                                                          TKyGlobalEventHandlerMode mode) {
  FEntries[gehPropertiesOnLookupEdit].LookupEdit = std::move(handler);
  FEntries[gehPropertiesOnLookupEdit].Mode = mode;
}

void TKyGlobalEventHandlerRegistry::RegisterHandler_PropertiesOnGlobalShortCut(TKyGlobalShortCutHandler handler) {
  FEntries[gehOnGlobalShortCut].ShortCut = std::move(handler);
  FEntries[gehOnGlobalShortCut].Mode = ghmOverride;
}

// Clears all three function fields whatever the kind, so Assigned turns false; the next register
// call sets Mode again.
void TKyGlobalEventHandlerRegistry::UnregisterHandler(TKyGlobalEventHandler handler) {
  TEventHandler& entry = FEntries[handler];
  entry.ButtonClick = nullptr;
  entry.LookupEdit = nullptr;
  entry.ShortCut = nullptr;
}

void TKyGlobalLookupComboBoxList::RegisterControl(IKyShiftStateListener* control) {
  // A second registration of the same control is ignored, keeping each control once.
  if (std::find(FList.begin(), FList.end(), control) == FList.end()) FList.push_back(control);
}

void TKyGlobalLookupComboBoxList::UnregisterControl(IKyShiftStateListener* control) { std::erase(FList, control); }

void TKyGlobalLookupComboBoxList::BroadcastShiftStateChange(Word shiftState) {
  // A listener may unregister itself (or another) while it hears: walk a copy
  // and skip those that left.
  const std::vector<IKyShiftStateListener*> listeners = FList;
  // A control registered during the broadcast is not told this time, because the copy was taken
  // before it joined.
  for (IKyShiftStateListener* listener : listeners)
    if (std::find(FList.begin(), FList.end(), listener) != FList.end()) listener->ShiftStateChanged(shiftState);
}

// Assigning fresh objects replaces any left from an earlier start; the pool is not created here
// but assigned by the host.
void KyLookupGlobalsInitialize() {
  GSettings = std::make_unique<TKyGlobalSettings>();
  GRegistry = std::make_unique<TKyGlobalEventHandlerRegistry>();
  GComboBoxes = std::make_unique<TKyGlobalLookupComboBoxList>();
  KyGlobalPopupShowing = false;
}

void KyLookupGlobalsFinalize() {
  // Releases in reverse of creation, the pool first; afterwards the accessors throw and the
  // IfStarted forms return null.
  GPool.reset();
  GComboBoxes.reset();
  GRegistry.reset();
  GSettings.reset();
}
