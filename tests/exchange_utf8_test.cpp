// EXPORT and IMPORT with KALVOST_TEXT=utf-8: the text files in UTF-8 as
// the system's converter has code page 437, the records as they were.
#include <gtest/gtest.h>

#include <iconv.h>

#include <filesystem>

#include "exchange_fixtures.h"
#include "platform/cp437.h"
#include "run/result_line.h"
#include "shell/startup.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using test::Keep;
using test::ScopedEnv;
using test::TempDir;
using test::Type;
using test::keys::kEsc;

// The text converted by iconv(3); false when the system has no converter
// for the pair.
bool Iconv(const char* to, const char* from, const std::string& in, std::string& out) {
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string input = in;
  out.assign(in.size() * 4 + 4, '\0');
  char* inPtr = input.data();
  char* outPtr = out.data();
  std::size_t inLeft = input.size(), outLeft = out.size();
  std::size_t done = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  ::iconv_close(cd);
  out.resize(out.size() - outLeft);
  return done != static_cast<std::size_t>(-1);
}

TEST(ExchangeText, EveryCodeConvertsAsTheSystemConverterHasIt) {
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  std::string utf8;
  if (!Iconv("UTF-8", "CP437", all, utf8)) GTEST_SKIP() << "no CP437 converter";
  EXPECT_EQ(host::Cp437TextToUtf8(all), utf8);
  std::string back;
  EXPECT_EQ(host::Utf8TextToCp437(utf8, back), host::TextConversion::kOk);
  EXPECT_EQ(back, all);
}

TEST(ExchangeText, WhatCodePage437LacksOrIsNoUtf8IsRefused) {
  using host::TextConversion;
  struct Case {
    const char* text;
    TextConversion why;
  } cases[] = {
      {"Caf\u00e9 \u00df\u00a0", TextConversion::kOk},
      {"\u20ac", TextConversion::kNotInCodePage},   // euro sign
      {"\u263a", TextConversion::kNotInCodePage},   // the screen's glyph of code 1 is no character
      {"\u25d9", TextConversion::kNotInCodePage},   // nor is that of a line feed
      {"Caf\xe9", TextConversion::kNotUtf8},        // ISO-8859-1
      {"\xc3", TextConversion::kNotUtf8},           // cut short
      {"\xc0\xaf", TextConversion::kNotUtf8},       // overlong
  };
  for (const Case& c : cases) {
    std::string out = "x";
    EXPECT_EQ(host::Utf8TextToCp437(c.text, out), c.why) << c.text;
  }
}

class Utf8Exchange : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InstallResources(dir.path());
    for (const auto& entry : fs::directory_iterator(std::string(KALVOST_SOURCE_DIR) + "/examples"))
      fs::copy_file(entry.path(), entry.path().filename());
  }
  // An empty data set NAME with the sample's mask and empty indexes.
  static void MakeEmptySet(const std::string& name) {
    fs::copy_file("ADRESSEN.MSK", name + ".MSK");
    test::WriteFile(name + ".DTA", test::DataFileImage({}));
    test::RunProgramHeadless({"RESTOREINDEX"}, Type(name + ".DTA"));
  }
  static void Export(const std::string& name) {
    test::RunProgramHeadless({"EXPORT"}, Type("ADRESSEN.DTA") + Type(name) + Type("1/2/3/4/5/6/7/8/9/") + Keep() +
                                             Type("2") + Type("") + Type(""));
  }
  static void Import(const std::string& file, const std::string& set) {
    test::RunProgramHeadless({"IMPORT"}, Type(file) + Type(set + ".MSK") + Keep() + kEsc + "j");
  }
  TempDir dir;
};

// Export in both forms, iconv of the UTF-8 one is the other, and either
// imported gives the same records.
TEST_F(Utf8Exchange, RoundTripGivesTheCodePageExportAndTheSameRecords) {
  MakeEmptySet("VON437");
  MakeEmptySet("VONUTF");
  MakeEmptySet("MITBOM");
  Export("ALLE");
  {
    ScopedEnv utf8("KALVOST_TEXT", "utf-8");
    Export("UTF");
  }
  std::string cp437 = test::ReadFile("ALLE.TXT"), utf8 = test::ReadFile("UTF.TXT");
  EXPECT_NE(cp437, utf8);  // the sample has umlauts
  std::string converted;
  if (Iconv("CP437", "UTF-8", utf8, converted)) {
    EXPECT_EQ(converted, cp437);
  }
  test::WriteFile("BOM.TXT", "\xEF\xBB\xBF" + utf8);

  Import("ALLE.TXT", "VON437");
  {
    ScopedEnv utf8Text("KALVOST_TEXT", "UTF8");
    Import("UTF.TXT", "VONUTF");
    EXPECT_EQ(ResultLine(), "kalvost: IMPORT: 310 Datens\x84tze an VONUTF.DTA angef\x81gt");
    Import("BOM.TXT", "MITBOM");
  }
  std::string records = test::ReadFile("VON437.DTA");
  EXPECT_GT(test::LiveRecords(records).size(), 300u);
  EXPECT_EQ(test::ReadFile("VONUTF.DTA"), records);
  EXPECT_EQ(test::ReadFile("MITBOM.DTA"), records);
}

TEST_F(Utf8Exchange, ALineOutsideTheCodePageIsRefusedWithItsNumberAndNothingIsAdded) {
  MakeEmptySet("NEU");
  const std::string before = test::ReadFile("NEU.DTA");
  struct Case {
    std::string text;
    std::string line;
  } cases[] = {
      {"M\u00fcller;Hans;\r\nMeier;Eva;\r\nEuro \u20ac;x;\r\nZimmer;Udo;\r\n",
       "kalvost: IMPORT: IN.TXT: Zeile 3: Zeichen fehlt in Codepage 437"},
      {"M\u00fcller;Hans;\r\nM\xfcller;Eva;\r\n", "kalvost: IMPORT: IN.TXT: Zeile 2: kein g\x81ltiges UTF-8"},
  };
  ScopedEnv utf8("KALVOST_TEXT", "utf-8");
  for (const Case& c : cases) {
    test::WriteFile("IN.TXT", c.text);
    test::StartRecording(Type("IN.TXT") + Type("NEU.MSK") + Keep() + kEsc + "j");
    RunProgram({"IMPORT"});
    EXPECT_EQ(ResultLine(), c.line);
    EXPECT_EQ(test::ReadFile("NEU.DTA"), before);
    // The user saw why, on the message line.
    std::string shown = c.line.substr(c.line.find("Zeile"));
    bool seen = false;
    for (const host::ScreenGrid& grid : test::Snapshots())
      seen = seen || test::SnapshotText(grid, 24, 1, static_cast<int>(shown.size())) == shown;
    EXPECT_TRUE(seen) << shown;
  }
}

}  // namespace
}  // namespace kalvost
