// The screen of a browse: the data set's mask with the record shown in
// it, the header bar (the record's number, its place in the order, the
// records in use, the order) and the keys on row 25.
#pragma once

#include <string_view>

namespace kalvost {

// The whole screen: title line, mask, record, header bar, keys.
void DrawBrowseScreen();
// What changes from record to record: the header bar, the fields, the keys.
void DrawBrowseRecord();
// Row 25 := text in alertAttr, padded to 80.
void ShowBrowseKeys(std::string_view text);

}  // namespace kalvost
