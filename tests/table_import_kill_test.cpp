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
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using test::Differences;
using test::Files;
using test::Snapshot;

std::string StracePath() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = std::min(dirs.find(':', start), dirs.size());
    fs::path candidate = fs::path(dirs.substr(start, end - start)) / "strace";
    if (!candidate.parent_path().empty() && fs::exists(candidate)) return candidate.string();
    start = end + 1;
  }
  return {};
}

const std::vector<std::string> kImport = {"IMPORT", "ADRESSEN", "--format", "csv", "--in", "NEU.CSV"};
const std::string kJournal = ".ADRESSEN.DTA.kalvost-journal";

struct KillCase {
  const char* call;
  bool textFiles;  // the texts in text files of their own, not the extension file
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.call << (c.textFiles ? " text files" : " extension file"); }

class TableImportKilled : public ::testing::TestWithParam<KillCase> {
 protected:
  void SetUp() override {
    strace = StracePath();
    if (strace.empty()) GTEST_SKIP() << "strace is not installed";
    if (test::RunProcess(strace, {"-f", "-o", "/dev/null", test::ProgramBinary()}, "", dir.path()).exitStatus != 0)
      GTEST_SKIP() << "strace cannot trace here";
    // The sample database: ten free records on its free chain, which the
    // import fills first; a Ctrl-Z after the last record, which the first
    // record added at the end writes over. Twenty lines: ten into free
    // records, ten at the end.
    fs::create_directory("start");
    for (const auto& entry : fs::directory_iterator(std::string(KALVOST_SOURCE_DIR) + "/examples"))
      if (entry.path().stem() == "ADRESSEN") fs::copy_file(entry.path(), "start" / entry.path().filename());
    if (!test::FileExists("start/ADRESSEN.DTA")) GTEST_SKIP() << "no sample database";
    test::WriteFile("start/ADRESSEN.DTA", test::ReadFile("start/ADRESSEN.DTA") + "\x1A");
    if (GetParam().textFiles) {
      ASSERT_EQ(test::RunProcess(test::ProgramBinary(), {"LIMITEDTOUNLIMITEDFILES", "ADRESSEN.DTA"}, "",
                                 dir.File("start")).exitStatus, 0);
      ASSERT_FALSE(test::FileExists("start/ADRESSEN.EXT"));
    }
    // Every other record with a text of two lines.
    std::string lines = "Name,Vorname,PLZ,Ort,text\r\n";
    for (int i = 1; i <= 20; ++i)
      lines += "Neu" + std::to_string(i) + ",\"Vor, " + std::to_string(i) + "\"," + std::to_string(10000 + i * 37) +
               ",Ort" + std::to_string(i % 7) + "," + (i % 2 == 0 ? "\"Text " + std::to_string(i) + "\nEnde\"" : "") +
               "\r\n";
    test::WriteFile("start/NEU.CSV", lines);
    before = Snapshot("start");
    ASSERT_NE(test::ReadLe16(before.at("ADRESSEN.DTA"), 2), 0) << "the sample has no free records";
    Fresh("whole", before);
    ASSERT_EQ(Import("whole").exitStatus, 0);
    after = Snapshot("whole");
    ASSERT_NE(Differences(before, after), "");
  }

  // A directory of that name holding exactly these files.
  void Fresh(const std::string& name, const Files& files) {
    fs::remove_all(name);
    fs::create_directory(name);
    for (const auto& [file, bytes] : files) test::WriteFile(name + "/" + file, bytes);
  }

  test::ProcessResult Import(const std::string& where) {
    return test::RunProcess(test::ProgramBinary(), kImport, "", dir.File(where));
  }

  // IMPORT killed at the n-th call of that kind; false when it got through.
  bool ImportKilledAt(const std::string& where, const std::string& call, int n) {
    const std::string inject = "inject=" + call + ":signal=KILL:when=" + std::to_string(n);
    std::vector<std::string> args = {"-f", "-o", "/dev/null", "-e", "trace=" + call, "-e", inject, test::ProgramBinary()};
    args.insert(args.end(), kImport.begin(), kImport.end());
    test::ProcessResult r = test::RunProcess(strace, args, "", dir.File(where));
    EXPECT_TRUE(r.exitStatus == 0 || r.exitStatus == -1) << r.errors;  // -1: killed
    return r.exitStatus == -1;
  }

  // After a kill: the next IMPORT leaves the whole import, or the data set
  // as it was, and the import after that the whole import. The hidden
  // temporaries that a killed run left are gone by then.
  void ExpectRecovered(const std::string& where, const std::string& what) {
    if (Snapshot(where) == after) return;  // killed once all was done
    Import(where);
    if (WithoutTemporaries(Snapshot(where)) == before) Import(where);
    const Files left = Snapshot(where);
    EXPECT_EQ(Differences(after, WithoutTemporaries(left)), "") << what;
    EXPECT_EQ(Differences(WithoutTemporaries(left), left), "") << what << ": hidden temporaries left";
  }

  static Files WithoutTemporaries(Files files) {
    std::erase_if(files, [](const auto& file) { return file.first.starts_with(".") && file.first.ends_with(".tmp"); });
    return files;
  }

  // Kills IMPORT in `from` at n = 1, 2, ... of the call, until a run that
  // is not killed leaves `done`; the kills made.
  int KillEach(const Files& from, const Files& done, const std::string& call, const std::string& stage) {
    int kills = 0;
    for (int n = 1; n < 500; ++n) {
      Fresh("run", from);
      if (!ImportKilledAt("run", call, n)) {
        EXPECT_EQ(Differences(done, Snapshot("run")), "") << stage << ": not killed at " << call << " " << n;
        break;
      }
      ++kills;
      ExpectRecovered("run", stage + ": killed at " + call + " " + std::to_string(n));
    }
    return kills;
  }

  // The files an import killed half-way leaves: its undo journal, and the
  // records written but not yet synced (killed at the data file's sync).
  Files HalfWay() {
    for (int n = 1; n < 50; ++n) {
      Fresh("half", before);
      if (!ImportKilledAt("half", "fsync", n)) break;
      Files left = Snapshot("half");
      if (left.count(kJournal) && left.at(kJournal).find("KIND\tU") != std::string::npos &&
          left.at("ADRESSEN.DTA").size() == after.at("ADRESSEN.DTA").size())
        return left;
    }
    ADD_FAILURE() << "no kill left an undo journal";
    return {};
  }

  test::TempDir dir;
  std::string strace;
  Files before;
  Files after;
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
