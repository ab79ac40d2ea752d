// The findings of CHECK: what is wrong with a file of a data set and what
// mends it, one line each, and the list a check collects.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run/result_line.h"

namespace kalvost {

// What mends a finding: a job of this program, or nothing it can do.
enum class Mend { kNothing, kRestoreIndex, kSortInPlace, kToUnlimited, kToLimited, kModifyMask };

struct Finding {
  std::string file;  // the file concerned, as named for the data set
  std::string what;  // what is wrong, with how many records or pages
  Mend mend = Mend::kNothing;
};

struct CheckState {
  std::vector<Finding> findings;
  int filesRead = 0;  // the files of the data set the check read
};

extern CheckState check;

void ResetCheckState();

void AddFinding(std::string_view file, ResultText what, std::initializer_list<ResultArg> args, Mend mend);
// The keyword of the job that mends it (empty for kNothing).
std::string_view MendKeyword(Mend mend);
// "mend: RESTOREINDEX", or that the program can do nothing.
std::string MendText(Mend mend);
// "ADR.1ID: 3 records without an entry - mend: RESTOREINDEX".
std::string FindingLine(const Finding& f);

}  // namespace kalvost
