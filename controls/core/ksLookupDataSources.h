// The names under which lookups find their data sources. The code-list unit
// registers one per lookup type at start-up; the lookup package resolves a
// combo's data source by this name.
#pragma once

#include <string_view>
#include <vector>

#include "platform/rtl/Types.h"

class TksLookupDataSources {
 public:
  // A name registered twice is kept once.
  void Register(const AnsiString& name);
  // Removes the name; an unknown one is ignored.
  void Unregister(std::string_view name);
  bool IsRegistered(std::string_view name) const;
  int Count() const { return static_cast<int>(FNames.size()); }
  const std::vector<AnsiString>& Names() const { return FNames; }

 private:
  std::vector<AnsiString> FNames;  // in order of registration
};

// The process's registry, alive for the program's life.
TksLookupDataSources& LookupDataSources();
