#include "storage/storage_state.h"

namespace kalvost {

StorageState storage;

void ResetStorageState() { storage = StorageState{}; }

}  // namespace kalvost
