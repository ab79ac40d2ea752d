// IMPORT --format csv killed at each of its writes, cuts, renames, deletes
// and syncs, with texts in the extension file and in text files of their
// own: the program runs under strace, which kills it at the n-th call of
// one kind, for n = 1, 2, ... until a run gets through. The next IMPORT
// then finds what the killed one left: afterwards the data set is as it
// was before the import (no record and no text of it; the import after
// that adds them) or as a whole import leaves it (every record once with
// its own text, the indexes rebuilt), byte for byte, with no journal or
// hidden file left. The undo that the next run takes is killed the same
// way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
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
using test::Snapshot;

struct KillCase {
  const char* call;
  bool textFiles;  // the texts in text files of their own, not the extension file
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.call << (c.textFiles ? " text files" : " extension file"); }

class TableImportKilled : public test::ImportKillFixture<KillCase> {
 protected:
  void SetUp() override {
    StartFromSample();
    if (IsSkipped()) return;
    if (GetParam().textFiles) {
      ASSERT_EQ(test::RunProcess(test::ProgramBinary(), {"LIMITEDTOUNLIMITEDFILES", "ADRESSEN.DTA"}, "",
                                 dir.File("start")).exitStatus, 0);
      ASSERT_FALSE(test::FileExists("start/ADRESSEN.EXT"));
    }
    // Twenty records, ten into free records, ten at the end; every other
    // one with a text of two lines.
    std::string lines = "Name,Vorname,PLZ,Ort,text\r\n";
    for (int i = 1; i <= 20; ++i)
      lines += "Neu" + std::to_string(i) + ",\"Vor, " + std::to_string(i) + "\"," + std::to_string(10000 + i * 37) +
               ",Ort" + std::to_string(i % 7) + "," + (i % 2 == 0 ? "\"Text " + std::to_string(i) + "\nEnde\"" : "") +
               "\r\n";
    test::WriteFile("start/NEU.CSV", lines);
    importArgs = {"IMPORT", "ADRESSEN", "--format", "csv", "--in", "NEU.CSV"};
    TakeBeforeAndAfter();
  }
};

TEST_P(TableImportKilled, LeavesAllRecordsAndTextsOrNone) {
  const std::string call = GetParam().call;
  const int importKills = KillEach(before, after, call, "import");
  const Files half = HalfWay();
  ASSERT_FALSE(half.empty());
  const int undoKills = KillEach(half, before, call, "undo");
  std::printf("%s: %d kill points in the import, %d in the undo\n", call.c_str(), importKills, undoKills);
  if (call == "fsync" || call == "rename" || call == "pwrite64") {
    EXPECT_GT(importKills, 0);
  }
  // The records' texts are their own, in the form the data set has.
  EXPECT_EQ(after.count("ADRESSEN.EXT") == 0, GetParam().textFiles);
}

std::vector<KillCase> Cases() {
  std::vector<KillCase> cases;
  for (bool textFiles : {false, true})
    for (const char* call : {"write", "pwrite64", "ftruncate", "truncate", "rename", "unlink", "fsync"})
      cases.push_back({call, textFiles});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Calls, TableImportKilled, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<KillCase>& info) {
                           return std::string(info.param.call) + (info.param.textFiles ? "TextFiles" : "ExtensionFile");
                         });

}  // namespace
}  // namespace kalvost
