// Every stored case of every fuzz target (tests/corpus/<target>/), each
// found once by the fuzzer or written by hand, run through its reader. The
// sanitizer build makes any memory fault among them fail here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "fuzz/fuzz_target.h"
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

}  // namespace
}  // namespace kalvost
