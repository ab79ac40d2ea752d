// The real program stopped where a crash or a power cut stops it, and fed
// a line longer than any memory should hold: what it leaves behind still
// works.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include "exchange_fixtures.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using test::Keep;
using test::ReadFile;
using test::TempDir;
using test::Type;
using test::WriteFile;

// ADR: Name (10, indexed by 10 characters), Ort (8, indexed by 8).
const std::vector<test::FieldDef> kFields = {{"Name", 3, 2, 15, 10, 0, 10}, {"Ort", 4, 2, 15, 8, 0, 8}};

std::string Live(int n) {
  return test::RecordImage(0, test::RecordText(kFields, {"N" + std::to_string(n * 7919 % 10007), "O" + std::to_string(n % 97)}));
}

std::string ImportLines(int from, int count) {
  std::string text;
  for (int n = from; n < from + count; ++n) text += "I" + std::to_string(n) + ";P" + std::to_string(n % 13) + ";\r\n";
  return text;
}

std::string ImportKeys() { return Type("NEU.TXT") + Type("ADR.MSK") + Keep() + test::keys::kEsc + "j"; }

// The free list of a data file image is sound: freeCount records, each
// marked free, the chain inside the file and ending in -1.
void ExpectSoundFreeList(const std::string& image) {
  const int records = static_cast<int>(image.size() / 256);
  int16_t link = test::ReadLe16(image, 0);
  const int16_t count = test::ReadLe16(image, 2);
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(link >= 1 && link < records) << "link " << link << " at step " << i;
    link = test::ReadLe16(image, static_cast<std::size_t>(link) * 256);
    ASSERT_NE(link, 0) << "a record in use on the free list";
  }
  EXPECT_EQ(link, -1);
}

long Microseconds(std::chrono::steady_clock::duration d) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}

class InterruptedRun : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile("ADR.MSK", test::MaskText(kFields));
    seed = std::random_device{}();
  }
  // Runs the program to its end; the time it took.
  long TimedRun(const std::string& keyword, const std::string& keys) {
    auto start = std::chrono::steady_clock::now();
    test::ProcessResult r = test::RunProcess(test::ProgramBinary(), {keyword}, keys, dir.path());
    EXPECT_EQ(r.exitStatus, 0);
    return Microseconds(std::chrono::steady_clock::now() - start);
  }
  TempDir dir;
  unsigned seed;
};

TEST_F(InterruptedRun, AKilledImportLeavesAFreeListTheNextImportTakes) {
  // 12000 free records (1 -> 2 -> ... -> 12000) before 300 in use, and an
  // import of 32 766 lines: the kill comes while records are taken off the
  // list, while they are added at the end, at the record limit, or while
  // the indexes are rebuilt.
  constexpr int kFree = 12000;
  constexpr int kLines = 32766;
  std::vector<std::string> records;
  for (int n = 1; n <= kFree; ++n) records.push_back(test::RecordImage(static_cast<int16_t>(n < kFree ? n + 1 : -1), "frei"));
  for (int n = 1; n <= 300; ++n) records.push_back(Live(n));
  const std::string image = test::DataFileImage(records, 1, kFree);
  WriteFile("ADR.DTA", image);
  WriteFile("NEU.TXT", ImportLines(0, kLines));
  const long full = TimedRun("IMPORT", ImportKeys());
  SCOPED_TRACE("seed " + std::to_string(seed) + ", a whole import " + std::to_string(full) + " us");
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> moment(full / 50, full);
  for (int kill = 0; kill < 5; ++kill) {
    WriteFile("ADR.DTA", image);
    WriteFile("NEU.TXT", ImportLines(0, kLines));
    const long at = moment(random);
    SCOPED_TRACE("killed after " + std::to_string(at) + " us");
    test::RunProcessKilledAfter(test::ProgramBinary(), {"IMPORT"}, ImportKeys(), dir.path(), at);
    const std::string left = ReadFile("ADR.DTA");
    ExpectSoundFreeList(left);
    // The records that were there are as they were.
    ASSERT_GE(left.size(), image.size());
    const auto oldRecords = static_cast<std::size_t>(kFree + 1) * 256;
    EXPECT_EQ(left.compare(oldRecords, 300 * 256, image, oldRecords, 300 * 256), 0) << "an old record changed";
    const int liveBefore = static_cast<int>(test::LiveRecords(left).size());
    const bool stopped = test::FileExists(".ADR.DTA.kalvost-journal");

    WriteFile("NEU.TXT", ImportLines(5000, 2));
    test::ProcessResult r = test::RunProcess(test::ProgramBinary(), {"IMPORT"}, ImportKeys(), dir.path());
    EXPECT_EQ(r.output.find("Databank Error"), std::string::npos) << r.output;
    const std::string after = ReadFile("ADR.DTA");
    ExpectSoundFreeList(after);
    if (stopped) {
      // The next import undoes the stopped one (killed before its data file
      // was whole) or rebuilds its indexes, and ends there.
      EXPECT_TRUE(after == image || after == left) << "neither undone nor kept";
      continue;
    }
    // Both lines go in, unless the first one reaches the import's limit of
    // records in use (more than 32759 stops it).
    EXPECT_EQ(static_cast<int>(test::LiveRecords(after).size()), liveBefore + (liveBefore >= 32759 ? 1 : 2));
  }
}

TEST_F(InterruptedRun, AKilledRebuildLeavesTheIndexesAnExportReadsWhole) {
  // Enough records for the kill to come while an index is being built.
  std::vector<std::string> records;
  for (int n = 1; n <= 20000; ++n) records.push_back(Live(n));
  WriteFile("ADR.DTA", test::DataFileImage(records));
  const long full = TimedRun("RESTOREINDEX", Type("ADR.DTA"));
  auto exportKeys = [](const std::string& out, const std::string& field) {
    return Type("ADR.DTA") + Type(out) + Type("1/2/") + Keep() + Type(field) + Type("") + Type("");
  };
  TimedRun("EXPORT", exportKeys("GANZ1", "1"));
  TimedRun("EXPORT", exportKeys("GANZ2", "2"));
  const std::string byName = ReadFile("GANZ1.TXT");
  const std::string byPlace = ReadFile("GANZ2.TXT");
  ASSERT_EQ(std::count(byName.begin(), byName.end(), '\n'), 20000);
  SCOPED_TRACE("seed " + std::to_string(seed) + ", a whole rebuild " + std::to_string(full) + " us");
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> moment(full / 50, full);
  for (int kill = 0; kill < 5; ++kill) {
    const long at = moment(random);
    SCOPED_TRACE("killed after " + std::to_string(at) + " us");
    test::RunProcessKilledAfter(test::ProgramBinary(), {"RESTOREINDEX"}, Type("ADR.DTA"), dir.path(), at);
    // Each index is the old one or the new one, whole: the same entries.
    std::string out = "K" + std::to_string(kill);
    test::RunProcess(test::ProgramBinary(), {"EXPORT"}, exportKeys(out + "A", "1"), dir.path());
    test::RunProcess(test::ProgramBinary(), {"EXPORT"}, exportKeys(out + "B", "2"), dir.path());
    EXPECT_EQ(ReadFile(out + "A.TXT"), byName);
    EXPECT_EQ(ReadFile(out + "B.TXT"), byPlace);
  }
  test::ExpectSoundDataSet(dir.path(), "ADR.DTA");
}

TEST(LongLines, AnImportLineOf400MbIsPassedOverNotHeld) {
  TempDir dir;
  WriteFile("ADR.MSK", test::MaskText(kFields));
  WriteFile("ADR.DTA", test::DataFileImage({}));
  {
    // "a;" and 400 MB of text in one line, then a short line. The middle of
    // the long line is a hole in the file: NUL characters that cost no disk.
    std::ofstream out("NEU.TXT", std::ios::binary);
    out << "a;" << std::string(1 << 20, 'x');
  }
  const auto huge = static_cast<std::uintmax_t>(400) << 20;
  fs::resize_file("NEU.TXT", huge);
  {
    std::ofstream out("NEU.TXT", std::ios::binary | std::ios::app);
    out << ";\r\nb;c;\r\n";
  }
  test::ProcessResult r = test::RunProcessMeasured(test::ProgramBinary(), {"IMPORT"}, ImportKeys(), dir.path());
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_GT(r.peakKb, 0);
  EXPECT_LT(r.peakKb, 100 * 1024) << "the line was held";
  EXPECT_EQ(ReadFile("ADR.DTA").substr(256),
            test::RecordImage(0, test::RecordText(kFields, {"a", "xxxxxxxx"})) +
                test::RecordImage(0, test::RecordText(kFields, {"b", "c"})));
}

}  // namespace
}  // namespace kalvost
