// What the kill tests of the imports share: the program runs as its own
// process under strace, which kills it at the n-th call of one kind, for
// n = 1, 2, ... until a run gets through. The next IMPORT then finds what
// the killed one left: afterwards the data set is as it was before the
// import (the import after that adds everything) or as a whole import
// leaves it, byte for byte, with no journal or hidden file left. The undo
// that the next run takes is killed the same way (HalfWay, then KillEach
// from there).
#ifndef KALVOST_TESTS_IMPORT_KILL_FIXTURE_H_
#define KALVOST_TESTS_IMPORT_KILL_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_cases.h"
#include "test_support.h"

namespace kalvost::test {

template <class Param>
class ImportKillFixture : public ::testing::TestWithParam<Param> {
 protected:
  static constexpr const char* kJournal = ".ADRESSEN.DTA.kalvost-journal";

  // The sample database in start/: ten free records on its free chain,
  // which an import fills first, and a Ctrl-Z after the last record, which
  // the first record added at the end writes over. Skips the test when
  // strace cannot trace here or the sample is missing.
  // REQUIRES: called first in SetUp, which returns when IsSkipped().
  void StartFromSample() {
    namespace fs = std::filesystem;
    strace = FindStrace();
    if (strace.empty()) GTEST_SKIP() << "strace is not installed";
    if (RunProcess(strace, {"-f", "-o", "/dev/null", ProgramBinary()}, "", dir.path()).exitStatus != 0)
      GTEST_SKIP() << "strace cannot trace here";
    fs::create_directory("start");
    for (const auto& entry : fs::directory_iterator(std::string(KALVOST_SOURCE_DIR) + "/examples"))
      if (entry.path().stem() == "ADRESSEN") fs::copy_file(entry.path(), "start" / entry.path().filename());
    if (!FileExists("start/ADRESSEN.DTA")) GTEST_SKIP() << "no sample database";
    WriteFile("start/ADRESSEN.DTA", ReadFile("start/ADRESSEN.DTA") + "\x1A");
  }

  // Takes start/ as `before` and what a whole import makes of it as `after`.
  // REQUIRES: importArgs (and importKeys, for the dialogue) set.
  void TakeBeforeAndAfter() {
    before = Snapshot("start");
    ASSERT_NE(ReadLe16(before.at("ADRESSEN.DTA"), 2), 0) << "the sample has no free records";
    Fresh("whole", before);
    ASSERT_EQ(Import("whole").exitStatus, 0);
    after = Snapshot("whole");
    ASSERT_NE(Differences(before, after), "");
  }

  // A directory of that name holding exactly these files.
  void Fresh(const std::string& name, const Files& files) {
    std::filesystem::remove_all(name);
    std::filesystem::create_directory(name);
    for (const auto& [file, bytes] : files) WriteFile(name + "/" + file, bytes);
  }

  ProcessResult Import(const std::string& where) {
    return RunProcess(ProgramBinary(), importArgs, importKeys, dir.File(where));
  }

  // IMPORT killed at the n-th call of that kind; false when it got through.
  bool ImportKilledAt(const std::string& where, const std::string& call, int n) {
    const std::string inject = "inject=" + call + ":signal=KILL:when=" + std::to_string(n);
    std::vector<std::string> args = {"-f", "-o", "/dev/null", "-e", "trace=" + call, "-e", inject, ProgramBinary()};
    args.insert(args.end(), importArgs.begin(), importArgs.end());
    ProcessResult r = RunProcess(strace, args, importKeys, dir.File(where));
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

  std::vector<std::string> importArgs;
  std::string importKeys;
  TempDir dir;
  std::string strace;
  Files before;
  Files after;
};

}  // namespace kalvost::test

#endif  // KALVOST_TESTS_IMPORT_KILL_FIXTURE_H_
