// CHECK and /CHECK: tells whether a data set is sound and what mends each
// finding, without changing a byte of it. The data set is locked shared,
// as a reader locks it; a stopped job of it is reported, not finished. In
// the dialogue the findings are a list on the screen; from the command line
// (`kalvost CHECK DATA`) they go to standard output, one a line. The result
// line sums them up, and with KALVOST_EXIT_STATUS=1 the exit status is 0
// for a sound data set, 3 with findings, 2 when the check could not run.
#pragma once

namespace kalvost {

void RunCheck();

}  // namespace kalvost
