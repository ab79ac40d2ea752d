// RESTOREINDEX end to end on the sample database and on small fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

#include "maintenance/index_rebuild.h"
#include "platform/screen.h"
#include "platform/strings.h"
#include "run/resources.h"
#include "schema/mask.h"
#include "shell/startup.h"
#include "storage/btree.h"
#include "storage/index_file.h"
#include "storage/record_file.h"
#include "storage/storage_state.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using namespace test::keys;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Holds the reference copies. The tests only read here and do all writing in a TempDir.
std::string ExampleDir() { return std::string(KALVOST_SOURCE_DIR) + "/examples"; }

// The target directory must exist and must not yet hold a sample file, as copy_file without
// options fails on an existing target.
void CopyExamples(const std::string& to) {
  for (const auto& e : fs::directory_iterator(ExampleDir()))
    fs::copy_file(e.path(), to + "/" + e.path().filename().string());
}

// The index of one field built straight through the storage engine: every
// live record's key in record order, as the users' database builds it.
std::string IndexByInsertion(const std::string& dir, const std::string& base, int field, int offset, int length,
                             int keyLength) {
  RecordFile data;
  OpenRecordFile(data, dir + "/" + base + ".DTA", 256);
  IndexFile x;
  InitPageCache();
  // All calls for one directory share this name, so the finished file is returned as a string
  // before the next call creates it again.
  std::string name = dir + "/reference.idx";
  CreateIndex(x, name, keyLength);
  DataRecord rec{};
  // Record 0 is the file's header, so records in use start at 1.
  for (int16_t r = 1; r < RecordFileLength(data); ++r) {
    ReadRecord(data, r, &rec);
    // A record in use has status 0; a free one holds its link in the free list there, which is -1
    // or a record number.
    if (rec.status != 0) continue;
    std::string text(rec.recordText + offset, static_cast<std::size_t>(length));
    if (text.empty() || text[0] == '\0') continue;
    // A field is padded with NULs, so "Abel\0\0" becomes "ABEL". A field filled to its last byte
    // has no NUL: find gives npos and substr keeps it whole. The text is not cut to keyLength
    // here.
    text = UpperCase(text.substr(0, text.find('\0')));
    InsertKey(x, r, text);
  }
  CloseIndex(x);
  CloseRecordFile(data);
  (void)field;
  return ReadFile(name);
}

// Checks the rebuilt files twice, against the shipped indexes and against indexes built key by
// key, so an error common to the shipped files and the rebuild would still show.
TEST(RestoreIndex, RebuildsTheSampleDatabaseByteForByte) {
  TempDir dir;
  test::InstallResources(dir.path());
  CopyExamples(dir.path());
  const char* indexes[] = {"ADRESSEN.1ID", "ADRESSEN.4ID", "ADRESSEN.5ID", "ADRESSEN.9ID"};
  // Damaged index files of the DOS user's upper-case names: the rebuild
  // typed in lower case replaces them under those names.
  for (const char* name : indexes) WriteFile(dir.File(name), "kaputt");
  std::string screen = test::RunProgramHeadless({"RESTOREINDEX"}, kCtrlF3 + "adressen.dta" + kEnter);
  for (const char* name : indexes)
    EXPECT_EQ(ReadFile(dir.File(name)), ReadFile(ExampleDir() + "/" + name)) << name;
  // Name (offset 0, 30 long, key 10), PLZ (85, 5, 5), Ort (90, 25, 12), Kundennummer (193, 6, 6).
  test::StartHeadless("");
  // The digit in the extension is the field's number. Offsets count from the start of recordText:
  // PLZ takes bytes 85 to 89, so Ort starts at 90.
  EXPECT_EQ(ReadFile(dir.File("ADRESSEN.1ID")), IndexByInsertion(dir.path(), "ADRESSEN", 1, 0, 30, 10));
  EXPECT_EQ(ReadFile(dir.File("ADRESSEN.4ID")), IndexByInsertion(dir.path(), "ADRESSEN", 4, 85, 5, 5));
  EXPECT_EQ(ReadFile(dir.File("ADRESSEN.5ID")), IndexByInsertion(dir.path(), "ADRESSEN", 5, 90, 25, 12));
  EXPECT_EQ(ReadFile(dir.File("ADRESSEN.9ID")), IndexByInsertion(dir.path(), "ADRESSEN", 9, 193, 6, 6));
  // The data file itself is not changed, and the run ends on the banner.
  EXPECT_EQ(ReadFile(dir.File("ADRESSEN.DTA")), ReadFile(ExampleDir() + "/ADRESSEN.DTA"));
  // The display shows record numbers, so free records count too.
  EXPECT_NE(screen.find("Record: 320"), std::string::npos);
  test::ExpectSoundDataSet(dir.path(), "ADRESSEN.DTA");
}

TEST(RestoreIndex, TheShippedSampleIsWhatItsProgramWrites) {
  TempDir dir;
  std::string program = std::string(KALVOST_SAMPLE_BINARY);
  test::ProcessResult r = test::RunProcess(program, {dir.File("out")}, "", dir.path());
  ASSERT_EQ(r.exitStatus, 0);
  for (const auto& e : fs::directory_iterator(ExampleDir())) {
    std::string name = e.path().filename().string();
    EXPECT_EQ(ReadFile(dir.File("out/" + name)), ReadFile(e.path().string())) << name;
  }
}

// A small data set: mask with fields 1-5, records as given.
struct Fixture {
  TempDir dir;
  // Each line of maskFields is one field, numbered in order from 1. The fourth number after the
  // label is its length and the sixth its key length, where 0 means no index: "A@3@1@10@40@0@0@@"
  // is 40 long and not indexed.
  explicit Fixture(const std::string& maskFields) {
    test::InstallResources(dir.path());
    WriteFile(dir.File("KL.MSK"), "@@@@@@@\r\n@@@@@@@\r\n@@@@@@\r\n@@@@@@\r\n" + maskFields);
  }
  void Records(const std::vector<std::string>& texts, const std::vector<int>& freeRecords) {
    test::StartHeadless("");
    RecordFile f;
    CreateRecordFile(f, dir.File("KL.DTA"), 256);
    for (const std::string& t : texts) {
      // Zeroing makes the record one in use (status 0) and leaves NULs behind a short text.
      DataRecord rec{};
      std::memcpy(rec.recordText, t.data(), std::min<std::size_t>(t.size(), kRecordTextLength));
      int16_t n;
      AppendRecord(f, n, &rec);
    }
    // Chains the free records back to front: with {3, 5}, record 3 gets -1, record 5 gets 3, and
    // firstFree becomes 5 with a count of 2.
    int16_t link = -1;
    for (int r : freeRecords) {
      DataRecord rec{};
      rec.status = link;
      // Were the status ignored, this text would turn up in the index as the key FREI.
      std::memcpy(rec.recordText, "frei", 4);
      WriteRecord(f, static_cast<int16_t>(r), &rec);
      link = static_cast<int16_t>(r);
    }
    f.firstFree = link;
    f.freeCount = static_cast<int16_t>(freeRecords.size());
    CloseRecordFile(f);
  }
  // The (key, record) entries of an index file, in order.
  std::vector<std::pair<std::string, int>> Entries(const std::string& name, int keyLength) {
    test::StartHeadless("");
    InitPageCache();
    IndexFile x;
    // keyLength has to be the one the mask gives for this field.
    OpenIndex(x, dir.File(name), keyLength);
    std::vector<std::pair<std::string, int>> out;
    int16_t r;
    std::string key;
    // The end is reported through the global storageOk and not by a return value, so the flag is
    // false when the loop ends.
    for (NextKey(x, r, key); storage.storageOk; NextKey(x, r, key)) out.emplace_back(key, r);
    CloseIndex(x);
    return out;
  }
  std::string Run() { return test::RunProgramHeadless({"/restore"}, kCtrlF3 + dir.File("KL.DTA") + kEnter); }
};

// Lays out a record for masks whose first field is 10 long: Text("Abel", "x") puts x at offset 10.
// A longer first text is cut to 10.
std::string Text(const std::string& a, const std::string& b) {
  std::string t = a;
  t.resize(10, '\0');
  return t + b;
}

// Record 3 is freed, record 4 is all NULs and record 5 has only field B, which leaves 1, 2 and 6,
// listed in key order. The byte 0x81 is the same in the key as in the record.
TEST(RestoreIndex, SkipsFreeAndEmptyRecordsAndEmptyFields) {
  Fixture fx("A@3@1@10@10@0@10@@\r\nB@4@1@10@10@0@0@@\r\n");
  fx.Records({Text("m\x81ller", "x"), Text("Abel", ""), Text("Zoll", ""), std::string(252, '\0'),
              Text("", "nur B"), Text("Berg", "")},
             {3});
  std::string screen = fx.Run();
  EXPECT_EQ(fx.Entries("KL.1ID", 10),
            (std::vector<std::pair<std::string, int>>{{"ABEL", 2}, {"BERG", 6}, {"M\x81LLER", 1}}));
  EXPECT_NE(screen.find("Record: 6"), std::string::npos);
}

TEST(RestoreIndex, AnEmptyFieldIsShownButNotIndexed) {
  Fixture fx("A@3@1@10@10@0@10@@\r\nB@4@1@10@10@0@0@@\r\n");
  fx.Records({Text("Erster", ""), Text("", "nur B")}, {});
  test::StartHeadless("");
  shell.dataName = fx.dir.File("KL.DTA");
  shell.maskName = fx.dir.File("KL.MSK");
  // The rebuild is called directly here, so the test sets the names and this flag itself, then
  // reads the mask before rebuilding.
  storage.storageOk = true;
  ReadCurrentMask();
  RebuildAllIndexes();
  EXPECT_EQ(host::ScreenLine(2), "Record: 2");
  // Row 4 and column 10 come from field B's mask line.
  EXPECT_EQ(host::TextAt(4, 10, 5), "nur B");
  EXPECT_EQ(fx.Entries("KL.1ID", 10), (std::vector<std::pair<std::string, int>>{{"ERSTER", 1}}));
}

TEST(RestoreIndex, KeysAreCutToTheKeyLengthAndOnlyIndexedFieldsAreRewritten) {
  Fixture fx("A@3@1@10@40@0@0@@\r\nB@4@1@10@40@0@10@@\r\nC@5@1@10@4@0@0@@\r\nD@6@1@10@4@0@0@@\r\nE@7@1@10@4@0@3@@\r\n");
  // The fields start at 0, 40, 80, 84 and 88: the 21 characters of B's text and 19 NULs fill its
  // 40. The explicit length 4 keeps the NUL inside the last field, whose key ends there as "E".
  std::string rec = std::string(40, 'a') + "Eine lange Zeile Text" + std::string(19, '\0') + "cccc" + "dddd" + std::string("e\0ee", 4);
  fx.Records({rec}, {});
  WriteFile(fx.dir.File("KL.1ID"), "nicht anfassen");
  WriteFile(fx.dir.File("KL.3ID"), "auch nicht");
  fx.Run();
  EXPECT_EQ(ReadFile(fx.dir.File("KL.1ID")), "nicht anfassen");
  EXPECT_EQ(ReadFile(fx.dir.File("KL.3ID")), "auch nicht");
  EXPECT_EQ(fx.Entries("KL.2ID", 10), (std::vector<std::pair<std::string, int>>{{"EINE LANGE", 1}}));
  EXPECT_EQ(fx.Entries("KL.5ID", 3), (std::vector<std::pair<std::string, int>>{{"E", 1}}));
}

TEST(RestoreIndex, AHeaderOnlyDataFileGivesEmptyIndexFiles) {
  Fixture fx("A@3@1@10@10@0@10@@\r\n");
  fx.Records({}, {});
  fx.Run();
  std::string index = ReadFile(fx.dir.File("KL.1ID"));
  ASSERT_EQ(index.size(), 16u * 15 + 3);
  // The length 8 is needed because the literal holds NULs and would otherwise end after two bytes.
  EXPECT_EQ(index.substr(0, 8), std::string("\xFF\xFF\0\0\0\0\x01\0", 8));
}

TEST(RestoreIndex, MessagesForMasksWithoutIndexesAndDataFilesThatDoNotOpen) {
  Fixture fx("A@3@1@10@10@0@0@@\r\n");
  fx.Records({Text("x", "")}, {});
  std::string screen = fx.Run();
  EXPECT_FALSE(fs::exists(fx.dir.File("KL.1ID")));

  test::StartRecording("");
  // A text of the test's own, so the check does not depend on the installed wording.
  resources.messages[17] = "geht nicht";
  shell.dataName = fx.dir.path();  // a directory: the soft failure of the open
  storage.storageOk = true;
  RebuildAllIndexes();
  ASSERT_EQ(test::Snapshots().size(), 1u);
  EXPECT_EQ(test::SnapshotText(test::Snapshots()[0], 24, 1, 10), "geht nicht");
}

TEST(RestoreIndex, EscInThePickerEndsWithoutChanges) {
  Fixture fx("A@3@1@10@10@0@10@@\r\n");
  fx.Records({Text("x", "")}, {});
  fx.dir.File("KL.1ID");
  test::RunProgramHeadless({"RESTOREINDEX"}, kEsc);
  EXPECT_FALSE(fs::exists(fx.dir.File("KL.1ID")));
}

}  // namespace
}  // namespace kalvost
