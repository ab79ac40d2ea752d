// The result codes of the file layer: the DOS error numbers and the file
// layer's own numbers, and the code of a failing host call's errno.
#pragma once

namespace kalvost::host {

namespace fileerr {
constexpr int kOk = 0;
constexpr int kInvalidFunction = 1;   // open: the name is a directory
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kNoMoreFiles = 18;
constexpr int kReadError = 100;       // read error, or a read beyond the end
constexpr int kWriteError = 101;      // write error, for example a full disk
constexpr int kNotOpen = 103;
constexpr int kDeviceFaultBase = 150; // 150 + critical code: a fault not retried
constexpr int kCannotCreate = 241;    // create: the name cannot be a file
constexpr int kAmbiguousName = 242;   // the name fits several entries that differ only in case
constexpr int kNotSameDevice = 17;    // a replace across two file systems
}  // namespace fileerr

// The result code for a host errno; `writing` tells a write from a read.
int ErrorCodeOf(int errnoValue, bool writing);

}  // namespace kalvost::host
