#include "maintenance/stopped_jobs.h"

#include "maintenance/index_rebuild.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "schema/mask.h"
#include "shell/resources.h"
#include "shell/result_line.h"
#include "shell/shell_state.h"
#include "storage/record_file.h"

namespace kalvost {

namespace {

// Ends the program with the failed step's code; the next run finishes.
[[noreturn]] void JournalFailed(int code, const host::Journal& journal) {
  StorageErrorExit(code, journal.data, ResultTextOf(kStopNamesTheJob, {journal.job}));
}

// The text on the message row (names by their last part) and the result.
void Tell(ResultText id, std::string_view first, std::string_view second, bool firstIsName) {
  std::string shown = firstIsName ? ResultTextOf(id, {PathLastPart(first), second})
                                  : ResultTextOf(id, {first, PathLastPart(second)});
  ShowTextAndWait(shown);
  ReportDone(id, {first, second});
}

void Undo(host::Journal& journal) {
  int code = host::RunJournal(journal);
  if (code != host::fileerr::kOk) JournalFailed(code, journal);
  Tell(kHalfMadeRemoved, journal.data, journal.job, true);
}

void Redo(host::Journal& journal) {
  int code = host::RunJournal(journal);
  if (code != host::fileerr::kOk) JournalFailed(code, journal);
  if (journal.rebuildIndexes) {
    shell.dataName = journal.data;
    DeriveDataNames(shell.dataName.view());
    ReadCurrentMask();
    if (HasIndexedField()) RebuildAllIndexes();
    // The journal asked for the rebuild: it goes only once that is done.
  }
  code = host::RemoveJournal(journal.data);
  if (code != host::fileerr::kOk) JournalFailed(code, journal);
  Tell(kStoppedJobFinished, journal.job, journal.data, false);
}

// The journal of dataName, if there is one; a journal that cannot be read
// ends the program (it must not be passed over: it holds a job's last steps).
bool Find(std::string_view dataName, host::Journal& journal) {
  int code = host::ReadJournal(dataName, journal);
  if (code == host::fileerr::kFileNotFound) return false;
  if (code != host::fileerr::kOk) StorageErrorExit(code, host::JournalName(dataName));
  return true;
}

}  // namespace

bool FinishStoppedJob(std::string_view dataName) {
  host::Journal journal;
  if (!Find(dataName, journal)) return false;
  if (journal.kind == host::JournalKind::kUndo) {
    Undo(journal);
  } else {
    Redo(journal);
  }
  return true;
}

void ClearHalfMadeDataSet(std::string_view dataName) {
  host::Journal journal;
  if (!Find(dataName, journal)) return;
  if (journal.kind == host::JournalKind::kUndo) {
    Undo(journal);
  } else {
    Redo(journal);
  }
  ClearOutcome();
}

host::Journal NewJournal(std::string_view dataName) {
  host::Journal journal;
  journal.job = result.keyword;
  journal.data = std::string(dataName);
  return journal;
}

void RunJobJournal(host::Journal& journal) {
  int code = host::WriteJournal(journal);
  if (code != host::fileerr::kOk) {
    // Nothing has changed: the job ends as any failed job before its end.
    // A journal that took its name all the same (its directory's sync
    // failed) goes first; one that cannot go keeps its files, and the next
    // run finishes the job.
    if (host::RemoveJournal(journal.data) == host::fileerr::kOk) host::DiscardStagedFiles(journal);
    StorageErrorExit(code, host::JournalName(journal.data));
  }
  code = host::RunJournal(journal);
  if (code != host::fileerr::kOk) JournalFailed(code, journal);
}

void NoteMadeFiles(std::string_view dataName, const std::vector<std::string>& made) {
  host::Journal journal = NewJournal(dataName);
  journal.kind = host::JournalKind::kUndo;
  journal.phases.resize(1);
  for (const std::string& name : made) {
    host::JournalStep step;
    step.kind = host::StepKind::kDelete;
    step.from = name;
    journal.phases[0].push_back(std::move(step));
  }
  int code = host::WriteJournal(journal);
  if (code != host::fileerr::kOk) JournalFailed(code, journal);
}

void RemoveJobJournal(std::string_view dataName) {
  int code = host::RemoveJournal(dataName);
  if (code != host::fileerr::kOk) StorageErrorExit(code, host::JournalName(dataName));
}

}  // namespace kalvost
