// The mask editor: the full-screen table of a mask's fields, the hex view
// of their hex strings, and the writing side of the mask format (composing
// field lines, writing the mask, removing an empty one, the sorted save).
#pragma once

namespace kalvost {

// When n > 0, message n padded to 80 columns at column 1 of `row` in
// markAttr; always leaves currentAttr at plainAttr. The envelope editor
// uses it too.
void ShowColumnHelp(int row, int n);

}  // namespace kalvost
