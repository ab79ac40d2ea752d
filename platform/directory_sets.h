// Directory name sets: the names of one directory, read once, for a job
// that opens, creates, renames or deletes many files of it.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/text_files.h"

namespace kalvost::host {

// A job that opens or creates thousands of files of one directory (the
// per-record text files) reads the directory once, instead of searching it
// for every name that is not there in exactly the spelling asked for. The
// set holds the case folds of the entries as they were read and of the
// files created, renamed or deleted through it since (once for each entry:
// names differing only in case share a fold), so it is right while no other
// program changes the directory during the job.
struct DirectoryNames {
  std::unordered_multiset<std::u32string> folds;
};
// Reads the directory that holds the file dosName names (dosName's last
// part is not looked at). 0, or kPathNotFound / kAccessDenied.
int ReadDirectoryNames(std::string_view dosName, DirectoryNames& names);
// False when no entry of the directory has dosName's last part in any
// spelling: there is nothing of that name to open.
bool MayExist(const DirectoryNames& names, std::string_view dosName);
// CreateTextFile for a file of that directory. A name that is not there in
// any spelling is created as given without a search.
int CreateTextFileIn(DirectoryNames& names, TextFile& file, std::string_view dosName);
// RenameFile within that directory; a new name that is not there in any
// spelling is taken as given without a search.
int RenameFileIn(DirectoryNames& names, std::string_view from, std::string_view to);
// DeleteFile of a file of that directory.
int DeleteFileIn(DirectoryNames& names, std::string_view dosName);

}  // namespace kalvost::host
