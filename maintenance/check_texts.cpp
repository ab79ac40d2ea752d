#include "maintenance/check_texts.h"

#include <cstring>
#include <string>
#include <vector>

#include "console/file_lookup.h"
#include "maintenance/check_findings.h"
#include "maintenance/text_forms.h"
#include "platform/dos_path.h"
#include "platform/file_images.h"
#include "platform/file_results.h"
#include "platform/find_files.h"
#include "platform/journal.h"
#include "platform/strings.h"
#include "platform/temporaries.h"
#include "run/shell_state.h"
#include "schema/mask.h"
#include "storage/byte_order.h"
#include "storage/record_file.h"

namespace kalvost {

namespace {

constexpr std::size_t kDataRecordSize = 256;
constexpr int kExtRecordSize = 812;
// The sort engine's work file in the current directory (sorting/sort_engine.h).
constexpr std::string_view kSortWorkFile = "Kalvorin.TMP";

int16_t TextLinkOf(std::span<const uint8_t> data, int r) {
  return GetLe16(data.data() + static_cast<std::size_t>(r) * kDataRecordSize + 254);
}
bool InUse(std::span<const uint8_t> data, int r) { return GetLe16(data.data() + static_cast<std::size_t>(r) * kDataRecordSize) == 0; }

// The record numbers of the text files of the data name's first three
// letters in its directory (ADR00012.TEX: 12), any spelling.
std::vector<int> TextFileNumbers(std::string_view dataName) {
  std::string prefix = TextFileName(dataName, 0);
  prefix.resize(prefix.size() - 5);
  const std::size_t lastStart = PathDirectory(prefix).size();
  const std::size_t letters = prefix.size() - lastStart;
  std::vector<int> numbers;
  host::FindState state;
  std::string name;
  for (int code = host::FindFirst(prefix + "?????" + std::string(ext::kText), host::kAttrHidden, state, name);
       code == host::fileerr::kOk; code = host::FindNext(state, name)) {
    std::string_view last = PathLastPart(name);
    std::string_view digits = last.substr(letters, 5);
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
    numbers.push_back(StrToInt(digits));
  }
  return numbers;
}

// Other data files whose text files would have these names: the same first
// three letters, in the same directory.
std::string OtherDataSetOfPrefix(std::string_view dataName) {
  std::string prefix = TextFileName(dataName, 0);
  prefix.resize(prefix.size() - 5);
  host::FindState state;
  std::string name;
  const std::string own = UpperCase(PathLastPart(dataName));
  for (int code = host::FindFirst(prefix + "*" + std::string(ext::kData), 0, state, name);
       code == host::fileerr::kOk; code = host::FindNext(state, name))
    if (UpperCase(PathLastPart(name)) != own) return std::string(PathLastPart(name));
  return {};
}

void CheckLimited(std::string_view dataName, const std::string& extName, std::span<const uint8_t> data,
                  const RecordCheck& records, const std::vector<int>& textFiles) {
  std::vector<uint8_t> bytes;
  int64_t size = 0;
  if (host::ReadFileImage(extName, bytes, size, int64_t{kMaxRecords + 1} * kExtRecordSize) != host::fileerr::kOk) {
    AddFinding(extName, kFoundNoHeader, {0}, Mend::kNothing);
    return;
  }
  ++check.filesRead;
  const RecordCheck ext = CheckRecordImage({bytes.data(), bytes.size()}, kExtRecordSize, true);
  for (const RecordFinding& f : ext.findings) {
    // The conversion to text files reads the linked records alone, and
    // removes the extension file after it.
    const Mend mend = f.damage == RecordDamage::kNoHeader ? Mend::kNothing : Mend::kToUnlimited;
    switch (f.damage) {
      case RecordDamage::kNoHeader: AddFinding(extName, kFoundNoHeader, {f.count}, mend); break;
      case RecordDamage::kPartialTail: AddFinding(extName, kFoundPartialTail, {f.count}, mend); break;
      case RecordDamage::kTooLong: AddFinding(extName, kFoundTooLong, {f.count}, mend); break;
      case RecordDamage::kStoredLength: AddFinding(extName, kFoundStoredLength, {f.count, f.other}, mend); break;
      case RecordDamage::kFreeCount: AddFinding(extName, kFoundFreeCount, {f.count, f.other}, mend); break;
      case RecordDamage::kFreeLinkOutside: AddFinding(extName, kFoundFreeLinkOutside, {f.first}, mend); break;
      case RecordDamage::kFreeLoop: AddFinding(extName, kFoundFreeLoop, {f.first}, mend); break;
      case RecordDamage::kUsedOnFreeList: AddFinding(extName, kFoundUsedOnFreeList, {f.first}, mend); break;
      case RecordDamage::kFreeNotListed: AddFinding(extName, kFoundFreeNotListed, {f.count}, mend); break;
      case RecordDamage::kIndexFreeList: break;
    }
  }
  if (ext.fileLength == 0) return;
  std::vector<uint16_t> uses(static_cast<std::size_t>(ext.fileLength), 0);
  int outside = 0, free = 0, twice = 0;
  for (int r = 1; r < records.fileLength; ++r) {
    if (!InUse(data, r)) continue;
    const int16_t link = TextLinkOf(data, r);
    if (link == 0) continue;
    if (link < 1 || link >= ext.fileLength) {
      ++outside;
    } else if (RecordWord({bytes.data(), bytes.size()}, ext, link) != 0) {
      ++free;
    } else if (uses[static_cast<std::size_t>(link)]++ == 1) {
      ++twice;
    }
  }
  // The conversion would read past the file's end, or move a free
  // record's bytes as a text: only the user knows which text was meant.
  if (outside > 0) AddFinding(dataName, kFoundExtLinkOutside, {outside}, Mend::kNothing);
  if (free > 0) AddFinding(dataName, kFoundExtLinkFree, {free}, Mend::kNothing);
  // Text files give each record a copy of its own.
  if (twice > 0) AddFinding(extName, kFoundExtLinkTwice, {twice}, Mend::kToUnlimited);
  if (!textFiles.empty())
    AddFinding(TextFilePath(dataName, textFiles.front()), kFoundBothForms, {static_cast<int>(textFiles.size())},
               Mend::kNothing);
}

void CheckUnlimited(std::string_view dataName, std::span<const uint8_t> data, const RecordCheck& records,
                    const std::vector<int>& textFiles) {
  std::vector<uint8_t> present(static_cast<std::size_t>(std::max<int16_t>(records.fileLength, 1)), 0);
  int orphans = 0;
  int firstOrphan = 0;
  for (int n : textFiles) {
    // A free record's text goes with it into either form: it owns its file.
    if (n >= 1 && n < records.fileLength && TextLinkOf(data, n) != 0) {
      present[static_cast<std::size_t>(n)] = 1;
    } else if (orphans++ == 0) {
      firstOrphan = n;
    }
  }
  int missing = 0;
  int firstMissing = 0;
  for (int r = 1; r < records.fileLength; ++r) {
    if (!InUse(data, r) || TextLinkOf(data, r) == 0 || present[static_cast<std::size_t>(r)] != 0) continue;
    if (missing++ == 0) firstMissing = r;
  }
  // The conversion into an extension file gives a record without its text
  // file the link 0.
  if (missing > 0) AddFinding(TextFilePath(dataName, firstMissing), kFoundTexMissing, {missing}, Mend::kToLimited);
  if (orphans > 0) AddFinding(TextFilePath(dataName, firstOrphan), kFoundTexOrphan, {orphans}, Mend::kNothing);
  if (textFiles.empty()) return;
  check.filesRead += static_cast<int>(textFiles.size());
  if (std::string other = OtherDataSetOfPrefix(dataName); !other.empty())
    AddFinding(TextFilePath(dataName, textFiles.front()), kFoundTexShared, {other}, Mend::kNothing);
}

}  // namespace

void CheckTexts(std::string_view dataName, std::span<const uint8_t> data, const RecordCheck& records) {
  const std::vector<int> textFiles = TextFileNumbers(dataName);
  const std::string extName = SiblingName(dataName, ext::kExtension);
  if (LookUpFile(extName) == host::fileerr::kOk) {
    CheckLimited(dataName, extName, data, records, textFiles);
  } else {
    CheckUnlimited(dataName, data, records, textFiles);
  }
}

void CheckLeftovers(std::string_view dataName) {
  const std::string sorted = SiblingName(dataName, ".NEW");
  if (LookUpFile(sorted) == host::fileerr::kOk) AddFinding(sorted, kFoundSortLeftover, {}, Mend::kSortInPlace);
  // A sort makes its work file only when its pages do not fit in memory:
  // the next sort does not always take it over. It holds nothing of use.
  if (LookUpFile(kSortWorkFile) == host::fileerr::kOk)
    AddFinding(kSortWorkFile, kFoundSortLeftover, {}, Mend::kNothing);
  // Any job on the data set removes them, and finishes a stopped job.
  std::vector<std::string> stale;
  if (host::ListStaleTemporaries(dataName, stale) == host::fileerr::kOk && !stale.empty()) {
    std::string dir(PathDirectory(dataName));
    AddFinding(dir.empty() ? "." : dir, kFoundTemporaries, {static_cast<int>(stale.size())}, Mend::kRestoreIndex);
  }
  host::Journal journal;
  if (host::ReadJournal(dataName, journal) != host::fileerr::kFileNotFound)
    AddFinding(host::JournalName(dataName), kFoundJournal, {journal.job}, Mend::kRestoreIndex);
}

}  // namespace kalvost
