// The journals of the jobs (platform/journal.h says what a journal is):
// written and taken for a job, and the half-made data sets that a stopped
// job left, removed before a new data set of that name is made.
//
// A job that makes a new data set (the sort into another file, a new data
// file) first writes an undo journal that lists what it will have made,
// before it makes it, and removes the journal once the data set is whole.
// When such a job is stopped, the next run that would make that data set, or
// opens it, removes the listed files and says so: a half-made data set
// never passes as complete and never blocks the rerun.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/journal.h"
#include "run/result_line.h"

namespace kalvost {

// A journal of the running job (its keyword) for the data file dataName.
host::Journal NewJournal(std::string_view dataName);
// Writes the journal and takes its steps. A journal that cannot be written
// ends the program through the storage error exit with nothing changed (its
// staged files removed); a step that fails ends it naming the job to run
// again, and the journal stays for that run.
void RunJobJournal(host::Journal& journal);
// Takes the steps left of a journal read from the disk, the same way.
void FinishJournal(host::Journal& journal);
// The job's journal goes: after the index rebuild it asked for, or when the
// new data set it was making is whole.
void RemoveJobJournal(std::string_view dataName);

// The undo journal of a job that makes the new data set dataName: the files
// it will have made (each removed by the undo only if it is there).
void NoteMadeFiles(std::string_view dataName, const std::vector<std::string>& made);
// Before a new data set of that name is made: the files a stopped job made
// of it are removed, said on the message row and as the run's result; true
// then, and the command ends (the next run makes the data set). Nothing
// happens without an undo journal.
bool ClearHalfMadeDataSet(std::string_view dataName);
// The undo of a journal just read: its files removed, said on the screen
// and as the run's result.
void UndoHalfMade(host::Journal& journal);
// The journal of dataName, if there is one; one that cannot be read ends the
// program (it holds a job's last steps and must not be passed over).
bool FindJournal(std::string_view dataName, host::Journal& journal);
// The message row and the result line: id with the job and the data file.
void TellStoppedJob(ResultText id, const host::Journal& journal);

}  // namespace kalvost
