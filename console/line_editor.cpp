#include "console/line_editor.h"

#include <algorithm>
#include <string>

#include "console/answers.h"
#include "console/keyboard.h"
#include "console/screen_writer.h"
#include "console/title_line.h"
#include "platform/dos_path.h"
#include "platform/key_decoder.h"
#include "platform/strings.h"
#include "run/resources.h"
#include "run/result_line.h"

namespace kalvost {

namespace {

CodeSet Chars(std::string_view chars) {
  CodeSet set;
  for (char c : chars) set.set(Byte(c));
  return set;
}

CodeSet Range(int from, int to) {
  CodeSet set;
  for (int c = from; c <= to; ++c) set.set(static_cast<std::size_t>(c));
  return set;
}

const CodeSet kDigits = Range('0', '9');
const CodeSet kLetters = Range('A', 'Z') | Range('a', 'z');

const CodeSet kSets[14] = {
    Chars("+:;\\") | kDigits,
    Chars(std::string_view("\0-._", 4)) | kDigits | kLetters,
    Chars("-./:\\_") | kDigits | kLetters,
    Chars(" *-./:?\\_") | kDigits | kLetters,
    Range(32, 63) | Range(65, 255),
    kDigits,
    Chars(" ") | kDigits,
    Chars(" .") | kDigits,
    Chars(" -.") | kDigits,
    Chars(" -./") | kDigits,
    Chars("+/") | kDigits,
    kDigits | Range('A', 'F') | Range('a', 'f'),
    Chars("NYny"),
    Chars("+/=") | kDigits,
};

CodeSet Scans(std::initializer_list<int> codes) {
  CodeSet set;
  for (int c : codes) set.set(static_cast<std::size_t>(c));
  return set;
}

// Control codes of the editing keys that Linux users expect.
constexpr uint8_t kCtrlA = 1, kCtrlE = 5, kCtrlK = 11, kCtrlU = 21, kCtrlW = 23;

void ShowField(int row, int column, int width, std::string_view text) {
  // The field shows `width` cells; a preset longer than the field (a prompt
  // cut at column 80) is shown as far as the field goes.
  std::string shown(text.substr(0, static_cast<std::size_t>(width < 0 ? 0 : width)));
  WriteAt(row, column, shown + Spaces(width - static_cast<long>(shown.size())));
}

// Where Ctrl+W starts deleting: the spaces before the cursor and the word
// before them.
std::size_t WordStart(const std::string& t, std::size_t pos) {
  std::size_t from = pos;
  while (from > 0 && t[from - 1] == ' ') --from;
  while (from > 0 && t[from - 1] != ' ') --from;
  return from;
}

// The window of a scrolled field: `first` is the offset of the first
// character shown. While it is above 0 the field's first cells hold the
// ellipsis (in fields wide enough for it), which is drawn, never edited.
struct FieldView {
  std::size_t first = 0;
};

std::size_t LeadCells(const FieldView& view, int width) {
  return view.first > 0 && width >= 8 ? kPathEllipsis.size() : 0;
}

// Moves the window the least that shows the cursor.
void FollowCursor(FieldView& view, int width, const std::string& text, std::size_t pos) {
  auto w = static_cast<std::size_t>(width < 1 ? 1 : width);
  if (text.size() < w) {
    view.first = 0;
    return;
  }
  if (pos < view.first) view.first = pos;
  if (view.first == 0 && pos < w) return;
  std::size_t lead = width >= 8 ? kPathEllipsis.size() : 0;
  std::size_t cells = w - lead;  // the cursor's cells behind the ellipsis
  if (pos >= view.first + cells) view.first = pos - cells + 1;
}

void ShowScrolledField(int row, int column, int width, const std::string& text, const FieldView& view) {
  std::size_t lead = LeadCells(view, width);
  std::string shown(kPathEllipsis.substr(0, lead));
  shown += text.substr(view.first, static_cast<std::size_t>(width) - lead);
  WriteAt(row, column, shown + Spaces(width - static_cast<long>(shown.size())));
}

// The editor of EditLine and EditScrolledLine. Not scrolled: the text
// never grows beyond `width` (a full field loses its end). Scrolled: it
// grows to `capacity` and the field shows the window around the cursor.
void EditField(int row, int column, int width, std::string& t, std::size_t capacity, bool scrolled,
               std::size_t pos, const CodeSet& allowed, const CodeSet& exitKeys) {
  using namespace host::scan;
  ShowKeyHelp();
  console.indicatorsOn = true;
  bool done = false;
  console.editRow = row;
  console.editCol = column;
  CodeSet exits = exitKeys;
  if (console.pickerActive) exits |= ListExitKeys();
  SetCursorShape(console.savedCursorShape);
  pos = std::min(pos, t.size());
  FieldView view;
  view.first = pos;
  auto show = [&] {
    console.currentAttr = console.titleAttr;
    if (scrolled) {
      FollowCursor(view, width, t, pos);
      ShowScrolledField(row, column, width, t, view);
    } else {
      ShowField(row, column, width, t);
    }
  };
  show();
  auto limit = scrolled ? capacity : static_cast<std::size_t>(width < 0 ? 0 : width);
  std::size_t longest = scrolled ? capacity : 80;
  while (!done) {
    auto cursor = scrolled ? LeadCells(view, width) + pos - view.first : pos;
    SetConsoleCursor(row, column + static_cast<int>(cursor));
    ReadKeyEvent();
    const host::KeyEvent key = console.keyEvent;
    if (key.keyScan == kKeypadStar) continue;  // the keypad "*" is dropped
    bool helpShown = false;
    // Backspace right after the dots would delete a character out of view,
    // leaving a change nobody saw: it brings the characters before the
    // cursor into view instead, and the next Backspace deletes one.
    const bool reveal = scrolled && key.keyChar == 8 && pos > 0 && pos == view.first && LeadCells(view, width) > 0;
    if (reveal) {
      auto cells = static_cast<std::size_t>(width) - kPathEllipsis.size();
      view.first = pos - std::min(pos, cells / 2);
    } else if (allowed.test(key.keyChar)) {
      if (pos < limit) {
        while (!t.empty() && t.size() >= limit) t.pop_back();  // a full field loses its end
        ++pos;
        if (console.insertMode) {
          t.insert(pos - 1, 1, static_cast<char>(key.keyChar));
        } else {
          if (pos - 1 < t.size()) t.erase(pos - 1, 1);
          t.insert(pos - 1, 1, static_cast<char>(key.keyChar));
        }
        if (t.size() > longest) t.resize(longest);
      }
    } else if (key.keyChar == 0) {
      switch (key.keyScan) {
        case kF10: ShowHelpPage(); helpShown = true; break;
        case kLeft: if (pos > 0) --pos; break;
        case kRight: if (pos < t.size()) ++pos; break;
        case kHome: pos = 0; break;
        case kEnd: pos = t.size(); break;
        case kDel: if (pos < t.size()) t.erase(pos, 1); break;
        case kCtrlF1:
          if (pos < t.size()) {
            std::size_t space = t.find(' ', pos);
            t.erase(pos, space == std::string::npos ? std::string::npos : space - pos + 1);
          }
          break;
        case kCtrlF2: if (pos < t.size()) t.erase(pos); break;
        case kCtrlF3: t.clear(); pos = 0; break;
        default: break;
      }
    } else {
      // The line-editing keys of Linux shells, beside the PC's own. Their
      // control codes are in no character set.
      switch (key.keyChar) {
        case kCtrlA: pos = 0; break;
        case kCtrlE: pos = t.size(); break;
        case kCtrlK: if (pos < t.size()) t.erase(pos); break;
        case kCtrlU: t.clear(); pos = 0; break;
        case kCtrlW: {
          std::size_t from = WordStart(t, pos);
          t.erase(from, pos - from);
          pos = from;
          break;
        }
        default: break;
      }
    }
    if (console.keyEvent.keyChar == 8 && pos > 0 && !reveal) {
      t.erase(pos - 1, 1);
      --pos;
    }
    // The Esc that closed the help page leaves its scan code behind; it does
    // not end the edit.
    done = !helpShown && (console.keyEvent.keyChar == 13 || console.keyEvent.keyChar == 27 ||
                          exits.test(console.keyEvent.keyScan));
    show();
  }
  console.currentAttr = console.normalAttr;
  SetCursorShape(hiddenCursorShape);
  if (!console.pickerActive) {
    if (scrolled) {
      ShowScrolledField(row, column, width, t, view);
    } else {
      ShowField(row, column, width, t);
    }
  }
  console.indicatorsOn = false;
  console.currentAttr = console.normalAttr;
  WriteAt(25, 1, Spaces(80));
}

}  // namespace

const CodeSet& CharacterSet(int setNo) {
  static const CodeSet kNone;
  return setNo >= 0 && setNo < 14 ? kSets[setNo] : kNone;
}

const CodeSet& PromptExitKeys() {
  static const CodeSet set = Scans({host::scan::kEsc, host::scan::kEnter});
  return set;
}

const CodeSet& ListExitKeys() {
  using namespace host::scan;
  static const CodeSet set = Scans({kUp, kPgUp, kDown, kPgDn, kCtrlEnd, kCtrlPgDn, kCtrlHome, kCtrlPgUp});
  return set;
}

const CodeSet& TabKeySet() {
  static const CodeSet set = Scans({host::scan::kTab});
  return set;
}

void EditLine(int row, int column, int width, DosString<80>& text, const CodeSet& allowed,
              const CodeSet& exitKeys) {
  std::string t = text.str();
  EditField(row, column, width, t, 0, false, 0, allowed, exitKeys);
  text = t;
}

void EditScrolledLine(int row, int column, int width, std::string& text, std::size_t capacity,
                      std::size_t firstShown, const CodeSet& allowed, const CodeSet& exitKeys) {
  if (text.size() > capacity) text.resize(capacity);
  EditField(row, column, width, text, capacity, true, firstShown, allowed, exitKeys);
}

int PromptWidth(int n, int width) {
  int column = static_cast<int>(Message(n).size()) + 2;
  return column + width > 80 ? 81 - column : width;
}

void PromptLine(int n, int setNo, int width, DosString<80>& text) {
  const std::string& message = Message(n);
  NoteStep(message);
  console.promptColumn = static_cast<int>(message.size()) + 2;
  ShowMessageLine(message);
  width = PromptWidth(n, width);
  std::string typed;
  const bool answered = answers.active && TypeAnswer(n, &typed);
  EditLine(24, console.promptColumn, width, text, CharacterSet(setNo), PromptExitKeys());
  if (answered) CheckAnswerTaken(typed, text.view());
  ShowMessageLine("");
  console.currentAttr = console.normalAttr;
  WriteAt(2, 1, Spaces(80));
}

void PromptFileName(int n, FileName& name) {
  std::string given;
  if (answers.active && TakePathAnswer(n, given)) {
    NoteStep(Message(n));
    name = given;
    console.keyEvent = host::KeyEvent{13, 0x1C};
    return;
  }
  DosString<80> typed;
  PromptLine(n, 2, 66, typed);
  name = typed;
}

void PromptScrolledLine(int n, int setNo, int width, std::string& text, std::size_t capacity,
                        std::size_t firstShown) {
  const std::string& message = Message(n);
  NoteStep(message);
  console.promptColumn = static_cast<int>(message.size()) + 2;
  ShowMessageLine(message);
  std::string typed;
  const bool answered = answers.active && TypeAnswer(n, &typed);
  EditScrolledLine(24, console.promptColumn, PromptWidth(n, width), text, capacity, firstShown,
                   CharacterSet(setNo), PromptExitKeys());
  if (answered) CheckAnswerTaken(typed, text);
  ShowMessageLine("");
  console.currentAttr = console.normalAttr;
  WriteAt(2, 1, Spaces(80));
}

std::vector<ChoiceLabel> FindChoiceLabels(std::string_view choiceText) {
  std::vector<ChoiceLabel> labels;
  std::string rest(choiceText);
  for (std::size_t j = 1; j <= choiceText.size(); ++j) {
    if (choiceText[j - 1] != '=') continue;
    std::string label = rest.substr(0, rest.find('='));
    std::size_t lead = label.find_first_not_of(' ');
    label.erase(0, lead == std::string::npos ? label.size() : lead);
    for (std::size_t space; (space = label.find(' ')) != std::string::npos;) label.erase(0, space + 1);
    std::size_t eq = rest.find('=');
    rest.erase(0, eq == std::string::npos ? rest.size() : eq + 1);
    std::size_t pair = rest.find("  ");
    if (pair != std::string::npos) rest.erase(0, pair + 2);
    labels.push_back({static_cast<int>(j) - static_cast<int>(label.size()), label});
  }
  return labels;
}

int ChoiceSlotOf(const std::vector<ChoiceLabel>& labels, uint8_t keyChar) {
  char c = UpCase(static_cast<char>(keyChar));
  int slot = 0;
  int found = 0;  // of two slots with one key, the later one answers
  for (const ChoiceLabel& label : labels) {
    if (label.text.size() != 1) continue;
    if (++slot > 6) break;
    if (UpCase(label.text[0]) == c) found = slot;
  }
  return found;
}

void ChoiceLine(std::string_view choiceText) {
  DosString<255> text = choiceText;
  NoteStep(text.view());
  console.indicatorsOn = false;
  console.currentAttr = console.titleAttr;
  WriteAt(25, 1, text + Spaces(80));
  std::vector<ChoiceLabel> labels = FindChoiceLabels(text.view());
  console.currentAttr = console.choiceKeyAttr;
  for (const ChoiceLabel& label : labels) WriteAt(25, label.column, label.text);
  // On a terminal one row short, row 25 stays in view while it waits.
  host::KeepBottomRowInView(true);
  if (answers.active) (void)TypeChoice(choiceText);
  do {
    ReadKeyEvent();
    console.choiceIndex = ChoiceSlotOf(labels, console.keyEvent.keyChar);
  } while (console.keyEvent.keyChar != 27 && console.choiceIndex == 0);
  host::KeepBottomRowInView(false);
  console.currentAttr = console.normalAttr;
  WriteAt(25, 1, Spaces(80));
  console.indicatorsOn = true;
}

}  // namespace kalvost
