#include "sorting/sort_commands.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "console/file_lookup.h"
#include "console/file_picker.h"
#include "console/file_status.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/message_wait.h"
#include "console/screen_writer.h"
#include "console/title_line.h"
#include "console/walk_display.h"
#include "exchange/transfer.h"
#include "maintenance/index_rebuild.h"
#include "maintenance/stopped_jobs.h"
#include "maintenance/text_forms.h"
#include "platform/block_files.h"
#include "platform/disk_faults.h"
#include "platform/dos_path.h"
#include "platform/file_ops.h"
#include "platform/file_results.h"
#include "platform/host_names.h"
#include "platform/strings.h"
#include "platform/work_file.h"
#include "run/exits.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "run/shell_state.h"
#include "schema/data_set_lock.h"
#include "schema/mask.h"
#include "schema/record_display.h"
#include "sorting/sort_engine.h"
#include "sorting/texts_after_sort.h"
#include "storage/index_file.h"
#include "storage/record_file.h"
#include "storage/storage_state.h"

namespace kalvost {

SortCommandState sorting;

void ResetSortCommandState() { sorting = SortCommandState{}; }

namespace {

constexpr int kRecordSize = 256;
constexpr std::size_t kKeyLimit = 80;

const MaskField& SortFieldOf(const MaskTable& mask) {
  return mask.fields[static_cast<std::size_t>(std::clamp<int>(sorting.sortField, 1, kMaxFields))];
}

// The sort key of a record: the sort field's characters as stored, cut to 80.
std::string_view SortKey(const DataRecord& record) {
  return FieldView(SortFieldOf(schema.currentMask), record.recordText).substr(0, kKeyLimit);
}

// The records the free list reaches, from the header's first free record
// on; a chain that loops or leaves the file ends there.
std::vector<bool> FreeChain(int64_t count) {
  std::vector<bool> onChain(static_cast<std::size_t>(std::max<int64_t>(count, 1)), false);
  CheckStorageResult(host::ReadBlock(sorting.source, 0, &sorting.record));
  int64_t r = sorting.record.status;  // the header's first word: the first free record
  while (r >= 1 && r < count && !onChain[static_cast<std::size_t>(r)]) {
    onChain[static_cast<std::size_t>(r)] = true;
    CheckStorageResult(host::ReadBlock(sorting.source, static_cast<int32_t>(r), &sorting.record));
    r = sorting.record.status;
  }
  return onChain;
}

// Reads every record of the file, the header first, into the engine.
void ReleaseRecords() {
  int64_t bytes = 0;
  CheckStorageResult(host::BlockFileBytes(sorting.source, bytes));
  const int64_t count = bytes / kRecordSize;
  const std::vector<bool> onChain = sorting.sortInPlace ? FreeChain(count) : std::vector<bool>{};
  sorting.kept.clear();
  sorting.droppedLinks.clear();
  for (int64_t r = 0; r < count && sortEngine.errorCode == sorterr::kOk; ++r) {
    CheckStorageResult(host::ReadBlock(sorting.source, static_cast<int32_t>(r), &sorting.record));
    // Record 0 is the header and never a record in use, whatever its first
    // word says: it must not come back as one.
    if (r == 0 && sorting.record.status == 0) sorting.record.status = -1;
    // Neither in use nor free: a damaged status word. Such a record is not
    // dropped in silence (see KeepDamagedRecords).
    if (sorting.sortInPlace && r > 0 && sorting.record.status != 0 && !onChain[static_cast<std::size_t>(r)])
      sorting.kept.push_back(sorting.record);
    if (r > 0 && sorting.record.status != 0 && sorting.record.textLink != 0)
      sorting.droppedLinks.push_back(sorting.record.textLink);
    SortRelease(&sorting.record);
  }
}

void ReturnRecords() {
  if (sorting.sortInPlace) {
    SortOutputInPlace();
  } else {
    SortOutputInto();
  }
}

void CreateTarget() {
  CreateRecordFile(sorting.targetDataFile, shell.targetDataName.view(), kRecordSize);
  // A name that cannot be a file: nothing has been written, and the data
  // file is as it was.
  if (!storage.storageOk) StorageErrorExit(host::fileerr::kCannotCreate);
  // Locked before it has its name: the sorted file that takes the data
  // file's name, or the new data file, is held by this run from the start,
  // so a job that comes to it later finds it held.
  if (!LockMadeFile(sorting.targetDataFile.file.fd, shell.targetDataName.view()))
    StorageErrorExit(host::fileerr::kInUse, shell.targetDataName.view());
}

void StartOutput() {
  sorting.recordsWritten = 0;
  ShowPleaseWait();
  WriteAt(23, 1, Spaces(80));
}

// 32 bits: five-digit postcodes are numbers users sort by.
int32_t NumberOf(std::string_view text) { return StrToLong(text); }

// a < b, byte by byte as unsigned codes, a prefix first.
int CompareBytes(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The record text of the target for a source record: every transferred
// source field, up to its first NUL, cut to its target field.
void TransferFields(const char* source, char* target) {
  std::memset(target, 0, kRecordTextLength);
  const MaskTable& to = schema.targetMask;
  for (int k = 1; k <= std::min<int>(schema.currentMask.fieldCount, kMaxFields); ++k) {
    int j = transfer.transferMap[static_cast<std::size_t>(k)];
    if (j < 1 || j > to.fieldCount) continue;
    TextSpan span = FieldSpan(to.fields[static_cast<std::size_t>(j)]);
    std::string_view text = ExtractFieldKey(source, k);
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(span.count));
    // Two fields sent to one: the later one alone, not a mix of both.
    std::memset(target + span.start, 0, static_cast<std::size_t>(span.count));
    std::memcpy(target + span.start, text.data(), n);
  }
}

// The undo journal of the new data set, before any of it is made: the data
// file and the index files of the target mask that are not there (a stopped
// run is undone by the next run; files the user had are never listed). The
// texts are added when their names are known (CopyTextsInto).
void NoteMadeTarget() {
  const std::string_view target = shell.targetDataName.view();
  sorting.madeFiles = {std::string(target)};
  ReadTargetMask();
  const MaskTable& mask = schema.targetMask;
  for (int n = 1; n <= std::min<int>(mask.fieldCount, kMaxFields); ++n) {
    if (mask.fields[static_cast<std::size_t>(n)].keyLength <= 0) continue;
    std::string name = IndexNameOf(target, n);
    if (LookUpFile(name) != host::fileerr::kOk) sorting.madeFiles.push_back(std::move(name));
  }
  NoteMadeFiles(target, sorting.madeFiles);
}

// A field that cannot be sorted on is said; Esc says nothing.
void RefuseSortField() {
  if (!NotCancelled()) return;
  ShowMessageAndWait(20);
  ReportError(Message(20), shell.maskName.view());
}

bool EditBound(int message, int setNo, DosString<66>& bound) {
  DosString<80> text = bound;
  PromptLine(message, setNo, 66, text);
  bound = text;
  return NotCancelled();
}

}  // namespace

bool SortKeyInRange(std::string_view key, bool numeric, std::string_view lower, std::string_view upper) {
  std::string_view low = key.substr(0, lower.size());
  std::string_view high = key.substr(0, upper.size());
  const bool unlimited = upper == "\xFF";
  if (numeric) {
    if (NumberOf(low) < NumberOf(lower)) return false;
    return unlimited || NumberOf(high) <= NumberOf(upper);
  }
  return CompareBytes(low, lower) >= 0 && CompareBytes(high, upper) <= 0;
}

bool PickSortSource(int m) {
  sorting.sortInPlace = false;
  console.defaultExtension = ext::kData;
  console.preselectedName = shell.dataName;
  PickFile(m);
  shell.dataName = console.pickedPath;
  if (CheckFileStatus(expectExists, shell.dataName.view())) {
    // The in-place sort changes the data set; the sort into another file
    // only reads it.
    if (!LockDataSet(shell.dataName.view(), m == 14 ? LockKind::kExclusive : LockKind::kShared)) return false;
    if (FinishStoppedJob(shell.dataName.view())) return false;
    DeriveDataNames(shell.dataName.view());
  }
  return CheckFileStatus(expectExists, shell.maskName.view());
}

bool ChooseSortField() {
  ClearWorkArea();
  ReadCurrentMask();
  ShowCurrentMask();
  ShowMessageLine(Message(19));
  const MaskTable& mask = schema.currentMask;
  int first = 0;
  for (int i = 1; i <= mask.fieldCount && first == 0; ++i)
    if (mask.fields[static_cast<std::size_t>(i)].length != 0) first = i;
  DosString<80> text = IntToStr(first);
  PromptLine(19, 5, 2, text);
  // Esc cancels, whatever the line held.
  if (!NotCancelled()) return false;
  sorting.sortField = StrToInt(text.view());
  return sorting.sortField >= 1 && sorting.sortField <= mask.fieldCount &&
         mask.fields[static_cast<std::size_t>(sorting.sortField)].length > 0;
}

void SortDataFile() {
  DrawSeparator();
  ShowTitleLine(shell.dataName.view());
  // Only read: the file being sorted is never written by the sort.
  storage.lastOpenedName = shell.dataName;
  CheckStorageResult(
      host::OpenBlockFile(sorting.source, shell.dataName.view(), kRecordSize, host::Access::kReadOnly));
  TextSpan span = FieldSpan(SortFieldOf(schema.currentMask));
  sortEngine.keyStart = span.start;
  sortEngine.keyLength = std::min(span.count, static_cast<int>(kKeyLimit));
  sortEngine.routines = {ReleaseRecords, ReturnRecords, SortLess};
  int32_t result = SortItems(kRecordSize);
  WriteAt(23, 3, Spaces(75));
  (void)host::CloseBlockFile(sorting.source);
  if (result != sorterr::kOk) {
    ReportError("Sort_Error: " + IntToStr(result), shell.dataName.view());
    FatalExit("Sort_Error: " + IntToStr(result));
  }
  CloseRecordFile(sorting.targetDataFile);
  storage.dataFileOpen = false;
}

void SortOutputInPlace() {
  StartOutput();
  CreateTarget();
  sorting.writtenLinks.clear();
  sorting.writtenLinks.reserve(static_cast<std::size_t>(sortEngine.itemCount));
  while (!SortEnd()) {
    SortReturn(&sorting.record);
    if (sortEngine.errorCode != sorterr::kOk) break;
    if (sorting.record.status != 0) continue;  // the header and the free records
    int16_t recordNo = 0;
    AppendRecord(sorting.targetDataFile, recordNo, &sorting.record);
    ++sorting.recordsWritten;
    sorting.writtenLinks.push_back(sorting.record.textLink);
    ShowWalkFields(sorting.record.recordText);
  }
  sorting.linksKnown = sortEngine.errorCode == sorterr::kOk;
  DrawPendingWalk();
}

void SortOutputInto() {
  StartOutput();
  ReadTransferMap();
  ReadTargetMask();
  console.separatorRow = schema.targetMask.lastRow + 2;
  ClearWorkArea();
  ShowTargetMask();
  ShowTitleLine(shell.targetDataName.view());
  const bool numeric = SortFieldOf(schema.currentMask).fieldType == 2;
  char text[kRecordTextLength];
  while (!SortEnd()) {
    SortReturn(&sorting.record);
    if (sortEngine.errorCode != sorterr::kOk) break;
    if (sorting.record.status != 0) continue;
    if (!SortKeyInRange(SortKey(sorting.record), numeric, sorting.lowerBound.view(), sorting.upperBound.view()))
      continue;
    TransferFields(sorting.record.recordText, text);
    ShowTargetRecord(text);
    std::memcpy(sorting.record.recordText, text, kRecordTextLength);
    int16_t recordNo = 0;
    AppendRecord(sorting.targetDataFile, recordNo, &sorting.record);
    ++sorting.recordsWritten;
  }
}

void KeepDamagedRecords() {
  sorting.keptName.clear();
  if (sorting.kept.empty()) return;
  // A name of its own beside the data file: NAME.REC, or NAME.REC.1 ...
  // when that is there.
  std::string name = SiblingName(shell.dataName.view(), ".REC");
  if (TextFileThere(nullptr, name)) name = AsideName(name, nullptr);
  RecordFile file;
  CreateRecordFile(file, name, kRecordSize);
  if (!storage.storageOk) StorageErrorExit(host::fileerr::kCannotCreate, name);
  // In use in the new file, so that every job of the mask reads them; their
  // own status words are damaged anyway.
  for (DataRecord& record : sorting.kept) {
    record.status = 0;
    int16_t recordNo = 0;
    AppendRecord(file, recordNo, &record);
  }
  CloseRecordFile(file);
  sorting.keptName = name;
}

void ReplaceDataFile() {
  if (storage.dataFileOpen) {
    CloseRecordFile(storage.dataFile);
    CloseRecordFile(sorting.targetDataFile);
    storage.dataFileOpen = false;
  }
  std::string found;
  int code = host::ResolveExisting(shell.targetDataName.view(), found);
  if (host::IsDeviceFault(code)) StorageErrorExit(code);
  if (code != host::fileerr::kOk) return;
  // The sorted file goes onto the disk first. Then the journal: the sorted
  // file takes the data file's name in one step (the old data file is never
  // removed before), the text files move to their new numbers, and the
  // indexes are rebuilt; a run stopped anywhere in between is finished by
  // the next one.
  code = host::SyncFile(shell.targetDataName.view());
  if (code != host::fileerr::kOk) StorageErrorExit(code, shell.dataName.view());
  host::Journal journal = NewJournal(shell.dataName.view());
  host::JournalStep replace;
  replace.kind = host::StepKind::kReplace;
  replace.from = shell.targetDataName.str();
  replace.to = shell.dataName.str();
  journal.phases.push_back({replace});
  AddTextMoveSteps(journal);
  DeriveDataNames(shell.dataName.view());
  journal.rebuildIndexes = HasIndexedField();
  RunJobJournal(journal);
  shell.targetDataName = shell.dataName;
  DeriveDataNames(shell.targetDataName.view());
}

void RunSortInPlace() {
  if (!PickSortSource(14)) return;
  if (!ChooseSortField()) {
    RefuseSortField();
    return;
  }
  ShowPleaseWait();
  InitPageCache();
  sorting.sortInPlace = true;
  DeriveTargetNames(shell.dataName.view());
  HighlightFieldLabel(sorting.sortField);
  sorting.linksKnown = false;
  SortDataFile();
  // Before the data file is replaced: what the sorted file leaves out of
  // it is on the disk first.
  KeepDamagedRecords();
  FollowTextsInPlace();
  ReplaceDataFile();
  // The old data file is gone from the disk while the indexes are built.
  ReleaseLocksOfGoneFiles();
  DeriveDataNames(shell.dataName.view());
  if (HasIndexedField()) RebuildAllIndexes();
  RemoveJobJournal(shell.dataName.view());
  if (ErrorReported()) return;
  if (sorting.kept.empty()) {
    ReportDone(kRecordsSorted, {sorting.recordsWritten, sorting.sortField});
    return;
  }
  const long kept = static_cast<long>(sorting.kept.size());
  ShowTextAndWait(ResultTextOf(kRecordsSortedKept,
                               {sorting.recordsWritten, sorting.sortField, kept, PathLastPart(sorting.keptName)}));
  ReportDone(kRecordsSortedKept, {sorting.recordsWritten, sorting.sortField, kept, sorting.keptName});
}

void RunSortInto() {
  if (!PickSortSource(16)) return;
  console.defaultExtension = ext::kMask;
  console.preselectedName.clear();
  PickFile(15);
  FileName targetMask = console.pickedPath;
  if (!CheckFileStatus(expectExists, targetMask.view())) return;
  DeriveTargetNames(targetMask.view());
  // A name that leads to the source's own data file (the data file itself
  // picked as the mask, in any spelling or path) names no other file: it
  // would make the target the in-place sort's ".NEW" file beside the
  // source's own texts.
  std::string targetData = SiblingName(WithDefaultExtension(targetMask.view(), ext::kData), ext::kData);
  if (host::SameFile(targetData, shell.dataName.view())) {
    ShowMessageAndWait(9);
    ReportError(Message(9), targetData);
    return;
  }
  // The target mask stands for the new data set while it is made: two runs
  // never make one data set together.
  if (!LockDataSet(shell.targetMaskName.view(), LockKind::kExclusive)) return;
  if (!LockDataSetIfThere(shell.targetDataName.view(), LockKind::kExclusive)) return;
  // What a stopped sort into this name left is removed: it never blocks
  // the next run.
  if (ClearHalfMadeDataSet(shell.targetDataName.view())) return;
  if (!CheckFileStatus(expectAbsent, shell.targetDataName.view())) return;
  if (!ChooseSortField()) {
    RefuseSortField();
    return;
  }
  sorting.sortInPlace = false;
  HighlightFieldLabel(sorting.sortField);
  const MaskField& field = SortFieldOf(schema.currentMask);
  const bool numeric = field.fieldType == 2;
  sorting.lowerBound = "0";
  sorting.upperBound = numeric ? "9" : "\x9A";
  if (!EditBound(21, field.fieldType + 3, sorting.lowerBound)) return;
  if (!EditBound(22, field.fieldType + 3, sorting.upperBound)) return;
  if (sorting.lowerBound.empty()) sorting.lowerBound = std::string(1, '\0');
  if (sorting.upperBound.empty()) sorting.upperBound = "\xFF";
  ShowPleaseWait();
  InitPageCache();
  NoteMadeTarget();
  CreateTarget();
  SortDataFile();
  if (!CopyTextsInto()) {
    RemoveJobJournal(shell.targetDataName.view());
    return;
  }
  shell.dataName = shell.targetDataName;
  DeriveDataNames(shell.dataName.view());
  if (HasIndexedField()) RebuildAllIndexes();
  // Whole now: the new data set is no longer undone by the next run.
  RemoveJobJournal(shell.dataName.view());
  if (!ErrorReported())
    ReportDone(kRecordsSortedInto, {sorting.recordsWritten, sorting.sortField, shell.dataName.view()});
}

}  // namespace kalvost
