// The transfer file: its reader on good and junk files, and the whole
// TRANSFERFILEERSTELLEN dialogue headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "console/console_state.h"
#include "exchange/transfer.h"
#include "exchange_fixtures.h"
#include "platform/screen.h"
#include "run/shell_state.h"
#include "schema/mask.h"
#include "shell/startup.h"
#include "test_support.h"

namespace kalvost {
namespace {

using test::FieldDef;
using test::ReadFile;
using test::TempDir;
using test::Type;
using test::WriteFile;
using namespace test::keys;

// The entries above 0.
std::map<int, int> MapEntries() {
  std::map<int, int> out;
  for (int k = 1; k <= kMaxFields; ++k)
    if (transfer.transferMap[static_cast<std::size_t>(k)] != 0) out[k] = transfer.transferMap[static_cast<std::size_t>(k)];
  return out;
}

TEST(TransferMap, ReadsGoodAndJunkLines) {
  TempDir dir;
  struct Case {
    std::string file;
    std::map<int, int> entries;
  } cases[] = {
      {"3:127\r\n", {{3, 12}}},  // the third digit is not read
      {"3:4\r\n1:2\r\n3:7\r\n", {{1, 2}, {3, 7}}},  // a later line wins
      {"5:7\r7:8\n20:99\r\n", {{5, 7}, {7, 8}, {20, 99}}},  // fields above the source's count are read too
      {"2:9\x1a" "3:3\r\n", {{2, 9}}},  // Ctrl-Z ends the file
      {"1:5\r\n"
       "\r\n:\r\nabc\r\n0:5\r\n21:3\r\n-1:4\r\n 2:6\r\n"  // no field number 1-20: skipped
       "3:x\r\n4:-1\r\n5: 7\r\n"                           // not a number 0-99: 0
       + std::string("\0\xff:9\r\n", 6)                    // binary
       + std::string(64, '0') + "12:3\r\n"                 // a line is read as 66 characters
       + std::string(100000, '7') + "\r\n",                // 100 KB
       {{1, 5}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    test::StartHeadless("");
    schema.currentMask.fieldCount = 5;
    shell.transferName = "ZIEL.TRF";
    transfer.transferMap.fill(-7);
    WriteFile("ZIEL.TRF", c.file);
    ReadTransferMap();
    EXPECT_EQ(MapEntries(), c.entries) << c.file.substr(0, 40);
  }
  // Without a file every source field goes to the field of its number.
  test::StartHeadless("");
  schema.currentMask.fieldCount = 3;
  shell.transferName = "FEHLT.TRF";
  ReadTransferMap();
  EXPECT_EQ(MapEntries(), (std::map<int, int>{{1, 1}, {2, 2}, {3, 3}}));
}

// ---- The dialogue -----------------------------------------------------------------

std::vector<FieldDef> Fields(int count, const std::string& prefix) {
  std::vector<FieldDef> fields;
  for (int i = 1; i <= count; ++i) fields.push_back({prefix + std::to_string(i), i + 2, 2, 20, 5, 0, 0});
  return fields;
}

// 72 columns of a row: blanks, and the texts at their columns.
std::string Row(const std::vector<std::pair<int, std::string>>& texts) {
  std::string row(72, ' ');
  for (const auto& [column, text] : texts) row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  return row;
}

class TransferFile : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InstallResources(dir.path());
    std::vector<FieldDef> source = Fields(5, "Quelle");
    source[0].label = "Ein sehr langer Feldname, der nicht passt";
    WriteFile("SRC.MSK", test::MaskText(source));
    WriteTarget(12);
  }
  void WriteTarget(int count) {
    std::vector<FieldDef> target = Fields(count, "Ziel");
    target[1].length = 0;
    WriteFile("ZIEL.MSK", test::MaskText(target));
  }
  std::string Run(const std::string& editing, const std::string& choice) {
    return test::RunProgramHeadless({"TRANSFERFILEERSTELLEN"}, Type("SRC.MSK") + Type("ZIEL.MSK") + editing + choice);
  }
  TempDir dir;
};

TEST_F(TransferFile, WritesTheEditedMapForTheSourceFieldsOnly) {
  // An older file with entries for fields 7 and 9, which the source lacks.
  WriteFile("ZIEL.TRF", "1:2\r\n3:127\r\n3:4\r\n7:9\r\n9:1\r\n");
  // Entry 1 kept, entry 2 from 0 to 11, Esc on entry 3.
  Run(kEnter + "11" + kEnter + kEsc, "j");
  EXPECT_EQ(ReadFile("ZIEL.TRF"), "1:2\r\n2:11\r\n3:4\r\n");
}

TEST_F(TransferFile, StepsThroughTheEntries) {
  // No file: field k to field k. Up wraps to 5; 9 there and PgUp to 1;
  // PgDn to 5; 8 there and Down wraps to 1; Down to 2; 3 there and Esc.
  Run(kUp + "9" + kPgUp + kPgDn + "8" + kDown + kDown + "3" + kEsc, "j");
  EXPECT_EQ(ReadFile("ZIEL.TRF"), "1:1\r\n2:3\r\n3:3\r\n4:4\r\n5:8\r\n");
  // Enter after the last entry starts again at the first.
  Run("0" + kEnter + "0" + kEnter + "0" + kEnter + "0" + kEnter + "0" + kEnter + "6" + kEsc, "j");
  EXPECT_EQ(ReadFile("ZIEL.TRF"), "1:6\r\n");
}

TEST_F(TransferFile, AnEmptyMapRemovesTheFileAndEscKeepsIt) {
  WriteFile("ZIEL.TRF", "1:2\r\n3:4\r\n");
  Run("0" + kEnter + "0" + kEnter + "0" + kEsc, kEsc);  // not confirmed
  EXPECT_EQ(ReadFile("ZIEL.TRF"), "1:2\r\n3:4\r\n");
  Run("0" + kEnter + "0" + kEnter + "0" + kEsc, "j");
  EXPECT_FALSE(test::FileExists("ZIEL.TRF"));
  // The same mask twice: nothing happens.
  test::RunProgramHeadless({"/TRANSFERFILE"}, Type("SRC.MSK") + Type("SRC.MSK") + kEsc + "j");
  EXPECT_FALSE(test::FileExists("SRC.TRF"));
}

TEST_F(TransferFile, ShowsBothMasksSideBySide) {
  WriteFile("ZIEL.TRF", "1:12\r\n2:3\r\n");
  struct Case {
    int targetFields;
    int row, column;
    std::string text;
  } cases[] = {
      {12, 21, 3, "SRC.DTA"},  // (c + 30) div 2, and "--> " on the next row
      {16, 23, 2, "SRC.DTA --> ZIEL.DTA"},
      {17, 3, 2, "SRC.DTA --> ZIEL.DTA"},
  };
  for (const Case& c : cases) {
    WriteTarget(c.targetFields);
    test::StartRecording(Type("SRC.MSK") + Type("ZIEL.MSK") + kEsc + kEsc);
    RunProgram({"TRANSFERFILEERSTELLEN"});
    auto editing = std::find_if(test::Snapshots().begin(), test::Snapshots().end(), [](const host::ScreenGrid& g) {
      return test::SnapshotText(g, 4, 62, 6) == " 1 -->";
    });
    ASSERT_NE(editing, test::Snapshots().end());
    const host::ScreenGrid& g = *editing;
    EXPECT_EQ(test::SnapshotText(g, c.row, c.column, static_cast<int>(c.text.size())), c.text) << c.targetFields;
    if (c.targetFields == 12) {
      EXPECT_EQ(test::SnapshotText(g, 22, 3, 12), "--> ZIEL.DTA");
    }
    // Number, label (cut before the next column), target number and label
    // ("------" for a field of length 0), and the entry; field 1 is being
    // edited, its label in the entry colour.
    EXPECT_EQ(test::SnapshotText(g, 4, 1, 72),
              Row({{2, " 1."}, {6, "Ein sehr langer Feldname, "}, {32, " 1."}, {36, "Ziel1"}, {62, " 1 -->  12"}}));
    EXPECT_EQ(test::SnapshotAttr(g, 4, 6), console.entryAttr);
    EXPECT_EQ(test::SnapshotText(g, 5, 1, 72),
              Row({{2, " 2."}, {6, "Quelle2"}, {32, " 2."}, {36, "------"}, {62, " 2 -->   3"}}));
    EXPECT_EQ(test::SnapshotText(g, 9, 1, 72), Row({{32, " 6."}, {36, "Ziel6"}}));
  }
}

}  // namespace
}  // namespace kalvost
