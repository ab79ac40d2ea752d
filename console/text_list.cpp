/*
 * Shows lines of text in a frame and scrolls them by key until Enter or Esc. The scroll state is
 * one index, the line in the top row: each pass draws from it, reads a key, moves it and clamps
 * it, so the key cases need no bounds checks. The help page shares the frame and DrawLines but
 * does not scroll, so it shows 18 lines at most.
 */
#include "console/text_list.h"

#include <algorithm>

#include "console/console_state.h"
#include "console/keyboard.h"
#include "console/list_box.h"
#include "console/screen_writer.h"
#include "platform/key_decoder.h"
#include "platform/dos_string.h"
#include "platform/strings.h"

namespace kalvost {

namespace {

constexpr int kFrameTop = 4;      // first row of lines (the frame above it)
constexpr int kSpan = 17;    // rows 4..21: lines shown minus one
constexpr int kFrameLeft = 1;
constexpr int kWidth = 78;   // inside the frame
constexpr int kShown = kSpan + 1;

void DrawLines(const std::vector<std::string>& lines, int first) {
  console.currentAttr = console.listAttr;
  for (int k = 0; k < kShown; ++k) {
    const auto i = static_cast<std::size_t>(first + k);
    // Rows past the end of the list are written as blanks, which wipes what they showed before.
    std::string text = i < lines.size() ? Cut(lines[i], kWidth - 1) : std::string();
    // The leading blank, the text and the padding always make 78 characters; WriteAt does not
    // clip, so a longer row would overwrite the right side of the frame.
    WriteAt(kFrameTop + k, kFrameLeft + 1, " " + text + Spaces(kWidth - 1 - static_cast<long>(text.size())));
  }
  console.currentAttr = console.normalAttr;
}

void ShowHelpLines(const std::vector<std::string>& help) {
  SaveScreen();
  DrawListFrame(kFrameTop, kFrameLeft, kSpan, kWidth);
  DrawLines(help, 0);
  WaitForEsc();
  RestoreScreen();
}

}  // namespace

void RunTextList(std::string_view title, const std::vector<std::string>& lines, std::string_view summary,
                 const std::vector<std::string>& help) {
  SaveScreen();
  DrawListFrame(kFrameTop, kFrameLeft, kSpan, kWidth);
  console.currentAttr = console.listAttr;
  WriteAt(kFrameTop - 1, kFrameLeft + 1, Cut(title, kWidth));
  console.currentAttr = console.normalAttr;
  ShowMessageLine(summary);
  ShowKeyHelp();
  // The highest top index that still fills the frame: 30 lines give 12, showing 12 to 29, and 18
  // or fewer give 0.
  const int last = std::max(0, static_cast<int>(lines.size()) - kShown);
  int first = 0;
  for (;;) {
    DrawLines(lines, first);
    ReadKeyEvent();
    const uint8_t c = console.keyEvent.keyChar;
    if (c == 27 || c == 13) break;
    switch (console.keyEvent.keyScan) {
      case host::scan::kDown: ++first; break;
      case host::scan::kUp: --first; break;
      // A page is one line less than the frame shows, so the bottom line becomes the top one.
      case host::scan::kPgDn: first += kSpan; break;
      case host::scan::kPgUp: first -= kSpan; break;
      case host::scan::kCtrlHome: case host::scan::kHome: first = 0; break;
      case host::scan::kCtrlEnd: case host::scan::kEnd: first = last; break;
      case host::scan::kF10: ShowHelpLines(help); break;
      default: break;
    }
    first = std::clamp(first, 0, last);
  }
  RestoreScreen();
}

}  // namespace kalvost
