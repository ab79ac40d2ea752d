// Disk faults: which failing host calls are faults of the medium (the ones
// DOS raised as critical errors), and the handler that is asked whether to
// repeat such a call. The calls themselves go through host_calls.h.
#pragma once

#include <string>

#include "platform/file_results.h"

namespace kalvost::host {

// A host call that fails with a medium fault asks the handler with the
// critical-error code (see CriticalCodeOf) and the host path of the failing
// file; true repeats the call, false fails it with 150 + code. Without a
// handler the call fails. A failed fsync is never repeated and asks no one:
// the data it was to bring to the disk may be lost already, and a second
// fsync could report success for it. A full disk is no medium fault: it
// gives 101.
using DiskFaultHandler = bool (*)(int criticalCode, const std::string& hostPath);
void SetDiskFaultHandler(DiskFaultHandler handler);
// Whether a result code is a disk fault the handler was asked about and
// failed (150 + critical-error code).
constexpr bool IsDeviceFault(int code) {
  return code >= fileerr::kDeviceFaultBase && code <= fileerr::kDeviceFaultBase + 15;
}
// The critical-error code of a failing host call, or -1 for an errno that
// is no medium fault: 0 read-only file system (write-protected); 2 no
// medium, no device (not ready); 10 an I/O error while writing, 11 while
// reading; 12 any other fault of the medium or of the file system on it.
int CriticalCodeOf(int errnoValue, bool writing);

}  // namespace kalvost::host
