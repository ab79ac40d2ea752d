#include "console/windows.h"

#include <algorithm>
#include <cstring>

#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/screen_writer.h"
#include "console/strings.h"
#include "platform/dos_path.h"
#include "platform/key_decoder.h"
#include "schema/mask.h"
#include "shell/base/resources.h"

namespace kalvost {

namespace {

// text cut to 80 and padded with blanks to `width` (at most 80) characters,
// in a buffer of the caller's: the writers run for every record of a walk.
std::string_view Padded(char (&buffer)[80], std::string_view text, long width) {
  std::size_t n = std::min<std::size_t>(text.size(), 80);
  std::size_t total = static_cast<std::size_t>(std::clamp(width, static_cast<long>(n), 80L));
  std::copy_n(text.data(), n, buffer);
  std::fill(buffer + n, buffer + total, ' ');
  return std::string_view(buffer, total);
}

}  // namespace

std::string PadTo80(std::string_view text) {
  char buffer[80];
  return std::string(Padded(buffer, text, 80));
}

void WritePadded(int row, int column, int width, std::string_view text) {
  // WriteAt keeps 80 characters at most, so no more padding than that is
  // built (a mask may declare a width of thousands).
  char buffer[80];
  WriteAt(row, column, Padded(buffer, text, width));
}

void WriteLineAt(int row, int column, std::string_view text) {
  char buffer[80];
  WriteAt(row, column, Padded(buffer, text, 80));
}

void ShowHeaderBar(std::string_view text) {
  console.currentAttr = console.headerAttr;
  WriteLineAt(2, 1, text);
  console.currentAttr = console.normalAttr;
}

void ShowHelpRow(int n) {
  if (n > 0) {
    console.currentAttr = console.titleAttr;
    WriteAt(22, 1, PadTo80(Message(n)));
  } else {
    ClearHelpRow();
  }
}

void ClearHelpRow() {
  console.currentAttr = console.normalAttr;
  WriteAt(22, 1, Spaces(80));
}

void ToggleMarker(int row) {
  console.currentAttr = console.markAttr;
  WriteAt(row, 1, console.markerOn ? ">" : " ");
  console.markerOn = !console.markerOn;
  console.currentAttr = console.plainAttr;
}

void ShowRecordFields(const char* recordText) {
  console.currentAttr = console.normalAttr;
  const MaskTable& mask = schema.currentMask;
  for (int i = 1; i <= mask.fieldCount; ++i) {
    const MaskField& f = mask.fields[static_cast<std::size_t>(i)];
    WritePadded(f.row, f.dataColumn, f.length, FieldView(f, recordText));
  }
}

namespace {

void DrawWalkProgress(int32_t n) {
  // No formatting machinery: this may run for every record of a walk.
  char text[24] = "Record: ";
  char digits[12];
  int count = 0;
  auto value = static_cast<int64_t>(n);
  bool negative = value < 0;
  if (negative) value = -value;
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

void ShowWalkFields(const char* recordText) {
  console.walkFieldsPending = true;
  console.walkFieldsLast = true;
  std::copy_n(recordText, kRecordTextLength, console.walkText.begin());
  DrawWalkWhenDue();
}

void ShowWalkRecord(int32_t n, const char* recordText) {
  console.walkProgressPending = console.walkFieldsPending = console.walkFieldsLast = true;
  console.walkHeaderIsText = false;
  console.walkNumber = n;
  std::copy_n(recordText, kRecordTextLength, console.walkText.begin());
  DrawWalkWhenDue();
}

void DrawPendingWalk() {
  if (!console.walkProgressPending && !console.walkFieldsPending) return;
  const bool progress = console.walkProgressPending;
  const bool fields = console.walkFieldsPending;
  console.walkProgressPending = console.walkFieldsPending = false;
  // The cells of each are the same for every record, so the last of each,
  // in the order they came, leave what all of them would have left.
  const uint16_t attr = console.currentAttr;
  if (fields && !console.walkFieldsLast) ShowRecordFields(console.walkText.data());
  if (progress) {
    if (console.walkHeaderIsText) {
      ShowHeaderBar(console.walkHeader.view());
    } else {
      DrawWalkProgress(console.walkNumber);
    }
  }
  if (fields && console.walkFieldsLast) ShowRecordFields(console.walkText.data());
  console.currentAttr = attr;
}

int CompareNoCase(std::string_view a, std::string_view b) {
  // The sort compares keys with this a million times: the fold is inline.
  auto fold = [](char c) {
    uint8_t u = Byte(c);
    return u >= 'a' && u <= 'z' ? static_cast<uint8_t>(u - 32) : u;
  };
  std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  // Eight characters at a time while they are the same as they stand:
  // equal keys and the NULs after short ones pass at once.
  for (uint64_t x = 0, y = 0; i + 8 <= n; i += 8) {
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) break;
  }
  for (; i < n; ++i) {
    uint8_t x = fold(a[i]);
    uint8_t y = fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

namespace {

// The geometry of one run of the list box.
struct ListGeometry {
  int span = 8;       // visible lines minus one
  int top = 9;
  int left = 5;
  int width = 14;     // inner width of the frame
  int nameWidth = 12; // entries are padded to this
};

ListGeometry listBox;

}  // namespace

// A frame line: the left corner or side, `width` fill characters, the right one.
static std::string FrameLine(char leftEnd, char fill, char rightEnd, int width) {
  std::string line(static_cast<std::size_t>(std::max(width, 0)) + 2, fill);
  line.front() = leftEnd;
  line.back() = rightEnd;
  return line;
}

void DrawListFrame(int top, int left, int span, int width) {
  console.currentAttr = console.listAttr;
  WriteAt(top - 1, left, FrameLine('\xD5', '\xCD', '\xB8', width));
  for (int row = top; row <= top + span; ++row) WriteAt(row, left, FrameLine('\xB3', ' ', '\xB3', width));
  WriteAt(top + span + 1, left, FrameLine('\xD4', '\xCD', '\xBE', width));
}

void DrawListEntries(int firstShown) {
  console.currentAttr = console.listAttr;
  for (int k = 0; k <= listBox.span; ++k) {
    int i = firstShown + k;
    std::string name = i >= 1 && i <= 256 ? console.fileList[static_cast<std::size_t>(i)].str() : std::string();
    name = ShownPath(name, static_cast<std::size_t>(listBox.nameWidth));
    WriteAt(listBox.top + k, listBox.left + 2, name + Spaces(listBox.nameWidth - static_cast<long>(name.size())));
  }
}

std::string EditLineForm(std::string_view full, std::size_t width) {
  constexpr std::size_t kRoomToType = 12;  // an 8.3 name
  if (full.size() <= width) return std::string(full);
  if (width < kPathEllipsis.size() + kRoomToType + 1) return ShownPath(full, width);
  std::size_t from = full.size() - (width - kPathEllipsis.size() - kRoomToType);
  std::size_t separator = full.find_first_of("/\\", from);
  if (separator == std::string_view::npos) return ShownPath(full, width);  // the name alone is too long
  return std::string(kPathEllipsis) + std::string(full.substr(separator));
}

void RunListBox(std::string_view title, std::string_view preselect, int message) {
  using namespace host::scan;
  const int count = console.fileCount;
  ListGeometry& g = listBox;
  g.span = count <= 8 ? 8 : (count <= 16 ? count - 1 : 16);
  int selected = 1;
  for (int i = 1; i <= count; ++i)
    if (preselect.find(std::string(title) + console.fileList[static_cast<std::size_t>(i)].str()) !=
        std::string_view::npos)
      selected = i;
  int firstShown = std::max(1, selected - g.span);
  int lastShown = firstShown + g.span;
  g.top = (26 - g.span) / 2;
  g.left = 5;
  // Names longer than 8.3 ones widen the box rather than being cut; the
  // frame never runs past column 80.
  std::size_t longest = 12;
  for (int i = 1; i <= count; ++i) longest = std::max(longest, console.fileList[static_cast<std::size_t>(i)].size());
  g.nameWidth = static_cast<int>(longest);
  g.width = std::min(std::max({static_cast<int>(title.size()), 14, g.nameWidth + 2}), 80 - g.left - 1);
  // What does not fit the frame is shown by its end: the names stay visible.
  g.nameWidth = std::min(g.nameWidth, g.width - 2);
  OpenWindow();
  DrawListFrame(g.top, g.left, g.span, g.width);
  console.currentAttr = console.listAttr;
  WriteAt(g.top - 1, g.left + 1, ShownPath(title, static_cast<std::size_t>(g.width)));
  std::string countLabel = Cut(IntToStr(count) + " " + Message(13), 66);
  WriteAt(g.top + g.span + 1, g.left + g.width + 1 - static_cast<int>(countLabel.size()), countLabel);
  if (count == 0) Beep();
  do {
    DrawListEntries(firstShown);
    std::string name = console.fileList[static_cast<std::size_t>(selected)].str();
    name.erase(name.find_last_not_of(' ') + 1);
    console.currentAttr = console.normalAttr;
    WriteAt(g.top + selected - firstShown, g.left + 2, ShownPath(name, static_cast<std::size_t>(g.nameWidth)));
    // The line holds the whole path and shows it by its end; the "..." in
    // front is the editor's, so editing at the dots edits the real path.
    std::string path = std::string(title) + console.fileList[static_cast<std::size_t>(selected)].str();
    const std::string shown = EditLineForm(path, static_cast<std::size_t>(PromptWidth(message, kPathFieldWidth)));
    std::size_t cutOff = shown.size() < path.size() && shown.substr(0, kPathEllipsis.size()) == kPathEllipsis
                             ? path.size() - (shown.size() - kPathEllipsis.size())
                             : path.size() - shown.size();
    PromptScrolledLine(message, 3, kPathFieldWidth, path, std::max(kPathCapacity, path.size()), cutOff);
    console.editedPath = path;
    switch (console.keyEvent.keyScan) {
      case kDown: ++selected; break;
      case kUp: --selected; break;
      case kPgUp:
        selected = firstShown < selected && selected <= lastShown ? firstShown : selected - g.span;
        break;
      case kPgDn:
        selected = firstShown <= selected && selected <= firstShown + g.span - 1 ? firstShown + g.span
                                                                                  : selected + g.span;
        break;
      case kCtrlHome: case kCtrlPgUp: selected = 1; break;
      case kCtrlEnd: case kCtrlPgDn: selected = count; break;
      default: break;
    }
    if (selected < 1) selected = 1;
    if (selected > count) selected = std::max(count, 1);
    if (selected > lastShown) {
      firstShown = selected - g.span;
    } else if (selected < firstShown) {
      firstShown = selected;
    }
    lastShown = firstShown + g.span;
  } while (console.keyEvent.keyChar != 13 && console.keyEvent.keyChar != 27);
  CloseWindow();
}

}  // namespace kalvost
