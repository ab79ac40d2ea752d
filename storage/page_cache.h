// The page cache's part in opening and closing an index (internal to the
// storage engine).
#pragma once

#include "storage/index_file.h"
#include "storage/storage_state.h"

namespace kalvost {

// Slot slotNo to the most recently used end of the order list.
inline void MoveToMostRecent(int slotNo) {
  // Written out for the five places: this runs several times per insert,
  // and a loop of it becomes a call to move memory.
  auto& o = ActivePageCache().order;
  if (o[4] == slotNo) return;
  if (o[3] != slotNo) {
    if (o[2] != slotNo) {
      if (o[1] != slotNo) o[0] = o[1];  // slotNo is o[0]
      o[1] = o[2];
    }
    o[2] = o[3];
  }
  o[3] = o[4];
  o[4] = slotNo;
}

// GetPage when no slot shows the page.
CacheSlot& LoadPage(IndexFile& x, int16_t pageNo);

// GetPage, inline for the B-tree: the search of the slots runs several
// times for every insert.
inline CacheSlot& FindPage(IndexFile& x, int16_t pageNo) {
  PageCache& cache = ActivePageCache();
  for (int s = 1; s <= 5; ++s) {
    CacheSlot& slot = cache.slots[static_cast<std::size_t>(s)];
    if (slot.pageNo == pageNo && slot.owner == &x) {
      if (cache.order[4] != s) MoveToMostRecent(s);
      return slot.kept != nullptr ? *slot.kept : slot;
    }
  }
  return LoadPage(x, pageNo);
}

// Releases every slot of x; a dirty one is written first unless x's file is
// damaged. Slots keep their places in the order list.
void ReleaseSlots(IndexFile& x);

// Writes the pages an index being built has kept, in page order, and lets
// them go; nothing is written to a damaged file.
void WriteBuiltPages(IndexFile& x);

// Releases every slot of x without writing: for a descriptor that is made or
// opened afresh while stale pages of an earlier file might still be cached.
void DropSlots(IndexFile& x);

}  // namespace kalvost
