// The pages of an index built on a thread of its own: the cache's choices
// of slot, in memory alone.
#include "storage/build_pages.h"

#include <cassert>

#include "storage/storage_state.h"

namespace kalvost {

namespace {

// The least recently used slot, emptied. A build's slots are never dirty,
// so there is nothing to write.
int TakeLeastRecentClean() {
  const int slotNo = ActivePageCache().order[0];
  CacheSlot& slot = Slot(slotNo);
  assert(!slot.dirty);
  slot.owner = nullptr;
  return slotNo;
}

}  // namespace

CacheSlot& LoadBuiltPage(IndexFile& x, int16_t pageNo) {
  assert(x.building);
  const int slotNo = TakeLeastRecentClean();
  // Every page number the build's tree holds is one it made.
  CacheSlot* e = MadeEntry(x, pageNo);
  assert(e != nullptr && pageNo < x.file.fileLength);
  return ShowMadePage(slotNo, x, pageNo, *e);
}

CacheSlot& NewBuiltPage(IndexFile& x, int16_t& pageNo) {
  assert(x.building && x.file.firstFree == -1 && x.file.freeListChecked);
  const int slotNo = TakeLeastRecentClean();
  // AllocateRecord on a file without free records: the end, while the
  // file can take a record. On a build the error exit only throws.
  RecordFile& f = x.file;
  assert(deferStorageErrors);
  if (f.fileLength >= kMaxRecords) StorageErrorExit(kRecordFileFull, f.name.view());
  pageNo = f.fileLength++;
  return ShowNewBuiltPage(slotNo, x, pageNo);
}

void ReleaseBuiltSlots(IndexFile& x) {
  for (int s = 1; s <= 5; ++s) {
    CacheSlot& slot = Slot(s);
    if (slot.owner != &x) continue;
    assert(!slot.dirty);
    slot.owner = nullptr;
    KeepOwnImage(slot);
  }
}

}  // namespace kalvost
