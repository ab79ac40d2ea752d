// How the terminal console shows the grid, without a terminal: what an
// attribute byte looks like at each colour depth, which colour pair it
// takes, and what of the grid fits a terminal of a given size. Kept apart
// from terminal_console.cpp so that no ncurses header is needed to use it.
#pragma once

#include <cstdint>

namespace kalvost::host::terminal {

// kPalette256 and kDirect draw the PC's own 16 colours: the nearest entries
// of the 256-colour cube and grey ramp, or the colours themselves.
enum class ColourDepth { kMono, kBold8, kBright16, kPalette256, kDirect };

// How one attribute byte is shown: terminal colour numbers (unused when
// monochrome), the colour pair that holds them, and video attributes.
// `blank` draws a space instead of the character, for attributes whose text
// the PC would not show but the terminal would.
struct CellLook {
  int fg = 7;
  int bg = 0;
  bool bold = false;
  bool reverse = false;
  bool blink = false;
  bool blank = false;
  int pair = 0;
};

// What of the 80x25 grid the terminal shows, and the row of the "too small"
// notice (-1 when the terminal is big enough). Terminal rows are 0-based:
// terminal row r shows grid row firstRow + r.
struct Layout {
  int firstRow = 1;
  int gridRows = 0;
  int gridCols = 0;
  int noticeRow = -1;
};

ColourDepth DepthFor(int colours, int pairs, bool noColour);
CellLook LookOf(uint8_t attr, ColourDepth depth);
// A terminal of 24 rows shows rows 1-24 of the grid; with bottomRowWanted
// (a choice waits on row 25) it shows rows 2-25 instead. Smaller terminals
// show what fits, with the notice on their last row.
Layout LayoutFor(int termRows, int termCols, bool bottomRowWanted);

// The shapes of the terminal's line-drawing set (ncurses ACS), for the
// box, block and a few other characters a character set may lack.
enum class LineGlyph {
  kNone, kHLine, kVLine, kULCorner, kURCorner, kLLCorner, kLRCorner, kLTee, kRTee, kTTee, kBTee,
  kPlus, kBlock, kCheckerBoard, kDegree, kPlusMinus, kBullet, kDiamond, kLArrow, kRArrow, kUArrow,
  kDArrow, kLessEqual, kGreaterEqual, kPi, kSterling,
};
// The line-drawing shape of a CP437 code; double lines become single ones.
LineGlyph LineDrawingOf(uint8_t code);
// A printable ASCII character for a CP437 code: the letter without its
// accent, a look-alike, or '?'.
char AsciiStandIn(uint8_t code);

// Where the shell's prompt goes when the program ends: the start of a
// clean terminal row (0-based), made by scrolling one line when the grid
// fills the terminal down to a last row that is not blank.
struct PromptPlace {
  int row = 0;
  bool scroll = false;
};
PromptPlace PromptPlaceFor(const Layout& layout, int termRows, bool lastShownRowBlank);

// 0xRRGGBB of PC colour 0-15 and of an entry of the xterm 256-colour table.
uint32_t PcColourRgb(int pcColour);
uint32_t Xterm256Rgb(int index);

}  // namespace kalvost::host::terminal
