#include "console/screen_writer.h"

#include <algorithm>
#include <string>

#include "console/walk_display.h"
#include "platform/console_host.h"
#include "run/resources.h"

namespace kalvost {

ConsoleState console;

void ResetConsoleState() { console = ConsoleState{}; }

// The direct writer: one cell after the other from (row, column); cells
// before the first or after the last of the screen are not on it.
static void WriteCells(int row, int column, uint8_t attr, std::string_view text) {
  if (text.empty()) return;
  long offset = static_cast<long>(row - 1) * host::kScreenCols + (column - 1);
  long first = std::max(offset, 0L);
  long last = std::min(offset + static_cast<long>(text.size()), static_cast<long>(host::kScreenCells));
  host::Cell* cells = host::Screen().cells.data();
  for (long at = first; at < last; ++at) cells[at] = {Byte(text[static_cast<std::size_t>(at - offset)]), attr};
  host::NoteScreenChanged();
}

void WriteAt(int row, int column, std::string_view text) {
  // A walk's pending drawing was asked for before this, and it writes
  // through here too: it goes first, or it would take writeText from under
  // this write.
  DrawPendingWalk();
  console.writeText = text;
  console.writeRow = row;
  console.writeCol = column;
  WriteCells(row, column, static_cast<uint8_t>(console.currentAttr & 0xFF), console.writeText.view());
}

void ClearWorkArea() {
  console.currentAttr = console.normalAttr;
  const std::string blank(80, ' ');
  for (int row = console.workTop; row <= console.workBottom; ++row) WriteAt(row, 1, blank);
}

void ShowMessageLine(std::string_view text) {
  console.currentAttr = console.messageAttr;
  std::string line(text.substr(0, 80));
  line.resize(80, ' ');
  WriteAt(24, 1, line);
  console.currentAttr = console.normalAttr;
}

void ShowKeyHelp() {
  console.currentAttr = console.alertAttr;
  WriteAt(25, 1, Message(6));
  console.currentAttr = console.normalAttr;
}

void ShowPleaseWait() { ShowMessageLine(resources.pleaseWaitText.view()); }

void DrawSeparator() {
  if (console.separatorRow <= 2) return;
  console.currentAttr = console.normalAttr;
  WriteAt(console.separatorRow, 1, std::string(80, '\xC4'));
}

void InitVideo() {
  host::StartDisplay();
  console.monoDisplay = host::DisplayIsMonochrome();
  // The host answers the EGA information call: high-intensity list colours.
  const uint8_t h = 0x7F;
  console.normalAttr = 0x07;
  console.headerAttr = 0x70;
  console.listAttr = h;
  if (console.monoDisplay) {
    console.titleAttr = 0x07;
    console.messageAttr = 0x0F;
    console.alertAttr = 0x0F;
    console.creditAttr = 0x0F;
    console.choiceKeyAttr = 0x0F;
    console.storageErrorAttr = h;
  } else {
    console.titleAttr = 0x3F;
    console.messageAttr = 0x0F;
    console.alertAttr = 0x0C;
    console.creditAttr = 0x0B;
    console.choiceKeyAttr = 0x3C;
    console.storageErrorAttr = 0x7C;
  }
  // Black background, whole screen cleared.
  DrawPendingWalk();
  for (int i = 0; i < host::kScreenCells; ++i) host::PutCell(i, ' ', 0x07);
  host::NoteScreenChanged();
  console.markAttr = console.messageAttr;
  console.entryAttr = console.titleAttr;
  console.plainAttr = console.normalAttr;
  console.selectAttr = console.listAttr;
}

uint16_t GetCursorShape() { return host::GetCursorShape(); }
void SetCursorShape(uint16_t shape) { host::SetCursorShape(shape); }
void SetConsoleCursor(int row, int column) { host::SetCursorPosition(row, column); }

void SaveScreen() {
  DrawPendingWalk();
  const auto& cells = host::Screen().cells;
  std::copy(cells.begin(), cells.begin() + 24 * 80, console.savedScreen.begin());
}

void RestoreScreen() {
  DrawPendingWalk();
  auto& cells = host::Screen().cells;
  std::copy(console.savedScreen.begin(), console.savedScreen.end(), cells.begin());
  host::NoteScreenChanged();
}

void OpenWindow() {
  DrawPendingWalk();
  // Deeper than the stack goes, the top copy is replaced, as SaveScreen does.
  int depth = std::min(console.windowDepth, static_cast<int>(console.windowScreens.size()) - 1);
  const auto& cells = host::Screen().cells;
  auto& copy = console.windowScreens[static_cast<std::size_t>(depth)];
  std::copy(cells.begin(), cells.begin() + 24 * 80, copy.begin());
  console.windowDepth = depth + 1;
}

void CloseWindow() {
  DrawPendingWalk();
  if (console.windowDepth == 0) return;
  --console.windowDepth;
  const auto& copy = console.windowScreens[static_cast<std::size_t>(console.windowDepth)];
  std::copy(copy.begin(), copy.end(), host::Screen().cells.begin());
  host::NoteScreenChanged();
}

void Beep() { host::Beep(); }

}  // namespace kalvost
