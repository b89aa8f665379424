/*
 * Keeps the macros named in a statement's text, matched without regard to case, together with
 * remembered values that survive a resync. Sync rebuilds the list from MacroNames, reusing
 * existing macro objects and reapplying remembered values. Remember stores a value and applies it
 * at once.
 */
#include "component/ksdatabase/ksMacros.h"

#include <algorithm>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/sql/NamedParams.h"

TksMacro* TksMacros::FindMacro(StringView name) const {
  for (const auto& macro : FItems)
    if (SameText(macro->Name(), name)) return macro.get();
  return nullptr;
}

TksMacro& TksMacros::MacroByName(StringView name) const {
  if (TksMacro* macro = FindMacro(name)) return *macro;
  // Throws for an unknown name, whereas FindMacro returns nullptr.
  throw EDatabaseError(u"Macro '" + String(name) + u"' not found");
}

void TksMacros::Sync(StringView sql) {
  std::vector<std::unique_ptr<TksMacro>> items;
  for (const String& name : MacroNames(sql)) {
    auto old = std::find_if(FItems.begin(), FItems.end(),
                            [&](const auto& macro) { return macro && SameText(macro->FName, name); });
    // Moving out an old entry leaves a null pointer in FItems, which the lambda skips, so a name
    // listed twice gets a new macro the second time.
    items.push_back(old != FItems.end() ? std::move(*old) : std::make_unique<TksMacro>(FSet, name));
    // A remembered value overrides the reused macro's own value.
    for (const auto& [known, value] : FValues)
      if (SameText(known, name)) items.back()->FValue = value;
  }
  FItems = std::move(items);
}

void TksMacros::Remember(const String& name, const String& value) {
  auto known = std::find_if(FValues.begin(), FValues.end(), [&](const auto& pair) { return SameText(pair.first, name); });
  if (known != FValues.end())
    known->second = value;
  else
    FValues.emplace_back(name, value);
  // The value applies at once to an existing macro and is reapplied by every later Sync.
  if (TksMacro* macro = FindMacro(name)) macro->FValue = value;
}
