#include "exchange/import_write.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "console/message_wait.h"
#include "console/walk_display.h"
#include "console/line_editor.h"
#include "exchange/data_set.h"
#include "maintenance/index_rebuild.h"
#include "maintenance/text_forms.h"
#include "platform/block_files.h"
#include "platform/directory_sets.h"
#include "platform/dos_path.h"
#include "platform/file_batches.h"
#include "platform/file_ops.h"
#include "platform/file_results.h"
#include "platform/journal.h"
#include "platform/program_end.h"
#include "platform/text_files.h"
#include "run/exits.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "run/shell_state.h"
#include "schema/job_journal.h"
#include "schema/record_display.h"
#include "storage/record_file.h"
#include "storage/storage_state.h"

namespace kalvost::exchange {

namespace {

// The highest number of records in use that the import fills up to.
constexpr int kRecordLimit = 32759;
constexpr int kExtRecordSize = 812;
constexpr std::size_t kExtLines = 10;
constexpr std::size_t kExtLineLength = 80;
// The free records the first undo journal restores; each time the appends
// reach the last of those, the journal is written again with twice as
// many, so that a long free list costs a long journal only when it is used.
constexpr std::size_t kFreeRecordsNotedFirst = 64;

// A record of a file as it was before the import.
struct OldRecord {
  int16_t recordNo = 0;
  std::string bytes;
};

// What the import may change of a record file, read before it changes.
struct OldFile {
  std::string name;
  int64_t bytes = 0;
  std::string header;
  std::string tail;  // the bytes after the last whole record
  std::vector<OldRecord> freeRecords;  // in the order appends take them
  std::size_t freeNoted = 0;           // of them, the ones the journal restores
  std::size_t taken = 0;               // appends so far
  int16_t fileLength = 0;              // whole records, header included
};

struct ImportWriteState {
  const ImportSource* source = nullptr;
  ImportPlan plan;
  ImportWritten written;
  bool atLimit = false;  // stopped at the record limit
  host::Journal undo;
  OldFile data;
  OldFile ext;
  RecordFile extFile;
  bool extOpen = false;
  // The text files the import makes, by the place of their record in the
  // order (empty: none), and the directory they go to, read once.
  std::vector<std::string> textFiles;
  host::DirectoryNames names;
  bool namesRead = false;
  bool batchOpen = false;
  DataRecord record{};
  ExtRecord text{};
  std::vector<std::string> lines;
};

ImportWriteState state;

std::string RecordBytes(RecordFile& f, int16_t recordNo) {
  std::string bytes(static_cast<std::size_t>(f.recordSize), '\0');
  ReadRecord(f, recordNo, bytes.data());
  return bytes;
}

// The free chain is followed only while it stays sound: the first append
// refuses a list that leaves the file or outruns the free count, before it
// writes anything.
void ReadOldFile(RecordFile& f, OldFile& old) {
  old = OldFile{};
  old.name = f.name.str();
  old.fileLength = f.fileLength;
  CheckFileResult(f, host::BlockFileBytes(f.file, old.bytes));
  old.header = RecordBytes(f, 0);
  int16_t link = f.firstFree;
  for (int i = 0; i < f.freeCount && link >= 1 && link < f.fileLength; ++i) {
    old.freeRecords.push_back({link, RecordBytes(f, link)});
    const std::string& b = old.freeRecords.back().bytes;
    link = static_cast<int16_t>(static_cast<uint8_t>(b[0]) | static_cast<uint8_t>(b[1]) << 8);
  }
  const int64_t whole = static_cast<int64_t>(f.fileLength) * static_cast<int64_t>(f.recordSize);
  if (old.bytes == whole) return;
  // Less than a record: read byte by byte, as a file of one-byte records.
  host::BlockFile tail;
  CheckFileResult(f, host::OpenBlockFile(tail, old.name, 1, host::Access::kReadOnly));
  old.tail.resize(static_cast<std::size_t>(old.bytes - whole));
  for (std::size_t i = 0; i < old.tail.size(); ++i)
    CheckFileResult(f, host::ReadBlock(tail, static_cast<int32_t>(whole + static_cast<int64_t>(i)), &old.tail[i]));
  CheckFileResult(f, host::CloseBlockFile(tail));
}

void AddPatch(std::vector<host::JournalStep>& phase, const std::string& file, int64_t offset,
              const std::string& bytes) {
  host::JournalStep step;
  step.kind = host::StepKind::kPatch;
  step.from = file;
  step.offset = offset;
  step.bytes = bytes;
  phase.push_back(std::move(step));
}

// The steps that put one file back: cut to its old length, its old header,
// the first `freeNoted` free records, the piece after its last record.
void AddUndoSteps(std::vector<host::JournalStep>& phase, const OldFile& old, int recordSize) {
  host::JournalStep cut;
  cut.kind = host::StepKind::kTruncate;
  cut.from = old.name;
  cut.offset = old.bytes;
  phase.push_back(std::move(cut));
  AddPatch(phase, old.name, 0, old.header);
  for (std::size_t i = 0; i < old.freeNoted; ++i)
    AddPatch(phase, old.name, static_cast<int64_t>(old.freeRecords[i].recordNo) * recordSize,
             old.freeRecords[i].bytes);
  if (!old.tail.empty()) AddPatch(phase, old.name, old.bytes - static_cast<int64_t>(old.tail.size()), old.tail);
}

// The undo journal as the notes stand. A write that fails ends the program
// through the storage error exit.
void WriteUndoJournal() {
  state.undo = NewJournal(shell.dataName.view());
  state.undo.kind = host::JournalKind::kUndo;
  std::vector<host::JournalStep>& phase = state.undo.phases.emplace_back();
  AddUndoSteps(phase, state.data, static_cast<int>(sizeof(DataRecord)));
  if (state.extOpen) AddUndoSteps(phase, state.ext, kExtRecordSize);
  for (const std::string& name : state.textFiles) {
    if (name.empty()) continue;
    host::JournalStep remove;
    remove.kind = host::StepKind::kDelete;
    remove.from = name;
    phase.push_back(std::move(remove));
  }
  int code = host::WriteJournal(state.undo);
  if (code != host::fileerr::kOk) StorageErrorExit(code, host::JournalName(shell.dataName.view()));
}

// The first undo journal. One that cannot be written leaves the files
// untouched; a journal that took its name all the same (its directory's
// sync failed) goes again.
void StartUndoJournal() {
  ReadOldFile(storage.dataFile, state.data);
  state.data.freeNoted = std::min(state.data.freeRecords.size(), kFreeRecordsNotedFirst);
  if (state.extOpen) {
    ReadOldFile(state.extFile, state.ext);
    state.ext.freeNoted = std::min(state.ext.freeRecords.size(), kFreeRecordsNotedFirst);
  }
  try {
    WriteUndoJournal();
  } catch (const host::ProgramEnd&) {
    (void)host::RemoveJournal(shell.dataName.view());
    throw;
  }
}

// Before an append takes a free record the journal does not restore yet.
void NoteMoreFreeRecords(OldFile& old) {
  if (old.taken < old.freeNoted || old.freeNoted >= old.freeRecords.size()) return;
  old.freeNoted = std::min(old.freeRecords.size(), 2 * old.freeNoted);
  WriteUndoJournal();
}

// The number the n-th append (from 0) takes: the free chain in its order,
// then the end. The first append checks the chain; one that is not sound
// stops the import before anything is written.
int16_t SlotOf(std::size_t n) {
  if (n < state.data.freeRecords.size()) return state.data.freeRecords[n].recordNo;
  return static_cast<int16_t>(state.data.fileLength + static_cast<int>(n - state.data.freeRecords.size()));
}

// The names of the text files the import will make, looked for before
// anything changes: one that is there is refused (it may hold a text of
// another data set with the same first three letters).
bool PlanTextFiles() {
  state.namesRead = host::ReadDirectoryNames(shell.dataName.view(), state.names) == host::fileerr::kOk;
  RecordFile& f = storage.dataFile;
  // The chain as the appends will take it (ReadOldFile reads it again
  // with the bytes the undo needs).
  std::vector<int16_t> free;
  int16_t link = f.firstFree;
  for (int i = 0; i < f.freeCount && link >= 1 && link < f.fileLength; ++i) {
    free.push_back(link);
    DataRecord r{};
    ReadRecord(f, link, &r);
    link = r.status;
  }
  state.textFiles.assign(state.plan.withText.size(), std::string());
  for (std::size_t n = 0; n < state.plan.withText.size(); ++n) {
    if (!state.plan.withText[n]) continue;
    const int slot = n < free.size() ? free[n] : f.fileLength + static_cast<int>(n - free.size());
    if (slot > kMaxRecords) break;  // past what the data file can take: never reached
    std::string name = TextFilePath(shell.dataName.view(), slot);
    if (TextFileThere(state.namesRead ? &state.names : nullptr, name)) {
      CloseDataSet();
      RefuseTakenTextFile(name);
      return false;
    }
    state.textFiles[n] = std::move(name);
  }
  return true;
}

// The text of the record into its ExtRecord: ten lines of at most 80; a
// line the text does not have holds one NUL, as the conversion into the
// extension file stores it. True when the text had to be cut.
bool FillExtRecord(const std::vector<std::string>& lines) {
  std::memset(&state.text, 0, sizeof state.text);
  bool cut = lines.size() > kExtLines;
  for (std::size_t j = 0; j < kExtLines; ++j) {
    ExtLine& line = state.text.lines[j];
    if (j >= lines.size()) {
      line.length = 1;
      continue;
    }
    const std::size_t n = std::min(lines[j].size(), kExtLineLength);
    cut = cut || lines[j].size() > kExtLineLength;
    line.length = static_cast<uint8_t>(n);
    std::memcpy(line.text, lines[j].data(), n);
  }
  return cut;
}

void WriteTextFile(const std::string& name, const std::vector<std::string>& lines) {
  host::TextFile file;
  int code = state.namesRead ? host::CreateTextFileIn(state.names, file, name) : host::CreateTextFile(file, name);
  if (code != host::fileerr::kOk) StorageErrorExit(code, name);
  try {
    for (const std::string& line : lines) host::WriteTextLine(file, line);
    host::CloseTextFile(file);
  } catch (const host::RunError& error) {
    StorageErrorExit(error.code, name);
  }
}

// Appends a record per record of the source, up to its end or the record
// limit, each with its text.
void AppendRecords() {
  const bool textFiles = state.plan.texts == ImportTexts::kTextFiles;
  for (;;) {
    std::memset(&state.record, 0, sizeof state.record);
    state.lines.clear();
    if (!state.source->next(state.record, state.lines)) break;
    ShowWalkFields(state.record.recordText);
    const auto n = static_cast<std::size_t>(state.written.imported);
    const bool withText = !state.lines.empty() && state.plan.texts != ImportTexts::kNone;
    if (withText && state.extOpen) {
      if (FillExtRecord(state.lines)) ++state.written.textsCut;
      NoteMoreFreeRecords(state.ext);
      int16_t link = 0;
      AppendRecord(state.extFile, link, &state.text);
      ++state.ext.taken;
      state.record.textLink = link;
    }
    const bool ownFile = withText && textFiles && n < state.textFiles.size() && !state.textFiles[n].empty();
    if (ownFile) state.record.textLink = SlotOf(n);
    NoteMoreFreeRecords(state.data);
    int16_t recordNo = 0;
    AppendRecord(storage.dataFile, recordNo, &state.record);
    ++state.data.taken;
    // The text file was named after the number worked out beforehand.
    if (ownFile && recordNo != state.record.textLink) ReportFreeListDamage(storage.dataFile);
    if (ownFile) WriteTextFile(state.textFiles[n], state.lines);
    ++state.written.imported;
    if (LiveRecordCount(storage.dataFile) > kRecordLimit) {
      state.atLimit = true;
      return;
    }
  }
  DrawPendingWalk();
}

void CloseExtFile() {
  if (!state.extOpen) return;
  state.extOpen = false;
  CloseRecordFile(state.extFile);
}

// Closes the files and forces the appended records onto the disk before
// anything is built from them or reported done; the text files take their
// names, synced. A sync that fails ends the program through the storage
// error exit.
void CloseAndSyncFiles() {
  const bool hadExt = state.extOpen;
  CloseExtFile();
  CloseDataSet();
  int code = host::SyncFile(shell.dataName.view());
  if (code != host::fileerr::kOk) StorageErrorExit(code, shell.dataName.view());
  if (hadExt) {
    code = host::SyncFile(state.ext.name);
    if (code != host::fileerr::kOk) StorageErrorExit(code, state.ext.name);
  }
  if (state.batchOpen) {
    state.batchOpen = false;
    code = host::CommitFileBatch();
    if (code != host::fileerr::kOk) StorageErrorExit(code);
  }
}

// Everything is whole and on the disk: the redo journal takes the undo
// journal's place (the write puts the one or the other under its name), so
// that a stop from here on keeps the records and the next run rebuilds the
// indexes.
void SwitchToRedoJournal() {
  host::Journal redo = NewJournal(shell.dataName.view());
  redo.rebuildIndexes = true;
  int code = host::WriteJournal(redo);
  if (code != host::fileerr::kOk) StorageErrorExit(code, host::JournalName(shell.dataName.view()));
}

// The end of an import that a failure stopped before its files were whole
// (a full disk, a write or read error, a journal that could not be
// written): the files are put back as they were, so that none of the
// records stay in, and the end says so; a failure before the first record
// says nothing more, as nothing had changed. An undo that fails leaves its
// journal for the next run, and the end names the job to run again. The
// program then ends as the failure would have ended it.
[[noreturn]] void StopAfterFailure(const std::exception_ptr& failure, host::ProgramEnd end) {
  if (state.batchOpen) {
    state.batchOpen = false;
    host::AbandonFileBatch();
  }
  try {
    CloseExtFile();
    CloseDataSet();  // after a read error the data file is still open
    if (state.source->close != nullptr) state.source->close();
  } catch (const host::RunError&) {
  } catch (const host::ProgramEnd& later) {
    end = later;  // a file's close failed: that is the end shown
  }
  const bool undone = host::RunJournal(state.undo) == host::fileerr::kOk;
  if (undone && state.written.imported == 0) std::rethrow_exception(failure);
  const std::string told = undone ? ResultTextOf(kStoppedJobUndone, {result.keyword, PathLastPart(shell.dataName.view())})
                                  : ResultTextOf(kStopNamesTheJob, {result.keyword});
  if (end.reason != host::EndReason::kStorageError) {
    ShowTextAndWait(told);
    std::rethrow_exception(failure);  // the run-time error ends the program
  }
  // The storage error, with what became of the records below it.
  ReportError(result.text + "; " + told, result.file);
  end.advice = told;
  end.clearRows = true;
  host::EndProgram(std::move(end));
}

// The records into the files, all of them or (after a failure) none.
void WriteAllOrNothing() {
  StartUndoJournal();
  try {
    if (state.plan.texts == ImportTexts::kTextFiles) {
      // The text files are written out and take their names together, once
      // the records are in: one sync for all of them.
      host::BeginFileBatch();
      state.batchOpen = true;
    }
    AppendRecords();
    CloseAndSyncFiles();
    SwitchToRedoJournal();
  } catch (const host::ProgramEnd& end) {
    StopAfterFailure(std::current_exception(), end);
  }
}

// The indexes made to match the data file; the redo journal goes once they
// do (a rebuild that could not open the data file leaves it for the next
// run, which tries again).
bool RebuildIndexesAfterImport() {
  if (!RebuildAllIndexes()) return false;
  int code = host::RemoveJournal(shell.dataName.view());
  if (code != host::fileerr::kOk) StorageErrorExit(code, host::JournalName(shell.dataName.view()));
  return true;
}

// The end at the record limit: the indexes match what came in, the user
// is told, and the program ends.
[[noreturn]] void StopAtRecordLimit() {
  if (state.source->close != nullptr) state.source->close();
  ShowMessageAndWait(48);
  ReportError(Message(48), shell.dataName.view());
  ChoiceLine(Message(49));
  if (console.keyEvent.keyChar != 27) RebuildAllIndexes();
  FatalExit("");
}

}  // namespace

ImportTexts TextFormOf(const std::string& dataName) {
  return ExtFileAbsent(dataName) ? ImportTexts::kTextFiles : ImportTexts::kExtensionFile;
}

ImportWritten WriteImportedRecords(const ImportSource& source, const ImportPlan& plan) {
  ResetImportWriteState();
  state.source = &source;
  state.plan = plan;
  if (plan.texts == ImportTexts::kTextFiles && !PlanTextFiles()) {
    state.written.refused = true;
    return state.written;
  }
  if (plan.texts == ImportTexts::kExtensionFile) {
    const std::string extName = SiblingName(shell.dataName.view(), ext::kExtension);
    OpenRecordFile(state.extFile, extName, kExtRecordSize);
    if (!storage.storageOk) {
      CloseDataSet();
      ShowMessageAndWait(17);
      ReportError(Message(17), extName);
      state.written.refused = true;
      return state.written;
    }
    state.extOpen = true;
  }
  WriteAllOrNothing();
  state.written.rebuilt = RebuildIndexesAfterImport();
  if (state.atLimit) StopAtRecordLimit();
  return state.written;
}

void ResetImportWriteState() {
  if (state.batchOpen) host::AbandonFileBatch();
  state = ImportWriteState{};
}

}  // namespace kalvost::exchange
