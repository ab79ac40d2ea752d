// The record file's header and free list: open, read every record, take
// new records from the free list and close, on a file of any bytes.
#include <array>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "storage/record_file.h"
#include "storage/storage_state.h"

using namespace kalvost;

KALVOST_FUZZ_TARGET("record_file") {
  fuzz::Input in{data, size};
  // Small records make many of them from few bytes; 256 and 812 are the
  // data and extension files', 243 an index's.
  constexpr std::array<int, 4> kSizes = {8, 256, 812, 243};
  const int recordSize = kSizes[in.Byte() % kSizes.size()];
  const bool writable = (in.Byte() & 1) != 0;
  const std::string path = fuzz::ScratchFile("F.DTA", in.Rest());
  fuzz::Fresh();
  RecordFile file;
  fuzz::Guarded([&] {
    OpenRecordFile(file, path, recordSize, writable ? host::Access::kReadWrite : host::Access::kReadOnly);
    if (!storage.storageOk) return;
    std::vector<uint8_t> buffer(static_cast<std::size_t>(recordSize));
    for (int r = 1; r < RecordFileLength(file); ++r) ReadRecord(file, static_cast<int16_t>(r), buffer.data());
    if (writable) {
      std::vector<uint8_t> blank(static_cast<std::size_t>(recordSize), 0);
      for (int i = 0; i < 40; ++i) {
        int16_t recordNo = 0;
        AppendRecord(file, recordNo, blank.data());
      }
    }
    CloseRecordFile(file);
  });
}
