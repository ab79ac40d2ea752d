// Disk faults (disk_faults.h), and what host_calls.h and fault_seam.h
// declare: the seam every host call of the file layer passes.
#include "platform/disk_faults.h"

#include <unistd.h>

#include <cerrno>

#include "platform/fault_seam.h"
#include "platform/host_calls.h"

namespace kalvost::host {

DiskFaultHandler faultHandler = nullptr;

void SetDiskFaultHandler(DiskFaultHandler handler) { faultHandler = handler; }

bool SeamFails(FileOp op, const std::string& path) {
  long n = ++faultSeam.counts[static_cast<std::size_t>(op)];
  if (faultSeam.trace != nullptr) faultSeam.trace->emplace_back(op, path);
  if (op != faultSeam.op || faultSeam.nth <= 0 || n < faultSeam.nth || faultSeam.fired >= faultSeam.times)
    return false;
  ++faultSeam.fired;
  errno = faultSeam.err;
  return true;
}

int FailureCode(int err, bool writing) {
  int critical = CriticalCodeOf(err, writing);
  return critical >= 0 ? fileerr::kDeviceFaultBase + critical : ErrorCodeOf(err, writing);
}

int SyncOnce(int fd, const std::string& path) {
  if (Perform(FileOp::kFsync, path, [&] { return static_cast<long>(::fsync(fd)); }) == 0 || errno == EINVAL)
    return fileerr::kOk;
  return FailureCode(errno, true);
}

int CriticalCodeOf(int err, bool writing) {
  switch (err) {
    case EROFS: return 0;                                // write-protected
    case ENOMEDIUM: case ENXIO: case ENODEV: return 2;   // not ready
    case EIO: return writing ? 10 : 11;                  // write / read fault
    // The medium or the file system on it failed otherwise: a damaged file
    // system, a checksum that does not match, a network disk gone away.
    case EUCLEAN: case EBADMSG: case ESTALE: case EREMOTEIO: case ENOLINK: case ECOMM:
    case ENOTCONN: case EHOSTDOWN: case ETIMEDOUT: case EMEDIUMTYPE:
      return 12;
    default: return -1;
  }
}

FaultSeam faultSeam;

void ArmFaultSeam() { InjectFault(FileOp::kOpen, 0, 0, 0); }

void InjectFault(FileOp op, long nth, int err, int times) {
  faultSeam = FaultSeam{};
  faultSeam.armed = true;
  faultSeam.op = op;
  faultSeam.nth = nth;
  faultSeam.err = err;
  faultSeam.times = times;
}

void DisarmFaultSeam() { faultSeam = FaultSeam{}; }

long FileOpCount(FileOp op) { return faultSeam.counts[static_cast<std::size_t>(op)]; }

}  // namespace kalvost::host
