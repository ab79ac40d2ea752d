// The four header words of a record file and this descriptor's copy of
// record 0 (internal to the storage engine).
#pragma once

#include "storage/record_file.h"

namespace kalvost {

// firstFree, freeCount, rootPage, storedLength into bytes 0-7 of f.header.
void StoreHeaderWords(RecordFile& f);
// Closes the file without writing its header and without checks; a file
// being created is removed instead of put in place.
void CloseWithoutHeader(RecordFile& f);

}  // namespace kalvost
