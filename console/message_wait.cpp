/*
 * ShowTextAndWait does the work here: it fills the message row, waits for Esc and blanks the row
 * again, while the other two functions only supply its text.
 */
#include "console/message_wait.h"

#include <algorithm>
#include <string>

#include "console/keyboard.h"
#include "console/screen_writer.h"
#include "platform/dos_path.h"
#include "platform/strings.h"
#include "run/resources.h"

namespace kalvost {

void ShowMessageAndWait(int n) { ShowTextAndWait(Message(n)); }

void ShowTextAndWait(std::string_view message) {
  Beep();
  FlushKeyboard();
  const std::string& tail = Message(7);
  std::string line = std::string(message) + Spaces(80 - static_cast<long>(message.size() + tail.size())) + tail;
  ShowMessageLine(Cut(line, 80));
  WaitForEsc();
  // No 27 may stay in keyChar, or a loop that ends on Esc, like the one in RunListBox, would take
  // this key for its own.
  console.keyEvent.keyChar = 0xFF;
  ShowMessageLine("");
  console.currentAttr = console.normalAttr;
}

void ShowAmbiguousName(std::string_view name) {
  // The name by its end, with room left for message 7 at the end of the line.
  std::string_view prefix = resources.ambiguousNameText.view();
  // The last 1 keeps a blank before message 7: a prefix of 30 and a message 7 of 20 characters
  // leave 29 for the name.
  long room = 80 - static_cast<long>(prefix.size() + Message(7).size()) - 1;
  ShowTextAndWait(std::string(prefix) + ShownPath(name, static_cast<std::size_t>(std::max(room, 12L))));
}

}  // namespace kalvost
