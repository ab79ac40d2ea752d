#include "console/file_picker.h"

#include <string>

#include "console/answers.h"
#include "console/file_lookup.h"
#include "console/line_editor.h"
#include "console/list_box.h"
#include "console/message_wait.h"
#include "console/quicksort.h"
#include "console/screen_writer.h"
#include "console/title_line.h"
#include "platform/console_host.h"
#include "platform/dos_path.h"
#include "platform/file_ops.h"
#include "platform/file_results.h"
#include "platform/find_files.h"
#include "platform/host_names.h"
#include "platform/strings.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "run/shell_state.h"

namespace kalvost {

namespace {

constexpr int kMaxListed = 255;

std::size_t LastSeparator(std::string_view path) { return path.find_last_of("/\\"); }

// 1-based position of what in text, letters compared without case; 0 absent.
std::size_t PositionNoCase(std::string_view text, std::string_view what) {
  std::string t = UpperCase(text);
  std::size_t at = t.find(UpperCase(what));
  return at == std::string::npos ? 0 : at + 1;
}

bool IsPattern(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// The listing's order: without regard to case, and names that differ only
// in case (two sets of files side by side) by their codes.
int CompareListed(std::string_view a, std::string_view b) {
  int c = CompareNoCase(a, b);
  if (c != 0) return c;
  return a < b ? -1 : (b < a ? 1 : 0);
}

bool IsDirectory(std::string_view path) {
  std::string host;
  if (host::ResolveExisting(path, host) != host::fileerr::kOk) return false;
  host::FindState probe;
  std::string name;
  // A directory resolves but is never found as a file.
  return host::FindFirst(path, host::kAttrSystem | host::kAttrHidden, probe, name) != host::fileerr::kOk;
}

// The directory the first listing shows when nothing is preselected. The
// start directory's name in code page 437 stands in "?" for what the code
// page lacks (Cyrillic, CJK) and keeps bytes that are no UTF-8 as codes of
// its own, so it may lead nowhere, or elsewhere, on the host; the program
// runs in that directory, so "./" then finds it, and every name picked in it
// stays relative and never needs converting back.
std::string StartListingDirectory() {
  if (host::SameFile(shell.startDirectory.view(), ".")) return shell.startDirectory.str();
  return "./";
}

bool IsNotFound(int code) {
  return code == host::fileerr::kFileNotFound || code == host::fileerr::kNoMoreFiles ||
         code == host::fileerr::kPathNotFound;
}

}  // namespace

void SetCurrentFile(std::string_view path) {
  if (path.empty()) {
    console.pickerDirectory = StartListingDirectory();
    console.pickerName.clear();
  } else {
    std::size_t at = LastSeparator(path);
    console.pickerDirectory = at == std::string_view::npos ? std::string_view() : path.substr(0, at + 1);
    console.pickerName = at == std::string_view::npos ? path : path.substr(at + 1);
  }
  ShowTitleLine(console.pickerDirectory + console.pickerName.view());
}

void CollectFileNames(std::string_view pattern) {
  for (int i = 1; i <= kMaxListed; ++i) console.fileList[static_cast<std::size_t>(i)].clear();
  host::FindState state;
  std::string name;
  int count = 0;
  int code = host::FindFirst(pattern, host::kAttrArchive, state, name);
  while (count < kMaxListed && code == host::fileerr::kOk) {
    console.fileList[static_cast<std::size_t>(++count)] = name;
    code = host::FindNext(state, name);
  }
  console.fileList[static_cast<std::size_t>(count + 1)].clear();
  console.fileCount = count;
}

void SortFileNames(int lo, int hi) {
  // Names that differ only in case are put in the order of their codes, so
  // the order is fully determined.
  MiddlePivotQuicksort(console.fileList, lo, hi,
                       [](const auto& a, const auto& b) { return CompareListed(a.view(), b.view()); });
}

void ListMatchingFiles(std::string_view pattern) {
  CollectFileNames(pattern);
  SortFileNames(1, console.fileCount);
  RunListBox(console.pickerDirectory.view(), console.preselectedName.view(), console.pickerMessage);
}

void PickFile(int message) {
  NoteStep(Message(message));
  console.pickerMessage = message;
  console.pickerActive = true;
  SetCurrentFile(console.preselectedName.view());
  ShowMessageLine(" ");
  // The extension of the preselected name's last part, so that a "." in a
  // directory name does not make the pattern.
  std::string_view preselected = console.preselectedName.view();
  console.pickerName = HasExtension(preselected) ? "*" + std::string(PathExtension(preselected))
                                                 : "*" + console.defaultExtension.str();
  // The pattern of the listing: a typed wildcard name replaces it, a typed
  // file name leaves it for the next directory typed.
  FileName pattern = console.pickerName;
  // The name typed last when it named no file: its listing is empty, and
  // an Esc there says so in the result line.
  std::string missing;
  long refused = 0;
  // A job run from its arguments names its file: typed once, as a user
  // would type it into the picker's line.
  if (answers.active) (void)TypeAnswer(message);
  do {
    ListMatchingFiles(console.pickerDirectory + console.pickerName.view());
    if (console.keyEvent.keyChar == 27) {
      if (!missing.empty()) NoteNotFound(missing, host::LastKeyEndedInput());
      console.pickerName.clear();
      console.pickerDirectory.clear();
      break;
    }
    std::string typed = console.editedPath.str();
    refused = LookUpFile(typed);
    missing.clear();
    // A name that several files fit but for case: the user is told, and
    // the listing of its directory shows them.
    if (refused == host::fileerr::kAmbiguousName) {
      ShowAmbiguousName(typed);
      SetCurrentFile(std::string(PathDirectory(typed)) + pattern.str());
      continue;
    }
    // A typed directory (with or without its closing slash) lists that
    // directory with the listing's pattern.
    if (refused != 0 && !typed.empty() && (LastSeparator(typed) == typed.size() - 1 || IsDirectory(typed))) {
      if (LastSeparator(typed) != typed.size() - 1) typed += '/';
      SetCurrentFile(typed + pattern.str());
      continue;
    }
    SetCurrentFile(typed);
    if (IsPattern(console.pickerName.view())) {
      pattern = console.pickerName;
    } else if (IsNotFound(static_cast<int>(refused))) {
      missing = typed;
    }
    if (refused == 0) {
      std::string_view name = console.pickerName.view();
      const CodeSet& fileNameChars = CharacterSet(1);
      long others = 0;
      for (char c : name)
        if (!fileNameChars.test(Byte(c)) || c == '\0') ++others;
      refused = others + static_cast<long>(PositionNoCase(name, ".EXE") + PositionNoCase(name, ".COM"));
    }
  } while (refused != 0);
  console.pickedPath = console.pickerDirectory + console.pickerName.view();
  console.pickerActive = false;
  ShowMessageLine("");
}

}  // namespace kalvost
