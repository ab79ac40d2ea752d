/*
 * Turns the reason a run unwound with into its last screen, and reports run-time errors and
 * unreported finish texts as the run's error. PaintEnd chooses by reason: finished and run-time
 * ends share the banner screen, a storage error writes over the rows already there. Both restore
 * the cursor shape InitConsole saved.
 */
#include "shell/program_exit.h"

#include <string>

#include "console/console_state.h"
#include "console/screen_writer.h"
#include "platform/cp437.h"
#include "platform/strings.h"
#include "run/exits.h"
#include "run/result_line.h"
#include "run/shell_state.h"

namespace kalvost {

namespace {

void PaintFinished(const std::string& text) {
  DrawBanner();
  SetConsoleCursor(25, 1);
  WriteAt(24, 1, Cut(text, 80));
  SetCursorShape(console.savedCursorShape);
}

void PaintStorageError(const host::ProgramEnd& end) {
  // With neither clearRows nor advice, row 24 keeps what it showed.
  if (end.clearRows || !end.advice.empty()) {
    console.currentAttr = console.normalAttr;
    if (end.clearRows) WriteAt(23, 1, Spaces(80));
    WriteAt(24, 1, Spaces(80));
  }
  console.currentAttr = console.storageErrorAttr;
  WriteAt(23, 3, StorageErrorRow(end));
  if (!end.advice.empty()) WriteAt(24, 3, Cut(end.advice, 78));
  if (end.clearRows) console.currentAttr = console.normalAttr;
  SetConsoleCursor(25, 1);
  SetCursorShape(console.savedCursorShape);
}

}  // namespace

void PaintEnd(const host::ProgramEnd& end) {
  switch (end.reason) {
    case host::EndReason::kStorageError:
      PaintStorageError(end);
      return;
    case host::EndReason::kRunError: {
      if (!shell.exitHookInstalled) return;
      shell.exitHookInstalled = false;  // the hook runs once
      std::string text = RunErrorText(end);
      ReportError(text, host::Utf8ToCp437(end.file));
      PaintFinished(text);
      return;
    }
    case host::EndReason::kFinished:
      // An error reported earlier stands, and the empty text of RunCommand's closing FatalExit
      // reports nothing.
      if (!end.text.empty() && !ErrorReported()) ReportError(end.text, end.file);
      PaintFinished(end.text);
      return;
  }
}

}  // namespace kalvost
