// DATEISORTIEREN and INNEUEDATEISORTIEREN end to end: the sorted file
// against a model of the quicksort, the texts that follow their records, the
// range of the sort into another file with the transfer of its fields, and
// what the sort leaves when it fails.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "exchange_fixtures.h"
#include "platform/screen.h"
#include "platform/strings.h"
#include "run/result_line.h"
#include "shell/startup.h"
#include "sort_model.h"
#include "sorting/sort_commands.h"
#include "sorting/sort_engine.h"
#include "storage_fixtures.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using test::Keep;
using test::ReadFile;
using test::TempDir;
using test::Type;
using test::WriteFile;

constexpr int kRecord = 256;

std::string Record(const std::string& image, int n) { return test::RecordOf(image, kRecord, n); }
int RecordCount(const std::string& image) { return static_cast<int>(image.size() / kRecord); }

// What the in-place sort must give: every record of the file, the header
// and the free ones included, through the model of the quicksort; the ones
// in use in that order, numbered from 1, the free list empty.
std::string ModelSorted(const std::string& image, int start, int length) {
  std::vector<std::string> items;
  for (int r = 0; r < RecordCount(image); ++r) items.push_back(Record(image, r));
  test::ModelQuicksort(items, start, length);
  std::vector<std::string> inUse;
  for (const std::string& item : items)
    if (test::ReadLe16(item, 0) == 0) inUse.push_back(item);
  return test::DataFileImage(inUse);
}

// A data file of `count` model records (keys of 3 characters at text
// position 1) in which every 13th record is free.
std::string ModelDataFile(int count) {
  std::vector<std::string> records;
  std::vector<int> free;
  for (int r = 1; r <= count; ++r) {
    std::string record = test::ModelRecord(r);
    if (r % 13 == 0) free.push_back(r);
    records.push_back(record);
  }
  // The free list, last freed first.
  for (std::size_t k = 0; k < free.size(); ++k) {
    int16_t next = k + 1 < free.size() ? static_cast<int16_t>(free[k + 1]) : int16_t{-1};
    records[static_cast<std::size_t>(free[k] - 1)].replace(0, 2, test::Le16(next));
  }
  return test::DataFileImage(records, free.empty() ? int16_t{-1} : static_cast<int16_t>(free[0]),
                             static_cast<int16_t>(free.size()));
}

// The model records' mask: the key (3, indexed) and the number.
const std::vector<test::FieldDef> kModelFields = {{"Key", 3, 2, 15, 3, 0, 3}, {"Nr", 4, 2, 15, 10, 0, 0}};

// An extension file with its header only: the limited form, whose texts
// the in-place sort leaves alone.
std::string EmptyExtFile() { return test::HeaderRecord(812, -1, 0, 0, 1); }

class SortCommand : public ::testing::Test {
 protected:
  void SetUp() override { test::InstallResources(dir.path()); }
  TempDir dir;
};

TEST_F(SortCommand, SortsInPlaceInTheOrderOfTheQuicksort) {
  const std::string image = ModelDataFile(32766);
  WriteFile("ADR.DTA", image);
  WriteFile("ADR.MSK", test::MaskText(kModelFields));
  WriteFile("ADR.EXT", EmptyExtFile());
  // Left by an interrupted run: neither stops this one.
  WriteFile("ADR.NEW", "half a file");
  WriteFile("Kalvorin.TMP", "old pages");
  test::RunProgramHeadless({"DATEISORTIEREN"}, Type("ADR.DTA") + Type("1"));
  const std::string sorted = ReadFile("ADR.DTA");
  ASSERT_EQ(sorted.size(), static_cast<std::size_t>(32766 - 32766 / 13 + 1) * kRecord);
  EXPECT_TRUE(sorted == ModelSorted(image, 0, 3)) << "the sorted file differs from the model";
  EXPECT_FALSE(test::FileExists("ADR.NEW"));
  EXPECT_FALSE(test::FileExists("Kalvorin.TMP"));
  EXPECT_EQ(ReadFile("ADR.EXT"), EmptyExtFile());

  // The index is the one of the sorted file.
  std::vector<test::Entry> expected;
  for (const auto& [no, text] : test::LiveRecords(sorted)) {
    std::string key = UpperCase(text.substr(0, 3));
    if (key[0] == '\0') continue;
    key = key.substr(0, key.find('\0'));
    expected.emplace_back(key, static_cast<int16_t>(no));
  }
  std::sort(expected.begin(), expected.end(), test::EntryLess);
  EXPECT_EQ(test::TreeReader(ReadFile("ADR.1ID"), 3).Entries(), expected);
}

TEST_F(SortCommand, TheOrderDoesNotDependOnTheMemoryBudget) {
  const std::string image = ModelDataFile(2000);
  WriteFile("ADR.MSK", test::MaskText(kModelFields));
  WriteFile("ADR.EXT", EmptyExtFile());
  std::vector<std::string> results;
  for (int32_t budget : {kSortMemoryBudget, 100000}) {
    WriteFile("ADR.DTA", image);
    test::StartHeadless(Type("ADR.DTA") + Type("1"));
    sortEngine.memoryBudget = budget;  // 2000 records: in memory, then 16 pages through 3 slots
    RunProgram({"/sort"});
    results.push_back(ReadFile("ADR.DTA"));
  }
  EXPECT_TRUE(results[0] == results[1]) << "the budgets give different files";
  EXPECT_TRUE(results[0] == ModelSorted(image, 0, 3));
}

TEST_F(SortCommand, SortsADataFileReachedThroughALink) {
  fs::create_directory("daten");
  const std::string image = ModelDataFile(40);
  WriteFile("daten/ADR.DTA", image);
  fs::create_symlink("daten/ADR.DTA", "ADR.DTA");
  WriteFile("ADR.MSK", test::MaskText(kModelFields));
  WriteFile("ADR.EXT", EmptyExtFile());
  test::RunProgramHeadless({"DATEISORTIEREN"}, Type("ADR.DTA") + Type("1"));
  EXPECT_TRUE(fs::is_symlink("ADR.DTA"));
  EXPECT_TRUE(ReadFile("daten/ADR.DTA") == ModelSorted(image, 0, 3));
}

TEST_F(SortCommand, AFileOfItsHeaderAloneStaysEmpty) {
  WriteFile("ADR.DTA", test::HeaderRecord(kRecord, 1, 1, 0, 2) + test::BodyRecord(kRecord, -1, 'x'));
  WriteFile("ADR.MSK", test::MaskText(kModelFields));
  test::RunProgramHeadless({"DATEISORTIEREN"}, Type("ADR.DTA") + Type("1"));
  EXPECT_EQ(ReadFile("ADR.DTA"), test::DataFileImage({}));
  EXPECT_EQ(ReadFile("ADR.1ID"), test::IndexFileImage(3, {}));
}

// ---- Texts that follow their records -------------------------------------------

const std::vector<test::FieldDef> kNameField = {{"Name", 3, 2, 15, 5, 0, 0}};

std::string NameRecord(int16_t status, const std::string& name, int16_t link) {
  return test::RecordImage(status, test::RecordText(kNameField, {name}), link);
}

TEST_F(SortCommand, TextFilesMoveToTheNewNumbersOfTheirRecords) {
  // In file order; sorted: Anton 1, Berta 2, Cäsar 3, Dora 4, Emil 5.
  WriteFile("ADR.DTA", test::DataFileImage({NameRecord(0, "Emil", 1),
                                            NameRecord(-1, "", 2),     // free, with a text of its own
                                            NameRecord(0, "Anton", 3),
                                            NameRecord(0, "Berta", 4),  // its text file is missing
                                            NameRecord(0, "Dora", 3),   // Anton's text as well
                                            NameRecord(0, "Caesa", 6)},
                                           2, 1));
  WriteFile("ADR.MSK", test::MaskText(kNameField));
  WriteFile("ADR00001.TEX", "Emil\r\n");
  WriteFile("ADR00002.TEX", "of the free record\r\n");
  WriteFile("ADR00003.TEX", "Anton\r\nzwei Zeilen\r\n");
  WriteFile("ADR00005.TEX", "no record's\r\n");  // in the way of Emil's text
  WriteFile("ADR00006.TEX", "Caesar\r\n");
  WriteFile("ADR00009.TEX", "stray\r\n");
  WriteFile("ADR00003", "left by a stopped run\r\n");  // in the way of Caesar's text
  test::RunProgramHeadless({"DATEISORTIEREN"}, Type("ADR.DTA") + Type("1"));

  EXPECT_EQ(ReadFile("ADR.DTA"), test::DataFileImage({NameRecord(0, "Anton", 1), NameRecord(0, "Berta", 0),
                                                      NameRecord(0, "Caesa", 3), NameRecord(0, "Dora", 0),
                                                      NameRecord(0, "Emil", 5)}));
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& e : fs::directory_iterator("."))
    if (e.path().filename().string().rfind("ADR0", 0) == 0)
      files.emplace_back(e.path().filename().string(), ReadFile(e.path().string()));
  std::sort(files.begin(), files.end());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"ADR00001.TEX", "Anton\r\nzwei Zeilen\r\n"},
      {"ADR00002.TEX.1", "of the free record\r\n"},  // dropped with its record: kept aside
      {"ADR00003.1", "left by a stopped run\r\n"},  // moved aside, not lost
      {"ADR00003.TEX", "Caesar\r\n"},
      {"ADR00005.TEX", "Emil\r\n"},
      {"ADR00005.TEX.1", "no record's\r\n"},       // was in its way: moved aside
      {"ADR00009.TEX", "stray\r\n"},
  };
  EXPECT_EQ(files, expected);

  // Back to the limited form: each record gets its own text, and the text
  // of the record the sort dropped goes to none (Berta is record 2 now).
  test::RunProgramHeadless({"UNLIMITEDTOLIMITEDFILES"}, Type("ADR.DTA"));
  EXPECT_EQ(ReadFile("ADR.DTA"), test::DataFileImage({NameRecord(0, "Anton", 1), NameRecord(0, "Berta", 0),
                                                      NameRecord(0, "Caesa", 2), NameRecord(0, "Dora", 0),
                                                      NameRecord(0, "Emil", 3)}));
  const std::string extFile = ReadFile("ADR.EXT");
  EXPECT_EQ(extFile.find("of the free record"), std::string::npos);
  EXPECT_NE(extFile.find("Caesar"), std::string::npos);
  EXPECT_EQ(ReadFile("ADR00002.TEX.1"), "of the free record\r\n");
}

TEST_F(SortCommand, RecordsNeitherInUseNorFreeAreKeptInAFileOfTheirOwn) {
  // Records 2 and 4 have a damaged status word (0100h) and are not on the
  // free list, which holds record 5 alone.
  WriteFile("ADR.DTA", test::DataFileImage({NameRecord(0, "Dora", 0), NameRecord(0x100, "Kaput", 0),
                                            NameRecord(0, "Anton", 0), NameRecord(0x100, "Wrack", 0),
                                            NameRecord(-1, "frei", 0)},
                                           5, 1));
  WriteFile("ADR.MSK", test::MaskText(kNameField));
  WriteFile("ADR.REC", "not ours");  // a file of that name stays
  test::StartRecording(Type("ADR.DTA") + Type("1") + test::keys::kEsc);
  RunProgram({"DATEISORTIEREN"});
  EXPECT_EQ(ReadFile("ADR.DTA"), test::DataFileImage({NameRecord(0, "Anton", 0), NameRecord(0, "Dora", 0)}));
  EXPECT_EQ(ReadFile("ADR.REC"), "not ours");
  EXPECT_EQ(ReadFile("ADR.REC.1"), test::DataFileImage({NameRecord(0, "Kaput", 0), NameRecord(0, "Wrack", 0)}));
  EXPECT_EQ(ResultLine(), "kalvost: DATEISORTIEREN: 2 S\x84tze nach Feld 1 sortiert, 2 defekte in ADR.REC.1 bewahrt");
  EXPECT_TRUE(std::any_of(test::Snapshots().begin(), test::Snapshots().end(), [](const host::ScreenGrid& g) {
    return test::SnapshotText(g, 24, 1, 80).rfind("2 S\x84tze nach Feld 1 sortiert, 2 defekte in ADR.REC.1 bewahrt", 0) == 0;
  }));
}

TEST_F(SortCommand, TheLimitedFormKeepsItsExtensionFileAndLinks) {
  WriteFile("ADR.DTA", test::DataFileImage({NameRecord(0, "Emil", 2), NameRecord(0, "Anton", 0),
                                            NameRecord(0, "Dora", 1)}));
  WriteFile("ADR.MSK", test::MaskText(kNameField));
  std::string ext = test::HeaderRecord(812, -1, 0, 0, 3) + std::string(2, '\0') + std::string(810, 'a') +
                    std::string(2, '\0') + std::string(810, 'b');
  WriteFile("ADR.EXT", ext);
  WriteFile("ADR00001.TEX", "not the limited form's\r\n");
  test::RunProgramHeadless({"DATEISORTIEREN"}, Type("ADR.DTA") + Type("1"));
  EXPECT_EQ(ReadFile("ADR.DTA"), test::DataFileImage({NameRecord(0, "Anton", 0), NameRecord(0, "Dora", 1),
                                                      NameRecord(0, "Emil", 2)}));
  EXPECT_EQ(ReadFile("ADR.EXT"), ext);
  EXPECT_EQ(ReadFile("ADR00001.TEX"), "not the limited form's\r\n");
}

// ---- What the in-place sort refuses ----------------------------------------------

TEST_F(SortCommand, AFieldThatCannotBeSortedByChangesNothing) {
  std::vector<test::FieldDef> fields = {{"Leer", 3, 2, 15, 0, 0, 0}, {"Name", 4, 2, 15, 5, 0, 0}};
  const std::string image = test::DataFileImage({NameRecord(0, "b", 0), NameRecord(0, "a", 0)});
  WriteFile("ADR.DTA", image);
  WriteFile("ADR.MSK", test::MaskText(fields));
  for (const char* field : {"0", "1", "3", "x"}) {
    test::StartRecording(Type("ADR.DTA") + Type(field));
    RunProgram({"DATEISORTIEREN"});
    EXPECT_TRUE(test::MessageShown(20)) << field;
  }
  // Esc at the field prompt, and in the picker.
  for (const std::string& keys : {Type("ADR.DTA") + test::keys::kEsc, std::string(test::keys::kEsc)}) {
    test::StartRecording(keys);
    RunProgram({"DATEISORTIEREN"});
    EXPECT_FALSE(test::MessageShown(20));
  }
  EXPECT_EQ(ReadFile("ADR.DTA"), image);
  EXPECT_FALSE(test::FileExists("ADR.NEW"));
  // The preset is the first field with a length.
  test::RunProgramHeadless({"DATEISORTIEREN"}, Type("ADR.DTA") + Keep());
  EXPECT_EQ(ReadFile("ADR.DTA"), test::DataFileImage({NameRecord(0, "a", 0), NameRecord(0, "b", 0)}));
}

TEST_F(SortCommand, MoreThan32767RecordsIsSortError9AndChangesNothing) {
  std::string image = test::DataFileImage({});
  image.reserve(static_cast<std::size_t>(32768) * kRecord);
  for (int r = 1; r <= 32767; ++r) image += NameRecord(0, "x", 0);
  WriteFile("ADR.DTA", image);
  WriteFile("ADR.MSK", test::MaskText(kNameField));
  test::RunProgramHeadless({"DATEISORTIEREN"}, Type("ADR.DTA") + Type("1"));
  EXPECT_EQ(host::ScreenLine(24), "Sort_Error: 9");
  EXPECT_TRUE(ReadFile("ADR.DTA") == image);
  EXPECT_FALSE(test::FileExists("ADR.NEW"));
  EXPECT_FALSE(test::FileExists("Kalvorin.TMP"));
}

TEST_F(SortCommand, AReadOnlyCurrentDirectoryIsSortError12AndChangesNothing) {
  // More records than the slots hold: the work file is needed.
  const std::string image = ModelDataFile(3000);
  WriteFile("ADR.DTA", image);
  WriteFile("ADR.MSK", test::MaskText(kModelFields));
  ::chmod(dir.path().c_str(), 0555);
  test::ProcessResult r =
      test::RunProcess(test::ProgramBinary(), {"DATEISORTIEREN"}, Type("ADR.DTA") + Type("1"), dir.path(), true);
  ::chmod(dir.path().c_str(), 0700);
  EXPECT_NE(r.output.find("\nSort_Error: 12\n"), std::string::npos) << r.output;
  EXPECT_TRUE(ReadFile("ADR.DTA") == image);
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_TRUE(e.path().extension() != ".NEW" && e.path().filename() != "Kalvorin.TMP") << e.path();
}

TEST_F(SortCommand, ReadsTheDataFileOnlySoAFileTheUserMayNotWriteIsSorted) {
  const std::string image = ModelDataFile(300);
  WriteFile("ADR.DTA", image);
  WriteFile("ADR.MSK", test::MaskText(kModelFields));
  WriteFile("ADR.EXT", EmptyExtFile());
  for (const char* name : {"ADR.DTA", "ADR.MSK", "ADR.EXT"}) ::chmod(name, 0444);
  ::chmod(dir.path().c_str(), 0777);
  test::RunProcess(test::ProgramBinary(), {"DATEISORTIEREN"}, Type("ADR.DTA") + Type("1"), dir.path(), true);
  EXPECT_TRUE(ReadFile("ADR.DTA") == ModelSorted(image, 0, 3));
  EXPECT_EQ(fs::status("ADR.DTA").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// ---- Sorting into another file -----------------------------------------------------

// The source: Name (8, indexed), Zahl (4, numeric), Ort (10). The target:
// Kurz (3) from Name, Nummer (4) from Zahl, Extra (5) from nothing.
const std::vector<test::FieldDef> kSourceFields = {
    {"Name", 3, 2, 15, 8, 0, 0}, {"Zahl", 4, 2, 15, 4, 2, 0}, {"Ort", 5, 2, 15, 10, 0, 0}};
const std::vector<test::FieldDef> kTargetFields = {
    {"Kurz", 3, 2, 15, 3, 0, 3}, {"Nummer", 4, 2, 15, 4, 0, 0}, {"Extra", 5, 2, 15, 5, 0, 0}};

std::string SourceRecord(const std::string& name, const std::string& number, int16_t link = 0) {
  return test::RecordImage(0, test::RecordText(kSourceFields, {name, number, "Ort"}), link);
}
std::string TargetRecord(const std::string& name, const std::string& number, int16_t link = 0) {
  return test::RecordImage(0, test::RecordText(kTargetFields, {name, number}), link);
}

class SortInto : public SortCommand {
 protected:
  void WriteSet(const std::vector<std::string>& records) {
    WriteFile("SRC.DTA", test::DataFileImage(records));
    WriteFile("SRC.MSK", test::MaskText(kSourceFields));
    WriteFile("ZIEL.MSK", test::MaskText(kTargetFields));
    WriteFile("ZIEL.TRF", "1:1\r\n2:2\r\n");
  }
  void Sort(const std::string& field, const std::string& bounds) {
    test::StartRecording(Type("SRC.DTA") + Type("ZIEL.MSK") + Type(field) + bounds);
    RunProgram({"INNEUEDATEISORTIEREN"});
  }
};

TEST_F(SortInto, TakesTheRecordsInTheRangeOfATextField) {
  WriteSet({SourceRecord("bert", "1"), SourceRecord(" Space", "2"), SourceRecord("", "3"),
            SourceRecord("Zoe", "4"), SourceRecord("\x81" "ber", "5"), SourceRecord("\xE1x", "6"),
            SourceRecord("Anna", "7"), SourceRecord("9nine", "8"), SourceRecord("max", "9"),
            SourceRecord("Mia", "10")});
  // The defaults "0" to code 154: no space, NUL or code 225 at the start.
  Sort("1", Keep() + Keep());
  EXPECT_EQ(ReadFile("ZIEL.DTA"),
            test::DataFileImage({TargetRecord("9ni", "8"), TargetRecord("Ann", "7"), TargetRecord("ber", "1"),
                                 TargetRecord("max", "9"), TargetRecord("Mia", "10"), TargetRecord("Zoe", "4"),
                                 TargetRecord("\x81" "be", "5")}));
  // The index of the target is built.
  EXPECT_EQ(test::TreeReader(ReadFile("ZIEL.1ID"), 3).Entries().size(), 7u);

  // A bound of a small m leaves out the capital M; an empty bound has no limit.
  fs::remove("ZIEL.DTA");
  Sort("1", Type("m") + Type(""));
  EXPECT_EQ(ReadFile("ZIEL.DTA"),
            test::DataFileImage({TargetRecord("max", "9"), TargetRecord("\x81" "be", "5"),
                                 TargetRecord("\xE1x", "6")}));
  test::ExpectSoundDataSet(dir.path(), "ZIEL.DTA");
}

TEST_F(SortInto, ComparesTheLeadingDigitsOfANumericField) {
  WriteSet({SourceRecord("a", "0150"), SourceRecord("b", "150"), SourceRecord("c", "1999"),
            SourceRecord("d", "2000"), SourceRecord("e", "abcd"), SourceRecord("f", "12"),
            SourceRecord("g", "100")});
  Sort("2", Type("100") + Type("199"));
  // 015 is 15; "12" and a NUL is no number; 199 of 1999 is in the range.
  EXPECT_EQ(ReadFile("ZIEL.DTA"),
            test::DataFileImage({TargetRecord("g", "100"), TargetRecord("b", "150"), TargetRecord("c", "1999")}));
}

TEST(SortKeyRange, ReadsNumbersAndTextsAsTheRangeTestDoes) {
  using namespace std::string_literals;
  struct Case {
    std::string key;
    std::string lower, upper;
    bool numeric;
    bool in;
  } cases[] = {
      {"0150", "100", "199", true, false},
      {"150\0"s, "100", "199", true, true},
      {"12\0\0"s, "100", "199", true, false},  // "12" and a NUL: not a number
      {"0007", "0", "9", true, true},  // 0 and 0
      {"9999", "\0"s, "\xFF", true, true},
      {"-5xx", "0", "9", true, true},  // "-" alone is no number
      {"4000", "0", "3", true, false},
      // Five-digit numbers are numbers, not 0.
      {"40000", "0", "50000", true, true},
      {"60000", "0", "50000", true, false},
      {"32768", "32768", "\xFF", true, true},
      {"32767", "32768", "\xFF", true, false},
      {"M", "m", "\x9A", false, false},
      {"m", "m", "\x9A", false, true},
      {"\x9A" "zz", "0", "\x9A", false, true},
      {"\x9B", "0", "\x9A", false, false},
      {"ab", "abc", "\xFF", false, false},  // a prefix of the bound is below it
      {"abd", "abc", "abd", false, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SortKeyInRange(c.key, c.numeric, c.lower, c.upper), c.in) << c.key << " " << c.lower;
}

TEST_F(SortInto, CopiesTheExtensionRecordsInTheOrderOfTheTarget) {
  auto text = [](char fill) {
    std::string r = test::Le16(0);
    for (int j = 0; j < 10; ++j) r += std::string(1, '\x05') + std::string(5, fill) + std::string(75, '\0');
    return r;
  };
  WriteSet({SourceRecord("c", "1", 2), SourceRecord("a", "2", 3), SourceRecord("d", "3", 0),
            SourceRecord("b", "4", 1), SourceRecord("e", "5", 4)});
  // Record 4 of the extension file is free: e has no text in the target.
  WriteFile("SRC.EXT", test::HeaderRecord(812, 4, 1, 0, 5) + text('1') + text('2') + text('3') +
                           test::Le16(-1) + std::string(810, 'x'));
  Sort("1", Keep() + Keep());
  EXPECT_EQ(ReadFile("ZIEL.DTA"),
            test::DataFileImage({TargetRecord("a", "2", 1), TargetRecord("b", "4", 2), TargetRecord("c", "1", 3),
                                 TargetRecord("d", "3", 0), TargetRecord("e", "5", 0)}));
  EXPECT_EQ(ReadFile("ZIEL.EXT"), test::HeaderRecord(812, -1, 0, 0, 4) + text('3') + text('1') + text('2'));
  test::ExpectSoundDataSet(dir.path(), "ZIEL.DTA");
}

TEST_F(SortInto, CopiesTheTextFilesForTheTarget) {
  WriteSet({SourceRecord("b", "1", 1), SourceRecord("a", "2", 2), SourceRecord("c", "3", 3)});
  WriteFile("SRC00001.TEX", "Bee\r\n" + std::string(300, 'x') + "\r\n");
  WriteFile("SRC00002.TEX", "Ah\r\n");
  WriteFile("ZIE00003.TEX", "old\r\n");  // c's text is missing: this one stays as it was
  Sort("1", Keep() + Keep());
  EXPECT_EQ(ReadFile("ZIEL.DTA"), test::DataFileImage({TargetRecord("a", "2", 1), TargetRecord("b", "1", 2),
                                                       TargetRecord("c", "3", 0)}));
  EXPECT_EQ(ReadFile("ZIE00001.TEX"), "Ah\r\n");
  EXPECT_EQ(ReadFile("ZIE00002.TEX"), "Bee\r\n" + std::string(255, 'x') + "\r\n");
  EXPECT_EQ(ReadFile("ZIE00003.TEX"), "old\r\n");
  EXPECT_EQ(ReadFile("SRC00001.TEX"), "Bee\r\n" + std::string(300, 'x') + "\r\n");
}

TEST_F(SortInto, WithoutRoomForTheTextsTheTargetHasNoLinks) {
  // A file system of 64 KB as the current directory: less free than the
  // reserve of the space test.
  fs::create_directory("klein");
  if (::system(("mount -t tmpfs -o size=64k tmpfs " + dir.File("klein") + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no file system of our own can be mounted here";
  struct Unmount {
    std::string path;
    ~Unmount() { (void)::system(("umount " + path).c_str()); }
  } unmount{dir.File("klein")};
  fs::current_path("klein");
  WriteSet({SourceRecord("b", "1", 1), SourceRecord("a", "2", 2)});
  WriteFile("SRC00001.TEX", "Bee\r\n");
  Sort("1", Keep() + Keep());
  EXPECT_TRUE(test::MessageShown(42));
  EXPECT_EQ(ReadFile("ZIEL.DTA"), test::DataFileImage({TargetRecord("a", "2", 0), TargetRecord("b", "1", 0)}));
  EXPECT_FALSE(test::FileExists("ZIE00001.TEX"));
  fs::current_path(dir.path());
}

TEST_F(SortInto, RefusesAnExistingTargetDataFile) {
  WriteSet({SourceRecord("b", "1"), SourceRecord("a", "2")});
  const std::string target = test::DataFileImage({TargetRecord("old", "1")});
  WriteFile("ZIEL.DTA", target);
  const std::string source = ReadFile("SRC.DTA");
  Sort("1", Keep() + Keep());
  EXPECT_TRUE(test::MessageShown(9));
  EXPECT_EQ(ReadFile("ZIEL.DTA"), target);
  EXPECT_EQ(ReadFile("SRC.DTA"), source);
  EXPECT_FALSE(test::FileExists("ZIEL.1ID"));
  // The source's own mask names the source's data file.
  test::StartRecording(Type("SRC.DTA") + Type("SRC.MSK"));
  RunProgram({"/SORTINTO"});
  EXPECT_TRUE(test::MessageShown(9));
  EXPECT_EQ(ReadFile("SRC.DTA"), source);
}

TEST_F(SortInto, RefusesTheSourceItselfByAnyOtherSpelling) {
  WriteSet({SourceRecord("b", "1", 1), SourceRecord("a", "2", 0)});
  WriteFile("SRC.EXT", test::HeaderRecord(812, -1, 0, 0, 2) + test::Le16(0) + std::string(810, 'T'));
  fs::create_directory("sub");
  const std::string source = ReadFile("SRC.DTA");
  const std::string ext = ReadFile("SRC.EXT");
  const std::vector<std::string> before = {"SRC.DTA", "SRC.EXT", "SRC.MSK", "ZIEL.MSK", "ZIEL.TRF", "sub"};
  // The source's data file picked as the target, by its name, in another
  // case, through another path.
  for (const std::string& target :
       std::vector<std::string>{"SRC.DTA", "src.dta", "./SRC.DTA", "sub/../SRC.DTA", dir.File("SRC.DTA")}) {
    test::StartRecording(Type("SRC.DTA") + Type(target));
    RunProgram({"/SORTINTO"});
    EXPECT_TRUE(test::MessageShown(9)) << target;
    EXPECT_EQ(ReadFile("SRC.DTA"), source) << target;
    EXPECT_EQ(ReadFile("SRC.EXT"), ext) << target;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& n) { return n.rfind("KALVOST", 0) == 0; }),
                names.end());
    EXPECT_EQ(names, before) << target;
  }
}

TEST_F(SortInto, NeverWritesOverTheTextsOfAnotherDataSet) {
  // SRC and SRCNEU share the first three letters, so SRCNEU's texts would
  // have SRC's names.
  WriteSet({SourceRecord("b", "1", 1), SourceRecord("a", "2", 2), SourceRecord("c", "3", 0)});
  WriteFile("SRCNEU.MSK", test::MaskText(kTargetFields));
  WriteFile("SRC00001.TEX", "Bee\r\n");
  WriteFile("SRC00002.TEX", "Ah\r\n");
  const std::string source = ReadFile("SRC.DTA");
  test::StartRecording(Type("SRC.DTA") + Type("SRCNEU.MSK") + Type("1") + Keep() + Keep());
  RunProgram({"/SORTINTO"});
  EXPECT_EQ(ResultLine(), "kalvost: /SORTINTO: SRC00001.TEX: gibt es schon: wohl Text anderer SRC...-Daten");
  EXPECT_EQ(ReadFile("SRC00001.TEX"), "Bee\r\n");
  EXPECT_EQ(ReadFile("SRC00002.TEX"), "Ah\r\n");
  EXPECT_EQ(ReadFile("SRC.DTA"), source);
  // Nothing of the target is left.
  EXPECT_FALSE(test::FileExists("SRCNEU.DTA"));
  EXPECT_FALSE(test::FileExists("SRCNEU.1ID"));
}

TEST_F(SortInto, AStaleExtensionFileOfTheTargetDoesNotDecideItsTexts) {
  // A ZIEL.EXT left from an earlier data set of that name would make the
  // target's links name its records.
  const std::string stale = test::HeaderRecord(812, -1, 0, 0, 2) + test::Le16(0) + std::string(810, 'S');
  WriteSet({SourceRecord("b", "1", 1), SourceRecord("a", "2", 0)});
  WriteFile("SRC00001.TEX", "Bee\r\n");
  WriteFile("ZIEL.EXT", stale);
  Sort("1", Keep() + Keep());
  EXPECT_EQ(ReadFile("ZIEL.DTA"), test::DataFileImage({TargetRecord("a", "2", 0), TargetRecord("b", "1", 2)}));
  EXPECT_FALSE(test::FileExists("ZIEL.EXT"));
  EXPECT_EQ(ReadFile("ZIE00002.TEX"), "Bee\r\n");
  EXPECT_EQ(ReadFile("ZIEL.EXT.1"), stale);  // kept, under another name

  // From the limited form the target gets an extension file of its own.
  fs::remove("ZIEL.DTA");
  fs::remove("ZIE00002.TEX");
  WriteFile("ZIEL.EXT", stale);
  WriteFile("SRC.EXT", test::HeaderRecord(812, -1, 0, 0, 2) + test::Le16(0) + std::string(810, 'T'));
  Sort("1", Keep() + Keep());
  EXPECT_EQ(ReadFile("ZIEL.DTA"), test::DataFileImage({TargetRecord("a", "2", 0), TargetRecord("b", "1", 1)}));
  EXPECT_EQ(ReadFile("ZIEL.EXT"), test::HeaderRecord(812, -1, 0, 0, 2) + test::Le16(0) + std::string(810, 'T'));
  EXPECT_EQ(ReadFile("ZIEL.EXT.1"), stale);
  EXPECT_EQ(ReadFile("ZIEL.EXT.2"), stale);
}

TEST(SortIntoSample, PostcodesAboveThe16BitRangeAreNumbers) {
  TempDir dir;
  test::InstallResources(dir.path());
  for (const auto& e : fs::directory_iterator(std::string(KALVOST_SOURCE_DIR) + "/examples"))
    fs::copy_file(e.path(), e.path().filename());
  fs::copy_file("ADRESSEN.MSK", "PLZ.MSK");
  // The records in use whose postcode (field 4, 5 digits at text position
  // 86) is at most 50 000.
  const std::string data = ReadFile("ADRESSEN.DTA");
  int inRange = 0, inUse = 0;
  for (std::size_t at = kRecord; at + kRecord <= data.size(); at += kRecord) {
    if (test::ReadLe16(data.substr(at, 2), 0) != 0) continue;
    ++inUse;
    std::string plz = data.substr(at + 2 + 85, 5);
    // One record has no postcode: not a number, which counts as 0.
    if (plz.find_first_not_of("0123456789") != std::string::npos || std::stol(plz) <= 50000) ++inRange;
  }
  ASSERT_GT(inRange, 100);
  ASSERT_LT(inRange, inUse);
  test::StartRecording(Type("ADRESSEN.DTA") + Type("PLZ.MSK") + Type("4") + Keep() + Type("50000"));
  RunProgram({"/SORTINTO"});
  const std::string sorted = ReadFile("PLZ.DTA");
  ASSERT_EQ(static_cast<int>(sorted.size() / kRecord) - 1, inRange);
  for (std::size_t at = 2 * kRecord; at + kRecord <= sorted.size(); at += kRecord)
    EXPECT_LE(std::stol(sorted.substr(at + 2 + 85, 5)), 50000);
}

}  // namespace
}  // namespace kalvost
