// The file-existence check of the dialogues, and the report of a file
// that could not be opened or made.
#pragma once

#include <string_view>

#include "console/file_lookup.h"

namespace kalvost {

// True when the lookup of name gives exactly `expected`; otherwise the
// mismatch is reported with messages 8 to 12, or, for a name that fits
// several files differing only in case, with ambiguousNameText and the name.
// Esc or an empty name: the step was cancelled (false).
bool CheckFileStatus(int expected, std::string_view name);
// A file that could not be opened or made, reported: a disk fault the
// user did not retry is a run-time error (the program ends with it on the
// message row), any other failure waits with FileStatusMessage(code) and
// is the run's error with the file's name.
void ReportFileFailure(int code, std::string_view name);

}  // namespace kalvost
