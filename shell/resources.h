// The text resources: the message file (49 numbered messages), the help
// page and the date file (month and weekday names, the date order and the
// built-in texts it may replace); the title line; the file-existence check.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/dos_string.h"
#include "shell/result_line.h"

namespace kalvost {

// Expected results of CheckFileStatus.
constexpr int expectExists = 0;   // the lookup found the file
constexpr int expectAbsent = 18;  // "no more files": it is not there

struct ResourceState {
  std::array<DosString<66>, 50> messages;  // 1-49; entry 0 unused
  std::array<DosString<25>, 12> monthNames;
  std::array<DosString<25>, 7> dayNames;  // Sunday first, each with its comma
  bool usaDateOrder = false;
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

void LoadMessages();   // a missing file ends the program
void LoadDateFile();   // a missing file is ignored
void ShowMessageAndWait(int n);
// The same for a text of the program's own instead of message n.
void ShowTextAndWait(std::string_view text);
// The same for ambiguousNameText followed by name.
void ShowAmbiguousName(std::string_view name);
// A text longer than the line is shown by its end (ShownPath).
void ShowTitleLine(std::string_view text);
void ShowHelpPage();
// True when the lookup of name gives exactly `expected`; otherwise the
// mismatch is reported with messages 8 to 12, or, for a name that fits
// several files differing only in case, with ambiguousNameText and the name.
bool CheckFileStatus(int expected, std::string_view name);
// A file that could not be opened or made, reported: a disk fault the
// user did not retry is a run-time error (the program ends with it on the
// message row), any other failure waits with FileStatusMessage(code) and
// is the run's error with the file's name.
void ReportFileFailure(int code, std::string_view name);
// The message for a file result code as CheckFileStatus reports it: 9 the
// file exists, 8 not found, 11 path not found, 10 access denied, 12 any
// other fault.
int FileStatusMessage(int code);
// The DOS result of a find-first on name (0 found).
int LookUpFile(std::string_view name);

}  // namespace kalvost
