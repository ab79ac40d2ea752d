// The conversions of the per-record texts, the whole command headless, on
// a data file of 32 766 records (the most a record file holds besides its
// header) where every third record has a text of four lines:
// - LIMITEDTOUNLIMITEDFILES: 10 922 ExtRecords out into as many text files;
// - UNLIMITEDTOLIMITEDFILES: those text files into a new extension file.
// Each also reports peak_RSS_MB, that of one more run as a process of the
// real program (see child_peak_rss.h).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "child_peak_rss.h"
#include "exchange_fixtures.h"
#include "maintenance/text_forms.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 32766;

bool HasText(int r) { return r % 3 == 0; }

std::vector<std::string> Lines(int r) {
  return {"Text of record " + std::to_string(r), "", "a second paragraph of " + std::string(40, 'x'),
          "end " + std::to_string(r)};
}

// The data file, the texts linked either to ExtRecords 1, 2, 3 ... or to
// the text file of their own number.
std::string DataFile(bool ownNumbers) {
  std::string image = test::DataFileImage({});
  image.reserve(256u * (kRecords + 1));
  int16_t next = 0;
  for (int r = 1; r <= kRecords; ++r) {
    int16_t link = 0;
    if (HasText(r)) link = ownNumbers ? static_cast<int16_t>(r) : ++next;
    image += test::RecordImage(0, "Record " + std::to_string(r), link);
  }
  return image;
}

std::string ExtFile() {
  std::vector<std::string> records;
  for (int r = 1; r <= kRecords; ++r)
    if (HasText(r)) {
      std::vector<std::string> lines = Lines(r);
      records.push_back(test::ExtRecordImage(0, test::PaddedLines({lines.begin(), lines.end()})));
    }
  return test::ExtFileImage(records);
}

void RemoveTextFiles() {
  for (const auto& e : fs::directory_iterator("."))
    if (e.path().extension() == ".TEX") fs::remove(e.path());
}

void BM_LimitedToUnlimited(benchmark::State& state) {
  test::TempDir dir;
  test::InstallResources(dir.path());
  const std::string data = DataFile(false);
  const std::string ext = ExtFile();
  const std::string keys = test::Type("BIG.DTA");
  auto prepare = [&] {
    RemoveTextFiles();
    test::WriteFile("BIG.DTA", data);
    test::WriteFile("BIG.EXT", ext);
  };
  for (auto _ : state) {
    benchmark::DoNotOptimize(_);
    state.PauseTiming();
    prepare();
    state.ResumeTiming();
    test::RunProgramHeadless({"/UNLIMITED"}, keys);
  }
  state.counters["texts"] = static_cast<double>(std::count_if(
      fs::directory_iterator("."), fs::directory_iterator(), [](const auto& e) { return e.path().extension() == ".TEX"; }));
  prepare();
  state.counters["peak_RSS_MB"] = bench::ChildPeakRssMb({"/UNLIMITED"}, keys);
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_LimitedToUnlimited)->Unit(benchmark::kMillisecond);

void BM_UnlimitedToLimited(benchmark::State& state) {
  test::TempDir dir;
  test::InstallResources(dir.path());
  const std::string data = DataFile(true);
  const std::string keys = test::Type("BIG.DTA");
  auto prepare = [&] {
    fs::remove("BIG.EXT");
    test::WriteFile("BIG.DTA", data);
    for (int r = 1; r <= kRecords; ++r) {
      if (!HasText(r)) continue;
      std::string text;
      for (const std::string& line : Lines(r)) text += line + "\r\n";
      test::WriteFile(TextFilePath("BIG.DTA", r), text);
    }
  };
  for (auto _ : state) {
    benchmark::DoNotOptimize(_);
    state.PauseTiming();
    prepare();
    state.ResumeTiming();
    test::RunProgramHeadless({"/LIMITED"}, keys);
  }
  state.counters["records"] = static_cast<double>(fs::file_size("BIG.EXT") / 812 - 1);
  prepare();
  state.counters["peak_RSS_MB"] = bench::ChildPeakRssMb({"/LIMITED"}, keys);
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_UnlimitedToLimited)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kalvost
