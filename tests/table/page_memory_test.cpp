#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/rtl/Types.h"
#include "table/PageMemory.h"

namespace page_memory_test {

// Packed objects by the thousand fill region after region, the later ones
// made ahead by another thread: every object keeps its own bytes whatever
// region it came from, and the memory serves again once all are freed.
TEST(PageMemory, PackedObjectsOverManyRegionsKeepTheirBytes) {
  constexpr size_t kSize = 200;
  // Enough for several regions.
  const size_t count = 5 * HugeRegionSize / kSize;
  for (int round = 0; round < 2; ++round) {
    std::vector<Byte*> objects;
    objects.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      auto* object = static_cast<Byte*>(AllocPacked(kSize));
      ASSERT_EQ(reinterpret_cast<uintptr_t>(object) % 8, 0u);
      std::memset(object, static_cast<int>(i % 251), kSize);
      objects.push_back(object);
    }
    for (size_t i = 0; i < count; ++i) {
      const Byte* object = objects[i];
      ASSERT_EQ(object[0], i % 251) << i;
      ASSERT_EQ(object[kSize - 1], i % 251) << i;
    }
    for (Byte* object : objects) FreePacked(object);
  }
}

}  // namespace page_memory_test
