#include "platform/host_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>

#include "platform/cp437.h"
#include "platform/disk_faults.h"
#include "platform/fault_seam.h"
#include "platform/file_internal.h"
#include "platform/file_results.h"
#include "platform/host_calls.h"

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

}  // namespace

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

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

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

}  // namespace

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

namespace {

// The resolved directory of a name and its last part (see
// ResolveDirectory); kFileNotFound for an empty name.
int ResolveParts(std::string_view dosName, std::string& dir, std::string& last) {
  std::string path = ToHostPath(dosName);
  if (path.empty()) return fileerr::kFileNotFound;
  return ResolveDirectory(path, dir, last);
}

}  // namespace

int ResolveExisting(std::string_view dosName, std::string& hostPath) {
  std::string dir, last;
  int r = ResolveParts(dosName, dir, last);
  if (r != fileerr::kOk) return r;
  if (last.empty()) {
    hostPath = dir.empty() ? "." : dir;
    return fileerr::kOk;
  }
  return LookUpEntry(dir, last, hostPath);
}

int ResolveForCreate(std::string_view dosName, std::string& hostPath) {
  std::string dir, last;
  int r = ResolveParts(dosName, dir, last);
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

}  // namespace kalvost::host
