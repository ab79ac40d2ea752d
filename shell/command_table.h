// The command table: every command the first argument can name, with its
// keywords, the routine that runs it and its line in --help. It is the one
// place a command is listed in the code: the dispatch, --help and (through
// --help) the bash completion read it, and the tests check the manual page
// and the README against it.
#pragma once

#include <string_view>
#include <vector>

namespace kalvost {

// The routine of a command: it runs the whole job and returns; the program
// then ends (startup.h).
using CommandRoutine = void (*)();

struct Command {
  std::string_view keyword;                  // the long keyword, upper case; empty: none
  std::vector<std::string_view> shortForms;  // each with its leading slash; may be none
  CommandRoutine run;                        // nullptr: not bound in this build
  std::string_view help;                     // its line in --help
};

// The commands in the order of --help.
const std::vector<Command>& CommandTable();

// A keyword of the table and the routine it runs.
struct KeywordEntry {
  std::string_view keyword;
  CommandRoutine run;
};
// The keywords in the order the dispatch compares them: per command of the
// table its long keyword, then its short forms.
const std::vector<KeywordEntry>& KeywordTable();

// Runs the command of the upper-cased keyword: it is compared exactly, in
// table order, with every keyword, and each one that matches runs its
// routine. Gives false when none did (an unknown keyword).
bool RunKeyword(std::string_view keyword);

}  // namespace kalvost
