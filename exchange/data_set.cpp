#include "exchange/data_set.h"

#include <array>
#include <string>

#include "console/console_state.h"
#include "console/file_lookup.h"
#include "console/file_picker.h"
#include "console/file_status.h"
#include "console/screen_writer.h"
#include "console/title_line.h"
#include "maintenance/stopped_jobs.h"
#include "platform/strings.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "run/shell_state.h"
#include "schema/data_set_lock.h"
#include "schema/mask.h"
#include "storage/index_file.h"
#include "storage/record_file.h"
#include "storage/storage_state.h"

namespace kalvost {

namespace exchange {

namespace {

// Which indexes the open data set holds, so that closing it closes exactly
// those (an index that did not open is never closed).
std::array<bool, kMaxFields + 1> indexOpen{};

}  // namespace

bool OpenDataFile(host::Access access) {
  indexOpen.fill(false);
  OpenRecordFile(storage.dataFile, shell.dataName.view(), 256, access);
  if (!storage.storageOk) return false;
  storage.dataFileOpen = true;
  return true;
}

bool OpenDataFileAndIndexes(host::Access access) {
  if (!OpenDataFile(access)) return false;
  const MaskTable& mask = schema.currentMask;
  for (int n = 1; n <= mask.fieldCount && storage.storageOk; ++n) {
    if (mask.fields[static_cast<std::size_t>(n)].keyLength <= 0) continue;
    BuildIndexName(n);
    OpenFieldIndex(n, access);
    indexOpen[static_cast<std::size_t>(n)] = storage.storageOk;
  }
  return true;
}

bool FieldIndexOpen(int n) { return n >= 1 && n <= kMaxFields && indexOpen[static_cast<std::size_t>(n)]; }

}  // namespace exchange

bool OpenDataSet(host::Access access) {
  console.defaultExtension = ext::kData;
  console.preselectedName = shell.dataName;
  PickFile(14);
  shell.dataName = console.pickedPath;
  return OpenNamedDataSet(access);
}

bool OpenNamedDataSet(host::Access access) {
  // Names on this system may be in lower case: ".dta" counts as ".DTA".
  if (UpperCase(shell.dataName.view()).find(ext::kData) == std::string::npos) return false;
  if (!CheckFileStatus(expectExists, shell.dataName.view())) return false;
  // Read only: other readers may read beside it, no job may change it.
  if (!LockDataSet(shell.dataName.view(), LockKind::kShared)) return false;
  // A stopped job of the data set is finished (or its half-made files
  // removed) first; the command then ends, having said so.
  if (FinishStoppedJob(shell.dataName.view())) return false;
  DeriveDataNames(shell.dataName.view());
  if (!CheckFileStatus(expectExists, shell.maskName.view())) return false;
  CloseDataSet();
  ReadCurrentMask();
  InitPageCache();
  ClearWorkArea();
  if (!exchange::OpenDataFileAndIndexes(access)) {
    ReportError(Message(17), shell.dataName.view());
    return false;
  }
  ClearWorkArea();
  ShowTitleLine(shell.dataName.view());
  ShowCurrentMask();
  return storage.dataFileOpen;
}

void CloseDataSet() {
  if (!storage.dataFileOpen) return;
  ShowPleaseWait();
  CloseRecordFile(storage.dataFile);
  storage.dataFileOpen = false;
  for (int n = 1; n <= kMaxFields; ++n) {
    if (!exchange::FieldIndexOpen(n)) continue;
    exchange::indexOpen[static_cast<std::size_t>(n)] = false;
    CloseFieldIndex(n);
  }
}

}  // namespace kalvost
