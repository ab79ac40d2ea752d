/*
 * Defines engine-wide state and its per-thread switches.
 */
#include "storage/storage_state.h"

namespace kalvost {

StorageState storage;
constinit thread_local PageCache* activePageCache = &storage.pageCache;
constinit thread_local bool deferStorageErrors = false;

// Assigned in place, so pointers to storage.pageCache stay valid.
void ResetStorageState() { storage = StorageState{}; }

}  // namespace kalvost
