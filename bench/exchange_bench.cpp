// EXPORT and IMPORT on full files, the whole command headless (picker,
// prompts, the screen work per record, the index rebuild of the import):
// - every record of a data file of 32 766 records (the most a record file
//   holds besides its header) exported in the order of its name index;
// - a text file of 32 767 lines imported into an empty data file with two
//   indexed fields; the import fills it up to its limit of 32 760 records
//   in use, stops there with its message and rebuilds the indexes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "exchange_fixtures.h"
#include "full_data_set.h"
#include "maintenance/index_rebuild.h"
#include "schema/mask.h"
#include "shell/startup.h"
#include "storage/storage_state.h"
#include "test_support.h"

namespace kalvost {
namespace {

using bench::kFields;
using bench::kRecords;
constexpr int kLines = 32767;

bench::Random sequence{7};

std::vector<std::string> Values(int r) {
  char number[16];
  std::snprintf(number, sizeof number, "%05u", sequence.Next(100000));
  char counter[16];
  std::snprintf(counter, sizeof counter, "%06d", r);
  return {sequence.Word(12, 'A'), sequence.Word(8, 'a'), number, sequence.Word(10, 'A'), counter};
}

void WriteMask(const std::string& name) { test::WriteFile(name, test::MaskText(kFields)); }

void WriteEmptyDataSet(const std::string& base) {
  test::WriteFile(base + ".DTA", test::DataFileImage({}));
  test::WriteFile(base + ".1ID", test::IndexFileImage(10, {}));
  test::WriteFile(base + ".4ID", test::IndexFileImage(12, {}));
}

void BM_ExportAllByIndex(benchmark::State& state) {
  test::TempDir dir;
  test::InstallResources(dir.path());
  WriteMask("BIG.MSK");
  std::string image = test::DataFileImage({});
  for (int r = 1; r <= kRecords; ++r) image += test::RecordImage(0, test::RecordText(kFields, Values(r)));
  test::WriteFile("BIG.DTA", image);
  // The indexes as every user makes them.
  test::StartHeadless("");
  shell.dataName = "BIG.DTA";
  shell.maskName = "BIG.MSK";
  storage.storageOk = true;
  ReadCurrentMask();
  RebuildAllIndexes();
  const std::string keys = test::Type("BIG.DTA") + test::Type("OUT") + test::Type("1+2/3/4/5/") + test::Keep() +
                           test::Keep() + test::Type("") + test::Type("");
  for (auto _ : state) {
    benchmark::DoNotOptimize(_);
    state.PauseTiming();
    std::filesystem::remove("OUT.TXT");
    state.ResumeTiming();
    test::RunProgramHeadless({"EXPORT"}, keys);
  }
  std::string out = test::ReadFile("OUT.TXT");
  state.counters["lines"] = static_cast<double>(std::count(out.begin(), out.end(), '\n'));
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ExportAllByIndex)->Unit(benchmark::kMillisecond);

void BM_ImportFullFile(benchmark::State& state) {
  test::TempDir dir;
  test::InstallResources(dir.path());
  WriteMask("ZIEL.MSK");
  std::string text;
  for (int r = 1; r <= kLines; ++r) {
    for (const std::string& v : Values(r)) text += v + ";";
    text += "\r\n";
  }
  test::WriteFile("DATEN.TXT", text);
  const std::string keys = test::Type("DATEN.TXT") + test::Type("ZIEL.MSK") + test::Keep() + test::keys::kEsc + "j";
  for (auto _ : state) {
    benchmark::DoNotOptimize(_);
    state.PauseTiming();
    WriteEmptyDataSet("ZIEL");
    state.ResumeTiming();
    test::RunProgramHeadless({"IMPORT"}, keys);
  }
  state.counters["records"] =
      static_cast<double>(std::filesystem::file_size("ZIEL.DTA") / 256 - 1);
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ImportFullFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kalvost
