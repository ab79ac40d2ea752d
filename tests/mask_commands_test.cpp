// The mask commands end to end: MAKENEWDATAFILE, MASKEKOPIEREN, EDITMASK,
// and what MASKEMODIFIZIEREN and EDITMASK write, ask and refuse.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "console/line_editor.h"
#include "exchange_fixtures.h"
#include "platform/screen.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "run/shell_state.h"
#include "shell/startup.h"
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
    ResetResources();  // the texts expected are the German ones, whatever ran before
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
  test::ExpectSoundDataSet(dir.path(), "KUNDEN.DTA");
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
    // Two fields, not three field lines.
    EXPECT_EQ(result.text, ResultTextOf(kMaskSaved, {"ADR.MSK", 2})) << c.what;
  }
}

// Whether a text stood at the start of a row at any recorded key read.
bool RowShown(int row, const std::string& text) {
  return std::any_of(test::Snapshots().begin(), test::Snapshots().end(), [&](const host::ScreenGrid& g) {
    return test::SnapshotText(g, row, 1, static_cast<int>(text.size())) == text;
  });
}

TEST_F(MaskCommands, AMaskThatCannotBeReadIsReportedAndNeverWritten) {
  // Write-only for the user the file permissions hold for, in a directory
  // that user may write: a save would replace the mask.
  ::chmod(dir.path().c_str(), 0777);
  ::chmod(dir.File("ADR.MSK").c_str(), 0222);
  for (const char* keyword : {"MASKEMODIFIZIEREN", "EDITMASK"}) {
    int got = test::RunWithoutRoot([keyword] {
      test::ScopedEnv status("KALVOST_EXIT_STATUS", "1");
      test::StartRecording(kCtrlF3 + "ADR.MSK" + kEnter + kEsc + "b" + kEsc + "b");
      const int exit = RunProgram({keyword});
      return exit * 10 + (test::MessageShown(10) && result.file == "ADR.MSK" ? 1 : 0);
    });
    EXPECT_EQ(got, 21) << keyword;  // message 10, exit status 2
    ::chmod(dir.File("ADR.MSK").c_str(), 0644);
    EXPECT_EQ(ReadFile(dir.File("ADR.MSK")), kSource) << keyword;
    ::chmod(dir.File("ADR.MSK").c_str(), 0222);
  }
  ::chmod(dir.File("ADR.MSK").c_str(), 0644);
  ::chmod(dir.path().c_str(), 0755);
}

TEST_F(MaskCommands, AVisitThatChangesNothingWritesNothing) {
  // Unsorted, with a leading zero and an unlabelled line: any save would
  // rewrite it.
  const std::string mask = kHeaders + CrLfLines({"Name@5@2@15@30@0@10@@", "@@@@@@@@", "Ort@03@40@50@20@0@0@@",
                                                 "PLZ@3@2@8@5@0@5@@"});
  struct Case {
    const char* keyword;
    std::string keys;
  };
  const Case cases[] = {
      {"MASKEMODIFIZIEREN", kEsc + "b"},
      {"MASKEMODIFIZIEREN", kEsc + "w" + kTab + kTab + kEsc + "b"},  // two passes, cells passed over
      {"EDITMASK", kEsc + "b"},
      {"EDITMASK", "1" + std::string(7, '\r') + "b"},  // every entry of line 1 kept
  };
  for (const Case& c : cases) {
    WriteFile(dir.File("ADR.MSK"), mask);
    Run(c.keyword, kCtrlF3 + "ADR.MSK" + kEnter + c.keys);
    EXPECT_EQ(ReadFile(dir.File("ADR.MSK")), mask) << c.keyword << " " << c.keys.size();
    EXPECT_EQ(result.text, ResultTextOf(kFileUnchanged, {"ADR.MSK"})) << c.keyword;
  }
}

TEST_F(MaskCommands, ASaveThatMovesFieldsOfRecordsAsksFirst) {
  const std::string question = ResultTextOf(kLayoutQuestion, {});
  const std::string records = test::DataFileImage({test::RecordImage(0, "53111Bonn")});
  const std::string headerOnly = test::HeaderRecord(256, -1, 0, 0, 1);
  // The unsorted kSource: any change sorts it, and PLZ moves to the front.
  const std::string rename = kCtrlF3 + "Nom" + kEsc;
  const std::string renamedSorted =
      kHeaders + CrLfLines({"PLZ@3@2@8@5@0@5@@", "Ort@3@40@50@20@0@0@@", "Nom@5@2@15@30@0@10@@"});
  // EDITMASK drops an unlabelled line that covered characters.
  const std::string gap = kHeaders + CrLfLines({"@3@2@10@5@0@0@@", "B@4@2@10@5@0@0@@"});
  struct Case {
    const char* what;
    const char* keyword;
    std::string mask, data, keys;  // data: none when empty
    bool asked;
    std::string written;  // empty: the mask as it was
  };
  const Case cases[] = {
      {"no data file", "MASKEMODIFIZIEREN", kSource, "", rename + "b", false, renamedSorted},
      {"a data file of its header only", "MASKEMODIFIZIEREN", kSource, headerOnly, rename + "b", false, renamedSorted},
      {"records: yes saves", "MASKEMODIFIZIEREN", kSource, records, rename + "j" + "b", true, renamedSorted},
      {"records: no keeps the mask", "MASKEMODIFIZIEREN", kSource, records, rename + "n" + "b", true, ""},
      {"records: Esc keeps the mask and ends", "MASKEMODIFIZIEREN", kSource, records, rename + kEsc, true, ""},
      {"records, nothing moves", "MASKEMODIFIZIEREN", kSorted, records, kCtrlF3 + "Postleitzahl" + kEsc + "b", false,
       kHeaders + CrLfLines({"Postleitzahl@3@2@8@5@0@5@@", "Ort@3@40@50@20@0@0@@", "Name@5@2@15@30@0@10@@"})},
      {"records, the last field longer", "MASKEMODIFIZIEREN", kSorted, records,
       kDown + kDown + kTab + kTab + kTab + kTab + kCtrlF3 + "31" + kEsc + "n" + "b", true, ""},
      {"records, a field added at the end", "MASKEMODIFIZIEREN", kSorted, records,
       kUp + "Neu" + kTab + kCtrlF3 + "9" + kEsc + "b", false, kSorted + CrLfLines({"Neu@9@0@0@0@0@0@@"})},
      {"EDITMASK, records: no keeps the mask", "EDITMASK", gap, records, "1" + kCtrlF3 + "x" + kEsc + "n" + "b", true,
       ""},
  };
  for (const Case& c : cases) {
    WriteFile(dir.File("ADR.MSK"), c.mask);
    fs::remove(dir.File("ADR.DTA"));
    if (!c.data.empty()) WriteFile(dir.File("ADR.DTA"), c.data);
    Run(c.keyword, kCtrlF3 + "ADR.MSK" + kEnter + c.keys);
    EXPECT_EQ(RowShown(25, question), c.asked) << c.what;
    EXPECT_EQ(ReadFile(dir.File("ADR.MSK")), c.written.empty() ? c.mask : c.written) << c.what;
    if (!c.data.empty()) {
      EXPECT_EQ(ReadFile(dir.File("ADR.DTA")), c.data) << c.what;
    }
  }
}

TEST_F(MaskCommands, TheLayoutQuestionOffersOneKeyEachInBothLanguages) {
  for (const std::string& base : {test::ResourceDir() + "/KALVOST", test::ResourceDir() + "/en/KALVOST"}) {
    shell.programBase = base;
    LoadDateFile();
    std::string keys;
    for (const ChoiceLabel& label : FindChoiceLabels(ResultTextOf(kLayoutQuestion, {}))) {
      ASSERT_EQ(label.text.size(), 1u) << base;
      keys += static_cast<char>(std::toupper(static_cast<unsigned char>(label.text[0])));
    }
    EXPECT_EQ(keys.size(), 2u) << base;
    EXPECT_NE(keys[0], keys[1]) << base;
  }
}

TEST_F(MaskCommands, AMaskThatCannotWorkIsRefusedNamingTheField) {
  // kSorted: PLZ (5 characters), Ort (20), Name (30) in table rows 1-3.
  const std::string toLength = kTab + kTab + kTab + kTab;
  struct Case {
    const char* what;
    std::string keys;
    std::string fault;
  };
  const Case cases[] = {
      {"a field of 999 characters", toLength + kCtrlF3 + "999" + kEsc,
       ResultTextOf(kMaskFieldPastRecord, {1, "PLZ", 999})},
      {"the fields add up past 252", kDown + kDown + toLength + kCtrlF3 + "250" + kEsc,
       ResultTextOf(kMaskFieldPastRecord, {3, "Name", 275})},
      {"row 30", kTab + kCtrlF3 + "30" + kEsc, ResultTextOf(kMaskRowOutside, {1, "PLZ", 30})},
      {"a key longer than its field", kDown + toLength + kTab + kTab + kCtrlF3 + "25" + kEsc,
       ResultTextOf(kMaskKeyTooLong, {2, "Ort", 25, 20})},
  };
  for (const Case& c : cases) {
    WriteFile(dir.File("ADR.MSK"), kSorted);
    // The message waits for Esc; then the user stops.
    Run("MASKEMODIFIZIEREN", kCtrlF3 + "ADR.MSK" + kEnter + c.keys + kEsc + "b");
    EXPECT_TRUE(RowShown(24, c.fault)) << c.what;
    EXPECT_EQ(ReadFile(dir.File("ADR.MSK")), kSorted) << c.what;
    EXPECT_EQ(result.outcome, RunOutcome::kError) << c.what;
    EXPECT_EQ(result.text, c.fault) << c.what;
  }
  // Going on, the user is back at the table as it was left, and mends it.
  WriteFile(dir.File("ADR.MSK"), kSorted);
  Run("MASKEMODIFIZIEREN", kCtrlF3 + "ADR.MSK" + kEnter + toLength + kCtrlF3 + "999" + kEsc + kEsc + "w" + kTab +
                               kTab + kTab + kTab + kCtrlF3 + "7" + kEsc + "b");
  EXPECT_EQ(ReadFile(dir.File("ADR.MSK")),
            kHeaders + CrLfLines({"PLZ@3@2@8@7@0@5@@", "Ort@3@40@50@20@0@0@@", "Name@5@2@15@30@0@10@@"}));
  EXPECT_EQ(result.outcome, RunOutcome::kDone);
  // A new data file is made from no such mask: stopped there, nothing of it stays.
  WriteFile(dir.File("ADR.MSK"), kHeaders + CrLfLines({"Name@3@2@15@300@0@10@@"}));
  Run("MAKENEWDATAFILE", Copy("KUNDEN") + kEsc + kEsc + "b");
  EXPECT_TRUE(RowShown(24, ResultTextOf(kMaskFieldPastRecord, {1, "Name", 300})));
  EXPECT_EQ(FilesStartingWith(dir.path(), "KUNDEN"), std::vector<std::string>{});
  EXPECT_EQ(result.outcome, RunOutcome::kError);
}

TEST_F(MaskCommands, NewDataFileRefusesAnExistingExtensionFileAndKeepsItsTexts) {
  const std::string texts = test::ExtFileImage({test::ExtRecordImage(0, {"Erster Text"})}, -1, 0);
  WriteFile(dir.File("KUNDEN.EXT"), texts);
  Run("MAKENEWDATAFILE", Copy("KUNDEN") + kEsc + "b");
  EXPECT_TRUE(test::MessageShown(9));
  EXPECT_EQ(ReadFile(dir.File("KUNDEN.EXT")), texts);
  EXPECT_EQ(ReadFile(dir.File("KUNDEN.MSK")), kSorted);
  EXPECT_EQ(result.outcome, RunOutcome::kError);
  // Nothing else, no journal either: the next run finds no half-made data set.
  EXPECT_EQ(FilesStartingWith(dir.path(), ""),
            (std::vector<std::string>{"ADR.MSK", "KALVOST.DTE", "KALVOST.HLP", "KALVOST.MSG", "KUNDEN.EXT",
                                      "KUNDEN.MSK"}));
}

}  // namespace
}  // namespace kalvost
