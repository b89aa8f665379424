// Fixed-size record slots handed out from blocks of items, reused through a
// free list; a block goes back to the platform when its last item is freed.
#pragma once

#include <deque>
#include <future>
#include <map>
#include <vector>

#include "platform/rtl/Types.h"
#include "table/Data.h"
#include "table/PageMemory.h"

struct TBlockHeader;

enum TItemFilterState : Byte { fsNotChecked = 0, fsNotOmitted = 1, fsOmitted = 2 };

// An item's Flag.
inline constexpr Byte flUsed = 1;
inline constexpr Byte flFree = 0;

// An item slot counts its reuses in 24 bits; with the id of its block, never
// reused, that names one record for good (see TBlockManager::SerialOf).
inline constexpr int ItemGenerationBits = 24;
inline constexpr Cardinal MaxItemGeneration = (Cardinal{1} << ItemGenerationBits) - 1;

// An item's link to another item of the same manager: 0 for none, else the
// number of the item's block in the manager's block table in the high 16
// bits and the item's slot in its block in the low 16. Half a pointer, and
// items never move, so a link stays good as long as both items live.
using TItemLink = Cardinal;
inline constexpr int ItemSlotBits = 16;

// One row of the store; its record buffer of RecordSize bytes follows
// directly, so a row costs its record and 14 bytes. The links are followed
// and set through the manager (NextOf, SetNext...). The order a record had
// before the first sort and the reuse count of its slot lie with its block.
// Packed to 2 bytes: records start 2-byte aligned (wide text in them is
// read in place), and the compiler reads the 32-bit fields wherever they
// fall. Read the fields by value: a reference to one may be misaligned.
#pragma pack(push, 2)
struct TItemHeader {
  TItemLink PrevLink;
  TItemLink NextLink;
  Integer Order;  // record number minus the store's offset; 0 when hidden
  TItemStatus Status : 2;
  TUpdateRecAction UpdateResult : 3;
  TItemFilterState FilterResult : 2;
  Byte Flag : 1;  // flUsed or flFree
};
#pragma pack(pop)
static_assert(sizeof(TItemHeader) == 14, "one small item header per row");

struct TBlockHeader {
  Word ItemCount;
  Word UsedItems;
  Word Number;  // in the manager's block table: the high half of its items' links
  bool Huge;    // a huge region of its own (PageMemory.h), not from the heap
  UInt64 Id;    // never given to another block of the manager
  // The saved order of each item (TBlockManager::SavedOrder), made when the
  // first is set.
  Integer* SavedOrders;
  // The generation of each slot (TBlockManager::SerialOf), made when the
  // first slot is freed while the block stays: a slot never freed has 0.
  Cardinal* Generations;
  TBlockHeader* Prev;
  TBlockHeader* Next;
};

class TBlockManager {
 public:
  TBlockManager() = default;
  ~TBlockManager();
  TBlockManager(const TBlockManager&) = delete;
  TBlockManager& operator=(const TBlockManager&) = delete;

  TItemHeader* AllocItem();
  void FreeItem(TItemHeader* item);
  TBlockHeader* AllocBlock(Word itemCount, bool standAloneBlock);
  TBlockHeader* ReAllocBlock(TBlockHeader* block, Word itemCount);
  void FreeBlock(TBlockHeader* block, bool standAloneBlock);
  void FreeAllBlocks();
  void AddFreeBlock();
  // A linked block of itemCount items (at most HugeBlockItems), all counted
  // as in use and none on the free list, their headers and records not yet
  // written: a load takes its records a block at a time and readies them a
  // stretch at a time (ChainItems), without building a free list and
  // taking it apart item by item. Counts down the items expected.
  TBlockHeader* AllocUsedBlock(Word itemCount);
  // Marks items from..from+count-1 of a block from AllocUsedBlock in use
  // and links each to the next; the first's previous and the last's next
  // stay unlinked.
  void ChainItems(TBlockHeader* block, size_t from, size_t count) const;
  // The items of a block that fills a huge region.
  size_t HugeBlockItems() const;

  static Byte* GetRecordPtr(TItemHeader* item) { return reinterpret_cast<Byte*>(item + 1); }

  // The item a link names; a link of 0 names none.
  TItemHeader* ItemOfLink(TItemLink link) const {
    if (link == 0) return nullptr;
    return reinterpret_cast<TItemHeader*>(FItemBases[link >> ItemSlotBits] + (link & 0xFFFF) * ItemSize());
  }
  TItemLink LinkOf(const TItemHeader* item) const {
    if (item == nullptr) return 0;
    const TBlockHeader* block = BlockOf(item);
    return TItemLink{block->Number} << ItemSlotBits | static_cast<TItemLink>(IndexOf(block, item));
  }
  TItemHeader* NextOf(const TItemHeader* item) const { return ItemOfLink(item->NextLink); }
  TItemHeader* PrevOf(const TItemHeader* item) const { return ItemOfLink(item->PrevLink); }
  void SetNext(TItemHeader* item, const TItemHeader* next) const { item->NextLink = LinkOf(next); }
  void SetPrev(TItemHeader* item, const TItemHeader* prev) const { item->PrevLink = LinkOf(prev); }
  void PutRecord(TItemHeader* item, const Byte* rec) const;
  void GetRecord(TItemHeader* item, Byte* rec) const;
  void CopyRecord(TItemHeader* itemSrc, TItemHeader* itemDest) const;
  static TItemHeader* FirstItemOf(TBlockHeader* block) { return reinterpret_cast<TItemHeader*>(block + 1); }
  TItemHeader* ItemAt(TBlockHeader* block, int index) const;

  // A number that names the record in item for good: no record the
  // manager holds later has it, in that slot or any other.
  UInt64 SerialOf(const TItemHeader* item) const {
    const TBlockHeader* block = BlockOf(item);
    return block->Id << ItemGenerationBits | GenerationOf(block, item);
  }
  // True when item points to an item slot of a block this manager holds and
  // that slot is in use with the given serial. Reads no released memory.
  bool IsLiveItem(const TItemHeader* item, UInt64 serial) const;

  // The record number an item had before the first full renumbering (0 when
  // none was saved; a new item has none).
  Integer SavedOrder(const TItemHeader* item) const;
  void SetSavedOrder(const TItemHeader* item, Integer order);

  Integer RecordSize = 0;
  TItemHeader* FirstFree = nullptr;
  TBlockHeader* FirstBlock = nullptr;
  // Items of the first blocks; a growing store gets blocks as large as the
  // items it already holds, up to one huge region, so that a large table
  // lies in few blocks that the system backs with huge pages.
  Word DefaultItemCount = 25;
  // The number of items about to be taken (a file being loaded): blocks are
  // then made for them at once, as large as a huge region takes, and the last
  // just large enough, so that no block is left mostly empty. 0 when unknown.
  // 0 also ends the load: a huge region made ready for it is given back.
  void ExpectItems(size_t count);

 private:
  Word NextBlockItemCount() const;
  static void FreeBlockMemory(TBlockHeader* block);
  // Unlisted from FBlocks and given back.
  void DropBlock(TBlockHeader* block);
  TBlockHeader* BlockOf(const TItemHeader* item) const {
    // Items are mostly taken, walked and given back block by block.
    auto p = reinterpret_cast<const Byte*>(item);
    if (FLastBlock != nullptr && p > reinterpret_cast<const Byte*>(FLastBlock) &&
        p < reinterpret_cast<const Byte*>(FirstItemOf(FLastBlock)) + ItemSize() * FLastBlock->ItemCount) {
      return FLastBlock;
    }
    return FindBlock(p);
  }
  TBlockHeader* FindBlock(const Byte* p) const;
  Cardinal GenerationOf(const TBlockHeader* block, const TItemHeader* item) const {
    return block->Generations != nullptr ? block->Generations[IndexOf(block, item)] : 0;
  }

  size_t ItemSize() const { return sizeof(TItemHeader) + static_cast<size_t>(RecordSize + 1) / 2 * 2; }
  void UnlinkFree(TItemHeader* item);

  static const TItemHeader* FirstItemOf(const TBlockHeader* block) {
    return reinterpret_cast<const TItemHeader*>(block + 1);
  }
  size_t IndexOf(const TBlockHeader* block, const TItemHeader* item) const {
    return static_cast<size_t>(reinterpret_cast<const Byte*>(item) - reinterpret_cast<const Byte*>(block + 1)) /
           ItemSize();
  }

  UInt64 FNextBlockId = 1;
  size_t FLinkedItems = 0;  // items of the linked blocks
  size_t FItemsToCome = 0;  // ExpectItems, counted down by AllocItem
  // Huge regions for new blocks: while a large store grows, the next is
  // made ready as this one fills.
  THugeRegionSpare FSpareRegion;
  // While expected items come (a file being loaded), the regions of the
  // next few full blocks, each made ready on a thread of its own: the
  // kernel's zeroing of fresh memory, most of a large load's work, runs on
  // several processors.
  std::deque<std::future<void*>> FRegionsAhead;
  static constexpr size_t RegionsAhead = 3;
  // A region for a block of expected items, with fullAfter full blocks
  // still to come after it.
  void* TakeExpectedRegion(size_t fullAfter);
  void DropRegionsAhead();
  // Every block held, by address, with its item count: lets a bookmark's item
  // be checked without touching memory that was given back.
  std::map<const Byte*, TBlockHeader*> FBlocks;
  mutable TBlockHeader* FLastBlock = nullptr;  // the block BlockOf found last
  // The block table that links are decoded by: the first item of each block
  // by its Number (0 is no block), and the numbers free for new blocks.
  std::vector<Byte*> FItemBases{nullptr};
  std::vector<Word> FFreeNumbers;
};
