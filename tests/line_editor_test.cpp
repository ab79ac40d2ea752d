// The line editor, the prompt, the choice line, the keyboard indicators and
// the string helpers, driven through the headless console.
#include <gtest/gtest.h>

#include <memory>

#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/screen_writer.h"
#include "platform/screen.h"
#include "platform/strings.h"
#include "run/resources.h"
#include "schema/mask.h"
#include "schema/record_display.h"
#include "shell/startup.h"
#include "test_support.h"

namespace kalvost {
namespace {

using namespace test::keys;

// Feeds scripted key strings to the headless console, calls one console routine, and checks the
// edited text, the global console state and the screen cells it leaves behind. Routines report
// through shared globals: console.keyEvent holds the last key read, and console.choiceIndex the
// answer to a choice line. Because that state outlives a call, a test starts the console with its
// own script before the routine runs. StartRecording also keeps a picture of the screen for each
// key read, which shows what stood there while a routine waited.
struct EditCase {
  const char* what;
  const char* before;
  std::string keys;
  const char* after;
  // Cells in the field, which may be fewer than the 80 characters the string can hold.
  int width;
  // Cast to CharacterSet. Set 5 drops the letter of "1a2", while set 4 takes an umlaut typed as
  // two UTF-8 bytes and stores it as the single byte 0x81.
  int setNo;
  // Character code of the key that ended the edit: 13 for Enter, 27 for Esc.
  int endChar;
};

TEST(EditLine, EditingTable) {
  const std::string X = "X";
  // Editing starts with the cursor on the first character, in overwrite mode until Ins is pressed.
  // With "ab cd", one Right puts the cursor on b, and Ctrl+F1 removes "b " to leave "acd". Ctrl+W
  // works leftwards: from the end of "ab cd ef" the first press removes "ef" and the second "cd ",
  // leaving "ab ".
  const EditCase cases[] = {
      {"full field, overwrite at start", "abcde", "X" + kEnter, "Xbcd", 5, 3, 13},
      {"full field, insert at start", "abcde", kIns + "X" + kEnter, "Xabcd", 5, 3, 13},
      {"overwrite past the end appends", "abc", kEnd + "d" + kEnter, "abcd", 5, 3, 13},
      {"cursor at the width drops the key", "abcde", kEnd + "X" + kEnter, "abcde", 5, 3, 13},
      {"backspace at the start does nothing", "abc", kBackspace + kEnter, "abc", 5, 3, 13},
      {"backspace after the last character", "abc", kEnd + kBackspace + kEnter, "ab", 5, 3, 13},
      {"backspace in the middle", "abc", kRight + kRight + kBackspace + kEnter, "ac", 5, 3, 13},
      {"ctrl+f1 on b deletes through the space", "ab cd", kRight + kCtrlF1 + kEnter, "acd", 10, 3, 13},
      {"ctrl+f1 on c deletes to the end", "ab cd", kRight + kRight + kRight + kCtrlF1 + kEnter, "ab ", 10, 3, 13},
      {"ctrl+f2 deletes to the end", "abcdef", kRight + kRight + kCtrlF2 + kEnter, "ab", 10, 3, 13},
      {"ctrl+f3 clears", "abcdef", kEnd + kCtrlF3 + "q" + kEnter, "q", 10, 3, 13},
      {"del under the cursor", "abc", kDel + kEnter, "bc", 10, 3, 13},
      {"del at the end does nothing", "abc", kEnd + kDel + kEnter, "abc", 10, 3, 13},
      {"left, right and home move", "abc", kEnd + kLeft + "X" + kHome + "Y" + kEnter, "YbX", 10, 3, 13},
      {"right stops at the end", "ab", kRight + kRight + kRight + "c" + kEnter, "abc", 10, 3, 13},
      {"keypad star dropped, main star taken", "", kKeypadStar + "*" + kEnter, "*", 10, 3, 13},
      {"characters outside the set are dropped", "", "1a2" + kEnter, "12", 10, 5, 13},
      {"esc keeps the edited text", "abc", "X" + kEsc, "Xbc", 10, 3, 27},
      {"umlaut typed as utf-8 in set 4", "", "m\xc3\xbcller" + kEnter, "m\x81ller", 10, 4, 13},
      // The Linux editing keys; set 4 takes every character from the space up.
      {"ctrl+u clears the offered path", "/home/w5/ADRESSEN.DTA", "\x15KOPIE.DTA" + kEnter, "KOPIE.DTA", 66, 3, 13},
      {"ctrl+k deletes to the end", "abcdef", kRight + kRight + "\x0b" + kEnter, "ab", 10, 4, 13},
      {"ctrl+w deletes words to the left", "ab cd ef", kEnd + "\x17\x17" + kEnter, "ab ", 10, 4, 13},
      {"ctrl+w takes the spaces before the cursor", "ab cd  x", kEnd + kLeft + "\x17" + kEnter, "ab x", 10, 4, 13},
      {"ctrl+w at the start does nothing", "ab", "\x17" + kEnter, "ab", 10, 4, 13},
      {"ctrl+a and ctrl+e are home and end", "abc", kEnd + "\x01X\x05Y" + kEnter, "XbcY", 10, 4, 13},
  };
  for (const EditCase& c : cases) {
    test::StartHeadless(c.keys);
    DosString<80> text = c.before;
    EditLine(5, 10, c.width, text, CharacterSet(c.setNo), PromptExitKeys());
    EXPECT_EQ(text.str(), c.after) << c.what;
    // keyEvent still holds the last key read, so this proves which key ended the edit and that
    // nothing was read after it.
    EXPECT_EQ(console.keyEvent.keyChar, c.endChar) << c.what;
  }
}

TEST(EditLine, F10ShowsTheHelpPageAndEditingGoesOnAfterIt) {
  test::TempDir dir;
  test::InstallResources(dir.path());
  // Snapshots are numbered by key read from 0: x is read at 0, F10 at 1, Esc at 2 with the help
  // page showing, and a at 3 with the edit line back.
  test::StartRecording("x" + kF10 + kEsc + "a" + kEnter);
  // The base path has no extension; it matches the KALVOST files that InstallResources put in this
  // directory.
  shell.programBase = dir.File("KALVOST");
  DosString<80> text;
  EditLine(24, 10, 10, text, CharacterSet(3), PromptExitKeys());
  // The Esc closed only the help page. Had it reached the edit line, the text would have stayed
  // "x" and the last key would be 27.
  EXPECT_EQ(text.str(), "xa");
  EXPECT_EQ(console.keyEvent.keyChar, 13);
  // The page stood on rows 3 to 24 while it waited for Esc, the edit line
  // came back afterwards.
  const host::ScreenGrid& help = test::Snapshots().at(2);
  EXPECT_EQ(test::SnapshotText(help, 3, 3, 20), "Tasten beim Eingeben");
  EXPECT_EQ(test::SnapshotText(test::Snapshots().at(3), 24, 10, 2), "x ");
}

TEST(EditLine, ShowsTheFieldWhileEditingAndLeavesItInTheNormalColour) {
  test::StartHeadless("ab" + kEnter);
  DosString<80> text;
  EditLine(5, 10, 6, text, CharacterSet(3), PromptExitKeys());
  EXPECT_EQ(host::TextAt(5, 10, 6), "ab    ");
  EXPECT_EQ(host::AttrAt(5, 10), console.normalAttr);
  // The indicators on row 25 belong to the edit and must be gone once it ends, along with the
  // cursor.
  EXPECT_EQ(host::TextAt(25, 1, 80), std::string(80, ' '));
  EXPECT_FALSE(host::CursorVisible());
  EXPECT_FALSE(console.indicatorsOn);
  // In the picker the field stays in the input colour and list keys end it.
  test::StartHeadless(kDown);
  console.pickerActive = true;
  EditLine(24, 3, 6, text, CharacterSet(3), PromptExitKeys());
  // 0x50 is the scan code of the Down arrow. With pickerActive set, Down ends the edit so that the
  // caller can move in the list.
  EXPECT_EQ(console.keyEvent.keyScan, 0x50);
  EXPECT_EQ(host::AttrAt(24, 3), console.titleAttr);
}

TEST(PromptLine, FieldFollowsTheMessageAndEndsAtColumn80) {
  test::StartHeadless("abcdefghijklmnopqrstuvwxyz" + kEnter);
  // A message of 66 characters puts the field at column 68, so 80 - 68 + 1 = 13 cells remain and
  // the other 13 of the 26 typed letters are dropped.
  resources.messages[15] = std::string(66, 'm');
  DosString<80> text;
  PromptLine(15, 3, 66, text);
  EXPECT_EQ(console.promptColumn, 68);
  EXPECT_EQ(text.str(), "abcdefghijklm");  // 13 cells: columns 68 to 80
  // The message and the field are both wiped once the prompt is answered.
  EXPECT_EQ(host::TextAt(24, 1, 80), std::string(80, ' '));
  EXPECT_EQ(host::AttrAt(2, 1), console.normalAttr);
  EXPECT_EQ(console.keyEvent.keyChar, 13);
}

TEST(ChoiceLine, HighlightsTheLabelsAndTakesOnlyOfferedLetters) {
  // x is not offered and is passed over; the lower-case w then matches the label W.
  test::StartHeadless("xw");
  ChoiceLine("W=Weiter  ESC=Quit");
  EXPECT_EQ(console.choiceIndex, 1);
  EXPECT_TRUE(console.indicatorsOn);

  // While waiting, row 25 shows the text with its labels highlighted.
  test::StartHeadless("");
  ChoiceLine("W=Weiter  ESC=Quit");
  // The script is empty, yet the wait ends with character 27: a script that has run out reads as
  // Esc, and index 0 stands for the Esc answer.
  EXPECT_EQ(console.choiceIndex, 0);
  EXPECT_EQ(console.keyEvent.keyChar, 27);

  struct Case {
    const char* text;
    std::string keys;
    // Slot of the chosen letter, counted from 1 in text order with ESC labels left out; 0 when Esc
    // ended the wait.
    int index;
  };
  // In the seven-label case g is ignored and f selects slot 6. In the last case x and Enter are
  // both ignored, and the exhausted script supplies the Esc.
  const Case cases[] = {
      {"J=Ja  N=Nein", "n", 2},
      {"A=eins  A=zwei", "a", 2},                         // a letter offered twice: the later slot
      {"A=1  B=2  C=3  D=4  E=5  F=6  G=7", "gf", 6},    // the seventh letter is not a key
      {"Speichern: S=ja  ESC=nein", "s", 1},             // the label is the last word before "="
      {"ESC=Ende", "x" + kEnter, 0},                      // no letter at all: only Esc ends it
  };
  for (const Case& c : cases) {
    test::StartHeadless(c.keys);
    ChoiceLine(c.text);
    EXPECT_EQ(console.choiceIndex, c.index) << c.text;
  }
}

TEST(ChoiceLine, LabelsStandInTheKeyColourWhileItWaits) {
  test::StartRecording("w");
  ChoiceLine("W=Weiter  ESC=Quit");
  const host::ScreenGrid& waiting = test::Snapshots().at(0);
  EXPECT_EQ(test::SnapshotText(waiting, 25, 1, 18), "W=Weiter  ESC=Quit");
  EXPECT_EQ(test::SnapshotAttr(waiting, 25, 1), console.choiceKeyAttr);
  EXPECT_EQ(test::SnapshotAttr(waiting, 25, 2), console.titleAttr);
  // "W=Weiter" fills columns 1 to 8 and two blanks follow, so ESC stands in columns 11 to 13 and
  // its "=" in 14.
  for (int col = 11; col <= 13; ++col) EXPECT_EQ(test::SnapshotAttr(waiting, 25, col), console.choiceKeyAttr);
  EXPECT_EQ(test::SnapshotAttr(waiting, 25, 14), console.titleAttr);
  EXPECT_EQ(host::TextAt(25, 1, 80), std::string(80, ' '));  // blank once answered
  // A terminal one row short shows row 25 while the question waits.
  EXPECT_TRUE(waiting.bottomRowWanted);
  EXPECT_FALSE(host::Screen().bottomRowWanted);
}

TEST(KeyIndicators, TheAreaNeverShrinksWhileTheIndicatorsStayOn) {
  test::StartHeadless(kIns + "a" + kIns + "b");
  resources.messages[1] = " UEBER";
  resources.messages[2] = " klein";
  resources.messages[3] = " EINFUEGEN";
  console.indicatorsOn = true;
  UpdateKeyIndicators();
  EXPECT_EQ(console.indicatorText.str(), " UEBER klein");
  ReadKeyEvent();  // Ins
  EXPECT_TRUE(console.insertMode);
  // The text grows from 6 + 6 = 12 to 10 + 6 = 16 characters. It is set flush right, so it now
  // starts at column 65 and ends at 80.
  EXPECT_EQ(console.indicatorText.str(), " EINFUEGEN klein");
  EXPECT_EQ(host::TextAt(25, 65, 16), " EINFUEGEN klein");
  ReadKeyEvent();  // a
  ReadKeyEvent();  // Ins again: the shorter text is padded to the old width
  EXPECT_FALSE(console.insertMode);
  // Four blanks go in front of the 12 characters. Without them the start of the longer text would
  // remain on screen in columns 65 to 68.
  EXPECT_EQ(console.indicatorText.str(), "     UEBER klein");
  EXPECT_EQ(host::TextAt(25, 65, 16), "     UEBER klein");
  // Switching the indicators off and updating empties the text, so the width kept so far is given
  // up too.
  console.indicatorsOn = false;
  UpdateKeyIndicators();
  EXPECT_TRUE(console.indicatorText.empty());
}

// A terminal that cannot read its lock keys: Caps Lock may be on.
class UnknownLocksConsole : public host::ConsoleBackend {
 public:
  // A key is reported as waiting and ReadKey gives Esc, so a wait on this console cannot hang the
  // test.
  bool KeyWaiting(int /*waitMs*/) override { return true; }
  host::KeyEvent ReadKey() override { return {27, 0x01}; }
  bool LockKeysKnown() override { return false; }
};

TEST(KeyIndicators, OnlyTheInsertStateWhereTheLockKeysAreUnknown) {
  test::StartHeadless("");
  // Must follow StartHeadless, which sets up a console of its own; UseConsole takes ownership of
  // the new one.
  host::UseConsole(std::make_unique<UnknownLocksConsole>());
  resources.messages[1] = " UEBER";
  resources.messages[2] = " klein";
  console.indicatorsOn = true;
  UpdateKeyIndicators();
  // The lock-key text from message 2 is left out entirely, not guessed.
  EXPECT_EQ(console.indicatorText.str(), " UEBER");
  EXPECT_EQ(host::TextAt(25, 69, 12), "       UEBER");
  // Puts the headless console back, so that later tests do not read keys from this one.
  test::StartHeadless("");
}

TEST(Keyboard, StepSelectionAndCancel) {
  struct Case {
    std::string key;
    int current;
    int result;
  };
  // The selection wraps at both ends: Up on 1 of 10 gives 10, Down on 10 gives 1. PgUp and PgDn
  // jump to the first and last entry, and other keys leave it alone.
  const Case cases[] = {{kUp, 1, 10}, {kUp, 5, 4}, {kDown, 10, 1}, {kDown, 3, 4},
                        {kPgUp, 7, 1}, {kPgDn, 2, 10}, {"x", 4, 4}, {kLeft, 4, 4}};
  for (const Case& c : cases) {
    test::StartHeadless(c.key);
    // StepSelection takes no key argument and acts on console.keyEvent, so the key must be read
    // first.
    ReadKeyEvent();
    EXPECT_EQ(StepSelection(c.current, 10), c.result) << c.key;
  }
  test::StartHeadless("\x1b");
  ReadKeyEvent();
  EXPECT_FALSE(NotCancelled());
  // A cancel stays in force after the Esc has been read; flushing the keyboard is what lifts it.
  FlushKeyboard();
  EXPECT_TRUE(NotCancelled());
  test::StartHeadless("a" + kEnter + kEsc);
  WaitForEsc();
  EXPECT_EQ(console.keyEvent.keyChar, 27);
}

TEST(Strings, Helpers) {
  EXPECT_EQ(StrToInt(""), 0);
  EXPECT_EQ(StrToInt("12a"), 0);
  EXPECT_EQ(StrToInt("-5"), -5);
  EXPECT_EQ(StrToInt("32767"), 32767);
  // Values are limited to 16 bits: 32767 is the largest accepted, and anything beyond gives 0,
  // just like text that is no number.
  EXPECT_EQ(StrToInt("40000"), 0);
  EXPECT_EQ(IntToStr(-17), "-17");
  EXPECT_EQ(RepeatChar('x', -3), "");
  EXPECT_EQ(Spaces(3), "   ");
  // Only ASCII letters are raised; the code page byte 0x81 stays as it is.
  EXPECT_EQ(UpperCase("m\x81ller-abc"), "M\x81LLER-ABC");
  DosString<5> s = "abcdefgh";
  EXPECT_EQ(s.str(), "abcde");
}

// A walk draws its record and progress only when the screen is next
// written; a message written then is the message, not the record's text.
TEST(WalkDisplay, AMessageWrittenWhileARecordIsPendingShowsItself) {
  test::StartHeadless("");
  MaskTable& mask = schema.currentMask;
  // The mask is a shared global, so it is reset before field 1 is set up. Fields and text offsets
  // both count from 1.
  mask = MaskTable{};
  mask.fieldCount = 1;
  mask.fields[1].row = 3;
  mask.fields[1].dataColumn = 10;
  mask.fields[1].length = 5;
  mask.fields[1].textOffset = 1;
  char recordText[kRecordTextLength] = "324";
  ShowWalkRecord(7, recordText);
  // This write first brings the pending record to the screen, then must still put out its own
  // text. The checks below cover both.
  WriteAt(23, 3, "Databank Error: [101] ADR.NEW");
  EXPECT_EQ(host::TextAt(23, 3, 29), "Databank Error: [101] ADR.NEW");
  EXPECT_EQ(host::TextAt(3, 10, 3), "324");
  EXPECT_EQ(host::TextAt(2, 1, 10), "Record: 7 ");
}

}  // namespace
}  // namespace kalvost
