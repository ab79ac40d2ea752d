// The jobs on a full data file, each one the whole command end to end
// (picker, prompts, the screen work per record, the files put in place),
// headless, on one generated data set: 32 766 records (the most a record
// file holds besides its header, 8 MB) of a mask with five indexed fields
// and one that is not indexed.
// - RESTOREINDEX: the five index files made anew;
// - CHECK of the data set with its five indexes (it changes nothing);
// - EXPORT of every record in the order of the name index;
// - IMPORT of 32 759 lines (the most an import takes without stopping at
//   its limit) into an empty data file, with the rebuild of its indexes;
//   the same rows as CSV with a header (IMPORT --format csv), the last
//   column quoted, to hold it to the delimited import;
// - DATEISORTIEREN by the name field, with the rebuild;
// - EXPORT of every record in record order from the arguments, as the
//   delimited text and as CSV.
// Each also reports peak_RSS_MB: the peak resident size of one more run of
// the job as a process of the real program (see child_peak_rss.h).
// tools/compare_sqlite.py times the same jobs as whole processes, next to
// sqlite3 doing the same work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "child_peak_rss.h"
#include "exchange_fixtures.h"
#include "maintenance/check_findings.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;

const std::vector<test::FieldDef> kFields = {{"Name", 3, 2, 15, 30, 0, 10},   {"Vorname", 4, 2, 15, 20, 0, 8},
                                             {"PLZ", 5, 2, 15, 5, 2, 5},       {"Ort", 6, 2, 15, 25, 0, 12},
                                             {"Nummer", 7, 2, 15, 6, 2, 6},    {"Bemerkung", 8, 2, 15, 60, 0, 0}};
constexpr int kRecords = 32766;
constexpr int kImportLines = 32759;

// Names drawn from pools, so that keys repeat as they do in real data.
struct Generator {
  uint32_t seed = 4711;
  uint32_t Next(uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  }
  std::string Word() {
    std::string w(1, static_cast<char>('A' + Next(26)));
    for (uint32_t i = 0, n = 3 + Next(9); i < n; ++i) w += static_cast<char>('a' + Next(26));
    return w;
  }
  std::vector<std::string> Pool(int n) {
    std::vector<std::string> pool;
    for (int i = 0; i < n; ++i) pool.push_back(Word());
    return pool;
  }
};

std::vector<std::vector<std::string>> Rows() {
  Generator g;
  const std::vector<std::string> names = g.Pool(6000), firstNames = g.Pool(400), towns = g.Pool(1500);
  std::vector<std::vector<std::string>> rows;
  for (int r = 1; r <= kRecords; ++r) {
    char plz[8], number[8];
    std::snprintf(plz, sizeof plz, "%05u", g.Next(100000));
    std::snprintf(number, sizeof number, "%06d", r);
    const std::string& town = towns[g.Next(1500)];
    rows.push_back({names[g.Next(6000)], firstNames[g.Next(400)], plz, town, number,
                    "Bemerkung " + std::to_string(g.Next(1000)) + " zu " + town});
  }
  return rows;
}

std::string DataFile(const std::vector<std::vector<std::string>>& rows) {
  std::string image = test::DataFileImage({});
  image.reserve(256u * (kRecords + 1));
  for (const auto& row : rows) image += test::RecordImage(0, test::RecordText(kFields, row));
  // The header's length as the program writes it at a close.
  image.replace(6, 2, test::Le16(static_cast<int16_t>(kRecords + 1)));
  return image;
}

// The data set in the current directory: BIG (full, with its indexes) and
// what the import reads.
struct DataSet {
  test::TempDir dir;
  std::string data;
  DataSet() {
    test::InstallResources(dir.path());
    const auto rows = Rows();
    data = DataFile(rows);
    test::WriteFile("BIG.MSK", test::MaskText(kFields));
    test::WriteFile("BIG.DTA", data);
    test::WriteFile("ZIEL.MSK", test::MaskText(kFields));
    std::string text;
    for (int r = 0; r < kImportLines; ++r) {
      for (const std::string& v : rows[static_cast<std::size_t>(r)]) text += v + ";";
      text += "\r\n";
    }
    test::WriteFile("IMPORT.TXT", text);
    std::string csv;
    for (const test::FieldDef& f : kFields) csv += (csv.empty() ? "" : ",") + f.label;
    csv += "\r\n";
    for (int r = 0; r < kImportLines; ++r) {
      const auto& row = rows[static_cast<std::size_t>(r)];
      for (std::size_t k = 0; k + 1 < row.size(); ++k) csv += row[k] + ",";
      csv += "\"" + row.back() + "\"\r\n";
    }
    test::WriteFile("IMPORT.CSV", csv);
    test::RunProgramHeadless({"RESTOREINDEX"}, test::Type("BIG.DTA"));
  }
};

void BM_RestoreIndex(benchmark::State& state) {
  DataSet set;
  for (auto _ : state) test::RunProgramHeadless({"RESTOREINDEX"}, test::Type("BIG.DTA"));
  state.counters["peak_RSS_MB"] = bench::ChildPeakRssMb({"RESTOREINDEX"}, test::Type("BIG.DTA"));
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_RestoreIndex)->Unit(benchmark::kMillisecond);

// CHECK of the same data set: every record, all five indexes walked and
// compared with the records' keys, the texts and the leftovers.
void BM_Check(benchmark::State& state) {
  DataSet set;
  for (auto _ : state) test::RunProgramHeadless({"CHECK"}, test::Type("BIG.DTA"));
  state.counters["findings"] = static_cast<double>(check.findings.size());
  state.counters["peak_RSS_MB"] = bench::ChildPeakRssMb({"CHECK"}, test::Type("BIG.DTA"));
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Check)->Unit(benchmark::kMillisecond);

void BM_ExportByIndex(benchmark::State& state) {
  DataSet set;
  const std::string keys = test::Type("BIG.DTA") + test::Type("OUT") + test::Type("1+2/3/4/5/6/") + test::Keep() +
                           test::Keep() + test::Type("") + test::Type("");
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove("OUT.TXT");
    state.ResumeTiming();
    test::RunProgramHeadless({"EXPORT"}, keys);
  }
  const std::string out = test::ReadFile("OUT.TXT");
  state.counters["lines"] = static_cast<double>(std::count(out.begin(), out.end(), '\n'));
  fs::remove("OUT.TXT");
  state.counters["peak_RSS_MB"] = bench::ChildPeakRssMb({"EXPORT"}, keys);
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ExportByIndex)->Unit(benchmark::kMillisecond);

// An empty data file with its (empty) index files, as a new data file is made.
void EmptyTarget() {
  test::WriteFile("ZIEL.DTA", test::DataFileImage({}));
  for (std::size_t i = 0; i < kFields.size(); ++i)
    if (kFields[i].keyLength > 0)
      test::WriteFile("ZIEL." + std::to_string(i + 1) + "ID", test::IndexFileImage(kFields[i].keyLength, {}));
}

void BM_ImportWithRebuild(benchmark::State& state) {
  DataSet set;
  const std::string keys = test::Type("IMPORT.TXT") + test::Type("ZIEL.MSK") + test::Keep() + test::keys::kEsc + "j";
  for (auto _ : state) {
    state.PauseTiming();
    EmptyTarget();
    state.ResumeTiming();
    test::RunProgramHeadless({"IMPORT"}, keys);
  }
  state.counters["records"] = static_cast<double>(fs::file_size("ZIEL.DTA") / 256 - 1);
  EmptyTarget();
  state.counters["peak_RSS_MB"] = bench::ChildPeakRssMb({"IMPORT"}, keys);
  state.SetItemsProcessed(state.iterations() * kImportLines);
}
BENCHMARK(BM_ImportWithRebuild)->Unit(benchmark::kMillisecond);

void BM_ImportCsvWithRebuild(benchmark::State& state) {
  DataSet set;
  const std::vector<std::string> args = {"IMPORT", "ZIEL", "--format", "csv", "--in", "IMPORT.CSV"};
  for (auto _ : state) {
    state.PauseTiming();
    EmptyTarget();
    state.ResumeTiming();
    test::RunProgramHeadless(args, "");
  }
  state.counters["records"] = static_cast<double>(fs::file_size("ZIEL.DTA") / 256 - 1);
  EmptyTarget();
  state.counters["peak_RSS_MB"] = bench::ChildPeakRssMb(args, "");
  state.SetItemsProcessed(state.iterations() * kImportLines);
}
BENCHMARK(BM_ImportCsvWithRebuild)->Unit(benchmark::kMillisecond);

void BM_SortInPlaceWithRebuild(benchmark::State& state) {
  DataSet set;
  for (auto _ : state) {
    state.PauseTiming();
    test::WriteFile("BIG.DTA", set.data);
    state.ResumeTiming();
    test::RunProgramHeadless({"DATEISORTIEREN"}, test::Type("BIG.DTA") + test::Type("1"));
  }
  test::WriteFile("BIG.DTA", set.data);
  state.counters["peak_RSS_MB"] = bench::ChildPeakRssMb({"DATEISORTIEREN"}, test::Type("BIG.DTA") + test::Type("1"));
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_SortInPlaceWithRebuild)->Unit(benchmark::kMillisecond);

// Every field of every record, in record order, from the arguments: the
// delimited text, and the same records as CSV (quoting, UTF-8, a header).
// The CSV export should take at most twice the time of the delimited one.
void ExportFromArguments(benchmark::State& state, const std::vector<std::string>& args, const char* out) {
  DataSet set;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(out);
    state.ResumeTiming();
    test::RunProgramHeadless(args, "");
  }
  state.counters["MB"] = static_cast<double>(fs::file_size(out)) / 1e6;
  fs::remove(out);
  state.SetItemsProcessed(state.iterations() * kRecords);
}
void BM_ExportDelimitedAll(benchmark::State& state) {
  ExportFromArguments(state, {"EXPORT", "BIG.DTA", "--out", "OUT.TXT"}, "OUT.TXT");
}
BENCHMARK(BM_ExportDelimitedAll)->Unit(benchmark::kMillisecond);
void BM_ExportCsvAll(benchmark::State& state) {
  ExportFromArguments(state, {"EXPORT", "BIG.DTA", "--format", "csv", "--out", "OUT.CSV", "--with-number"}, "OUT.CSV");
}
BENCHMARK(BM_ExportCsvAll)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kalvost
