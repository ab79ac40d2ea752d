// How the program ends.
//
// Every end of the program (the normal end, the storage error exit, a sort
// error, a run-time error) unwinds to main, which draws the last screen,
// hands the terminal back, and lets every open file be flushed and closed
// as DOS closed them at the end of a process. The exit code is always 0.
#pragma once

#include <string>
#include <string_view>

namespace kalvost::host {

// Thrown to end the program once its last screen has been written.
struct ProgramEnd {};

// Thrown for an I/O failure that no dialogue checks; main turns it into
// the run-time error text with this DOS-style number. `file` is the host
// path of the file concerned, when known.
struct RunError {
  int code;
  std::string file;
};

[[noreturn]] inline void EndProgram() { throw ProgramEnd{}; }
[[noreturn]] inline void ThrowRunError(int code, std::string_view file = {}) {
  throw RunError{code, std::string(file)};
}

}  // namespace kalvost::host
