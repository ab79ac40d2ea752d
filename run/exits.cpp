/*
 * Packs a fatal condition into a ProgramEnd for host::EndProgram, and words storage and run-time
 * error ends, the storage texts from one prefix chosen by the code.
 */
#include "run/exits.h"

#include <string>

#include "platform/dos_path.h"
#include "platform/file_results.h"
#include "platform/strings.h"
#include "run/resources.h"

namespace kalvost {

void FatalExit(std::string_view text, std::string_view file) {
  host::ProgramEnd end;
  end.text = std::string(text);
  end.file = std::string(file);
  host::EndProgram(std::move(end));
}

std::string StorageErrorPrefix(int code) {
  if (code == host::fileerr::kFileNotFound) return "Missing File: ";
  if (code == host::fileerr::kAmbiguousName) return resources.ambiguousNameText.str();
  return "Databank Error: [" + std::to_string(code) + "] ";
}

std::string StorageErrorRow(const host::ProgramEnd& end) {
  std::string prefix = StorageErrorPrefix(end.code);
  // "Missing File: " takes 14 of the 78 columns and leaves 64 for the name; a longer prefix than
  // the row gives 0, where the unsigned difference would wrap.
  return Cut(prefix + ShownPath(end.file, prefix.size() < 78 ? 78 - prefix.size() : 0), 78);
}

std::string StorageErrorResult(const host::ProgramEnd& end) {
  std::string what = StorageErrorPrefix(end.code);
  // The prefix's closing blank goes first, so "Databank Error: [5] " continues as "[5]; " and the
  // advice.
  if (!end.advice.empty()) what.erase(what.find_last_not_of(' ') + 1).append("; ").append(end.advice);
  return what;
}

std::string RunErrorText(const host::ProgramEnd& end) { return resources.dosErrorText + IntToStr(end.code); }

}  // namespace kalvost
