// Files in a directory that others may write: a name at which this run put
// a file of its own is never written through whatever took it since, and
// the hidden temporaries that killed runs left are removed by a later run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "command_cases.h"
#include "console/critical_errors.h"
#include "platform/block_files.h"
#include "platform/console_host.h"
#include "platform/fault_seam.h"
#include "platform/file_batches.h"
#include "platform/file_ops.h"
#include "platform/file_results.h"
#include "platform/find_files.h"
#include "platform/key_decoder.h"
#include "platform/program_end.h"
#include "platform/temporaries.h"
#include "platform/text_files.h"
#include "run/result_line.h"
#include "shell/startup.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

// A directory everybody may write, as the data directory of a group often
// is, and beside the data a file only root may read or write.
class SharedDirectory : public ::testing::Test {
 protected:
  SharedDirectory() {
    ::chmod(dir.path().c_str(), 0777);
    fs::create_directory(dir.File("vault"));
    SetSecret("root only");
    ::chmod(dir.File("vault").c_str(), 0700);
  }

  void SetSecret(const std::string& bytes) {
    secret = bytes;
    WriteFile(dir.File("vault/SECRET"), bytes);
    ::chmod(dir.File("vault/SECRET").c_str(), 0600);
  }

  // Runs body as the user nobody (when the tests run as root) and expects
  // it to succeed.
  static void AsAnotherUser(const std::function<bool()>& body) {
    ASSERT_EQ(test::RunWithoutRoot([&] { return body() ? 0 : 1; }), 0);
  }

  // The other user puts a link to the root-only file under that name.
  void LinkToSecret(const std::string& name) {
    const std::string target = dir.File("vault/SECRET");
    AsAnotherUser([&] {
      ::unlink(name.c_str());
      return ::symlink(target.c_str(), name.c_str()) == 0;
    });
  }

  void Untouched() {
    EXPECT_TRUE(test::ReadFile(dir.File("vault/SECRET")) == secret) << "the root-only file was written";
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("vault/SECRET").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }

  // The hidden temporaries of safe creation in the directory.
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().ends_with(".tmp")) names.push_back(e.path().filename().string());
    return names;
  }

  TempDir dir;
  std::string secret;  // what the root-only file holds
};

// The file layer's calls that open an existing file again, each expected
// to refuse a name whose file was taken away.
void EveryOpenRefuses(const std::string& name) {
  SCOPED_TRACE(name);
  host::BlockFile block;
  EXPECT_EQ(host::OpenBlockFile(block, name, 4), host::fileerr::kAccessDenied);
  EXPECT_EQ(host::OpenBlockFile(block, name, 4, host::Access::kReadOnly), host::fileerr::kAccessDenied);
  host::TextFile text;
  EXPECT_EQ(host::OpenTextFile(text, name), host::fileerr::kAccessDenied);
  EXPECT_EQ(host::PatchFile(name, {{0, "XXXX"}}), host::fileerr::kAccessDenied);
  EXPECT_EQ(host::TruncateFile(name, 0), host::fileerr::kAccessDenied);
  EXPECT_EQ(host::ReplaceFile(name, "ADR.DTA"), host::fileerr::kAccessDenied);
}

TEST_F(SharedDirectory, AFileThisRunMadeIsOpenedAgainOnlyWhileItIsThatFile) {
  WriteFile("ADR.DTA", "data");
  struct Case {
    const char* what;
    std::function<void(const std::string& name)> takeName;
  };
  const Case cases[] = {
      {"a link to a file only root may write", [this](const std::string& name) { LinkToSecret(name); }},
      {"the other user's own file",
       [](const std::string& name) {
         AsAnotherUser([&] {
           ::unlink(name.c_str());
           WriteFile(name, "theirs");
           return true;
         });
       }},
      {"a link under another spelling of the name",
       [this](const std::string& name) {
         std::string lower = name;
         for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
         const std::string target = dir.File("vault/SECRET");
         AsAnotherUser([&] { return ::unlink(name.c_str()) == 0 && ::symlink(target.c_str(), lower.c_str()) == 0; });
       }},
      {"a FIFO, which must not make an open wait",
       [](const std::string& name) {
         AsAnotherUser([&] { return ::unlink(name.c_str()) == 0 && ::mkfifo(name.c_str(), 0666) == 0; });
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "SORT" + std::to_string(++n) + ".NEW";
    host::BlockFile made;
    ASSERT_EQ(host::CreateBlockFile(made, name, 4), 0);
    ASSERT_EQ(host::WriteBlock(made, 0, "page"), 0);
    ASSERT_EQ(host::CloseBlockFile(made), 0);
    // Its own file it opens again, in any spelling of the name.
    host::BlockFile again;
    ASSERT_EQ(host::OpenBlockFile(again, "./" + name, 4), 0);
    ASSERT_EQ(host::WriteBlock(again, 0, "PAGE"), 0);
    ASSERT_EQ(host::CloseBlockFile(again), 0);

    c.takeName(name);
    EveryOpenRefuses(name);
    EveryOpenRefuses(dir.File(name));
    Untouched();
    EXPECT_EQ(test::ReadFile(dir.File("ADR.DTA")), "data");
    EXPECT_FALSE(fs::is_symlink(dir.File("ADR.DTA")));
  }
}

TEST_F(SharedDirectory, ReplaceFileTakesNoLinkAndNoFileOfAnotherUser) {
  WriteFile("ADR.DTA", "data");
  // Names this run never put a file at.
  LinkToSecret("LINK.NEW");
  AsAnotherUser([] {
    WriteFile("THEIRS.NEW", "theirs");
    return true;
  });
  EXPECT_EQ(host::ReplaceFile("LINK.NEW", "ADR.DTA"), host::fileerr::kAccessDenied);
  EXPECT_EQ(host::ReplaceFile("THEIRS.NEW", "ADR.DTA"), host::fileerr::kAccessDenied);
  EXPECT_EQ(test::ReadFile(dir.File("ADR.DTA")), "data");
  EXPECT_FALSE(fs::is_symlink(dir.File("ADR.DTA")));
  Untouched();
  // The user's own file (the sorted file of a stopped run) is taken.
  WriteFile("MINE.NEW", "sorted");
  EXPECT_EQ(host::ReplaceFile("MINE.NEW", "ADR.DTA"), 0);
  EXPECT_EQ(test::ReadFile(dir.File("ADR.DTA")), "sorted");
}

TEST_F(SharedDirectory, AHiddenNameTakenBeforeTheCloseNeverTakesTheName) {
  struct Case {
    const char* what;
    bool batch;
  };
  for (const Case c : {Case{"a single file", false}, Case{"a batch", true}}) {
    SCOPED_TRACE(c.what);
    const std::string name = c.batch ? "ADR00001.TEX" : "ADR.1ID";
    if (c.batch) host::BeginFileBatch();
    host::TextFile text;
    ASSERT_EQ(host::CreateTextFile(text, name), 0);
    WriteTextLine(text, "new");
    std::vector<std::string> hidden = Temporaries();
    ASSERT_EQ(hidden.size(), 1u);
    if (c.batch) {
      host::CloseTextFile(text);  // closed, under its hidden name until the commit
      LinkToSecret(hidden[0]);
      EXPECT_EQ(host::CommitFileBatch(), host::fileerr::kAccessDenied);
    } else {
      LinkToSecret(hidden[0]);
      EXPECT_THROW(host::CloseTextFile(text), host::RunError);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.File(name))));
    EXPECT_TRUE(Temporaries().empty());
    Untouched();
  }
}

TEST_F(SharedDirectory, TheUsersOwnLinksAreStillFollowed) {
  fs::create_directory(dir.File("disk2"));
  WriteFile(dir.File("disk2/ADR.DTA"), "old!");
  fs::create_symlink("disk2/ADR.DTA", dir.File("ADR.DTA"));
  for (const char* sorted : {"srt1", "srt2"}) {
    host::BlockFile made;
    ASSERT_EQ(host::CreateBlockFile(made, "ADR.NEW", 4), 0);
    ASSERT_EQ(host::WriteBlock(made, 0, sorted), 0);
    ASSERT_EQ(host::CloseBlockFile(made), 0);
    ASSERT_EQ(host::ReplaceFile("ADR.NEW", "ADR.DTA"), 0);
    EXPECT_TRUE(fs::is_symlink(dir.File("ADR.DTA")));
    EXPECT_EQ(test::ReadFile(dir.File("disk2/ADR.DTA")), sorted);
  }
  // The data file, now this run's file, is still reached through the link.
  host::BlockFile data;
  ASSERT_EQ(host::OpenBlockFile(data, "ADR.DTA", 4), 0);
  ASSERT_EQ(host::WriteBlock(data, 0, "done"), 0);
  ASSERT_EQ(host::CloseBlockFile(data), 0);
  EXPECT_EQ(test::ReadFile(dir.File("disk2/ADR.DTA")), "done");
  EXPECT_EQ(host::PatchFile("ADR.DTA", {{0, "D"}}), 0);
  EXPECT_EQ(test::ReadFile(dir.File("disk2/ADR.DTA")), "Done");
}

// The in-place sort writes the text links into its ".NEW" file after it
// was created. The other user swaps a link in just then: a disk fault on
// that open holds the program at its prompt while the link goes in.
class SwappingConsole : public host::ConsoleBackend {
 public:
  SwappingConsole(const std::string& keys, std::function<void()> swap) : swap_(std::move(swap)) {
    decoder_.Feed(keys);
  }
  bool KeyWaiting(int) override { return true; }
  host::KeyEvent ReadKey() override {
    if (critical.prompting) {
      swap_();
      return host::KeyEvent{'W', 0x11};  // try again
    }
    host::KeyEvent key;
    if (decoder_.Next(key, true)) return key;
    return host::KeyEvent{27, 0x01};
  }

 private:
  host::KeyDecoder decoder_;
  std::function<void()> swap_;
};

TEST_F(SharedDirectory, TheInPlaceSortNeverWritesThroughALinkPutInPlaceOfItsNewFile) {
  const test::CommandCase& sort = *std::find_if(test::Commands().begin(), test::Commands().end(),
                                                [](const test::CommandCase& c) { return c.name == "SortInPlace"; });
  test::InstallResources(dir.path());
  test::WriteUnlimitedDataSet();  // texts in text files: their links are written into ADR.NEW
  const std::string data = test::ReadFile(dir.File("ADR.DTA"));
  SetSecret(data);  // root's data file of another set, which the sort could take for its own
  // Which open is the one of ADR.NEW after its creation.
  std::vector<std::pair<host::FileOp, std::string>> trace;
  host::ArmFaultSeam();
  host::faultSeam.trace = &trace;
  ResetProgramState();
  host::UseConsole(std::make_unique<SwappingConsole>(sort.keys, [] {}));
  RunProgram(sort.args);
  host::DisarmFaultSeam();
  ASSERT_EQ(result.outcome, RunOutcome::kDone);
  long n = 0;
  bool found = false;
  for (const auto& [op, path] : trace) {
    if (op != host::FileOp::kOpen) continue;
    ++n;
    if ((found = path == "ADR.NEW")) break;
  }
  ASSERT_TRUE(found);

  for (const auto& e : fs::directory_iterator(dir.path()))
    if (e.path().filename() != "vault") fs::remove_all(e.path());
  test::InstallResources(dir.path());
  test::WriteUnlimitedDataSet();
  host::InjectFault(host::FileOp::kOpen, n, EIO);
  ResetProgramState();
  host::UseConsole(std::make_unique<SwappingConsole>(sort.keys, [this] { LinkToSecret(dir.File("ADR.NEW")); }));
  RunProgram(sort.args);
  host::DisarmFaultSeam();
  Untouched();
  EXPECT_EQ(test::ReadFile(dir.File("ADR.DTA")), data);
  EXPECT_FALSE(fs::is_symlink(dir.File("ADR.DTA")));
  EXPECT_NE(result.outcome, RunOutcome::kDone);
}

// ---- Temporaries of killed runs --------------------------------------------------

// A pid that no process has: a child's, after it ended.
pid_t GonePid() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST(StaleTemporaries, OnlyThoseOfGoneRunsThatNoJournalNamesGo) {
  TempDir dir;
  fs::create_directory("sub");
  const std::string gone = std::to_string(GonePid());
  const std::string alive = std::to_string(::getpid());
  struct Entry {
    std::string name;
    bool stays;
  };
  const Entry entries[] = {
      {".ADR00001.TEX." + gone + "-0000abcd.tmp", false},
      {".ADR.NEW." + gone + "-ffff0000.tmp", false},
      {".ADR00002.TEX." + alive + "-0000abcd.tmp", true},  // its process runs
      {".ADR00003.TEX." + gone + "-0000abcd.tmp", true},   // named by a journal
      {".50%.TEX." + gone + "-0000abcd.tmp", true},         // named, as a journal escapes it
      // Not the pattern of a temporary that tells its process.
      {".notes.txt", true},
      {".ADR.1ID.0000abcd.tmp", true},
      {"ADR00004.TEX." + gone + "-0000abcd.tmp", true},
      {".ADR00005.TEX." + gone + "-abcd.tmp", true},
      {".ADR00006.TEX.0" + gone + "-0000abcd.tmp", true},
      {".ADR00007.TEX." + gone + "-0000abcd.tmp.old", true},
  };
  for (const Entry& e : entries) WriteFile(e.name, "x");
  WriteFile("sub/.ADR.DTA." + gone + "-0000abcd.tmp", "x");  // another directory
  WriteFile(".ADR.DTA.kalvost-journal",
            test::CrLfLines({"KALVOST-JOURNAL 1", "STEP\t0\tP\t" + dir.path() + "/.ADR00003.TEX." + gone +
                                                      "-0000abcd.tmp\tADR00003.TEX\t0\t=",
                             "STEP\t0\tP\t./.50%25.TEX." + gone + "-0000abcd.tmp\t50%25.TEX\t0\t=", "END"}));

  EXPECT_EQ(host::RemoveStaleTemporaries("ADR.DTA"), 0);
  for (const Entry& e : entries) EXPECT_EQ(fs::exists(e.name), e.stays) << e.name;
  EXPECT_TRUE(fs::exists("sub/.ADR.DTA." + gone + "-0000abcd.tmp"));
  EXPECT_TRUE(fs::exists(".ADR.DTA.kalvost-journal"));
  EXPECT_EQ(host::RemoveStaleTemporaries("sub/ANY.DTA"), 0);
  EXPECT_FALSE(fs::exists("sub/.ADR.DTA." + gone + "-0000abcd.tmp"));
}

TEST(StaleTemporaries, AKilledRunsFileGoesAndAFileBeingWrittenStays) {
  TempDir dir;
  pid_t child = ::fork();
  if (child == 0) {
    host::TextFile text;
    if (host::CreateTextFile(text, "ADR00001.TEX") != 0) ::_exit(1);
    host::WriteTextLine(text, "half");
    ::kill(::getpid(), SIGKILL);  // no end of the program runs
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left[0].find("." + std::to_string(child) + "-"), std::string::npos) << left[0];
  host::FindState st;
  std::string name;
  EXPECT_EQ(host::FindFirst("*.*", host::kAttrHidden, st, name), host::fileerr::kNoMoreFiles);

  host::TextFile writing;
  ASSERT_EQ(host::CreateTextFile(writing, "ADR00002.TEX"), 0);
  EXPECT_EQ(host::RemoveStaleTemporaries("ADR.DTA"), 0);
  left.clear();
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left[0].find(".ADR00002.TEX." + std::to_string(::getpid()) + "-"), std::string::npos) << left[0];
  host::WriteTextLine(writing, "whole");
  host::CloseTextFile(writing);
  EXPECT_EQ(test::ReadFile(dir.File("ADR00002.TEX")), "whole\r\n");
}

TEST_F(SharedDirectory, WhatCannotBeReadLeavesEveryTemporary) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs another user than the tests' own";
  const std::string stale = ".ADR.1ID." + std::to_string(GonePid()) + "-0000abcd.tmp";
  WriteFile(stale, "x");
  WriteFile(".ADR.DTA.kalvost-journal", "KALVOST-JOURNAL 1\r\n");
  ::chmod(".ADR.DTA.kalvost-journal", 0600);
  const std::string journalDir = dir.path();
  // A journal that cannot be read might name it; a directory that cannot
  // be read gives its code.
  AsAnotherUser([&] {
    return host::RemoveStaleTemporaries(journalDir + "/ADR.DTA") == host::fileerr::kAccessDenied &&
           host::RemoveStaleTemporaries(journalDir + "/vault/ADR.DTA") == host::fileerr::kAccessDenied;
  });
  EXPECT_TRUE(fs::exists(stale));
}

}  // namespace
}  // namespace kalvost
