/*
 * Keeps the program's texts in one global state, which starts with built-in German wording and is
 * then overwritten from two text files named after shell.programBase. The message file is
 * required: when it cannot be opened, the program ends. The date file is optional, and the
 * position of a line in it decides which text it replaces. The two loaders share that state, so a
 * date file loaded first also words the missing-file text with which the message loader ends the
 * program.
 */
#include "run/resources.h"

#include <algorithm>
#include <string>

#include "platform/disk_faults.h"
#include "platform/dos_path.h"
#include "platform/file_results.h"
#include "platform/find_files.h"
#include "platform/program_end.h"
#include "platform/strings.h"
#include "platform/text_files.h"
#include "run/exits.h"
#include "run/result_line.h"
#include "run/shell_state.h"

namespace kalvost {

namespace {

// The date file's lines from here on hold the texts of the result line.
constexpr int kFirstResultLine = 47;

// Builds a complete state, so that a text is there even when no date file replaces it. The strings
// are CP437 bytes: umlauts and sharp s are hex escapes, as in "M\x84rz" for März. A hex escape
// swallows every hex digit after it, so a literal must be split when the next letter is one of a
// to f.
ResourceState BuiltInTexts() {
  ResourceState r;
  const char* months[12] = {"Januar", "Februar", "M\x84rz",     "April",   "Mai",      "Juni",
                            "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
  for (int i = 0; i < 12; ++i) r.monthNames[static_cast<std::size_t>(i)] = months[i];
  // Sunday comes first, at index 0. The comma is part of the stored name; LoadDateFile adds it to
  // the names it reads, so both sources give the same form.
  const char* days[7] = {"Sonntag,",    "Montag,",  "Dienstag,", "Mittwoch,",
                         "Donnerstag,", "Freitag,", "Samstag,"};
  for (int i = 0; i < 7; ++i) r.dayNames[static_cast<std::size_t>(i)] = days[i];
  r.missingFileText = "File fehlt: ";
  r.pleaseWaitText = "Bitte warten...";
  r.dosErrorText = "DOS Fehler: ";
  const char* critical[15] = {
      "Diskette schreibgesch\x81tzt: ",         "Laufwerk nicht bereit: ",
      "Datenfehler in Laufwerk: ",             "Zugriffsfehler in Laufwerk: ",
      "Unbekannter Medientyp in Laufwerk: ",   "Sektor nicht gefunden in Laufwerk: ",
      "Schreibfehler auf Laufwerk: ",          "Lesefehler auf Laufwerk: ",
      "Hardwarefehler auf Laufwerk: ",         "FAT fehlerhaft! Laufwerk: ",
      "Zugriffsfehler auf Laufwerk: ",         "Bitte Diskette einlegen! Laufwerk: ",
      "Fehler auf Laufwerk: ",                 "Drucker nicht betriebsbereit!",
      "W=Weiter  ESC=Quit"};
  for (int i = 0; i < 15; ++i) r.criticalTexts[static_cast<std::size_t>(i)] = critical[i];
  r.smallTerminalText = "Terminal zu klein: 80x24 ben\x94tigt, jetzt ";
  r.ambiguousNameText = "Name nicht eindeutig: ";
  r.freeListDamageText = "Freiliste defekt; DATEISORTIEREN schreibt die Datei ohne sie neu";
  r.indexDamageText = "Index defekt: bitte RESTOREINDEX ausf\x81hren";
  r.importedLinesText = "Eingelesene Zeilen: ";
  r.rebuildingText = "Die Indexdateien werden neu aufgebaut.";
  r.rebuiltText = "Die Indexdateien sind neu aufgebaut.";
  r.notRebuiltText = "Indexdateien NICHT neu aufgebaut: bitte RESTOREINDEX";
  const char* results[kResultTextCount] = {
      "abgebrochen bei \"%1\"",
      "%1 {Zeile|Zeilen} nach %2 geschrieben",
      "%1 {Datensatz|Datens\x84tze} an %2 angef\x81gt",
      "%1 {Datensatz|Datens\x84tze} nach Feld %2 sortiert",
      "%1 {Datensatz|Datens\x84tze} nach Feld %2 sortiert in %3",
      "%1 {Index|Indexe} von %2 neu erstellt (%3 {Datensatz|Datens\x84tze})",
      ("%1 {Text|Texte} in %2 \x81" "bernommen"),  // one text: the escape ends before "b"
      "%1 {Text|Texte} aus %2 in Textdateien geschrieben",
      "%1 mit %2 {Feld|Feldern} und %3 {Index|Indexen} angelegt",
      "%1 mit %2 {Feld|Feldern} gespeichert",
      "%1 gel\x94scht: keine Felder mehr",
      "%1 nach %2 kopiert",
      "%1 mit %2 {Zuordnung|Zuordnungen} gespeichert",
      "%1 mit %2 {ge\x84ndertem|ge\x84nderten} Zeichen gespeichert",
      "%1 unver\x84ndert, nichts gespeichert",
      "%1 gespeichert",
      "%1 {Umschlag|Umschl\x84ge} gespeichert",
      "unbekanntes Schl\x81sselwort",
      "kein Feld %1 in der Maske",
      "obere Grenze unter der unteren",
      "Quelle und Ziel sind dieselbe Maske",
      "Zeile %1: Zeichen fehlt in Codepage 437",
      "Zeile %1: kein g\x81ltiges UTF-8",
      "gibt es schon: wohl Text anderer %1...-Daten",
      "%1 {Zeile|Zeilen} nach %2 geschrieben (%3 {Satz|S\x84tze} belegt)",
      "abgebrochenes %1 f\x81r %2 zu Ende gef\x81hrt",
      "halb angelegtes %1 eines abgebrochenen %2 entfernt",
      "%1 noch einmal starten: es f\x81hrt den Lauf zu Ende",
      "%1 {Satz|S\x84tze} nach Feld %2 sortiert, %3 defekte in %4 bewahrt",
      "abgebrochenes %1 zur\x81" "ckgenommen: %2 wie vorher",  // one text: the escape ends before "c"
      "keine Zeichentabelle: keine Zeile der Form Code:Text",
      "abgebrochen bei \"%1\": %2 nicht gefunden",
      "Felder r\x81" "cken: die S\x84tze lesen sich anders. Speichern? J=Ja N=Nein",  // "\x81c" would be one escape
      "Feld %1 (%2) steht in Zeile %3: erlaubt sind 1 bis 24",
      "Feld %1 (%2) endet bei Stelle %3: der Satz hat nur 252",
      "Feld %1 (%2): Schl\x81ssel %3 l\x84nger als das Feld (%4)",
      "wird von einem anderen Programm benutzt",
      "kein Wert f\x81r \"%1\"",
      "\"%1\" nicht angenommen bei \"%2\"",
      "unbekannte Option %1",
      "%1 braucht einen Wert",
      "%1 fehlt",
      "%1: ung\x81ltiger Wert \"%2\"",
      "\"%1\": ein Argument zu viel",
      "%1 {Datensatz|Datens\x84tze} nach %2 geschrieben",
      "%1 nur mit %2",
      "%1 nicht mit %2",
      "%1 schreibt eine Datei: --out DATEI, nicht -",
      "Feld %1 hat keine Bezeichnung: mit --template weglassen",
      "%1 benennt zwei Spalten: eine mit --template weglassen",
      "%1 geh\x94rt zum Datensatz selbst",
      "%1 ist in Ordnung: %2 {Datei|Dateien} gepr\x81" "ft",
      "%1 {Befund|Befunde} in %2",
      "Abhilfe: %1",
      "Abhilfe: keine durch das Programm",
      "nicht einmal ein ganzer Kopf (%1 {Byte|Bytes})",
      "%1 {Byte|Bytes} nach dem letzten ganzen Satz",
      "%1 S\x84tze: mehr als 32 767",
      "Kopf nennt %1 S\x84tze, die Datei hat %2",
      "Kopf z\x84hlt %1 freie, die Freiliste hat %2",
      "Freiliste f\x81hrt nach Satz %1 aus der Datei",
      "Freiliste kommt zu Satz %1 zur\x81" "ck",
      "Satz %1 in Gebrauch steht in der Freiliste",
      "%1 {Satz|S\x84tze} frei markiert, nicht in der Freiliste",
      "freie Seiten in einer Indexdatei",
      "Indexdatei fehlt",
      "Wurzelseite %1 au\xe1" "erhalb der Datei",
      "%1 {Seite|Seiten} defekt (Zahl, Schl\x81ssel, Verweise)",
      "%1 {Seite|Seiten} in falscher Reihenfolge",
      "%1 {Seite|Seiten} verletzen die Form des Baums",
      "%1 {Seite|Seiten} mehrfach erreicht",
      "%1 {Seite|Seiten} von keiner Seite erreicht",
      "%1 {Satz|S\x84tze} ohne Eintrag",
      "%1 {Eintrag|Eintr\x84ge} f\x81r freie S\x84tze",
      "%1 {Eintrag|Eintr\x84ge} hinter dem Ende der Datendatei",
      "%1 {Eintrag|Eintr\x84ge} mit Schl\x81ssel, den der Satz nicht hat",
      "%1 {Satz|S\x84tze} mit Verweis hinter die EXT-Datei",
      "%1 {Satz|S\x84tze} mit Verweis auf einen freien Textsatz",
      "%1 {Textsatz|Texts\x84tze} mehrfach verwiesen",
      "%1 {Satz|S\x84tze} ohne ihre Textdatei",
      "%1 {Textdatei|Textdateien} ohne Satz",
      "Textdateinamen geteilt mit %1",
      "%1 {Textdatei|Textdateien} neben der EXT-Datei",
      "von einem abgebrochenen Sortieren \x81" "brig",
      "%1 versteckte {Datei|Dateien} abgebrochener L\x84ufe",
      "letzte Schritte eines abgebrochenen %1",
      "CHECK liest den Datenbestand und \x84ndert nichts.",
      "Jede Zeile: Datei, was falsch ist, was abhilft.",
      "Auf/Ab/Bild-auf/Bild-ab bl\x84ttern, ESC beendet.",
      "Satz %1   %2 von %3   Reihenfolge: %4",
      "keine Datens\x84tze",
      "Satznummern",
      "N/P Bild Pos1 Ende F2 Folge F3 Suchen F4 \x8endern F5 Text Einfg Entf",
      "Enter/Tab/Auf/Ab Feld   F4 Speichern   ESC ohne \x8enderung",
      "Suchen in Feld: ",
      "Suchen ab: ",
      "nicht gefunden",
      "Satz %1 l\x94schen? J=Ja N=Nein",
      "Satz %1 von einem anderen Programm ge\x84ndert: nicht gespeichert",
      "Text von Satz %1: F4 \x8endern  ESC schlie\xe1t",
      "Satz %1 hat keinen Text",
      "Satz %1 gespeichert",
      "Satz %1 gel\x94scht",
      "%1 {Satz|S\x84tze} angesehen, %2 {\x8enderung|\x8enderungen}",
      "%1 {Datensatz|Datens\x84tze} an %2 angef\x81gt, %3 {Wert|Werte} gek\x81rzt",
      "%1 {Satz|S\x84tze} mit neuen Nummern an %2, %3 {Wert|Werte} gek\x81rzt",
      "Zeile %1: Anf\x81hrungszeichen nicht geschlossen",
      "Zeile %1: Text nach dem schlie\xE1" "enden Anf\x81hrungszeichen",
      "Zeile %1: %2 {Spalte|Spalten}, die Kopfzeile hat %3",
      "Zeile %1: kein Feld \"%2\" in der Maske",
      "Zeile %1: Feld \"%2\" zweimal genannt",
      "Zeile %1: kein g\x81ltiges JSON",
      "Zeile %1: kein JSON-Objekt",
      "Zeile %1: \"%2\" ist weder Text noch Zahl",
      "keine Kopfzeile",
  };
  for (int i = 0; i < kResultTextCount; ++i) r.resultTexts[static_cast<std::size_t>(i)] = results[i];
  return r;
}

}  // namespace

// Filled before main by a dynamic initialiser. The order of these across source files is not
// fixed, so no static initialiser elsewhere may read it.
ResourceState resources = BuiltInTexts();

// Replaces the whole state, not just the texts: loaded messages and the date order flags go back
// to their defaults too, so both files must be loaded again afterwards.
void ResetResources() { resources = BuiltInTexts(); }

// Messages are numbered from 1 to 49, like the lines of their file. Any other number gives an
// empty text; it is static because a reference to it is returned.
const std::string& Message(int n) {
  static const std::string kEmpty;
  if (n < 1 || n > 49) return kEmpty;
  return resources.messages[static_cast<std::size_t>(n)].str();
}

void LoadMessages() {
  // Cleared first, so that a file with fewer than 49 lines leaves the remaining messages empty
  // instead of keeping those of an earlier load.
  for (auto& m : resources.messages) m.clear();
  host::TextFile file;
  std::string name = shell.programBase + ext::kMessages;
  if (int code = host::OpenTextFile(file, name); code != host::fileerr::kOk) {
    // Start-up has said which places were searched, when none held it.
    if (!ErrorReported()) ReportError("message file cannot be read (error " + IntToStr(code) + ")", name);
    // Does not return. The name gets what the text leaves of 80 columns: the built-in "File fehlt:
    // " takes 12, so 68 remain.
    FatalExit(resources.missingFileText + ShownPath(name, 80 - resources.missingFileText.size()));
  }
  // Line n becomes message n, and an empty line counts as well, so leaving one out would renumber
  // all that follow. Lines after the 49th are not read.
  for (std::size_t n = 1; n <= 49; ++n) {
    if (host::TextEof(file)) break;
    resources.messages[n] = host::ReadTextLine(file);
  }
  host::CloseTextFile(file);
}

void LoadDateFile() {
  host::TextFile file;
  // Any failure to open leaves the texts as they are and is not reported. A read failure later on
  // is different: it throws from the text file layer.
  if (host::OpenTextFile(file, shell.programBase + ext::kDates) != host::fileerr::kOk) return;
  int counter = 1;
  while (!host::TextEof(file)) {
    DosString<66> line = host::ReadTextLine(file);
    if (line.size() >= 2) {
      if (counter >= 1 && counter <= 12) {
        resources.monthNames[static_cast<std::size_t>(counter - 1)] = line;
      } else if (counter >= 13 && counter <= 19) {
        resources.dayNames[static_cast<std::size_t>(counter - 13)] = line + ",";
      } else if (counter == 20) {
        // "USA": month before day ("December 25. 2026"); "English": the same
        // order, punctuated as English writes it ("December 25, 2026").
        const std::string order = UpperCase(line.view());
        // Both flags are set anew: "English" turns on both, "USA" only the month-first order, and
        // any other word of two or more characters turns both off. Case does not matter, as the
        // line is compared in capitals.
        resources.englishDateForm = order.find("ENGLISH") != std::string::npos;
        resources.usaDateOrder = resources.englishDateForm || order.find("USA") != std::string::npos;
      } else if (counter == 21) {
        resources.missingFileText = line;
      } else if (counter == 22) {
        resources.pleaseWaitText = line;
      } else if (counter == 23) {
        resources.dosErrorText = line;
      } else if (counter >= 24 && counter <= 38) {
        resources.criticalTexts[static_cast<std::size_t>(counter - 24)] = line;
      } else if (counter == 39) {
        resources.smallTerminalText = line;
      } else if (counter == 40) {
        resources.ambiguousNameText = line;
      } else if (counter >= 41 && counter <= 46) {
        DosString<66>* texts[] = {&resources.freeListDamageText, &resources.indexDamageText,
                                  &resources.importedLinesText,  &resources.rebuildingText,
                                  &resources.rebuiltText,        &resources.notRebuiltText};
        *texts[counter - 41] = line;
      } else if (counter >= kFirstResultLine && counter < kFirstResultLine + kResultTextCount) {
        resources.resultTexts[static_cast<std::size_t>(counter - kFirstResultLine)] = line;
      }
    }
    // Outside the length check on purpose of the numbering: each line read moves the count, used
    // or not.
    ++counter;
  }
  host::CloseTextFile(file);
}

}  // namespace kalvost
