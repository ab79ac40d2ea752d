// Whether a file is there, as a find-first on its name tells, and the
// message that reports a result code.
#pragma once

#include <string_view>

namespace kalvost {

// Expected results of CheckFileStatus.
constexpr int expectExists = 0;   // the lookup found the file
constexpr int expectAbsent = 18;  // "no more files": it is not there

// The DOS result of a find-first on name (0 found). After Esc, or for an
// empty name, nothing is looked up: "not found". A disk fault that the
// user did not retry is a run-time error (it unwinds).
int LookUpFile(std::string_view name);
// The message for a file result code as CheckFileStatus reports it: 9 the
// file exists, 8 not found, 11 path not found, 10 access denied, 12 any
// other fault.
int FileStatusMessage(int code);

}  // namespace kalvost
