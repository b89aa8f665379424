#include "ksLookup/KyLookupUnit.h"

#include "ksLookup/KyKeyboardHook.h"

void KyLookupComboBoxInitialize() {
  KyGlobalPopupShowing = false;
  if (!KyGlobalLookupComboBoxList) KyGlobalLookupComboBoxList = new TKyGlobalLookupComboBoxList();
  TKyKeyboardHook::Init();
}

void KyLookupComboBoxFinalize() {
  delete KyGlobalLookupComboBoxList;
  KyGlobalLookupComboBoxList = nullptr;
  TKyKeyboardHook::UnInit();
  TKyKeyboardHook::OnGlobalShortCut = nullptr;
  KyControlMenuFinalize();
}
