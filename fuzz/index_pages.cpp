// Index pages: open an index file of any bytes, seek a key, walk on in key
// order and insert an entry, through the page cache.
#include <string>

#include "fuzz/fuzz_target.h"
#include "storage/index_file.h"
#include "storage/storage_state.h"

using namespace kalvost;

KALVOST_FUZZ_TARGET("index_pages") {
  fuzz::Input in{data, size};
  // Key lengths past the pages' 30 and below 0 are clamped; both are tried.
  const int keyLength = static_cast<int8_t>(in.Byte()) % 40;
  const bool insert = (in.Byte() & 1) != 0;
  std::string key;
  for (int n = in.Byte() % 12; n > 0; --n) key += static_cast<char>(in.Byte());
  const auto recordNo = static_cast<int16_t>(1 + in.Byte());
  const std::string path = fuzz::ScratchFile("F.1ID", in.Rest());
  fuzz::Fresh();
  InitPageCache();
  storage.fieldIndexName[1] = path;
  storage.indexKeyLength[1] = static_cast<int16_t>(keyLength);
  fuzz::Guarded([&] {
    OpenFieldIndex(1, insert ? host::Access::kReadWrite : host::Access::kReadOnly);
    if (!storage.storageOk) return;
    int16_t found = 0;
    SeekFieldKey(1, found, key);
    // A tree of five full levels has a million entries; a few thousand
    // steps reach every page a small file can hold.
    for (int step = 0; step < 4096 && storage.storageOk; ++step) NextFieldKey(1, found);
    if (insert) {
      InsertFieldKey(1, recordNo, key);
      InsertFieldKey(1, static_cast<int16_t>(recordNo + 1), key + "Z");
    }
    CloseFieldIndex(1);
  });
  InitPageCache();
}
