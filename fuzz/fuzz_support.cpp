/*
 * Keeps the list that registering targets join, and one scratch directory that the first path
 * request creates and later ones share. A normal exit removes it; an abort or a trap leaves it
 * behind.
 */
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fuzz/fuzz_target.h"
#include "platform/console_host.h"
#include "shell/startup.h"

namespace kalvost::fuzz {

namespace {

std::vector<Target>& TargetList() {
  // Built on first call, so targets registering from static initializers in other files find it
  // ready, whatever their order.
  static std::vector<Target> targets;
  return targets;
}

std::string& ScratchDirectory() {
  static std::string dir;
  return dir;
}

void RemoveScratch() {
  std::error_code ec;
  std::filesystem::remove_all(ScratchDirectory(), ec);
}

const std::string& Scratch() {
  std::string& dir = ScratchDirectory();
  if (dir.empty()) {
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/kalvost-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    // Registered after the static string was constructed, so it runs before that string is
    // destroyed.
    std::atexit(RemoveScratch);
  }
  return dir;
}

}  // namespace

const std::vector<Target>& Targets() { return TargetList(); }

bool Register(const char* name, TargetBody body) {
  TargetList().push_back({name, body});
  return true;
}

void Fresh() {
  ResetProgramState();
  host::UseHeadlessConsole(std::string());
}

std::string ScratchPath(std::string_view name) { return Scratch() + "/" + std::string(name); }

std::string ScratchFile(std::string_view name, std::string_view bytes) {
  std::string path = ScratchPath(name);
  // Truncation keeps a longer earlier case from leaving its tail behind a shorter one.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::abort();
  return path;
}

}  // namespace kalvost::fuzz
