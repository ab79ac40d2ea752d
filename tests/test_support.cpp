#include "test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/console_host.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "shell/startup.h"

#ifndef KALVOST_SOURCE_DIR
#define KALVOST_SOURCE_DIR "."
#endif

namespace fs = std::filesystem;

namespace kalvost::test {

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "kalvost-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  previous_ = fs::current_path().string();
  fs::current_path(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::current_path(previous_, ec);
  fs::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool FileExists(const std::string& path) { return fs::exists(path); }

std::string ResourceDir() { return std::string(KALVOST_SOURCE_DIR) + "/resources"; }

void InstallResources(const std::string& dir) {
  for (const char* name : {"KALVOST.MSG", "KALVOST.HLP", "KALVOST.DTE"})
    fs::copy_file(ResourceDir() + "/" + name, dir + "/" + name, fs::copy_options::overwrite_existing);
  host::OverrideProgramPath(dir + "/KALVOST");
}

void StartHeadless(const std::string& keyBytes) {
  ResetProgramState();
  host::UseHeadlessConsole(keyBytes);
}

std::string RunProgramHeadless(const std::vector<std::string>& args, const std::string& keyBytes) {
  StartHeadless(keyBytes);
  RunProgram(args);
  return host::ScreenDump();
}

std::string Le16(int16_t v) {
  auto u = static_cast<uint16_t>(v);
  return std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
}

int16_t ReadLe16(const std::string& bytes, std::size_t at) {
  auto lo = static_cast<uint8_t>(bytes.at(at));
  auto hi = static_cast<uint8_t>(bytes.at(at + 1));
  return static_cast<int16_t>(lo | (hi << 8));
}

}  // namespace kalvost::test
