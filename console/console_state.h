// The state of the console dialogues: colour scheme, screen writer, last
// key, keyboard indicators, line editor and choice line.
//
// One struct for the whole console, so that a test can put everything back
// as it was at program start with ResetConsoleState().
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "platform/console_host.h"
#include "platform/dos_string.h"
#include "platform/screen.h"

namespace kalvost {

// A set of character codes or of scan codes.
using CodeSet = std::bitset<256>;

// The cursor shape that shows no cursor: start line 10h with bit 6 set.
constexpr uint16_t hiddenCursorShape = 0x5000;

struct ConsoleState {
  // Colour scheme (attribute bytes), filled once by InitVideo.
  uint8_t normalAttr = 0x07;
  uint8_t titleAttr = 0x3F;
  uint8_t messageAttr = 0x0F;
  uint8_t alertAttr = 0x0C;
  uint8_t creditAttr = 0x0B;
  uint8_t choiceKeyAttr = 0x3C;
  uint8_t headerAttr = 0x70;
  uint8_t listAttr = 0x7F;
  uint8_t storageErrorAttr = 0x7C;
  uint8_t markAttr = 0x0F;
  uint8_t entryAttr = 0x3F;
  uint8_t plainAttr = 0x07;
  uint8_t selectAttr = 0x7F;
  bool monoDisplay = false;

  // Screen writer.
  uint16_t currentAttr = 0x07;  // the low byte is the attribute written
  int writeRow = 0;
  int writeCol = 0;
  DosString<80> writeText;
  int workTop = 3;
  int workBottom = 24;
  int separatorRow = 14;
  uint16_t savedCursorShape = host::kVisibleCursorShape;
  std::array<host::Cell, 24 * 80> savedScreen{};
  // Rows 1-24 under the windows that open over one another (the help page
  // over the list box), kept apart from savedScreen, which is its callers'.
  std::array<std::array<host::Cell, 24 * 80>, 4> windowScreens{};
  int windowDepth = 0;

  // The display of a record walk not yet drawn (see ShowWalkProgress):
  // the last progress number and record text asked for, and which of the
  // two came last.
  bool walkProgressPending = false;
  bool walkFieldsPending = false;
  bool walkFieldsLast = false;
  int32_t walkNumber = 0;
  bool walkHeaderIsText = false;  // the header bar shows walkHeader, not the number
  DosString<80> walkHeader;
  std::array<char, 252> walkText{};
  void (*walkFieldsDrawer)(const char* recordText) = nullptr;  // of walkText

  // Keyboard.
  host::KeyEvent keyEvent;
  bool indicatorsOn = true;
  bool insertMode = false;
  DosString<80> indicatorText;

  // Line editor, prompts and choice line.
  int promptColumn = 0;
  int choiceIndex = 0;
  bool pickerActive = false;
  int editRow = 0;
  int editCol = 0;

  // Row helpers and the list box.
  bool markerOn = false;
  // The picker's listing: names 1..fileCount (at most 255), the entry after
  // the last always empty. Host names may be longer than 8.3 ones.
  std::array<FileName, 257> fileList;
  int fileCount = 0;
  FileName editedPath;

  // File picker.
  FileName preselectedName;
  DosString<66> defaultExtension;
  int pickerMessage = 0;
  FileName pickerDirectory;
  FileName pickerName;
  FileName pickedPath;
};

extern ConsoleState console;

// Everything back to its program-start value.
void ResetConsoleState();

}  // namespace kalvost
