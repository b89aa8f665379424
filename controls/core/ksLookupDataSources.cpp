/*
 * Keeps the registered names in a vector in registration order, with no duplicates. Each lookup is
 * a linear search.
 */
#include "controls/core/ksLookupDataSources.h"

#include <algorithm>

void TksLookupDataSources::Register(const AnsiString& name) {
  if (!IsRegistered(name)) FNames.push_back(name);
}

void TksLookupDataSources::Unregister(std::string_view name) {
  auto it = std::find(FNames.begin(), FNames.end(), name);
  // Only the first match is erased; Register never stores a second one.
  if (it != FNames.end()) FNames.erase(it);
}

bool TksLookupDataSources::IsRegistered(std::string_view name) const {
  return std::find(FNames.begin(), FNames.end(), name) != FNames.end();
}

TksLookupDataSources& LookupDataSources() {
  // A function-local static, built on first call.
  static TksLookupDataSources registry;
  return registry;
}
