// Two runs of the real program on one data set at once: each either does
// its whole job or ends with the "in use" error having changed nothing, and
// every record an import reports added is in the data file exactly once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "command_cases.h"
#include "exchange_fixtures.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using test::Keep;
using test::Type;

struct Started {
  pid_t pid = -1;
  std::string errors;  // the file its standard error goes to
};

// The program on `keys` in dir, its standard error into errFile.
Started Start(const std::string& dir, const std::string& keyword, const std::string& keysFile,
              const std::string& errFile) {
  Started s;
  s.errors = errFile;
  s.pid = ::fork();
  if (s.pid == 0) {
    int in = ::open(keysFile.c_str(), O_RDONLY);
    int out = ::open("/dev/null", O_WRONLY);
    int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(dir.c_str()) != 0)
      ::_exit(127);
    ::setenv("KALVOST_EXIT_STATUS", "1", 1);
    std::string program = test::ProgramBinary();
    char* argv[] = {program.data(), const_cast<char*>(keyword.c_str()), nullptr};
    ::execv(program.c_str(), argv);
    ::_exit(127);
  }
  return s;
}

int Finish(const Started& s) {
  int status = 0;
  ::waitpid(s.pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RecordsInUse(const std::string& image) {
  int n = 0;
  for (std::size_t at = 256; at + 256 <= image.size(); at += 256)
    if (test::ReadLe16(image, at) == 0) ++n;
  return n;
}

class TwoRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& e : fs::directory_iterator(std::string(KALVOST_SOURCE_DIR) + "/examples"))
      fs::copy_file(e.path(), e.path().filename());
    std::string lines;
    for (int i = 1; i <= 8000; ++i) lines += "Zqx" + std::to_string(i) + ";Hans;;;;\r\n";
    test::WriteFile("NEU.TXT", lines);
    test::WriteFile("import.keys", Type("NEU.TXT") + Type("ADRESSEN.MSK") + Keep() + test::keys::kEsc + "j");
    test::WriteFile("sort.keys", Type("ADRESSEN.DTA") + Type("1"));
    base = test::Snapshot(dir.path());
  }
  void Fresh() {
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
    for (const auto& [name, bytes] : base) test::WriteFile(name, bytes);
  }

  test::TempDir dir;
  test::Files base;
};

TEST_F(TwoRuns, EachDoesItsWholeJobOrChangesNothingAndSaysTheDataSetIsInUse) {
  const int before = RecordsInUse(base.at("ADRESSEN.DTA"));
  struct Case {
    const char* first;
    const char* second;
  } cases[] = {{"IMPORT", "IMPORT"}, {"IMPORT", "DATEISORTIEREN"}, {"DATEISORTIEREN", "IMPORT"}};
  for (const Case& c : cases) {
    for (int delayMs : {0, 5, 20}) {
      Fresh();
      auto keysOf = [](const char* keyword) { return std::string(keyword) == "IMPORT" ? "import.keys" : "sort.keys"; };
      Started a = Start(dir.path(), c.first, keysOf(c.first), dir.File("a.err"));
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      Started b = Start(dir.path(), c.second, keysOf(c.second), dir.File("b.err"));
      const int statusA = Finish(a), statusB = Finish(b);
      int imported = 0;
      for (auto [keyword, status, err] : {std::tuple{c.first, statusA, a.errors}, std::tuple{c.second, statusB, b.errors}}) {
        const std::string said = test::ReadFile(err);
        if (status == 0) {
          if (std::string(keyword) == "IMPORT") imported += 8000;
          continue;
        }
        // The only way to end without the job done: the data set was held.
        EXPECT_EQ(status, 2) << keyword << " " << said;
        EXPECT_NE(said.find("wird von einem anderen Programm benutzt"), std::string::npos) << keyword << " " << said;
      }
      const std::string data = test::ReadFile("ADRESSEN.DTA");
      EXPECT_EQ(RecordsInUse(data), before + imported) << c.first << " " << c.second << " " << delayMs;
      // Every name imported is there once (a sort keeps every record).
      int found = 0;
      for (std::size_t at = 256; at + 256 <= data.size(); at += 256)
        if (test::ReadLe16(data, at) == 0 && data.compare(at + 2, 3, "Zqx") == 0) ++found;
      EXPECT_EQ(found, imported) << c.first << " " << c.second << " " << delayMs;
      // Every index agrees with the data file: a rebuild makes the same.
      const test::Files left = test::Snapshot(dir.path());
      const std::string copy = dir.File("copy");
      fs::create_directory(copy);
      for (const auto& [name, bytes] : left)
        if (name.rfind("ADRESSEN.", 0) == 0) test::WriteFile(copy + "/" + name, bytes);
      ASSERT_EQ(test::RunProcess(test::ProgramBinary(), {"RESTOREINDEX"}, Type("ADRESSEN.DTA"), copy).exitStatus, 0);
      for (const char* index : {"ADRESSEN.1ID", "ADRESSEN.4ID", "ADRESSEN.5ID", "ADRESSEN.9ID"})
        EXPECT_EQ(test::ReadFile(copy + "/" + index), left.at(index)) << index << " " << c.first << " " << c.second;
      fs::remove_all(copy);
      // Nothing half-made is left.
      for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    }
  }
}

}  // namespace
}  // namespace kalvost
