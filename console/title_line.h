// The title line (row 1: a name and the date in the date file's words)
// and the help page.
#pragma once

#include <string_view>

namespace kalvost {

// A text longer than the line is shown by its end (ShownPath).
void ShowTitleLine(std::string_view text);
// The help page over the work area until Esc; nothing without a help file.
void ShowHelpPage();

}  // namespace kalvost
