// The command table and every place that lists the commands: the table's
// own rules (what the dispatch and the --help columns rely on), the command
// lists of the manual page and the README, the bash completion, and the
// tables of command cases the other tests run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>

#include "command_cases.h"
#include "shell/command_table.h"
#include "test_support.h"

namespace kalvost {
namespace {

using Group = std::vector<std::string>;  // the keywords of one command, long first

Group KeywordsOf(const Command& command) {
  Group group;
  if (!command.keyword.empty()) group.emplace_back(command.keyword);
  for (std::string_view form : command.shortForms) group.emplace_back(form);
  return group;
}

std::vector<Group> TableGroups() {
  std::vector<Group> groups;
  for (const Command& command : CommandTable()) groups.push_back(KeywordsOf(command));
  return groups;
}

std::string Joined(const Group& group) {
  std::string text;
  for (const std::string& word : group) text += (text.empty() ? "" : " ") + word;
  return text.empty() ? "(no keyword)" : text;
}

// What the document lists that no command of the table has, and what it
// lacks, command by command; empty when both list the same.
std::string Mismatch(std::vector<Group> listed) {
  std::vector<Group> table = TableGroups();
  std::sort(table.begin(), table.end());
  std::sort(listed.begin(), listed.end());
  std::vector<Group> lacking;
  std::vector<Group> extra;
  std::set_difference(table.begin(), table.end(), listed.begin(), listed.end(), std::back_inserter(lacking));
  std::set_difference(listed.begin(), listed.end(), table.begin(), table.end(), std::back_inserter(extra));
  std::string out;
  for (const Group& group : lacking) out += " lacks [" + Joined(group) + "]";
  for (const Group& group : extra) out += " lists [" + Joined(group) + "]";
  return out;
}

// The words of a line, blanks, quotes and commas between them.
Group Words(const std::string& line) {
  std::string spaced = line;
  for (char& c : spaced)
    if (c == '"' || c == ',') c = ' ';
  std::istringstream in(spaced);
  Group words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::vector<std::string> LinesOf(const std::string& relativePath) {
  std::istringstream in(test::ReadFile(std::string(KALVOST_SOURCE_DIR) + "/" + relativePath));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The manual page's COMMANDS section: one tagged paragraph per command,
// its tag the keywords (".BR EXPORT \", \" /EXPORT" or ".B /ENVELOPE").
std::vector<Group> ManualPageGroups() {
  std::vector<std::string> lines = LinesOf("docs/kalvost.1");
  auto at = std::find(lines.begin(), lines.end(), ".SH COMMANDS");
  EXPECT_NE(at, lines.end()) << "no COMMANDS section";
  std::vector<Group> groups;
  for (; at != lines.end() && std::next(at) != lines.end(); ++at) {
    if (at->rfind(".SH", 0) == 0 && *at != ".SH COMMANDS") break;
    if (*at != ".TP") continue;
    Group words = Words(*std::next(at));
    EXPECT_TRUE(!words.empty() && (words[0] == ".B" || words[0] == ".BR")) << "tag: " << *std::next(at);
    if (!words.empty()) words.erase(words.begin());
    groups.push_back(words);
  }
  return groups;
}

// The README's table under "## Commands": one row per command, the keyword
// and the short form in its first two columns (an empty cell: none).
std::vector<Group> ReadmeGroups() {
  std::vector<std::string> lines = LinesOf("README.md");
  auto at = std::find(lines.begin(), lines.end(), "## Commands");
  EXPECT_NE(at, lines.end()) << "no Commands section";
  at = std::find_if(at, lines.end(), [](const std::string& line) { return line.rfind("| Keyword |", 0) == 0; });
  EXPECT_NE(at, lines.end()) << "no table of keywords";
  std::vector<Group> groups;
  if (at == lines.end()) return groups;
  for (at += 2; at != lines.end() && at->rfind("|", 0) == 0; ++at) {
    std::vector<std::string> cells;
    std::istringstream row(at->substr(1));
    for (std::string cell; std::getline(row, cell, '|');) cells.push_back(cell);
    Group group;
    for (std::size_t i = 0; i < 2 && i < cells.size(); ++i)
      for (const std::string& word : Words(cells[i])) group.push_back(word);
    groups.push_back(group);
  }
  return groups;
}

bool IsKeywordText(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }) && word[0] >= 'A';
}

// What the dispatch compares with (the argument upper-cased, exactly) and
// what --help prints in its two columns.
TEST(CommandTable, EveryCommandHasKeywordsTheDispatchCanMatchAndAHelpLine) {
  std::map<std::string, int> seen;
  for (const Command& command : CommandTable()) {
    Group keywords = KeywordsOf(command);
    EXPECT_FALSE(keywords.empty()) << command.help;
    EXPECT_NE(command.run, nullptr) << Joined(keywords);
    EXPECT_FALSE(command.help.empty()) << Joined(keywords);
    if (!command.keyword.empty()) {
      EXPECT_TRUE(IsKeywordText(command.keyword)) << command.keyword;
      EXPECT_LT(command.keyword.size(), 24u) << command.keyword << " is wider than its --help column";
    }
    std::size_t formsWidth = 0;
    for (std::string_view form : command.shortForms) {
      EXPECT_TRUE(form.size() > 1 && form[0] == '/' && IsKeywordText(form.substr(1))) << form;
      formsWidth += form.size() + (formsWidth > 0 ? 1 : 0);
    }
    EXPECT_LT(formsWidth, 15u) << Joined(keywords) << ": the short forms are wider than their --help column";
    for (const std::string& keyword : keywords) ++seen[keyword];
  }
  for (const auto& [keyword, times] : seen) EXPECT_EQ(times, 1) << keyword << " names more than one entry";
  // The flat list the dispatch walks: per command its keyword, then its
  // short forms; a command without a long keyword adds no empty one.
  std::vector<std::string> expected;
  for (const Command& command : CommandTable())
    for (const std::string& keyword : KeywordsOf(command)) expected.push_back(keyword);
  std::vector<std::string> walked;
  for (const KeywordEntry& entry : KeywordTable()) walked.emplace_back(entry.keyword);
  EXPECT_EQ(walked, expected);
  EXPECT_FALSE(RunKeyword(""));
}

TEST(CommandTable, TheManualPageAndTheReadmeListEveryCommandWithItsKeywords) {
  EXPECT_EQ(Mismatch(ManualPageGroups()), "") << "docs/kalvost.1, COMMANDS";
  EXPECT_EQ(Mismatch(ReadmeGroups()), "") << "README.md, ## Commands";
}

// The completion asks the program it completes for the keywords (its
// --help), and offers them in the case the user started typing.
TEST(CommandTable, TheBashCompletionOffersTheKeywordsOfTheProgram) {
  const std::string bash = "/bin/bash";
  if (!std::filesystem::exists(bash)) GTEST_SKIP() << "no bash";
  const std::string script = std::string(KALVOST_SOURCE_DIR) + "/completion/kalvost";
  const std::string complete =
      "source \"$1\"; COMP_WORDS=(\"$2\" \"$3\"); COMP_CWORD=1; _kalvost \"$2\" \"$3\" \"\"; "
      "printf '%s\\n' \"${COMPREPLY[@]}\"";
  test::TempDir dir;
  for (std::string typed : {"", "m", "MASKE", "/S", "/e", "x"}) {
    bool lower = std::any_of(typed.begin(), typed.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    std::string expected;
    for (const KeywordEntry& entry : KeywordTable()) {
      std::string word(entry.keyword);
      if (lower)
        for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (word.rfind(typed, 0) == 0) expected += word + "\n";
    }
    if (expected.empty()) expected = "\n";  // printf with no words
    test::ProcessResult r =
        test::RunProcess(bash, {"-c", complete, "bash", script, test::ProgramBinary(), typed}, "", dir.path());
    EXPECT_EQ(r.output, expected) << "typed: \"" << typed << "\" " << r.errors;
  }
}

// A word begun in mixed case finds the keywords it starts in either case,
// offered in upper case (which the line then takes).
TEST(CommandTable, TheBashCompletionTakesMixedCase) {
  const std::string bash = "/bin/bash";
  if (!std::filesystem::exists(bash)) GTEST_SKIP() << "no bash";
  const std::string script = std::string(KALVOST_SOURCE_DIR) + "/completion/kalvost";
  const std::string complete =
      "source \"$1\"; COMP_WORDS=(\"$2\" \"$3\"); COMP_CWORD=1; _kalvost \"$2\" \"$3\" \"\"; "
      "printf '%s\\n' \"${COMPREPLY[*]}\"";
  const std::pair<const char*, const char*> cases[] = {
      {"Ma", "MAKENEWDATAFILE MASKEMODIFIZIEREN MASKEKOPIEREN MAKECHARSET MAKEENVELOPE"},
      {"maSKEk", "MASKEKOPIEREN"},
      {"/Sort", "/SORT /SORTINTO"},
      {"Xy", ""},
  };
  test::TempDir dir;
  for (const auto& [typed, expected] : cases) {
    test::ProcessResult r =
        test::RunProcess(bash, {"-c", complete, "bash", script, test::ProgramBinary(), typed}, "", dir.path());
    EXPECT_EQ(r.output, std::string(expected) + "\n") << "typed: \"" << typed << "\" " << r.errors;
  }
}

// The command cases the fault loop and the real-fault tests run: each names
// a command of the table by one of its keywords, and every command that
// writes files has its case.
TEST(CommandTable, TheCommandCasesCoverTheCommandsOfTheTable) {
  // /ENVELOPE writes its layouts through MAKEENVELOPE's and MODIFYENVELOPE's
  // routines, which have their cases. CHECK writes no file (check_test.cpp
  // holds it to that).
  const std::vector<std::string> withoutCase = {"/ENVELOPE", "CHECK"};
  std::map<std::string, const Command*> commandOf;
  for (const Command& command : CommandTable())
    for (const std::string& keyword : KeywordsOf(command)) commandOf[keyword] = &command;
  std::map<const Command*, int> cases;
  for (const test::CommandCase& c : test::Commands()) {
    ASSERT_FALSE(c.args.empty()) << c.name;
    auto found = commandOf.find(c.args[0]);
    ASSERT_NE(found, commandOf.end()) << c.name << ": " << c.args[0] << " is no keyword of the table";
    ++cases[found->second];
  }
  for (const Command& command : CommandTable()) {
    Group keywords = KeywordsOf(command);
    bool exempt = std::find(withoutCase.begin(), withoutCase.end(), keywords[0]) != withoutCase.end();
    EXPECT_EQ(cases[&command], exempt ? 0 : 1) << Joined(keywords);
  }
}

}  // namespace
}  // namespace kalvost
