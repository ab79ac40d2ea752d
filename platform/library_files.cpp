/*
 * Ties a temporary from OpenTemporary to a LibraryFile, whose fd tells the state: -1 means no file
 * is being made. A create fills the members only once both its steps succeed; a commit or a
 * discard empties them.
 */
#include "platform/library_files.h"

#include <fcntl.h>

#include "platform/file_internal.h"
#include "platform/file_results.h"
#include "platform/host_names.h"

namespace kalvost::host {

LibraryFile::~LibraryFile() { DiscardLibraryFile(*this); }

int CreateLibraryFile(LibraryFile& file, std::string_view name) {
  DiscardLibraryFile(file);
  std::string path;
  int r = ResolveForCreate(name, path);
  if (r != fileerr::kOk) return r == fileerr::kFileNotFound ? fileerr::kCannotCreate : r;
  int fd = -1;
  std::string temp;
  r = OpenTemporary(path, O_RDWR, fileerr::kCannotCreate, fd, temp);
  if (r != fileerr::kOk) return r;
  file.fd = fd;
  file.hostPath = path;
  file.tempPath = temp;
  return fileerr::kOk;
}

int CommitLibraryFile(LibraryFile& file) {
  if (file.fd < 0) return fileerr::kNotOpen;
  int fd = file.fd;
  // Cleared first, since Commit closes fd whether it succeeds or fails: a later discard must not
  // close that number again.
  file.fd = -1;
  int code = Commit(fd, file.tempPath, file.hostPath);
  file.tempPath.clear();
  return code;
}

void DiscardLibraryFile(LibraryFile& file) {
  if (file.fd < 0) return;
  Abandon(file.fd, file.tempPath);
  file.fd = -1;
  file.tempPath.clear();
}

}  // namespace kalvost::host
