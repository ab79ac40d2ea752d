// The per-record text of the record a browse shows, in a window over the
// work area: the lines of its extension record (limited form, at most 10
// lines) or of its text file (unlimited form; the first 18 lines are shown
// and edited, the others kept), and their edit.
#pragma once

#include <string>
#include <vector>

namespace kalvost {

// Shows the text until Esc; F4 edits it (Enter and Down next line, Up the
// one before, F4 saves, Esc leaves it as it was). True when the user saved
// a changed text: `lines` is then the whole new text, without empty lines
// at its end.
bool ShowBrowseText(std::vector<std::string>& lines);

}  // namespace kalvost
