// Every stored case of every fuzz target (tests/corpus/<target>/), each
// found once by the fuzzer or written by hand, run through its reader. The
// sanitizer build makes any memory fault among them fail here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>

#include "fuzz/fuzz_target.h"
#include "storage/index_check.h"
#include "storage/record_check.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;

std::string CorpusDir(const std::string& target) {
  return std::string(KALVOST_SOURCE_DIR) + "/tests/corpus/" + target;
}

TEST(FuzzCorpus, EveryStoredCaseOfEveryReaderEndsCleanly) {
  ASSERT_FALSE(fuzz::Targets().empty());
  for (const fuzz::Target& target : fuzz::Targets()) {
    SCOPED_TRACE(target.name);
    std::vector<fs::path> cases;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(CorpusDir(target.name), ec))
      if (entry.is_regular_file()) cases.push_back(entry.path());
    EXPECT_FALSE(cases.empty()) << "no stored cases in " << CorpusDir(target.name);
    std::sort(cases.begin(), cases.end());
    for (const fs::path& file : cases) {
      std::string bytes = test::ReadFile(file.string());
      SCOPED_TRACE(file.filename().string());
      target.body(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
  }
}

// CHECK's checkers over the same bytes: each stored case as a data file,
// an extension file and an index file of several key lengths. Whatever the
// bytes, the check describes them and ends.
TEST(FuzzCorpus, TheCheckersDescribeEveryStoredCase) {
  for (const fuzz::Target& target : fuzz::Targets()) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(CorpusDir(target.name), ec)) {
      if (!entry.is_regular_file()) continue;
      const std::string bytes = test::ReadFile(entry.path().string());
      std::span<const uint8_t> image(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      SCOPED_TRACE(entry.path().string());
      for (int recordSize : {256, 812}) {
        RecordCheck c = CheckRecordImage(image, recordSize, true);
        EXPECT_EQ(c.onFreeList.size(), static_cast<std::size_t>(c.fileLength));
      }
      for (int k : {-1, 0, 3, 10, 30, 45}) {
        IndexCheck c = CheckIndexImage(image, k);
        EXPECT_LE(c.depth, 5);
        EXPECT_LE(c.pages, std::max<int>(c.records.fileLength - 1, 0));
      }
    }
  }
}

}  // namespace
}  // namespace kalvost
