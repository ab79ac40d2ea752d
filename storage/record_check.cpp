#include "storage/record_check.h"

#include <cassert>

#include "storage/byte_order.h"
#include "storage/record_file.h"

namespace kalvost {

int16_t RecordWord(std::span<const uint8_t> bytes, const RecordCheck& check, int n) {
  assert(n >= 0 && n < check.fileLength);
  return GetLe16(bytes.data() + static_cast<std::size_t>(n) * static_cast<std::size_t>(check.recordSize));
}

RecordCheck CheckRecordImage(std::span<const uint8_t> bytes, int recordSize, bool statusWords) {
  assert(recordSize >= 8);
  RecordCheck c;
  c.recordSize = recordSize;
  const auto size = static_cast<int64_t>(bytes.size());
  if (size < recordSize) {
    c.findings.push_back({RecordDamage::kNoHeader, static_cast<int>(size)});
    return c;
  }
  int64_t records = size / recordSize;
  if (size % recordSize != 0) c.findings.push_back({RecordDamage::kPartialTail, static_cast<int>(size % recordSize)});
  if (records > kMaxRecords) {
    c.findings.push_back({RecordDamage::kTooLong, static_cast<int>(records)});
    records = kMaxRecords;  // the engine refuses such a file; the rest is read as far as it counts
  }
  c.fileLength = static_cast<int16_t>(records);
  const uint8_t* h = bytes.data();
  c.firstFree = GetLe16(h);
  c.freeCount = GetLe16(h + 2);
  c.rootPage = GetLe16(h + 4);
  c.storedLength = GetLe16(h + 6);
  // A file the program closed holds its length; one it never closed (a run
  // stopped while it wrote) does not.
  if (c.storedLength != c.fileLength)
    c.findings.push_back({RecordDamage::kStoredLength, c.storedLength, 0, c.fileLength});
  c.onFreeList.assign(static_cast<std::size_t>(c.fileLength), 0);
  auto inFile = [&c](int n) { return n >= 1 && n < c.fileLength; };
  // The free list: each record at most once, so the walk ends after at
  // most fileLength steps whatever the links say.
  int listed = 0;
  int16_t link = c.firstFree;
  int16_t from = 0;  // the record whose word is `link` (0: the header)
  bool whole = true;  // the list ends with -1
  while (link != -1) {
    whole = false;
    if (!inFile(link)) {
      c.findings.push_back({RecordDamage::kFreeLinkOutside, 1, from, link});
      break;
    }
    if (c.onFreeList[static_cast<std::size_t>(link)] != 0) {
      c.findings.push_back({RecordDamage::kFreeLoop, 1, link, from});
      break;
    }
    const int16_t next = RecordWord(bytes, c, link);
    if (statusWords && next == 0) {
      // A record in use: its word 0 is no link (record numbers start at 1).
      c.findings.push_back({RecordDamage::kUsedOnFreeList, 1, link, from});
      break;
    }
    c.onFreeList[static_cast<std::size_t>(link)] = 1;
    ++listed;
    from = link;
    link = next;
    whole = true;
  }
  // A broken list says nothing of the count, nor of the records after the
  // break: the break is the finding.
  if (!whole) return c;
  if (c.freeCount != listed) c.findings.push_back({RecordDamage::kFreeCount, c.freeCount, 0, listed});
  if (!statusWords) {
    if (c.firstFree != -1 || c.freeCount != 0) c.findings.push_back({RecordDamage::kIndexFreeList, listed});
    return c;
  }
  RecordFinding lost{RecordDamage::kFreeNotListed};
  for (int n = 1; n < c.fileLength; ++n) {
    if (c.onFreeList[static_cast<std::size_t>(n)] != 0 || RecordWord(bytes, c, n) == 0) continue;
    if (lost.count++ == 0) lost.first = n;
  }
  if (lost.count > 0) c.findings.push_back(lost);
  return c;
}

}  // namespace kalvost
