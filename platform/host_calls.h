// The host calls of the file layer (the platform/*.cpp files of files and
// names, work_file.cpp): each one goes through the fault seam, and one that
// fails with a medium fault asks the disk-fault handler whether to repeat
// it. Internal to platform/.
#pragma once

#include <cerrno>
#include <string>

#include "platform/disk_faults.h"
#include "platform/fault_seam.h"
#include "platform/file_results.h"

namespace kalvost::host {

extern DiskFaultHandler faultHandler;

// Whether an injected fault fails this call (the seam is armed); sets errno.
[[gnu::noinline]] bool SeamFails(FileOp op, const std::string& path);

// One host call, through the fault seam: one predictable branch while the
// seam is not armed.
template <class Call>
long Perform(FileOp op, const std::string& path, Call call) {
  if (faultSeam.armed) [[unlikely]] {
    if (SeamFails(op, path)) return -1;
  }
  return call();
}

// The result code of a failure that is not repeated.
int FailureCode(int err, bool writing);

// Runs a host call until it succeeds, or fails for good. A medium fault
// asks the disk-fault handler first, with the path of the failing file.
// Returns the call's result; code gets the result code, and on failure
// errno is the call's own.
template <class Call>
long WithRetry(FileOp op, bool writing, const std::string& path, Call call, int& code) {
  for (;;) {
    long r = Perform(op, path, call);
    if (r >= 0) {
      code = fileerr::kOk;
      return r;
    }
    int err = errno;
    if (err == EINTR) continue;
    int critical = CriticalCodeOf(err, writing);
    bool again = critical >= 0 && faultHandler != nullptr && faultHandler(critical, path);
    errno = err;
    if (again) continue;
    code = FailureCode(err, writing);
    return r;
  }
}

// An fsync, never repeated (see SetDiskFaultHandler). A file system that
// cannot sync (EINVAL) is taken at its word.
int SyncOnce(int fd, const std::string& path);

}  // namespace kalvost::host
