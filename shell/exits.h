// The ends of the program that any layer may take. A leaf header: it
// includes nothing above platform/.
#pragma once

#include <string_view>

namespace kalvost {

// Draws the banner, writes text on row 24 and ends the program (unwinding
// to main; the exit code is 0).
[[noreturn]] void FatalExit(std::string_view text);
// The exit hook for run-time errors: FatalExit with "DOS Fehler: " + code.
[[noreturn]] void ReportRunError(int code);

}  // namespace kalvost
