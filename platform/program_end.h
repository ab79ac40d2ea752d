// How the program ends: one kind of end, carrying its reason.
//
// Every end of the program (a command's end, FatalExit, the storage error
// exit, a sort error, a run-time error) unwinds to the shell as a
// ProgramEnd. Nothing on the way draws it: the shell paints the last
// screen from the reason (rows 23-24, or the banner and row 24), writes
// the result line, hands the terminal back and sets the exit status, and
// every open file is flushed and closed as DOS closed them at the end of a
// process. Code on the way may catch an end to put its own files right
// (and rethrow it, or a ProgramEnd that says more).
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace kalvost::host {

enum class EndReason {
  kFinished,      // the command ended, or FatalExit: `text` on row 24 (may be empty)
  kStorageError,  // a record or index file failed: `code`, `file`, `advice`
  kRunError,      // an I/O failure that no dialogue checks: DOS number `code`
};

struct ProgramEnd {
  EndReason reason = EndReason::kFinished;
  // kFinished: the text for row 24.
  std::string text;
  // kStorageError: the storage result; kRunError: the DOS error number.
  int code = 0;
  // The file concerned (may be empty): its name as the database names it,
  // except for kRunError, where it is the host path.
  std::string file;
  // kStorageError: what to do about it, shown on row 24 below the error.
  std::string advice;
  // kStorageError: rows 23 and 24 are cleared before the error is shown
  // (an end that the job reports over its own progress rows).
  bool clearRows = false;
};

// The form of an end for a run-time error, so that code which can put a
// failed write right catches just these.
struct RunError : ProgramEnd {
  RunError(int dosCode, std::string_view hostPath) {
    reason = EndReason::kRunError;
    code = dosCode;
    file = std::string(hostPath);
  }
};

[[noreturn]] inline void EndProgram(ProgramEnd end = {}) { throw std::move(end); }
[[noreturn]] inline void ThrowRunError(int code, std::string_view file = {}) { throw RunError(code, file); }

}  // namespace kalvost::host
