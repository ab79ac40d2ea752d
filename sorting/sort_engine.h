// The sort engine: orders items of a fixed size by a key, planned for a
// fixed memory budget.
//
// The items are kept in equal pages. The plan gives as many page slots as
// the budget allows; when there are more items than the slots hold, the
// work file "Kalvorin.TMP" is made in the current directory for the other
// pages. An iterative quicksort works on this paged array, every element
// access going through the slots; afterwards the items are handed back one
// by one in ascending order.
//
// Memory plan for a budget of M bytes and items of I bytes:
//   A = M - 2 I - 2000         (two scratch items and a reserve)
//   P = max(3, trunc(A / 65534 + 1))          page slots
//   B = trunc(A / 128) div P, rounded down to a multiple of 4 above 20
//   S = 128 B                                  page size in bytes
//   K = trunc(S / I)                           items per page
// Item n lives in page n div K at byte (n mod K) I.
//
// The budget is fixed at 655 360 bytes, the memory the database's own DOS
// programs had: for 256-byte records that gives 10 slots of 65 024 bytes,
// 254 records a page, so up to 2 540 records sort without the work file. The
// order of the output does not depend on the budget: the quicksort works on
// item numbers, and the pages only decide where an item is kept.
//
// Every page stays in memory all the same (a full data file is 8.4 MB), and
// the quicksort moves small entries (an item's number and the first bytes of
// its key) instead of whole items: it makes exactly the comparisons and
// swaps of the quicksort on the items themselves, so the order, equal keys
// included, is the same. The slots are kept as the plan has them, page
// numbers and victims as on a paged run, because the header bar names the
// slot of every access; the work file is made when the items outgrow the
// slots and removed at the end, but no page goes to it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/work_file.h"

namespace kalvost {

constexpr int32_t kSortMemoryBudget = 655360;
constexpr int kMaxSortSlots = 11;
// Items numbered 0 to 32 766 at most (a record file and its header).
constexpr int32_t kMaxSortItems = 32767;
inline constexpr std::string_view kSortWorkFileName = "Kalvorin.TMP";

// The engine's error codes ("Sort_Error: " and the code).
namespace sorterr {
constexpr int32_t kOk = 0;
constexpr int32_t kNoRoom = 3;         // the budget gives no room for one item per page
constexpr int32_t kBadItemSize = 8;    // itemSize below 2
constexpr int32_t kTooManyItems = 9;   // more than 32 767 items released
constexpr int32_t kWriteFailed = 10;   // writing a page to the work file
constexpr int32_t kReadFailed = 11;    // reading a page from the work file
constexpr int32_t kCannotCreate = 12;  // creating the work file
}  // namespace sorterr

struct SortPlan {
  double available = 0;   // A
  int32_t slots = 0;      // P
  int32_t blocks = 0;     // B, 128-byte blocks a page
  int32_t pageBytes = 0;  // S
  int32_t perPage = 0;    // K
};
// The plan for a budget (cut to kSortMemoryBudget, which keeps P at 10 or
// less) and an item size.
SortPlan PlanSort(int32_t budget, int itemSize);

// A slot: the page it holds now; buffer is that page's memory (null
// outside a run).
struct SortSlot {
  uint8_t* buffer = nullptr;
  int32_t page = 0;
  bool dirty = false;
};

// What the quicksort moves: the item at a place, and for the record sort
// the first eight bytes of its folded key, big-endian, so that most
// comparisons are one of two numbers.
struct SortEntry {
  uint64_t head = 0;
  int32_t item = 0;
};

// The routines a sort run calls: the input routine releases the items with
// SortRelease, the output routine takes them back with SortReturn until
// SortEnd, and less(a, b) orders two items.
struct SortRoutines {
  void (*input)() = nullptr;
  void (*output)() = nullptr;
  bool (*less)(const uint8_t* a, const uint8_t* b) = nullptr;
};

struct SortEngineState {
  int32_t memoryBudget = kSortMemoryBudget;
  SortRoutines routines;
  int itemSize = 0;
  SortPlan plan;
  std::array<SortSlot, kMaxSortSlots> slots{};
  uint8_t* store = nullptr;            // the pages, side by side
  std::size_t storeBytes = 0;
  std::vector<uint8_t*> pages;         // page p's K items, in the order released
  std::vector<int8_t> slotOfPage;      // page -> the slot that holds it, or -1
  std::vector<SortEntry> entries;      // place n -> the item there now
  std::vector<uint16_t> pageOfPlace;   // place n -> n div K (32 767 pages at most)
  // The record sort's folded keys, keyLength bytes an item (empty when the
  // comparison is not SortLess).
  std::vector<uint8_t> keys;
  bool keyed = false;
  uint8_t* swapBuffer = nullptr;
  uint8_t* pivotBuffer = nullptr;
  int32_t errorCode = 0;
  bool workFileMade = false;
  host::WorkFile workFile;
  int32_t itemCount = 0;
  int32_t fillPage = 0;
  int32_t fillPosition = 0;
  int32_t outputPosition = 0;
  int shownSlot = -1;   // the slot of the last access (-1: none yet)
  int passedSlot = -1;  // the slot the header bar was last handed
  int unpassedChanges = 0;
  bool sorting = false;  // the quicksort runs (see ShowSlot)
  // The sort field of a record sort: its place in the record text, cut to
  // 80 characters.
  int keyStart = 0;
  int keyLength = 0;
};

extern SortEngineState sortEngine;

// Releases what a sort left (memory, work file) and puts the engine back.
void ResetSortEngineState();

// The whole sort with sortEngine.routines: plan, input, sorting, output,
// clean-up. The result is the error code.
int32_t SortItems(int itemSize);
void SortRelease(const void* item);
void SortReturn(void* item);
bool SortEnd();

// The record comparison: the sort field's text (keyStart, keyLength within
// the record text) by CompareNoCase.
bool SortLess(const uint8_t* a, const uint8_t* b);

// Page access (inside a sort run), by place: EnsureResident brings the page
// of place x into a slot (keeping the pages of keep1 and keep2), ItemAddress
// names the slot of place n on the header bar and gives the item there now,
// SwapItems exchanges the items of two places.
void EnsureResident(int32_t x, int32_t keep1, int32_t keep2);
uint8_t* ItemAddress(int32_t n);
void SwapItems(int32_t i, int32_t j);

}  // namespace kalvost
