#include "maintenance/text_forms.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "console/file_lookup.h"
#include "console/file_picker.h"
#include "console/file_status.h"
#include "console/message_wait.h"
#include "console/screen_writer.h"
#include "console/title_line.h"
#include "console/walk_display.h"
#include "maintenance/index_rebuild.h"
#include "maintenance/stopped_jobs.h"
#include "platform/block_files.h"
#include "platform/directory_sets.h"
#include "platform/disk_faults.h"
#include "platform/dos_path.h"
#include "platform/file_batches.h"
#include "platform/file_results.h"
#include "platform/find_files.h"
#include "platform/host_info.h"
#include "platform/host_names.h"
#include "platform/journal.h"
#include "platform/program_end.h"
#include "platform/strings.h"
#include "platform/text_files.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "run/shell_state.h"
#include "schema/data_set_lock.h"
#include "schema/mask.h"
#include "storage/record_file.h"
#include "storage/storage_state.h"

namespace kalvost {

// ---- Names -------------------------------------------------------------------

std::string TextFileName(std::string_view dataName, int recordNo) {
  std::string_view last = PathLastPart(dataName);
  std::string_view name = last.substr(0, last.find('.'));
  std::string digits = std::to_string(recordNo);
  if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
  std::string result(PathDirectory(dataName));
  result.append(name.substr(0, 3));
  result.append(digits);
  return result;
}

std::string TextFilePath(std::string_view dataName, int recordNo) {
  return TextFileName(dataName, recordNo) + ExtensionLike(dataName, ext::kText);
}

std::string ExtFileName(std::string_view dataName) {
  std::string name = SiblingName(dataName, ext::kExtension);
  ShowTitleLine(name);
  return name;
}

bool ExtFileAbsent(std::string_view dataName) {
  host::FindState state;
  std::string found;
  // Hidden files too: a file that is there must never count as absent,
  // nor one that a disk fault keeps from being looked up.
  const std::string extName = SiblingName(dataName, ext::kExtension);
  int code = host::FindFirst(extName, host::kAttrSystem | host::kAttrHidden, state, found);
  if (host::IsDeviceFault(code)) host::ThrowRunError(code, extName);
  return code != host::fileerr::kOk;
}

bool TextFileThere(const host::DirectoryNames* names, const std::string& name) {
  if (names != nullptr && !host::MayExist(*names, name)) return false;
  std::string found;
  int code = host::ResolveExisting(name, found);
  if (host::IsDeviceFault(code)) StorageErrorExit(code, name);
  // An ambiguous name is two files there, not none.
  return code == host::fileerr::kOk || code == host::fileerr::kAmbiguousName;
}

std::string AsideName(const std::string& name, const host::DirectoryNames* names,
                      const std::set<std::string>& chosen) {
  for (int k = 1;; ++k) {
    std::string aside = name + "." + std::to_string(k);
    if (chosen.count(UpperCase(aside)) == 0 && !TextFileThere(names, aside)) return aside;
  }
}

void RefuseTakenTextFile(std::string_view name) {
  std::string_view last = PathLastPart(name);
  std::string text = ResultTextOf(kTextFileTaken, {std::string(last.substr(0, 3))});
  // The name by its end, with room for the text and message 7.
  long room = 80 - static_cast<long>(text.size() + Message(7).size()) - 2;
  ShowTextAndWait(ShownPath(last, static_cast<std::size_t>(std::max(room, 12L))) + " " + text);
  ReportError(text, name);
}

// ---- Space tests ---------------------------------------------------------------

namespace {

bool EnoughSpace(std::string_view dataName, int64_t bytesPerText, int64_t reserveKb) {
  RecordFile file;
  OpenRecordFile(file, dataName, 256);
  if (!storage.storageOk) return false;
  DrawBanner();
  int32_t count = 0;
  DataRecord record{};
  const int16_t last = static_cast<int16_t>(RecordFileLength(file) - 1);
  for (int16_t r = 1; r >= 1 && r <= last; ++r) {
    ReadRecord(file, r, &record);
    ShowWalkProgress(r);
    if (record.textLink != 0) ++count;
  }
  ShowRecordProgress(count);
  CloseRecordFile(file);
  // 64-bit: the free space of a host file system does not fit 32 bits.
  int64_t free = host::FreeDiskSpace();
  if (free < 0) return false;
  int64_t need = count * bytesPerText / 1024;
  return free / 1024 - need >= reserveKb;
}

}  // namespace

bool EnoughSpaceForTexts(std::string_view dataName) { return EnoughSpace(dataName, 2048, 50); }

// 772 bytes, not the 812 of a record: the figure the database has always used.
bool EnoughSpaceForExt(std::string_view dataName) { return EnoughSpace(dataName, 772, 10); }

// ---- The conversions ------------------------------------------------------------

namespace {

constexpr int kExtRecordSize = 812;
constexpr int kLinesPerText = 10;
constexpr std::size_t kLineLength = 80;
constexpr int kFirstTextRow = 17;
constexpr int kShownLines = 7;
constexpr std::size_t kShownWidth = 76;

struct TextFormsState {
  RecordFile extFile;
  ExtRecord text{};
  DataRecord record{};
  // The journal of the switch to the new form: the new files put in place
  // and the links of the records that change (first phase), then the old
  // storage removed (second phase).
  host::Journal journal;
  long moved = 0;  // texts in the new form
  // The names in the text files' directory, read once per run: most of the
  // names asked for are not there, and each would be a search.
  host::DirectoryNames names;
  bool namesRead = false;
};

TextFormsState forms;

// Line j (0-9) as stored: its length byte says how much of it counts; a
// length above 80 (a damaged record) counts as 80.
std::string_view LineOf(const ExtRecord& text, int j) {
  const ExtLine& line = text.lines[j];
  return {line.text, std::min<std::size_t>(line.length, kLineLength)};
}

// Empty, or NUL only: the padding that the limited form stores after a text
// that has fewer than ten lines.
bool IsPadding(std::string_view line) { return line.find_first_not_of('\0') == std::string_view::npos; }

// Lines 1-7 on rows 17-23 from column 3, in the current attribute.
void ShowTextLines(const ExtRecord& text) {
  static const std::string blank(kShownWidth, ' ');
  for (int j = 0; j < kShownLines; ++j) {
    WriteAt(kFirstTextRow + j, 3, blank);
    WriteAt(kFirstTextRow + j, 3, LineOf(text, j).substr(0, kShownWidth));
  }
}

int16_t LastDataRecord() { return static_cast<int16_t>(RecordFileLength(storage.dataFile) - 1); }

// Record r's textLink becomes `link` in the switch's first phase.
void NoteNewLink(int16_t r, int16_t link) {
  host::JournalStep step;
  step.kind = host::StepKind::kPatch;
  step.from = shell.dataName.str();
  step.offset = int64_t{r} * 256 + 254;  // the textLink: the last two bytes of the record
  const auto value = static_cast<uint16_t>(link);
  step.bytes = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
  forms.journal.phases[0].push_back(std::move(step));
}

void NoteDeletion(const std::string& name) {
  host::JournalStep step;
  step.kind = host::StepKind::kDelete;
  step.from = name;
  forms.journal.phases[1].push_back(std::move(step));
}

void StartJournal() {
  forms.journal = NewJournal(shell.dataName.view());
  forms.journal.phases.resize(2);
  forms.moved = 0;
}

void CloseDataFile() {
  CloseRecordFile(storage.dataFile);
  storage.dataFileOpen = false;
}

// The new storage is complete and staged, the data file closed: the
// journal puts the new form in place and removes the old.
void SwitchForms(const std::vector<host::StagedFile>& staged) {
  std::vector<host::JournalStep> first;
  host::AddPlaceSteps(first, staged);
  // The new files take their names before any link leads to them.
  forms.journal.phases[0].insert(forms.journal.phases[0].begin(), first.begin(), first.end());
  RunJobJournal(forms.journal);
}

void ReadTextDirectory() {
  forms.namesRead = host::ReadDirectoryNames(shell.dataName.view(), forms.names) == host::fileerr::kOk;
}

// ---- Extension file -> text files

// The text a link leads to, into forms.text; false when the link points
// outside the extension file or at one of its free records.
bool ReadLinkedText(int16_t link) {
  if (link < 1 || link >= RecordFileLength(forms.extFile)) return false;
  ReadRecord(forms.extFile, link, &forms.text);
  return forms.text.status == 0;
}

// The lines up to the last one that holds more than padding; a padding
// line between them becomes an empty line (a paragraph break), and never a
// line of NULs.
void WriteTextFile(const std::string& name, const ExtRecord& text) {
  int count = 0;
  for (int j = 0; j < kLinesPerText; ++j)
    if (!IsPadding(LineOf(text, j))) count = j + 1;
  host::TextFile file;
  int code = forms.namesRead ? host::CreateTextFileIn(forms.names, file, name) : host::CreateTextFile(file, name);
  if (code != host::fileerr::kOk) StorageErrorExit(code, name);
  try {
    for (int j = 0; j < count; ++j) {
      std::string_view line = LineOf(text, j);
      host::WriteTextLine(file, IsPadding(line) ? std::string_view() : line);
    }
    host::CloseTextFile(file);
  } catch (const host::RunError& error) {
    StorageErrorExit(error.code, name);
  }
}

void MoveTextsOut(const std::string& extName) {
  const int16_t last = LastDataRecord();
  StartJournal();
  ReadTextDirectory();
  // The text files are made under hidden names and staged together once all
  // are written: one sync of the disk for all of them, and none has its name
  // before the journal says so.
  std::vector<host::StagedFile> staged;
  host::BeginFileBatch();
  try {
    for (int16_t r = 1; r >= 1 && r <= last; ++r) {
      ReadRecord(storage.dataFile, r, &forms.record);
      const int16_t link = forms.record.textLink;
      if (link == 0) continue;
      if (!ReadLinkedText(link)) {
        // A deleted record may keep the link of a text deleted with it.
        if (forms.record.status != 0) {
          NoteNewLink(r, 0);
          continue;
        }
        ReportDamage(storage.dataFile);
      }
      ShowRecordProgress(r);
      std::string name = TextFilePath(shell.dataName.view(), r);
      ShowTitleLine(name);
      // Nothing has changed yet: a refusal here leaves every file as it was.
      if (TextFileThere(forms.namesRead ? &forms.names : nullptr, name)) {
        host::AbandonFileBatch();
        CloseRecordFile(forms.extFile);
        RefuseTakenTextFile(name);
        return;
      }
      WriteTextFile(name, forms.text);
      ++forms.moved;
      ShowTextLines(forms.text);
      if (link != r) NoteNewLink(r, r);
    }
    CloseRecordFile(forms.extFile);
    // Closed before the new files are staged: a failure of its close still
    // finds them in the batch, which then removes them.
    CloseDataFile();
    int code = host::StageFileBatch(staged);
    if (code != host::fileerr::kOk) StorageErrorExit(code);
  } catch (...) {
    // The data file and the extension file are as they were; the text files
    // made so far go again, and no other file.
    host::AbandonFileBatch();
    throw;
  }
  NoteDeletion(extName);
  SwitchForms(staged);
  ReportDone(kTextsMovedOut, {forms.moved, extName});
}

// ---- Text files -> extension file

// Text file -> forms.text: lines 1-10, each cut to 80 characters; a line
// the file does not have holds one NUL. False when the file does not open.
bool ReadTextFile(const std::string& name) {
  if (forms.namesRead && !host::MayExist(forms.names, name)) return false;
  host::TextFile file;
  if (!host::OpenTextFileIfThere(file, name)) return false;
  ShowTitleLine(name);
  std::memset(&forms.text, 0, sizeof forms.text);
  for (ExtLine& line : forms.text.lines) {
    if (host::TextEof(file)) {
      line.length = 1;  // the NUL is there already
      continue;
    }
    std::string text = host::ReadTextLine(file, kLineLength);
    line.length = static_cast<uint8_t>(text.size());
    std::memcpy(line.text, text.data(), text.size());
  }
  host::CloseTextFile(file);
  return true;
}

void MoveTextsIn(const std::string& extName) {
  RecordFile& ext = forms.extFile;
  const int16_t last = LastDataRecord();
  StartJournal();
  ReadTextDirectory();
  std::vector<host::StagedFile> staged;
  int16_t lastMoved = 0;
  // The extension file is made under a hidden name, whole, before it is
  // staged: a stopped run leaves no part of one.
  host::BeginFileBatch();
  try {
    CreateRecordFile(ext, extName, kExtRecordSize);
    if (!storage.storageOk) {
      host::AbandonFileBatch();
      ShowMessageAndWait(17);
      ReportError(Message(17), extName);
      return;
    }
    for (int16_t r = 1; r >= 1 && r <= last; ++r) {
      ReadRecord(storage.dataFile, r, &forms.record);
      int16_t link = 0;
      std::string name = TextFilePath(shell.dataName.view(), r);
      if (ReadTextFile(name)) {
        console.currentAttr = console.creditAttr;
        ShowTextLines(forms.text);
        AppendRecord(ext, link, &forms.text);
        NoteDeletion(name);
        lastMoved = r;
        ++forms.moved;
      }
      if (forms.record.textLink != link) NoteNewLink(r, link);
      ShowRecordProgress(r);
    }
    CloseRecordFile(ext);
    CloseDataFile();
    int code = host::StageFileBatch(staged);
    if (code != host::fileerr::kOk) StorageErrorExit(code, extName);
  } catch (...) {
    // The records and the text files are as they were; the unfinished
    // extension file goes.
    host::AbandonFileBatch();
    throw;
  }
  SwitchForms(staged);
  // The screen ends on the last text file removed.
  if (lastMoved > 0) {
    ShowRecordProgress(lastMoved);
    ShowTitleLine(TextFilePath(shell.dataName.view(), lastMoved));
  }
  ReportDone(kTextsMovedIn, {forms.moved, extName});
}

// The start both conversions share: the data file picked, found and with
// room for the texts in the other form.
bool PickDataFile(bool (*enoughSpace)(std::string_view)) {
  DrawBanner();
  console.defaultExtension = ext::kData;
  console.preselectedName.clear();
  PickFile(14);
  shell.dataName = console.pickedPath;
  if (!CheckFileStatus(expectExists, shell.dataName.view())) return false;
  if (!LockDataSet(shell.dataName.view(), LockKind::kExclusive)) return false;
  if (FinishStoppedJob(shell.dataName.view())) return false;
  if (!enoughSpace(shell.dataName.view())) {
    ShowMessageAndWait(42);
    ReportError(Message(42), shell.dataName.view());
    return false;
  }
  return true;
}

}  // namespace

void ResetTextFormsState() { forms = TextFormsState{}; }

void RunLimitedToUnlimited() {
  if (!PickDataFile(EnoughSpaceForTexts)) return;
  OpenRecordFile(storage.dataFile, shell.dataName.view(), 256);
  if (!storage.storageOk) {
    ReportError(Message(17), shell.dataName.view());
    return;
  }
  storage.dataFileOpen = true;
  std::string extName = ExtFileName(shell.dataName.view());
  if (CheckFileStatus(expectExists, extName)) {
    // Only read: the switch removes it whole.
    OpenRecordFile(forms.extFile, extName, kExtRecordSize, host::Access::kReadOnly);
    if (storage.storageOk) {
      MoveTextsOut(extName);
    } else {
      ShowMessageAndWait(17);
      ReportError(Message(17), extName);
    }
  }
  if (storage.dataFileOpen) CloseDataFile();
}

void RunUnlimitedToLimited() {
  if (!PickDataFile(EnoughSpaceForExt)) return;
  OpenRecordFile(storage.dataFile, shell.dataName.view(), 256);
  if (!storage.storageOk) {
    ShowMessageAndWait(17);
    ReportError(Message(17), shell.dataName.view());
    return;
  }
  storage.dataFileOpen = true;
  std::string extName = ExtFileName(shell.dataName.view());
  if (CheckFileStatus(expectAbsent, extName)) MoveTextsIn(extName);
  if (storage.dataFileOpen) CloseDataFile();
}

}  // namespace kalvost
