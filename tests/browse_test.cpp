// BROWSE end to end: the sample data set (examples/ADRESSEN.*: 310 records
// in use, 10 free, 14 texts, indexes on fields 1, 4, 5 and 9) browsed in
// record order and by each index, found in, changed, added to and deleted
// from; the real program where files are changed, killed during a save.
//
// Whether a data set is sound after a browse is said in one place,
// ExpectSoundAfterBrowse.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console_host.h"
#include "platform/key_decoder.h"
#include "platform/screen.h"
#include "run/result_line.h"
#include "shell/startup.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::Type;
using test::WriteFile;
namespace keys = test::keys;

const std::string kF2 = "\x1bOQ", kF3 = "\x1bOR", kF4 = "\x1bOS", kF5 = "\x1b[15~";
// The sample's indexed fields and their key lengths.
const std::map<int, int> kIndexed = {{1, 10}, {4, 5}, {5, 12}, {9, 6}};
// Field positions in the record text (0-based) and lengths, by field.
const std::map<int, std::pair<int, int>> kSpans = {{1, {0, 30}},  {2, {30, 25}}, {3, {55, 30}},
                                                   {4, {85, 5}},  {5, {90, 25}}, {9, {193, 6}}};

int16_t Le16(const std::string& s, std::size_t at) {
  return static_cast<int16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

std::string RecordAt(const std::string& image, int r) { return image.substr(static_cast<std::size_t>(r) * 256, 256); }

std::string FieldOf(const std::string& record, int field) {
  auto [start, length] = kSpans.at(field);
  std::string text = record.substr(2 + static_cast<std::size_t>(start), static_cast<std::size_t>(length));
  std::size_t nul = text.find('\0');
  return nul == 0 ? text : text.substr(0, nul);
}

std::string Folded(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// The records in use, in record order.
std::vector<int> InUse(const std::string& image) {
  std::vector<int> out;
  for (int r = 1; static_cast<std::size_t>(r + 1) * 256 <= image.size(); ++r)
    if (Le16(image, static_cast<std::size_t>(r) * 256) == 0) out.push_back(r);
  return out;
}

bool HasEntry(const std::string& record, int field) {
  bool content = false;
  for (std::size_t i = 2; i < 254; ++i) {
    auto c = static_cast<unsigned char>(record[i]);
    content = content || (c >= 32 && c != '@');
  }
  std::string key = FieldOf(record, field);
  return content && !key.empty() && key[0] != '\0';
}

std::string ExampleDir() { return std::string(KALVOST_SOURCE_DIR) + "/examples"; }

void CopySample(const std::string& dir) {
  for (const auto& e : fs::directory_iterator(ExampleDir()))
    fs::copy_file(e.path(), dir + "/" + e.path().filename().string(), fs::copy_options::overwrite_existing);
}

test::ProcessResult RunKalvost(const std::vector<std::string>& args, const std::string& keys, const std::string& dir) {
  return test::RunProcess(test::ProgramBinary(), args, keys, dir);
}

test::ProcessResult Browse(const std::string& keys, const std::string& dir) {
  return RunKalvost({"BROWSE", "ADRESSEN.DTA"}, keys, dir);
}

// Every check that a data set is sound after a browse, in one place: no
// journal or temporary left, every index the very bytes a rebuild makes
// from the records (RESTOREINDEX of the real program on a copy), the free
// list a sound chain of exactly freeCount free records, and every record
// either in use or on it (none lost).
void ExpectSoundAfterBrowse(const std::string& dir) {
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    EXPECT_NE(name[0], '.') << "left behind: " << name;
  }
  const std::string copy = dir + "-rebuilt";
  fs::remove_all(copy);
  fs::create_directories(copy);
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) fs::copy_file(e.path(), copy + "/" + e.path().filename().string());
  test::ProcessResult rebuilt = RunKalvost({"RESTOREINDEX", "ADRESSEN.DTA"}, "", copy);
  EXPECT_EQ(rebuilt.exitStatus, 0) << rebuilt.errors;
  for (const auto& [field, keyLength] : kIndexed) {
    const std::string name = "ADRESSEN." + std::to_string(field) + "ID";
    EXPECT_TRUE(ReadFile(dir + "/" + name) == ReadFile(copy + "/" + name)) << name << " is not what a rebuild makes";
  }
  fs::remove_all(copy);

  const std::string data = ReadFile(dir + "/ADRESSEN.DTA");
  ASSERT_EQ(data.size() % 256, 0u);
  const int length = static_cast<int>(data.size() / 256);
  std::set<int> chain;
  for (int16_t link = Le16(data, 0); link != -1;) {
    ASSERT_TRUE(link >= 1 && link < length) << "free link " << link << " leaves the file";
    ASSERT_TRUE(chain.insert(link).second) << "free list loops at " << link;
    link = Le16(data, static_cast<std::size_t>(link) * 256);
    ASSERT_NE(link, 0) << "a record in use is on the free list";
  }
  EXPECT_EQ(static_cast<int>(chain.size()), Le16(data, 2)) << "free count";
  for (int r = 1; r < length; ++r) {
    const bool free = Le16(data, static_cast<std::size_t>(r) * 256) != 0;
    EXPECT_TRUE(!free || chain.count(r)) << "record " << r << " is lost";
  }
  // And what a user would ask: CHECK finds nothing, a text kept aside included.
  test::ExpectSoundDataSet(dir, "ADRESSEN.DTA");
}

// The record numbers the header bar showed, one per key read.
std::vector<int> ShownRecords() {
  std::vector<int> out;
  for (const host::ScreenGrid& g : test::Snapshots()) {
    std::string bar = test::SnapshotText(g, 2, 1, 80);
    std::size_t at = bar.find("Satz ");
    if (at == std::string::npos) continue;
    out.push_back(std::atoi(bar.c_str() + at + 5));
  }
  return out;
}

// An in-process browse of the sample with the recording console.
class BrowseSample : public ::testing::Test {
 protected:
  void SetUp() override {
    CopySample(tmp_.path());
    test::InstallResources(tmp_.path());
    image_ = ReadFile(tmp_.File("ADRESSEN.DTA"));
  }
  void BrowseKeys(const std::string& keys) {
    // The recording console takes no answers: the name is typed.
    test::StartRecording(Type("ADRESSEN.DTA") + keys);
    RunProgram({"BROWSE"});
  }
  // The lines of an export of the sample (all fields), in record order or
  // in the order of field n's index.
  std::vector<std::string> Exported(int field) {
    std::vector<std::string> args = {"EXPORT", "ADRESSEN.DTA", "--out", "out.txt", "--force"};
    if (field > 0) args.insert(args.end(), {"--field", std::to_string(field)});
    test::RunProgramHeadless(args, "");
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(tmp_.File("out.txt")));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  test::TempDir tmp_;
  std::string image_;
};

TEST_F(BrowseSample, RecordOrderAndEachIndexOrderShowEveryRecordInUseAsTheExportOrdersThem) {
  const std::vector<int> inUse = InUse(image_);
  ASSERT_EQ(inUse.size(), 310u);
  const std::vector<std::string> byRecord = Exported(0);
  ASSERT_EQ(byRecord.size(), inUse.size());
  std::map<int, std::string> lineOf;
  for (std::size_t i = 0; i < inUse.size(); ++i) lineOf[inUse[i]] = byRecord[i];

  int presses = 0;
  for (int field : {0, 1, 4, 5, 9}) {
    SCOPED_TRACE("order field " + std::to_string(field));
    std::string keys;
    for (int i = 0; i < presses; ++i) keys += kF2;
    keys += keys::kHome;
    for (std::size_t i = 1; i < inUse.size() + 2; ++i) keys += "n";  // two past the end: it stays on the last
    BrowseKeys(keys);
    std::vector<int> shown = ShownRecords();
    ASSERT_GE(shown.size(), inUse.size() + presses + 1);
    std::vector<int> walk(shown.end() - static_cast<long>(inUse.size()) - 2, shown.end() - 2);
    EXPECT_EQ(shown.back(), walk.back());
    if (field == 0) {
      EXPECT_EQ(walk, inUse);
    } else {
      // Each record once; those with an index entry in the export's order,
      // after those without.
      EXPECT_EQ(std::set<int>(walk.begin(), walk.end()), std::set<int>(inUse.begin(), inUse.end()));
      std::vector<std::string> expected = Exported(field);
      std::vector<std::string> got;
      bool entries = false;
      for (int r : walk) {
        bool has = HasEntry(RecordAt(image_, r), field);
        EXPECT_FALSE(entries && !has) << "record " << r << " without an entry after one with";
        entries = entries || has;
        if (has) got.push_back(lineOf[r]);
      }
      EXPECT_EQ(got, expected);
    }
    ++presses;
  }
  const std::string bar = test::SnapshotText(test::Snapshots().back(), 2, 1, 80);
  EXPECT_NE(bar.find("von 310"), std::string::npos) << bar;
}

// The record a find in field `field` for `typed` should show: the first
// at or after the key by the index (key, record number), or for a field
// without an index the first in record order that begins with it.
int ExpectedFind(const std::string& image, int field, const std::string& key) {
  const std::string folded = Folded(key);
  int best = 0;
  std::string bestKey;
  for (int r : InUse(image)) {
    std::string text = Folded(FieldOf(RecordAt(image, r), field));
    if (!kIndexed.count(field)) {
      if (text.compare(0, folded.size(), folded) == 0) return r;
      continue;
    }
    if (!HasEntry(RecordAt(image, r), field)) continue;
    text = text.substr(0, static_cast<std::size_t>(kIndexed.at(field)));
    auto less = [](const std::string& a, const std::string& b) {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
      });
    };
    if (less(text, folded)) continue;
    if (best == 0 || less(text, bestKey)) {
      best = r;
      bestKey = text;
    }
  }
  return best;
}

TEST_F(BrowseSample, FindsByTheIndexOrByWalkingAndSaysWhenNothingMatches) {
  struct Case {
    const char* name;
    int field;
    std::string typed;  // as typed (UTF-8)
    std::string key;    // the same in code page 437
  };
  const std::vector<Case> cases = {
      {"an umlaut, indexed", 1, "M\xc3\xbc", "M\x81"},
      {"lower case folds as the index folds", 1, "huber", "huber"},
      {"a key past the last", 1, "\xc3\xbc\xc3\xbc", "\x81\x81"},
      {"a field without an index", 3, "m\xc3\xbchl", "m\x81hl"},
      {"nothing begins so, no index", 3, "Qq", "Qq"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int expected = ExpectedFind(image_, c.field, c.key);
    // Start from record 3, so that a find that does not move shows it.
    BrowseKeys("nn" + kF3 + Type(std::to_string(c.field)) + Type(c.typed));
    const host::ScreenGrid& after = test::Snapshots().back();
    std::vector<int> shown = ShownRecords();
    ASSERT_FALSE(shown.empty());
    const std::string message = test::SnapshotText(after, 24, 1, 20);
    if (expected == 0) {
      EXPECT_EQ(shown.back(), 3);
      EXPECT_EQ(message.substr(0, 14), "nicht gefunden");
    } else {
      EXPECT_EQ(shown.back(), expected);
      EXPECT_EQ(message.find("nicht gefunden"), std::string::npos);
      if (kIndexed.count(c.field)) {
        // The find took the field's order.
        EXPECT_NE(test::SnapshotText(after, 2, 1, 80).find("Reihenfolge: Name"), std::string::npos);
      }
    }
  }
}

// The sample in a directory of its own for a run of the real program.
class BrowseChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.File("set");
    fs::create_directories(dir_);
    CopySample(dir_);
    before_ = ReadFile(dir_ + "/ADRESSEN.DTA");
  }
  std::string Data() const { return ReadFile(dir_ + "/ADRESSEN.DTA"); }
  std::string Export() const {
    RunKalvost({"EXPORT", "ADRESSEN.DTA", "--out", "out.txt", "--force"}, "", dir_);
    return ReadFile(dir_ + "/out.txt");
  }
  test::TempDir tmp_;
  std::string dir_;
  std::string before_;
};

TEST_F(BrowseChanges, AChangedFieldIsWrittenAndEveryIndexPutRight) {
  struct Case {
    const char* name;
    std::string keys;  // on record 1
    int field;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"indexed (Name)", kF4 + Type("Aaron") + kF4, 1, "Aaron"},
      {"not indexed (Vorname)", kF4 + keys::kEnter + Type("Zora") + kF4, 2, "Zora"},
      {"numeric (PLZ), letters refused", kF4 + keys::kDown + keys::kDown + keys::kDown + Type("12ab345") + kF4, 4,
       "12345"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CopySample(dir_);
    test::ProcessResult run = Browse(c.keys, dir_);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.errors.find("1 \xc3\x84nderung"), std::string::npos) << run.errors;
    const std::string after = Data();
    const std::string record = RecordAt(after, 1);
    EXPECT_EQ(FieldOf(record, c.field), c.value);
    // Only that field changed, and no other record.
    std::string expected = RecordAt(before_, 1);
    auto [start, length] = kSpans.at(c.field);
    std::string field(static_cast<std::size_t>(length), '\0');
    field.replace(0, c.value.size(), c.value);
    expected.replace(2 + static_cast<std::size_t>(start), static_cast<std::size_t>(length), field);
    EXPECT_TRUE(record == expected);
    EXPECT_TRUE(after.substr(512) == before_.substr(512));
    EXPECT_NE(Export().find(c.value), std::string::npos);
    ExpectSoundAfterBrowse(dir_);
  }
}

TEST_F(BrowseChanges, EscLeavesTheRecordAsItWas) {
  Browse(kF4 + Type("Aaron") + keys::kEsc + "n", dir_);
  EXPECT_TRUE(Data() == before_);
  EXPECT_TRUE(ReadFile(dir_ + "/ADRESSEN.1ID") == ReadFile(ExampleDir() + "/ADRESSEN.1ID"));
}

TEST_F(BrowseChanges, ADeletedRecordGoesOnTheFreeListWithItsTextKeptAndANewOneTakesIt) {
  // Record 5 (the fifth) has text 1.
  ASSERT_EQ(Le16(RecordAt(before_, 5), 254), 1);
  const std::string ext = ReadFile(dir_ + "/ADRESSEN.EXT");
  test::ProcessResult deleted = Browse("nnnn" + keys::kDel + "j", dir_);
  EXPECT_NE(deleted.errors.find("1 \xc3\x84nderung"), std::string::npos) << deleted.errors;
  std::string after = Data();
  EXPECT_EQ(Le16(after, 0), 5);                       // the head of the free list
  EXPECT_EQ(Le16(after, 2), Le16(before_, 2) + 1);    // one more free
  EXPECT_EQ(Le16(after, 5 * 256), Le16(before_, 0));  // linked to the old head
  EXPECT_EQ(Le16(after, 5 * 256 + 254), 0);           // its text linked from no record ...
  EXPECT_TRUE(ReadFile(dir_ + "/ADRESSEN.EXT") == ext);  // ... and kept as it was
  EXPECT_EQ(InUse(after).size(), 309u);
  ExpectSoundAfterBrowse(dir_);

  // A new record takes the free record at the head.
  test::ProcessResult added = Browse(keys::kIns + Type("Neumann") + kF4, dir_);
  EXPECT_NE(added.errors.find("1 \xc3\x84nderung"), std::string::npos) << added.errors;
  after = Data();
  EXPECT_EQ(Le16(after, 0), Le16(before_, 0));
  EXPECT_EQ(Le16(after, 2), Le16(before_, 2));
  EXPECT_EQ(FieldOf(RecordAt(after, 5), 1), "Neumann");
  EXPECT_EQ(Le16(after, 5 * 256 + 254), 0);
  EXPECT_EQ(after.size(), before_.size());
  ExpectSoundAfterBrowse(dir_);

  // "n" at the question keeps the record.
  Browse("nnnn" + keys::kDel + "n", dir_);
  EXPECT_TRUE(Data() == after);
}

TEST_F(BrowseChanges, InTheUnlimitedFormTheTextFileOfADeletedRecordIsSetAside) {
  ASSERT_EQ(RunKalvost({"LIMITEDTOUNLIMITEDFILES", "ADRESSEN.DTA"}, "", dir_).exitStatus, 0);
  ASSERT_TRUE(test::FileExists(dir_ + "/ADR00005.TEX"));
  const std::string text = ReadFile(dir_ + "/ADR00005.TEX");
  Browse("nnnn" + keys::kDel + "j", dir_);
  EXPECT_FALSE(test::FileExists(dir_ + "/ADR00005.TEX"));
  EXPECT_TRUE(ReadFile(dir_ + "/ADR00005.TEX.1") == text);
  EXPECT_EQ(Le16(Data(), 0), 5);
  ExpectSoundAfterBrowse(dir_);
}

TEST_F(BrowseChanges, TheTextOfARecordIsShownAndEditedInEitherForm) {
  // Record 5's text, first line, as the extension file holds it.
  const std::string ext = ReadFile(dir_ + "/ADRESSEN.EXT");
  const std::string first = ext.substr(812 + 3, static_cast<unsigned char>(ext[812 + 2]));
  ASSERT_FALSE(first.empty());
  for (bool unlimited : {false, true}) {
    SCOPED_TRACE(unlimited ? "unlimited" : "limited");
    CopySample(dir_);
    if (unlimited) {
      fs::remove(dir_ + "/ADR00005.TEX.1");
      ASSERT_EQ(RunKalvost({"LIMITEDTOUNLIMITEDFILES", "ADRESSEN.DTA"}, "", dir_).exitStatus, 0);
    }
    {
      test::TempDir here;
      for (const auto& e : fs::directory_iterator(dir_)) fs::copy_file(e.path(), here.File(e.path().filename().string()));
      test::InstallResources(here.path());
      test::StartRecording(Type("ADRESSEN.DTA") + "nnnn" + kF5 + keys::kEsc + "n");
      RunProgram({"BROWSE"});
      bool seen = false;
      for (const host::ScreenGrid& g : test::Snapshots())
        seen = seen || test::SnapshotText(g, 4, 1, static_cast<int>(first.size())) == first;
      EXPECT_TRUE(seen) << first;
    }
    const std::string dataBefore = Data();
    // Record 5: its first line typed over, its second line made "B".
    Browse("nnnn" + kF5 + kF4 + Type("Neu") + Type("B") + kF4, dir_);
    // Record 1 had no text: it gets one.
    Browse(kF5 + kF4 + Type("Erster") + kF4, dir_);
    const std::string data = Data();
    if (unlimited) {
      EXPECT_EQ(ReadFile(dir_ + "/ADR00005.TEX").substr(0, 8), "Neu\r\nB\r\n");
      EXPECT_EQ(ReadFile(dir_ + "/ADR00001.TEX"), "Erster\r\n");
      EXPECT_EQ(Le16(data, 256 + 254), 1);
    } else {
      const std::string after = ReadFile(dir_ + "/ADRESSEN.EXT");
      EXPECT_EQ(after.substr(812 + 2, 4), std::string("\x03Neu"));
      EXPECT_EQ(after.substr(812 + 2 + 81, 2), std::string("\x01" "B"));
      // A new extension record at the end, linked from record 1.
      ASSERT_EQ(after.size(), ext.size() + 812);
      const int16_t link = Le16(data, 256 + 254);
      EXPECT_EQ(link, static_cast<int16_t>(ext.size() / 812));
      EXPECT_EQ(after.substr(static_cast<std::size_t>(link) * 812 + 2, 7), std::string("\x06" "Erster"));
      EXPECT_EQ(Le16(after, 6), static_cast<int16_t>(after.size() / 812));
    }
    // Only record 1's link changed in the data file.
    std::string expected = dataBefore;
    expected.replace(256 + 254, 2, data.substr(256 + 254, 2));
    EXPECT_TRUE(data == expected);
    ExpectSoundAfterBrowse(dir_);
  }
}

// A console that feeds keys, and when they are used up runs `meanwhile`
// (another program at work while the user types) and feeds the rest.
class MeanwhileConsole : public host::ConsoleBackend {
 public:
  MeanwhileConsole(const std::string& first, std::function<void()> meanwhile, std::string rest)
      : meanwhile_(std::move(meanwhile)), rest_(std::move(rest)) {
    decoder_.Feed(first);
  }
  bool KeyWaiting(int) override { return true; }
  host::KeyEvent ReadKey() override {
    host::KeyEvent key;
    if (decoder_.Next(key, true)) return key;
    if (meanwhile_) {
      meanwhile_();
      meanwhile_ = nullptr;
      decoder_.Feed(rest_);
      if (decoder_.Next(key, true)) return key;
    }
    return host::KeyEvent{27, 0x01};
  }

 private:
  host::KeyDecoder decoder_;
  std::function<void()> meanwhile_;
  std::string rest_;
};

TEST_F(BrowseSample, ARecordChangedByAnotherProgramSinceItWasShownIsNotWrittenOver) {
  // Another program writes "Fremd" into record 1's name while it is edited.
  std::string theirs = image_;
  theirs.replace(256 + 2, 5, "Fremd");
  ResetProgramState();
  host::UseConsole(std::make_unique<MeanwhileConsole>(
      Type("ADRESSEN.DTA") + kF4 + Type("Aaron"), [&] { WriteFile(tmp_.File("ADRESSEN.DTA"), theirs); }, kF4));
  RunProgram({"BROWSE"});
  EXPECT_TRUE(ReadFile(tmp_.File("ADRESSEN.DTA")) == theirs);
  EXPECT_NE(ResultLine().find("0 \x8Enderungen"), std::string::npos) << ResultLine();
}

TEST_F(BrowseSample, ABrowseSharesItsDataSetWithReadersAndKeepsJobsThatChangeItOut) {
  test::ProcessResult rebuild, exportRun;
  ResetProgramState();
  host::UseConsole(std::make_unique<MeanwhileConsole>(
      Type("ADRESSEN.DTA") + "n",
      [&] {
        rebuild = RunKalvost({"RESTOREINDEX", "ADRESSEN.DTA"}, "", tmp_.path());
        exportRun = RunKalvost({"EXPORT", "ADRESSEN.DTA", "--out", "-"}, "", tmp_.path());
      },
      "n"));
  RunProgram({"BROWSE"});
  EXPECT_NE(rebuild.errors.find("benutzt"), std::string::npos) << rebuild.errors;
  EXPECT_NE(exportRun.errors.find("310 Zeilen"), std::string::npos) << exportRun.errors;
  EXPECT_NE(ResultLine().find("3 S\x84tze angesehen"), std::string::npos) << ResultLine();
}

// ---- Killed during a save --------------------------------------------------

TEST(BrowseKilled, AtEveryFileChangingCallOfASaveTheRerunLeavesASoundSetWithNoRecordLost) {
  const std::string strace = test::FindStrace();
  if (strace.empty()) GTEST_SKIP() << "no strace";
  // As the other kill tests: where the program cannot run traced (the leak
  // check of a sanitizer build ends a traced run), there is nothing to test.
  if (test::RunProcess(strace, {"-f", "-o", "/dev/null", test::ProgramBinary()}, "", ExampleDir()).exitStatus != 0)
    GTEST_SKIP() << "strace cannot trace here";
  const std::vector<std::string> calls = {"rename", "renameat2", "unlink", "unlinkat", "write",
                                          "pwrite64", "fsync",  "fdatasync", "ftruncate", "openat"};
  // A change of an indexed field, a delete of a record with a text, a new
  // text (a new extension record linked from its record).
  const std::vector<std::string> jobs = {kF4 + Type("Aaron") + kF4, "nnnn" + keys::kDel + "j",
                                         kF5 + kF4 + Type("Erster") + kF4};
  test::TempDir tmp;
  const std::string before = ReadFile(ExampleDir() + "/ADRESSEN.DTA");
  for (const std::string& job : jobs) {
    // The calls of a whole run, by kind.
    const std::string count = tmp.File("count");
    fs::create_directories(count);
    CopySample(count);
    std::string set;
    for (const std::string& c : calls) set += (set.empty() ? "" : ",") + c;
    test::RunProcess(strace, {"-f", "-o", tmp.File("trace"), "-e", "trace=" + set, test::ProgramBinary(), "BROWSE",
                              "ADRESSEN.DTA"},
                     job, count);
    const std::string whole = ReadFile(count + "/ADRESSEN.DTA");
    const std::string wholeExt = ReadFile(count + "/ADRESSEN.EXT");
    const std::string beforeExt = ReadFile(ExampleDir() + "/ADRESSEN.EXT");
    std::map<std::string, int> counts;
    std::istringstream lines(ReadFile(tmp.File("trace")));
    for (std::string line; std::getline(lines, line);) {
      std::size_t at = line.find_first_not_of("0123456789 ");
      std::size_t paren = at == std::string::npos ? at : line.find('(', at);
      if (paren != std::string::npos) ++counts[line.substr(at, paren - at)];
    }
    int oldKept = 0, newKept = 0;
    for (const std::string& call : calls) {
      const int n = counts[call];
      // Every call up to 40, else 40 spread over them (the last ones among
      // them: the save comes at the end of the run).
      std::set<int> points;
      for (int i = 1; i <= n; i += std::max(1, n / 40)) points.insert(i);
      for (int i = std::max(1, n - 20); i <= n + 1; ++i) points.insert(i);
      for (int point : points) {
        SCOPED_TRACE(call + " " + std::to_string(point) + " of " + std::to_string(n));
        const std::string dir = tmp.File("run");
        fs::remove_all(dir);
        fs::create_directories(dir);
        CopySample(dir);
        test::RunProcess(strace,
                         {"-f", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                          "inject=" + call + ":signal=KILL:when=" + std::to_string(point), test::ProgramBinary(),
                          "BROWSE", "ADRESSEN.DTA"},
                         job, dir);
        // The user's rerun: it finishes a stopped save.
        RunKalvost({"RESTOREINDEX", "ADRESSEN.DTA"}, "", dir);
        const std::string after = ReadFile(dir + "/ADRESSEN.DTA");
        EXPECT_TRUE(after == before || after == whole) << "neither the old data file nor the new";
        oldKept += after == before ? 1 : 0;
        newKept += after == whole ? 1 : 0;
        ExpectSoundAfterBrowse(dir);
        // No text lost: the old extension file with the old data file, or
        // the new with the new.
        const std::string ext = ReadFile(dir + "/ADRESSEN.EXT");
        EXPECT_TRUE(after == before ? ext == beforeExt : ext == wholeExt) << "the texts do not go with the records";
        if (::testing::Test::HasFailure()) return;
      }
    }
    // Kills before the journal was written and after: both were met.
    EXPECT_GT(oldKept, 0);
    EXPECT_GT(newKept, 0);
    EXPECT_NE(whole, before);
  }
}

}  // namespace
}  // namespace kalvost
