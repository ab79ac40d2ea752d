// The answer to disk faults. When a host call of the file layer fails with
// a medium fault (a read-only or vanished disk, a read or write fault), the
// layer asks CriticalErrorHandler: the prompt on the message row names the
// fault and where it happened, W (or the retry key of the date file)
// repeats the call, any other key fails it, and the failure then takes the
// way it always takes. Row 24 and the cursor are put back exactly.
// Installed at start, removed at the end; Ctrl-C and Ctrl-Break are
// swallowed while it is installed.
#pragma once

#include <array>
#include <csignal>
#include <cstdint>
#include <string_view>

#include "platform/dos_string.h"
#include "platform/screen.h"

namespace kalvost {

struct CriticalState {
  int promptRow = 24;                          // the message row
  std::array<host::Cell, 80> rowBuffer{};      // the prompt row while it is used
  int savedCursorRow = 1;
  int savedCursorCol = 1;
  uint16_t savedCursorShape = host::kVisibleCursorShape;
  bool installed = false;
  bool prompting = false;  // a prompt waits for its key
  // Where the fault happened, shown in place of the drive letter and colon:
  // the mount point of the failing file (empty: the drive letter is shown).
  FileName faultPlace;
  struct sigaction oldInterrupt {};
  struct sigaction oldQuit {};
};

extern CriticalState critical;

// Back to program start; the handler is removed when it is installed.
void ResetCriticalState();

// The start-up: the prompt row, and the handling installed.
void InitCriticalHandling();
// 0 repeats the failed call, 1 fails it.
int CriticalErrorHandler(int code, uint8_t drive);
// Shows text on the prompt row, waits for one key: 1-6 for the text's
// single-letter keys, 255 for any other key.
int CriticalChoice(std::string_view text);
// Installs (on) or removes (off) the handler and the swallowing of Ctrl-C
// and Ctrl-Break; nothing happens when the state is already as asked.
void SetCriticalHandling(bool on);
// The fault text of a critical-error code (the printer's own text for 9).
std::string_view CriticalText(int code);

void SaveScreenRow(int n);  // n from 0
void RestoreScreenRow(int n);
void SaveCursor();
void RestoreCursor();
void HideCursor();
// Waits for one key into keyEvent, leaving the keyboard indicators alone.
void WaitKey();

}  // namespace kalvost
