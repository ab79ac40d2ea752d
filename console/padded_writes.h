// Writes padded with blanks to a width: a whole row, or a field of a mask
// that must overwrite what the field showed before.
#pragma once

#include <string>
#include <string_view>

namespace kalvost {

// text cut to 80 characters and padded with blanks to 80.
std::string PadTo80(std::string_view text);
// text cut to 80 and padded to width (at most 80), written at (row, column)
// in currentAttr.
void WritePadded(int row, int column, int width, std::string_view text);
// text padded to 80, written at (row, column) in currentAttr.
void WriteLineAt(int row, int column, std::string_view text);

}  // namespace kalvost
