// Start-up, the dispatch of the first argument (the keywords are in
// command_table.h), and the ends of the program.
//
// The program runs the one command its first argument names and ends; there
// is no loop over commands. Whatever the command did, the program ends
// through FatalExit, which draws the banner and unwinds to main.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_string.h"
#include "run/exits.h"
#include "run/shell_state.h"

namespace kalvost {

// The main routine. args are the command-line arguments after the
// program's name.
void RunCommand(const std::vector<std::string>& args);
void InitConsole();
void FindProgramBase();
std::string CurrentDirectory();

// The program entry: runs the command line (the arguments after the
// program's name) and ends; the console is handed back before it returns.
// Gives the exit status (ExitStatus, result_line.h).
int RunProgram(const std::vector<std::string>& args);

// Every subsystem's state back to program start (tests start from here).
void ResetProgramState();

}  // namespace kalvost
