// Text import: the columns of a delimited text file mapped onto the fields
// of a mask, one new record per line appended to that mask's data file,
// the indexes rebuilt at the end. All of the lines or none: a failure puts
// the data file back as it was, and a killed import is undone (or, killed
// during its index rebuild, finished) by the next job on the data file.
#pragma once

#include <string_view>

namespace kalvost {

// IMPORT and /IMPORT.
void RunImport();
// The number of columns in the first line of the file that holds the
// separator (without one anywhere, the first line that is not blank): its
// separator characters, plus one when text follows the last of them (a
// last column that is not closed). 0 when the file cannot be opened or
// holds nothing but blank lines.
int CountColumns(std::string_view fileName, char separator);

}  // namespace kalvost
