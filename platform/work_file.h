// Work files: private scratch files that a job makes while it runs and
// removes when it is done (the sort engine's page file). Nothing in them
// outlives the job, and no other file is ever written through one: an
// existing entry of the name (a file left by an interrupted run, or a
// symbolic link) is removed and the file is created anew.
//
// The sort keeps its pages in memory (a full data file is 8.4 MB) and
// writes none of them: the file is made all the same, so that the name is
// taken as it always was.
#pragma once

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
// Closes and erases the file; nothing happens when it is not open.
void RemoveWorkFile(WorkFile& file);
bool WorkFileOpen(const WorkFile& file);

}  // namespace kalvost::host
