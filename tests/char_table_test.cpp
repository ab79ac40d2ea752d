// Character translation tables: the grid, the table file read and written,
// and MAKECHARSET and MODIFYCHARSET driven by keys.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "console/console_state.h"
#include "platform/screen.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "run/shell_state.h"
#include "shell/startup.h"
#include "tables/char_table.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using test::Type;
using test::keys::kEsc;

// Leaves the input line and confirms the save question.
const std::string kSave = kEsc + "j";

class CharSetCommand : public ::testing::Test {
 protected:
  void SetUp() override { test::InstallResources(dir.path()); }
  // Runs the keyword on the keys; the bytes of `file` afterwards, or
  // "<none>" when there is no such file.
  std::string Run(const std::string& keyword, const std::string& keys, const std::string& file = "CODES.SET") {
    test::RunProgramHeadless({keyword}, keys);
    return test::FileExists(dir.File(file)) ? test::ReadFile(dir.File(file)) : "<none>";
  }
  std::string Make(const std::string& inputs) {
    fs::remove(dir.File("CODES.SET"));
    return Run("MAKECHARSET", Type("CODES") + inputs);
  }
  test::TempDir dir;
};

TEST(CharTableGrid, EveryCodeHasItsOwnCellsOnRows3To23) {
  // The longest text of each entry ("100:xy") must fit before the next
  // column, and no entry may run into another or off the screen.
  std::vector<std::string> owner(25 * 81);
  for (int c = 32; c <= 255; ++c) {
    GridPlace p = CharTablePlace(c);
    ASSERT_GE(p.row, 3) << c;
    ASSERT_LE(p.row, 23) << c;
    int width = c >= 100 ? 6 : 5;
    ASSERT_LE(p.column + width - 1, 80) << c;
    for (int col = p.column; col < p.column + width + 1 && col <= 80; ++col) {
      std::string& cell = owner[static_cast<std::size_t>(p.row * 81 + col)];
      EXPECT_TRUE(cell.empty()) << c << " runs into " << cell;
      cell = std::to_string(c);
    }
  }
}

TEST_F(CharSetCommand, GridShowsEntriesInPlaceAndChangedOnesInTheSelectColour) {
  test::StartRecording(Type("CODES") + Type("100:xy") + Type("65:") + kEsc);
  RunProgram({"MAKECHARSET"});
  const host::ScreenGrid& grid = test::Snapshots().back();  // at the save question
  ASSERT_EQ(test::SnapshotText(grid, 25, 1, static_cast<int>(Message(49).size())), Message(49));
  struct Case {
    int row, col;
    std::string text;
    bool changed;
  } cases[] = {
      {3, 3, "32:  ", false},  {23, 3, "52: 4", false},    {3, 10, "53: 5", false},
      {3, 23, "95: _", false}, {7, 23, "99: c", false},    {8, 22, "100:xy", true},
      {23, 22, "115: s", false}, {3, 29, "116: t", false}, {23, 64, "241: \xF1", false},
      {3, 71, "242: \xF2", false}, {16, 71, "255: \xFF", false},
      // An emptied entry keeps its colon-space, and the "A" it showed before
      // is gone.
      {15, 10, "65:  ", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(test::SnapshotText(grid, c.row, c.col, static_cast<int>(c.text.size())), c.text) << c.text;
    uint8_t attr = c.changed ? console.selectAttr : console.plainAttr;
    EXPECT_EQ(test::SnapshotAttr(grid, c.row, c.col), attr) << c.text;
  }
  EXPECT_EQ(test::SnapshotAttr(grid, 15, 14), console.normalAttr);  // no trailing blank in the select colour
}

TEST_F(CharSetCommand, SavesOnlyTheChangedCodesInAscendingOrder) {
  EXPECT_EQ(Make(Type("66:b") + Type("65:a") + kSave), "65:a\r\n66:b\r\n");
  // Back to the identity: the line goes.
  EXPECT_EQ(Run("MODIFYCHARSET", Type("CODES.SET") + Type("65:A") + kSave), "66:b\r\n");
}

TEST_F(CharSetCommand, InputRules) {
  struct Case {
    std::string input, file;
  } cases[] = {
      {"7:x", ""},                  // below 32: nothing set, but saved
      {"300:x", ""},                // above 255
      {"x:y", ""},                  // not a number
      {"65 : x y", "65:xy\r\n"},    // spaces removed
      {"132:", "132:\r\n"},         // an empty replacement
      {"132:132", "132:13\r\n"},    // taken as text, cut to 2
      {"58:::", "58:::\r\n"},       // the first ":" splits
      {"65:A", ""},                 // the identity
      {":x", "<none>"},             // colon first: no change, no question
      {"abc", "<none>"},            // no colon
  };
  for (const Case& c : cases) EXPECT_EQ(Make(Type(c.input) + kSave), c.file) << c.input;
}

TEST_F(CharSetCommand, WritesNothingWithoutInputOrAfterEscAtTheQuestion) {
  EXPECT_EQ(Make(kEsc), "<none>");
  EXPECT_EQ(Make(Type("65:a") + kEsc + kEsc), "<none>");
  // Esc at the name prompt.
  EXPECT_EQ(Run("MAKECHARSET", kEsc), "<none>");
  // No name: nothing at all, not even a hidden ".SET".
  EXPECT_EQ(Run("MAKECHARSET", Type("") + Type("65:a") + kSave, ".SET"), "<none>");
}

TEST_F(CharSetCommand, AppendsSetUnlessTheNameHoldsIt) {
  struct Case {
    std::string typed, file;
  } cases[] = {
      {"CODES", "CODES.SET"},
      {"codes", "codes.set"},
      {"codes.set", "codes.set"},     // already holds it, whatever the case
      {"CODES.TXT", "CODES.TXT.SET"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run("MAKECHARSET", Type(c.typed) + Type("65:a") + kSave, c.file), "65:a\r\n") << c.typed;
    fs::remove(dir.File(c.file));  // names are found whatever their case
  }
  // An existing name: message 9, and the file stays.
  test::WriteFile(dir.File("CODES.SET"), "65:a\r\n");
  test::StartRecording(Type("CODES") + Type("66:b") + kSave);
  RunProgram({"MAKECHARSET"});
  EXPECT_TRUE(test::MessageShown(9));
  EXPECT_EQ(test::ReadFile(dir.File("CODES.SET")), "65:a\r\n");
}

TEST_F(CharSetCommand, LoadsTheFileByItsRules) {
  test::WriteFile(dir.File("CODES.SET"),
                  "66:b\r\n"
                  "65: AB\r\n"               // spaces stay, cut to 2
                  "junk\r\n:x\r\n7:q\r\n300:z\r\nabc:d\r\n"
                  "67:C\r\n67:Y\r\n"         // the later line wins
                  + std::string(78, '0') + "68:x\r\n");  // beyond the 80th character
  EXPECT_EQ(Run("MODIFYCHARSET", Type("CODES.SET") + Type("69:e") + kSave), "65: A\r\n66:b\r\n67:Y\r\n69:e\r\n");
}

// Whether the table editor or its save question was ever on the screen.
bool EditorShown() {
  return std::any_of(test::Snapshots().begin(), test::Snapshots().end(), [](const host::ScreenGrid& g) {
    return test::SnapshotText(g, 3, 3, 3) == "32:" ||
           test::SnapshotText(g, 25, 1, static_cast<int>(Message(49).size())) == Message(49);
  });
}

TEST_F(CharSetCommand, OnlyATableIsEditedAndReplaced) {
  // What the program writes, what a table may also hold (lines it skips,
  // other line ends, a Ctrl-Z end) and what another kind of file holds.
  std::string sampleData = test::ReadFile(std::string(KALVOST_SOURCE_DIR) + "/examples/ADRESSEN.DTA");
  struct Case {
    const char* what;
    std::string before;
    std::string after;  // "" when the file is refused and stays as it was
  } cases[] = {
      {"empty", "", "65:a\r\n"},
      {"blank lines", "\r\n  \r\n", "65:a\r\n"},
      {"Ctrl-Z at once, anything after it", "\x1A" "mask@1@\r\n", "65:a\r\n"},
      {"written here, ended by Ctrl-Z", "58:::\r\n132:\r\n255:\xFF\xFE\r\n\x1A", "58:::\r\n65:a\r\n132:\r\n255:\xFF\xFE\r\n"},
      {"LF line ends, a line it skips", "66:b\nnotiz\n", "65:a\r\n66:b\r\n"},
      {"a mask", "Adressen@Kundenkartei@1@0@@@@\r\n@@@@@@@\r\nName@4@3@18@30@0@10@@\r\n", ""},
      {"a layout", "1@N@22@0D0A@Anna@@@\r\n@@@@@@@\r\n", ""},
      {"an export", "Abel;Karl;12:30\r\n", ""},
      {"only codes outside 32-255", "7:q\r\n300:z\r\n", ""},
      {"a data file", sampleData, ""},
  };
  for (const Case& c : cases) {
    test::WriteFile(dir.File("X.SET"), c.before);
    test::StartRecording(Type("X.SET") + Type("65:a") + kSave);
    RunProgram({"MODIFYCHARSET"});
    std::string now = test::ReadFile(dir.File("X.SET"));
    if (c.after.empty()) {
      EXPECT_TRUE(now == c.before) << c.what;  // byte for byte, without printing a data file
      EXPECT_FALSE(EditorShown()) << c.what;
      std::string refusal = ResultTextOf(kNotACharTable, {});
      EXPECT_TRUE(std::any_of(test::Snapshots().begin(), test::Snapshots().end(), [&](const host::ScreenGrid& g) {
        return test::SnapshotText(g, 24, 1, static_cast<int>(refusal.size())) == refusal;
      })) << c.what;
      EXPECT_TRUE(ErrorReported()) << c.what;
    } else {
      EXPECT_EQ(now, c.after) << c.what;
    }
  }
}

TEST_F(CharSetCommand, ATableThatCannotBeReadIsReportedAndLeftAlone) {
  // Listed and open to writing, but not to reading: loaded as the identity
  // and saved, it would lose every entry but the new one.
  test::WriteFile(dir.File("CODES.SET"), "66:b\r\n");
  ::chmod(dir.File("CODES.SET").c_str(), 0622);
  ::chmod(dir.path().c_str(), 0777);
  int outcome = test::RunWithoutRoot([] {
    test::StartRecording(Type("CODES.SET") + Type("65:a") + kSave);
    RunProgram({"MODIFYCHARSET"});
    return (test::MessageShown(10) ? 1 : 0) | (EditorShown() ? 0 : 2) | (ErrorReported() ? 4 : 0);
  });
  EXPECT_EQ(outcome, 7);  // message 10, no editor, an error end
  ::chmod(dir.File("CODES.SET").c_str(), 0644);
  EXPECT_EQ(test::ReadFile(dir.File("CODES.SET")), "66:b\r\n");
}

TEST_F(CharSetCommand, ReportsATableThatCannotBeCreated) {
  // A directory of that name is no file, so the name counts as free; the
  // create fails and says so.
  fs::create_directory(dir.File("BAD.SET"));
  test::StartRecording(Type("BAD") + Type("65:a") + kSave);
  RunProgram({"MAKECHARSET"});
  EXPECT_TRUE(test::MessageShown(10));
  EXPECT_TRUE(fs::is_directory(dir.File("BAD.SET")));
}

TEST_F(CharSetCommand, ATableInAReadOnlyDirectoryIsReportedAndKeptAsItWas) {
  fs::create_directory(dir.File("ro"));
  test::WriteFile(dir.File("ro/CODES.SET"), "66:b\r\n");
  ::chmod(dir.File("ro").c_str(), 0555);
  ::chmod(dir.path().c_str(), 0755);
  int shown = test::RunWithoutRoot([] {
    test::StartRecording(Type("ro/CODES.SET") + Type("65:a") + kSave);
    RunProgram({"MODIFYCHARSET"});
    return test::MessageShown(10) ? 1 : 0;
  });
  EXPECT_EQ(shown, 1);
  ::chmod(dir.File("ro").c_str(), 0755);
  EXPECT_EQ(test::ReadFile(dir.File("ro/CODES.SET")), "66:b\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("ro")), fs::directory_iterator()), 1);
}

TEST_F(CharSetCommand, AFailingWriteEndsWithARunErrorAndKeepsTheOldFile) {
  test::WriteFile(dir.File("CODES.SET"), "66:b\r\n");
  std::string screen;
  {
    test::FileSizeLimit full(0);
    screen = test::RunProgramHeadless({"MODIFYCHARSET"}, Type("CODES.SET") + Type("65:a") + kSave);
  }
  EXPECT_NE(screen.find("DOS Fehler: 101"), std::string::npos) << screen;
  EXPECT_EQ(test::ReadFile(dir.File("CODES.SET")), "66:b\r\n");
}

}  // namespace
}  // namespace kalvost
