// The pages of an index built on a thread of its own (index_build.h),
// internal to the storage engine: the five slots of the build's cache and
// the entries its pages are kept in, with page numbers handed out from
// memory. Nothing here, nor anything it calls, reads or writes a file: a
// build has none (its pages reach the file on the program's thread, when
// the build is taken over and its index closed).
//
// Which slot a page takes, and so the image a new page starts from, is
// decided exactly as GetPage and NewPage decide it for an index being built
// on the program's thread (page_cache.cpp); the slots of a build's cache are
// never dirty (a change marks the entry), so taking one writes nothing.
#pragma once

#include <cstdint>

#include "storage/index_file.h"
#include "storage/page_slots.h"

namespace kalvost {

// GetPage for the build's index x, when no slot shows the page.
// REQUIRES: x.building, and x made page pageNo.
CacheSlot& LoadBuiltPage(IndexFile& x, int16_t pageNo);

inline CacheSlot& FindBuiltPage(IndexFile& x, int16_t pageNo) {
  if (CacheSlot* shown = ShownPage(x, pageNo)) return *shown;
  return LoadBuiltPage(x, pageNo);
}

// NewPage for the build's index x: the next page number of its new file,
// or the storage error exit (deferred, thrown) for a file that cannot take
// another record, as AllocateRecord gives them.
// REQUIRES: x.building, x.file new (no free record).
CacheSlot& NewBuiltPage(IndexFile& x, int16_t& pageNo);

// ReleaseSlots for the build's index: its slots let go of the entries and
// keep copies of what they showed. Nothing is written.
void ReleaseBuiltSlots(IndexFile& x);

}  // namespace kalvost
