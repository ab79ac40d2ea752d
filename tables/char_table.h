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

// The identity table, then the lines of shell.charSetName (a file that
// cannot be opened leaves the identity).
void LoadCharTable();
void ShowCharTable();
// The edit dialogue; after a change and a confirming choice line the table
// is written to shell.charSetName.
void EditCharTable();

// MAKECHARSET and /MAKECHARSET.
void RunMakeCharSet();
// MODIFYCHARSET and /MODIFYCHARSET.
void RunModifyCharSet();

}  // namespace kalvost
