// Index files: making, opening and closing one, on top of the record file.
#include "storage/index_file.h"

#include <algorithm>

#include "storage/page_cache.h"
#include "storage/storage_state.h"

namespace kalvost {

int ClampKeyLength(int keyLength) { return std::clamp(keyLength, 0, kMaxKeyLength); }

int IndexRecordSize(int keyLength) { return kPageItems * (ClampKeyLength(keyLength) + 5) + 3; }

void CreateIndex(IndexFile& x, std::string_view name, int keyLength) {
  DropSlots(x);
  x.built = BuiltPages{};
  x.keyLength = static_cast<int16_t>(ClampKeyLength(keyLength));
  x.root = 0;
  x.pathDepth = 0;
  CreateRecordFile(x.file, name, IndexRecordSize(x.keyLength));
  x.file.indexPages = true;
  x.building = storage.storageOk;
}

void OpenIndex(IndexFile& x, std::string_view name, int keyLength, host::Access access) {
  DropSlots(x);
  x.building = false;
  x.built = BuiltPages{};
  x.keyLength = static_cast<int16_t>(ClampKeyLength(keyLength));
  x.root = 0;
  x.pathDepth = 0;
  OpenRecordFile(x.file, name, IndexRecordSize(x.keyLength), access);
  if (!storage.storageOk) return;
  RecordFile& f = x.file;
  f.indexPages = true;
  // 0 is an empty tree; any other root must be a page of the file.
  if (f.rootPage < 0 || f.rootPage >= f.fileLength) ReportDamage(f);
  // The header must not contradict the pages: an empty tree over pages
  // that are not free is a build that never finished (the root is written
  // last), and a part of a page after the last one means pages of another
  // key length or a file cut off. Either way the index must be built anew.
  if (f.rootPage == 0 && f.fileLength - 1 > std::max<int>(f.freeCount, 0)) ReportDamage(f);
  if (f.partialTail) ReportDamage(f);
  x.root = f.rootPage;
}

void CloseIndex(IndexFile& x) {
  ReleaseSlots(x);
  WriteBuiltPages(x);
  x.file.rootPage = x.root;
  CloseRecordFile(x.file);
}

}  // namespace kalvost
