// Text import: the columns of a delimited text file mapped onto the fields
// of a mask, one new record per line appended to that mask's data file,
// the indexes rebuilt at the end.
#pragma once

#include <string_view>

namespace kalvost {

// IMPORT and /IMPORT.
void RunImport();
// The number of separator characters in the first line of the file (0 when
// it cannot be opened).
int CountColumns(std::string_view fileName, char separator);

}  // namespace kalvost
