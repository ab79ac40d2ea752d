#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The tests set what they need: the caller's settings must not change
  // the texts, the files' form or the exit status they expect.
  for (const char* name : {"KALVOST_LANG", "KALVOST_TEXT", "KALVOST_EXIT_STATUS"}) ::unsetenv(name);
  return RUN_ALL_TESTS();
}
