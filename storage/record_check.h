// The check of a record file from its bytes alone (CHECK): the whole
// records, the header's words and the free list, without the engine's
// descriptor, so that damage the engine would end the program on is
// described instead. Reads nothing but the image it is given, writes
// nothing, draws nothing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kalvost {

enum class RecordDamage {
  kNoHeader,        // not even a whole record 0 (count: the bytes there are)
  kPartialTail,     // count: bytes after the last whole record
  kTooLong,         // more records than 16-bit numbers count (count: records)
  kStoredLength,    // count: the stored length, other: the records there are
  kFreeCount,       // count: the header's free count, other: records on the list
  kFreeLinkOutside, // the list leads out of the file; first: the record that does
  kFreeLoop,        // the list comes back to a record; first: that record
  kUsedOnFreeList,  // first: a record in use (first word 0) on the list
  kFreeNotListed,   // count: records marked free that the list does not reach
  kIndexFreeList,   // an index file with free pages (it never frees any)
};

struct RecordFinding {
  RecordDamage damage;
  int count = 0;
  int first = 0;  // the first record concerned
  int other = 0;
};

struct RecordCheck {
  int recordSize = 0;
  int16_t fileLength = 0;  // whole records, header included (0: no header)
  int16_t firstFree = -1;
  int16_t freeCount = 0;
  int16_t rootPage = 0;
  int16_t storedLength = 0;
  // By record number: 1 when the free list reaches the record.
  std::vector<uint8_t> onFreeList;
  std::vector<RecordFinding> findings;
};

// What the record's first word says. Records of an index file are pages,
// whose first bytes are no status word (`statusWords` false): their free
// list is only followed, and any free page is damage.
// REQUIRES: recordSize >= 8.
RecordCheck CheckRecordImage(std::span<const uint8_t> bytes, int recordSize, bool statusWords);

// The first word of record n of the image. REQUIRES: n < check.fileLength.
int16_t RecordWord(std::span<const uint8_t> bytes, const RecordCheck& check, int n);

}  // namespace kalvost
