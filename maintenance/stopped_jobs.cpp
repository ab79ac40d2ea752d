#include "maintenance/stopped_jobs.h"

#include "maintenance/index_rebuild.h"
#include "platform/temporaries.h"
#include "run/shell_state.h"
#include "schema/data_set_lock.h"
#include "schema/mask.h"

namespace kalvost {

bool FinishStoppedJob(std::string_view dataName) {
  // What killed runs left half-written in the directory is of no use to
  // anyone (a journal's staged files are kept). A directory that cannot be
  // cleaned is no reason to stop the job.
  (void)host::RemoveStaleTemporaries(dataName);
  host::Journal journal;
  if (!FindJournal(dataName, journal)) return false;
  // The steps change the data set: a reader takes the exclusive lock now
  // (a job that was still running holds it: its journal is no stopped one).
  if (!LockDataSet(dataName, LockKind::kExclusive)) return true;
  if (!FindJournal(dataName, journal)) return false;
  if (journal.kind == host::JournalKind::kUndo) {
    UndoHalfMade(journal);
    return true;
  }
  FinishJournal(journal);
  if (journal.rebuildIndexes) {
    shell.dataName = journal.data;
    DeriveDataNames(shell.dataName.view());
    ReadCurrentMask();
    if (HasIndexedField()) RebuildAllIndexes();
    // The journal asked for the rebuild: it goes only once that is done.
    RemoveJobJournal(journal.data);
  }
  TellStoppedJob(kStoppedJobFinished, journal);
  return true;
}

}  // namespace kalvost
