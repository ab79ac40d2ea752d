// Index pages between their two forms: unpacked in a cache slot (every key
// 30 characters wide) and packed on disk to the index's key length k (the
// byte layout is in index_file.h). Internal to the storage engine.
#pragma once

#include <cstdint>

#include "storage/index_file.h"

namespace kalvost {

// The largest packed page: k = 30.
constexpr int kMaxPageBytes = kPageItems * (kMaxKeyLength + 5) + 3;

// Writes all 16 item slots, used or not, into out (IndexRecordSize(k) bytes).
void PackPage(const IndexPage& page, int keyLength, uint8_t* out);

// Reads a packed page and checks every value before it is used: count 1 to
// 16, and in items 1 to count a key length of at most k, a record number of
// at least 1, and child page numbers inside the file (fileLength records),
// all 0 in a leaf or all non-zero in an inner page. Returns false on
// damage; the page is then only partly filled.
bool UnpackPage(const uint8_t* in, int keyLength, int16_t fileLength, IndexPage& page);

}  // namespace kalvost
