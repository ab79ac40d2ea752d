// The hidden temporary files of safe creation (safe_create.h) beyond the
// normal end of the program: the ones a terminating signal removes, and
// the ones killed runs left, removed by a later run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kalvost::host {

// Removes what killed runs left in the directory that holds the file dosName
// names (dosName's last part is not looked at): every hidden temporary of
// safe creation, ".<name>.<pid>-<8 hex digits>.tmp", whose process is gone
// (no process has that pid: a pid taken since by another process keeps its
// file). A temporary that a journal of the directory names is kept: the
// entries ending in ".kalvost-journal" are read, and a temporary whose name
// occurs anywhere in the text of one of them stays. 0; or kPathNotFound /
// kAccessDenied when the directory cannot be read, and the code of a
// journal that cannot be read, and nothing is removed; or the code of the
// first temporary that could not be removed (the others still are).
int RemoveStaleTemporaries(std::string_view dosName);
// The same temporaries, by their names in that directory, listed and not
// removed (a job that changes nothing: CHECK). 0, or the code of a directory
// or a journal that cannot be read.
int ListStaleTemporaries(std::string_view dosName, std::vector<std::string>& names);
// DiscardUnfinishedFiles (safe_create.h) for a signal that ends the
// program: only unlinks the files still being created, and is safe to call
// from a signal handler at any moment.
void UnlinkUnfinishedFilesNow();
// A scratch file (host path) that SIGTERM and SIGHUP remove as they remove
// the files still being created, until it is let go again.
void RemoveAtTermination(const std::string& hostPath);
void KeepAtTermination(const std::string& hostPath);
// Makes SIGTERM and SIGHUP remove the files still being created before they
// end the program as they would have (the terminal console adds its own
// restoring of the terminal).
void InstallTerminationCleanup();

}  // namespace kalvost::host
