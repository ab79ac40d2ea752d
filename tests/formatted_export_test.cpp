// The exports for other tools (EXPORT DATA --format csv|jsonl|sqlite),
// through the real program, read back by those tools: Python's csv module,
// a JSON parser, SQLite. A generated data set whose values hold the
// separators, quotes, umlauts and whole 80-character fields, with texts of
// several lines in both forms (the extension file, and one text file per
// record), and the sample data set.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "exchange_fixtures.h"
#include "platform/cp437.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The fields: an indexed name, a label with an umlaut, a whole
// 80-character field, two numeric fields (one of integers, one with a
// value that an integer column would change), and an indexed town.
const std::vector<test::FieldDef> kFields = {
    {"Name", 3, 2, 15, 30, 0, 10},   {"Stra\xE1" "e", 4, 2, 15, 40, 0, 0}, {"Notiz", 5, 2, 15, 80, 0, 0},
    {"Nr", 6, 2, 15, 6, 2, 6},       {"Menge", 7, 2, 15, 5, 2, 0},        {"Ort  ", 8, 2, 15, 25, 0, 12},
};
const std::string kFull80 = std::string(39, 'x') + "," + std::string(39, 'y') + "\"";

struct Row {
  int record;
  std::vector<std::string> values;  // CP437, as stored before the NULs
  std::vector<std::string> textLines;  // empty: no text
};

// Records 1 to 5; record 3 is free and never exported.
const std::vector<Row> kRows = {
    {1, {"M\x81ller; S\x94hne", "Hauptstra\xE1" "e 1, Hinterhaus", kFull80, "42", "10", "K\x94ln"},
     {"Erste Zeile", "", "dritte; \"Zeile\", mit Komma"}},
    {2, {"\"Quote\" am Anfang", "", "eine \"Notiz\"", "-7", "007", "Ort mit Blanks  "}, {}},
    {4, {"", "a,b;c", "", "", "", ""}, {"nur eine Zeile \x84\x94\x81"}},
    {5, {"Zeilen", "Stra\xE1" "e", "x", "0", "1", "Bonn"}, {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}},
};

std::string Utf8(const std::string& cp437) { return host::Cp437TextToUtf8(cp437); }

std::string TextOf(const Row& row) {
  std::string text;
  for (std::size_t i = 0; i < row.textLines.size(); ++i) text += (i ? "\n" : "") + row.textLines[i];
  return text;
}

// The data set TEST in dir, its texts in the limited or the unlimited form.
void WriteDataSet(const std::string& dir, bool unlimited) {
  test::WriteFile(dir + "/TEST.MSK", test::MaskText(kFields));
  std::vector<std::string> records;
  std::vector<std::string> ext;
  for (int r = 1; r <= 5; ++r) {
    auto row = std::find_if(kRows.begin(), kRows.end(), [&](const Row& x) { return x.record == r; });
    if (row == kRows.end()) {
      records.push_back(test::RecordImage(-1, test::RecordText(kFields, {"frei", "frei"})));
      continue;
    }
    int16_t link = 0;
    if (!row->textLines.empty()) {
      if (unlimited) {
        link = static_cast<int16_t>(r);
        test::WriteFile(dir + "/TES0000" + std::to_string(r) + ".TEX", test::CrLfLines(row->textLines));
      } else {
        std::vector<test::ExtLineDef> lines(row->textLines.begin(), row->textLines.end());
        ext.push_back(test::ExtRecordImage(0, test::PaddedLines(lines)));
        link = static_cast<int16_t>(ext.size());
      }
    }
    records.push_back(test::RecordImage(0, test::RecordText(kFields, row->values), link));
  }
  // The free record heads the free list.
  test::WriteFile(dir + "/TEST.DTA", test::DataFileImage(records, 3, 1));
  if (!unlimited) test::WriteFile(dir + "/TEST.EXT", test::ExtFileImage(ext));
  // The indexes are not read; they must be there to open.
  for (std::size_t i = 0; i < kFields.size(); ++i)
    if (kFields[i].keyLength > 0)
      test::WriteFile(dir + "/TEST." + std::to_string(i + 1) + "ID", test::IndexFileImage(kFields[i].keyLength, {}));
}

std::map<std::string, std::string> FilesOf(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir))
    files[entry.path().filename().string()] = test::ReadFile(entry.path().string());
  return files;
}

test::ProcessResult Kalvost(const std::vector<std::string>& args, const std::string& dir) {
  return test::RunProcess(KALVOST_BINARY, args, "", dir, false, {"KALVOST_EXIT_STATUS=1"});
}

// The result line without "kalvost: EXPORT: ", in code page 437.
std::string Said(const test::ProcessResult& r) {
  std::string line = host::Utf8ToCp437(r.errors.substr(0, r.errors.find('\n')));
  std::size_t at = line.find(": ", line.find(": ") + 2);
  return at == std::string::npos ? line : line.substr(at + 2);
}

const std::vector<std::string> kHeader = {"record", "Name", "Stra\xC3\x9F" "e", "Notiz", "Nr", "Menge", "Ort", "text"};

// Python's csv module reads the export: rows of exactly the columns, with
// exactly the values, in both forms of the texts.
TEST(FormattedExport, PythonsCsvModuleReadsEveryColumnAndValueExactly) {
  if (test::Shell("command -v python3").empty()) GTEST_SKIP() << "no python3";
  for (bool unlimited : {false, true}) {
    SCOPED_TRACE(unlimited ? "texts in text files" : "texts in the extension file");
    TempDir dir;
    WriteDataSet(dir.path(), unlimited);
    test::ProcessResult r =
        Kalvost({"EXPORT", "TEST.DTA", "--format", "csv", "--out", "t.csv", "--with-number", "--with-texts"}, dir.path());
    ASSERT_EQ(r.exitStatus, 0) << r.errors;
    EXPECT_EQ(Said(r), "4 Datens\x84tze nach t.csv geschrieben");
    const std::string bytes = test::ReadFile(dir.File("t.csv"));
    EXPECT_EQ(bytes.substr(0, bytes.find('\n') + 1), "record,Name,Stra\xC3\x9F" "e,Notiz,Nr,Menge,Ort,text\r\n");
    const std::string parsed = test::Shell(
        "cd '" + dir.path() +
        "' && python3 -c 'import csv, json; print(json.dumps(list(csv.reader(open(\"t.csv\", newline=\"\", "
        "encoding=\"utf-8\")))))'");
    nlohmann::json rows = nlohmann::json::parse(parsed);
    ASSERT_EQ(rows.size(), kRows.size() + 1);
    EXPECT_EQ(rows[0].get<std::vector<std::string>>(), kHeader);
    for (std::size_t i = 0; i < kRows.size(); ++i) {
      std::vector<std::string> want = {std::to_string(kRows[i].record)};
      for (const std::string& v : kRows[i].values) want.push_back(Utf8(v));
      want.push_back(Utf8(TextOf(kRows[i])));
      EXPECT_EQ(rows[i + 1].get<std::vector<std::string>>(), want);
    }
  }
}

// The bytes themselves: quoting only where needed, quotes doubled, CR LF
// between records and LF inside a text, nothing after the last column; with
// --encoding cp437 the bytes of the records, and another separator.
TEST(FormattedExport, CsvQuotesOnlyWhatItMustAndKeepsTheBytesWhenAsked) {
  TempDir dir;
  WriteDataSet(dir.path(), false);
  test::ProcessResult r = Kalvost({"EXPORT", "TEST", "--format", "csv", "--out", "-", "--template", "1/4/3/",
                                   "--with-texts", "--no-header", "--encoding", "cp437", "--separator", ";"},
                                  dir.path());
  ASSERT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_EQ(r.output,
            "\"M\x81ller; S\x94hne\";42;\"" + std::string(39, 'x') + "," + std::string(39, 'y') +
                "\"\"\";\"Erste Zeile\n\ndritte; \"\"Zeile\"\", mit Komma\"\r\n"
                "\"\"\"Quote\"\" am Anfang\";-7;\"eine \"\"Notiz\"\"\";\r\n"
                ";;;nur eine Zeile \x84\x94\x81\r\n"
                "Zeilen;0;x;\"A\nB\nC\nD\nE\nF\nG\nH\nI\nJ\"\r\n");
  // Into a file, the same as to standard output (UTF-8 by default).
  ASSERT_EQ(Kalvost({"EXPORT", "TEST", "--format", "csv", "--out", "a.csv"}, dir.path()).exitStatus, 0);
  EXPECT_EQ(test::ReadFile(dir.File("a.csv")), Kalvost({"EXPORT", "TEST", "--format=csv", "--out=-"}, dir.path()).output);
}

TEST(FormattedExport, JsonLinesHaveOneObjectPerRecordWithItsNumberAndText) {
  for (bool unlimited : {false, true}) {
    SCOPED_TRACE(unlimited ? "texts in text files" : "texts in the extension file");
    TempDir dir;
    WriteDataSet(dir.path(), unlimited);
    test::ProcessResult r = Kalvost({"EXPORT", "TEST", "--format", "jsonl", "--out", "-", "--with-texts"}, dir.path());
    ASSERT_EQ(r.exitStatus, 0) << r.errors;
    std::istringstream lines(r.output);
    std::size_t i = 0;
    for (std::string line; std::getline(lines, line); ++i) {
      ASSERT_LT(i, kRows.size());
      nlohmann::ordered_json object = nlohmann::ordered_json::parse(line);
      std::vector<std::string> keys;
      for (const auto& item : object.items()) keys.push_back(item.key());
      EXPECT_EQ(keys, kHeader);
      EXPECT_EQ(object["record"], kRows[i].record);
      for (std::size_t f = 0; f < kFields.size(); ++f)
        EXPECT_EQ(object[kHeader[f + 1]].get<std::string>(), Utf8(kRows[i].values[f]));
      EXPECT_EQ(object["text"].get<std::string>(), Utf8(TextOf(kRows[i])));
    }
    EXPECT_EQ(i, kRows.size());
    EXPECT_EQ(r.output.find('\r'), std::string::npos);
  }
  // Without --with-texts there is no "text" key; "record" is always there.
  TempDir dir;
  WriteDataSet(dir.path(), false);
  test::ProcessResult r = Kalvost({"EXPORT", "TEST", "--format", "jsonl", "--out", "-", "--template", "4"}, dir.path());
  EXPECT_EQ(r.output.substr(0, r.output.find('\n')), "{\"record\":1,\"Nr\":\"42\"}");
}

// The rows of a query, each column as text ("NULL" for NULL), and the
// type of the first row's columns.
std::vector<std::vector<std::string>> Query(sqlite3* db, const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  sqlite3_stmt* s = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db);
  while (s != nullptr && sqlite3_step(s) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int c = 0; c < sqlite3_column_count(s); ++c) {
      const unsigned char* t = sqlite3_column_text(s, c);
      row.emplace_back(t == nullptr ? "NULL" : std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(s, c)));
    }
    rows.push_back(row);
  }
  sqlite3_finalize(s);
  return rows;
}

struct Database {
  sqlite3* db = nullptr;
  explicit Database(const std::string& path) {
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK) << path;
  }
  ~Database() { sqlite3_close(db); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
};

TEST(FormattedExport, TheSqliteTableHoldsEveryRecordAndTextWithTheIndexesOfTheDataSet) {
  for (bool unlimited : {false, true}) {
    SCOPED_TRACE(unlimited ? "texts in text files" : "texts in the extension file");
    TempDir dir;
    WriteDataSet(dir.path(), unlimited);
    test::ProcessResult r = Kalvost({"EXPORT", "TEST", "--format", "sqlite", "--out", "t.db"}, dir.path());
    ASSERT_EQ(r.exitStatus, 0) << r.errors;
    EXPECT_EQ(Said(r), "4 Datens\x84tze nach t.db geschrieben");
    Database d(dir.File("t.db"));
    EXPECT_EQ(Query(d.db, "SELECT count(*) FROM TEST"), (std::vector<std::vector<std::string>>{{"4"}}));
    auto rows = Query(d.db, "SELECT * FROM TEST ORDER BY rowid");
    ASSERT_EQ(rows.size(), kRows.size());
    for (std::size_t i = 0; i < kRows.size(); ++i) {
      std::vector<std::string> want = {std::to_string(kRows[i].record)};
      for (std::size_t f = 0; f < kFields.size(); ++f) {
        const std::string& v = kRows[i].values[f];
        // An empty value of an integer column is NULL.
        want.push_back(v.empty() && f == 3 ? "NULL" : Utf8(v));
      }
      want.push_back(kRows[i].textLines.empty() ? "NULL" : Utf8(TextOf(kRows[i])));
      EXPECT_EQ(rows[i], want);
    }
    // Nr is an INTEGER column; Menge, with "007", and every other is TEXT.
    EXPECT_EQ(Query(d.db, "SELECT typeof(record), typeof(Nr), typeof(Menge), typeof(Name) FROM TEST WHERE rowid = 1"),
              (std::vector<std::vector<std::string>>{{"integer", "integer", "text", "text"}}));
    EXPECT_EQ(Query(d.db, "SELECT name, type FROM pragma_table_info('TEST') WHERE name IN ('Nr', 'Menge')"),
              (std::vector<std::vector<std::string>>{{"Nr", "INTEGER"}, {"Menge", "TEXT"}}));
    EXPECT_EQ(Query(d.db, "SELECT name, sql FROM sqlite_master WHERE type = 'index' ORDER BY name"),
              (std::vector<std::vector<std::string>>{
                  {"TEST_Name", "CREATE INDEX \"TEST_Name\" ON \"TEST\" (upper(substr(\"Name\", 1, 10)))"},
                  {"TEST_Nr", "CREATE INDEX \"TEST_Nr\" ON \"TEST\" (upper(substr(\"Nr\", 1, 6)))"},
                  {"TEST_Ort", "CREATE INDEX \"TEST_Ort\" ON \"TEST\" (upper(substr(\"Ort\", 1, 12)))"}}));
    // A query on the key is answered by the index.
    auto plan = Query(d.db, "EXPLAIN QUERY PLAN SELECT Name FROM TEST WHERE upper(substr(Name, 1, 10)) >= 'M'");
    ASSERT_FALSE(plan.empty());
    EXPECT_NE(plan[0].back().find("USING INDEX TEST_Name"), std::string::npos) << plan[0].back();
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const std::string& n) { return n[0] == '.'; }), 0)
        << "no hidden file is left";
  }
}

// The sample: every record in use and every text, the same texts as the
// CSV export gives; an existing database is replaced only with --force.
TEST(FormattedExport, TheSampleGoesWholeIntoSqliteAndAnExistingFileOnlyWithForce) {
  TempDir dir;
  for (const auto& entry : fs::directory_iterator(std::string(KALVOST_SOURCE_DIR) + "/examples"))
    fs::copy_file(entry.path(), dir.File(entry.path().filename().string()));
  test::WriteFile(dir.File("a.db"), "alt");
  test::ProcessResult r = Kalvost({"EXPORT", "ADRESSEN.DTA", "--format", "sqlite", "--out", "a.db"}, dir.path());
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_EQ(Said(r), "a.db: Datei existiert bereits!");
  EXPECT_EQ(test::ReadFile(dir.File("a.db")), "alt");
  // Nor while a journal of the old database is beside it: the next reader
  // would play it into the new one.
  test::WriteFile(dir.File("a.db-journal"), "journal");
  r = Kalvost({"EXPORT", "ADRESSEN.DTA", "--format", "sqlite", "--out", "a.db", "--force"}, dir.path());
  EXPECT_EQ(Said(r), "a.db-journal: wird von einem anderen Programm benutzt");
  EXPECT_EQ(test::ReadFile(dir.File("a.db")), "alt");
  fs::remove(dir.File("a.db-journal"));
  r = Kalvost({"EXPORT", "ADRESSEN.DTA", "--format", "sqlite", "--out", "a.db", "--force"}, dir.path());
  ASSERT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_EQ(Said(r), "310 Datens\x84tze nach a.db geschrieben");
  r = Kalvost({"EXPORT", "ADRESSEN.DTA", "--format", "jsonl", "--out", "-", "--with-texts"}, dir.path());
  ASSERT_EQ(r.exitStatus, 0) << r.errors;
  std::map<std::string, std::string> texts;  // by record number
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) {
    auto object = nlohmann::json::parse(line);
    if (!object["text"].get<std::string>().empty())
      texts[std::to_string(object["record"].get<int>())] = object["text"].get<std::string>();
  }
  EXPECT_EQ(texts.size(), 14u);
  Database d(dir.File("a.db"));
  EXPECT_EQ(Query(d.db, "SELECT count(*), count(text) FROM ADRESSEN"),
            (std::vector<std::vector<std::string>>{{"310", "14"}}));
  std::map<std::string, std::string> stored;
  for (const auto& row : Query(d.db, "SELECT record, text FROM ADRESSEN WHERE text IS NOT NULL")) stored[row[0]] = row[1];
  EXPECT_EQ(stored, texts);
}

TEST(FormattedExport, BadOptionsAndMasksAreErrorsThatSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"--format", "xml", "--out", "x"}, "--format: ung\x81ltiger Wert \"xml\""},
      {{"--format", "jsonl", "--out", "x", "--no-header"}, "--no-header nicht mit --format jsonl"},
      {{"--format", "sqlite", "--out", "x", "--separator", ";"}, "--separator nicht mit --format sqlite"},
      {{"--format", "jsonl", "--out", "x", "--encoding", "cp437"}, "--encoding nicht mit --format jsonl"},
      {{"--format", "sqlite", "--out", "-"}, "--format sqlite schreibt eine Datei: --out DATEI, nicht -"},
      {{"--format", "sqlite"}, "--out fehlt"},
      {{"--format", "csv", "--out", "x", "--encoding", "latin1"}, "--encoding: ung\x81ltiger Wert \"latin1\""},
      {{"--format", "csv", "--out", "x", "--separator", "\""}, "--separator: ung\x81ltiger Wert \"\"\""},
      {{"--format", "csv", "--out", "x", "--template", "1+2/"}, "--template: ung\x81ltiger Wert \"1+2/\""},
      {{"--format", "csv", "--out", "x", "--template", "1/9"}, "TEST.MSK: kein Feld 9 in der Maske"},
      {{"--format", "csv", "--out", "x", "--field", "1"}, "--field nicht mit --format"},
      {{"--out", "x", "--with-texts"}, "--with-texts nur mit --format"},
      {{"--format", "csv", "--out", "TEST.MSK"}, "TEST.MSK: Datei existiert bereits!"},
      {{"--format", "sqlite", "--out", "./test.dta", "--force"}, "./test.dta geh\x94rt zum Datensatz selbst"},
      {{"--format", "csv", "--out", "TEST.4ID", "--force"}, "TEST.4ID geh\x94rt zum Datensatz selbst"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    TempDir dir;
    WriteDataSet(dir.path(), false);
    std::vector<std::string> args = {"EXPORT", "TEST.DTA"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto before = FilesOf(dir.path());
    test::ProcessResult r = Kalvost(args, dir.path());
    EXPECT_EQ(Said(r), c.said);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(FilesOf(dir.path()), before) << "a refused job changes no file";
  }
  // Column names: each field needs a label, and no name may stand twice
  // (letters a-z in either case are one), nor be one of the further
  // columns of the form.
  struct MaskCase {
    std::vector<test::FieldDef> fields;
    std::string format;
    std::string said;
  } masks[] = {
      {{{"Name", 3, 2, 15, 10, 0, 0}, {"NAME", 4, 2, 15, 10, 0, 0}}, "csv", "NAME benennt zwei Spalten"},
      {{{"Name", 3, 2, 15, 10, 0, 0}, {"", 4, 2, 15, 10, 0, 0}}, "csv", "Feld 2 hat keine Bezeichnung"},
      {{{"Text", 3, 2, 15, 10, 0, 0}}, "sqlite", "Text benennt zwei Spalten"},
      {{{"record", 3, 2, 15, 10, 0, 0}}, "jsonl", "record benennt zwei Spalten"},
  };
  for (const MaskCase& m : masks) {
    SCOPED_TRACE(m.said);
    TempDir dir;
    test::WriteFile(dir.File("M.MSK"), test::MaskText(m.fields));
    test::WriteFile(dir.File("M.DTA"), test::DataFileImage({test::RecordImage(0, "abc")}));
    test::ProcessResult r = Kalvost({"EXPORT", "M", "--format", m.format, "--out", "x"}, dir.path());
    EXPECT_EQ(Said(r).substr(0, 7 + m.said.size()), "M.MSK: " + m.said);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_FALSE(test::FileExists(dir.File("x")));
  }
  // A label of "text" is a column of its own in CSV without --with-texts.
  TempDir dir;
  test::WriteFile(dir.File("M.MSK"), test::MaskText({{"text", 3, 2, 15, 10, 0, 0}}));
  test::WriteFile(dir.File("M.DTA"), test::DataFileImage({test::RecordImage(0, "abc")}));
  test::ProcessResult r = Kalvost({"EXPORT", "M", "--format", "csv", "--out", "-"}, dir.path());
  EXPECT_EQ(r.output, "text\r\nabc\r\n");
}

// A disk that fills up while the export writes: the run ends with the
// run-time error of the file, and neither the file nor a hidden part of it
// is left behind.
TEST(FormattedExport, AFullDiskLeavesNoFileAndIsAnError) {
  for (const char* format : {"csv", "jsonl", "sqlite"}) {
    SCOPED_TRACE(format);
    TempDir dir;
    for (const auto& entry : fs::directory_iterator(std::string(KALVOST_SOURCE_DIR) + "/examples"))
      fs::copy_file(entry.path(), dir.File(entry.path().filename().string()));
    const auto before = FilesOf(dir.path());
    test::ProcessResult r;
    {
      // The limit holds for the program started under it.
      test::FileSizeLimit full(8192);
      r = Kalvost({"EXPORT", "ADRESSEN.DTA", "--format", format, "--out", "out", "--with-texts"}, dir.path());
    }
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_NE(Said(r).find("DOS Fehler: 101"), std::string::npos) << Said(r);
    EXPECT_EQ(FilesOf(dir.path()), before);
  }
}

}  // namespace
}  // namespace kalvost
