#include "browse/browse_changes.h"

#include <cstring>
#include <string>

#include "browse/browse_state.h"
#include "exchange/data_set.h"
#include "maintenance/index_rebuild.h"
#include "maintenance/text_forms.h"
#include "platform/journal.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "run/shell_state.h"
#include "schema/data_set_lock.h"
#include "schema/job_journal.h"
#include "storage/index_file.h"
#include "storage/record_file.h"
#include "storage/storage_state.h"

namespace kalvost {

namespace {

constexpr auto kRecordBytes = static_cast<int64_t>(sizeof(DataRecord));

std::string Bytes(const void* data, std::size_t size) { return {static_cast<const char*>(data), size}; }

void AddPatch(host::Journal& journal, int64_t offset, std::string bytes) {
  host::JournalStep step;
  step.kind = host::StepKind::kPatch;
  step.from = journal.data;
  step.offset = offset;
  step.bytes = std::move(bytes);
  journal.phases[0].push_back(std::move(step));
}

// The header's four words as the change leaves them.
std::string HeaderWords(int16_t firstFree, int16_t freeCount, int16_t rootPage, int16_t length) {
  const int16_t words[4] = {firstFree, freeCount, rootPage, length};
  return Bytes(words, sizeof words);
}

// Steps 2 and 3 of the change (see the header), under the exclusive lock.
// Ends the program through the storage error exit on a damaged free list
// or a full file, before anything is written.
ChangeOutcome PlanChange(BrowseChange kind, const DataRecord& record, int16_t& recordNo, host::Journal& journal) {
  const std::string name = shell.dataName.str();
  RecordFile f;
  OpenRecordFile(f, name, static_cast<int>(kRecordBytes), host::Access::kReadOnly);
  if (!storage.storageOk) StorageErrorExit(host::fileerr::kFileNotFound, name);
  journal = NewJournal(name);
  journal.rebuildIndexes = HasIndexedField();
  journal.phases.resize(1);
  DataRecord onDisk{};
  if (kind != BrowseChange::kNew) {
    if (recordNo >= f.fileLength) {
      CloseRecordFile(f);
      return ChangeOutcome::kChangedElsewhere;
    }
    ReadRecord(f, recordNo, &onDisk);
    if (std::memcmp(&onDisk, &browse.shown, sizeof onDisk) != 0) {
      CloseRecordFile(f);
      return ChangeOutcome::kChangedElsewhere;
    }
  }
  switch (kind) {
    case BrowseChange::kEdit:
      AddPatch(journal, recordNo * kRecordBytes, Bytes(&record, sizeof record));
      break;
    case BrowseChange::kNew: {
      int16_t firstFree = f.firstFree;
      int16_t length = f.fileLength;
      if (firstFree == -1) {
        if (length >= kMaxRecords) StorageErrorExit(kRecordFileFull, name);
        recordNo = length++;
      } else {
        // The record taken must be free and inside the file.
        if (firstFree < 1 || firstFree >= length || f.freeCount < 1) ReportFreeListDamage(f);
        DataRecord freeRecord{};
        ReadRecord(f, firstFree, &freeRecord);
        if (freeRecord.status == 0 || freeRecord.status < -1 || freeRecord.status >= length) ReportFreeListDamage(f);
        recordNo = firstFree;
        firstFree = freeRecord.status;
      }
      const int16_t freeCount = static_cast<int16_t>(f.freeCount - (recordNo == f.firstFree ? 1 : 0));
      AddPatch(journal, 0, HeaderWords(firstFree, freeCount, f.rootPage, length));
      DataRecord added = record;
      added.status = 0;
      AddPatch(journal, recordNo * kRecordBytes, Bytes(&added, sizeof added));
      break;
    }
    case BrowseChange::kDelete: {
      DataRecord freed = onDisk;
      freed.status = f.firstFree;
      freed.textLink = 0;
      AddPatch(journal, 0,
               HeaderWords(recordNo, static_cast<int16_t>(f.freeCount + 1), f.rootPage, f.fileLength));
      AddPatch(journal, recordNo * kRecordBytes, Bytes(&freed, sizeof freed));
      // The text file of the record, in the unlimited form, goes aside.
      if (onDisk.textLink != 0 && ExtFileAbsent(name)) {
        const std::string text = TextFilePath(name, recordNo);
        if (TextFileThere(nullptr, text)) {
          host::JournalStep move;
          move.kind = host::StepKind::kMove;
          move.from = text;
          move.to = AsideName(text, nullptr);
          journal.phases[0].push_back(std::move(move));
        }
      }
      break;
    }
  }
  CloseRecordFile(f);
  return ChangeOutcome::kWritten;
}

}  // namespace

ChangeOutcome WriteBrowseChange(BrowseChange kind, const DataRecord& record, int16_t& recordNo) {
  const std::string name = shell.dataName.str();
  CloseDataSet();
  // The browse's shared lock is the only lock of the run: it is dropped and
  // the exclusive one taken (the run's own shared lock would stand in its
  // way), and the other way round after the change. A data set the user
  // gave up on (another run holds it, or its lock could not be taken: the
  // error is reported) ends the browse.
  ReleaseDataSetLocks();
  if (!LockDataSet(name, LockKind::kExclusive)) return ChangeOutcome::kNotLocked;
  host::Journal journal;
  const ChangeOutcome outcome = PlanChange(kind, record, recordNo, journal);
  if (outcome == ChangeOutcome::kWritten) {
    RunJobJournal(journal);
    if (journal.rebuildIndexes) {
      // A rebuild that could not open the data file leaves the journal
      // for the next run, which tries again.
      if (RebuildAllIndexes()) RemoveJobJournal(name);
    }
  }
  ReleaseDataSetLocks();
  if (!LockDataSet(name, LockKind::kShared)) return outcome;
  InitPageCache();
  if (!exchange::OpenDataFileAndIndexes(host::Access::kReadOnly)) ReportError(Message(17), name);
  return outcome;
}

}  // namespace kalvost
