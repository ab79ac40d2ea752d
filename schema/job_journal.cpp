#include "schema/job_journal.h"

#include "console/message_wait.h"
#include "platform/dos_path.h"
#include "platform/file_results.h"
#include "platform/temporaries.h"
#include "storage/record_file.h"

namespace kalvost {

namespace {

// Ends the program with the failed step's code; the next run finishes.
[[noreturn]] void JournalFailed(int code, const host::Journal& journal) {
  StorageErrorExit(code, journal.data, ResultTextOf(kStopNamesTheJob, {journal.job}));
}

}  // namespace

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
  FinishJournal(journal);
}

void FinishJournal(host::Journal& journal) {
  int code = host::RunJournal(journal);
  if (code != host::fileerr::kOk) JournalFailed(code, journal);
}

void RemoveJobJournal(std::string_view dataName) {
  int code = host::RemoveJournal(dataName);
  if (code != host::fileerr::kOk) StorageErrorExit(code, host::JournalName(dataName));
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
  if (code != host::fileerr::kOk) StorageErrorExit(code, host::JournalName(dataName));
}

bool FindJournal(std::string_view dataName, host::Journal& journal) {
  int code = host::ReadJournal(dataName, journal);
  if (code == host::fileerr::kFileNotFound) return false;
  if (code != host::fileerr::kOk) StorageErrorExit(code, host::JournalName(dataName));
  return true;
}

void TellStoppedJob(ResultText id, const host::Journal& journal) {
  // On the message row the data file by its last part, so the text fits.
  const bool dataFirst = id == kHalfMadeRemoved;
  std::string_view data = journal.data;
  ShowTextAndWait(dataFirst ? ResultTextOf(id, {PathLastPart(data), journal.job})
                            : ResultTextOf(id, {journal.job, PathLastPart(data)}));
  if (dataFirst) {
    ReportDone(id, {data, journal.job});
  } else {
    ReportDone(id, {journal.job, data});
  }
}

namespace {

// An undo journal that cuts or patches a file puts an existing data file
// back as it was (a stopped import); one that only deletes removes a
// half-made data set.
bool PutsFileBack(const host::Journal& journal) {
  for (const std::vector<host::JournalStep>& phase : journal.phases)
    for (const host::JournalStep& step : phase)
      if (step.kind == host::StepKind::kTruncate || step.kind == host::StepKind::kPatch) return true;
  return false;
}

}  // namespace

void UndoHalfMade(host::Journal& journal) {
  FinishJournal(journal);
  TellStoppedJob(PutsFileBack(journal) ? kStoppedJobUndone : kHalfMadeRemoved, journal);
}

bool ClearHalfMadeDataSet(std::string_view dataName) {
  (void)host::RemoveStaleTemporaries(dataName);
  host::Journal journal;
  if (!FindJournal(dataName, journal) || journal.kind != host::JournalKind::kUndo) return false;
  UndoHalfMade(journal);
  return true;
}

}  // namespace kalvost
