// The ends of the program that any layer may take. A leaf header: it
// includes nothing above platform/.
#pragma once

#include <string_view>

namespace kalvost {

// Draws the banner, writes text on row 24 and ends the program (unwinding
// to main). A text not reported otherwise is the run's error.
[[noreturn]] void FatalExit(std::string_view text);
// The exit hook for run-time errors: FatalExit with "DOS Fehler: " + code;
// the file concerned goes into the result line.
[[noreturn]] void ReportRunError(int code, std::string_view file = {});

}  // namespace kalvost
