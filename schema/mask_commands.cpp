#include "schema/mask_commands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "console/file_picker.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/screen_writer.h"
#include "console/strings.h"
#include "console/windows.h"
#include "maintenance/index_rebuild.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "schema/job_journal.h"
#include "schema/mask.h"
#include "schema/mask_editor.h"
#include "shell/resources.h"
#include "shell/result_line.h"
#include "shell/shell_state.h"
#include "storage/index_file.h"
#include "storage/record_file.h"
#include "storage/storage_state.h"

namespace kalvost {

namespace {

// Picks an existing mask (prompt 14, the last mask offered first) and
// derives the data file's name from it. False when the user cancelled or
// the mask is not there.
bool PickExistingMask() {
  console.defaultExtension = ext::kMask;
  console.preselectedName = shell.maskName;
  PickFile(14);
  shell.maskName = console.pickedPath;
  if (!CheckFileStatus(expectExists, shell.maskName.view())) return false;
  DeriveDataNames(shell.maskName.view());
  return true;
}

// The second choice of the question after each edit ends the loop.
bool AskToStop() {
  ChoiceLine(Message(43));
  return !NotCancelled() || console.choiceIndex == 2;
}

bool MaskExists() {
  host::FindState state;
  std::string found;
  return host::FindFirst(shell.maskName.view(), host::kAttrSystem, state, found) == host::fileerr::kOk;
}

// The result of the passes through a mask: the last save counts, since
// each one writes the whole mask.
void ReportMaskSaved() {
  if (ErrorReported()) return;
  if (MaskExists()) {
    ReportDone(kMaskSaved, {shell.maskName.view(), schema.currentMask.fieldCount});
  } else {
    ReportDone(kFileDeleted, {shell.maskName.view()});
  }
}

// Edit the fields and save the mask sorted, until the user stops.
void EditFieldsUntilStopped() {
  do {
    ClearOutcome();
    ClearCurrentMask();
    ReadCurrentMask();
    EditMaskTable();
    ComposeFieldLines();
    SaveSortedMask();
  } while (!AskToStop());
}

// The copy of RunCopyMask; true when the new mask exists and maskName
// names it. For a new data set the copy is noted for the undo of a stopped
// run (see schema/job_journal.h).
bool CopyMask(bool newDataSet) {
  console.preselectedName.clear();
  console.defaultExtension = ext::kMask;
  PickFile(16);
  shell.maskName = console.pickedPath;
  if (!CheckFileStatus(expectExists, shell.maskName.view())) return false;
  DosString<80> typed;
  PromptLine(15, 2, 66, typed);
  shell.targetMaskName = typed;
  DeriveTargetNames(shell.targetMaskName.view());
  const std::string data = SiblingName(shell.targetMaskName.view(), ext::kData);
  // What a stopped new data file of this name left goes first.
  if (newDataSet && NotCancelled() && ClearHalfMadeDataSet(data)) return false;
  if (!CheckFileStatus(expectAbsent, shell.targetMaskName.view())) return false;
  // Until the data set is whole, a stopped run is undone by the next one.
  if (newDataSet) NoteMadeFiles(data, {shell.targetMaskName.str()});
  FileName source = shell.maskName;
  ReadCurrentMask();
  ReadTargetMask();
  shell.maskName = shell.targetMaskName;
  console.separatorRow = schema.targetMask.lastRow + 2;
  if (LookUpFile(shell.maskName.view()) != host::fileerr::kOk) {
    if (!ErrorReported()) ReportError(Message(17), shell.maskName.view());
    return false;
  }
  ReportDone(kMaskCopied, {source.view(), shell.maskName.view()});
  return true;
}

// What the new data set will have: its mask, and the data file, the
// extension file and the index files that are not there yet.
void NoteNewDataFiles() {
  std::vector<std::string> made = {shell.maskName.str(), shell.dataName.str()};
  std::string extName = SiblingName(shell.dataName.view(), ext::kExtension);
  if (LookUpFile(extName) != host::fileerr::kOk) made.push_back(std::move(extName));
  const MaskTable& mask = schema.currentMask;
  for (int n = 1; n <= std::min<int>(mask.fieldCount, kMaxFields); ++n) {
    if (mask.fields[static_cast<std::size_t>(n)].keyLength <= 0) continue;
    std::string name = IndexNameOf(shell.dataName.view(), n);
    if (LookUpFile(name) != host::fileerr::kOk) made.push_back(std::move(name));
  }
  NoteMadeFiles(shell.dataName.view(), made);
}

// The data file, its extension file and the index files of a new mask.
void CreateDataFiles() {
  shell.dataName = shell.maskName;
  FlushKeyboard();
  DeriveDataNames(shell.dataName.view());
  if (!CheckFileStatus(expectAbsent, shell.dataName.view())) {
    // The mask is whole and stays, as it always has.
    RemoveJobJournal(shell.dataName.view());
    return;
  }
  NoteNewDataFiles();
  // A name that cannot be a file (a directory) is said, not passed over.
  CreateRecordFile(storage.dataFile, shell.dataName.view(), 256);
  if (!storage.storageOk) {
    ShowMessageAndWait(12);
    ReportError(Message(12), shell.dataName.view());
    return;
  }
  storage.dataFileOpen = true;
  CloseRecordFile(storage.dataFile);
  storage.dataFileOpen = false;
  RecordFile extension;
  const std::string extName = SiblingName(shell.dataName.view(), ext::kExtension);
  CreateRecordFile(extension, extName, 812);
  bool complete = storage.storageOk;
  if (storage.storageOk) {
    CloseRecordFile(extension);
  } else {
    ShowMessageAndWait(12);
    ReportError(Message(12), extName);
  }
  RebuildCounts counts;
  if (LookUpFile(shell.maskName.view()) == host::fileerr::kOk && HasIndexedField()) RebuildAllIndexes(&counts);
  RemoveJobJournal(shell.dataName.view());
  if (complete && !ErrorReported())
    ReportDone(kDataFileCreated, {shell.dataName.view(), schema.currentMask.fieldCount, counts.indexes});
}

}  // namespace

void RunModifyMask() {
  if (!PickExistingMask()) return;
  EditFieldsUntilStopped();
  ReportMaskSaved();
}

void RunCopyMask() { CopyMask(false); }

void RunNewDataFile() {
  if (!CopyMask(true)) return;
  EditFieldsUntilStopped();
  if (console.choiceIndex == 2) {
    CreateDataFiles();
  } else {
    // Left with Esc: the new mask goes again.
    host::TextFile probe;
    if (host::OpenTextFile(probe, shell.maskName.view()) == host::fileerr::kOk) {
      host::CloseTextFile(probe);
      host::DeleteFile(shell.maskName.view());
    }
    RemoveJobJournal(SiblingName(shell.maskName.view(), ext::kData));
    ReportCancelled();
  }
}

void RunEditMask() {
  if (!PickExistingMask()) return;
  do {
    ClearOutcome();
    ClearCurrentMask();
    ReadCurrentMask();
    ChoiceLine(Message(44));
    if (console.choiceIndex >= 1 && console.choiceIndex <= 4) EditHeaderLine(console.choiceIndex);
    ComposeFieldLines();
    WriteMask();
  } while (!AskToStop());
  ReportMaskSaved();
  FlushKeyboard();
  DrawBanner();
}

void ShowHeaderItems(int n) {
  console.currentAttr = console.messageAttr;
  for (int i = 1; i <= n; ++i) WriteAt(8 + i, 2, PadTo80(maskEditor.headerItems[static_cast<std::size_t>(i)].view()));
  console.currentAttr = console.normalAttr;
}

void EditHeaderLine(int a) {
  auto& items = maskEditor.headerItems;
  std::string text = schema.maskHeaderLines[static_cast<std::size_t>(a)].str();
  for (auto& item : items) item.clear();
  const int n = a == 3 || a == 4 ? 6 : 7;
  // Each entry is the text before the next "@"; a rest without one is dropped.
  for (int i = 1; i <= n && !text.empty(); ++i) {
    std::size_t at = text.find('@');
    items[static_cast<std::size_t>(i)] = at == std::string::npos ? std::string() : text.substr(0, at);
    text.erase(0, at == std::string::npos ? text.size() : at + 1);
  }
  ClearWorkArea();
  console.markerOn = true;
  for (int i = 1; i <= n; ++i) {
    auto& item = items[static_cast<std::size_t>(i)];
    ShowHeaderItems(n);
    ToggleMarker(i + 8);
    console.currentAttr = console.creditAttr;
    WriteAt(22, 1, PadTo80(Message(46) + " " + IntToStr(a) + " " + Message(45) + " " + IntToStr(i) + ":"));
    bool codes = i >= 6 && a != 3;  // entries 6 and 7 of lines 1, 2 and 4
    EditLine(24, 1, 80, item, CharacterSet(codes ? 0 : 4), PromptExitKeys());
    console.currentAttr = console.normalAttr;
    WriteAt(24, 1, Spaces(80));
    WriteAt(22, 1, Spaces(80));
    ToggleMarker(i + 8);
    if (a != 3 || i <= 3) item = UpperCase(item.view());
    ShowHeaderItems(n);
    if (!NotCancelled()) break;
  }
  FlushKeyboard();
  std::string line;
  for (int i = 1; i <= n; ++i) line += items[static_cast<std::size_t>(i)] + "@";
  schema.maskHeaderLines[static_cast<std::size_t>(a)] = line;
}

}  // namespace kalvost
