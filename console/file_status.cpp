/*
 * Checks a name against the lookup result the caller expects, or takes a failure code from
 * elsewhere, and reports a mismatch twice: on screen, and as the run's error. Both ways share
 * FileStatusMessage, so a code has one wording.
 */
#include "console/file_status.h"

#include <string>

#include "console/answers.h"
#include "console/file_lookup.h"
#include "console/keyboard.h"
#include "console/message_wait.h"
#include "console/title_line.h"
#include "platform/disk_faults.h"
#include "platform/file_results.h"
#include "platform/program_end.h"
#include "run/resources.h"
#include "run/result_line.h"

namespace kalvost {

bool CheckFileStatus(int expected, std::string_view name) {
  // Esc, or no name given: the step was not taken.
  if (!NotCancelled() || name.empty()) {
    ReportCancelled();
    return false;
  }
  int code = LookUpFile(name);
  // A job run from its arguments with --force replaces its output file.
  if (expected == expectAbsent && code == expectExists && answers.active && answers.replaceOutput) return true;
  // Reached on a match too, so the title line names the file either way.
  ShowTitleLine(name);
  if (code == host::fileerr::kAmbiguousName) {
    ShowAmbiguousName(name);
    ReportError(resources.ambiguousNameText.view(), name);
  } else if (code != expected) {
    // Expecting 18 and getting 0 reports message 9; expecting 0 and getting 18 reports message 8.
    ShowMessageAndWait(FileStatusMessage(code));
    ReportError(Message(FileStatusMessage(code)), name);
  }
  return code == expected;
}

void ReportFileFailure(int code, std::string_view name) {
  if (host::IsDeviceFault(code)) host::ThrowRunError(code, name);
  ShowMessageAndWait(FileStatusMessage(code));
  ReportError(Message(FileStatusMessage(code)), name);
}

}  // namespace kalvost
