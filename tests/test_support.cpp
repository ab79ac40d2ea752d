/*
 * Sets up what the tests need and runs the program in two ways: in-process on a console fed with
 * key bytes, or as a child process whose three streams are files. The in-process starters reset
 * the program's state and then install a console. The recording console adds screens to one list
 * shared by the whole process, which the snapshot queries read until the next recording clears it.
 * The process runners all go through one function that forks, waits and collects the results. The
 * guard classes make their change in the constructor and undo it in the destructor, so nested ones
 * must end in reverse order.
 */
#include "test_support.h"

#include <grp.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/console_host.h"
#include "platform/host_info.h"
#include "platform/key_decoder.h"
#include "platform/screen.h"
#include "run/resources.h"
#include "shell/program_exit.h"
#include "shell/startup.h"

#ifndef KALVOST_SOURCE_DIR
#define KALVOST_SOURCE_DIR "."
#endif

namespace fs = std::filesystem;

namespace kalvost::test {

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "kalvost-test-XXXXXX").string();
  // mkdtemp writes the unique name over the X's in the string's own buffer, so pattern is the real
  // path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  previous_ = fs::current_path().string();
  fs::current_path(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The directory is left before it is removed, and the error_code forms keep a failure here from
  // throwing out of a destructor.
  fs::current_path(previous_, ec);
  fs::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

FileSizeLimit::FileSizeLimit(long bytes) {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  // No limit at all, all bits set on Linux, becomes -1 in a long and turns back into the same
  // value in the destructor.
  previous_ = static_cast<long>(limit.rlim_cur);
  previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered, so putting it back needs no root. Child processes started
  // meanwhile inherit both the limit and the ignored signal.
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(previous_);
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previousHandler_);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  const char* before = std::getenv(name);
  // Kept apart from the text, so that a variable set to "" comes back as empty and not as removed.
  had_ = before != nullptr;
  if (had_) before_ = before;
  if (value == nullptr) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value, 1);
  }
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    ::setenv(name_.c_str(), before_.c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

SmallDisk::SmallDisk(long bytes) : bytes_(bytes) {
  std::string pattern = (fs::temp_directory_path() / "kalvost-disk-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
  // Without root the mount is not tried, and path_ stays an ordinary directory with no size limit.
  mounted_ = ::geteuid() == 0 && ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH takes the mount away even while a file on it is open; the empty mount point can
  // then be removed.
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  std::error_code ec;
  fs::remove_all(path_, ec);
}

bool SmallDisk::Remount(bool readOnly, long bytes) {
  if (!mounted_) return false;
  // A size of 0 keeps the last one: after Remount(false, 65536), Remount(true) still passes
  // size=65536.
  if (bytes > 0) bytes_ = bytes;
  std::string options = "size=" + std::to_string(bytes_);
  unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
  return ::mount("tmpfs", path_.c_str(), "tmpfs", flags, options.c_str()) == 0;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened gives "", the same as an empty one, so tests can poll for a file
// before it exists.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool FileExists(const std::string& path) { return fs::exists(path); }

std::string ResourceDir() { return std::string(KALVOST_SOURCE_DIR) + "/resources"; }

void InstallResources(const std::string& dir) {
  for (const char* name : {"KALVOST.MSG", "KALVOST.HLP", "KALVOST.DTE"})
    fs::copy_file(ResourceDir() + "/" + name, dir + "/" + name, fs::copy_options::overwrite_existing);
  host::OverrideProgramPath(dir + "/KALVOST");
}

void StartHeadless(const std::string& keyBytes) {
  ResetProgramState();
  host::UseHeadlessConsole(keyBytes);
}

namespace {

std::vector<host::ScreenGrid> snapshots;

// The headless console, with a picture of the screen at every key read.
class RecordingConsole : public host::ConsoleBackend {
 public:
  explicit RecordingConsole(const std::string& keys) { decoder_.Feed(keys); }
  // True even when the keys are used up, as ReadKey then still has an Esc to give.
  bool KeyWaiting(int) override { return true; }
  host::KeyEvent ReadKey() override {
    snapshots.push_back(host::Screen());
    host::KeyEvent key;
    if (!ended_ && decoder_.Next(key, true)) return key;
    // Once the keys run out, this and every later read gives Esc (27), so the program is never
    // left waiting. Those reads add snapshots too.
    ended_ = true;
    return host::KeyEvent{27, 0x01};
  }

 private:
  host::KeyDecoder decoder_;
  bool ended_ = false;
};

}  // namespace

void StartRecording(const std::string& keyBytes) {
  ResetProgramState();
  snapshots.clear();
  host::UseConsole(std::make_unique<RecordingConsole>(keyBytes));
}

const std::vector<host::ScreenGrid>& Snapshots() { return snapshots; }

std::string SnapshotText(const host::ScreenGrid& grid, int row, int col, int length) {
  std::string out;
  // Rows and columns count from 1 on lines of 80 cells: row 24, column 1 is cell 23 * 80 = 1840. A
  // length past column 80 runs on into the next row, and at() throws beyond the grid.
  for (int i = 0; i < length; ++i) out += static_cast<char>(grid.cells.at(static_cast<std::size_t>((row - 1) * 80 + col - 1 + i)).ch);
  return out;
}

bool MessageShown(int n) {
  const std::string& message = Message(n);
  for (const host::ScreenGrid& g : snapshots)
    if (SnapshotText(g, 24, 1, static_cast<int>(message.size())) == message) return true;
  return false;
}

std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

uint8_t SnapshotAttr(const host::ScreenGrid& grid, int row, int col) {
  return grid.cells.at(static_cast<std::size_t>((row - 1) * 80 + col - 1)).attr;
}

// The command's exit status is dropped, and a pipe that cannot be opened gives "" like a command
// that prints nothing.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

bool EndsAndIsPainted(const std::function<void()>& call) {
  try {
    call();
  } catch (const host::ProgramEnd& end) {
    PaintEnd(end);
    return true;
  }
  return false;
}

std::string RunProgramHeadless(const std::vector<std::string>& args, const std::string& keyBytes) {
  StartHeadless(keyBytes);
  RunProgram(args);
  return host::ScreenDump();
}

namespace {

// Gives up root's rights in a child process: the user and group nobody.
void DropRoot() {
  if (::geteuid() != 0) return;
  constexpr uid_t kNobody = 65534;
  // The groups go first and the user last, because after setuid the process may no longer change
  // its groups.
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(126);
}

}  // namespace

int RunWithoutRoot(const std::function<int()>& body) {
  // Text still buffered would be copied into the child and could be written twice.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    // The child leaves through _exit, so the parent's guards and exit handlers do not run in it.
    // The mask keeps the low byte: -1 arrives as 255, 256 as 0.
    DropRoot();
    ::_exit(body() & 0xFF);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// Runs the program as a child; killAfter > 0 kills it after that many
// microseconds; measure runs it through kalvost_peak_memory.
ProcessResult RunChild(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                       const std::string& cwd, bool withoutRoot, long killAfter, bool measure,
                       const std::vector<std::string>& environment = {}) {
  // The process id keeps test programs running side by side apart; within one process the names
  // repeat, so runs must follow one another.
  std::string inPath = fs::temp_directory_path() / ("kalvost-in-" + std::to_string(::getpid()));
  std::string outPath = inPath + ".out";
  std::string errPath = inPath + ".err";
  std::string peakPath = inPath + ".peak";
  WriteFile(inPath, input);
  std::vector<std::string> command;
#ifdef KALVOST_PEAK_MEMORY_BINARY
  // The measuring program comes first, then its result file, then the real command. Without this
  // macro the command runs directly and peakKb ends as 0.
  if (measure) command = {KALVOST_PEAK_MEMORY_BINARY, peakPath};
#endif
  command.push_back(program);
  command.insert(command.end(), args.begin(), args.end());
  // The child's freopen flushes its copy of stdout, which would print pending text a second time.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    if (!std::freopen(inPath.c_str(), "rb", stdin) || !std::freopen(outPath.c_str(), "wb", stdout) ||
        !std::freopen(errPath.c_str(), "wb", stderr))
      ::_exit(127);
    for (const std::string& entry : environment) {
      // Split at the first '=': "A=b=c" sets A to "b=c", "A=" sets it empty.
      std::size_t eq = entry.find('=');
      if (eq == std::string::npos) {
        ::unsetenv(entry.c_str());
      } else {
        ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
      }
    }
    // Dropped only after the streams are open: nobody can go on using open descriptors even where
    // it could not open the files itself.
    if (withoutRoot) DropRoot();
    std::vector<char*> argv;
    // The pointers refer to the strings in command, which must stay unchanged until execv. execv
    // does not search PATH, and status 127 reports that it failed.
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  bool killed = false;
  bool reaped = false;
  int status = 0;
  if (killAfter > 0) {
    ::usleep(static_cast<useconds_t>(killAfter));
    // Not yet waited for, the child cannot be mistaken for another process.
    reaped = ::waitpid(pid, &status, WNOHANG) == pid;  // it ended before
    if (!reaped) killed = ::kill(pid, SIGKILL) == 0;
  }
  // Skipped when the check above already collected the child, since a process can be waited for
  // only once.
  if (!reaped) ::waitpid(pid, &status, 0);
  ProcessResult r{ReadFile(outPath), WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0, killed, ReadFile(errPath)};
  if (measure) r.peakKb = std::atol(ReadFile(peakPath).c_str());
  fs::remove(inPath);
  fs::remove(outPath);
  fs::remove(errPath);
  fs::remove(peakPath);
  return r;
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, const std::string& cwd, bool withoutRoot,
                         const std::vector<std::string>& environment) {
  return RunChild(program, args, input, cwd, withoutRoot, 0, false, environment);
}

ProcessResult RunProcessKilledAfter(const std::string& program, const std::vector<std::string>& args,
                                    const std::string& input, const std::string& cwd, long microseconds) {
  // RunChild takes 0 as no kill, so a delay of 0 is raised to 1 microsecond.
  return RunChild(program, args, input, cwd, false, std::max(microseconds, 1L), false);
}

ProcessResult RunProcessMeasured(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& input, const std::string& cwd) {
  return RunChild(program, args, input, cwd, false, 0, true);
}

std::string FindStrace() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty entry in PATH, as in "/bin::/usr/bin", means the current directory.
    std::string candidate = (dir.empty() ? "." : dir) + "/strace";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

std::string ProgramBinary() {
#ifdef KALVOST_BINARY
  return KALVOST_BINARY;
#else
  return "kalvost";
#endif
}

std::string Le16(int16_t v) {
  // Unsigned, so that the shift brings in no sign bits: -2 is FFFEh and gives the bytes FE FF.
  auto u = static_cast<uint16_t>(v);
  return std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
}

int16_t ReadLe16(const std::string& bytes, std::size_t at) {
  // Through uint8_t, as a plain char of FEh may be negative and would spoil the high byte. FE FF
  // gives -2 again; at() throws when fewer than two bytes are left.
  auto lo = static_cast<uint8_t>(bytes.at(at));
  auto hi = static_cast<uint8_t>(bytes.at(at + 1));
  return static_cast<int16_t>(lo | (hi << 8));
}

}  // namespace kalvost::test
