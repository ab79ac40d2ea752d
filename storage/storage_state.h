// The state of the storage engine: result and flags, the current data
// file, the twenty by-field index descriptors and the page cache.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/dos_string.h"
#include "storage/index_file.h"
#include "storage/record_file.h"

namespace kalvost {

struct StorageState {
  int16_t storageResult = 0;
  bool storageOk = false;
  bool dataFileOpen = false;
  FileName lastOpenedName;
  RecordFile dataFile;
  // The by-field index layer: entry n for field n (1-20); entry 0 unused.
  std::array<IndexFile, 21> fieldIndex;
  std::array<FileName, 21> fieldIndexName;
  std::array<int16_t, 21> indexKeyLength{};
  PageCache pageCache;
  // How many indexes a rebuild builds side by side on threads of their own:
  // -1 as many as the machine has cores for (at most 8), 0 none (each is
  // built on the program's thread, key by key).
  int sideBySideBuilds = -1;
};

extern StorageState storage;

// The page cache that this thread's index calls go through: storage.pageCache
// on the program's thread, a cache of its own on a thread that builds an
// index (see index_build.h).
extern constinit thread_local PageCache* activePageCache;
inline PageCache& ActivePageCache() { return *activePageCache; }

// On a thread that builds an index a storage error exit is not taken: it
// is thrown as this and taken later on the program's thread.
struct DeferredStorageError {
  int code = 0;
  bool named = false;  // StorageErrorExit(code, name, advice), else (code)
  std::string name;
  std::string advice;
};
extern constinit thread_local bool deferStorageErrors;

// Every descriptor and the cache back to their program-start state; open
// files are closed without writing anything.
void ResetStorageState();

}  // namespace kalvost
