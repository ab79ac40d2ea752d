// Index files and the page cache.
//
// Each indexed field of a data file has an index file: a B-tree of
// (key, record number) entries kept as a record file whose records are the
// tree's pages. A page on disk is packed to the field's key length k:
//   byte 0            count (0-16)
//   bytes 1-2         leftChild
//   3 + (k+5)(i-1)    item i (i = 1..16): recNo (2), child (2), key length
//                     byte (1), k key characters
// so a record is 16(k+5)+3 bytes (243 for k = 10, 563 for k = 30). Page p is
// record p; 0 means no page. The header's rootPage holds the root.
//
// Every page is read and written through one cache of five slots shared by
// all open indexes, with a least-recently-used order list.
//
// An index being built (made by CreateIndex) keeps the pages the cache
// gives back in memory and writes them once, in page order, when it is
// closed: the file then holds exactly what the five slots would have left
// in it page by page, but costs one write instead of one per eviction. An
// index opened from its file reads and writes its pages through the file.
// A rebuild builds its indexes on threads of their own and takes them over
// one after another (index_build.h), with the same files as a result.
//
// Key lengths: a page holds keys of at most 30 characters, but a mask may
// declare a longer key. An index is made and opened with its key length
// taken as 30 when it is above 30 (keys are cut to 30, the record size is
// that of k = 30) and as 0 when it is negative; the descriptor's keyLength
// holds the length in force.
//
// Damaged files: every page read from a file is checked before use (see
// page_format.h), and so are the root page number and the depth of every
// descent (at most five levels). Damage ends the program through the
// storage error exit with kDamagedStructure and marks the index's file
// damaged: from then on none of its pages, dirty or not, is written.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_string.h"
#include "storage/record_file.h"

namespace kalvost {

constexpr int kMaxKeyLength = 30;
constexpr int kPageItems = 16;
constexpr int kMaxTreeDepth = 5;

// An item keeps its key in a fixed array, so that comparing and moving items
// never allocates. Characters after keyLength carry no meaning.
struct IndexItem {
  int16_t recNo = 0;
  int16_t child = 0;
  uint8_t keyLength = 0;
  char key[kMaxKeyLength] = {};

  std::string_view Key() const { return std::string_view(key, keyLength); }
};

// The first 8 characters of a key as one number in their order, missing
// ones as 0 (key must be readable for 8 characters): two keys whose heads
// differ compare as their heads do, so a search decides most steps without
// looking at the keys. (Where one key ends first, its next "character" 0
// is below every real one but NUL; where that is NUL, the heads are equal.)
inline uint64_t KeyHead(const char* key, std::size_t length) {
  static constexpr uint64_t kKept[9] = {0,
                                        0xFF00000000000000u,
                                        0xFFFF000000000000u,
                                        0xFFFFFF0000000000u,
                                        0xFFFFFFFF00000000u,
                                        0xFFFFFFFFFF000000u,
                                        0xFFFFFFFFFFFF0000u,
                                        0xFFFFFFFFFFFFFF00u,
                                        0xFFFFFFFFFFFFFFFFu};
  uint64_t v = 0;
  std::memcpy(&v, key, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);  // first character highest
  return v & kKept[length < 8 ? length : 8];
}

struct IndexPage {
  uint8_t count = 0;
  int16_t leftChild = 0;
  // heads[i]: KeyHead of item i's key, for items 1..count; kept by whoever
  // sets or moves the items (unpacking, the B-tree). Not part of the file;
  // next to count, so that a search reads few lines of memory.
  std::array<uint64_t, kPageItems + 1> heads{};
  std::array<IndexItem, kPageItems + 1> items;  // items[1..16]; [0] unused
  // Where item i came from, for an index built on another thread (see
  // index_build.h): 0 when this index wrote it, else the item slot of one
  // of the images the cache slots held when the build began, which are
  // known only once the indexes before it are done. Kept by whoever sets or
  // moves the items; not part of the file, and 0 everywhere else.
  std::array<uint8_t, kPageItems + 1> origin{};
};

// An origin is 16 (s - 1) + j for item j of the image of slot s (s = 1..5
// in the order of use the cache had when the build began, least recent
// first), plus kOriginTailCut once the item's key characters from the
// index's key length on were made 0.
constexpr uint8_t kOriginTailCut = 0x80;

struct PathLevel {
  int16_t page = 0;
  int16_t index = 0;  // 0: before item 1
};

struct IndexFile;

struct CacheSlot {
  IndexFile* owner = nullptr;  // none: the slot is free
  int16_t pageNo = 0;
  bool dirty = false;
  // From this character on, every item's key characters are 0 in page
  // (never below the owner's key length: its inserts write up to there).
  uint8_t zeroFrom = 0;
  // A slot of the five that shows a page of an index being built refers to
  // the page kept there instead of holding it in page (see page_cache.cpp).
  CacheSlot* kept = nullptr;
  IndexPage page;
};

// The pages of an index being built, each kept in an entry of its own (its
// page, pageNo once made, dirty once changed), in blocks that never move as
// more pages come.
struct BuiltPages {
  static constexpr int kBlockPages = 128;
  std::vector<std::unique_ptr<CacheSlot[]>> blocks;
  std::vector<uint8_t> made;  // by page number: 1 once the page is made
};

struct IndexFile {
  RecordFile file;  // its rootPage header word carries the root between runs
  int16_t keyLength = 0;
  int16_t root = 0;       // 0: empty tree
  int16_t pathDepth = 0;  // 0: no position (before the first entry)
  std::array<PathLevel, kMaxTreeDepth + 1> path;  // levels 1..5, root level first
  // Made by CreateIndex and not yet closed: the pages are kept in built.
  bool building = false;
  BuiltPages built;
};

struct PageCache {
  std::array<CacheSlot, 6> slots;          // slots[1..5]
  std::array<int, 5> order = {1, 2, 3, 4, 5};  // least recently used first
  // Blocks of entries that built indexes gave back at their close, for the
  // next one: a rebuild makes one index after another.
  std::vector<std::unique_ptr<CacheSlot[]>> spareBlocks;
};

// The key length in force for a declared one: cut to 0..30.
int ClampKeyLength(int keyLength);
// The record size of an index file with key length k (clamped as above).
int IndexRecordSize(int keyLength);

void InitPageCache();
void CreateIndex(IndexFile& x, std::string_view name, int keyLength);
// An index opened for reading only (an export walks it) is never written.
void OpenIndex(IndexFile& x, std::string_view name, int keyLength, host::Access access = host::Access::kReadWrite);
void CloseIndex(IndexFile& x);
CacheSlot& GetPage(IndexFile& x, int16_t pageNo);
CacheSlot& NewPage(IndexFile& x, int16_t& pageNo);
void MarkDirty(CacheSlot& slot);

// The by-field layer on the current data file's indexes (fields 1-20; any
// other field number is ignored).
// The index file name of field n of a data file (ADR.DTA, 7: ADR.7ID).
std::string IndexNameOf(std::string_view dataName, int n);
void BuildIndexName(int n);
void MakeFieldIndex(int n);
void OpenFieldIndex(int n, host::Access access = host::Access::kReadWrite);
void CloseFieldIndex(int n);
void InsertFieldKey(int n, int16_t recordNo, std::string_view key);
void SeekFieldKey(int n, int16_t& recordNo, std::string_view key);
void NextFieldKey(int n, int16_t& recordNo);
void RewindFieldIndex(int n);

}  // namespace kalvost
