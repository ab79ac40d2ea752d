#include "platform/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/fault_seam.h"
#include "platform/file_internal.h"
#include "platform/file_results.h"
#include "platform/host_calls.h"
#include "platform/host_names.h"

namespace kalvost::host {

namespace {

// The host paths of a move of the existing file `from` to `to`.
int ResolveMove(std::string_view from, std::string_view to, std::string& src, std::string& dst) {
  int r = ResolveExisting(from, src);
  if (r != fileerr::kOk) return r;
  return ResolveForCreate(to, dst);
}

}  // namespace

int DeleteFile(std::string_view name) {
  std::string path;
  int r = ResolveExisting(name, path);
  if (r != fileerr::kOk) return r;
  int code = 0;
  WithRetry(FileOp::kDelete, true, path, [&] { return static_cast<long>(::unlink(path.c_str())); }, code);
  if (code == fileerr::kOk) ForgetPlaced(path);
  return code;
}

int RenameFile(std::string_view from, std::string_view to) {
  std::string src, dst;
  int r = ResolveMove(from, to, src, dst);
  if (r != fileerr::kOk) return r;
  struct stat st {};
  if (dst != src && StatEntry(dst, st) == 0) return fileerr::kAccessDenied;  // DOS never renames over a file
  std::optional<FileId> moved = CopyOf(PlacedAt(src));
  int code = 0;
  WithRetry(FileOp::kRename, true, dst, [&] { return static_cast<long>(::rename(src.c_str(), dst.c_str())); }, code);
  if (code == fileerr::kOk) MovePlaced(src, dst, moved);
  return code;
}

namespace {

// The place ReplaceFile renames to, for a file whose entry fd (O_PATH)
// holds: `dst`, or the file a link there points to, whose permissions the
// new file then takes. `placedAs` gets the name that holds the file
// afterwards: the link's target, or dst itself.
int ReplaceTarget(int fd, std::string& dst, std::string& placedAs) {
  placedAs = dst;
  struct stat st {};
  if (::stat(dst.c_str(), &st) != 0) {
    // Nothing there, or a dangling link, which is replaced itself.
    return StatEntry(dst, st) == 0 && !S_ISLNK(st.st_mode) ? fileerr::kAccessDenied : fileerr::kOk;
  }
  if (!S_ISREG(st.st_mode)) return fileerr::kAccessDenied;
  // A link is followed: the data stays where the user keeps it.
  char* real = ::realpath(dst.c_str(), nullptr);
  if (real == nullptr) return ErrorCodeOf(errno, true);
  struct stat entry {};
  if (StatEntry(dst, entry) == 0 && S_ISLNK(entry.st_mode)) placedAs = real;
  dst = real;
  std::free(real);
  // Through the descriptor: a chmod of the name would follow a link that
  // took it since it was looked at.
  (void)::chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), st.st_mode & 0777);
  return fileerr::kOk;
}

}  // namespace

// Whether two names name one directory ("." and its full path): the sync
// of one is the sync of both.
static bool OneDirectory(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

int ReplaceFile(std::string_view from, std::string_view to) {
  std::string src, dst;
  int r = ResolveMove(from, to, src, dst);
  if (r != fileerr::kOk) return r;
  // The file to put in place is looked at through a descriptor of its entry
  // itself (O_PATH with O_NOFOLLOW: a link is not followed, and nothing is
  // opened): it must be a regular file, the one this run put under that
  // name, or else one that may be put in place at all (MayPutInPlace). A
  // link under that name would make the data file that link.
  int code = 0;
  long opened = WithRetry(FileOp::kOpen, false, src, [&] {
    return static_cast<long>(::open(src.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  }, code);
  if (opened < 0) return code;
  const int fd = static_cast<int>(opened);
  struct stat own {};
  const FileId* ours = PlacedAt(src);
  const bool fit = ::fstat(fd, &own) == 0 && S_ISREG(own.st_mode) &&
                   (ours != nullptr ? IdOf(own) == *ours : MayPutInPlace(own));
  const FileId id = IdOf(own);
  std::string placedAs;
  code = fit ? ReplaceTarget(fd, dst, placedAs) : fileerr::kAccessDenied;
  ::close(fd);
  if (code != fileerr::kOk) return code;
  long done = WithRetry(FileOp::kRename, true, dst,
                        [&] { return static_cast<long>(::rename(src.c_str(), dst.c_str())); }, code);
  if (done < 0) return errno == EXDEV ? fileerr::kNotSameDevice : code;
  ForgetPlaced(src);
  // Something that took the name between the look and the rename is what
  // the rename put in place: the job must not take that for its file.
  if (!HoldsFile(dst, id)) return fileerr::kAccessDenied;
  NotePlaced(placedAs, id);
  code = SyncDirectoryOf(dst);
  if (code == fileerr::kOk && !OneDirectory(DirectoryOf(src), DirectoryOf(dst))) code = SyncDirectoryOf(src);
  return code;
}

int SyncFile(std::string_view name) {
  std::string path;
  int r = ResolveExisting(name, path);
  if (r != fileerr::kOk) return r;
  int code = 0;
  long fd = WithRetry(FileOp::kOpen, false, path,
                      [&] { return static_cast<long>(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); }, code);
  if (fd < 0) return code;
  code = SyncOnce(static_cast<int>(fd), path);
  ::close(static_cast<int>(fd));
  return code;
}

bool SameFile(std::string_view a, std::string_view b) {
  std::string pathA, pathB;
  if (ResolveExisting(a, pathA) != fileerr::kOk || ResolveExisting(b, pathB) != fileerr::kOk) return false;
  struct stat stA {}, stB {};
  if (::stat(pathA.c_str(), &stA) != 0 || ::stat(pathB.c_str(), &stB) != 0) return false;
  return stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino;
}

}  // namespace kalvost::host
