/*
 * Answers questions about the process's surroundings by asking the host anew on each call. The
 * program path and the date can be overridden through hostInfo, which is consulted before the host
 * and has no lock. MountPointOf does the most work: it makes the path absolute, resolves as much
 * of it as exists, then searches the mount table for the longest mount point above it.
 */
#include "platform/host_info.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/cp437.h"
#include "platform/file_internal.h"

namespace kalvost::host {

namespace {

// What a test sets in place of what the host tells.
struct HostInfo {
  std::string programPath;  // OverrideProgramPath
  std::optional<DosDate> today;  // OverrideToday
};

HostInfo hostInfo;

}  // namespace

std::string CurrentDirectory() {
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return "/";
  std::string dir = Utf8ToCp437(buf);
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

void OverrideProgramPath(std::string hostPath) { hostInfo.programPath = std::move(hostPath); }

std::string ProgramPath() {
  // An empty override counts as none, so setting "" brings back the host's answer.
  if (!hostInfo.programPath.empty()) return hostInfo.programPath;
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the length must come from n.
  return std::string(buf, static_cast<std::size_t>(n));
}

void OverrideToday(std::optional<DosDate> date) { hostInfo.today = date; }

DosDate Today() {
  if (hostInfo.today) return *hostInfo.today;
  std::time_t now = std::time(nullptr);
  std::tm tm {};
  ::localtime_r(&now, &tm);
  // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  return DosDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday};
}

std::string MountPointOf(const std::string& hostPath) {
  std::string path = hostPath;
  if (path.empty() || path[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return "/";
    path = std::string(cwd) + "/" + path;
  }
  // The real place of the longest part of the path that can be resolved
  // (the file itself may be missing, or its medium gone).
  std::string real = path;
  // If "/mnt/usb/x.dat" is missing, "/mnt/usb" is tried next, then "/mnt", then "/". If none
  // resolves, the unresolved path is used.
  for (std::string probe = path;; probe = DirectoryOf(probe)) {
    if (char* r = ::realpath(probe.c_str(), nullptr)) {
      real = r;
      std::free(r);
      break;
    }
    if (probe == "/" || probe == ".") break;
  }
  // The longest mount point above it. Plain reads: a failure here must
  // not ask the disk-fault handler again.
  std::string table;
  int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char buf[8192];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) table.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
  }
  std::string best = "/";
  std::size_t at = 0;
  while (at < table.size()) {
    std::size_t end = table.find('\n', at);
    if (end == std::string::npos) end = table.size();
    std::string_view line(table.data() + at, end - at);
    at = end + 1;
    // Field 5 is the mount point, with " ", tab, newline and "\\" as octal escapes.
    std::size_t field = 0;
    // Skips four spaces to reach the start of field 5; a line with fewer is passed over.
    for (int i = 0; i < 4 && field != std::string_view::npos; ++i) {
      field = line.find(' ', field);
      if (field != std::string_view::npos) ++field;
    }
    if (field == std::string_view::npos) continue;
    std::string_view escaped = line.substr(field, line.find(' ', field) - field);
    std::string mount;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
      if (escaped[i] == '\\' && i + 3 < escaped.size()) {
        int code = 0;
        bool octal = true;
        for (std::size_t k = 1; k <= 3; ++k) {
          char c = escaped[i + k];
          octal = octal && c >= '0' && c <= '7';
          // "\040" gives 4 * 8 + 0 = 32, a space. With a non-octal character the sum is
          // meaningless and the backslash is kept as it stands.
          code = code * 8 + (c - '0');
        }
        if (octal) {
          mount += static_cast<char>(code);
          i += 3;
          continue;
        }
      }
      mount += escaped[i];
    }
    // The slash test keeps "/mnt/usb" from claiming "/mnt/usb2/x". The root needs its own case, as
    // no second slash follows it.
    bool above = mount == "/" || real == mount ||
                 (real.size() > mount.size() && real.compare(0, mount.size(), mount) == 0 && real[mount.size()] == '/');
    if (above && mount.size() > best.size()) best = mount;
  }
  // Converted only now, because the comparisons above need both paths in host bytes.
  return Utf8ToCp437(best);
}

int64_t FreeDiskSpace() {
  struct statvfs st {};
  // A failed query gives -1, which differs from a full disk's 0.
  if (::statvfs(".", &st) != 0) return -1;
  return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

}  // namespace kalvost::host
