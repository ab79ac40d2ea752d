// The screen grid: an in-memory 80x25 text screen of CP437 cells.
//
// Everything the program shows is written into this grid; the console host
// (console_host.h) draws it to the terminal when the program waits for a key
// and at most every 30 ms while it works, so writing a cell costs a store.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kalvost::host {

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;
constexpr int kScreenCells = kScreenRows * kScreenCols;

struct Cell {
  uint8_t ch;    // CP437 character code
  uint8_t attr;  // bits 0-3 foreground, 4-6 background, 7 blink
};

// The cursor shape word of the video BIOS (start line high byte, end line
// low byte). Bit 5 of the start line, or a start line below the end line
// (like 5000h), hides the cursor.
constexpr uint16_t kVisibleCursorShape = 0x0607;

struct ScreenGrid {
  std::array<Cell, kScreenCells> cells;  // row-major, row 1 first
  int cursorRow = 1;                     // where the text cursor stands, 1-based
  int cursorCol = 1;
  uint16_t cursorShape = kVisibleCursorShape;
  int beeps = 0;                         // bells sounded so far
  // Row 25 holds a question waiting for its answer: a terminal too short
  // for the whole grid leaves out row 1 rather than row 25.
  bool bottomRowWanted = false;
};

// The one grid (a plain object: writing a cell must cost no more than a store).
extern ScreenGrid screenGrid;
inline ScreenGrid& Screen() { return screenGrid; }

// Blank cells in light grey on black, cursor home and visible, no beeps.
void ResetScreen();

// Stores one cell; offsets outside the grid are ignored.
inline void PutCell(int offset, uint8_t ch, uint8_t attr) {
  if (offset >= 0 && offset < kScreenCells) screenGrid.cells[static_cast<std::size_t>(offset)] = {ch, attr};
}

// Tells the host that cells changed; it draws them when the last drawing
// is old enough. Cheap enough to call after every write.
void NoteScreenChanged();

// As the video hardware sees a cursor shape word: bit 5 of the start line
// turns the cursor off, and so does a start line below the end line.
bool CursorShapeVisible(uint16_t shape);

void SetCursorPosition(int row, int col);
void KeepBottomRowInView(bool on);
void SetCursorShape(uint16_t shape);
uint16_t GetCursorShape();
bool CursorVisible();

// Sounds the bell (the terminal's bell; headless it is only counted).
void Beep();

// Readers for tests and for the final screen.
uint8_t CharAt(int row, int col);
uint8_t AttrAt(int row, int col);
std::string TextAt(int row, int col, int length);  // CP437 bytes
std::string ScreenLine(int row);  // UTF-8, NUL shown as blank, trailing blanks removed
std::string ScreenDump();         // the 25 lines of ScreenLine, each ended by '\n'

}  // namespace kalvost::host
