#include "platform/text_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/disk_faults.h"
#include "platform/fault_seam.h"
#include "platform/file_internal.h"
#include "platform/file_results.h"
#include "platform/host_calls.h"
#include "platform/host_names.h"
#include "platform/program_end.h"

namespace kalvost::host {

namespace {

// Every text file being created, so that the end of the program can remove
// what was not finished.
OpenFileList<TextFile>& Creating() {
  static auto* files = new OpenFileList<TextFile>;
  return *files;
}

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
  // A file being created is synced at its close: its pages start on their
  // way to the disk now, while the rest is still being made, so that the
  // sync has less to wait for. Only a hint; the sync still decides. A
  // whole MiB at a time, as for record files: the disk gets a few large
  // runs of blocks, not one for every chunk written.
  if (!file.tempPath.empty()) {
    constexpr int64_t kStartWriting = 1 << 20;
    const int64_t from = file.written / kStartWriting * kStartWriting;
    file.written += static_cast<int64_t>(done);
    const int64_t to = file.written / kStartWriting * kStartWriting;
    if (to > from)
      (void)::sync_file_range(file.fd, static_cast<off_t>(from), static_cast<off_t>(to - from), SYNC_FILE_RANGE_WRITE);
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
      Creating().Remove(&file);
    }
  }
  file.fd = -1;
  file.tempPath.clear();
  file.buffer.clear();
}

TextFile::~TextFile() { CloseWithoutCommit(*this); }

TextFile::TextFile(TextFile&& other) noexcept
    : fd(other.fd), writing(other.writing), ended(other.ended), buffer(std::move(other.buffer)),
      readPos(other.readPos), hostPath(std::move(other.hostPath)), tempPath(std::move(other.tempPath)),
      written(other.written) {
  if (fd >= 0 && !tempPath.empty()) Creating().Moved(&other, this);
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
    written = other.written;
    hostPath = std::move(other.hostPath);
    tempPath = std::move(other.tempPath);
    if (fd >= 0 && !tempPath.empty()) Creating().Moved(&other, this);
    other.fd = -1;
    other.tempPath.clear();
  }
  return *this;
}


// Opens the text file of a resolved host path (r: the code of resolving it).
int OpenTextAt(TextFile& file, int r, const std::string& path, bool create) {
  CloseWithoutCommit(file);
  file.readPos = 0;
  file.written = 0;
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
    Creating().Add(&file);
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

std::string ReadRestOfText(TextFile& file) {
  std::string bytes;
  while (FillText(file)) {
    bytes.append(file.buffer, file.readPos, std::string::npos);
    file.readPos = file.buffer.size();
  }
  return bytes;
}

int CreateTextFile(TextFile& file, std::string_view name) {
  std::string path;
  int r = ResolveForCreate(name, path);
  return OpenTextAt(file, r, path, true);
}
int CreateStandardOutput(TextFile& file) {
  CloseWithoutCommit(file);
  file.readPos = 0;
  file.written = 0;
  file.ended = false;
  file.writing = true;
  int fd = ::dup(STDOUT_FILENO);
  if (fd < 0) return FailureCode(errno, true);
  file.fd = fd;
  file.hostPath = "-";
  return fileerr::kOk;
}

int SpoolStandardInput(std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  std::string where = dir != nullptr && *dir != '\0' ? dir : "/tmp";
  // Kept open and never named: nothing is left behind, even by a kill.
  int fd = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return FailureCode(errno, true);
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    bool ok = n > 0;
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = ::write(fd, buf + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      done += ok ? w : 0;
    }
    if (!ok) {
      int code = FailureCode(errno, n > 0);
      ::close(fd);
      return code;
    }
  }
  name = "/proc/self/fd/" + std::to_string(fd);
  return fileerr::kOk;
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
  // In one step with its line end: an export writes one per record.
  if (file.fd < 0 || !file.writing) ThrowRunError(fileerr::kNotOpen, file.hostPath);
  std::string& buffer = file.buffer;
  const std::size_t at = buffer.size();
  if (buffer.capacity() < at + line.size() + 2) buffer.reserve(std::max(kTextChunk + 512, at + line.size() + 2));
  buffer.resize(at + line.size() + 2);
  if (!line.empty()) std::memcpy(buffer.data() + at, line.data(), line.size());
  std::memcpy(buffer.data() + at + line.size(), "\r\n", 2);
  if (buffer.size() >= kTextChunk) FlushText(file);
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
    Creating().Remove(&file);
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

void EndTextFiles() {
  // Closing unregisters, so the list is walked from a copy.
  std::vector<TextFile*> texts = Creating().files;
  for (TextFile* file : texts) CloseWithoutCommit(*file);
}

}  // namespace kalvost::host
