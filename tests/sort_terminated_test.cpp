// The in-place sort of a file too large for the sort's memory, ended by
// SIGTERM at each of its opens in turn (strace sends it): no work file and
// no hidden temporary is left, and the data file is the old one or the
// sorted one (after the next run, when the stop left a journal).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "command_cases.h"
#include "exchange_fixtures.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using test::Files;
using test::Snapshot;

// 3 000 records in use (more than the sort holds in memory), taken round
// from the sample database, and its mask.
Files LargeDataSet() {
  const std::string sample = test::ReadFile(std::string(KALVOST_SOURCE_DIR) + "/examples/ADRESSEN.DTA");
  std::vector<std::string> inUse;
  for (std::size_t at = 256; at + 256 <= sample.size(); at += 256)
    if (test::ReadLe16(sample.substr(at, 2), 0) == 0) inUse.push_back(sample.substr(at, 256));
  std::vector<std::string> records;
  for (std::size_t k = 0; k < 3000; ++k) records.push_back(inUse[k % inUse.size()]);
  return {{"ADRESSEN.DTA", test::DataFileImage(records)},
          {"ADRESSEN.MSK", test::ReadFile(std::string(KALVOST_SOURCE_DIR) + "/examples/ADRESSEN.MSK")}};
}

void Fresh(const std::string& dir, const Files& files) {
  fs::remove_all(dir);
  fs::create_directory(dir);
  for (const auto& [name, bytes] : files) test::WriteFile(dir + "/" + name, bytes);
}

TEST(SortTerminated, LeavesNoWorkFileAndTheOldOrTheSortedData) {
  const std::string strace = test::FindStrace();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  test::TempDir dir;
  const std::string program = test::ProgramBinary();
  if (test::RunProcess(strace, {"-f", "-o", "/dev/null", program}, "", dir.path()).exitStatus != 0)
    GTEST_SKIP() << "strace cannot trace here";
  const Files before = LargeDataSet();
  const std::string keys = "\r\r";  // the data file the picker offers, field 1
  Fresh(dir.File("whole"), before);
  ASSERT_EQ(test::RunProcess(program, {"DATEISORTIEREN"}, keys, dir.File("whole")).exitStatus, 0);
  const std::string sorted = Snapshot(dir.File("whole")).at("ADRESSEN.DTA");
  ASSERT_NE(sorted, before.at("ADRESSEN.DTA"));

  int stops = 0;
  for (int n = 1; n < 200; ++n) {
    const std::string run = dir.File("run");
    Fresh(run, before);
    test::ProcessResult r = test::RunProcess(
        strace,
        {"-f", "-o", "/dev/null", "-e", "trace=openat", "-e", "inject=openat:signal=TERM:when=" + std::to_string(n),
         program, "DATEISORTIEREN"},
        keys, run);
    const bool stopped = r.errors.find("sortiert") == std::string::npos;
    Files left = Snapshot(run);
    EXPECT_EQ(left.count("Kalvorin.TMP"), 0u) << n;
    if (left.count(".ADRESSEN.DTA.kalvost-journal") != 0) {
      // Stopped among its last steps: the next run finishes the sort.
      test::RunProcess(program, {"DATEISORTIEREN"}, keys, run);
      left = Snapshot(run);
    }
    for (const auto& [name, bytes] : left) EXPECT_NE(name[0], '.') << "left behind at open " << n << ": " << name;
    const std::string& data = left.at("ADRESSEN.DTA");
    EXPECT_TRUE(data == before.at("ADRESSEN.DTA") || data == sorted) << n;
    if (!stopped) break;
    ++stops;
  }
  EXPECT_GT(stops, 10);
}

}  // namespace
}  // namespace kalvost
