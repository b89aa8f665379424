#include "ksLookup/KyLookupUnit.h"

#include <memory>

#include "ksLookup/KyKeyboardHook.h"
#include "ksLookup/KyLookupColumn.h"
#include "ksLookup/ksKyLookup.h"
#include "ksLookup/core/KyDataProvider.h"
#include "platform/gui/QtMainThreadMailbox.h"

// Pages of background fetches reach the providers through the event loop.
// The providers share the mailbox: stopping the library only stops giving
// it to new ones, so a form whose lookup still fetches may outlive the stop.
void KyLookupComboBoxInitialize() {
  SetKyMainThreadMailbox(std::make_shared<TQtMainThreadMailbox>());
  RegisterEditPropertiesClass(SLookupComboBoxDescription, [] { return std::make_shared<TKyLookupColumnProperties>(); });
  TKyKeyboardHook::Init();
}

void KyLookupComboBoxFinalize() {
  TKyKeyboardHook::UnInit();
  UnregisterEditPropertiesClass(SLookupComboBoxDescription);
  KyControlMenuFinalize();
  SetKyMainThreadMailbox(nullptr);
}
