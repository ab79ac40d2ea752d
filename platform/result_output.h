// The result line's way to standard error. Into a file or a pipe it goes
// as UTF-8, for scripts. On a terminal it is written in the terminal's
// character set (the locale's; a character the set lacks as the ASCII
// stand-in the screen shows), and not at all when that terminal shows the
// last screen of the dialogue: the screen says how the job ended, and a
// line below it would scroll its title line out of view.
#pragma once

#include <string>
#include <string_view>

namespace kalvost::host {

// The line (CP437) as the locale's character set has it: control codes
// as \xHH (see Cp437ToTerminalText), every other character as itself
// where the set holds it, else its ASCII stand-in. REQUIRES: the locale is
// set up (setlocale).
std::string LocaleTerminalText(std::string_view cp437Line);
// Writes the result line (CP437) to standard error as said at the top.
void PrintResultLine(const std::string& cp437Line);

}  // namespace kalvost::host
