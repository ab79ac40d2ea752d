// The plain lines the program prints (the field list on standard output,
// the result line on standard error) hold no control character from a
// label, a file name or an argument: those are written as \xHH escapes, so
// that no name can drive the terminal it is printed on.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string_view>

#include "exchange_fixtures.h"
#include "platform/cp437.h"
#include "test_support.h"

namespace kalvost {
namespace {

using test::TempDir;

// The first character of `text` that a terminal would act on, other than
// those in `allowed`, or a byte that is no UTF-8, as a message; empty when
// there is none.
std::string FirstControlIn(const std::string& text, std::string_view allowed) {
  for (std::size_t at = 0; at < text.size();) {
    char32_t ch = 0;
    int n = host::DecodeUtf8(std::string_view(text).substr(at), ch);
    if (n <= 0) return "no UTF-8 at byte " + std::to_string(at);
    bool control = ch < 0x20 || (ch >= 0x7F && ch <= 0x9F);
    if (control && allowed.find(static_cast<char>(ch)) == std::string_view::npos)
      return "control U+" + std::to_string(static_cast<unsigned>(ch)) + " at byte " + std::to_string(at);
    at += static_cast<std::size_t>(n);
  }
  return "";
}

std::string HexEscape(int code) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\x%02x", code);
  return escape;
}

// A case's name for a failure message, safe to print itself.
std::string Printable(const std::string& text) { return host::Cp437ToTerminalText(text); }

TEST(TerminalText, EachCodeIsItsLetterOrAnEscapeAndNeverAControl) {
  for (int code = 0; code < 256; ++code) {
    const std::string byte(1, static_cast<char>(code));
    const std::string shown = host::Cp437ToTerminalText(byte);
    EXPECT_EQ(FirstControlIn(shown, ""), "") << code;
    // The controls of text (0-31, 127) become escapes; everything else is
    // the character the exchange files have for it.
    if (code < 32 || code == 127) {
      EXPECT_EQ(shown, HexEscape(code)) << code;
    } else {
      EXPECT_EQ(shown, host::Cp437TextToUtf8(byte)) << code;
    }
  }
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"\x1b]2;pwned\x07", "\\x1b]2;pwned\\x07"},
      {"\x1b[2J\x9b", "\\x1b[2J\u00a2"},  // 0x9B is the cent sign, not CSI
      {"Gr\x94\xE1" "e \x84rger", "Gr\u00f6\u00dfe \u00e4rger"},
      {std::string("a\0b\tc\r\n", 7), "a\\x00b\\x09c\\x0d\\x0a"},
      {"C:\\x1b", "C:\\x1b"},  // a backslash stays what it is
  };
  for (const Case& c : cases) EXPECT_EQ(host::Cp437ToTerminalText(c.text), c.shown) << c.shown;
}

// Run as scripts run it: the bytes on both outputs, for labels, names and
// keywords that hold escape sequences.
TEST(TerminalText, TheFieldListAndTheResultLineSendNoControlToTheTerminal) {
  TempDir dir;
  const std::string mask = test::MaskText({
      {"\x1b]2;pwned\x07", 5, 2, 20, 10, 0, 5},
      {"Tab\there", 6, 2, 20, 10, 0, 0},
      {"\x01\x84rger\x7f", 7, 2, 20, 10, 0, 0},
      {"Gr\x94\xE1" "e", 8, 2, 20, 10, 0, 0},
  });
  test::WriteFile(dir.File("BOESE.MSK"), mask);
  // On disk a name's control code is its glyph: ESC is the left arrow.
  test::WriteFile(dir.File("E\u2190[2J.MSK"), mask);
  // The list with the index names taken from the name typed.
  auto fieldList = [](const std::string& indexName) {
    return "1\t\\x1b]2;pwned\\x07\t1\t10\t0\t5\t" + indexName +
           "\n"
           "2\tTab\\x09here\t11\t10\t0\t0\t-\n"
           "3\t\\x01\u00e4rger\\x7f\t21\t10\t0\t0\t-\n"
           "4\tGr\u00f6\u00dfe\t31\t10\t0\t0\t-\n";
  };
  const std::string unknown = ": unbekanntes Schl\u00fcsselwort\n";
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> output;  // none: the last screen, checked for controls only
    std::string errors;
  } cases[] = {
      {{"--fields", "BOESE.MSK"}, fieldList("BOESE.1ID"), ""},
      {{"--fields", "E\x1b[2J"}, fieldList("E\\x1b[2J.1ID"), ""},
      {{"--fields", "\x1b]2;pwned\x07.MSK"}, "", "kalvost: --fields: \\x1b]2;pwned\\x07.MSK: no such file\n"},
      {{"EXPORT\x1b]2;pwned\x07"}, std::nullopt, "kalvost: EXPORT\\x1b]2;PWNED\\x07" + unknown},
      // C1 CSI in UTF-8 is no character of the code page; as a byte of its
      // own it is the code page's cent sign.
      {{"X\u009b" "31m"}, std::nullopt, "kalvost: X?31M" + unknown},
      {{"X\x9b" "31m"}, std::nullopt, "kalvost: X\u00a231M" + unknown},
  };
  for (const Case& c : cases) {
    test::ProcessResult r = test::RunProcess(test::ProgramBinary(), c.args, "", dir.path());
    const std::string label = Printable(c.args.back());
    if (c.output) {
      EXPECT_EQ(r.output, *c.output) << label;
    }
    EXPECT_EQ(r.errors, c.errors) << label;
    // Line ends only, and the tabs that divide the columns of the list.
    EXPECT_EQ(FirstControlIn(r.output, c.args[0] == "--fields" ? "\n\t" : "\n"), "") << label;
    EXPECT_EQ(FirstControlIn(r.errors, "\n"), "") << label;
  }
}

}  // namespace
}  // namespace kalvost
