#include "maintenance/text_forms.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "console/file_picker.h"
#include "console/screen_writer.h"
#include "console/windows.h"
#include "maintenance/index_rebuild.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "schema/mask.h"
#include "shell/resources.h"
#include "shell/result_line.h"
#include "shell/shell_state.h"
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
  // newLink[r]: record r's textLink in the new form, set while the new
  // storage is made; the records get it only once that storage is complete.
  std::vector<int16_t> newLink;
  // The records whose links change, a run at a time (SetNewLinks).
  std::vector<DataRecord> linkRun;
  // The text files made so far: removed again when the run fails.
  std::vector<std::string> written;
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

// Every record whose link changes gets its new one.
void SetNewLinks() {
  // Written a run of records at a time, from a record that changes to the
  // last one that changes within the run; the records in between are
  // written as they are.
  constexpr int kRun = 256;
  std::vector<DataRecord>& run = forms.linkRun;
  run.resize(kRun);
  const int16_t last = LastDataRecord();
  int r = 1;
  while (r <= last) {
    ReadRecord(storage.dataFile, static_cast<int16_t>(r), &forms.record);
    if (forms.record.textLink == forms.newLink[static_cast<std::size_t>(r)]) {
      ++r;
      continue;
    }
    const int first = r;
    int changedUpTo = 0;  // records of the run up to the last that changes
    for (int count = 0; r <= last && count < kRun; ++r, ++count) {
      DataRecord& record = run[static_cast<std::size_t>(count)];
      ReadRecord(storage.dataFile, static_cast<int16_t>(r), &record);
      const int16_t link = forms.newLink[static_cast<std::size_t>(r)];
      if (record.textLink == link) continue;
      record.textLink = link;
      changedUpTo = count + 1;
    }
    WriteRecords(storage.dataFile, static_cast<int16_t>(first), changedUpTo, run.data());
    r = first + changedUpTo;
  }
}

void ReadTextDirectory() {
  forms.namesRead = host::ReadDirectoryNames(shell.dataName.view(), forms.names) == host::fileerr::kOk;
}

void DeleteOrExit(const std::string& name) {
  int code = host::DeleteFile(name);
  if (code != host::fileerr::kOk && code != host::fileerr::kFileNotFound) StorageErrorExit(code, name);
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
  forms.newLink.assign(static_cast<std::size_t>(last) + 1, 0);
  forms.written.clear();
  ReadTextDirectory();
  // The text files go in place together once all are written: one sync of
  // the disk for all of them, and each is on the disk before it has its name.
  host::BeginFileBatch();
  try {
    for (int16_t r = 1; r >= 1 && r <= last; ++r) {
      ReadRecord(storage.dataFile, r, &forms.record);
      int16_t link = forms.record.textLink;
      forms.newLink[static_cast<std::size_t>(r)] = link;
      if (link == 0) continue;
      if (!ReadLinkedText(link)) {
        // A deleted record may keep the link of a text deleted with it.
        if (forms.record.status != 0) {
          forms.newLink[static_cast<std::size_t>(r)] = 0;
          continue;
        }
        ReportDamage(storage.dataFile);
      }
      ShowRecordProgress(r);
      std::string name = TextFilePath(shell.dataName.view(), r);
      ShowTitleLine(name);
      // Nothing is in place before the batch is committed: a refusal here
      // leaves every file as it was.
      if (TextFileThere(forms.namesRead ? &forms.names : nullptr, name)) {
        host::AbandonFileBatch();
        forms.written.clear();
        CloseRecordFile(forms.extFile);
        RefuseTakenTextFile(name);
        return;
      }
      WriteTextFile(name, forms.text);
      forms.written.push_back(name);
      ShowTextLines(forms.text);
      forms.newLink[static_cast<std::size_t>(r)] = r;
    }
    CloseRecordFile(forms.extFile);
    int code = host::CommitFileBatch();
    if (code != host::fileerr::kOk) StorageErrorExit(code);
  } catch (...) {
    // The data file and the extension file are as they were; the text
    // files made so far go again.
    host::AbandonFileBatch();
    for (const std::string& name : forms.written) (void)host::DeleteFile(name);
    throw;
  }
  SetNewLinks();
  DeleteOrExit(extName);
  ReportDone(kTextsMovedOut, {static_cast<long>(forms.written.size()), extName});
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
  CreateRecordFile(ext, extName, kExtRecordSize);
  if (!storage.storageOk) {
    ShowMessageAndWait(17);
    ReportError(Message(17), extName);
    return;
  }
  CloseRecordFile(ext);
  const int16_t last = LastDataRecord();
  forms.newLink.assign(static_cast<std::size_t>(last) + 1, 0);
  ReadTextDirectory();
  try {
    OpenRecordFile(ext, extName, kExtRecordSize);
    if (!storage.storageOk) {
      ShowMessageAndWait(17);
      ReportError(Message(17), extName);
      (void)host::DeleteFile(extName);
      return;
    }
    for (int16_t r = 1; r >= 1 && r <= last; ++r) {
      if (ReadTextFile(TextFilePath(shell.dataName.view(), r))) {
        console.currentAttr = console.creditAttr;
        ShowTextLines(forms.text);
        int16_t link = 0;
        AppendRecord(ext, link, &forms.text);
        forms.newLink[static_cast<std::size_t>(r)] = link;
      }
      ShowRecordProgress(r);
    }
    CloseRecordFile(ext);
  } catch (...) {
    // The records and the text files are as they were; the unfinished
    // extension file goes.
    (void)host::CloseBlockFile(ext.file);
    (void)host::DeleteFile(extName);
    throw;
  }
  SetNewLinks();
  long moved = 0;
  for (int16_t r = 1; r >= 1 && r <= last; ++r) {
    if (forms.newLink[static_cast<std::size_t>(r)] == 0) continue;
    ShowRecordProgress(r);
    std::string name = TextFilePath(shell.dataName.view(), r);
    ShowTitleLine(name);
    DeleteOrExit(name);
    ++moved;
  }
  ReportDone(kTextsMovedIn, {moved, extName});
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
  if (!enoughSpace(shell.dataName.view())) {
    ShowMessageAndWait(42);
    ReportError(Message(42), shell.dataName.view());
    return false;
  }
  return true;
}

void CloseDataFile() {
  CloseRecordFile(storage.dataFile);
  storage.dataFileOpen = false;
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
    OpenRecordFile(forms.extFile, extName, kExtRecordSize);
    if (storage.storageOk) {
      MoveTextsOut(extName);
    } else {
      ShowMessageAndWait(17);
      ReportError(Message(17), extName);
    }
  }
  CloseDataFile();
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
  CloseDataFile();
}

}  // namespace kalvost
