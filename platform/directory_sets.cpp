/*
 * Keeps a set of case-folded names of one directory in step with the files created, renamed and
 * deleted through it. ReadDirectoryNames must succeed first; after that, a name whose fold is
 * absent can be created or renamed to directly, while a present one goes through the general file
 * functions. The set changes only after the file operation has succeeded. Names are compared by
 * last part alone, so callers must pass names from the directory that was read.
 */
#include "platform/directory_sets.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <optional>

#include "platform/fault_seam.h"
#include "platform/file_internal.h"
#include "platform/file_ops.h"
#include "platform/file_results.h"
#include "platform/host_calls.h"
#include "platform/host_names.h"

namespace kalvost::host {

namespace {
std::u32string FoldedLastPart(std::string_view dosName) {
  std::string path = ToHostPath(dosName);
  std::size_t slash = path.rfind('/');
  return FoldName(slash == std::string::npos ? path : path.substr(slash + 1));
}
}  // namespace

int ReadDirectoryNames(std::string_view dosName, DirectoryNames& names) {
  // Emptied before anything can fail: after an error the set holds no names and MayExist answers
  // false, so the result must be checked.
  names.folds.clear();
  std::string dir, last;
  int r = ResolveDirectory(ToHostPath(dosName), dir, last);
  if (r != fileerr::kOk) return r;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return errno == EACCES ? fileerr::kAccessDenied : fileerr::kPathNotFound;
  while (dirent* e = ::readdir(d)) names.folds.insert(FoldName(e->d_name));
  ::closedir(d);
  return fileerr::kOk;
}

bool MayExist(const DirectoryNames& names, std::string_view dosName) {
  return names.folds.contains(FoldedLastPart(dosName));
}

int CreateTextFileIn(DirectoryNames& names, TextFile& file, std::string_view dosName) {
  if (MayExist(names, dosName)) return CreateTextFile(file, dosName);
  std::string dir, last;
  int r = ResolveDirectory(ToHostPath(dosName), dir, last);
  r = OpenTextAt(file, r, last.empty() ? dir : Join(dir, last), true);
  if (r == fileerr::kOk) names.folds.insert(FoldName(last));
  return r;
}

namespace {
// One entry of that fold has gone.
void Forget(DirectoryNames& names, std::string_view dosName) {
  // Erases through the iterator to remove one entry. Erasing by key would also drop the fold of a
  // second file differing only in case.
  auto at = names.folds.find(FoldedLastPart(dosName));
  if (at != names.folds.end()) names.folds.erase(at);
}
}  // namespace

int RenameFileIn(DirectoryNames& names, std::string_view from, std::string_view to) {
  std::string src, dir, last;
  int r = ResolveExisting(from, src);
  if (r != fileerr::kOk) return r;
  // A rename that changes only the case also comes this way, since the old name has the same fold.
  if (MayExist(names, to)) {
    r = RenameFile(from, to);
  } else {
    r = ResolveDirectory(ToHostPath(to), dir, last);
    if (r != fileerr::kOk) return r;
    if (last.empty()) return fileerr::kAccessDenied;
    std::string dst = Join(dir, last);
    // Taken before the rename, while src still names the file; MovePlaced needs it afterwards.
    std::optional<FileId> moved = CopyOf(PlacedAt(src));
    // Never over a file that appeared since the directory was read.
    long done = WithRetry(FileOp::kRename, true, dst, [&] {
      return static_cast<long>(::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE));
    }, r);
    // These two errno values are handled ahead of the code in r: an existing target is reported as
    // access denied, and EINVAL replaces r with the result of RenameFile.
    if (done < 0 && errno == EEXIST) return fileerr::kAccessDenied;
    if (done < 0 && errno == EINVAL) r = RenameFile(from, to);  // a file system without that test
    else if (r == fileerr::kOk) MovePlaced(src, dst, moved);
  }
  if (r != fileerr::kOk) return r;
  // A case-only rename takes one fold out and puts the same one back, leaving the count right.
  Forget(names, from);
  names.folds.insert(FoldedLastPart(to));
  return r;
}

int DeleteFileIn(DirectoryNames& names, std::string_view dosName) {
  int r = DeleteFile(dosName);
  if (r == fileerr::kOk) Forget(names, dosName);
  return r;
}

}  // namespace kalvost::host
