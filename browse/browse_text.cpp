/*
 * Shows the text that belongs to the record shown and lets the user edit a copy of it. ReadText
 * fetches the lines from a text file or from the extension record, depending on whether the
 * extension file is absent; on F4 the display loop hands a copy to EditLines and takes it over
 * only if it differs from the text read. Nothing is written to disk here: storing the new lines is
 * left to the caller.
 */
#include "browse/browse_text.h"

#include <string>
#include <string_view>
#include <vector>

#include "browse/browse_screen.h"
#include "browse/browse_state.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/message_wait.h"
#include "console/padded_writes.h"
#include "console/screen_writer.h"
#include "maintenance/text_forms.h"
#include "platform/dos_path.h"
#include "platform/key_decoder.h"
#include "platform/text_files.h"
#include "run/result_line.h"
#include "run/shell_state.h"
#include "schema/mask.h"
#include "storage/record_file.h"
#include "storage/storage_state.h"

namespace kalvost {

namespace {

// The rows the text is shown on.
constexpr int kFirstRow = 4, kLastRow = 21;

// The lines of the text; false when the record has none.
bool ReadText(std::vector<std::string>& lines) {
  const int16_t link = browse.shown.textLink;
  if (link == 0) return false;
  const std::string dataName = shell.dataName.str();
  if (ExtFileAbsent(dataName)) {
    host::TextFile file;
    if (!host::OpenTextFileIfThere(file, TextFilePath(dataName, browse.shownNo))) return false;
    while (!host::TextEof(file)) lines.push_back(host::ReadTextLine(file, 80));
    host::CloseTextFile(file);
    return true;
  }
  RecordFile ext;
  OpenRecordFile(ext, SiblingName(dataName, ext::kExtension), static_cast<int>(sizeof(ExtRecord)),
                 host::Access::kReadOnly);
  if (!storage.storageOk) return false;
  // Valid links run from 1 to fileLength - 1: with a length of 5, link 5 is already past the end.
  if (link < 1 || link >= ext.fileLength) {
    CloseRecordFile(ext);
    return false;
  }
  ExtRecord record{};
  ReadRecord(ext, link, &record);
  CloseRecordFile(ext);
  for (const ExtLine& line : record.lines) {
    // The stored length is capped at the size of the array, so one that is too large cannot read
    // past it.
    std::string text(line.text, std::min<std::size_t>(line.length, sizeof line.text));
    // A line that holds one NUL is an empty line of the limited form.
    if (text == std::string(1, '\0')) text.clear();
    lines.push_back(text);
  }
  return true;
}

constexpr uint8_t kF4 = host::scan::kF1 + 3;
// Character set 4: every character but "@".
constexpr int kTextSet = 4;

void ShowLines(const std::vector<std::string>& lines) {
  console.currentAttr = console.normalAttr;
  for (int row = kFirstRow; row <= kLastRow; ++row) {
    const auto i = static_cast<std::size_t>(row - kFirstRow);
    // Rows past the last line are written empty, which wipes what a longer text left there.
    WriteLineAt(row, 1, i < lines.size() ? std::string_view(lines[i]) : std::string_view());
  }
}

// The edit of the first `rows` lines; false after Esc.
bool EditLines(std::vector<std::string>& lines, std::size_t rows) {
  // This only grows the vector: lines past the first rows stay in it through the edit, and the
  // indexes 0 to rows - 1 all become valid.
  if (lines.size() < rows) lines.resize(rows);
  CodeSet exits = PromptExitKeys();
  exits.set(host::scan::kUp);
  exits.set(host::scan::kDown);
  exits.set(kF4);
  ShowBrowseKeys("");
  ShowMessageLine(ResultTextOf(kBrowseEditKeys, {}));
  std::size_t i = 0;
  for (;;) {
    DosString<80> text = lines[i].substr(0, 80);
    console.currentAttr = console.entryAttr;
    EditLine(kFirstRow + static_cast<int>(i), 1, 80, text, CharacterSet(kTextSet), exits);
    // Compared with the same cut the editor was given, so an untouched line keeps whatever follows
    // its first 80 characters.
    if (text.str() != lines[i].substr(0, 80)) lines[i] = text.str();
    const host::KeyEvent key = console.keyEvent;
    if (key.keyChar == 27) return false;
    if (key.keyChar == 0 && key.keyScan == kF4) return true;
    if (key.keyChar == 0 && key.keyScan == host::scan::kUp) {
      i = i == 0 ? rows - 1 : i - 1;
    } else {
      i = i + 1 == rows ? 0 : i + 1;
    }
  }
}

}  // namespace

bool ShowBrowseText(std::vector<std::string>& lines) {
  lines.clear();
  if (browse.shownNo == 0) return false;
  const bool has = ReadText(lines);
  const std::vector<std::string> before = lines;
  const bool limited = !ExtFileAbsent(shell.dataName.view());
  // The limited form has 10 lines; otherwise there is one per screen row, 21 - 4 + 1 = 18.
  const std::size_t rows = limited ? 10 : static_cast<std::size_t>(kLastRow - kFirstRow + 1);
  // The loop below is left only by break, so the window is closed on each way out.
  OpenWindow();
  bool saved = false;
  for (;;) {
    ShowLines(lines);
    ShowBrowseKeys(ResultTextOf(kBrowseTextTitle, {static_cast<int>(browse.shownNo)}));
    if (!has && lines == before) ShowMessageLine(ResultTextOf(kBrowseNoText, {static_cast<int>(browse.shownNo)}));
    console.indicatorsOn = false;
    ReadKeyEvent();
    ShowMessageLine("");
    if (console.keyEvent.keyChar == 27) break;
    if (console.keyEvent.keyChar != 0 || console.keyEvent.keyScan != kF4) continue;
    // The edit works on a copy, so Esc simply drops it.
    std::vector<std::string> edited = lines;
    if (!EditLines(edited, rows)) {
      ShowMessageLine("");
      continue;
    }
    while (!edited.empty() && edited.back().empty()) edited.pop_back();
    if (limited && edited.size() > 10) edited.resize(10);
    ShowMessageLine("");
    // An edit that ends with the same text has nothing to save, and the view goes on. Emptying all
    // lines of an existing text does count as a change: lines is then empty and the result true.
    if (edited != before) {
      lines = edited;
      saved = true;
      break;
    }
  }
  CloseWindow();
  return saved;
}

}  // namespace kalvost
