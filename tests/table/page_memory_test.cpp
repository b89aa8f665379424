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

// The free huge blocks the kernel's list of free blocks by order counts:
// order 9 is one 2 MiB block of 4 KiB pages, order 10 two; smaller orders
// none; every zone counts.
TEST(PageMemory, FreeHugeBlocksAreCountedFromTheKernelsList) {
  const struct {
    const char* Text;
    size_t PageSize;
    size_t Blocks;
  } cases[] = {
      {"Node 0, zone      DMA      0      0      0      0      0      0      0      0      1      1      3 \n"
       "Node 0, zone    DMA32      2      3      4      2      4      4      1      1      2      2    752 \n"
       "Node 0, zone   Normal   6704  75040  18134  13747   8309   2780    412     77     12     28    107 \n",
       4096, 1 + 3 * 2 + 2 + 752 * 2 + 28 + 107 * 2},
      // Memory in small blocks alone.
      {"Node 0, zone   Normal   6704  75040  18134  13747   8309   2780    412     77     12      0      0\n", 4096, 0},
      // 64 KiB pages: a 2 MiB block is of order 5.
      {"Node 0, zone   Normal   0 0 0 0 0 3 1\n", 65536, 3 + 2},
      // Two nodes, no line end after the last.
      {"Node 0, zone   Normal 0 0 0 0 0 0 0 0 0 1\nNode 1, zone   Normal 0 0 0 0 0 0 0 0 0 2", 4096, 3},
      // Nothing readable.
      {"", 4096, 0},
      {"garbage\nzone\nNode 0, zone Normal x 1 2\n", 4096, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(FreeHugeBlocks(c.Text, c.PageSize), c.Blocks);
  }
}

}  // namespace page_memory_test
