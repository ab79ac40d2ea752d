// What the terminal console writes to a real terminal (tmux, read back with
// its attributes): a change of colour alone, with the same characters, is
// drawn. The file picker moves its highlight from one entry to the next, so
// the first entry keeps its text and changes only its colours.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"
#include "tmux_session.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;

// The colours and attributes in force where `text` first stands in a
// capture with escapes (the SGR sequences read from the start).
struct Look {
  std::string fg = "default", bg = "default";
  bool bold = false, reverse = false, blink = false;
  std::string Text() const {
    return fg + "/" + bg + (bold ? " bold" : "") + (reverse ? " reverse" : "") + (blink ? " blink" : "");
  }
};

void Apply(Look& look, const std::string& params) {
  std::vector<std::string> p;
  for (std::size_t start = 0;;) {
    std::size_t semi = params.find(';', start);
    p.push_back(params.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  for (std::size_t i = 0; i < p.size(); ++i) {
    const int n = p[i].empty() ? 0 : std::stoi(p[i]);
    if ((n == 38 || n == 48) && i + 1 < p.size()) {
      std::string colour = p[i + 1] == "5" && i + 2 < p.size() ? p[i + 2] : p[i + 1];
      if (p[i + 1] == "2" && i + 4 < p.size()) colour = p[i + 2] + "," + p[i + 3] + "," + p[i + 4];
      (n == 38 ? look.fg : look.bg) = colour;
      i += p[i + 1] == "2" ? 4 : 2;
    } else if (n == 0) {
      look = Look{};
    } else if (n == 1) {
      look.bold = true;
    } else if (n == 22) {
      look.bold = false;
    } else if (n == 5) {
      look.blink = true;
    } else if (n == 25) {
      look.blink = false;
    } else if (n == 7) {
      look.reverse = true;
    } else if (n == 27) {
      look.reverse = false;
    } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
      look.fg = p[i];
    } else if (n == 39) {
      look.fg = "default";
    } else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) {
      look.bg = p[i];
    } else if (n == 49) {
      look.bg = "default";
    }
  }
}

std::string StateAt(const std::string& capture, const std::string& text) {
  Look look;
  for (std::size_t i = 0; i < capture.size();) {
    if (capture.compare(i, text.size(), text) == 0) return look.Text();
    if (capture[i] == '\x1b' && i + 1 < capture.size() && capture[i + 1] == '[') {
      std::size_t end = capture.find_first_of("ABCDEFGHJKSTfmnsu", i + 2);
      if (end == std::string::npos) break;
      if (capture[end] == 'm') Apply(look, capture.substr(i + 2, end - i - 2));
      i = end + 1;
      continue;
    }
    ++i;
  }
  return "not found";
}

TEST(TerminalOutput, AChangeOfColourAloneIsDrawn) {
  if (!test::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  test::TempDir dir;
  test::InstallResources(dir.path());
  const std::string examples = std::string(KALVOST_SOURCE_DIR) + "/examples/";
  for (const char* name : {"A", "B"}) {
    fs::copy_file(examples + "ADRESSEN.DTA", dir.File(std::string(name) + ".DTA"));
    fs::copy_file(examples + "ADRESSEN.MSK", dir.File(std::string(name) + ".MSK"));
  }
  test::TmuxSession tmux(25, "cd " + dir.path() + " && " + test::ProgramBinary() + " RESTOREINDEX; sleep 30");
  // The picker is up when both entries are listed.
  std::string before;
  test::TmuxSession::WaitFor([&] {
    before = tmux.Capture(true);
    return before.find("A.DTA") != std::string::npos && before.find("B.DTA") != std::string::npos;
  });
  tmux.Send("Down");
  std::string after;
  test::TmuxSession::WaitFor([&] {
    after = tmux.Capture(true);
    return StateAt(after, "B.DTA") != StateAt(before, "B.DTA");
  });
  ASSERT_NE(StateAt(before, "A.DTA"), "not found") << before;
  // The highlight moved: B looks as A looked, and A, whose characters did
  // not change, looks as B looked.
  EXPECT_NE(StateAt(before, "A.DTA"), StateAt(before, "B.DTA"));
  EXPECT_EQ(StateAt(after, "B.DTA"), StateAt(before, "A.DTA"));
  EXPECT_EQ(StateAt(after, "A.DTA"), StateAt(before, "B.DTA"));
}

}  // namespace
}  // namespace kalvost
