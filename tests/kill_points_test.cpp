// Every job that switches or makes a data set, killed at each of its
// file-changing system calls in turn, then run again as a user would.
//
// The real program runs under strace, which kills it (SIGKILL) on entering
// the N-th call of one kind, so the call itself is never made: a power cut
// at that point. Afterwards the user starts the same job again: its first
// run after a stop finishes (or undoes) the stopped job and says so, and
// when it did, the user runs the job once more. What the user relies on
// then:
//   - every record in use has its own text (compared by record text, as a
//     sort renumbers records), and no text is lost;
//   - the data file holds the records of the old state or of the new one;
//   - every index agrees with the data file (the same bytes as a rebuild);
//   - the files there are those before the job or those after a whole
//     run: no file of the user is gone, nothing half-made is left;
//   - no hidden file (a killed run's temporaries, a journal) is left;
//   - a data set the job makes is whole or removed, its source untouched.
//
// The sample data set (examples/ADRESSEN.*, 310 records in use, 14 texts)
// in the limited form as shipped, or in the unlimited form made from it.
// Each job is one test, so that ctest runs them side by side.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "exchange_fixtures.h"
#include "sort_model.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::Type;
using test::WriteFile;

// The calls a job changes files with; each is a kind of kill point.
const std::vector<std::string> kCalls = {"rename", "renameat2", "unlink",    "unlinkat",  "write",
                                         "pwrite64", "fsync",   "fdatasync", "ftruncate", "openat"};
// Each call of these kinds is a kill point. Of the others, which a job
// makes by the hundred while it builds a file record by record, a kind
// with up to kEveryUpTo calls too; above that the first kFirstEvery, the
// last kLastEvery (where a job switches its files) and kStridePoints
// spread between (strace stops the program at every call it makes, so a
// run under it takes some 100-200 ms).
const std::set<std::string> kEveryCall = {"rename", "renameat2", "unlink", "unlinkat", "fsync", "fdatasync",
                                          "ftruncate"};
constexpr int kEveryUpTo = 12;
constexpr int kFirstEvery = 3;
constexpr int kLastEvery = 10;
constexpr int kStridePoints = 5;

const std::string kData = "ADRESSEN";

enum class Change { kConverts, kSortsInPlace, kMakesNew };

struct Job {
  std::string name;
  bool unlimited;  // the data set in the unlimited form before the job
  std::string keyword;
  std::string keys;
  Change change;
  std::string made = "";  // kMakesNew: the base name of the data set it makes
};

void PrintTo(const Job& job, std::ostream* out) { *out << job.name; }

const std::vector<Job>& Jobs() {
  static const std::vector<Job> jobs = {
      {"ToUnlimited", false, "/UNLIMITED", Type("ADRESSEN.DTA"), Change::kConverts},
      {"ToLimited", true, "/LIMITED", Type("ADRESSEN.DTA"), Change::kConverts},
      {"SortUnlimited", true, "DATEISORTIEREN", Type("ADRESSEN.DTA") + Type("1"), Change::kSortsInPlace},
      {"SortLimited", false, "DATEISORTIEREN", Type("ADRESSEN.DTA") + Type("1"), Change::kSortsInPlace},
      {"SortIntoUnlimited", true, "INNEUEDATEISORTIEREN",
       Type("ADRESSEN.DTA") + Type("NEU.MSK") + Type("1") + test::Keep() + test::Keep(), Change::kMakesNew, "NEU"},
      {"SortIntoLimited", false, "INNEUEDATEISORTIEREN",
       Type("ADRESSEN.DTA") + Type("NEU.MSK") + Type("1") + test::Keep() + test::Keep(), Change::kMakesNew, "NEU"},
      {"NewDataFile", false, "MAKENEWDATAFILE", Type("ADRESSEN.MSK") + Type("KUNDEN") + test::keys::kEsc + "b",
       Change::kMakesNew, "KUNDEN"},
  };
  return jobs;
}

// name -> content of every file in dir, hidden ones included.
using Files = std::map<std::string, std::string>;

Files Snapshot(const std::string& dir) {
  Files files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().filename().string()] = ReadFile(e.path().string());
  return files;
}

bool Hidden(const std::string& name) { return !name.empty() && name[0] == '.'; }

std::set<std::string> Names(const Files& files) {
  std::set<std::string> names;
  for (const auto& [name, content] : files)
    if (!Hidden(name)) names.insert(name);
  return names;
}

void WriteFiles(const Files& files, const std::string& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& [name, content] : files)
    if (!Hidden(name)) WriteFile(dir + "/" + name, content);
}

std::string Join(const std::set<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
  return out.empty() ? "(none)" : out;
}

// The text file name of text number n of data set `base`.
std::string TextFileName(const std::string& base, int n) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%05d", n);
  return base.substr(0, 3) + digits + ".TEX";
}

bool IsTextFile(const std::string& base, const std::string& name) {
  if (name.size() != 12 || name.compare(0, 3, base.substr(0, 3)) != 0 || name.compare(8, 4, ".TEX") != 0) return false;
  for (int i = 3; i < 8; ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[static_cast<std::size_t>(i)]))) return false;
  return true;
}

struct Record {
  int number;
  int16_t status;
  std::string text;  // 252 bytes
  int16_t textLink;
};

std::vector<Record> Records(const std::string& image) {
  std::vector<Record> out;
  for (std::size_t at = 256, r = 1; at + 256 <= image.size(); at += 256, ++r)
    out.push_back({static_cast<int>(r), test::ReadLe16(image, at), image.substr(at + 2, kRecordTextLength),
                   test::ReadLe16(image, at + 254)});
  return out;
}

// A text as the user reads it: its lines, a line of NULs read as empty,
// empty lines at the end dropped (the extension file pads a text to 10).
std::string Normal(std::vector<std::string> lines) {
  for (std::string& l : lines)
    if (l.find_first_not_of('\0') == std::string::npos) l.clear();
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// Record text -> the texts of the records in use with that record text,
// read from whichever form the data set is in (the extension file when
// there is one).
using TextMap = std::map<std::string, std::multiset<std::string>>;

TextMap Texts(const Files& files, const std::string& base) {
  TextMap map;
  auto data = files.find(base + ".DTA");
  if (data == files.end()) return map;
  auto ext = files.find(base + ".EXT");
  for (const Record& r : Records(data->second)) {
    if (r.status != 0) continue;
    std::string text = "<no text>";
    if (r.textLink < 0) {
      text = "<bad link " + std::to_string(r.textLink) + ">";
    } else if (r.textLink > 0 && ext != files.end()) {
      auto at = static_cast<std::size_t>(r.textLink) * 812;
      if (at + 812 > ext->second.size()) {
        text = "<missing extension record " + std::to_string(r.textLink) + ">";
      } else {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < 10; ++i) {
          std::size_t line = at + 2 + i * 81;
          std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(ext->second[line]), 80);
          lines.push_back(ext->second.substr(line + 1, length));
        }
        text = Normal(lines);
      }
    } else if (r.textLink > 0) {
      auto file = files.find(TextFileName(base, r.textLink));
      if (file == files.end()) {
        text = "<missing " + TextFileName(base, r.textLink) + ">";
      } else {
        std::vector<std::string> lines;
        std::string rest = file->second;
        for (std::size_t end; (end = rest.find("\r\n")) != std::string::npos; rest.erase(0, end + 2))
          lines.push_back(rest.substr(0, end));
        if (!rest.empty()) lines.push_back(rest);
        text = Normal(lines);
      }
    }
    map[r.text].insert(text);
  }
  return map;
}

std::string Printable(const std::string& s, std::size_t max = 60) {
  std::string out;
  for (char c : s.substr(0, max)) {
    auto u = static_cast<unsigned char>(c);
    if (u == 0) continue;
    out += u == '\n' ? std::string("|") : u < 32 || u > 126 ? std::string("?") : std::string(1, c);
  }
  return out;
}

// The first record whose texts differ, for the report.
std::string TextDifference(const TextMap& want, const TextMap& got) {
  for (const auto& [record, texts] : want) {
    auto g = got.find(record);
    if (g == got.end()) return "record \"" + Printable(record, 30) + "\" is gone";
    if (g->second != texts)
      return "record \"" + Printable(record, 30) + "\" has \"" + Printable(*g->second.begin()) + "\", not \"" +
             Printable(*texts.begin()) + "\"";
  }
  for (const auto& [record, texts] : got)
    if (!want.count(record)) return "record \"" + Printable(record, 30) + "\" is new";
  return "";
}

// The index files of data set base: base.1ID to base.9ID, base.10I to .20I.
Files Indexes(const Files& files, const std::string& base) {
  Files out;
  for (const auto& [name, content] : files) {
    if (name.size() != base.size() + 4 || name.compare(0, base.size() + 1, base + ".") != 0) continue;
    std::string ext = name.substr(base.size() + 1);
    bool single = std::isdigit(static_cast<unsigned char>(ext[0])) && ext.compare(1, 2, "ID") == 0;
    bool twoDigits = std::isdigit(static_cast<unsigned char>(ext[0])) &&
                     std::isdigit(static_cast<unsigned char>(ext[1])) && ext[2] == 'I';
    if (single || twoDigits) out[name] = content;
  }
  return out;
}

// The sort key of field 1 of the sample mask (Name, 30 characters at the
// start of the record text), cut at its first NUL.
std::string NameKey(const std::string& text) {
  std::string key = text.substr(0, 30);
  std::size_t nul = key.find('\0');
  return nul == std::string::npos ? key : key.substr(0, nul);
}

std::multiset<std::string> InUse(const std::string& image) {
  std::multiset<std::string> out;
  for (const Record& r : Records(image))
    if (r.status == 0) out.insert(r.text);
  return out;
}

// The data file sorted by field 1: the records in use of the old one, in
// the order of their keys, with no free record left. Records with equal
// keys may come in any order, so a sorted file sorted again need not have
// the same bytes.
bool Sorted(const std::string& image, const std::multiset<std::string>& inUse) {
  std::vector<Record> records = Records(image);
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].status != 0) return false;
    if (i > 0 && test::ModelKeyLess(NameKey(records[i].text), NameKey(records[i - 1].text))) return false;
  }
  return InUse(image) == inUse;
}

std::string LastLine(const std::string& text) {
  std::string t = text;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  std::size_t nl = t.rfind('\n');
  return Printable(nl == std::string::npos ? t : t.substr(nl + 1), 160);
}

// What the first run after a stop says when it finished or undid the
// stopped job (or when a step of that failed and the job is to be run
// again): the user then starts the job once more.
bool SaysStoppedJob(const std::string& errors) {
  return errors.find("zu Ende") != std::string::npos || errors.find("entfernt") != std::string::npos ||
         errors.find("wieder wie vor") != std::string::npos;
}

// The kill points for `count` calls of one kind: 1 to count (or a part of
// them, see kEveryCall), then count + 1, which a whole run does not reach.
std::vector<int> PointsFor(const std::string& call, int count) {
  std::set<int> points;
  if (kEveryCall.count(call) || count <= kEveryUpTo) {
    for (int n = 1; n <= count; ++n) points.insert(n);
  } else {
    for (int n = 1; n <= kFirstEvery; ++n) points.insert(n);
    int firstLast = count - kLastEvery + 1;
    int stride = std::max(1, (firstLast - kFirstEvery) / (kStridePoints + 1));
    for (int n = kFirstEvery + stride; n < firstLast; n += stride) points.insert(n);
    for (int n = firstLast; n <= count; ++n) points.insert(n);
  }
  points.insert(count + 1);
  return {points.begin(), points.end()};
}

class KillPoints : public ::testing::TestWithParam<Job> {
 protected:
  void SetUp() override {
    strace_ = test::FindStrace();
    if (strace_.empty()) GTEST_SKIP() << "no strace";
    test::ProcessResult probe = test::RunProcess(strace_, {"-f", "-o", "/dev/null", program_}, "", tmp_.path());
    if (probe.exitStatus != 0 || probe.output.find("missing parameters") == std::string::npos)
      GTEST_SKIP() << "strace cannot trace here (ptrace not permitted?): " << LastLine(probe.errors);

    const Job& job = GetParam();
    std::string base = tmp_.File("base");
    fs::create_directories(base);
    for (const auto& e : fs::directory_iterator(std::string(KALVOST_SOURCE_DIR) + "/examples"))
      if (e.path().filename().string().rfind(kData + ".", 0) == 0)
        fs::copy_file(e.path(), base + "/" + e.path().filename().string());
    ASSERT_TRUE(test::FileExists(base + "/ADRESSEN.EXT")) << "no sample data set";
    if (job.unlimited) {
      test::ProcessResult r = test::RunProcess(program_, {"/UNLIMITED"}, Type("ADRESSEN.DTA"), base);
      ASSERT_FALSE(test::FileExists(base + "/ADRESSEN.EXT")) << r.errors;
    }
    if (job.made == "NEU") fs::copy_file(base + "/ADRESSEN.MSK", base + "/NEU.MSK");
    before_ = Snapshot(base);
    beforeTexts_ = Texts(before_, kData);
    ASSERT_EQ(beforeTexts_.size(), 310u);
    ASSERT_EQ(Indexes(before_, kData).size(), 4u);
    int withText = 0;
    for (const auto& [record, texts] : beforeTexts_)
      withText += static_cast<int>(texts.size() - texts.count("<no text>"));
    ASSERT_EQ(withText, 14);

    // A whole run: the new state, checked once against what a rebuild and
    // the texts before say.
    std::string whole = Fresh("whole");
    test::ProcessResult r = test::RunProcess(program_, {job.keyword}, job.keys, whole);
    ASSERT_EQ(r.exitStatus, 0) << r.errors;
    after_ = Snapshot(whole);
    ASSERT_EQ(Texts(after_, kData), beforeTexts_) << LastLine(r.errors);
    ASSERT_EQ(Indexes(after_, kData), RebuiltIndexes(after_, kData));
    ASSERT_EQ(Indexes(before_, kData), RebuiltIndexes(before_, kData));
    ASSERT_TRUE(Hiddens(after_).empty()) << Join(Hiddens(after_));
    switch (job.change) {
      case Change::kConverts:
        ASSERT_NE(after_.count("ADRESSEN.EXT"), before_.count("ADRESSEN.EXT")) << LastLine(r.errors);
        break;
      case Change::kSortsInPlace:
        ASSERT_TRUE(Sorted(after_.at("ADRESSEN.DTA"), InUse(before_.at("ADRESSEN.DTA")))) << LastLine(r.errors);
        break;
      case Change::kMakesNew: {
        ASSERT_TRUE(after_.count(job.made + ".DTA")) << LastLine(r.errors);
        ASSERT_EQ(Indexes(after_, job.made), RebuiltIndexes(after_, job.made));
        ASSERT_FALSE(Indexes(after_, job.made).empty());
        // The target's records with their own texts (the same mask, so
        // the same record texts).
        for (const auto& [record, texts] : Texts(after_, job.made))
          ASSERT_EQ(texts, beforeTexts_.at(record)) << Printable(record, 30);
        break;
      }
    }
  }

  std::string Fresh(const std::string& name) {
    std::string dir = tmp_.File(name);
    WriteFiles(before_, dir);
    return dir;
  }

  static std::set<std::string> Hiddens(const Files& files) {
    std::set<std::string> out;
    for (const auto& [name, content] : files)
      if (Hidden(name)) out.insert(name);
    return out;
  }

  // The index files a rebuild makes from the data set's files (remembered
  // by data file and mask).
  Files RebuiltIndexes(const Files& files, const std::string& base) {
    auto data = files.find(base + ".DTA");
    auto mask = files.find(base + ".MSK");
    std::string key = base + '\n' + (data == files.end() ? "" : data->second) + '\n' +
                      (mask == files.end() ? "" : mask->second);
    auto known = rebuilt_.find(key);
    if (known != rebuilt_.end()) return known->second;
    std::string dir = tmp_.File("rebuild");
    WriteFiles(files, dir);
    test::RunProcess(program_, {"RESTOREINDEX"}, Type(base + ".DTA"), dir);
    Files indexes = Indexes(Snapshot(dir), base);
    rebuilt_[key] = indexes;
    return indexes;
  }

  // The files that a job made of its new data set.
  Files Made(const Files& files) const {
    Files out;
    const std::string& made = GetParam().made;
    for (const auto& [name, content] : files)
      if (name.rfind(made, 0) == 0 && !before_.count(name)) out[name] = content;
    return out;
  }

  // What is wrong with the files a killed job and the reruns left:
  // (check, detail) pairs.
  std::vector<std::pair<std::string, std::string>> Faults(const Files& end) {
    const Job& job = GetParam();
    std::vector<std::pair<std::string, std::string>> faults;
    auto fault = [&](const std::string& check, const std::string& detail) { faults.emplace_back(check, detail); };

    std::string difference = TextDifference(beforeTexts_, Texts(end, kData));
    if (!difference.empty()) fault("a record has not its own text", difference);

    auto data = end.find("ADRESSEN.DTA");
    if (data == end.end()) {
      fault("the data file is gone", "");
    } else {
      const std::string& old = before_.at("ADRESSEN.DTA");
      bool ok = data->second == old || (job.change == Change::kConverts && data->second == after_.at("ADRESSEN.DTA")) ||
                (job.change == Change::kSortsInPlace && Sorted(data->second, InUse(old)));
      if (!ok)
        fault("the data file holds neither the old nor the new records",
              std::to_string(InUse(data->second).size()) + " records in use of " +
                  std::to_string(data->second.size() / 256 - 1));
      if (Indexes(end, kData) != RebuiltIndexes(end, kData)) {
        std::set<std::string> differ;
        Files want = RebuiltIndexes(end, kData);
        for (const auto& [name, content] : Indexes(end, kData))
          if (!want.count(name) || want.at(name) != content) differ.insert(name);
        for (const auto& [name, content] : want)
          if (!end.count(name)) differ.insert(name);
        fault("an index disagrees with the data file", Join(differ));
      }
    }

    std::set<std::string> names = Names(end);
    if (job.change == Change::kSortsInPlace) {
      // The text files are the ones the records in use name.
      std::set<std::string> others, texts, named, wantOthers;
      for (const std::string& n : names) (IsTextFile(kData, n) ? texts : others).insert(n);
      for (const std::string& n : Names(before_))
        if (!IsTextFile(kData, n)) wantOthers.insert(n);
      if (data != end.end() && !end.count("ADRESSEN.EXT"))
        for (const Record& r : Records(data->second))
          if (r.status == 0 && r.textLink > 0) named.insert(TextFileName(kData, r.textLink));
      if (others != wantOthers) fault("the files are not those of the data set", Join(others));
      if (texts != named) {
        std::set<std::string> extra, missing;
        for (const std::string& n : texts)
          if (!named.count(n)) extra.insert(n);
        for (const std::string& n : named)
          if (!texts.count(n)) missing.insert(n);
        fault("the text files are not those the records name", "extra " + Join(extra) + ", missing " + Join(missing));
      }
    } else if (names != Names(before_) && names != Names(after_)) {
      auto minus = [](const std::set<std::string>& a, const std::set<std::string>& b) {
        std::set<std::string> out;
        for (const std::string& n : a)
          if (!b.count(n)) out.insert(n);
        return Join(out);
      };
      fault("the files are neither those before the job nor those after a whole run",
            "against before: gone " + minus(Names(before_), names) + ", new " + minus(names, Names(before_)) +
                "; against a whole run: missing " + minus(Names(after_), names) + ", extra " +
                minus(names, Names(after_)));
    }

    std::set<std::string> hidden = Hiddens(end);
    if (!hidden.empty()) fault("hidden files are left", Join(hidden));

    if (job.change == Change::kMakesNew) {
      for (const auto& [name, content] : before_) {
        auto e = end.find(name);
        if (!Hidden(name) && (e == end.end() || e->second != content)) fault("a file of the source changed", name);
      }
      Files made = Made(end);
      Files whole = Made(after_);
      if (!made.empty() && made != whole) {
        std::set<std::string> differ;
        for (const auto& [name, content] : whole)
          if (!made.count(name) || made.at(name) != content) differ.insert(name);
        for (const auto& [name, content] : made)
          if (!whole.count(name)) differ.insert(name);
        fault("the new data set is neither whole nor removed", "differs in " + Join(differ));
      }
    }
    return faults;
  }

  // How many calls of each kind a whole run makes.
  std::map<std::string, int> CountCalls() {
    std::string dir = Fresh("count");
    std::string trace = tmp_.File("calls.trace");
    std::string set;
    for (const std::string& c : kCalls) set += (set.empty() ? "" : ",") + c;
    test::RunProcess(strace_, {"-f", "-o", trace, "-e", "trace=" + set, program_, GetParam().keyword},
                     GetParam().keys, dir);
    std::map<std::string, int> counts;
    std::istringstream lines(ReadFile(trace));
    for (std::string line; std::getline(lines, line);) {
      std::size_t at = line.find_first_not_of("0123456789 ");
      if (at == std::string::npos) continue;
      std::size_t paren = line.find('(', at);
      if (paren != std::string::npos) ++counts[line.substr(at, paren - at)];
    }
    return counts;
  }

  test::TempDir tmp_;
  std::string strace_;
  const std::string program_ = test::ProgramBinary();
  Files before_, after_;
  TextMap beforeTexts_;
  std::map<std::string, Files> rebuilt_;
};

TEST_P(KillPoints, AtEveryFileChangingCallTheRerunLeavesAWholeDataSet) {
  const Job& job = GetParam();
  auto begin = std::chrono::steady_clock::now();
  const std::map<std::string, int> counts = CountCalls();
  // check -> call -> kill points where it failed; check -> the first example
  std::map<std::string, std::map<std::string, std::vector<int>>> failed;
  std::map<std::string, std::string> example;
  int runs = 0;
  for (const std::string& call : kCalls) {
    auto c = counts.find(call);
    std::vector<int> points = PointsFor(call, c == counts.end() ? 0 : c->second);
    for (std::size_t i = 0; i < points.size(); ++i) {
      int n = points[i];
      std::string dir = Fresh("run");
      test::ProcessResult killedRun = test::RunProcess(
          strace_,
          {"-f", "-o", "/dev/null", "-e", "trace=" + call, "-e",
           "inject=" + call + ":signal=KILL:when=" + std::to_string(n), program_, job.keyword},
          job.keys, dir);
      ASSERT_EQ(killedRun.errors.find("strace:"), std::string::npos) << killedRun.errors;
      ++runs;
      bool killed = killedRun.exitStatus != 0;
      std::string said;
      bool rerunsEnded = true;
      if (killed) {
        test::ProcessResult rerun = test::RunProcess(program_, {job.keyword}, job.keys, dir);
        said = "; the rerun says: " + LastLine(rerun.errors);
        rerunsEnded = rerun.exitStatus == 0;
        if (SaysStoppedJob(rerun.errors)) {
          test::ProcessResult again = test::RunProcess(program_, {job.keyword}, job.keys, dir);
          said += "; the next: " + LastLine(again.errors);
          rerunsEnded = rerunsEnded && again.exitStatus == 0;
        }
      }
      std::vector<std::pair<std::string, std::string>> faults = Faults(Snapshot(dir));
      if (!rerunsEnded) faults.emplace_back("a rerun did not end with exit code 0", "");
      for (const auto& [check, detail] : faults) {
        failed[check][call].push_back(n);
        if (!example.count(check)) example[check] = call + " " + std::to_string(n) + ": " + detail + said;
      }
      // A run that was not killed ends the calls of this kind; one that
      // still was at the last planned point goes on to the next call.
      if (!killed) break;
      if (i + 1 == points.size()) {
        ASSERT_LT(n, 100000) << call << " never runs through";
        points.push_back(n + 1);
      }
    }
  }
  for (const auto& [check, calls] : failed) {
    std::string where;
    for (const auto& [call, ns] : calls) {
      where += "\n  " + call + " N =";
      for (int n : ns) where += " " + std::to_string(n);
    }
    ADD_FAILURE() << job.name << ": " << check << " after the kill at" << where << "\n  e.g. " << example[check];
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  std::printf("%s: %d kill points in %.1f s\n", job.name.c_str(), runs, seconds);
}

INSTANTIATE_TEST_SUITE_P(KillPoints, KillPoints, ::testing::ValuesIn(Jobs()),
                         [](const ::testing::TestParamInfo<Job>& info) { return info.param.name; });

}  // namespace
}  // namespace kalvost
