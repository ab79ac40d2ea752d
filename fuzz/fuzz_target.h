// Fuzz targets: each feeds arbitrary bytes to one reader of the system,
// the way a damaged or hostile file (or terminal) would. A target file
// writes its body after KALVOST_FUZZ_TARGET(name). Built for libFuzzer
// (KALVOST_LIBFUZZER) the body is the fuzzer's entry; otherwise it is
// registered, and the corpus test runs it over every stored case of
// tests/corpus/<name>/.
//
// A body may end the program's way (the storage error exit, a run-time
// error): that is a clean end. Any other exception, a crash or a sanitizer
// report is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/program_end.h"

namespace kalvost::fuzz {

using TargetBody = void (*)(const uint8_t* data, std::size_t size);
struct Target {
  const char* name;
  TargetBody body;
};

// The registered targets (the test build).
const std::vector<Target>& Targets();
bool Register(const char* name, TargetBody body);

// Every subsystem back to program start, the headless console without keys.
void Fresh();
// Writes bytes to a file of that name in a scratch directory of the
// process (kept in memory where the host allows) and gives its path.
std::string ScratchFile(std::string_view name, std::string_view bytes);
std::string ScratchPath(std::string_view name);

// Runs a reader; the program's own ends are clean ends.
template <class Reader>
void Guarded(Reader reader) {
  try {
    reader();
  } catch (const host::ProgramEnd&) {
  }
}

// Takes bytes from the front of the input, for a target's choices.
struct Input {
  const uint8_t* data;
  std::size_t size;
  uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  std::string_view Rest() const { return {reinterpret_cast<const char*>(data), size}; }
};

}  // namespace kalvost::fuzz

#ifdef KALVOST_LIBFUZZER
#define KALVOST_FUZZ_TARGET(name)                                                    \
  static void FuzzBody(const uint8_t* data, std::size_t size);                       \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {     \
    FuzzBody(data, size);                                                            \
    return 0;                                                                        \
  }                                                                                  \
  static void FuzzBody(const uint8_t* data, std::size_t size)
#else
#define KALVOST_FUZZ_TARGET(name)                                                    \
  static void FuzzBody(const uint8_t* data, std::size_t size);                       \
  [[maybe_unused]] static const bool fuzzRegistered = ::kalvost::fuzz::Register(name, FuzzBody); \
  static void FuzzBody(const uint8_t* data, std::size_t size)
#endif
