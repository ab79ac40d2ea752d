// Jobs that were stopped among their last steps, finished by the next run
// (see platform/journal.h for how a job writes those steps down, and
// schema/job_journal.h for the journals of jobs).
//
// A job that switches a data set from its old files to new ones (the text
// conversions, the sorts, the import) writes a journal first; when it is
// stopped before the journal is gone, the next job on that data set takes
// the remaining steps, rebuilds the indexes when the journal asks for it,
// says so, and ends: the user then runs the job they wanted on a whole data
// set. A half-made new data set found this way is removed.
#pragma once

#include <string_view>

#include "schema/job_journal.h"

namespace kalvost {

// Whether a stopped job of this data file was finished (or its half-made
// files removed) just now: the command then ends, the screen and the result
// line have said what was done. The hidden temporaries that killed runs left
// in the data file's directory go first. A step that fails ends the program
// through the storage error exit, which names the job to run again.
// REQUIRES: no file of the data set is open.
bool FinishStoppedJob(std::string_view dataName);

}  // namespace kalvost
