// Real disk faults, on a small file system of the test's own (a tmpfs, so
// only where the tests may mount one): a read-only disk under every writing
// command, and a disk that fills up during the import and the in-place
// sort. The real program runs headless, as a script runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "command_cases.h"
#include "exchange_fixtures.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using test::Keep;
using test::SmallDisk;
using test::Type;

constexpr const char* kNoMount = "mounting a tmpfs needs root and a machine that allows it: not run here";

// Rows 23 and 24 of the last screen the program printed.
std::string MessageRows(const std::string& output) {
  std::istringstream in(output);
  std::string line, rows;
  for (int row = 1; std::getline(in, line) && row <= 24; ++row)
    if (row >= 23) rows += line + "\n";
  return rows;
}

bool HasText(const std::string& rows) { return rows.find_first_not_of(" \n") != std::string::npos; }

// Empties the disk and writes a data set onto it.
void Fill(const SmallDisk& disk, void (*setUp)()) {
  for (const auto& e : fs::directory_iterator(disk.path())) fs::remove_all(e.path());
  fs::path previous = fs::current_path();
  fs::current_path(disk.path());
  setUp();
  fs::current_path(previous);
}

bool NoHiddenFiles(const test::Files& files) {
  for (const auto& [name, bytes] : files)
    if (name[0] == '.') return false;
  return true;
}

TEST(ReadOnlyDisk, EveryWritingCommandEndsWithAMessageAndChangesNothing) {
  SmallDisk disk(4 << 20);
  if (!disk.Mounted()) GTEST_SKIP() << kNoMount;
  for (const test::CommandCase& command : test::Commands()) {
    SCOPED_TRACE(command.name);
    ASSERT_TRUE(disk.Remount(false));
    Fill(disk, command.setUp);
    const test::Files before = test::Snapshot(disk.path());
    ASSERT_TRUE(disk.Remount(true));
    test::ProcessResult run = test::RunProcess(test::ProgramBinary(), command.args, command.keys, disk.path());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(test::Differences(before, test::Snapshot(disk.path())), "");
    EXPECT_TRUE(HasText(MessageRows(run.output))) << run.output;
  }
}

// A data set of `count` records in use: Name (10, indexed), Nr (6).
const std::vector<test::FieldDef> kFields = {{"Name", 3, 2, 15, 10, 0, 6}, {"Nr", 4, 2, 15, 6, 2, 0}};

void WriteRecords(int count) {
  std::vector<std::string> records;
  for (int r = 1; r <= count; ++r)
    records.push_back(test::RecordImage(0, test::RecordText(kFields, {"N" + std::to_string(r * 7919 % 10007),
                                                                      std::to_string(r)})));
  test::WriteFile("ADR.DTA", test::DataFileImage(records));
  test::WriteFile("ADR.MSK", test::MaskText(kFields));
  test::WriteFile("ADR.1ID", test::IndexFileImage(6, {}));
}

bool ReportsFailure(const test::ProcessResult& run) {
  const std::string& out = run.output;
  return out.find("Databank Error") != std::string::npos || out.find("DOS Fehler") != std::string::npos ||
         out.find("Sort_Error") != std::string::npos;
}

TEST(FullDisk, AnImportStopsWithTheOldRecordsKeptAndTheNextRunWorks) {
  SmallDisk disk(1 << 20);
  if (!disk.Mounted()) GTEST_SKIP() << kNoMount;
  Fill(disk, [] {
    WriteRecords(100);
    std::string lines;
    for (int i = 1; i <= 32766; ++i) lines += "I" + std::to_string(i) + ";" + std::to_string(i % 1000) + ";\r\n";
    test::WriteFile("NEU.TXT", lines);
    test::WriteFile("MEHR.TXT", "Mehr;1;\r\n");
  });
  const std::string old = test::ReadFile(disk.path() + "/ADR.DTA");
  const std::string keys = Type("NEU.TXT") + Type("ADR.MSK") + Keep() + test::keys::kEsc + "j";
  test::ProcessResult run = test::RunProcess(test::ProgramBinary(), {"IMPORT"}, keys, disk.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(HasText(MessageRows(run.output))) << run.output;
  const test::Files after = test::Snapshot(disk.path());
  const std::string& data = after.at("ADR.DTA");
  EXPECT_EQ(data.size() % 256, 0u);
  EXPECT_LT(data.size(), 32000u * 256) << "the disk was not full";
  EXPECT_EQ(data.compare(256, old.size() - 256, old, 256, old.size() - 256), 0) << "an old record changed";
  EXPECT_TRUE(NoHiddenFiles(after));

  // With room again the next import takes its record.
  ASSERT_TRUE(disk.Remount(false, 64 << 20));
  const std::string moreKeys = Type("MEHR.TXT") + Type("ADR.MSK") + Keep() + test::keys::kEsc + "j";
  test::ProcessResult next = test::RunProcess(test::ProgramBinary(), {"IMPORT"}, moreKeys, disk.path());
  EXPECT_FALSE(ReportsFailure(next)) << next.output;
  EXPECT_EQ(test::ReadFile(disk.path() + "/ADR.DTA").size(), data.size() + 256);
}

TEST(FullDisk, AnInPlaceSortLeavesTheDataFileAsItWasAndTheNextRunSorts) {
  // The data file fits; its sorted copy beside it does not.
  constexpr int kRecords = 3000;
  SmallDisk disk(kRecords * 256 + 256 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << kNoMount;
  Fill(disk, [] { WriteRecords(kRecords); });
  const std::string old = test::ReadFile(disk.path() + "/ADR.DTA");
  const std::string keys = Type("ADR.DTA") + Type("1");
  test::ProcessResult run = test::RunProcess(test::ProgramBinary(), {"DATEISORTIEREN"}, keys, disk.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(ReportsFailure(run)) << run.output << run.errors;
  EXPECT_TRUE(HasText(MessageRows(run.output))) << run.output;
  const test::Files after = test::Snapshot(disk.path());
  EXPECT_EQ(after.at("ADR.DTA"), old);
  EXPECT_TRUE(NoHiddenFiles(after));

  ASSERT_TRUE(disk.Remount(false, 64 << 20));
  test::ProcessResult next = test::RunProcess(test::ProgramBinary(), {"DATEISORTIEREN"}, keys, disk.path());
  EXPECT_FALSE(ReportsFailure(next)) << next.output;
  const std::string sorted = test::ReadFile(disk.path() + "/ADR.DTA");
  EXPECT_EQ(sorted.size(), old.size());
  EXPECT_NE(sorted, old);
}

}  // namespace
}  // namespace kalvost
