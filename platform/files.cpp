#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include "platform/block_cache.h"
#include "platform/cp437.h"
#include "platform/fault_seam.h"
#include "platform/host_calls.h"
#include "platform/program_end.h"

namespace kalvost::host {

namespace {

// Decodes a host name character by character; a byte that is no UTF-8
// comes as itself above the Unicode range, kept apart from every letter.
template <class Visit>
void ForEachCodePoint(std::string_view utf8, Visit visit) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t ch = 0;
    int n = DecodeUtf8(utf8.substr(i), ch);
    if (n <= 0) {
      ch = static_cast<unsigned char>(utf8[i]) | 0x110000u;
      n = 1;
    }
    visit(ch);
    i += static_cast<std::size_t>(n);
  }
}

// The letters DOS upper-cases: ASCII, and the Latin-1 ones (ä to Ä and so on).
bool IsLowerLetter(char32_t ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7); }
bool IsUpperLetter(char32_t ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7); }

// The case fold of file names, compared in UTF-8.
std::u32string FoldName(std::string_view utf8) {
  std::u32string out;
  ForEachCodePoint(utf8, [&](char32_t ch) { out += IsLowerLetter(ch) ? ch - 32 : ch; });
  return out;
}

// lstat: 0, or the errno.
int StatEntry(const std::string& path, struct stat& st) {
  return ::lstat(path.c_str(), &st) == 0 ? 0 : errno;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A FIFO, device or socket: never opened, as an open may wait for ever.
bool IsSpecialFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Which of the entries that equal `name` but for case it means (see
// ResolveExisting): 0 and `found`, kFileNotFound or kAmbiguousName.
// `twinSets`: the directory holds two spellings of one name of that base.
int ChooseEntry(const std::string& name, const std::vector<std::string>& matches, bool twinSets,
                std::string& found) {
  if (matches.empty()) return fileerr::kFileNotFound;
  if (std::find(matches.begin(), matches.end(), name) != matches.end()) {
    found = name;
    return fileerr::kOk;
  }
  const std::string pattern = CasePattern(name);
  std::vector<std::string> samePattern;
  for (const std::string& m : matches)
    if (CasePattern(m) == pattern) samePattern.push_back(m);
  if (samePattern.size() == 1) {
    found = samePattern.front();
    return fileerr::kOk;
  }
  if (!samePattern.empty() || matches.size() > 1) return fileerr::kAmbiguousName;
  if (twinSets) return fileerr::kFileNotFound;  // the other set's file, not this one's
  found = matches.front();
  return fileerr::kOk;
}

// The entry of dir that `name` means when no entry has exactly that name;
// 0 or an error.
int FindEntryNoCase(const std::string& dir, const std::string& name, std::string& found) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return errno == EACCES ? fileerr::kAccessDenied : fileerr::kPathNotFound;
  const std::u32string want = FoldName(name);
  const std::u32string wantBase = want.substr(0, want.find(U'.'));
  std::vector<std::string> matches;
  std::map<std::u32string, std::string> sameBase;  // fold -> the first spelling seen
  bool twinSets = false;
  while (dirent* e = ::readdir(d)) {
    std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    std::u32string fold = FoldName(entry);
    if (fold == want) matches.push_back(entry);
    if (!twinSets && fold.substr(0, fold.find(U'.')) == wantBase) {
      auto [at, inserted] = sameBase.emplace(fold, entry);
      twinSets = !inserted && at->second != entry;
    }
  }
  ::closedir(d);
  std::sort(matches.begin(), matches.end());
  return ChooseEntry(name, matches, twinSets, found);
}

// Splits a host path into its parts; `absolute` tells a leading "/".
std::vector<std::string> SplitParts(const std::string& path, bool& absolute) {
  absolute = !path.empty() && path[0] == '/';
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// The entry `part` means in dir: the exact name when it exists (a dangling
// link counts), otherwise the case-insensitive choice. 0 or an error.
int LookUpEntry(const std::string& dir, const std::string& part, std::string& path) {
  std::string exact = Join(dir, part);
  int err = 0;
  if (part != "." && part != "..") {
    struct stat st {};
    int code = 0;
    if (WithRetry(FileOp::kLookUp, false, exact, [&] { return static_cast<long>(::lstat(exact.c_str(), &st)); },
                  code) < 0) {
      err = errno;
      if (CriticalCodeOf(err, false) >= 0) return code;  // a medium fault, asked about already
    }
  }
  if (err == 0) {
    path = exact;
    return fileerr::kOk;
  }
  if (err == EACCES) return fileerr::kAccessDenied;
  if (err != ENOENT) return ErrorCodeOf(err, false);
  std::string found;
  int r = FindEntryNoCase(dir, part, found);
  if (r != fileerr::kOk) return r;
  path = Join(dir, found);
  return fileerr::kOk;
}

// Resolves every directory part of a host path; `last` gets the last part.
int ResolveDirectory(const std::string& path, std::string& dir, std::string& last) {
  bool absolute = false;
  std::vector<std::string> parts = SplitParts(path, absolute);
  dir.clear();
  if (absolute) dir.push_back('/');
  last.clear();
  if (parts.empty()) return fileerr::kOk;
  bool endsInSlash = path.back() == '/';
  std::size_t dirParts = endsInSlash ? parts.size() : parts.size() - 1;
  for (std::size_t i = 0; i < dirParts; ++i) {
    std::string next;
    int r = LookUpEntry(dir, parts[i], next);
    if (r == fileerr::kAccessDenied || r == fileerr::kAmbiguousName || IsDeviceFault(r)) return r;
    if (r != fileerr::kOk || !IsDirectory(next)) return fileerr::kPathNotFound;
    dir = next;
  }
  if (!endsInSlash) last = parts.back();
  return fileerr::kOk;
}

}  // namespace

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


int ErrorCodeOf(int err, bool writing) {
  switch (err) {
    case 0: return fileerr::kOk;
    case ENOENT: return fileerr::kFileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return fileerr::kPathNotFound;
    case EMFILE: case ENFILE: return fileerr::kTooManyOpenFiles;
    case EACCES: case EPERM: case EISDIR: case ETXTBSY: return fileerr::kAccessDenied;
    case EBADF: return fileerr::kNotOpen;
    case ENOSPC: case EDQUOT: case EFBIG: return fileerr::kWriteError;
    default: return writing ? fileerr::kWriteError : fileerr::kReadError;
  }
}

std::string ToHostPath(std::string_view dosName) {
  std::string utf8 = Cp437ToUtf8(dosName);
  std::replace(utf8.begin(), utf8.end(), '\\', '/');
  return utf8;
}

std::string CasePattern(std::string_view hostName) {
  std::string pattern;
  bool upper = false;
  bool lower = false;
  auto endPart = [&] {
    pattern += upper && lower ? 'M' : upper ? 'U' : lower ? 'L' : '-';
    upper = lower = false;
  };
  ForEachCodePoint(hostName, [&](char32_t ch) {
    if (ch == '.') {
      endPart();
      pattern += '.';
    }
    upper = upper || IsUpperLetter(ch);
    lower = lower || IsLowerLetter(ch);
  });
  endPart();
  return pattern;
}

int ResolveExisting(std::string_view dosName, std::string& hostPath) {
  std::string path = ToHostPath(dosName);
  if (path.empty()) return fileerr::kFileNotFound;
  std::string dir, last;
  int r = ResolveDirectory(path, dir, last);
  if (r != fileerr::kOk) return r;
  if (last.empty()) {
    hostPath = dir.empty() ? "." : dir;
    return fileerr::kOk;
  }
  return LookUpEntry(dir, last, hostPath);
}

int ResolveForCreate(std::string_view dosName, std::string& hostPath) {
  std::string path = ToHostPath(dosName);
  if (path.empty()) return fileerr::kFileNotFound;
  std::string dir, last;
  int r = ResolveDirectory(path, dir, last);
  if (r != fileerr::kOk) return r;
  if (last.empty()) {
    hostPath = dir;
    return fileerr::kOk;  // a directory: the create itself will refuse it
  }
  r = LookUpEntry(dir, last, hostPath);
  if (r == fileerr::kAmbiguousName) return r;
  // Nothing of that name (or a directory that cannot be listed): the new
  // file takes the name as given.
  if (r != fileerr::kOk) hostPath = Join(dir, last);
  return fileerr::kOk;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  std::string n(name);
  if (n.find('.') == std::string::npos) n += '.';
  auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  // Iterative glob with one backtrack point for the last "*".
  std::size_t p = 0, s = 0, star = std::string_view::npos, mark = 0;
  while (s < n.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || up(pattern[p]) == up(n[s]))) {
      ++p;
      ++s;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = s;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      s = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// ---- Safe creation ---------------------------------------------------------

namespace {

// Every open record file, so that a write through one descriptor can drop
// what other descriptors of the same file hold in their caches, and every
// text file being created, so that the end of the program can remove what
// was not finished. Never destroyed: descriptors in globals are closed after
// every file-scope object is gone.
struct OpenFiles {
  std::vector<BlockFile*> blocks;
  std::vector<TextFile*> texts;
};

OpenFiles& Open() {
  static auto* files = new OpenFiles;
  return *files;
}

template <class File>
std::vector<File*>& ListOf();
template <>
std::vector<BlockFile*>& ListOf<BlockFile>() { return Open().blocks; }
template <>
std::vector<TextFile*>& ListOf<TextFile>() { return Open().texts; }

template <class File>
void Register(File* file) { ListOf<File>().push_back(file); }
template <class File>
void Unregister(File* file) { std::erase(ListOf<File>(), file); }
template <class File>
void Moved(File* from, File* to) {
  auto& list = ListOf<File>();
  std::replace(list.begin(), list.end(), from, to);
}

// What a create finds under the name: nothing, a file it may replace (its
// permissions are kept), or a link it replaces. kCannotCreate for a
// directory; kAccessDenied for anything else that is no regular file, and
// for a file the user may not write.
int CheckCreateTarget(const std::string& path, int directoryCode, struct stat& kept, bool& keep) {
  keep = false;
  int code = 0;
  if (WithRetry(FileOp::kLookUp, false, path, [&] { return static_cast<long>(::lstat(path.c_str(), &kept)); }, code) <
      0)
    return errno == ENOENT ? fileerr::kOk : code;
  if (S_ISLNK(kept.st_mode)) return fileerr::kOk;
  if (S_ISDIR(kept.st_mode)) return directoryCode;
  if (!S_ISREG(kept.st_mode)) return fileerr::kAccessDenied;
  // A read-only file system is the create's own fault to report (and to
  // ask about: the disk may be made writable).
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != EROFS) return fileerr::kAccessDenied;
  keep = true;
  return fileerr::kOk;
}

// The files being created, for a signal that ends the program: a fixed
// table of whole NUL-terminated names. A slot is set only once its name is
// complete and cleared before the name is freed, so a signal handler finds
// a sound table at any instant.
constexpr std::size_t kTrackedSlots = 256;
std::atomic<char*> trackedTemporaries[kTrackedSlots];
static_assert(std::atomic<char*>::is_always_lock_free);

void TrackTemporary(const std::string& temp) {
  auto* copy = static_cast<char*>(std::malloc(temp.size() + 1));
  if (copy == nullptr) return;
  std::memcpy(copy, temp.c_str(), temp.size() + 1);
  for (std::atomic<char*>& slot : trackedTemporaries) {
    char* expected = nullptr;
    if (slot.compare_exchange_strong(expected, copy)) return;
  }
  std::free(copy);  // more at once than slots: removed at the normal ends only
}

void ForgetTemporary(const std::string& temp) {
  for (std::atomic<char*>& slot : trackedTemporaries) {
    char* name = slot.load();
    if (name != nullptr && temp == name) {
      slot.store(nullptr);
      std::free(name);
      return;
    }
  }
}

// Keeps SIGTERM and SIGHUP waiting while a file is created and entered in
// the table, so that no signal falls between the two.
class TerminationHeld {
 public:
  TerminationHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~TerminationHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  TerminationHeld(const TerminationHeld&) = delete;
  TerminationHeld& operator=(const TerminationHeld&) = delete;

 private:
  sigset_t previous_;
};

// A hidden name in the directory of `path` that nothing has yet:
// ".<name>.<pid>-<8 hex digits>.tmp". The pid tells a later run whether the
// process that made it is gone (RemoveStaleTemporaries); the hex digits,
// from the time and a counter, keep the names of one process apart. The
// name is cut to 64 bytes, so the whole stays far below NAME_MAX.
std::string TemporaryName(const std::string& path, unsigned attempt) {
  static unsigned counter = 0;
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string last = path.substr(slash == std::string::npos ? 0 : slash + 1);
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Asked each time, not once: a forked child makes files of its own.
  const auto pid = static_cast<long>(::getpid());
  unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^ (++counter * 2654435761u) ^ (attempt << 20);
  char tag[40];
  std::snprintf(tag, sizeof tag, "%ld-%08lx", pid, mix & 0xFFFFFFFFul);
  return dir + "." + last.substr(0, 64) + "." + tag + ".tmp";
}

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

// ---- The files this run made ----------------------------------------------
//
// A directory that others may write can have any entry swapped for a link
// between two steps of a job. So the file layer remembers the files this
// process created, and the names at which it put them, and opens such a
// name only when it still holds that very file, never through a link.

// A file: its device and inode, and its owner, as an inode freed by
// removing the file may be given to the next one made, of another user.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  uid_t owner = 0;
  bool operator==(const FileId&) const = default;
  auto operator<=>(const FileId&) const = default;
};

FileId IdOf(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_uid}; }

struct MadeFiles {
  std::set<FileId> made;                           // every file this run created
  std::unordered_map<std::string, FileId> placed;  // NameKey -> the made file put there
};

MadeFiles& Made() {
  static auto* files = new MadeFiles;  // never destroyed, like OpenFiles
  return *files;
}

// The key of a host path among the placed names: the absolute path without
// "." parts, its last part case-folded, so that every spelling that finds
// the entry finds the key (a name may find another entry of its fold once
// the file is gone). Empty when the current directory cannot be told.
std::string NameKey(const std::string& path) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    char* cwd = ::getcwd(nullptr, 0);  // any length
    if (cwd == nullptr) return {};
    full = std::string(cwd) + "/" + full;
    std::free(cwd);
  }
  bool absolute = false;
  std::vector<std::string> parts = SplitParts(full, absolute);
  std::erase(parts, ".");
  if (parts.empty()) return {};
  std::string key;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) key += "/" + parts[i];
  key += '\0';
  std::u32string fold = FoldName(parts.back());
  key.append(reinterpret_cast<const char*>(fold.data()), fold.size() * sizeof(char32_t));
  return key;
}

// The made file that this run put at path, or nullptr.
const FileId* PlacedAt(const std::string& path) {
  MadeFiles& m = Made();
  if (m.placed.empty()) return nullptr;  // most runs make nothing they open again
  auto at = m.placed.find(NameKey(path));
  return at == m.placed.end() ? nullptr : &at->second;
}

void NotePlaced(const std::string& path, FileId id) {
  std::string key = NameKey(path);
  if (!key.empty()) Made().placed[key] = id;
}

void ForgetPlaced(const std::string& path) {
  if (!Made().placed.empty()) Made().placed.erase(NameKey(path));
}

std::optional<FileId> CopyOf(const FileId* id) { return id != nullptr ? std::optional<FileId>(*id) : std::nullopt; }

// A rename from src to dst has been done: the made file that src held
// (`moved`, taken before), dst holds now; otherwise dst holds no file of
// this run.
void MovePlaced(const std::string& src, const std::string& dst, std::optional<FileId> moved) {
  if (moved) {
    ForgetPlaced(src);
    NotePlaced(dst, *moved);
  } else {
    ForgetPlaced(dst);
  }
}

// Whether the entry at path (not followed) is the made file id.
bool HoldsFile(const std::string& path, FileId id) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && IdOf(st) == id;
}

// Whether an existing file that is not at a name this run put it at may be
// put in place of another (ReplaceFile, PlaceStagedFile): a regular file,
// no link, that this run made, or that an earlier run left (the sorted file
// of a stopped job, finished from its journal): the user's own, with no
// second name. A file another user put there is refused.
bool MayPutInPlace(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return false;
  if (Made().made.contains(IdOf(st))) return true;
  return st.st_uid == ::geteuid() && st.st_nlink == 1;
}

// Opens an existing file by its host path. A name at which this run put a
// file it made must still hold that very file: it is opened without
// following a link and checked, and anything else there gives
// kAccessDenied. Every other name is opened as it is, through links (data
// may live on other disks). 0 and fd, or a code.
int OpenExisting(const std::string& path, int flags, bool writing, int& fd) {
  const FileId* ours = PlacedAt(path);
  if (ours != nullptr && !HoldsFile(path, *ours)) return fileerr::kAccessDenied;
  // O_NONBLOCK: a FIFO swapped in after the look never makes the open wait.
  if (ours != nullptr) flags |= O_NOFOLLOW | O_NONBLOCK;
  int code = 0;
  long opened = WithRetry(FileOp::kOpen, writing, path,
                          [&] { return static_cast<long>(::open(path.c_str(), flags | O_CLOEXEC)); }, code);
  if (opened < 0) return ours != nullptr && errno == ELOOP ? fileerr::kAccessDenied : code;
  fd = static_cast<int>(opened);
  struct stat st {};
  if (ours != nullptr && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || IdOf(st) != *ours)) {
    ::close(fd);
    return fileerr::kAccessDenied;
  }
  if (ours != nullptr) (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fileerr::kOk;
}

// Opens the temporary file that a create of `path` writes to. 0 or a code.
int OpenTemporary(const std::string& path, int accessFlags, int directoryCode, int& fd, std::string& temp) {
  struct stat kept {};
  bool keep = false;
  int r = CheckCreateTarget(path, directoryCode, kept, keep);
  if (r != fileerr::kOk) return r;
  mode_t mode = keep ? (kept.st_mode & 0777) : 0666;
  for (unsigned attempt = 0;; ++attempt) {
    temp = TemporaryName(path, attempt);
    int code = 0;
    long opened = WithRetry(
        FileOp::kOpen, true, temp,
        [&] {
          TerminationHeld held;
          int opened = ::open(temp.c_str(), accessFlags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
          if (opened >= 0) TrackTemporary(temp);
          return static_cast<long>(opened);
        },
        code);
    if (opened >= 0) {
      fd = static_cast<int>(opened);
      struct stat made {};
      if (::fstat(fd, &made) == 0) Made().made.insert(IdOf(made));
      break;
    }
    if (errno != EEXIST || attempt >= 100) return code;
  }
  if (keep) {
    // The replaced file's owner and permissions, as far as the user may
    // give them (the umask does not cut them down).
    if (::fchown(fd, kept.st_uid, kept.st_gid) != 0) {
      // Another owner is only for root; the file stays the user's.
    }
    (void)::fchmod(fd, mode);
  }
  return fileerr::kOk;
}

// The directory part of a host path ("." for a bare name).
std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Syncs a directory; file systems that cannot sync a directory are taken
// at their word.
int SyncDirectory(const std::string& dir) {
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return fileerr::kOk;
  int code = SyncOnce(dfd, dir);
  ::close(dfd);
  return code;
}

// Syncs the directory that holds `path`.
int SyncDirectoryOf(const std::string& path) { return SyncDirectory(DirectoryOf(path)); }

// A batch of created files (see BeginFileBatch): the files closed since it
// began, each under its hidden name, in the order they were closed.
struct FileBatch {
  int depth = 0;
  struct Closed {
    std::string temp;
    std::string path;
    FileId id;  // the file written: the hidden name must still hold it
  };
  std::vector<Closed> closed;
};

// Up to this many files a batch syncs one by one (see SyncBatch).
constexpr std::size_t kFewFiles = 32;

FileBatch& Batch() {
  static auto* batch = new FileBatch;  // never destroyed, like OpenFiles
  return *batch;
}

// Puts a created file in place: synced, closed, renamed over the name, the
// directory synced. On failure the temporary file is removed. fd is closed
// either way. In a batch the file is only closed: the batch syncs and
// renames it with the others.
int Commit(int fd, const std::string& temp, const std::string& path) {
  int code = fileerr::kOk;
  struct stat st {};
  if (::fstat(fd, &st) != 0) code = FailureCode(errno, true);
  const FileId id = IdOf(st);
  if (Batch().depth > 0) {
    // The disk may start on it now, while the job goes on; the batch's sync
    // of a few files then finds most of its work done (see SyncBatch).
    if (Batch().closed.size() < kFewFiles) (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    // Still tracked: a signal before the batch puts it in place removes it.
    if (::close(fd) != 0 && code == fileerr::kOk) code = FailureCode(errno, true);
    if (code != fileerr::kOk) {
      ::unlink(temp.c_str());
      ForgetTemporary(temp);
      return code;
    }
    Batch().closed.push_back({temp, path, id});
    return fileerr::kOk;
  }
  if (code == fileerr::kOk) code = SyncOnce(fd, temp);
  if (::close(fd) != 0 && code == fileerr::kOk) code = FailureCode(errno, true);
  // The hidden name may have been given to something else (a link) in a
  // directory others can write: that never takes the name.
  if (code == fileerr::kOk && !HoldsFile(temp, id)) code = fileerr::kAccessDenied;
  if (code == fileerr::kOk)
    WithRetry(FileOp::kRename, true, path, [&] { return static_cast<long>(::rename(temp.c_str(), path.c_str())); },
              code);
  if (code != fileerr::kOk) ::unlink(temp.c_str());
  ForgetTemporary(temp);  // after the rename: a signal before it removes the file
  if (code != fileerr::kOk) return code;
  NotePlaced(path, id);
  return SyncDirectoryOf(path);
}

// Syncs every file of the batch. A few files are synced one by one: after
// the first, the others' changes are mostly on the disk already, and that
// costs less than a sync of the whole file system, which also writes out
// whatever other programs have written. For many files one syncfs for each
// file system is far cheaper (it reports the write errors of every file
// written since).
int SyncBatch(const std::vector<FileBatch::Closed>& closed) {
  std::vector<dev_t> synced;
  std::string lastDirectory;  // its file system is synced already
  for (const FileBatch::Closed& c : closed) {
    const bool few = closed.size() <= kFewFiles;
    struct stat st {};
    if (!few) {
      std::string directory = DirectoryOf(c.temp);
      if (directory == lastDirectory) continue;
      if (::stat(directory.c_str(), &st) != 0) return FailureCode(errno, true);
      lastDirectory = std::move(directory);
      if (std::find(synced.begin(), synced.end(), st.st_dev) != synced.end()) continue;
    }
    // Never through a link or into a FIFO that took the hidden name.
    int fd = ::open(c.temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP ? fileerr::kAccessDenied : FailureCode(errno, true);
    struct stat file {};
    if (::fstat(fd, &file) != 0 || IdOf(file) != c.id) {
      ::close(fd);
      return fileerr::kAccessDenied;
    }
    // Never repeated, as no sync is (see SyncOnce).
    int code = few ? SyncOnce(fd, c.temp)
                   : Perform(FileOp::kFsync, c.temp, [&] { return static_cast<long>(::syncfs(fd)); }) == 0
                         ? fileerr::kOk
                         : FailureCode(errno, true);
    ::close(fd);
    if (code != fileerr::kOk) return code;
    if (!few) synced.push_back(st.st_dev);
  }
  return fileerr::kOk;
}

void Abandon(int fd, const std::string& temp) {
  ::close(fd);
  ::unlink(temp.c_str());
  ForgetTemporary(temp);
}

}  // namespace

// ---- Fixed-size records ----------------------------------------------------

// The other descriptors of the file `file` has open lose their cached bytes.
static void DropOtherCaches(const BlockFile& file) {
  for (BlockFile* other : Open().blocks)
    if (other != &file && other->cache && file.cache && other->cache->device == file.cache->device &&
        other->cache->inode == file.cache->inode)
      CacheClear(*other->cache);
}

// Closes the descriptor without putting a created file in place.
static int WriteGathered(BlockFile& file);
static void ReleaseReserve(BlockFile& file);
static int WriteGatheredOfFile(BlockFile& file);

static void CloseWithoutCommit(BlockFile& file) {
  if (file.fd < 0) return;
  if (file.tempPath.empty()) {
    (void)WriteGathered(file);  // what was written stays written
    ReleaseReserve(file);
    ::close(file.fd);
  } else {
    Abandon(file.fd, file.tempPath);
  }
  file.fd = -1;
  file.tempPath.clear();
  file.cache.reset();
  file.gathered.clear();
  Unregister(&file);
}

BlockFile::~BlockFile() { CloseWithoutCommit(*this); }

BlockFile::BlockFile(BlockFile&& other) noexcept
    : fd(other.fd), recordSize(other.recordSize), readOnly(other.readOnly), hostPath(std::move(other.hostPath)),
      tempPath(std::move(other.tempPath)), cache(std::move(other.cache)), gathered(std::move(other.gathered)),
      gatheredAt(other.gatheredAt), end(other.end), reserved(other.reserved) {
  if (fd >= 0) Moved(&other, this);
  other.fd = -1;
  other.tempPath.clear();
}

BlockFile& BlockFile::operator=(BlockFile&& other) noexcept {
  if (this != &other) {
    CloseWithoutCommit(*this);
    fd = other.fd;
    recordSize = other.recordSize;
    readOnly = other.readOnly;
    hostPath = std::move(other.hostPath);
    tempPath = std::move(other.tempPath);
    cache = std::move(other.cache);
    gathered = std::move(other.gathered);
    gatheredAt = other.gatheredAt;
    end = other.end;
    reserved = other.reserved;
    if (fd >= 0) Moved(&other, this);
    other.fd = -1;
    other.tempPath.clear();
  }
  return *this;
}

static int OpenBlock(BlockFile& file, std::string_view name, int recordSize, bool create, Access access) {
  CloseWithoutCommit(file);
  std::string path;
  int r = create ? ResolveForCreate(name, path) : ResolveExisting(name, path);
  if (r != fileerr::kOk) return create && r == fileerr::kFileNotFound ? fileerr::kCannotCreate : r;
  int fd = -1;
  std::string temp;
  if (create) {
    r = OpenTemporary(path, O_RDWR, fileerr::kCannotCreate, fd, temp);
    if (r != fileerr::kOk) return r;
  } else {
    // (A name this run put a file at is looked at by OpenExisting, without
    // following a link there.)
    if (PlacedAt(path) == nullptr) {
      if (IsDirectory(path)) return fileerr::kInvalidFunction;
      if (IsSpecialFile(path)) return fileerr::kAccessDenied;
    }
    const bool writing = access != Access::kReadOnly;
    r = OpenExisting(path, writing ? O_RDWR : O_RDONLY, writing, fd);
    if (r != fileerr::kOk) return r;
  }
  file.fd = fd;
  file.recordSize = recordSize;
  file.readOnly = !create && access == Access::kReadOnly;
  file.hostPath = path;
  file.tempPath = temp;
  file.cache = MakeBlockCache(file.fd, recordSize);
  file.gathered.clear();
  file.end = 0;
  file.reserved = 0;
  struct stat st {};
  if (!create && ::fstat(file.fd, &st) == 0) file.end = st.st_size;
  Register(&file);
  return fileerr::kOk;
}

int CreateBlockFile(BlockFile& file, std::string_view name, int recordSize) {
  return OpenBlock(file, name, recordSize, true, Access::kReadWrite);
}

int OpenBlockFile(BlockFile& file, std::string_view name, int recordSize, Access access) {
  return OpenBlock(file, name, recordSize, false, access);
}

// Reads up to `size` bytes at `at`, fewer only at the end of the file.
static long ReadFully(BlockFile& file, char* buffer, std::size_t size, off_t at, int& code) {
  std::size_t done = 0;
  while (done < size) {
    long n = WithRetry(FileOp::kRead, false, file.hostPath, [&] {
      return static_cast<long>(::pread(file.fd, buffer + done, size - done, at + static_cast<off_t>(done)));
    }, code);
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  code = fileerr::kOk;
  return static_cast<long>(done);
}

int ReadBlock(BlockFile& file, int32_t recordNo, void* buffer) {
  if (file.fd < 0) return fileerr::kNotOpen;
  if (recordNo < 0) return fileerr::kReadError;
  auto size = static_cast<std::size_t>(file.recordSize);
  int64_t at = static_cast<int64_t>(recordNo) * file.recordSize;
  BlockCache& cache = *file.cache;
  if (CacheRead(cache, at, size, buffer)) return fileerr::kOk;
  if (int code = WriteGatheredOfFile(file); code != fileerr::kOk) return code;
  // One read brings the whole chunk the record lies in.
  int64_t chunk = ChunkOf(cache, at);
  char* bytes = CacheFillBuffer(cache, chunk);
  int code = 0;
  long got = ReadFully(file, bytes, static_cast<std::size_t>(cache.chunkBytes),
                       static_cast<off_t>(chunk * cache.chunkBytes), code);
  CacheFilled(cache, chunk, got < 0 ? 0 : static_cast<std::size_t>(got));
  if (got < 0) return code;
  if (!CacheRead(cache, at, size, buffer)) return fileerr::kReadError;  // beyond the end
  return fileerr::kOk;
}

// Writes size bytes at `at`; done tells how many reached the file.
static int WriteFully(BlockFile& file, const char* bytes, std::size_t size, off_t at, std::size_t& done) {
  done = 0;
  while (done < size) {
    int code = 0;
    long n = WithRetry(FileOp::kWrite, true, file.hostPath, [&] {
      return static_cast<long>(::pwrite(file.fd, bytes + done, size - done, at + static_cast<off_t>(done)));
    }, code);
    if (n < 0) return code;
    if (n == 0) return fileerr::kWriteError;
    done += static_cast<std::size_t>(n);
  }
  return fileerr::kOk;
}

// Writes the gathered records. On failure the whole records that reached
// the file stay and the rest (a record cut short among them) are cut off.
static int WriteGathered(BlockFile& file) {
  if (file.gathered.empty()) return fileerr::kOk;
  std::size_t done = 0;
  int code = WriteFully(file, file.gathered.data(), file.gathered.size(), static_cast<off_t>(file.gatheredAt), done);
  file.gathered.clear();
  if (code != fileerr::kOk) {
    const auto record = static_cast<std::size_t>(std::max(file.recordSize, 1));
    file.end = file.gatheredAt + static_cast<int64_t>(done / record * record);
    (void)::ftruncate(file.fd, static_cast<off_t>(file.end));
    CacheClear(*file.cache);
    DropOtherCaches(file);
  }
  return code;
}

// Before the file is read or measured through any descriptor: the records
// gathered by every descriptor of it.
static int WriteGatheredOfFile(BlockFile& file) {
  int first = fileerr::kOk;
  for (BlockFile* other : Open().blocks) {
    if (other->gathered.empty()) continue;
    if (other != &file && !(other->cache && file.cache && other->cache->device == file.cache->device &&
                            other->cache->inode == file.cache->inode))
      continue;
    int code = WriteGathered(*other);
    if (first == fileerr::kOk) first = code;
  }
  return first;
}

// How many bytes of records are gathered at most before they are written.
constexpr std::size_t kGatherBytes = 64 * 1024;

// Sets disk space aside for gathered records up to upTo (some more at once),
// never beyond the file size limit. False when it cannot be had: the write
// then goes to the file at once and meets the full disk or the limit itself.
static bool Reserve(BlockFile& file, int64_t upTo) {
  if (upTo <= file.reserved) return true;
  int64_t most = INT64_MAX;
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    most = static_cast<int64_t>(limit.rlim_cur);
  if (upTo > most) return false;
  const int64_t from = std::max(file.reserved, file.end);
  const int64_t to = std::min(most, std::max<int64_t>(upTo, from + static_cast<int64_t>(kGatherBytes)));
  if (::fallocate(file.fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from), static_cast<off_t>(to - from)) != 0)
    return false;
  file.reserved = to;
  return true;
}

// Gives back the space set aside that no record took.
static void ReleaseReserve(BlockFile& file) {
  if (file.reserved > file.end)
    (void)::fallocate(file.fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(file.end),
                      static_cast<off_t>(file.reserved - file.end));
  file.reserved = 0;
}

int WriteBlocks(BlockFile& file, int32_t firstRecord, int32_t count, const void* buffer) {
  if (file.fd < 0) return fileerr::kNotOpen;
  if (file.readOnly) return fileerr::kAccessDenied;
  if (firstRecord < 0 || count < 0) return fileerr::kWriteError;
  const auto record = static_cast<std::size_t>(file.recordSize);
  const std::size_t size = record * static_cast<std::size_t>(count);
  const off_t at = static_cast<off_t>(firstRecord) * file.recordSize;
  const auto* bytes = static_cast<const char*>(buffer);
  auto written = [&] {
    file.end = std::max<int64_t>(file.end, at + static_cast<off_t>(size));
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i)
      CacheWrite(*file.cache, at + static_cast<off_t>(i * record), bytes + i * record, record);
    DropOtherCaches(file);
    return fileerr::kOk;
  };
  if (size == 0) return fileerr::kOk;
  const bool follows = !file.gathered.empty() && at == file.gatheredAt + static_cast<off_t>(file.gathered.size());
  if (follows && file.gathered.size() + size <= kGatherBytes && Reserve(file, at + static_cast<off_t>(size))) {
    file.gathered.insert(file.gathered.end(), bytes, bytes + size);
    return written();
  }
  if (int code = WriteGathered(file); code != fileerr::kOk) return code;
  if (at == file.end && size < kGatherBytes && Reserve(file, at + static_cast<off_t>(size))) {
    file.gathered.assign(bytes, bytes + size);
    file.gatheredAt = at;
    return written();
  }
  std::size_t done = 0;
  if (int code = WriteFully(file, bytes, size, at, done); code != fileerr::kOk) {
    CacheClear(*file.cache);  // how much reached the file is unknown
    struct stat st {};
    if (::fstat(file.fd, &st) == 0) file.end = st.st_size;
    return code;
  }
  return written();
}

int WriteBlock(BlockFile& file, int32_t recordNo, const void* buffer) {
  return WriteBlocks(file, recordNo, 1, buffer);
}

int BlockFileBytes(BlockFile& file, int64_t& bytes) {
  if (file.fd < 0) return fileerr::kNotOpen;
  if (int code = WriteGatheredOfFile(file); code != fileerr::kOk) return code;
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return ErrorCodeOf(errno, false);
  bytes = st.st_size;
  return fileerr::kOk;
}

int TruncateBlockFile(BlockFile& file, int64_t bytes) {
  if (file.fd < 0) return fileerr::kNotOpen;
  if (file.readOnly) return fileerr::kAccessDenied;
  CacheClear(*file.cache);
  DropOtherCaches(file);
  int code = 0;
  WithRetry(FileOp::kWrite, true, file.hostPath,
            [&] { return static_cast<long>(::ftruncate(file.fd, static_cast<off_t>(bytes))); }, code);
  return code;
}

int CloseBlockFile(BlockFile& file) {
  if (file.fd < 0) return fileerr::kNotOpen;
  if (int code = WriteGathered(file); code != fileerr::kOk) {
    CloseWithoutCommit(file);  // a file being created goes
    return code;
  }
  ReleaseReserve(file);
  int fd = file.fd;
  std::string temp = std::move(file.tempPath);
  file.fd = -1;
  file.tempPath.clear();
  file.cache.reset();
  Unregister(&file);
  if (!temp.empty()) return Commit(fd, temp, file.hostPath);
  return ::close(fd) == 0 ? fileerr::kOk : FailureCode(errno, true);
}

void DiscardBlockFile(BlockFile& file) { CloseWithoutCommit(file); }

bool BlockFileOpen(const BlockFile& file) { return file.fd >= 0; }

bool BlockFileIsNew(const BlockFile& file) { return file.fd >= 0 && !file.tempPath.empty(); }

// ---- Text files --------------------------------------------------------------

namespace {
constexpr std::size_t kTextChunk = 1 << 16;

void FlushText(TextFile& file) {
  std::size_t done = 0;
  while (done < file.buffer.size()) {
    int code = 0;
    long n = WithRetry(FileOp::kWrite, true, file.hostPath, [&] {
      return static_cast<long>(::write(file.fd, file.buffer.data() + done, file.buffer.size() - done));
    }, code);
    if (n < 0) {
      file.buffer.clear();
      ThrowRunError(code, file.hostPath);
    }
    done += static_cast<std::size_t>(n);
  }
  file.buffer.clear();
}

// Makes sure at least one unread byte is buffered, unless the file ended.
bool FillText(TextFile& file) {
  if (file.readPos < file.buffer.size()) return true;
  if (file.ended || file.fd < 0) return false;
  file.buffer.resize(kTextChunk);
  file.readPos = 0;
  int code = 0;
  long n = WithRetry(FileOp::kRead, false, file.hostPath,
                     [&] { return static_cast<long>(::read(file.fd, file.buffer.data(), kTextChunk)); }, code);
  if (n < 0) {
    file.buffer.clear();
    ThrowRunError(code, file.hostPath);
  }
  file.buffer.resize(static_cast<std::size_t>(n));
  if (n == 0) file.ended = true;
  return n > 0;
}
}  // namespace

// Closes the descriptor; a file being created is removed, not put in place.
static void CloseWithoutCommit(TextFile& file) {
  if (file.fd >= 0) {
    if (file.tempPath.empty()) {
      ::close(file.fd);
    } else {
      Abandon(file.fd, file.tempPath);
      Unregister(&file);
    }
  }
  file.fd = -1;
  file.tempPath.clear();
  file.buffer.clear();
}

TextFile::~TextFile() { CloseWithoutCommit(*this); }

TextFile::TextFile(TextFile&& other) noexcept
    : fd(other.fd), writing(other.writing), ended(other.ended), buffer(std::move(other.buffer)),
      readPos(other.readPos), hostPath(std::move(other.hostPath)), tempPath(std::move(other.tempPath)) {
  if (fd >= 0 && !tempPath.empty()) Moved(&other, this);
  other.fd = -1;
  other.tempPath.clear();
}

TextFile& TextFile::operator=(TextFile&& other) noexcept {
  if (this != &other) {
    CloseWithoutCommit(*this);
    fd = other.fd;
    writing = other.writing;
    ended = other.ended;
    buffer = std::move(other.buffer);
    readPos = other.readPos;
    hostPath = std::move(other.hostPath);
    tempPath = std::move(other.tempPath);
    if (fd >= 0 && !tempPath.empty()) Moved(&other, this);
    other.fd = -1;
    other.tempPath.clear();
  }
  return *this;
}

// Opens the text file of a resolved host path (r: the code of resolving it).
static int OpenTextAt(TextFile& file, int r, const std::string& path, bool create) {
  CloseWithoutCommit(file);
  file.readPos = 0;
  file.ended = false;
  file.writing = create;
  if (r != fileerr::kOk) return r;
  if (create) {
    int fd = -1;
    std::string temp;
    r = OpenTemporary(path, O_WRONLY, fileerr::kAccessDenied, fd, temp);
    if (r != fileerr::kOk) return r;
    file.fd = fd;
    file.tempPath = temp;
    Register(&file);
  } else {
    // A directory, FIFO, device or socket (one look: thousands of text
    // files may be read in a row).
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return fileerr::kAccessDenied;
    int fd = -1;
    r = OpenExisting(path, O_RDONLY, false, fd);
    if (r != fileerr::kOk) return r;
    file.fd = fd;
  }
  file.hostPath = path;
  return fileerr::kOk;
}

int OpenTextFile(TextFile& file, std::string_view name) {
  std::string path;
  int r = ResolveExisting(name, path);
  return OpenTextAt(file, r, path, false);
}

bool OpenTextFileIfThere(TextFile& file, std::string_view name) {
  int code = OpenTextFile(file, name);
  if (IsDeviceFault(code)) ThrowRunError(code, name);
  return code == fileerr::kOk;
}

int CreateTextFile(TextFile& file, std::string_view name) {
  std::string path;
  int r = ResolveForCreate(name, path);
  return OpenTextAt(file, r, path, true);
}
bool TextFileOpen(const TextFile& file) { return file.fd >= 0; }

bool TextEof(TextFile& file) {
  if (file.writing) return true;
  if (!FillText(file)) return true;
  return file.buffer[file.readPos] == '\x1A';
}

std::string ReadTextLine(TextFile& file) { return ReadTextLine(file, std::string::npos); }

// The first line end or Ctrl-Z in [from, to), or `to`.
static const char* FindLineStop(const char* from, const char* to) {
  for (char stop : {'\n', '\r', '\x1A'}) {
    const void* at = std::memchr(from, stop, static_cast<std::size_t>(to - from));
    if (at != nullptr) to = static_cast<const char*>(at);
  }
  return to;
}

std::string ReadTextLine(TextFile& file, std::size_t keep) {
  std::string line;
  if (file.writing) return line;
  while (FillText(file)) {
    // The text up to the next stop is taken (as far as it is kept) or
    // passed over in one step.
    const char* from = file.buffer.data() + file.readPos;
    const char* end = file.buffer.data() + file.buffer.size();
    const char* stop = FindLineStop(from, end);
    auto run = static_cast<std::size_t>(stop - from);
    if (line.size() < keep) line.append(from, std::min(run, keep - line.size()));
    file.readPos += run;
    if (stop == end) continue;
    char c = *stop;
    if (c == '\x1A') {
      file.ended = true;  // Ctrl-Z ends the file for good
      file.buffer.clear();
      file.readPos = 0;
      return line;
    }
    ++file.readPos;
    if (c == '\r' && FillText(file) && file.buffer[file.readPos] == '\n') ++file.readPos;
    return line;
  }
  return line;
}

void WriteText(TextFile& file, std::string_view text) {
  if (file.fd < 0 || !file.writing) ThrowRunError(fileerr::kNotOpen, file.hostPath);
  file.buffer.append(text);
  if (file.buffer.size() >= kTextChunk) FlushText(file);
}

void WriteTextLine(TextFile& file, std::string_view line) {
  WriteText(file, line);
  WriteText(file, "\r\n");
}

void CloseTextFile(TextFile& file) {
  if (file.fd < 0) return;
  if (file.writing && !file.buffer.empty()) {
    try {
      FlushText(file);
    } catch (...) {
      CloseWithoutCommit(file);
      throw;
    }
  }
  if (!file.tempPath.empty()) {
    int fd = file.fd;
    std::string temp = std::move(file.tempPath);
    Unregister(&file);
    file.fd = -1;
    file.tempPath.clear();
    int code = Commit(fd, temp, file.hostPath);
    if (code != fileerr::kOk) ThrowRunError(code, file.hostPath);
    return;
  }
  int r = ::close(file.fd);
  file.fd = -1;
  file.buffer.clear();
  if (r != 0 && file.writing) ThrowRunError(FailureCode(errno, true), file.hostPath);
}

// ---- Many files of one directory ------------------------------------------------

namespace {
std::u32string FoldedLastPart(std::string_view dosName) {
  std::string path = ToHostPath(dosName);
  std::size_t slash = path.rfind('/');
  return FoldName(slash == std::string::npos ? path : path.substr(slash + 1));
}
}  // namespace

int ReadDirectoryNames(std::string_view dosName, DirectoryNames& names) {
  names.folds.clear();
  std::string dir, last;
  int r = ResolveDirectory(ToHostPath(dosName), dir, last);
  if (r != fileerr::kOk) return r;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return errno == EACCES ? fileerr::kAccessDenied : fileerr::kPathNotFound;
  while (dirent* e = ::readdir(d)) names.folds.insert(FoldName(e->d_name));
  ::closedir(d);
  return fileerr::kOk;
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

std::string JournalForm(std::string_view name) {
  std::string out;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '%') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

}  // namespace

void ForgetMadeFiles() { Made() = MadeFiles{}; }

int RemoveStaleTemporaries(std::string_view dosName) {
  std::string dir, last;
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
  int code = fileerr::kOk;
  for (const std::string& entry : stale) {
    if (named.find(entry) != std::string::npos || named.find(JournalForm(entry)) != std::string::npos) continue;
    int removed = 0;
    long done = WithRetry(FileOp::kDelete, true, Join(dir, entry), [&] {
      return static_cast<long>(::unlinkat(dfd, entry.c_str(), 0));
    }, removed);
    // Gone already: another run cleaned up at the same time.
    if (done < 0 && errno != ENOENT && code == fileerr::kOk) code = removed;
  }
  ::closedir(d);
  return code;
}

bool MayExist(const DirectoryNames& names, std::string_view dosName) {
  return names.folds.contains(FoldedLastPart(dosName));
}

int CreateTextFileIn(DirectoryNames& names, TextFile& file, std::string_view dosName) {
  if (MayExist(names, dosName)) return CreateTextFile(file, dosName);
  std::string dir, last;
  int r = ResolveDirectory(ToHostPath(dosName), dir, last);
  r = OpenTextAt(file, r, last.empty() ? dir : Join(dir, last), true);
  if (r == fileerr::kOk) names.folds.insert(FoldName(last));
  return r;
}

namespace {
// One entry of that fold has gone.
void Forget(DirectoryNames& names, std::string_view dosName) {
  auto at = names.folds.find(FoldedLastPart(dosName));
  if (at != names.folds.end()) names.folds.erase(at);
}
}  // namespace

int RenameFileIn(DirectoryNames& names, std::string_view from, std::string_view to) {
  std::string src, dir, last;
  int r = ResolveExisting(from, src);
  if (r != fileerr::kOk) return r;
  if (MayExist(names, to)) {
    r = RenameFile(from, to);
  } else {
    r = ResolveDirectory(ToHostPath(to), dir, last);
    if (r != fileerr::kOk) return r;
    if (last.empty()) return fileerr::kAccessDenied;
    std::string dst = Join(dir, last);
    std::optional<FileId> moved = CopyOf(PlacedAt(src));
    // Never over a file that appeared since the directory was read.
    long done = WithRetry(FileOp::kRename, true, dst, [&] {
      return static_cast<long>(::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE));
    }, r);
    if (done < 0 && errno == EEXIST) return fileerr::kAccessDenied;
    if (done < 0 && errno == EINVAL) r = RenameFile(from, to);  // a file system without that test
    else if (r == fileerr::kOk) MovePlaced(src, dst, moved);
  }
  if (r != fileerr::kOk) return r;
  Forget(names, from);
  names.folds.insert(FoldedLastPart(to));
  return r;
}

int DeleteFileIn(DirectoryNames& names, std::string_view dosName) {
  int r = DeleteFile(dosName);
  if (r == fileerr::kOk) Forget(names, dosName);
  return r;
}

// ---- Directory search ----------------------------------------------------------

int FindFirst(std::string_view pattern, uint8_t attributes, FindState& state, std::string& name) {
  state.names.clear();
  state.next = 0;
  std::string path = ToHostPath(pattern);
  if (path.empty()) return fileerr::kFileNotFound;
  std::string dir, last;
  int r = ResolveDirectory(path, dir, last);
  if (r != fileerr::kOk) return r;
  if (last.empty()) return fileerr::kNoMoreFiles;
  bool wantHidden = (attributes & kAttrHidden) != 0;
  std::string namePattern = Utf8ToCp437(last);
  bool wild = namePattern.find_first_of("*?") != std::string::npos;
  if (!wild) {
    // One name: the entry it means, whatever its case.
    std::string found;
    r = LookUpEntry(dir, last, found);
    if (r == fileerr::kFileNotFound) return fileerr::kNoMoreFiles;
    if (r != fileerr::kOk) return r;
    // A name asked for by itself is found even when it starts with "."
    // (".MSK", the mask of an empty name): only listings hide such names.
    std::string entry = found.substr(found.rfind('/') + 1);
    if (!IsRegularFile(found)) return fileerr::kNoMoreFiles;
    state.names.push_back(Utf8ToCp437(entry));
  } else {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return errno == EACCES ? fileerr::kAccessDenied : fileerr::kPathNotFound;
    while (dirent* e = ::readdir(d)) {
      std::string entry = e->d_name;
      if (entry[0] == '.' && (!wantHidden || IsCreationTemporary(entry))) continue;
      if (entry == "." || entry == "..") continue;
      std::string cp = Utf8ToCp437(entry);
      if (!WildcardMatch(namePattern, cp)) continue;
      if (!IsRegularFile(Join(dir, entry))) continue;
      state.names.push_back(cp);
    }
    ::closedir(d);
    std::sort(state.names.begin(), state.names.end());
  }
  return FindNext(state, name);
}

int FindNext(FindState& state, std::string& name) {
  if (state.next >= state.names.size()) return fileerr::kNoMoreFiles;
  name = state.names[state.next++];
  return fileerr::kOk;
}

// ---- Other services ------------------------------------------------------------

int DeleteFile(std::string_view name) {
  std::string path;
  int r = ResolveExisting(name, path);
  if (r != fileerr::kOk) return r;
  int code = 0;
  WithRetry(FileOp::kDelete, true, path, [&] { return static_cast<long>(::unlink(path.c_str())); }, code);
  if (code == fileerr::kOk) ForgetPlaced(path);
  return code;
}

int RenameFile(std::string_view from, std::string_view to) {
  std::string src, dst;
  int r = ResolveExisting(from, src);
  if (r != fileerr::kOk) return r;
  r = ResolveForCreate(to, dst);
  if (r != fileerr::kOk) return r;
  struct stat st {};
  if (dst != src && StatEntry(dst, st) == 0) return fileerr::kAccessDenied;  // DOS never renames over a file
  std::optional<FileId> moved = CopyOf(PlacedAt(src));
  int code = 0;
  WithRetry(FileOp::kRename, true, dst, [&] { return static_cast<long>(::rename(src.c_str(), dst.c_str())); }, code);
  if (code == fileerr::kOk) MovePlaced(src, dst, moved);
  return code;
}

namespace {

// The place ReplaceFile renames to, for a file whose entry fd (O_PATH)
// holds: `dst`, or the file a link there points to, whose permissions the
// new file then takes. `placedAs` gets the name that holds the file
// afterwards: the link's target, or dst itself.
int ReplaceTarget(int fd, std::string& dst, std::string& placedAs) {
  placedAs = dst;
  struct stat st {};
  if (::stat(dst.c_str(), &st) != 0) {
    // Nothing there, or a dangling link, which is replaced itself.
    return StatEntry(dst, st) == 0 && !S_ISLNK(st.st_mode) ? fileerr::kAccessDenied : fileerr::kOk;
  }
  if (!S_ISREG(st.st_mode)) return fileerr::kAccessDenied;
  // A link is followed: the data stays where the user keeps it.
  char* real = ::realpath(dst.c_str(), nullptr);
  if (real == nullptr) return ErrorCodeOf(errno, true);
  struct stat entry {};
  if (StatEntry(dst, entry) == 0 && S_ISLNK(entry.st_mode)) placedAs = real;
  dst = real;
  std::free(real);
  // Through the descriptor: a chmod of the name would follow a link that
  // took it since it was looked at.
  (void)::chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), st.st_mode & 0777);
  return fileerr::kOk;
}

}  // namespace

int ReplaceFile(std::string_view from, std::string_view to) {
  std::string src, dst;
  int r = ResolveExisting(from, src);
  if (r != fileerr::kOk) return r;
  r = ResolveForCreate(to, dst);
  if (r != fileerr::kOk) return r;
  // The file to put in place is looked at through a descriptor of its entry
  // itself (O_PATH with O_NOFOLLOW: a link is not followed, and nothing is
  // opened): it must be a regular file, the one this run put under that
  // name, or else one that may be put in place at all (MayPutInPlace). A
  // link under that name would make the data file that link.
  int code = 0;
  long opened = WithRetry(FileOp::kOpen, false, src, [&] {
    return static_cast<long>(::open(src.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  }, code);
  if (opened < 0) return code;
  const int fd = static_cast<int>(opened);
  struct stat own {};
  const FileId* ours = PlacedAt(src);
  const bool fit = ::fstat(fd, &own) == 0 && S_ISREG(own.st_mode) &&
                   (ours != nullptr ? IdOf(own) == *ours : MayPutInPlace(own));
  const FileId id = IdOf(own);
  std::string placedAs;
  code = fit ? ReplaceTarget(fd, dst, placedAs) : fileerr::kAccessDenied;
  ::close(fd);
  if (code != fileerr::kOk) return code;
  long done = WithRetry(FileOp::kRename, true, dst,
                        [&] { return static_cast<long>(::rename(src.c_str(), dst.c_str())); }, code);
  if (done < 0) return errno == EXDEV ? fileerr::kNotSameDevice : code;
  ForgetPlaced(src);
  // Something that took the name between the look and the rename is what
  // the rename put in place: the job must not take that for its file.
  if (!HoldsFile(dst, id)) return fileerr::kAccessDenied;
  NotePlaced(placedAs, id);
  code = SyncDirectoryOf(dst);
  if (code == fileerr::kOk && DirectoryOf(src) != DirectoryOf(dst)) code = SyncDirectoryOf(src);
  return code;
}

void BeginFileBatch() { ++Batch().depth; }

int CommitFileBatch() {
  FileBatch& batch = Batch();
  if (batch.depth == 0 || --batch.depth > 0) return fileerr::kOk;
  std::vector<FileBatch::Closed> closed = std::move(batch.closed);
  batch.closed.clear();
  int code = SyncBatch(closed);
  std::vector<std::string> directories;
  std::size_t placed = 0;
  for (; code == fileerr::kOk && placed < closed.size(); ++placed) {
    const FileBatch::Closed& c = closed[placed];
    // As at a single file's close: only the file written takes the name.
    if (!HoldsFile(c.temp, c.id)) {
      code = fileerr::kAccessDenied;
      break;
    }
    WithRetry(FileOp::kRename, true, c.path, [&] { return static_cast<long>(::rename(c.temp.c_str(), c.path.c_str())); },
              code);
    if (code != fileerr::kOk) break;
    ForgetTemporary(c.temp);
    NotePlaced(c.path, c.id);
    std::string dir = DirectoryOf(c.path);
    if (std::find(directories.begin(), directories.end(), dir) == directories.end()) directories.push_back(dir);
  }
  for (std::size_t i = placed; i < closed.size(); ++i) {
    ::unlink(closed[i].temp.c_str());
    ForgetTemporary(closed[i].temp);
  }
  for (const std::string& dir : directories) {
    int synced = SyncDirectory(dir);
    if (code == fileerr::kOk) code = synced;
  }
  return code;
}

int StageFileBatch(std::vector<StagedFile>& staged) {
  FileBatch& batch = Batch();
  staged.clear();
  if (batch.depth == 0 || --batch.depth > 0) return fileerr::kOk;
  std::vector<FileBatch::Closed> closed = std::move(batch.closed);
  batch.closed.clear();
  int code = SyncBatch(closed);
  for (const FileBatch::Closed& c : closed) {
    if (code != fileerr::kOk) {
      ::unlink(c.temp.c_str());
    } else {
      staged.push_back({c.temp, c.path});
    }
    // Kept for the caller's journal: no end of the program removes it now.
    ForgetTemporary(c.temp);
  }
  if (code == fileerr::kOk && !closed.empty()) code = SyncDirectory(DirectoryOf(closed.front().path));
  if (code != fileerr::kOk) {
    for (const StagedFile& file : staged) ::unlink(file.temp.c_str());
    staged.clear();
  }
  return code;
}

int PlaceStagedFile(const StagedFile& file) {
  struct stat st {};
  if (::lstat(file.temp.c_str(), &st) != 0) return errno == ENOENT ? fileerr::kFileNotFound : FailureCode(errno, false);
  // A link or another user's file under the hidden name never takes the name.
  if (!MayPutInPlace(st)) return fileerr::kAccessDenied;
  int code = 0;
  WithRetry(FileOp::kRename, true, file.path,
            [&] { return static_cast<long>(::rename(file.temp.c_str(), file.path.c_str())); }, code);
  if (code == fileerr::kOk) NotePlaced(file.path, IdOf(st));
  return code;
}

namespace {

// An existing file opened for a change in place: through a descriptor, so
// that a name this run put a file at is checked as for any write
// (OpenExisting).
int OpenForChange(std::string_view name, std::string& path, int& fd) {
  int r = ResolveExisting(name, path);
  if (r != fileerr::kOk) return r;
  if (IsSpecialFile(path)) return fileerr::kAccessDenied;  // an open could wait for ever
  return OpenExisting(path, O_WRONLY, true, fd);
}

}  // namespace

int PatchFile(std::string_view name, const std::vector<FilePatch>& patches) {
  std::string path;
  int fd = -1;
  int code = OpenForChange(name, path, fd);
  if (code != fileerr::kOk) return code;
  for (const FilePatch& patch : patches) {
    WithRetry(FileOp::kWrite, true, path,
              [&] {
                ssize_t n = ::pwrite(static_cast<int>(fd), patch.bytes.data(), patch.bytes.size(), patch.offset);
                if (n >= 0 && static_cast<std::size_t>(n) != patch.bytes.size()) {
                  errno = ENOSPC;
                  return -1L;
                }
                return static_cast<long>(n);
              },
              code);
    if (code != fileerr::kOk) break;
  }
  ::close(static_cast<int>(fd));
  return code;
}

int TruncateFile(std::string_view name, int64_t bytes) {
  std::string path;
  int fd = -1;
  int code = OpenForChange(name, path, fd);
  if (code != fileerr::kOk) return code;
  WithRetry(FileOp::kWrite, true, path, [&] { return static_cast<long>(::ftruncate(fd, bytes)); }, code);
  ::close(fd);
  return code;
}

void AbandonFileBatch() {
  FileBatch& batch = Batch();
  for (const FileBatch::Closed& c : batch.closed) {
    ::unlink(c.temp.c_str());
    ForgetTemporary(c.temp);
  }
  batch.closed.clear();
  batch.depth = 0;
}

void DiscardUnfinishedFiles() {
  // Files closed in a batch are complete: they go in place as the batch
  // would have put them.
  if (Batch().depth > 0) {
    Batch().depth = 1;
    (void)CommitFileBatch();
  }
  // Closing unregisters, so the lists are walked from a copy.
  std::vector<BlockFile*> blocks = Open().blocks;
  for (BlockFile* file : blocks) {
    if (BlockFileIsNew(*file)) {
      CloseWithoutCommit(*file);
    } else {
      (void)WriteGathered(*file);  // records written to a file it keeps reach it
    }
  }
  std::vector<TextFile*> texts = Open().texts;
  for (TextFile* file : texts) CloseWithoutCommit(*file);
}

int SyncFile(std::string_view name) {
  std::string path;
  int r = ResolveExisting(name, path);
  if (r != fileerr::kOk) return r;
  int code = 0;
  long fd = WithRetry(FileOp::kOpen, false, path,
                      [&] { return static_cast<long>(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); }, code);
  if (fd < 0) return code;
  code = SyncOnce(static_cast<int>(fd), path);
  ::close(static_cast<int>(fd));
  return code;
}

bool SameFile(std::string_view a, std::string_view b) {
  std::string pathA, pathB;
  if (ResolveExisting(a, pathA) != fileerr::kOk || ResolveExisting(b, pathB) != fileerr::kOk) return false;
  struct stat stA {}, stB {};
  if (::stat(pathA.c_str(), &stA) != 0 || ::stat(pathB.c_str(), &stB) != 0) return false;
  return stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino;
}

void RemoveAtTermination(const std::string& hostPath) { TrackTemporary(hostPath); }

void KeepAtTermination(const std::string& hostPath) { ForgetTemporary(hostPath); }

void UnlinkUnfinishedFilesNow() {
  for (std::atomic<char*>& slot : trackedTemporaries)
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

std::string CurrentDirectory() {
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return "/";
  std::string dir = Utf8ToCp437(buf);
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

static std::string programPathOverride;

void OverrideProgramPath(std::string hostPath) { programPathOverride = std::move(hostPath); }

std::string ProgramPath() {
  if (!programPathOverride.empty()) return programPathOverride;
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

DosDate Today() {
  std::time_t now = std::time(nullptr);
  std::tm tm {};
  ::localtime_r(&now, &tm);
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
    bool above = mount == "/" || real == mount ||
                 (real.size() > mount.size() && real.compare(0, mount.size(), mount) == 0 && real[mount.size()] == '/');
    if (above && mount.size() > best.size()) best = mount;
  }
  return Utf8ToCp437(best);
}

int64_t FreeDiskSpace() {
  struct statvfs st {};
  if (::statvfs(".", &st) != 0) return -1;
  return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

}  // namespace kalvost::host
