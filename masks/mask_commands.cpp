#include "masks/mask_commands.h"
#include "schema/data_set_lock.h"

#include <algorithm>
#include <string>
#include <vector>

#include "console/file_lookup.h"
#include "console/file_picker.h"
#include "console/file_status.h"
#include "console/fixed_rows.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/message_wait.h"
#include "console/padded_writes.h"
#include "console/screen_writer.h"
#include "maintenance/index_rebuild.h"
#include "platform/block_files.h"
#include "platform/dos_path.h"
#include "platform/file_ops.h"
#include "platform/file_results.h"
#include "platform/find_files.h"
#include "platform/strings.h"
#include "platform/text_files.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "run/shell_state.h"
#include "schema/job_journal.h"
#include "schema/mask.h"
#include "schema/mask_editor.h"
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
  // Saved after every pass: no other run may change it in between. A save
  // may change how the records of its data file are read, so no job may
  // work on that data file meanwhile either.
  if (!LockDataSet(shell.maskName.view(), LockKind::kExclusive)) return false;
  DeriveDataNames(shell.maskName.view());
  return LockDataSetIfThere(shell.dataName.view(), LockKind::kExclusive);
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

// The fields of the mask, not its field lines: an unlabelled line is
// written by no save.
int LabelledFieldCount() {
  const MaskTable& mask = schema.currentMask;
  int count = 0;
  for (int i = 1; i <= std::min<int>(mask.fieldCount, kMaxFields); ++i)
    if (!mask.fields[static_cast<std::size_t>(i)].label.empty()) ++count;
  return count;
}

// How the passes through a mask went.
struct MaskPasses {
  bool saved = false;        // some pass wrote the mask
  bool cancelled = false;    // Esc at the question before a save that moves fields
  bool unreadable = false;   // the mask could not be read (reported)
  bool refused = false;      // the last pass's mask cannot work (reported)
};

// Reads the mask for a pass. A mask that is there but cannot be read is
// reported and never written: an empty table saved over it would delete it.
bool ReadMaskForPass(MaskPasses& passes) {
  ClearCurrentMask();
  const int code = ReadCurrentMask();
  if (code == host::fileerr::kOk) return true;
  ReportFileFailure(code, shell.maskName.view());
  passes.unreadable = true;
  return false;
}

// The result of the passes through a mask: the last save counts, since
// each one writes the whole mask.
void ReportMaskPasses(const MaskPasses& passes) {
  if (ErrorReported()) return;
  if (!passes.saved) {
    if (passes.cancelled) {
      ReportCancelled();
    } else {
      ReportDone(kFileUnchanged, {shell.maskName.view()});
    }
  } else if (MaskExists()) {
    ReportDone(kMaskSaved, {shell.maskName.view(), LabelledFieldCount()});
  } else {
    ReportDone(kFileDeleted, {shell.maskName.view()});
  }
}

bool SameField(const MaskField& a, const MaskField& b) {
  return a.label.view() == b.label.view() && a.row == b.row && a.labelColumn == b.labelColumn &&
         a.dataColumn == b.dataColumn && a.length == b.length && a.fieldType == b.fieldType &&
         a.keyLength == b.keyLength && a.hexString.view() == b.hexString.view();
}

bool SameFields(const MaskTable& a, const MaskTable& b) {
  for (std::size_t i = 1; i <= kMaxFields; ++i)
    if (!SameField(a.fields[i], b.fields[i])) return false;
  return true;
}

// Whether the save moves a field of the mask as read: another offset or
// length, or gone while it covered characters. The records of its data
// file would then be read differently. A new field changes no old one.
bool LayoutChanged(const MaskTable& before, const MaskPlan& plan) {
  std::array<bool, kMaxFields + 1> kept{};
  const int count = std::min<int>(before.fieldCount, kMaxFields);
  for (int n = 1; n <= plan.count; ++n) {
    const PlannedField& p = plan.fields[static_cast<std::size_t>(n)];
    if (p.tableRow > count) continue;
    const MaskField& old = before.fields[static_cast<std::size_t>(p.tableRow)];
    if (old.textOffset != p.field.textOffset || old.length != p.field.length) return true;
    kept[static_cast<std::size_t>(p.tableRow)] = true;
  }
  for (int i = 1; i <= count; ++i)
    if (!kept[static_cast<std::size_t>(i)] && before.fields[static_cast<std::size_t>(i)].length > 0) return true;
  return false;
}

// Whether the mask's data file holds more than its header record. A data
// file that is there but cannot be looked into counts as holding records.
// (No LookUpFile here: after the Esc that ends an edit it looks up nothing.)
bool DataFileHoldsRecords() {
  const std::string name = SiblingName(shell.maskName.view(), ext::kData);
  host::BlockFile file;
  const int code = host::OpenBlockFile(file, name, 256, host::Access::kReadOnly);
  if (code == host::fileerr::kFileNotFound || code == host::fileerr::kPathNotFound ||
      code == host::fileerr::kInvalidFunction)  // none, or a directory: no data file
    return false;
  int64_t bytes = 0;
  if (code != host::fileerr::kOk || host::BlockFileBytes(file, bytes) != host::fileerr::kOk) return true;
  host::CloseBlockFile(file);
  return bytes > 256;
}

enum class SaveAnswer { kSave, kKeep, kCancel };

// A save that moves fields of a data file with records asks first (the
// first choice saves). Esc ends the command with nothing written.
SaveAnswer AskBeforeMovingFields(const MaskTable& before, const MaskPlan& plan) {
  if (!LayoutChanged(before, plan) || !DataFileHoldsRecords()) return SaveAnswer::kSave;
  ChoiceLine(ResultTextOf(kLayoutQuestion, {}));
  if (!NotCancelled()) return SaveAnswer::kCancel;
  return console.choiceIndex == 1 ? SaveAnswer::kSave : SaveAnswer::kKeep;
}

// Edit the fields and save the mask sorted, until the user stops. A pass
// that changed nothing writes nothing (a save would sort the fields and
// so move them in the record), except for a new mask (saveUnchanged): the
// data file made from it takes the sorted layout. A mask that cannot work
// is refused with the field and the reason; the next pass goes on from
// the table as the user left it.
MaskPasses EditFieldsUntilStopped(bool saveUnchanged) {
  MaskPasses passes;
  MaskTable before;
  do {
    ClearOutcome();
    if (!passes.refused) {
      if (!ReadMaskForPass(passes)) return passes;
      before = schema.currentMask;
    }
    passes.refused = false;
    EditMaskTable();
    if (!saveUnchanged && SameFields(before, schema.currentMask)) {
      ClearWorkArea();
      ShowCurrentMask();
      continue;
    }
    const MaskPlan plan = PlanMaskSave(true);
    const std::string fault = MaskFault(plan);
    if (!fault.empty()) {
      ShowTextAndWait(fault);
      ReportError(fault, shell.maskName.view());
      passes.refused = true;
      continue;
    }
    const SaveAnswer answer = AskBeforeMovingFields(before, plan);
    if (answer == SaveAnswer::kCancel) {
      passes.cancelled = true;
      return passes;
    }
    if (answer == SaveAnswer::kKeep) {
      schema.currentMask = before;  // the mask as it stays
      ClearWorkArea();
      ShowCurrentMask();
      continue;
    }
    ComposeFieldLines();
    SaveSortedMask();
    passes.saved = true;
  } while (!AskToStop());
  return passes;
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
  // Only read: other readers may read it beside this run.
  if (!LockDataSet(shell.maskName.view(), LockKind::kShared)) return false;
  PromptFileName(15, shell.targetMaskName);
  DeriveTargetNames(shell.targetMaskName.view());
  const std::string data = SiblingName(shell.targetMaskName.view(), ext::kData);
  // A new data set that another run is making is held by it; what a stopped
  // one left goes first.
  if (newDataSet && NotCancelled() &&
      (!LockDataSetIfThere(shell.targetMaskName.view(), LockKind::kExclusive) ||
       !LockDataSetIfThere(data, LockKind::kExclusive) || ClearHalfMadeDataSet(data)))
    return false;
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
  // An existing data file or extension file is never made anew: the
  // extension file holds the texts of some data file's records. The mask is
  // whole and stays, as it always has.
  const std::string extName = SiblingName(shell.dataName.view(), ext::kExtension);
  if (!CheckFileStatus(expectAbsent, shell.dataName.view()) || !CheckFileStatus(expectAbsent, extName)) {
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
  // Held by this run before it has its name.
  (void)LockMadeFile(storage.dataFile.file.fd, shell.dataName.view());
  storage.dataFileOpen = true;
  CloseRecordFile(storage.dataFile);
  storage.dataFileOpen = false;
  RecordFile extension;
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
    ReportDone(kDataFileCreated, {shell.dataName.view(), LabelledFieldCount(), counts.indexes});
}

}  // namespace

void RunModifyMask() {
  if (!PickExistingMask()) return;
  ReportMaskPasses(EditFieldsUntilStopped(false));
}

void RunCopyMask() { CopyMask(false); }

void RunNewDataFile() {
  if (!CopyMask(true)) return;
  const MaskPasses passes = EditFieldsUntilStopped(true);
  if (!passes.cancelled && !passes.unreadable && !passes.refused && console.choiceIndex == 2) {
    CreateDataFiles();
    return;
  }
  // Left with Esc, or stopped with a mask that cannot work: the new mask
  // goes again, and no data file is made.
  host::TextFile probe;
  if (host::OpenTextFile(probe, shell.maskName.view()) == host::fileerr::kOk) {
    host::CloseTextFile(probe);
    host::DeleteFile(shell.maskName.view());
  }
  RemoveJobJournal(SiblingName(shell.maskName.view(), ext::kData));
  if (!ErrorReported()) ReportCancelled();
}

void RunEditMask() {
  if (!PickExistingMask()) return;
  MaskPasses passes;
  do {
    ClearOutcome();
    if (!ReadMaskForPass(passes)) break;
    const MaskTable before = schema.currentMask;
    const auto headers = schema.maskHeaderLines;
    ChoiceLine(Message(44));
    if (console.choiceIndex >= 1 && console.choiceIndex <= 4) EditHeaderLine(console.choiceIndex);
    // Only a header line that reads otherwise now is written; the write
    // drops unlabelled field lines, which may move fields too.
    bool changed = false;
    for (std::size_t h = 1; h <= 4; ++h) changed = changed || !(headers[h].view() == schema.maskHeaderLines[h].view());
    if (!changed) continue;
    const SaveAnswer answer = AskBeforeMovingFields(before, PlanMaskSave(false));
    if (answer == SaveAnswer::kCancel) {
      passes.cancelled = true;
      break;
    }
    if (answer == SaveAnswer::kKeep) continue;
    ComposeFieldLines();
    WriteMask();
    passes.saved = true;
  } while (!AskToStop());
  // What the last pass read is the mask as it stands: its fields are counted.
  ReportMaskPasses(passes);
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
