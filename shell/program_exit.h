// The last screen of a run: the shell paints the end that a run unwound
// with, from the reason it carries, and makes it the run's result.
#pragma once

#include "platform/program_end.h"

namespace kalvost {

// Paints `end` as the user sees it at the end of the program:
// - finished (FatalExit): the banner over rows 3-25, the text on row 24;
//   a text not reported otherwise becomes the run's error;
// - a storage error: its text on row 23 from column 3 in storageErrorAttr
//   and the advice on row 24 below it, no banner; it is the run's error;
// - a run-time error: "DOS Fehler: " and the number as FatalExit shows a
//   text; it is the run's error with its file. Only the first run-time
//   error is shown (the hook runs once), and none before the console is
//   set up.
// The cursor is left visible at row 25, column 1.
void PaintEnd(const host::ProgramEnd& end);

}  // namespace kalvost
