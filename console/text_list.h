// A framed list of text lines to read (the findings of CHECK): scrolled
// with the movement keys, F10 shows a page of help lines, Esc or Enter
// ends it. Lines longer than the frame are cut; the summary stands under
// the frame on the message row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kalvost {

// Draws the list in rows 3 to 22 and reads keys until Esc or Enter (left
// in keyEvent). The screen is restored at the end.
void RunTextList(std::string_view title, const std::vector<std::string>& lines, std::string_view summary,
                 const std::vector<std::string>& help);

}  // namespace kalvost
