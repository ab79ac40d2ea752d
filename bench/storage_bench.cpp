// The storage engine under load: an index of 32767 random keys built
// through InsertKey and walked with NextKey, and a walk of a data file of
// 32767 records with ReadRecord.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "storage/btree.h"
#include "storage/index_file.h"
#include "storage/record_file.h"
#include "storage/storage_state.h"
#include "test_support.h"

namespace kalvost {
namespace {

// The largest int16_t: the record numbers i + 1 passed to InsertKey and the count in WalkIndex
// reach it without overflowing.
constexpr int kEntries = 32767;

// The fixed seed gives both index benchmarks the same keys. Their 10 letters match the key length
// passed to CreateIndex and OpenIndex.
std::vector<std::string> RandomKeys() {
  std::mt19937 rng(4711);
  std::vector<std::string> keys(kEntries);
  for (std::string& key : keys) {
    key.resize(10);
    for (char& c : key) c = static_cast<char>('A' + rng() % 26);
  }
  return keys;
}

// Counts the entries from the first one until NextKey leaves storage.storageOk false. The flag
// does not tell the end from an early stop, so a caller that cares compares the count with the
// number of keys inserted.
int16_t WalkIndex(IndexFile& x) {
  int16_t count = 0;
  int16_t recNo = 0;
  std::string key;
  RewindIndex(x);
  for (NextKey(x, recNo, key); storage.storageOk; NextKey(x, recNo, key)) ++count;
  return count;
}

void BM_IndexBuildAndWalk(benchmark::State& state) {
  test::TempDir dir;
  test::StartHeadless("");
  const std::vector<std::string> keys = RandomKeys();
  for (auto _ : state) {
    benchmark::DoNotOptimize(_);
    // The build is part of the timing here, and each pass begins with a newly initialised page
    // cache and creates the index again under the same name.
    InitPageCache();
    IndexFile x;
    CreateIndex(x, "BENCH.1ID", 10);
    for (int i = 0; i < kEntries; ++i) InsertKey(x, static_cast<int16_t>(i + 1), keys[static_cast<std::size_t>(i)]);
    if (WalkIndex(x) != kEntries) state.SkipWithError("walk lost entries");
    CloseIndex(x);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_IndexBuildAndWalk)->Unit(benchmark::kMillisecond);

void BM_IndexWalk(benchmark::State& state) {
  test::TempDir dir;
  test::StartHeadless("");
  const std::vector<std::string> keys = RandomKeys();
  InitPageCache();
  IndexFile x;
  CreateIndex(x, "BENCH.1ID", 10);
  for (int i = 0; i < kEntries; ++i) InsertKey(x, static_cast<int16_t>(i + 1), keys[static_cast<std::size_t>(i)]);
  CloseIndex(x);
  // Building, closing and reopening happen before the loop, so only the walks are timed.
  OpenIndex(x, "BENCH.1ID", 10);
  for (auto _ : state) {
    benchmark::DoNotOptimize(_);
    benchmark::DoNotOptimize(WalkIndex(x));
  }
  CloseIndex(x);
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_IndexWalk)->Unit(benchmark::kMillisecond);

void BM_DataFileWalk(benchmark::State& state) {
  test::TempDir dir;
  test::StartHeadless("");
  std::vector<char> record(256, 'x');
  // A zero first word marks a record in use; the walk below tests the same two bytes to count live
  // records.
  record[0] = record[1] = 0;
  RecordFile f;
  CreateRecordFile(f, "BENCH.DTA", 256);
  // Starts at 1 and stops below kEntries, so 32766 records are appended, the number reported as
  // items per pass.
  for (int i = 1; i < kEntries; ++i) {
    int16_t n = 0;
    AppendRecord(f, n, record.data());
  }
  CloseRecordFile(f);
  for (auto _ : state) {
    benchmark::DoNotOptimize(_);
    OpenRecordFile(f, "BENCH.DTA", 256);
    int live = 0;
    // Record 0 is the header, so the walk starts at 1.
    for (int16_t r = 1; r < RecordFileLength(f); ++r) {
      ReadRecord(f, r, record.data());
      if (record[0] == 0 && record[1] == 0) ++live;
    }
    benchmark::DoNotOptimize(live);
    CloseRecordFile(f);
  }
  state.SetItemsProcessed(state.iterations() * (kEntries - 1));
}
BENCHMARK(BM_DataFileWalk)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kalvost
