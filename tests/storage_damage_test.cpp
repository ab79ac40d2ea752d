// Damaged files and the limits of the format: each ends the program through
// the storage error exit, reads nothing out of bounds, never hangs, and
// writes nothing more to the damaged file.
#include <gtest/gtest.h>

#include <functional>

#include "run/resources.h"
#include "storage/btree.h"
#include "storage/index_file.h"
#include "storage/record_file.h"
#include "storage/storage_state.h"
#include "storage_fixtures.h"

namespace kalvost {
namespace {

using test::BodyRecord;
using test::HeaderRecord;
using test::PageItem;
using test::PageRecord;
using test::PageSize;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Row 23 names the damaged file; row 24 says how to mend it.
void ExpectDamageReport(const std::string& name, const std::string& advice) {
  EXPECT_EQ(test::ErrorRow(), "  Databank Error: [190] " + name);
  if (advice.empty()) {
    EXPECT_EQ(host::ScreenLine(24), "");
  } else {
    EXPECT_EQ(host::TextAt(24, 3, static_cast<int>(advice.size())), advice);
  }
}

class DamageTest : public ::testing::Test {
 protected:
  void SetUp() override { Restart(); }
  static void Restart() {
    test::StartHeadless("");
    InitPageCache();
  }
  TempDir dir;
};

// Records of 16 bytes; the stored length 0 is wrong on purpose, so that any
// header written at the end would show.
std::string Records(int16_t firstFree, int16_t freeCount, const std::vector<int16_t>& firstWords) {
  std::string image = HeaderRecord(16, firstFree, freeCount, 0, 0);
  for (int16_t w : firstWords) image += BodyRecord(16, w, 'r');
  return image;
}

TEST_F(DamageTest, RecordFiles) {
  // The free list is checked when a record is taken off it: the file opens,
  // and the first allocation finds the damage.
  struct Case {
    const char* what;
    std::string image;
  };
  const Case cases[] = {
      {"first free outside the file", Records(9, 1, {0, 0, 0})},
      {"first free 0", Records(0, 1, {0, 0, 0})},
      {"a list while none is free", Records(2, 0, {0, -1, 0})},
      {"free records but no list", Records(-1, 2, {0, 0, 0})},
      {"more free records than records", Records(1, 9, {-1, 0, 0})},
      {"negative free count", Records(-1, -1, {0, 0, 0})},
      {"link outside the file", Records(2, 2, {0, 50, 0})},
      {"link to the header", Records(2, 2, {0, 0, 0})},
      {"loop", Records(2, 3, {0, 3, 2, 0})},
      {"loop to itself", Records(2, 2, {0, 2, 0})},
      {"list longer than its count", Records(2, 1, {0, 3, -1})},
      {"list shorter than its count", Records(2, 2, {0, -1, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    WriteFile(dir.File("ADR.DTA"), c.image);
    RecordFile& f = storage.dataFile;
    OpenRecordFile(f, "ADR.DTA", 16);
    storage.dataFileOpen = true;  // the exit must not write this header
    int16_t n = 0;
    EXPECT_PROGRAM_END(AllocateRecord(f, n));
    EXPECT_FALSE(storage.dataFileOpen);
    ExpectDamageReport("ADR.DTA", resources.freeListDamageText.str());
    EXPECT_TRUE(f.damaged);
    EXPECT_PROGRAM_END(WriteRecord(f, 1, BodyRecord(16, 0, 'w').data()));
    CloseRecordFile(f);
    EXPECT_EQ(ReadFile(dir.File("ADR.DTA")), c.image);
  }
  // More records than 16-bit numbers count, or not even a header: at the open.
  for (const std::string& image : {std::string(32768 * 16, '\0'), std::string(10, '\0')}) {
    Restart();
    WriteFile(dir.File("ADR.DTA"), image);
    EXPECT_PROGRAM_END(OpenRecordFile(storage.dataFile, "ADR.DTA", 16));
    ExpectDamageReport("ADR.DTA", "");
    CloseRecordFile(storage.dataFile);
    EXPECT_EQ(ReadFile(dir.File("ADR.DTA")), image);
  }
}

TEST_F(DamageTest, ATailAfterTheLastWholeRecordIsNotCounted) {
  // A Ctrl-Z from a copy tool, part of a record cut off by a full disk.
  for (const std::string tail : {"\x1A", "12345678"}) {
    Restart();
    WriteFile(dir.File("ADR.DTA"), Records(-1, 0, {0, 0}) + tail);
    RecordFile f;
    OpenRecordFile(f, "ADR.DTA", 16);
    EXPECT_EQ(RecordFileLength(f), 3);
    std::string buffer(16, '\0');
    ReadRecord(f, 2, buffer.data());
    EXPECT_PROGRAM_END(ReadRecord(f, 3, buffer.data()));
    EXPECT_EQ(test::ErrorRow(), "  Databank Error: [100] ADR.DTA");
    // An append writes over the tail.
    OpenRecordFile(f, "ADR.DTA", 16);
    int16_t n = 0;
    AppendRecord(f, n, BodyRecord(16, 0, 'n').data());
    EXPECT_EQ(n, 3);
    CloseRecordFile(f);
    EXPECT_EQ(ReadFile(dir.File("ADR.DTA")),
              HeaderRecord(16, -1, 0, 0, 4) + Records(-1, 0, {0, 0}).substr(16) + BodyRecord(16, 0, 'n'));
  }
}

// A two-level index of key length 2: root page 1 ("M"), leaves 2 (A, B)
// and 3 (X, Y); page 3 can be replaced.
std::string Tree(const std::string& page3, int16_t root = 1, const std::string& page1 = "") {
  return HeaderRecord(PageSize(2), -1, 0, root, 0) +
         (page1.empty() ? PageRecord(2, 1, 2, {{5, 3, "M"}}) : page1) +
         PageRecord(2, 2, 0, {{1, 0, "A"}, {2, 0, "B"}}) + page3;
}

std::string GoodLeaf() { return PageRecord(2, 2, 0, {{3, 0, "X"}, {4, 0, "Y"}}); }

// Page 3 with byte `at` set to `value`.
std::string Leaf3With(std::size_t at, char value) {
  std::string p = GoodLeaf();
  p[at] = value;
  return p;
}

TEST_F(DamageTest, IndexFiles) {
  // Item 1 of a page starts at byte 3: recNo, child, length byte, key.
  std::string chain;  // six levels, one page each
  for (int16_t p = 1; p <= 5; ++p)
    chain += PageRecord(2, 1, static_cast<int16_t>(p + 1), {{p, static_cast<int16_t>(p + 1), "M"}});
  chain += PageRecord(2, 1, 0, {{6, 0, "M"}});
  struct Case {
    const char* what;
    std::string image;
  };
  const Case cases[] = {
      {"count 17", Tree(Leaf3With(0, 17))},
      {"count 0", Tree(Leaf3With(0, 0))},
      {"key longer than the key length", Tree(Leaf3With(7, 3))},
      {"record number 0", Tree(Leaf3With(3, 0))},
      {"negative record number", Tree(Leaf3With(4, '\x80'))},
      {"leaf item with a child", Tree(Leaf3With(5, 2))},
      {"child outside the file", Tree(GoodLeaf(), 1, PageRecord(2, 1, 2, {{5, 9, "M"}}))},
      {"negative left child", Tree(GoodLeaf(), 1, PageRecord(2, 1, -2, {{5, 3, "M"}}))},
      {"inner page with a leaf item", Tree(GoodLeaf(), 1, PageRecord(2, 1, 2, {{5, 0, "M"}}))},
      {"root outside the file", Tree(GoodLeaf(), 4)},
      {"root at the header", Tree(GoodLeaf(), -1)},
      {"loop back to the root", Tree(PageRecord(2, 1, 1, {{3, 1, "X"}}))},
      {"six levels", HeaderRecord(PageSize(2), -1, 0, 1, 0) + chain},
      {"file of partial pages", Tree(GoodLeaf()) + "xy"},
      {"empty tree over pages in use", Tree(GoodLeaf(), 0)},
  };
  const std::vector<std::pair<const char*, std::function<void(IndexFile&)>>> operations = {
      {"walk", [](IndexFile& x) {
         int16_t n = 0;
         std::string key;
         RewindIndex(x);
         for (int i = 0; i < 20; ++i) NextKey(x, n, key);
       }},
      {"seek", [](IndexFile& x) {
         int16_t n = 0;
         SeekKey(x, n, "X");
       }},
      {"insert", [](IndexFile& x) { InsertKey(x, 9, "Z"); }},
  };
  for (const Case& c : cases) {
    for (const auto& [name, operation] : operations) {
      SCOPED_TRACE(std::string(c.what) + ", " + name);
      Restart();
      WriteFile(dir.File("ADR.1ID"), c.image);
      IndexFile x;
      EXPECT_PROGRAM_END({
        OpenIndex(x, "ADR.1ID", 2);
        operation(x);
      });
      ExpectDamageReport("ADR.1ID", resources.indexDamageText.str());
      EXPECT_TRUE(x.file.damaged);
      CloseIndex(x);
      EXPECT_EQ(ReadFile(dir.File("ADR.1ID")), c.image);
    }
  }
}

TEST_F(DamageTest, ADamagedIndexKeepsItsDirtyPagesOutOfTheFile) {
  const std::string image = Tree(Leaf3With(0, 17));
  WriteFile(dir.File("ADR.1ID"), image);
  WriteFile(dir.File("ADR.2ID"), Tree(GoodLeaf()));
  IndexFile x, other;
  OpenIndex(x, "ADR.1ID", 2);
  OpenIndex(other, "ADR.2ID", 2);
  InsertKey(x, 6, "AA");  // root and page 2 in the cache, both dirty
  ASSERT_TRUE(storage.storageOk);
  int16_t n = 0;
  EXPECT_PROGRAM_END(SeekKey(x, n, "X"));
  // Another index's pages take every slot: x's dirty pages are dropped.
  for (int16_t p = 1; p <= 3; ++p) GetPage(other, p);
  InsertKey(other, 7, "AB");
  InsertKey(other, 8, "XX");
  EXPECT_EQ(ReadFile(dir.File("ADR.1ID")), image);
  CloseIndex(x);
  EXPECT_EQ(ReadFile(dir.File("ADR.1ID")), image);
  CloseIndex(other);
}

TEST_F(DamageTest, AFileCannotGrowPast32767Records) {
  const std::string image = HeaderRecord(8, -1, 0, 0, 0) + std::string(32766 * 8, '\0');
  WriteFile(dir.File("VOLL.DTA"), image);
  RecordFile f;
  OpenRecordFile(f, "VOLL.DTA", 8);
  EXPECT_EQ(RecordFileLength(f), 32767);
  int16_t n = 0;
  EXPECT_PROGRAM_END(AllocateRecord(f, n));
  EXPECT_EQ(test::ErrorRow(), "  Databank Error: [101] VOLL.DTA");
  EXPECT_EQ(RecordFileLength(f), 32767);
}

TEST_F(DamageTest, AnIndexCannotGrowASixthLevel) {
  // Five full pages on one path (every child of page p is page p + 1): the
  // entry would split all of them and need a sixth level.
  std::string image = HeaderRecord(PageSize(2), -1, 0, 1, 0);
  for (int16_t p = 1; p <= 5; ++p) {
    std::vector<PageItem> items;
    for (int i = 0; i < 16; ++i)
      items.push_back({static_cast<int16_t>(i + 1), static_cast<int16_t>(p < 5 ? p + 1 : 0),
                       std::string(1, static_cast<char>('A' + i))});
    image += PageRecord(2, 16, static_cast<int16_t>(p < 5 ? p + 1 : 0), items);
  }
  WriteFile(dir.File("TIEF.1ID"), image);
  IndexFile x;
  OpenIndex(x, "TIEF.1ID", 2);
  EXPECT_PROGRAM_END(InsertKey(x, 99, "Z"));
  EXPECT_EQ(test::ErrorRow(), "  Databank Error: [101] TIEF.1ID");
  CloseIndex(x);
  EXPECT_EQ(test::ReadLe16(ReadFile(dir.File("TIEF.1ID")), 0), -1);
  EXPECT_EQ(ReadFile(dir.File("TIEF.1ID")).substr(8), image.substr(8));
}

}  // namespace
}  // namespace kalvost
