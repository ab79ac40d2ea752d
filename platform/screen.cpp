/*
 * Keeps the one screen grid in memory, with the functions that change and read it. The cursor and
 * bottom row setters store a value and then call NoteScreenChanged, while ResetScreen only stores.
 * The readers take rows and columns from 1 and check them before they touch a cell.
 */
#include "platform/screen.h"

#include "platform/console_host.h"
#include "platform/cp437.h"

namespace kalvost::host {

ScreenGrid screenGrid = [] {
  ScreenGrid g;
  g.cells.fill(Cell{' ', 0x07});
  return g;
}();

namespace {
ScreenGrid& Grid() { return screenGrid; }
}  // namespace

void ResetScreen() {
  ScreenGrid& g = Grid();
  g.cells.fill(Cell{' ', 0x07});
  g.cursorRow = 1;
  g.cursorCol = 1;
  g.cursorShape = kVisibleCursorShape;
  g.beeps = 0;
  g.bottomRowWanted = false;
}

void KeepBottomRowInView(bool on) {
  Grid().bottomRowWanted = on;
  NoteScreenChanged();
}

void SetCursorPosition(int row, int col) {
  Grid().cursorRow = row;
  Grid().cursorCol = col;
  NoteScreenChanged();
}

void SetCursorShape(uint16_t shape) {
  Grid().cursorShape = shape;
  NoteScreenChanged();
}

uint16_t GetCursorShape() { return Grid().cursorShape; }

bool CursorShapeVisible(uint16_t shape) {
  int start = shape >> 8;
  int end = shape & 0xFF;
  return (start & 0x20) == 0 && (start & 0x1F) <= (end & 0x1F);
}

bool CursorVisible() { return CursorShapeVisible(Grid().cursorShape); }

void Beep() {
  ++Grid().beeps;
  SoundBell();
}

static bool Inside(int row, int col) {
  return row >= 1 && row <= kScreenRows && col >= 1 && col <= kScreenCols;
}

uint8_t CharAt(int row, int col) {
  if (!Inside(row, col)) return 0;
  // Row 2, column 1 gives (2 - 1) * 80 + 1 - 1 = 80, the first cell after row 1.
  return Grid().cells[static_cast<std::size_t>((row - 1) * kScreenCols + col - 1)].ch;
}

uint8_t AttrAt(int row, int col) {
  if (!Inside(row, col)) return 0;
  return Grid().cells[static_cast<std::size_t>((row - 1) * kScreenCols + col - 1)].attr;
}

// Stops at the first cell outside the grid: length 5 from column 78 gives three bytes.
std::string TextAt(int row, int col, int length) {
  std::string out;
  for (int i = 0; i < length; ++i) {
    int c = col + i;
    if (!Inside(row, c)) break;
    out += static_cast<char>(CharAt(row, c));
  }
  return out;
}

std::string ScreenLine(int row) {
  std::string line = Cp437ToUtf8(TextAt(row, 1, kScreenCols), true);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string ScreenDump() {
  std::string out;
  for (int row = 1; row <= kScreenRows; ++row) {
    out += ScreenLine(row);
    out += '\n';
  }
  return out;
}

}  // namespace kalvost::host
