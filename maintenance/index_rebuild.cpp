#include "maintenance/index_rebuild.h"

#include <algorithm>

#include "console/file_picker.h"
#include "console/keyboard.h"
#include "console/screen_writer.h"
#include "console/strings.h"
#include "console/windows.h"
#include "platform/files.h"
#include "schema/mask.h"
#include "shell/resources.h"
#include "shell/result_line.h"
#include "shell/exits.h"
#include "shell/shell_state.h"
#include "storage/index_file.h"
#include "storage/record_file.h"
#include "storage/storage_state.h"

namespace kalvost {

std::string_view ExtractFieldKey(const char* recordText, int n) {
  if (n < 1 || n > kMaxFields) return {};
  std::string_view text = FieldView(schema.currentMask.fields[static_cast<std::size_t>(n)], recordText);
  // An empty field starts with NUL and stays as it is; otherwise the text
  // ends at its first NUL.
  std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos && nul > 0) text = text.substr(0, nul);
  return text;
}

bool RecordHasContent(const char* recordText) {
  for (int i = 0; i < kRecordTextLength; ++i) {
    auto c = Byte(recordText[i]);
    if (c >= 32 && c != '@') return true;
  }
  return false;
}

void ShowRecordProgress(int32_t n) {
  ShowWalkProgress(n);
  DrawPendingWalk();
}

void RebuildFieldIndex(int n) {
  ReadCurrentMask();
  ShowTitleLine(shell.dataName.view());
  BuildIndexName(n);
  if (!storage.storageOk) {
    ReportError(Message(17), storage.fieldIndexName[static_cast<std::size_t>(n)].view());
    FatalExit(Message(17));
  }
  ShowCurrentMask();
  HighlightFieldLabel(n);
  int16_t last = static_cast<int16_t>(RecordFileLength(storage.dataFile) - 1);
  SetConsoleCursor(1, 1);
  MakeFieldIndex(n);
  // A name that cannot be a file (a directory) is the soft failure of the
  // create; it is reported here, with the name, not by the first write.
  if (!storage.storageOk)
    StorageErrorExit(storage.storageResult, storage.fieldIndexName[static_cast<std::size_t>(n)].view());
  DataRecord record{};
  for (int16_t r = 1; r >= 1 && r <= last; ++r) {
    ReadRecord(storage.dataFile, r, &record);
    if (record.status != 0 || !RecordHasContent(record.recordText)) continue;
    // The key: the field's text cut to 66, a-z upper-cased.
    std::string_view text = ExtractFieldKey(record.recordText, n);
    std::size_t length = std::min<std::size_t>(text.size(), 66);
    if (length == 0) continue;
    char key[66];
    for (std::size_t i = 0; i < length; ++i) key[i] = UpCase(text[i]);
    if (key[0] != '\0') InsertFieldKey(n, r, std::string_view(key, length));
    ShowWalkRecord(r, record.recordText);
  }
  DrawPendingWalk();
  CloseFieldIndex(n);
}

bool RebuildAllIndexes(RebuildCounts* done) {
  RebuildCounts counts;
  InitPageCache();
  // Only the indexes are written: the data file is read, and stays as it was.
  OpenRecordFile(storage.dataFile, shell.dataName.view(), 256, host::Access::kReadOnly);
  if (!storage.storageOk) {
    ShowMessageAndWait(17);
    // A failure that stopped the job before is the one to report.
    if (!ErrorReported()) ReportError(Message(17), shell.dataName.view());
    return false;
  }
  storage.dataFileOpen = true;
  counts.records = LiveRecordCount(storage.dataFile);
  ClearWorkArea();
  // The index files go in place together at the end, for one sync of the
  // disk instead of two per file; one that was finished when the program
  // ends on an error goes in place then, as it would have at its close.
  host::BeginFileBatch();
  try {
    for (int n = 1; n <= schema.currentMask.fieldCount; ++n) {
      if (storage.indexKeyLength[static_cast<std::size_t>(n)] <= 0) continue;
      RebuildFieldIndex(n);
      ++counts.indexes;
    }
  } catch (...) {
    (void)host::CommitFileBatch();
    throw;
  }
  CheckStorageResult(host::CommitFileBatch());
  CloseRecordFile(storage.dataFile);
  storage.dataFileOpen = false;
  if (done != nullptr) *done = counts;
  return true;
}

void RunRestoreIndex() {
  console.defaultExtension = ext::kData;
  console.preselectedName = shell.dataName;
  PickFile(14);
  shell.dataName = console.pickedPath;
  if (!NotCancelled() || !CheckFileStatus(expectExists, shell.dataName.view())) return;
  DeriveDataNames(shell.dataName.view());
  if (!CheckFileStatus(expectExists, shell.maskName.view())) return;
  if (HasIndexedField()) {
    RebuildCounts counts;
    if (RebuildAllIndexes(&counts))
      ReportDone(kIndexesRebuilt, {counts.indexes, shell.dataName.view(), counts.records});
  } else {
    ShowMessageAndWait(18);
    ReportError(Message(18), shell.maskName.view());
  }
}

}  // namespace kalvost
