// Copies of whole files into a directory of the user's choice, for the
// sample database that `kalvost --sample DIR` hands out: the directory made
// when it is missing, every copy made safely (a hidden temporary, synced,
// renamed into place without replacing anything) and never written through
// a symbolic link. Host paths (UTF-8) throughout; errors as the system
// words them, since no dialogue runs.
#pragma once

#include <string>
#include <vector>

namespace kalvost::host {

// The regular files of a directory (links not followed), in name order;
// empty when it cannot be read.
std::vector<std::string> RegularFilesIn(const std::string& dir);
// Makes dir and its missing parents. Empty, or what went wrong.
std::string MakeDirectories(const std::string& dir);
// Whether anything (a file, a link, a directory) has the name.
bool NameTaken(const std::string& path);
// Copies the file `from` to the new file `to`, which must not exist: it is
// written as a hidden temporary beside `to`, synced and renamed to its name
// only if that is still free. Empty, or what went wrong (nothing is left).
std::string CopyToNewFile(const std::string& from, const std::string& to);

}  // namespace kalvost::host
