// The ends of the program that any layer may take, and the texts that an
// end is shown and reported with. A leaf: it draws nothing; the shell
// paints an end when it reaches main's side (see platform/program_end.h).
#pragma once

#include <string>
#include <string_view>

#include "platform/program_end.h"

namespace kalvost {

// Ends the program (unwinding to the shell): the banner is drawn and
// text written on row 24. A text not reported otherwise is the run's
// error, with `file` as the file concerned.
[[noreturn]] void FatalExit(std::string_view text, std::string_view file = {});

// The first part of a storage error's text: "Missing File: ", the
// ambiguous-name text, or "Databank Error: [" code "] ".
std::string StorageErrorPrefix(int code);
// Row 23 of a storage error end (from column 3): the prefix and the file's
// name, shown by its end when the row is too short.
std::string StorageErrorRow(const host::ProgramEnd& end);
// What the result line says of a storage error end: the prefix, and the
// advice after it.
std::string StorageErrorResult(const host::ProgramEnd& end);
// Row 24 of a run-time error end: "DOS Fehler: " and the number.
std::string RunErrorText(const host::ProgramEnd& end);

}  // namespace kalvost
