// EXPORT: the line builder, and the whole command on hand-built data sets
// and on the sample database.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "exchange/export_line.h"
#include "exchange_fixtures.h"
#include "platform/block_cache.h"
#include "platform/screen.h"
#include "platform/strings.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "schema/mask.h"
#include "shell/startup.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using test::Keep;
using test::TempDir;
using test::Type;

// Name (12, indexed with 6-character keys), Vorname (10), Ort (8), a field
// of length 0, PLZ (5).
std::vector<test::FieldDef> AdrFields(bool indexed) {
  return {{"Name", 3, 2, 15, 12, 0, indexed ? 6 : 0},
          {"Vorname", 4, 2, 15, 10, 0, 0},
          {"Ort", 5, 2, 15, 8, 0, 0},
          {"Leer", 6, 2, 15, 0, 0, 0},
          {"PLZ", 7, 2, 15, 5, 2, 0}};
}

struct Person {
  std::string name, firstName, plz;
};

// Record 5 is free; record 4 has no name at all (its field is all NUL).
const std::map<int, Person> kPeople = {
    {1, {"Mueller", "Hans", "12345"}},     {2, {"Nadler", "Eva   ", "54321"}},
    {3, {" Abel", " Karl", "11111"}},      {4, {"", "Otto", "22222"}},
    {6, {"mueller", "Ida", "33333"}},      {7, {"\x8Erger", "Udo", "44444"}},
    {8, {"\x84rger", "Uta", "55555"}},     {9, {"!Bang", "Bo", "66666"}},
    {10, {"\x9A" "bel", "Ulf", "77777"}},  {11, {"\x9B" "Cent", "Cy", "88888"}},
    {12, {"Zander", "Zoe", "99999"}},      {13, {"Muster-Z", "Max", "13131"}},
    {14, {"Muster-A", "Moritz", "14141"}},
};

// The lines of the template 1+2/5/ with ";" by the line builder's rules:
// NULs dropped, one leading space dropped, one of trailing spaces dropped.
const std::map<int, std::string> kLines = {
    {1, "Mueller Hans;12345;"},   {2, "Nadler Eva  ;54321;"},     {3, "Abel Karl;11111;"},
    {4, "Otto;22222;"},           {6, "mueller Ida;33333;"},      {7, "\x8Erger Udo;44444;"},
    {8, "\x84rger Uta;55555;"},   {9, "!Bang Bo;66666;"},         {10, "\x9A" "bel Ulf;77777;"},
    {11, "\x9B" "Cent Cy;88888;"}, {12, "Zander Zoe;99999;"},     {13, "Muster-Z Max;13131;"},
    {14, "Muster-A Moritz;14141;"},
};

// ADR (Name indexed) and LISTE (the same records, no index) in the current
// directory; `more` are records 15 on.
void WriteFixture(const std::vector<std::string>& more = {}) {
  std::vector<std::string> records;
  for (int r = 1; r <= 14; ++r) {
    auto it = kPeople.find(r);
    if (it == kPeople.end()) {
      records.push_back(test::RecordImage(-1, ""));
      continue;
    }
    const Person& p = it->second;
    records.push_back(test::RecordImage(0, test::RecordText(AdrFields(true), {p.name, p.firstName, "Bonn", "", p.plz})));
  }
  records.insert(records.end(), more.begin(), more.end());
  std::string data = test::DataFileImage(records, 5, 1);
  test::WriteFile("ADR.DTA", data);
  test::WriteFile("ADR.MSK", test::MaskText(AdrFields(true)));
  // The index as the rebuild makes it: upper-cased keys cut to 6, in key
  // order, equal keys by record number; no entry for the empty name.
  test::WriteFile("ADR.1ID", test::IndexFileImage(6, {{" ABEL", 3},
                                                      {"!BANG", 9},
                                                      {"MUELLE", 1},
                                                      {"MUELLE", 6},
                                                      {"MUSTER", 13},
                                                      {"MUSTER", 14},
                                                      {"NADLER", 2},
                                                      {"ZANDER", 12},
                                                      {"\x84RGER", 8},
                                                      {"\x8ERGER", 7},
                                                      {"\x9A" "BEL", 10},
                                                      {"\x9B" "CENT", 11}}));
  test::WriteFile("LISTE.DTA", data);
  test::WriteFile("LISTE.MSK", test::MaskText(AdrFields(false)));
}

std::string ExportKeys(const std::string& data, const std::string& output, const std::string& templateKeys,
                       const std::string& separator, const std::string& field, const std::string& lower,
                       const std::string& upper) {
  return Type(data) + Type(output) + templateKeys + separator + field + lower + upper;
}

std::string Lines(const std::vector<int>& records) {
  std::string text;
  for (int r : records) text += kLines.at(r) + "\r\n";
  return text;
}

// ---- The line builder -------------------------------------------------------

MaskTable BuilderMask() {
  MaskTable mask;
  mask.fields[1].textOffset = 1;
  const char* lines[] = {"Name@3@2@15@12@0@6@@", "Vorname@4@2@15@10@0@0@@", "Ort@5@2@15@8@0@0@@",
                         "Leer@6@2@15@0@0@0@@", "PLZ@7@2@15@5@2@0@@"};
  for (int i = 1; i <= 5; ++i) ReadFieldLine(mask, i, lines[i - 1]);
  mask.fieldCount = 5;
  return mask;
}

TEST(ExportLine, FollowsTheTemplateRules) {
  MaskTable mask = BuilderMask();
  std::string text = test::RecordText(AdrFields(true), {"Mueller", "Eva   ", std::string("Bo\0nn", 5), "", "12345"});
  struct Case {
    std::string templateText, separator, line;
  } cases[] = {
      {"1+2/5/", ";", "Mueller Eva  ;12345;"},
      {"1/2/", " | ", "Mueller | Eva    | "},  // a longer separator keeps the spaces before it
      {"3/", ";", "Bonn;"},                    // NULs inside a value are dropped
      {"1//", ";", "Mueller;Mueller;"},        // a second "/" repeats the field
      {"/1/", ";", ";Mueller;"},               // before any number: an empty column
      {"+1/", ";", "Mueller;"},                // ... or nothing before a "+"
      {"0/1/6/", ";", ";Mueller;;"},           // numbers that name no field: empty columns
      {"99999/4/", ";", ";;"},                 // too large for 16 bits; a field of length 0
      {"2+2/", ";", "Eva   Eva  ;"},           // a "+" after trailing spaces adds no space
  };
  for (const Case& c : cases) {
    std::string line;
    exchange::BuildExportLine(line, c.templateText, c.separator, mask, text.data());
    EXPECT_EQ(line, c.line) << c.templateText;
  }
}

TEST(ExportLine, DropsEveryNulOfALongValue) {
  // Field 1 is 12 wide: a text after the NULs, within the last word or
  // further in, must not be taken for the padding.
  MaskTable mask = BuilderMask();
  struct Case {
    std::string value, line;
  } cases[] = {
      {std::string("Mu\0\0\0\0\0\0\0\0ll", 12), "Mull;"},
      {std::string("M\0\0\0\0\0\0\0\0\0\0x", 12), "Mx;"},
      {std::string("Mu\0ller\0\0\0\0", 12), "Muller;"},
      {std::string("\0\0\0\0\0\0\0\0\0\0\0y", 12), "y;"},
      {"ABCDEFGHIJKL", "ABCDEFGHIJKL;"},
      // Codes above 127 and 1 next to the NULs are text, not padding.
      {std::string("\x81\x94\x84\x01\x80\xff\x01\x81\x84\0\0\0", 12), "\x81\x94\x84\x01\x80\xff\x01\x81\x84;"},
      {std::string("\xe1\x01\0\x01\0\0\0\0\0\0\0\0", 12), "\xe1\x01\x01;"},
  };
  for (const Case& c : cases) {
    std::string text = test::RecordText(AdrFields(true), {c.value});
    std::string line;
    exchange::BuildExportLine(line, "1/", ";", mask, text.data());
    EXPECT_EQ(line, c.line);
  }
}

TEST(ExportLine, IsCutAt255Characters) {
  MaskTable mask = BuilderMask();
  std::string text = test::RecordText(AdrFields(true), {"ABCDEFGHIJKL"});
  std::string templateText;
  for (int i = 0; i < 30; ++i) templateText += "1/";
  std::string line;
  exchange::BuildExportLine(line, templateText, ";", mask, text.data());
  std::string full;
  for (int i = 0; i < 30; ++i) full += "ABCDEFGHIJKL;";
  EXPECT_EQ(line, full.substr(0, 255));
}

// ---- The whole command -------------------------------------------------------

class ExportCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InstallResources(dir.path());
    WriteFixture();
  }
  std::string Run(const std::string& keys) {
    fs::remove(dir.File("OUT.TXT"));
    test::RunProgramHeadless({"EXPORT"}, keys);
    return test::FileExists(dir.File("OUT.TXT")) ? test::ReadFile(dir.File("OUT.TXT")) : "<none>";
  }
  TempDir dir;
};

TEST_F(ExportCommand, WritesTheTemplateLinesInIndexOrderOrRecordOrder) {
  std::string indexed = Run(ExportKeys("ADR.DTA", "OUT", Type("1+2/5/"), Keep(), Keep(), Keep(), Keep()));
  EXPECT_EQ(indexed, Lines({1, 6, 13, 14, 2, 12, 8, 7, 10}));
  std::string plain = Run(ExportKeys("LISTE.DTA", "OUT", Type("1+2/5/"), Keep(), Keep(), Keep(), Keep()));
  EXPECT_EQ(plain, Lines({1, 2, 6, 7, 8, 10, 12, 13, 14}));
}

TEST_F(ExportCommand, SelectsTheRange) {
  const std::string cleared = Type("");
  struct Case {
    const char* what;
    std::string lower, upper;
    std::vector<int> byIndex, byRecord;
  } cases[] = {
      // Below "0" (space, "!") and above code 154 stay out; the all-NUL name
      // only with a cleared lower bound, and then by the index too: first,
      // where the empty key sorts, though the index has no entry for it.
      {"cleared lower bound", cleared, Keep(), {4, 3, 9, 1, 6, 13, 14, 2, 12, 8, 7, 10}, {1, 2, 3, 4, 6, 7, 8, 9, 10, 12, 13, 14}},
      {"both cleared", cleared, cleared, {4, 3, 9, 1, 6, 13, 14, 2, 12, 8, 7, 10, 11}, {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {"upper bound M", Keep(), Type("M"), {1, 6, 13, 14}, {1, 6, 13, 14}},
      {"a-z across case", Type("mueller"), Type("MUELLER"), {1, 6}, {1, 6}},
      {"lower-case umlaut", Type("\xC3\xA4"), Type("\xC3\xA4"), {8}, {8}},   // ä
      {"upper-case umlaut", Type("\xC3\x84"), Type("\xC3\x84"), {7}, {7}},   // Ä
      // The index keys are 6 characters, the bound 8: Muster-Z (above) comes
      // before Muster-A (inside) under the one key MUSTER.
      {"bound longer than the key", Keep(), Type("Muster-M"), {1, 6, 14}, {1, 6, 14}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(ExportKeys("ADR.DTA", "OUT", Type("1+2/5/"), Keep(), Keep(), c.lower, c.upper)), Lines(c.byIndex))
        << c.what;
    EXPECT_EQ(Run(ExportKeys("LISTE.DTA", "OUT", Type("1+2/5/"), Keep(), Keep(), c.lower, c.upper)), Lines(c.byRecord))
        << c.what;
  }
}

TEST_F(ExportCommand, SelectsByANonIndexedField) {
  // PLZ from 20000 to 6: by record order, compared on one character.
  EXPECT_EQ(Run(ExportKeys("ADR.DTA", "OUT", Type("1+2/5/"), Keep(), Type("5"), Type("20000"), Type("6"))),
            Lines({2, 4, 6, 7, 8, 9}));
}

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, next; (next = text.find('\n', at)) != std::string::npos; at = next + 1)
    lines.push_back(text.substr(at, next - at + 1));
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST_F(ExportCommand, TakesTheRecordsWithoutAnIndexEntryFirstWhenTheLowerBoundIsCleared) {
  // Beside the empty name (4), records the index has no entry for: a name
  // that begins with NUL (15), and records that hold nothing but a control
  // character (16) or "@" (17). The index is the rebuild's own.
  const std::vector<test::FieldDef> fields = AdrFields(true);
  WriteFixture({test::RecordImage(0, test::RecordText(fields, {std::string("\0Rest", 5), "Rita", "Bonn", "", "15151"})),
                test::RecordImage(0, test::RecordText(fields, {"\x01"})),
                test::RecordImage(0, test::RecordText(fields, {"@", "@@"}))});
  test::RunProgramHeadless({"RESTOREINDEX"}, Type("ADR.DTA"));
  ASSERT_EQ(test::LeafIndexEntries(test::ReadFile("ADR.1ID"), 6).size(), 12u);
  std::map<int, std::string> lines = kLines;
  lines.insert({{15, "Rest Rita;15151;"}, {16, "\x01;;"}, {17, "@ @@;;"}});
  auto text = [&](const std::vector<int>& records) {
    std::string out;
    for (int r : records) out += lines.at(r) + "\r\n";
    return out;
  };
  const std::string cleared = Type("");
  struct Case {
    const char* what;
    std::string upper;
    std::vector<int> byIndex, byRecord;
  } cases[] = {
      {"both cleared", cleared, {4, 15, 16, 17, 3, 9, 1, 6, 13, 14, 2, 12, 8, 7, 10, 11},
       {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
      {"upper bound M", Type("M"), {4, 15, 16, 17, 3, 9, 1, 6, 13, 14}, {1, 3, 4, 6, 9, 13, 14, 15, 16, 17}},
  };
  for (const Case& c : cases) {
    std::string byIndex = Run(ExportKeys("ADR.DTA", "OUT", Type("1+2/5/"), Keep(), Keep(), cleared, c.upper));
    std::string byRecord = Run(ExportKeys("LISTE.DTA", "OUT", Type("1+2/5/"), Keep(), Keep(), cleared, c.upper));
    EXPECT_EQ(byIndex, text(c.byIndex)) << c.what;
    EXPECT_EQ(byRecord, text(c.byRecord)) << c.what;
    EXPECT_EQ(SortedLines(byIndex), SortedLines(byRecord)) << c.what;
  }
}

TEST_F(ExportCommand, AnIndexOfManyPagesGivesTheLinesOfTheWalkEntryByEntry) {
  // 700 records, so that the index has inner pages and many leaves (and
  // 9 000, a data file large enough to be read through a map, and 24 000,
  // whose index is read through a map too): few
  // names (long runs of equal keys), free records, empty names, and after
  // the rebuild two entries gone stale (a record freed, a name emptied).
  // The lines are those of the walk written out plainly: the records without
  // an entry in record order, then the entries in key and record order,
  // each record in use and with an entry by now once.
  for (const int count : {700, 9000, 24000}) {
    SCOPED_TRACE(count);
    const std::vector<test::FieldDef> fields = AdrFields(true);
    const char* names[] = {"Mueller", "meier", "Abel", "Zander", "Muster-Z", "Muster-A", "\x84rger", "Ober"};
    std::map<int, std::string> nameOf;
    std::vector<std::string> records;
    for (int r = 1; r <= count; ++r) {
      if (r % 7 == 0) {
        records.push_back(test::RecordImage(-1, ""));
        continue;
      }
      std::string name = r % 11 == 0 ? "" : names[(r * 5) % 8];
      nameOf[r] = name;
      records.push_back(test::RecordImage(0, test::RecordText(fields, {name, "", "", "", std::to_string(10000 + r)})));
    }
    test::WriteFile("VIEL.DTA", test::DataFileImage(records));
    test::WriteFile("VIEL.MSK", test::MaskText(fields));
    test::RunProgramHeadless({"RESTOREINDEX"}, Type("VIEL.DTA"));
    ASSERT_GT(test::ReadFile("VIEL.1ID").size(), 40u * (16 * (6 + 5) + 3));
    if (count == 24000) {
      ASSERT_GE(test::ReadFile("VIEL.1ID").size(), static_cast<std::size_t>(host::kMappedFileBytes));
    }
    std::vector<std::pair<std::string, int>> entries;
    for (const auto& [r, name] : nameOf)
      if (!name.empty()) entries.emplace_back(UpperCase(name).substr(0, 6), r);
    std::sort(entries.begin(), entries.end());
    records[30 - 1] = test::RecordImage(-1, "");
    nameOf.erase(30);
    records[40 - 1] = test::RecordImage(0, test::RecordText(fields, {"", "", "", "", "10040"}));
    nameOf[40] = "";
    test::WriteFile("VIEL.DTA", test::DataFileImage(records));
    auto line = [&nameOf](int r) { return nameOf.at(r) + ";" + std::to_string(10000 + r) + ";\r\n"; };
    std::string expected;
    for (const auto& [r, name] : nameOf)
      if (name.empty()) expected += line(r);
    for (const auto& [key, r] : entries)
      if (nameOf.count(r) != 0 && !nameOf.at(r).empty()) expected += line(r);
    EXPECT_EQ(Run(ExportKeys("VIEL.DTA", "OUT", Type("1/5/"), Keep(), Keep(), Type(""), Type(""))), expected);
  }
}

TEST_F(ExportCommand, TheResultLineTellsTheRecordsInUseWhenTheRangeLeavesSomeOut) {
  const std::string cleared = Type("");
  struct Case {
    std::string lower, upper;
    const char* line;
  } cases[] = {
      {Keep(), Type("M"),
       "kalvost: EXPORT: 4 Zeilen nach OUT.TXT geschrieben (13 S\x84tze "
       "belegt)"},
      {Type("X"), Type("Y"),
       "kalvost: EXPORT: 0 Zeilen nach OUT.TXT geschrieben (13 S\x84tze "
       "belegt)"},
      {cleared, cleared, "kalvost: EXPORT: 13 Zeilen nach OUT.TXT geschrieben"},  // none left out
  };
  for (const Case& c : cases) {
    for (const char* data : {"ADR.DTA", "LISTE.DTA"}) {
      Run(ExportKeys(data, "OUT", Type("1/"), Keep(), Keep(), c.lower, c.upper));
      EXPECT_EQ(ResultLine(), c.line) << data;
    }
  }
}

TEST_F(ExportCommand, WritesNothingWhenCancelledOrOutOfRange) {
  const std::string esc = test::keys::kEsc;
  const std::string templ = Type("1/");
  struct Case {
    const char* what;
    std::string keys;
  } cases[] = {
      {"Esc in the picker", esc},
      {"Esc at the name", Type("ADR.DTA") + esc},
      {"empty name", Type("ADR.DTA") + Keep()},
      {"Esc at the template", Type("ADR.DTA") + Type("OUT") + esc},
      {"Esc at the separator", Type("ADR.DTA") + Type("OUT") + templ + esc},
      {"Esc at the field", Type("ADR.DTA") + Type("OUT") + templ + Keep() + esc},
      {"field 0", ExportKeys("ADR.DTA", "OUT", templ, Keep(), Type("0"), Keep(), Keep())},
      {"field 6", ExportKeys("ADR.DTA", "OUT", templ, Keep(), Type("6"), Keep(), Keep())},
      {"Esc at the lower bound", Type("ADR.DTA") + Type("OUT") + templ + Keep() + Keep() + esc},
      {"Esc at the upper bound", Type("ADR.DTA") + Type("OUT") + templ + Keep() + Keep() + Keep() + esc},
      {"lower above upper", ExportKeys("ADR.DTA", "OUT", templ, Keep(), Keep(), Type("Z"), Type("A"))},
      {"no data file", Type("KEINE.DTA") + esc},
      {"not a data file", Type("ADR.MSK") + Type("OUT") + templ},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.keys), "<none>") << c.what;
}

TEST_F(ExportCommand, KeepsAnExistingOutputFile) {
  test::WriteFile("OUT.TXT", "alt\r\n");
  test::StartRecording(ExportKeys("ADR.DTA", "OUT", Type("1/"), Keep(), Keep(), Keep(), Keep()));
  RunProgram({"EXPORT"});
  EXPECT_EQ(test::ReadFile("OUT.TXT"), "alt\r\n");
  bool shown = std::any_of(test::Snapshots().begin(), test::Snapshots().end(), [](const host::ScreenGrid& g) {
    return test::SnapshotText(g, 24, 1, static_cast<int>(Message(9).size())) == Message(9);
  });
  EXPECT_TRUE(shown);
}

TEST_F(ExportCommand, ReportsAnOutputFileThatCannotBeMade) {
  // A directory of that name is no file, so the name counts as free; the
  // create fails and says so.
  fs::create_directory(dir.File("SUB.TXT"));
  test::StartRecording(ExportKeys("ADR.DTA", "SUB.TXT", Type("1/"), Keep(), Keep(), Keep(), Keep()));
  RunProgram({"EXPORT"});
  bool shown = std::any_of(test::Snapshots().begin(), test::Snapshots().end(), [](const host::ScreenGrid& g) {
    return test::SnapshotText(g, 24, 1, static_cast<int>(Message(10).size())) == Message(10);
  });
  EXPECT_TRUE(shown);
  EXPECT_TRUE(fs::is_directory(dir.File("SUB.TXT")));
}

std::vector<std::string> DirectoryNames(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ExportCommand, EndsWithARunErrorWhenTheDiskIsFull) {
  std::string data = test::ReadFile("ADR.DTA");
  data.replace(6, 2, test::Le16(0));  // a stale stored length: a reading job leaves it
  test::WriteFile("ADR.DTA", data);
  const std::vector<std::string> before = DirectoryNames(dir.path());
  std::string screen;
  {
    test::FileSizeLimit limit(16);
    screen = test::RunProgramHeadless(
        {"EXPORT"}, ExportKeys("ADR.DTA", "FULL.TXT", Type("1/"), Keep(), Keep(), Type(""), Type("")));
  }
  std::vector<std::string> lines;
  for (std::size_t at = 0, next; (next = screen.find('\n', at)) != std::string::npos; at = next + 1)
    lines.push_back(screen.substr(at, next - at));
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[23], "DOS Fehler: 101");
  // The data file was only read, and no part of the output is left behind,
  // so a second try makes the file.
  EXPECT_EQ(test::ReadFile("ADR.DTA"), data);
  EXPECT_EQ(DirectoryNames(dir.path()), before);
  test::RunProgramHeadless({"EXPORT"},
                           ExportKeys("ADR.DTA", "FULL.TXT", Type("1/"), Keep(), Keep(), Type(""), Type("")));
  std::string again = test::ReadFile("FULL.TXT");
  EXPECT_EQ(std::count(again.begin(), again.end(), '\n'), 13);  // every record in use
}

TEST_F(ExportCommand, AnEmptyDataFileGivesAnEmptyFile) {
  test::WriteFile("ADR.DTA", test::DataFileImage({}));
  test::WriteFile("ADR.1ID", test::IndexFileImage(6, {}));
  EXPECT_EQ(Run(ExportKeys("ADR.DTA", "OUT", Type("1+2/5/"), Keep(), Keep(), Keep(), Keep())), "");
}

TEST_F(ExportCommand, AppendsTxtAndTheClosingSlash) {
  test::RunProgramHeadless({"/export"}, ExportKeys("ADR.DTA", "OUT", Type("1+2/5"), Keep(), Keep(), Keep(), Type("M")));
  EXPECT_EQ(test::ReadFile("OUT.TXT"), Lines({1, 6, 13, 14}));
}

// ---- The sample database -----------------------------------------------------

class ExportSample : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InstallResources(dir.path());
    for (const auto& entry : fs::directory_iterator(std::string(KALVOST_SOURCE_DIR) + "/examples"))
      if (entry.path().stem() == "ADRESSEN") fs::copy_file(entry.path(), dir.File(entry.path().filename().string()));
    if (!test::FileExists(dir.File("ADRESSEN.DTA"))) GTEST_SKIP() << "no sample database";
    records = test::LiveRecords(test::ReadFile("ADRESSEN.DTA"));
  }
  static std::string Name(const std::string& text) {
    std::string name = text.substr(0, 30);
    return name.substr(0, name.find('\0'));
  }
  TempDir dir;
  std::vector<std::pair<int, std::string>> records;
};

TEST_F(ExportSample, ExportsByTheNameIndexInKeyOrder) {
  test::RunProgramHeadless({"EXPORT"}, ExportKeys("ADRESSEN.DTA", "NAMEN", Type("1/"), Keep(), Keep(), Keep(), Keep()));
  // The index order: the names upper-cased and cut to the key length 10,
  // equal keys by record number; the one record without a name is left out.
  std::vector<std::pair<std::string, int>> order;
  for (const auto& [no, text] : records)
    if (!Name(text).empty()) order.emplace_back(UpperCase(Name(text)).substr(0, 10), no);
  std::sort(order.begin(), order.end());
  std::map<int, std::string> names;
  for (const auto& [no, text] : records) names[no] = Name(text);
  std::string expected;
  for (const auto& entry : order) expected += names[entry.second] + ";\r\n";
  ASSERT_GT(order.size(), 300u);
  EXPECT_EQ(test::ReadFile("NAMEN.TXT"), expected);
}

TEST_F(ExportSample, ClearedBoundsTakeEveryRecordByTheIndexAsInRecordOrder) {
  // LISTE: the sample with Name not indexed (its other indexes beside it).
  std::string mask = test::ReadFile("ADRESSEN.MSK");
  const std::string indexedName = "Name@4@3@18@30@0@10@@";
  ASSERT_NE(mask.find(indexedName), std::string::npos);
  mask.replace(mask.find(indexedName), indexedName.size(), "Name@4@3@18@30@0@0@@");
  test::WriteFile("LISTE.MSK", mask);
  fs::copy_file("ADRESSEN.DTA", "LISTE.DTA");
  for (const char* index : {"4ID", "5ID", "9ID"}) fs::copy_file(std::string("ADRESSEN.") + index, std::string("LISTE.") + index);
  const std::string cleared = Type("");
  std::string lines[2];
  const char* data[2] = {"ADRESSEN.DTA", "LISTE.DTA"};
  for (int i = 0; i < 2; ++i) {
    test::RunProgramHeadless({"EXPORT"}, ExportKeys(data[i], "ALLE" + std::to_string(i), Type("1+2/5/"), Keep(), Keep(),
                                                    cleared, cleared));
    lines[i] = test::ReadFile("ALLE" + std::to_string(i) + ".TXT");
    EXPECT_EQ(ResultLine(), "kalvost: EXPORT: " + GroupedNumber(static_cast<long>(records.size())) +
                                " Zeilen nach ALLE" + std::to_string(i) + ".TXT geschrieben")
        << data[i];
  }
  EXPECT_EQ(SortedLines(lines[0]), SortedLines(lines[1]));
  EXPECT_EQ(SortedLines(lines[0]).size(), records.size());
}

TEST_F(ExportSample, UpperBoundMTakesMuellerAndNotNadler) {
  test::RunProgramHeadless({"EXPORT"}, ExportKeys("ADRESSEN.DTA", "BIS-M", Type("1+2/5/"), Keep(), Keep(), Keep(), Type("M")));
  std::string out = test::ReadFile("BIS-M.TXT");
  int expected = 0;
  for (const auto& [no, text] : records) {
    std::string name = Name(text);
    if (!name.empty() && CompareNoCase(name.substr(0, 1), "M") <= 0 && CompareNoCase(name, "0") >= 0) ++expected;
  }
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), expected);
  // Every Mueller with its first name and town, no Nadler.
  int muellers = 0;
  for (const auto& [no, text] : records) {
    if (Name(text) != "Mueller") continue;
    ++muellers;
    std::string first = text.substr(30, 25);
    std::string town = text.substr(90, 25);
    std::string line = "Mueller " + first.substr(0, first.find('\0')) + ";" + town.substr(0, town.find('\0')) + ";\r\n";
    EXPECT_NE(out.find(line), std::string::npos) << line;
  }
  EXPECT_GT(muellers, 0);
  EXPECT_EQ(out.find("Nadler"), std::string::npos);
}

}  // namespace
}  // namespace kalvost
