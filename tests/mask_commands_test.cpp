// The mask commands end to end: MAKENEWDATAFILE, MASKEKOPIEREN, EDITMASK.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/screen.h"
#include "shell/resources.h"
#include "shell/startup.h"
#include "exchange_fixtures.h"
#include "storage_fixtures.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using namespace test::keys;
using test::CrLfLines;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

std::vector<std::string> FilesStartingWith(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

const std::string kHeaders = "ADR@@@@@@@\r\n@@@@@@@\r\n@@@@@@\r\n@@@@@@\r\n";
// Name and PLZ indexed; the sorted order is PLZ, Ort, Name.
const std::string kSource =
    kHeaders + CrLfLines({"Name@5@2@15@30@0@10@@", "Ort@3@40@50@20@0@0@@", "PLZ@3@2@8@5@0@5@@"});
const std::string kSorted =
    kHeaders + CrLfLines({"PLZ@3@2@8@5@0@5@@", "Ort@3@40@50@20@0@0@@", "Name@5@2@15@30@0@10@@"});

class MaskCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InstallResources(dir.path());
    WriteFile(dir.File("ADR.MSK"), kSource);
  }
  // Picks ADR.MSK and types the new name.
  static std::string Copy(const std::string& name) { return kCtrlF3 + "ADR.MSK" + kEnter + name + kEnter; }
  void Run(const std::string& keyword, const std::string& keys) {
    test::StartRecording(keys);
    RunProgram({keyword});
  }
  TempDir dir;
};

TEST_F(MaskCommands, NewDataFileMakesTheSortedMaskTheDataFileTheExtensionFileAndEmptyIndexes) {
  Run("MAKENEWDATAFILE", Copy("KUNDEN") + kEsc + "b");
  EXPECT_EQ(ReadFile(dir.File("KUNDEN.MSK")), kSorted);
  EXPECT_EQ(ReadFile(dir.File("KUNDEN.DTA")), test::HeaderRecord(256, -1, 0, 0, 1));
  EXPECT_EQ(ReadFile(dir.File("KUNDEN.EXT")), test::HeaderRecord(812, -1, 0, 0, 1));
  // PLZ is field 1 now, Name field 3.
  EXPECT_EQ(ReadFile(dir.File("KUNDEN.1ID")), test::IndexFileImage(5, {}));
  EXPECT_EQ(ReadFile(dir.File("KUNDEN.3ID")), test::IndexFileImage(10, {}));
  EXPECT_EQ(FilesStartingWith(dir.path(), "KUNDEN"),
            (std::vector<std::string>{"KUNDEN.1ID", "KUNDEN.3ID", "KUNDEN.DTA", "KUNDEN.EXT", "KUNDEN.MSK"}));
  EXPECT_EQ(ReadFile(dir.File("ADR.MSK")), kSource);
}

TEST_F(MaskCommands, NewDataFileNamesFollowTheCaseOfTheTypedName) {
  Run("/new", Copy("kunden") + kEsc + "b");
  EXPECT_EQ(FilesStartingWith(dir.path(), "kunden"),
            (std::vector<std::string>{"kunden.1id", "kunden.3id", "kunden.dta", "kunden.ext", "kunden.msk"}));
}

TEST_F(MaskCommands, NewDataFileLeftWithEscDeletesTheNewMask) {
  Run("MAKENEWDATAFILE", Copy("KUNDEN") + kEsc + kEsc);
  EXPECT_EQ(FilesStartingWith(dir.path(), "KUNDEN"), std::vector<std::string>{});
  // Going on first and leaving with Esc later also removes it.
  Run("MAKENEWDATAFILE", Copy("KUNDEN") + kEsc + "w" + kEsc + kEsc);
  EXPECT_EQ(FilesStartingWith(dir.path(), "KUNDEN"), std::vector<std::string>{});
}

TEST_F(MaskCommands, NewDataFileRefusesAnExistingDataFileAndKeepsTheNewMask) {
  WriteFile(dir.File("KUNDEN.DTA"), "alt");
  Run("MAKENEWDATAFILE", Copy("KUNDEN") + kEsc + "b");
  EXPECT_TRUE(test::MessageShown(9));
  EXPECT_EQ(ReadFile(dir.File("KUNDEN.DTA")), "alt");
  EXPECT_EQ(ReadFile(dir.File("KUNDEN.MSK")), kSorted);
  EXPECT_EQ(FilesStartingWith(dir.path(), "KUNDEN"), (std::vector<std::string>{"KUNDEN.DTA", "KUNDEN.MSK"}));
}

TEST_F(MaskCommands, NewDataFileSaysWhenTheDataOrExtensionFileCannotBeMade) {
  // A directory of the name is no file, so the name counts as free.
  fs::create_directory(dir.File("KUNDEN.DTA"));
  Run("MAKENEWDATAFILE", Copy("KUNDEN") + kEsc + "b");
  EXPECT_TRUE(test::MessageShown(12));
  EXPECT_EQ(ReadFile(dir.File("KUNDEN.MSK")), kSorted);
  EXPECT_EQ(FilesStartingWith(dir.path(), "KUNDEN"), (std::vector<std::string>{"KUNDEN.DTA", "KUNDEN.MSK"}));
  // Without the extension file the data file and its indexes are still made.
  fs::create_directory(dir.File("NEU.EXT"));
  Run("MAKENEWDATAFILE", Copy("NEU") + kEsc + "b");
  EXPECT_TRUE(test::MessageShown(12));
  EXPECT_EQ(ReadFile(dir.File("NEU.DTA")), test::HeaderRecord(256, -1, 0, 0, 1));
  EXPECT_EQ(ReadFile(dir.File("NEU.1ID")), test::IndexFileImage(5, {}));
}

TEST_F(MaskCommands, NewDataFileStopsWhenTheCopyIsRefusedOrCannotBeMade) {
  WriteFile(dir.File("KUNDEN.MSK"), "alt\r\n");
  Run("MAKENEWDATAFILE", Copy("KUNDEN") + kEsc + "b");
  EXPECT_TRUE(test::MessageShown(9));
  EXPECT_EQ(FilesStartingWith(dir.path(), "KUNDEN"), std::vector<std::string>{"KUNDEN.MSK"});
  EXPECT_EQ(ReadFile(dir.File("KUNDEN.MSK")), "alt\r\n");
  // A directory of the new mask's name is no file, but no mask can be made there.
  fs::create_directory(dir.File("NEU.MSK"));
  Run("MAKENEWDATAFILE", Copy("NEU") + kEsc + "b");
  EXPECT_TRUE(test::MessageShown(10));
  EXPECT_EQ(FilesStartingWith(dir.path(), "NEU"), std::vector<std::string>{"NEU.MSK"});
  EXPECT_TRUE(fs::is_directory(dir.File("NEU.MSK")));
}

TEST_F(MaskCommands, CopyMaskCopiesTheHeaderAndTheFieldLinesOnly) {
  // 22 field lines: the copy holds the 4 header lines and the first 20.
  std::vector<std::string> fields;
  for (int i = 1; i <= 22; ++i) fields.push_back("F" + std::to_string(i) + "@" + std::to_string(i) + "@1@10@3@0@0@@");
  WriteFile(dir.File("ADR.MSK"), kHeaders + CrLfLines(fields));
  const std::string copied = kHeaders + CrLfLines(std::vector<std::string>(fields.begin(), fields.begin() + 20));
  Run("MASKEKOPIEREN", Copy("NEU"));
  EXPECT_EQ(ReadFile(dir.File("NEU.MSK")), copied);
  // An existing name is refused and left as it is.
  Run("/COPYMASK", Copy("NEU") + kEsc);
  EXPECT_TRUE(test::MessageShown(9));
  EXPECT_EQ(ReadFile(dir.File("NEU.MSK")), copied);
}

TEST_F(MaskCommands, EditMaskHeaderLines) {
  struct Case {
    const char* what;
    std::string header;  // the header line given
    std::string keys;    // choice of the line and the entries typed
    int line;
    std::string written;
  };
  const std::string keep3 = kEnter + kEnter + kEnter;
  const Case cases[] = {
      {"line 3: six entries, only the first three upper-cased", "ab@cd@ef@gh@ij@kl@", "3" + keep3 + kEnter +
       kCtrlF3 + "xy" + kEnter + kEnter, 3, "AB@CD@EF@gh@xy@kl@"},
      {"a rest without @ is dropped, the line rebuilt from all entries", "A@B", "1" + kEsc, 1, "A@@@@@@@"},
      {"line 2: all upper case, entries 6 and 7 take codes only", "@@@@@@@",
       "2" + kCtrlF3 + "kunde" + kEnter + kEnter + keep3 + "ab+1;" + kEnter + "c:\\x" + kEnter, 2,
       "KUNDE@@@@@+1;@:\\@"},
      {"Esc keeps what was typed before it", "a@b@c@d@e@f@", "4" + kCtrlF3 + "x" + kEnter + kCtrlF3 + "y" + kEsc, 4,
       "X@Y@c@d@e@f@"},
      {"a line of 80 characters stays cut to 80", std::string(79, 'q') + "@", "1" + kEnter + kEsc, 1,
       std::string(79, 'Q') + "@@@@@@@"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> headers = {"H1@", "H2@", "H3@", "H4@"};
    headers[static_cast<std::size_t>(c.line - 1)] = c.header;
    // A field on row 0 and an unlabelled line: the unsorted write keeps the
    // first and drops the second.
    WriteFile(dir.File("ADR.MSK"),
              CrLfLines(headers) + CrLfLines({"Null@0@2@10@5@0@0@@", "@@@@@@@@", "B@03@2@10@5@0@0@@"}));
    Run("EDITMASK", kCtrlF3 + "ADR.MSK" + kEnter + c.keys + "b");
    headers[static_cast<std::size_t>(c.line - 1)] = c.written.substr(0, 80);
    EXPECT_EQ(ReadFile(dir.File("ADR.MSK")),
              CrLfLines(headers) + CrLfLines({"Null@0@2@10@5@0@0@@", "B@3@2@10@5@0@0@@"}))
        << c.what;
  }
}

}  // namespace
}  // namespace kalvost
