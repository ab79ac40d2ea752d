/*
 * Collects the matching names of one directory into a FindState and hands them out one at a time.
 * FindFirst empties the state, fills it in a single pass and ends by calling FindNext, so first
 * and later names leave by the same path. The list is a snapshot: files created or deleted between
 * calls do not change it.
 */
#include "platform/find_files.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>

#include "platform/cp437.h"
#include "platform/file_internal.h"
#include "platform/file_results.h"
#include "platform/host_names.h"

namespace kalvost::host {

int FindFirst(std::string_view pattern, uint8_t attributes, FindState& state, std::string& name) {
  state.names.clear();
  state.next = 0;
  std::string path = ToHostPath(pattern);
  if (path.empty()) return fileerr::kFileNotFound;
  std::string dir, last;
  int r = ResolveDirectory(path, dir, last);
  if (r != fileerr::kOk) return r;
  // A pattern that ends in a slash names a directory only, so there is nothing to match.
  if (last.empty()) return fileerr::kNoMoreFiles;
  bool wantHidden = (attributes & kAttrHidden) != 0;
  std::string namePattern = Utf8ToCp437(last);
  bool wild = namePattern.find_first_of("*?") != std::string::npos;
  if (!wild) {
    // One name: the entry it means, whatever its case.
    std::string found;
    r = LookUpEntry(dir, last, found);
    if (r == fileerr::kFileNotFound) return fileerr::kNoMoreFiles;
    if (r != fileerr::kOk) return r;
    // A name asked for by itself is found even when it starts with "."
    // (".MSK", the mask of an empty name): only listings hide such names.
    std::string entry = found.substr(found.rfind('/') + 1);
    if (!IsRegularFile(found)) return fileerr::kNoMoreFiles;
    // The name reported is the one on disk, so its case can differ from the pattern's.
    state.names.push_back(Utf8ToCp437(entry));
  } else {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return errno == EACCES ? fileerr::kAccessDenied : fileerr::kPathNotFound;
    while (dirent* e = ::readdir(d)) {
      std::string entry = e->d_name;
      if (entry[0] == '.' && (!wantHidden || IsCreationTemporary(entry))) continue;
      // Reached by these two only when hidden names are wanted.
      if (entry == "." || entry == "..") continue;
      std::string cp = Utf8ToCp437(entry);
      if (!WildcardMatch(namePattern, cp)) continue;
      if (!IsRegularFile(Join(dir, entry))) continue;
      state.names.push_back(cp);
    }
    ::closedir(d);
    // readdir promises no order; sorting by CP437 bytes puts "B" before "a".
    std::sort(state.names.begin(), state.names.end());
  }
  return FindNext(state, name);
}

int FindNext(FindState& state, std::string& name) {
  if (state.next >= state.names.size()) return fileerr::kNoMoreFiles;
  name = state.names[state.next++];
  return fileerr::kOk;
}

}  // namespace kalvost::host
