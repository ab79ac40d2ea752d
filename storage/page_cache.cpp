// The page cache: five slots shared by every open index, and the order list
// of their slot numbers from least to most recently used.
//
// Invariants:
//   - order holds each of the slot numbers 1-5 exactly once.
//   - No two owned slots have the same (owner, pageNo).
//   - A slot is dirty only while it has an owner; its image is then the
//     page as it must reach the file, and it does so before the slot is
//     given to another page or the owner is closed, unless the owner's file
//     is damaged (nothing more is written to a damaged file).
//   - The slot returned by GetPage or NewPage stands at the most recently
//     used end, so the next GetPage or NewPage never takes it: a caller may
//     hold one slot across one further cache call (the page split does).
#include <algorithm>

#include "storage/page_cache.h"
#include "storage/page_format.h"
#include "storage/storage_state.h"

namespace kalvost {

namespace {

// One packed page, read or to be written.
uint8_t pageBuffer[kMaxPageBytes];

void MoveToMostRecent(int slotNo) {
  auto& order = storage.pageCache.order;
  auto at = std::find(order.begin(), order.end(), slotNo);
  std::rotate(at, at + 1, order.end());
}

CacheSlot& Slot(int slotNo) { return storage.pageCache.slots[static_cast<std::size_t>(slotNo)]; }

void WriteBack(CacheSlot& slot, IndexFile& owner) {
  if (!owner.file.damaged) {
    PackPage(slot.page, owner.keyLength, pageBuffer);
    WriteRecord(owner.file, slot.pageNo, pageBuffer);
  }
  slot.dirty = false;
}

// The least recently used slot, emptied: its page written if dirty.
int TakeLeastRecent() {
  int slotNo = storage.pageCache.order[0];
  CacheSlot& slot = Slot(slotNo);
  IndexFile* owner = slot.owner;
  slot.owner = nullptr;
  if (slot.dirty) WriteBack(slot, *owner);
  return slotNo;
}

}  // namespace

void InitPageCache() {
  for (int s = 1; s <= 5; ++s) {
    Slot(s).owner = nullptr;
    Slot(s).dirty = false;
  }
  storage.pageCache.order = {1, 2, 3, 4, 5};
}

CacheSlot& GetPage(IndexFile& x, int16_t pageNo) {
  for (int s = 1; s <= 5; ++s) {
    CacheSlot& slot = Slot(s);
    if (slot.owner == &x && slot.pageNo == pageNo) {
      MoveToMostRecent(s);
      return slot;
    }
  }
  int slotNo = TakeLeastRecent();
  CacheSlot& slot = Slot(slotNo);
  // Page numbers reach here from checked pages and headers; one outside the
  // file would read the header or past the end.
  if (pageNo < 1 || pageNo >= x.file.fileLength) ReportDamage(x.file);
  ReadRecord(x.file, pageNo, pageBuffer);
  if (!UnpackPage(pageBuffer, x.keyLength, x.file.fileLength, slot.page)) ReportDamage(x.file);
  slot.owner = &x;
  slot.pageNo = pageNo;
  slot.dirty = false;
  MoveToMostRecent(slotNo);
  return slot;
}

CacheSlot& NewPage(IndexFile& x, int16_t& pageNo) {
  int slotNo = TakeLeastRecent();
  CacheSlot& slot = Slot(slotNo);
  AllocateRecord(x.file, pageNo);
  // The image is not cleared: the caller sets count, leftChild and the
  // items it uses, and marks the slot dirty.
  slot.owner = &x;
  slot.pageNo = pageNo;
  slot.dirty = false;
  MoveToMostRecent(slotNo);
  return slot;
}

void MarkDirty(CacheSlot& slot) { slot.dirty = true; }

void ReleaseSlots(IndexFile& x) {
  for (int s = 1; s <= 5; ++s) {
    CacheSlot& slot = Slot(s);
    if (slot.owner != &x) continue;
    slot.owner = nullptr;
    if (slot.dirty) WriteBack(slot, x);
  }
}

void DropSlots(IndexFile& x) {
  for (int s = 1; s <= 5; ++s) {
    CacheSlot& slot = Slot(s);
    if (slot.owner != &x) continue;
    slot.owner = nullptr;
    slot.dirty = false;
  }
}

}  // namespace kalvost
