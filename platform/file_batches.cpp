#include "platform/file_batches.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/fault_seam.h"
#include "platform/file_internal.h"
#include "platform/file_results.h"
#include "platform/host_calls.h"
#include "platform/host_names.h"

namespace kalvost::host {

namespace {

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
  static auto* batch = new FileBatch;  // never destroyed, like the lists of open files
  return *batch;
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

}  // namespace

bool FileBatchOpen() { return Batch().depth > 0; }

int CloseIntoBatch(int fd, int code, const std::string& temp, const std::string& path, FileId id) {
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
// `read` asks for reading too, where the file allows it.
int OpenForChange(std::string_view name, std::string& path, int& fd, bool read = false) {
  int r = ResolveExisting(name, path);
  if (r != fileerr::kOk) return r;
  if (IsSpecialFile(path)) return fileerr::kAccessDenied;  // an open could wait for ever
  if (read && ::access(path.c_str(), R_OK) == 0 && OpenExisting(path, O_RDWR, true, fd) == fileerr::kOk)
    return fileerr::kOk;
  return OpenExisting(path, O_WRONLY, true, fd);
}

}  // namespace

namespace {

// Many patches of a file (the links of a data file, one per record) are
// written a window at a time: the window read, the patches laid over it,
// the window written back. The bytes between the patches are written as
// they were read; the file is the job's alone (the data set is locked).
constexpr std::size_t kManyPatches = 64;
constexpr int64_t kPatchWindow = 1 << 20;

int WritePatchesOneByOne(int fd, const std::string& path, const std::vector<FilePatch>& patches) {
  int code = fileerr::kOk;
  for (const FilePatch& patch : patches) {
    WithRetry(FileOp::kWrite, true, path,
              [&] {
                ssize_t n = ::pwrite(fd, patch.bytes.data(), patch.bytes.size(), patch.offset);
                if (n >= 0 && static_cast<std::size_t>(n) != patch.bytes.size()) {
                  errno = ENOSPC;
                  return -1L;
                }
                return static_cast<long>(n);
              },
              code);
    if (code != fileerr::kOk) break;
  }
  return code;
}

// Whether the patches, taken in offset order, lie inside the file's first
// `size` bytes and none overlaps another: then the order they are written
// in does not matter, and no window reaches past the end of the file.
bool ApartInside(const std::vector<const FilePatch*>& sorted, int64_t size) {
  int64_t end = 0;
  for (const FilePatch* patch : sorted) {
    if (patch->offset < end || patch->bytes.empty()) return false;
    end = patch->offset + static_cast<int64_t>(patch->bytes.size());
  }
  return end <= size;
}

// The whole of [offset, offset + bytes.size()) read or written; a short
// count is a fault (the file is not shorter than the window).
template <class Call>
int WholeWindow(FileOp op, bool writing, const std::string& path, std::size_t bytes, Call call) {
  int code = fileerr::kOk;
  WithRetry(op, writing, path,
            [&] {
              ssize_t n = call();
              if (n >= 0 && static_cast<std::size_t>(n) != bytes) {
                errno = writing ? ENOSPC : EIO;
                return -1L;
              }
              return static_cast<long>(n);
            },
            code);
  return code;
}

int WritePatchesByWindow(int fd, const std::string& path, std::vector<const FilePatch*>& sorted) {
  std::string window;
  for (std::size_t i = 0; i < sorted.size();) {
    const int64_t from = sorted[i]->offset;
    std::size_t j = i;
    int64_t to = from;
    // At least one patch, if it is larger than a window.
    do {
      to = sorted[j]->offset + static_cast<int64_t>(sorted[j]->bytes.size());
      ++j;
    } while (j < sorted.size() && sorted[j]->offset + static_cast<int64_t>(sorted[j]->bytes.size()) - from <= kPatchWindow);
    window.resize(static_cast<std::size_t>(to - from));
    int code = WholeWindow(FileOp::kRead, false, path, window.size(),
                           [&] { return ::pread(fd, window.data(), window.size(), from); });
    if (code != fileerr::kOk) return code;
    for (; i < j; ++i) window.replace(static_cast<std::size_t>(sorted[i]->offset - from), sorted[i]->bytes.size(), sorted[i]->bytes);
    code = WholeWindow(FileOp::kWrite, true, path, window.size(),
                       [&] { return ::pwrite(fd, window.data(), window.size(), from); });
    if (code != fileerr::kOk) return code;
  }
  return fileerr::kOk;
}

}  // namespace

int PatchFile(std::string_view name, const std::vector<FilePatch>& patches) {
  std::string path;
  int fd = -1;
  int code = OpenForChange(name, path, fd, patches.size() >= kManyPatches);
  if (code != fileerr::kOk) return code;
  std::vector<const FilePatch*> sorted;
  struct stat st {};
  if (patches.size() >= kManyPatches && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR && ::fstat(fd, &st) == 0) {
    for (const FilePatch& patch : patches) sorted.push_back(&patch);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const FilePatch* a, const FilePatch* b) { return a->offset < b->offset; });
    if (!ApartInside(sorted, st.st_size)) sorted.clear();
  }
  code = sorted.empty() ? WritePatchesOneByOne(fd, path, patches) : WritePatchesByWindow(fd, path, sorted);
  ::close(fd);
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

void PlaceOpenBatchAtEnd() {
  // Files closed in a batch are complete: they go in place as the batch
  // would have put them.
  if (Batch().depth > 0) {
    Batch().depth = 1;
    (void)CommitFileBatch();
  }
}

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

}  // namespace kalvost::host
