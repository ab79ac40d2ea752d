// Work files: private scratch files that a job writes and reads back by
// byte position while it runs and removes when it is done (the sort
// engine's page file). Nothing in them outlives the job, so they are never
// synced, and no other file is ever written through one: an existing entry
// of the name (a file left by an interrupted run, or a symbolic link) is
// removed and the file is created anew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kalvost::host {

struct WorkFile {
  int fd = -1;
  std::string hostPath;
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
