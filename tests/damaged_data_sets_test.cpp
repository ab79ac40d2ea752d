// Data sets as users bring them: copied by old tools, left behind by a
// crash, cut off by a full disk. Whole commands are run on them: what can be
// read is read, and what cannot is refused with the file's name and what
// mends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "exchange_fixtures.h"
#include "platform/screen.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "shell/startup.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using test::Keep;
using test::ReadFile;
using test::TempDir;
using test::Type;
using test::WriteFile;

// ADR: Name (10, indexed by 10 characters), Ort (8).
std::vector<test::FieldDef> Fields(int keyLength = 10) {
  return {{"Name", 3, 2, 15, 10, 0, keyLength}, {"Ort", 4, 2, 15, 8, 0, 0}};
}

std::string Live(const std::string& name, const std::string& place) {
  return test::RecordImage(0, test::RecordText(Fields(), {name, place}));
}

// Records 1, 2 and 4 in use, record 3 on the free list.
std::vector<std::string> Records(int16_t freeLink = -1) {
  return {Live("Zoll", "Kiel"), Live("Abel", "Bonn"), test::RecordImage(freeLink, "frei"), Live("Berg", "Ulm")};
}

const std::string kRecordOrder = "Zoll;Kiel;\r\nAbel;Bonn;\r\nBerg;Ulm;\r\n";
const std::string kNameOrder = "Abel;Bonn;\r\nBerg;Ulm;\r\nZoll;Kiel;\r\n";
const std::vector<std::pair<std::string, int>> kIndexEntries = {{"ABEL", 2}, {"BERG", 4}, {"ZOLL", 1}};

std::set<std::string> Files(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class DamagedDataSet : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InstallResources(dir.path());
    WriteFile("ADR.MSK", test::MaskText(Fields()));
  }
  // EXPORT of every record, Name and Ort, by the name index or in record
  // order; the output, or "<none>".
  std::string Export(bool byIndex) {
    fs::remove("OUT.TXT");
    test::RunProgramHeadless({"EXPORT"}, Type("ADR.DTA") + Type("OUT") + Type("1/2/") + Keep() +
                                             Type(byIndex ? "1" : "2") + Type("") + Type(""));
    return test::FileExists("OUT.TXT") ? ReadFile("OUT.TXT") : "<none>";
  }
  void RestoreIndex() { test::RunProgramHeadless({"RESTOREINDEX"}, Type("ADR.DTA")); }
  void Import(const std::string& lines) {
    WriteFile("NEU.TXT", lines);
    test::RunProgramHeadless({"IMPORT"}, Type("NEU.TXT") + Type("ADR.MSK") + Keep() + test::keys::kEsc + "j");
  }
  // Row 23 names the file, row 24 says what mends it.
  void ExpectRefusal(const std::string& name, const std::string& advice) {
    EXPECT_EQ(host::ScreenLine(23), "  Databank Error: [190] " + name);
    EXPECT_EQ(host::TextAt(24, 3, static_cast<int>(advice.size())), advice);
  }
  TempDir dir;
};

TEST_F(DamagedDataSet, OnlyWholeRecordsCount) {
  // A Ctrl-Z that an old copy tool appended; part of a record cut off by a
  // full disk.
  for (const std::string& tail : {std::string("\x1A"), std::string(100, 'p')}) {
    SCOPED_TRACE(tail.size());
    const std::string image = test::DataFileImage(Records(), 3, 1) + tail;
    WriteFile("ADR.DTA", image);
    RestoreIndex();
    EXPECT_EQ(test::LeafIndexEntries(ReadFile("ADR.1ID"), 10), kIndexEntries);
    EXPECT_EQ(Export(true), kNameOrder);
    EXPECT_EQ(Export(false), kRecordOrder);
    EXPECT_EQ(ReadFile("ADR.DTA"), image);
    // The first new record takes the free one, the second writes over the tail.
    Import("Neu;Rom;\r\nLetzt;Ulm;\r\n");
    std::vector<std::string> records = Records();
    records[2] = Live("Neu", "Rom");
    records.push_back(Live("Letzt", "Ulm"));
    EXPECT_EQ(ReadFile("ADR.DTA"), test::DataFileImage(records));
  }
}

TEST_F(DamagedDataSet, ReadingJobsWalkAFileWhoseFreeListIsWrongAndImportRefusesIt) {
  struct Case {
    const char* what;
    std::string image;
  } cases[] = {
      {"free count without a list", test::DataFileImage(Records(), -1, 2)},
      {"a list without a count", test::DataFileImage(Records(), 3, 0)},
      {"a chain that loops", test::DataFileImage(Records(3), 3, 1)},
      {"a link out of the file", test::DataFileImage(Records(40), 3, 1)},
      {"a first free record in use", test::DataFileImage(Records(), 1, 1)},
      {"more free records than records", test::DataFileImage(Records(), 3, 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("ADR.DTA", c.image);
    fs::remove("ADR.1ID");
    fs::remove("ADR.EXT");
    RestoreIndex();
    EXPECT_EQ(test::LeafIndexEntries(ReadFile("ADR.1ID"), 10), kIndexEntries);
    EXPECT_EQ(Export(true), kNameOrder);
    EXPECT_EQ(Export(false), kRecordOrder);
    // The text conversion walks the records too (here: no texts at all).
    test::RunProgramHeadless({"/LIMITED"}, Type("ADR.DTA"));
    EXPECT_EQ(ReadFile("ADR.EXT").size(), 812u);
    EXPECT_EQ(ReadFile("ADR.DTA"), c.image);

    const std::string index = ReadFile("ADR.1ID");
    Import("Neu;Rom;\r\n");
    ExpectRefusal("ADR.DTA", resources.freeListDamageText.str());
    EXPECT_EQ(ReadFile("ADR.DTA"), c.image);
    EXPECT_EQ(ReadFile("ADR.1ID"), index);

    // As the refusal says: the in-place sort writes the file anew without
    // free records, and the import then works.
    test::RunProgramHeadless({"DATEISORTIEREN"}, Type("ADR.DTA") + Type("1"));
    EXPECT_EQ(ReadFile("ADR.DTA"), test::DataFileImage({Live("Abel", "Bonn"), Live("Berg", "Ulm"), Live("Zoll", "Kiel")}));
    Import("Neu;Rom;\r\n");
    EXPECT_EQ(host::ScreenLine(23), "");
    EXPECT_EQ(test::LiveRecords(ReadFile("ADR.DTA")).size(), 4u);
  }
}

TEST_F(DamagedDataSet, AnIndexWhoseHeaderContradictsItsPagesIsRefusedUntilRebuilt) {
  WriteFile("ADR.DTA", test::DataFileImage(Records(), 3, 1));
  // An empty tree over a page in use: a build that never wrote its root.
  std::string index = test::IndexFileImage(10, {{"ABEL", 2}, {"BERG", 4}, {"ZOLL", 1}});
  index.replace(4, 2, test::Le16(0));
  WriteFile("ADR.1ID", index);
  for (bool byIndex : {true, false}) {
    EXPECT_EQ(Export(byIndex), "<none>");
    ExpectRefusal("ADR.1ID", resources.indexDamageText.str());
  }
  RestoreIndex();
  EXPECT_EQ(Export(true), kNameOrder);
}

TEST_F(DamagedDataSet, AnIndexNameThatIsADirectoryIsReportedWhenTheIndexIsMade) {
  WriteFile("ADR.DTA", test::DataFileImage(Records(), 3, 1));
  fs::create_directory("ADR.1ID");
  RestoreIndex();
  EXPECT_EQ(host::ScreenLine(23), "  Databank Error: [241] ADR.1ID");
  EXPECT_TRUE(fs::is_directory("ADR.1ID"));
}

TEST_F(DamagedDataSet, AnImportStoppedByAFullDiskLeavesTheDataSetAsItWas) {
  // One record of 512 bytes and a disk that takes 1000: the first line goes
  // in, the second does not fit. The import adds all of its lines or none:
  // the first one is taken out again, and the index is left as it was.
  WriteFile("ADR.MSK", test::MaskText(Fields(10)));
  const std::string oldData = test::DataFileImage({Live("Zoll", "Kiel")});
  WriteFile("ADR.DTA", oldData);
  const std::string oldIndex = test::IndexFileImage(10, {{"ZOLL", 1}});
  WriteFile("ADR.1ID", oldIndex);
  WriteFile("NEU.TXT", "Abel;Bonn;\r\nBerg;Ulm;\r\nCarl;Rom;\r\n");
  const std::set<std::string> before = Files(dir.path());
  {
    test::FileSizeLimit limit(1000);
    test::StartRecording(Type("NEU.TXT") + Type("ADR.MSK") + Keep() + test::keys::kEsc + "j");
    RunProgram({"IMPORT"});
  }
  EXPECT_EQ(ReadFile("ADR.DTA"), oldData);
  EXPECT_EQ(ReadFile("ADR.1ID"), oldIndex);
  EXPECT_EQ(host::ScreenLine(23), "  Databank Error: [101] ADR.DTA");
  EXPECT_EQ(host::ScreenLine(24), "  abgebrochenes IMPORT zur\u00fcckgenommen: ADR.DTA wie vorher");
  EXPECT_EQ(ResultLine(), "kalvost: IMPORT: ADR.DTA: Databank Error: [101]; abgebrochenes IMPORT zur\x81"
                          "ckgenommen: ADR.DTA wie vorher");
  EXPECT_EQ(Files(dir.path()), before);  // no journal, nothing half-made
}

}  // namespace
}  // namespace kalvost
