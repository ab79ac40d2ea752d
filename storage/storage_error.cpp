// The one way a storage operation fails: the storage error exit.
#include <string>

#include "console/screen_writer.h"
#include "platform/dos_path.h"
#include "platform/program_end.h"
#include "shell/resources.h"
#include "shell/result_line.h"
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
  // The name is shown by its end when the row (from column 3) is too short.
  std::string prefix = code == host::fileerr::kFileNotFound    ? std::string("Missing File: ")
                       : code == host::fileerr::kAmbiguousName ? resources.ambiguousNameText.str()
                                                               : "Databank Error: [" + std::to_string(code) + "] ";
  std::string text = prefix + ShownPath(name, prefix.size() < 78 ? 78 - prefix.size() : 0);
  if (!advice.empty()) {
    console.currentAttr = console.normalAttr;
    WriteAt(24, 1, std::string(80, ' '));
  }
  console.currentAttr = console.storageErrorAttr;
  storage.errorText = Cut(text, 78);
  WriteAt(23, 3, storage.errorText);
  if (!advice.empty()) WriteAt(24, 3, Cut(advice, 78));
  // The result line: the same, and the advice after it.
  std::string what = prefix;
  if (!advice.empty()) what.erase(what.find_last_not_of(' ') + 1).append("; ").append(advice);
  ReportError(what, name);
  SetConsoleCursor(25, 1);
  SetCursorShape(console.savedCursorShape);
  if (storage.dataFileOpen) {
    storage.dataFileOpen = false;
    // A damaged data file keeps the header it had; its handle is closed
    // without writing.
    CloseWithoutChecks(storage.dataFile);
  }
  host::EndProgram();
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
