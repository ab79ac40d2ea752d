// The B-tree of an index file: key order, insertion with page splits and
// root growth, and the walk in key order.
//
// Tree invariants (kept by InsertKey, relied on by the walk):
//   - Every page holds 1 to 16 items; every page but the root at least 8.
//   - Items 1..count of a page ascend in (key, recNo) order, and no pair
//     occurs twice in the tree.
//   - leftChild leads to the entries below item 1, item i's child to those
//     between items i and i + 1 (above item count for the last); in a leaf
//     all of them are 0.
//   - All leaves are at the same depth, at most kMaxTreeDepth levels.
// Unused item slots (beyond count) keep whatever they held: the split
// positions below are fixed, because they decide the bytes on disk.
//
// Every page is reached through the cache, and a slot is held only until
// the next cache call but one (see page_cache.cpp): insertion fetches its
// page again after the descent below it.
//
// A page read from a file is checked before use (page_format.h), but not
// for the order of its keys nor for the fill of a page other than the root:
// the asserts below state what holds whatever the file held, and the whole
// order only for an index being built, whose pages come from inserts alone.
#include "storage/btree.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "storage/build_pages.h"
#include "storage/page_cache.h"
#include "storage/storage_state.h"

namespace kalvost {

int16_t CompareKeys(std::string_view key1, std::string_view key2, int16_t recNo1, int16_t recNo2) {
  const std::size_t common = std::min(key1.size(), key2.size());
  // memcmp compares as unsigned bytes; an empty range compares equal.
  int c = common == 0 ? 0 : std::memcmp(key1.data(), key2.data(), common);
  if (c != 0) return c > 0 ? 1 : -1;
  if (key1.size() != key2.size()) return key1.size() > key2.size() ? 1 : -1;
  // Stored record numbers are at least 1, so this stays within 16 bits for
  // every pair that can meet; anything else keeps only its sign.
  int d = recNo1 - recNo2;
  return static_cast<int16_t>(std::clamp(d, -32767, 32767));
}

namespace {

// The binary search of a page for (key, recNo): R items of the page are
// smaller than the entry; L - R > 1 when item M equals it.
struct SearchResult {
  int left;
  int right;
};

// KeyHead for a key of any length.
uint64_t HeadOf(std::string_view key) {
  char head[8] = {};
  std::memcpy(head, key.data(), std::min<std::size_t>(key.size(), sizeof head));
  return KeyHead(head, key.size());
}

// heads[i] is KeyHead of item i's key for items 1..count.
[[maybe_unused]] bool HeadsOk(const IndexPage& page) {
  for (std::size_t i = 1; i <= page.count; ++i)
    if (page.heads[i] != HeadOf(page.items[i].Key())) return false;
  return true;
}

// Items 1..count ascend strictly in (key, recNo) order, and are the
// index's own (origin 0): only unused item slots keep a starting image's.
[[maybe_unused]] bool PageOrderOk(const IndexPage& page) {
  for (std::size_t i = 1; i <= page.count; ++i) {
    if (page.origin[i] != 0) return false;
    if (i > 1 && CompareKeys(page.items[i - 1].Key(), page.items[i].Key(), page.items[i - 1].recNo,
                             page.items[i].recNo) >= 0)
      return false;
  }
  return true;
}

// All of items 1..count and leftChild lead to pages, or none does (a leaf).
[[maybe_unused]] bool ChildrenOk(const IndexPage& page) {
  const bool leaf = page.leftChild == 0;
  for (std::size_t i = 1; i <= page.count; ++i)
    if ((page.items[i].child == 0) != leaf) return false;
  return true;
}

// item comes after item i of the page and before item i + 1, where there
// are such.
[[maybe_unused]] bool FitsAfter(const IndexPage& page, int i, const IndexItem& item) {
  auto below = [&item](const IndexItem& other) {
    return CompareKeys(other.Key(), item.Key(), other.recNo, item.recNo) < 0;
  };
  if (i >= 1 && !below(page.items[static_cast<std::size_t>(i)])) return false;
  if (i < page.count && below(page.items[static_cast<std::size_t>(i + 1)])) return false;
  return true;
}

SearchResult SearchPage(const IndexPage& page, std::string_view key, int16_t recNo) {
  // count >= 1 on every page (checked when read, set when made).
  assert(page.count >= 1 && page.count <= kPageItems);
  const uint64_t prefix = HeadOf(key);
  int l = 1;
  int r = page.count;
  do {
    int m = (l + r) / 2;
    const IndexItem& item = page.items[static_cast<std::size_t>(m)];
    const uint64_t itemPrefix = page.heads[static_cast<std::size_t>(m)];
    int c = static_cast<int>(prefix > itemPrefix) - static_cast<int>(prefix < itemPrefix);
    if (c == 0) [[unlikely]]
      c = CompareKeys(key, item.Key(), recNo, item.recNo);
    // Without branches: which way each step goes cannot be foreseen.
    r = c <= 0 ? m - 1 : r;
    l = c >= 0 ? m + 1 : l;
  } while (r >= l);
  // Items r and r + 1 (where there are such) were compared with the entry
  // on the way: item r is below it, item r + 1 above it unless it is the
  // entry (l = r + 2). That holds even on a page out of order.
  assert(r >= 0 && r <= page.count && (l == r + 1 || l == r + 2));
  return {l, r};
}

// The same result for a page whose items are in order, which every page of
// an index being built is (its pages come from inserts alone): searches
// whose steps depend only on the item count, not on the keys, so that no
// step is a branch that cannot be foreseen. The first goes by the key heads
// alone; the second, among the items from the first with the entry's head
// on (entries of one key often fill whole pages), by the whole entry.
SearchResult SearchOrderedPage(const IndexPage& page, std::string_view key, uint64_t prefix, int16_t recNo) {
  const IndexItem* items = &page.items[1];
  const uint64_t* heads = &page.heads[1];
  const int count = page.count;
  auto headOf = [heads](int i) { return heads[i]; };
  // below: how many items have a smaller head.
  int below = 0;
  int length = count;
  while (length > 1) {
    const int half = length / 2;
    below = headOf(below + half - 1) < prefix ? below + half : below;
    length -= half;
  }
  below += static_cast<int>(headOf(below) < prefix);
  if (below == count || headOf(below) != prefix) return {below + 1, below};
  auto smaller = [&](int i) {
    const uint64_t h = headOf(i);
    return h != prefix ? h < prefix : CompareKeys(key, items[i].Key(), recNo, items[i].recNo) > 0;
  };
  length = count - below;
  while (length > 1) {
    const int half = length / 2;
    below = smaller(below + half - 1) ? below + half : below;
    length -= half;
  }
  below += static_cast<int>(smaller(below));
  if (below < count && headOf(below) == prefix && CompareKeys(key, items[below].Key(), recNo, items[below].recNo) == 0)
    return {below + 2, below};  // item below + 1 is the entry
  return {below + 1, below};
}

// SearchOrderedPage, with the page's order and the agreement with the
// plain search asserted.
SearchResult SearchBuiltPage(const IndexPage& page, std::string_view key, uint64_t prefix, int16_t recNo) {
  assert(page.count >= 1 && page.count <= kPageItems && PageOrderOk(page));
  const SearchResult s = SearchOrderedPage(page, key, prefix, recNo);
  assert(s.right == SearchPage(page, key, recNo).right && s.left == SearchPage(page, key, recNo).left);
  return s;
}

int16_t ChildAfter(const IndexPage& page, int index) {
  return index == 0 ? page.leftChild : page.items[static_cast<std::size_t>(index)].child;
}

// How an insertion reaches its pages. CachePages: through the shared cache,
// which reads and writes the index's file (an index opened from its file,
// or one being built on the program's thread). BuildPages: the pages of an
// index built on a thread of its own (build_pages.h), which reach no file;
// its tree is the code's own, so what a file could get wrong is asserted
// there instead of checked.
struct CachePages {
  static CacheSlot& Find(IndexFile& x, int16_t p) { return FindPage(x, p); }
  static CacheSlot& New(IndexFile& x, int16_t& p) { return NewPage(x, p); }
  static SearchResult Search(const IndexFile& x, const IndexPage& page, std::string_view key, uint64_t prefix,
                             int16_t recNo) {
    return x.building ? SearchBuiltPage(page, key, prefix, recNo) : SearchPage(page, key, recNo);
  }
  static void TooDeep(IndexFile& x) { ReportDamage(x.file); }
};

struct BuildPages {
  static CacheSlot& Find(IndexFile& x, int16_t p) { return FindBuiltPage(x, p); }
  static CacheSlot& New(IndexFile& x, int16_t& p) { return NewBuiltPage(x, p); }
  static SearchResult Search(const IndexFile&, const IndexPage& page, std::string_view key, uint64_t prefix,
                             int16_t recNo) {
    return SearchBuiltPage(page, key, prefix, recNo);
  }
  // A build's tree grows by one level only when the path to the root is
  // full and the root has fewer than kMaxTreeDepth levels below it.
  static void TooDeep(IndexFile&) { assert(false && "a built tree deeper than kMaxTreeDepth"); }
};

struct Insertion {
  IndexFile& x;
  int16_t recNo;
  std::string_view key;
  uint64_t head;  // HeadOf(key)
  bool grown = false;
  bool duplicate = false;  // the entry is in the tree already
  IndexItem v;  // the item to place one level higher while grown
  uint64_t vHead = 0;
};

// Item `from` of one page to item `to` of another (or the same), its head
// and origin with it.
void MoveItem(IndexPage& dst, int to, const IndexPage& src, int from) {
  dst.items[static_cast<std::size_t>(to)] = src.items[static_cast<std::size_t>(from)];
  dst.heads[static_cast<std::size_t>(to)] = src.heads[static_cast<std::size_t>(from)];
  dst.origin[static_cast<std::size_t>(to)] = src.origin[static_cast<std::size_t>(from)];
}

// Items placed here are the index's own (origin 0): u and v only ever
// come from items 1..count, which are.
void SetItem(IndexPage& page, int i, const IndexItem& item, uint64_t head) {
  page.items[static_cast<std::size_t>(i)] = item;
  page.heads[static_cast<std::size_t>(i)] = head;
  page.origin[static_cast<std::size_t>(i)] = 0;
}

// Places v after item r of page p. A full page splits around its middle:
// the 9th smallest of the 17 entries goes up as v, 8 stay in p and 8 move
// to the new page b.
template <typename Pages>
void PlaceAfter(Insertion& in, int16_t p, int r) {
  CacheSlot& ps = Pages::Find(in.x, p);  // the descent may have evicted p
  IndexPage& page = ps.page;
  // The search put v between items r and r + 1; v's child holds what lies
  // between it and item r + 1, so a leaf gets a leaf's item (child 0).
  // (Only for an index being built: a damaged file could list a page of its
  // tree as free, and the split below then gives p anew.)
  assert(in.vHead == HeadOf(in.v.Key()));
  assert(!in.x.building || (r >= 0 && r <= page.count && FitsAfter(page, r, in.v) &&
                            (in.v.child == 0) == (page.leftChild == 0)));
  if (page.count < kPageItems) {
    ++page.count;
    // Items r + 1 .. count - 1 move up by one.
    const auto moved = static_cast<std::size_t>(page.count - 1 - r);
    std::memmove(&page.items[static_cast<std::size_t>(r + 2)], &page.items[static_cast<std::size_t>(r + 1)],
                 moved * sizeof(IndexItem));
    std::memmove(&page.heads[static_cast<std::size_t>(r + 2)], &page.heads[static_cast<std::size_t>(r + 1)],
                 moved * sizeof(uint64_t));
    std::memmove(&page.origin[static_cast<std::size_t>(r + 2)], &page.origin[static_cast<std::size_t>(r + 1)], moved);
    SetItem(page, r + 1, in.v, in.vHead);
    in.grown = false;
    MarkDirty(ps);
    assert(!in.x.building || (HeadsOk(page) && ChildrenOk(page) && PageOrderOk(page)));
    return;
  }
  int16_t nb = 0;
  CacheSlot& bs = Pages::New(in.x, nb);  // never ps: that one is most recent
  assert(&bs != &ps && (!in.x.building || nb != p));
  IndexPage& b = bs.page;
  IndexItem u;
  uint64_t uHead = 0;
  if (r <= 8) {
    if (r == 8) {
      u = in.v;
      uHead = in.vHead;
    } else {
      u = page.items[8];
      uHead = page.heads[8];
      for (int i = 7; i >= r + 1; --i) MoveItem(page, i + 1, page, i);
      SetItem(page, r + 1, in.v, in.vHead);
    }
    for (int i = 1; i <= 8; ++i) MoveItem(b, i, page, i + 8);
  } else {
    const int rb = r - 8;  // v's place in b
    u = page.items[9];
    uHead = page.heads[9];
    for (int i = 1; i <= rb - 1; ++i) MoveItem(b, i, page, i + 9);
    SetItem(b, rb, in.v, in.vHead);
    for (int i = rb + 1; i <= 8; ++i) MoveItem(b, i, page, i + 8);
  }
  page.count = 8;
  b.count = 8;
  b.leftChild = u.child;
  u.child = nb;
  in.v = u;
  in.vHead = uHead;
  MarkDirty(bs);
  MarkDirty(ps);
  // Two halves of 8 (each at least half full), u between them going up:
  // page keeps the smaller entries, b the larger, and b is a leaf exactly
  // when page is.
  assert(page.count == 8 && b.count == 8 && in.v.child == nb);
  assert(!in.x.building || (HeadsOk(page) && HeadsOk(b) && ChildrenOk(page) && ChildrenOk(b) &&
                            (page.leftChild == 0) == (b.leftChild == 0) && PageOrderOk(page) &&
                            PageOrderOk(b) && FitsAfter(page, 8, u) && FitsAfter(b, 0, u)));
}

// Inserts below page p at the given level (the root is level 1). pathFull
// tells whether every page above is full, so that a split would reach the
// root: with kMaxTreeDepth levels already, the tree cannot take the entry.
template <typename Pages>
void InsertBelow(Insertion& in, int16_t p, int level, bool pathFull) {
  if (p == 0) {
    if (level > kMaxTreeDepth && pathFull) StorageErrorExit(kRecordFileFull);
    in.grown = true;
    in.v.recNo = in.recNo;
    in.v.child = 0;
    in.v.keyLength = static_cast<uint8_t>(in.key.size());
    std::memcpy(in.v.key, in.key.data(), in.key.size());
    std::memset(in.v.key + in.key.size(), 0, sizeof in.v.key - in.key.size());
    in.vHead = in.head;
    return;
  }
  if (level > kMaxTreeDepth) Pages::TooDeep(in.x);
  const CacheSlot& slot = Pages::Find(in.x, p);
  SearchResult s = Pages::Search(in.x, slot.page, in.key, in.head, in.recNo);
  if (s.left - s.right > 1) {
    in.duplicate = true;
    in.grown = false;
    return;
  }
  const bool full = pathFull && slot.page.count == kPageItems;
  InsertBelow<Pages>(in, ChildAfter(slot.page, s.right), level + 1, full);
  if (in.grown) PlaceAfter<Pages>(in, p, s.right);
}

template <typename Pages>
bool Insert(IndexFile& x, int16_t recordNo, std::string_view key) {
  key = key.substr(0, static_cast<std::size_t>(std::max<int16_t>(x.keyLength, 0)));
  Insertion in{x, recordNo, key, HeadOf(key), false, false, {}, 0};
  InsertBelow<Pages>(in, x.root, 1, true);
  if (!in.grown) return !in.duplicate;
  // The root split (or the tree was empty): a new root of one item.
  int16_t newRoot = 0;
  CacheSlot& rs = Pages::New(x, newRoot);
  rs.page.count = 1;
  rs.page.leftChild = x.root;
  SetItem(rs.page, 1, in.v, in.vHead);
  // The item that went up leads to the page split off the old root (or
  // nowhere, with no old root).
  assert((x.root == 0) == (rs.page.items[1].child == 0));
  x.root = newRoot;
  MarkDirty(rs);
  return true;
}

}  // namespace

void InsertKey(IndexFile& x, int16_t recordNo, std::string_view key) {
  storage.storageOk = Insert<CachePages>(x, recordNo, key);
}

bool InsertBuildEntry(IndexFile& x, int16_t recordNo, std::string_view key) {
  assert(x.building);
  return Insert<BuildPages>(x, recordNo, key);
}

void SeekKey(IndexFile& x, int16_t& recordNo, std::string_view key) {
  key = key.substr(0, static_cast<std::size_t>(std::max<int16_t>(x.keyLength, 0)));
  storage.storageOk = false;
  x.pathDepth = 0;
  int16_t p = x.root;
  // Record number 0 sorts below every stored one, so an equal key counts as
  // larger and R is the number of items whose key is below the given key.
  while (p != 0) {
    if (x.pathDepth == kMaxTreeDepth) ReportDamage(x.file);
    PathLevel& level = x.path[static_cast<std::size_t>(++x.pathDepth)];
    level.page = p;
    const CacheSlot& slot = FindPage(x, p);
    level.index = static_cast<int16_t>(SearchPage(slot.page, key, 0).right);
    p = ChildAfter(slot.page, level.index);
  }
  // Levels where the search went left of everything hold no entry below
  // the key: the position is the deepest level that does.
  while (x.pathDepth > 1 && x.path[static_cast<std::size_t>(x.pathDepth)].index == 0) --x.pathDepth;
  if (x.pathDepth > 0 && x.path[static_cast<std::size_t>(x.pathDepth)].index == 0) x.pathDepth = 0;
  static std::string found;  // the key is not passed back; reused storage
  NextKey(x, recordNo, found);
}

// Position: at each level 1..pathDepth, index i means item i of that page
// was the last entry returned there, or the walk went down through item i's
// child (0: through leftChild). The next entry is therefore the leftmost one
// below the child at the deepest level, or else the next item on the way
// back up.
void NextKey(IndexFile& x, int16_t& recordNo, std::string& key) {
  const IndexPage* page = nullptr;
  int16_t next = x.root;
  if (x.pathDepth > 0) {
    const PathLevel& level = x.path[static_cast<std::size_t>(x.pathDepth)];
    page = &FindPage(x, level.page).page;
    next = ChildAfter(*page, level.index);
  }
  while (next != 0) {
    if (x.pathDepth == kMaxTreeDepth) ReportDamage(x.file);
    PathLevel& level = x.path[static_cast<std::size_t>(++x.pathDepth)];
    level = {next, 0};
    page = &FindPage(x, next).page;
    next = page->leftChild;
  }
  if (x.pathDepth > 0) {
    while (x.pathDepth > 1 && x.path[static_cast<std::size_t>(x.pathDepth)].index == page->count) {
      --x.pathDepth;
      page = &FindPage(x, x.path[static_cast<std::size_t>(x.pathDepth)].page).page;
    }
    PathLevel& level = x.path[static_cast<std::size_t>(x.pathDepth)];
    if (level.index < page->count) {
      const IndexItem& item = page->items[static_cast<std::size_t>(++level.index)];
      recordNo = item.recNo;
      key.assign(item.Key());
    } else {
      x.pathDepth = 0;
    }
  }
  storage.storageOk = x.pathDepth != 0;
}

void RewindIndex(IndexFile& x) { x.pathDepth = 0; }

int EntriesAhead(IndexFile& x, int16_t* recordNos, int max) {
  if (x.pathDepth == 0) return 0;
  const PathLevel& level = x.path[static_cast<std::size_t>(x.pathDepth)];
  // The page of the entry just returned is still in the cache.
  const IndexPage& page = FindPage(x, level.page).page;
  if (page.leftChild != 0) return 0;
  int n = 0;
  for (int i = level.index + 1; i <= page.count && n < max; ++i)
    recordNos[n++] = page.items[static_cast<std::size_t>(i)].recNo;
  return n;
}

void SkipEntriesAhead(IndexFile& x, int n) {
  if (n <= 0) return;
  PathLevel& level = x.path[static_cast<std::size_t>(x.pathDepth)];
  assert(x.pathDepth > 0 && level.index + n <= kPageItems);
  level.index = static_cast<int16_t>(level.index + n);
  storage.storageOk = true;
}

}  // namespace kalvost
