#include "shell/startup.h"

#include <cstdlib>
#include <new>
#include <stdexcept>

#include "console/answers.h"
#include "console/critical_errors.h"
#include "console/screen_writer.h"
#include "console/walk_display.h"
#include "envelopes/envelope.h"
#include "exchange/formatted_export.h"
#include "exchange/import_write.h"
#include "exchange/table_import.h"
#include "exchange/transfer.h"
#include "maintenance/check_findings.h"
#include "maintenance/index_rebuild.h"
#include "maintenance/text_forms.h"
#include "platform/console_host.h"
#include "platform/cp437.h"
#include "platform/dos_path.h"
#include "platform/file_results.h"
#include "platform/host_info.h"
#include "platform/host_names.h"
#include "platform/program_end.h"
#include "platform/safe_create.h"
#include "platform/strings.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "schema/data_set_lock.h"
#include "schema/mask.h"
#include "schema/mask_editor.h"
#include "shell/command_line.h"
#include "shell/command_table.h"
#include "shell/job_arguments.h"
#include "shell/program_exit.h"
#include "browse/browse_state.h"
#include "sorting/sort_commands.h"
#include "sorting/sort_engine.h"
#include "sorting/texts_after_sort.h"
#include "storage/storage_state.h"
#include "tables/char_table.h"

#ifndef KALVOST_DATADIR
#define KALVOST_DATADIR "/usr/local/share/kalvost"
#endif

namespace kalvost {


std::string CurrentDirectory() { return host::CurrentDirectory(); }

namespace {

bool HasMessageFile(const std::string& base) {
  std::string found;
  return host::ResolveExisting(base + std::string(ext::kMessages), found) == host::fileerr::kOk;
}

// Without a message file the program cannot speak to the user; the result
// line says, in English as no message was read, which file is missing and
// every directory it was looked for in, so an installation can be mended.
void ReportMissingMessageFile() {
  std::string places;
  for (const std::string& place : shell.searchedPlaces) places += (places.empty() ? "" : ", ") + place;
  if (places.empty()) places = std::string(PathDirectory(shell.programBase.view()));
  std::string name = std::string(PathLastPart(shell.programBase.view())) + std::string(ext::kMessages);
  ReportError("message file not found in " + places, name);
}

}  // namespace

// The language the user asked for with KALVOST_LANG: a short code of
// letters ("en"), or empty. Anything else is ignored, so the variable can
// never lead the lookup out of the resource directories.
static std::string RequestedLanguage() {
  const char* value = std::getenv("KALVOST_LANG");
  if (value == nullptr) return {};
  std::string lang = UpperCase(value);
  if (lang.size() < 2 || lang.size() > 8) return {};
  for (char& c : lang) {
    if (c < 'A' || c > 'Z') return {};
    c = static_cast<char>(c + 32);
  }
  return lang;
}

// KALVOST_TEXT=utf-8 (or utf8, in any case): the exchange files are UTF-8.
static bool ExchangeTextIsUtf8() {
  const char* value = std::getenv("KALVOST_TEXT");
  if (value == nullptr) return false;
  std::string text = UpperCase(value);
  return text == "UTF-8" || text == "UTF8";
}

void FindProgramBase() {
  // The directory of the real program file, and its name upper-cased
  // without extension. The resource files are looked for in the requested
  // language's folder beside the program and in the installed data
  // directory, then (German, the default) beside the program, in
  // share/kalvost/de, and in share/kalvost itself.
  std::string path = host::Utf8ToCp437(host::ProgramPath());
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  name = UpperCase(name);
  const std::string shared = dir + "../share/kalvost/";
  const std::string installed = host::Utf8ToCp437(KALVOST_DATADIR) + "/";
  std::vector<std::string> candidates;
  std::string lang = RequestedLanguage();
  if (!lang.empty()) {
    candidates.push_back(dir + lang + "/" + name);
    candidates.push_back(shared + lang + "/" + name);
    candidates.push_back(installed + lang + "/" + name);
  }
  for (const std::string& place : {dir, shared + "de/", shared, installed + "de/", installed})
    candidates.push_back(place + name);
  shell.programBase = dir + name;  // named by "File fehlt" when none is found
  shell.searchedPlaces.clear();
  for (const std::string& candidate : candidates) shell.searchedPlaces.emplace_back(PathDirectory(candidate));
  for (const std::string& candidate : candidates) {
    if (HasMessageFile(candidate)) {
      shell.programBase = candidate;
      break;
    }
  }
}

void InitConsole() {
  // Allocation failures reach the sort engine as empty results (new(nothrow)).
  shell.exitHookInstalled = true;
  console.workTop = 3;
  console.workBottom = 24;
  shell.startDirectory = CurrentDirectory();
  InitVideo();
  host::SetSmallTerminalNotice(resources.smallTerminalText.str());
  console.savedCursorShape = GetCursorShape();
  SetCursorShape(hiddenCursorShape);
  console.currentAttr = console.titleAttr;
  WriteAt(1, 1, Spaces(80));
  DrawBanner();
  if (!HasMessageFile(shell.programBase.str())) ReportMissingMessageFile();
  LoadMessages();
  LoadDateFile();
  host::SetSmallTerminalNotice(resources.smallTerminalText.str());
  storage.storageOk = true;
}

void RunCommand(const std::vector<std::string>& args) {
  if (args.empty()) {
    host::PrintPlainLine("Kalvost is missing parameters.", true);
    ReportError("Kalvost is missing parameters.", "");  // said already: no result line
    return;
  }
  if (RunInformationOption(args)) return;
  shell.charSetName.clear();
  shell.dataName.clear();
  shell.targetDataName.clear();
  shell.maskName.clear();
  shell.targetMaskName.clear();
  shell.transferName.clear();
  shell.exchangeUtf8 = ExchangeTextIsUtf8();
  storage.dataFileOpen = false;
  // Known before start-up, so that a start that fails has its result line.
  DosString<255> keyword = UpperCase(args[0]);
  result.keyword = keyword.str();
  FindProgramBase();
  shell.startDirectory = CurrentDirectory();
  InitConsole();
  console.currentAttr = console.headerAttr;
  WriteAt(2, 1, Spaces(80));
  console.currentAttr = console.normalAttr;
  console.indicatorText.clear();
  // A job from its arguments runs only when they are right.
  const bool fromArguments = JobFromArguments(args);
  bool known = true;
  if (!fromArguments || TakeJobArguments(args)) known = RunKeyword(keyword.view());
  // A command that returned without a result of its own was left at its
  // last step; run from its arguments, that step had no value.
  if (!known) {
    ReportError(ResultTextOf(kUnknownKeyword, {}), "");
  } else if (result.outcome == RunOutcome::kNone) {
    ReportCancelled();
  }
  if (fromArguments) ReportUnansweredStep();
  SetCursorShape(hiddenCursorShape);
  console.workTop = 3;
  console.workBottom = 25;
  FatalExit("");
}

void ResetProgramState() {
  ReleaseDataSetLocks();
  ResetAnswerState();
  ResetConsoleState();
  ResetResources();
  ResetShellState();
  ResetStorageState();
  ResetSchemaState();
  ResetTextFormsState();
  ResetCheckState();
  ResetTransferState();
  exchange::ResetFormattedExportState();
  exchange::ResetImportWriteState();
  exchange::ResetTableImportState();
  ResetMaskEditorState();
  ResetCharTableState();
  ResetEnvelopeState();
  ResetSortEngineState();
  ResetSortCommandState();
  ResetTextsAfterSortState();
  ResetBrowseState();
  ResetResultState();
  ResetCriticalState();
  host::ResetScreen();
  host::ResetKeyboard();
  host::ForgetMadeFiles();
}

// Out of memory, and any other failure the program did not expect.
constexpr int kHeapOverflow = 203;
constexpr int kInternalError = 255;

int RunProgram(const std::vector<std::string>& args) {
  // Disk faults are asked about from the start to the end.
  InitCriticalHandling();
  storage.storageOk = false;
  console.separatorRow = 14;
  try {
    RunCommand(args);
  } catch (const host::ProgramEnd& end) {
    PaintEnd(end);
  } catch (const std::bad_alloc&) {
    PaintEnd(host::RunError(kHeapOverflow, {}));
  } catch (const std::exception&) {
    PaintEnd(host::RunError(kInternalError, {}));
  }
  // Whatever ended the program, a file it was still creating is removed.
  host::DiscardUnfinishedFiles();
  // The end of the run: the locks of its data sets go (a process would drop
  // them at its exit anyway; a test runs many runs in one).
  ReleaseDataSetLocks();
  SetCriticalHandling(false);
  DrawPendingWalk();
  host::EndDisplay();
  return ExitStatus();
}

}  // namespace kalvost
