// The disk-fault prompt: its texts, its keys, what it leaves behind, and
// the file layer's faults that reach it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "console/console_state.h"
#include "console/critical_errors.h"
#include "platform/block_files.h"
#include "platform/fault_seam.h"
#include "platform/file_ops.h"
#include "platform/host_info.h"
#include "platform/screen.h"
#include "platform/temporaries.h"
#include "platform/text_files.h"
#include "run/resources.h"
#include "run/shell_state.h"
#include "test_support.h"

namespace kalvost {
namespace {

using test::TempDir;

// The prompt row as it stood while the prompt waited for its key.
std::string PromptRow() {
  // Snapshots are taken while a key is awaited, so the last one holds the prompt. Without one the
  // result is an empty string, which can't equal an 80-column row from Padded.
  const auto& shots = test::Snapshots();
  return shots.empty() ? std::string() : test::SnapshotText(shots.back(), 24, 1, 80);
}

std::string Padded(std::string text) {
  // resize pads a short text with blanks and would cut a longer one: the expected value is exactly
  // one screen row.
  text.resize(80, ' ');
  return text;
}

TEST(CriticalPrompt, EachCodeShowsItsTextWithTheDriveOrThePrinterTextAlone) {
  struct Case {
    int code;
    uint8_t drive;
    std::string line;
  };
  // Drives count from 0, so 1 shows as "B:". Code 9 comes with 0xFF and shows no drive at all; 3
  // and 40 share the general text.
  const Case cases[] = {
      {0, 0, "Diskette schreibgesch\x81tzt: A:"},
      {2, 1, "Laufwerk nicht bereit: B:"},
      {3, 0, "Fehler auf Laufwerk: A:"},  // unknown command: the general text
      {4, 2, "Datenfehler in Laufwerk: C:"},
      {8, 0, "Sektor nicht gefunden in Laufwerk: A:"},
      {9, 0xFF, "Drucker nicht betriebsbereit!"},
      {10, 0, "Schreibfehler auf Laufwerk: A:"},
      {11, 0, "Lesefehler auf Laufwerk: A:"},
      {12, 0, "Hardwarefehler auf Laufwerk: A:"},
      {13, 0, "FAT fehlerhaft! Laufwerk: A:"},
      {15, 1, "Bitte Diskette einlegen! Laufwerk: B:"},
      {40, 0, "Fehler auf Laufwerk: A:"},
  };
  for (const Case& c : cases) {
    test::StartRecording(test::keys::kEsc);
    EXPECT_EQ(CriticalErrorHandler(c.code, c.drive), 1);
    EXPECT_EQ(PromptRow(), Padded(c.line + "  W=Weiter  ESC=Quit")) << "code " << c.code;
  }
}

TEST(CriticalPrompt, WRetriesAndEveryOtherKeyFailsAtOnce) {
  const struct {
    std::string key;
    int answer;
  } cases[] = {{"W", 0}, {"w", 0}, {"N", 1}, {test::keys::kEsc, 1}, {test::keys::kEnter, 1}, {"\x03", 1}};
  for (const auto& c : cases) {
    // The extra W shows up a prompt that skips a key and reads on: after "N" it would then answer
    // 0 instead of 1 and wait twice.
    test::StartRecording(c.key + "W");
    EXPECT_EQ(CriticalErrorHandler(2, 0), c.answer) << c.key;
    EXPECT_EQ(test::Snapshots().size(), 1u) << "one key only";
  }
}

TEST(CriticalPrompt, TheDateFileChoosesTheTextsAndTheRetryKey) {
  TempDir dir;
  // Two prompts share these keys: the first takes W and fails, the second takes R and retries.
  test::StartRecording("WR");
  shell.programBase = dir.File("P");
  std::string lines;
  for (int i = 1; i <= 23; ++i) lines += "x\r\n";
  lines += "Write-protected: \r\n";
  for (int i = 25; i <= 37; ++i) lines += "t" + std::to_string(i) + "\r\n";
  lines += "R=Retry  ESC=Quit\r\n";
  test::WriteFile(dir.File("P.DTE"), lines);
  LoadDateFile();
  EXPECT_EQ(CriticalErrorHandler(0, 0), 1);  // W is no key of this text
  EXPECT_EQ(PromptRow(), Padded("Write-protected: A:  R=Retry  ESC=Quit"));
  EXPECT_EQ(CriticalErrorHandler(0, 0), 0);
  // A choice text without a key of one letter: every key fails.
  test::StartRecording("W");
  // The literal is split because a hex escape takes every hex digit that follows: unsplit, the c
  // of "cken" would become part of \x81.
  resources.criticalTexts[14] = "Taste dr\x81" "cken";
  EXPECT_EQ(CriticalErrorHandler(2, 0), 1);
}

TEST(CriticalPrompt, ColoursAndWhatItLeavesBehind) {
  test::StartRecording("W");
  // The prompt keeps the foreground of these colours and puts it on black: 0x17 gives 0x07 for the
  // text, 0x4E gives 0x0E for the key names.
  console.normalAttr = 0x17;
  console.alertAttr = 0x4E;
  // Row 24 starts at cell 23 * 80 = 1840. Letters in a colour the prompt doesn't use make a row
  // that is not put back show up in the comparison below.
  for (int c = 1; c <= 80; ++c) host::PutCell(23 * 80 + c - 1, static_cast<uint8_t>('a' + c % 26), 0x70);
  host::SetCursorPosition(5, 17);
  host::SetCursorShape(0x0D0E);
  // The prompt reads a W itself; the 27 must survive that, since the interrupted dialogue may
  // still look at its own last key.
  console.keyEvent = {27, 1};
  console.currentAttr = 0x3F;
  // A copy, not a reference: the prompt changes the live screen.
  const host::ScreenGrid before = host::Screen();
  EXPECT_EQ(CriticalErrorHandler(11, 0), 0);
  const host::ScreenGrid& shown = test::Snapshots().back();
  EXPECT_EQ(test::SnapshotAttr(shown, 24, 1), 0x07);   // normal foreground, black
  EXPECT_EQ(test::SnapshotAttr(shown, 24, 80), 0x07);  // the padding too
  std::string row = test::SnapshotText(shown, 24, 1, 80);
  // find counts from 0, screen columns from 1. Here W stands at index 29, column 30. Searching
  // with the "=" keeps other letters of the text from matching.
  auto w = static_cast<int>(row.find("W=")) + 1;
  auto esc = static_cast<int>(row.find("ESC=")) + 1;
  EXPECT_EQ(test::SnapshotAttr(shown, 24, w), 0x0E);
  for (int c = esc; c < esc + 3; ++c) EXPECT_EQ(test::SnapshotAttr(shown, 24, c), 0x0E);
  EXPECT_EQ(test::SnapshotAttr(shown, 24, w + 1), 0x07);
  EXPECT_FALSE(host::CursorShapeVisible(shown.cursorShape));
  // Afterwards: the row, the cursor, the dialogue's key and colour as they were.
  EXPECT_EQ(std::memcmp(host::Screen().cells.data(), before.cells.data(), sizeof before.cells), 0);
  EXPECT_EQ(host::Screen().cursorRow, 5);
  EXPECT_EQ(host::Screen().cursorCol, 17);
  EXPECT_EQ(host::GetCursorShape(), 0x0D0E);
  EXPECT_EQ(console.keyEvent.keyChar, 27);
  EXPECT_EQ(console.currentAttr, 0x3F);
}

TEST(CriticalPrompt, APlaceTooLongForTheRowIsShownByItsEnd) {
  test::StartRecording(test::keys::kEsc);
  // The place has 7 + 60 + 6 = 73 characters. The text takes 23 columns and the choices 20, which
  // leaves 37 of the 80: three dots and the last 34 characters of the place.
  critical.faultPlace = "/media/" + std::string(60, 'd') + "/stick";
  CriticalErrorHandler(2, 0);
  std::string row = PromptRow();
  EXPECT_EQ(row.substr(0, 26), "Laufwerk nicht bereit: ...");
  EXPECT_EQ(row.substr(80 - 27), "d/stick  W=Weiter  ESC=Quit");
}

// A file of a few blocks in a temporary directory, and the handler in place.
class FileLayerFaults : public ::testing::Test {
 protected:
  // 1024 bytes are four blocks of 256, so block 1 can be read and written.
  void SetUp() override { test::WriteFile(dir.File("F.DAT"), std::string(1024, 'x')); }
  // The keys that answer the prompts; the handler installed.
  static void Start(const std::string& keys) {
    test::StartRecording(keys);
    SetCriticalHandling(true);
  }
  // The armed fault and the handler live outside the fixture and would otherwise reach into the
  // next test.
  void TearDown() override {
    host::DisarmFaultSeam();
    ResetCriticalState();
  }
  TempDir dir;
};

TEST_F(FileLayerFaults, MediumFaultsAskWithTheirTextAndThePlaceOtherFaultsDoNot) {
  const std::string place = host::MountPointOf(dir.path());
  struct Case {
    host::FileOp op;
    std::string text;  // empty: no prompt
    int err;
    // EIO depends on the operation: 161 for a read, 160 for a write. The three errnos for an
    // absent medium all end in 152.
    int failure;       // the code when the prompt is answered with Esc
  };
  const Case cases[] = {
      {host::FileOp::kRead, "Lesefehler auf Laufwerk: ", EIO, 161},
      {host::FileOp::kWrite, "Schreibfehler auf Laufwerk: ", EIO, 160},
      {host::FileOp::kOpen, "Diskette schreibgesch\x81tzt: ", EROFS, 150},
      {host::FileOp::kOpen, "Laufwerk nicht bereit: ", ENOMEDIUM, 152},
      {host::FileOp::kRead, "Laufwerk nicht bereit: ", ENXIO, 152},
      {host::FileOp::kWrite, "Laufwerk nicht bereit: ", ENODEV, 152},
      {host::FileOp::kRead, "Hardwarefehler auf Laufwerk: ", EUCLEAN, 162},
      {host::FileOp::kWrite, "", ENOSPC, 101},  // a full disk is no medium fault
      {host::FileOp::kOpen, "", EACCES, 5},
  };
  for (const Case& c : cases) {
    for (bool retry : {false, true}) {
      Start(retry ? "W" : test::keys::kEsc);
      // Only the first call of the operation fails, so a repeat after W succeeds and the code is
      // 0.
      host::InjectFault(c.op, 1, c.err);
      host::BlockFile file;
      int code = host::OpenBlockFile(file, dir.File("F.DAT"), 256);
      char block[256] = {};
      // Skipped when the open itself failed. After a retried open it runs and must succeed too.
      if (code == 0) code = c.op == host::FileOp::kWrite ? host::WriteBlock(file, 1, block) : host::ReadBlock(file, 1, block);
      SCOPED_TRACE(c.text + " errno " + std::to_string(c.err));
      if (c.text.empty()) {
        EXPECT_TRUE(test::Snapshots().empty());
        EXPECT_EQ(code, c.failure);
        // Nobody is asked, so a second round with W would show nothing new.
        break;
      }
      ASSERT_EQ(test::Snapshots().size(), 1u);
      EXPECT_EQ(PromptRow(), Padded(c.text + place + "  W=Weiter  ESC=Quit"));
      EXPECT_EQ(code, retry ? 0 : c.failure);
    }
  }
}

TEST_F(FileLayerFaults, AFailedFsyncIsNeverRepeatedAndTheCreatedFileIsNotPutInPlace) {
  Start("WWWW");
  // The fault outlasts any retry, and the waiting Ws would grant one: a repeated fsync would show
  // in the count. A repeat can't be relied on, as the system may report success after it has
  // dropped the unwritten data.
  host::InjectFault(host::FileOp::kFsync, 1, EIO, 100);
  host::BlockFile file;
  ASSERT_EQ(host::CreateBlockFile(file, dir.File("NEW.DAT"), 16), 0);
  char block[16] = {};
  ASSERT_EQ(host::WriteBlock(file, 0, block), 0);
  // The fsync happens here, on closing; creating and writing went through with the fault already
  // armed.
  EXPECT_EQ(host::CloseBlockFile(file), 160);
  EXPECT_TRUE(test::Snapshots().empty());  // no one was asked
  EXPECT_EQ(host::FileOpCount(host::FileOp::kFsync), 1);
  EXPECT_FALSE(test::FileExists(dir.File("NEW.DAT")));
}

TEST_F(FileLayerFaults, ARetryRepeatsTheCallAsLongAsTheFaultLasts) {
  Start("WWN");
  // The fault lasts five calls but N ends it at the third: two retries after the first failure
  // make three prompts and three renames.
  host::InjectFault(host::FileOp::kRename, 1, EIO, 5);
  test::WriteFile(dir.File("A.DAT"), "a");
  EXPECT_EQ(host::RenameFile(dir.File("A.DAT"), dir.File("B.DAT")), 160);
  EXPECT_EQ(test::Snapshots().size(), 3u);
  EXPECT_EQ(host::FileOpCount(host::FileOp::kRename), 3);
  EXPECT_TRUE(test::FileExists(dir.File("A.DAT")));
}

// The hidden files of a directory (those of unfinished creates).
std::vector<std::string> HiddenFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
  return names;
}

TEST(TerminationSignals, RemoveTheFilesStillBeingCreated) {
  for (int sig : {SIGTERM, SIGHUP}) {
    TempDir dir;
    test::WriteFile(dir.File("ALT.TXT"), "alt\r\n");
    // Output still buffered would be copied into the child by the fork and could be written twice.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
      // Installed in the child alone, so the test program keeps its own signal handling.
      host::InstallTerminationCleanup();
      host::TextFile text;
      host::BlockFile block;
      // One file replaces an existing one, the other is new; both are still open when the signal
      // comes.
      if (host::CreateTextFile(text, dir.File("ALT.TXT")) != 0 || host::CreateBlockFile(block, dir.File("NEU.DTA"), 16) != 0)
        ::_exit(1);
      host::WriteTextLine(text, "neu");
      ::raise(sig);
      ::_exit(2);  // not reached
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The child must die of the signal itself, not exit after cleaning up. Exit status 1 means a
    // create failed, 2 that the signal did not end it.
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(HiddenFiles(dir.path()).empty());
    // The old text is untouched because the new line had gone to a file not yet put in its place.
    EXPECT_EQ(test::ReadFile(dir.File("ALT.TXT")), "alt\r\n");
    EXPECT_FALSE(test::FileExists(dir.File("NEU.DTA")));
  }
}

}  // namespace
}  // namespace kalvost
