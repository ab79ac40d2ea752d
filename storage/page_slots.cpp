// The cache slots and the entries of an index being built, in memory (the
// cache's invariants are stated in page_cache.cpp and asserted here).
#include "storage/page_slots.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace kalvost {

namespace {

// What a slot shows: its own image, or the entry it refers to.
CacheSlot& Image(CacheSlot& slot) { return slot.kept != nullptr ? *slot.kept : slot; }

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

// Every item's key characters from zeroFrom on are 0 (CacheSlot::zeroFrom).
[[maybe_unused]] bool KeyTailsOk(const CacheSlot& image) {
  for (std::size_t i = 1; i <= kPageItems; ++i)
    for (std::size_t c = image.zeroFrom; c < kMaxKeyLength; ++c)
      if (image.page.items[i].key[c] != 0) return false;
  return true;
}

// A slot is dirty only while it has an owner, which is not an index being
// built (its changes go to the entries), and no two slots show the same
// page of an index being built. (A damaged file could list a page of its
// tree as free, and then a new page is one a slot shows already: for an
// index opened from its file that is not the code's to promise.)
[[maybe_unused]] bool SlotsOk() {
  for (int s = 1; s <= 5; ++s) {
    const CacheSlot& a = Slot(s);
    if (a.dirty && (a.owner == nullptr || a.owner->building)) return false;
    if (a.owner == nullptr || !a.owner->building) continue;
    for (int t = s + 1; t <= 5; ++t)
      if (Slot(t).owner == a.owner && Slot(t).pageNo == a.pageNo) return false;
  }
  return true;
}

}  // namespace

bool OrderOk(const std::array<int, 5>& order) {
  unsigned seen = 0;
  for (int s : order) {
    if (s < 1 || s > 5) return false;
    seen |= 1u << s;
  }
  return seen == 0x3Eu;
}

CacheSlot& Slot(int slotNo) { return ActivePageCache().slots[static_cast<std::size_t>(slotNo)]; }

CacheSlot* MadeEntry(IndexFile& x, int16_t pageNo) {
  const auto p = static_cast<std::size_t>(pageNo);
  if (!x.building || pageNo < 1 || p >= x.built.made.size() || x.built.made[p] == 0) return nullptr;
  return &x.built.blocks[p / BuiltPages::kBlockPages][p % BuiltPages::kBlockPages];
}

void KeepOwnImage(CacheSlot& slot) {
  if (slot.kept == nullptr) return;
  slot.page = slot.kept->page;
  slot.zeroFrom = slot.kept->zeroFrom;
  slot.kept = nullptr;
}

CacheSlot& Show(int slotNo, IndexFile& x, int16_t pageNo, CacheSlot* kept) {
  CacheSlot& slot = Slot(slotNo);
  slot.owner = &x;
  slot.pageNo = pageNo;
  slot.dirty = false;
  slot.kept = kept;
  MoveToMostRecent(slotNo);
  // The slot handed out is the most recent: the next cache call never
  // takes it. Its image has 0s from the owner's key length on at least.
  assert(ActivePageCache().order[4] == slotNo);
  assert(SlotsOk());
  assert(Image(slot).zeroFrom >= x.keyLength && KeyTailsOk(Image(slot)));
  return Image(slot);
}

CacheSlot& ShowMadePage(int slotNo, IndexFile& x, int16_t pageNo, CacheSlot& e) {
  // The search that follows reads it step by step; asking for what it
  // reads (the entry's head, count and keys' heads come first) at once
  // lets the memory fetch those lines side by side.
  for (std::size_t at = 0; at < offsetof(CacheSlot, page) + offsetof(IndexPage, items); at += 64)
    __builtin_prefetch(reinterpret_cast<const char*>(&e) + at);
  assert(e.owner == &x && e.pageNo == pageNo);
  ClearKeyTails(e, x.keyLength);
  return Show(slotNo, x, pageNo, &e);
}

CacheSlot& ShowNewBuiltPage(int slotNo, IndexFile& x, int16_t pageNo) {
  assert(x.building && pageNo >= 1);
  CacheSlot& e = Entry(x, pageNo);
  const auto p = static_cast<std::size_t>(pageNo);
  if (x.built.made.size() <= p) x.built.made.resize(std::max<std::size_t>(p + 1, 2 * x.built.made.size()), 0);
  assert(x.built.made[p] == 0);  // each page number is allocated once
  x.built.made[p] = 1;
  // The image is not cleared: the caller sets count, leftChild and the
  // items it uses, and marks the page dirty.
  const CacheSlot& image = Image(Slot(slotNo));
  e.page = image.page;
  // x's inserts write key characters up to its own key length.
  e.zeroFrom = std::max<uint8_t>(image.zeroFrom, static_cast<uint8_t>(x.keyLength));
  e.owner = &x;
  e.pageNo = pageNo;
  e.dirty = false;
  return Show(slotNo, x, pageNo, &e);
}

void MarkDirty(CacheSlot& slot) { slot.dirty = true; }

}  // namespace kalvost
