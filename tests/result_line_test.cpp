// What a script learns of a run: the result line on standard error for
// every command (done, cancelled, error), the exit status with and without
// KALVOST_EXIT_STATUS, and the texts of the line in both resource sets.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "exchange_fixtures.h"
#include "platform/cp437.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "run/shell_state.h"
#include "shell/command_table.h"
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

TEST(ResultText, NumbersAreGroupedAndTheWordFollowsTheNumberBeforeIt) {
  // Blanks are set after each three digits from the right, so 999 stays whole and 1000 is the
  // first number to get one.
  struct Case {
    long n;
    const char* grouped;
  } numbers[] = {{0, "0"}, {999, "999"}, {1000, "1 000"}, {1452, "1 452"}, {32759, "32 759"}, {1234567, "1 234 567"}};
  for (const Case& c : numbers) EXPECT_EQ(GroupedNumber(c.n), c.grouped);

  // A choice in braces looks at the number placed just before it: the first word goes with 1, the
  // second with other numbers, 0 included. Here the first choice follows %1 and the second follows
  // %3, so one sentence can mix both forms.
  const char* pattern = "%1 {index|indexes} of %2 from %3 {record|records}";
  EXPECT_EQ(ComposeResultText(pattern, {1, "A.DTA", 2919}), "1 index of A.DTA from 2 919 records");
  EXPECT_EQ(ComposeResultText(pattern, {4, "A.DTA", 1}), "4 indexes of A.DTA from 1 record");
  EXPECT_EQ(ComposeResultText(pattern, {0, "A.DTA", 0}), "0 indexes of A.DTA from 0 records");
  // A name is no number; braces without a choice stay as they are.
  EXPECT_EQ(ComposeResultText("%2 {a|b} {x}", {1, "1"}), "1 b {x}");
}

// The built-in texts are the German date file's, and the English file has
// its own: a run in either language says the same in its words.
TEST(ResultText, TheDateFilesHoldTheTextsInBothLanguages) {
  test::StartHeadless("");
  // Keeps the built-in texts before the loads below replace them. Both language checks compare
  // against this copy.
  const ResourceState builtIn = resources;
  shell.programBase = test::ResourceDir() + "/KALVOST";
  LoadDateFile();
  for (int i = 0; i < kResultTextCount; ++i) {
    auto at = static_cast<std::size_t>(i);
    EXPECT_EQ(resources.resultTexts[at].str(), builtIn.resultTexts[at].str()) << i;
  }
  EXPECT_EQ(ResultTextOf(kLinesExported, {309, "OUT.TXT"}), "309 Zeilen nach OUT.TXT geschrieben");
  // The choice inside the parentheses follows the third value and not the first: 0 lines, but one
  // record, hence Satz in the singular.
  EXPECT_EQ(ResultTextOf(kLinesExportedOfInUse, {0, "OUT.TXT", 1}), "0 Zeilen nach OUT.TXT geschrieben (1 Satz belegt)");
  // Loaded over the German texts without a new start. A line missing from the English file would
  // leave the German text standing.
  shell.programBase = test::ResourceDir() + "/en/KALVOST";
  LoadDateFile();
  EXPECT_EQ(ResultTextOf(kLinesExported, {309, "OUT.TXT"}), "309 lines written to OUT.TXT");
  EXPECT_EQ(ResultTextOf(kLinesExportedOfInUse, {309, "OUT.TXT", 310}), "309 lines written to OUT.TXT (310 records in use)");
  EXPECT_EQ(ResultTextOf(kLinesExportedOfInUse, {0, "OUT.TXT", 1}), "0 lines written to OUT.TXT (1 record in use)");
  EXPECT_EQ(ResultTextOf(kIndexesRebuilt, {4, "ADRESSEN.DTA", 310}), "4 indexes of ADRESSEN.DTA rebuilt from 310 records");
  EXPECT_EQ(ResultTextOf(kRecordsImported, {1452, "NEW.DTA"}), "1 452 records added to NEW.DTA");
  EXPECT_EQ(ResultTextOf(kRecordsSorted, {2919, 4}), "2 919 records sorted by field 4");
  // Finds a text that was left in German, whether the English file lacks the line or repeats it
  // untranslated.
  for (int i = 0; i < kResultTextCount; ++i)
    EXPECT_NE(resources.resultTexts[static_cast<std::size_t>(i)].str(), builtIn.resultTexts[static_cast<std::size_t>(i)].str())
        << i;
}

// ---- Every command, headless ------------------------------------------------------

// The sample database, and beside it what some cases need.
void WriteDataSets() {
  // The files are copied under their bare names into the current directory, so the caller must
  // have its temporary directory in place before it calls this.
  for (const auto& entry : fs::directory_iterator(std::string(KALVOST_SOURCE_DIR) + "/examples"))
    fs::copy_file(entry.path(), entry.path().filename());
  // Two plain lines for the import, and a mask whose data file is missing.
  test::WriteFile("DATEN.TXT", test::CrLfLines({"Abel;Karl;", "Berg;Uta;", ""}));
  // There is no LEER.DTA to go with this mask. The import into it fails on the missing data file,
  // and creating a data set of that name fails because the mask exists.
  fs::copy_file("ADRESSEN.MSK", "LEER.MSK");
  // A target mask for the transfer file.
  test::WriteFile("ZIEL.MSK", test::MaskText({{"Name", 3, 2, 15, 30, 0, 0}, {"Ort", 4, 2, 15, 25, 0, 0}}));
  // A set in the unlimited form: texts of records 1 and 3, no .EXT.
  std::vector<test::FieldDef> one = {{"Name", 3, 2, 15, 20, 0, 0}};
  // TX serves both conversions: its two texts can be gathered into a new TX.EXT, while the way
  // back fails because there is no TX.EXT to read.
  test::WriteFile("TX.MSK", test::MaskText(one));
  test::WriteFile("TX.DTA", test::DataFileImage({test::RecordImage(0, "Anna", 1), test::RecordImage(0, "Bert"),
                                                 test::RecordImage(0, "Cleo", 3)}));
  // The number in the file name is the one given to the record image as its last argument, with
  // five digits. Record 2 has none and so no file.
  test::WriteFile("TX00001.TEX", test::CrLfLines({"erster Text"}));
  test::WriteFile("TX00003.TEX", test::CrLfLines({"dritter Text", "zweite Zeile"}));
  // A set without any index, and a table and a layout to change.
  test::WriteFile("OHNE.MSK", test::MaskText(one));
  // RESTOREINDEX refuses this set, since its mask gives it no index to rebuild.
  test::WriteFile("OHNE.DTA", test::DataFileImage({test::RecordImage(0, "Anna")}));
  // One entry is there from the start. A case that adds 66:b therefore reports two changed
  // characters, where a new table with the same key strokes reports one.
  test::WriteFile("CODES.SET", test::CrLfLines({"65:a"}));
  test::WriteFile("BRIEF.ENV", test::CrLfLines({"@@@@@@@", "@@@@@@@", "@@@@@@@", "@@@@@@@", "@@@@@@@", "@@@@@@@",
                                                "@@@@@@@"}));
}

// One headless run: the keyword, the whole input as key strokes, and what the run must report. The
// input has to fit the prompts in their order, because a key too few or too many ends up at
// another prompt and changes the outcome.
struct CommandCase {
  const char* keyword;
  std::string keys;
  std::string line;  // without "kalvost: KEYWORD: "
  // 0 is for a run that did its work or had nothing to save, 1 for one the user cancelled, 2 for
  // an error. Without the variable the status is 0 for all three.
  int status;        // with KALVOST_EXIT_STATUS=1
  // -1 sets no limit. 0 is a limit too and lets no byte through, which makes the journal of BROWSE
  // fail at its first write.
  long writeLimit = -1;  // writes past this many bytes fail (a full disk)
};

// Esc leaves the editing and j answers the question that follows. A second Esc in place of the j
// is the cancel in the cases below.
const std::string kSave = kEsc + "j";
// Answers the first two prompts of EXPORT. The program adds .TXT to OUT. The field list and the
// bounds are left to each case.
const std::string kExportTo = Type("ADRESSEN.DTA") + Type("OUT");

// The expected texts are in code page 437, as the program holds them: \x84 is a umlaut, \x81 u
// umlaut, \x8E A umlaut. Some literals are split after such a code, as in "\x81" "bernommen",
// because the letters a to f would be read as more hex digits. Keep the split when changing a
// text.
std::vector<CommandCase> CommandCases() {
  // The sample has 310 records in use. With the bounds kept as proposed 309 are exported and the
  // line adds the 310; with empty bounds all 310 go out and the addition is dropped. Cancelled
  // cases name the prompt where Esc was pressed, and errors name the file concerned where there is
  // one.
  return {
      // The default bounds leave out the one record without a name.
      {"EXPORT", kExportTo + Type("1/2/") + Keep() + Keep() + Keep() + Keep(),
       "309 Zeilen nach OUT.TXT geschrieben (310 S\x84tze belegt)", 0},
      {"EXPORT", kExportTo + Type("1/2/") + Keep() + Keep() + Type("") + Type(""), "310 Zeilen nach OUT.TXT geschrieben", 0},
      {"EXPORT", kExportTo + kEsc, "abgebrochen bei \"Eingabe:\"", 1},
      {"EXPORT", Type("ADRESSEN.DTA") + Type("DATEN.TXT"), "DATEN.TXT: Datei existiert bereits!", 2},
      {"/EXPORT", kExportTo + Type("1/") + Keep() + Type("12"), "ADRESSEN.MSK: kein Feld 12 in der Maske", 2},
      {"EXPORT", kExportTo + Type("1/") + Keep() + Keep() + Type("M") + Type("A"), "obere Grenze unter der unteren", 2},
      {"IMPORT", Type("DATEN.TXT") + Type("ADRESSEN.MSK") + Keep() + kEsc + "j",
       "2 Datens\x84tze an ADRESSEN.DTA angef\x81gt", 0},
      {"IMPORT", Type("DATEN.TXT") + Type("ADRESSEN.MSK") + Keep() + kEsc + kEsc,
       "abgebrochen bei \"J=Ja, ausf\x81hren  ESC=Abbruch\"", 1},
      {"IMPORT", Type("DATEN.TXT") + Type("LEER.MSK") + Keep() + kEsc + "j", "LEER.DTA: Missing File", 2},
      {"DATEISORTIEREN", Type("ADRESSEN.DTA") + Type("4"), "310 Datens\x84tze nach Feld 4 sortiert", 0},
      {"/SORT", kEsc, "abgebrochen bei \"Datendatei w\x84hlen:\"", 1},
      {"DATEISORTIEREN", Type("ADRESSEN.DTA") + kEsc, "abgebrochen bei \"Feldnummer:\"", 1},
      {"DATEISORTIEREN", Type("ADRESSEN.DTA") + Type("12"),
       "ADRESSEN.MSK: Nach diesem Feld kann nicht sortiert werden!", 2},
      {"INNEUEDATEISORTIEREN", Type("ADRESSEN.DTA") + Type("ZIEL.MSK") + Type("1") + Type("") + Type(""),
       "310 Datens\x84tze nach Feld 1 sortiert in ZIEL.DTA", 0},
      {"INNEUEDATEISORTIEREN", Type("ADRESSEN.DTA") + Type("ZIEL.MSK") + Type("1") + Keep() + Keep(),
       "309 Datens\x84tze nach Feld 1 sortiert in ZIEL.DTA", 0},
      {"/SORTINTO", Type("ADRESSEN.DTA") + Type("ZIEL.MSK") + kEsc, "abgebrochen bei \"Feldnummer:\"", 1},
      {"/SORTINTO", Type("ADRESSEN.DTA") + Type("ZIEL.MSK") + Type("1") + kEsc,
       "abgebrochen bei \"Von (untere Grenze):\"", 1},
      {"/SORTINTO", Type("ADRESSEN.DTA") + Type("ADRESSEN.MSK"), "ADRESSEN.DTA: Datei existiert bereits!", 2},
      {"RESTOREINDEX", Type("ADRESSEN.DTA"), "4 Indexe von ADRESSEN.DTA neu erstellt (310 Datens\x84tze)", 0},
      {"/RESTORE", kEsc, "abgebrochen bei \"Datendatei w\x84hlen:\"", 1},
      // A name typed in the picker that is not there: Esc on its empty
      // listing is a cancel that names it; keys that run out there are an
      // error. Only the name typed last counts.
      {"RESTOREINDEX", Type("FEHLT.DTA") + kEsc,
       "abgebrochen bei \"Datendatei w\x84hlen:\": FEHLT.DTA nicht gefunden", 1},
      {"RESTOREINDEX", Type("fehlt/ADR.DTA") + kEsc,
       "abgebrochen bei \"Datendatei w\x84hlen:\": fehlt/ADR.DTA nicht gefunden", 1},
      {"RESTOREINDEX", Type("FEHLT.DTA"), "FEHLT.DTA: Datei nicht gefunden!", 2},
      {"RESTOREINDEX", Type("FEHLT.DTA") + Type("*.DTA") + kEsc, "abgebrochen bei \"Datendatei w\x84hlen:\"", 1},
      {"RESTOREINDEX", Type("OHNE.DTA"), "OHNE.MSK: Die Maske hat keine indizierten Felder.", 2},
      {"LIMITEDTOUNLIMITEDFILES", Type("ADRESSEN.DTA"), "14 Texte aus ADRESSEN.EXT in Textdateien geschrieben", 0},
      {"/UNLIMITED", kEsc, "abgebrochen bei \"Datendatei w\x84hlen:\"", 1},
      {"LIMITEDTOUNLIMITEDFILES", Type("TX.DTA"), "TX.EXT: Datei nicht gefunden!", 2},
      {"UNLIMITEDTOLIMITEDFILES", Type("TX.DTA"), "2 Texte in TX.EXT \x81" "bernommen", 0},
      {"/LIMITED", kEsc, "abgebrochen bei \"Datendatei w\x84hlen:\"", 1},
      {"UNLIMITEDTOLIMITEDFILES", Type("ADRESSEN.DTA"), "ADRESSEN.EXT: Datei existiert bereits!", 2},
      {"MAKENEWDATAFILE", Type("ADRESSEN.MSK") + Type("KUNDEN") + kEsc + "b",
       "KUNDEN.DTA mit 9 Feldern und 4 Indexen angelegt", 0},
      {"/NEW", Type("ADRESSEN.MSK") + Type("KUNDEN") + kEsc + kEsc,
       "abgebrochen bei \"W=Weiter bearbeiten  B=Beenden\"", 1},
      {"MAKENEWDATAFILE", Type("ADRESSEN.MSK") + Type("LEER"), "LEER.MSK: Datei existiert bereits!", 2},
      {"MASKEMODIFIZIEREN", Type("ADRESSEN.MSK") + test::keys::kCtrlF3 + "Nachname" + kEsc + "b", "ADRESSEN.MSK mit 9 Feldern gespeichert", 0},
      {"/MODIFYMASK", kEsc, "abgebrochen bei \"Datendatei w\x84hlen:\"", 1},
      {"MASKEMODIFIZIEREN", Type("ADRESSEN.MSK") + test::keys::kCtrlF3 + "Nachname" + kEsc + "b", "ADRESSEN.MSK: DOS Fehler: 101", 2, 100},
      {"MASKEKOPIEREN", Type("ADRESSEN.MSK") + Type("KOPIE"), "ADRESSEN.MSK nach KOPIE.MSK kopiert", 0},
      {"/COPYMASK", Type("ADRESSEN.MSK") + kEsc, "abgebrochen bei \"Name der neuen Datei:\"", 1},
      {"MASKEKOPIEREN", Type("ADRESSEN.MSK") + Type("ZIEL"), "ZIEL.MSK: Datei existiert bereits!", 2},
      {"EDITMASK", Type("TX.MSK") + "1" + test::keys::kCtrlF3 + "kopf" + kEsc + "b", "TX.MSK mit 1 Feld gespeichert", 0},
      {"/EDITMASK", kEsc, "abgebrochen bei \"Datendatei w\x84hlen:\"", 1},
      {"EDITMASK", Type("TX.MSK") + "1" + test::keys::kCtrlF3 + "kopf" + kEsc + "b", "TX.MSK: DOS Fehler: 101", 2, 10},
      {"TRANSFERFILEERSTELLEN", Type("ADRESSEN.MSK") + Type("ZIEL.MSK") + kEsc + "j",
       "ZIEL.TRF mit 9 Zuordnungen gespeichert", 0},
      {"/TRANSFERFILE", Type("ADRESSEN.MSK") + Type("ZIEL.MSK") + kEsc + kEsc,
       "abgebrochen bei \"J=Ja, ausf\x81hren  ESC=Abbruch\"", 1},
      {"TRANSFERFILEERSTELLEN", Type("ADRESSEN.MSK") + Type("ADRESSEN.MSK"),
       "ADRESSEN.MSK: Quelle und Ziel sind dieselbe Maske", 2},
      {"MAKECHARSET", Type("NEU") + Type("66:b") + kSave, "NEU.SET mit 1 ge\x84ndertem Zeichen gespeichert", 0},
      {"/MAKECHARSET", Type("NEU") + Type("66:b") + kEsc + kEsc, "abgebrochen bei \"J=Ja, ausf\x81hren  ESC=Abbruch\"", 1},
      {"MAKECHARSET", Type("CODES"), "CODES.SET: Datei existiert bereits!", 2},
      {"MODIFYCHARSET", Type("CODES.SET") + Type("66:b") + kSave, "CODES.SET mit 2 ge\x84nderten Zeichen gespeichert", 0},
      {"MODIFYCHARSET", Type("CODES.SET") + kEsc, "CODES.SET unver\x84ndert, nichts gespeichert", 0},
      {"/MODIFYCHARSET", kEsc, "abgebrochen bei \"Datendatei w\x84hlen:\"", 1},
      {"MODIFYCHARSET", Type("CODES.SET") + Type("66:b") + kSave, "CODES.SET: DOS Fehler: 101", 2, 4},
      {"MAKEENVELOPE", Type("NEU") + kSave, "NEU.ENV gespeichert", 0},
      {"MAKEENVELOPE", kEsc, "abgebrochen bei \"Name der neuen Datei:\"", 1},
      {"MAKEENVELOPE", Type("BRIEF"), "BRIEF.ENV: Datei existiert bereits!", 2},
      {"MODIFYENVELOPE", Type("BRIEF.ENV") + kSave, "BRIEF.ENV gespeichert", 0},
      {"MODIFYENVELOPE", Type("BRIEF.ENV") + kEsc + kEsc, "abgebrochen bei \"J=Ja, ausf\x81hren  ESC=Abbruch\"", 1},
      {"MODIFYENVELOPE", Type("BRIEF.ENV") + kSave, "BRIEF.ENV: DOS Fehler: 101", 2, 10},
      {"/ENVELOPE", "n" + Type("A") + kSave + "a" + Type("BRIEF.ENV") + kSave + kEsc, "2 Umschl\x84ge gespeichert", 0},
      {"/ENVELOPE", kEsc, "abgebrochen bei \"N=Neuer Umschlag  A=Umschlag \x84ndern  ESC=Ende\"", 1},
      // The last pass that saved or failed is the run's result: a refusal
      // the user went past to save is no error end, a refusal after a save is.
      {"/ENVELOPE", "n" + Type("BRIEF") + kEsc + "n" + Type("B") + kSave + kEsc, "1 Umschlag gespeichert", 0},
      {"/ENVELOPE", "n" + Type("B") + kSave + "n" + Type("BRIEF") + kEsc + kEsc, "BRIEF.ENV: Datei existiert bereits!", 2},
      {"/ENVELOPE", "n" + Type("B") + kSave + "n" + kEsc, "1 Umschlag gespeichert", 0},
      {"MODIFYCHARSET", Type("ADRESSEN.MSK") + Type("66:b") + kSave,
       "ADRESSEN.MSK: keine Zeichentabelle: keine Zeile der Form Code:Text", 2},
      {"CHECK", Type("ADRESSEN.DTA"), "ADRESSEN.DTA ist in Ordnung: 7 Dateien gepr\x81" "ft", 0},
      {"/CHECK", kEsc, "abgebrochen bei \"Datendatei w\x84hlen:\"", 1},
      {"CHECK", Type("FEHLT.DTA"), "FEHLT.DTA: Datei nicht gefunden!", 2},
      {"BROWSE", Type("ADRESSEN.DTA") + "nn", "3 S\x84tze angesehen, 0 \x8Enderungen", 0},
      {"/BROWSE", Type("ADRESSEN.DTA") + "\x1bOS" + Type("Aaron") + "\x1bOS", "1 Satz angesehen, 1 \x8Enderung", 0},
      {"BROWSE", kEsc, "abgebrochen bei \"Datendatei w\x84hlen:\"", 1},
      {"BROWSE", Type("ADRESSEN.DTA") + "\x1bOS" + Type("Aaron") + "\x1bOS", ".ADRESSEN.DTA.kalvost-journal: Databank Error: [101]", 2, 0},
      {"EXPORTX", "", "unbekanntes Schl\x81sselwort", 2},
  };
}

TEST(ResultLine, EveryCommandSaysWhatItDidWasCancelledOrFailed) {
  for (const CommandCase& c : CommandCases()) {
    // The cast gives both entries one type, without which the list would not compile. The null
    // pointer stands for the variable not being set.
    for (const char* wanted : {static_cast<const char*>(nullptr), "1"}) {
      ScopedEnv env("KALVOST_EXIT_STATUS", wanted);
      TempDir dir;  // each run on the data as it was
      // Resources and data must be in place before the run starts, because RunProgram works on the
      // files of the current directory.
      test::InstallResources(dir.path());
      WriteDataSets();
      test::StartHeadless(c.keys);
      int status = 0;
      if (c.writeLimit >= 0) {
        // The limit holds for the whole process, so it lives just as long as the run. Kept longer,
        // it would also cut the files the test writes for the next case.
        test::FileSizeLimit limit(c.writeLimit);
        status = RunProgram({c.keyword});
      } else {
        status = RunProgram({c.keyword});
      }
      std::string expected = "kalvost: " + std::string(c.keyword) + ": " + c.line;
      // The line repeats the keyword the run was started with, so a short form such as /SORT shows
      // up as /SORT and not as its long name.
      EXPECT_EQ(ResultLine(), expected) << c.keys;
      // The line is the same in both runs and the status alone differs: a failed run still returns
      // 0 when the variable is not set.
      EXPECT_EQ(status, wanted == nullptr ? 0 : c.status) << expected;
    }
  }
}

// The cases above name commands of the command table (the one unknown
// keyword aside), and every command of it has its cases.
TEST(ResultLine, TheCasesCoverEveryCommandOfTheTable) {
  // The long keyword and the short forms lead to the same entry, so a case under either name
  // covers the command. Entries are compared by address, which needs CommandTable to hand out the
  // same objects at each call.
  std::map<std::string_view, const Command*> commandOf;
  for (const Command& command : CommandTable()) {
    // A command may have short forms and no long keyword. An empty name must not get into the map.
    if (!command.keyword.empty()) commandOf[command.keyword] = &command;
    for (std::string_view form : command.shortForms) commandOf[form] = &command;
  }
  std::set<const Command*> covered;
  for (const CommandCase& c : CommandCases()) {
    if (std::string_view(c.keyword) == "EXPORTX") continue;  // the unknown keyword
    auto found = commandOf.find(c.keyword);
    EXPECT_NE(found, commandOf.end()) << c.keyword << " is no keyword of the table";
    // The expectation above does not stop the test, so the end of the map has to be ruled out
    // again before the entry is used.
    if (found != commandOf.end()) covered.insert(found->second);
  }
  for (const Command& command : CommandTable())
    EXPECT_EQ(covered.count(&command), 1u) << (command.keyword.empty() ? command.shortForms[0] : command.keyword);
}

// ---- The program as scripts start it ------------------------------------------------

// The line on standard error and the status, with and without the
// variable; the screen on standard output stays the same either way.
TEST(ResultLine, TheProgramWritesItToStandardErrorAndExitsAsAsked) {
  // One directory serves all cases, unlike in the test above. What a case leaves behind stays
  // there unless the copying at the start of the next one overwrites it.
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string keys;
    std::string errors;  // UTF-8
    int status;
    // Further settings for both runs of the case, such as the language. Left out, the texts are
    // the German ones.
    std::vector<std::string> environment = {};
  } cases[] = {
      {{"RESTOREINDEX"}, Type("ADRESSEN.DTA"),
       "kalvost: RESTOREINDEX: 4 Indexe von ADRESSEN.DTA neu erstellt (310 Datens\u00e4tze)\n", 0},
      {{"RESTOREINDEX"}, Type("ADRESSEN.DTA"), "kalvost: RESTOREINDEX: 4 indexes of ADRESSEN.DTA rebuilt from 310 records\n",
       0, {"KALVOST_LANG=en"}},
      {{"restoreindex"}, kEsc, "kalvost: RESTOREINDEX: abgebrochen bei \"Datendatei w\u00e4hlen:\"\n", 1},
      // The script's keys ran out at the empty listing of a missing name.
      {{"RESTOREINDEX"}, Type("FEHLT.DTA"), "kalvost: RESTOREINDEX: FEHLT.DTA: Datei nicht gefunden!\n", 2},
      // The storage error exit: a damaged index file.
      {{"EXPORT"}, kExportTo + Type("1/") + Keep() + Keep() + Keep() + Keep(),
       "kalvost: EXPORT: ADRESSEN.1ID: Databank Error: [190]\n", 2},
      {{"EXPORTX"}, "", "kalvost: EXPORTX: unbekanntes Schl\u00fcsselwort\n", 2},
      {{}, "", "", 2},
      {{"--version"}, "", "", 0},
  };
  for (const Case& c : cases) {
    // Brings the sample back to its first state for each case, so an index damaged or rebuilt by
    // an earlier one does not matter.
    for (const auto& entry : fs::directory_iterator(std::string(KALVOST_SOURCE_DIR) + "/examples"))
      fs::copy_file(entry.path(), dir.File(entry.path().filename().string()), fs::copy_options::overwrite_existing);
    // Must come after the copying, which would otherwise put the good index file back over the
    // damaged one.
    if (c.args.size() == 1 && c.args[0] == "EXPORT") test::WriteFile(dir.File("ADRESSEN.1ID"), "kaputt");
    std::string label = c.args.empty() ? "(none)" : c.args[0];
    std::vector<std::string> quiet = c.environment, asked = c.environment;
    // The name without an equals sign stands for the variable not being set, so that a value from
    // the machine running the tests cannot decide the outcome.
    quiet.push_back("KALVOST_EXIT_STATUS");
    asked.push_back("KALVOST_EXIT_STATUS=1");
    // Both runs use the same copy of the data, so a case must give the same result twice in a row.
    // Rebuilding the indexes does.
    test::ProcessResult without = test::RunProcess(test::ProgramBinary(), c.args, c.keys, dir.path(), false, quiet);
    // An OUT.TXT left by the first run would make the second one stop at the file that exists
    // already. For the other commands there is nothing to remove, and that is no error.
    fs::remove(dir.File("OUT.TXT"));
    test::ProcessResult with = test::RunProcess(test::ProgramBinary(), c.args, c.keys, dir.path(), false, asked);
    EXPECT_EQ(without.errors, c.errors) << label;
    EXPECT_EQ(with.errors, c.errors) << label;
    EXPECT_EQ(without.exitStatus, 0) << label;
    EXPECT_EQ(with.exitStatus, c.status) << label;
    // The variable may change the status and nothing else, so the screens of the two runs must
    // agree to the byte.
    EXPECT_EQ(with.output, without.output) << label;
  }
  // Only "1" asks for the status.
  for (const char* other : {"KALVOST_EXIT_STATUS=0", "KALVOST_EXIT_STATUS=yes", "KALVOST_EXIT_STATUS="})
    EXPECT_EQ(test::RunProcess(test::ProgramBinary(), {"EXPORTX"}, "", dir.path(), false, {other}).exitStatus, 0)
        << other;
}

// The run-error exit names the file whose write failed.
TEST(ResultLine, ARunErrorNamesItsFile) {
  TempDir dir;
  test::InstallResources(dir.path());
  WriteDataSets();
  // All nine fields of the records are exported, far more than the 1000 bytes allowed below, so
  // the write fails after the output file has been created.
  test::StartHeadless(kExportTo + Type("1/2/3/4/5/6/7/8/9/") + Keep() + Keep() + Keep() + Keep());
  {
    // The block ends the limit before the checks. The status is not looked at, since the line
    // alone is tested here.
    test::FileSizeLimit limit(1000);
    RunProgram({"EXPORT"});
  }
  EXPECT_EQ(ResultLine(), "kalvost: EXPORT: OUT.TXT: DOS Fehler: 101");
  // The half-written file is gone after the error, so a script cannot take it for a finished
  // export and a second try finds the name free.
  EXPECT_FALSE(test::FileExists("OUT.TXT"));
}

}  // namespace
}  // namespace kalvost
