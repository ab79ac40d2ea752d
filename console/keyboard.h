// Keyboard input: the shared last key, the keyboard indicators at the right
// end of row 25, and the small helpers every dialogue uses.
#pragma once

namespace kalvost {

// Waits for one key (keeping the indicators up to date) into keyEvent.
void ReadKeyEvent();
// Reads keys until Esc.
void WaitForEsc();
// Drops the typed-ahead keys; keyEvent := 0/0.
void FlushKeyboard();
// keyChar is not Esc.
bool NotCancelled();
// Writes Num Lock, Insert and Caps Lock texts (messages 4, 1/3, 2/5).
void UpdateKeyIndicators();
// The list step rule: Up/Down wrap, PgUp 1, PgDn count.
int StepSelection(int current, int count);

}  // namespace kalvost
