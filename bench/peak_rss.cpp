// Runs a program as its child and writes the child's peak resident size in
// KiB to a file: kalvost_peak_rss OUTFILE PROGRAM [ARG]...
//
// A benchmark cannot take this from a child of its own: the kernel keeps
// the larger of the sizes before and after exec, and a child forked from
// the benchmark's process starts with all of its pages. This program is
// small when it forks, so its child's peak is that of the program alone.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTFILE PROGRAM [ARG]...\n", argv[0]);
    return 2;
  }
  pid_t child = ::fork();
  if (child < 0) return 1;
  if (child == 0) {
    ::execv(argv[2], argv + 2);
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(child, &status, 0, &usage) != child) return 1;
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "%ld\n", usage.ru_maxrss);
  std::fclose(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
