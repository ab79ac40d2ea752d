// The quicksort of the file list, for any table of items numbered from 1.
//
// Stored files depend on its exact order: the sorted mask save reorders
// fields with equal keys the way this algorithm does, so it is one
// algorithm for both uses.
#pragma once

#include <cstddef>
#include <utility>

namespace kalvost {

// Sorts items[lo..hi] ascending; compare(a, b) gives -1, 0 or 1. The pivot
// is a copy of the middle item; not stable.
template <class Items, class Compare>
void MiddlePivotQuicksort(Items& items, int lo, int hi, Compare compare) {
  if (lo >= hi) return;
  const auto pivot = items[static_cast<std::size_t>((lo + hi) / 2)];
  int i = lo;
  int j = hi;
  do {
    while (compare(items[static_cast<std::size_t>(i)], pivot) == -1) ++i;
    while (compare(items[static_cast<std::size_t>(j)], pivot) == 1) --j;
    if (i <= j) {
      std::swap(items[static_cast<std::size_t>(i)], items[static_cast<std::size_t>(j)]);
      ++i;
      --j;
    }
  } while (i <= j);
  MiddlePivotQuicksort(items, lo, j, compare);
  MiddlePivotQuicksort(items, i, hi, compare);
}

}  // namespace kalvost
