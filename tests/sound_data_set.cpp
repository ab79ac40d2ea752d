// test::ExpectSoundDataSet (test_support.h), apart from test_support.cpp:
// the benchmarks share that file and link no test framework.
#include <gtest/gtest.h>

#include "test_support.h"

namespace kalvost::test {

void ExpectSoundDataSet(const std::string& dir, const std::string& dataName) {
  ProcessResult r = RunProcess(ProgramBinary(), {"CHECK", dataName}, "", dir, false, {"KALVOST_EXIT_STATUS=1"});
  EXPECT_EQ(r.exitStatus, 0) << dataName << " in " << dir << ":\n" << r.output << r.errors;
  EXPECT_EQ(r.output, "") << dataName << " in " << dir;
}

}  // namespace kalvost::test
