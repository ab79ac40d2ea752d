#include "exchange/import.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "console/answers.h"
#include "console/file_lookup.h"
#include "console/file_picker.h"
#include "console/file_status.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/message_wait.h"
#include "console/screen_writer.h"
#include "console/title_line.h"
#include "console/walk_display.h"
#include "exchange/data_set.h"
#include "exchange/exchange_text.h"
#include "exchange/import_line.h"
#include "maintenance/index_rebuild.h"
#include "maintenance/stopped_jobs.h"
#include "platform/block_files.h"
#include "platform/disk_faults.h"
#include "platform/dos_path.h"
#include "platform/file_ops.h"
#include "platform/file_results.h"
#include "platform/journal.h"
#include "platform/program_end.h"
#include "platform/strings.h"
#include "platform/text_files.h"
#include "run/exits.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "run/shell_state.h"
#include "schema/data_set_lock.h"
#include "schema/mask.h"
#include "schema/record_display.h"
#include "storage/index_file.h"
#include "storage/record_file.h"
#include "storage/storage_state.h"

namespace kalvost {


namespace {

// The highest number of records in use that the import fills up to.
constexpr int kRecordLimit = 32759;
// A line is read as this many characters; the rest of it is passed over.
constexpr std::size_t kLineLength = 255;

// A record of the data file as it was before the import.
struct OldRecord {
  int16_t recordNo = 0;
  std::string bytes;
};

// The state of one import run.
struct ImportRun {
  FileName importName;
  char separator = ';';
  int columnCount = 0;
  std::array<int16_t, exchange::kMaxColumns + 1> map{};  // [1..20]
  exchange::LineColumns firstColumns;
  std::string firstLine;
  host::TextFile input;
  exchange::LineColumns columns;
  DataRecord record{};
  int imported = 0;  // records appended so far
  long lineNo = 0;   // of the line read last
  bool atLimit = false;  // stopped at the record limit
  // What puts the data file back as it was (see WriteUndoJournal).
  host::Journal undo;
  int64_t oldBytes = 0;
  std::string oldHeader;
  std::string oldTail;  // the bytes after the last whole record
  std::vector<OldRecord> freeRecords;  // in the order appends take them
  std::size_t freeNoted = 0;           // of them, the ones the journal restores
};

ImportRun run;

// The line the columns are taken from: the first that holds a separator,
// so that a blank line or a heading without one at the top does not leave
// every line without columns. A file with no separator at all gives its
// first line that holds anything (one column); none, an empty line.
std::string FirstLine(std::string_view fileName, char separator) {
  host::TextFile file;
  if (!host::OpenTextFileIfThere(file, fileName)) return {};
  std::string line;
  std::string firstText;
  bool found = false;
  for (long lineNo = 1; !found && !host::TextEof(file); ++lineNo) {
    if (exchange::ReadExchangeLine(file, lineNo, kLineLength, line) != host::TextConversion::kOk) break;
    found = line.find(separator) != std::string::npos;
    if (firstText.empty() && line.find_first_not_of(' ') != std::string::npos) firstText = line;
  }
  host::CloseTextFile(file);
  return found ? line : firstText;
}

void DrawMappingScreen() {
  ClearWorkArea();
  console.currentAttr = console.normalAttr;
  const MaskTable& mask = schema.currentMask;
  for (int i = 1; i <= exchange::kMaxColumns; ++i) {
    std::string n = RightAligned(i, 2);
    if (i <= mask.fieldCount) {
      WriteAt(i + 3, 32, n + ".");
      // Cut so that a long label never runs into the arrow or the next row.
      WriteAt(i + 3, 36, Cut(mask.fields[static_cast<std::size_t>(i)].label.view(), 28));
      WriteAt(i + 3, 64, " --> " + n);
    }
    if (i <= run.columnCount) {
      WriteAt(i + 3, 2, n + ".");
      // The column text as it will be imported, kept left of the labels.
      std::string_view text = i <= run.firstColumns.count ? run.firstColumns.value[static_cast<std::size_t>(i)]
                                                          : std::string_view();
      WriteAt(i + 3, 6, Cut(text, 25));
      WriteAt(i + 3, 62, n);
    }
  }
  console.separatorRow = std::max(mask.lastRow + 2, run.columnCount + 2);
  WriteAt(23, 3, ShownPath(run.importName.view(), 78));
  WriteAt(24, 3, "--> " + ShownPath(shell.maskName.view(), 74));
}

void RunMappingDialogue() {
  const int fieldCount = schema.currentMask.fieldCount;
  CodeSet exits = PromptExitKeys() | ListExitKeys();
  int i = 1;
  for (;;) {
    console.currentAttr = console.entryAttr;
    // Every visit starts from the entry's own number.
    DosString<80> text = IntToStr(i);
    EditLine(i + 3, 69, 2, text, CharacterSet(5), exits);
    run.map[static_cast<std::size_t>(i)] = StrToInt(text.view());
    if (console.keyEvent.keyChar == 27) break;
    i = console.keyEvent.keyChar == 13 ? i + 1 : StepSelection(i, fieldCount);
    if (i > fieldCount || i < 1) i = 1;
  }
}

// ---- All of the lines or none ------------------------------------------------
//
// Before the first record goes in, an undo journal says how the data file
// is put back as it was: cut to its old length, its old header, the old
// bytes of the free records the appends take (AppendRecord takes the free
// list first, in the order of its chain) and of a piece of a record after
// the last whole one (the first record added at the end writes over it).
// A stop before the data file is whole and on the disk is undone from it:
// by this run after a failure, by the next run on the data file after a
// kill. Once the data file is whole, a redo journal takes its place in one
// step: a stop during the index rebuild is then finished by the next run.

// The free records the first undo journal restores; each time the appends
// reach the last of those, the journal is written again with twice as
// many, so that a long free list costs a long journal only when it is used.
constexpr std::size_t kFreeRecordsNotedFirst = 64;

std::string RecordBytes(int16_t recordNo) {
  std::string bytes(sizeof(DataRecord), '\0');
  ReadRecord(storage.dataFile, recordNo, bytes.data());
  return bytes;
}

// What the import may change of the data file, read before it changes.
// The free chain is followed only while it stays sound: the first append
// refuses a list that leaves the file or outruns the free count, before it
// writes anything.
void ReadOldDataFile() {
  RecordFile& f = storage.dataFile;
  CheckFileResult(f, host::BlockFileBytes(f.file, run.oldBytes));
  run.oldHeader = RecordBytes(0);
  int16_t link = f.firstFree;
  for (int i = 0; i < f.freeCount && link >= 1 && link < f.fileLength; ++i) {
    run.freeRecords.push_back({link, RecordBytes(link)});
    const std::string& b = run.freeRecords.back().bytes;
    link = static_cast<int16_t>(static_cast<uint8_t>(b[0]) | static_cast<uint8_t>(b[1]) << 8);
  }
  const int64_t whole = static_cast<int64_t>(f.fileLength) * static_cast<int64_t>(sizeof(DataRecord));
  if (run.oldBytes == whole) return;
  // Less than a record: read byte by byte, as a file of one-byte records.
  host::BlockFile tail;
  CheckFileResult(f, host::OpenBlockFile(tail, shell.dataName.view(), 1, host::Access::kReadOnly));
  run.oldTail.resize(static_cast<std::size_t>(run.oldBytes - whole));
  for (std::size_t i = 0; i < run.oldTail.size(); ++i)
    CheckFileResult(f, host::ReadBlock(tail, static_cast<int32_t>(whole + static_cast<int64_t>(i)), &run.oldTail[i]));
  CheckFileResult(f, host::CloseBlockFile(tail));
}

void AddPatch(std::vector<host::JournalStep>& phase, int64_t offset, const std::string& bytes) {
  host::JournalStep step;
  step.kind = host::StepKind::kPatch;
  step.from = shell.dataName.str();
  step.offset = offset;
  step.bytes = bytes;
  phase.push_back(std::move(step));
}

// The undo journal, restoring the first `freeNoted` free records. A write
// that fails ends the program through the storage error exit.
void WriteUndoJournal(std::size_t freeNoted) {
  run.undo = NewJournal(shell.dataName.view());
  run.undo.kind = host::JournalKind::kUndo;
  std::vector<host::JournalStep>& phase = run.undo.phases.emplace_back();
  host::JournalStep cut;
  cut.kind = host::StepKind::kTruncate;
  cut.from = shell.dataName.str();
  cut.offset = run.oldBytes;
  phase.push_back(std::move(cut));
  AddPatch(phase, 0, run.oldHeader);
  for (std::size_t i = 0; i < freeNoted; ++i)
    AddPatch(phase, static_cast<int64_t>(run.freeRecords[i].recordNo) * static_cast<int64_t>(sizeof(DataRecord)),
             run.freeRecords[i].bytes);
  if (!run.oldTail.empty()) AddPatch(phase, run.oldBytes - static_cast<int64_t>(run.oldTail.size()), run.oldTail);
  int code = host::WriteJournal(run.undo);
  if (code != host::fileerr::kOk) StorageErrorExit(code, host::JournalName(shell.dataName.view()));
  run.freeNoted = freeNoted;
}

// The first undo journal. One that cannot be written leaves the data file
// untouched; a journal that took its name all the same (its directory's
// sync failed) goes again.
void StartUndoJournal() {
  ReadOldDataFile();
  try {
    WriteUndoJournal(std::min(run.freeRecords.size(), kFreeRecordsNotedFirst));
  } catch (const host::ProgramEnd&) {
    (void)host::RemoveJournal(shell.dataName.view());
    throw;
  }
}

// Before an append takes a free record the journal does not restore yet.
void NoteMoreFreeRecords() {
  const auto taken = static_cast<std::size_t>(run.imported);
  if (taken < run.freeNoted || run.freeNoted >= run.freeRecords.size()) return;
  WriteUndoJournal(std::min(run.freeRecords.size(), 2 * run.freeNoted));
}

// Closes the data file and forces the appended records onto the disk
// before anything is built from them or reported done. A sync that fails
// ends the program through the storage error exit.
void CloseAndSyncDataFile() {
  CloseDataSet();
  int code = host::SyncFile(shell.dataName.view());
  if (code != host::fileerr::kOk) StorageErrorExit(code, shell.dataName.view());
}

// The data file is whole and on the disk: the redo journal takes the undo
// journal's place (the write puts the one or the other under its name), so
// that a stop from here on keeps the lines and the next run rebuilds the
// indexes.
void SwitchToRedoJournal() {
  host::Journal redo = NewJournal(shell.dataName.view());
  redo.rebuildIndexes = true;
  int code = host::WriteJournal(redo);
  if (code != host::fileerr::kOk) StorageErrorExit(code, host::JournalName(shell.dataName.view()));
}

// The end of an import that a failure stopped before its data file was
// whole (a full disk, a write or read error, a journal that could not be
// written): the data file is put back as it was, so that none of the
// lines stay in, and the end says so; a failure before the first record
// says nothing more, as nothing had changed. An undo that fails leaves its
// journal for the next run, and the end names the job to run again. The
// program then ends as the failure would have ended it.
[[noreturn]] void StopAfterFailure(const std::exception_ptr& failure, host::ProgramEnd end) {
  try {
    CloseDataSet();  // after a read error the data file is still open
    host::CloseTextFile(run.input);
  } catch (const host::RunError&) {
  } catch (const host::ProgramEnd& later) {
    end = later;  // the data file's close failed: that is the end shown
  }
  const bool undone = host::RunJournal(run.undo) == host::fileerr::kOk;
  if (undone && run.imported == 0) std::rethrow_exception(failure);
  const std::string told = undone ? ResultTextOf(kStoppedJobUndone, {result.keyword, PathLastPart(shell.dataName.view())})
                                  : ResultTextOf(kStopNamesTheJob, {result.keyword});
  if (end.reason != host::EndReason::kStorageError) {
    ShowTextAndWait(told);
    std::rethrow_exception(failure);  // the run-time error ends the program
  }
  // The storage error, with what became of the lines below it.
  ReportError(result.text + "; " + told, result.file);
  end.advice = told;
  end.clearRows = true;
  host::EndProgram(std::move(end));
}

// The next line of the import file into `line`; false at its end.
bool NextLine(std::string& line) {
  if (host::TextEof(run.input)) return false;
  host::TextConversion why = exchange::ReadExchangeLine(run.input, ++run.lineNo, kLineLength, line);
  if (why == host::TextConversion::kOk) return true;
  // The file was read through before it was taken; one changed since ends
  // here, with what came in before kept.
  ReportError(exchange::RefusedLineText(why, run.lineNo), run.importName.view());
  return false;
}

// Appends a record per line, up to the end of the file or the record limit.
void ImportLines() {
  const exchange::ColumnPlaces places = exchange::PlanColumns(run.columnCount, run.map, schema.currentMask);
  std::string line;
  while (NextLine(line)) {
    // A wholly empty line (spaces at most) adds nothing. Every other line
    // adds a record, one that holds nothing included: the line of an
    // empty record that the export wrote is all separators.
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    exchange::CutColumns(line, run.separator, run.columns);
    std::memset(&run.record, 0, sizeof run.record);
    exchange::PlaceColumns(run.columns, places, run.record.recordText);
    ShowWalkFields(run.record.recordText);
    NoteMoreFreeRecords();
    int16_t recordNo = 0;
    AppendRecord(storage.dataFile, recordNo, &run.record);
    ++run.imported;
    if (LiveRecordCount(storage.dataFile) > kRecordLimit) {
      run.atLimit = true;
      return;
    }
  }
  DrawPendingWalk();
}

// The lines into the data file, all of them or (after a failure) none.
void ImportAllOrNothing() {
  StartUndoJournal();
  try {
    ImportLines();
    CloseAndSyncDataFile();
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
  host::CloseTextFile(run.input);
  ShowMessageAndWait(48);
  ReportError(Message(48), shell.dataName.view());
  ChoiceLine(Message(49));
  if (console.keyEvent.keyChar != 27) RebuildAllIndexes();
  FatalExit("");
}

}  // namespace

int CountColumns(std::string_view fileName, char separator) {
  return exchange::CountLineColumns(FirstLine(fileName, separator), separator);
}

void RunImport() {
  run = ImportRun{};
  console.preselectedName.clear();
  console.defaultExtension = "*.TXT";
  PickFile(39);
  run.importName = console.pickedPath;
  if (!CheckFileStatus(expectExists, run.importName.view())) return;
  if (!exchange::ExchangeFileReadable(run.importName.view(), kLineLength)) return;

  console.preselectedName.clear();
  console.defaultExtension = ext::kMask;
  PickFile(16);
  shell.maskName = console.pickedPath;
  if (!CheckFileStatus(expectExists, shell.maskName.view())) return;
  // A stopped job of the target data file (an import killed half-way, one
  // killed during its index rebuild) is undone or finished first, and the
  // command ends: it then says what it did.
  const std::string target = SiblingName(shell.maskName.view(), ext::kData);
  if (!LockDataSetIfThere(target, LockKind::kExclusive)) return;
  if (FinishStoppedJob(target)) return;

  DosString<80> separator = ";";
  PromptLine(38, 4, 2, separator);  // Esc here keeps what was typed
  std::string typed = separator.str();
  std::erase(typed, ' ');
  // Without any separator no line could be cut: the default stands, and the
  // mapping screen shows what it gives before anything is imported.
  run.separator = typed.empty() ? ';' : typed[0];

  ReadCurrentMask();
  // The map and the screen hold 20 columns (a mask has at most 20 fields):
  // columns after the 20th of any line are not imported.
  // The first line with columns is read once, for the count and for the
  // mapping screen.
  run.firstLine = FirstLine(run.importName.view(), run.separator);
  run.columnCount = std::min(exchange::CountLineColumns(run.firstLine, run.separator), exchange::kMaxColumns);
  exchange::CutColumns(run.firstLine, run.separator, run.firstColumns);
  run.map.fill(0);
  for (int k = 1; k <= run.columnCount; ++k) run.map[static_cast<std::size_t>(k)] = static_cast<int16_t>(k);
  DrawMappingScreen();
  RunMappingDialogue();
  // Run from its arguments: the map given (IMPORT --map).
  for (auto [column, field] : answers.columnMap) {
    if (field > schema.currentMask.fieldCount) {
      ReportError(ResultTextOf(kNoSuchField, {field}), shell.maskName.view());
      return;
    }
    if (column <= run.columnCount) run.map[static_cast<std::size_t>(column)] = static_cast<int16_t>(field);
  }
  ChoiceLine(Message(49));
  if (console.keyEvent.keyChar == 27) return;

  CloseDataSet();
  ReadCurrentMask();
  shell.dataName = SiblingName(shell.maskName.view(), ext::kData);
  InitPageCache();
  ClearWorkArea();
  // The indexes are not opened: the rebuild at the end makes them anew,
  // so a data file without them (or with damaged ones) imports.
  if (!exchange::OpenDataFile()) {
    ReportError(Message(17), shell.dataName.view());
    return;
  }
  ShowTitleLine(shell.dataName.view());
  ShowCurrentMask();

  int code = host::OpenTextFile(run.input, run.importName.view());
  if (code != host::fileerr::kOk) {
    CloseDataSet();  // the data set is open by now; it is not left so
    // A disk fault is told, not taken for a file that is not there.
    if (host::IsDeviceFault(code)) host::ThrowRunError(code, run.importName.view());
    ReportError(Message(FileStatusMessage(code)), run.importName.view());
    return;
  }
  ImportAllOrNothing();
  bool rebuilt = RebuildIndexesAfterImport();
  if (run.atLimit) StopAtRecordLimit();
  host::CloseTextFile(run.input);
  if (rebuilt && !ErrorReported()) ReportDone(kRecordsImported, {run.imported, shell.dataName.view()});
}

}  // namespace kalvost
