#include "maintenance/check_command.h"

#include <string>
#include <vector>

#include "console/answers.h"
#include "console/file_picker.h"
#include "console/file_status.h"
#include "console/keyboard.h"
#include "console/screen_writer.h"
#include "console/text_list.h"
#include "console/title_line.h"
#include "maintenance/check_data_set.h"
#include "maintenance/check_findings.h"
#include "platform/console_host.h"
#include "platform/cp437.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "run/shell_state.h"
#include "schema/data_set_lock.h"
#include "schema/mask.h"

namespace kalvost {

namespace {

std::string Summary(std::string_view dataName) {
  if (check.findings.empty()) return ResultTextOf(kCheckSound, {dataName, check.filesRead});
  return ResultTextOf(kCheckFindings, {static_cast<int>(check.findings.size()), dataName});
}

void ShowFindings(std::string_view dataName, const std::string& summary) {
  // Two rows a finding, so that the mend is never cut off: what is wrong
  // with which file, and under it what mends it.
  std::vector<std::string> lines;
  lines.reserve(2 * check.findings.size());
  for (const Finding& f : check.findings) {
    lines.push_back(f.file + ": " + f.what);
    lines.push_back("    " + MendText(f.mend));
  }
  // The list ends with what it sums up to (it is all a sound set shows).
  if (!lines.empty()) lines.emplace_back();
  lines.push_back(summary);
  const std::vector<std::string> help = {ResultTextOf(kCheckHelp1, {}), ResultTextOf(kCheckHelp2, {}),
                                         ResultTextOf(kCheckHelp3, {})};
  RunTextList(dataName, lines, summary, help);
}

}  // namespace

void RunCheck() {
  console.defaultExtension = ext::kData;
  console.preselectedName = shell.dataName;
  PickFile(14);
  shell.dataName = console.pickedPath;
  if (!NotCancelled() || !CheckFileStatus(expectExists, shell.dataName.view())) return;
  // Read only: other readers may read beside it, no job may change it
  // while it is checked. A stopped job is one of the findings: finishing it
  // would change the data set.
  if (!LockDataSet(shell.dataName.view(), LockKind::kShared)) return;
  DeriveDataNames(shell.dataName.view());
  if (!CheckFileStatus(expectExists, shell.maskName.view())) return;
  ResetCheckState();
  ShowPleaseWait();
  const std::string dataName(shell.dataName.view());
  if (!CheckDataSet(dataName)) return;
  const std::string summary = Summary(dataName);
  if (answers.active) {
    for (const Finding& f : check.findings) host::PrintPlainLine(host::Cp437ToTerminalText(FindingLine(f)), false);
  } else {
    ShowTitleLine(dataName);
    ShowFindings(dataName, summary);
  }
  if (check.findings.empty()) {
    ReportDone(kCheckSound, {dataName, check.filesRead});
  } else {
    ReportFindings(kCheckFindings, {static_cast<int>(check.findings.size()), dataName});
  }
}

}  // namespace kalvost
