// IMPORT killed at each of its writes, cuts, renames, deletes and syncs:
// the program runs as its own process under strace, which kills it at the
// n-th call of one kind, for n = 1, 2, ... until a run gets through. The
// next IMPORT then finds what the killed one left: afterwards the data set
// is as it was before the import (none of the lines; the import after that
// adds them) or as a whole import leaves it (all lines once, the indexes
// rebuilt), byte for byte, with no journal or hidden file left. The undo
// that the next run takes is killed the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "command_cases.h"
#include "import_kill_fixture.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using test::Differences;
using test::Files;
using test::Keep;
using test::Snapshot;
using test::Type;

const std::string kKeys = Type("NEU.TXT") + Type("ADRESSEN.MSK") + Keep() + test::keys::kEsc + "j";

class ImportKilled : public test::ImportKillFixture<const char*> {
 protected:
  void SetUp() override {
    StartFromSample();
    if (IsSkipped()) return;
    // Twenty lines: ten into free records, ten at the end.
    std::string lines;
    for (int i = 1; i <= 20; ++i)
      lines += "Neu" + std::to_string(i) + ";Vor" + std::to_string(i) + ";Weg " + std::to_string(i) + ";" +
               std::to_string(10000 + i * 37) + ";Ort" + std::to_string(i % 7) + ";\r\n";
    test::WriteFile("start/NEU.TXT", lines);
    importArgs = {"IMPORT"};
    importKeys = kKeys;
    TakeBeforeAndAfter();
  }
};

TEST_P(ImportKilled, LeavesAllLinesOrNoneAndIndexesThatAgree) {
  const std::string call = GetParam();
  const int importKills = KillEach(before, after, call, "import");
  // The undo a later run takes, killed in its turn: each of its steps is
  // taken again by the run after.
  const Files half = HalfWay();
  ASSERT_FALSE(half.empty());
  const int undoKills = KillEach(half, before, call, "undo");
  std::printf("%s: %d kill points in the import, %d in the undo\n", call.c_str(), importKills, undoKills);
  // Every call but the cut is made by an import; the cut by the undo.
  if (call == "ftruncate" || call == "truncate") {
    EXPECT_EQ(importKills, 0);
  } else {
    EXPECT_GT(importKills, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, ImportKilled,
                         ::testing::Values("write", "pwrite64", "ftruncate", "truncate", "rename", "unlink", "fsync"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace kalvost
