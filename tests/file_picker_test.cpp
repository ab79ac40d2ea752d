// The file picker on real directories: first listing, acceptance, refusal,
// moving around by typing, the 255-name limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "console/file_picker.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/list_box.h"
#include "console/screen_writer.h"
#include "platform/screen.h"
#include "platform/strings.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "shell/startup.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using namespace test::keys;
using test::TempDir;
using test::WriteFile;

// Clears the edit line and types a path.
std::string Type(const std::string& path) { return kCtrlF3 + path; }

// Runs the picker with the keys, from the current directory.
void Pick(const std::string& keys, const std::string& preselected, const std::string& extension) {
  test::StartRecording(keys);
  shell.startDirectory = CurrentDirectory();
  console.preselectedName = preselected;
  console.defaultExtension = extension;
  PickFile(14);
}

TEST(FilePicker, FirstListingFromTheDefaultExtensionOrThePreselection) {
  TempDir dir;
  WriteFile(dir.File("B.MSK"), "");
  WriteFile(dir.File("a.msk"), "");
  WriteFile(dir.File("C.DTA"), "");
  fs::create_directory(dir.File("DATA"));
  WriteFile(dir.File("DATA/KUNDEN.DTA"), "");
  WriteFile(dir.File("DATA/ADR.DTA"), "");
  std::string start = CurrentDirectory();

  Pick(kEnter, "", ".MSK");
  EXPECT_EQ(console.pickedPath.str(), start + "a.msk");  // sorted without regard to case
  EXPECT_EQ(test::SnapshotText(test::Snapshots()[0], 8, 6, static_cast<int>(start.size())), start);

  Pick(kEnter, "DATA/KUNDEN.DTA", ".DTA");
  EXPECT_EQ(console.pickedPath.str(), "DATA/KUNDEN.DTA");
  EXPECT_EQ(test::SnapshotText(test::Snapshots()[0], 1, 1, 15), "DATA/KUNDEN.DTA");
  // The pattern comes from the name's last part: a dot in a directory name
  // does not make it.
  fs::create_directory(dir.File("V1.0"));
  WriteFile(dir.File("V1.0/A.DTA"), "");
  WriteFile(dir.File("V1.0/B.DTA"), "");
  WriteFile(dir.File("V1.0/C.TXT"), "");
  Pick(kEnter, "V1.0/B.DTA", ".MSK");
  EXPECT_EQ(console.fileCount, 2);
  EXPECT_EQ(console.pickedPath.str(), "V1.0/B.DTA");
  Pick(kEsc, "V1.0/ALLE", ".TXT");
  EXPECT_EQ(console.fileCount, 1);
  EXPECT_EQ(console.pickedPath.str(), "");
  EXPECT_EQ(console.keyEvent.keyChar, 27);
}

TEST(FilePicker, TypedNamesAreFoundWhateverTheirCase) {
  TempDir dir;
  WriteFile(dir.File("ADRESSEN.DTA"), "");
  WriteFile(dir.File("Jahresabschluss-2026.dta"), "");
  Pick(Type("adressen.dta") + kEnter, "", ".DTA");
  EXPECT_EQ(console.pickedPath.str(), "adressen.dta");
  Pick(kDown + kEnter, "", ".DTA");
  EXPECT_EQ(console.pickedPath.str(), CurrentDirectory() + "Jahresabschluss-2026.dta");
}

TEST(FilePicker, NamesDifferingOnlyInCase) {
  TempDir dir;
  WriteFile(dir.File("ADR.DTA"), "");
  WriteFile(dir.File("adr.dta"), "");
  // Both are listed, in a fixed order; each is picked as listed.
  Pick(kDown + kEnter, "", ".DTA");
  EXPECT_EQ(console.pickedPath.str(), CurrentDirectory() + "adr.dta");
  // A spelling of neither is refused with its own text, and the listing
  // shows both again.
  Pick(Type("Adr.dta") + kEnter + kEsc + kEnter, "", ".DTA");
  EXPECT_EQ(console.pickedPath.str(), "ADR.DTA");
  bool told = std::any_of(test::Snapshots().begin(), test::Snapshots().end(), [](const host::ScreenGrid& g) {
    return test::SnapshotText(g, 24, 1, 29) == "Name nicht eindeutig: Adr.dta";
  });
  EXPECT_TRUE(told);
}

TEST(FilePicker, RefusedNamesAreListedAloneAndNeverAccepted) {
  TempDir dir;
  WriteFile(dir.File("SETUP.EXE"), "");
  WriteFile(dir.File("M\xC3\x9cLLER.DTA"), "");  // an umlaut in the host name
  WriteFile(dir.File("PREIS$.DTA"), "");
  WriteFile(dir.File("GUT.DTA"), "");
  struct Case {
    std::string keys;
    const char* listed;  // CP437
  };
  // "$" and umlauts cannot be typed into the path; such names are chosen in
  // the list (GUT, MÜLLER, PREIS$ in this order).
  const Case cases[] = {{Type("SETUP.EXE") + kEnter, "SETUP.EXE"},
                        {Type("setup.exe") + kEnter, "SETUP.EXE"},
                        {kDown + kEnter, "M\x9ALLER.DTA"},
                        {kDown + kDown + kEnter, "PREIS$.DTA"}};
  for (const Case& c : cases) {
    Pick(c.keys + kEnter + kEsc, "", ".DTA");
    EXPECT_EQ(console.pickedPath.str(), "") << c.listed;
    EXPECT_EQ(console.fileCount, 1) << c.listed;
    EXPECT_EQ(console.fileList[1].str(), c.listed) << c.listed;
  }
}

TEST(FilePicker, APatternOrAMissingNameGivesANewListing) {
  TempDir dir;
  WriteFile(dir.File("A.TXT"), "");
  WriteFile(dir.File("B.TXT"), "");
  WriteFile(dir.File("C.DTA"), "");
  Pick(Type("*.TXT") + kEnter + kDown + kEnter, "", ".DTA");
  EXPECT_EQ(console.pickedPath.str(), "B.TXT");
  Pick(Type("FEHLT.DTA") + kEnter + kEsc, "", ".DTA");
  EXPECT_EQ(console.fileCount, 0);
  EXPECT_EQ(console.pickedPath.str(), "");
  EXPECT_EQ(host::Screen().beeps, 1);
}

// The help page over the list keeps its own copy of the screen, so the
// list still takes itself away when the picker returns.
TEST(FilePicker, TheHelpPageOverTheListLeavesNoListBehind) {
  TempDir dir;
  test::InstallResources(dir.path());
  WriteFile(dir.File("A.DTA"), "");
  test::StartRecording(kF10 + kEsc + kEnter);
  shell.programBase = dir.File("KALVOST");
  shell.startDirectory = CurrentDirectory();
  console.defaultExtension = ".DTA";
  console.currentAttr = console.normalAttr;
  for (int row = 3; row <= 23; ++row) WriteAt(row, 1, std::string(80, 'u'));
  PickFile(14);
  EXPECT_EQ(console.pickedPath.str(), CurrentDirectory() + "A.DTA");
  EXPECT_EQ(test::SnapshotText(test::Snapshots().at(1), 3, 3, 20), "Tasten beim Eingeben");
  for (int row = 3; row <= 23; ++row) EXPECT_EQ(host::TextAt(row, 1, 80), std::string(80, 'u')) << "row " << row;
  EXPECT_EQ(console.windowDepth, 0);
}

TEST(FilePicker, TypingADirectoryListsIt) {
  TempDir dir;
  fs::create_directory(dir.File("Archiv"));
  WriteFile(dir.File("Archiv/ALT.DTA"), "");
  WriteFile(dir.File("NEU.DTA"), "");
  // With or without the closing slash, in any case, the pattern is kept.
  for (const std::string& typed : {dir.File("archiv"), dir.File("Archiv/")}) {
    Pick(Type(typed) + kEnter + kEnter, "", ".DTA");
    std::string listed = typed.back() == '/' ? typed : typed + "/";
    EXPECT_EQ(console.pickedPath.str(), listed + "ALT.DTA") << typed;
  }
  // A name refused before does not become the pattern of the directory.
  WriteFile(dir.File("Archiv/ALT.MSK"), "");
  Pick(Type("FEHLT.DTA") + kEnter + Type("Archiv") + kEnter + kEnter, "", ".DTA");
  EXPECT_EQ(console.fileCount, 1);
  EXPECT_EQ(console.pickedPath.str(), "Archiv/ALT.DTA");
  // A typed pattern does.
  Pick(Type("*.MSK") + kEnter + Type("Archiv/") + kEnter + kEnter, "", ".DTA");
  EXPECT_EQ(console.pickedPath.str(), "Archiv/ALT.MSK");
}

TEST(FilePicker, WorksFromADirectoryDeeperThanAnyField) {
  TempDir dir;
  std::string start = dir.path() + "/" + std::string(40, 'a') + "/" + std::string(40, 'b') + "/Daten.v2";
  fs::create_directories(start);
  fs::current_path(start);
  WriteFile("ADR.DTA", "");
  WriteFile("KUNDEN.DTA", "");
  start += "/";
  ASSERT_GT(start.size(), 100u);
  // The highlighted name as listed; the edit line shows the path by its end.
  Pick(kDown + kEnter, "", ".DTA");
  EXPECT_EQ(console.fileCount, 2);
  EXPECT_EQ(console.pickedPath.str(), start + "KUNDEN.DTA");
  const host::ScreenGrid& first = test::Snapshots()[0];
  int column = static_cast<int>(Message(14).size()) + 2;
  int width = PromptWidth(14, kPathFieldWidth);
  std::string line = test::SnapshotText(first, 24, column, width);
  line.erase(line.find_last_not_of(' ') + 1);
  EXPECT_EQ(line, ".../Daten.v2/ADR.DTA");  // room is left to type another name
  // The frame's title, the directory, keeps its end too.
  std::string frame = test::SnapshotText(first, 8, 6, 74);
  EXPECT_EQ(frame.substr(0, 3), "...");
  EXPECT_EQ(frame.substr(frame.size() - 12), "bb/Daten.v2/");
  // Editing the shortened line: "..." stands for the part cut off.
  Pick(kEnd + kBackspace + kBackspace + kBackspace + kBackspace + kBackspace + kBackspace + kBackspace +
           "KUNDEN.DTA" + kEnter,
       "", ".DTA");
  EXPECT_EQ(console.pickedPath.str(), start + "KUNDEN.DTA");
  fs::current_path(dir.path());
}

// "..." only shows that the start of a path is out of view: every key
// edits the real path. Deleting a dot of ".../bbb.../X/ADR.DTA" once made
// "../bbb.../X/ADR.DTA", here another data set, and Enter took it.
TEST(FilePicker, AShortenedPathIsEditedWhereTheDotsStand) {
  TempDir dir;
  const std::string a40(40, 'a'), b40(40, 'b');
  fs::create_directories(dir.File(b40 + "/X"));
  WriteFile(dir.File(b40 + "/X/ADR.DTA"), "");  // ../bbb.../X/ADR.DTA from work/
  const std::string deep = a40 + "/" + b40 + "/X/";
  fs::create_directories(dir.File("work/" + deep));
  fs::current_path(dir.File("work"));
  WriteFile(deep + "ADR.DTA", "");
  const int column = static_cast<int>(Message(14).size()) + 2;
  const int width = PromptWidth(14, kPathFieldWidth);
  struct Case {
    std::string keys;
    std::size_t keyCount;
    std::string shown;   // the start of the edit line after the keys
    std::string picked;  // after Enter (and Esc on the listing it leads to)
    std::string listed;  // the directory of that listing
  } cases[] = {
      // The cursor starts on the first character after the dots.
      {kDel, 1, "..." + b40 + "/X/ADR.DTA", "", a40 + b40 + "/X/"},
      // Backspace there first brings the characters before it into view.
      {kBackspace, 1, "..." + std::string(31, 'a') + "/" + b40.substr(0, 31), deep + "ADR.DTA", ""},
      {kBackspace + kBackspace, 2, "..." + std::string(30, 'a') + "/" + b40.substr(0, 30), "",
       a40.substr(1) + "/" + b40 + "/X/"},
      // Home shows the start: no dots are left to delete.
      {kHome + kDel, 2, a40.substr(1) + "/" + b40.substr(0, 20), "", a40.substr(1) + "/" + b40 + "/X/"},
  };
  for (const Case& c : cases) {
    Pick(c.keys + kEnter + kEsc, deep + "ADR.DTA", ".DTA");
    EXPECT_EQ(console.pickedPath.str(), c.picked) << c.keys;
    std::string line = test::SnapshotText(test::Snapshots().at(c.keyCount), 24, column, width);
    EXPECT_EQ(line.substr(0, c.shown.size()), c.shown) << c.keys;
    // The listing the edited path led to: the path as edited, never ../
    if (!c.listed.empty()) {
      EXPECT_EQ(console.editedPath.str(), c.listed) << c.keys;
    }
  }
  fs::current_path(dir.path());
}

// A start directory that code page 437 cannot name (Cyrillic, CJK, bytes
// that are no UTF-8) once listed nothing: its name in the code page leads
// nowhere on the host. It is listed as "./", and what is picked there opens.
TEST(FilePicker, AStartDirectoryTheCodePageCannotNameIsListedAndItsFilesOpen) {
  for (const std::string name : {"\u0414\u0430\u043d\u043d\u044b\u0435", "\u6570\u636e", "Daten\xC4"}) {
    TempDir dir;
    test::InstallResources(dir.path());
    fs::create_directory(dir.File(name));
    for (const auto& entry : fs::directory_iterator(std::string(KALVOST_SOURCE_DIR) + "/examples"))
      fs::copy_file(entry.path(), dir.File(name) + "/" + entry.path().filename().string());
    fs::remove(dir.File(name) + "/ADRESSEN.1ID");
    fs::current_path(dir.File(name));
    test::RunProgramHeadless({"RESTOREINDEX"}, kEnter);
    EXPECT_EQ(shell.dataName.str(), "./ADRESSEN.DTA") << name;
    EXPECT_EQ(ResultLine(), "kalvost: RESTOREINDEX: 4 Indexe von ./ADRESSEN.DTA neu erstellt (310 Datens\x84tze)")
        << name;
    EXPECT_TRUE(test::FileExists("ADRESSEN.1ID")) << name;
    fs::current_path(dir.path());
  }
}

TEST(FilePicker, ListsAtMost255NamesSorted) {
  TempDir dir;
  for (int i = 300; i >= 1; --i) WriteFile(dir.File("f" + std::to_string(i) + ".dta"), "");
  Pick(kCtrlEnd + kEnter, "", ".DTA");
  EXPECT_EQ(console.fileCount, 255);
  for (int i = 1; i < 255; ++i)
    EXPECT_LE(CompareNoCase(console.fileList[static_cast<std::size_t>(i)].view(),
                            console.fileList[static_cast<std::size_t>(i + 1)].view()),
              0);
  EXPECT_TRUE(console.fileList[256].empty());
}

}  // namespace
}  // namespace kalvost
