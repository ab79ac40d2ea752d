// The B-tree: key order, insertion with splits and root growth, seeking
// and walking.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>

#include "storage/btree.h"
#include "storage/index_file.h"
#include "storage/storage_state.h"
#include "storage_fixtures.h"

namespace kalvost {
namespace {

using test::Entry;
using test::HeaderRecord;
using test::PageItem;
using test::PageRecord;
using test::PageSize;
using test::ReadFile;
using test::RecordOf;
using test::TempDir;
using test::Walk;

// Each test starts with a fresh headless session and an initialised page cache. The outcome of an
// index call is read from the shared storage.storageOk, so it has to be checked before the next
// call overwrites it.
class BTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::StartHeadless("");
    InitPageCache();
  }
  // The tests create indexes by bare name and read the finished files back through this directory.
  TempDir dir;
};


TEST(CompareKeys, OrdersByUnsignedBytesThenRecordNumber) {
  struct Case {
    const char* a;
    const char* b;
    int16_t ra, rb;
    int16_t want;
  };
  // When the keys are equal the result is the difference of the record numbers, not just a sign: 7
  // against 3 gives 4, and 0 against 32766 gives -32766. Otherwise it is -1 or 1, whatever the
  // record numbers: a key that is a prefix of the other sorts first, and \x81 sorts above z, which
  // a signed char comparison would reverse.
  const Case cases[] = {
      {"A", "B", 9, 1, -1},     {"B", "A", 1, 9, 1},   {"AB", "ABC", 1, 1, -1}, {"ABC", "AB", 1, 1, 1},
      {"", "A", 1, 1, -1},      {"X", "X", 7, 3, 4},   {"X", "X", 3, 7, -4},    {"", "", 0, 32766, -32766},
      {"\x81", "z", 1, 1, 1},   {"z", "\xE1", 1, 1, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareKeys(c.a, c.b, c.ra, c.rb), c.want) << c.a << " " << c.b;
}

TEST_F(BTreeTest, EqualKeysAreOrderedByRecordAndAPairIsStoredOnce) {
  IndexFile x;
  CreateIndex(x, "N.1ID", 10);
  for (int16_t r : {7, 3, 5}) {
    InsertKey(x, r, "SMITH");
    EXPECT_TRUE(storage.storageOk);
  }
  // Record 5 is already stored under this key, so the insert reports failure and leaves the three
  // entries as they were.
  InsertKey(x, 5, "SMITH");
  EXPECT_FALSE(storage.storageOk);
  EXPECT_EQ(Walk(x), (std::vector<Entry>{{"SMITH", 3}, {"SMITH", 5}, {"SMITH", 7}}));
  // A newly created index keeps its pages in memory until it is closed, so the file can be
  // compared only after this.
  CloseIndex(x);
  EXPECT_EQ(RecordOf(ReadFile(dir.File("N.1ID")), PageSize(10), 1),
            PageRecord(10, 3, 0, {{3, 0, "SMITH"}, {5, 0, "SMITH"}, {7, 0, "SMITH"}}));
}

// Keys K00..K16 with record number = the key's number.
std::string KeyNo(int i) { return "K" + std::string(1, static_cast<char>('0' + i / 10)) + std::string(1, static_cast<char>('0' + i % 10)); }

TEST_F(BTreeTest, The17thEntrySplitsTheFullPageAroundTheNinth) {
  // K01..K16 fill page 1; K00 goes before all of them.
  IndexFile x;
  CreateIndex(x, "S.1ID", 3);
  for (int i = 1; i <= 16; ++i) InsertKey(x, static_cast<int16_t>(i), KeyNo(i));
  // Record number 100 tells this entry apart from the others, whose record numbers match their
  // keys. In order the 17 entries are K00 to K16, so the ninth, K08, moves up, leaving K00 to K07
  // on the left and K09 to K16 on the right.
  InsertKey(x, 100, KeyNo(0));
  CloseIndex(x);
  std::vector<PageItem> left{{100, 0, "K00"}};
  for (int i = 1; i <= 7; ++i) left.push_back({static_cast<int16_t>(i), 0, KeyNo(i)});
  std::vector<PageItem> right;
  for (int i = 9; i <= 16; ++i) right.push_back({static_cast<int16_t>(i), 0, KeyNo(i)});
  // Page 1 keeps its old items 9-16 behind its 8 items; page 2 is the new
  // right half, page 3 the new root.
  std::vector<PageItem> page1 = left;
  page1.insert(page1.end(), right.begin(), right.end());
  const int size = PageSize(3);
  // The header names page 3 as root and counts 4 records, itself included. The root holds one
  // item: its left child is page 1, and K08 carries record 8 and child page 2.
  EXPECT_EQ(ReadFile(dir.File("S.1ID")), HeaderRecord(size, -1, 0, 3, 4) + PageRecord(3, 8, 0, page1) +
                                             PageRecord(3, 8, 0, right) + PageRecord(3, 1, 1, {{8, 2, "K08"}}));
}

TEST_F(BTreeTest, EverySplitPositionSendsTheNinthSmallestUp) {
  for (int last = 0; last <= 16; ++last) {
    SCOPED_TRACE(last);
    // SetUp runs once for the whole test, so each pass repeats its two calls to begin with a new
    // session and cache.
    test::StartHeadless("");
    InitPageCache();
    // Keys 0..16 but `last`, then `last`: it lands at every place R.
    IndexFile x;
    CreateIndex(x, "S.1ID", 3);
    for (int i = 0; i <= 16; ++i)
      if (i != last) InsertKey(x, static_cast<int16_t>(i + 1), KeyNo(i));
    InsertKey(x, static_cast<int16_t>(last + 1), KeyNo(last));
    CloseIndex(x);
    std::string file = ReadFile(dir.File("S.1ID"));
    // The header stores the root's page number at byte 4.
    std::string root = RecordOf(file, PageSize(3), test::ReadLe16(file, 4));
    // One item, then left child 1 as two little-endian bytes. The explicit length 3 keeps the zero
    // byte, which would otherwise end the string.
    EXPECT_EQ(root.substr(0, 3), std::string("\x01\x01\x00", 3));
    // K08 was inserted with record number 9, one more than its key number. Child 2, the key length
    // and the key follow.
    EXPECT_EQ(root.substr(3, 8), test::Le16(9) + test::Le16(2) + "\x03" + "K08");
    test::TreeReader tree(file, 3);
    std::vector<Entry> entries = tree.Entries();
    ASSERT_EQ(entries.size(), 17u);
    for (int i = 0; i <= 16; ++i) EXPECT_EQ(entries[static_cast<std::size_t>(i)], Entry(KeyNo(i), i + 1));
    EXPECT_EQ(tree.depth(), 2);
  }
}

TEST_F(BTreeTest, ThousandsOfEntriesWalkInOrderBeforeAndAfterReopening) {
  // The fixed seed makes every run insert and seek the same keys.
  std::mt19937 rng(12345);
  std::set<Entry, decltype(&test::EntryLess)> reference(&test::EntryLess);
  IndexFile x;
  CreateIndex(x, "GROSS.1ID", 6);
  auto randomKey = [&rng] {
    std::string key(1 + rng() % 4, ' ');
    for (char& c : key) c = static_cast<char>("ABCD\x8E\x99"[rng() % 6]);  // includes bytes above 127
    return key;
  };
  for (int i = 0; i < 6000; ++i) {
    Entry e{randomKey(), static_cast<int16_t>(1 + rng() % 4000)};
    // The set refuses a pair it already holds, so fresh is exactly what storageOk must report for
    // the same insert.
    bool fresh = reference.insert(e).second;
    InsertKey(x, e.second, e.first);
    ASSERT_EQ(storage.storageOk, fresh) << e.first << " " << e.second;
  }
  const std::vector<Entry> want(reference.begin(), reference.end());
  EXPECT_EQ(Walk(x), want);
  // Seeking lands on the first entry with a key not below the given one.
  for (int i = 0; i < 200; ++i) {
    std::string key = randomKey();
    int16_t n = 0;
    SeekKey(x, n, key);
    // Record numbers here start at 1, so a pair with record 0 sorts before every entry of that
    // key, and lower_bound finds the key's first entry.
    auto at = reference.lower_bound(Entry{key, 0});
    ASSERT_EQ(storage.storageOk, at != reference.end()) << key;
    if (at == reference.end()) continue;
    EXPECT_EQ(n, at->second) << key;
    std::string next;
    // The walk goes on from the entry the seek found, so this returns the one after it.
    NextKey(x, n, next);
    if (++at != reference.end()) {
      EXPECT_EQ(Entry(next, n), *at);
    }
  }
  CloseIndex(x);
  test::TreeReader tree(ReadFile(dir.File("GROSS.1ID")), 6);
  EXPECT_EQ(tree.Entries(), want);
  // Two levels hold at most 16 + 17 * 16 = 288 entries, so this many need at least a third.
  EXPECT_GE(tree.depth(), 3);
  OpenIndex(x, "GROSS.1ID", 6);
  EXPECT_EQ(Walk(x), want);
  CloseIndex(x);
}

// What EntriesAhead names is what the walk returns next, and it names
// something on most steps (the rest of each leaf).
TEST_F(BTreeTest, EntriesAheadAreTheRecordsTheWalkReturnsNext) {
  IndexFile x;
  CreateIndex(x, "VORAUS.1ID", 4);
  // Seven keys share 3000 records, so long runs of equal keys are ordered by record number alone.
  // The walk begins with key A at record 7.
  for (int i = 1; i <= 3000; ++i) InsertKey(x, static_cast<int16_t>(i), std::string(1, static_cast<char>('A' + i % 7)));
  std::vector<int16_t> walked;
  std::vector<std::vector<int16_t>> named;
  int16_t n = 0;
  std::string key;
  // The empty key sorts before all others, so the seek lands on the first entry.
  SeekKey(x, n, "");
  while (storage.storageOk) {
    walked.push_back(n);
    std::array<int16_t, kPageItems> ahead{};
    // EntriesAhead fills the array and returns how many numbers it wrote; only those are kept. It
    // is asked before NextKey moves the position.
    named.emplace_back(ahead.begin(), ahead.begin() + EntriesAhead(x, ahead.data(), kPageItems));
    NextKey(x, n, key);
  }
  ASSERT_EQ(walked.size(), 3000u);
  std::size_t naming = 0;
  for (std::size_t i = 0; i < walked.size(); ++i) {
    // std::equal is given no end for the walked range, so this check must come first to keep it
    // from reading past the last record.
    ASSERT_LE(i + 1 + named[i].size(), walked.size());
    EXPECT_TRUE(std::equal(named[i].begin(), named[i].end(), walked.begin() + static_cast<long>(i) + 1)) << i;
    naming += named[i].empty() ? 0 : 1;
  }
  EXPECT_GT(naming, walked.size() / 2);
  int16_t few[2];
  SeekKey(x, n, "");
  EXPECT_LE(EntriesAhead(x, few, 2), 2);
  // After a rewind there is no current entry, so nothing can be named ahead.
  RewindIndex(x);
  EXPECT_EQ(EntriesAhead(x, few, 2), 0);
  CloseIndex(x);
}

// The key sought need not exist: AB stops at ABC, the first key not below it, while C lies above
// every key and fails.
TEST_F(BTreeTest, SeekFindsTheFirstKeyNotBelowAPrefix) {
  IndexFile x;
  CreateIndex(x, "P.1ID", 10);
  InsertKey(x, 1, "ABC");
  InsertKey(x, 2, "ABD");
  InsertKey(x, 3, "B");
  int16_t n = 0;
  SeekKey(x, n, "AB");
  EXPECT_TRUE(storage.storageOk);
  EXPECT_EQ(n, 1);
  SeekKey(x, n, "ABD");
  EXPECT_TRUE(storage.storageOk);
  EXPECT_EQ(n, 2);
  std::string key;
  NextKey(x, n, key);
  EXPECT_EQ(Entry(key, n), Entry("B", 3));
  n = 0;
  SeekKey(x, n, "C");
  EXPECT_FALSE(storage.storageOk);
}

TEST_F(BTreeTest, KeysAreCutToTheKeyLength) {
  IndexFile x;
  CreateIndex(x, "K.1ID", 3);
  InsertKey(x, 4, "MUELLER");
  int16_t n = 0;
  // The sought key is cut to MUE as well. Uncut, it would sort above the stored MUE and find
  // nothing.
  SeekKey(x, n, "MUELLERX");
  EXPECT_TRUE(storage.storageOk);
  EXPECT_EQ(n, 4);
  InsertKey(x, 4, "MUEHSAM");  // the same pair once cut
  EXPECT_FALSE(storage.storageOk);
  EXPECT_EQ(Walk(x), (std::vector<Entry>{{"MUE", 4}}));
  CloseIndex(x);
  EXPECT_EQ(RecordOf(ReadFile(dir.File("K.1ID")), PageSize(3), 1), PageRecord(3, 1, 0, {{4, 0, "MUE"}}));
}

// On an empty index both the seek and the step after it fail. Once entries exist, a walk that has
// run off the end begins again at the first one.
TEST_F(BTreeTest, AfterTheEndTheWalkStartsAgain) {
  IndexFile x;
  CreateIndex(x, "W.1ID", 4);
  int16_t n = 0;
  std::string key;
  SeekKey(x, n, "A");
  EXPECT_FALSE(storage.storageOk);
  NextKey(x, n, key);
  EXPECT_FALSE(storage.storageOk);
  // Each key is inserted twice, 20 records apart: K00 gets records 20 and 40, so the entry the
  // restarted walk must return is K00 with record 20.
  for (int i = 1; i <= 40; ++i) InsertKey(x, static_cast<int16_t>(i), KeyNo(i % 20));  // two levels
  std::vector<Entry> all = Walk(x);  // ends with storageOk false
  ASSERT_EQ(all.size(), 40u);
  EXPECT_FALSE(storage.storageOk);
  NextKey(x, n, key);
  EXPECT_TRUE(storage.storageOk);
  EXPECT_EQ(Entry(key, n), all.front());
}

}  // namespace
}  // namespace kalvost
