// Large regions of memory for the record store's bulk data, taken straight
// from the operating system in whole huge pages where the kernel has them
// free. Filling fresh memory costs a page fault for every page touched; a
// region the kernel backs with 2 MiB pages costs one fault where 4 KiB pages
// cost 512, and its rows are reached without the address translations that
// small pages cost a large table. Where no huge page is free the region
// takes small pages: asking for huge pages then would let the kernel stop
// the run to compact memory.
#pragma once

#include <cstddef>
#include <future>
#include <memory>
#include <string_view>

// Size and alignment of a huge region.
inline constexpr size_t HugeRegionSize = size_t{2} << 20;

// The free blocks of HugeRegionSize that the kernel's list of free blocks
// by order (the text of /proc/buddyinfo) counts over all its zones, a
// larger block counting for as many as it holds; pageSize: the size of a
// block of order 0.
size_t FreeHugeBlocks(std::string_view buddyInfo, size_t pageSize);

// A zeroed region of HugeRegionSize bytes aligned to its size; raises
// EOutOfMemory when the system has none.
void* AllocHugeRegion();
// The same region with every page already backed: the kernel's zeroing of
// the fresh memory is done by the calling thread, before the region is used.
void* AllocBackedHugeRegion();
// Returns a region from AllocHugeRegion to the system.
void FreeHugeRegion(void* region);

// The next huge region of a store that grows region by region, made ready
// on a helper thread while the one before it fills: the kernel's zeroing of
// the fresh memory then runs beside the filling rather than inside it. Used
// by one thread at a time (its owner's lock).
class THugeRegionSpare {
 public:
  THugeRegionSpare() = default;
  THugeRegionSpare(const THugeRegionSpare&) = delete;
  THugeRegionSpare& operator=(const THugeRegionSpare&) = delete;
  ~THugeRegionSpare() { Drop(); }
  // A fresh region: the one made ready where there is one, else one made
  // here; with more set, the next is begun.
  void* Take(bool more);
  // Gives back the region made ready, if any.
  void Drop();

 private:
  std::future<void*> FNext;
};

// Small objects that a large table makes by the million (blob values held
// with a loaded file's bytes), carved one after another from huge regions.
// A region goes back to the system when the last object in it is freed; the
// room of freed objects is not reused before that. Safe from any thread.
void* AllocPacked(size_t size);
// Frees an object from AllocPacked.
void FreePacked(void* object);

// A large buffer that lives long (a workbook's shared strings): at least
// size bytes, zeroed, in huge pages where the kernel has them. Only the
// pages touched are ever backed, so a generous upper bound costs nothing
// beyond its address space. Raises EOutOfMemory when the system has none.
struct THugeBufferRelease {
  size_t Size = 0;
  void operator()(void* buffer) const;
};
using THugeBuffer = std::unique_ptr<void, THugeBufferRelease>;
THugeBuffer AllocHugeBuffer(size_t size);
