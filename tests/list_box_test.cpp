// The row helpers, the comparison, and the list box of the file picker.
#include <gtest/gtest.h>

#include "console/fixed_rows.h"
#include "console/list_box.h"
#include "console/screen_writer.h"
#include "platform/screen.h"
#include "platform/strings.h"
#include "run/resources.h"
#include "test_support.h"

namespace kalvost {
namespace {

using namespace test::keys;

// Runs the list box on numbered file names with scripted keys, then reads the frame, the visible
// names and the highlight from the recorded screens. The names go through the global
// console.fileList, and the tests that check the chosen path set console.pickerActive and read
// console.editedPath. Each list test starts the recording first and fills the list after it. The
// last test checks the text comparison and the small row helpers directly on the headless screen.
void FillList(int count) {
  console.fileCount = count;
  // Entries count from 1. All 256 are cleared so that names from a longer list in an earlier test
  // cannot show up.
  for (int i = 1; i <= 256; ++i) console.fileList[static_cast<std::size_t>(i)].clear();
  for (int i = 1; i <= count; ++i) {
    char name[16];
    // Two digits give every name seven characters, and the movement test reads the entry number
    // back from them.
    std::snprintf(name, sizeof name, "F%02d.DTA", i);
    console.fileList[static_cast<std::size_t>(i)] = name;
  }
}

// The row of the highlighted entry in a snapshot: the entry written in the
// normal colour inside the frame.
int HighlightRow(const host::ScreenGrid& g) {
  // Names start at column 7. The check for a blank keeps an empty line in the normal colour from
  // passing as an entry.
  for (int row = 3; row <= 23; ++row)
    if (test::SnapshotAttr(g, row, 7) == console.normalAttr && test::SnapshotText(g, row, 7, 1) != " ") return row;
  // Screen rows count from 1, so 0 safely means that no entry is highlighted.
  return 0;
}

TEST(ListBox, GeometryFollowsTheNumberOfNames) {
  struct Case {
    int names;
    int top;     // first visible line
    int lines;   // visible lines
  };
  // Up to 9 names the box keeps 9 lines from row 9. Beyond that it grows around the middle: 12
  // names start at (26 - 11) / 2 = 7. It stops at 17 lines from row 5, and longer lists scroll.
  const Case cases[] = {{0, 9, 9}, {5, 9, 9}, {9, 9, 9}, {12, 7, 12}, {16, 5, 16}, {17, 5, 17}, {40, 5, 17}};
  for (const Case& c : cases) {
    test::StartRecording(kEnter);
    resources.messages[13] = "Dateien";
    FillList(c.names);
    RunListBox("/d/", "", 14);
    const host::ScreenGrid& g = test::Snapshots().at(0);
    EXPECT_EQ(test::SnapshotText(g, c.top - 1, 5, 4), "\xD5/d/") << c.names;
    // The left border is in column 5 and the 14 inner cells in 6 to 19, which puts the right
    // corner in 20.
    EXPECT_EQ(test::SnapshotText(g, c.top - 1, 20, 1), "\xB8") << c.names;  // width 14
    int bottom = c.top + c.lines;
    EXPECT_EQ(test::SnapshotText(g, bottom, 5, 1), "\xD4") << c.names;
    std::string label = std::to_string(c.names) + " Dateien";
    // The count is set flush right against the corner: "12 Dateien" has 10 characters and fills
    // columns 10 to 19.
    EXPECT_EQ(test::SnapshotText(g, bottom, 20 - static_cast<int>(label.size()), static_cast<int>(label.size())), label);
    EXPECT_EQ(test::SnapshotText(g, c.top, 5, 1), "\xB3") << c.names;
    EXPECT_EQ(test::SnapshotAttr(g, c.top, 5), console.listAttr) << c.names;
    EXPECT_EQ(host::Screen().beeps, c.names == 0 ? 1 : 0) << c.names;
    if (c.names > 0) {
      EXPECT_EQ(test::SnapshotText(g, c.top, 7, 7), "F01.DTA") << c.names;
    }
    // The box is gone afterwards.
    EXPECT_EQ(host::TextAt(c.top - 1, 5, 1), " ") << c.names;
  }
}

TEST(ListBox, AnEmptyListOffersTheDirectoryAndIgnoresMovement) {
  test::StartRecording(kDown + kPgDn + kCtrlEnd + kEnter);
  FillList(0);
  console.pickerActive = true;
  RunListBox("/daten/", "", 14);
  // Each key has its own snapshot, so a highlight that appeared after just one of the movement
  // keys would be caught.
  for (const host::ScreenGrid& g : test::Snapshots()) {
    EXPECT_EQ(HighlightRow(g), 0);
    for (int row = 9; row <= 17; ++row) EXPECT_EQ(test::SnapshotText(g, row, 6, 14), std::string(14, ' '));
  }
  // With no name to add, the path is the bare directory.
  EXPECT_EQ(console.editedPath.str(), "/daten/");
}

TEST(ListBox, MovementKeysAndScrolling) {
  struct Case {
    const char* what;
    // May hold several paths separated by a blank; the last one that matches a listed name is
    // selected.
    const char* preselect;
    std::string keys;
    const char* path;  // edited path at the end
    int names;
    int firstShown;    // entry on the first visible line at the end
  };
  // A page is 16 entries, one less than the 17 visible lines. With 40 names PgDn goes from F01 to
  // F17 on the bottom line, then to F33 with F17 now on top. PgUp from F30 stops at the top line,
  // F14, and the next one is held at F01. At the end of the list the first line is count - 17 + 1,
  // so 24 for 40 names and 4 for 20.
  const Case cases[] = {
      {"preselected 16 of 20 shows from 1", "/d/F16.DTA", "", "/d/F16.DTA", 20, 1},
      {"down moves one", "", kDown + kDown, "/d/F03.DTA", 20, 1},
      {"up on the first stays", "", kUp, "/d/F01.DTA", 20, 1},
      {"pgdn goes to the last line, then a page", "", kPgDn, "/d/F17.DTA", 40, 1},
      {"pgdn twice", "", kPgDn + kPgDn, "/d/F33.DTA", 40, 17},
      {"pgdn on the last page selects the last", "", kPgDn + kPgDn + kPgDn, "/d/F20.DTA", 20, 4},
      {"pgup goes to the top line, then a page", "/d/F30.DTA", kPgUp, "/d/F14.DTA", 40, 14},
      {"pgup at the top line", "/d/F30.DTA", kPgUp + kPgUp, "/d/F01.DTA", 40, 1},
      {"ctrl+end and ctrl+home", "", kCtrlEnd, "/d/F40.DTA", 40, 24},
      {"ctrl+pgdn then ctrl+pgup", "", kCtrlPgDn + kCtrlPgUp, "/d/F01.DTA", 40, 1},
      {"down past the last stays", "/d/F09.DTA", kDown, "/d/F09.DTA", 9, 1},
      {"the last match of the preselection wins", "/d/F01.DTA /d/F05.DTA", "", "/d/F05.DTA", 20, 1},
  };
  for (const Case& c : cases) {
    // The Enter added here is read after all the moves, so the last snapshot shows their final
    // result.
    test::StartRecording(c.keys + kEnter);
    FillList(c.names);
    console.pickerActive = true;
    RunListBox("/d/", c.preselect, 14);
    EXPECT_EQ(console.editedPath.str(), c.path) << c.what;
    const host::ScreenGrid& last = test::Snapshots().back();
    char first[16];
    std::snprintf(first, sizeof first, "F%02d.DTA", c.firstShown);
    // The top line as in the geometry test; 9 names also give (26 - 8) / 2 = 9.
    int top = c.names <= 8 ? 9 : (c.names <= 16 ? (26 - (c.names - 1)) / 2 : 5);
    EXPECT_EQ(test::SnapshotText(last, top, 7, 7), first) << c.what;
    // In "/d/F03.DTA" the two digits stand at offsets 4 and 5.
    int selected = std::stoi(std::string(c.path).substr(4, 2));
    EXPECT_EQ(HighlightRow(last), top + selected - c.firstShown) << c.what;
  }
}

TEST(ListBox, TypedTextIsReplacedByAMoveAndLongTitlesWidenTheBox) {
  test::StartRecording(std::string("\x1b[1;5Rneu.dta") + kDown + kEnter);
  FillList(3);
  std::string title = "/ein/langer/verzeichnisname/";
  console.pickerActive = true;
  RunListBox(title, "", 14);
  // The typed name is discarded: Down moves from F01 to F02 and the path is rebuilt from the title
  // and that entry.
  EXPECT_EQ(console.editedPath.str(), title + "F02.DTA");
  const host::ScreenGrid& g = test::Snapshots().at(0);
  // The title has 28 characters, more than the 14 asked for, so the inner width becomes 28 and the
  // corner moves from column 20 to 34.
  EXPECT_EQ(test::SnapshotText(g, 8, 5 + static_cast<int>(title.size()) + 1, 1), "\xB8");
  EXPECT_EQ(test::SnapshotText(g, 9, 7, 7), "F01.DTA");
}

TEST(ListBox, LongHostNamesAreListedInFull) {
  test::StartRecording(kDown + kEnter);
  FillList(2);
  console.fileList[2] = "Jahresabschluss-2026.DTA";
  console.pickerActive = true;
  RunListBox("/d/", "", 14);
  EXPECT_EQ(console.editedPath.str(), "/d/Jahresabschluss-2026.DTA");
  const host::ScreenGrid& g = test::Snapshots().at(0);
  EXPECT_EQ(test::SnapshotText(g, 10, 7, 24), "Jahresabschluss-2026.DTA");
  // The name has 24 characters, so the inner width is 26 and the corner stands in column 32.
  EXPECT_EQ(test::SnapshotText(g, 8, 5 + 26 + 1, 1), "\xB8");  // name + 2 margins
}

TEST(RowHelpers, CompareNoCaseAndTheSmallHelpers) {
  EXPECT_EQ(CompareNoCase("abc", "ABD"), -1);
  // Bytes compare as unsigned values: 0x84 ranks above z (0x7A), where a signed char would put it
  // below.
  EXPECT_EQ(CompareNoCase("\x84", "z"), 1);
  // When one text is the beginning of the other, the shorter one comes first.
  EXPECT_EQ(CompareNoCase("AB", "abc"), -1);
  EXPECT_EQ(CompareNoCase("x", "X"), 0);
  EXPECT_EQ(CompareNoCase("\x84", "\x8E"), -1);  // umlauts count by their codes

  test::StartHeadless("");
  resources.messages[27] = "Hilfe";
  ShowHelpRow(27);
  EXPECT_EQ(host::TextAt(22, 1, 6), "Hilfe ");
  EXPECT_EQ(console.currentAttr, console.titleAttr);
  // Message number 0 blanks the row and returns it to the normal colour.
  ShowHelpRow(0);
  EXPECT_EQ(host::TextAt(22, 1, 80), std::string(80, ' '));
  EXPECT_EQ(host::AttrAt(22, 1), console.normalAttr);
  console.markerOn = true;
  ToggleMarker(5);
  EXPECT_EQ(host::TextAt(5, 1, 1), ">");
  ToggleMarker(5);
  EXPECT_EQ(host::TextAt(5, 1, 1), " ");
  // markerOn only allows the marker to be drawn; it does not follow whether the ">" is showing at
  // the moment.
  EXPECT_TRUE(console.markerOn);
  ShowHeaderBar("Record: 7");
  EXPECT_EQ(host::TextAt(2, 1, 10), "Record: 7 ");
  // The bar is coloured through to column 80, well past its text.
  EXPECT_EQ(host::AttrAt(2, 80), console.headerAttr);
}

}  // namespace
}  // namespace kalvost
