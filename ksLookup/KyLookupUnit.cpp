#include "ksLookup/KyLookupUnit.h"

#include "ksLookup/KyKeyboardHook.h"
#include "ksLookup/KyLookupSettings.h"
#include "ksLookup/core/KyDataProvider.h"
#include "platform/gui/QtMainThreadMailbox.h"

namespace {
// Pages of background fetches reach the providers through the event loop.
TQtMainThreadMailbox* Mailbox = nullptr;
}  // namespace

void KyLookupComboBoxInitialize() {
  if (!Mailbox) Mailbox = new TQtMainThreadMailbox();
  SetKyMainThreadMailbox(Mailbox);
  KyGlobalPopupShowing = false;
  if (!KyGlobalLookupComboBoxList) KyGlobalLookupComboBoxList = new TKyGlobalLookupComboBoxList();
  TKyKeyboardHook::Init();
}

void KyLookupComboBoxFinalize() {
  delete LookupConnectionPool;
  LookupConnectionPool = nullptr;
  delete KyGlobalLookupComboBoxList;
  KyGlobalLookupComboBoxList = nullptr;
  TKyKeyboardHook::UnInit();
  TKyKeyboardHook::OnGlobalShortCut = nullptr;
  KyControlMenuFinalize();
  SetKyMainThreadMailbox(nullptr);
  delete Mailbox;
  Mailbox = nullptr;
}
