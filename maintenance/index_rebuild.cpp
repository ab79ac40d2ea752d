#include "maintenance/index_rebuild.h"

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

#include "console/file_lookup.h"
#include "console/file_picker.h"
#include "console/file_status.h"
#include "console/keyboard.h"
#include "console/message_wait.h"
#include "console/screen_writer.h"
#include "console/title_line.h"
#include "console/walk_display.h"
#include "maintenance/stopped_jobs.h"
#include "platform/block_files.h"
#include "platform/file_batches.h"
#include "platform/strings.h"
#include "run/exits.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "run/shell_state.h"
#include "schema/data_set_lock.h"
#include "schema/mask.h"
#include "schema/record_display.h"
#include "storage/index_build.h"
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

namespace {

// The key a rebuild inserts into field n's index for a record, if any: the
// field's text cut to 66, a-z upper-cased. `shown` tells whether the walk
// shows the record (it does for every field with text, key or not).
struct RebuildKey {
  bool shown = false;
  bool inserted = false;
  std::size_t length = 0;
  char key[66];
};

// A record in use with content: the rebuild looks at its fields.
bool Walked(const DataRecord& record) { return record.status == 0 && RecordHasContent(record.recordText); }

// The key of field n of a walked record. Without `withKey` only shown and
// inserted are told.
RebuildKey KeyOf(const DataRecord& record, int n, bool withKey = true) {
  RebuildKey k;
  std::string_view text = ExtractFieldKey(record.recordText, n);
  k.length = std::min<std::size_t>(text.size(), sizeof k.key);
  if (k.length == 0) return k;
  k.shown = true;
  k.inserted = text[0] != '\0';  // UpCase keeps NUL
  if (withKey)
    for (std::size_t i = 0; i < k.length; ++i) k.key[i] = UpCase(text[i]);
  return k;
}

// The indexes a rebuild builds side by side (see storage/index_build.h):
// when the first index is made, one walk of the data file hands every
// index's keys to its build, and up to `ahead` builds run at a time (the
// first of them taking the keys while the walk goes on).
struct SideBySide {
  int ahead = 0;
  std::vector<int> fields;  // the indexed fields, in the order they are built
  std::array<IndexBuildPtr, 21> builds;
  std::size_t launched = 0;  // fields[0 .. launched - 1] are running or done
  std::size_t adopted = 0;
  bool started = false;
  // By field, the last record its walk shows (0: none).
  std::array<int16_t, 21> lastShown{};
};

int BuildsAhead() {
  if (storage.sideBySideBuilds >= 0) return storage.sideBySideBuilds;
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

void LaunchBuilds(SideBySide& side) {
  while (side.launched < side.fields.size() && side.launched - side.adopted < static_cast<std::size_t>(side.ahead))
    LaunchIndexBuild(*side.builds[static_cast<std::size_t>(side.fields[side.launched++])]);
}

void StartBuilds(SideBySide& side, int16_t last) {
  side.started = true;
  for (int n : side.fields) {
    const auto i = static_cast<std::size_t>(n);
    // A key is the field's text cut to 66 characters (see KeyOf).
    const int fieldLength = FieldSpan(schema.currentMask.fields[i]).count;
    side.builds[i] = PrepareIndexBuild(storage.indexKeyLength[i], IndexNameOf(shell.dataName.view(), n), last,
                                       std::min(fieldLength, 66));
  }
  LaunchBuilds(side);
  DataRecord record{};
  const int first = side.fields.front();
  for (int16_t r = 1; r >= 1 && r <= last; ++r) {
    ReadRecord(storage.dataFile, r, &record);
    if (!Walked(record)) continue;
    for (int n : side.fields) {
      RebuildKey k = KeyOf(record, n);
      if (k.shown) side.lastShown[static_cast<std::size_t>(n)] = r;
      if (k.inserted) AddBuildKey(*side.builds[static_cast<std::size_t>(n)], r, std::string_view(k.key, k.length));
    }
    // The first index's walk, shown while it goes: a terminal sees it
    // move. Every 64th record is plenty for a redraw every 30 ms at most.
    if ((r & 63) == 0 && side.lastShown[static_cast<std::size_t>(first)] == r) ShowWalkRecord(r, record.recordText);
  }
  for (int n : side.fields) EndBuildKeys(*side.builds[static_cast<std::size_t>(n)]);
}

// One index made anew from the records: on this thread, or (side given)
// taken over from its build.
void RebuildOneIndex(int n, SideBySide* side) {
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
  IndexBuild* build = nullptr;
  int stopsAt = -1;  // the insert that the build's storage error stopped
  if (side != nullptr) {
    // The walk the first index makes reads the data file for them all.
    if (!side->started) StartBuilds(*side, last);
    build = side->builds[static_cast<std::size_t>(n)].get();
    stopsAt = WaitForIndexBuild(*build);
  }
  DataRecord record{};
  if (build != nullptr && stopsAt < 0) {
    // Every key went in: the screen is left as the walk would leave it,
    // showing its last record, without walking again.
    if (int16_t r = side->lastShown[static_cast<std::size_t>(n)]; r > 0) {
      ReadRecord(storage.dataFile, r, &record);
      ShowWalkRecord(r, record.recordText);
    }
  } else {
    int inserts = 0;
    for (int16_t r = 1; r >= 1 && r <= last; ++r) {
      ReadRecord(storage.dataFile, r, &record);
      if (!Walked(record)) continue;
      // A build has the keys already: the walk only shows the records, up
      // to the insert its storage error stopped.
      RebuildKey k = KeyOf(record, n, build == nullptr);
      if (!k.shown) continue;
      if (k.inserted) {
        if (build == nullptr) {
          InsertFieldKey(n, r, std::string_view(k.key, k.length));
        } else if (inserts++ == stopsAt) {
          RaiseIndexBuildError(*build);
        }
      }
      ShowWalkRecord(r, record.recordText);
    }
  }
  if (build != nullptr) {
    AdoptIndexBuild(*build, storage.fieldIndex[static_cast<std::size_t>(n)]);
    side->builds[static_cast<std::size_t>(n)].reset();
    ++side->adopted;
    LaunchBuilds(*side);
  }
  DrawPendingWalk();
  CloseFieldIndex(n);
}

}  // namespace

bool RebuildKeyOf(const DataRecord& record, int n, std::string& key) {
  if (!Walked(record)) return false;
  RebuildKey k = KeyOf(record, n);
  if (!k.inserted) return false;
  key.assign(k.key, k.length);
  return true;
}

void RebuildFieldIndex(int n) { RebuildOneIndex(n, nullptr); }

bool RebuildAllIndexes(RebuildCounts* done) {
  RebuildCounts counts;
  InitPageCache();
  // Only the indexes are written: the data file is read, and stays as it was.
  // Side by side, one walk reads the records for every index; a record is
  // read again only to be shown.
  OpenRecordFile(storage.dataFile, shell.dataName.view(), 256,
                 BuildsAhead() > 0 ? host::Access::kReadInOrder : host::Access::kReadOnly);
  if (!storage.storageOk) {
    ShowMessageAndWait(17);
    // A failure that stopped the job before is the one to report.
    if (!ErrorReported()) ReportError(Message(17), shell.dataName.view());
    return false;
  }
  storage.dataFileOpen = true;
  counts.records = LiveRecordCount(storage.dataFile);
  ClearWorkArea();
  SideBySide side;
  side.ahead = BuildsAhead();
  for (int n = 1; n <= schema.currentMask.fieldCount; ++n)
    if (storage.indexKeyLength[static_cast<std::size_t>(n)] > 0) side.fields.push_back(n);
  // The index files go in place together at the end, for one sync of the
  // disk instead of two per file; one that was finished when the program
  // ends on an error goes in place then, as it would have at its close.
  host::BeginFileBatch();
  try {
    for (int n = 1; n <= schema.currentMask.fieldCount; ++n) {
      if (storage.indexKeyLength[static_cast<std::size_t>(n)] <= 0) continue;
      RebuildOneIndex(n, side.ahead > 0 ? &side : nullptr);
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
  // A stopped job of the data set is finished first (its journal may ask for
  // this very rebuild).
  // The index files change: no other job may read or change the data set.
  if (!LockDataSet(shell.dataName.view(), LockKind::kExclusive)) return;
  if (FinishStoppedJob(shell.dataName.view())) return;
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
