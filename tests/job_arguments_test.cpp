// Jobs from their arguments, through the real program: each gives the same
// files as the same job through the dialogue with the same values; bad
// arguments are errors that say what is wrong; "-" is standard output or
// input; and no key is read, nor anything drawn.
#include <gtest/gtest.h>


#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "exchange_fixtures.h"
#include "platform/cp437.h"
#include "platform/strings.h"
#include "shell/command_table.h"
#include "shell/job_arguments.h"
#include "test_support.h"
#include "tmux_session.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using test::Keep;
using test::TempDir;
using test::Type;
using test::keys::kEsc;

// The sample database, and beside it what the cases need.
void WriteDataSets(const std::string& dir) {
  for (const auto& entry : fs::directory_iterator(std::string(KALVOST_SOURCE_DIR) + "/examples"))
    fs::copy_file(entry.path(), dir + "/" + entry.path().filename().string());
  // Serves as import input of two records, and as the existing file that an export refuses to
  // overwrite without --force.
  test::WriteFile(dir + "/DATEN.TXT", test::CrLfLines({"Abel;Karl;", "Berg;Uta;", ""}));
  test::WriteFile(dir + "/ZIEL.MSK",
                  test::MaskText({{"Name", 3, 2, 15, 30, 0, 10}, {"Ort", 4, 2, 15, 25, 0, 0}}));
  // The last argument of RecordImage ties a record to its text file: Anna has TX00001.TEX, Cleo
  // TX00003.TEX, and Bert has none.
  std::vector<test::FieldDef> one = {{"Name", 3, 2, 15, 20, 0, 0}};
  test::WriteFile(dir + "/TX.MSK", test::MaskText(one));
  test::WriteFile(dir + "/TX.DTA", test::DataFileImage({test::RecordImage(0, "Anna", 1), test::RecordImage(0, "Bert"),
                                                        test::RecordImage(0, "Cleo", 3)}));
  test::WriteFile(dir + "/TX00001.TEX", test::CrLfLines({"erster Text"}));
  test::WriteFile(dir + "/TX00003.TEX", test::CrLfLines({"dritter Text", "zweite Zeile"}));
}

// Maps each file name to its content, so comparing two maps finds missing, extra and changed files
// alike. Subdirectories are not entered.
std::map<std::string, std::string> FilesOf(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file()) files[entry.path().filename().string()] = test::ReadFile(entry.path().string());
  return files;
}

// Sets KALVOST_EXIT_STATUS for each run; the tests that check for status 0 or 2 through this
// helper rely on it. A test that starts the program another way has to set it itself.
test::ProcessResult RunKalvost(const std::vector<std::string>& args, const std::string& input, const std::string& dir) {
  return test::RunProcess(KALVOST_BINARY, args, input, dir, false, {"KALVOST_EXIT_STATUS=1"});
}

// The result line without "kalvost: KEYWORD: " and its line end, in code
// page 437 as the texts are written.
std::string Said(const test::ProcessResult& r) {
  std::string line = host::Utf8ToCp437(r.errors.substr(0, r.errors.find('\n')));
  // The inner find meets the colon after the program name, the outer one the colon after the
  // keyword. In "kalvost: EXPORT: --out fehlt" these are at 7 and 15, so the result starts at 17.
  // Later colons stay in the text, and a line without a second one comes back whole.
  std::size_t at = line.find(": ", line.find(": ") + 2);
  return at == std::string::npos ? line : line.substr(at + 2);
}

// Each case runs in two directories with the same content, once with arguments and no input, once
// with the keyword alone and the keys of the dialogue. A new case must give keys that lead to the
// same values, defaults included.
TEST(JobArguments, EachJobMakesTheFilesTheDialogueMakesWithTheSameValues) {
  // The template that EXPORT uses when --template is not given, spelled out because the dialogue
  // has to be told it.
  const std::string all = "1/2/3/4/5/6/7/8/9/";
  struct Case {
    std::vector<std::string> args;
    std::string keys;  // the same job through the dialogue
  } cases[] = {
      {{"RESTOREINDEX", "ADRESSEN.DTA"}, Type("ADRESSEN.DTA")},
      {{"/RESTORE", "ADRESSEN"}, Type("ADRESSEN.DTA")},
      {{"EXPORT", "ADRESSEN.DTA", "--out", "OUT", "--template", "1+2/5/", "--separator", ",", "--field", "1",
        "--from", "B", "--to", "M"},
       Type("ADRESSEN.DTA") + Type("OUT") + Type("1+2/5/") + Type(",") + Type("1") + Type("B") + Type("M")},
      // Every field of every record, in record order: as a walk by a
      // field without an index, without bounds, gives them.
      {{"EXPORT", "ADRESSEN.DTA", "--out=OUT"},
       Type("ADRESSEN.DTA") + Type("OUT") + Type(all) + Keep() + Type("2") + Type("") + Type("")},
      {{"IMPORT", "ADRESSEN.DTA", "--in", "DATEN.TXT"}, Type("DATEN.TXT") + Type("ADRESSEN.MSK") + Keep() + kEsc + "j"},
      {{"IMPORT", "ADRESSEN", "--in", "DATEN.TXT", "--map", "1:2,2:1"},
       Type("DATEN.TXT") + Type("ADRESSEN.MSK") + Keep() + Type("2") + test::keys::kCtrlF3 + "1" + kEsc + "j"},
      {{"DATEISORTIEREN", "ADRESSEN.DTA", "--field", "4"}, Type("ADRESSEN.DTA") + Type("4")},
      {{"INNEUEDATEISORTIEREN", "ADRESSEN.DTA", "--target", "ZIEL.MSK", "--field", "1", "--from", "B", "--to", "M"},
       Type("ADRESSEN.DTA") + Type("ZIEL.MSK") + Type("1") + Type("B") + Type("M")},
      {{"LIMITEDTOUNLIMITEDFILES", "ADRESSEN.DTA"}, Type("ADRESSEN.DTA")},
      {{"UNLIMITEDTOLIMITEDFILES", "TX.DTA"}, Type("TX.DTA")},
      {{"MAKENEWDATAFILE", "KUNDEN", "--from", "ADRESSEN.MSK"}, Type("ADRESSEN.MSK") + Type("KUNDEN") + kEsc + "b"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    TempDir byArguments;
    TempDir byDialogue;
    WriteDataSets(byArguments.path());
    WriteDataSets(byDialogue.path());
    // Standard input is empty, so a job that waited for a key would not get one.
    test::ProcessResult a = RunKalvost(c.args, "", byArguments.path());
    test::ProcessResult d = RunKalvost({c.args[0]}, c.keys, byDialogue.path());
    EXPECT_EQ(a.exitStatus, 0) << a.errors;
    EXPECT_EQ(d.exitStatus, 0) << d.errors;
    EXPECT_EQ(a.output, "") << "nothing but the data asked for goes to standard output";
    EXPECT_EQ(FilesOf(byArguments.path()), FilesOf(byDialogue.path()));
    // What the job left behind is a sound data set.
    const std::string& job = c.args[0];
    // Two jobs write a data set under a new name, so that one is checked; for the others it is the
    // one named in the arguments.
    test::ExpectSoundDataSet(byArguments.path(), job == "INNEUEDATEISORTIEREN" ? "ZIEL.DTA"
                                                 : job == "MAKENEWDATAFILE"    ? "KUNDEN.DTA"
                                                                               : c.args[1]);
  }
}

// The cases cover different stages of checking. For --map, 1:99 is refused as a value, while 1:12
// is a possible value and fails only because the sample's mask has no field 12.
TEST(JobArguments, BadArgumentsAreErrorsThatSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    // Compared with the result of Said, so it is in code page 437: \x81 is the u umlaut.
    std::string said;
  } cases[] = {
      {{"RESTOREINDEX", "nosuch.dta"}, "nosuch.dta: Datei nicht gefunden!"},
      {{"RESTOREINDEX", "fehlt/ADRESSEN.DTA"}, "fehlt/ADRESSEN.DTA: Datei nicht gefunden!"},
      {{"EXPORT", "ADRESSEN.DTA", "--bogus"}, "unbekannte Option --bogus"},
      {{"EXPORT", "ADRESSEN.DTA", "-x"}, "unbekannte Option -x"},
      {{"EXPORT", "ADRESSEN.DTA"}, "--out fehlt"},
      {{"EXPORT", "ADRESSEN.DTA", "--out"}, "--out braucht einen Wert"},
      {{"EXPORT", "--out", "X"}, "DATA fehlt"},
      {{"EXPORT", "ADRESSEN.DTA", "ZWEI.DTA", "--out", "X"}, "\"ZWEI.DTA\": ein Argument zu viel"},
      {{"EXPORT", "ADRESSEN.DTA", "--out", "X", "--from", "A"}, "--field fehlt"},
      {{"EXPORT", "ADRESSEN.DTA", "--out", "X", "--field", "x1"}, "--field: ung\x81ltiger Wert \"x1\""},
      {{"EXPORT", "ADRESSEN.DTA", "--out", "X", "--field", "12"}, "ADRESSEN.MSK: kein Feld 12 in der Maske"},
      {{"EXPORT", "ADRESSEN.DTA", "--out", "X", "--field", "1", "--from", "Z", "--to", "A"},
       "obere Grenze unter der unteren"},
      {{"EXPORT", "ADRESSEN.DTA", "--out", "DATEN.TXT"}, "DATEN.TXT: Datei existiert bereits!"},
      {{"EXPORT", "ADRESSEN.DTA", "--out", "X", "--force=1"}, "--force: ung\x81ltiger Wert \"1\""},
      {{"IMPORT", "ADRESSEN.DTA", "--in", "DATEN.TXT", "--map", "1:99"}, "--map: ung\x81ltiger Wert \"1:99\""},
      {{"IMPORT", "ADRESSEN.DTA", "--in", "DATEN.TXT", "--map", "1:12"}, "ADRESSEN.MSK: kein Feld 12 in der Maske"},
      {{"IMPORT", "ADRESSEN.DTA", "--in", "DATEN.TXT", "--separator", ";;"},
       "--separator: ung\x81ltiger Wert \";;\""},
      {{"DATEISORTIEREN", "ADRESSEN.DTA"}, "--field fehlt"},
      {{"DATEISORTIEREN", "ADRESSEN.DTA", "--field", "12"}, "ADRESSEN.MSK: Nach diesem Feld kann nicht sortiert werden!"},
      // A value the dialogue's field would not take is refused, not cut.
      {{"EXPORT", "ADRESSEN.DTA", "--out", "X", "--separator", std::string(81, ';')},
       "\"" + std::string(81, ';') + "\" nicht angenommen bei \"Eingabe:\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    TempDir dir;
    WriteDataSets(dir.path());
    // Taken after the data sets are written and before the run, so a file the refused job created,
    // changed or removed shows up below.
    const auto before = FilesOf(dir.path());
    test::ProcessResult r = RunKalvost(c.args, "", dir.path());
    EXPECT_EQ(Said(r), c.said);
    // A refused job ends with 2, a finished one with 0.
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(FilesOf(dir.path()), before) << "a refused job changes no file";
  }
}

TEST(JobArguments, ADashIsStandardOutputOrStandardInput) {
  TempDir dir;
  WriteDataSets(dir.path());
  // EXPORT to standard output: one line per record in use, nothing else.
  test::ProcessResult out = RunKalvost({"EXPORT", "ADRESSEN.DTA", "--out", "-"}, "", dir.path());
  EXPECT_EQ(out.exitStatus, 0) << out.errors;
  // The sample has 310 records in use, and each gives one line.
  EXPECT_EQ(std::count(out.output.begin(), out.output.end(), '\n'), 310);
  EXPECT_FALSE(fs::exists(dir.File("-"))) << "no file named -";
  // An export name without an extension gets .TXT, so a dash mistaken for a file name could appear
  // in this form as well.
  EXPECT_FALSE(fs::exists(dir.File("-.TXT")));
  // The same lines as the export into a file.
  ASSERT_EQ(RunKalvost({"EXPORT", "ADRESSEN.DTA", "--out", "ALLE.TXT"}, "", dir.path()).exitStatus, 0);
  EXPECT_EQ(out.output, test::ReadFile(dir.File("ALLE.TXT")));

  // IMPORT from standard input: as from the file of those lines.
  TempDir fromFile;
  // A second fresh data set, so both imports start from the same records and their results can be
  // compared byte for byte.
  WriteDataSets(fromFile.path());
  const std::string lines = test::ReadFile(dir.File("DATEN.TXT"));
  test::ProcessResult in = RunKalvost({"IMPORT", "ADRESSEN.DTA", "--in", "-"}, lines, dir.path());
  EXPECT_EQ(in.exitStatus, 0) << in.errors;
  EXPECT_EQ(Said(in), "2 Datens\x84tze an ADRESSEN.DTA angef\x81gt");
  ASSERT_EQ(RunKalvost({"IMPORT", "ADRESSEN.DTA", "--in", "DATEN.TXT"}, "", fromFile.path()).exitStatus, 0);
  // The export made this file in only one of the two directories, so it has to go before they are
  // compared.
  fs::remove(dir.File("ALLE.TXT"));
  EXPECT_EQ(FilesOf(dir.path()), FilesOf(fromFile.path()));
}

TEST(JobArguments, ForceReplacesTheExportFileAndNamesMayHaveBlanksAndAnyLength) {
  TempDir dir;
  WriteDataSets(dir.path());
  // The same export without --force is refused because DATEN.TXT exists.
  test::ProcessResult r = RunKalvost({"EXPORT", "ADRESSEN.DTA", "--out", "DATEN.TXT", "--force", "--template", "1/"}, "",
                              dir.path());
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  const std::string replaced = test::ReadFile(dir.File("DATEN.TXT"));
  // Exactly 310 lines: the two import lines that stood there are gone, so the file was replaced
  // and not appended to.
  EXPECT_EQ(std::count(replaced.begin(), replaced.end(), '\n'), 310);
  // One directory name of 90 characters and one with a blank. The path is longer than the 81
  // characters at which a separator is refused, as that limit must not apply to file names.
  const std::string deep = std::string(90, 'v') + "/mit Leer";
  fs::create_directories(dir.File(deep));
  // The index files are left out on purpose: the .1ID compared below can then only come from the
  // rebuild in this directory.
  for (const char* name : {"ADRESSEN.DTA", "ADRESSEN.MSK", "ADRESSEN.EXT"})
    fs::copy_file(dir.File(name), dir.File(deep + "/" + name));
  // Names the data set without its extension and with a leading "./", which must lead to the same
  // files.
  r = RunKalvost({"RESTOREINDEX", "./" + deep + "/ADRESSEN"}, "", dir.path());
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_EQ(test::ReadFile(dir.File(deep + "/ADRESSEN.1ID")), test::ReadFile(dir.File("ADRESSEN.1ID")));
  r = RunKalvost({"EXPORT", deep + "/ADRESSEN.DTA", "--out", deep + "/die Adressen"}, "", dir.path());
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_TRUE(fs::exists(dir.File(deep + "/die Adressen.TXT")));
}

TEST(JobArguments, AnExportIntoAPipeClosedEarlyIsAnError) {
  TempDir dir;
  WriteDataSets(dir.path());
  // More lines than a pipe holds: 1 860 records.
  ASSERT_EQ(RunKalvost({"EXPORT", "ADRESSEN.DTA", "--out", "ALLE.TXT"}, "", dir.path()).exitStatus, 0);
  // Each pass appends the 310 exported records again: 310 + 5 * 310 = 1860.
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(RunKalvost({"IMPORT", "ADRESSEN.DTA", "--in", "ALLE.TXT"}, "", dir.path()).exitStatus, 0);
  const auto before = FilesOf(dir.path());
  // head leaves after 10 bytes and closes the pipe while the export still has lines to write. The
  // shell's status is that of head, the last command of the pipeline, so the test looks at the
  // error text and not at the exit status.
  test::ProcessResult r = test::RunProcess(
      "/bin/sh", {"-c", test::ProgramBinary() + " EXPORT ADRESSEN.DTA --out - | head -c 10 >/dev/null; exit $(( $? ))"},
      "", dir.path(), false, {"KALVOST_EXIT_STATUS=1"});
  // The dash stands where the message otherwise has the file name.
  EXPECT_NE(r.errors.find("EXPORT: -: DOS Fehler"), std::string::npos) << r.errors;
  EXPECT_EQ(FilesOf(dir.path()), before);
}

// The completion offers a job's options after its keyword, any form of it,
// as --help lists them.
TEST(JobArguments, TheBashCompletionOffersTheOptionsOfTheJob) {
  const std::string bash = "/bin/bash";
  if (!fs::exists(bash)) GTEST_SKIP() << "no bash";
  const std::string script = std::string(KALVOST_SOURCE_DIR) + "/completion/kalvost";
  // Calls the completion function as bash does, with the command, the current word and the word
  // before it. COMP_CWORD is 3 because the word being completed, "--", is the fourth after the
  // program, the keyword and X. Each offer is printed on a line of its own.
  const std::string complete =
      "source \"$1\"; COMP_WORDS=(\"$2\" \"$3\" X --); COMP_CWORD=3; _kalvost \"$2\" -- X; "
      "printf '%s\\n' \"${COMPREPLY[@]}\"";
  TempDir dir;
  for (const JobArgumentsForm& form : JobArgumentsForms()) {
    std::vector<std::string> names;
    for (const JobOption& o : form.options) names.emplace_back(o.name);
    // The replies are compared as one text, so the order counts: the completion gives them sorted,
    // while the form lists them in its own order.
    std::sort(names.begin(), names.end());
    std::string expected;
    for (const std::string& n : names) expected += n + "\n";
    // Without any offer, printf still runs its format once with an empty string and prints a bare
    // line end.
    if (expected.empty()) expected = "\n";
    std::vector<std::string> typed = {std::string(form.keyword)};
    for (const Command& c : CommandTable())
      if (c.keyword == form.keyword)
        for (std::string_view s : c.shortForms) typed.emplace_back(UpperCase(s) == s ? std::string(s) : "");
    // Adds the keyword once more, and the loop below turns this last entry into lower case:
    // completion must work for either spelling.
    typed.push_back(std::string(form.keyword));
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& ch : typed.back()) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const std::string& keyword : typed) {
      // The "bash" after the script text becomes $0, so the completion file is $1, the program $2
      // and the keyword $3.
      test::ProcessResult r =
          test::RunProcess(bash, {"-c", complete, "bash", script, test::ProgramBinary(), keyword}, "", dir.path());
      EXPECT_EQ(r.output, expected) << keyword << " " << r.errors;
    }
  }
}

// On a terminal too, a job from its arguments reads no key and draws
// nothing: the terminal shows the result line alone.
TEST(JobArguments, OnATerminalNothingIsDrawnAndNoKeyIsRead) {
  if (!test::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  WriteDataSets(dir.path());
  test::InstallResources(dir.path());
  // echo prints the job's exit status behind ENDE, and sleep keeps the session alive so that its
  // screen can still be read.
  test::TmuxSession tmux(25, "cd " + dir.path() + " && " + test::ProgramBinary() +
                                 " RESTOREINDEX ADRESSEN.DTA; echo ENDE $?; sleep 30");
  // ENDE is printed after the job has ended, so by then the screen holds whatever the job showed.
  const std::string screen = tmux.WaitForText("ENDE");
  // The four indexes are those of fields 1, 4, 5 and 9 of the sample.
  EXPECT_NE(screen.find("RESTOREINDEX: 4 Indexe von ADRESSEN.DTA neu erstellt"), std::string::npos) << screen;
  EXPECT_NE(screen.find("ENDE 0"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Datendatei"), std::string::npos) << "no dialogue was drawn:\n" << screen;
  // The three bytes are the UTF-8 form of the full block character, which the banner is drawn
  // with.
  EXPECT_EQ(screen.find("\xE2\x96\x88"), std::string::npos) << "no banner was drawn:\n" << screen;
}

}  // namespace
}  // namespace kalvost
