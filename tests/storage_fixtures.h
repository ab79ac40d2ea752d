// File images for the storage tests, built from the layout tables alone
// (never through the engine), and a reader that checks an index file's
// tree on disk.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/program_end.h"
#include "platform/screen.h"
#include "storage/btree.h"
#include "storage/index_check.h"
#include "storage/storage_state.h"
#include "test_support.h"

namespace kalvost::test {

// Record 0: the four header words, then `rest` (zeros by default) up to
// the record size.
inline std::string HeaderRecord(int recordSize, int16_t firstFree, int16_t freeCount, int16_t rootPage,
                                int16_t storedLength, char rest = '\0') {
  std::string r = Le16(firstFree) + Le16(freeCount) + Le16(rootPage) + Le16(storedLength);
  r.resize(static_cast<std::size_t>(recordSize), rest);
  return r;
}

// A record whose first word is `word`, filled with `fill`.
inline std::string BodyRecord(int recordSize, int16_t word, char fill) {
  std::string r = Le16(word);
  r.resize(static_cast<std::size_t>(recordSize), fill);
  return r;
}

struct PageItem {
  int16_t recNo;
  int16_t child;
  std::string key;
};

// One index page packed to key length k: count, leftChild, then 16 item
// slots of k + 5 bytes (recNo, child, length byte, k characters). Slots
// after the given items, and key characters after each key, are zero.
inline std::string PageRecord(int k, int count, int16_t leftChild, const std::vector<PageItem>& items) {
  std::string r(1, static_cast<char>(count));
  r += Le16(leftChild);
  for (int i = 0; i < 16; ++i) {
    std::string slot(static_cast<std::size_t>(k + 5), '\0');
    if (i < static_cast<int>(items.size())) {
      const PageItem& item = items[static_cast<std::size_t>(i)];
      slot.replace(0, 2, Le16(item.recNo));
      slot.replace(2, 2, Le16(item.child));
      slot[4] = static_cast<char>(item.key.size());
      slot.replace(5, item.key.size(), item.key);
    }
    r += slot;
  }
  return r;
}

inline int PageSize(int k) { return 16 * (k + 5) + 3; }

// The record of a file image.
inline std::string RecordOf(const std::string& file, int recordSize, int n) {
  return file.substr(static_cast<std::size_t>(n) * static_cast<std::size_t>(recordSize),
                     static_cast<std::size_t>(recordSize));
}

// An entry as the walk returns it.
using Entry = std::pair<std::string, int16_t>;

// (key, recNo) order: keys as unsigned bytes, a prefix first.
inline bool EntryLess(const Entry& a, const Entry& b) {
  std::basic_string<unsigned char> ka(a.first.begin(), a.first.end()), kb(b.first.begin(), b.first.end());
  if (ka != kb) return ka < kb;
  return a.second < b.second;
}

// Reads the tree of an index file image with key length k through the
// product's own check (storage/index_check.h) and expects it sound: 1 to
// 16 items per page, at least 8 but in the root, all leaves at one depth,
// entries in (key, recNo) order, every page reached once. Returns the
// entries in order.
class TreeReader {
 public:
  TreeReader(std::string file, int k) : file_(std::move(file)), k_(k) {}

  std::vector<Entry> Entries() {
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file_.data()), file_.size());
    IndexCheck check = CheckIndexImage(bytes, k_);
    for (const IndexFinding& f : check.findings)
      ADD_FAILURE() << "index damage " << static_cast<int>(f.damage) << " on " << f.count << " page(s), first "
                    << f.first;
    leafDepth_ = check.depth == 0 ? -1 : check.depth;
    std::vector<Entry> entries;
    entries.reserve(check.entries.size());
    for (const CheckedEntry& e : check.entries) entries.emplace_back(std::string(e.Key()), e.recNo);
    return entries;
  }
  int depth() const { return leafDepth_; }

 private:
  std::string file_;
  int k_;
  int leafDepth_ = -1;
};

// Row 23 as the storage error exit leaves it: its text from column 3.
inline std::string ErrorRow() { return host::ScreenLine(23); }

// Every entry of an index from the start, in walk order.
inline std::vector<Entry> Walk(IndexFile& x) {
  std::vector<Entry> out;
  RewindIndex(x);
  int16_t n = 0;
  std::string key;
  for (NextKey(x, n, key); storage.storageOk; NextKey(x, n, key)) out.emplace_back(key, n);
  return out;
}

}  // namespace kalvost::test
