/*
 * Walks the tree in an index image in key order, collecting its entries and noting damage page by
 * page. CheckIndexImage sizes the per-page tables, starts Visit at the root and afterwards turns
 * the marks into findings. Visit unpacks a page, follows its links and passes its items to Entry,
 * which compares each with the one before. The tables must be sized before the walk, because page
 * numbers index them directly.
 */
#include "storage/index_check.h"

#include <array>
#include <cstring>

#include "storage/btree.h"
#include "storage/page_format.h"

namespace kalvost {

namespace {

// Derived from the last enumerator, so kPageUnreached has to stay last; the loop that gathers the
// marks relies on this to leave it out.
constexpr std::size_t kKinds = static_cast<std::size_t>(IndexDamage::kPageUnreached) + 1;

struct Walk {
  std::span<const uint8_t> bytes;
  int keyLength = 0;
  int pageSize = 0;
  IndexCheck& out;
  std::vector<uint8_t> reached;                 // by page: reached once
  std::array<std::vector<uint8_t>, kKinds> marked;  // by kind, by page
  int leafDepth = 0;
  IndexPage page;  // scratch; each level copies what it needs
  bool haveLast = false;
  CheckedEntry last;

  void Mark(IndexDamage d, int p) { marked[static_cast<std::size_t>(d)][static_cast<std::size_t>(p)] = 1; }

  void Entry(int p, const IndexItem& item) {
    CheckedEntry e;
    e.recNo = item.recNo;
    e.keyLength = item.keyLength;
    std::memcpy(e.key, item.key, item.keyLength);
    // An equal pair counts as out of order too: record 5 after record 5 under the same key marks
    // the page, record 6 does not. The mark goes to the page of the later entry.
    if (haveLast && CompareKeys(last.Key(), e.Key(), last.recNo, e.recNo) >= 0) Mark(IndexDamage::kPageOrder, p);
    last = e;
    haveLast = true;
    out.entries.push_back(e);
  }

  // Page p at the given level (the root is level 1), reached by a link.
  void Visit(int p, int level) {
    // A page met again is not walked again, so a link back to an ancestor ends the recursion and
    // no page's entries are listed twice.
    if (reached[static_cast<std::size_t>(p)] != 0) {
      Mark(IndexDamage::kPageTwice, p);
      return;
    }
    reached[static_cast<std::size_t>(p)] = 1;
    ++out.pages;
    const uint8_t* at = bytes.data() + static_cast<std::size_t>(p) * static_cast<std::size_t>(pageSize);
    if (!UnpackPage(at, keyLength, out.records.fileLength, page)) {
      Mark(IndexDamage::kPageDamaged, p);
      return;
    }
    // With 16 items to a page, 7 mark any page but the root and 8 do not.
    if (level > 1 && page.count < kPageItems / 2) Mark(IndexDamage::kTreeShape, p);
    if (level > out.depth) out.depth = level;
    const std::array<IndexItem, kPageItems + 1> items = page.items;  // the walk below reuses `page`
    const int count = page.count;
    const int16_t left = page.leftChild;
    if (left == 0) {
      if (leafDepth == 0) leafDepth = level;
      if (level != leafDepth) Mark(IndexDamage::kTreeShape, p);
    } else if (level == kMaxTreeDepth) {
      // A sixth level is more than the walk's path holds.
      Mark(IndexDamage::kTreeShape, p);
      return;
    }
    // The subtree at leftChild comes before item 1 and child i between items i and i + 1, which is
    // the order Entry expects.
    if (left != 0) Visit(left, level + 1);
    for (int i = 1; i <= count; ++i) {
      Entry(p, items[static_cast<std::size_t>(i)]);
      if (left != 0) Visit(items[static_cast<std::size_t>(i)].child, level + 1);
    }
  }
};

}  // namespace

IndexCheck CheckIndexImage(std::span<const uint8_t> bytes, int keyLength) {
  const int k = ClampKeyLength(keyLength);
  IndexCheck out;
  out.records = CheckRecordImage(bytes, IndexRecordSize(k), false);
  const int16_t length = out.records.fileLength;
  if (length == 0) return out;
  Walk w{bytes, k, IndexRecordSize(k), out, {}, {}, 0, {}, false, {}};
  w.reached.assign(static_cast<std::size_t>(length), 0);
  for (auto& m : w.marked) m.assign(static_cast<std::size_t>(length), 0);
  const int16_t root = out.records.rootPage;
  if (root != 0 && (root < 1 || root >= length)) {
    out.findings.push_back({IndexDamage::kRootOutside, 1, root});
    return out;
  }
  if (root != 0) w.Visit(root, 1);
  bool broken = false;
  for (std::size_t kind = 0; kind + 1 < kKinds; ++kind) {
    IndexFinding f{static_cast<IndexDamage>(kind)};
    for (int p = 1; p < length; ++p) {
      // A page counts once per kind, however many times it was marked.
      if (w.marked[kind][static_cast<std::size_t>(p)] == 0) continue;
      if (f.count++ == 0) f.first = p;
    }
    if (f.count == 0) continue;
    out.findings.push_back(f);
    // Misordered entries cut no link from the walk, so the search for unreached pages still makes
    // sense after them.
    if (f.damage != IndexDamage::kPageOrder) broken = true;
  }
  // Below a page that could not be read, nothing is reached: those pages
  // are the same damage, not another.
  if (!broken) {
    IndexFinding f{IndexDamage::kPageUnreached};
    for (int p = 1; p < length; ++p) {
      if (w.reached[static_cast<std::size_t>(p)] != 0) continue;
      if (f.count++ == 0) f.first = p;
    }
    if (f.count > 0) out.findings.push_back(f);
  }
  return out;
}

bool IndexSound(const IndexCheck& check) { return check.findings.empty() && check.records.findings.empty(); }

}  // namespace kalvost
