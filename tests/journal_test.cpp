// Journals: what is written is what is read back, and a journal stopped at
// any host call of its steps is finished by running it again, to exactly
// the files of a run that was never stopped.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "command_cases.h"
#include "platform/fault_seam.h"
#include "platform/file_batches.h"
#include "platform/file_results.h"
#include "platform/journal.h"
#include "platform/text_files.h"
#include "test_support.h"

namespace kalvost::host {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

JournalStep Step(StepKind kind, std::string from, std::string to = {}, int64_t offset = 0, std::string bytes = {}) {
  JournalStep step;
  step.kind = kind;
  step.from = std::move(from);
  step.to = std::move(to);
  step.offset = offset;
  step.bytes = std::move(bytes);
  return step;
}

bool SameSteps(const std::vector<std::vector<JournalStep>>& a, const std::vector<std::vector<JournalStep>>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t p = 0; p < a.size(); ++p) {
    if (a[p].size() != b[p].size()) return false;
    for (std::size_t i = 0; i < a[p].size(); ++i) {
      const JournalStep& x = a[p][i];
      const JournalStep& y = b[p][i];
      if (x.kind != y.kind || x.from != y.from || x.to != y.to || x.offset != y.offset || x.bytes != y.bytes)
        return false;
    }
  }
  return true;
}

TEST(Journal, ReadsBackWhatWasWrittenWhateverTheNamesHold) {
  test::TempDir dir;
  Journal journal;
  journal.kind = JournalKind::kUndo;
  journal.job = "/SORTINTO";
  journal.data = "ADR.DTA";
  journal.rebuildIndexes = true;
  journal.phase = 1;
  const std::string binary("\0\x01\t\r\n%=\xFF", 8);
  journal.phases = {{Step(StepKind::kPlace, "/tmp/.a b.tmp", "/tmp/a b"), Step(StepKind::kPatch, "ADR.DTA", {}, 510, binary)},
                    {Step(StepKind::kMove, "M\x84ller\t1.TEX", "=", 0), Step(StepKind::kDelete, "100%.TEX"),
                     Step(StepKind::kTruncate, "ADR.DTA", {}, 1024)}};
  ASSERT_EQ(WriteJournal(journal), fileerr::kOk);
  Journal read;
  ASSERT_EQ(ReadJournal("adr.dta", read), fileerr::kOk);
  EXPECT_EQ(read.kind, JournalKind::kUndo);
  EXPECT_EQ(read.job, "/SORTINTO");
  EXPECT_TRUE(read.rebuildIndexes);
  EXPECT_EQ(read.phase, 1);
  EXPECT_TRUE(SameSteps(read.phases, journal.phases));
  // A hidden file beside the data file; a journal cut short is no journal.
  const std::string text = ReadFile(".ADR.DTA.kalvost-journal");
  WriteFile(".ADR.DTA.kalvost-journal", text.substr(0, text.size() - 5));
  EXPECT_EQ(ReadJournal("ADR.DTA", read), fileerr::kReadError);
  EXPECT_EQ(ReadJournal("KUNDEN.DTA", read), fileerr::kFileNotFound);
}

// A data set and the journal of a switch: a staged file takes its name, two
// records get new bytes, a file is cut, one is moved and one removed.
Journal SetUpSwitch() {
  for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
  WriteFile("ADR.DTA", std::string(512, 'a'));
  WriteFile("ADR.EXT", "old texts");
  WriteFile("LANG.TXT", "0123456789");
  WriteFile("ADR00003.TEX", "moves");
  BeginFileBatch();
  TextFile file;
  EXPECT_EQ(CreateTextFile(file, "ADR00001.TEX"), fileerr::kOk);
  WriteTextLine(file, "new text");
  CloseTextFile(file);
  std::vector<StagedFile> staged;
  EXPECT_EQ(StageFileBatch(staged), fileerr::kOk);
  Journal journal;
  journal.job = "/UNLIMITED";
  journal.data = "ADR.DTA";
  journal.phases.resize(2);
  AddPlaceSteps(journal.phases[0], staged);
  journal.phases[0].push_back(Step(StepKind::kPatch, "ADR.DTA", {}, 254, std::string("\x01\x00", 2)));
  journal.phases[0].push_back(Step(StepKind::kPatch, "ADR.DTA", {}, 510, std::string("\x02\x00", 2)));
  journal.phases[0].push_back(Step(StepKind::kTruncate, "LANG.TXT", {}, 4));
  journal.phases[1].push_back(Step(StepKind::kMove, "ADR00003.TEX", "ADR00002.TEX"));
  journal.phases[1].push_back(Step(StepKind::kDelete, "ADR.EXT"));
  EXPECT_EQ(WriteJournal(journal), fileerr::kOk);
  return journal;
}

TEST(Journal, AStoppedSwitchIsFinishedByRunningItAgain) {
  test::TempDir dir;
  Journal journal = SetUpSwitch();
  ASSERT_EQ(RunJournal(journal), fileerr::kOk);
  const test::Files done = test::Snapshot(dir.path());
  std::string expected = std::string(512, 'a');
  expected.replace(254, 2, std::string("\x01\x00", 2));
  expected.replace(510, 2, std::string("\x02\x00", 2));
  EXPECT_EQ(done, (test::Files{{"ADR.DTA", expected},
                               {"ADR00001.TEX", "new text\r\n"},
                               {"ADR00002.TEX", "moves"},
                               {"LANG.TXT", "0123"}}));

  for (FileOp kind : {FileOp::kOpen, FileOp::kWrite, FileOp::kFsync, FileOp::kRename, FileOp::kDelete,
                      FileOp::kLookUp}) {
    for (long n = 1;; ++n) {
      Journal stopped = SetUpSwitch();
      InjectFault(kind, n, EIO);
      int code = RunJournal(stopped);
      const bool fired = faultSeam.fired > 0;
      DisarmFaultSeam();
      if (!fired) {
        EXPECT_EQ(code, fileerr::kOk);
        break;
      }
      // A failed run leaves its journal; the next run reads it as the disk
      // holds it and goes on. (A fault that a step can pass, such as a look-up
      // before a create, may also leave the run done.)
      // (Its last sync may fail after the journal is gone: all is done then.)
      Journal again;
      if (code != fileerr::kOk && ReadJournal("ADR.DTA", again) == fileerr::kOk) {
        EXPECT_EQ(RunJournal(again), fileerr::kOk);
      }
      EXPECT_EQ(test::Snapshot(dir.path()), done) << static_cast<int>(kind) << "/" << n;
    }
  }
}

}  // namespace
}  // namespace kalvost::host
