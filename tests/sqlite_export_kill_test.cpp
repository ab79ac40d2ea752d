// The SQLite export killed at each of its file-changing system calls in
// turn (strace kills it, SIGKILL, on entering the N-th call of one kind, as
// a power cut would stop it there): the name of the database then holds the
// old file, or nothing when there was none, or the whole new database, never
// a half one; the data set is untouched.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kCalls = {"rename", "renameat2", "unlink",    "unlinkat",  "write",
                                         "pwrite64", "fsync",   "fdatasync", "ftruncate", "openat"};

std::map<std::string, std::string> FilesOf(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().filename().string()] = test::ReadFile(e.path().string());
  return files;
}

// A whole database of the sample: every record in use and every text.
bool WholeDatabase(const std::string& path) {
  sqlite3* db = nullptr;
  bool whole = false;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*), count(text) FROM ADRESSEN", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
      whole = sqlite3_column_int(s, 0) == 310 && sqlite3_column_int(s, 1) == 14;
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return whole;
}

TEST(SqliteExportKilled, LeavesTheOldFileOrNoneOrTheWholeDatabaseUnderItsName) {
  const std::string strace = test::FindStrace();
  if (strace.empty()) GTEST_SKIP() << "no strace";
  test::TempDir tmp;
  test::ProcessResult probe = test::RunProcess(strace, {"-f", "-o", "/dev/null", KALVOST_BINARY}, "", tmp.path());
  if (probe.exitStatus != 0 || probe.output.find("missing parameters") == std::string::npos)
    GTEST_SKIP() << "strace cannot trace here (ptrace not permitted?)";
  const std::string base = tmp.File("base");
  fs::create_directories(base);
  for (const auto& e : fs::directory_iterator(std::string(KALVOST_SOURCE_DIR) + "/examples"))
    fs::copy_file(e.path(), base + "/" + e.path().filename().string());
  const auto sample = FilesOf(base);

  for (bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "replacing an old file" : "no file before");
    std::vector<std::string> args = {KALVOST_BINARY, "EXPORT", "ADRESSEN.DTA", "--format", "sqlite", "--out", "a.db"};
    if (replacing) args.emplace_back("--force");
    auto fresh = [&](const std::string& name) {
      std::string dir = tmp.File(name);
      fs::remove_all(dir);
      fs::create_directories(dir);
      for (const auto& [file, bytes] : sample) test::WriteFile(dir + "/" + file, bytes);
      if (replacing) test::WriteFile(dir + "/a.db", "the old file");
      return dir;
    };
    // How many calls of each kind a whole run makes.
    std::string dir = fresh("count");
    std::string calls;
    for (const std::string& c : kCalls) calls += (calls.empty() ? "" : ",") + c;
    std::vector<std::string> traced = {"-f", "-o", tmp.File("log"), "-e", "trace=" + calls};
    traced.insert(traced.end(), args.begin(), args.end());
    ASSERT_EQ(test::RunProcess(strace, traced, "", dir).exitStatus, 0);
    ASSERT_TRUE(WholeDatabase(dir + "/a.db"));
    std::map<std::string, int> counts;
    std::istringstream log(test::ReadFile(tmp.File("log")));
    const std::regex call(R"(^\d+\s+(\w+)\()");
    for (std::string line; std::getline(log, line);) {
      std::smatch m;
      if (std::regex_search(line, m, call)) ++counts[m[1]];
    }
    ASSERT_GT(counts["rename"], 0);
    ASSERT_GT(counts["pwrite64"], 0);

    for (const auto& [kind, count] : counts) {
      for (int n = 1; n <= count + 1; ++n) {
        SCOPED_TRACE(kind + " #" + std::to_string(n));
        dir = fresh("killed");
        std::vector<std::string> killed = {"-f", "-o", "/dev/null", "-e",
                                           "inject=" + kind + ":signal=KILL:when=" + std::to_string(n)};
        killed.insert(killed.end(), args.begin(), args.end());
        test::RunProcess(strace, killed, "", dir);
        auto left = FilesOf(dir);
        const bool placed = left.count("a.db") && WholeDatabase(dir + "/a.db");
        if (!placed) {
          if (replacing) {
            EXPECT_EQ(left.count("a.db") ? left.at("a.db") : "<none>", "the old file");
          } else {
            EXPECT_EQ(left.count("a.db"), 0u) << "a half database under the name";
          }
        }
        if (n == count + 1) {
          EXPECT_TRUE(placed) << "a whole run puts the database in place";
        }
        for (const auto& [file, bytes] : sample) EXPECT_EQ(left.at(file), bytes) << file;
      }
    }
  }
}

}  // namespace
}  // namespace kalvost
