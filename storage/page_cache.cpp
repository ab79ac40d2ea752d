// The page cache: five slots shared by every open index, and the order list
// of their slot numbers from least to most recently used.
//
// Invariants:
//   - order holds each of the slot numbers 1-5 exactly once.
//   - No two owned slots have the same (owner, pageNo) (asserted for an
//     index being built; a damaged file could list a page of its tree as
//     free, and NewPage would then give a page a slot shows already).
//   - A slot is dirty only while it has an owner; its image is then the
//     page as it must reach the file, and it does so before the slot is
//     given to another page or the owner is closed, unless the owner's file
//     is damaged (nothing more is written to a damaged file).
//   - The slot returned by GetPage or NewPage stands at the most recently
//     used end, so the next GetPage or NewPage never takes it: a caller may
//     hold one slot across one further cache call (the page split does).
//
// An index being built keeps every page it makes in an entry of its own
// (IndexFile::built), and GetPage and NewPage hand out that entry; the slot
// of the five that shows the page refers to it (kept) and takes its place
// in the order list as any slot does. What the slots decide is the same
// either way: which slot a page takes, and so which image a new page starts
// from (NewPage does not clear it, and the unused item slots of a page
// reach the file as they are). A page taken back from its entry is the page
// its file would have given back: the key characters after the index's key
// length do not reach a file, so they are made 0 as unpacking makes them.
// Every change the B-tree makes to a page is marked dirty at once, so an
// entry is always the page as its file would hold it.
//
// What the slots do in memory alone is in page_slots.cpp (where these
// invariants are asserted); an index built on a thread of its own goes
// through build_pages.cpp instead of this file, and so never reaches one.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <vector>

#include "storage/page_cache.h"
#include "storage/page_format.h"
#include "storage/page_slots.h"
#include "storage/storage_state.h"

namespace kalvost {

namespace {

// One packed page, read or to be written.
uint8_t pageBuffer[kMaxPageBytes];

void WriteBack(CacheSlot& slot, IndexFile& owner) {
  if (!owner.file.damaged) {
    PackPage(slot.page, owner.keyLength, pageBuffer);
    WriteRecord(owner.file, slot.pageNo, pageBuffer);
  }
  slot.dirty = false;
}

// The least recently used slot, emptied: its page written if dirty. It
// still shows that page's image (an entry's too) until it takes another.
int TakeLeastRecent() {
  int slotNo = ActivePageCache().order[0];
  CacheSlot& slot = Slot(slotNo);
  IndexFile* owner = slot.owner;
  slot.owner = nullptr;
  if (slot.dirty) WriteBack(slot, *owner);
  return slotNo;
}

}  // namespace

void InitPageCache() {
  for (int s = 1; s <= 5; ++s) {
    // Every index is closed by now: no slot refers to an entry any more.
    Slot(s).owner = nullptr;
    Slot(s).dirty = false;
    Slot(s).kept = nullptr;
  }
  ActivePageCache().order = {1, 2, 3, 4, 5};
}

CacheSlot& LoadPage(IndexFile& x, int16_t pageNo) {
  int slotNo = TakeLeastRecent();
  CacheSlot& slot = Slot(slotNo);
  // Page numbers reach here from checked pages and headers; one outside the
  // file would read the header or past the end.
  if (pageNo < 1 || pageNo >= x.file.fileLength) ReportDamage(x.file);
  if (CacheSlot* e = MadeEntry(x, pageNo)) return ShowMadePage(slotNo, x, pageNo, *e);
  slot.kept = nullptr;
  ReadRecord(x.file, pageNo, pageBuffer);
  if (!UnpackPage(pageBuffer, x.keyLength, x.file.fileLength, slot.page)) ReportDamage(x.file);
  slot.zeroFrom = static_cast<uint8_t>(x.keyLength);
  return Show(slotNo, x, pageNo, nullptr);
}

CacheSlot& GetPage(IndexFile& x, int16_t pageNo) { return FindPage(x, pageNo); }

CacheSlot& NewPage(IndexFile& x, int16_t& pageNo) {
  int slotNo = TakeLeastRecent();
  CacheSlot& slot = Slot(slotNo);
  AllocateRecord(x.file, pageNo);
  // An index being built has a file of its own, new and without free
  // records: its pages are numbered 1, 2, ... as they are made.
  assert(!x.building || pageNo == x.file.fileLength - 1);
  if (x.building) return ShowNewBuiltPage(slotNo, x, pageNo);
  // The image is not cleared: the caller sets count, leftChild and the
  // items it uses, and marks the slot dirty.
  KeepOwnImage(slot);
  slot.zeroFrom = std::max<uint8_t>(slot.zeroFrom, static_cast<uint8_t>(x.keyLength));
  return Show(slotNo, x, pageNo, nullptr);
}

void ReleaseSlots(IndexFile& x) {
  for (int s = 1; s <= 5; ++s) {
    CacheSlot& slot = Slot(s);
    if (slot.owner != &x) continue;
    slot.owner = nullptr;
    KeepOwnImage(slot);
    if (slot.dirty) WriteBack(slot, x);
  }
}

void WriteBuiltPages(IndexFile& x) {
  if (x.building && !x.file.damaged) {
    // Runs of changed pages, packed into one buffer of up to kRunBytes.
    constexpr std::size_t kRunBytes = 256 * 1024;
    const auto size = static_cast<std::size_t>(x.file.recordSize);
    const auto most = std::max<std::size_t>(1, kRunBytes / size);
    // Kept from one index to the next: a rebuild closes one after another,
    // and memory fresh from the system costs a fault per page.
    static std::vector<uint8_t> run;
    run.resize(most * size);
    auto changed = [&x](int16_t p) {
      const CacheSlot* e = MadeEntry(x, p);
      return e != nullptr && e->dirty;
    };
    const int16_t end = x.file.fileLength;
    int16_t p = 1;
    while (p < end) {
      if (!changed(p)) {
        ++p;
        continue;
      }
      const int16_t first = p;
      std::size_t count = 0;
      for (; p < end && changed(p) && count < most; ++p, ++count)
        PackPage(MadeEntry(x, p)->page, x.keyLength, run.data() + count * size);
      WriteRecords(x.file, first, static_cast<int>(count), run.data());
    }
  }
  x.building = false;
  for (auto& block : x.built.blocks) ActivePageCache().spareBlocks.push_back(std::move(block));
  x.built = BuiltPages{};
}

void DropSlots(IndexFile& x) {
  for (int s = 1; s <= 5; ++s) {
    CacheSlot& slot = Slot(s);
    if (slot.owner != &x) continue;
    slot.owner = nullptr;
    slot.dirty = false;
    KeepOwnImage(slot);
  }
}

}  // namespace kalvost
