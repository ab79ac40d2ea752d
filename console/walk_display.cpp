/*
 * Keeps the latest header and record of a walk in console and draws them only when the host says a
 * redraw is due. The Show functions store their data, set pending flags and leave the drawing to
 * DrawPendingWalk. What is not yet due stays pending, and a newer call of the same kind replaces
 * it.
 */
#include "console/walk_display.h"

#include <algorithm>
#include <cstddef>

#include "console/fixed_rows.h"
#include "console/screen_writer.h"
#include "platform/console_host.h"

namespace kalvost {

namespace {

void DrawWalkProgress(int32_t n) {
  // No formatting machinery: this may run for every record of a walk.
  char text[24] = "Record: ";
  char digits[12];
  int count = 0;
  // Widened first, because the negation of -2147483648 does not fit in 32 bits.
  auto value = static_cast<int64_t>(n);
  bool negative = value < 0;
  if (negative) value = -value;
  // The body runs once even for 0, which gives "0". Digits come out lowest first: 305 is stored as
  // 5, 0, 3 and copied backwards.
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  std::size_t length = 8;
  if (negative) text[length++] = '-';
  while (count > 0) text[length++] = digits[--count];
  ShowHeaderBar(std::string_view(text, length));
}

void DrawWalkWhenDue() {
  console.currentAttr = console.normalAttr;
  if (host::PresentDue()) DrawPendingWalk();
}

}  // namespace

void ShowWalkProgress(int32_t n) {
  console.walkProgressPending = true;
  console.walkFieldsLast = false;
  console.walkHeaderIsText = false;
  console.walkNumber = n;
  DrawWalkWhenDue();
}

void ShowWalkHeader(std::string_view text) {
  console.walkProgressPending = true;
  console.walkFieldsLast = false;
  console.walkHeaderIsText = true;
  console.walkHeader = text;
  DrawWalkWhenDue();
}

void ShowWalkFieldsBy(WalkFieldsDrawer draw, const char* recordText) {
  console.walkFieldsPending = true;
  console.walkFieldsLast = true;
  console.walkFieldsDrawer = draw;
  // Reads the full size of walkText, so recordText must hold at least that many characters.
  std::copy_n(recordText, console.walkText.size(), console.walkText.begin());
  DrawWalkWhenDue();
}

void ShowWalkRecordBy(WalkFieldsDrawer draw, int32_t n, const char* recordText) {
  console.walkProgressPending = console.walkFieldsPending = console.walkFieldsLast = true;
  console.walkHeaderIsText = false;
  console.walkNumber = n;
  console.walkFieldsDrawer = draw;
  std::copy_n(recordText, console.walkText.size(), console.walkText.begin());
  DrawWalkWhenDue();
}

void DrawPendingWalk() {
  if (!console.walkProgressPending && !console.walkFieldsPending) return;
  const bool progress = console.walkProgressPending;
  const bool fields = console.walkFieldsPending;
  // Cleared before drawing, so a nested call from one of the writes below returns at once.
  console.walkProgressPending = console.walkFieldsPending = false;
  // The cells of each are the same for every record, so the last of each,
  // in the order they came, leave what all of them would have left.
  const uint16_t attr = console.currentAttr;
  // Fields asked for before the header are drawn under it, later ones over it.
  if (fields && !console.walkFieldsLast) console.walkFieldsDrawer(console.walkText.data());
  if (progress) {
    if (console.walkHeaderIsText) {
      ShowHeaderBar(console.walkHeader.view());
    } else {
      DrawWalkProgress(console.walkNumber);
    }
  }
  if (fields && console.walkFieldsLast) console.walkFieldsDrawer(console.walkText.data());
  console.currentAttr = attr;
}

}  // namespace kalvost
