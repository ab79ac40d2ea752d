// An index being built keeps its pages in memory and writes them at its
// close; an index opened from its file writes every page that leaves the
// cache at once. The same inserts must give the same file either way, byte
// for byte, the unused item slots included (they carry whatever the cache
// slot's image held before).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "storage/btree.h"
#include "storage/index_file.h"
#include "storage/storage_state.h"
#include "storage_fixtures.h"

namespace kalvost {
namespace {

using test::Entry;
using test::HeaderRecord;
using test::PageSize;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

struct Build {
  std::string name;
  int k;
  std::vector<Entry> inserts;  // in insertion order
};

// Keys drawn from `alphabet`, lengths 1 to maxLength (cut to k by the
// insert), one per record number 1, 2, 3 ...: the order of a rebuild.
std::vector<Entry> RandomKeys(int count, const std::string& alphabet, int maxLength, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Entry> out;
  for (int r = 1; r <= count; ++r) {
    std::string key(1 + rng() % static_cast<unsigned>(maxLength), ' ');
    for (char& c : key) c = alphabet[rng() % alphabet.size()];
    out.emplace_back(key, static_cast<int16_t>(r));
  }
  return out;
}

std::vector<Entry> AscendingKeys(int count, int length) {
  std::vector<Entry> out;
  for (int r = 1; r <= count; ++r) {
    std::string key = std::to_string(100000 + r);
    key.resize(static_cast<std::size_t>(length), static_cast<char>('A' + r % 26));
    out.emplace_back(key, static_cast<int16_t>(r));
  }
  return out;
}

// An index of one leaf (k = 30) whose unused item slots hold bytes no
// engine wrote: lengths up to 255 and key characters in every position.
std::string IndexWithGarbage() {
  std::string page = test::PageRecord(30, 2, 0, {{4, 0, "ALPHA"}, {9, 0, "OMEGA"}});
  for (std::size_t at = 3 + 2 * 35; at < page.size(); ++at) page[at] = static_cast<char>(0x41 + at * 7 % 190);
  return HeaderRecord(PageSize(30), -1, 0, 1, 2) + page;
}

// Runs the builds in one cache session, as one command would: first a walk
// of an existing index (its pages fill the slots), then each build in turn,
// or the two builds of a pair side by side. `inMemory` makes the indexes
// with CreateIndex; otherwise each is made empty, closed, and opened from
// its file before the inserts.
void RunBuilds(const std::string& dir, const std::vector<Build>& builds, bool inMemory, bool sideBySide) {
  test::StartHeadless("");
  InitPageCache();
  WriteFile(dir + "/OLD.1ID", IndexWithGarbage());
  IndexFile old;
  OpenIndex(old, dir + "/OLD.1ID", 30, host::Access::kReadOnly);
  ASSERT_EQ(test::Walk(old).size(), 2u);
  CloseIndex(old);

  std::vector<IndexFile> x(builds.size());
  for (std::size_t i = 0; i < builds.size(); ++i) {
    const std::string name = dir + "/" + builds[i].name;
    CreateIndex(x[i], name, builds[i].k);
    if (!inMemory) {
      CloseIndex(x[i]);
      OpenIndex(x[i], name, builds[i].k);
    }
    ASSERT_TRUE(storage.storageOk);
  }
  auto insert = [&](std::size_t i, const Entry& e) {
    InsertKey(x[i], e.second, e.first);
    ASSERT_TRUE(storage.storageOk);
  };
  if (sideBySide) {
    for (std::size_t n = 0; n < builds[0].inserts.size(); ++n)
      for (std::size_t i = 0; i < builds.size(); ++i)
        if (n < builds[i].inserts.size()) insert(i, builds[i].inserts[n]);
    for (IndexFile& index : x) CloseIndex(index);
  } else {
    for (std::size_t i = 0; i < builds.size(); ++i) {
      for (const Entry& e : builds[i].inserts) insert(i, e);
      CloseIndex(x[i]);
    }
  }
}

void ExpectSameFiles(const std::vector<Build>& builds, bool sideBySide, int wantDepth) {
  TempDir fromFile, inMemory;
  RunBuilds(fromFile.path(), builds, false, sideBySide);
  RunBuilds(inMemory.path(), builds, true, sideBySide);
  for (const Build& b : builds) {
    SCOPED_TRACE(b.name);
    const std::string want = ReadFile(fromFile.File(b.name));
    const std::string got = ReadFile(inMemory.File(b.name));
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "the files differ from byte " << std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
    test::TreeReader tree(got, std::min(b.k, 30));
    EXPECT_EQ(tree.Entries().size(), b.inserts.size());
    if (b.name == builds.front().name) {
      EXPECT_EQ(tree.depth(), wantDepth);
    }
  }
}

TEST(IndexBuild, InMemoryGivesTheFileThatWritingThroughTheCacheGives) {
  // One after another, the longest key first, so that later indexes take
  // slots whose images hold longer keys and pages of another index.
  const std::vector<Build> builds = {
      {"DEEP.1ID", 30, AscendingKeys(32000, 30)},             // five levels
      {"DUPS.2ID", 1, RandomKeys(12000, "ABC", 3, 1)},        // nearly every key many times
      {"MIXED.3ID", 10, RandomKeys(12000, "ABCDEFGHIJ", 14, 2)},
  };
  ExpectSameFiles(builds, false, 5);
}

TEST(IndexBuild, TwoIndexesBuiltSideBySideShareTheSlotsAlike) {
  const std::vector<Build> builds = {
      {"A.1ID", 30, RandomKeys(6000, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 30, 3)},
      {"B.2ID", 10, RandomKeys(6000, "XY", 10, 4)},
  };
  ExpectSameFiles(builds, true, 4);
}

}  // namespace
}  // namespace kalvost
