#include "console/critical_errors.h"

#include <string>

#include "console/console_state.h"
#include "console/line_editor.h"
#include "platform/console_host.h"
#include "platform/disk_faults.h"
#include "platform/dos_path.h"
#include "platform/host_info.h"
#include "platform/strings.h"
#include "run/resources.h"

namespace kalvost {

CriticalState critical;

namespace {

constexpr int kChoiceText = 15;  // the choice text's place among the critical texts
constexpr int kPrinterOutOfPaper = 9;

// The file layer's question: the place of the fault, then the prompt.
bool AnswerDiskFault(int code, const std::string& hostPath) {
  if (critical.prompting) return false;  // nothing can be repeated from inside a prompt
  critical.faultPlace = host::MountPointOf(hostPath);
  bool retry = CriticalErrorHandler(code, 0) == 0;
  critical.faultPlace.clear();
  return retry;
}

uint8_t Foreground(uint8_t attr) { return attr & 0x0F; }

// Text at a column of the prompt row, straight into the screen: the
// interrupted dialogue's colour and write position stay as they were.
void PutText(int column, std::string_view text, uint8_t attr) {
  int at = (critical.promptRow - 1) * host::kScreenCols + column - 1;
  for (std::size_t i = 0; i < text.size() && column + static_cast<int>(i) <= host::kScreenCols; ++i)
    host::PutCell(at + static_cast<int>(i), static_cast<uint8_t>(text[i]), attr);
  host::NoteScreenChanged();
}

}  // namespace

void ResetCriticalState() {
  SetCriticalHandling(false);
  critical = CriticalState{};
}

void InitCriticalHandling() {
  critical.promptRow = host::kScreenRows - 1;
  SetCriticalHandling(true);
}

std::string_view CriticalText(int code) {
  // The text for each code 0-15; 13 ("other fault") for every other code.
  static constexpr int kTextOf[16] = {1, 13, 2, 13, 3, 13, 4, 5, 6, 14, 7, 8, 9, 10, 11, 12};
  int n = code >= 0 && code <= 15 ? kTextOf[code] : 13;
  return resources.criticalTexts[static_cast<std::size_t>(n - 1)].view();
}

int CriticalErrorHandler(int code, uint8_t drive) {
  SaveCursor();
  HideCursor();
  SaveScreenRow(critical.promptRow - 1);
  std::string choice = resources.criticalTexts[kChoiceText - 1].str();
  std::string line(CriticalText(code));
  if (code != kPrinterOutOfPaper) {
    if (critical.faultPlace.empty()) {
      line += static_cast<char>(drive + 65);
      line += ':';
    } else {
      // The mount point stands for the drive; cut by its start so that the
      // choice still fits the row.
      long room = host::kScreenCols - static_cast<long>(line.size() + 2 + choice.size());
      if (room > 0) line += ShownPath(critical.faultPlace.view(), static_cast<std::size_t>(room));
    }
  }
  line += "  " + choice;
  int answer = CriticalChoice(line);
  RestoreScreenRow(critical.promptRow - 1);
  RestoreCursor();
  return answer == 1 ? 0 : 1;
}

int CriticalChoice(std::string_view text) {
  DosString<255> line = text;
  std::string shown = Cut(line + Spaces(80), 80);
  PutText(1, shown, Foreground(console.normalAttr));
  std::vector<ChoiceLabel> labels = FindChoiceLabels(line.view());
  for (const ChoiceLabel& label : labels) PutText(label.column, label.text, Foreground(console.alertAttr));
  // The key answers the prompt only; the interrupted dialogue keeps its own.
  host::KeyEvent interrupted = console.keyEvent;
  WaitKey();
  int slot = ChoiceSlotOf(labels, console.keyEvent.keyChar);
  console.keyEvent = interrupted;
  PutText(1, Spaces(static_cast<long>(shown.size())), Foreground(console.normalAttr));
  return slot == 0 ? 255 : slot;
}

void SetCriticalHandling(bool on) {
  if (on == critical.installed) return;
  if (on) {
    host::SetDiskFaultHandler(AnswerDiskFault);
    struct sigaction ignore {};
    sigemptyset(&ignore.sa_mask);
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &ignore, &critical.oldInterrupt);
    ::sigaction(SIGQUIT, &ignore, &critical.oldQuit);
  } else {
    host::SetDiskFaultHandler(nullptr);
    ::sigaction(SIGINT, &critical.oldInterrupt, nullptr);
    ::sigaction(SIGQUIT, &critical.oldQuit, nullptr);
  }
  critical.installed = on;
}

void SaveScreenRow(int n) {
  for (int c = 0; c < host::kScreenCols; ++c)
    critical.rowBuffer[static_cast<std::size_t>(c)] = host::Screen().cells[static_cast<std::size_t>(n * 80 + c)];
}

void RestoreScreenRow(int n) {
  for (int c = 0; c < host::kScreenCols; ++c)
    host::Screen().cells[static_cast<std::size_t>(n * 80 + c)] = critical.rowBuffer[static_cast<std::size_t>(c)];
  host::NoteScreenChanged();
}

void SaveCursor() {
  critical.savedCursorRow = host::Screen().cursorRow;
  critical.savedCursorCol = host::Screen().cursorCol;
  critical.savedCursorShape = host::GetCursorShape();
}

void RestoreCursor() {
  host::SetCursorPosition(critical.savedCursorRow, critical.savedCursorCol);
  host::SetCursorShape(critical.savedCursorShape);
}

void HideCursor() { host::SetCursorShape(0x2000); }

void WaitKey() {
  critical.prompting = true;
  console.keyEvent = host::ReadKey();
  critical.prompting = false;
}

}  // namespace kalvost
