// The mask editor driven by keys (MASKEMODIFIZIEREN), and the writing of
// masks: the sorted save, the unsorted write, empty masks, failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "console/screen_writer.h"
#include "platform/key_decoder.h"
#include "platform/screen.h"
#include "run/resources.h"
#include "run/shell_state.h"
#include "schema/mask.h"
#include "schema/mask_editor.h"
#include "shell/startup.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using namespace test::keys;
using test::CrLfLines;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

const std::string kHeaders = "KL@@@@@@@\r\n@@@@@@@\r\n@@@@@@\r\n@@@@@@\r\n";

int KeyCount(const std::string& bytes) {
  host::KeyDecoder d;
  d.Feed(bytes);
  host::KeyEvent k;
  int n = 0;
  while (d.Next(k, true)) ++n;
  return n;
}

class MaskEditor : public ::testing::Test {
 protected:
  void SetUp() override { test::InstallResources(dir.path()); }
  const std::string pick = kCtrlF3 + "KL.MSK" + kEnter;
  // Runs MASKEMODIFIZIEREN on KL.MSK with the editor keys; records the screens.
  void Edit(const std::string& keys) {
    test::StartRecording(pick + keys);
    RunProgram({"MASKEMODIFIZIEREN"});
  }
  // The screen at the first key read after the editor keys.
  const host::ScreenGrid& After(const std::string& keys) {
    auto at = static_cast<std::size_t>(KeyCount(pick + keys));
    EXPECT_LT(at, test::Snapshots().size());
    return test::Snapshots()[std::min(at, test::Snapshots().size() - 1)];
  }
  TempDir dir;
};

TEST_F(MaskEditor, KeyPathsThroughTheTable) {
  // Table rows 1, 3 and 4 have labels; row 2 and rows 5-20 have none.
  const std::string mask =
      kHeaders + CrLfLines({"A@3@2@10@5@0@0@@", "@@@@@@@@", "C@5@2@10@5@0@0@@", "D@6@2@10@5@0@0@@"});
  struct Case {
    const char* what;
    std::string keys;
    int row, col;  // where the cursor stands next
  };
  const std::string tabs7 = kTab + kTab + kTab + kTab + kTab + kTab + kTab;
  const Case cases[] = {
      {"Tab along the row to the hex string", tabs7, 4, 16},
      {"Tab from the hex string to the next label", tabs7 + kTab, 5, 6},
      {"Enter counts as Tab", kEnter + kEnter, 4, 61},
      {"Down in a number column skips a row without label", kTab + kDown, 6, 57},
      {"Up wraps and skips the empty rows", kTab + kUp, 7, 57},
      {"Down in the label column moves one row", kDown, 5, 6},
      {"PgDn onto an empty row 20 rests on the last labelled row", kTab + kPgDn, 7, 57},
      {"PgUp onto an emptied row 1 rests on the first labelled row", kCtrlF3 + kDown + kDown + kDown + kTab + kPgUp, 6,
       57},
      {"Esc in the hex column moves on to the next label", tabs7 + kEsc, 5, 6},
      {"Shift+Tab ends the edit in place", kTab + kTab + kShiftTab, 4, 61},
      {"Ctrl keys end the edit in place", kTab + kCtrlHome + kCtrlEnd + kCtrlPgUp + kCtrlPgDn, 4, 57},
      {"Tab on the hex string of row 20 goes to row 1", kUp + "Z" + tabs7 + kTab, 4, 6},
      {"a label emptied on the way is passed over by Tab", kCtrlF3 + kTab, 5, 6},
  };
  for (const Case& c : cases) {
    WriteFile(dir.File("KL.MSK"), mask);
    Edit(c.keys);
    const host::ScreenGrid& g = After(c.keys);
    EXPECT_EQ(g.cursorRow, c.row) << c.what;
    EXPECT_EQ(g.cursorCol, c.col) << c.what;
    // Still in the editor: the key help and the table's row numbers.
    EXPECT_EQ(test::SnapshotText(g, 23, 2, 3), "20.") << c.what;
  }
}

TEST_F(MaskEditor, TheHexViewReplacesTheCellsAndTheTableComesBack) {
  WriteFile(dir.File("KL.MSK"), kHeaders + CrLfLines({"Langer Name@3@2@10@5@0@0@0a1b@", "@@@@@@@@"}));
  const std::string toHex = std::string(7, '\t');
  Edit(toHex + kTab);
  const host::ScreenGrid& table = test::Snapshots()[static_cast<std::size_t>(KeyCount(pick))];
  const host::ScreenGrid& hex = After(toHex);
  const host::ScreenGrid& back = After(toHex + kTab);
  const std::string cells("\xB3\0\0\x33\xB3\0\0\x32\xB3\0\x31\x30\xB3\0\0\x35\xB3\0\0\x30\xB3\0\0\x30\xB3", 25);
  EXPECT_EQ(test::SnapshotText(table, 4, 2, 14), " 1. Langer Nam");
  EXPECT_EQ(test::SnapshotText(table, 4, 55, 25), cells);
  EXPECT_EQ(test::SnapshotText(table, 5, 55, 25), "\xB3   \xB3   \xB3   \xB3   \xB3   \xB3   \xB3");
  EXPECT_EQ(test::SnapshotText(table, 3, 1, static_cast<int>(Message(30).size())), Message(30));
  // The hex view: nine characters of the label, the framed string, empty rows blank.
  EXPECT_EQ(test::SnapshotText(hex, 4, 2, 13), " 1. Langer Na");
  EXPECT_EQ(test::SnapshotText(hex, 4, 15, 65), "\xB3" "0a1b" + std::string(59, ' ') + "\xB3");
  EXPECT_EQ(test::SnapshotText(hex, 5, 6, 74), std::string(74, ' '));
  EXPECT_EQ(test::SnapshotText(hex, 3, 1, static_cast<int>(Message(26).size())), Message(26));
  EXPECT_EQ(test::SnapshotAttr(hex, 4, 2), console.entryAttr);
  // After it the table is back, with the hex string stored in upper case.
  EXPECT_EQ(test::SnapshotText(back, 4, 55, 25), cells);
  EXPECT_EQ(test::SnapshotText(back, 5, 55, 25), "\xB3   \xB3   \xB3   \xB3   \xB3   \xB3   \xB3");
  EXPECT_EQ(test::SnapshotAttr(back, 5, 2), console.entryAttr);
  EXPECT_EQ(test::SnapshotAttr(back, 4, 2), console.plainAttr);
  EXPECT_EQ(ReadFile(dir.File("KL.MSK")), kHeaders + CrLfLines({"Langer Name@3@2@10@5@0@0@0A1B@"}));
}

TEST_F(MaskEditor, NumberCellsTakeDigitsAndKeepWhatTheyCannotShow) {
  WriteFile(dir.File("KL.MSK"), kHeaders + CrLfLines({"A@3@2@1234@5@0@-100@ab@"}));
  // Row: 100 typed into two places gives 10; labelColumn emptied gives 0;
  // dataColumn and keyLength passed over; hex typed in lower case.
  const std::string keys = kTab + kCtrlF3 + "100" + kTab + kCtrlF3 + kTab + kTab + kTab + kTab + kTab + kCtrlF3 +
                           "c0ffee" + kEsc + kEsc + "b";
  Edit(keys);
  const host::ScreenGrid& first = test::Snapshots()[static_cast<std::size_t>(KeyCount(pick))];
  // Numbers too long for their cells keep the frame.
  EXPECT_EQ(test::SnapshotText(first, 4, 55, 25),
            std::string("\xB3\0\0\x33\xB3\0\0\x32\xB3***\xB3\0\0\x35\xB3\0\0\x30\xB3***\xB3", 25));
  EXPECT_EQ(ReadFile(dir.File("KL.MSK")), kHeaders + CrLfLines({"A@10@0@1234@5@0@-100@C0FFEE@"}));
}

TEST_F(MaskEditor, TheSortedSaveOrdersByScreenPositionAndDropsRowZeroAndEmptyLabels) {
  WriteFile(dir.File("KL.MSK"), kHeaders + CrLfLines({"Erst@5@2@15@10@0@10@@", "Zweit@3@40@50@10@0@0@@",
                                                  "Dritt@3@2@15@10@0@5@1F@", "Weg@7@2@15@10@0@0@@",
                                                  "Leer@8@2@15@10@0@0@@"}));
  // Row 5's label emptied, row 4's row set to 0 (Esc keeps the edit).
  Edit(kDown + kDown + kDown + kDown + kCtrlF3 + kUp + kTab + kCtrlF3 + kEsc + "b");
  EXPECT_EQ(ReadFile(dir.File("KL.MSK")),
            kHeaders + CrLfLines({"Dritt@3@2@15@10@0@5@1F@", "Zweit@3@40@50@10@0@0@@", "Erst@5@2@15@10@0@10@@"}));
  // After the save the mask is shown as it is now laid out.
  const host::ScreenGrid& last = test::Snapshots().back();
  EXPECT_EQ(test::SnapshotText(last, 3, 2, 5), "Dritt");
  EXPECT_EQ(test::SnapshotText(last, 3, 40, 5), "Zweit");
}

TEST_F(MaskEditor, EveryChoiceToGoOnEditsTheSavedMaskAgain) {
  WriteFile(dir.File("KL.MSK"), kHeaders + CrLfLines({"B@5@2@15@10@0@0@@", "A@3@2@15@10@0@0@@"}));
  // The first pass renames B and saves sorted; in the second pass table row 1 is A.
  Edit(kCtrlF3 + "C" + kEsc + "w" + kCtrlF3 + "Neu" + kEsc + "b");
  EXPECT_EQ(ReadFile(dir.File("KL.MSK")), kHeaders + CrLfLines({"Neu@3@2@15@10@0@0@@", "C@5@2@15@10@0@0@@"}));
}

TEST_F(MaskEditor, AMaskLeftWithoutLabelsAndHeaderTextIsDeletedByTheSave) {
  WriteFile(dir.File("KL.MSK"), "\r\n\r\n\r\n\r\nA@3@2@10@5@0@0@@\r\n");
  Edit(kCtrlF3 + kEsc + "b");
  EXPECT_FALSE(fs::exists(dir.File("KL.MSK")));
  // Header text alone keeps the mask.
  WriteFile(dir.File("KL.MSK"), "Kopf\r\n\r\n\r\n\r\nA@3@2@10@5@0@0@@\r\n");
  Edit(kCtrlF3 + kEsc + "b");
  EXPECT_EQ(ReadFile(dir.File("KL.MSK")), "Kopf\r\n\r\n\r\n\r\n");
  // A visit that changes nothing deletes nothing, not even a mask without labels.
  WriteFile(dir.File("KL.MSK"), "\r\n\r\n\r\n\r\n@@@@@@@@\r\n");
  Edit(kEsc + "b");
  EXPECT_EQ(ReadFile(dir.File("KL.MSK")), "\r\n\r\n\r\n\r\n@@@@@@@@\r\n");
}

// ---- The writers on their own --------------------------------------------------

class MaskWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InstallResources(dir.path());
    test::StartRecording("");
    FindProgramBase();
    LoadMessages();
    for (std::size_t h = 1; h <= 4; ++h) schema.maskHeaderLines[h] = "H" + std::to_string(h) + "@";
  }
  void Field(int i, const char* label, int16_t row, int16_t labelColumn) {
    MaskField& f = schema.currentMask.fields[static_cast<std::size_t>(i)];
    f.label = label;
    f.row = row;
    f.labelColumn = labelColumn;
    f.length = 4;
  }
  const std::string headers = "H1@\r\nH2@\r\nH3@\r\nH4@\r\n";
  TempDir dir;
};

TEST_F(MaskWriter, WriteMaskKeepsFieldOrderAndRowZeroButNotEmptyLabels) {
  shell.maskName = "KL.MSK";
  Field(1, "Null", 0, 5);
  Field(3, "Drei", 3, 7);
  Field(7, "Sieben", 2, 1);
  ComposeFieldLines();
  EXPECT_TRUE(WriteMask());
  EXPECT_EQ(ReadFile(dir.File("KL.MSK")),
            headers + CrLfLines({"Null@0@5@0@4@0@0@@", "Drei@3@7@0@4@0@0@@", "Sieben@2@1@0@4@0@0@@"}));
  EXPECT_TRUE(WriteFieldsWithRows());
  EXPECT_EQ(ReadFile(dir.File("KL.MSK")), headers + CrLfLines({"Drei@3@7@0@4@0@0@@", "Sieben@2@1@0@4@0@0@@"}));
}

TEST_F(MaskWriter, EqualKeysFollowTheQuicksortAndColumnsAboveNinetyNineCountAsDigits) {
  // Keys 302, 302, 340, 502 and 3100 (row 3, column 100): the quicksort
  // swaps the two fields with equal keys.
  shell.maskName = "KL.MSK";
  Field(1, "P", 3, 2);
  Field(2, "L", 3, 2);
  Field(3, "Zweit", 3, 40);
  Field(4, "Erst", 5, 2);
  Field(5, "Weit", 3, 100);
  ComposeFieldLines();
  SaveSortedMask();
  EXPECT_EQ(ReadFile(dir.File("KL.MSK")),
            headers + CrLfLines({"L@3@2@0@4@0@0@@", "P@3@2@0@4@0@0@@", "Zweit@3@40@0@4@0@0@@", "Erst@5@2@0@4@0@0@@",
                                 "Weit@3@100@0@4@0@0@@"}));
  EXPECT_EQ(schema.currentMask.fieldCount, 5);
  EXPECT_EQ(schema.currentMask.fields[1].label.str(), "L");
}

TEST_F(MaskWriter, ThePlanIsWhatTheSortedSaveWrites) {
  // Equal keys, a field on row 0, a gap without label, a field beyond the
  // first twenty lines' order: the plan's order, table rows and offsets
  // are those of the fields read back after the save.
  shell.maskName = "KL.MSK";
  Field(1, "P", 3, 2);
  Field(2, "L", 3, 2);
  Field(4, "Null", 0, 5);
  Field(5, "Zweit", 3, 40);
  Field(9, "Erst", 2, 2);
  schema.currentMask.fields[5].length = 7;
  ComposeFieldLines();
  const MaskPlan plan = PlanMaskSave(true);
  const MaskPlan unsorted = PlanMaskSave(false);
  SaveSortedMask();
  ASSERT_EQ(plan.count, schema.currentMask.fieldCount);
  const std::map<std::string, int> tableRows = {{"P", 1}, {"L", 2}, {"Zweit", 5}, {"Erst", 9}};
  for (int n = 1; n <= plan.count; ++n) {
    const PlannedField& p = plan.fields[static_cast<std::size_t>(n)];
    const MaskField& read = schema.currentMask.fields[static_cast<std::size_t>(n)];
    EXPECT_EQ(p.field.label.str(), read.label.str()) << n;
    EXPECT_EQ(p.field.textOffset, read.textOffset) << n;
    EXPECT_EQ(p.tableRow, tableRows.at(p.field.label.str())) << n;
  }
  // Unsorted: every labelled field in table order, row 0 too.
  ASSERT_EQ(unsorted.count, 5);
  EXPECT_EQ(unsorted.fields[3].field.label.str(), "Null");
  EXPECT_EQ(unsorted.fields[5].field.textOffset, 1 + 4 + 4 + 4 + 7);
}

TEST_F(MaskWriter, AMaskThatCannotBeMadeIsReportedAndNotSaved) {
  shell.maskName = "FEHLT/KL.MSK";  // no such directory
  Field(1, "A", 3, 2);
  ComposeFieldLines();
  EXPECT_FALSE(WriteMask());
  EXPECT_TRUE(test::MessageShown(11));
  SaveSortedMask();
  EXPECT_FALSE(fs::exists(dir.File("FEHLT")));
  EXPECT_EQ(schema.currentMask.fields[1].row, 3);  // the sorted save stopped before it re-read anything
}

TEST_F(MaskWriter, RemoveEmptyMask) {
  WriteFile(dir.File("LEER.MSK"), "\r\n\r\n\r\n");
  WriteFile(dir.File("VOLL.MSK"), "\r\n\r\nx\r\n");
  EXPECT_FALSE(RemoveEmptyMask("LEER.MSK"));
  EXPECT_FALSE(fs::exists(dir.File("LEER.MSK")));
  EXPECT_TRUE(RemoveEmptyMask("VOLL.MSK"));
  EXPECT_TRUE(fs::exists(dir.File("VOLL.MSK")));
  EXPECT_FALSE(RemoveEmptyMask("FEHLT.MSK"));
}

}  // namespace
}  // namespace kalvost
