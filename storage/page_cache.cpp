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
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "storage/page_cache.h"
#include "storage/page_format.h"
#include "storage/storage_state.h"

namespace kalvost {

namespace {

// One packed page, read or to be written.
uint8_t pageBuffer[kMaxPageBytes];

CacheSlot& Slot(int slotNo) { return ActivePageCache().slots[static_cast<std::size_t>(slotNo)]; }

// The entry of page pageNo of an index being built; made (empty) if need be.
CacheSlot& Entry(IndexFile& x, int16_t pageNo) {
  const auto p = static_cast<std::size_t>(pageNo);
  const auto block = p / BuiltPages::kBlockPages;
  auto& blocks = x.built.blocks;
  auto& spare = ActivePageCache().spareBlocks;
  while (blocks.size() <= block) {
    if (spare.empty()) {
      blocks.push_back(std::make_unique<CacheSlot[]>(BuiltPages::kBlockPages));
    } else {
      blocks.push_back(std::move(spare.back()));  // entries are set afresh as pages are made
      spare.pop_back();
    }
  }
  return blocks[block][p % BuiltPages::kBlockPages];
}

// The entry of a page the index being built has made, or none.
CacheSlot* MadeEntry(IndexFile& x, int16_t pageNo) {
  const auto p = static_cast<std::size_t>(pageNo);
  if (!x.building || pageNo < 1 || p >= x.built.made.size() || x.built.made[p] == 0) return nullptr;
  return &x.built.blocks[p / BuiltPages::kBlockPages][p % BuiltPages::kBlockPages];
}

// What a slot shows: its own image, or the entry it refers to.
CacheSlot& Image(CacheSlot& slot) { return slot.kept != nullptr ? *slot.kept : slot; }

// A slot that lets go of an entry without taking another page at once
// keeps a copy of it as its own image, as a slot keeps the last page it held.
void KeepOwnImage(CacheSlot& slot) {
  if (slot.kept == nullptr) return;
  slot.page = slot.kept->page;
  slot.zeroFrom = slot.kept->zeroFrom;
  slot.kept = nullptr;
}

// Key characters after k are 0 from here on, as unpacking leaves them.
// An item of a starting image (origin not 0) is marked: its characters
// from k on are to be 0 when its bytes are known (see index_build.cpp).
void ClearKeyTails(CacheSlot& image, int keyLength) {
  if (image.zeroFrom <= keyLength) return;
  const auto k = static_cast<std::size_t>(keyLength);
  for (std::size_t i = 1; i <= kPageItems; ++i) {
    std::memset(image.page.items[i].key + k, 0, kMaxKeyLength - k);
    if (image.page.origin[i] != 0) image.page.origin[i] |= kOriginTailCut;
  }
  image.zeroFrom = static_cast<uint8_t>(keyLength);
}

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

CacheSlot& Show(int slotNo, IndexFile& x, int16_t pageNo, CacheSlot* kept) {
  CacheSlot& slot = Slot(slotNo);
  slot.owner = &x;
  slot.pageNo = pageNo;
  slot.dirty = false;
  slot.kept = kept;
  MoveToMostRecent(slotNo);
  return kept != nullptr ? *kept : slot;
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
  if (CacheSlot* e = MadeEntry(x, pageNo)) {
    // The search that follows reads it step by step; asking for what it
    // reads (the entry's head, count and keys' heads come first) at once
    // lets the memory fetch those lines side by side.
    for (std::size_t at = 0; at < offsetof(CacheSlot, page) + offsetof(IndexPage, items); at += 64)
      __builtin_prefetch(reinterpret_cast<const char*>(e) + at);
    ClearKeyTails(*e, x.keyLength);
    return Show(slotNo, x, pageNo, e);
  }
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
  // The image is not cleared: the caller sets count, leftChild and the
  // items it uses, and marks the slot dirty.
  if (x.building) {
    CacheSlot& e = Entry(x, pageNo);
    const auto p = static_cast<std::size_t>(pageNo);
    if (x.built.made.size() <= p) x.built.made.resize(std::max<std::size_t>(p + 1, 2 * x.built.made.size()), 0);
    x.built.made[p] = 1;
    const CacheSlot& image = Image(slot);
    e.page = image.page;
    // x's inserts write key characters up to its own key length.
    e.zeroFrom = std::max<uint8_t>(image.zeroFrom, static_cast<uint8_t>(x.keyLength));
    e.owner = &x;
    e.pageNo = pageNo;
    e.dirty = false;
    return Show(slotNo, x, pageNo, &e);
  }
  KeepOwnImage(slot);
  slot.zeroFrom = std::max<uint8_t>(slot.zeroFrom, static_cast<uint8_t>(x.keyLength));
  return Show(slotNo, x, pageNo, nullptr);
}

void MarkDirty(CacheSlot& slot) { slot.dirty = true; }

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
    std::vector<uint8_t> run(most * size);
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
