// Envelope layouts: the line format, the editor's walk, and MAKEENVELOPE,
// MODIFYENVELOPE and /ENVELOPE driven by keys, checked byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "console/console_state.h"
#include "envelopes/envelope.h"
#include "platform/file_results.h"
#include "platform/screen.h"
#include "run/resources.h"
#include "shell/startup.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using test::Type;
using test::keys::kEnter;
using test::keys::kEsc;

// Leaves the editor and confirms the save question.
const std::string kSave = kEsc + "j";

// Line 1 and six copies of another line.
std::string Layout(const std::string& first, const std::string& other) {
  return test::CrLfLines({first, other, other, other, other, other, other});
}

class EnvelopeCommand : public ::testing::Test {
 protected:
  void SetUp() override { test::InstallResources(dir.path()); }
  // Runs the keyword on the keys; the bytes of `file` afterwards, or
  // "<none>" when there is no such file.
  std::string Run(const std::string& keyword, const std::string& keys, const std::string& file) {
    test::RunProgramHeadless({keyword}, keys);
    return test::FileExists(dir.File(file)) ? test::ReadFile(dir.File(file)) : "<none>";
  }
  test::TempDir dir;
};

TEST_F(EnvelopeCommand, ANewLayoutSavedWithoutInputHoldsSevenEmptyLines) {
  EXPECT_EQ(Run("MAKEENVELOPE", Type("BRIEF") + kSave, "BRIEF.ENV"), Layout("@@@@@@@", "@@@@@@@"));
}

TEST_F(EnvelopeCommand, SharedEntriesOfLineOneStandOnEveryLine) {
  // Entries 1-5 of line 1, then Esc on entry 4 of line 2.
  std::string keys = Type("BRIEF") + "2" + kEnter + "y" + kEnter + "15" + kEnter + "1b" + kEnter + "Hello" + kEnter;
  EXPECT_EQ(Run("MAKEENVELOPE", keys + kSave, "BRIEF.ENV"), Layout("2@Y@15@1B@Hello@@@", "2@Y@15@@@@@"));
}

TEST_F(EnvelopeCommand, EntryTwoTakesTheAnswersItsHelpOffers) {
  // The help reads "J oder N (Y/N)"; the file holds Y or N.
  struct Case {
    std::string typed, stored;
  } cases[] = {{"j", "Y"}, {"J", "Y"}, {"y", "Y"}, {"N", "N"}, {"n", "N"}, {"x", ""}};
  for (const Case& c : cases) {
    fs::remove(dir.File("BRIEF.ENV"));
    std::string keys = Type("BRIEF") + kEnter + c.typed + kEnter + kSave;
    std::string shared = "@" + c.stored + "@@";
    EXPECT_EQ(Run("MAKEENVELOPE", keys, "BRIEF.ENV"), Layout(shared + "@@@@", shared + "@@@@")) << c.typed;
  }
}

TEST_F(EnvelopeCommand, NothingIsWrittenAfterEscAtTheQuestion) {
  EXPECT_EQ(Run("MAKEENVELOPE", Type("BRIEF") + "2" + kEsc + kEsc, "BRIEF.ENV"), "<none>");
  EXPECT_EQ(Run("MAKEENVELOPE", kEsc, "BRIEF.ENV"), "<none>");
  // No name: nothing at all, not even a hidden ".ENV".
  EXPECT_EQ(Run("MAKEENVELOPE", Type("") + kSave, ".ENV"), "<none>");
}

TEST_F(EnvelopeCommand, ReadLayoutIsCompletedAndCarriesEntriesSixAndSeven) {
  // Three lines only; line 2 has shared entries of its own, line 3 too few
  // entries.
  test::WriteFile(dir.File("ALT.ENV"), test::CrLfLines({"1@N@22@0D0A@Anna@six@seven@", "5@Y@99@41@Bert@x6@x7@", "@@@"}));
  auto expected = [](const std::string& shared) {
    return test::CrLfLines({shared + "0D0A@Anna@six@seven@", shared + "41@Bert@x6@x7@", shared + "@@@@", shared + "@@@@",
                  shared + "@@@@", shared + "@@@@", shared + "@@@@"});
  };
  EXPECT_EQ(Run("MODIFYENVELOPE", Type("ALT.ENV") + kSave, "ALT.ENV"), expected("1@N@22@"));
  // An edit of line 1's shared entry reaches every line.
  std::string keys = Type("ALT.ENV") + test::keys::kCtrlF3 + "3" + kEnter + kSave;
  EXPECT_EQ(Run("MODIFYENVELOPE", keys, "ALT.ENV"), expected("3@N@22@"));
}

TEST_F(EnvelopeCommand, AppendsEnvToANameWithoutExtension) {
  fs::create_directory(dir.File("post.fach"));
  struct Case {
    std::string typed, file;
  } cases[] = {
      {"BRIEF", "BRIEF.ENV"},
      {"brief", "brief.env"},
      {"BRIEF.TXT", "BRIEF.TXT"},
      {"post.fach/brief", "post.fach/brief.env"},  // a dot in a directory does not count
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run("MAKEENVELOPE", Type(c.typed) + kSave, c.file), Layout("@@@@@@@", "@@@@@@@")) << c.typed;
    fs::remove(dir.File(c.file));  // names are found whatever their case
  }
}

TEST_F(EnvelopeCommand, EnterWalksTheEntriesWithMarkerAndHelp) {
  // The name prompt reads 7 keys; then every Enter is one prompt of the
  // editor, through line 1, lines 2-7 and round to entry 1 of line 1.
  test::StartRecording(Type("BRIEF") + std::string(17, '\r') + kEsc);
  RunProgram({"MAKEENVELOPE"});
  struct Step {
    int row, help;
  };
  std::vector<Step> steps = {{4, 23}, {5, 24}, {6, 25}};
  for (int row = 8; row <= 21; row += 2) {
    steps.push_back({row, 26});
    steps.push_back({row + 1, 30});
  }
  steps.push_back({4, 23});
  const auto& shots = test::Snapshots();
  ASSERT_GE(shots.size(), 7 + steps.size());
  for (std::size_t n = 0; n < steps.size(); ++n) {
    const host::ScreenGrid& g = shots[7 + n];
    for (int row = 4; row <= 21; ++row) {
      if (row == 7) continue;  // the caption
      EXPECT_EQ(test::SnapshotText(g, row, 1, 1), row == steps[n].row ? ">" : " ") << "step " << n << " row " << row;
    }
    const std::string& help = Message(steps[n].help);
    EXPECT_EQ(test::SnapshotText(g, 22, 1, static_cast<int>(help.size())), help) << "step " << n;
  }
  // The captions stand on rows 3 and 7.
  EXPECT_EQ(test::SnapshotText(shots[7], 3, 1, static_cast<int>(Message(29).size())), Message(29));
  EXPECT_EQ(test::SnapshotText(shots[7], 7, 1, static_cast<int>(Message(28).size())), Message(28));
}

TEST_F(EnvelopeCommand, MenuComesBackAfterARefusedNameAndASaveAndEndsOnEsc) {
  test::WriteFile(dir.File("BRIEF.ENV"), "alt\r\n");
  std::string keys = "n" + Type("BRIEF") + kEsc    // refused: message 9, closed
                     + "n" + Type("NEU") + kSave   // a new layout
                     + "a" + Type("NEU.ENV") + test::keys::kCtrlF3 + "7" + kSave  // and changed
                     + kEsc;
  test::StartRecording(keys);
  RunProgram({"/ENVELOPE"});
  EXPECT_TRUE(test::MessageShown(9));
  EXPECT_EQ(test::ReadFile(dir.File("BRIEF.ENV")), "alt\r\n");
  EXPECT_EQ(test::ReadFile(dir.File("NEU.ENV")), Layout("7@@@@@@@", "7@@@@@@@"));
  // The last key the program read was the Esc at the menu.
  const host::ScreenGrid& last = test::Snapshots().back();
  EXPECT_EQ(test::SnapshotText(last, 25, 1, static_cast<int>(Message(47).size())), Message(47));
}

TEST_F(EnvelopeCommand, AFailingWriteEndsWithARunErrorAndKeepsTheOldFile) {
  test::WriteFile(dir.File("ALT.ENV"), "alt\r\n");
  std::string screen;
  {
    test::FileSizeLimit full(0);
    screen = test::RunProgramHeadless({"MODIFYENVELOPE"}, Type("ALT.ENV") + kSave);
  }
  EXPECT_NE(screen.find("DOS Fehler: 101"), std::string::npos) << screen;
  EXPECT_EQ(test::ReadFile(dir.File("ALT.ENV")), "alt\r\n");
}

TEST_F(EnvelopeCommand, APickedLayoutThatCannotBeReadIsReportedAndLeftAlone) {
  // Listed, but not readable; the directory is open to writing, so a save
  // of the default layout could replace it.
  test::WriteFile(dir.File("X.ENV"), "1@N@@@@@@\r\n");
  ::chmod(dir.File("X.ENV").c_str(), 0);
  ::chmod(dir.path().c_str(), 0777);
  int result = test::RunWithoutRoot([] {
    test::StartRecording(Type("X.ENV") + kEsc + kSave);
    RunProgram({"MODIFYENVELOPE"});
    // Neither the editor nor the save question was shown.
    bool edited = std::any_of(test::Snapshots().begin(), test::Snapshots().end(), [](const host::ScreenGrid& g) {
      return test::SnapshotText(g, 3, 1, static_cast<int>(Message(29).size())) == Message(29) ||
             test::SnapshotText(g, 25, 1, static_cast<int>(Message(49).size())) == Message(49);
    });
    return test::MessageShown(10) && !edited ? 1 : 0;
  });
  EXPECT_EQ(result, 1);
  ::chmod(dir.File("X.ENV").c_str(), 0644);
  EXPECT_EQ(test::ReadFile(dir.File("X.ENV")), "1@N@@@@@@\r\n");
}

TEST_F(EnvelopeCommand, ALayoutInAReadOnlyDirectoryIsReportedAndKeptAsItWas) {
  fs::create_directory(dir.File("ro"));
  test::WriteFile(dir.File("ro/ALT.ENV"), "alt\r\n");
  ::chmod(dir.File("ro").c_str(), 0555);
  ::chmod(dir.path().c_str(), 0755);
  int shown = test::RunWithoutRoot([] {
    test::StartRecording(Type("ro/ALT.ENV") + "5" + kSave);
    RunProgram({"MODIFYENVELOPE"});
    return test::MessageShown(10) ? 1 : 0;
  });
  EXPECT_EQ(shown, 1);
  ::chmod(dir.File("ro").c_str(), 0755);
  EXPECT_EQ(test::ReadFile(dir.File("ro/ALT.ENV")), "alt\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("ro")), fs::directory_iterator()), 1);
}

TEST_F(EnvelopeCommand, AnUnreadableOrUnnamedLayoutIsNeverWritten) {
  // A layout that cannot be opened leaves no name and the default layout;
  // a save without a name, or onto a directory, is reported and writes
  // nothing.
  test::StartRecording("");
  envelopes.envelopeName = "FEHLT.ENV";
  EXPECT_EQ(ReadEnvelope(), host::fileerr::kFileNotFound);
  EXPECT_TRUE(envelopes.envelopeName.empty());
  for (int j = 1; j <= 7; ++j) EXPECT_EQ(envelopes.envelopeLines[static_cast<std::size_t>(j)].str(), "@@@@@");
  EXPECT_FALSE(WriteEnvelope());
  EXPECT_TRUE(test::MessageShown(8));

  fs::create_directory(dir.File("ORDNER.ENV"));
  envelopes.envelopeName = "ORDNER.ENV";
  EXPECT_FALSE(WriteEnvelope());
  EXPECT_TRUE(test::MessageShown(10));
  EXPECT_TRUE(fs::is_directory(dir.File("ORDNER.ENV")));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"KALVOST.DTE", "KALVOST.HLP", "KALVOST.MSG", "ORDNER.ENV"}));
}

}  // namespace
}  // namespace kalvost
