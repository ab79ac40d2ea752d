#include "platform/temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/fault_seam.h"
#include "platform/file_batches.h"
#include "platform/file_internal.h"
#include "platform/file_results.h"
#include "platform/host_calls.h"
#include "platform/host_names.h"

namespace kalvost::host {

namespace {

// The files being created, for a signal that ends the program: a fixed
// table of whole NUL-terminated names. A slot is set only once its name is
// complete and cleared before the name is freed, so a signal handler finds
// a sound table at any instant.
constexpr std::size_t kTrackedSlots = 256;
static_assert(std::atomic<char*>::is_always_lock_free);

struct Temporaries {
  std::atomic<char*> tracked[kTrackedSlots];
  unsigned counter = 0;  // keeps the names of one process apart
  // The slot of each tracked name, for the program alone (a signal handler
  // only walks the table): a batch may track and forget thousands of names,
  // most of them once the table is full, and each would be a walk of it.
  std::unordered_multimap<std::string, std::size_t>* slots = nullptr;
};

Temporaries temporaries;  // trivially destroyed: a signal may come at the very end

bool AllHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// The pid in the name of a temporary file of safe creation, or 0 when the
// entry is none (or one of the older names, ".<name>.<8 hex>.tmp", which
// tell no process).
long TemporaryPid(std::string_view entry) {
  if (entry.size() < 3 || entry[0] != '.' || !entry.ends_with(".tmp")) return 0;
  std::string_view rest = entry.substr(0, entry.size() - 4);
  std::size_t dot = rest.rfind('.');
  if (dot == 0 || dot == std::string_view::npos) return 0;
  std::string_view tag = rest.substr(dot + 1);
  std::size_t dash = tag.find('-');
  if (dash == std::string_view::npos || tag.size() - dash - 1 != 8 || !AllHex(tag.substr(dash + 1))) return 0;
  std::string_view digits = tag.substr(0, dash);
  if (digits.empty() || digits.size() > 9 || digits[0] == '0') return 0;
  long pid = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

}  // namespace

namespace {
std::unordered_multimap<std::string, std::size_t>& Slots() {
  // Never destroyed: a signal may come at the very end.
  if (temporaries.slots == nullptr) temporaries.slots = new std::unordered_multimap<std::string, std::size_t>;
  return *temporaries.slots;
}
}  // namespace

void TrackTemporary(const std::string& temp) {
  auto& slots = Slots();
  if (slots.size() >= kTrackedSlots) return;  // more at once than slots: removed at the normal ends only
  auto* copy = static_cast<char*>(std::malloc(temp.size() + 1));
  if (copy == nullptr) return;
  std::memcpy(copy, temp.c_str(), temp.size() + 1);
  for (std::size_t i = 0; i < kTrackedSlots; ++i) {
    char* expected = nullptr;
    if (temporaries.tracked[i].compare_exchange_strong(expected, copy)) {
      slots.emplace(temp, i);
      return;
    }
  }
  std::free(copy);
}

void ForgetTemporary(const std::string& temp) {
  auto& slots = Slots();
  auto at = slots.find(temp);
  if (at == slots.end()) return;
  std::atomic<char*>& slot = temporaries.tracked[at->second];
  slots.erase(at);
  char* name = slot.load();
  slot.store(nullptr);
  std::free(name);
}

// A hidden name in the directory of `path` that nothing has yet:
// ".<name>.<pid>-<8 hex digits>.tmp". The pid tells a later run whether the
// process that made it is gone (RemoveStaleTemporaries); the hex digits,
// from the time and a counter, keep the names of one process apart. The
// name is cut to 64 bytes, so the whole stays far below NAME_MAX.
std::string TemporaryName(const std::string& path, unsigned attempt) {
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string last = path.substr(slash == std::string::npos ? 0 : slash + 1);
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Asked each time, not once: a forked child makes files of its own.
  const auto pid = static_cast<long>(::getpid());
  unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^ (++temporaries.counter * 2654435761u) ^ (attempt << 20);
  char tag[40];
  std::snprintf(tag, sizeof tag, "%ld-%08lx", pid, mix & 0xFFFFFFFFul);
  return dir + "." + last.substr(0, 64) + "." + tag + ".tmp";
}

// Whether a directory entry is such a temporary file (of this or another
// run, older names included): no listing shows it, even one of hidden
// files.
bool IsCreationTemporary(const std::string& entry) {
  if (TemporaryPid(entry) > 0) return true;
  constexpr std::size_t kTag = 8 + 4;  // eight hex digits and ".tmp"
  if (entry.size() < 2 + 1 + kTag || entry[0] != '.' || !entry.ends_with(".tmp")) return false;
  std::size_t tag = entry.size() - kTag;
  return entry[tag - 1] == '.' && AllHex(std::string_view(entry).substr(tag, 8));
}

namespace {

// The whole text of a journal of the directory dfd (a file of another kind
// names nothing). 0, or the code of the failure.
int ReadJournalText(int dfd, const std::string& dir, const std::string& name, std::string& text) {
  text.clear();
  const std::string path = Join(dir, name);
  int code = 0;
  long opened = WithRetry(FileOp::kOpen, false, path, [&] {
    return static_cast<long>(::openat(dfd, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  }, code);
  if (opened < 0) return errno == ENOENT ? fileerr::kOk : code;  // gone since the listing: it is done
  const int fd = static_cast<int>(opened);
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buf[8192];
    for (;;) {
      long n = WithRetry(FileOp::kRead, false, path, [&] { return static_cast<long>(::read(fd, buf, sizeof buf)); },
                         code);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return code;
}

}  // namespace

namespace {

// The stale temporaries of the directory of dosName (see
// RemoveStaleTemporaries), and the directory they are in.
int FindStaleTemporaries(std::string_view dosName, std::string& dir, std::vector<std::string>& found) {
  found.clear();
  std::string last;
  int r = ResolveDirectory(ToHostPath(dosName), dir, last);
  if (r != fileerr::kOk) return r;
  const std::string shown = dir.empty() ? "." : dir;
  DIR* d = ::opendir(shown.c_str());
  if (d == nullptr) return errno == EACCES ? fileerr::kAccessDenied : fileerr::kPathNotFound;
  std::vector<std::string> stale, journals;
  while (dirent* e = ::readdir(d)) {
    std::string entry = e->d_name;
    if (entry.ends_with(".kalvost-journal")) journals.push_back(entry);
    long pid = TemporaryPid(entry);
    // ESRCH: no such process. A process of another user (EPERM) lives.
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) stale.push_back(std::move(entry));
  }
  const int dfd = ::dirfd(d);
  // A journal names the hidden files that the next run still puts in place.
  // One that cannot be read might name any of them: then none goes.
  std::string named;
  for (std::size_t i = 0; i < journals.size() && !stale.empty(); ++i) {
    std::string text;
    if (int code = ReadJournalText(dfd, dir, journals[i], text); code != fileerr::kOk) {
      ::closedir(d);
      return code;
    }
    named += text;
    named += '\n';
  }
  ::closedir(d);
  for (std::string& entry : stale)
    if (named.find(entry) == std::string::npos && named.find(JournalForm(entry)) == std::string::npos)
      found.push_back(std::move(entry));
  return fileerr::kOk;
}

}  // namespace

int ListStaleTemporaries(std::string_view dosName, std::vector<std::string>& names) {
  std::string dir;
  return FindStaleTemporaries(dosName, dir, names);
}

int RemoveStaleTemporaries(std::string_view dosName) {
  std::string dir;
  std::vector<std::string> stale;
  if (int r = FindStaleTemporaries(dosName, dir, stale); r != fileerr::kOk) return r;
  int code = fileerr::kOk;
  for (const std::string& entry : stale) {
    const std::string path = Join(dir, entry);
    int removed = 0;
    long done = WithRetry(FileOp::kDelete, true, path, [&] { return static_cast<long>(::unlink(path.c_str())); },
                          removed);
    // Gone already: another run cleaned up at the same time.
    if (done < 0 && errno != ENOENT && code == fileerr::kOk) code = removed;
  }
  return code;
}

void RemoveAtTermination(const std::string& hostPath) { TrackTemporary(hostPath); }

void KeepAtTermination(const std::string& hostPath) { ForgetTemporary(hostPath); }

void UnlinkUnfinishedFilesNow() {
  for (std::atomic<char*>& slot : temporaries.tracked)
    if (const char* name = slot.load()) ::unlink(name);
}

namespace {
void RemoveUnfinishedAndEnd(int sig) {
  UnlinkUnfinishedFilesNow();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}
}  // namespace

void InstallTerminationCleanup() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = RemoveUnfinishedAndEnd;
  action.sa_flags = SA_RESETHAND;
  for (int sig : {SIGTERM, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

}  // namespace kalvost::host
