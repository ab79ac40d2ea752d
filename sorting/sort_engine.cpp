#include "sorting/sort_engine.h"

#include <cassert>
#include <cstring>
#include <new>
#include <utility>
#include <string_view>

#include "console/walk_display.h"
#include "platform/large_memory.h"
#include "platform/strings.h"

namespace kalvost {

SortEngineState sortEngine;

namespace {

constexpr int kStackSize = 20;
constexpr int kBlockBytes = 128;

// The first failure of a run is the one reported.
void Fail(int32_t code) {
  if (sortEngine.errorCode == sorterr::kOk) sortEngine.errorCode = code;
}

int32_t PageOf(int32_t n) { return n / sortEngine.plan.perPage; }  // -K gives page -1

// Where item k (by release order) is kept.
uint8_t* ItemData(int32_t k) {
  const int32_t page = k / sortEngine.plan.perPage;
  return sortEngine.pages[static_cast<std::size_t>(page)] +
         static_cast<std::size_t>(k - page * sortEngine.plan.perPage) * static_cast<std::size_t>(sortEngine.itemSize);
}

// The header bar names the slot of the access (see ShowWalkHeader, which
// draws it when the terminal is due).
void PassSlot() {
  sortEngine.passedSlot = sortEngine.shownSlot;
  sortEngine.unpassedChanges = 0;
  const int slot = sortEngine.shownSlot;
  char text[24] = "Sort on Page: ";
  std::size_t length = 14;
  if (slot >= 10) text[length++] = static_cast<char>('0' + slot / 10);
  text[length++] = static_cast<char>('0' + slot % 10);
  ShowWalkHeader(std::string_view(text, length));
}

// Called for every element access. While the quicksort runs the slot
// changes at almost every comparison (i and j lie in different pages), a
// million times for a full data file: the bar is handed the slot only at
// every kChangesPerPass-th change (the terminal is redrawn at most every
// 30 ms, and these come a few microseconds apart) and at the end.
constexpr int kChangesPerPass = 256;
void ShowSlot(int slot) {
  if (slot == sortEngine.shownSlot) return;
  sortEngine.shownSlot = slot;
  if (sortEngine.sorting && ++sortEngine.unpassedChanges < kChangesPerPass) return;
  PassSlot();
}

// No two slots hold the same page, and the page map says which holds what.
[[maybe_unused]] bool SlotsConsistent() {
  const int p = sortEngine.plan.slots;
  for (int a = 0; a < p; ++a) {
    const int32_t page = sortEngine.slots[static_cast<std::size_t>(a)].page;
    if (sortEngine.slotOfPage[static_cast<std::size_t>(page)] != a) return false;
    for (int b = a + 1; b < p; ++b)
      if (page == sortEngine.slots[static_cast<std::size_t>(b)].page) return false;
  }
  return true;
}

// Slot k takes page `page` (which the map has room for).
void GiveSlot(int k, int32_t page) {
  SortSlot& slot = sortEngine.slots[static_cast<std::size_t>(k)];
  sortEngine.slotOfPage[static_cast<std::size_t>(slot.page)] = -1;
  slot.page = page;
  sortEngine.slotOfPage[static_cast<std::size_t>(page)] = static_cast<int8_t>(k);
  slot.buffer = static_cast<std::size_t>(page) < sortEngine.pages.size()
                    ? sortEngine.pages[static_cast<std::size_t>(page)]
                    : nullptr;
}

// The slot that holds the page of place x, after bringing it in when it is
// not resident: the victim is the lowest slot whose page is neither that
// of keep1 nor that of keep2. A dirty victim would be written out first
// and the page read in; the pages all stay in memory, so only the slot's
// page changes.
int SlotFor(int32_t x, int32_t keep1, int32_t keep2) {
  const int32_t page = sortEngine.pageOfPlace[static_cast<std::size_t>(x)];
  const int held = sortEngine.slotOfPage[static_cast<std::size_t>(page)];
  if (held >= 0) return held;
  const int32_t kept1 = PageOf(keep1);
  const int32_t kept2 = PageOf(keep2);
  const int p = sortEngine.plan.slots;
  // At least three slots, each with a page of its own, and at most two
  // kept: a victim is always found.
  assert(p >= 3 && SlotsConsistent());
  for (int k = 0; k < p; ++k) {
    const SortSlot& victim = sortEngine.slots[static_cast<std::size_t>(k)];
    if (victim.page == kept1 || victim.page == kept2) continue;
    GiveSlot(k, page);
    sortEngine.slots[static_cast<std::size_t>(k)].dirty = false;
    assert(SlotsConsistent());
    return k;
  }
  return -1;  // not reached (see above)
}

void ReleaseBuffers() {
  host::GiveLargeMemory(sortEngine.store, sortEngine.storeBytes);
  sortEngine.store = nullptr;
  sortEngine.storeBytes = 0;
  std::vector<uint8_t*>().swap(sortEngine.pages);
  std::vector<int8_t>().swap(sortEngine.slotOfPage);
  std::vector<SortEntry>().swap(sortEngine.entries);
  std::vector<uint16_t>().swap(sortEngine.pageOfPlace);
  std::vector<uint8_t>().swap(sortEngine.keys);
  for (SortSlot& slot : sortEngine.slots) slot.buffer = nullptr;
  delete[] sortEngine.pivotBuffer;
  sortEngine.pivotBuffer = nullptr;
  delete[] sortEngine.swapBuffer;
  sortEngine.swapBuffer = nullptr;
}

bool AllocateBuffers() {
  auto item = static_cast<std::size_t>(sortEngine.itemSize);
  sortEngine.swapBuffer = new (std::nothrow) uint8_t[item];
  sortEngine.pivotBuffer = new (std::nothrow) uint8_t[item];
  return sortEngine.swapBuffer != nullptr && sortEngine.pivotBuffer != nullptr;
}

// The work file goes when the run ends, however it ends.
void EndRun() {
  sortEngine.sorting = false;
  if (sortEngine.workFileMade) host::RemoveWorkFile(sortEngine.workFile);
  sortEngine.workFileMade = false;
  ReleaseBuffers();
}

// The record sort's comparison on entries: the heads first, then the rest
// of the folded keys. Keys are all keyLength long, so bytewise order of the
// folded keys is CompareNoCase's order.
struct KeyedLess {
  const uint8_t* keys;
  std::size_t length;
  bool operator()(const SortEntry& a, const SortEntry& b) const {
    if (a.head != b.head) return a.head < b.head;
    if (length <= 8) return false;
    return std::memcmp(keys + static_cast<std::size_t>(a.item) * length + 8,
                       keys + static_cast<std::size_t>(b.item) * length + 8, length - 8) < 0;
  }
};

// Any other comparison, on the items themselves; the pivot is the copy of
// its item in the pivot buffer.
struct ItemLess {
  bool (*less)(const uint8_t* a, const uint8_t* b);
  bool operator()(const SortEntry& a, const SortEntry& /*pivot*/) const {
    return less(ItemData(a.item), sortEngine.pivotBuffer);
  }
  bool operator()(const SortEntry& /*pivot*/, const SortEntry& b, int /*pivotFirst*/) const {
    return less(sortEngine.pivotBuffer, ItemData(b.item));
  }
};

bool PivotLess(const KeyedLess& less, const SortEntry& pivot, const SortEntry& b) { return less(pivot, b); }
bool PivotLess(const ItemLess& less, const SortEntry& pivot, const SortEntry& b) { return less(pivot, b, 0); }

// The iterative quicksort on the places, the larger part of every split
// kept on the stack and the smaller one done next. So the range worked on
// with d entries on the stack holds at most n / 2^d items, and a split
// pushes only from a range of two items or more: for 32 767 items the stack
// never holds more than 15 of its 20 entries. Every element access goes
// through the slots as on a paged run: EnsureResident's victims and the
// header bar's slot are those of the items moving through pages.
template <typename Less>
void Quicksort(const Less& less) {
  struct Range {
    int32_t low, high;
  };
  Range stack[kStackSize];
  int top = 0;
  auto push = [&stack, &top](int32_t low, int32_t high) {
    // A split pushes only a range of two items or more, and it holds at
    // most n / 2^top of them: top stays below 15.
    assert(high >= low && high - low + 1 <= sortEngine.itemCount >> top && top < kStackSize);
    if (top == kStackSize) {
      Fail(sorterr::kNoRoom);  // cannot happen (see above); never a half-sorted file
      return;
    }
    stack[top++] = {low, high};
  };
  push(0, sortEngine.itemCount - 1);
  SortEntry* entries = sortEngine.entries.data();
  auto failed = [] { return sortEngine.errorCode != sorterr::kOk; };
  while (top > 0) {
    --top;
    int32_t l = stack[top].low;
    int32_t r = stack[top].high;
    do {
      // The range worked on with top entries on the stack holds at most
      // n / 2^top items.
      assert(l >= 0 && r < sortEngine.itemCount && r - l + 1 <= sortEngine.itemCount >> top);
      int32_t i = l;
      int32_t j = r;
      int32_t mid = i < j ? i + (j - i) / 2 : j + (i - j) / 2;
      const SortEntry pivot = entries[mid];
      ShowSlot(SlotFor(mid, i, j));
      std::memcpy(sortEngine.pivotBuffer, ItemData(pivot.item), static_cast<std::size_t>(sortEngine.itemSize));
      do {
        int slot = SlotFor(i, j, mid);
        ShowSlot(slot);
        while (less(entries[i], pivot)) {
          ++i;
          ShowSlot(SlotFor(i, j, mid));
        }
        ShowSlot(SlotFor(j, i, mid));
        while (PivotLess(less, pivot, entries[j])) {
          --j;
          ShowSlot(SlotFor(j, i, mid));
        }
        if (i <= j) {
          if (i != j) SwapItems(i, j);
          ++i;
          --j;
        }
      } while (i <= j);
      // The two parts [l, j] and [i, r] no longer overlap, and neither is
      // the whole range: each step makes the work smaller.
      assert(j < i && j < r && i > l);
      if (j - l < r - i) {
        if (i < r) push(i, r);
        r = j;
      } else {
        if (l < j) push(l, j);
        l = i;
      }
      if (failed()) return;
    } while (l < r);
  }
}

}  // namespace

void ResetSortEngineState() {
  EndRun();
  sortEngine = SortEngineState{};
}

SortPlan PlanSort(int32_t budget, int itemSize) {
  SortPlan plan;
  double m = budget < kSortMemoryBudget ? budget : kSortMemoryBudget;
  plan.available = m - 2.0 * itemSize - 2000.0;
  plan.slots = static_cast<int32_t>(plan.available / 65534.0 + 1.0);
  if (plan.slots < 3) plan.slots = 3;
  plan.blocks = static_cast<int32_t>(plan.available / kBlockBytes) / plan.slots;
  if (plan.blocks > 20) plan.blocks -= plan.blocks % 4;
  plan.pageBytes = plan.blocks * kBlockBytes;
  plan.perPage = itemSize > 0 ? static_cast<int32_t>(static_cast<double>(plan.pageBytes) / itemSize) : 0;
  return plan;
}

int32_t SortItems(int itemSize) {
  if (itemSize < 2) {
    sortEngine.errorCode = sorterr::kBadItemSize;
    return sortEngine.errorCode;
  }
  sortEngine.itemSize = itemSize;
  sortEngine.plan = PlanSort(sortEngine.memoryBudget, itemSize);
  if (sortEngine.plan.perPage <= 0) {
    sortEngine.errorCode = sorterr::kNoRoom;
    return sortEngine.errorCode;
  }
  // The budget is cut to kSortMemoryBudget, which keeps P at 10 or less;
  // a page holds K whole items.
  assert(sortEngine.plan.slots >= 3 && sortEngine.plan.slots < kMaxSortSlots);
  assert(sortEngine.plan.pageBytes == sortEngine.plan.blocks * kBlockBytes &&
         static_cast<int64_t>(sortEngine.plan.perPage) * itemSize <= sortEngine.plan.pageBytes);
  try {
    // The budget is fixed, not measured: an allocation that fails all the
    // same means that it does not fit.
    if (!AllocateBuffers()) {
      EndRun();
      sortEngine.errorCode = sorterr::kNoRoom;
      return sortEngine.errorCode;
    }
    sortEngine.errorCode = sorterr::kOk;
    sortEngine.workFileMade = false;
    sortEngine.itemCount = 0;
    sortEngine.fillPage = 0;
    sortEngine.fillPosition = 0;
    sortEngine.outputPosition = 0;
    sortEngine.shownSlot = -1;
    sortEngine.passedSlot = -1;
    sortEngine.unpassedChanges = 0;
    sortEngine.sorting = false;
    sortEngine.keyed = sortEngine.routines.less == SortLess;
    sortEngine.slotOfPage.assign(static_cast<std::size_t>(sortEngine.plan.slots), -1);
    for (int k = 0; k < sortEngine.plan.slots; ++k) {
      SortSlot& slot = sortEngine.slots[static_cast<std::size_t>(k)];
      slot.page = k;
      slot.dirty = false;
      slot.buffer = nullptr;
      sortEngine.slotOfPage[static_cast<std::size_t>(k)] = static_cast<int8_t>(k);
    }
    sortEngine.routines.input();
    if (sortEngine.errorCode == sorterr::kOk) {
      for (int k = 0; k < sortEngine.plan.slots; ++k) sortEngine.slots[static_cast<std::size_t>(k)].dirty = true;
      if (sortEngine.itemCount > 0) {
        // Every access asks for the page of a place: a table instead of a
        // division each time.
        sortEngine.pageOfPlace.resize(static_cast<std::size_t>(sortEngine.itemCount));
        for (int32_t n = 0, page = 0, at = 0; n < sortEngine.itemCount; ++n) {
          sortEngine.pageOfPlace[static_cast<std::size_t>(n)] = static_cast<uint16_t>(page);
          if (++at == sortEngine.plan.perPage) {
            at = 0;
            ++page;
          }
        }
        sortEngine.sorting = true;
        if (sortEngine.keyed) {
          Quicksort(KeyedLess{sortEngine.keys.data(), static_cast<std::size_t>(sortEngine.keyLength)});
        } else {
          Quicksort(ItemLess{sortEngine.routines.less});
        }
        sortEngine.sorting = false;
        if (sortEngine.passedSlot != sortEngine.shownSlot) PassSlot();
      }
      if (sortEngine.errorCode == sorterr::kOk) sortEngine.routines.output();
    }
  } catch (...) {
    EndRun();  // an error exit inside a routine: nothing is left behind
    throw;
  }
  EndRun();
  DrawPendingWalk();  // the page last shown, and what the routines showed
  return sortEngine.errorCode;
}

namespace {

// The folded key of an item and its first eight bytes as a number.
uint64_t KeepKey(const uint8_t* item) {
  const auto length = static_cast<std::size_t>(sortEngine.keyLength);
  const std::size_t at = sortEngine.keys.size();
  sortEngine.keys.resize(at + length);
  const uint8_t* key = item + 2 + sortEngine.keyStart;  // record bytes 2 onwards are the record text
  uint8_t* folded = sortEngine.keys.data() + at;
  uint64_t head = 0;
  for (std::size_t c = 0; c < length; ++c) {
    const uint8_t u = key[c];
    folded[c] = u >= 'a' && u <= 'z' ? static_cast<uint8_t>(u - 32) : u;
  }
  for (std::size_t c = 0; c < 8; ++c) head = head << 8 | (c < length ? folded[c] : 0);
  return head;
}

}  // namespace

void SortRelease(const void* item) {
  if (sortEngine.errorCode != sorterr::kOk) return;
  if (sortEngine.itemCount == kMaxSortItems) Fail(sorterr::kTooManyItems);  // this item is still kept
  const int32_t p = sortEngine.plan.slots;
  const int32_t perPage = sortEngine.plan.perPage;
  if (sortEngine.fillPosition == 0) {
    // A page begins: room for it in the page map. The pages lie side by
    // side in one block with room for every item a run may keep, taken at
    // the first: the memory is the system's only where items are written
    // (in large pages where it can be, a fault for every 2 MiB instead of
    // every 4 KiB), and it goes back to the system as a whole at the end of
    // the run.
    const std::size_t pageBytes = static_cast<std::size_t>(perPage) * static_cast<std::size_t>(sortEngine.itemSize);
    if (sortEngine.store == nullptr) {
      const std::size_t pageCount = static_cast<std::size_t>(kMaxSortItems / perPage + 1);
      sortEngine.storeBytes = pageCount * pageBytes;
      sortEngine.store = host::TakeLargeMemory(sortEngine.storeBytes);
      if (sortEngine.store == nullptr) {
        Fail(sorterr::kNoRoom);
        return;
      }
    }
    // Items 0 to 32 767 (the one past the limit is kept): page 32 767 div K
    // at the most.
    assert(sortEngine.pages.size() <= static_cast<std::size_t>(kMaxSortItems / perPage));
    uint8_t* page = sortEngine.store + sortEngine.pages.size() * pageBytes;
    sortEngine.pages.push_back(page);
    if (sortEngine.slotOfPage.size() < sortEngine.pages.size()) sortEngine.slotOfPage.push_back(-1);
    if (sortEngine.fillPage < p) sortEngine.slots[static_cast<std::size_t>(sortEngine.fillPage)].buffer = page;
    if (sortEngine.entries.capacity() == 0) {
      sortEngine.entries.reserve(static_cast<std::size_t>(kMaxSortItems));
      // The folded keys grow by one key an item: room for all at once, not
      // copied over and over as they grow.
      if (sortEngine.keyed)
        sortEngine.keys.reserve(static_cast<std::size_t>(kMaxSortItems) * static_cast<std::size_t>(sortEngine.keyLength));
    }
  }
  if (sortEngine.fillPage >= p && sortEngine.fillPosition == 0) {
    if (sortEngine.fillPage == p) {
      if (host::CreateWorkFile(sortEngine.workFile, kSortWorkFileName) != 0) {
        Fail(sorterr::kCannotCreate);
        return;
      }
      sortEngine.workFileMade = true;
    }
    // The last slot carries every later page in turn; the first P-1 pages
    // stay in their own slots.
    GiveSlot(p - 1, sortEngine.slots[static_cast<std::size_t>(p - 1)].page + 1);
  }
  int32_t slot = sortEngine.fillPage < p - 1 ? sortEngine.fillPage : p - 1;
  // Pages 0 to P-2 stay in their slots while the items come; the last slot
  // holds the page being filled from P-1 on.
  assert(sortEngine.slots[static_cast<std::size_t>(slot)].page == sortEngine.fillPage);
  assert(sortEngine.fillPosition < perPage);
  std::memcpy(sortEngine.slots[static_cast<std::size_t>(slot)].buffer +
                  static_cast<std::size_t>(sortEngine.fillPosition) * static_cast<std::size_t>(sortEngine.itemSize),
              item, static_cast<std::size_t>(sortEngine.itemSize));
  SortEntry entry;
  entry.item = sortEngine.itemCount;
  if (sortEngine.keyed) entry.head = KeepKey(static_cast<const uint8_t*>(item));
  sortEngine.entries.push_back(entry);
  ++sortEngine.itemCount;
  if (++sortEngine.fillPosition == perPage) {
    sortEngine.fillPosition = 0;
    ++sortEngine.fillPage;
  }
  // Item n is at page n div K, place n mod K.
  assert(static_cast<int64_t>(sortEngine.fillPage) * perPage + sortEngine.fillPosition == sortEngine.itemCount);
}

void EnsureResident(int32_t x, int32_t keep1, int32_t keep2) {
  if (sortEngine.errorCode != sorterr::kOk) return;
  (void)SlotFor(x, keep1, keep2);
}

uint8_t* ItemAddress(int32_t n) {
  const int held = sortEngine.slotOfPage[sortEngine.pageOfPlace[static_cast<std::size_t>(n)]];
  if (held < 0) {
    // Not resident: only after a failed page access, which ends the sort.
    assert(sortEngine.errorCode != sorterr::kOk);
    Fail(sorterr::kReadFailed);
    return sortEngine.swapBuffer;
  }
  ShowSlot(held);
  return ItemData(sortEngine.entries[static_cast<std::size_t>(n)].item);
}

void SwapItems(int32_t i, int32_t j) {
  // Both pages are resident; the bar names the slot of i, then of j, as
  // the copies of the items would.
  const int si = sortEngine.slotOfPage[sortEngine.pageOfPlace[static_cast<std::size_t>(i)]];
  const int sj = sortEngine.slotOfPage[sortEngine.pageOfPlace[static_cast<std::size_t>(j)]];
  assert(si >= 0 && sj >= 0);
  ShowSlot(si);
  ShowSlot(sj);
  std::swap(sortEngine.entries[static_cast<std::size_t>(i)], sortEngine.entries[static_cast<std::size_t>(j)]);
  sortEngine.slots[static_cast<std::size_t>(si)].dirty = true;
  sortEngine.slots[static_cast<std::size_t>(sj)].dirty = true;
}

void SortReturn(void* item) {
  if (sortEngine.errorCode != sorterr::kOk) return;
  EnsureResident(sortEngine.outputPosition, sortEngine.itemCount - 1, -sortEngine.plan.perPage);
  if (sortEngine.errorCode != sorterr::kOk) return;
  std::memcpy(item, ItemAddress(sortEngine.outputPosition), static_cast<std::size_t>(sortEngine.itemSize));
  ++sortEngine.outputPosition;
  // The items come back from all over memory: the one a few places on is
  // asked for now, so that it is in the cache when its turn comes.
  constexpr int32_t kAhead = 6;
  if (sortEngine.outputPosition + kAhead < sortEngine.itemCount) {
    const uint8_t* next = ItemData(sortEngine.entries[static_cast<std::size_t>(sortEngine.outputPosition + kAhead)].item);
    for (int at = 0; at < sortEngine.itemSize; at += 64) __builtin_prefetch(next + at);
  }
}

bool SortEnd() {
  return sortEngine.errorCode != sorterr::kOk || sortEngine.outputPosition >= sortEngine.itemCount;
}

bool SortLess(const uint8_t* a, const uint8_t* b) {
  // Record bytes 2 onwards are the record text.
  auto key = [](const uint8_t* record) {
    return std::string_view(reinterpret_cast<const char*>(record) + 2 + sortEngine.keyStart,
                            static_cast<std::size_t>(sortEngine.keyLength));
  };
  return CompareNoCase(key(a), key(b)) < 0;
}

}  // namespace kalvost
