// Record files: create, open and close with the header, single records,
// and the allocation of new record numbers from the free list.
#include "storage/record_file.h"

#include <algorithm>
#include <cassert>

#include "storage/byte_order.h"
#include "storage/record_header.h"
#include "storage/storage_state.h"

namespace kalvost {

namespace {

// Free-list records are read here, not into the descriptor's header copy:
// that copy keeps the bytes after the four header words exactly as the
// file had them, so a close rewrites only the words.
std::vector<uint8_t> freeRecordBuffer;

uint8_t* FreeRecordBuffer(int recordSize) {
  auto size = static_cast<std::size_t>(std::max(recordSize, 2));
  if (freeRecordBuffer.size() < size) freeRecordBuffer.resize(size);
  return freeRecordBuffer.data();
}

// A record number that may stand in a header or a free-list link: a record
// of the file other than the header.
bool IsRecordOf(const RecordFile& f, int recordNo) { return recordNo >= 1 && recordNo < f.fileLength; }

// The header's free words as the code keeps them once the list has been
// checked (CheckFreeWords): an empty list exactly when no record is free,
// fewer free records than the file has, the first of them inside it.
[[maybe_unused]] bool FreeWordsOk(const RecordFile& f) {
  if (f.freeCount < 0 || f.freeCount >= f.fileLength) return false;
  if ((f.firstFree == -1) != (f.freeCount == 0)) return false;
  return f.firstFree == -1 || IsRecordOf(f, f.firstFree);
}

// Block I/O is the program's thread's alone. An index build (index_build.h)
// runs with a page cache of its own and reaches no file by construction
// (build_pages.h); this holds it to that wherever a record file meets the
// host.
[[maybe_unused]] bool OutsideIndexBuild() { return &ActivePageCache() == &storage.pageCache; }

void LoadHeaderWords(RecordFile& f) {
  const uint8_t* h = f.header.data();
  f.firstFree = GetLe16(h);
  f.freeCount = GetLe16(h + 2);
  f.rootPage = GetLe16(h + 4);
  f.storedLength = GetLe16(h + 6);
}

// The header's free words must agree with the file: an empty list (-1)
// exactly when no record is free, and a first free record inside the file.
void CheckFreeWords(RecordFile& f) {
  if (f.freeCount < 0 || f.freeCount >= f.fileLength) ReportFreeListDamage(f);
  if ((f.firstFree == -1) != (f.freeCount == 0)) ReportFreeListDamage(f);
  if (f.firstFree != -1 && !IsRecordOf(f, f.firstFree)) ReportFreeListDamage(f);
}

// Walks the free list once: freeCount records inside the file, the last
// one ending the chain with -1. A chain that ends so visits distinct records
// (one that came back to a record would go round for ever), and the walk
// takes at most freeCount (< 32767) steps, so a loop is found, not followed.
void CheckFreeList(RecordFile& f) {
  assert(OutsideIndexBuild());
  CheckFreeWords(f);
  uint8_t* buffer = FreeRecordBuffer(f.recordSize);
  int16_t link = f.firstFree;
  for (int16_t i = 0; i < f.freeCount; ++i) {
    if (!IsRecordOf(f, link)) ReportFreeListDamage(f);
    CheckFileResult(f, host::ReadBlock(f.file, link, buffer));
    link = GetLe16(buffer);
  }
  if (link != -1) ReportFreeListDamage(f);
  f.freeListChecked = true;
  assert(FreeWordsOk(f));
}

// Writes the four header words as record 0.
void WriteHeader(RecordFile& f) {
  assert(OutsideIndexBuild());
  StoreHeaderWords(f);
  f.written = true;
  CheckFileResult(f, host::WriteBlock(f.file, 0, f.header.data()));
}

}  // namespace

void CloseWithoutHeader(RecordFile& f) {
  assert(OutsideIndexBuild());
  if (host::BlockFileIsNew(f.file)) {
    host::DiscardBlockFile(f.file);
  } else {
    (void)host::CloseBlockFile(f.file);
  }
}

void StoreHeaderWords(RecordFile& f) {
  uint8_t* h = f.header.data();
  PutLe16(h, f.firstFree);
  PutLe16(h + 2, f.freeCount);
  PutLe16(h + 4, f.rootPage);
  PutLe16(h + 6, f.storedLength);
}

// The common start of create and open: the soft failure clears storageOk
// and gives false, any other failure ends the program; on success the
// descriptor starts afresh.
static bool BindFile(RecordFile& f, int code, int softFailure, int recordSize, bool readOnly) {
  if (code == softFailure) {
    storage.storageResult = static_cast<int16_t>(code);
    storage.storageOk = false;
    return false;
  }
  CheckFileResult(f, code);
  f.recordSize = recordSize;
  f.damaged = false;
  f.indexPages = false;
  f.partialTail = false;
  f.freeListChecked = false;
  f.readOnly = readOnly;
  f.written = false;
  return true;
}

void CreateRecordFile(RecordFile& f, std::string_view name, int recordSize) {
  assert(OutsideIndexBuild());
  storage.lastOpenedName = name;  // the error exit names the file it was at
  f.name = name;
  if (!BindFile(f, host::CreateBlockFile(f.file, name, recordSize), host::fileerr::kCannotCreate, recordSize,
                false))
    return;
  f.firstFree = -1;
  f.freeCount = 0;
  f.rootPage = 0;
  f.header.assign(static_cast<std::size_t>(std::max(recordSize, 8)), 0);
  CheckFileResult(f, host::WriteBlock(f.file, 0, f.header.data()));
  f.storedLength = 0;
  WriteHeader(f);
  f.fileLength = 1;
  f.freeListChecked = true;
  storage.storageOk = true;
}

void OpenRecordFile(RecordFile& f, std::string_view name, int recordSize, host::Access access) {
  assert(OutsideIndexBuild());
  storage.lastOpenedName = name;
  f.name = name;
  if (!BindFile(f, host::OpenBlockFile(f.file, name, recordSize, access), host::fileerr::kInvalidFunction,
                recordSize, access != host::Access::kReadWrite))
    return;
  // The length comes from the file's size, never from the stored length,
  // and counts whole records only. More records than a 16-bit number
  // counts, or not even a whole header, is damage.
  int64_t bytes = 0;
  CheckFileResult(f, host::BlockFileBytes(f.file, bytes));
  if (recordSize <= 0 || bytes < recordSize || bytes / recordSize > kMaxRecords) ReportDamage(f);
  f.fileLength = static_cast<int16_t>(bytes / recordSize);
  f.partialTail = bytes % recordSize != 0;
  f.header.assign(static_cast<std::size_t>(std::max(recordSize, 8)), 0);
  CheckFileResult(f, host::ReadBlock(f.file, 0, f.header.data()));
  LoadHeaderWords(f);
  storage.storageOk = true;
}

void CloseRecordFile(RecordFile& f) {
  assert(OutsideIndexBuild());
  if (f.damaged) {
    // Damage was reported already; the file keeps what it had.
    CloseWithoutHeader(f);
    return;
  }
  if (f.readOnly) {
    CheckFileResult(f, host::CloseBlockFile(f.file));  // nothing was written
    return;
  }
  f.storedLength = f.fileLength;
  WriteHeader(f);
  CheckFileResult(f, host::CloseBlockFile(f.file));
}

void CloseRecordFileIfUnchanged(RecordFile& f) {
  if (f.damaged || f.readOnly || f.written) {
    CloseRecordFile(f);
    return;
  }
  const std::vector<uint8_t> read = f.header;
  f.storedLength = f.fileLength;
  StoreHeaderWords(f);
  if (f.header != read) {
    CloseRecordFile(f);
    return;
  }
  CheckFileResult(f, host::CloseBlockFile(f.file));
}

void ReadRecord(RecordFile& f, int16_t recordNo, void* buffer) {
  assert(OutsideIndexBuild());
  CheckFileResult(f, host::ReadBlock(f.file, recordNo, buffer));
}

const char* ViewRecord(RecordFile& f, int16_t recordNo) {
  assert(OutsideIndexBuild());
  int code = host::fileerr::kOk;
  const char* bytes = host::ViewBlock(f.file, recordNo, code);
  CheckFileResult(f, code);  // as ReadRecord: the run's result, and the end on a failure
  return bytes;
}

// A damaged file, and one opened for reading only, take no record.
static void RefuseWriteTo(const RecordFile& f) {
  assert(OutsideIndexBuild());
  if (f.damaged) StorageErrorExit(kDamagedStructure, f.name.view());
  if (f.readOnly) StorageErrorExit(host::fileerr::kAccessDenied, f.name.view());
}

void WriteRecord(RecordFile& f, int16_t recordNo, const void* buffer) {
  RefuseWriteTo(f);
  f.written = true;
  CheckFileResult(f, host::WriteBlock(f.file, recordNo, buffer));
}

void WriteRecords(RecordFile& f, int16_t first, int count, const void* buffer) {
  RefuseWriteTo(f);
  f.written = true;
  CheckFileResult(f, host::WriteBlocks(f.file, first, count, buffer));
}

void AllocateRecord(RecordFile& f, int16_t& recordNo) {
  if (!f.freeListChecked) CheckFreeList(f);
  // Checked once, the free words are kept sound by this function alone.
  assert(FreeWordsOk(f));
  if (f.firstFree == -1) {
    if (f.fileLength >= kMaxRecords) StorageErrorExit(kRecordFileFull, f.name.view());
    recordNo = f.fileLength++;
    assert(IsRecordOf(f, recordNo));
    return;
  }
  assert(OutsideIndexBuild());  // a build's file is new: no free record
  recordNo = f.firstFree;
  uint8_t* buffer = FreeRecordBuffer(f.recordSize);
  CheckFileResult(f, host::ReadBlock(f.file, recordNo, buffer));
  int16_t next = GetLe16(buffer);
  // The walk vouched for the list; the record is checked again in case it
  // was written since.
  if (next != -1 && !IsRecordOf(f, next)) ReportFreeListDamage(f);
  if ((next == -1) != (f.freeCount == 1)) ReportFreeListDamage(f);
  f.firstFree = next;
  --f.freeCount;
  assert(FreeWordsOk(f) && IsRecordOf(f, recordNo) && recordNo != f.firstFree);
  // The list without this record reaches the file before the record is
  // written: a crash in between leaves it off the list, still marked free.
  WriteHeader(f);
}

void AppendRecord(RecordFile& f, int16_t& recordNo, const void* buffer) {
  const int16_t lengthBefore = f.fileLength;
  AllocateRecord(f, recordNo);
  RefuseWriteTo(f);
  assert(IsRecordOf(f, recordNo));
  f.written = true;
  int code = host::WriteBlock(f.file, recordNo, buffer);
  if (code == host::fileerr::kOk) {
    CheckFileResult(f, code);
    return;
  }
  // A failed write may have put part of the record in the file.
  if (recordNo >= lengthBefore) {
    (void)host::TruncateBlockFile(f.file, static_cast<int64_t>(lengthBefore) * f.recordSize);
    f.fileLength = lengthBefore;
  } else {
    (void)host::WriteBlock(f.file, recordNo, FreeRecordBuffer(f.recordSize));
  }
  CheckFileResult(f, code);
}

int16_t RecordFileLength(const RecordFile& f) { return f.fileLength; }

int16_t LiveRecordCount(const RecordFile& f) {
  return static_cast<int16_t>(f.fileLength - f.freeCount - 1);
}

}  // namespace kalvost
