// The sort engine on its own: the memory plan, the order of the quicksort
// against a model of it on a plain array, with and without the work file,
// and the failures with what they leave behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/program_end.h"
#include "platform/screen.h"
#include "sort_model.h"
#include "sorting/sort_engine.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(SortPlan, FollowsTheBudget) {
  struct Case {
    int32_t budget;
    int itemSize;
    int32_t slots, blocks, pageBytes, perPage;
  } cases[] = {
      {kSortMemoryBudget, 256, 10, 508, 65024, 254},  // the budget in use
      {100000, 256, 3, 252, 32256, 126},
      {10000, 256, 3, 19, 2432, 9},                   // 20 blocks or fewer are not rounded
      {4000, 256, 3, 3, 384, 1},
      {2000000, 256, 10, 508, 65024, 254},            // more than the budget counts as the budget
      {kSortMemoryBudget, 2, 10, 508, 65024, 32512},
  };
  for (const Case& c : cases) {
    SortPlan plan = PlanSort(c.budget, c.itemSize);
    EXPECT_EQ(plan.slots, c.slots) << c.budget;
    EXPECT_EQ(plan.blocks, c.blocks) << c.budget;
    EXPECT_EQ(plan.pageBytes, c.pageBytes) << c.budget;
    EXPECT_EQ(plan.perPage, c.perPage) << c.budget;
    EXPECT_LE(static_cast<double>(plan.slots) * plan.pageBytes, plan.available) << c.budget;
  }
}

// A run of the engine on 256-byte records whose key is the 3 characters at
// text position 1.
struct EngineRun {
  explicit EngineRun(std::vector<std::string> given = {}) : items(std::move(given)) {}
  std::vector<std::string> items;
  std::vector<std::string> out;
  bool workFileSeen = false;
  bool throwInOutput = false;
};
EngineRun* run = nullptr;

void ReleaseAll() {
  for (const std::string& item : run->items) SortRelease(item.data());
}

void ReturnAll() {
  run->workFileSeen = test::FileExists(std::string(kSortWorkFileName));
  if (run->throwInOutput) host::EndProgram();
  while (!SortEnd()) {
    std::string item(static_cast<std::size_t>(sortEngine.itemSize), '\0');
    SortReturn(item.data());
    run->out.push_back(item);
  }
}

int32_t Sort(EngineRun& r, int32_t budget, int itemSize = 256) {
  test::StartHeadless("");
  run = &r;
  sortEngine.memoryBudget = budget;
  sortEngine.routines = {ReleaseAll, ReturnAll, SortLess};
  sortEngine.keyStart = 0;
  sortEngine.keyLength = itemSize >= 5 ? 3 : 0;
  return SortItems(itemSize);
}

std::vector<std::string> Items(int count) {
  std::vector<std::string> items;
  for (int n = 0; n < count; ++n) items.push_back(test::ModelRecord(n));
  return items;
}

TEST(SortEngine, GivesTheOrderOfTheQuicksortWhateverTheBudget) {
  TempDir dir;
  for (int count : {1, 2, 3, 378, 379, 2000, 2540, 2541}) {
    std::vector<std::string> expected = Items(count);
    test::ModelQuicksort(expected);
    for (int32_t budget : {kSortMemoryBudget, 100000, 10000}) {
      EngineRun r(Items(count));
      ASSERT_EQ(Sort(r, budget), 0) << count << " " << budget;
      EXPECT_EQ(r.out, expected) << count << " items, budget " << budget;
      SortPlan plan = PlanSort(budget, 256);
      // The work file exists exactly when the items outgrow the slots.
      EXPECT_EQ(r.workFileSeen, count > plan.slots * plan.perPage) << count << " " << budget;
      EXPECT_FALSE(test::FileExists(std::string(kSortWorkFileName)));
    }
  }
}

// Records whose key (at text position `start`, `length` long) is drawn from
// few characters: most keys are equal to many others, some only but for the
// case of a-z. The key's first eight bytes are where the engine's entries
// compare first, so keys shorter and longer than that are both tried.
std::vector<std::string> FewKeys(int count, int start, int length, uint32_t seed) {
  static const char kChars[] = {'a', 'A', 'm', 'M', '\x81', '\x9a', '\0', 'z'};
  std::vector<std::string> items;
  for (int n = 0; n < count; ++n) {
    std::string r = test::Le16(0) + std::string(252, '\0') + test::Le16(0);
    for (int c = 0; c < length; ++c) {
      seed = seed * 1103515245u + 12345u;
      // Mostly one character after the first few: long runs of equal keys.
      r[static_cast<std::size_t>(2 + start + c)] = c < 2 || seed % 5 == 0 ? kChars[(seed >> 16) % sizeof kChars] : 'Q';
    }
    std::string number = std::to_string(n);
    r.replace(200, number.size(), number);  // tells equal keys apart
    items.push_back(r);
  }
  return items;
}

// The same order as SortLess, through a comparison of the engine's own
// choosing: the quicksort then compares the items themselves.
bool OtherLess(const uint8_t* a, const uint8_t* b) { return SortLess(a, b); }

TEST(SortEngine, EqualKeysEndInTheOrderOfTheQuicksortOnTheRecords) {
  TempDir dir;
  struct Case {
    int count, start, length;
  } cases[] = {{32766, 0, 1}, {32766, 10, 8}, {20000, 5, 30}, {5000, 0, 80}, {3000, 40, 3}};
  for (const Case& c : cases) {
    std::vector<std::string> expected = FewKeys(c.count, c.start, c.length, static_cast<uint32_t>(c.count));
    test::ModelQuicksort(expected, c.start, c.length);
    for (auto less : {SortLess, OtherLess}) {
      EngineRun r(FewKeys(c.count, c.start, c.length, static_cast<uint32_t>(c.count)));
      test::StartHeadless("");
      run = &r;
      sortEngine.memoryBudget = kSortMemoryBudget;
      sortEngine.routines = {ReleaseAll, ReturnAll, less};
      sortEngine.keyStart = c.start;
      sortEngine.keyLength = c.length;
      ASSERT_EQ(SortItems(256), 0) << c.count;
      EXPECT_TRUE(r.out == expected) << c.count << " items, key of " << c.length << " at " << c.start
                                     << (less == SortLess ? "" : ", other comparison");
      EXPECT_FALSE(test::FileExists(std::string(kSortWorkFileName)));
    }
  }
}

TEST(SortEngine, ShowsTheSlotOnTheHeaderBar) {
  TempDir dir;
  EngineRun r(Items(1000));
  ASSERT_EQ(Sort(r, 100000), 0);
  // The slot of the last access, one of the three.
  std::string bar = host::ScreenLine(2);
  ASSERT_EQ(bar.size(), 15u);
  EXPECT_EQ(bar.substr(0, 14), "Sort on Page: ");
  EXPECT_GE(bar[14], '0');
  EXPECT_LE(bar[14], '2');
  EXPECT_EQ(host::AttrAt(2, 80), 0x70);
}

TEST(SortEngine, RefusesWhatItCannotSort) {
  TempDir dir;
  EngineRun small(Items(3));
  EXPECT_EQ(Sort(small, 100000, 1), sorterr::kBadItemSize);
  EXPECT_TRUE(small.out.empty());
  EXPECT_EQ(Sort(small, 2000), sorterr::kNoRoom);
  EXPECT_TRUE(small.out.empty());

  // 32 767 items sort; one more is an error, and nothing is handed back.
  EngineRun full;
  full.items.assign(kMaxSortItems, std::string(2, 'x'));
  EXPECT_EQ(Sort(full, kSortMemoryBudget, 2), 0);
  EXPECT_EQ(full.out.size(), static_cast<std::size_t>(kMaxSortItems));
  EngineRun over;
  over.items.assign(kMaxSortItems + 5, std::string(2, 'x'));
  EXPECT_EQ(Sort(over, kSortMemoryBudget, 2), sorterr::kTooManyItems);
  EXPECT_TRUE(over.out.empty());
}

TEST(SortEngine, AWorkFileThatCannotBeMadeIsError12) {
  TempDir dir;
  fs::create_directory(std::string(kSortWorkFileName));
  EngineRun r(Items(400));
  EXPECT_EQ(Sort(r, 100000), sorterr::kCannotCreate);
  EXPECT_TRUE(r.out.empty());
  EXPECT_TRUE(fs::is_directory(std::string(kSortWorkFileName)));
  // Items that fit into the slots need no work file.
  EngineRun fits(Items(378));
  EXPECT_EQ(Sort(fits, 100000), 0);
}

TEST(SortEngine, ALeftoverWorkFileIsReplacedAndNothingBehindALinkIsTouched) {
  TempDir dir;
  test::WriteFile("other.dat", "keep me");
  fs::create_symlink("other.dat", "kalvorin.tmp");  // another case: the same name here
  EngineRun r(Items(2000));
  ASSERT_EQ(Sort(r, 100000), 0);
  std::vector<std::string> expected = Items(2000);
  test::ModelQuicksort(expected);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(test::ReadFile("other.dat"), "keep me");
  EXPECT_FALSE(fs::exists(fs::symlink_status("kalvorin.tmp")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(std::string(kSortWorkFileName))));
}

TEST(SortEngine, AnErrorExitInsideARoutineLeavesNoWorkFile) {
  TempDir dir;
  EngineRun r(Items(1000));
  r.throwInOutput = true;
  EXPECT_THROW(Sort(r, 100000), host::ProgramEnd);
  EXPECT_TRUE(r.workFileSeen);
  EXPECT_FALSE(test::FileExists(std::string(kSortWorkFileName)));
  EXPECT_EQ(sortEngine.swapBuffer, nullptr);
  EXPECT_EQ(sortEngine.slots[0].buffer, nullptr);
}

}  // namespace
}  // namespace kalvost
