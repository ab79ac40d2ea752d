#include "platform/locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/file_results.h"
#include "platform/host_names.h"
#include "platform/threads.h"

namespace kalvost::host {

namespace {

// The whole file, shared or exclusive, without waiting.
int SetLock(int fd, bool exclusive) {
  if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return fileerr::kOk;
  return errno == EWOULDBLOCK ? fileerr::kInUse : ErrorCodeOf(errno, true);
}

bool SameFile(int fd, const std::string& path) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

int LockFile(std::string_view name, bool exclusive, FileLock& lock) {
  // A name that is given another file between the open and the lock is
  // looked up again; a few rounds are enough for any job's replace.
  for (int round = 0; round < 8; ++round) {
    std::string path;
    int code = ResolveExisting(name, path);
    if (code != fileerr::kOk) return code;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return ErrorCodeOf(errno, false);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return fileerr::kAccessDenied;
    }
    code = SetLock(fd, exclusive);
    if (code != fileerr::kOk) {
      ::close(fd);
      return code;
    }
    if (SameFile(fd, path)) {
      lock.fd = fd;
      lock.exclusive = exclusive;
      return fileerr::kOk;
    }
    ::close(fd);
  }
  return fileerr::kInUse;
}

int LockOpenFile(int fd, bool exclusive, FileLock& lock) {
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  // A description of its own: the lock must not go with fd's close.
  int own = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (own < 0) return ErrorCodeOf(errno, false);
  int code = SetLock(own, exclusive);
  if (code != fileerr::kOk) {
    ::close(own);
    return code;
  }
  lock.fd = own;
  lock.exclusive = exclusive;
  return fileerr::kOk;
}

bool LockIsOn(const FileLock& lock, std::string_view name) {
  std::string path;
  return lock.fd >= 0 && ResolveExisting(name, path) == fileerr::kOk && SameFile(lock.fd, path);
}

void Unlock(FileLock& lock) {
  if (lock.fd >= 0) ::close(lock.fd);
  lock = FileLock{};
}

namespace {

std::vector<std::thread>& UnlocksAside() {
  static auto* threads = new std::vector<std::thread>;
  return *threads;
}

}  // namespace

bool LockedFileGone(const FileLock& lock) {
  struct stat st {};
  return lock.fd >= 0 && ::fstat(lock.fd, &st) == 0 && st.st_nlink == 0;
}

void UnlockAside(FileLock& lock) {
  if (lock.fd < 0) return;
  const int fd = lock.fd;
  lock = FileLock{};
  try {
    UnlocksAside().push_back(StartQuietThread([fd] { ::close(fd); }));
  } catch (const std::system_error&) {
    ::close(fd);  // no thread to be had: at once, then
  }
}

void AwaitUnlocksAside() {
  for (std::thread& t : UnlocksAside()) t.join();
  UnlocksAside().clear();
}

}  // namespace kalvost::host
