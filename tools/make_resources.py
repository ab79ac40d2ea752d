#!/usr/bin/env python3
"""Writes the resource files (messages, help page, date file) in CP437 with
CR LF line ends, German beside the program and English in resources/en.

The texts live here in readable form; run this after changing them:
    python3 tools/make_resources.py
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "resources")

MESSAGES_DE = [
    " \u00dcberschreiben",                                   # 1 Insert off
    " Klein",                                                # 2 Caps Lock off
    " Einf\u00fcgen",                                        # 3 Insert on
    " Num",                                                  # 4 Num Lock on
    " GROSS",                                                # 5 Caps Lock on
    "F10=Hilfe  Enter=\u00dcbernehmen  ESC=Abbruch",         # 6 key help
    "weiter mit ESC",                                        # 7
    "Datei nicht gefunden!",                                 # 8
    "Datei existiert bereits!",                              # 9
    "Zugriff verweigert!",                                   # 10
    "Pfad nicht gefunden!",                                  # 11
    "Fehler beim Zugriff auf die Datei!",                    # 12
    "Dateien",                                               # 13
    "Datendatei w\u00e4hlen:",                               # 14
    "Name der neuen Datei:",                                 # 15
    "Maske bzw. Zieldatei w\u00e4hlen:",                     # 16
    "Datei l\u00e4\u00dft sich nicht \u00f6ffnen!",          # 17
    "Die Maske hat keine indizierten Felder.",               # 18
    "Feldnummer:",                                           # 19
    "Nach diesem Feld kann nicht sortiert werden!",          # 20
    "Von (untere Grenze):",                                  # 21
    "Bis (obere Grenze):",                                   # 22
    "Eine Ziffer (0-9)",                                     # 23
    "J oder N (Y/N)",                                        # 24
    "Bis zu 66 Ziffern",                                     # 25
    "Hexadezimale Ziffern (0-9, A-F)",                       # 26
    "Feldnummern: + verbindet mit Leerzeichen, / schlie\u00dft die Spalte",  # 27
    "Zeilen: Steuerzeichen (hex) und Text",                  # 28
    "Gemeinsame Angaben",                                    # 29
    "Text (alle Zeichen au\u00dfer @)",                      # 30
    "Zeile auf dem Bildschirm (1-24)",                       # 31
    "Spalte der Bezeichnung (1-80)",                         # 32
    "Spalte der Daten (1-80)",                               # 33
    "L\u00e4nge des Feldes im Datensatz",                    # 34
    "Feldtyp (0=Text, 2=Zahl)",                              # 35
    "Schl\u00fcssell\u00e4nge des Index (0=kein Index, h\u00f6chstens 30)",  # 36
    "",                                                      # 37 (unused)
    "Eingabe:",                                              # 38
    "Textdatei w\u00e4hlen:",                                # 39
    "",                                                      # 40 (unused)
    "Trennzeichen nach jeder Spalte (Vorgabe ;)",            # 41
    "Nicht genug Platz auf dem Datentr\u00e4ger!",           # 42
    "W=Weiter bearbeiten  B=Beenden",                        # 43
    "1=Zeile 1  2=Zeile 2  3=Zeile 3  4=Zeile 4  ESC=keine", # 44
    "Eintrag",                                               # 45
    "Kopfzeile",                                             # 46
    "N=Neuer Umschlag  A=Umschlag \u00e4ndern  ESC=Ende",    # 47
    "Mehr als 32759 Datens\u00e4tze: Import angehalten!",    # 48
    "J=Ja, ausf\u00fchren  ESC=Abbruch",                     # 49
]

MESSAGES_EN = [
    " Overwrite", " Lower", " Insert", " Num", " CAPS",
    "F10=Help  Enter=Accept  ESC=Cancel",
    "press ESC",
    "File not found!",
    "File already exists!",
    "Access denied!",
    "Path not found!",
    "Error while accessing the file!",
    "files",
    "Choose a data file:",
    "Name of the new file:",
    "Choose a mask or target file:",
    "The file cannot be opened!",
    "The mask has no indexed fields.",
    "Field number:",
    "This field cannot be sorted on!",
    "From (lower bound):",
    "To (upper bound):",
    "One digit (0-9)",
    "Y or N",
    "Up to 66 digits",
    "Hexadecimal digits (0-9, A-F)",
    "Template: field numbers; + joins with a space, / closes a column",
    "Lines: control codes (hex) and text",
    "Shared settings",
    "Text (any character except @)",
    "Screen row (1-24)",
    "Column of the label (1-80)",
    "Column of the data (1-80)",
    "Length of the field in the record",
    "Field type (0=text, 2=number)",
    "Index key length (0=no index, at most 30)",
    "",
    "Input:",
    "Choose a text file:",
    "",
    "Separator after every column (default ;)",
    "Not enough space on the disk!",
    "C=Continue editing  E=End",
    "1=Line 1  2=Line 2  3=Line 3  4=Line 4  ESC=none",
    "entry",
    "Header line",
    "N=New envelope  M=Modify envelope  ESC=End",
    "More than 32759 records: import stopped!",
    "Y=Yes, go ahead  ESC=Cancel",
]

HELP_DE = [
    "Tasten beim Eingeben",
    "  Links/Rechts Cursor  Pos1/Ende Anfang/Ende  Einfg Einf\u00fcgen/\u00dcberschreiben",
    "  Entf Zeichen l\u00f6schen  R\u00fccktaste links l\u00f6schen  Strg+F1 Wort  Strg+F2 Rest",
    "  Strg+F3 Zeile leeren   Enter \u00fcbernehmen   ESC abbrechen   F10 diese Hilfe",
    "  Strg+U Zeile leeren  Strg+K Rest  Strg+W Wort links  Strg+A Pos1 Strg+E Ende",
    "  Dateiliste: Auf/Ab/Bild-auf/Bild-ab w\u00e4hlen, Strg+Pos1/Strg+Ende Anfang/Ende;",
    "  einen Pfad oder ein Muster (*.DTA) tippen zeigt eine neue Liste.",
    "  BROWSE: N/P Bild Pos1 Ende F2 Folge F3 Suchen F4 \u00c4ndern F5 Text Einfg Entf",
    "Befehle (erstes Argument beim Aufruf)",
    "  EXPORT /EXPORT                Datens\u00e4tze als Text mit Trennzeichen ausgeben",
    "  IMPORT /IMPORT                Text mit Trennzeichen in Datendatei einlesen",
    "  DATEISORTIEREN /SORT          Datendatei nach einem Feld sortieren",
    "  INNEUEDATEISORTIEREN /SORTINTO  Bereich sortiert in eine neue Datei",
    "  RESTOREINDEX /RESTORE         alle Indexdateien neu aufbauen",
    "  UNLIMITEDTOLIMITEDFILES /LIMITED   Textdateien in die EXT-Datei",
    "  LIMITEDTOUNLIMITEDFILES /UNLIMITED EXT-Datei in Textdateien",
    "  MAKENEWDATAFILE /NEW          neue Datendatei aus einer Maske",
    "  MASKEMODIFIZIEREN /MODIFYMASK  MASKEKOPIEREN /COPYMASK  EDITMASK /EDITMASK",
    "  TRANSFERFILEERSTELLEN /TRANSFERFILE  Felder zweier Masken zuordnen",
    "  MAKECHARSET MODIFYCHARSET     Zeichentabelle anlegen/\u00e4ndern",
    "  MAKEENVELOPE MODIFYENVELOPE /ENVELOPE  Umschlag-Layout anlegen/\u00e4ndern",
    "Diese Seite schlie\u00dfen: ESC",
]

HELP_EN = [
    "Keys while typing",
    "  Left/Right cursor   Home/End start/end of line   Ins insert/overwrite",
    "  Del delete a character  Backspace delete left  Ctrl+F1 word  Ctrl+F2 to end",
    "  Ctrl+F3 clear the line   Enter accept   ESC cancel   F10 this help",
    "  Ctrl+U clear line  Ctrl+K to end  Ctrl+W word left  Ctrl+A Home  Ctrl+E End",
    "  File list: Up/Down/PgUp/PgDn choose, Ctrl+Home/Ctrl+End first/last;",
    "  typing a path or a pattern (*.DTA) shows a new list.",
    "  BROWSE: N/P PgUp PgDn Home End F2 order F3 find F4 edit F5 text Ins Del",
    "Commands (first argument on start)",
    "  EXPORT /EXPORT                write records as delimited text",
    "  IMPORT /IMPORT                read delimited text into a data file",
    "  DATEISORTIEREN /SORT          sort a data file on one field",
    "  INNEUEDATEISORTIEREN /SORTINTO  sort a range into a new file",
    "  RESTOREINDEX /RESTORE         rebuild every index file",
    "  UNLIMITEDTOLIMITEDFILES /LIMITED   text files into the EXT file",
    "  LIMITEDTOUNLIMITEDFILES /UNLIMITED EXT file into text files",
    "  MAKENEWDATAFILE /NEW          new data file from a mask",
    "  MASKEMODIFIZIEREN /MODIFYMASK  MASKEKOPIEREN /COPYMASK  EDITMASK /EDITMASK",
    "  TRANSFERFILEERSTELLEN /TRANSFERFILE  map the fields of one mask onto another",
    "  MAKECHARSET MODIFYCHARSET     create/change a character table",
    "  MAKEENVELOPE MODIFYENVELOPE /ENVELOPE  create/change an envelope layout",
    "Close this page: ESC",
]

CRITICAL_DE = [
    "Diskette schreibgesch\u00fctzt: ", "Laufwerk nicht bereit: ", "Datenfehler in Laufwerk: ",
    "Zugriffsfehler in Laufwerk: ", "Unbekannter Medientyp in Laufwerk: ",
    "Sektor nicht gefunden in Laufwerk: ", "Schreibfehler auf Laufwerk: ",
    "Lesefehler auf Laufwerk: ", "Hardwarefehler auf Laufwerk: ", "FAT fehlerhaft! Laufwerk: ",
    "Zugriffsfehler auf Laufwerk: ", "Bitte Diskette einlegen! Laufwerk: ",
    "Fehler auf Laufwerk: ", "Drucker nicht betriebsbereit!", "W=Weiter  ESC=Quit",
]

CRITICAL_EN = [
    "Disk write-protected: ", "Drive not ready: ", "Data error on drive: ", "Seek error on drive: ",
    "Unknown media type on drive: ", "Sector not found on drive: ", "Write fault on drive: ",
    "Read fault on drive: ", "General failure on drive: ", "Bad FAT on drive: ",
    "Device access error on drive: ", "Please insert the diskette for drive: ", "Error on drive: ",
    "Printer not ready!", "R=Retry  ESC=Quit",
]

# The texts of the result line on standard error (run/result_line.h):
# %1.. are the values, {one|more} is chosen by the number before it.
RESULTS_DE = [
    "abgebrochen bei \"%1\"",
    "%1 {Zeile|Zeilen} nach %2 geschrieben",
    "%1 {Datensatz|Datens\u00e4tze} an %2 angef\u00fcgt",
    "%1 {Datensatz|Datens\u00e4tze} nach Feld %2 sortiert",
    "%1 {Datensatz|Datens\u00e4tze} nach Feld %2 sortiert in %3",
    "%1 {Index|Indexe} von %2 neu erstellt (%3 {Datensatz|Datens\u00e4tze})",
    "%1 {Text|Texte} in %2 \u00fcbernommen",
    "%1 {Text|Texte} aus %2 in Textdateien geschrieben",
    "%1 mit %2 {Feld|Feldern} und %3 {Index|Indexen} angelegt",
    "%1 mit %2 {Feld|Feldern} gespeichert",
    "%1 gel\u00f6scht: keine Felder mehr",
    "%1 nach %2 kopiert",
    "%1 mit %2 {Zuordnung|Zuordnungen} gespeichert",
    "%1 mit %2 {ge\u00e4ndertem|ge\u00e4nderten} Zeichen gespeichert",
    "%1 unver\u00e4ndert, nichts gespeichert",
    "%1 gespeichert",
    "%1 {Umschlag|Umschl\u00e4ge} gespeichert",
    "unbekanntes Schl\u00fcsselwort",
    "kein Feld %1 in der Maske",
    "obere Grenze unter der unteren",
    "Quelle und Ziel sind dieselbe Maske",
    "Zeile %1: Zeichen fehlt in Codepage 437",
    "Zeile %1: kein g\u00fcltiges UTF-8",
]

RESULTS_EN = [
    "cancelled at \"%1\"",
    "%1 {line|lines} written to %2",
    "%1 {record|records} added to %2",
    "%1 {record|records} sorted by field %2",
    "%1 {record|records} sorted by field %2 into %3",
    "%1 {index|indexes} of %2 rebuilt from %3 {record|records}",
    "%1 {text|texts} moved into %2",
    "%1 {text|texts} moved from %2 into text files",
    "%1 created with %2 {field|fields} and %3 {index|indexes}",
    "%1 saved with %2 {field|fields}",
    "%1 deleted: no fields left",
    "%1 copied to %2",
    "%1 saved with %2 {field|fields} mapped",
    "%1 saved with %2 changed {code|codes}",
    "%1 unchanged, nothing saved",
    "%1 saved",
    "%1 envelope {layout|layouts} saved",
    "unknown keyword",
    "no field %1 in the mask",
    "upper bound below the lower bound",
    "source and target are the same mask",
    "line %1: character not in code page 437",
    "line %1: not valid UTF-8",
]

DATES_DE = (["Januar", "Februar", "M\u00e4rz", "April", "Mai", "Juni", "Juli", "August",
             "September", "Oktober", "November", "Dezember"]
            + ["Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"]
            + ["Tag vor Monat"]
            + ["File fehlt: ", "Bitte warten...", "DOS Fehler: "] + CRITICAL_DE
            + ["Terminal zu klein: 80x24 ben\u00f6tigt, jetzt ", "Name nicht eindeutig: "]
            + ["Freiliste defekt; DATEISORTIEREN schreibt die Datei ohne sie neu",
               "Index defekt: bitte RESTOREINDEX ausf\u00fchren",
               "Eingelesene Zeilen: ", "Die Indexdateien werden neu aufgebaut.",
               "Die Indexdateien sind neu aufgebaut.",
               "Indexdateien NICHT neu aufgebaut: bitte RESTOREINDEX"]
            + RESULTS_DE)

DATES_EN = (["January", "February", "March", "April", "May", "June", "July", "August",
             "September", "October", "November", "December"]
            + ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"]
            + ["English order: month day, year"]
            + ["File missing: ", "Please wait...", "DOS error: "] + CRITICAL_EN
            + ["Terminal too small: 80x24 needed, now ", "Ambiguous name: "]
            + ["Bad free list: DATEISORTIEREN writes it anew without free records",
               "Damaged index: please run RESTOREINDEX",
               "Lines imported: ", "The index files are being rebuilt.",
               "The index files have been rebuilt.",
               "Index files NOT rebuilt: please run RESTOREINDEX"]
            + RESULTS_EN)


def write(path, lines, limit):
    data = bytearray()
    for number, line in enumerate(lines, 1):
        encoded = line.encode("cp437")
        if len(encoded) > limit:
            sys.exit(f"{path}: line {number} has {len(encoded)} characters, at most {limit} fit")
        data += encoded + b"\r\n"
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    assert len(MESSAGES_DE) == 49 and len(MESSAGES_EN) == 49
    # Line 39 on: texts of the hosts (39: the too-small notice, 40: an
    # ambiguous name, 41-42: damaged files, 43-46: an import stopped by a
    # write error, 47-69: the result line).
    assert len(RESULTS_DE) == 23 and len(RESULTS_EN) == 23
    assert len(DATES_DE) == 69 and len(DATES_EN) == 69
    for sub, msgs, helps, dates in (("", MESSAGES_DE, HELP_DE, DATES_DE),
                                    ("en", MESSAGES_EN, HELP_EN, DATES_EN)):
        base = os.path.join(OUT, sub)
        write(os.path.join(base, "KALVOST.MSG"), msgs, 66)
        if len(helps) > 22:
            sys.exit("the help page has more than 22 lines")
        write(os.path.join(base, "KALVOST.HLP"), helps, 78)
        write(os.path.join(base, "KALVOST.DTE"), dates, 66)


if __name__ == "__main__":
    main()
