// Jobs that were stopped among their last steps, finished or undone by the
// next run (see platform/journal.h for how a job writes those steps down).
//
// A job that switches a data set from its old files to new ones (the text
// conversions, the sorts, the import) writes a journal first; when it is
// stopped before the journal is gone, the next job on that data set takes
// the remaining steps, rebuilds the indexes when the journal asks for it,
// says so, and ends: the user then runs the job they wanted on a whole data
// set. A job that makes a new data set (the sort into another file, a new
// data file) writes an undo journal of what it has made; when such a job is
// stopped, the next run that would make that data set, or opens it,
// removes the half-made files first and says so.
#pragma once

#include <string>
#include <string_view>

#include "platform/journal.h"

namespace kalvost {

// Whether a stopped job of this data file was finished (or its half-made
// files removed) just now: the command then ends, the screen and the result
// line have said what was done. A step that fails ends the program through
// the storage error exit, which names the job to run again.
// REQUIRES: no file of the data set is open.
bool FinishStoppedJob(std::string_view dataName);
// Before a new data set of that name is made: the files a stopped job
// made of it are removed (said on the message row); nothing happens
// without such a journal. A redo journal of that name is finished as
// FinishStoppedJob does.
void ClearHalfMadeDataSet(std::string_view dataName);

// The journal of a job about to switch the data set dataName; `job` is
// the keyword it was started with.
host::Journal NewJournal(std::string_view dataName);
// Writes the journal and takes its steps; failures end the program through
// the storage error exit (the journal then stays for the next run, which the
// exit names).
void RunJobJournal(host::Journal& journal);
// The undo journal of a job that makes the new data set dataName, listing
// what it has made so far; rewritten as more is made.
void NoteMadeFiles(std::string_view dataName, const std::vector<std::string>& made);
// The job's journal goes: after the index rebuild it asked for, or when the
// new data set it was making is whole.
void RemoveJobJournal(std::string_view dataName);

}  // namespace kalvost
