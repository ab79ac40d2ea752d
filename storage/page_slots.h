// What the five cache slots and the entries of an index being built do in
// memory alone (internal to the storage engine): the cache (page_cache.cpp)
// puts the file around them, and a build on a thread of its own
// (build_pages.cpp) uses them as they are. Nothing here reaches a file.
#pragma once

#include <cassert>
#include <cstdint>

#include "storage/index_file.h"
#include "storage/storage_state.h"

namespace kalvost {

// Each of the slot numbers 1-5 once (the order list's invariant).
bool OrderOk(const std::array<int, 5>& order);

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
  assert(OrderOk(o));
}

// The page's image when a slot of this thread's cache shows page pageNo
// of x (the slot then moves to the most recent end), else none.
inline CacheSlot* ShownPage(IndexFile& x, int16_t pageNo) {
  PageCache& cache = ActivePageCache();
  for (int s = 1; s <= 5; ++s) {
    CacheSlot& slot = cache.slots[static_cast<std::size_t>(s)];
    if (slot.pageNo == pageNo && slot.owner == &x) {
      if (cache.order[4] != s) MoveToMostRecent(s);
      return slot.kept != nullptr ? slot.kept : &slot;
    }
  }
  return nullptr;
}

CacheSlot& Slot(int slotNo);

// The entry of a page the index being built has made, or none.
CacheSlot* MadeEntry(IndexFile& x, int16_t pageNo);

// Slot slotNo shows page pageNo of x, its own image or the entry kept, and
// becomes the most recent. Returns what it shows.
CacheSlot& Show(int slotNo, IndexFile& x, int16_t pageNo, CacheSlot* kept);

// Slot slotNo shows entry e of a page x made before (as it would show the
// page read back from x's file).
CacheSlot& ShowMadePage(int slotNo, IndexFile& x, int16_t pageNo, CacheSlot& e);

// Page pageNo, just allocated, made in an entry of x (an index being
// built) from the image slot slotNo shows, and shown there.
CacheSlot& ShowNewBuiltPage(int slotNo, IndexFile& x, int16_t pageNo);

// A slot that lets go of an entry without taking another page at once
// keeps a copy of it as its own image, as a slot keeps the last page it held.
void KeepOwnImage(CacheSlot& slot);

}  // namespace kalvost
