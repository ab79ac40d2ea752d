#include "sorting/texts_after_sort.h"

#include <algorithm>
#include <set>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/fixed_rows.h"
#include "console/message_wait.h"
#include "console/padded_writes.h"
#include "console/screen_writer.h"
#include "console/title_line.h"
#include "console/walk_display.h"
#include "maintenance/index_rebuild.h"
#include "maintenance/text_forms.h"
#include "platform/block_files.h"
#include "platform/directory_sets.h"
#include "platform/disk_faults.h"
#include "platform/dos_path.h"
#include "platform/file_batches.h"
#include "platform/file_ops.h"
#include "platform/file_results.h"
#include "platform/journal.h"
#include "platform/program_end.h"
#include "platform/strings.h"
#include "platform/text_files.h"
#include "platform/work_file.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "run/shell_state.h"
#include "schema/job_journal.h"
#include "schema/mask.h"
#include "schema/record_display.h"
#include "sorting/sort_commands.h"
#include "storage/record_file.h"
#include "storage/storage_state.h"

namespace kalvost {

namespace {

constexpr int kRecordSize = 256;
constexpr int kExtRecordSize = 812;
constexpr std::size_t kCopiedLineLength = 255;

// A text file that moves: from the number of its old record to the number
// of the same record in the sorted file.
struct TextMove {
  int16_t from;
  int16_t to;
};

struct TextsAfterSortState {
  std::vector<TextMove> moves;  // ascending `to`
  std::vector<std::string> dropped;  // texts of records the sort drops
  host::DirectoryNames names;   // of the data file's directory
  bool namesRead = false;
  RecordFile sorted;
  RecordFile oldExt;
  RecordFile newExt;
  DataRecord record{};
  ExtRecord text{};
};

TextsAfterSortState texts;

bool MayExist(const host::DirectoryNames& names, bool read, const std::string& name) {
  return !read || host::MayExist(names, name);
}

bool CanOpen(const host::DirectoryNames& names, bool read, const std::string& name) {
  if (!MayExist(names, read, name)) return false;
  host::TextFile file;
  if (!host::OpenTextFileIfThere(file, name)) return false;
  host::CloseTextFile(file);
  return true;
}

// The error exit names the file the operation was on.
void Check(int code, std::string_view name) {
  if (code != host::fileerr::kOk) StorageErrorExit(code, name);
}

void ShowTargetMaskScreen() {
  ReadTargetMask();
  ShowTargetMask();
  console.separatorRow = schema.targetMask.lastRow + 2;
}

// Without the texts the links of the target name nothing.
void ClearLinks(std::string_view target) {
  OpenRecordFile(texts.sorted, target, kRecordSize);
  if (!storage.storageOk) return;
  const int16_t n = static_cast<int16_t>(RecordFileLength(texts.sorted) - 1);
  for (int16_t i = 1; i >= 1 && i <= n; ++i) {
    ReadRecord(texts.sorted, i, &texts.record);
    if (texts.record.textLink == 0) continue;
    texts.record.textLink = 0;
    WriteRecord(texts.sorted, i, &texts.record);
  }
  CloseRecordFile(texts.sorted);
}

// Room on the disk for the copies; without it the texts are not copied and
// the target keeps no links.
bool RoomForCopies(bool (*enough)(std::string_view), std::string_view target) {
  if (enough(target)) return true;
  ShowMessageAndWait(42);
  ReportError(Message(42), target);
  ClearLinks(target);
  return false;
}

int16_t LastRecord(const RecordFile& f) { return static_cast<int16_t>(RecordFileLength(f) - 1); }

// Whether a name is there now (the directory as read at the start).
bool There(const std::string& name) { return TextFileThere(texts.namesRead ? &texts.names : nullptr, name); }

host::JournalStep MoveStep(const std::string& from, const std::string& to) {
  host::JournalStep step;
  step.kind = host::StepKind::kMove;
  step.from = from;
  step.to = to;
  return step;
}

// A file in the way of a moving text (one left under a temporary name by a
// run of an older version that was stopped while it moved the texts, a text
// file that no record in use refers to, the text of a dropped record) gets a
// name of its own: its name, ".", a number not taken, not even by another
// file of the plan.
void PlanAside(const std::string& name, std::vector<host::JournalStep>& phase, std::set<std::string>& chosen) {
  std::string aside = AsideName(name, texts.namesRead ? &texts.names : nullptr, chosen);
  chosen.insert(UpperCase(aside));
  phase.push_back(MoveStep(name, aside));
}

// The texts of the records the sort drops (records on the free list) that no
// record in use takes along: under their names a record of the sorted file
// would be taken to own them (a later conversion reads every text file by
// its number), so they go aside as files in the way do. `taken` holds the
// links whose texts records in use take; the links of the dropped records
// are the sort's (sorting.droppedLinks, in record order).
void SetDroppedTextsAside(std::vector<bool>& taken) {
  std::vector<std::string> dropped;
  for (const int16_t t : sorting.droppedLinks) {
    if (taken[static_cast<uint16_t>(t)]) continue;
    taken[static_cast<uint16_t>(t)] = true;
    std::string name = TextFilePath(shell.dataName.view(), t);
    if (There(name)) dropped.push_back(std::move(name));
  }
  texts.dropped = std::move(dropped);
}

// The stale extension file of a new data file's name (left by an earlier
// data set of that name) would decide the new file's text form and lead
// its links to texts that are not its own: it goes aside, never deleted.
void SetStaleExtAside(std::string_view target) {
  if (ExtFileAbsent(target)) return;
  std::string name = SiblingName(target, ext::kExtension);
  Check(host::RenameFile(name, AsideName(name, nullptr)), name);
}

// The first text-file name of the target that the copies would write and
// that is there already; empty when there is none. Read before anything
// is copied, from the links the copies will follow.
std::string TakenTargetName(const host::DirectoryNames* sourceNames, const host::DirectoryNames* targetNames,
                            std::vector<std::string>& toWrite) {
  const std::string_view source = shell.dataName.view();
  const std::string_view target = shell.targetDataName.view();
  OpenRecordFile(texts.sorted, target, kRecordSize, host::Access::kReadOnly);
  if (!storage.storageOk) return {};
  std::string taken;
  const int16_t n = LastRecord(texts.sorted);
  for (int16_t i = 1; i >= 1 && i <= n && taken.empty(); ++i) {
    ReadRecord(texts.sorted, i, &texts.record);
    const int16_t t = texts.record.textLink;
    if (texts.record.status != 0 || t == 0 || !TextFileThere(sourceNames, TextFilePath(source, t))) continue;
    std::string to = TextFilePath(target, i);
    if (TextFileThere(targetNames, to)) {
      taken = std::move(to);
    } else {
      toWrite.push_back(std::move(to));
    }
  }
  CloseRecordFile(texts.sorted);
  return taken;
}

}  // namespace

void ResetTextsAfterSortState() { texts = TextsAfterSortState{}; }

void ShowTargetRecord(const char* recordText) {
  const MaskTable& mask = schema.targetMask;
  for (int i = 1; i <= std::min<int>(mask.fieldCount, kMaxFields); ++i) {
    const MaskField& field = mask.fields[static_cast<std::size_t>(i)];
    WritePadded(field.row, field.dataColumn, field.length, FieldView(field, recordText).substr(0, 80));
  }
}

void FollowTextsInPlace() {
  texts.moves.clear();
  texts.dropped.clear();
  if (!ExtFileAbsent(shell.dataName.view())) return;
  ClearWorkArea();
  ShowPleaseWait();
  ShowTargetMaskScreen();
  OpenRecordFile(texts.sorted, shell.targetDataName.view(), kRecordSize);
  if (!storage.storageOk) return;
  texts.namesRead = host::ReadDirectoryNames(shell.dataName.view(), texts.names) == host::fileerr::kOk;
  // Two records with one link: the first one takes the text.
  std::vector<bool> taken(65536, false);
  const int16_t n = LastRecord(texts.sorted);
  // The sorted file holds the records the sort wrote, all in use: only
  // those with a link are read (and written back).
  const std::vector<int16_t>& links = sorting.writtenLinks;
  const bool linksKnown = sorting.linksKnown && static_cast<int64_t>(links.size()) == std::max<int16_t>(n, 0);
  for (int16_t i = 1; i >= 1 && i <= n; ++i) {
    // Drawn when the terminal is due, or before the record is: most
    // records have no link, and the loop passes them by in no time.
    ShowWalkProgress(i);
    if (linksKnown && links[static_cast<std::size_t>(i - 1)] == 0) continue;
    ReadRecord(texts.sorted, i, &texts.record);
    int16_t t = texts.record.textLink;
    if (texts.record.status != 0 || t == 0) continue;
    ShowTargetRecord(texts.record.recordText);
    auto slot = static_cast<uint16_t>(t);
    if (!taken[slot] && CanOpen(texts.names, texts.namesRead, TextFilePath(shell.dataName.view(), t))) {
      taken[slot] = true;
      texts.record.textLink = i;
      if (t != i) texts.moves.push_back({t, i});
    } else {
      texts.record.textLink = 0;
    }
    WriteRecord(texts.sorted, i, &texts.record);
  }
  DrawPendingWalk();
  // Made by this run and closed a moment ago: with no link to follow it is
  // left as it is, and the sync before it takes the data file's name has
  // nothing to do.
  CloseRecordFileIfUnchanged(texts.sorted);
  SetDroppedTextsAside(taken);
}

void AddTextMoveSteps(host::Journal& journal) {
  const std::string_view data = shell.dataName.view();
  std::set<std::string> departing;
  for (const TextMove& m : texts.moves) departing.insert(UpperCase(TextFilePath(data, m.from)));
  // Three phases, each safe to take again: first whatever is in the way goes
  // aside; then every moving text leaves its ".TEX" name for the temporary
  // name of its new number; then all of them arrive at their ".TEX" names.
  // A text that still has to move is never written over by one that
  // arrives, and a stopped run is finished by the next from its journal.
  std::vector<host::JournalStep> asides, departures, arrivals;
  std::set<std::string> chosen;
  for (const std::string& name : texts.dropped) PlanAside(name, asides, chosen);
  for (const TextMove& m : texts.moves) {
    std::string temporary = TextFileName(data, m.to);
    std::string final = TextFilePath(data, m.to);
    if (There(temporary)) PlanAside(temporary, asides, chosen);
    if (departing.count(UpperCase(final)) == 0 && There(final)) PlanAside(final, asides, chosen);
    departures.push_back(MoveStep(TextFilePath(data, m.from), temporary));
    arrivals.push_back(MoveStep(temporary, final));
  }
  for (auto* phase : {&asides, &departures, &arrivals})
    if (!phase->empty()) journal.phases.push_back(std::move(*phase));
  if (!texts.moves.empty()) ShowTitleLine(TextFilePath(data, texts.moves.back().to));
  texts.moves.clear();
  texts.dropped.clear();
}

bool CopyTextsInto() {
  const std::string_view source = shell.dataName.view();
  const std::string_view target = shell.targetDataName.view();
  const bool limited = !ExtFileAbsent(source);
  host::DirectoryNames sourceNames, targetNames;
  bool sourceRead = false, targetRead = false;
  std::vector<std::string> made;
  if (!limited) {
    sourceRead = host::ReadDirectoryNames(source, sourceNames) == host::fileerr::kOk;
    targetRead = host::ReadDirectoryNames(target, targetNames) == host::fileerr::kOk;
    std::string taken =
        TakenTargetName(sourceRead ? &sourceNames : nullptr, targetRead ? &targetNames : nullptr, made);
    if (!taken.empty()) {
      // The target data file is this run's own, made a moment ago: without
      // it every file is as before the run.
      Check(host::DeleteFile(target), target);
      RefuseTakenTextFile(taken);
      return false;
    }
  }
  SetStaleExtAside(target);
  // The texts join what an undo of a stopped run removes: the extension
  // file (the stale one is aside now) or the text files, none of them there.
  if (limited) made.push_back(SiblingName(target, ext::kExtension));
  sorting.madeFiles.insert(sorting.madeFiles.end(), made.begin(), made.end());
  NoteMadeFiles(target, sorting.madeFiles);
  if (limited) {
    CopyExtTexts();
    return true;
  }
  if (!RoomForCopies(EnoughSpaceForTexts, target)) return true;
  ClearWorkArea();
  ShowPleaseWait();
  ShowTargetMaskScreen();
  OpenRecordFile(texts.sorted, target, kRecordSize);
  if (!storage.storageOk) return true;
  const int16_t n = LastRecord(texts.sorted);
  // The copies go in place together, for one sync of the disk instead of
  // two per file; a copy finished when the program ends on an error goes
  // in place then, as it would have at its close.
  host::BeginFileBatch();
  try {
    for (int16_t i = 1; i >= 1 && i <= n; ++i) {
      ReadRecord(texts.sorted, i, &texts.record);
      int16_t t = texts.record.textLink;
      if (texts.record.status != 0) {
        texts.record.textLink = 0;
      } else {
        ShowRecordProgress(i);
        if (t != 0) {
          ShowRecordFields(texts.record.recordText);
          std::string from = TextFilePath(source, t);
          std::string to = TextFilePath(target, i);
          ShowTitleLine(from);
          ShowHeaderBar(to);
          host::TextFile in;
          int opened = MayExist(sourceNames, sourceRead, from) ? host::OpenTextFile(in, from) : host::fileerr::kFileNotFound;
          if (host::IsDeviceFault(opened)) StorageErrorExit(opened);
          if (opened != host::fileerr::kOk) {
            texts.record.textLink = 0;
          } else {
            texts.record.textLink = i;
            host::TextFile out;
            try {
              Check(targetRead ? host::CreateTextFileIn(targetNames, out, to) : host::CreateTextFile(out, to), to);
              while (!host::TextEof(in)) host::WriteTextLine(out, host::ReadTextLine(in, kCopiedLineLength));
              host::CloseTextFile(out);
              host::CloseTextFile(in);
            } catch (const host::RunError& error) {
              StorageErrorExit(error.code, to);
            }
          }
        }
      }
      WriteRecord(texts.sorted, i, &texts.record);
    }
  } catch (...) {
    (void)host::CommitFileBatch();
    throw;
  }
  Check(host::CommitFileBatch(), target);
  CloseRecordFile(texts.sorted);
  return true;
}

void CopyExtTexts() {
  const std::string_view target = shell.targetDataName.view();
  ClearWorkArea();
  ShowPleaseWait();
  if (!RoomForCopies(EnoughSpaceForExt, target)) return;
  ClearWorkArea();
  ShowTargetMaskScreen();
  OpenRecordFile(texts.sorted, target, kRecordSize);
  if (!storage.storageOk) return;
  OpenRecordFile(texts.oldExt, ExtFileName(shell.dataName.view()), kExtRecordSize);
  if (!storage.storageOk) {
    CloseRecordFile(texts.sorted);
    return;
  }
  std::string newName = ExtFileName(target);
  CreateRecordFile(texts.newExt, newName, kExtRecordSize);
  if (!storage.storageOk) StorageErrorExit(host::fileerr::kCannotCreate);
  CloseRecordFile(texts.newExt);
  OpenRecordFile(texts.newExt, newName, kExtRecordSize);
  const int16_t n = LastRecord(texts.sorted);
  for (int16_t i = 1; i >= 1 && i <= n; ++i) {
    ReadRecord(texts.sorted, i, &texts.record);
    if (texts.record.status != 0) continue;
    ShowRecordProgress(i);
    int16_t t = texts.record.textLink;
    if (t == 0) continue;
    ShowTargetRecord(texts.record.recordText);
    // A link past the extension file, or to one of its free records, leads
    // to no text: the record gets none.
    bool found = t >= 1 && t < RecordFileLength(texts.oldExt);
    if (found) {
      ReadRecord(texts.oldExt, t, &texts.text);
      found = texts.text.status == 0;
    }
    int16_t link = 0;
    if (found) AppendRecord(texts.newExt, link, &texts.text);
    texts.record.textLink = link;
    WriteRecord(texts.sorted, i, &texts.record);
    for (int row = 17; row <= 22; ++row) {
      WriteAt(row, 3, Spaces(76));
      if (!found) continue;
      const ExtLine& line = texts.text.lines[row - 17];
      WriteAt(row, 3, std::string_view(line.text, std::min<std::size_t>(line.length, 80)));
    }
  }
  CloseRecordFile(texts.sorted);
  CloseRecordFile(texts.newExt);
  CloseRecordFile(texts.oldExt);
}

}  // namespace kalvost
