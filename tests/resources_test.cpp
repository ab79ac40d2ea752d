// The resource files, the waiting message, the title line and the
// file-existence check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "console/file_lookup.h"
#include "console/file_status.h"
#include "console/line_editor.h"
#include "console/message_wait.h"
#include "console/screen_writer.h"
#include "console/title_line.h"
#include "platform/host_info.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "platform/strings.h"
#include "run/resources.h"
#include "shell/startup.h"
#include "test_support.h"

namespace kalvost {
namespace {

using test::TempDir;
using test::WriteFile;

std::string Lines(int count, const std::string& prefix) {
  std::string out;
  for (int i = 1; i <= count; ++i) out += prefix + std::to_string(i) + "\r\n";
  return out;
}

TEST(Messages, LinesBecomeMessagesCutTo66) {
  TempDir dir;
  test::StartHeadless("");
  // The base is a path without extension, to which LoadMessages adds .MSG. It has to match the
  // file written next.
  shell.programBase = dir.File("P");
  WriteFile(dir.File("P.MSG"), Lines(9, "m") + std::string(70, 'x') + "\r\n");
  LoadMessages();
  EXPECT_EQ(Message(1), "m1");
  EXPECT_EQ(Message(10), std::string(66, 'x'));
  EXPECT_EQ(Message(11), "");
  EXPECT_EQ(Message(49), "");
  // The numbers just outside 1 to 49 give an empty text instead of an error, the same answer as
  // for a line the file does not have.
  EXPECT_EQ(Message(0), "");
  EXPECT_EQ(Message(50), "");
  // Lines after the 49th are ignored; a Ctrl-Z ends the file.
  WriteFile(dir.File("P.MSG"), Lines(55, "n"));
  // Loads a second time without a new start, so the messages of the first file are still in place
  // when the new one is read.
  LoadMessages();
  EXPECT_EQ(Message(49), "n49");
  WriteFile(dir.File("P.MSG"), "eins\r\n\x1Azwei\r\n");
  LoadMessages();
  EXPECT_EQ(Message(1), "eins");
  // The load before this one left n2 here. The empty text shows both that reading ends at the
  // Ctrl-Z and that a reload clears the messages the new file does not reach.
  EXPECT_EQ(Message(2), "");
}

// The program as installed or built, without a message file anywhere: the
// run is an error whose result line names the file and every directory it
// was looked for in, in the order searched (the installed ones last).
TEST(Messages, AMissingMessageFileIsNamedWithEveryPlaceSearched) {
  TempDir dir;
  // The paths in the result line are compared as text, so symbolic links in the temporary path are
  // resolved first.
  const std::string bin = std::filesystem::canonical(dir.path()).string() + "/bin/";
  std::filesystem::create_directory(bin);
  // The copy stands alone in its bin directory, with no share directory next to it, so the
  // searches relative to the program find nothing.
  std::filesystem::copy_file(test::ProgramBinary(), bin + "kalvost");
  const std::string shared = bin + "../share/kalvost/";
  struct Case {
    const char* lang;
    std::vector<std::string> places;  // the first ones searched
  } cases[] = {
      {"KALVOST_LANG", {bin, shared + "de/", shared}},
      {"KALVOST_LANG=en", {bin + "en/", shared + "en/"}},
  };
  for (const Case& c : cases) {
    test::ProcessResult r =
        test::RunProcess(bin + "kalvost", {"EXPORT"}, "", dir.path(), false, {"KALVOST_EXIT_STATUS=1", c.lang});
    // Without this notice on the screen the program did find a message file, in an installed
    // directory the test has no hold on. The missing file cannot be tested on such a machine.
    if (r.output.find("File fehlt") == std::string::npos) GTEST_SKIP() << "installed resource files were found";
    std::string expected = "kalvost: EXPORT: KALVOST.MSG: message file not found in ";
    for (const std::string& place : c.places) expected += place + ", ";
    // This check is fatal because the ones after it cut the string: with fewer than ten
    // characters, size() - 10 would wrap around and substr would throw.
    ASSERT_GT(r.errors.size(), expected.size()) << c.lang;
    EXPECT_EQ(r.errors.substr(0, expected.size()), expected) << c.lang;
    EXPECT_EQ(r.errors.substr(r.errors.size() - 10), "/kalvost/\n") << c.lang;  // the installed directory
    EXPECT_EQ(r.exitStatus, 2) << c.lang;
  }
}

TEST(Messages, AMissingMessageFileEndsTheProgram) {
  TempDir dir;
  test::StartHeadless("");
  shell.programBase = dir.File("NIRGENDS");
  EXPECT_PROGRAM_END(LoadMessages());
  // The screen can still be read after the program has ended. Row 24 must hold the whole path
  // looked for, with the extension added to the base.
  EXPECT_EQ(host::ScreenLine(24), "File fehlt: " + dir.File("NIRGENDS") + ".MSG");
}

TEST(DateFile, LinesReplaceTheBuiltInTexts) {
  struct Case {
    const char* what;
    std::string file;
    const char* monthName;
    const char* sunday;
    // Counted from 1 as in a date, while monthNames counts from 0, so the check below takes one
    // off: month 3 is monthNames[2].
    int month;  // month name checked (1-12)
    bool usa;
  };
  const Case cases[] = {
      {"no file", "", "M\x84rz", "Sonntag,", 3, false},
      {"five lines change five months", "a1\r\na2\r\na3\r\na4\r\na5\r\n", "Juni", "Sonntag,", 6, false},
      {"an empty line 3 keeps March and shifts nothing", "Jan\r\nFeb\r\n\r\nApr\r\n", "Apr", "Sonntag,", 4, false},
      {"an empty line 3 keeps March", "Jan\r\nFeb\r\n\r\nApr\r\n", "M\x84rz", "Sonntag,", 3, false},
      {"line 13 names Sunday, with a comma", Lines(12, "M") + "Sun\r\n", "M1", "Sun,", 1, false},
      {"line 20 usa date", Lines(19, "x") + "usa date\r\n", "x1", "x13,", 1, true},
      {"line 20 of one character is skipped", Lines(19, "x") + "U\r\n", "x1", "x13,", 1, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // Each case counts on the built-in texts being back. The second case turns March into a3, and
    // the fourth expects the built-in name again.
    test::StartHeadless("");
    shell.programBase = dir.File("P");
    // An empty text stands for no file at all. LoadDateFile then goes on with the built-in texts,
    // where LoadMessages would end the program.
    if (!c.file.empty()) WriteFile(dir.File("P.DTE"), c.file);
    LoadDateFile();
    EXPECT_EQ(resources.monthNames[static_cast<std::size_t>(c.month - 1)].str(), c.monthName) << c.what;
    EXPECT_EQ(resources.dayNames[0].str(), c.sunday) << c.what;
    EXPECT_EQ(resources.usaDateOrder, c.usa) << c.what;
  }
}

TEST(DateFile, Line39IsTheSmallTerminalNotice) {
  TempDir dir;
  test::StartHeadless("");
  shell.programBase = dir.File("P");
  WriteFile(dir.File("P.DTE"), Lines(38, "x") + "Too small: \r\nignored\r\n");
  LoadDateFile();
  EXPECT_EQ(resources.criticalTexts[14].str(), "x38");
  EXPECT_EQ(resources.smallTerminalText.str(), "Too small: ");
}

TEST(DateFile, TheShippedFileHoldsTheBuiltInTexts) {
  TempDir dir;
  test::InstallResources(dir.path());
  test::StartHeadless("");
  // The copy is taken before LoadDateFile overwrites the texts. Taken later, it would compare the
  // file with itself.
  ResourceState builtIn = resources;
  shell.programBase = dir.File("KALVOST");
  LoadDateFile();
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(resources.monthNames[i].str(), builtIn.monthNames[i].str());
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(resources.dayNames[i].str(), builtIn.dayNames[i].str());
  for (std::size_t i = 0; i < 15; ++i) EXPECT_EQ(resources.criticalTexts[i].str(), builtIn.criticalTexts[i].str());
  EXPECT_FALSE(resources.usaDateOrder);
  EXPECT_EQ(resources.missingFileText.str(), "File fehlt: ");
  EXPECT_EQ(resources.pleaseWaitText.str(), "Bitte warten...");
  EXPECT_EQ(resources.dosErrorText.str(), "DOS Fehler: ");
  EXPECT_EQ(resources.smallTerminalText.str(), builtIn.smallTerminalText.str());
}

TEST(ShippedMessages, EveryLineFitsItsRole) {
  for (const std::string& file : {test::ResourceDir() + "/KALVOST.MSG", test::ResourceDir() + "/en/KALVOST.MSG"}) {
    std::string bytes = test::ReadFile(file);
    std::size_t lines = 0;
    // Each step measures one line without its CR LF and goes on behind it. For "ab\r\nc\r\n" next
    // is 2 and then 5, which gives the lengths 2 and 1. A tail without CR LF is not counted.
    for (std::size_t at = 0, next; (next = bytes.find("\r\n", at)) != std::string::npos; at = next + 2) {
      ++lines;
      // LoadMessages cuts at 66 characters without a word, so a longer translation would lose its
      // end on the screen.
      EXPECT_LE(next - at, 66u) << file << " line " << lines;
    }
    EXPECT_EQ(lines, 49u) << file;
  }
}

// The choice lines of both shipped sets (messages 43, 44, 47 and 49, and the
// retry choice of the date file's line 38) offer keys of one character, no
// two alike whatever their case, besides ESC: ChoiceLine waits for nothing
// else, so a translated label of two letters could never be chosen.
TEST(ShippedChoiceLines, OfferSingleDistinctKeysInEveryLanguage) {
  // The empty first entry makes the index equal to the line number. A file of 49 lines therefore
  // gives a size of 50, which is why the size checks below ask for one more than the highest line
  // used.
  auto lines = [](const std::string& file) {
    std::vector<std::string> out{""};  // out[n] is line n
    std::string bytes = test::ReadFile(file);
    for (std::size_t at = 0, next; (next = bytes.find("\r\n", at)) != std::string::npos; at = next + 2)
      out.push_back(bytes.substr(at, next - at));
    return out;
  };
  for (const std::string& dir : {test::ResourceDir(), test::ResourceDir() + "/en"}) {
    const auto messages = lines(dir + "/KALVOST.MSG");
    const auto dates = lines(dir + "/KALVOST.DTE");
    ASSERT_GE(messages.size(), 50u);
    ASSERT_GE(dates.size(), 39u);
    for (const std::string& choice : {messages[43], messages[44], messages[47], messages[49], dates[38]}) {
      std::string keys;
      // Collects the keys in upper case, so that j and J count as the same key. ESC is passed over
      // before the length check, which its three letters would fail.
      for (const ChoiceLabel& label : FindChoiceLabels(choice)) {
        if (label.text == "ESC") continue;
        ASSERT_EQ(label.text.size(), 1u) << dir << ": " << choice;
        const char key = UpCase(label.text[0]);
        EXPECT_EQ(keys.find(key), std::string::npos) << dir << ": " << choice;
        keys += key;
      }
      // A line that offers ESC alone, or whose labels are not recognised, fails here, since the
      // loop above would pass it without checking anything.
      EXPECT_FALSE(keys.empty()) << dir << ": " << choice;
    }
  }
}

TEST(MessageAndWait, MessageLeftAndMessage7RightUntilEsc) {
  test::StartRecording("x" + test::keys::kEnter + test::keys::kEsc);
  resources.messages[7] = "weiter mit ESC";
  resources.messages[8] = "Datei nicht gefunden!";
  ShowMessageAndWait(8);
  // One screen is recorded for each key waited for. The first one shows the row before x is read:
  // 21 characters of message, 45 blanks and 14 characters of message 7 make up the 80 columns.
  const host::ScreenGrid& waiting = test::Snapshots().at(0);
  EXPECT_EQ(test::SnapshotText(waiting, 24, 1, 80),
            "Datei nicht gefunden!" + std::string(45, ' ') + "weiter mit ESC");
  EXPECT_EQ(test::Snapshots().size(), 3u);      // x and Enter are read and dropped
  // A key left at 27 would count as a cancel for what runs next: CheckFileStatus gives up at once
  // on it, as its test below shows.
  EXPECT_EQ(console.keyEvent.keyChar, 0xFF);  // the closing Esc is no cancel
  EXPECT_EQ(host::TextAt(24, 1, 80), std::string(80, ' '));
  EXPECT_EQ(host::Screen().beeps, 1);
  // An empty message leaves only message 7 at the right end.
  test::StartRecording(test::keys::kEsc);
  resources.messages[7] = "ESC";
  ShowMessageAndWait(11);
  EXPECT_EQ(test::SnapshotText(test::Snapshots().at(0), 24, 1, 80), std::string(77, ' ') + "ESC");
}

TEST(TitleLine, NameLeftDateRightCutAtColumn80) {
  test::StartHeadless("");
  host::DosDate d = host::Today();
  // Built by hand in the German order. The day name brings its own comma from the resources, so
  // only a blank is put between it and the date.
  std::string date = IntToStr(d.day) + ". " + resources.monthNames[static_cast<std::size_t>(d.month - 1)].str() +
                     " " + IntToStr(d.year);
  std::string full = resources.dayNames[static_cast<std::size_t>(d.weekday)].str() + " " + date;
  // The name in its own case: "out1.txt" and "OUT1.TXT" are two files here.
  ShowTitleLine("/tmp/Daten/out1.txt");
  EXPECT_EQ(host::TextAt(1, 1, 80), "/tmp/Daten/out1.txt" + std::string(80 - 19 - full.size(), ' ') + full);
  EXPECT_EQ(host::AttrAt(1, 1), console.titleAttr);
  ShowTitleLine(std::string(70, 'a'));
  // With 70 columns taken by the name no blank is left between the two, and the date loses its
  // end. Of "Freitag, 25. Dezember 2026" the first ten characters would remain.
  EXPECT_EQ(host::TextAt(1, 1, 80), Cut(std::string(70, 'a') + full, 80));
  resources.usaDateOrder = true;
  ShowTitleLine("");
  std::string usa = resources.monthNames[static_cast<std::size_t>(d.month - 1)].str() + " " + IntToStr(d.day) +
                    ". " + IntToStr(d.year);
  std::string line = host::TextAt(1, 1, 80);
  // Only the right end is compared, since the day name stands before the date in this order too.
  EXPECT_EQ(line.substr(80 - usa.size()), usa);
}

// The shipped date files give each language its own order: German day
// first, English month first with a comma after the day; a date file of
// DOS days saying "USA" keeps its point after the day.
TEST(TitleLine, EachLanguageWritesTheDateInItsOrder) {
  struct Case {
    const char* what;
    std::string dateFile;  // empty: the built-in texts
    const char* date;
  } cases[] = {
      {"built-in", "", "Freitag, 25. Dezember 2026"},
      {"German", test::ResourceDir() + "/KALVOST.DTE", "Freitag, 25. Dezember 2026"},
      {"English", test::ResourceDir() + "/en/KALVOST.DTE", "Friday, December 25, 2026"},
      {"USA", Lines(19, "x") + "USA\r\n", "x18, x12 25. 2026"},
      {"english in any case", Lines(19, "x") + "english order\r\n", "x18, x12 25, 2026"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    test::StartHeadless("");
    shell.programBase = dir.File("P");
    // A leading slash marks the path of a shipped file, which is copied. Other text that is not
    // empty is the content of the date file itself.
    if (c.dateFile.rfind('/', 0) == 0) {
      std::filesystem::copy_file(c.dateFile, dir.File("P.DTE"));
    } else if (!c.dateFile.empty()) {
      WriteFile(dir.File("P.DTE"), c.dateFile);
    }
    LoadDateFile();
    host::OverrideToday(host::DosDate{2026, 12, 25, 5});
    ShowTitleLine("ADRESSEN.DTA");
    // The fixed date outlives this session, so it is taken back before the next case or test asks
    // for today.
    host::OverrideToday(std::nullopt);
    std::string date = c.date;
    EXPECT_EQ(host::TextAt(1, 1, 80), "ADRESSEN.DTA" + std::string(80 - 12 - date.size(), ' ') + date) << c.what;
  }
}

TEST(HelpPage, ShowsTwentyThreeLinesAndRestoresTheScreen) {
  TempDir dir;
  test::StartRecording(test::keys::kEsc);
  shell.programBase = dir.File("P");
  WriteFile(dir.File("P.HLP"), Lines(24, "Hilfe "));
  // Written before the help page covers it, so that finding it again afterwards shows the rows
  // were restored.
  WriteAt(5, 1, "vorher");
  ShowHelpPage();
  const host::ScreenGrid& page = test::Snapshots().at(0);
  EXPECT_EQ(test::SnapshotText(page, 3, 3, 7), "Hilfe 1");
  EXPECT_EQ(test::SnapshotText(page, 24, 3, 8), "Hilfe 22");
  EXPECT_EQ(test::SnapshotText(page, 25, 3, 8), "Hilfe 23");  // row 25 is not saved or restored
  EXPECT_EQ(host::TextAt(5, 1, 6), "vorher");
  EXPECT_EQ(host::TextAt(25, 3, 8), "Hilfe 23");
  EXPECT_EQ(console.keyEvent.keyChar, 0xFF);
}

TEST(CheckFileStatus, ResultCodesOfRealFilesAndDirectories) {
  TempDir dir;
  WriteFile(dir.File("DA.DTA"), "");
  WriteFile(dir.File("ADR.DTA"), "");
  WriteFile(dir.File("adr.dta"), "");
  WriteFile(dir.File(".MSK"), "");  // the mask of an empty name
  std::filesystem::create_directory(dir.File("SUB"));
  constexpr int kAmbiguous = -1;  // the built-in text and the name
  struct Case {
    int expected;
    std::string name;
    bool result;
    int message;  // 0: none shown
  };
  // Names match whatever their case, but an exact match wins: adr.dta is found although ADR.DTA is
  // there too, while Adr.dta fits both and is refused. Message 8 tells of a missing file, 9 of one
  // that should not be there, 11 of a missing directory. A directory such as SUB does not count as
  // a file.
  const Case cases[] = {
      {expectExists, "da.dta", true, 0},       {expectAbsent, "neu.dta", true, 0},
      {expectExists, "neu.dta", false, 8},     {expectAbsent, "DA.DTA", false, 9},
      {expectExists, "fehlt/da.dta", false, 11}, {expectAbsent, "fehlt/da.dta", false, 11},
      {expectExists, "SUB", false, 8},         {expectExists, "", false, 0},
      {expectExists, "adr.dta", true, 0},      {expectExists, "Adr.dta", false, kAmbiguous},
      {expectAbsent, "Adr.dta", false, kAmbiguous}, {expectAbsent, ".MSK", false, 9},
  };
  for (const Case& c : cases) {
    test::StartRecording(test::keys::kEsc);
    // Each message carries its own number, so the screen tells which one was chosen.
    for (int n = 8; n <= 12; ++n) resources.messages[static_cast<std::size_t>(n)] = "M" + std::to_string(n);
    EXPECT_EQ(CheckFileStatus(c.expected, c.name), c.result) << c.name;
    if (c.message == 0) {
      // No recorded screen means that no key was waited for, so no message was shown.
      EXPECT_TRUE(test::Snapshots().empty()) << c.name;
    } else {
      ASSERT_EQ(test::Snapshots().size(), 1u) << c.name;
      std::string shown = c.message == kAmbiguous ? "Name nicht eindeutig: " + c.name + " "
                                                  : "M" + std::to_string(c.message) + " ";
      EXPECT_EQ(test::SnapshotText(test::Snapshots()[0], 24, 1, static_cast<int>(shown.size())), shown) << c.name;
    }
  }
  // After Esc nothing is looked up and nothing is shown.
  test::StartRecording("");
  console.keyEvent.keyChar = 27;
  // The first case finds this same name, so the refusal comes from the pending Esc and not from
  // the file.
  EXPECT_FALSE(CheckFileStatus(expectExists, "da.dta"));
  EXPECT_TRUE(test::Snapshots().empty());
}

TEST(CheckFileStatus, ADirectoryThatCannotBeReadDeniesAccess) {
  TempDir dir;
  for (const char* sub : {"locked", "search"}) {
    std::filesystem::create_directory(dir.File(sub));
    WriteFile(dir.File(sub) + "/ADR.DTA", "");
  }
  ::chmod(dir.File("locked").c_str(), 0);
  ::chmod(dir.File("search").c_str(), 0111);  // names can be used, not listed
  ::chmod(dir.path().c_str(), 0755);
  struct Case {
    const char* name;
    int code;
  };
  // An exact name in search can be opened without listing the directory, so it gives 0. For
  // adr.dta the listing is needed to find ADR.DTA in another case, and that is denied with code 5.
  // In locked neither way works.
  const Case cases[] = {{"locked/ADR.DTA", 5}, {"locked/*.DTA", 5}, {"search/ADR.DTA", 0}, {"search/adr.dta", 5}};
  for (const Case& c : cases) {
    // Root passes over the permission bits, so the lookup has to run as another user. The code is
    // handed back and checked outside.
    int code = test::RunWithoutRoot([&] {
      test::StartHeadless("");
      return LookUpFile(c.name);
    });
    EXPECT_EQ(code, c.code) << c.name;
  }
  int shown = test::RunWithoutRoot([] {
    test::StartRecording(test::keys::kEsc);
    resources.messages[10] = "M10";
    CheckFileStatus(expectExists, "locked/ADR.DTA");
    return test::Snapshots().size() == 1 && test::SnapshotText(test::Snapshots()[0], 24, 1, 4) == "M10 " ? 1 : 0;
  });
  EXPECT_EQ(shown, 1);
  ::chmod(dir.File("locked").c_str(), 0755);
  ::chmod(dir.File("search").c_str(), 0755);
}

}  // namespace
}  // namespace kalvost
