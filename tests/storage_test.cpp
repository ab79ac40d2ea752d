// Record files: the header, the free list, and the storage error exit.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "console/console_state.h"
#include "platform/safe_create.h"
#include "platform/screen.h"
#include "storage/record_file.h"
#include "storage/storage_state.h"
#include "storage_fixtures.h"

namespace kalvost {
namespace {

using test::BodyRecord;
using test::HeaderRecord;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

class RecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override { test::StartHeadless(""); }
  TempDir dir;
};

TEST_F(RecordFileTest, NewFileIsOneHeaderRecordWithAnEmptyFreeList) {
  RecordFile f;
  CreateRecordFile(f, "NEU.DTA", 256);
  EXPECT_TRUE(storage.storageOk);
  EXPECT_EQ(RecordFileLength(f), 1);
  EXPECT_EQ(LiveRecordCount(f), 0);
  EXPECT_EQ(console.currentAttr, console.titleAttr);
  // FF FF, then zeros to the end of the one record, in the hidden file the
  // new file is written to; the name appears at the close.
  EXPECT_FALSE(test::FileExists(dir.File("NEU.DTA")));
  EXPECT_EQ(ReadFile(f.file.tempPath), HeaderRecord(256, -1, 0, 0, 0));
  CloseRecordFile(f);
  EXPECT_EQ(ReadFile(dir.File("NEU.DTA")), HeaderRecord(256, -1, 0, 0, 1));
}

TEST_F(RecordFileTest, ClosingAfterThreeAppendsStoresFourRecords) {
  RecordFile f;
  CreateRecordFile(f, "NEU.DTA", 256);
  for (int i = 1; i <= 3; ++i) {
    int16_t n = 0;
    AppendRecord(f, n, BodyRecord(256, 0, static_cast<char>('a' + i)).data());
    EXPECT_EQ(n, i);
  }
  EXPECT_EQ(LiveRecordCount(f), 3);
  CloseRecordFile(f);
  EXPECT_EQ(ReadFile(dir.File("NEU.DTA")), HeaderRecord(256, -1, 0, 0, 4) + BodyRecord(256, 0, 'b') +
                                               BodyRecord(256, 0, 'c') + BodyRecord(256, 0, 'd'));
}

TEST_F(RecordFileTest, OpenTakesTheLengthFromTheFileAndCloseKeepsTheRestOfTheHeader) {
  // Stored length 99 and rootPage 7 in a file of three records; bytes 8 on
  // hold 'x' where a new file has zeros.
  WriteFile(dir.File("ALT.DTA"), HeaderRecord(64, -1, 0, 7, 99, 'x') + BodyRecord(64, 0, 'a') + BodyRecord(64, 0, 'b'));
  RecordFile f;
  OpenRecordFile(f, "alt.dta", 64);
  EXPECT_TRUE(storage.storageOk);
  EXPECT_EQ(storage.lastOpenedName.str(), "alt.dta");
  EXPECT_EQ(RecordFileLength(f), 3);
  EXPECT_EQ(f.rootPage, 7);
  std::string buffer(64, '\0');
  ReadRecord(f, 2, buffer.data());
  EXPECT_EQ(buffer, BodyRecord(64, 0, 'b'));
  CloseRecordFile(f);
  EXPECT_EQ(ReadFile(dir.File("ALT.DTA")),
            HeaderRecord(64, -1, 0, 7, 3, 'x') + BodyRecord(64, 0, 'a') + BodyRecord(64, 0, 'b'));
}

TEST_F(RecordFileTest, AllocationTakesTheFreeListFirstThenTheEnd) {
  // Records 0-10; the free list 5 -> 9 -> end.
  std::string image = HeaderRecord(32, 5, 2, 0, 11, 'h');
  for (int n = 1; n <= 10; ++n)
    image += n == 5 ? BodyRecord(32, 9, 'F') : n == 9 ? BodyRecord(32, -1, 'G') : BodyRecord(32, 0, 'r');
  WriteFile(dir.File("FREI.DTA"), image);
  RecordFile f;
  OpenRecordFile(f, "FREI.DTA", 32);
  EXPECT_EQ(LiveRecordCount(f), 8);
  int16_t n = 0;
  AllocateRecord(f, n);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(f.firstFree, 9);
  EXPECT_EQ(f.freeCount, 1);
  EXPECT_EQ(RecordFileLength(f), 11);
  AllocateRecord(f, n);
  EXPECT_EQ(n, 9);
  EXPECT_EQ(f.firstFree, -1);
  EXPECT_EQ(f.freeCount, 0);
  // A record taken off the free list is taken off in the file at once;
  // only the header words are written: the free records read on the way
  // did not land in the header.
  EXPECT_EQ(ReadFile(dir.File("FREI.DTA")), HeaderRecord(32, -1, 0, 0, 11, 'h') + image.substr(32));
  AllocateRecord(f, n);
  EXPECT_EQ(n, 11);
  EXPECT_EQ(RecordFileLength(f), 12);
  CloseRecordFile(f);
  EXPECT_EQ(ReadFile(dir.File("FREI.DTA")), HeaderRecord(32, -1, 0, 0, 12, 'h') + image.substr(32));
}

TEST_F(RecordFileTest, SoftFailuresOnlyClearStorageOk) {
  std::filesystem::create_directory(dir.File("ORDNER"));
  RecordFile f;
  CreateRecordFile(f, "ORDNER", 256);
  EXPECT_FALSE(storage.storageOk);
  EXPECT_EQ(storage.storageResult, host::fileerr::kCannotCreate);
  storage.storageOk = true;
  OpenRecordFile(f, "ordner", 256);
  EXPECT_FALSE(storage.storageOk);
  EXPECT_EQ(storage.storageResult, host::fileerr::kInvalidFunction);
  EXPECT_EQ(test::ErrorRow(), "");
}

// The exit's screen: the text at row 23 from column 3 in storageErrorAttr,
// the cursor visible at row 25, column 1.
void ExpectErrorScreen(const std::string& text) {
  EXPECT_EQ(test::ErrorRow(), "  " + text);
  EXPECT_EQ(host::AttrAt(23, 3), console.storageErrorAttr);
  EXPECT_EQ(host::Screen().cursorRow, 25);
  EXPECT_EQ(host::Screen().cursorCol, 1);
  EXPECT_EQ(host::Screen().cursorShape, console.savedCursorShape);
}

TEST_F(RecordFileTest, AMissingFileEndsTheProgramAfterTheDataFileHeaderIsWritten) {
  CreateRecordFile(storage.dataFile, "ADR.DTA", 256);
  CloseRecordFile(storage.dataFile);
  OpenRecordFile(storage.dataFile, "ADR.DTA", 256);
  storage.dataFileOpen = true;
  int16_t n = 0;
  AppendRecord(storage.dataFile, n, BodyRecord(256, 0, 'a').data());
  console.savedCursorShape = 0x0D0E;
  RecordFile other;
  EXPECT_PROGRAM_END(OpenRecordFile(other, "FEHLT.MSK", 256));
  ExpectErrorScreen("Missing File: FEHLT.MSK");
  EXPECT_FALSE(storage.dataFileOpen);
  EXPECT_EQ(ReadFile(dir.File("ADR.DTA")), HeaderRecord(256, -1, 0, 0, 2) + BodyRecord(256, 0, 'a'));
}

TEST_F(RecordFileTest, OtherFailuresShowTheirCode) {
  RecordFile f;
  CreateRecordFile(f, "ADR.DTA", 256);
  std::string buffer(256, '\0');
  EXPECT_PROGRAM_END(ReadRecord(f, RecordFileLength(f), buffer.data()));
  ExpectErrorScreen("Databank Error: [100] ADR.DTA");
  EXPECT_EQ(storage.storageResult, 100);

  test::StartHeadless("");
  EXPECT_PROGRAM_END(CreateRecordFile(f, "KEIN/ADR.DTA", 256));
  ExpectErrorScreen("Databank Error: [3] KEIN/ADR.DTA");
  // A long name is shown by its end within the row.
  test::StartHeadless("");
  const std::string deep = std::string(90, 'v') + "/KEIN/ADR.DTA";
  EXPECT_PROGRAM_END(CreateRecordFile(f, deep, 256));
  ExpectErrorScreen("Databank Error: [3] ..." + deep.substr(deep.size() - 55));

  // A name that two files fit but for case, and neither by its spelling.
  test::StartHeadless("");
  WriteFile(dir.File("ADR.1ID"), "");
  WriteFile(dir.File("adr.1id"), "");
  EXPECT_PROGRAM_END(CreateRecordFile(f, "Adr.1id", 32));
  ExpectErrorScreen("Name nicht eindeutig: Adr.1id");
}

TEST_F(RecordFileTest, AFileOpenedForReadingIsNeverWritten) {
  // A stale stored length, as a program that ended without closing leaves it.
  const std::string image = HeaderRecord(256, -1, 0, 0, 0) + BodyRecord(256, 0, 'a');
  WriteFile(dir.File("ADR.DTA"), image);
  if (::geteuid() != 0) ::chmod(dir.File("ADR.DTA").c_str(), 0444);  // root may write anyway
  RecordFile f;
  OpenRecordFile(f, "ADR.DTA", 256, host::Access::kReadOnly);
  ASSERT_TRUE(storage.storageOk);
  std::string buffer(256, '\0');
  ReadRecord(f, 1, buffer.data());
  CloseRecordFile(f);
  EXPECT_EQ(ReadFile(dir.File("ADR.DTA")), image);

  OpenRecordFile(f, "ADR.DTA", 256, host::Access::kReadOnly);
  EXPECT_PROGRAM_END(WriteRecord(f, 1, buffer.data()));
  ExpectErrorScreen("Databank Error: [5] ADR.DTA");
  EXPECT_EQ(ReadFile(dir.File("ADR.DTA")), image);
}

TEST_F(RecordFileTest, TheErrorExitLeavesNoHalfMadeFile) {
  const std::string image = HeaderRecord(256, -1, 0, 0, 0) + BodyRecord(256, 0, 'a');
  WriteFile(dir.File("ADR.DTA"), image);
  WriteFile(dir.File("ADR.1ID"), "the old index");
  OpenRecordFile(storage.dataFile, "ADR.DTA", 256, host::Access::kReadOnly);
  storage.dataFileOpen = true;
  RecordFile index;
  CreateRecordFile(index, "ADR.1ID", 32);
  int16_t n = 0;
  AppendRecord(index, n, BodyRecord(32, 0, 'p').data());
  RecordFile other;
  EXPECT_PROGRAM_END(OpenRecordFile(other, "FEHLT.MSK", 256));
  host::DiscardUnfinishedFiles();  // as the end of the program does
  EXPECT_EQ(ReadFile(dir.File("ADR.DTA")), image);
  EXPECT_EQ(ReadFile(dir.File("ADR.1ID")), "the old index");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
            2);
}

TEST_F(RecordFileTest, AFailingCloseInsideTheExitDoesNotReplaceTheReport) {
  // The data file is marked open but its handle is not: the exit's close
  // fails, quietly.
  storage.dataFileOpen = true;
  RecordFile other;
  EXPECT_PROGRAM_END(OpenRecordFile(other, "FEHLT.DTA", 256));
  ExpectErrorScreen("Missing File: FEHLT.DTA");
  EXPECT_FALSE(storage.dataFileOpen);
}

}  // namespace
}  // namespace kalvost
