// The end of the process once the run is over.
#pragma once

namespace kalvost::host {

// Flushes the standard streams and ends the process with `status`, without
// running the destructors of the program's state: what the run kept in
// memory (the pages of the index builds, in the heaps of their threads)
// goes back to the system with the process at once, instead of being freed
// heap by heap first, which costs milliseconds after a rebuild. Every file
// is closed and in place by then.
[[noreturn]] void EndProcess(int status);

}  // namespace kalvost::host
