#include "table/PageMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <mutex>
#include <system_error>

#include "platform/rtl/Exceptions.h"

size_t FreeHugeBlocks(std::string_view buddyInfo, size_t pageSize) {
  // The order of a block of a huge region's size: 9 for 4 KiB pages.
  size_t hugeOrder = 0;
  while (pageSize > 0 && (pageSize << hugeOrder) < HugeRegionSize) ++hugeOrder;
  size_t blocks = 0;
  while (!buddyInfo.empty()) {
    const size_t end = std::min(buddyInfo.find('\n'), buddyInfo.size());
    std::string_view line = buddyInfo.substr(0, end);
    buddyInfo.remove_prefix(std::min(end + 1, buddyInfo.size()));
    // "Node 0, zone   Normal   6704  75040 ...": the counts by order
    // follow the zone's name.
    const size_t zone = line.find("zone");
    if (zone == std::string_view::npos) continue;
    line.remove_prefix(zone + 4);
    const size_t name = line.find_first_not_of(' ');
    if (name == std::string_view::npos) continue;
    line.remove_prefix(std::min(line.find(' ', name), line.size()));
    for (size_t order = 0; !line.empty(); ++order) {
      const size_t digits = line.find_first_not_of(' ');
      if (digits == std::string_view::npos) break;
      line.remove_prefix(digits);
      size_t count = 0;
      const auto [next, error] = std::from_chars(line.data(), line.data() + line.size(), count);
      if (error != std::errc()) break;
      line.remove_prefix(static_cast<size_t>(next - line.data()));
      if (order >= hugeOrder && order - hugeOrder < 32) blocks += count << (order - hugeOrder);
    }
  }
  return blocks;
}

namespace {

// Whether huge pages for size bytes are to be had at once: the kernel
// holds enough free blocks of a huge page's size (and a few more, which it
// keeps for itself) that an advised region's faults take them without
// first compacting memory. Under its common defrag setting ("madvise") a
// fault in an advised region with none free stops to reclaim and compact,
// which took longer than the run's own work; unadvised, the region takes
// small pages at no stall, but a large table then costs up to twice the
// processor time in address translation. The count is read for each
// region (some microseconds for 2 MiB of rows).
bool HugePagesAtHand(size_t size) {
  constexpr size_t Margin = 16;
  char text[8192];
  size_t length = 0;
  // No count to be read (no such file): small pages, which never stall.
  if (const int file = ::open("/proc/buddyinfo", O_RDONLY | O_CLOEXEC); file >= 0) {
    for (ssize_t got; length < sizeof text && (got = ::read(file, text + length, sizeof text - length)) > 0;)
      length += static_cast<size_t>(got);
    ::close(file);
  }
  static const long pageSize = ::sysconf(_SC_PAGESIZE);
  const size_t freeBlocks =
      FreeHugeBlocks(std::string_view(text, length), pageSize > 0 ? static_cast<size_t>(pageSize) : 4096);
  return freeBlocks >= (size + HugeRegionSize - 1) / HugeRegionSize + Margin;
}

// size bytes (a multiple of HugeRegionSize) aligned to HugeRegionSize,
// zeroed. One huge region more is mapped, so that an aligned span lies
// inside; the ends are given back at once.
void* MapHugeAligned(size_t size, int extraFlags) {
  const size_t span = size + HugeRegionSize;
  void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | extraFlags, -1, 0);
  if (raw == MAP_FAILED) throw EOutOfMemory(RtlMessages::SOutOfMemory);
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + HugeRegionSize - 1) & ~(uintptr_t{HugeRegionSize} - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  if (start + span > aligned + size) ::munmap(reinterpret_cast<void*>(aligned + size), start + span - aligned - size);
  // Huge pages where one is at hand; advice only, small pages serve
  // where the kernel keeps huge pages off.
  if (HugePagesAtHand(size)) ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

void* AllocHugeRegion() { return MapHugeAligned(HugeRegionSize, 0); }

void* AllocBackedHugeRegion() {
  void* region = AllocHugeRegion();
  // A write to each small page: one fault where the kernel gives a huge
  // page, one a page where it does not.
  auto* bytes = static_cast<volatile Byte*>(region);
  for (size_t at = 0; at < HugeRegionSize; at += 4096) bytes[at] = 0;
  return region;
}

void FreeHugeRegion(void* region) {
  if (region != nullptr) ::munmap(region, HugeRegionSize);
}

void* THugeRegionSpare::Take(bool more) {
  void* region = nullptr;
  if (FNext.valid()) {
    try {
      region = FNext.get();
    } catch (const EOutOfMemory&) {
      // The helper found no memory: try once more here.
    }
  }
  if (region == nullptr) region = AllocHugeRegion();
  if (more) {
    try {
      FNext = std::async(std::launch::async, AllocBackedHugeRegion);
    } catch (const std::system_error&) {
      // No thread to be had: the next region is made when it is needed.
    }
  }
  return region;
}

void THugeRegionSpare::Drop() {
  if (!FNext.valid()) return;
  try {
    FreeHugeRegion(FNext.get());
  } catch (const EOutOfMemory&) {
    // The helper found no memory: there is nothing to give back.
  }
}

namespace {

// The start of each packed region.
struct TPackedRegion {
  size_t Live;  // objects not yet freed
};

constexpr size_t PackedAlign = 8;
constexpr size_t PackedStart = (sizeof(TPackedRegion) + PackedAlign - 1) / PackedAlign * PackedAlign;

std::mutex PackedLock;
TPackedRegion* PackedCurrent = nullptr;  // the region being carved
size_t PackedUsed = 0;                   // bytes of it handed out, its header included
// The next region, made ready once one region has been filled: objects
// made by the million fill many.
THugeRegionSpare PackedSpare;

TPackedRegion* RegionOf(void* object) {
  return reinterpret_cast<TPackedRegion*>(reinterpret_cast<uintptr_t>(object) & ~(uintptr_t{HugeRegionSize} - 1));
}

}  // namespace

void* AllocPacked(size_t size) {
  size = (size + PackedAlign - 1) / PackedAlign * PackedAlign;
  Assert(size > 0 && size <= HugeRegionSize - PackedStart, u"PageMemory");
  std::lock_guard<std::mutex> lock(PackedLock);
  if (PackedCurrent == nullptr || HugeRegionSize - PackedUsed < size) {
    auto* region = static_cast<TPackedRegion*>(PackedSpare.Take(PackedCurrent != nullptr));
    region->Live = 0;
    // The region left behind is freed with its last object.
    if (PackedCurrent != nullptr && PackedCurrent->Live == 0) FreeHugeRegion(PackedCurrent);
    PackedCurrent = region;
    PackedUsed = PackedStart;
  }
  void* object = reinterpret_cast<Byte*>(PackedCurrent) + PackedUsed;
  PackedUsed += size;
  ++PackedCurrent->Live;
  return object;
}

void FreePacked(void* object) {
  if (object == nullptr) return;
  TPackedRegion* region = RegionOf(object);
  std::lock_guard<std::mutex> lock(PackedLock);
  Assert(region->Live > 0, u"PageMemory");
  if (--region->Live > 0) return;
  if (region == PackedCurrent) {
    // Empty again: carved afresh from the start.
    PackedUsed = PackedStart;
    return;
  }
  FreeHugeRegion(region);
}

THugeBuffer AllocHugeBuffer(size_t size) {
  size = std::max<size_t>((size + HugeRegionSize - 1) / HugeRegionSize * HugeRegionSize, HugeRegionSize);
  return THugeBuffer(MapHugeAligned(size, MAP_NORESERVE), THugeBufferRelease{size});
}

void THugeBufferRelease::operator()(void* buffer) const {
  if (buffer != nullptr) ::munmap(buffer, Size);
}
