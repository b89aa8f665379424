// A list of factories by name, in order of registration: what a form
// designer offers (grid views, editor properties) and makes by the name it
// lists them under. Registering a name again replaces its factory.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/rtl/Types.h"

template <class Factory>
class TNamedFactories {
 public:
  void Register(const String& name, Factory factory) {
    Unregister(name);
    FItems.emplace_back(name, std::move(factory));
  }
  void Unregister(const String& name) {
    std::erase_if(FItems, [&](const auto& item) { return item.first == name; });
  }
  std::vector<String> Names() const {
    std::vector<String> names;
    for (const auto& item : FItems) names.push_back(item.first);
    return names;
  }
  // Null for a name not registered.
  const Factory* Find(const String& name) const {
    const auto found = std::find_if(FItems.begin(), FItems.end(), [&](const auto& item) { return item.first == name; });
    return found == FItems.end() ? nullptr : &found->second;
  }

 private:
  std::vector<std::pair<String, Factory>> FItems;
};
