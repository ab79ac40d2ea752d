// A rebuild that builds its indexes side by side on threads must write the
// files that building them one after another on the program's thread
// writes, byte for byte: the item slots that the pages do not use carry
// what the cache slots' images held, and those come from the indexes built
// before and from whatever the cache held when the rebuild began.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "exchange_fixtures.h"
#include "maintenance/index_rebuild.h"
#include "platform/screen.h"
#include "platform/threads.h"
#include "run/shell_state.h"
#include "schema/mask.h"
#include "storage/btree.h"
#include "storage/index_build.h"
#include "storage/index_file.h"
#include "storage/storage_state.h"
#include "storage_fixtures.h"
#include "test_support.h"

namespace kalvost {
namespace {

using test::FieldDef;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

struct DataSet {
  const char* name;
  std::vector<FieldDef> fields;
  int records;
  int freeEvery;  // every n-th record is free (0: none)
  unsigned seed;
  // The values of record r; by default a mix of ascending numbers, keys
  // of a few duplicates, long random texts and empty fields.
  std::function<std::vector<std::string>(int r)> values;
};

std::string RandomText(std::mt19937& rng, const std::string& alphabet, int maxLength) {
  std::string t(1 + rng() % static_cast<unsigned>(maxLength), ' ');
  for (char& c : t) c = alphabet[rng() % alphabet.size()];
  return t;
}

void WriteDataSet(const std::string& dir, const DataSet& set) {
  std::mt19937 rng(set.seed);
  std::vector<std::string> records;
  for (int r = 1; r <= set.records; ++r) {
    if (set.freeEvery > 0 && r % set.freeEvery == 0) {
      records.push_back(test::RecordImage(-1, "frei"));
      continue;
    }
    std::vector<std::string> values;
    if (set.values) values = set.values(r);
    for (std::size_t f = values.size(); f < set.fields.size(); ++f) {
      switch (f % 4) {
        case 0: values.push_back(std::to_string(100000 + r)); break;              // ascending
        case 1: values.push_back(RandomText(rng, "AB", 3)); break;               // duplicates
        case 2: values.push_back(RandomText(rng, "abcdefghijklmnopqrstuvwxyz", 40)); break;
        default: values.push_back(r % 7 == 0 ? "" : RandomText(rng, "0123456789", 5)); break;
      }
    }
    records.push_back(test::RecordImage(0, test::RecordText(set.fields, values)));
  }
  WriteFile(dir + "/SET.DTA", test::DataFileImage(records));
  WriteFile(dir + "/SET.MSK", test::MaskText(set.fields));
}

// An index of one leaf (k = 30) whose unused item slots hold bytes that no
// build wrote: walking it first leaves such images in the cache slots.
std::string IndexWithGarbage() {
  std::string page = test::PageRecord(30, 2, 0, {{4, 0, "ALPHA"}, {9, 0, "OMEGA"}});
  for (std::size_t at = 3 + 2 * 35; at < page.size(); ++at) page[at] = static_cast<char>(0x41 + at * 7 % 190);
  return test::HeaderRecord(test::PageSize(30), -1, 0, 1, 2) + page;
}

// Rebuilds the set's indexes in dir, `ahead` builds side by side (0: one
// after another on this thread), after walks of a clean index and of one
// with garbage: the rebuild starts with the garbage in the cache slot that
// it takes second. `screen` gets the screen it leaves (every cell, its
// attribute, the cursor).
void Rebuild(const std::string& dir, int ahead, std::string& screen) {
  test::StartHeadless("");
  InitPageCache();
  WriteFile(dir + "/CLEAN.1ID", test::HeaderRecord(test::PageSize(30), -1, 0, 1, 2) +
                                    test::PageRecord(30, 1, 0, {{3, 0, "BETA"}}));
  WriteFile(dir + "/OLD.1ID", IndexWithGarbage());
  for (const char* name : {"/CLEAN.1ID", "/OLD.1ID"}) {
    IndexFile walked;
    OpenIndex(walked, dir + name, 30, host::Access::kReadOnly);
    ASSERT_FALSE(test::Walk(walked).empty());
    CloseIndex(walked);
  }
  shell.dataName = dir + "/SET.DTA";
  shell.maskName = dir + "/SET.MSK";
  storage.storageOk = true;
  ReadCurrentMask();
  storage.sideBySideBuilds = ahead;
  RebuildCounts counts;
  ASSERT_TRUE(RebuildAllIndexes(&counts));
  storage.sideBySideBuilds = -1;
  screen = host::ScreenDump();
  screen.erase(0, screen.find('\n'));  // the title line names dir
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) screen += static_cast<char>(host::AttrAt(row, col));
  screen += std::to_string(host::Screen().cursorRow) + "," + std::to_string(host::Screen().cursorCol);
}

TEST(SideBySideBuild, WritesTheFilesThatBuildingOneAfterAnotherWrites) {
  // Key lengths 1, 10 and 30 (and a declared 40, cut to 30) in changing
  // order, so that each index takes over slots whose images hold keys of
  // another length; tiny sets whose pages never fill, and a full one.
  const std::vector<FieldDef> mixed = {
      {"Nummer", 3, 2, 15, 6, 0, 6},  {"Kurz", 4, 2, 15, 3, 0, 1},   {"Lang", 5, 2, 15, 40, 0, 40},
      {"PLZ", 6, 2, 15, 5, 0, 5},     {"Frei", 7, 2, 15, 30, 0, 0},  {"Zweit", 8, 2, 15, 3, 0, 3},
      {"Text", 9, 2, 15, 30, 0, 30},  {"Ziffern", 10, 2, 15, 5, 0, 10}};
  const std::vector<FieldDef> deep = {{"Nummer", 3, 2, 15, 30, 0, 30}, {"Kurz", 4, 2, 15, 3, 0, 1},
                                      {"Lang", 5, 2, 15, 40, 0, 10}};
  const std::vector<DataSet> sets = {
      {"three records", mixed, 3, 0, 1, {}},
      {"forty records, some free", mixed, 40, 6, 2, {}},
      {"two thousand records", mixed, 2000, 13, 3, {}},
      {"a full data file", deep, 32766, 0, 4, {}},
      // The second page of the first index starts from the garbage; it
      // takes one more key after it was evicted, so its unused item slots
      // get their key characters after the first made 0, and it is the
      // page the second index's fifth new page starts from: a leaf that
      // 36 ascending keys leave with unused slots, 30 characters each.
      {"key characters made 0 that a longer key shows", {{"A", 3, 2, 15, 1, 0, 1}, {"B", 4, 2, 15, 30, 0, 30}},
       201, 0, 5,
       [](int r) {
         std::string b = r <= 36 ? std::to_string(1000 + r) + std::string(26, 'x') : std::string();
         return std::vector<std::string>{r <= 17 || r == 201 ? "Z" : "A", b};
       }},
  };
  for (const DataSet& set : sets) {
    SCOPED_TRACE(set.name);
    TempDir one, side, single;
    WriteDataSet(one.path(), set);
    WriteDataSet(side.path(), set);
    WriteDataSet(single.path(), set);
    std::string oneScreen, sideScreen, singleScreen;
    Rebuild(one.path(), 0, oneScreen);
    Rebuild(side.path(), 4, sideScreen);
    Rebuild(single.path(), 1, singleScreen);  // one build ahead: each starts when the one before is taken over
    // Side by side the records are walked once, and each index's screen
    // ends as walking them for it would have left it.
    EXPECT_TRUE(sideScreen == oneScreen);
    EXPECT_TRUE(singleScreen == oneScreen);
    for (std::size_t f = 0; f < set.fields.size(); ++f) {
      if (set.fields[f].keyLength == 0) continue;
      const std::string name = IndexNameOf("SET.DTA", static_cast<int>(f + 1));
      SCOPED_TRACE(name);
      const std::string want = ReadFile(one.File(name));
      ASSERT_FALSE(want.empty());
      EXPECT_TRUE(ReadFile(side.File(name)) == want);
      EXPECT_TRUE(ReadFile(single.File(name)) == want);
    }
  }
}

// A build whose thread could not be made runs on the program's thread when
// it is waited for, and gives the same file.
TEST(SideBySideBuild, ABuildWithoutAThreadRunsWhenWaitedFor) {
  TempDir dir;
  std::vector<std::pair<std::string, int16_t>> keys;
  std::mt19937 rng(7);
  for (int16_t r = 1; r <= 3000; ++r) keys.emplace_back(RandomText(rng, "ABCDEFGH", 12), r);
  test::StartHeadless("");
  InitPageCache();
  IndexFile x;
  CreateIndex(x, dir.File("ONE.1ID"), 10);
  for (const auto& [key, r] : keys) InsertKey(x, r, key);
  CloseIndex(x);

  InitPageCache();
  IndexBuildPtr build = PrepareIndexBuild(10, dir.File("TWO.1ID"), static_cast<int>(keys.size()), 12);
  for (const auto& [key, r] : keys) AddBuildKey(*build, r, key);
  EndBuildKeys(*build);
  EXPECT_EQ(WaitForIndexBuild(*build), -1);
  IndexFile y;
  CreateIndex(y, dir.File("TWO.1ID"), 10);
  AdoptIndexBuild(*build, y);
  CloseIndex(y);
  EXPECT_TRUE(ReadFile(dir.File("TWO.1ID")) == ReadFile(dir.File("ONE.1ID")));
  // The program's thread has its own cache and error exits back.
  EXPECT_EQ(activePageCache, &storage.pageCache);
  EXPECT_FALSE(deferStorageErrors);
}

// A signal sent to the process goes to the program's thread, never to a
// build's: its handlers remove the files being made, which only that thread
// knows at every moment.
TEST(SideBySideBuild, ThreadsBesideTheProgramTakeNoSignalSentToIt) {
  bool termination = false, hangUp = false, interrupt = false, segv = true;
  std::thread t = host::StartQuietThread([&] {
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    termination = sigismember(&mask, SIGTERM) == 1;
    hangUp = sigismember(&mask, SIGHUP) == 1;
    interrupt = sigismember(&mask, SIGINT) == 1;
    segv = sigismember(&mask, SIGSEGV) == 1;
  });
  t.join();
  EXPECT_TRUE(termination && hangUp && interrupt);
  EXPECT_FALSE(segv);
  sigset_t mine;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &mine);
  EXPECT_EQ(sigismember(&mine, SIGTERM), 0);  // the caller's mask is as it was
}

}  // namespace
}  // namespace kalvost
