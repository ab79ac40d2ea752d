/*
 * Lists, creates and copies files by host path. Inside, failures travel as errno numbers;
 * MakeDirectories and CopyToNewFile turn them into a text that starts with the path concerned, and
 * an empty string means success. A copy goes through CopyBytes into a temporary, which takes the
 * final name only after its bytes are synced.
 */
#include "platform/file_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_internal.h"

namespace kalvost::host {

namespace {

std::string SystemError(int err) { return std::strerror(err); }

// All of n bytes to fd, again after an interruption. 0 or the errno.
int WriteAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t done = ::write(fd, data, n);
    if (done < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno and would keep the loop going for ever, so it counts as
    // EIO.
    if (done <= 0) return done < 0 ? errno : EIO;
    data += done;
    n -= static_cast<std::size_t>(done);
  }
  return 0;
}

// Copies the open source to the open target and syncs it. 0 or the errno.
int CopyBytes(int in, int out) {
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    if (int err = WriteAll(out, buf.data(), static_cast<std::size_t>(n)); err != 0) return err;
  }
  // Synced before the caller gives the file its name, so the name does not appear ahead of the
  // data.
  return ::fsync(out) == 0 ? 0 : errno;
}

}  // namespace

std::vector<std::string> RegularFilesIn(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* entry = ::readdir(d)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (IsRegularFile(Join(dir, name)) && !IsCreationTemporary(name)) names.push_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::string MakeDirectories(const std::string& dir) {
  bool absolute = false;
  std::string path;
  for (const std::string& part : SplitParts(dir, absolute)) {
    path = path.empty() ? (absolute ? "/" + part : part) : Join(path, part);
    if (::mkdir(path.c_str(), 0777) == 0) continue;
    // Saved at once, since IsDirectory may change errno.
    int err = errno;
    if (err == EEXIST && IsDirectory(path)) continue;
    return path + ": " + (err == EEXIST ? "not a directory" : SystemError(err));
  }
  return {};
}

bool NameTaken(const std::string& path) {
  struct stat st {};
  // Any failure but ENOENT counts as taken, for example a directory that may not be searched: only
  // a name known to be absent is free.
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

std::string CopyToNewFile(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return from + ": " + SystemError(errno);
  std::string temp;
  int out = -1;
  for (unsigned attempt = 0; out < 0 && attempt < 100; ++attempt) {
    temp = TemporaryName(to, attempt);
    out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // Only a temporary name already in use is worth another attempt; any other error would come
    // back.
    if (out < 0 && errno != EEXIST) break;
  }
  if (out < 0) {
    int err = errno;
    ::close(in);
    return to + ": " + SystemError(err);
  }
  // Tracked only once O_EXCL has shown that this call created the file, so another's file is not
  // taken for ours.
  TrackTemporary(temp);
  int err = CopyBytes(in, out);
  ::close(in);
  // Close can report a late write error; an earlier error is kept, as it came first.
  if (::close(out) != 0 && err == 0) err = errno;
  // The name only if it is still free: a file that appeared there in the
  // meantime is never replaced.
  if (err == 0 && ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    err = errno;
    // A file system without the flag: a hard link takes no name in use.
    if (err == EINVAL || err == ENOSYS) {
      // The link gives the file a second name and fails with EEXIST if that is taken; removing the
      // temporary then leaves just the new one.
      err = ::link(temp.c_str(), to.c_str()) == 0 ? 0 : errno;
      if (err == 0) ::unlink(temp.c_str());
    }
  }
  if (err != 0) ::unlink(temp.c_str());
  ForgetTemporary(temp);
  if (err != 0) return to + ": " + (err == EEXIST ? "exists" : SystemError(err));
  (void)SyncDirectoryOf(to);
  return {};
}

}  // namespace kalvost::host
