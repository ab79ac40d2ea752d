// The in-place sort, the whole command headless (picker, prompt, the screen
// work per record, the replace and the rebuild of the two indexes), on a data
// file of 32 766 records (the most a record file holds besides its header)
// sorted by a field of 16 values, so most keys are equal:
// - in the limited form (an extension file): the texts stay where they are;
// - in the unlimited form with a text file for every third record: 10 922
//   text files move to the new numbers of their records.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "exchange_fixtures.h"
#include "full_data_set.h"
#include "shell/startup.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;

using bench::kFields;
using bench::kRecords;

bench::Random sequence{11};

std::string TextName(int r) {
  char name[16];
  std::snprintf(name, sizeof name, "BIG%05d.TEX", r);
  return name;
}

// The data set in the current directory; with texts, every third record
// has a text file of its own number.
std::string WriteDataSet(bool texts) {
  static const char* kTowns[] = {"Aachen", "Bonn",  "Celle", "Dresden", "Essen", "Fulda", "Gera",  "Hagen",
                                 "Jena",   "Kiel",  "Lahr",  "Mainz",   "Nauen", "Olpe",  "Passau", "Ulm"};
  test::WriteFile("BIG.MSK", test::MaskText(kFields));
  std::string image = test::DataFileImage({});
  image.reserve(256u * (kRecords + 1));
  for (int r = 1; r <= kRecords; ++r) {
    char number[16];
    std::snprintf(number, sizeof number, "%06d", r);
    std::vector<std::string> values = {sequence.Word(12, 'A'), sequence.Word(8, 'a'),
                                       std::to_string(10000 + sequence.Next(90000)), kTowns[sequence.Next(16)], number};
    bool hasText = texts && r % 3 == 0;
    image += test::RecordImage(0, test::RecordText(kFields, values), static_cast<int16_t>(hasText ? r : 0));
    if (hasText) test::WriteFile(TextName(r), "Text of record " + std::to_string(r) + "\r\n");
  }
  if (!texts) {
    std::string header = test::Le16(-1) + test::Le16(0) + test::Le16(0) + test::Le16(1);
    header.resize(812, '\0');
    test::WriteFile("BIG.EXT", header);
  }
  test::WriteFile("BIG.DTA", image);
  return image;
}

void SortInPlace(benchmark::State& state, bool texts) {
  test::TempDir dir;
  test::InstallResources(dir.path());
  const std::string image = WriteDataSet(texts);
  const std::string keys = test::Type("BIG.DTA") + test::Type("4");
  for (auto _ : state) {
    benchmark::DoNotOptimize(_);
    state.PauseTiming();
    test::WriteFile("BIG.DTA", image);
    if (texts) {
      // The text files back under the numbers of the unsorted file.
      for (const auto& e : fs::directory_iterator("."))
        if (e.path().extension() == ".TEX") fs::remove(e.path());
      for (int r = 3; r <= kRecords; r += 3) test::WriteFile(TextName(r), "Text of record " + std::to_string(r) + "\r\n");
    }
    state.ResumeTiming();
    test::RunProgramHeadless({"DATEISORTIEREN"}, keys);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_SortInPlace(benchmark::State& state) { SortInPlace(state, false); }
BENCHMARK(BM_SortInPlace)->Unit(benchmark::kMillisecond);

void BM_SortInPlaceWithTextFiles(benchmark::State& state) { SortInPlace(state, true); }
BENCHMARK(BM_SortInPlaceWithTextFiles)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kalvost
