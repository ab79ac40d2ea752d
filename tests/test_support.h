// Helpers of the tests: temporary directories, files, the keys an xterm
// sends, and the program run in-process on the headless console.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace kalvost::test {

// Key bytes as an xterm sends them.
namespace keys {
inline const std::string kEnter = "\r";
inline const std::string kEsc = "\x1b";
inline const std::string kUp = "\x1b[A", kDown = "\x1b[B", kRight = "\x1b[C", kLeft = "\x1b[D";
inline const std::string kHome = "\x1b[H", kEnd = "\x1b[F";
inline const std::string kIns = "\x1b[2~", kDel = "\x1b[3~";
inline const std::string kPgUp = "\x1b[5~", kPgDn = "\x1b[6~";
inline const std::string kF1 = "\x1bOP", kF10 = "\x1b[21~";
inline const std::string kCtrlHome = "\x1b[1;5H", kCtrlEnd = "\x1b[1;5F";
inline const std::string kCtrlPgUp = "\x1b[5;5~", kCtrlPgDn = "\x1b[6;5~";
inline const std::string kCtrlF1 = "\x1b[1;5P", kCtrlF2 = "\x1b[1;5Q", kCtrlF3 = "\x1b[1;5R";
inline const std::string kKeypadStar = "\x1bOj";
inline const std::string kBackspace = "\x7f", kTab = "\t", kShiftTab = "\x1b[Z";
}  // namespace keys

// Runs `call`, which must end the program, and paints that end as the
// shell does when it reaches main: a test of one layer sees the last screen
// the run would show. False when the call returned.
bool EndsAndIsPainted(const std::function<void()>& call);
#define EXPECT_PROGRAM_END(statement) \
  EXPECT_TRUE(::kalvost::test::EndsAndIsPainted([&] { statement; })) << #statement << " did not end the program"

// What a user types at a prompt: the preset kept (Enter), or the field
// cleared and a new text typed.
inline std::string Keep() { return keys::kEnter; }
inline std::string Type(const std::string& text) { return keys::kCtrlF3 + text + keys::kEnter; }

// A new empty directory under the system's temporary directory, made the
// current directory while it lives; removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(const std::string& name) const;

 private:
  std::string path_;
  std::string previous_;
};

// While it lives, a write that would make a file of this process longer
// than `bytes` fails as it does on a full disk (EFBIG; the signal that
// would otherwise end the process is ignored).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(long bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  long previous_;
  void (*previousHandler_)(int);
};

// Sets an environment variable while it lives (value nullptr: removes
// it), and puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string before_;
};

// A small file system of its own (a tmpfs of `bytes`) mounted on a new
// directory while it lives. Mounting needs root and a machine that lets it
// mount; Mounted() says whether it could.
class SmallDisk {
 public:
  explicit SmallDisk(long bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Mounted() const { return mounted_; }
  const std::string& path() const { return path_; }
  // Mounts it again read-only or writable, with another size when bytes > 0.
  bool Remount(bool readOnly, long bytes = 0);

 private:
  std::string path_;
  long bytes_;
  bool mounted_ = false;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// The shipped resource files of the source tree (resources/).
std::string ResourceDir();
// Copies the shipped KALVOST.MSG, .HLP and .DTE into dir and makes dir/KALVOST
// the program's path, so the program finds them there.
void InstallResources(const std::string& dir);

// Every subsystem back to program start, the headless console with these
// keys (nothing printed at the end).
void StartHeadless(const std::string& keyBytes);

// Like StartHeadless, and every key read first takes a picture of the
// screen as it stands while the program waits: snapshots()[i] is the screen
// at the i-th key read (the first read is 0).
void StartRecording(const std::string& keyBytes);
const std::vector<host::ScreenGrid>& Snapshots();
// Row text (CP437) and attribute of a snapshot.
std::string SnapshotText(const host::ScreenGrid& grid, int row, int col, int length);
uint8_t SnapshotAttr(const host::ScreenGrid& grid, int row, int col);
// Whether message n stood on the message line at any recorded key read.
bool MessageShown(int n);

// The lines, each ended by CR LF.
std::string CrLfLines(const std::vector<std::string>& lines);

// Runs the whole program in-process: arguments after the program name, the
// keys it reads. Returns the last screen as the headless program prints it.
std::string RunProgramHeadless(const std::vector<std::string>& args, const std::string& keyBytes);

// Runs a program as its own process in directory cwd, with `input` as its
// standard input (not a terminal, so it runs headless). Returns what it
// wrote to standard output and to standard error, and its exit status (-1
// when it did not exit).
struct ProcessResult {
  std::string output;
  int exitStatus;
  long peakKb = 0;      // RunProcessMeasured: the most memory it held at once (resident), in KB
  bool killed = false;  // RunProcessKilledAfter: it was still running when it was killed
  std::string errors;
};
// With withoutRoot the program runs as the user nobody when the tests run
// as root, so that file permissions hold for it. `environment` holds
// "NAME=value" entries set for the program, and "NAME" entries removed.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, const std::string& cwd, bool withoutRoot = false,
                         const std::vector<std::string>& environment = {});
// The same, killed with SIGKILL after `microseconds` unless it ended before,
// as a crash or a power cut would stop it.
ProcessResult RunProcessKilledAfter(const std::string& program, const std::vector<std::string>& args,
                                    const std::string& input, const std::string& cwd, long microseconds);
// The same as RunProcess, measuring the memory the program holds.
ProcessResult RunProcessMeasured(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& input, const std::string& cwd);

// Runs body in a child process that file permissions hold for (as the user
// nobody when the tests run as root) and gives body's result, 0-255 (-1
// when the child did not exit). The files it touches must be open to that
// user: the test directory, for one, is the tests' own.
int RunWithoutRoot(const std::function<int()>& body);
// The built program.
std::string ProgramBinary();
// The strace program found on PATH, or "" when there is none (the kill
// tests skip then).
std::string FindStrace();
// What a shell command writes to standard output (sh -c).
std::string Shell(const std::string& command);

// Runs the real CHECK on the data set dataName in directory dir and expects
// it sound: no finding on standard output, exit status 0. A job that left
// the data set behind calls it at its end.
void ExpectSoundDataSet(const std::string& dir, const std::string& dataName);

// Little-endian helpers for byte-exact checks.
std::string Le16(int16_t v);
int16_t ReadLe16(const std::string& bytes, std::size_t at);

}  // namespace kalvost::test
