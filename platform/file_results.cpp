/*
 * Maps a host errno to a file layer result code through one stateless switch.
 */
#include "platform/file_results.h"

#include <cerrno>

namespace kalvost::host {

int ErrorCodeOf(int err, bool writing) {
  switch (err) {
    case 0: return fileerr::kOk;
    case ENOENT: return fileerr::kFileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return fileerr::kPathNotFound;
    case EMFILE: case ENFILE: return fileerr::kTooManyOpenFiles;
    case EACCES: case EPERM: case EISDIR: case ETXTBSY: return fileerr::kAccessDenied;
    case EBADF: return fileerr::kNotOpen;
    // These give kWriteError even when `writing` is false.
    case ENOSPC: case EDQUOT: case EFBIG: return fileerr::kWriteError;
    // Only here does `writing` matter: EIO gives 101 for a write, 100 for a read.
    default: return writing ? fileerr::kWriteError : fileerr::kReadError;
  }
}

}  // namespace kalvost::host
