// The in-place sort killed at random moments: the program runs as its own
// process on a full data file (32 766 records, every tenth with a text
// file) and is stopped with SIGKILL. Afterwards the data file is the old one
// or the sorted one, no text is lost, and the next run finishes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "exchange_fixtures.h"
#include "sort_model.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

constexpr int kRecords = 32766;

// The program started on `keys` in dir; its pid.
pid_t Start(const std::string& dir, const std::string& keysFile) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int in = ::open(keysFile.c_str(), O_RDONLY);
    int out = ::open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
    std::string program = test::ProgramBinary();
    char* argv[] = {program.data(), const_cast<char*>("DATEISORTIEREN"), nullptr};
    ::execv(program.c_str(), argv);
    ::_exit(127);
  }
  return pid;
}

int Finish(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string TextName(int r) {
  char name[16];
  std::snprintf(name, sizeof name, "ADR%05d.TEX", r);
  return name;
}

// The texts of a directory: content -> how many files hold it.
std::map<std::string, int> Texts(const std::string& dir) {
  std::map<std::string, int> texts;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.size() > 3 && name.rfind("ADR", 0) == 0 && std::isdigit(static_cast<unsigned char>(name[3])))
      ++texts[ReadFile(e.path().string())];
  }
  return texts;
}

// The record texts in use of a data file image.
std::multiset<std::string> InUse(const std::string& image) {
  std::multiset<std::string> out;
  for (const auto& [no, text] : test::LiveRecords(image)) out.insert(text);
  return out;
}

TEST(SortKilled, LeavesTheOldOrTheSortedFileAndEveryText) {
  test::TempDir base;
  const std::string original = base.File("original");
  fs::create_directory(original);
  std::vector<std::string> records;
  for (int r = 1; r <= kRecords; ++r) {
    std::string record = test::ModelRecord(r);
    bool hasText = r % 10 == 0;
    record.replace(254, 2, test::Le16(static_cast<int16_t>(hasText ? r : 0)));
    if (hasText) WriteFile(original + "/" + TextName(r), "text of record " + std::to_string(r) + "\r\n");
    records.push_back(record);
  }
  const std::string image = test::DataFileImage(records);
  WriteFile(original + "/ADR.DTA", image);
  WriteFile(original + "/ADR.MSK",
            test::MaskText({{"Key", 3, 2, 15, 3, 0, 3}, {"Nr", 4, 2, 15, 10, 0, 0}}));
  const std::string keys = base.File("keys");
  WriteFile(keys, test::Type("ADR.DTA") + test::Type("1"));
  const std::map<std::string, int> texts = Texts(original);
  const std::multiset<std::string> inUse = InUse(image);

  auto fresh = [&](const std::string& name) {
    std::string dir = base.File(name);
    fs::remove_all(dir);
    fs::copy(original, dir);
    return dir;
  };
  // A whole run: the sorted file, and how long the run takes.
  std::string whole = fresh("whole");
  auto begin = std::chrono::steady_clock::now();
  ASSERT_EQ(Finish(Start(whole, keys)), 0);
  auto duration = std::chrono::steady_clock::now() - begin;
  const std::string sorted = ReadFile(whole + "/ADR.DTA");
  ASSERT_NE(sorted, image);
  ASSERT_EQ(InUse(sorted), inUse);
  EXPECT_EQ(Texts(whole), texts);

  const unsigned seed = static_cast<unsigned>(std::random_device{}());
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
  std::uniform_int_distribution<long> moment(0, micros + micros / 10);
  int old = 0, done = 0;
  for (int round = 0; round < 6; ++round) {
    std::string dir = fresh("killed");
    long at = moment(random);
    SCOPED_TRACE("killed after " + std::to_string(at) + " us");
    pid_t pid = Start(dir, keys);
    std::this_thread::sleep_for(std::chrono::microseconds(at));
    ::kill(pid, SIGKILL);
    Finish(pid);
    const std::string left = ReadFile(dir + "/ADR.DTA");
    bool isOld = left == image, isSorted = left == sorted;
    EXPECT_TRUE(isOld || isSorted) << "the data file is neither the old nor the sorted one";
    old += isOld;
    done += isSorted;
    // Every text is somewhere: under its old, temporary or new name.
    std::map<std::string, int> found = Texts(dir);
    EXPECT_EQ(found, texts);

    // The next run is not stopped by anything the killed one left.
    ASSERT_EQ(Finish(Start(dir, keys)), 0);
    const std::string again = ReadFile(dir + "/ADR.DTA");
    EXPECT_EQ(InUse(again), inUse);
    std::vector<std::string> keysInOrder;
    for (const auto& [no, text] : test::LiveRecords(again)) keysInOrder.push_back(text.substr(0, 3));
    EXPECT_TRUE(std::is_sorted(keysInOrder.begin(), keysInOrder.end(), test::ModelKeyLess));
    EXPECT_EQ(Texts(dir), texts) << "a text was lost in the next run";
  }
  std::printf("killed runs: %d left the old file, %d the sorted one\n", old, done);
}

}  // namespace
}  // namespace kalvost
