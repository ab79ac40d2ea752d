// The mask commands: change the fields of a mask (MASKEMODIFIZIEREN), copy
// a mask to a new name (MASKEKOPIEREN), make a new, empty data file from a
// copied mask (MAKENEWDATAFILE) and edit a mask's four header lines
// (EDITMASK). Each saves the mask after every edit, whatever the user
// answers afterwards.
#pragma once

namespace kalvost {

void RunModifyMask();
void RunCopyMask();
void RunNewDataFile();
void RunEditMask();
// Edits the entries of header line a (1..4) and puts them back into
// maskHeaderLines[a], each followed by "@".
void EditHeaderLine(int a);
// headerItems 1..n at rows 9.. in messageAttr.
void ShowHeaderItems(int n);

}  // namespace kalvost
