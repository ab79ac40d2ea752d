// The one way a storage operation fails: the storage error exit. It ends
// the program with the reason (the shell shows it on rows 23 and 24) and
// draws nothing itself.
#include <string>
#include <utility>

#include "console/console_state.h"
#include "platform/program_end.h"
#include "run/exits.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "storage/record_file.h"
#include "storage/record_header.h"
#include "storage/storage_state.h"

namespace kalvost {

namespace {

// Writes the header and closes the file, ignoring every failure: the
// program is ending on an error already, and a second report would hide
// the first. A file opened for reading keeps its header; one still being
// created is half-done and is removed.
void CloseWithoutChecks(RecordFile& f) {
  if (!f.damaged && !f.readOnly && host::BlockFileOpen(f.file) && !host::BlockFileIsNew(f.file)) {
    f.storedLength = f.fileLength;
    StoreHeaderWords(f);
    (void)host::WriteBlock(f.file, 0, f.header.data());
  }
  CloseWithoutHeader(f);
}

}  // namespace

void CheckStorageResult(int code) {
  storage.storageResult = static_cast<int16_t>(code);
  if (code == host::fileerr::kOk) {
    // Every storage operation that succeeds leaves the screen writer's
    // colour at titleAttr; callers write on in it.
    console.currentAttr = console.titleAttr;
    return;
  }
  StorageErrorExit(code);
}

void CheckFileResult(const RecordFile& f, int code) {
  storage.storageResult = static_cast<int16_t>(code);
  if (code == host::fileerr::kOk) {
    console.currentAttr = console.titleAttr;
    return;
  }
  StorageErrorExit(code, f.name.view());
}

void StorageErrorExit(int code) {
  if (deferStorageErrors) throw DeferredStorageError{code, false, {}, {}};
  StorageErrorExit(code, storage.lastOpenedName.view());
}

void StorageErrorExit(int code, std::string_view name, std::string_view advice) {
  if (deferStorageErrors) throw DeferredStorageError{code, true, std::string(name), std::string(advice)};
  storage.storageResult = static_cast<int16_t>(code);
  host::ProgramEnd end;
  end.reason = host::EndReason::kStorageError;
  end.code = code;
  end.file = std::string(name);
  end.advice = std::string(advice);
  // The result line says it now: code that puts its files right on the way
  // out may add to it.
  ReportError(StorageErrorResult(end), name);
  if (storage.dataFileOpen) {
    storage.dataFileOpen = false;
    // A damaged data file keeps the header it had; its handle is closed
    // without writing.
    CloseWithoutChecks(storage.dataFile);
  }
  host::EndProgram(std::move(end));
}

void ReportDamage(RecordFile& file) {
  file.damaged = true;
  StorageErrorExit(kDamagedStructure, file.name.view(),
                   file.indexPages ? resources.indexDamageText.view() : std::string_view());
}

void ReportFreeListDamage(RecordFile& file) {
  file.damaged = true;
  StorageErrorExit(kDamagedStructure, file.name.view(), resources.freeListDamageText.view());
}

}  // namespace kalvost
