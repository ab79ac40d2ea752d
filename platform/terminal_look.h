// How the terminal console shows the grid, without a terminal: what an
// attribute byte looks like at each colour depth, which colour pair it
// takes, and what of the grid fits a terminal of a given size. Kept apart
// from terminal_console.cpp so that no ncurses header is needed to use it.
#pragma once

#include <cstdint>

namespace kalvost::host::terminal {

enum class ColourDepth { kMono, kBold8, kBright16 };

// How one attribute byte is shown: curses colours (unused when monochrome)
// and video attributes. `blank` draws a space instead of the character,
// for attributes whose text the PC would not show but the terminal would.
struct CellLook {
  int fg = 7;
  int bg = 0;
  bool bold = false;
  bool reverse = false;
  bool blink = false;
  bool blank = false;
};

// What fits of the 80x25 grid, and the row of the "too small" notice (-1
// when the terminal is big enough), all 0-based terminal coordinates.
struct Layout {
  int gridRows = 0;
  int gridCols = 0;
  int noticeRow = -1;
};

ColourDepth DepthFor(int colours, int pairs, bool noColour);
CellLook LookOf(uint8_t attr, ColourDepth depth);
int PairOf(const CellLook& look, ColourDepth depth);
Layout LayoutFor(int termRows, int termCols);

}  // namespace kalvost::host::terminal
