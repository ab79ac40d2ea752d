#include "platform/work_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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
    long opened = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const int saved = errno;
    if (opened >= 0) RemoveAtTermination(path);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = saved;
    return opened;
  }, code);
  if (fd < 0) return code;
  file.fd = static_cast<int>(fd);
  file.hostPath = path;
  return fileerr::kOk;
}

namespace {

// How many of the size bytes at `at` lie below kHeldWorkBytes.
std::size_t HeldPart(int64_t at, std::size_t size) {
  if (at >= kHeldWorkBytes) return 0;
  return static_cast<std::size_t>(std::min<int64_t>(kHeldWorkBytes - at, static_cast<int64_t>(size)));
}

}  // namespace

int WriteWorkBytes(WorkFile& file, int64_t at, const void* bytes, std::size_t size) {
  if (file.fd < 0) return fileerr::kNotOpen;
  std::size_t done = HeldPart(at, size);
  if (done > 0) {
    const auto end = static_cast<std::size_t>(at) + done;
    // Set aside once (only what is written takes memory): growing by steps
    // would copy what is held again and again.
    if (file.held.capacity() == 0) file.held.reserve(static_cast<std::size_t>(kHeldWorkBytes));
    if (file.held.size() < end) file.held.resize(end);  // a gap reads as zeros, as a file's hole does
    std::memcpy(file.held.data() + at, bytes, done);
  }
  while (done < size) {
    int code = 0;
    long n = WithRetry(FileOp::kWrite, true, file.hostPath, [&] {
      return static_cast<long>(::pwrite(file.fd, static_cast<const char*>(bytes) + done, size - done,
                                        static_cast<off_t>(at + static_cast<int64_t>(done))));
    }, code);
    if (n <= 0) return n < 0 ? code : fileerr::kWriteError;
    done += static_cast<std::size_t>(n);
  }
  return fileerr::kOk;
}

int ReadWorkBytes(WorkFile& file, int64_t at, void* bytes, std::size_t size) {
  if (file.fd < 0) return fileerr::kNotOpen;
  std::size_t done = HeldPart(at, size);
  if (done > 0) {
    // Bytes never written lie past the end of the file.
    if (static_cast<std::size_t>(at) + done > file.held.size()) return fileerr::kReadError;
    std::memcpy(bytes, file.held.data() + at, done);
  }
  while (done < size) {
    int code = 0;
    long n = WithRetry(FileOp::kRead, false, file.hostPath, [&] {
      return static_cast<long>(::pread(file.fd, static_cast<char*>(bytes) + done, size - done,
                                       static_cast<off_t>(at + static_cast<int64_t>(done))));
    }, code);
    if (n < 0) return code;
    if (n == 0) return fileerr::kReadError;  // the end of the file
    done += static_cast<std::size_t>(n);
  }
  return fileerr::kOk;
}

void RemoveWorkFile(WorkFile& file) {
  if (file.fd < 0) return;
  ::close(file.fd);
  file.fd = -1;
  ::unlink(file.hostPath.c_str());
  KeepAtTermination(file.hostPath);
  file.hostPath.clear();
  std::vector<unsigned char>().swap(file.held);
}

bool WorkFileOpen(const WorkFile& file) { return file.fd >= 0; }

}  // namespace kalvost::host
