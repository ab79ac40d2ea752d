#include "sorting/sort_engine.h"

#include <cassert>
#include <cstring>
#include <new>
#include <string_view>

#include "console/walk_display.h"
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

int64_t PageOffset(int32_t page) {
  return static_cast<int64_t>(page) * sortEngine.plan.blocks * kBlockBytes;
}

void WritePage(const SortSlot& slot) {
  if (host::WriteWorkBytes(sortEngine.workFile, PageOffset(slot.page), slot.buffer,
                           static_cast<std::size_t>(sortEngine.plan.pageBytes)) != 0)
    Fail(sorterr::kWriteFailed);
}

void ReadPage(SortSlot& slot, int32_t page) {
  if (host::ReadWorkBytes(sortEngine.workFile, PageOffset(page), slot.buffer,
                          static_cast<std::size_t>(sortEngine.plan.pageBytes)) != 0)
    Fail(sorterr::kReadFailed);
}

void ShowSlot(int slot) {
  // Called for every element access: the bar is rewritten only when the
  // slot changes, and drawn when the terminal is due (see ShowWalkHeader).
  if (slot == sortEngine.shownSlot) return;
  sortEngine.shownSlot = slot;
  char text[24] = "Sort on Page: ";
  std::size_t length = 14;
  if (slot >= 10) text[length++] = static_cast<char>('0' + slot / 10);
  text[length++] = static_cast<char>('0' + slot % 10);
  ShowWalkHeader(std::string_view(text, length));
}

// No two slots hold the same page.
[[maybe_unused]] bool SlotPagesDistinct() {
  const int p = sortEngine.plan.slots;
  for (int a = 0; a < p; ++a)
    for (int b = a + 1; b < p; ++b)
      if (sortEngine.slots[static_cast<std::size_t>(a)].page == sortEngine.slots[static_cast<std::size_t>(b)].page)
        return false;
  return true;
}

void ReleaseBuffers() {
  for (int k = kMaxSortSlots - 1; k >= 0; --k) {
    delete[] sortEngine.slots[static_cast<std::size_t>(k)].buffer;
    sortEngine.slots[static_cast<std::size_t>(k)].buffer = nullptr;
  }
  delete[] sortEngine.pivotBuffer;
  sortEngine.pivotBuffer = nullptr;
  delete[] sortEngine.swapBuffer;
  sortEngine.swapBuffer = nullptr;
}

bool AllocateBuffers() {
  auto item = static_cast<std::size_t>(sortEngine.itemSize);
  sortEngine.swapBuffer = new (std::nothrow) uint8_t[item];
  sortEngine.pivotBuffer = new (std::nothrow) uint8_t[item];
  if (sortEngine.swapBuffer == nullptr || sortEngine.pivotBuffer == nullptr) return false;
  for (int k = 0; k < sortEngine.plan.slots; ++k) {
    uint8_t*& buffer = sortEngine.slots[static_cast<std::size_t>(k)].buffer;
    buffer = new (std::nothrow) uint8_t[static_cast<std::size_t>(sortEngine.plan.pageBytes)];
    if (buffer == nullptr) return false;
  }
  return true;
}

// The work file goes when the run ends, however it ends.
void EndRun() {
  if (sortEngine.workFileMade) host::RemoveWorkFile(sortEngine.workFile);
  sortEngine.workFileMade = false;
  ReleaseBuffers();
}

// The iterative quicksort on the item numbers, the larger part of every
// split kept on the stack and the smaller one done next. So the range worked
// on with d entries on the stack holds at most n / 2^d items, and a split
// pushes only from a range of two items or more: for 32 767 items the stack
// never holds more than 15 of its 20 entries.
void Quicksort() {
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
  const int size = sortEngine.itemSize;
  auto less = sortEngine.routines.less;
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
      EnsureResident(mid, i, j);
      if (failed()) return;
      std::memcpy(sortEngine.pivotBuffer, ItemAddress(mid), static_cast<std::size_t>(size));
      do {
        EnsureResident(i, j, mid);
        if (failed()) return;
        while (less(ItemAddress(i), sortEngine.pivotBuffer)) {
          ++i;
          EnsureResident(i, j, mid);
          if (failed()) return;
        }
        EnsureResident(j, i, mid);
        if (failed()) return;
        while (less(sortEngine.pivotBuffer, ItemAddress(j))) {
          --j;
          EnsureResident(j, i, mid);
          if (failed()) return;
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
    for (int k = 0; k < sortEngine.plan.slots; ++k) {
      SortSlot& slot = sortEngine.slots[static_cast<std::size_t>(k)];
      slot.page = k;
      slot.dirty = false;
    }
    sortEngine.routines.input();
    if (sortEngine.errorCode == sorterr::kOk) {
      for (int k = 0; k < sortEngine.plan.slots; ++k) sortEngine.slots[static_cast<std::size_t>(k)].dirty = true;
      if (sortEngine.itemCount > 0) Quicksort();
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

void SortRelease(const void* item) {
  if (sortEngine.errorCode != sorterr::kOk) return;
  if (sortEngine.itemCount == kMaxSortItems) Fail(sorterr::kTooManyItems);  // this item is still kept
  const int32_t p = sortEngine.plan.slots;
  SortSlot& last = sortEngine.slots[static_cast<std::size_t>(p - 1)];
  if (sortEngine.fillPage >= p && sortEngine.fillPosition == 0) {
    if (sortEngine.fillPage == p) {
      if (host::CreateWorkFile(sortEngine.workFile, kSortWorkFileName) != 0) {
        Fail(sorterr::kCannotCreate);
        return;
      }
      sortEngine.workFileMade = true;
      // Pages 0 to P-2 stay in their slots; writing them only reserves
      // their place in the file (and finds a full disk now).
      for (int k = 0; k < p - 1; ++k) WritePage(sortEngine.slots[static_cast<std::size_t>(k)]);
    }
    WritePage(last);
    ++last.page;
  }
  int32_t slot = sortEngine.fillPage < p - 1 ? sortEngine.fillPage : p - 1;
  // Pages 0 to P-2 stay in their slots while the items come; the last slot
  // holds the page being filled from P-1 on.
  assert(sortEngine.slots[static_cast<std::size_t>(slot)].page == sortEngine.fillPage);
  assert(sortEngine.fillPosition < sortEngine.plan.perPage);
  std::memcpy(sortEngine.slots[static_cast<std::size_t>(slot)].buffer +
                  static_cast<std::size_t>(sortEngine.fillPosition) * static_cast<std::size_t>(sortEngine.itemSize),
              item, static_cast<std::size_t>(sortEngine.itemSize));
  ++sortEngine.itemCount;
  if (++sortEngine.fillPosition == sortEngine.plan.perPage) {
    sortEngine.fillPosition = 0;
    ++sortEngine.fillPage;
  }
  // Item n is at page n div K, place n mod K.
  assert(static_cast<int64_t>(sortEngine.fillPage) * sortEngine.plan.perPage + sortEngine.fillPosition ==
         sortEngine.itemCount);
}

void EnsureResident(int32_t x, int32_t keep1, int32_t keep2) {
  if (sortEngine.errorCode != sorterr::kOk) return;
  const int32_t page = PageOf(x);
  const int p = sortEngine.plan.slots;
  for (int k = 0; k < p; ++k)
    if (sortEngine.slots[static_cast<std::size_t>(k)].page == page) return;
  const int32_t kept1 = PageOf(keep1);
  const int32_t kept2 = PageOf(keep2);
  // At least three slots, each with a page of its own, and at most two
  // kept: a victim is always found.
  assert(p >= 3 && SlotPagesDistinct());
  for (int k = 0; k < p; ++k) {
    SortSlot& victim = sortEngine.slots[static_cast<std::size_t>(k)];
    if (victim.page == kept1 || victim.page == kept2) continue;
    if (victim.dirty) {
      WritePage(victim);
      if (sortEngine.errorCode != sorterr::kOk) return;
    }
    ReadPage(victim, page);
    victim.page = page;
    victim.dirty = false;
    assert(SlotPagesDistinct());
    return;
  }
}

uint8_t* ItemAddress(int32_t n) {
  const int32_t page = PageOf(n);
  for (int k = 0; k < sortEngine.plan.slots; ++k) {
    SortSlot& slot = sortEngine.slots[static_cast<std::size_t>(k)];
    if (slot.page != page) continue;
    ShowSlot(k);
    return slot.buffer + static_cast<std::size_t>(n - page * sortEngine.plan.perPage) *
                             static_cast<std::size_t>(sortEngine.itemSize);
  }
  // Not resident: only after a failed page access, which ends the sort.
  assert(sortEngine.errorCode != sorterr::kOk);
  Fail(sorterr::kReadFailed);
  return sortEngine.swapBuffer;
}

void SwapItems(int32_t i, int32_t j) {
  auto size = static_cast<std::size_t>(sortEngine.itemSize);
  uint8_t* a = ItemAddress(i);
  uint8_t* b = ItemAddress(j);
  std::memcpy(sortEngine.swapBuffer, a, size);
  std::memcpy(a, b, size);
  std::memcpy(b, sortEngine.swapBuffer, size);
  const int32_t pi = PageOf(i), pj = PageOf(j);
  for (int k = 0; k < sortEngine.plan.slots; ++k) {
    SortSlot& slot = sortEngine.slots[static_cast<std::size_t>(k)];
    if (slot.page == pi || slot.page == pj) slot.dirty = true;
  }
}

void SortReturn(void* item) {
  if (sortEngine.errorCode != sorterr::kOk) return;
  EnsureResident(sortEngine.outputPosition, sortEngine.itemCount - 1, -sortEngine.plan.perPage);
  if (sortEngine.errorCode != sorterr::kOk) return;
  std::memcpy(item, ItemAddress(sortEngine.outputPosition), static_cast<std::size_t>(sortEngine.itemSize));
  ++sortEngine.outputPosition;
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
