// Work files: private scratch files that a job writes and reads back by
// byte position while it runs and removes when it is done (the sort
// engine's page file). Nothing in them outlives the job, so they are never
// synced, and no other file is ever written through one: an existing entry
// of the name (a file left by an interrupted run, or a symbolic link) is
// removed and the file is created anew.
//
// The first kHeldWorkBytes of a work file are held in memory and never
// reach the file: the largest a job makes (the sort of a full data file, 8.4
// MB) fits, so its page swaps cost a copy instead of two system calls. The
// file is made all the same, so that the name is taken as it always was;
// bytes from kHeldWorkBytes on go to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kalvost::host {

constexpr int64_t kHeldWorkBytes = 16 * 1024 * 1024;

struct WorkFile {
  int fd = -1;
  std::string hostPath;
  std::vector<unsigned char> held;  // bytes 0 .. held.size() - 1, as written
};

// Creates the work file; 0 or a file-layer code (kAccessDenied when the
// directory cannot take it, kCannotCreate when the name is a directory).
int CreateWorkFile(WorkFile& file, std::string_view name);
// Whole transfers at byte `at`: anything short is kWriteError / kReadError.
int WriteWorkBytes(WorkFile& file, int64_t at, const void* bytes, std::size_t size);
int ReadWorkBytes(WorkFile& file, int64_t at, void* bytes, std::size_t size);
// Closes and erases the file; nothing happens when it is not open.
void RemoveWorkFile(WorkFile& file);
bool WorkFileOpen(const WorkFile& file);

}  // namespace kalvost::host
