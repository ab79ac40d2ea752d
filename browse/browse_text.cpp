#include "browse/browse_text.h"

#include <string>
#include <vector>

#include "browse/browse_screen.h"
#include "browse/browse_state.h"
#include "console/keyboard.h"
#include "console/message_wait.h"
#include "console/screen_writer.h"
#include "maintenance/text_forms.h"
#include "platform/dos_path.h"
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
    while (!host::TextEof(file) && lines.size() < kLastRow - kFirstRow + 1) lines.push_back(host::ReadTextLine(file, 80));
    host::CloseTextFile(file);
    return true;
  }
  RecordFile ext;
  OpenRecordFile(ext, SiblingName(dataName, ext::kExtension), static_cast<int>(sizeof(ExtRecord)),
                 host::Access::kReadOnly);
  if (!storage.storageOk) return false;
  if (link < 1 || link >= ext.fileLength) {
    CloseRecordFile(ext);
    return false;
  }
  ExtRecord record{};
  ReadRecord(ext, link, &record);
  CloseRecordFile(ext);
  for (const ExtLine& line : record.lines) {
    std::string text(line.text, std::min<std::size_t>(line.length, sizeof line.text));
    // A line that holds one NUL is an empty line of the limited form.
    if (text == std::string(1, '\0')) text.clear();
    lines.push_back(text);
  }
  return true;
}

}  // namespace

void ShowBrowseText() {
  if (browse.shownNo == 0) return;
  std::vector<std::string> lines;
  if (!ReadText(lines)) {
    ShowTextAndWait(ResultTextOf(kBrowseNoText, {static_cast<int>(browse.shownNo)}));
    return;
  }
  OpenWindow();
  console.currentAttr = console.normalAttr;
  for (int row = kFirstRow; row <= kLastRow; ++row) WriteAt(row, 1, std::string(80, ' '));
  for (std::size_t i = 0; i < lines.size(); ++i) WriteAt(kFirstRow + static_cast<int>(i), 1, lines[i]);
  ShowBrowseKeys(ResultTextOf(kBrowseTextTitle, {static_cast<int>(browse.shownNo)}));
  WaitForEsc();
  CloseWindow();
}

}  // namespace kalvost
