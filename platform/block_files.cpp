#include "platform/block_files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>
#include <vector>

#include "platform/block_cache.h"
#include "platform/fault_seam.h"
#include "platform/file_internal.h"
#include "platform/file_results.h"
#include "platform/host_calls.h"
#include "platform/host_names.h"

namespace kalvost::host {

namespace {
// A record ViewBlock read that no chunk of the cache keeps.
std::vector<char> viewCopy;
}  // namespace


namespace {

// Every open block file, so that a write through one descriptor can drop
// what other descriptors of the same file hold in their caches, and the
// end of the program can finish them.
OpenFileList<BlockFile>& OpenBlocks() {
  static auto* files = new OpenFileList<BlockFile>;
  return *files;
}

}  // namespace

// The other descriptors of the file `file` has open lose their cached bytes.
static void DropOtherCaches(const BlockFile& file) {
  for (BlockFile* other : OpenBlocks().files)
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
  OpenBlocks().Remove(&file);
}

BlockFile::~BlockFile() { CloseWithoutCommit(*this); }

BlockFile::BlockFile(BlockFile&& other) noexcept
    : fd(other.fd), recordSize(other.recordSize), readOnly(other.readOnly), hostPath(std::move(other.hostPath)),
      tempPath(std::move(other.tempPath)), cache(std::move(other.cache)), gathered(std::move(other.gathered)),
      gatheredAt(other.gatheredAt), end(other.end), reserved(other.reserved) {
  if (fd >= 0) OpenBlocks().Moved(&other, this);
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
    if (fd >= 0) OpenBlocks().Moved(&other, this);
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
    const bool writing = access == Access::kReadWrite;
    r = OpenExisting(path, writing ? O_RDWR : O_RDONLY, writing, fd);
    if (r != fileerr::kOk) return r;
  }
  file.fd = fd;
  file.recordSize = recordSize;
  file.readOnly = !create && access != Access::kReadWrite;
  file.hostPath = path;
  file.tempPath = temp;
  // A file read in order keeps one chunk; a large one only read is mapped.
  file.cache = MakeBlockCache(file.fd, recordSize, access == Access::kReadOnly && !create);
  if (access == Access::kReadInOrder) CacheReadOnce(*file.cache);
  file.gathered.clear();
  file.end = 0;
  file.reserved = 0;
  struct stat st {};
  if (!create && ::fstat(file.fd, &st) == 0) file.end = st.st_size;
  OpenBlocks().Add(&file);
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

const char* ViewBlock(BlockFile& file, int32_t recordNo, int& code) {
  code = fileerr::kOk;
  if (file.fd >= 0 && recordNo >= 0) {
    const int64_t at = static_cast<int64_t>(recordNo) * file.recordSize;
    const auto size = static_cast<std::size_t>(file.recordSize);
    if (const char* bytes = CacheView(*file.cache, at, size)) return bytes;
    // Not in memory yet: the read brings its chunk, which then holds it.
    viewCopy.resize(size);
    code = ReadBlock(file, recordNo, viewCopy.data());
    if (code != fileerr::kOk) return nullptr;
    if (const char* bytes = CacheView(*file.cache, at, size)) return bytes;
    return viewCopy.data();  // a record the cache does not keep
  }
  code = ReadBlock(file, recordNo, nullptr);
  return nullptr;
}

void PrefetchBlock(const BlockFile& file, int32_t recordNo) {
  if (file.fd < 0 || recordNo < 0 || !file.cache) return;
  CachePrefetch(*file.cache, static_cast<int64_t>(recordNo) * file.recordSize,
                static_cast<std::size_t>(file.recordSize));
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
  // The disk may start on each whole MiB of records once written, while the
  // job goes on: a sync of the file then finds most of its work done.
  constexpr int64_t kStartWriting = 1 << 20;
  const int64_t from = file.gatheredAt / kStartWriting * kStartWriting;
  const int64_t to = (file.gatheredAt + static_cast<int64_t>(done)) / kStartWriting * kStartWriting;
  if (code == fileerr::kOk && to > from)
    (void)::sync_file_range(file.fd, static_cast<off_t>(from), static_cast<off_t>(to - from), SYNC_FILE_RANGE_WRITE);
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
  for (BlockFile* other : OpenBlocks().files) {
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
  auto setAside = [&file, from](int64_t to) {
    return ::fallocate(file.fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from), static_cast<off_t>(to - from)) == 0;
  };
  const int64_t least = std::min(most, std::max<int64_t>(upTo, from + static_cast<int64_t>(kGatherBytes)));
  // As much again as the file holds, up to 1 MiB: a file that grows by
  // much is set aside in few calls, and what no record takes goes back at
  // the close. Where that much cannot be had (a disk nearly full), the
  // part it may have taken goes back and the least step is tried.
  const int64_t step = std::clamp<int64_t>(file.end, static_cast<int64_t>(kGatherBytes), int64_t{1} << 20);
  int64_t to = std::min(most, std::max<int64_t>(upTo, from + step));
  if (!setAside(to)) {
    if (to == least) return false;
    (void)::fallocate(file.fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from),
                      static_cast<off_t>(to - from));
    to = least;
    if (!setAside(to)) return false;
  }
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
  OpenBlocks().Remove(&file);
  if (!temp.empty()) return Commit(fd, temp, file.hostPath);
  return ::close(fd) == 0 ? fileerr::kOk : FailureCode(errno, true);
}

void DiscardBlockFile(BlockFile& file) { CloseWithoutCommit(file); }

bool BlockFileOpen(const BlockFile& file) { return file.fd >= 0; }

bool BlockFileIsNew(const BlockFile& file) { return file.fd >= 0 && !file.tempPath.empty(); }

void EndBlockFiles() {
  // Closing unregisters, so the list is walked from a copy.
  std::vector<BlockFile*> blocks = OpenBlocks().files;
  for (BlockFile* file : blocks) {
    if (BlockFileIsNew(*file)) {
      CloseWithoutCommit(*file);
    } else {
      (void)WriteGathered(*file);  // records written to a file it keeps reach it
    }
  }
}

}  // namespace kalvost::host
