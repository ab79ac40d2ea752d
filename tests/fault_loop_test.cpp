// Every file operation of every command, made to fail in turn: each command
// runs once on a small data set to count its host calls, then once for
// every call of every kind with that call failing (an I/O error), the
// disk-fault prompt answered once with Esc and once with W (the fault then
// clearing). Afterwards:
//   - with W the command has done exactly what it does without a fault;
//   - with Esc every file the command had not yet begun to change is as it
//     was, byte for byte, and no hidden file is left behind;
//   - whatever differs from the faultless result was reported as a failure
//     (the storage error exit, a run-time error, a waiting message), never
//     passed over as done.
// A full disk (ENOSPC) on every write is checked the same way: no prompt,
// and the failure reported.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>

#include "command_cases.h"
#include "console/critical_errors.h"
#include "exchange_fixtures.h"
#include "platform/fault_seam.h"
#include "platform/host_info.h"
#include "platform/key_decoder.h"
#include "platform/screen.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "shell/startup.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using host::FileOp;
using test::Keep;
using test::Type;
using namespace test::keys;
using test::CommandCase;
using test::Commands;
using test::Differences;
using test::Files;
using test::Snapshot;

// What a run showed besides its files.
struct Tally {
  int prompts = 0;  // disk-fault prompts answered
  int waits = 0;    // key reads while a message waited for Esc
  std::string prompt;  // row 24 at the last prompt
};

// The command's keys in order; a waiting disk-fault prompt gets the answer
// instead, so the command's own keys stay where they belong.
class FaultConsole : public host::ConsoleBackend {
 public:
  FaultConsole(const std::string& keys, host::KeyEvent answer, Tally& tally) : answer_(answer), tally_(tally) {
    decoder_.Feed(keys);
  }
  bool KeyWaiting(int) override { return true; }
  host::KeyEvent ReadKey() override {
    if (critical.prompting) {
      ++tally_.prompts;
      tally_.prompt = host::ScreenLine(24);
      return answer_;
    }
    const std::string& tail = Message(7);
    if (!tail.empty() && host::TextAt(24, 81 - static_cast<int>(tail.size()), static_cast<int>(tail.size())) == tail)
      ++tally_.waits;
    host::KeyEvent key;
    if (!ended_ && decoder_.Next(key, true)) return key;
    ended_ = true;
    return host::KeyEvent{27, 0x01};
  }

 private:
  host::KeyDecoder decoder_;
  host::KeyEvent answer_;
  Tally& tally_;
  bool ended_ = false;
};

// The index files: ".1ID" to ".9ID", ".10I" to ".20I".
bool IsIndexName(const std::string& name) {
  std::string ext = name.substr(name.rfind('.') + 1);
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  return ext.size() == 3 && digit(ext[0]) && ((ext[1] == 'I' && ext[2] == 'D') || (digit(ext[1]) && ext[2] == 'I'));
}

constexpr host::KeyEvent kNoAnswer{27, 0x01};

// ---- The loop -------------------------------------------------------------------

struct Outcome {
  Files files;
  Tally tally;
  std::string lastRows;  // rows 23 and 24 of the last screen
  RunOutcome result = RunOutcome::kNone;  // what the result line says
};

// A command run on its data set, made afresh for every run.
class FaultRuns : public ::testing::Test {
 protected:
  void Prepare(const CommandCase& command) {
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
    test::InstallResources(dir.path());
    command.setUp();
  }

  Outcome Run(const CommandCase& command, host::KeyEvent answer) {
    Outcome out;
    ResetProgramState();
    host::UseConsole(std::make_unique<FaultConsole>(command.keys, answer, out.tally));
    RunProgram(command.args);
    host::DisarmFaultSeam();
    out.files = Snapshot(dir.path());
    out.lastRows = host::ScreenLine(23) + "\n" + host::ScreenLine(24);
    out.result = kalvost::result.outcome;
    return out;
  }

  bool Reported(const Outcome& run) const {
    return run.lastRows != clean.lastRows || run.tally.waits > clean.tally.waits || run.result == RunOutcome::kError;
  }

  // The files a faultless run makes on its way (renamed into place and
  // later renamed or removed again): a failure may leave them complete.
  std::set<std::string> Made() const {
    std::set<std::string> names;
    for (const auto& [op, path] : trace)
      if (op == FileOp::kRename) names.insert(fs::path(path).filename().string());
    return names;
  }

  // The files a faultless run changes up to its call `position` (that
  // call included: a failing write was meant to change its file, and the
  // way out of the failure may write the rest of what it had done).
  std::set<std::string> ChangedBefore(std::size_t position) const {
    std::set<std::string> names;
    for (std::size_t i = 0; i <= position; ++i) {
      const auto& [op, path] = trace[i];
      if (op == FileOp::kWrite || op == FileOp::kRename || op == FileOp::kDelete)
        names.insert(fs::path(path).filename().string());
    }
    return names;
  }

  // An index is derived from its data file: one made anew so that it
  // agrees with what the data file holds after a failure is sound. It is
  // what a rebuild of the data file as the run left it makes.
  bool MatchesItsDataFile(const std::string& indexName, const Outcome& run) {
    std::string dataName = indexName.substr(0, indexName.rfind('.')) + ".DTA";
    if (!run.files.count(dataName)) return false;
    Tally tally;
    ResetProgramState();
    host::UseConsole(std::make_unique<FaultConsole>(Type(dataName), kNoAnswer, tally));
    RunProgram({"RESTOREINDEX"});
    return test::ReadFile(dir.File(indexName)) == run.files.at(indexName);
  }

  // A failure after a job wrote its journal leaves the journal and the
  // files it names (the new files under their hidden names): the next run
  // takes the steps that are left. Those names, of a run's files.
  static std::set<std::string> Journaled(const Files& files) {
    std::set<std::string> names;
    for (const auto& [name, bytes] : files) {
      if (!name.ends_with(".kalvost-journal")) continue;
      names.insert(name);
      for (const auto& [other, unused] : files)
        if (bytes.find(other) != std::string::npos) names.insert(other);
    }
    return names;
  }

  void CheckFaultRun(const Outcome& run, std::size_t position, const std::string& what, const CommandCase& command) {
    SCOPED_TRACE(what);
    const std::set<std::string> journaled = Journaled(run.files);
    if (!journaled.empty()) {
      // Never done; the next run of the command finishes the job, or removes
      // what it had made of a new data set and the run after that makes it.
      EXPECT_NE(run.result, RunOutcome::kDone);
      Outcome rerun = Run(command, host::KeyEvent{27, 0x01});
      if (rerun.files == before) rerun = Run(command, host::KeyEvent{27, 0x01});
      EXPECT_EQ(Differences(clean.files, rerun.files), "")
          << "the run after the failure did not finish the job: " << rerun.lastRows;
      EXPECT_EQ(rerun.result, RunOutcome::kDone);
      return;
    }
    // Nothing the command had not yet begun to change has changed, unless
    // the command went on and made it what it makes without the fault; and
    // nothing appeared that the faultless run does not make.
    const std::set<std::string> changed = ChangedBefore(position);
    std::set<std::string> names;
    for (const Files* f : std::initializer_list<const Files*>{&before, &clean.files, &run.files})
      for (const auto& [name, bytes] : *f) names.insert(name);
    for (const std::string& name : names) {
      EXPECT_TRUE(before.count(name) || clean.files.count(name) || made.count(name)) << "left behind: " << name;
      if (changed.count(name)) continue;
      auto same = [&](const Files& a) {
        auto x = a.find(name);
        auto y = run.files.find(name);
        return x == a.end() ? y == run.files.end() : y != run.files.end() && y->second == x->second;
      };
      EXPECT_TRUE(same(before) || same(clean.files) || (IsIndexName(name) && MatchesItsDataFile(name, run)))
          << "changed before its time: " << name;
    }
    // What is not the faultless result was reported as a failure, or is
    // what there was before: the command gave up after the prompt. It is
    // never reported as done.
    if (run.files != clean.files && run.files != before) {
      EXPECT_TRUE(Reported(run)) << "an incomplete result passed over in silence:"
                                 << Differences(clean.files, run.files) << "\n" << run.lastRows;
    }
    if (run.files != clean.files) {
      EXPECT_NE(run.result, RunOutcome::kDone) << "reported as done:" << Differences(clean.files, run.files);
    }
  }

  test::TempDir dir;
  Files before;
  Outcome clean;
  std::vector<std::pair<FileOp, std::string>> trace;
  std::set<std::string> made;
};

class FaultLoop : public FaultRuns, public ::testing::WithParamInterface<CommandCase> {};

constexpr host::KeyEvent kEscKey{27, 0x01};
constexpr host::KeyEvent kRetryKey{'W', 0x11};

TEST_P(FaultLoop, EveryFailingCallLeavesTheFilesSoundAndIsReported) {
  const CommandCase& command = GetParam();
  Prepare(command);
  before = Snapshot(dir.path());
  host::ArmFaultSeam();
  host::faultSeam.trace = &trace;
  clean = Run(command, kEscKey);
  ASSERT_EQ(clean.tally.prompts, 0);
  ASSERT_EQ(clean.result, RunOutcome::kDone);
  made = Made();
  ASSERT_NE(Differences(before, clean.files), "") << "the keys must make the command do its work";

  const FileOp kinds[] = {FileOp::kOpen, FileOp::kRead, FileOp::kWrite, FileOp::kFsync,
                          FileOp::kRename, FileOp::kDelete, FileOp::kLookUp};
  for (FileOp kind : kinds) {
    long n = 0;
    for (std::size_t position = 0; position < trace.size(); ++position) {
      if (trace[position].first != kind) continue;
      ++n;
      const std::string what = "call " + std::to_string(static_cast<int>(kind)) + "/" + std::to_string(n) + " (" +
                               trace[position].second + ")";
      Prepare(command);
      host::InjectFault(kind, n, EIO);
      Outcome failed = Run(command, kEscKey);
      if (kind == FileOp::kFsync) {
        // Never repeated, never asked about: the operation fails at once.
        EXPECT_EQ(failed.tally.prompts, 0) << what;
        EXPECT_TRUE(Reported(failed)) << what;
      } else {
        EXPECT_EQ(failed.tally.prompts, 1) << what;
      }
      CheckFaultRun(failed, position, what + " answered with Esc", command);
      if (kind == FileOp::kFsync) continue;

      Prepare(command);
      host::InjectFault(kind, n, EIO);
      Outcome retried = Run(command, kRetryKey);
      EXPECT_EQ(retried.tally.prompts, 1) << what;
      EXPECT_EQ(Differences(clean.files, retried.files), "") << what << " answered with W";
      EXPECT_FALSE(Reported(retried)) << what << " answered with W";
      EXPECT_EQ(retried.result, RunOutcome::kDone) << what << " answered with W";

      if (kind == FileOp::kWrite) {
        Prepare(command);
        host::InjectFault(kind, n, ENOSPC);
        Outcome full = Run(command, kEscKey);
        EXPECT_EQ(full.tally.prompts, 0) << what;
        EXPECT_TRUE(Reported(full)) << what << " on a full disk";
        CheckFaultRun(full, position, what + " on a full disk", command);
      }
    }
  }
}

TEST_F(FaultRuns, AFailedFirstWriteOfTheSortedCopyLeavesTheDataFileAsItWas) {
  const CommandCase& sort = *std::find_if(Commands().begin(), Commands().end(),
                                          [](const CommandCase& c) { return c.name == "SortInPlace"; });
  Prepare(sort);
  before = Snapshot(dir.path());
  host::ArmFaultSeam();
  host::faultSeam.trace = &trace;
  clean = Run(sort, kEscKey);
  long n = 0;
  for (const auto& [op, path] : trace) {
    if (op != FileOp::kWrite) continue;
    ++n;
    if (path.find("ADR.NEW") != std::string::npos) break;
  }
  Prepare(sort);
  host::InjectFault(FileOp::kWrite, n, EIO);
  Outcome failed = Run(sort, kEscKey);
  EXPECT_EQ(failed.tally.prompts, 1);
  EXPECT_EQ(failed.tally.prompt, "Schreibfehler auf Laufwerk: " + host::MountPointOf(dir.path()) + "  W=Weiter  ESC=Quit");
  EXPECT_EQ(failed.files.at("ADR.DTA"), before.at("ADR.DTA"));
  EXPECT_EQ(Differences(before, failed.files), "");
  EXPECT_NE(failed.lastRows.find("Databank Error: [160]"), std::string::npos) << failed.lastRows;
}

INSTANTIATE_TEST_SUITE_P(Commands, FaultLoop, ::testing::ValuesIn(Commands()),
                         [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kalvost
