// The locks of data sets: readers share, a writer excludes, a lock follows
// the file a name is given, a killed holder leaves none; and a job that
// finds its data set held says so and changes nothing when given up.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "command_cases.h"
#include "platform/file_results.h"
#include "platform/locks.h"
#include "run/result_line.h"
#include "shell/startup.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using host::FileLock;
using host::fileerr::kInUse;
using host::fileerr::kOk;
using test::Type;
using test::WriteFile;

TEST(FileLocks, ReadersShareAWriterExcludes) {
  test::TempDir dir;
  WriteFile("ADR.DTA", "records");
  struct Case {
    bool first, second;
    int result;
  } cases[] = {{false, false, kOk}, {false, true, kInUse}, {true, false, kInUse}, {true, true, kInUse}};
  for (const Case& c : cases) {
    FileLock a, b;
    ASSERT_EQ(host::LockFile("ADR.DTA", c.first, a), kOk);
    EXPECT_EQ(host::LockFile("adr.dta", c.second, b), c.result) << c.first << c.second;
    host::Unlock(a);
    host::Unlock(b);
  }
  // Free again once dropped.
  FileLock a;
  EXPECT_EQ(host::LockFile("ADR.DTA", true, a), kOk);
  host::Unlock(a);
}

TEST(FileLocks, ALockIsOnTheFileTheNameHolds) {
  test::TempDir dir;
  WriteFile("ADR.DTA", "old");
  WriteFile("ADR.NEW", "sorted");
  FileLock sorted, later;
  // The sorted file is locked before it takes the data file's name: a job
  // that comes after the replace finds the data set held.
  ASSERT_EQ(host::LockFile("ADR.NEW", true, sorted), kOk);
  fs::rename("ADR.NEW", "ADR.DTA");
  EXPECT_TRUE(host::LockIsOn(sorted, "ADR.DTA"));
  EXPECT_EQ(host::LockFile("ADR.DTA", false, later), kInUse);
  host::Unlock(sorted);
  EXPECT_EQ(host::LockFile("ADR.DTA", false, later), kOk);
  host::Unlock(later);
}

TEST(FileLocks, AKilledHolderLeavesNoLock) {
  test::TempDir dir;
  WriteFile("ADR.DTA", "records");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  if (child == 0) {
    FileLock lock;
    char ok = host::LockFile("ADR.DTA", true, lock) == kOk ? '1' : '0';
    (void)::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');
  FileLock lock;
  EXPECT_EQ(host::LockFile("ADR.DTA", false, lock), kInUse);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(host::LockFile("ADR.DTA", true, lock), kOk);
  host::Unlock(lock);
  ::close(ready[0]);
  ::close(ready[1]);
}

// The jobs on the sample, while another run holds its data file.
TEST(DataSetLocks, AJobGivenUpOnAHeldDataSetChangesNothingAndSaysWhy) {
  test::TempDir dir;
  test::InstallResources(dir.path());
  for (const auto& e : fs::directory_iterator(std::string(KALVOST_SOURCE_DIR) + "/examples"))
    fs::copy_file(e.path(), e.path().filename());
  WriteFile("ZIEL.MSK", test::ReadFile("ADRESSEN.MSK"));
  const test::Files before = test::Snapshot(dir.path());
  struct Case {
    const char* keyword;
    std::string keys;
    const char* held;  // the file the other run holds
    bool exclusive;    // and how
  } cases[] = {
      {"RESTOREINDEX", Type("ADRESSEN.DTA"), "ADRESSEN.DTA", false},
      {"DATEISORTIEREN", Type("ADRESSEN.DTA"), "ADRESSEN.DTA", false},
      {"/UNLIMITED", Type("ADRESSEN.DTA"), "ADRESSEN.DTA", false},
      {"EXPORT", Type("ADRESSEN.DTA"), "ADRESSEN.DTA", true},
      {"INNEUEDATEISORTIEREN", Type("ADRESSEN.DTA"), "ADRESSEN.DTA", true},
      {"INNEUEDATEISORTIEREN", Type("ADRESSEN.DTA") + Type("ZIEL.MSK"), "ZIEL.MSK", false},
      {"MASKEMODIFIZIEREN", Type("ADRESSEN.MSK"), "ADRESSEN.MSK", false},
      {"EDITMASK", Type("ADRESSEN.MSK"), "ADRESSEN.MSK", false},
      {"MASKEMODIFIZIEREN", Type("ADRESSEN.MSK"), "ADRESSEN.DTA", false},  // an export of its data file
  };
  for (const Case& c : cases) {
    FileLock other;
    ASSERT_EQ(host::LockFile(c.held, c.exclusive, other), kOk);
    // Esc at the prompt of the held file; W first tries once more.
    test::StartHeadless(c.keys + "W" + test::keys::kEsc);
    RunProgram({c.keyword});
    host::Unlock(other);
    EXPECT_EQ(ResultLine(), std::string("kalvost: ") + c.keyword + ": " + c.held + ": wird von einem anderen Programm benutzt")
        << c.keyword;
    EXPECT_EQ(test::Differences(before, test::Snapshot(dir.path())), "") << c.keyword;
  }
  // Two readers side by side: an export beside another run's shared lock.
  FileLock reader;
  ASSERT_EQ(host::LockFile("ADRESSEN.DTA", false, reader), kOk);
  test::StartHeadless(Type("ADRESSEN.DTA") + Type("OUT") + Type("1/") + test::Keep() + test::Keep() + test::Keep() +
                      test::Keep());
  RunProgram({"EXPORT"});
  host::Unlock(reader);
  EXPECT_EQ(ResultLine().rfind("kalvost: EXPORT: 309 Zeilen nach OUT.TXT geschrieben", 0), 0u) << ResultLine();
}

}  // namespace
}  // namespace kalvost
