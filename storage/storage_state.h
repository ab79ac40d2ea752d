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
  // Row 23 as the storage error exit last wrote it.
  std::string errorText;
  RecordFile dataFile;
  // The by-field index layer: entry n for field n (1-20); entry 0 unused.
  std::array<IndexFile, 21> fieldIndex;
  std::array<FileName, 21> fieldIndexName;
  std::array<int16_t, 21> indexKeyLength{};
  PageCache pageCache;
};

extern StorageState storage;

// Every descriptor and the cache back to their program-start state; open
// files are closed without writing anything.
void ResetStorageState();

}  // namespace kalvost
