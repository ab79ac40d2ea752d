// Index files: the packed page format, key lengths, the page cache and the
// by-field layer.
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/startup.h"
#include "storage/btree.h"
#include "storage/index_file.h"
#include "storage/storage_state.h"
#include "storage_fixtures.h"

namespace kalvost {
namespace {

using test::HeaderRecord;
using test::PageItem;
using test::PageRecord;
using test::PageSize;
using test::ReadFile;
using test::RecordOf;
using test::TempDir;
using test::Walk;
using test::WriteFile;

// Compares index files on disk with images built independently of the engine, and watches the page
// cache that open indexes share through `storage`. Inserted keys and changed pages stay in the
// cache until a dirty slot is reused or the index is closed, so the tests read the file on both
// sides of those moments. The last tests work one layer up, where a field number selects the
// index: the data name must be set before the index name is built, and the key length before the
// index is made.
class IndexFileTest : public ::testing::Test {
 protected:
  // The cache lives in the global `storage` and would carry over from one test to the next; slot
  // numbers expected below, such as page 1 in slot 1, hold only when it starts empty.
  void SetUp() override {
    test::StartHeadless("");
    InitPageCache();
  }
  TempDir dir;
};


// For key length 10 a slot takes 15 bytes, so a page is 16 * 15 + 3 = 243 bytes. The pages
// expected on disk are in key order, not insertion order: B, A, C becomes A, B, C with the record
// numbers 2, 1, 3.
TEST_F(IndexFileTest, PagesArePackedToTheKeyLength) {
  struct Case {
    int k;
    std::vector<std::pair<std::string, int16_t>> inserts;  // in insertion order
    std::vector<PageItem> page;                            // the page on disk
  };
  const std::string k30(30, 'Z');
  const Case cases[] = {
      {10, {{"B", 1}, {"A", 2}, {"C", 3}}, {{2, 0, "A"}, {1, 0, "B"}, {3, 0, "C"}}},
      {10, {{"MEIER", 4}, {"ABCDEFGHIJ", 9}}, {{9, 0, "ABCDEFGHIJ"}, {4, 0, "MEIER"}}},
      {30, {{k30, 2}, {"B", 1}, {"", 5}}, {{5, 0, ""}, {1, 0, "B"}, {2, 0, k30}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    // SetUp runs once per test, not per case, so each case starts the state and the cache afresh.
    test::StartHeadless("");
    InitPageCache();
    IndexFile x;
    CreateIndex(x, "ADR.1ID", c.k);
    EXPECT_EQ(x.file.recordSize, PageSize(c.k));
    EXPECT_EQ(ReadFile(x.file.file.tempPath), HeaderRecord(PageSize(c.k), -1, 0, 0, 0));
    for (const auto& [key, recNo] : c.inserts) {
      InsertKey(x, recNo, key);
      EXPECT_TRUE(storage.storageOk);
    }
    // Nothing reaches the file before the close; then the root is page 1.
    EXPECT_EQ(ReadFile(x.file.file.tempPath).size(), static_cast<std::size_t>(PageSize(c.k)));
    CloseIndex(x);
    EXPECT_EQ(ReadFile(dir.File("ADR.1ID")),
              HeaderRecord(PageSize(c.k), -1, 0, 1, 2) +
                  PageRecord(c.k, static_cast<int>(c.page.size()), 0, c.page));
  }
  EXPECT_EQ(IndexRecordSize(10), 243);
  EXPECT_EQ(IndexRecordSize(30), 563);
}

TEST_F(IndexFileTest, OpeningReadsTheRootAndThePages) {
  // "AB" is followed by two zero bytes in its four-character slot; the length byte must keep them
  // out of the key that Walk returns. As a prefix it sorts before "ABCD" although its record
  // number is higher.
  WriteFile(dir.File("ADR.2ID"), HeaderRecord(PageSize(4), -1, 0, 1, 2) +
                                     PageRecord(4, 2, 0, {{7, 0, "AB"}, {3, 0, "ABCD"}}));
  IndexFile x;
  OpenIndex(x, "ADR.2ID", 4);
  EXPECT_TRUE(storage.storageOk);
  EXPECT_EQ(x.root, 1);
  EXPECT_EQ(Walk(x), (std::vector<test::Entry>{{"AB", 7}, {"ABCD", 3}}));
}

TEST_F(IndexFileTest, KeyLengthsAbove30Count30AndNegativeOnes0) {
  IndexFile x;
  CreateIndex(x, "LANG.3ID", 45);
  EXPECT_EQ(x.keyLength, 30);
  EXPECT_EQ(x.file.recordSize, 563);
  const std::string longKey = std::string(30, 'K') + "REST";
  // 34 characters go in and the first 30 are kept, so "REST" is lost.
  InsertKey(x, 1, longKey);
  EXPECT_EQ(Walk(x), (std::vector<test::Entry>{{std::string(30, 'K'), 1}}));
  CloseIndex(x);

  IndexFile y;
  CreateIndex(y, "NULL.4ID", -2);
  EXPECT_EQ(y.keyLength, 0);
  EXPECT_EQ(y.file.recordSize, 83);
  // With key length 0 both keys are cut to the empty string, which leaves the record number to
  // decide the order: 1 before 2, though 2 went in first.
  InsertKey(y, 2, "B");
  InsertKey(y, 1, "A");
  EXPECT_EQ(Walk(y), (std::vector<test::Entry>{{"", 1}, {"", 2}}));
  CloseIndex(y);
  EXPECT_EQ(RecordOf(ReadFile(dir.File("NULL.4ID")), 83, 1), PageRecord(0, 2, 0, {{1, 0, ""}, {2, 0, ""}}));
}

// An index file of `pages` one-item leaves; page p holds key "Pp".
// Pages 1 to `pages`, each one leaf item; the header names page 1 as the
// root, as an index with pages must.
void WriteLeaves(const std::string& path, int pages) {
  // The leaves are not linked to each other, so pages from 2 on are reached only by number through
  // GetPage. Keys have room for two characters: `pages` must stay at 9 or below, since "P10" would
  // lengthen its slot and shift the rest of the image.
  std::string image = HeaderRecord(PageSize(2), -1, 0, 1, static_cast<int16_t>(pages + 1));
  for (int p = 1; p <= pages; ++p) image += PageRecord(2, 1, 0, {{static_cast<int16_t>(p), 0, "P" + std::to_string(p)}});
  WriteFile(path, image);
}

// Slots count from 1, so 0 can mean "not cached". It reads the slots directly because a GetPage
// call would itself change the order under test. The owner is compared too, as two indexes can
// both have a page 1.
int SlotOf(const IndexFile& x, int16_t page) {
  for (int s = 1; s <= 5; ++s) {
    const CacheSlot& slot = storage.pageCache.slots[static_cast<std::size_t>(s)];
    if (slot.owner == &x && slot.pageNo == page) return s;
  }
  return 0;
}

TEST_F(IndexFileTest, TheSixthPageTakesTheLeastRecentlyUsedSlot) {
  WriteLeaves(dir.File("C.1ID"), 7);
  IndexFile x;
  OpenIndex(x, "C.1ID", 2);
  for (int16_t p = 1; p <= 5; ++p) EXPECT_EQ(&GetPage(x, p), &storage.pageCache.slots[static_cast<std::size_t>(p)]);
  EXPECT_EQ(storage.pageCache.order, (std::array<int, 5>{1, 2, 3, 4, 5}));
  GetPage(x, 1);  // a hit moves slot 1 to the most recent end
  EXPECT_EQ(storage.pageCache.order, (std::array<int, 5>{2, 3, 4, 5, 1}));
  // The front of the order, slot 2, is taken and moves to the back: {3, 4, 5, 1, 2}. Page 7 then
  // takes slot 3, which gives {4, 5, 1, 2, 3}.
  CacheSlot& six = GetPage(x, 6);
  EXPECT_EQ(&six, &storage.pageCache.slots[2]);
  EXPECT_EQ(six.page.items[1].Key(), "P6");
  EXPECT_EQ(SlotOf(x, 2), 0);
  EXPECT_EQ(SlotOf(x, 1), 1);
  GetPage(x, 7);
  EXPECT_EQ(SlotOf(x, 3), 0);
  EXPECT_EQ(storage.pageCache.order, (std::array<int, 5>{4, 5, 1, 2, 3}));
}

TEST_F(IndexFileTest, ADirtyPageIsWrittenBeforeItsSlotIsReused) {
  WriteLeaves(dir.File("C.1ID"), 6);
  const std::string before = ReadFile(dir.File("C.1ID"));
  IndexFile x;
  OpenIndex(x, "C.1ID", 2);
  CacheSlot& one = GetPage(x, 1);
  one.page.items[1].recNo = 77;
  MarkDirty(one);
  GetPage(x, 2).page.items[1].recNo = 88;  // changed but not marked: never written
  for (int16_t p = 3; p <= 6; ++p) GetPage(x, p);  // page 6 takes page 1's slot
  EXPECT_EQ(SlotOf(x, 1), 0);
  std::string after = ReadFile(dir.File("C.1ID"));
  EXPECT_EQ(RecordOf(after, PageSize(2), 1), PageRecord(2, 1, 0, {{77, 0, "P1"}}));
  EXPECT_EQ(after.substr(2 * static_cast<std::size_t>(PageSize(2))), before.substr(2 * static_cast<std::size_t>(PageSize(2))));
  // Page 1 now takes slot 2 from page 2, so 77 can only come from the record written when page 1
  // lost its slot.
  EXPECT_EQ(GetPage(x, 1).page.items[1].recNo, 77);  // read back from the file
}

TEST_F(IndexFileTest, ClosingOneIndexLeavesTheOthersPagesAlone) {
  WriteLeaves(dir.File("A.1ID"), 2);
  WriteLeaves(dir.File("B.2ID"), 2);
  const std::string bBefore = ReadFile(dir.File("B.2ID"));
  IndexFile a, b;
  OpenIndex(a, "A.1ID", 2);
  OpenIndex(b, "B.2ID", 2);
  CacheSlot& a1 = GetPage(a, 1);
  a1.page.items[1].recNo = 11;
  MarkDirty(a1);
  CacheSlot& b1 = GetPage(b, 1);
  b1.page.items[1].recNo = 21;
  MarkDirty(b1);
  GetPage(b, 2);
  // Slot 1 belongs to `a`, slots 2 and 3 to `b`. Closing `a` frees its slot but leaves the order
  // alone, and b's dirty page must stay unwritten until b's own close.
  const auto order = storage.pageCache.order;
  CloseIndex(a);
  EXPECT_EQ(storage.pageCache.slots[1].owner, nullptr);
  EXPECT_EQ(RecordOf(ReadFile(dir.File("A.1ID")), PageSize(2), 1), PageRecord(2, 1, 0, {{11, 0, "P1"}}));
  EXPECT_EQ(SlotOf(b, 1), 2);
  EXPECT_EQ(SlotOf(b, 2), 3);
  EXPECT_TRUE(storage.pageCache.slots[2].dirty);
  EXPECT_EQ(storage.pageCache.order, order);
  EXPECT_EQ(ReadFile(dir.File("B.2ID")), bBefore);
  CloseIndex(b);
  EXPECT_EQ(RecordOf(ReadFile(dir.File("B.2ID")), PageSize(2), 1), PageRecord(2, 1, 0, {{21, 0, "P1"}}));
}

// The extension stays three characters long: one digit and "ID", or two digits and "I". It takes
// the case of the old extension, and a dot in a directory name, as in my.data/ADR.DTA, is left
// alone.
TEST_F(IndexFileTest, IndexNamesComeFromTheDataName) {
  struct Case {
    const char* dataName;
    int field;
    const char* indexName;
  };
  const Case cases[] = {
      {"ADR.DTA", 7, "ADR.7ID"},   {"ADR.DTA", 15, "ADR.15I"}, {"adr.dta", 7, "adr.7id"}, {"my.data/ADR.DTA", 15, "my.data/ADR.15I"},
      {"C:\\DATA\\ADRESSEN.DTA", 1, "C:\\DATA\\ADRESSEN.1ID"}, {"ADR.DTA", 20, "ADR.20I"},
      {"ADR.DTA", 9, "ADR.9ID"},   {"ADR.DTA", 10, "ADR.10I"},
  };
  for (const Case& c : cases) {
    shell.dataName = c.dataName;
    BuildIndexName(c.field);
    EXPECT_EQ(storage.fieldIndexName[static_cast<std::size_t>(c.field)].str(), c.indexName);
  }
}

TEST_F(IndexFileTest, TheFieldLayerWorksOnFields1To20Only) {
  shell.dataName = "ADR.DTA";
  storage.indexKeyLength[3] = 5;
  BuildIndexName(3);
  MakeFieldIndex(3);
  // Key length 5 stores this as "MEIER", which is why the seek below finds record 4.
  InsertFieldKey(3, 4, "MEIERHOFER");
  InsertFieldKey(3, 2, "ALTMANN");
  CloseFieldIndex(3);
  OpenFieldIndex(3);
  int16_t n = 0;
  SeekFieldKey(3, n, "MEIER");
  EXPECT_TRUE(storage.storageOk);
  EXPECT_EQ(n, 4);
  RewindFieldIndex(3);
  NextFieldKey(3, n);
  EXPECT_EQ(n, 2);
  CloseFieldIndex(3);
  EXPECT_EQ(ReadFile(dir.File("ADR.3ID")).size(), 2u * static_cast<std::size_t>(PageSize(5)));

  // Every other field number does nothing at all.
  for (int field : {0, 21, -1, 100}) {
    // Both values are set again for each field, so a call that touches either one shows up at the
    // end of the round.
    storage.storageOk = true;
    n = 99;
    BuildIndexName(field);
    MakeFieldIndex(field);
    OpenFieldIndex(field);
    InsertFieldKey(field, 1, "X");
    SeekFieldKey(field, n, "X");
    NextFieldKey(field, n);
    RewindFieldIndex(field);
    CloseFieldIndex(field);
    EXPECT_EQ(n, 99);
    EXPECT_TRUE(storage.storageOk);
  }
  for (const FileName& name : storage.fieldIndexName) EXPECT_TRUE(name.empty() || name == "ADR.3ID");
  // Counts the directory's entries: only ADR.3ID from the first half may be there.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

}  // namespace
}  // namespace kalvost
