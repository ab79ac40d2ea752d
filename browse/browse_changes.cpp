#include "browse/browse_changes.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "browse/browse_state.h"
#include "exchange/data_set.h"
#include "maintenance/index_rebuild.h"
#include "maintenance/text_forms.h"
#include "platform/dos_path.h"
#include "platform/file_batches.h"
#include "platform/journal.h"
#include "platform/text_files.h"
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

// Where a record added to f goes, and the header's free words after it.
struct TakenRecord {
  int16_t recordNo;
  int16_t firstFree;
  int16_t freeCount;
  int16_t length;
};

// The first free record (the list checked as far as it is used), or a new
// one at the end. Ends the program through the storage error exit on a
// damaged free list or a full file. Record is f's record type; its first
// word links a free record to the next.
template <typename Record>
TakenRecord TakeRecord(RecordFile& f, const std::string& name) {
  TakenRecord taken{-1, f.firstFree, f.freeCount, f.fileLength};
  if (taken.firstFree == -1) {
    if (taken.length >= kMaxRecords) StorageErrorExit(kRecordFileFull, name);
    taken.recordNo = taken.length++;
    return taken;
  }
  if (taken.firstFree < 1 || taken.firstFree >= taken.length || taken.freeCount < 1) ReportFreeListDamage(f);
  Record freeRecord{};
  ReadRecord(f, taken.firstFree, &freeRecord);
  if (freeRecord.status == 0 || freeRecord.status < -1 || freeRecord.status >= taken.length) ReportFreeListDamage(f);
  taken.recordNo = taken.firstFree;
  taken.firstFree = freeRecord.status;
  --taken.freeCount;
  return taken;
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
      const TakenRecord taken = TakeRecord<DataRecord>(f, name);
      recordNo = taken.recordNo;
      AddPatch(journal, 0, HeaderWords(taken.firstFree, taken.freeCount, f.rootPage, taken.length));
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

// Steps 1, 4 and 5 of a change (see the header) around `plan`, which
// reads what it needs under the exclusive lock and fills the journal.
ChangeOutcome UnderExclusiveLock(const std::function<ChangeOutcome(host::Journal&)>& plan) {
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
  const ChangeOutcome outcome = plan(journal);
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

// The record as the browse showed it, read again: false when it is not.
bool StillAsShown(RecordFile& f, int16_t recordNo, DataRecord& onDisk) {
  if (recordNo >= f.fileLength) return false;
  ReadRecord(f, recordNo, &onDisk);
  return std::memcmp(&onDisk, &browse.shown, sizeof onDisk) == 0;
}

// The extension record of a text of these lines (at most 10 of 80): a line
// the text does not have holds one NUL, as the conversion makes it.
ExtRecord ExtRecordOf(const std::vector<std::string>& lines) {
  ExtRecord record{};
  std::memset(&record, 0, sizeof record);
  for (std::size_t i = 0; i < 10; ++i) {
    ExtLine& line = record.lines[i];
    if (i >= lines.size()) {
      line.length = 1;
      continue;
    }
    const std::size_t n = std::min<std::size_t>(lines[i].size(), sizeof line.text);
    line.length = static_cast<uint8_t>(n);
    std::memcpy(line.text, lines[i].data(), n);
  }
  return record;
}

// The text in the limited form: its extension record written over, or a
// new one (the free list first) linked from the record.
void PlanExtText(host::Journal& journal, int16_t recordNo, const DataRecord& onDisk,
                 const std::vector<std::string>& lines) {
  const std::string extName = SiblingName(journal.data, ext::kExtension);
  RecordFile x;
  OpenRecordFile(x, extName, static_cast<int>(sizeof(ExtRecord)), host::Access::kReadOnly);
  if (!storage.storageOk) StorageErrorExit(host::fileerr::kFileNotFound, extName);
  const ExtRecord text = ExtRecordOf(lines);
  int16_t link = onDisk.textLink;
  host::JournalStep step;
  step.kind = host::StepKind::kPatch;
  step.from = extName;
  if (link < 1 || link >= x.fileLength) {
    const TakenRecord taken = TakeRecord<ExtRecord>(x, extName);
    link = taken.recordNo;
    step.offset = 0;
    step.bytes = HeaderWords(taken.firstFree, taken.freeCount, x.rootPage, taken.length);
    journal.phases[0].push_back(step);
    DataRecord linked = onDisk;
    linked.textLink = link;
    AddPatch(journal, recordNo * kRecordBytes, Bytes(&linked, sizeof linked));
  }
  step.offset = static_cast<int64_t>(link) * static_cast<int64_t>(sizeof(ExtRecord));
  step.bytes = Bytes(&text, sizeof text);
  journal.phases[0].push_back(step);
  CloseRecordFile(x);
}

// The text in the unlimited form: its text file made anew under a hidden
// name, put in place by the journal; a record without a text links its own.
// False when a file of that name is there that the record does not own.
bool PlanTextFile(host::Journal& journal, int16_t recordNo, const DataRecord& onDisk,
                  const std::vector<std::string>& lines) {
  const std::string name = TextFilePath(journal.data, recordNo);
  if (onDisk.textLink == 0 && TextFileThere(nullptr, name)) {
    RefuseTakenTextFile(name);
    return false;
  }
  std::vector<host::StagedFile> staged;
  host::BeginFileBatch();
  try {
    host::TextFile file;
    int code = host::CreateTextFile(file, name);
    if (code != host::fileerr::kOk) StorageErrorExit(code, name);
    for (const std::string& line : lines) host::WriteTextLine(file, line);
    host::CloseTextFile(file);
    code = host::StageFileBatch(staged);
    if (code != host::fileerr::kOk) StorageErrorExit(code, name);
  } catch (...) {
    host::AbandonFileBatch();
    throw;
  }
  host::AddPlaceSteps(journal.phases[0], staged);
  if (onDisk.textLink != recordNo) {
    DataRecord linked = onDisk;
    linked.textLink = recordNo;
    AddPatch(journal, recordNo * kRecordBytes, Bytes(&linked, sizeof linked));
  }
  return true;
}

}  // namespace

ChangeOutcome WriteBrowseChange(BrowseChange kind, const DataRecord& record, int16_t& recordNo) {
  return UnderExclusiveLock([&](host::Journal& journal) { return PlanChange(kind, record, recordNo, journal); });
}

ChangeOutcome WriteBrowseText(const std::vector<std::string>& lines) {
  const int16_t recordNo = browse.shownNo;
  return UnderExclusiveLock([&](host::Journal& journal) {
    const std::string name = shell.dataName.str();
    RecordFile f;
    OpenRecordFile(f, name, static_cast<int>(kRecordBytes), host::Access::kReadOnly);
    if (!storage.storageOk) StorageErrorExit(host::fileerr::kFileNotFound, name);
    DataRecord onDisk{};
    const bool same = StillAsShown(f, recordNo, onDisk);
    CloseRecordFile(f);
    if (!same) return ChangeOutcome::kChangedElsewhere;
    journal = NewJournal(name);
    journal.phases.resize(1);
    // The indexes hold no text: nothing to rebuild.
    if (!ExtFileAbsent(name)) {
      PlanExtText(journal, recordNo, onDisk, lines);
    } else if (!PlanTextFile(journal, recordNo, onDisk, lines)) {
      return ChangeOutcome::kNotWritten;
    }
    return ChangeOutcome::kWritten;
  });
}

}  // namespace kalvost
