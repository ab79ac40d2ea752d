// RESTOREINDEX, the whole command headless, as the data file and the mask
// grow, to show that its cost stays linear: a mask of 20 text fields of 12
// characters (240 of the record's 252), of which the first 1, 5, 10 or 20
// are indexed on all 12 characters, on data files of 1 000, 4 000, 16 000
// and 32 766 records (the most a record file holds besides its header).
// Each run reports per_record (the wall time over the records) and per_key
// (over records times indexes): past the fixed cost of a run (start-up,
// the syncs) the second stays about flat, apart from the log of the
// B-tree's depth. The 20
// indexes on the full file are the worst case a mask allows; that run
// also reports peak_RSS_MB, that of one more run as a process of the real
// program (see child_peak_rss.h).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "child_peak_rss.h"
#include "exchange_fixtures.h"
#include "full_data_set.h"
#include "test_support.h"

namespace kalvost {
namespace {

constexpr int kFieldCount = 20;
constexpr int kFieldLength = 12;

std::vector<test::FieldDef> Fields(int indexed) {
  std::vector<test::FieldDef> fields;
  for (int i = 0; i < kFieldCount; ++i)
    fields.push_back({"F" + std::to_string(i + 1), 2 + i, 2, 8, kFieldLength, 0, i < indexed ? kFieldLength : 0});
  return fields;
}

// Every field a word from a pool of its own, so keys repeat as they do in
// real data and each index has its own order.
std::string DataFile(const std::vector<test::FieldDef>& fields, int records) {
  bench::Random sequence{23};
  std::vector<std::vector<std::string>> pools(kFieldCount);
  for (auto& pool : pools)
    for (int i = 0; i < 4000; ++i) pool.push_back(sequence.Word(4 + static_cast<int>(sequence.Next(8)), 'A'));
  std::string image = test::DataFileImage({});
  image.reserve(256u * static_cast<std::size_t>(records + 1));
  for (int r = 0; r < records; ++r) {
    std::vector<std::string> values;
    for (const auto& pool : pools) values.push_back(pool[sequence.Next(4000)]);
    image += test::RecordImage(0, test::RecordText(fields, values));
  }
  return image;
}

void BM_RestoreIndexScaling(benchmark::State& state) {
  const auto records = static_cast<int>(state.range(0));
  const auto indexes = static_cast<int>(state.range(1));
  test::TempDir dir;
  test::InstallResources(dir.path());
  const auto fields = Fields(indexes);
  test::WriteFile("BIG.MSK", test::MaskText(fields));
  test::WriteFile("BIG.DTA", DataFile(fields, records));
  const std::string keys = test::Type("BIG.DTA");
  test::RunProgramHeadless({"RESTOREINDEX"}, keys);  // the index files there, as in use
  for (auto _ : state) test::RunProgramHeadless({"RESTOREINDEX"}, keys);
  const auto kPerItem = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
  state.counters["per_record"] = benchmark::Counter(records, kPerItem);
  state.counters["per_key"] = benchmark::Counter(static_cast<double>(records) * indexes, kPerItem);
  if (records == bench::kRecords && indexes == kFieldCount)
    state.counters["peak_RSS_MB"] = bench::ChildPeakRssMb({"RESTOREINDEX"}, keys);
  state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_RestoreIndexScaling)
    ->ArgNames({"records", "indexes"})
    ->ArgsProduct({{1000, 4000, 16000, bench::kRecords}, {1, 5, 10, 20}})
    ->UseRealTime()  // the indexes are built on threads of their own
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kalvost
