// The shell's shared state: the file-type extensions and the file-name
// variables that every command fills. A leaf header: the lower layers read
// these names through it without reaching the dispatch.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_string.h"

namespace kalvost {

// The file-type extensions.
namespace ext {
inline constexpr std::string_view kData = ".DTA", kIndex = ".IDX", kMask = ".MSK", kCharSet = ".SET",
                                  kMessages = ".MSG", kHelp = ".HLP", kDates = ".DTE", kText = ".TEX",
                                  kExtension = ".EXT", kTransfer = ".TRF", kExport = ".TXT", kEnvelope = ".ENV";
}

struct ShellState {
  FileName programBase;     // directory and upper-cased name of the program, no extension
  FileName startDirectory;  // current directory at start, ending in "/"
  FileName dataName;
  FileName maskName;
  FileName targetDataName;
  FileName targetMaskName;
  FileName transferName;
  FileName charSetName;
  bool exitHookInstalled = false;
  // The export and import files are UTF-8 (KALVOST_TEXT=utf-8), not CP437.
  bool exchangeUtf8 = false;
  // The directories the start looked in for the message file, in order.
  std::vector<std::string> searchedPlaces;
};

extern ShellState shell;

void ResetShellState();

}  // namespace kalvost
