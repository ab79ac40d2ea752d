// Start-up, the keyword table and its dispatch, and the ends of the program.
//
// The program runs the one command its first argument names and ends; there
// is no loop over commands. Whatever the command did, the program ends
// through FatalExit, which draws the banner and unwinds to main.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_string.h"

namespace kalvost {

// The file-type extensions.
namespace ext {
inline constexpr std::string_view kData = ".DTA", kIndex = ".IDX", kMask = ".MSK", kCharSet = ".SET",
                                  kMessages = ".MSG", kHelp = ".HLP", kDates = ".DTE", kText = ".TEX",
                                  kExtension = ".EXT", kTransfer = ".TRF", kExport = ".TXT", kEnvelope = ".ENV";
}

struct ShellState {
  FileName programBase;     // directory and upper-cased name of the program, no extension
  FileName startDirectory;  // current directory at start, ending in "/"
  FileName dataName;
  FileName maskName;
  FileName targetDataName;
  FileName targetMaskName;
  FileName transferName;
  FileName charSetName;
  bool exitHookInstalled = false;
};

extern ShellState shell;

void ResetShellState();

// A command of the keyword table.
using CommandRoutine = void (*)();
struct KeywordEntry {
  std::string_view keyword;
  CommandRoutine run;  // nullptr: not bound in this build
};
// The 31 keywords in table order.
const std::vector<KeywordEntry>& KeywordTable();

// The main routine. args are the command-line arguments after the
// program's name.
void RunCommand(const std::vector<std::string>& args);
void InitConsole();
void FindProgramBase();
std::string CurrentDirectory();
[[noreturn]] void FatalExit(std::string_view text);
// The exit hook for run-time errors: FatalExit with "DOS Fehler: " + code.
[[noreturn]] void ReportRunError(int code);

// The program entry: runs the command line (the arguments after the
// program's name) and ends; the console is handed back before it returns.
void RunProgram(const std::vector<std::string>& args);

// Every subsystem's state back to program start (tests start from here).
void ResetProgramState();

}  // namespace kalvost
