// The character translation table: a replacement text of at most two
// characters for each code from 32 to 255, edited on a grid of all codes and
// stored as a ".SET" text file that lists only the codes whose replacement
// differs from the character itself ("132:ae", an empty one as "132:").
// This program edits and stores the table; it applies it to nothing.
#pragma once

#include <array>
#include <string>

#include "platform/dos_string.h"

namespace kalvost {

struct CharTableState {
  // Entry c is the replacement of code c; entries 0-31 stay the identity.
  std::array<DosString<2>, 256> charTable;
};

extern CharTableState charTables;

// The identity table.
void ResetCharTableState();

// The grid position (row, column) of the entry of code c (32-255).
struct GridPlace {
  int row;
  int column;
};
GridPlace CharTablePlace(int c);
// The grid text of code c: "65: A", "65:ae", "65: " (empty replacement).
std::string CharTableEntryText(int c);
// True when entry c is the one-character text holding code c.
bool IsIdentityEntry(int c);

// What LoadCharTable found: the open result (a file that cannot be opened
// leaves the identity table) and whether the file is a table at all. A
// file is a table when it has a line that sets a code ("65:a", a code from
// 32 to 255) or has nothing but blank lines (an empty table). Other lines
// beside such a line are skipped, as a table may hold them; a file of
// nothing but other lines (a mask, a layout) is another kind of file.
struct CharTableLoad {
  int code = 0;
  bool isTable = true;
};
// The identity table, then the lines of shell.charSetName.
CharTableLoad LoadCharTable();
void ShowCharTable();
// The edit dialogue; after a change and a confirming choice line the table
// is written to shell.charSetName.
void EditCharTable();

// MAKECHARSET and /MAKECHARSET.
void RunMakeCharSet();
// MODIFYCHARSET and /MODIFYCHARSET. A file that cannot be read, or that is
// no table, is reported and left as it is: the save would replace it with
// a table of the new entries only.
void RunModifyCharSet();

}  // namespace kalvost
