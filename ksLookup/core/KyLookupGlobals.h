// The lookup combo boxes' process-wide objects that need no display: the
// switches with which a host overrides every combo box's match mode and
// typing timeout, the registry of host handlers, the list of live combo
// boxes that hear shift-state changes, the shared connection pool, and
// whether a lookup popup is showing. All of them belong to the main thread.
// The keyboard hook that feeds the shift state lives with the widgets.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "ksLookup/core/KyConnectionPool.h"
#include "ksLookup/core/KyDataSource.h"
#include "ksLookup/core/KyTypes.h"
#include "platform/rtl/ShiftState.h"

class TKyCustomLookupComboBox;  // the widget

enum TKyGlobalOverride { goMatchMode, goTypingTimeout };

// The process-wide settings every lookup reads before its own.
struct TKyGlobalSettings {
  std::set<TKyGlobalOverride> GlobalOverrides;
  TKyMatchMode GlobalMatchMode = mmBeginning;
  Word GlobalTypingTimeout = 200;

  // The effective values for a lookup's own ones.
  TKyMatchMode MatchMode(TKyMatchMode own) const {
    return GlobalOverrides.contains(goMatchMode) ? GlobalMatchMode : own;
  }
  Word TypingTimeout(Word own) const { return GlobalOverrides.contains(goTypingTimeout) ? GlobalTypingTimeout : own; }
};
TKyGlobalSettings& KyGlobalSettings();

enum TKyGlobalEventHandler { gehPropertiesOnButtonClick, gehPropertiesOnLookupEdit, gehOnGlobalShortCut };
// The host's handler runs after the component's own event, or instead of
// it and of its built-in action.
enum TKyGlobalEventHandlerMode { ghmChain, ghmOverride };

using TKyButtonClickHandler = std::function<void(TKyCustomLookupComboBox* sender, Integer buttonIndex)>;
using TKyLookupEditHandler = std::function<void(TKyCustomLookupComboBox* sender, TKyDataSourceInfo* dataSource)>;
using TShortCut = Word;
using TKyGlobalShortCutHandler = std::function<void(TKyCustomLookupComboBox* lookupControl, TShortCut shortCut)>;

class TKyGlobalEventHandlerRegistry {
 public:
  struct TEventHandler {
    TKyButtonClickHandler ButtonClick;
    TKyLookupEditHandler LookupEdit;
    TKyGlobalShortCutHandler ShortCut;
    TKyGlobalEventHandlerMode Mode = ghmChain;
    bool Assigned() const { return ButtonClick || LookupEdit || ShortCut; }
  };

  const TEventHandler& Get(TKyGlobalEventHandler handler) const { return FEntries[handler]; }
  void RegisterHandler_PropertiesOnButtonClick(TKyButtonClickHandler handler, TKyGlobalEventHandlerMode mode);
  void RegisterHandler_PropertiesOnLookupEdit(TKyLookupEditHandler handler, TKyGlobalEventHandlerMode mode);
  // Always in override mode.
  void RegisterHandler_PropertiesOnGlobalShortCut(TKyGlobalShortCutHandler handler);
  // Clears the handler; the mode stays.
  void UnregisterHandler(TKyGlobalEventHandler handler);

 private:
  TEventHandler FEntries[3];
};

// A combo box that hears shift-state changes (it shows or hides its
// control-menu button).
class IKyShiftStateListener {
 public:
  virtual ~IKyShiftStateListener() = default;
  virtual void ShiftStateChanged(Word shiftState) = 0;
};

// The live combo boxes in the order they registered, each once.
class TKyGlobalLookupComboBoxList {
 public:
  void RegisterControl(IKyShiftStateListener* control);
  // Nothing for a control that is not in the list.
  void UnregisterControl(IKyShiftStateListener* control);
  // Tells every registered control, in order, and waits for each.
  void BroadcastShiftStateChange(Word shiftState);
  size_t Count() const { return FList.size(); }

 private:
  std::vector<IKyShiftStateListener*> FList;
};

TKyGlobalEventHandlerRegistry& KyGlobalEventHandlerRegistry();
TKyGlobalLookupComboBoxList& KyGlobalLookupComboBoxList();
// The list, or null before the library starts and after it stops: a combo
// box that outlives the library leaves quietly.
TKyGlobalLookupComboBoxList* KyGlobalLookupComboBoxListIfStarted();
// The pool every lookup opens its queries through; the host assigns it,
// the library frees it at shut-down.
TKyConnectionPool* LookupConnectionPool();
void SetLookupConnectionPool(std::unique_ptr<TKyConnectionPool> pool);
// True while a lookup popup shows (the popup sets it).
extern bool KyGlobalPopupShowing;

// The unit's start-up and shut-down, after the data-source registry's.
void KyLookupGlobalsInitialize();
void KyLookupGlobalsFinalize();
