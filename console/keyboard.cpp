/*
 * Waits for keys and keeps the last one in console.keyEvent, which the tests for Esc and for list
 * steps then read. The indicators are redrawn on each poll, so a lock change shows without a key
 * arriving.
 */
#include "console/keyboard.h"

#include <string>

#include "console/screen_writer.h"
#include "console/walk_display.h"
#include "platform/console_host.h"
#include "platform/key_decoder.h"
#include "run/resources.h"

namespace kalvost {

// How long one wait for a key lasts before the indicators are read again.
constexpr int kIndicatorPollMs = 100;

void ReadKeyEvent() {
  DrawPendingWalk();  // the screen shown while waiting is complete
  do {
    UpdateKeyIndicators();
  } while (!host::KeyWaiting(kIndicatorPollMs));
  console.keyEvent = host::ReadKey();
  UpdateKeyIndicators();
}

void WaitForEsc() {
  do {
    ReadKeyEvent();
  } while (console.keyEvent.keyChar != 27);
}

void FlushKeyboard() {
  host::FlushKeys();
  // A remembered Esc goes too, so NotCancelled is true again.
  console.keyEvent = {0, 0};
}

bool NotCancelled() { return console.keyEvent.keyChar != 27; }

void UpdateKeyIndicators() {
  uint16_t remembered = console.currentAttr;
  console.currentAttr = console.normalAttr;
  if (console.indicatorsOn) {
    auto previous = static_cast<long>(console.indicatorText.size());
    std::string num;
    std::string ins = Message(1);
    std::string caps = Message(2);
    // The line editor reads this flag; it is refreshed only while the indicators are on.
    console.insertMode = false;
    uint8_t flags = host::KeyboardFlags();
    if (flags & host::kInsertFlag) {
      ins = Message(3);
      console.insertMode = true;
    }
    if (flags & host::kNumLockFlag) num = Message(4);
    if (flags & host::kCapsLockFlag) caps = Message(5);
    // A lock state that cannot be read is not shown rather than shown wrong.
    if (!host::LockKeysKnown()) caps.clear();
    DosString<80> text = num + ins + caps;
    // The text ends at column 80, so a shorter one is padded on the left to wipe the old start.
    // After 12 characters, a text of 9 gets 3 spaces and starts at column 69 again. The padded
    // text is what is remembered, so the width holds until the indicators are switched off.
    auto shorter = previous - static_cast<long>(text.size());
    if (shorter > 0) text = std::string(static_cast<std::size_t>(shorter), ' ') + text;
    console.indicatorText = text;
    WriteAt(25, 81 - static_cast<int>(text.size()), text.view());
  } else {
    console.indicatorText.clear();
  }
  console.currentAttr = remembered;
}

int StepSelection(int current, int count) {
  // A key with a character never moves the selection, whatever its scan code.
  if (console.keyEvent.keyChar != 0) return current;
  switch (console.keyEvent.keyScan) {
    case host::scan::kUp: return current == 1 ? count : current - 1;
    case host::scan::kPgUp: return 1;
    case host::scan::kDown: return current == count ? 1 : current + 1;
    case host::scan::kPgDn: return count;
    default: return current;
  }
}

}  // namespace kalvost
