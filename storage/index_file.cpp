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
  x.keyLength = static_cast<int16_t>(ClampKeyLength(keyLength));
  x.root = 0;
  x.pathDepth = 0;
  CreateRecordFile(x.file, name, IndexRecordSize(x.keyLength));
}

void OpenIndex(IndexFile& x, std::string_view name, int keyLength, host::Access access) {
  DropSlots(x);
  x.keyLength = static_cast<int16_t>(ClampKeyLength(keyLength));
  x.root = 0;
  x.pathDepth = 0;
  OpenRecordFile(x.file, name, IndexRecordSize(x.keyLength), access);
  if (!storage.storageOk) return;
  // 0 is an empty tree; any other root must be a page of the file.
  if (x.file.rootPage < 0 || x.file.rootPage >= x.file.fileLength) ReportDamage(x.file);
  x.root = x.file.rootPage;
}

void CloseIndex(IndexFile& x) {
  ReleaseSlots(x);
  x.file.rootPage = x.root;
  CloseRecordFile(x.file);
}

}  // namespace kalvost
