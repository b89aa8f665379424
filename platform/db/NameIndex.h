// Names to list positions in constant time, without regard to case as
// CompareTextOrdinal has it. A list keeps one beside its items: it adds a
// name as it appends an item, and drops the index when items move, go or
// are renamed, to be built again at the next look-up.
#pragma once

#include <unordered_map>

#include "platform/rtl/Locale.h"
#include "platform/rtl/Types.h"

class TNameIndex {
 public:
  bool Valid() const { return FValid; }
  void Invalidate() {
    FValid = false;
    // Clearing wipes every bucket, even of an empty map: dropping the
    // fields of a wide table one by one would cost their number squared.
    if (!FPositions.empty()) FPositions.clear();
  }
  // Starts an empty, valid index (for a build from the items).
  void Reset() {
    FPositions.clear();
    FValid = true;
  }
  // The first position given a name stands: a later one of the same name
  // (in any case) is not found through the index, as a linear search from
  // the front would not find it either.
  void Add(StringView name, int position) {
    if (FValid) FPositions.try_emplace(OrdinalUpperKey(name), position);
  }
  // -1 when the name is not there.
  int Find(StringView name) const {
    const auto it = FPositions.find(OrdinalUpperKey(name));
    return it == FPositions.end() ? -1 : it->second;
  }

 private:
  std::unordered_map<String, int> FPositions;
  bool FValid = false;
};
