// The line editor, the prompt on the message line and the choice line.
//
// All text input goes through EditLine, which edits a text in place in a
// field of fixed width, takes only the characters of one set and ends on
// Enter, Esc or one of the given exit keys (by scan code).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_state.h"

namespace kalvost {

// The 14 allowed-character sets, by number (0-13).
const CodeSet& CharacterSet(int setNo);

// Scan-code sets.
const CodeSet& PromptExitKeys();  // Esc, Enter
const CodeSet& ListExitKeys();    // Up, PgUp, Down, PgDn, Ctrl+End/PgDn/Home/PgUp
const CodeSet& TabKeySet();       // Tab

// Edits text in place at (row, column) in a field of `width` cells; on
// return keyEvent holds the key that ended the edit.
void EditLine(int row, int column, int width, DosString<80>& text, const CodeSet& allowed,
              const CodeSet& exitKeys);
// EditLine for a text that may be longer than its field (a path): it grows
// to `capacity` characters, and the field shows the part around the cursor,
// first from offset firstShown, where the cursor starts. While the start is
// out of view the field begins with "...": the dots are drawn, never part of
// the text, so every key edits the text itself and Enter gives no character
// the user did not see or type.
void EditScrolledLine(int row, int column, int width, std::string& text, std::size_t capacity,
                      std::size_t firstShown, const CodeSet& allowed, const CodeSet& exitKeys);
// Message n on row 24, the field right behind it.
void PromptLine(int n, int setNo, int width, DosString<80>& text);
// PromptLine for the name of a new file (character set 2, 66 wide). A job
// run from its arguments takes the name as given instead (console/answers.h):
// a host path, of any length, with any characters the shell passed.
void PromptFileName(int n, FileName& name);
// The same with EditScrolledLine.
void PromptScrolledLine(int n, int setNo, int width, std::string& text, std::size_t capacity,
                        std::size_t firstShown);
// The width PromptLine gives a field of `width` behind message n: what is
// left of the row at the most.
int PromptWidth(int n, int width);
// A line of key labels ("W=Weiter  ESC=Quit") on row 25; waits for one of
// its single-letter keys (choiceIndex 1-6) or Esc (choiceIndex 0).
void ChoiceLine(std::string_view text);

// The key labels of a choice text: for each "=", the last word before it
// and the column (from 1) where it ends just before the "=".
struct ChoiceLabel {
  int column;
  std::string text;
};
std::vector<ChoiceLabel> FindChoiceLabels(std::string_view text);
// The labels of one character are the keys, in up to 6 slots: the slot
// (1-6) of the key whose character this is, whatever its case; 0 for none.
int ChoiceSlotOf(const std::vector<ChoiceLabel>& labels, uint8_t keyChar);

}  // namespace kalvost
