// A text on the message row that waits for Esc: a numbered message, a
// text of the program's own, or a name that fits several files.
#pragma once

#include <string_view>

namespace kalvost {

// Beeps, shows message n (1-49) on row 24 with message 7 at its end, and
// waits for Esc; the row is cleared afterwards.
void ShowMessageAndWait(int n);
// The same for a text of the program's own instead of message n.
void ShowTextAndWait(std::string_view text);
// The same for ambiguousNameText followed by name, shown by its end.
void ShowAmbiguousName(std::string_view name);

}  // namespace kalvost
