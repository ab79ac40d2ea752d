#include "console/list_box.h"

#include <algorithm>

#include "console/line_editor.h"
#include "console/screen_writer.h"
#include "platform/dos_path.h"
#include "platform/key_decoder.h"
#include "platform/strings.h"
#include "run/resources.h"

namespace kalvost {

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
