// The text resources: the message file (49 numbered messages) and the date
// file (month and weekday names, the date order and the built-in texts it
// may replace), with the built-in texts they replace. A leaf: it draws
// nothing (the dialogues that show these texts are in console/ and
// console/).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/dos_string.h"
#include "run/result_line.h"

namespace kalvost {

struct ResourceState {
  std::array<DosString<66>, 50> messages;  // 1-49; entry 0 unused
  std::array<DosString<25>, 12> monthNames;
  std::array<DosString<25>, 7> dayNames;  // Sunday first, each with its comma
  bool usaDateOrder = false;
  // Month, day and year as English writes them ("December 25, 2026"): a
  // date-file line 20 that says "English". Implies usaDateOrder.
  bool englishDateForm = false;
  DosString<25> missingFileText;
  DosString<25> pleaseWaitText;
  DosString<25> dosErrorText;
  std::array<DosString<66>, 15> criticalTexts;
  // Shown by a terminal too small for the screen, before its size.
  DosString<66> smallTerminalText;
  // Shown before a name that fits several files differing only in case.
  DosString<25> ambiguousNameText;
  // Row 24 of the storage error exit for a damaged free list, and for a
  // damaged index file.
  DosString<66> freeListDamageText;
  DosString<66> indexDamageText;
  // An import stopped by a write error: the lines that went in (followed
  // by their number), then whether the indexes are being rebuilt, were
  // rebuilt, or were not.
  DosString<66> importedLinesText;
  DosString<66> rebuildingText;
  DosString<66> rebuiltText;
  DosString<66> notRebuiltText;
  // The texts of the result line (see result_line.h).
  std::array<DosString<66>, kResultTextCount> resultTexts;
};

extern ResourceState resources;

// The built-in texts, messages empty.
void ResetResources();

// Message n (1-49); empty for any other n.
const std::string& Message(int n);

void LoadMessages();   // a missing file ends the program (FatalExit)
void LoadDateFile();   // a missing file is ignored

}  // namespace kalvost
