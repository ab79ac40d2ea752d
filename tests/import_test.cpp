// IMPORT: the column cutter, and the whole command on hand-built data sets
// and on the sample database (a round trip through EXPORT).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "console/console_state.h"
#include "exchange/import.h"
#include "exchange/import_line.h"
#include "exchange_fixtures.h"
#include "platform/fault_seam.h"
#include "platform/screen.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "shell/startup.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using test::Keep;
using test::TempDir;
using test::Type;

// ---- Cutting lines into columns ----------------------------------------------

TEST(ImportColumns, CutsAtTheSeparator) {
  struct Case {
    std::string line;
    std::vector<std::string> columns;
    int counted;  // CountColumns of this line as a first line
  } cases[] = {
      {"a;b;", {"a", "b"}, 2},
      {"  a ; b  ;   ", {"a ", "b  "}, 2},  // leading spaces go, the ones before ";" stay
      {"a;;b;", {"a", "", "b"}, 3},
      {";;", {"", ""}, 2},
      {"a;b", {"a", "b"}, 2},  // an unclosed last column is a column
      {"", {}, 0},
      {"    ", {}, 0},
      {std::string(100, 'x') + ";y;", {std::string(80, 'x'), "y"}, 2},
  };
  for (const Case& c : cases) {
    exchange::LineColumns columns;
    exchange::CutColumns(c.line, ';', columns);
    std::vector<std::string> got;
    for (int k = 1; k <= columns.count; ++k) got.emplace_back(columns.value[static_cast<std::size_t>(k)]);
    EXPECT_EQ(got, c.columns) << c.line;
    EXPECT_EQ(exchange::CountLineColumns(c.line, ';'), c.counted) << c.line;
  }
  // Only 20 columns are taken.
  std::string wide;
  for (int k = 1; k <= 25; ++k) wide += std::to_string(k) + "|";
  exchange::LineColumns columns;
  exchange::CutColumns(wide, '|', columns);
  EXPECT_EQ(columns.count, 20);
  EXPECT_EQ(columns.value[20], "20");
  EXPECT_EQ(exchange::CountLineColumns(wide, '|'), 25);
}

TEST(ImportColumns, CountColumnsReadsTheFirstLineThatHoldsTheSeparator) {
  TempDir dir;
  test::WriteFile("A.TXT", "eins,zwei,drei,\r\nvier,\r\n");
  EXPECT_EQ(CountColumns("A.TXT", ','), 3);
  EXPECT_EQ(CountColumns("A.TXT", ';'), 1);  // no ";" anywhere: the first line is one column
  EXPECT_EQ(CountColumns("FEHLT.TXT", ','), 0);
  // Blank lines and a heading without the separator come before the columns.
  test::WriteFile("B.TXT", "\r\n   \r\nAdressen\r\na;b;c;\r\nd;\r\n");
  EXPECT_EQ(CountColumns("B.TXT", ';'), 3);
  EXPECT_EQ(CountColumns("B.TXT", ','), 1);
  test::WriteFile("C.TXT", "\r\n  \r\n");
  EXPECT_EQ(CountColumns("C.TXT", ';'), 0);
}

// ---- The whole command ---------------------------------------------------------

// The keys of an import: text file, mask, separator, the mapping dialogue,
// the choice line.
std::string ImportKeys(const std::string& text, const std::string& mask, const std::string& separator,
                       const std::string& mapping, const std::string& choice) {
  return Type(text) + Type(mask) + separator + mapping + choice;
}

// The (key, record number) entries of an index of one leaf page.
std::vector<std::pair<std::string, int>> IndexEntries(const std::string& image, int keyLength) {
  int root = test::ReadLe16(image, 4);
  if (root != 0) {
    std::size_t page = static_cast<std::size_t>(root) * static_cast<std::size_t>(test::IndexRecordBytes(keyLength));
    EXPECT_EQ(test::ReadLe16(image, page + 1), 0) << "more than one page";
  }
  return test::LeafIndexEntries(image, keyLength);
}

class ImportCommand : public ::testing::Test {
 protected:
  void SetUp() override { test::InstallResources(dir.path()); }

  // ZIEL: Name (6, indexed with 4-character keys), Ort (4), a field of
  // length 0, PLZ (5); the data file has one free record.
  std::vector<test::FieldDef> zielFields = {{"Name", 3, 2, 15, 6, 0, 4},
                                            {"Ort", 4, 2, 15, 4, 0, 0},
                                            {"Leer", 5, 2, 15, 0, 0, 0},
                                            {"PLZ", 6, 2, 15, 5, 2, 0}};
  void WriteZiel() {
    test::WriteFile("ZIEL.MSK", test::MaskText(zielFields));
    test::WriteFile("ZIEL.DTA", test::DataFileImage({test::RecordImage(-1, "")}, 1, 1));
    test::WriteFile("ZIEL.1ID", test::IndexFileImage(4, {}));
  }
  std::string Record(const std::vector<std::string>& values) {
    return test::RecordImage(0, test::RecordText(zielFields, values));
  }

  TempDir dir;
};

TEST_F(ImportCommand, AppendsOneRecordPerLineAndRebuildsTheIndex) {
  WriteZiel();
  test::WriteFile("DATEN.TXT",
                  "Mustermann;Bonn;X;12345;   \r\n"  // cut to the fields; spaces after the last ";" go
                  "  Abc  ; Ulm;;1;\r\n"            // leading spaces go, trailing ones stay
                  "\r\n"                            // nothing at all: no record
                  "Kurz;\r\n"                       // the columns the line lacks stay NUL
                  "Ohne;Ende;Y;99\r\n"              // no closing ";"
                  "   \r\n"                           // spaces only: no record either
                  ";;;;\r\n"                        // fills no field: a record of NULs
                  "a;b;c;d;e;f;g;h;i;j;k;l;m;n;o;p;q;r;s;t;u;v;w;x;\r\n"
                  + std::string(100, 'x') + ";\r\n");
  test::RunProgramHeadless({"IMPORT"}, ImportKeys("DATEN.TXT", "ZIEL.MSK", Keep(), test::keys::kEsc, "j"));
  std::string expected = test::DataFileImage({Record({"Muster", "Bonn", "", "12345"}),  // into the free record
                                              Record({"Abc  ", "Ulm", "", "1"}),
                                              Record({"Kurz"}),
                                              Record({"Ohne", "Ende", "", "99"}),
                                              Record({}),
                                              Record({"a", "b", "", "d"}),
                                              Record({"xxxxxx"})});
  EXPECT_EQ(test::ReadFile("ZIEL.DTA"), expected);
  std::vector<std::pair<std::string, int>> entries = {{"A", 6},    {"ABC ", 2}, {"KURZ", 3},
                                                      {"MUST", 1}, {"OHNE", 4}, {"XXXX", 7}};
  EXPECT_EQ(IndexEntries(test::ReadFile("ZIEL.1ID"), 4), entries);
  test::ExpectSoundDataSet(dir.path(), "ZIEL.DTA");
}

TEST_F(ImportCommand, TakesTheColumnsFromTheFirstLineThatHoldsThem) {
  // Blank lines add no record wherever they stand; a heading without a
  // separator is a line of one column like any other.
  struct Case {
    const char* what;
    std::string top;
    std::vector<std::string> records;
  } cases[] = {
      {"an empty first line", "\r\n", {}},
      {"spaces, then an empty line", "   \r\n\r\n", {}},
      {"a heading", "Adressen\r\n", {Record({"Adress"})}},
  };
  for (const Case& c : cases) {
    WriteZiel();
    test::WriteFile("DATEN.TXT", c.top + "Mustermann;Bonn;X;12345;\r\n\r\nKurz;\r\n");
    test::StartRecording(ImportKeys("DATEN.TXT", "ZIEL.MSK", Keep(), test::keys::kEsc, "j"));
    RunProgram({"IMPORT"});
    std::vector<std::string> records = c.records;
    records.insert(records.end(), {Record({"Muster", "Bonn", "", "12345"}), Record({"Kurz"})});
    // The first record goes into the free record 1.
    EXPECT_EQ(test::ReadFile("ZIEL.DTA"), test::DataFileImage(records)) << c.what;
    // The mapping screen shows the four columns of the first line with them.
    auto it = std::find_if(test::Snapshots().begin(), test::Snapshots().end(),
                           [](const host::ScreenGrid& g) { return test::SnapshotText(g, 24, 3, 4) == "--> "; });
    ASSERT_NE(it, test::Snapshots().end()) << c.what;
    EXPECT_EQ(test::SnapshotText(*it, 4, 1, 15), "  1. Mustermann") << c.what;
    EXPECT_EQ(test::SnapshotText(*it, 7, 1, 10), "  4. 12345") << c.what;
    EXPECT_EQ(test::SnapshotText(*it, 8, 1, 16), std::string(16, ' ')) << c.what;
  }
}

TEST_F(ImportCommand, MapsColumnsToFields) {
  // Four fields of 5, six columns in the first line.
  std::vector<test::FieldDef> fields = {{"Alpha", 3, 2, 15, 5, 0, 0},
                                        {"Beta", 4, 2, 15, 5, 0, 0},
                                        {"Gamma", 5, 2, 15, 5, 0, 0},
                                        {"Delta", 6, 2, 15, 5, 0, 0}};
  test::WriteFile("MAP.MSK", test::MaskText(fields));
  test::WriteFile("MAP.DTA", test::DataFileImage({}));
  test::WriteFile("SPALTEN.TXT", "a1;b1;c1;d1;e1;f1;\r\nx;y;\r\n");
  using namespace test::keys;
  // Column 1 to field 2, column 2 to field 1, column 3 to none, column 4
  // left; Down wraps to entry 1, which (like entry 2 after Up) starts again
  // from its own number when visited; finally column 1 to field 3.
  std::string mapping = "2" + kEnter + "1" + kEnter + "0" + kEnter + kDown + kDown + kUp + "3" + kEsc;
  test::StartRecording(ImportKeys("SPALTEN.TXT", "MAP.MSK", Keep(), mapping, "j"));
  RunProgram({"IMPORT"});
  // Columns 5 and 6 keep their own numbers, which name no field.
  EXPECT_EQ(test::ReadFile("MAP.DTA"),
            test::DataFileImage({test::RecordImage(0, test::RecordText(fields, {"", "b1", "a1", "d1"})),
                                 test::RecordImage(0, test::RecordText(fields, {"", "y", "x"}))}));

  // The mapping screen as the first entry is edited.
  auto it = std::find_if(test::Snapshots().begin(), test::Snapshots().end(),
                         [](const host::ScreenGrid& g) { return test::SnapshotText(g, 24, 3, 4) == "--> "; });
  ASSERT_NE(it, test::Snapshots().end());
  const host::ScreenGrid& g = *it;
  // Column number and first-line text, field number and label, then the
  // column number again and the field it goes to (being edited in row 4).
  EXPECT_EQ(test::SnapshotText(g, 4, 1, 70),
            "  1. a1" + std::string(24, ' ') + " 1. Alpha" + std::string(21, ' ') + " 1 --> 1 ");
  EXPECT_EQ(test::SnapshotText(g, 7, 1, 70),
            "  4. d1" + std::string(24, ' ') + " 4. Delta" + std::string(21, ' ') + " 4 -->  4");
  EXPECT_EQ(test::SnapshotText(g, 9, 1, 70), "  6. f1" + std::string(54, ' ') + " 6" + std::string(7, ' '));
  EXPECT_EQ(test::SnapshotText(g, 10, 1, 70), std::string(70, ' '));
  EXPECT_EQ(test::SnapshotText(g, 23, 3, 11), "SPALTEN.TXT");
  EXPECT_EQ(test::SnapshotText(g, 24, 3, 11), "--> MAP.MSK");
  EXPECT_EQ(test::SnapshotAttr(g, 4, 69), console.titleAttr);  // the edited entry
}

TEST_F(ImportCommand, ImportsNothingWhenNotConfirmed) {
  WriteZiel();
  std::string before = test::ReadFile("ZIEL.DTA");
  test::WriteFile("DATEN.TXT", "Mustermann;Bonn;X;12345;\r\n");
  for (const std::string& keys : {ImportKeys("DATEN.TXT", "ZIEL.MSK", Keep(), test::keys::kEsc, test::keys::kEsc),
                                  Type("DATEN.TXT") + test::keys::kEsc, std::string(test::keys::kEsc)}) {
    test::RunProgramHeadless({"IMPORT"}, keys);
    EXPECT_EQ(test::ReadFile("ZIEL.DTA"), before);
  }
}

TEST_F(ImportCommand, PicksTheListedFilesAndTheFirstSeparatorCharacter) {
  WriteZiel();
  test::WriteFile("DATEN.TXT", "Maier|Ulm|:|1|\r\n");
  // Enter takes the highlighted (only) text file and mask; of " |:" the
  // field keeps two characters, the space goes, "|" is the separator.
  test::RunProgramHeadless({"/import"}, Keep() + Keep() + Type(" |:") + test::keys::kEsc + "j");
  EXPECT_EQ(test::ReadFile("ZIEL.DTA"), test::DataFileImage({Record({"Maier", "Ulm", "", "1"})}));
}

TEST_F(ImportCommand, SyncsTheDataFileBeforeItSaysDone) {
  WriteZiel();
  const std::string before = test::ReadFile("ZIEL.DTA");
  test::WriteFile("DATEN.TXT", "Maier;Ulm;\r\n");
  const std::string keys = ImportKeys("DATEN.TXT", "ZIEL.MSK", Keep(), test::keys::kEsc, "j");
  std::vector<std::pair<host::FileOp, std::string>> trace;
  host::ArmFaultSeam();
  host::faultSeam.trace = &trace;
  test::RunProgramHeadless({"IMPORT"}, keys);
  host::DisarmFaultSeam();
  EXPECT_EQ(ResultLine(), "kalvost: IMPORT: 1 Datensatz an ZIEL.DTA angef\x81gt");
  // The data file's sync comes after its last write and before the rebuilt
  // index takes its place; the journal that says the indexes are to be
  // rebuilt takes its place between the two.
  auto first = [&](host::FileOp op, const char* name) {
    for (std::size_t i = 0; i < trace.size(); ++i)
      if (trace[i].first == op && trace[i].second.ends_with(name)) return static_cast<long>(i);
    return -1L;
  };
  auto last = [&](host::FileOp op, const char* name) {
    long at = -1;
    for (std::size_t i = 0; i < trace.size(); ++i)
      if (trace[i].first == op && trace[i].second.ends_with(name)) at = static_cast<long>(i);
    return at;
  };
  const long sync = first(host::FileOp::kFsync, "ZIEL.DTA");
  ASSERT_GE(sync, 0);
  EXPECT_LT(last(host::FileOp::kWrite, "ZIEL.DTA"), sync);
  const long redo = last(host::FileOp::kRename, ".ZIEL.DTA.kalvost-journal");
  EXPECT_LT(sync, redo);
  EXPECT_LT(redo, first(host::FileOp::kRename, "ZIEL.1ID"));
  EXPECT_FALSE(test::FileExists(".ZIEL.DTA.kalvost-journal"));

  // A sync that fails is no success: the storage error exit ends the
  // import, which takes its record out again; the index stays as it was.
  long syncs = 0;
  for (std::size_t i = 0; i <= static_cast<std::size_t>(sync); ++i) syncs += trace[i].first == host::FileOp::kFsync;
  WriteZiel();
  const std::string index = test::ReadFile("ZIEL.1ID");
  host::InjectFault(host::FileOp::kFsync, syncs, EIO);
  test::RunProgramHeadless({"IMPORT"}, keys);
  host::DisarmFaultSeam();
  EXPECT_EQ(ResultLine(), "kalvost: IMPORT: ZIEL.DTA: Databank Error: [160]; abgebrochenes IMPORT zur\x81"
                          "ckgenommen: ZIEL.DTA wie vorher");
  EXPECT_EQ(test::ReadFile("ZIEL.1ID"), index);
  EXPECT_EQ(test::ReadFile("ZIEL.DTA"), before);
  EXPECT_FALSE(test::FileExists(".ZIEL.DTA.kalvost-journal"));
}

TEST_F(ImportCommand, StopsAtTheRecordLimit) {
  std::vector<test::FieldDef> fields = {{"N", 3, 2, 15, 5, 0, 0}};
  test::WriteFile("VOLL.MSK", test::MaskText(fields));
  const std::string old = test::RecordImage(0, "alt");
  std::string image = test::DataFileImage({});
  image.reserve(256 * 32762);
  for (int r = 1; r <= 32759; ++r) image += old;
  test::WriteFile("VOLL.DTA", image);
  test::WriteFile("NEU.TXT", "neu1;\r\nneu2;\r\nneu3;\r\n");
  test::StartRecording(ImportKeys("NEU.TXT", "VOLL.MSK", Keep(), test::keys::kEsc, "j"));
  RunProgram({"IMPORT"});
  // The record that made it 32 760 is the last one; the header is written.
  std::string after = test::ReadFile("VOLL.DTA");
  ASSERT_EQ(after.size(), 256u * 32761);
  EXPECT_EQ(after.substr(256u * 32760), test::RecordImage(0, "neu1"));
  EXPECT_EQ(test::ReadLe16(after, 6), static_cast<int16_t>(32761));
  bool shown = std::any_of(test::Snapshots().begin(), test::Snapshots().end(), [](const host::ScreenGrid& g) {
    return test::SnapshotText(g, 24, 1, static_cast<int>(Message(48).size())) == Message(48);
  });
  EXPECT_TRUE(shown);
}

// ---- The round trip on the sample database ------------------------------------

// The field text that comes back: NULs gone, one trailing space dropped by
// the export, leading spaces by the export and the import.
std::string ComesBack(std::string text, std::size_t length) {
  std::erase(text, '\0');
  if (!text.empty() && text.back() == ' ') text.pop_back();
  text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
  text.resize(length, '\0');
  return text;
}

TEST_F(ImportCommand, RoundTripThroughExportGivesTheRecordsBack) {
  for (const auto& entry : fs::directory_iterator(std::string(KALVOST_SOURCE_DIR) + "/examples"))
    if (entry.path().stem() == "ADRESSEN") fs::copy_file(entry.path(), dir.File(entry.path().filename().string()));
  if (!test::FileExists(dir.File("ADRESSEN.DTA"))) GTEST_SKIP() << "no sample database";
  fs::copy_file("ADRESSEN.MSK", "NEU.MSK");
  test::WriteFile("NEU.DTA", test::DataFileImage({}));  // no index files: the import makes them
  const std::vector<int> lengths = {30, 25, 30, 5, 25, 18, 10, 50, 6};

  // Every field, every record (Vorname is not indexed: record order).
  test::RunProgramHeadless({"EXPORT"}, test::Type("ADRESSEN.DTA") + Type("ALLE") + Type("1/2/3/4/5/6/7/8/9/") +
                                           Keep() + Type("2") + Type("") + Type(""));
  test::RunProgramHeadless({"IMPORT"}, ImportKeys("ALLE.TXT", "NEU.MSK", Keep(), test::keys::kEsc, "j"));

  std::vector<std::string> expected;
  for (const auto& [no, text] : test::LiveRecords(test::ReadFile("ADRESSEN.DTA"))) {
    // A record that holds nothing gives a line of separators only, which
    // comes back as a record of NULs.
    std::string back;
    std::size_t offset = 0;
    for (std::size_t length : lengths) {
      back += ComesBack(text.substr(offset, length), length);
      offset += length;
    }
    back.resize(kRecordTextLength, '\0');
    expected.push_back(back);
  }
  std::string data = test::ReadFile("NEU.DTA");
  std::vector<std::string> got;
  for (const auto& [no, text] : test::LiveRecords(data)) got.push_back(text);
  ASSERT_GT(expected.size(), 300u);
  EXPECT_EQ(got, expected);
  for (std::size_t at = 256; at < data.size(); at += 256) EXPECT_EQ(test::ReadLe16(data, at + 254), 0);

  // The indexes the import left are the ones a fresh rebuild makes.
  const char* indexes[] = {"NEU.1ID", "NEU.4ID", "NEU.5ID", "NEU.9ID"};
  std::vector<std::string> imported;
  for (const char* name : indexes) imported.push_back(test::ReadFile(name));
  test::RunProgramHeadless({"RESTOREINDEX"}, Type("NEU.DTA"));
  for (std::size_t i = 0; i < std::size(indexes); ++i) {
    EXPECT_GT(imported[i].size(), 1000u) << indexes[i];
    EXPECT_EQ(imported[i], test::ReadFile(indexes[i])) << indexes[i];
  }
}

}  // namespace
}  // namespace kalvost
