#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/block_cache.h"
#include "platform/cp437.h"
#include "platform/program_end.h"

namespace kalvost::host {

namespace {

DiskFaultHandler faultHandler = nullptr;

// The critical-error code DOS would have raised for this errno, or -1.
int CriticalCodeOf(int err, bool writing) {
  switch (err) {
    case EROFS: return 0;                       // write-protected
    case ENXIO: case ENODEV: case ENOMEDIUM: return 2;  // not ready
    case EIO: return writing ? 10 : 11;         // write / read fault
    default: return -1;
  }
}

// Runs a host call until it succeeds, or fails for good. A failure that DOS
// would have called a critical error asks the disk-fault handler first.
// Returns the call's result; on failure code gets the result code.
template <class Call>
long WithRetry(Call call, bool writing, int& code) {
  for (;;) {
    long r = call();
    if (r >= 0) {
      code = fileerr::kOk;
      return r;
    }
    int err = errno;
    if (err == EINTR) continue;
    int critical = CriticalCodeOf(err, writing);
    if (critical >= 0 && faultHandler != nullptr && faultHandler(critical, 0)) continue;
    code = critical >= 0 ? fileerr::kDeviceFaultBase + critical : ErrorCodeOf(err, writing);
    return r;
  }
}

// The case fold of file names: ASCII letters, and the Latin-1 letters that
// DOS upper-cases (ä to Ä and so on), compared in UTF-8.
std::u32string FoldName(std::string_view utf8) {
  std::u32string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t ch = 0;
    int n = DecodeUtf8(utf8.substr(i), ch);
    if (n <= 0) {
      ch = static_cast<unsigned char>(utf8[i]) | 0x110000u;  // raw byte, kept apart
      n = 1;
    }
    if (ch >= 'a' && ch <= 'z') ch -= 32;
    if (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7) ch -= 32;
    out += ch;
    i += static_cast<std::size_t>(n);
  }
  return out;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The entry of dir whose name equals `name` but for case; 0 or an error.
int FindEntryNoCase(const std::string& dir, const std::string& name, std::string& found) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return errno == EACCES ? fileerr::kAccessDenied : fileerr::kPathNotFound;
  std::u32string want = FoldName(name);
  std::vector<std::string> matches;
  while (dirent* e = ::readdir(d)) {
    std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (FoldName(entry) == want) matches.push_back(entry);
  }
  ::closedir(d);
  if (matches.empty()) return fileerr::kFileNotFound;
  std::sort(matches.begin(), matches.end());
  found = matches.front();
  return fileerr::kOk;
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

// Resolves every directory part of a host path; `rest` gets the last part.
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
    const std::string& p = parts[i];
    std::string exact = Join(dir, p);
    if (p == "." || p == ".." || Exists(exact)) {
      if (!IsDirectory(exact)) return fileerr::kPathNotFound;
      dir = exact;
      continue;
    }
    std::string found;
    int r = FindEntryNoCase(dir, p, found);
    if (r == fileerr::kAccessDenied) return r;
    if (r != fileerr::kOk || !IsDirectory(Join(dir, found))) return fileerr::kPathNotFound;
    dir = Join(dir, found);
  }
  if (!endsInSlash) last = parts.back();
  return fileerr::kOk;
}

}  // namespace

void SetDiskFaultHandler(DiskFaultHandler handler) { faultHandler = handler; }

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
  std::string exact = Join(dir, last);
  if (last == "." || last == ".." || Exists(exact)) {
    hostPath = exact;
    return fileerr::kOk;
  }
  std::string found;
  r = FindEntryNoCase(dir, last, found);
  if (r != fileerr::kOk) return r;
  hostPath = Join(dir, found);
  return fileerr::kOk;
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
  std::string exact = Join(dir, last);
  std::string found;
  if (!Exists(exact) && FindEntryNoCase(dir, last, found) == fileerr::kOk) exact = Join(dir, found);
  hostPath = exact;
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

// ---- Fixed-size records ----------------------------------------------------

// Every open record file, so that a write through one descriptor can
// drop what other descriptors of the same file hold in their caches.
static std::vector<BlockFile*> openBlockFiles;

static void Register(BlockFile* file) { openBlockFiles.push_back(file); }

static void Unregister(BlockFile* file) { std::erase(openBlockFiles, file); }

// The other descriptors of the file `file` has open lose their cached bytes.
static void DropOtherCaches(const BlockFile& file) {
  for (BlockFile* other : openBlockFiles)
    if (other != &file && other->cache && file.cache && other->cache->device == file.cache->device &&
        other->cache->inode == file.cache->inode)
      CacheClear(*other->cache);
}

BlockFile::~BlockFile() {
  if (fd >= 0) {
    ::close(fd);
    Unregister(this);
  }
}

BlockFile::BlockFile(BlockFile&& other) noexcept
    : fd(other.fd), recordSize(other.recordSize), hostPath(std::move(other.hostPath)),
      cache(std::move(other.cache)) {
  if (fd >= 0) {
    std::replace(openBlockFiles.begin(), openBlockFiles.end(), &other, this);
  }
  other.fd = -1;
}

BlockFile& BlockFile::operator=(BlockFile&& other) noexcept {
  if (this != &other) {
    if (fd >= 0) {
      ::close(fd);
      Unregister(this);
    }
    fd = other.fd;
    recordSize = other.recordSize;
    hostPath = std::move(other.hostPath);
    cache = std::move(other.cache);
    if (fd >= 0) std::replace(openBlockFiles.begin(), openBlockFiles.end(), &other, this);
    other.fd = -1;
  }
  return *this;
}

static int OpenBlock(BlockFile& file, std::string_view name, int recordSize, bool create) {
  if (file.fd >= 0) {
    ::close(file.fd);
    file.fd = -1;
    Unregister(&file);
  }
  std::string path;
  int r = create ? ResolveForCreate(name, path) : ResolveExisting(name, path);
  if (r != fileerr::kOk) return create && r == fileerr::kFileNotFound ? fileerr::kCannotCreate : r;
  if (IsDirectory(path)) return create ? fileerr::kCannotCreate : fileerr::kInvalidFunction;
  int flags = create ? (O_RDWR | O_CREAT | O_TRUNC) : O_RDWR;
  int code = 0;
  long fd = WithRetry([&] { return static_cast<long>(::open(path.c_str(), flags | O_CLOEXEC, 0666)); },
                      create, code);
  if (fd < 0) return code;
  file.fd = static_cast<int>(fd);
  file.recordSize = recordSize;
  file.hostPath = path;
  file.cache = MakeBlockCache(file.fd, recordSize);
  Register(&file);
  if (create) DropOtherCaches(file);  // the file was truncated under them
  return fileerr::kOk;
}

int CreateBlockFile(BlockFile& file, std::string_view name, int recordSize) {
  return OpenBlock(file, name, recordSize, true);
}

int OpenBlockFile(BlockFile& file, std::string_view name, int recordSize) {
  return OpenBlock(file, name, recordSize, false);
}

// Reads up to `size` bytes at `at`, fewer only at the end of the file.
static long ReadFully(BlockFile& file, char* buffer, std::size_t size, off_t at, int& code) {
  std::size_t done = 0;
  while (done < size) {
    long n = WithRetry([&] { return static_cast<long>(::pread(file.fd, buffer + done, size - done,
                                                              at + static_cast<off_t>(done))); },
                       false, code);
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
  // One read brings the whole chunk the record lies in.
  int64_t chunk = ChunkOf(cache, at);
  std::vector<char> bytes(static_cast<std::size_t>(cache.chunkBytes));
  int code = 0;
  long got = ReadFully(file, bytes.data(), bytes.size(), static_cast<off_t>(chunk * cache.chunkBytes), code);
  if (got < 0) return code;
  CacheFill(cache, chunk, bytes.data(), static_cast<std::size_t>(got));
  if (!CacheRead(cache, at, size, buffer)) return fileerr::kReadError;  // beyond the end
  return fileerr::kOk;
}

int WriteBlock(BlockFile& file, int32_t recordNo, const void* buffer) {
  if (file.fd < 0) return fileerr::kNotOpen;
  if (recordNo < 0) return fileerr::kWriteError;
  auto size = static_cast<std::size_t>(file.recordSize);
  off_t at = static_cast<off_t>(recordNo) * file.recordSize;
  std::size_t done = 0;
  while (done < size) {
    int code = 0;
    long n = WithRetry([&] { return static_cast<long>(::pwrite(file.fd, static_cast<const char*>(buffer) + done,
                                                               size - done, at + static_cast<off_t>(done))); },
                       true, code);
    if (n < 0) {
      CacheClear(*file.cache);  // how much reached the file is unknown
      return code;
    }
    if (n == 0) return fileerr::kWriteError;
    done += static_cast<std::size_t>(n);
  }
  CacheWrite(*file.cache, at, buffer, size);
  DropOtherCaches(file);
  return fileerr::kOk;
}

int BlockFileBytes(BlockFile& file, int64_t& bytes) {
  if (file.fd < 0) return fileerr::kNotOpen;
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return ErrorCodeOf(errno, false);
  bytes = st.st_size;
  return fileerr::kOk;
}

int CloseBlockFile(BlockFile& file) {
  if (file.fd < 0) return fileerr::kNotOpen;
  int r = ::close(file.fd);
  file.fd = -1;
  file.cache.reset();
  Unregister(&file);
  return r == 0 ? fileerr::kOk : ErrorCodeOf(errno, true);
}

bool BlockFileOpen(const BlockFile& file) { return file.fd >= 0; }

// ---- Text files --------------------------------------------------------------

namespace {
constexpr std::size_t kTextChunk = 1 << 16;

void FlushText(TextFile& file) {
  std::size_t done = 0;
  while (done < file.buffer.size()) {
    int code = 0;
    long n = WithRetry([&] { return static_cast<long>(::write(file.fd, file.buffer.data() + done,
                                                              file.buffer.size() - done)); },
                       true, code);
    if (n < 0) {
      file.buffer.clear();
      ThrowRunError(code);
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
  long n = WithRetry([&] { return static_cast<long>(::read(file.fd, file.buffer.data(), kTextChunk)); }, false,
                     code);
  if (n < 0) {
    file.buffer.clear();
    ThrowRunError(code);
  }
  file.buffer.resize(static_cast<std::size_t>(n));
  if (n == 0) file.ended = true;
  return n > 0;
}
}  // namespace

// Best effort at the end of the program: errors can no longer be shown.
static void CloseQuietly(TextFile& file) {
  if (file.fd < 0) return;
  if (file.writing) {
    const char* p = file.buffer.data();
    std::size_t left = file.buffer.size();
    while (left > 0) {
      ssize_t n = ::write(file.fd, p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  ::close(file.fd);
  file.fd = -1;
  file.buffer.clear();
}

TextFile::~TextFile() { CloseQuietly(*this); }

TextFile::TextFile(TextFile&& other) noexcept
    : fd(other.fd), writing(other.writing), ended(other.ended), buffer(std::move(other.buffer)),
      readPos(other.readPos), hostPath(std::move(other.hostPath)) {
  other.fd = -1;
}

TextFile& TextFile::operator=(TextFile&& other) noexcept {
  if (this != &other) {
    CloseQuietly(*this);
    fd = other.fd;
    writing = other.writing;
    ended = other.ended;
    buffer = std::move(other.buffer);
    readPos = other.readPos;
    hostPath = std::move(other.hostPath);
    other.fd = -1;
  }
  return *this;
}

// Opens the text file of a resolved host path (r: the code of resolving it).
static int OpenTextAt(TextFile& file, int r, const std::string& path, bool create) {
  if (file.fd >= 0) {
    ::close(file.fd);
    file.fd = -1;
  }
  file.buffer.clear();
  file.readPos = 0;
  file.ended = false;
  file.writing = create;
  if (r != fileerr::kOk) return r;
  if (IsDirectory(path)) return fileerr::kAccessDenied;
  int flags = create ? (O_WRONLY | O_CREAT | O_TRUNC) : O_RDONLY;
  int code = 0;
  long fd = WithRetry([&] { return static_cast<long>(::open(path.c_str(), flags | O_CLOEXEC, 0666)); }, create,
                      code);
  if (fd < 0) return code;
  file.fd = static_cast<int>(fd);
  file.hostPath = path;
  return fileerr::kOk;
}

int OpenTextFile(TextFile& file, std::string_view name) {
  std::string path;
  int r = ResolveExisting(name, path);
  return OpenTextAt(file, r, path, false);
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

std::string ReadTextLine(TextFile& file, std::size_t keep) {
  std::string line;
  if (file.writing) return line;
  while (FillText(file)) {
    char c = file.buffer[file.readPos];
    if (c == '\x1A') {
      file.ended = true;  // Ctrl-Z ends the file for good
      file.buffer.clear();
      file.readPos = 0;
      return line;
    }
    ++file.readPos;
    if (c == '\n') return line;
    if (c == '\r') {
      if (FillText(file) && file.buffer[file.readPos] == '\n') ++file.readPos;
      return line;
    }
    if (line.size() < keep) line += c;
  }
  return line;
}

void WriteText(TextFile& file, std::string_view text) {
  if (file.fd < 0 || !file.writing) ThrowRunError(fileerr::kNotOpen);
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
      ::close(file.fd);
      file.fd = -1;
      throw;
    }
  }
  int r = ::close(file.fd);
  file.fd = -1;
  file.buffer.clear();
  if (r != 0 && file.writing) ThrowRunError(ErrorCodeOf(errno, true));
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
    // One name: look it up, whatever its case.
    std::string found;
    std::string exact = Join(dir, last);
    if (Exists(exact)) {
      found = last;
    } else if (FindEntryNoCase(dir, last, found) != fileerr::kOk) {
      return fileerr::kNoMoreFiles;
    }
    if (!IsRegularFile(Join(dir, found)) || (found[0] == '.' && !wantHidden)) return fileerr::kNoMoreFiles;
    state.names.push_back(Utf8ToCp437(found));
  } else {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return errno == EACCES ? fileerr::kAccessDenied : fileerr::kPathNotFound;
    while (dirent* e = ::readdir(d)) {
      std::string entry = e->d_name;
      if (entry[0] == '.' && !wantHidden) continue;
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
  WithRetry([&] { return static_cast<long>(::unlink(path.c_str())); }, true, code);
  return code;
}

int RenameFile(std::string_view from, std::string_view to) {
  std::string src, dst;
  int r = ResolveExisting(from, src);
  if (r != fileerr::kOk) return r;
  r = ResolveForCreate(to, dst);
  if (r != fileerr::kOk) return r;
  if (dst != src && Exists(dst)) return fileerr::kAccessDenied;  // DOS never renames over a file
  int code = 0;
  WithRetry([&] { return static_cast<long>(::rename(src.c_str(), dst.c_str())); }, true, code);
  return code;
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

int64_t FreeDiskSpace() {
  struct statvfs st {};
  if (::statvfs(".", &st) != 0) return -1;
  return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

}  // namespace kalvost::host
