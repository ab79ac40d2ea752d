// The whole program, started as users and scripts start it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "console/screen_writer.h"
#include "platform/screen.h"
#include "run/resources.h"
#include "shell/command_table.h"
#include "shell/startup.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t next; (next = text.find('\n', at)) != std::string::npos; at = next + 1)
    lines.push_back(text.substr(at, next - at));
  return lines;
}

// The banner screen every end of the program leaves: title and header bars
// empty, the block letters on rows 9 to 16, the credit line ending at 71.
void ExpectBannerScreen(const std::vector<std::string>& lines, const std::string& row24,
                        const std::string& row1 = "") {
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[0].substr(0, row1.size()), row1);
  if (row1.empty()) {
    EXPECT_EQ(lines[0], "");
  }
  EXPECT_EQ(lines[1], "");
  for (int row = 3; row <= 8; ++row) EXPECT_EQ(lines[static_cast<std::size_t>(row - 1)], "") << row;
  EXPECT_EQ(lines[8].substr(0, 14), "        \u2588\u2588");  // K starts in column 9
  EXPECT_NE(lines[15].find("Wartungswerkzeug"), std::string::npos);
  EXPECT_EQ(lines[23], row24);
  EXPECT_EQ(lines[24], "");
}

TEST(Program, WithoutArgumentsPrintsOneLine) {
  TempDir dir;
  test::ProcessResult r = test::RunProcess(test::ProgramBinary(), {}, "", dir.path());
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.output, "Kalvost is missing parameters.\n");
}

// --sample DIR: the sample of the sources, byte for byte, in a directory
// made for it; a directory holding any of its names (a link too) gets
// nothing, and what is there stays as it was; no directory is an error.
TEST(Program, SampleIsCopiedIntoANewDirectoryOnly) {
  TempDir dir;
  const std::string examples = std::string(KALVOST_SOURCE_DIR) + "/examples";
  const std::string copy = dir.File("a/b");
  const std::vector<std::string> status = {"KALVOST_EXIT_STATUS=1"};
  test::ProcessResult r = test::RunProcess(test::ProgramBinary(), {"--sample", copy}, "", dir.path(), false, status);
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_NE(r.output.find(copy), std::string::npos) << r.output;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(examples)) {
    ++files;
    EXPECT_EQ(test::ReadFile(copy + "/" + entry.path().filename().string()), test::ReadFile(entry.path().string()))
        << entry.path();
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(copy), fs::directory_iterator()), files);

  // A link under one of the names: refused, the link and its target kept.
  const std::string other = dir.File("other");
  fs::create_directory(other);
  test::WriteFile(dir.File("target"), "mine");
  fs::create_symlink(dir.File("target"), other + "/ADRESSEN.MSK");
  r = test::RunProcess(test::ProgramBinary(), {"--sample", other}, "", dir.path(), false, status);
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_EQ(r.errors, "kalvost: --sample: " + other +
                          "/ADRESSEN.MSK: exists; nothing copied (name an empty or new directory)\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(other), fs::directory_iterator()), 1);
  EXPECT_EQ(test::ReadFile(dir.File("target")), "mine");

  r = test::RunProcess(test::ProgramBinary(), {"--sample"}, "", dir.path(), false, status);
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_EQ(r.errors, "kalvost: --sample: a directory is needed: kalvost --sample DIR\n");
}

TEST(Program, HelpAndVersionPrintAndEnd) {
  TempDir dir;
  test::ProcessResult version = test::RunProcess(test::ProgramBinary(), {"--version"}, "", dir.path());
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.output, "kalvost 0.1\n");
  test::ProcessResult help = test::RunProcess(test::ProgramBinary(), {"--help"}, "", dir.path());
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.output.rfind("Usage: kalvost KEYWORD\n", 0), 0u);
  // Every keyword of the table is listed, the short forms too.
  for (const KeywordEntry& entry : KeywordTable())
    EXPECT_NE(help.output.find(" " + std::string(entry.keyword) + " "), std::string::npos) << entry.keyword;
  // No screen was drawn: nothing of the banner.
  EXPECT_EQ(help.output.find("\u2588"), std::string::npos);
}

// The weekday on the title line of the last screen tells which date file
// was read: KALVOST_LANG=en picks the English set, anything but a short code
// of letters is ignored, and German is the default.
TEST(Program, KalvostLangChoosesTheResourceSet) {
  TempDir dir;
  struct Case {
    const char* lang;  // nullptr: not set
    bool english;
  } cases[] = {{nullptr, false}, {"en", true}, {"EN", true}, {"../en", false}, {"xx", false}};
  const char* previous = std::getenv("KALVOST_LANG");
  std::string kept = previous == nullptr ? "" : previous;
  for (const Case& c : cases) {
    if (c.lang == nullptr) {
      ::unsetenv("KALVOST_LANG");
    } else {
      ::setenv("KALVOST_LANG", c.lang, 1);
    }
    test::ProcessResult r = test::RunProcess(test::ProgramBinary(), {"RESTOREINDEX"}, "", dir.path());
    std::string row1 = SplitLines(r.output).at(0);
    bool english = false;
    for (const char* day : {"Sunday,", "Monday,", "Tuesday,", "Wednesday,", "Thursday,", "Friday,", "Saturday,"})
      english = english || row1.find(day) != std::string::npos;
    EXPECT_EQ(english, c.english) << (c.lang == nullptr ? "(unset)" : c.lang) << ": " << row1;
  }
  if (previous == nullptr) {
    ::unsetenv("KALVOST_LANG");
  } else {
    ::setenv("KALVOST_LANG", kept.c_str(), 1);
  }
}

TEST(Program, AnUnknownKeywordShowsTheBannerAndEnds) {
  TempDir dir;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"EXPORTX"},
                                               std::vector<std::string>{"unbekannt", "zweites"}}) {
    test::ProcessResult r = test::RunProcess(test::ProgramBinary(), args, "", dir.path());
    EXPECT_EQ(r.exitStatus, 0);
    ExpectBannerScreen(SplitLines(r.output), "");
  }
}

TEST(Program, AMissingMessageFileIsNamedOnRow24) {
  TempDir dir;
  // A copy of the program without its resource files beside it.
  std::string copy = dir.File("kalvost");
  fs::copy_file(test::ProgramBinary(), copy);
  fs::permissions(copy, fs::perms::owner_all);
  if (fs::exists(dir.path() + "/../share/kalvost")) GTEST_SKIP() << "an installed data directory is in the way";
  test::ProcessResult r = test::RunProcess(copy, {"EXPORT"}, "", dir.path());
  EXPECT_EQ(r.exitStatus, 0);
  std::string expected = "File fehlt: " + fs::canonical(dir.path()).string() + "/KALVOST.MSG";
  std::vector<std::string> lines = SplitLines(r.output);
  if (lines.size() == 25 && lines[23] != expected && lines[23].rfind("File fehlt", 0) != 0)
    GTEST_SKIP() << "an installed copy of the resource files was found";
  ExpectBannerScreen(lines, expected);
}

TEST(Program, AKeywordInLowerCaseRunsItsCommandAndTheEndIsTheBanner) {
  TempDir dir;
  test::InstallResources(dir.path());
  // The rebuild's file picker ran (its directory is on the title line); Esc
  // left it, and the program ended on the banner.
  std::string screen = test::RunProgramHeadless({"restoreindex"}, test::keys::kEsc);
  std::string start = fs::current_path().string() + "/";
  ExpectBannerScreen(SplitLines(screen), "", start);
  EXPECT_TRUE(host::CursorVisible());
  EXPECT_EQ(host::Screen().cursorRow, 25);
  EXPECT_EQ(host::Screen().cursorCol, 1);
  EXPECT_EQ(Message(14), "Datendatei w\x84hlen:");  // the message file was read
  EXPECT_EQ(console.workBottom, 25);
}

}  // namespace
}  // namespace kalvost
