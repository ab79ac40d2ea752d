// kalvost --fields: the fields of a mask as a script reads them.
#include <gtest/gtest.h>

#include <filesystem>

#include "exchange_fixtures.h"
#include "shell/command_line.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Tab-separated columns; the check below reads the third as the field's start, counted from 1, the
// fourth as its width and the fifth as its type. The fields adjoin: Vorname starts at 31 and is 25
// wide, so the next starts at 56. A field without an index has 0 and "-" in the last two columns.
const std::vector<std::string> kSampleFields = {
    "1\tName\t1\t30\t0\t10\tADRESSEN.1ID",
    "2\tVorname\t31\t25\t0\t0\t-",
    "3\tStra\u00dfe\t56\t30\t0\t0\t-",
    "4\tPLZ\t86\t5\t2\t5\tADRESSEN.4ID",
    "5\tOrt\t91\t25\t0\t12\tADRESSEN.5ID",
    "6\tTelefon\t116\t18\t0\t0\t-",
    "7\tGeburtstag\t134\t10\t0\t0\t-",
    "8\tBemerkung\t144\t50\t0\t0\t-",
    "9\tKundennummer\t194\t6\t2\t6\tADRESSEN.9ID",
};

void CopySample(const TempDir& dir) {
  // The tests name these files without a directory. copy_file throws if a name is already there,
  // so the directory must not hold them yet.
  for (const auto& entry : fs::directory_iterator(std::string(KALVOST_SOURCE_DIR) + "/examples"))
    fs::copy_file(entry.path(), dir.File(entry.path().filename().string()));
}

// Empty columns are kept: a line with six tabs always gives seven entries, so the fixed column
// numbers used below stay valid.
std::vector<std::string> Columns(const std::string& line) {
  std::vector<std::string> columns;
  std::size_t at = 0;
  for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
    columns.push_back(line.substr(at, tab - at));
  columns.push_back(line.substr(at));
  return columns;
}

// Every field of the sample, at the place its records hold it: the
// numeric fields hold digits in every record that holds anything.
TEST(FieldList, GivesTheSampleFieldsWhereTheRecordsHoldThem) {
  TempDir dir;
  CopySample(dir);
  test::StartHeadless("");
  std::vector<std::string> lines = FieldListLines("ADRESSEN.MSK");
  ASSERT_EQ(lines, kSampleFields);
  int checked = 0;
  for (const auto& [no, text] : test::LiveRecords(test::ReadFile("ADRESSEN.DTA"))) {
    // A record of nothing but zero bytes has no digits to check.
    if (text.find_first_not_of('\0') == std::string::npos) continue;
    for (const std::string& line : lines) {
      std::vector<std::string> c = Columns(line);
      if (c[4] != "2") continue;
      // The start counts from 1, substr from 0: PLZ at 86, width 5, is substr(85, 5).
      std::string value = text.substr(std::stoul(c[2]) - 1, std::stoul(c[3]));
      // For a value of zero bytes only, npos + 1 wraps to 0 and everything is erased, so the next
      // check reports it.
      value.erase(value.find_last_not_of('\0') + 1);
      EXPECT_FALSE(value.empty()) << no << " " << c[1];
      EXPECT_EQ(value.find_first_not_of("0123456789"), std::string::npos) << no << " " << c[1] << ": " << value;
      ++checked;
    }
  }
  // Keeps the loop from passing without checking much: PLZ and Kundennummer give two checks per
  // filled record, so more than 300 such records are needed.
  EXPECT_GT(checked, 600);
}

TEST(FieldList, TheProgramPrintsTheListOrSaysWhyNot) {
  TempDir dir;
  CopySample(dir);
  std::string utf8;
  for (const std::string& line : kSampleFields) utf8 += line + "\n";
  std::string lower = utf8;
  // Only the index names change case, ADRESSEN.1ID to adressen.1id; the field names stay.
  for (const char* ext : {"1ID", "4ID", "5ID", "9ID"}) {
    std::string from = std::string("ADRESSEN.") + ext;
    std::string to = "adressen." + std::string(1, static_cast<char>(ext[0])) + "id";
    lower.replace(lower.find(from), from.size(), to);
  }
  struct Case {
    std::vector<std::string> args;
    std::string output, errors;
    int status;  // with KALVOST_EXIT_STATUS=1
  } cases[] = {
      {{"--fields", "ADRESSEN.MSK"}, utf8, "", 0},
      // The data file names its mask; the index names take the case given.
      {{"--fields", "ADRESSEN.DTA"}, utf8, "", 0},
      {{"--fields", "adressen"}, lower, "", 0},
      {{"--fields", "FEHLT.MSK"}, "", "kalvost: --fields: FEHLT.MSK: no such file\n", 2},
      {{"--fields", "weg/FEHLT.MSK"}, "", "kalvost: --fields: weg/FEHLT.MSK: no such directory\n", 2},
      {{"--fields"}, "", "kalvost: --fields: a mask is needed: kalvost --fields NAME.MSK\n", 2},
  };
  for (const Case& c : cases) {
    for (bool asked : {false, true}) {
      test::ProcessResult r = test::RunProcess(test::ProgramBinary(), c.args, "", dir.path(), false,
                                               {asked ? "KALVOST_EXIT_STATUS=1" : "KALVOST_EXIT_STATUS"});
      std::string label = c.args.back();
      EXPECT_EQ(r.output, c.output) << label;
      EXPECT_EQ(r.errors, c.errors) << label;
      // Without the variable set to 1 even a failure exits with 0; output and messages are the
      // same both ways.
      EXPECT_EQ(r.exitStatus, asked ? c.status : 0) << label;
    }
  }
}

}  // namespace
}  // namespace kalvost
