// The page cache's part in opening and closing an index (internal to the
// storage engine).
#pragma once

#include "storage/index_file.h"

namespace kalvost {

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
