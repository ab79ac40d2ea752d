// The page cache's part in opening and closing an index (internal to the
// storage engine).
#pragma once

#include "storage/index_file.h"
#include "storage/page_slots.h"
#include "storage/storage_state.h"

namespace kalvost {

// GetPage when no slot shows the page.
CacheSlot& LoadPage(IndexFile& x, int16_t pageNo);

// GetPage, inline for the B-tree: the search of the slots runs several
// times for every insert.
inline CacheSlot& FindPage(IndexFile& x, int16_t pageNo) {
  if (CacheSlot* shown = ShownPage(x, pageNo)) return *shown;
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
