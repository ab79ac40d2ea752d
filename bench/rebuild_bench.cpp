// The index rebuild of a full data file: 32 766 records (the most a record
// file holds besides its header) with five indexed fields, headless, the
// screen work per record included.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "maintenance/index_rebuild.h"
#include "platform/console_host.h"
#include "schema/mask.h"
#include "shell/startup.h"
#include "storage/record_file.h"
#include "storage/storage_state.h"
#include "test_support.h"

namespace kalvost {
namespace {

// The values are copied in at the running sum of the mask's widths: 30, 20, 5, 25, 6 and 60 put
// the fields at offsets 0, 30, 50, 55, 80 and 86. A width changed in the mask text moves each
// later field, so the offsets in the loop must follow it.
void MakeDataSet(const std::string& dir) {
  test::WriteFile(dir + "/BIG.MSK",
                  "@@@@@@@\r\n@@@@@@@\r\n@@@@@@\r\n@@@@@@\r\n"
                  "Name@3@2@15@30@0@10@@\r\nVorname@4@2@15@20@0@8@@\r\nPLZ@5@2@15@5@2@5@@\r\n"
                  "Ort@6@2@15@25@0@12@@\r\nNummer@7@2@15@6@2@6@@\r\nBemerkung@8@2@15@60@0@0@@\r\n");
  test::StartHeadless("");
  RecordFile f;
  CreateRecordFile(f, dir + "/BIG.DTA", 256);
  uint32_t seed = 7;
  // The seed starts from a constant, so each run builds the same file. The lowest 8 bits are
  // dropped because the low bits of such a generator repeat after short periods.
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int r = 1; r <= 32766; ++r) {
    DataRecord rec{};
    char buf[64];
    for (int i = 0; i < 12; ++i) buf[i] = static_cast<char>('A' + next(26));
    std::memcpy(rec.recordText, buf, 12);
    for (int i = 0; i < 8; ++i) rec.recordText[30 + i] = static_cast<char>('a' + next(26));
    std::snprintf(buf, sizeof buf, "%05u", next(100000));
    std::memcpy(rec.recordText + 50, buf, 5);
    for (int i = 0; i < 10; ++i) rec.recordText[55 + i] = static_cast<char>('A' + next(26));
    std::snprintf(buf, sizeof buf, "%06d", r);
    std::memcpy(rec.recordText + 80, buf, 6);
    std::memcpy(rec.recordText + 86, "eine Bemerkung", 14);
    int16_t n;
    AppendRecord(f, n, &rec);
  }
  CloseRecordFile(f);
}

// The data set is made once, before the timed loop. Each pass times the headless start and the
// reading of the mask along with the rebuild.
void BM_RebuildAllIndexes(benchmark::State& state) {
  test::TempDir dir;
  MakeDataSet(dir.path());
  for (auto _ : state) {
    benchmark::DoNotOptimize(_);
    test::StartHeadless("");
    shell.dataName = dir.File("BIG.DTA");
    shell.maskName = dir.File("BIG.MSK");
    storage.storageOk = true;
    ReadCurrentMask();
    RebuildAllIndexes();
  }
  // Counting records as items makes the reported rate one of records per second.
  state.SetItemsProcessed(state.iterations() * 32766);
}
BENCHMARK(BM_RebuildAllIndexes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kalvost
