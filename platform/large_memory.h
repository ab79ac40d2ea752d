// Memory for a large working set (the records of a whole data file), taken
// from the system in large pages where it can be: memory fresh from the
// system costs a fault per page when it is first written, and there are
// 512 times fewer large pages than small ones.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kalvost::host {

// `bytes` of memory, zero, or null when the system has no more.
uint8_t* TakeLargeMemory(std::size_t bytes);
// Gives back what TakeLargeMemory gave (null: nothing).
void GiveLargeMemory(uint8_t* at, std::size_t bytes);

}  // namespace kalvost::host
