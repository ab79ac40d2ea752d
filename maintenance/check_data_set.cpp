#include "maintenance/check_data_set.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console/file_lookup.h"
#include "maintenance/check_findings.h"
#include "maintenance/check_texts.h"
#include "maintenance/index_rebuild.h"
#include "platform/file_images.h"
#include "platform/file_results.h"
#include "run/resources.h"
#include "run/shell_state.h"
#include "schema/mask.h"
#include "storage/index_check.h"
#include "storage/record_check.h"
#include "storage/storage_state.h"

namespace kalvost {

namespace {

constexpr int64_t kDataRecordSize = 256;
// More than any record file of the database can be (32 767 records of the
// largest pages): a file past this is damaged whatever follows.
constexpr int64_t kImageLimit = int64_t{kMaxRecords + 1} * 812;

std::span<const uint8_t> Span(const std::vector<uint8_t>& bytes) { return {bytes.data(), bytes.size()}; }

// What a record file's finding says, and what mends it: the in-place
// sort writes a data file anew from its records, a rebuild an index, the
// conversion to text files an extension file.
void ReportRecordFindings(std::string_view file, const RecordCheck& c, Mend rewrite) {
  for (const RecordFinding& f : c.findings) {
    switch (f.damage) {
      case RecordDamage::kNoHeader: AddFinding(file, kFoundNoHeader, {f.count}, Mend::kNothing); break;
      case RecordDamage::kPartialTail: AddFinding(file, kFoundPartialTail, {f.count}, rewrite); break;
      case RecordDamage::kTooLong: AddFinding(file, kFoundTooLong, {f.count}, Mend::kNothing); break;
      case RecordDamage::kStoredLength: AddFinding(file, kFoundStoredLength, {f.count, f.other}, rewrite); break;
      case RecordDamage::kFreeCount: AddFinding(file, kFoundFreeCount, {f.count, f.other}, rewrite); break;
      case RecordDamage::kFreeLinkOutside: AddFinding(file, kFoundFreeLinkOutside, {f.first}, rewrite); break;
      case RecordDamage::kFreeLoop: AddFinding(file, kFoundFreeLoop, {f.first}, rewrite); break;
      case RecordDamage::kUsedOnFreeList: AddFinding(file, kFoundUsedOnFreeList, {f.first}, rewrite); break;
      case RecordDamage::kFreeNotListed: AddFinding(file, kFoundFreeNotListed, {f.count}, rewrite); break;
      case RecordDamage::kIndexFreeList: AddFinding(file, kFoundIndexFreeList, {}, rewrite); break;
    }
  }
}

// The mask: every field inside the record text and on the screen, every
// key within its field (the rules the mask editor saves by).
void CheckMask() {
  const MaskTable& mask = schema.currentMask;
  const std::string_view file = shell.maskName.view();
  for (int n = 1; n <= mask.fieldCount; ++n) {
    const MaskField& f = mask.fields[static_cast<std::size_t>(n)];
    const std::string label(f.label.view().substr(0, 20));
    if (f.row < 1 || f.row > 24) AddFinding(file, kMaskRowOutside, {n, label, f.row}, Mend::kModifyMask);
    const long end = static_cast<long>(f.textOffset) + f.length - 1;
    if (end > kRecordTextLength) AddFinding(file, kMaskFieldPastRecord, {n, label, end}, Mend::kModifyMask);
    if (f.keyLength > f.length)
      AddFinding(file, kMaskKeyTooLong, {n, label, f.keyLength, f.length}, Mend::kModifyMask);
  }
}

// The key a rebuild gives each record for one field, by record number
// (length kNoKey: the record gets no entry).
struct RecordKey {
  static constexpr uint8_t kNoKey = 0xFF;
  uint8_t length = kNoKey;
  char key[kMaxKeyLength];
};

std::vector<RecordKey> RecordKeys(std::span<const uint8_t> data, const RecordCheck& records, int n, int k) {
  std::vector<RecordKey> keys(static_cast<std::size_t>(std::max<int16_t>(records.fileLength, 1)));
  std::string key;
  DataRecord record{};
  for (int r = 1; r < records.fileLength; ++r) {
    std::memcpy(&record, data.data() + static_cast<std::size_t>(r) * kDataRecordSize, sizeof record);
    if (!RebuildKeyOf(record, n, key)) continue;
    RecordKey& e = keys[static_cast<std::size_t>(r)];
    e.length = static_cast<uint8_t>(std::min<std::size_t>(key.size(), static_cast<std::size_t>(k)));
    std::memcpy(e.key, key.data(), e.length);
  }
  return keys;
}

// Every record in use with a key has exactly one entry of its key, and
// every entry is such a record's. The walk has found the entries in
// order, so each is looked up by its record number: no sort is needed.
void CompareWithRecords(std::string_view file, const IndexCheck& index, std::span<const uint8_t> data,
                        const RecordCheck& records, int n, int k) {
  const std::vector<RecordKey> keys = RecordKeys(data, records, n, k);
  std::vector<uint8_t> seen(keys.size(), 0);
  int missing = 0, free = 0, pastEnd = 0, wrong = 0;
  for (const CheckedEntry& entry : index.entries) {
    const int r = entry.recNo;
    if (r >= records.fileLength) {
      ++pastEnd;
      continue;
    }
    if (RecordWord(data, records, r) != 0) {
      ++free;
      continue;
    }
    const RecordKey& want = keys[static_cast<std::size_t>(r)];
    const bool same = want.length == entry.keyLength && std::memcmp(want.key, entry.key, want.length) == 0;
    // A second entry of the same pair, or one of a key the record lacks.
    if (!same || seen[static_cast<std::size_t>(r)]++ != 0) ++wrong;
  }
  for (std::size_t r = 1; r < keys.size(); ++r)
    if (keys[r].length != RecordKey::kNoKey && seen[r] == 0) ++missing;
  if (missing > 0) AddFinding(file, kFoundEntryMissing, {missing}, Mend::kRestoreIndex);
  if (free > 0) AddFinding(file, kFoundEntryFree, {free}, Mend::kRestoreIndex);
  if (pastEnd > 0) AddFinding(file, kFoundEntryPastEnd, {pastEnd}, Mend::kRestoreIndex);
  if (wrong > 0) AddFinding(file, kFoundEntryWrong, {wrong}, Mend::kRestoreIndex);
}

void CheckIndex(std::string_view dataName, int n, std::span<const uint8_t> data, const RecordCheck& records) {
  const int declared = schema.currentMask.fields[static_cast<std::size_t>(n)].keyLength;
  const std::string name = IndexNameOf(dataName, n);
  std::vector<uint8_t> bytes;
  int64_t size = 0;
  const int code = host::ReadFileImage(name, bytes, size, kImageLimit);
  if (code == host::fileerr::kFileNotFound) {
    AddFinding(name, kFoundIndexMissing, {}, Mend::kRestoreIndex);
    return;
  }
  if (code != host::fileerr::kOk) {
    AddFinding(name, kFoundNoHeader, {0}, Mend::kRestoreIndex);
    return;
  }
  ++check.filesRead;
  const IndexCheck index = CheckIndexImage(Span(bytes), declared);
  ReportRecordFindings(name, index.records, Mend::kRestoreIndex);
  for (const IndexFinding& f : index.findings) {
    switch (f.damage) {
      case IndexDamage::kRootOutside: AddFinding(name, kFoundRootOutside, {f.first}, Mend::kRestoreIndex); break;
      case IndexDamage::kPageDamaged: AddFinding(name, kFoundPageDamaged, {f.count}, Mend::kRestoreIndex); break;
      case IndexDamage::kPageOrder: AddFinding(name, kFoundPageOrder, {f.count}, Mend::kRestoreIndex); break;
      case IndexDamage::kTreeShape: AddFinding(name, kFoundTreeShape, {f.count}, Mend::kRestoreIndex); break;
      case IndexDamage::kPageTwice: AddFinding(name, kFoundPageTwice, {f.count}, Mend::kRestoreIndex); break;
      case IndexDamage::kPageUnreached: AddFinding(name, kFoundPageUnreached, {f.count}, Mend::kRestoreIndex); break;
    }
  }
  // The entries of a damaged tree are some of its entries: what is missing
  // is the damage already found.
  if (index.findings.empty() && index.records.fileLength > 0)
    CompareWithRecords(name, index, data, records, n, ClampKeyLength(declared));
}

}  // namespace

bool CheckDataSet(std::string_view dataName) {
  // A mask that cannot be read says nothing of the fields: no check.
  if (int code = ReadCurrentMask(); code != host::fileerr::kOk) {
    ReportError(Message(FileStatusMessage(code)), shell.maskName.view());
    return false;
  }
  ++check.filesRead;
  CheckMask();
  std::vector<uint8_t> data;
  int64_t size = 0;
  if (int code = host::ReadFileImage(dataName, data, size, kImageLimit); code != host::fileerr::kOk) {
    ReportError(Message(FileStatusMessage(code)), dataName);
    return false;
  }
  ++check.filesRead;
  const RecordCheck records = CheckRecordImage(Span(data), static_cast<int>(kDataRecordSize), true);
  ReportRecordFindings(dataName, records, Mend::kSortInPlace);
  for (int n = 1; n <= schema.currentMask.fieldCount; ++n)
    if (schema.currentMask.fields[static_cast<std::size_t>(n)].keyLength > 0) CheckIndex(dataName, n, Span(data), records);
  CheckTexts(dataName, Span(data), records);
  CheckLeftovers(dataName);
  return true;
}

}  // namespace kalvost
