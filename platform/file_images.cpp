/*
 * Reads a file into memory in one pass: the name is resolved, the file opened and checked, and its
 * bytes read until the buffer is full or the file ends. The contents count only when the result is
 * kOk.
 */
#include "platform/file_images.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/file_internal.h"
#include "platform/file_results.h"
#include "platform/host_calls.h"
#include "platform/host_names.h"

namespace kalvost::host {

int ReadFileImage(std::string_view dosName, std::vector<uint8_t>& bytes, int64_t& size, int64_t limit) {
  bytes.clear();
  size = 0;
  std::string path;
  if (int r = ResolveExisting(dosName, path); r != fileerr::kOk) return r;
  int code = 0;
  // O_NONBLOCK: a FIFO put at the name must not hold the reader up.
  long opened = WithRetry(FileOp::kOpen, false, path, [&] {
    return static_cast<long>(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  }, code);
  if (opened < 0) return code;
  const int fd = static_cast<int>(opened);
  struct stat st {};
  // Checked on the descriptor, so the file tested is the very one read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fileerr::kAccessDenied;
  }
  size = st.st_size;
  // With 5000 bytes and a limit of 4096, 4096 are read and size stays 5000. The limit must not be
  // negative, as std::clamp needs ordered bounds.
  bytes.resize(static_cast<std::size_t>(std::clamp<int64_t>(size, 0, limit)));
  std::size_t got = 0;
  while (got < bytes.size()) {
    long n = WithRetry(FileOp::kRead, false, path, [&] {
      return static_cast<long>(::read(fd, bytes.data() + got, bytes.size() - got));
    }, code);
    if (n < 0) {
      ::close(fd);
      return code;
    }
    if (n == 0) break;  // the file became shorter meanwhile
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  ::close(fd);
  return fileerr::kOk;
}

}  // namespace kalvost::host
