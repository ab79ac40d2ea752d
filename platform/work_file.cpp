/*
 * Makes a scratch file and enters its path for removal at termination, and undoes both when the
 * file is removed; the struct is filled only after a successful open, so a failed creation leaves
 * it closed.
 */
#include "platform/work_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_results.h"
#include "platform/host_calls.h"
#include "platform/host_names.h"
#include "platform/temporaries.h"

namespace kalvost::host {

int CreateWorkFile(WorkFile& file, std::string_view name) {
  RemoveWorkFile(file);
  std::string path;
  int r = ResolveForCreate(name, path);
  if (r != fileerr::kOk) return r;
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link to a directory is unlinked, not refused.
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return fileerr::kCannotCreate;
    int code = 0;
    if (WithRetry(FileOp::kDelete, true, path, [&] { return static_cast<long>(::unlink(path.c_str())); }, code) < 0)
      return code;
  }
  int code = 0;
  long fd = WithRetry(FileOp::kOpen, true, path, [&] {
    // SIGTERM and SIGHUP wait while the file is made and entered for removal
    // at their end: a sort they stop leaves no work file behind.
    sigset_t held, previous;
    sigemptyset(&held);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous);
    // O_EXCL makes the open fail if an entry of the name came back since the unlink.
    long opened = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const int saved = errno;
    if (opened >= 0) RemoveAtTermination(path);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // On return errno must still be that of the open, whatever the calls in between did to it.
    errno = saved;
    return opened;
  }, code);
  if (fd < 0) return code;
  file.fd = static_cast<int>(fd);
  file.hostPath = path;
  return fileerr::kOk;
}

void RemoveWorkFile(WorkFile& file) {
  if (file.fd < 0) return;
  ::close(file.fd);
  file.fd = -1;
  ::unlink(file.hostPath.c_str());
  // Only after the unlink: a termination in between still finds the path entered.
  KeepAtTermination(file.hostPath);
  file.hostPath.clear();
}

bool WorkFileOpen(const WorkFile& file) { return file.fd >= 0; }

}  // namespace kalvost::host
