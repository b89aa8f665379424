/*
 * Manages fixed-size items carved out of blocks; each block is a TBlockHeader followed by
 * ItemCount slots, taken from malloc or, when large, from a huge region. A link packs a block
 * number and a slot index (Number << ItemSlotBits | slot), and FItemBases holds the first item of
 * each numbered block. FBlocks is ordered by address, so FindBlock and IsLiveItem can map any item
 * pointer back to its block. AllocItem takes from the doubly linked free list, and FreeItem puts
 * items back or returns the whole block once its last item goes. ExpectItems lets a bulk load size
 * its blocks and have huge regions prepared on helper threads.
 */
#include "table/BlockManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/rtl/Exceptions.h"
#include "table/PageMemory.h"
#include "table/UnitNames.h"

TBlockManager::~TBlockManager() {
  FreeAllBlocks();
  // Stand-alone blocks belong to whoever made them, but never leak them.
  for (auto& [addr, block] : FBlocks) FreeBlockMemory(block);
  FBlocks.clear();
}

TItemHeader* TBlockManager::ItemAt(TBlockHeader* block, int index) const {
  // Slots are ItemSize bytes apart, so index 3 lies 3 * ItemSize bytes past FirstItemOf(block).
  return reinterpret_cast<TItemHeader*>(reinterpret_cast<Byte*>(FirstItemOf(block)) + ItemSize() * index);
}

void TBlockManager::FreeBlockMemory(TBlockHeader* block) {
  // The side tables are separate calloc'd arrays and are freed before the block. A huge block goes
  // back to its region instead of to free.
  std::free(block->SavedOrders);
  std::free(block->Generations);
  if (block->Huge) FreeHugeRegion(block);
  else std::free(block);
}

void TBlockManager::DropBlock(TBlockHeader* block) {
  // The block leaves the address map and its table entry, its number becomes reusable, and the
  // lookup cache is cleared if it pointed here.
  FBlocks.erase(reinterpret_cast<const Byte*>(block));
  if (FLastBlock == block) FLastBlock = nullptr;
  FItemBases[block->Number] = nullptr;
  FFreeNumbers.push_back(block->Number);
  FreeBlockMemory(block);
}

TBlockHeader* TBlockManager::FindBlock(const Byte* p) const {
  // upper_bound finds the first block that starts after p, so the one before it is the only block
  // whose range can hold p.
  auto it = FBlocks.upper_bound(p);
  Assert(it != FBlocks.begin(), MemDataUnit);
  FLastBlock = std::prev(it)->second;
  return FLastBlock;
}

size_t TBlockManager::HugeBlockItems() const {
  // How many items fit in a block that fills one huge region, capped so that the count fits a
  // Word.
  return std::min<size_t>((HugeRegionSize - sizeof(TBlockHeader)) / ItemSize(), 0xFFFF);
}

Word TBlockManager::NextBlockItemCount() const {
  const size_t fit = HugeBlockItems();
  // While items are expected, a block holds just the items still to come, up to one huge block's
  // worth and at least 1. Otherwise, once FLinkedItems passes DefaultItemCount, each block matches
  // the items already linked: 1000 linked gives a 1000-item block, doubling the total.
  if (FItemsToCome > 0) return static_cast<Word>(std::min(FItemsToCome, std::max<size_t>(fit, 1)));
  size_t count = std::max<size_t>(DefaultItemCount, std::min(fit, FLinkedItems));
  return static_cast<Word>(std::min<size_t>(count, 0xFFFF));
}

TBlockHeader* TBlockManager::AllocBlock(Word itemCount, bool standAloneBlock) {
  size_t bytes = sizeof(TBlockHeader) + ItemSize() * itemCount;
  // A block that fills most of a huge region gets one of its own. Not the
  // last block made for expected items when it leaves room: a huge region is
  // backed whole once touched, and the rest would stay empty for good.
  const bool lastExpected = itemCount == FItemsToCome && bytes + ItemSize() <= HugeRegionSize;
  // Example: a block that takes 60% of HugeRegionSize is huge, while one that takes 40% is
  // malloc'd.
  bool huge = bytes > HugeRegionSize / 2 && bytes <= HugeRegionSize && !lastExpected;
  // A number in the block table first, so that a full table leaves nothing
  // behind.
  Word number;
  // A reused number is popped only after the allocation succeeds, and the reserve keeps the later
  // push_back from throwing, so a failure leaves the table and FFreeNumbers unchanged.
  if (!FFreeNumbers.empty()) {
    number = FFreeNumbers.back();
  } else {
    // Block numbers must fit a Word.
    if (FItemBases.size() > 0xFFFF) throw EOutOfMemory(RtlMessages::SOutOfMemory);
    number = static_cast<Word>(FItemBases.size());
    FItemBases.reserve(FItemBases.size() + 1);
  }
  // A linked block of a huge region is a large store growing: a huge block
  // follows, unless the items expected end before another fills one.
  const size_t expectedAfter = FItemsToCome - std::min<size_t>(FItemsToCome, itemCount);
  // expectedAfter is the number of items still expected once this block is counted, floored at 0.
  const bool more = !standAloneBlock && (FItemsToCome == 0 || expectedAfter > HugeBlockItems());
  // A huge block for expected items takes a region prepared ahead; any other huge block takes the
  // spare region, which is told whether more growth is likely.
  void* memory = !huge                                 ? std::malloc(bytes)
                 : FItemsToCome > 0 && !standAloneBlock ? TakeExpectedRegion(expectedAfter / HugeBlockItems())
                                                        : FSpareRegion.Take(more);
  auto* block = static_cast<TBlockHeader*>(memory);
  if (block == nullptr) throw EOutOfMemory(RtlMessages::SOutOfMemory);
  block->ItemCount = itemCount;
  block->UsedItems = 0;
  block->Number = number;
  block->Huge = huge;
  // Ids make up the upper part of the record serials that IsLiveItem checks.
  block->Id = FNextBlockId++;
  block->SavedOrders = nullptr;
  block->Generations = nullptr;
  block->Prev = nullptr;
  block->Next = nullptr;
  // Linked blocks go to the front of the chain and count toward FLinkedItems, which sizes later
  // blocks.
  if (!standAloneBlock) {
    block->Next = FirstBlock;
    if (FirstBlock != nullptr) FirstBlock->Prev = block;
    FirstBlock = block;
    FLinkedItems += itemCount;
  }
  FBlocks.emplace(reinterpret_cast<const Byte*>(block), block);
  // The number is committed here: a reused number leaves FFreeNumbers, and a new one extends
  // FItemBases within the room reserved above.
  if (number < FItemBases.size()) FFreeNumbers.pop_back();
  else FItemBases.push_back(nullptr);
  FItemBases[number] = reinterpret_cast<Byte*>(FirstItemOf(block));
  return block;
}

TBlockHeader* TBlockManager::ReAllocBlock(TBlockHeader* block, Word itemCount) {
  // A block is linked if it heads the chain or has a predecessor.
  bool linked = block == FirstBlock || block->Prev != nullptr;
  // The replacement is made stand-alone and spliced into the old block's place by hand, so it is
  // neither pushed to the front nor counted twice; the change in item count is applied below.
  TBlockHeader* fresh = AllocBlock(itemCount, true);
  fresh->Prev = block->Prev;
  fresh->Next = block->Next;
  if (linked) {
    if (fresh->Prev != nullptr) fresh->Prev->Next = fresh;
    else FirstBlock = fresh;
    if (fresh->Next != nullptr) fresh->Next->Prev = fresh;
  }
  if (linked) FLinkedItems += static_cast<size_t>(itemCount) - block->ItemCount;
  DropBlock(block);
  return fresh;
}

void TBlockManager::FreeBlock(TBlockHeader* block, bool standAloneBlock) {
  // As in ReAllocBlock, a block with no Prev moves the chain head on only if it is the head.
  if (!standAloneBlock) {
    if (block->Prev != nullptr) block->Prev->Next = block->Next;
    else if (FirstBlock == block) FirstBlock = block->Next;
    if (block->Next != nullptr) block->Next->Prev = block->Prev;
    FLinkedItems -= block->ItemCount;
  }
  DropBlock(block);
}

void TBlockManager::ExpectItems(size_t count) {
  // A count of 0 ends the bulk phase, releasing the spare region and any regions prepared ahead.
  FItemsToCome = count;
  if (count > 0) return;
  FSpareRegion.Drop();
  DropRegionsAhead();
}

// Waits for the oldest region prepared on a helper thread, or allocates one here. It then starts
// helpers until the regions on the way number RegionsAhead, or fullAfter if that is smaller.
// Example: with fullAfter 1, only one region is prepared ahead.
void* TBlockManager::TakeExpectedRegion(size_t fullAfter) {
  void* region = nullptr;
  if (!FRegionsAhead.empty()) {
    std::future<void*> next = std::move(FRegionsAhead.front());
    FRegionsAhead.pop_front();
    try {
      region = next.get();
    } catch (const EOutOfMemory&) {
      // The helper found no memory: tried once more here.
    }
  }
  if (region == nullptr) region = AllocHugeRegion();
  while (FRegionsAhead.size() < std::min(RegionsAhead, fullAfter)) {
    try {
      FRegionsAhead.push_back(std::async(std::launch::async, AllocBackedHugeRegion));
    } catch (const std::system_error&) {
      break;  // no thread to be had: the next blocks make their own
    }
  }
  return region;
}

void TBlockManager::DropRegionsAhead() {
  for (std::future<void*>& region : FRegionsAhead) {
    try {
      // get waits for each helper, so the region can be freed; a helper that failed left nothing
      // to free.
      FreeHugeRegion(region.get());
    } catch (...) {
    }
  }
  FRegionsAhead.clear();
}

void TBlockManager::FreeAllBlocks() {
  FSpareRegion.Drop();
  DropRegionsAhead();
  // Only linked blocks are dropped here; stand-alone ones stay in FBlocks.
  while (FirstBlock != nullptr) {
    TBlockHeader* next = FirstBlock->Next;
    DropBlock(FirstBlock);
    FirstBlock = next;
  }
  // The free items lived in the dropped blocks, so the list head is reset with them.
  FirstFree = nullptr;
  FLinkedItems = 0;
}

void TBlockManager::AddFreeBlock() {
  TBlockHeader* block = AllocBlock(NextBlockItemCount(), false);
  // The block's items go to the front of the free list in slot order, each
  // linked to the next; the last to what was the list.
  const TItemLink base = TItemLink{block->Number} << ItemSlotBits;
  const int count = block->ItemCount;
  for (int i = 0; i < count; ++i) {
    TItemHeader* item = ItemAt(block, i);
    item->Flag = flFree;
    item->PrevLink = i > 0 ? base | static_cast<TItemLink>(i - 1) : 0;
    item->NextLink = i + 1 < count ? base | static_cast<TItemLink>(i + 1) : LinkOf(FirstFree);
  }
  // The old head now points back to the new block's last slot.
  if (FirstFree != nullptr) FirstFree->PrevLink = base | static_cast<TItemLink>(count - 1);
  FirstFree = ItemAt(block, 0);
}

TBlockHeader* TBlockManager::AllocUsedBlock(Word itemCount) {
  // For bulk loads: every item in the block counts as used from the start, none goes on the free
  // list, and the items count against those expected.
  Assert(itemCount > 0 && itemCount <= HugeBlockItems(), MemDataUnit);
  TBlockHeader* block = AllocBlock(itemCount, false);
  block->UsedItems = itemCount;
  FItemsToCome -= std::min<size_t>(FItemsToCome, itemCount);
  return block;
}

void TBlockManager::ChainItems(TBlockHeader* block, size_t from, size_t count) const {
  const TItemLink base = TItemLink{block->Number} << ItemSlotBits;
  // Example: from 2 and count 3 link slots 2, 3 and 4 as used, with no Prev on slot 2 and no Next
  // on slot 4.
  for (size_t i = from; i < from + count; ++i) {
    TItemHeader* item = ItemAt(block, static_cast<int>(i));
    item->Flag = flUsed;
    item->PrevLink = i > from ? base | static_cast<TItemLink>(i - 1) : 0;
    item->NextLink = i + 1 < from + count ? base | static_cast<TItemLink>(i + 1) : 0;
  }
}

void TBlockManager::UnlinkFree(TItemHeader* item) {
  TItemHeader* prev = PrevOf(item);
  TItemHeader* next = NextOf(item);
  // An item with no previous link is the head of the free list.
  if (prev != nullptr) prev->NextLink = item->NextLink;
  else FirstFree = next;
  if (next != nullptr) next->PrevLink = item->PrevLink;
  // Clearing the links keeps a used item from pointing into the free list.
  item->PrevLink = 0;
  item->NextLink = 0;
}

TItemHeader* TBlockManager::AllocItem() {
  // A new block is made only when the free list is empty.
  if (FirstFree == nullptr) AddFreeBlock();
  TItemHeader* item = FirstFree;
  Assert(item->Flag == flFree, MemDataUnit);
  if (FItemsToCome > 0) --FItemsToCome;
  UnlinkFree(item);
  item->Flag = flUsed;
  TBlockHeader* block = BlockOf(item);
  // A reused slot starts with no saved order.
  if (block->SavedOrders != nullptr) block->SavedOrders[IndexOf(block, item)] = 0;
  ++block->UsedItems;
  return item;
}

void TBlockManager::FreeItem(TItemHeader* item) {
  Assert(item->Flag == flUsed, MemDataUnit);
  TBlockHeader* block = BlockOf(item);
  // While other items stay in use, the slot goes to the front of the free list and its generation
  // advances. The Generations array is allocated at the first free in a block, and slots never
  // freed read 0.
  if (block->UsedItems > 1) {
    // The slot's next record must not have this one's serial.
    if (block->Generations == nullptr) {
      block->Generations = static_cast<Cardinal*>(std::calloc(block->ItemCount, sizeof(Cardinal)));
      if (block->Generations == nullptr) throw EOutOfMemory(RtlMessages::SOutOfMemory);
    }
    item->Flag = flFree;
    Cardinal& generation = block->Generations[IndexOf(block, item)];
    if (generation == MaxItemGeneration) {
      // The slot's generations are used up: the block takes a new id, so that
      // the serials of its records so far name none of its records to come.
      block->Id = FNextBlockId++;
      generation = 0;
    } else {
      ++generation;
    }
    const TItemLink link = LinkOf(item);
    item->PrevLink = 0;
    item->NextLink = LinkOf(FirstFree);
    if (FirstFree != nullptr) FirstFree->PrevLink = link;
    FirstFree = item;
    --block->UsedItems;
    return;
  }
  // The block's last item in use: take its other items off the free list and
  // give the whole block back.
  item->Flag = flFree;
  // UsedItems was 1, so each other slot must be free; all of them leave the free list before the
  // memory goes.
  for (int i = 0; i < block->ItemCount; ++i) {
    TItemHeader* other = ItemAt(block, i);
    if (other == item) continue;
    Assert(other->Flag == flFree, MemDataUnit);
    UnlinkFree(other);
  }
  FreeBlock(block, false);
}

void TBlockManager::PutRecord(TItemHeader* item, const Byte* rec) const {
  // Each of these copies RecordSize bytes between an item's record area and a buffer of at least
  // that size.
  std::memcpy(GetRecordPtr(item), rec, static_cast<size_t>(RecordSize));
}

void TBlockManager::GetRecord(TItemHeader* item, Byte* rec) const {
  std::memcpy(rec, GetRecordPtr(item), static_cast<size_t>(RecordSize));
}

void TBlockManager::CopyRecord(TItemHeader* itemSrc, TItemHeader* itemDest) const {
  std::memcpy(GetRecordPtr(itemDest), GetRecordPtr(itemSrc), static_cast<size_t>(RecordSize));
}

// Confirms that item lies on a slot boundary inside a known block before reading it, then that the
// slot is used and its serial matches. A serial is the block Id shifted by ItemGenerationBits,
// combined with the slot's generation. Freeing a slot bumps its generation, so an old serial stops
// matching, and serial 0 never matches.
bool TBlockManager::IsLiveItem(const TItemHeader* item, UInt64 serial) const {
  if (item == nullptr || serial == 0) return false;
  auto p = reinterpret_cast<const Byte*>(item);
  auto it = FBlocks.upper_bound(p);
  if (it == FBlocks.begin()) return false;
  --it;
  TBlockHeader* block = it->second;
  auto first = reinterpret_cast<const Byte*>(FirstItemOf(block));
  if (p < first) return false;
  size_t offset = static_cast<size_t>(p - first);
  if (offset % ItemSize() != 0 || offset / ItemSize() >= block->ItemCount) return false;
  return item->Flag == flUsed && (block->Id << ItemGenerationBits | GenerationOf(block, item)) == serial;
}

Integer TBlockManager::SavedOrder(const TItemHeader* item) const {
  TBlockHeader* block = BlockOf(item);
  // A block without a SavedOrders array reads 0 for every slot.
  return block->SavedOrders != nullptr ? block->SavedOrders[IndexOf(block, item)] : 0;
}

void TBlockManager::SetSavedOrder(const TItemHeader* item, Integer order) {
  TBlockHeader* block = BlockOf(item);
  if (block->SavedOrders == nullptr) {
    // Setting 0 on a block with no array leaves it unallocated, because 0 is what it would read
    // anyway.
    if (order == 0) return;
    block->SavedOrders = static_cast<Integer*>(std::calloc(block->ItemCount, sizeof(Integer)));
    if (block->SavedOrders == nullptr) throw EOutOfMemory(RtlMessages::SOutOfMemory);
  }
  block->SavedOrders[IndexOf(block, item)] = order;
}
