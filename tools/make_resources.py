#!/usr/bin/env python3
"""Writes the resource files (messages, help page, date file) in CP437 with
CR LF line ends, German beside the program and English in resources/en.

The texts live here in readable form; run this after changing them:
    python3 tools/make_resources.py
With a directory as its argument it writes the files there instead (the
tests compare them with the files in resources/).
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "resources")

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
    "  DATEISORTIEREN /SORT  INNEUEDATEISORTIEREN /SORTINTO  Datei sortieren",
    "  RESTOREINDEX /RESTORE         alle Indexdateien neu aufbauen",
    "  UNLIMITEDTOLIMITEDFILES /LIMITED   Textdateien in die EXT-Datei",
    "  LIMITEDTOUNLIMITEDFILES /UNLIMITED EXT-Datei in Textdateien",
    "  MAKENEWDATAFILE /NEW          neue Datendatei aus einer Maske",
    "  MASKEMODIFIZIEREN /MODIFYMASK  MASKEKOPIEREN /COPYMASK  EDITMASK /EDITMASK",
    "  TRANSFERFILEERSTELLEN /TRANSFERFILE  Felder zweier Masken zuordnen",
    "  MAKECHARSET MODIFYCHARSET     Zeichentabelle anlegen/\u00e4ndern",
    "  MAKEENVELOPE MODIFYENVELOPE /ENVELOPE  Umschlag-Layout anlegen/\u00e4ndern",
    "  CHECK /CHECK  Datenbestand pr\u00fcfen   BROWSE /BROWSE  S\u00e4tze ansehen, \u00e4ndern",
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
    "  DATEISORTIEREN /SORT  INNEUEDATEISORTIEREN /SORTINTO  sort a data file",
    "  RESTOREINDEX /RESTORE         rebuild every index file",
    "  UNLIMITEDTOLIMITEDFILES /LIMITED   text files into the EXT file",
    "  LIMITEDTOUNLIMITEDFILES /UNLIMITED EXT file into text files",
    "  MAKENEWDATAFILE /NEW          new data file from a mask",
    "  MASKEMODIFIZIEREN /MODIFYMASK  MASKEKOPIEREN /COPYMASK  EDITMASK /EDITMASK",
    "  TRANSFERFILEERSTELLEN /TRANSFERFILE  map the fields of one mask onto another",
    "  MAKECHARSET MODIFYCHARSET     create/change a character table",
    "  MAKEENVELOPE MODIFYENVELOPE /ENVELOPE  create/change an envelope layout",
    "  CHECK /CHECK  check a data set   BROWSE /BROWSE  view and change records",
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
    "gibt es schon: wohl Text anderer %1...-Daten",  # kTextFileTaken
    "%1 {Zeile|Zeilen} nach %2 geschrieben (%3 {Satz|S\u00e4tze} belegt)",  # kLinesExportedOfInUse
    "abgebrochenes %1 f\u00fcr %2 zu Ende gef\u00fchrt",  # kStoppedJobFinished
    "halb angelegtes %1 eines abgebrochenen %2 entfernt",  # kHalfMadeRemoved
    "%1 noch einmal starten: es f\u00fchrt den Lauf zu Ende",  # kStopNamesTheJob
    "%1 {Satz|S\u00e4tze} nach Feld %2 sortiert, %3 defekte in %4 bewahrt",  # kRecordsSortedKept
    "abgebrochenes %1 zur\u00fcckgenommen: %2 wie vorher",  # kStoppedJobUndone
    "keine Zeichentabelle: keine Zeile der Form Code:Text",  # kNotACharTable
    "abgebrochen bei \"%1\": %2 nicht gefunden",  # kCancelledNotFound
    "Felder r\u00fccken: die S\u00e4tze lesen sich anders. Speichern? J=Ja N=Nein",  # kLayoutQuestion
    "Feld %1 (%2) steht in Zeile %3: erlaubt sind 1 bis 24",  # kMaskRowOutside
    "Feld %1 (%2) endet bei Stelle %3: der Satz hat nur 252",  # kMaskFieldPastRecord
    "Feld %1 (%2): Schl\u00fcssel %3 l\u00e4nger als das Feld (%4)",  # kMaskKeyTooLong
    "wird von einem anderen Programm benutzt",  # kInUse
    "kein Wert f\u00fcr \"%1\"",  # kNoAnswer
    "\"%1\" nicht angenommen bei \"%2\"",  # kAnswerRefused
    "unbekannte Option %1",  # kUnknownOption
    "%1 braucht einen Wert",  # kOptionNeedsValue
    "%1 fehlt",  # kOptionMissing
    "%1: ung\u00fcltiger Wert \"%2\"",  # kBadOptionValue
    "\"%1\": ein Argument zu viel",  # kExtraArgument
    "%1 {Datensatz|Datens\u00e4tze} nach %2 geschrieben",  # kRecordsWritten
    "%1 nur mit %2",  # kOptionOnlyWith
    "%1 nicht mit %2",  # kOptionNotWith
    "%1 schreibt eine Datei: --out DATEI, nicht -",  # kNotToStandardOutput
    "Feld %1 hat keine Bezeichnung: mit --template weglassen",  # kFieldWithoutLabel
    "%1 benennt zwei Spalten: eine mit --template weglassen",  # kColumnNamedTwice
    "%1 geh\u00f6rt zum Datensatz selbst",  # kOutputInDataSet
    "%1 ist in Ordnung: %2 {Datei|Dateien} gepr\u00fcft",  # kCheckSound
    "%1 {Befund|Befunde} in %2",  # kCheckFindings
    "Abhilfe: %1",  # kCheckMendBy
    "Abhilfe: keine durch das Programm",  # kCheckNoMend
    "nicht einmal ein ganzer Kopf (%1 {Byte|Bytes})",  # kFoundNoHeader
    "%1 {Byte|Bytes} nach dem letzten ganzen Satz",  # kFoundPartialTail
    "%1 S\u00e4tze: mehr als 32 767",  # kFoundTooLong
    "Kopf nennt %1 S\u00e4tze, die Datei hat %2",  # kFoundStoredLength
    "Kopf z\u00e4hlt %1 freie, die Freiliste hat %2",  # kFoundFreeCount
    "Freiliste f\u00fchrt nach Satz %1 aus der Datei",  # kFoundFreeLinkOutside
    "Freiliste kommt zu Satz %1 zur\u00fcck",  # kFoundFreeLoop
    "Satz %1 in Gebrauch steht in der Freiliste",  # kFoundUsedOnFreeList
    "%1 {Satz|S\u00e4tze} frei markiert, nicht in der Freiliste",  # kFoundFreeNotListed
    "freie Seiten in einer Indexdatei",  # kFoundIndexFreeList
    "Indexdatei fehlt",  # kFoundIndexMissing
    "Wurzelseite %1 au\u00dferhalb der Datei",  # kFoundRootOutside
    "%1 {Seite|Seiten} defekt (Zahl, Schl\u00fcssel, Verweise)",  # kFoundPageDamaged
    "%1 {Seite|Seiten} in falscher Reihenfolge",  # kFoundPageOrder
    "%1 {Seite|Seiten} verletzen die Form des Baums",  # kFoundTreeShape
    "%1 {Seite|Seiten} mehrfach erreicht",  # kFoundPageTwice
    "%1 {Seite|Seiten} von keiner Seite erreicht",  # kFoundPageUnreached
    "%1 {Satz|S\u00e4tze} ohne Eintrag",  # kFoundEntryMissing
    "%1 {Eintrag|Eintr\u00e4ge} f\u00fcr freie S\u00e4tze",  # kFoundEntryFree
    "%1 {Eintrag|Eintr\u00e4ge} hinter dem Ende der Datendatei",  # kFoundEntryPastEnd
    "%1 {Eintrag|Eintr\u00e4ge} mit Schl\u00fcssel, den der Satz nicht hat",  # kFoundEntryWrong
    "%1 {Satz|S\u00e4tze} mit Verweis hinter die EXT-Datei",  # kFoundExtLinkOutside
    "%1 {Satz|S\u00e4tze} mit Verweis auf einen freien Textsatz",  # kFoundExtLinkFree
    "%1 {Textsatz|Texts\u00e4tze} mehrfach verwiesen",  # kFoundExtLinkTwice
    "%1 {Satz|S\u00e4tze} ohne ihre Textdatei",  # kFoundTexMissing
    "%1 {Textdatei|Textdateien} ohne Satz",  # kFoundTexOrphan
    "Textdateinamen geteilt mit %1",  # kFoundTexShared
    "%1 {Textdatei|Textdateien} neben der EXT-Datei",  # kFoundBothForms
    "von einem abgebrochenen Sortieren \u00fcbrig",  # kFoundSortLeftover
    "%1 versteckte {Datei|Dateien} abgebrochener L\u00e4ufe",  # kFoundTemporaries
    "letzte Schritte eines abgebrochenen %1",  # kFoundJournal
    "CHECK liest den Datenbestand und \u00e4ndert nichts.",  # kCheckHelp1
    "Jede Zeile: Datei, was falsch ist, was abhilft.",  # kCheckHelp2
    "Auf/Ab/Bild-auf/Bild-ab bl\u00e4ttern, ESC beendet.",  # kCheckHelp3
    "Satz %1   %2 von %3   Reihenfolge: %4",  # kBrowseHeader
    "keine Datens\u00e4tze",  # kBrowseNoRecords
    "Satznummern",  # kBrowseRecordOrder
    "N/P Bild Pos1 Ende F2 Folge F3 Suchen F4 \u00c4ndern F5 Text Einfg Entf",  # kBrowseKeys
    "Enter/Tab/Auf/Ab Feld   F4 Speichern   ESC ohne \u00c4nderung",  # kBrowseEditKeys
    "Suchen in Feld: ",  # kBrowseFindField
    "Suchen ab: ",  # kBrowseFindKey
    "nicht gefunden",  # kBrowseNotFound
    "Satz %1 l\u00f6schen? J=Ja N=Nein",  # kBrowseDeleteQuestion
    "Satz %1 von einem anderen Programm ge\u00e4ndert: nicht gespeichert",  # kBrowseChangedElsewhere
    "Text von Satz %1: F4 \u00c4ndern  ESC schlie\u00dft",  # kBrowseTextTitle
    "Satz %1 hat keinen Text",  # kBrowseNoText
    "Satz %1 gespeichert",  # kBrowseSaved
    "Satz %1 gel\u00f6scht",  # kBrowseDeleted
    "%1 {Satz|S\u00e4tze} angesehen, %2 {\u00c4nderung|\u00c4nderungen}",  # kRecordsBrowsed
    "%1 {Datensatz|Datens\u00e4tze} an %2 angef\u00fcgt, %3 {Wert|Werte} gek\u00fcrzt",  # kTableImported
    "%1 {Satz|S\u00e4tze} mit neuen Nummern an %2, %3 {Wert|Werte} gek\u00fcrzt",  # kTableImportedRenumbered
    "Zeile %1: Anf\u00fchrungszeichen nicht geschlossen",  # kQuoteNotClosed
    "Zeile %1: Text nach dem schlie\u00dfenden Anf\u00fchrungszeichen",  # kTextAfterQuote
    "Zeile %1: %2 {Spalte|Spalten}, die Kopfzeile hat %3",  # kColumnCount
    "Zeile %1: kein Feld \"%2\" in der Maske",  # kUnknownColumn
    "Zeile %1: Feld \"%2\" zweimal genannt",  # kColumnTwice
    "Zeile %1: kein g\u00fcltiges JSON",  # kNotJson
    "Zeile %1: kein JSON-Objekt",  # kNotJsonObject
    "Zeile %1: \"%2\" ist weder Text noch Zahl",  # kNotTextOrNumber
    "keine Kopfzeile",  # kNoHeaderLine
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
    "exists: probably another %1... data set's text",  # kTextFileTaken
    "%1 {line|lines} written to %2 (%3 {record|records} in use)",  # kLinesExportedOfInUse
    "stopped %1 of %2 finished",  # kStoppedJobFinished
    "half-made %1 of a stopped %2 removed",  # kHalfMadeRemoved
    "run %1 again: it finishes this run",  # kStopNamesTheJob
    "%1 {record|records} sorted by field %2, %3 damaged kept in %4",  # kRecordsSortedKept
    "stopped %1 undone: %2 back as it was",  # kStoppedJobUndone
    "not a character table: no line of the form code:text",  # kNotACharTable
    "cancelled at \"%1\": %2 not found",  # kCancelledNotFound
    "Fields move: the records read differently. Save? Y=Yes N=No",  # kLayoutQuestion
    "field %1 (%2) is on row %3: rows 1 to 24 only",  # kMaskRowOutside
    "field %1 (%2) ends at position %3: a record holds only 252",  # kMaskFieldPastRecord
    "field %1 (%2): key length %3 exceeds the field length %4",  # kMaskKeyTooLong
    "in use by another program",  # kInUse
    "no value given for \"%1\"",  # kNoAnswer
    "\"%1\" not taken at \"%2\"",  # kAnswerRefused
    "unknown option %1",  # kUnknownOption
    "%1 needs a value",  # kOptionNeedsValue
    "%1 is missing",  # kOptionMissing
    "%1: invalid value \"%2\"",  # kBadOptionValue
    "\"%1\": one argument too many",  # kExtraArgument
    "%1 {record|records} written to %2",  # kRecordsWritten
    "%1 only with %2",  # kOptionOnlyWith
    "%1 not with %2",  # kOptionNotWith
    "%1 writes a file: --out FILE, not -",  # kNotToStandardOutput
    "field %1 has no label: leave it out with --template",  # kFieldWithoutLabel
    "%1 names two columns: leave one out with --template",  # kColumnNamedTwice
    "%1 is a file of the data set itself",  # kOutputInDataSet
    "%1 is sound: %2 {file|files} checked",  # kCheckSound
    "%1 {finding|findings} in %2",  # kCheckFindings
    "mend: %1",  # kCheckMendBy
    "nothing the program can do",  # kCheckNoMend
    "not even a whole header (%1 {byte|bytes})",  # kFoundNoHeader
    "%1 {byte|bytes} after the last whole record",  # kFoundPartialTail
    "%1 records: more than 32 767",  # kFoundTooLong
    "header says %1 records, the file has %2",  # kFoundStoredLength
    "header counts %1 free, the free list holds %2",  # kFoundFreeCount
    "free list leads out of the file after record %1",  # kFoundFreeLinkOutside
    "free list comes back to record %1",  # kFoundFreeLoop
    "record %1 in use stands on the free list",  # kFoundUsedOnFreeList
    "%1 {record|records} marked free, not on the free list",  # kFoundFreeNotListed
    "free pages in an index file",  # kFoundIndexFreeList
    "index file missing",  # kFoundIndexMissing
    "root page %1 outside the file",  # kFoundRootOutside
    "%1 {page|pages} damaged (count, keys or links)",  # kFoundPageDamaged
    "%1 {page|pages} out of order",  # kFoundPageOrder
    "%1 {page|pages} break the shape of the tree",  # kFoundTreeShape
    "%1 {page|pages} reached more than once",  # kFoundPageTwice
    "%1 {page|pages} reached from no page",  # kFoundPageUnreached
    "%1 {record|records} without an entry",  # kFoundEntryMissing
    "%1 {entry|entries} for free records",  # kFoundEntryFree
    "%1 {entry|entries} past the end of the data file",  # kFoundEntryPastEnd
    "%1 {entry|entries} with a key the record lacks",  # kFoundEntryWrong
    "%1 {record|records} linked past the extension file",  # kFoundExtLinkOutside
    "%1 {record|records} linked to a free text record",  # kFoundExtLinkFree
    "%1 text {record|records} linked more than once",  # kFoundExtLinkTwice
    "%1 {record|records} whose text file is missing",  # kFoundTexMissing
    "%1 text {file|files} that no record owns",  # kFoundTexOrphan
    "text file names shared with %1",  # kFoundTexShared
    "%1 text {file|files} beside the extension file",  # kFoundBothForms
    "left by a stopped sort",  # kFoundSortLeftover
    "%1 hidden {file|files} left by stopped runs",  # kFoundTemporaries
    "the last steps of a stopped %1",  # kFoundJournal
    "CHECK reads the data set and changes nothing.",  # kCheckHelp1
    "Each line: the file, what is wrong, what mends it.",  # kCheckHelp2
    "Up/Down/PgUp/PgDn scroll, ESC ends.",  # kCheckHelp3
    "record %1   %2 of %3   order: %4",  # kBrowseHeader
    "no records",  # kBrowseNoRecords
    "record numbers",  # kBrowseRecordOrder
    "N/P PgUp PgDn Home End F2 Order F3 Find F4 Edit F5 Text Ins Del",  # kBrowseKeys
    "Enter/Tab/Up/Down field   F4 save   Esc leave unchanged",  # kBrowseEditKeys
    "Find in field: ",  # kBrowseFindField
    "Find from: ",  # kBrowseFindKey
    "not found",  # kBrowseNotFound
    "Delete record %1? Y=Yes N=No",  # kBrowseDeleteQuestion
    "record %1 changed by another program: not saved",  # kBrowseChangedElsewhere
    "text of record %1: F4 edit  Esc closes",  # kBrowseTextTitle
    "record %1 has no text",  # kBrowseNoText
    "record %1 saved",  # kBrowseSaved
    "record %1 deleted",  # kBrowseDeleted
    "%1 {record|records} browsed, %2 {change|changes}",  # kRecordsBrowsed
    "%1 {record|records} added to %2, %3 {value|values} cut to fit",  # kTableImported
    "%1 {record|records} renumbered into %2, %3 {value|values} cut",  # kTableImportedRenumbered
    "line %1: quote not closed",  # kQuoteNotClosed
    "line %1: text after a closing quote",  # kTextAfterQuote
    "line %1: %2 {column|columns}, the header has %3",  # kColumnCount
    "line %1: no field \"%2\" in the mask",  # kUnknownColumn
    "line %1: field \"%2\" named twice",  # kColumnTwice
    "line %1: not valid JSON",  # kNotJson
    "line %1: not a JSON object",  # kNotJsonObject
    "line %1: \"%2\" is neither text nor number",  # kNotTextOrNumber
    "no header line",  # kNoHeaderLine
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
    # write error, 47 on: the result line, one line for each ResultText in
    # its order).
    assert len(RESULTS_DE) == len(RESULTS_EN)
    assert len(DATES_DE) == len(DATES_EN) == 46 + len(RESULTS_DE)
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
