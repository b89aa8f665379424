#include "ksLookup/KyLookupUnit.h"

#include "ksLookup/KyKeyboardHook.h"
#include "ksLookup/KyLookupColumn.h"
#include "ksLookup/ksKyLookup.h"
#include "ksLookup/core/KyDataProvider.h"
#include "platform/gui/QtMainThreadMailbox.h"

namespace {
// Pages of background fetches reach the providers through the event loop.
TQtMainThreadMailbox* Mailbox = nullptr;
}  // namespace

void KyLookupComboBoxInitialize() {
  if (!Mailbox) Mailbox = new TQtMainThreadMailbox();
  SetKyMainThreadMailbox(Mailbox);
  RegisterEditPropertiesClass(SLookupComboBoxDescription, [] { return std::make_shared<TKyLookupColumnProperties>(); });
  TKyKeyboardHook::Init();
}

void KyLookupComboBoxFinalize() {
  TKyKeyboardHook::UnInit();
  UnregisterEditPropertiesClass(SLookupComboBoxDescription);
  KyControlMenuFinalize();
  SetKyMainThreadMailbox(nullptr);
  delete Mailbox;
  Mailbox = nullptr;
}
