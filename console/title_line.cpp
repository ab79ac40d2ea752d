/*
 * Composes the title row and shows a help text over the work area. The title sets a shortened name
 * against today's date, in the word order the resources select. The help page hides the cursor and
 * opens a window, and undoes both after Esc.
 */
#include "console/title_line.h"

#include <string>

#include "console/keyboard.h"
#include "console/screen_writer.h"
#include "platform/console_host.h"
#include "platform/dos_path.h"
#include "platform/file_results.h"
#include "platform/host_info.h"
#include "platform/strings.h"
#include "platform/text_files.h"
#include "run/resources.h"
#include "run/shell_state.h"

namespace kalvost {

void ShowTitleLine(std::string_view text) {
  // The name as given, never upper-cased: on this host "out1.txt" and
  // "OUT1.TXT" may be two files.
  std::string name = ShownPath(text, 80);
  host::DosDate d = host::Today();
  const std::string month = resources.monthNames[static_cast<std::size_t>(d.month - 1)].str();
  std::string date = resources.englishDateForm ? month + " " + IntToStr(d.day) + ", " + IntToStr(d.year)
                     : resources.usaDateOrder ? month + " " + IntToStr(d.day) + ". " + IntToStr(d.year)
                                              : IntToStr(d.day) + ". " + month + " " + IntToStr(d.year);
  std::string full = resources.dayNames[static_cast<std::size_t>(d.weekday)] + " " + date;
  // The blanks push the date to the right edge: a name of 8 characters and a date of 20 get 52
  // between them.
  std::string line = name + Spaces(80 - static_cast<long>(name.size() + full.size())) + full;
  console.currentAttr = console.titleAttr;
  WriteAt(1, 1, Cut(line, 80));
}

void ShowHelpPage() {
  host::TextFile file;
  if (host::OpenTextFile(file, shell.programBase + ext::kHelp) != host::fileerr::kOk) return;
  SetCursorShape(hiddenCursorShape);
  OpenWindow();
  ClearWorkArea();
  int row = 3;
  while (!host::TextEof(file)) {
    std::string line = host::ReadTextLine(file);
    // Lines past the 23rd fall below the screen.
    if (row <= 25) WriteAt(row, 3, Cut(line, 80));
    ++row;
  }
  host::CloseTextFile(file);
  WaitForEsc();
  // Overwrites the key that closed the page, so a later test of keyEvent does not take it for a
  // cancel.
  console.keyEvent.keyChar = 0xFF;
  CloseWindow();
  SetCursorShape(console.savedCursorShape);
}

}  // namespace kalvost
