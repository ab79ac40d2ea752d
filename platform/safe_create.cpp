#include "platform/safe_create.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/fault_seam.h"
#include "platform/file_internal.h"
#include "platform/file_results.h"
#include "platform/host_calls.h"

namespace kalvost::host {

namespace {

// What a create finds under the name: nothing, a file it may replace (its
// permissions are kept), or a link it replaces. kCannotCreate for a
// directory; kAccessDenied for anything else that is no regular file, and
// for a file the user may not write.
int CheckCreateTarget(const std::string& path, int directoryCode, struct stat& kept, bool& keep) {
  keep = false;
  int code = 0;
  if (WithRetry(FileOp::kLookUp, false, path, [&] { return static_cast<long>(::lstat(path.c_str(), &kept)); }, code) <
      0)
    return errno == ENOENT ? fileerr::kOk : code;
  if (S_ISLNK(kept.st_mode)) return fileerr::kOk;
  if (S_ISDIR(kept.st_mode)) return directoryCode;
  if (!S_ISREG(kept.st_mode)) return fileerr::kAccessDenied;
  // A read-only file system is the create's own fault to report (and to
  // ask about: the disk may be made writable).
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != EROFS) return fileerr::kAccessDenied;
  keep = true;
  return fileerr::kOk;
}

// Keeps SIGTERM and SIGHUP waiting while a file is created and entered in
// the table, so that no signal falls between the two.
class TerminationHeld {
 public:
  TerminationHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~TerminationHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  TerminationHeld(const TerminationHeld&) = delete;
  TerminationHeld& operator=(const TerminationHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

// Opens an existing file by its host path. A name at which this run put a
// file it made must still hold that very file: it is opened without
// following a link and checked, and anything else there gives
// kAccessDenied. Every other name is opened as it is, through links (data
// may live on other disks). 0 and fd, or a code.
int OpenExisting(const std::string& path, int flags, bool writing, int& fd) {
  const FileId* ours = PlacedAt(path);
  if (ours != nullptr && !HoldsFile(path, *ours)) return fileerr::kAccessDenied;
  // O_NONBLOCK: a FIFO swapped in after the look never makes the open wait.
  if (ours != nullptr) flags |= O_NOFOLLOW | O_NONBLOCK;
  int code = 0;
  long opened = WithRetry(FileOp::kOpen, writing, path,
                          [&] { return static_cast<long>(::open(path.c_str(), flags | O_CLOEXEC)); }, code);
  if (opened < 0) return ours != nullptr && errno == ELOOP ? fileerr::kAccessDenied : code;
  fd = static_cast<int>(opened);
  struct stat st {};
  if (ours != nullptr && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || IdOf(st) != *ours)) {
    ::close(fd);
    return fileerr::kAccessDenied;
  }
  if (ours != nullptr) (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fileerr::kOk;
}

// Opens the temporary file that a create of `path` writes to. 0 or a code.
int OpenTemporary(const std::string& path, int accessFlags, int directoryCode, int& fd, std::string& temp) {
  struct stat kept {};
  bool keep = false;
  int r = CheckCreateTarget(path, directoryCode, kept, keep);
  if (r != fileerr::kOk) return r;
  mode_t mode = keep ? (kept.st_mode & 0777) : 0666;
  for (unsigned attempt = 0;; ++attempt) {
    temp = TemporaryName(path, attempt);
    int code = 0;
    long opened = WithRetry(
        FileOp::kOpen, true, temp,
        [&] {
          TerminationHeld held;
          int opened = ::open(temp.c_str(), accessFlags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
          if (opened >= 0) TrackTemporary(temp);
          return static_cast<long>(opened);
        },
        code);
    if (opened >= 0) {
      fd = static_cast<int>(opened);
      struct stat made {};
      if (::fstat(fd, &made) == 0) NoteMade(IdOf(made));
      break;
    }
    if (errno != EEXIST || attempt >= 100) return code;
  }
  if (keep) {
    // The replaced file's owner and permissions, as far as the user may
    // give them (the umask does not cut them down).
    if (::fchown(fd, kept.st_uid, kept.st_gid) != 0) {
      // Another owner is only for root; the file stays the user's.
    }
    (void)::fchmod(fd, mode);
  }
  return fileerr::kOk;
}

// Syncs a directory; file systems that cannot sync a directory are taken
// at their word.
int SyncDirectory(const std::string& dir) {
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return fileerr::kOk;
  int code = SyncOnce(dfd, dir);
  ::close(dfd);
  return code;
}

// Syncs the directory that holds `path`.
int SyncDirectoryOf(const std::string& path) { return SyncDirectory(DirectoryOf(path)); }

// Puts a created file in place: synced, closed, renamed over the name, the
// directory synced. On failure the temporary file is removed. fd is closed
// either way. In a batch the file is only closed: the batch syncs and
// renames it with the others.
int Commit(int fd, const std::string& temp, const std::string& path) {
  int code = fileerr::kOk;
  struct stat st {};
  if (::fstat(fd, &st) != 0) code = FailureCode(errno, true);
  const FileId id = IdOf(st);
  if (FileBatchOpen()) return CloseIntoBatch(fd, code, temp, path, id);
  if (code == fileerr::kOk) code = SyncOnce(fd, temp);
  if (::close(fd) != 0 && code == fileerr::kOk) code = FailureCode(errno, true);
  // The hidden name may have been given to something else (a link) in a
  // directory others can write: that never takes the name.
  if (code == fileerr::kOk && !HoldsFile(temp, id)) code = fileerr::kAccessDenied;
  if (code == fileerr::kOk)
    WithRetry(FileOp::kRename, true, path, [&] { return static_cast<long>(::rename(temp.c_str(), path.c_str())); },
              code);
  if (code != fileerr::kOk) ::unlink(temp.c_str());
  ForgetTemporary(temp);  // after the rename: a signal before it removes the file
  if (code != fileerr::kOk) return code;
  NotePlaced(path, id);
  return SyncDirectoryOf(path);
}

void Abandon(int fd, const std::string& temp) {
  ::close(fd);
  ::unlink(temp.c_str());
  ForgetTemporary(temp);
}

void DiscardUnfinishedFiles() {
  PlaceOpenBatchAtEnd();
  EndBlockFiles();
  EndTextFiles();
}

}  // namespace kalvost::host
