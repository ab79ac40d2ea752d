// The check of an index file from its bytes alone (CHECK, and the storage
// tests, which hold every tree they build to it): the record file under
// it, then the tree from the root page down, page by page, against the
// invariants the B-tree keeps (storage/btree.cpp):
//   - every page as the engine reads it (page_format.h: count 1 to 16, key
//     lengths within k, record numbers from 1, children inside the file,
//     all or none of a page's links 0);
//   - every page but the root at least 8 items; all leaves at one depth,
//     at most five levels;
//   - the entries in strictly ascending (key, record number) order over
//     the whole walk, within each page and across them;
//   - every page of the file reached exactly once from the root.
// Returns the entries in walk order for the comparison with the records.
// Reads nothing but the image, writes nothing, draws nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "storage/index_file.h"
#include "storage/record_check.h"

namespace kalvost {

enum class IndexDamage {
  kRootOutside,    // first: the root page number, outside the file
  kPageDamaged,    // pages the engine refuses to read; first: the first of them
  kPageOrder,      // pages holding an entry below the one before it
  kTreeShape,      // pages too empty, or leaves at another depth, or too deep
  kPageTwice,      // pages reached by more than one link
  kPageUnreached,  // pages of the file that no link reaches
};

struct IndexFinding {
  IndexDamage damage;
  int count = 0;
  int first = 0;
};

// An entry as the walk meets it: the key (at most k characters) and its
// record number.
struct CheckedEntry {
  int16_t recNo = 0;
  uint8_t keyLength = 0;
  char key[kMaxKeyLength] = {};
  std::string_view Key() const { return {key, keyLength}; }
};

struct IndexCheck {
  RecordCheck records;  // the index file as a record file
  std::vector<IndexFinding> findings;
  std::vector<CheckedEntry> entries;  // in walk order
  int depth = 0;  // levels of the deepest leaf reached (0: an empty tree)
  int pages = 0;  // pages reached
};

// The index file image with key length keyLength (as declared: clamped as
// the engine clamps it).
IndexCheck CheckIndexImage(std::span<const uint8_t> bytes, int keyLength);

// Whether the check found anything, in the record file or the tree.
bool IndexSound(const IndexCheck& check);

}  // namespace kalvost
