// CHECK on damage: a sound data set is built and indexed by the real
// program, each case patches its bytes as a crash, a cut copy or a stopped
// run would, CHECK (the real binary) must give the finding that names it
// with its mend, and after that mend CHECK finds nothing. CHECK itself
// changes no byte and no time of any file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "command_cases.h"
#include "exchange_fixtures.h"
#include "platform/cp437.h"
#include "platform/screen.h"
#include "run/result_line.h"
#include "shell/startup.h"
#include "storage/index_check.h"
#include "storage_fixtures.h"
#include "test_support.h"
#include "tmux_session.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// Name (10, indexed by 10), Ort (8), PLZ (5, indexed by 5), Notiz (20).
const std::vector<test::FieldDef> kFields = {
    {"Name", 3, 2, 15, 10, 0, 10}, {"Ort", 4, 2, 15, 8, 0, 0}, {"PLZ", 5, 2, 15, 5, 2, 5}, {"Notiz", 6, 2, 15, 20, 0, 0}};

constexpr int kRecords = 60;  // enough for three pages in each index
constexpr int kFreeA = 7, kFreeB = 9;

std::string Name(int r) { return "N" + std::to_string(r * 7919 % 10007); }

// Records 1..60, 7 and 9 on the free list (9 first), texts of records 1
// and 3 in the extension file.
void WriteSoundDataSet() {
  std::vector<std::string> records;
  for (int r = 1; r <= kRecords; ++r) {
    if (r == kFreeA) records.push_back(test::RecordImage(-1, ""));
    else if (r == kFreeB) records.push_back(test::RecordImage(kFreeA, ""));
    else
      records.push_back(test::RecordImage(
          0, test::RecordText(kFields, {Name(r), "Ort", std::to_string(10000 + r * 37 % 900), "x"}),
          static_cast<int16_t>(r == 1 ? 1 : r == 3 ? 2 : 0)));
  }
  WriteFile("ADR.MSK", test::MaskText(kFields));
  WriteFile("ADR.DTA", test::DataFileImage(records, kFreeB, 2));
  WriteFile("ADR.EXT", test::ExtFileImage({test::ExtRecordImage(0, {"Erster Text"}), test::ExtRecordImage(0, {"Zweiter"})}));
}

struct RunResult {
  int status;
  std::vector<std::string> lines;  // standard output, UTF-8
  std::string errors;
};

RunResult Kalvost(const std::vector<std::string>& args) {
  test::ProcessResult r = test::RunProcess(test::ProgramBinary(), args, "", fs::current_path().string(), false,
                                           {"KALVOST_EXIT_STATUS=1"});
  RunResult run{r.exitStatus, {}, r.errors};
  std::istringstream in(r.output);
  for (std::string line; std::getline(in, line);) run.lines.push_back(line);
  return run;
}

RunResult Check() { return Kalvost({"CHECK", "ADR.DTA"}); }

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// Byte patches on a file of the data set.
void PutWord(const std::string& file, std::size_t at, int16_t value) {
  std::string bytes = ReadFile(file);
  bytes.replace(at, 2, test::Le16(value));
  WriteFile(file, bytes);
}
constexpr std::size_t Record(int r) { return static_cast<std::size_t>(r) * 256; }

// Index ADR.1ID (k = 10, 163-byte pages): the byte of item i (1-based) of
// page p.
constexpr int kPage1 = 16 * 15 + 3;
std::size_t Item(int p, int i) { return static_cast<std::size_t>(p) * kPage1 + 3 + static_cast<std::size_t>(i - 1) * 15; }
// A leaf page of ADR.1ID (its leftChild 0).
int LeafPage() {
  std::string bytes = ReadFile("ADR.1ID");
  for (int p = 1; static_cast<std::size_t>(p + 1) * kPage1 <= bytes.size(); ++p)
    if (test::ReadLe16(bytes, static_cast<std::size_t>(p) * kPage1 + 1) == 0) return p;
  return 0;
}

void SetRecNo(int p, int i, int16_t recNo) { PutWord("ADR.1ID", Item(p, i), recNo); }

struct DamageCase {
  const char* name;
  std::function<void()> damage;
  std::string file;   // the finding's file
  std::string words;  // what the finding says (German, UTF-8)
  std::string mend;   // the mend it names: a keyword, or "" for none
  std::vector<std::string> mendArgs;  // the job that mends it (empty: `byHand`)
  std::function<void()> byHand = nullptr;
};

const std::vector<std::string> kSort = {"DATEISORTIEREN", "ADR.DTA", "--field", "1"};
const std::vector<std::string> kRestore = {"RESTOREINDEX", "ADR.DTA"};
const std::vector<std::string> kToUnlimited = {"LIMITEDTOUNLIMITEDFILES", "ADR.DTA"};
const std::vector<std::string> kToLimited = {"UNLIMITEDTOLIMITEDFILES", "ADR.DTA"};

void Unlimited() { ASSERT_EQ(Kalvost(kToUnlimited).status, 0); }

std::vector<DamageCase> Cases() {
  return {
      {"cut last record", [] { WriteFile("ADR.DTA", ReadFile("ADR.DTA").substr(0, Record(kRecords) + 100)); },
       "ADR.DTA", "100 Bytes nach dem letzten ganzen Satz", "DATEISORTIEREN", kSort},
      // As an old copy tool left it (damaged_data_sets_test.cpp).
      {"Ctrl-Z after the last record", [] { WriteFile("ADR.DTA", ReadFile("ADR.DTA") + "\x1A"); }, "ADR.DTA",
       "1 Byte nach dem letzten ganzen Satz", "DATEISORTIEREN", kSort},
      {"lying free count", [] { PutWord("ADR.DTA", 2, 5); }, "ADR.DTA", "Kopf zählt 5 freie, die Freiliste hat 2",
       "DATEISORTIEREN", kSort},
      {"free chain loop", [] { PutWord("ADR.DTA", Record(kFreeA), kFreeA); }, "ADR.DTA",
       "Freiliste kommt zu Satz 7 zurück", "DATEISORTIEREN", kSort},
      {"record twice in the free chain", [] { PutWord("ADR.DTA", Record(kFreeA), kFreeB); }, "ADR.DTA",
       "Freiliste kommt zu Satz 9 zurück", "DATEISORTIEREN", kSort},
      {"used record on the free chain", [] { PutWord("ADR.DTA", Record(kFreeA), 3); }, "ADR.DTA",
       "Satz 3 in Gebrauch steht in der Freiliste", "DATEISORTIEREN", kSort},
      {"free record off the chain", [] { PutWord("ADR.DTA", 0, kFreeA); PutWord("ADR.DTA", 2, 1); }, "ADR.DTA",
       "1 Satz frei markiert, nicht in der Freiliste", "DATEISORTIEREN", kSort},
      {"header not closed", [] { PutWord("ADR.DTA", 6, 12); }, "ADR.DTA", "Kopf nennt 12 Sätze, die Datei hat 61",
       "DATEISORTIEREN", kSort},
      {"index entry for a free record", [] { SetRecNo(LeafPage(), 1, kFreeA); }, "ADR.1ID",
       "1 Eintrag für freie Sätze", "RESTOREINDEX", kRestore},
      {"index entry past the end", [] { SetRecNo(LeafPage(), 1, 500); }, "ADR.1ID",
       "1 Eintrag hinter dem Ende der Datendatei", "RESTOREINDEX", kRestore},
      {"missing entry", [] {
         // Record 5 gets another name: its entry holds the old one.
         std::string bytes = ReadFile("ADR.DTA");
         bytes.replace(Record(5) + 2, 3, "ZZZ");
         WriteFile("ADR.DTA", bytes);
       },
       "ADR.1ID", "1 Satz ohne Eintrag", "RESTOREINDEX", kRestore},
      {"page out of order", [] {
         const int p = LeafPage();
         std::string bytes = ReadFile("ADR.1ID");
         std::string first = bytes.substr(Item(p, 1), 15), second = bytes.substr(Item(p, 2), 15);
         bytes.replace(Item(p, 1), 15, second);
         bytes.replace(Item(p, 2), 15, first);
         WriteFile("ADR.1ID", bytes);
       },
       "ADR.1ID", "1 Seite in falscher Reihenfolge", "RESTOREINDEX", kRestore},
      {"unreachable page", [] {
         std::string bytes = ReadFile("ADR.1ID");
         bytes += bytes.substr(static_cast<std::size_t>(LeafPage()) * kPage1, kPage1);
         bytes.replace(6, 2, test::Le16(static_cast<int16_t>(bytes.size() / kPage1)));
         WriteFile("ADR.1ID", bytes);
       },
       "ADR.1ID", "1 Seite von keiner Seite erreicht", "RESTOREINDEX", kRestore},
      {"damaged page", [] { std::string b = ReadFile("ADR.1ID"); b[static_cast<std::size_t>(LeafPage()) * kPage1] = 40; WriteFile("ADR.1ID", b); },
       "ADR.1ID", "1 Seite defekt (Zahl, Schlüssel, Verweise)", "RESTOREINDEX", kRestore},
      {"root outside", [] { PutWord("ADR.3ID", 4, 99); }, "ADR.3ID", "Wurzelseite 99 außerhalb der Datei",
       "RESTOREINDEX", kRestore},
      {"half-built index", [] { WriteFile("ADR.3ID", ReadFile("ADR.3ID").substr(0, 163 * 2 + 40)); }, "ADR.3ID",
       "40 Bytes nach dem letzten ganzen Satz", "RESTOREINDEX", kRestore},
      {"missing index", [] { fs::remove("ADR.3ID"); }, "ADR.3ID", "Indexdatei fehlt", "RESTOREINDEX", kRestore},
      {"EXT link out of range", [] { PutWord("ADR.DTA", Record(3) + 254, 50); }, "ADR.DTA",
       "1 Satz mit Verweis hinter die EXT-Datei", "", {}, [] { PutWord("ADR.DTA", Record(3) + 254, 2); }},
      {"EXT record linked twice", [] { PutWord("ADR.DTA", Record(3) + 254, 1); }, "ADR.EXT",
       "1 Textsatz mehrfach verwiesen", "LIMITEDTOUNLIMITEDFILES", kToUnlimited},
      {"missing .TEX", [] { Unlimited(); fs::remove("ADR00003.TEX"); }, "ADR00003.TEX", "1 Satz ohne ihre Textdatei",
       "UNLIMITEDTOLIMITEDFILES", kToLimited},
      {"orphan .TEX", [] { Unlimited(); WriteFile("ADR00020.TEX", "wem?\r\n"); }, "ADR00020.TEX",
       "1 Textdatei ohne Satz", "", {}, [] { fs::remove("ADR00020.TEX"); }},
      {"names shared with another data set", [] { Unlimited(); WriteFile("ADRNEU.DTA", ReadFile("ADR.DTA")); },
       "ADR00001.TEX", "Textdateinamen geteilt mit ADRNEU.DTA", "", {}, [] { fs::remove("ADRNEU.DTA"); }},
      {"leftover .NEW", [] { WriteFile("ADR.NEW", ReadFile("ADR.DTA")); }, "ADR.NEW",
       "von einem abgebrochenen Sortieren übrig", "DATEISORTIEREN", kSort},
      {"leftover Kalvorin.TMP", [] { WriteFile("Kalvorin.TMP", ""); }, "Kalvorin.TMP",
       "von einem abgebrochenen Sortieren übrig", "", {}, [] { fs::remove("Kalvorin.TMP"); }},
      {"hidden temporary", [] { WriteFile(".ADR.1ID.999999999-0badcafe.tmp", "halb"); }, ".",
       "1 versteckte Datei abgebrochener Läufe", "RESTOREINDEX", kRestore},
      {"mask field beyond 252 bytes", [] {
         std::vector<test::FieldDef> fields = kFields;
         fields[3].length = 240;
         WriteFile("ADR.MSK", test::MaskText(fields));
       },
       "ADR.MSK", "Feld 4 (Notiz) endet bei Stelle 263: der Satz hat nur 252", "MASKEMODIFIZIEREN", {},
       [] { WriteFile("ADR.MSK", test::MaskText(kFields)); }},
  };
}

class CheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteSoundDataSet();
    ASSERT_EQ(Kalvost(kRestore).status, 0);
  }
  test::TempDir dir;
};

TEST_F(CheckTest, TheSoundDataSetHasNoFinding) {
  RunResult run = Check();
  EXPECT_EQ(run.status, 0) << Joined(run.lines);
  EXPECT_TRUE(run.lines.empty()) << Joined(run.lines);
  EXPECT_EQ(run.errors, "kalvost: CHECK: ADR.DTA ist in Ordnung: 5 Dateien geprüft\n");
}

TEST_F(CheckTest, EachDamageGivesItsFindingAndItsMendClearsIt) {
  const test::Files sound = test::Snapshot(dir.path());
  for (const DamageCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
    for (const auto& [name, bytes] : sound) WriteFile(name, bytes);
    c.damage();
    RunResult run = Check();
    EXPECT_EQ(run.status, 3) << run.errors;
    const std::string mend = c.mend.empty() ? "Abhilfe: keine durch das Programm" : "Abhilfe: " + c.mend;
    const std::string wanted = c.file + ": " + c.words + " - " + mend;
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), wanted), run.lines.end())
        << "wanted: " << wanted << "\ngot:\n" << Joined(run.lines);
    EXPECT_NE(run.errors.find("kalvost: CHECK: " + std::to_string(run.lines.size()) +
                              (run.lines.size() == 1 ? " Befund in ADR.DTA" : " Befunde in ADR.DTA")),
              std::string::npos)
        << run.errors;
    if (c.byHand) {
      c.byHand();
    } else {
      RunResult mended = Kalvost(c.mendArgs);
      EXPECT_EQ(mended.status, 0) << mended.errors;
    }
    RunResult after = Check();
    EXPECT_EQ(after.status, 0) << after.errors;
    EXPECT_TRUE(after.lines.empty()) << Joined(after.lines);
  }
}

// Whether a recorded screen showed `text` (CP437) at row, column.
bool Shown(int row, int column, const std::string& text) {
  return std::any_of(test::Snapshots().begin(), test::Snapshots().end(), [&](const host::ScreenGrid& g) {
    return test::SnapshotText(g, row, column, static_cast<int>(text.size())) == text;
  });
}

// Whether a recorded screen showed `text` (CP437) in any row of the list.
bool InList(const std::string& text) {
  for (int row = 4; row <= 21; ++row)
    if (Shown(row, 3, text)) return true;
  return false;
}

TEST_F(CheckTest, TheDialogueListsTheFindingsWithTheirMendsAndHelp) {
  // More findings than the list shows at once (two rows each).
  WriteFile("ADR.DTA", ReadFile("ADR.DTA").substr(0, Record(kRecords - 5) + 10));
  PutWord("ADR.DTA", Record(kFreeA), kFreeB);
  WriteFile("ADR.NEW", "");
  WriteFile("Kalvorin.TMP", "");
  WriteFile(".ADR.1ID.999999999-0badcafe.tmp", "");
  WriteFile("ADR00002.TEX", "");
  std::vector<test::FieldDef> fields = kFields;
  fields[3].length = 240;
  WriteFile("ADR.MSK", test::MaskText(fields));
  const RunResult byArguments = Check();
  ASSERT_GE(byArguments.lines.size(), 10u) << Joined(byArguments.lines);
  const std::string count = std::to_string(byArguments.lines.size());
  const std::string last = host::Utf8ToCp437(byArguments.lines.back());

  test::InstallResources(dir.path());
  test::StartRecording(test::Type("ADR.DTA") + test::keys::kF10 + test::keys::kEsc + test::keys::kPgDn +
                       test::keys::kEsc);
  RunProgram({"CHECK"});
  EXPECT_EQ(ResultLine(), "kalvost: CHECK: " + count + " Befunde in ADR.DTA");
  // Each finding on one row, its mend under it; the summary on row 24.
  EXPECT_TRUE(Shown(4, 3, "ADR.MSK: Feld 4 (Notiz) endet bei Stelle 263: der Satz hat nur 252"));
  EXPECT_TRUE(Shown(5, 3, "    Abhilfe: MASKEMODIFIZIEREN"));
  EXPECT_TRUE(Shown(24, 1, count + " Befunde in ADR.DTA"));
  // F10: the help lines, from the date file.
  EXPECT_TRUE(Shown(4, 3, "CHECK liest den Datenbestand und \x84ndert nichts."));
  // PgDn scrolls to the last finding.
  EXPECT_TRUE(InList(last.substr(0, last.find(" - ")))) << last;
}

// On a real terminal of 25 and of 24 rows: the list, each finding over its
// mend, and the summary stand on the screen; Esc ends the run.
TEST_F(CheckTest, OnATerminalTheListFitsTwentyFiveAndTwentyFourRows) {
  if (!test::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  PutWord("ADR.DTA", 2, 5);
  for (int rows : {25, 24}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    test::TmuxSession tmux(rows, "cd " + dir.path() + " && " + test::ProgramBinary() + " CHECK; echo ENDE $?; sleep 30");
    tmux.WaitForText("Datendatei");
    tmux.Send("C-u ADR.DTA Enter");
    const std::string list = tmux.WaitForText("1 Befund in ADR.DTA");
    EXPECT_NE(list.find("ADR.DTA: Kopf z\u00e4hlt 5 freie, die Freiliste hat 2"), std::string::npos) << list;
    EXPECT_NE(list.find("    Abhilfe: DATEISORTIEREN"), std::string::npos) << list;
    tmux.Send("Escape");
    const std::string end = tmux.WaitForText("ENDE");
    EXPECT_NE(end.find("ENDE 0"), std::string::npos) << end;
  }
}

// Every file's bytes and times, hidden ones included.
std::map<std::string, std::pair<std::string, long long>> Stamped(const std::string& dir) {
  std::map<std::string, std::pair<std::string, long long>> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    struct stat st {};
    ::stat(e.path().c_str(), &st);
    files[e.path().filename().string()] = {ReadFile(e.path().string()),
                                           st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
  }
  return files;
}

TEST_F(CheckTest, NeverWritesAFile) {
  // A damaged data set, a stopped run's leftovers and texts in both forms:
  // a job would finish, remove or mend them; CHECK only says so.
  for (const DamageCase& c : Cases()) {
    if (std::string(c.name) == "hidden temporary" || std::string(c.name) == "free chain loop" ||
        std::string(c.name) == "leftover .NEW")
      c.damage();
  }
  const auto before = Stamped(dir.path());
  RunResult run = Check();
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(Stamped(dir.path()), before);
  // No file is opened for writing, none is made, renamed or removed.
  test::ProcessResult traced = test::RunProcess(
      "/bin/sh", {"-c", "strace -f -e trace=openat,open,creat,rename,renameat,renameat2,unlink,unlinkat,mkdir -o trace.txt " +
                            test::ProgramBinary() + " CHECK ADR.DTA >/dev/null 2>&1; cat trace.txt; rm trace.txt"},
      "", dir.path());
  if (traced.output.find("execve") == std::string::npos && traced.output.find("openat") == std::string::npos)
    GTEST_SKIP() << "strace cannot trace here";
  std::istringstream in(traced.output);
  for (std::string line; std::getline(in, line);) {
    if (line.find("trace.txt") != std::string::npos) continue;
    const bool writes = line.find("O_WRONLY") != std::string::npos || line.find("O_RDWR") != std::string::npos ||
                        line.find("O_CREAT") != std::string::npos || line.find("rename") != std::string::npos ||
                        line.find("unlink") != std::string::npos || line.find("mkdir") != std::string::npos;
    // The C library's own files (locale, terminal) are no files of the data set.
    const bool ofDataSet = line.find("\"/") == std::string::npos;
    EXPECT_FALSE(writes && ofDataSet) << line;
  }
  EXPECT_EQ(Stamped(dir.path()), before);
}

}  // namespace
}  // namespace kalvost

namespace kalvost {
namespace {

// The job a mend names, as the command line runs it.
std::vector<std::string> MendJob(const std::string& line) {
  const std::string keyword = line.substr(line.rfind(' ') + 1);
  if (keyword == "DATEISORTIEREN") return kSort;
  return {keyword, "ADR.DTA"};
}

// Runs the mends CHECK names, in the order named, until it finds nothing
// (a mend may bring the next finding to light: a stopped job finished
// first). False when a finding names no mend or three rounds do not do.
bool MendAll(std::string& log) {
  for (int round = 0; round < 3; ++round) {
    RunResult found = Check();
    log += Joined(found.lines);
    if (found.lines.empty()) return found.status == 0;
    const std::string& first = found.lines.front();
    if (first.find("Abhilfe: keine") != std::string::npos) return false;
    RunResult mended = Kalvost(MendJob(first));
    log += "-> " + mended.errors;
  }
  return false;
}

// IMPORT and DATEISORTIEREN killed at their syncs, renames and unlinks (the
// program under strace, killed at the n-th such call): what each left is a
// finding CHECK names, and the mends it names leave a sound data set.
TEST_F(CheckTest, WhatAKilledImportOrSortLeftIsFoundAndMended) {
  if (test::RunProcess("/bin/sh", {"-c", "strace -f -o /dev/null true"}, "", dir.path()).exitStatus != 0)
    GTEST_SKIP() << "strace cannot trace here";
  std::string lines;
  for (int i = 1; i <= 30; ++i) lines += "Neu" + std::to_string(i) + ";Ort;" + std::to_string(20000 + i) + ";\r\n";
  WriteFile("NEU.TXT", lines);
  const test::Files sound = test::Snapshot(dir.path());
  const std::vector<std::vector<std::string>> jobs = {{"IMPORT", "ADR.DTA", "--in", "NEU.TXT"}, kSort};
  int findings = 0;
  for (const auto& job : jobs) {
    for (const char* call : {"fsync", "rename", "unlink", "pwrite64"}) {
      for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(job[0] + " killed at " + call + " " + std::to_string(n));
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
        for (const auto& [name, bytes] : sound) WriteFile(name, bytes);
        std::vector<std::string> traced = {"-f", "-o", "/dev/null", "-e", std::string("trace=") + call, "-e",
                                           std::string("inject=") + call + ":signal=KILL:when=" + std::to_string(n),
                                           test::ProgramBinary()};
        traced.insert(traced.end(), job.begin(), job.end());
        test::ProcessResult killed = test::RunProcess("/usr/bin/strace", traced, "", dir.path());
        if (killed.exitStatus != -1) continue;  // done before the n-th call
        RunResult found = Check();
        if (!found.lines.empty()) ++findings;
        std::string log = Joined(found.lines);
        EXPECT_TRUE(MendAll(log)) << log;
      }
    }
  }
  EXPECT_GT(findings, 0) << "no kill left anything to find";
}

}  // namespace
}  // namespace kalvost

namespace kalvost {
namespace {

// Tree shapes that no patch of a built index gives readily, built page by
// page (k = 3): each is the damage the index check names.
TEST(IndexCheck, NamesEachBrokenInvariantOfTheTree) {
  using test::PageItem;
  constexpr int k = 3;
  auto leaf = [](std::vector<PageItem> items) { return test::PageRecord(k, static_cast<int>(items.size()), 0, items); };
  auto eight = [](char first) {
    std::vector<PageItem> items;
    for (int i = 0; i < 8; ++i) items.push_back({static_cast<int16_t>(first + i), 0, std::string(1, static_cast<char>(first + i))});
    return items;
  };
  auto file = [](int16_t root, const std::vector<std::string>& pages, int16_t firstFree = -1, int16_t freeCount = 0) {
    std::string image = test::HeaderRecord(test::PageSize(k), firstFree, freeCount, root,
                                           static_cast<int16_t>(pages.size() + 1));
    for (const std::string& p : pages) image += p;
    return image;
  };
  const std::string soundTwoLevels =
      file(1, {test::PageRecord(k, 1, 2, {{90, 3, "M"}}), leaf(eight('A')), leaf(eight('N'))});
  struct Case {
    const char* name;
    std::string image;
    std::vector<IndexDamage> damage;
  } cases[] = {
      {"sound", soundTwoLevels, {}},
      {"a page reached twice", file(1, {test::PageRecord(k, 1, 2, {{90, 2, "M"}}), leaf(eight('A'))}),
       {IndexDamage::kPageTwice}},
      {"a page its own child", file(1, {test::PageRecord(k, 1, 1, {{90, 1, "M"}})}), {IndexDamage::kPageTwice}},
      {"a leaf below the half", file(1, {test::PageRecord(k, 1, 2, {{90, 3, "M"}}), leaf({{1, 0, "A"}}), leaf(eight('N'))}),
       {IndexDamage::kTreeShape}},
      {"a child outside the file", file(1, {test::PageRecord(k, 1, 2, {{90, 7, "M"}}), leaf(eight('A'))}),
       {IndexDamage::kPageDamaged}},
      {"a key longer than k", file(1, {leaf({{1, 0, "ABCD"}})}), {IndexDamage::kPageDamaged}},
      {"an entry out of order across pages",
       file(1, {test::PageRecord(k, 1, 2, {{90, 3, "B"}}), leaf(eight('A')), leaf(eight('N'))}),
       {IndexDamage::kPageOrder}},
      {"a page nobody links", soundTwoLevels + leaf(eight('a')), {IndexDamage::kPageUnreached}},
      {"the root outside", file(9, {leaf(eight('A'))}), {IndexDamage::kRootOutside}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IndexCheck check = CheckIndexImage({reinterpret_cast<const uint8_t*>(c.image.data()), c.image.size()}, k);
    std::vector<IndexDamage> found;
    for (const IndexFinding& f : check.findings) found.push_back(f.damage);
    EXPECT_EQ(found, c.damage);
  }
  // An index never frees a page: a free list in its header is damage.
  const std::string withFree = file(1, {leaf(eight('A')), test::BodyRecord(test::PageSize(k), -1, '\0')}, 2, 1);
  const IndexCheck check = CheckIndexImage({reinterpret_cast<const uint8_t*>(withFree.data()), withFree.size()}, k);
  ASSERT_FALSE(check.records.findings.empty());
  EXPECT_EQ(check.records.findings.back().damage, RecordDamage::kIndexFreeList);
}

}  // namespace
}  // namespace kalvost
