// The peak resident size of a job run as a process of the real program
// (built next to the benchmarks), with the keys on its standard input, in
// the current directory. A benchmark runs its jobs in process, where the
// peak of one job cannot be told from that of the data sets made before
// it; a process of its own shows what a run of the program needs.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace kalvost::bench {

// In MB; 0 when the program could not be run or failed.
inline double ChildPeakRssMb(const std::vector<std::string>& args, const std::string& keys) {
  test::WriteFile(".bench-keys", keys);
  std::vector<std::string> all = {KALVOST_PEAK_RSS, ".bench-rss", KALVOST_PROGRAM};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, ".bench-keys", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = 1;
  if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&files);
  long kib = 0;
  std::ifstream(".bench-rss") >> kib;
  std::remove(".bench-keys");
  std::remove(".bench-rss");
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? static_cast<double>(kib) / 1024.0 : 0.0;
}

}  // namespace kalvost::bench
