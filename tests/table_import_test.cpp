// IMPORT DATA --format csv|jsonl through the real program: the columns go
// to the fields by the header's labels (or --map), quoted values keep their
// separators, quotes and line ends, values too long are cut and counted,
// the text column becomes each record's text in the data set's form, free
// records are taken first; a bad file is refused with its line number and
// leaves every file of the data set as it was, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_cases.h"
#include "exchange/csv_reader.h"
#include "exchange/jsonl_reader.h"
#include "exchange/table_import.h"
#include "platform/cp437.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using test::CaseRecord;
using test::ExtRecordImage;
using test::Files;
using test::PaddedLines;
using test::Snapshot;

// Runs the real program on a small data set in a temporary directory and compares its message,
// exit status and files with expected bytes. Import writes the input file and passes the arguments
// to Kalvost, whose output Said reduces to one line. File names are relative throughout, so each
// test depends on its TempDir being the working directory while it runs. Refusals are checked by a
// snapshot before and after the run. The last tests call the CSV reader and the label and text
// rules directly, without a process.
test::ProcessResult Kalvost(const std::vector<std::string>& args, const std::string& input = "") {
  // The directory is asked for at each call, so a run lands in the TempDir in force at that
  // moment, including the copy made by ExpectIndexesAgree.
  return test::RunProcess(KALVOST_BINARY, args, input, fs::current_path().string(), false, {"KALVOST_EXIT_STATUS=1"});
}

// The result line without "kalvost: IMPORT: ", in code page 437.
std::string Said(const test::ProcessResult& r) {
  // Expected texts are written in code page 437, where \x84 is a-umlaut, so the program's UTF-8 is
  // converted first. Without a line end, find gives npos and the whole output is taken.
  std::string line = host::Utf8ToCp437(r.errors.substr(0, r.errors.find('\n')));
  const std::string prefix = "kalvost: IMPORT: ";
  // A line without the prefix comes back whole, so a failed comparison shows what was really
  // printed.
  return line.starts_with(prefix) ? line.substr(prefix.size()) : line;
}

test::ProcessResult Import(const std::string& format, const std::string& bytes,
                           const std::vector<std::string>& more = {}) {
  test::WriteFile("IN.TXT", bytes);
  std::vector<std::string> args = {"IMPORT", "ADR", "--format", format, "--in", "IN.TXT"};
  args.insert(args.end(), more.begin(), more.end());
  return Kalvost(args);
}

// The index files as RESTOREINDEX makes them from the data file as it is.
void ExpectIndexesAgree() {
  // The snapshot must be taken before `copy` changes the working directory. RESTOREINDEX then
  // rebuilds the indexes in the copy, and the caller's files stay as the import left them for
  // later checks.
  const Files now = Snapshot(".");
  test::TempDir copy;
  for (const auto& [name, bytes] : now) test::WriteFile(name, bytes);
  ASSERT_EQ(Kalvost({"RESTOREINDEX", "ADR.DTA"}).exitStatus, 0);
  EXPECT_EQ(test::ReadFile("ADR.1ID"), now.at("ADR.1ID"));
  EXPECT_EQ(test::ReadFile("ADR.3ID"), now.at("ADR.3ID"));
}

// The values are Name, Ort and PLZ; the number after them is the record's text number, left out
// where there is no text. The names give the record numbers: 3 is missing because it is the free
// record, which the first imported row takes. Further rows start at 6.
const std::string kOldRecord1 = CaseRecord({"Meyer", "Bonn", "53111"}, 1);
const std::string kOldRecord2 = CaseRecord({"Abel", "Ulm", "89073"});
const std::string kOldRecord4 = CaseRecord({"Zorn", "Kiel", "24103"}, 2);
const std::string kOldRecord5 = CaseRecord({"Berg", "Jena", "07743"});
const std::string kOldText1 = ExtRecordImage(0, {"Erster Text", "zweite Zeile"});
const std::string kOldText2 = ExtRecordImage(0, {"Noch ein Text"});

// Quoted separators, doubled quotes and line ends, umlauts, a value cut
// (Name holds 10, PLZ 5), the header in other case and order, a record
// number that is not kept.
const std::string kGoodCsv =
    "record,PLZ,name,ORT ,text\r\n"
    "17,53111,\"M\xC3\xBCller, S\xC3\xB6hne\",Bonn,\"Erste Zeile\r\nzweite, mit \"\"Quote\"\"\"\r\n"
    "3,89073,Abel,\"Ulm\nNord\",\r\n"
    "9,5067712,Zeh,K\xC3\xB6ln,x\n";

// The three rows land in records 3, 6 and 7, whatever their "record" column says. Two values are
// cut: the 13 characters of the first name to 10, and 5067712 to 50677. The row for Abel has an
// empty text, so it gets neither a text number nor an extension record.
TEST(TableImport, CsvFillsTheFreeRecordFirstAndPutsTextsIntoTheExtensionFile) {
  test::TempDir dir;
  test::WriteDataSet();
  test::ProcessResult r = Import("csv", kGoodCsv);
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_EQ(Said(r), "3 S\x84tze mit neuen Nummern an ADR.DTA, 2 Werte gek\x81rzt");
  EXPECT_EQ(test::ReadFile("ADR.DTA"),
            test::DataFileImage({kOldRecord1, kOldRecord2, CaseRecord({"M\x81ller, S\x94", "Bonn", "53111"}, 3),
                                 kOldRecord4, kOldRecord5, CaseRecord({"Abel", "Ulm\nNord", "89073"}),
                                 CaseRecord({"Zeh", "K\x94ln", "50677"}, 4)}));
  // New texts follow the two old ones in row order: record 3 gets text 3, and record 7 gets text 4
  // because record 6 has none.
  EXPECT_EQ(test::ReadFile("ADR.EXT"),
            test::ExtFileImage({kOldText1, kOldText2,
                                ExtRecordImage(0, PaddedLines({"Erste Zeile", "zweite, mit \"Quote\""})),
                                ExtRecordImage(0, PaddedLines({"x"}))}));
  ExpectIndexesAgree();
  // The texts as the conversion reads them out of the extension file.
  ASSERT_EQ(Kalvost({"LIMITEDTOUNLIMITEDFILES", "ADR.DTA"}).exitStatus, 0);
  // The conversion names text files after the data record, so text 4 of the extension file comes
  // out as ADR00007.TEX.
  EXPECT_EQ(test::ReadFile("ADR00003.TEX"), test::CrLfLines({"Erste Zeile", "zweite, mit \"Quote\""}));
  EXPECT_EQ(test::ReadFile("ADR00007.TEX"), test::CrLfLines({"x"}));
  EXPECT_FALSE(test::FileExists("ADR00006.TEX"));
}

TEST(TableImport, TextsOfADataSetWithoutExtensionFileGoIntoTextFilesOfTheirRecords) {
  test::TempDir dir;
  test::WriteUnlimitedDataSet();
  const Files before = Snapshot(".");
  test::ProcessResult r = Import("csv", kGoodCsv);
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  // Without an extension file the text number is the record's own number: record 7 holds 7 here,
  // where the test above expects 4.
  EXPECT_EQ(test::ReadFile("ADR.DTA"),
            test::DataFileImage({kOldRecord1, kOldRecord2, CaseRecord({"M\x81ller, S\x94", "Bonn", "53111"}, 3),
                                 kOldRecord4, kOldRecord5, CaseRecord({"Abel", "Ulm\nNord", "89073"}),
                                 CaseRecord({"Zeh", "K\x94ln", "50677"}, 7)}));
  EXPECT_EQ(test::ReadFile("ADR00003.TEX"), test::CrLfLines({"Erste Zeile", "zweite, mit \"Quote\""}));
  EXPECT_EQ(test::ReadFile("ADR00007.TEX"), test::CrLfLines({"x"}));
  EXPECT_FALSE(test::FileExists("ADR00006.TEX"));
  EXPECT_EQ(test::ReadFile("ADR00001.TEX"), before.at("ADR00001.TEX"));
  EXPECT_FALSE(test::FileExists("ADR.EXT"));
  EXPECT_FALSE(test::FileExists(".ADR.DTA.kalvost-journal"));
  ExpectIndexesAgree();
}

// The extension file holds ten lines of 80 characters: a longer text is
// cut there and counted; a text file takes it whole.
TEST(TableImport, ALongTextIsCutOnlyInTheExtensionFile) {
  std::vector<std::string> lines;
  for (int j = 1; j <= 12; ++j) lines.push_back("Zeile " + std::to_string(j));
  // The text now breaks both limits, with twelve lines and one of 90 characters. It still counts
  // as one cut value, since values are counted and not lines.
  lines[1] = std::string(90, 'x');
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  const std::string csv = "Name,text\r\nLang,\"" + text + "\"\r\n";
  {
    // The inner block ends this directory before the second data set is written in one of its own.
    test::TempDir dir;
    test::WriteDataSet();
    test::ProcessResult r = Import("csv", csv);
    EXPECT_EQ(Said(r), "1 Datensatz an ADR.DTA angef\x81gt, 1 Wert gek\x81rzt") << r.errors;
    std::vector<test::ExtLineDef> kept(lines.begin(), lines.begin() + 10);
    kept[1] = std::string(80, 'x');
    // Extension records are 812 bytes long and the new text is number 3. Reading from there to the
    // end of the file also shows that nothing follows it.
    EXPECT_EQ(test::ReadFile("ADR.EXT").substr(3 * 812), ExtRecordImage(0, kept));
  }
  test::TempDir dir;
  test::WriteUnlimitedDataSet();
  test::ProcessResult r = Import("csv", csv);
  EXPECT_EQ(Said(r), "1 Datensatz an ADR.DTA angef\x81gt, 0 Werte gek\x81rzt") << r.errors;
  EXPECT_EQ(test::ReadFile("ADR00003.TEX"), test::CrLfLines(lines));
}

TEST(TableImport, ATextFileInTheWayOfANewRecordsTextChangesNothing) {
  test::TempDir dir;
  test::WriteUnlimitedDataSet();
  test::WriteFile("ADR00003.TEX", "Text von ADRNEU\r\n");  // another data set's
  // Import writes IN.TXT itself. The same bytes must be there before the snapshot, or the input
  // file would count as a difference.
  test::WriteFile("IN.TXT", kGoodCsv);
  const Files before = Snapshot(".");
  test::ProcessResult r = Import("csv", kGoodCsv);
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_NE(Said(r).find("ADR00003.TEX"), std::string::npos) << Said(r);
  EXPECT_EQ(test::Differences(before, Snapshot(".")), "");
}

TEST(TableImport, JsonLinesByTheirKeys) {
  test::TempDir dir;
  test::WriteDataSet();
  // Keys match the labels in any case, a number is stored by its digits, and null leaves a field
  // or text empty. Blank lines, with or without spaces, are no rows. "Ypsilon-Zett" has 12
  // characters and is cut to 10, the one cut value.
  test::ProcessResult r = Import("jsonl",
                                 "{\"record\": 12, \"NAME\": \"\\u00d6z\", \"Ort\": null, \"plz\": 24103, "
                                 "\"text\": \"eins\\nzwei\"}\r\n"
                                 "\n"
                                 "  \n"
                                 "{\"name\": \"Ypsilon-Zett\", \"text\": null, \"PLZ\": \"0\"}\n");
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_EQ(Said(r), "2 S\x84tze mit neuen Nummern an ADR.DTA, 1 Wert gek\x81rzt");
  EXPECT_EQ(test::ReadFile("ADR.DTA"),
            test::DataFileImage({kOldRecord1, kOldRecord2, CaseRecord({"\x99z", "", "24103"}, 3), kOldRecord4,
                                 kOldRecord5, CaseRecord({"Ypsilon-Ze", "", "0"})}));
  EXPECT_EQ(test::ReadFile("ADR.EXT"),
            test::ExtFileImage({kOldText1, kOldText2, ExtRecordImage(0, PaddedLines({"eins", "zwei"}))}));
  ExpectIndexesAgree();
}

TEST(TableImport, MapEncodingAndStandardInput) {
  test::TempDir dir;
  test::WriteDataSet();
  // --map over the header: column 1 into field 2, column 3 not read.
  test::ProcessResult r = Import("csv", "Wohnort;Name;Kommentar\r\nHof;Neu;egal\r\n", {"--map", "1:2,3:0", "--separator", ";"});
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_EQ(Said(r), "1 Datensatz an ADR.DTA angef\x81gt, 0 Werte gek\x81rzt");
  // Code page 437 as it is, from standard input.
  r = Kalvost({"IMPORT", "ADR", "--format", "csv", "--encoding", "cp437", "--in", "-"}, "Name\r\nM\x81ller\r\n");
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  // The first import used up free record 3, so the second one appends record 6.
  const std::string data = test::ReadFile("ADR.DTA");
  EXPECT_EQ(data.substr(3 * 256, 256), CaseRecord({"Neu", "Hof"}));
  EXPECT_EQ(data.substr(6 * 256, 256), CaseRecord({"M\x81ller"}));
}

// An empty line is how a table of one column writes an empty value; in a
// table of more columns it is no row.
TEST(TableImport, EmptyLinesAreRowsOnlyInATableOfOneColumn) {
  test::TempDir dir;
  test::WriteDataSet();
  // The empty line before the header is skipped. After it the rows are A, empty, B, empty: records
  // 3, 6, 7 and 8. The second import, with two columns, adds only C,D as record 9.
  test::ProcessResult r = Import("csv", "\r\nName\r\nA\r\n\r\nB\r\n\r\n");
  EXPECT_EQ(Said(r), "4 Datens\x84tze an ADR.DTA angef\x81gt, 0 Werte gek\x81rzt") << r.errors;
  r = Import("csv", "Name,Ort\r\n\r\nC,D\r\n\r\n");
  EXPECT_EQ(Said(r), "1 Datensatz an ADR.DTA angef\x81gt, 0 Werte gek\x81rzt") << r.errors;
  const std::string data = test::ReadFile("ADR.DTA");
  // Header plus nine records. It has to be an ASSERT, because substr throws when its start lies
  // past the end of a shorter file.
  ASSERT_EQ(data.size(), 10u * 256);
  EXPECT_EQ(data.substr(3 * 256, 256), CaseRecord({"A"}));
  EXPECT_EQ(data.substr(6 * 256, 256), CaseRecord({""}));
  EXPECT_EQ(data.substr(7 * 256, 256), CaseRecord({"B"}));
  EXPECT_EQ(data.substr(8 * 256, 256), CaseRecord({""}));
  EXPECT_EQ(data.substr(9 * 256, 256), CaseRecord({"C", "D"}));
}

TEST(TableImport, ABadFileIsRefusedWithItsLineAndChangesNothing) {
  struct Case {
    std::string format;
    std::string bytes;
    std::string said;  // after "IN.TXT: "
  } cases[] = {
      {"csv", "Name,Ort\r\nA,B\r\n\"C,D\r\nE,F\r\n", "Zeile 3: Anf\x81hrungszeichen nicht geschlossen"},
      {"csv", "Name,Ort\r\n\"A\"x,B\r\n", "Zeile 2: Text nach dem schlie\xE1" "enden Anf\x81hrungszeichen"},
      {"csv", "Name,Ort\r\nA,B\r\nC,D,E\r\n", "Zeile 3: 3 Spalten, die Kopfzeile hat 2"},
      {"csv", "Name,Ort\r\n\"A\r\nB\",C\r\nD\r\n", "Zeile 4: 1 Spalte, die Kopfzeile hat 2"},
      {"csv", "Name,Ort\r\nA,B\r\nC,\xC3(\r\n", "Zeile 3: kein g\x81ltiges UTF-8"},
      {"csv", "Name,Ort\r\nA,\xE2\x82\xAC\r\n", "Zeile 2: Zeichen fehlt in Codepage 437"},
      {"csv", "Name,Wohnort\r\nA,B\r\n", "Zeile 1: kein Feld \"Wohnort\" in der Maske"},
      {"csv", "Name,NAME\r\nA,B\r\n", "Zeile 1: Feld \"NAME\" zweimal genannt"},
      {"csv", "", "keine Kopfzeile"},
      {"jsonl", "{\"Name\": \"A\"}\n[1, 2]\n", "Zeile 2: kein JSON-Objekt"},
      {"jsonl", "{\"Name\": \"A\"}\n\n{\"Name\": }\n", "Zeile 3: kein g\x81ltiges JSON"},
      {"jsonl", "{\"Wohnort\": \"A\"}\n", "Zeile 1: kein Feld \"Wohnort\" in der Maske"},
      {"jsonl", "{\"Name\": \"A\"}\n{\"Name\": true}\n", "Zeile 2: \"Name\" ist weder Text noch Zahl"},
      {"jsonl", "{\"Name\": \"A\", \"NAME\": \"B\"}\n", "Zeile 1: Feld \"NAME\" zweimal genannt"},
      {"jsonl", "{\"Name\": \"A\"}\n{\"Name\": \"\\u20ac\"}\n", "Zeile 2: Zeichen fehlt in Codepage 437"},
      {"jsonl", "{\"Name\": \"\xFF\"}\n", "Zeile 1: kein g\x81ltiges UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format + ": " + c.bytes);
    test::TempDir dir;
    test::WriteDataSet();
    test::WriteFile("IN.TXT", c.bytes);
    const Files before = Snapshot(".");
    test::ProcessResult r = Import(c.format, c.bytes);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(Said(r), "IN.TXT: " + c.said);
    EXPECT_EQ(test::Differences(before, Snapshot(".")), "");
  }
}

TEST(TableImport, OptionsThatDoNotGoTogetherAreErrors) {
  struct Case {
    std::vector<std::string> more;
    std::string said;
  } cases[] = {
      {{"--format", "xml"}, "--format: ung\x81ltiger Wert \"xml\""},
      {{"--format", "jsonl", "--separator", ";"}, "--separator nicht mit --format jsonl"},
      {{"--format", "jsonl", "--map", "1:2"}, "--map nicht mit --format jsonl"},
      {{"--format", "jsonl", "--encoding", "cp437"}, "--encoding nicht mit --format jsonl"},
      {{"--format", "csv", "--encoding", "latin1"}, "--encoding: ung\x81ltiger Wert \"latin1\""},
      {{"--format", "csv", "--separator", "\""}, "--separator: ung\x81ltiger Wert \"\"\""},
      {{"--encoding", "cp437"}, "--encoding nur mit --format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    test::TempDir dir;
    test::WriteDataSet();
    test::WriteFile("IN.TXT", "Name\r\nA\r\n");
    const Files before = Snapshot(".");
    // Built by hand because Import always passes --format, and the last case needs a command
    // without it.
    std::vector<std::string> args = {"IMPORT", "ADR", "--in", "IN.TXT"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    test::ProcessResult r = Kalvost(args);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(Said(r), c.said);
    EXPECT_EQ(test::Differences(before, Snapshot(".")), "");
  }
}

// ---- The readers by themselves

TEST(CsvReader, CutsFieldsAndRowsAsRfc4180Has) {
  struct Case {
    std::string text;
    std::vector<std::vector<std::string>> rows;
    std::vector<long> lines;
  } cases[] = {
      {"a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"a,\"b,c\"\n\"\"\"\",\n", {{"a", "b,c"}, {"\"", ""}}, {1, 2}},
      {"\"x\r\ny\",z\r\n\r\nw\r", {{"x\r\ny", "z"}, {""}, {"w"}}, {1, 3, 4}},
      {"a\"b, c \n", {{"a\"b", " c "}}, {1}},
      {",\n", {{"", ""}}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<exchange::CsvRow> rows;
    exchange::CsvError error;
    ASSERT_TRUE(exchange::ReadCsv(c.text, ',', rows, error));
    ASSERT_EQ(rows.size(), c.rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].fields, c.rows[i]);
      EXPECT_EQ(rows[i].line, c.lines[i]);
      // Only the third case contains an empty line, and it is that case's second row. A row of two
      // empty fields, as from ",", is not blank.
      EXPECT_EQ(rows[i].blank, c.text.find("\r\n\r\n") != std::string::npos && i == 1);
    }
  }
}

TEST(TableImportRules, LabelsFoldAndTextsCutIntoLines) {
  // Outer spaces go, inner ones stay, and umlauts get their code page 437 capitals; \xE1, the
  // sharp s, has none and is kept. The literal is split after \xE1 because the "e" would otherwise
  // be read as another hex digit.
  EXPECT_EQ(exchange::FoldedLabel("  Stra\xE1" "e \x84\x94\x81x "), "STRA\xE1" "E \x8E\x99\x9AX");
  EXPECT_EQ(exchange::TextLines(""), std::vector<std::string>{});
  // \r\n, \n and \r each end one line. The last line end closes its line and opens no new one, so
  // "a\n\n" gives two lines, not three.
  EXPECT_EQ(exchange::TextLines("a\r\n\nb\rc\n"), (std::vector<std::string>{"a", "", "b", "c"}));
  EXPECT_EQ(exchange::TextLines("a\n\n"), (std::vector<std::string>{"a", ""}));
}

}  // namespace
}  // namespace kalvost
