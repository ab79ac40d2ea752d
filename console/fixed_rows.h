// The rows of the screen with a fixed job: the header bar (row 2), the help
// row (row 22), and the marker in column 1 of the row of a chosen item.
#pragma once

#include <string_view>

namespace kalvost {

// Row 2 := text padded to 80, in headerAttr; leaves currentAttr at
// normalAttr.
void ShowHeaderBar(std::string_view text);
// Row 22 := message n padded to 80, in titleAttr; n <= 0 clears the row.
void ShowHelpRow(int n);
// Row 22 := spaces in normalAttr.
void ClearHelpRow();
// Column 1 of row := ">" and " " in turn, in markAttr; leaves currentAttr
// at plainAttr.
void ToggleMarker(int row);

}  // namespace kalvost
