#include "console/file_lookup.h"

#include <string>

#include "console/keyboard.h"
#include "platform/disk_faults.h"
#include "platform/file_results.h"
#include "platform/find_files.h"
#include "platform/program_end.h"

namespace kalvost {

int LookUpFile(std::string_view name) {
  // Nothing is looked up after Esc or for an empty name; the picker reads
  // any non-zero code as "not found".
  if (!NotCancelled() || name.empty()) return host::fileerr::kFileNotFound;
  host::FindState state;
  std::string found;
  int code = host::FindFirst(name, host::kAttrSystem, state, found);
  // A disk fault that was not retried ends the program: no caller may take
  // it for a file that is there, or is not.
  if (host::IsDeviceFault(code)) host::ThrowRunError(code, name);
  return code;
}

int FileStatusMessage(int code) {
  switch (code) {
    case 0: return 9;
    case 1: case 2: case 18: return 8;
    case 3: return 11;
    case 5: return 10;
    default: return 12;
  }
}

}  // namespace kalvost
