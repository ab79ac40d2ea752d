// The file layer: case-insensitive names, DOS wildcards, directory search
// result codes, text files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/block_files.h"
#include "platform/directory_sets.h"
#include "platform/fault_seam.h"
#include "platform/file_batches.h"
#include "platform/file_ops.h"
#include "platform/file_results.h"
#include "platform/find_files.h"
#include "platform/host_info.h"
#include "platform/host_names.h"
#include "platform/safe_create.h"
#include "platform/text_files.h"
#include "test_support.h"

namespace kalvost::host {
namespace {

using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

TEST(Files, ExistingNamesAreFoundWhateverTheirCase) {
  TempDir dir;
  fs::create_directory(dir.File("DATEN"));
  WriteFile(dir.File("DATEN/ADRESSEN.DTA"), "x");
  std::string path;
  EXPECT_EQ(ResolveExisting("daten/adressen.dta", path), 0);
  EXPECT_EQ(path, "DATEN/ADRESSEN.DTA");
  EXPECT_EQ(ResolveExisting("daten\\Adressen.DTA", path), 0);
  EXPECT_EQ(path, "DATEN/ADRESSEN.DTA");
  EXPECT_EQ(ResolveExisting(dir.path() + "/Daten/ADRESSEN.dta", path), 0);
  EXPECT_EQ(ResolveExisting("daten/kunden.dta", path), fileerr::kFileNotFound);
  EXPECT_EQ(ResolveExisting("nirgends/adressen.dta", path), fileerr::kPathNotFound);
  EXPECT_EQ(ResolveExisting("daten/adressen.dta/x", path), fileerr::kPathNotFound);
  // An exact match wins over a case-insensitive one.
  WriteFile(dir.File("DATEN/adressen.dta"), "y");
  EXPECT_EQ(ResolveExisting("daten/adressen.dta", path), 0);
  EXPECT_EQ(path, "DATEN/adressen.dta");
}

TEST(Files, NamesDifferingOnlyInCaseAreToldApart) {
  TempDir dir;
  for (const char* name : {"ADR.DTA", "ADR.MSK", "ADR.1ID", "adr.dta", "adr.msk", "KUNDEN.DTA", "Daten.txt",
                           "DATEN.TXT"})
    WriteFile(dir.File(name), name);
  fs::create_directory(dir.File("Archiv"));
  fs::create_directory(dir.File("ARCHIV"));
  struct Case {
    const char* name;
    int code;
    const char* found;  // for code 0
  };
  const Case cases[] = {
      {"adr.dta", 0, "adr.dta"},        {"ADR.MSK", 0, "ADR.MSK"},
      // Two sets side by side: a name of one set never finds the other's file.
      {"adr.1id", fileerr::kFileNotFound, ""},
      // A spelling of neither set cannot choose between them.
      {"Adr.dta", fileerr::kAmbiguousName, ""}, {"adr.DTA", fileerr::kAmbiguousName, ""},
      // The one file of a name is found in any case; of several, the one in
      // the same case pattern.
      {"kunden.dta", 0, "KUNDEN.DTA"},   {"DaTen.txt", 0, "Daten.txt"}, {"daten.TXT", fileerr::kAmbiguousName, ""},
      {"archiv/x", fileerr::kAmbiguousName, ""}, {"ARCHIV/x", fileerr::kFileNotFound, ""},
  };
  for (const Case& c : cases) {
    std::string path;
    EXPECT_EQ(ResolveExisting(c.name, path), c.code) << c.name;
    if (c.code == 0) {
      EXPECT_EQ(path, c.found) << c.name;
    }
  }
  // Creating follows the same choice: adr's index is new beside ADR's.
  std::string path;
  ASSERT_EQ(ResolveForCreate("adr.1id", path), 0);
  EXPECT_EQ(path, "adr.1id");
  ASSERT_EQ(ResolveForCreate("kunden.dta", path), 0);
  EXPECT_EQ(path, "KUNDEN.DTA");
  EXPECT_EQ(ResolveForCreate("Adr.dta", path), fileerr::kAmbiguousName);
  FindState st;
  std::string name;
  EXPECT_EQ(FindFirst("Adr.dta", kAttrSystem, st, name), fileerr::kAmbiguousName);
  EXPECT_EQ(FindFirst("adr.1id", kAttrSystem, st, name), fileerr::kNoMoreFiles);
  ASSERT_EQ(FindFirst("adr.*", kAttrSystem, st, name), 0);
  EXPECT_EQ(st.names.size(), 5u);

  const std::pair<const char*, const char*> patterns[] = {
      {"ADR.DTA", "U.U"}, {"adr.dta", "L.L"}, {"Adr.dta", "M.L"}, {"KUNDEN.1ID", "U.U"},
      {"2026", "-"},      {"a..B", "L.-.U"}, {"m\xC3\xBCller", "L"}, {"M\xC3\x9CLLER", "U"}};
  for (const auto& [text, pattern] : patterns) EXPECT_EQ(CasePattern(text), pattern) << text;
}

TEST(Files, CreatingReplacesTheFileOfTheSameNameInAnyCase) {
  TempDir dir;
  WriteFile(dir.File("ADRESSEN.1ID"), "old contents");
  BlockFile f;
  ASSERT_EQ(CreateBlockFile(f, "adressen.1id", 4), 0);
  ASSERT_EQ(WriteBlock(f, 0, "abcd"), 0);
  ASSERT_EQ(CloseBlockFile(f), 0);
  EXPECT_EQ(test::ReadFile(dir.File("ADRESSEN.1ID")), "abcd");
  EXPECT_FALSE(fs::exists(dir.File("adressen.1id")));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  // Creating in a missing directory, or onto a directory, is refused.
  EXPECT_EQ(CreateBlockFile(f, "fehlt/neu.dta", 4), fileerr::kPathNotFound);
  fs::create_directory(dir.File("sub"));
  EXPECT_EQ(CreateBlockFile(f, "SUB", 4), fileerr::kCannotCreate);
  EXPECT_EQ(OpenBlockFile(f, "sub", 4), fileerr::kInvalidFunction);
}

// The names in a directory, hidden ones included.
std::vector<std::string> Entries(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Files, CreatedFilesAppearOnlyWhenClosed) {
  TempDir dir;
  WriteFile(dir.File("ALT.TXT"), "old\r\n");
  TextFile t;
  ASSERT_EQ(CreateTextFile(t, "alt.txt"), 0);
  WriteTextLine(t, "new");
  BlockFile b;
  ASSERT_EQ(CreateBlockFile(b, "NEU.1ID", 4), 0);
  ASSERT_EQ(WriteBlock(b, 0, "abcd"), 0);
  // Meanwhile the names show what was there, and the picker's search does
  // not see the files being written.
  EXPECT_EQ(test::ReadFile(dir.File("ALT.TXT")), "old\r\n");
  EXPECT_FALSE(fs::exists(dir.File("NEU.1ID")));
  FindState st;
  std::string name;
  ASSERT_EQ(FindFirst("*.*", kAttrArchive, st, name), 0);
  EXPECT_EQ(st.names, std::vector<std::string>{"ALT.TXT"});
  CloseTextFile(t);
  ASSERT_EQ(CloseBlockFile(b), 0);
  EXPECT_EQ(test::ReadFile(dir.File("ALT.TXT")), "new\r\n");
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"ALT.TXT", "NEU.1ID"}));

  // Not closed: destroyed, or still open when the program ends.
  {
    TextFile lost;
    ASSERT_EQ(CreateTextFile(lost, "ALT.TXT"), 0);
    WriteTextLine(lost, "lost");
  }
  TextFile pendingText;
  BlockFile pendingBlock;
  BlockFile reading;
  ASSERT_EQ(CreateTextFile(pendingText, "X.TXT"), 0);
  ASSERT_EQ(CreateBlockFile(pendingBlock, "NEU.1ID", 4), 0);
  ASSERT_EQ(OpenBlockFile(reading, "NEU.1ID", 4), 0);
  DiscardUnfinishedFiles();
  EXPECT_FALSE(TextFileOpen(pendingText));
  EXPECT_FALSE(BlockFileOpen(pendingBlock));
  EXPECT_TRUE(BlockFileOpen(reading));  // an existing file stays open
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"ALT.TXT", "NEU.1ID"}));
  EXPECT_EQ(test::ReadFile(dir.File("ALT.TXT")), "new\r\n");
  EXPECT_EQ(test::ReadFile(dir.File("NEU.1ID")), "abcd");
}

// Many patches of one file are written by window when they lie apart
// inside it; every set gives the file it would one patch at a time.
TEST(Files, ManyPatchesGiveTheFileThatPatchingOneByOneGives) {
  const std::string original(3 << 20, 'x');  // three windows
  struct Case {
    const char* what;
    std::vector<FilePatch> patches;
  };
  std::vector<FilePatch> links, overlapping, pastEnd;
  for (int64_t r = 200; r >= 1; --r) links.push_back({r * 15000 + 254, std::string("\x01\x00", 2)});
  links.push_back({static_cast<int64_t>(original.size()) - 3, "end"});
  links.push_back({0, "first"});
  overlapping = links;
  overlapping.push_back({1, "XY"});  // over "first": the later patch wins
  pastEnd = links;
  pastEnd.push_back({static_cast<int64_t>(original.size()) + 10, "past"});
  const std::vector<Case> cases = {{"apart", links}, {"overlapping", overlapping}, {"past the end", pastEnd}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir.File("ADR.DTA"), original);
    std::string expected = original;
    for (const FilePatch& p : c.patches) {
      const auto at = static_cast<std::size_t>(p.offset);
      if (expected.size() < at + p.bytes.size()) expected.resize(at + p.bytes.size(), '\0');
      expected.replace(at, p.bytes.size(), p.bytes);
    }
    ASSERT_EQ(PatchFile("ADR.DTA", c.patches), 0);
    EXPECT_TRUE(test::ReadFile(dir.File("ADR.DTA")) == expected);
  }
}

TEST(Files, ABatchPutsItsFilesInPlaceTogether) {
  TempDir dir;
  WriteFile(dir.File("B.TEX"), "old");
  auto make = [](const std::string& name) {
    TextFile t;
    ASSERT_EQ(CreateTextFile(t, name), 0);
    WriteTextLine(t, name);
    CloseTextFile(t);
  };
  auto hidden = [&dir] {
    auto names = Entries(dir.path());
    return std::count_if(names.begin(), names.end(), [](const std::string& n) { return n[0] == '.'; });
  };
  // Closed, but under their hidden names until the (outer) commit.
  BeginFileBatch();
  BeginFileBatch();
  make("A.TEX");
  make("b.tex");
  BlockFile block;
  ASSERT_EQ(CreateBlockFile(block, "D.DAT", 2), 0);
  ASSERT_EQ(WriteBlock(block, 0, "dd"), 0);
  ASSERT_EQ(CloseBlockFile(block), 0);
  EXPECT_EQ(CommitFileBatch(), 0);
  EXPECT_EQ(test::ReadFile(dir.File("B.TEX")), "old");
  EXPECT_EQ(hidden(), 3);
  EXPECT_EQ(CommitFileBatch(), 0);
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"A.TEX", "B.TEX", "D.DAT"}));
  EXPECT_EQ(test::ReadFile(dir.File("B.TEX")), "b.tex\r\n");
  EXPECT_EQ(test::ReadFile(dir.File("D.DAT")), "dd");

  // Abandoned: nothing of it stays.
  BeginFileBatch();
  make("E.TEX");
  AbandonFileBatch();
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"A.TEX", "B.TEX", "D.DAT"}));

  // A file that cannot go in place (its name has become a directory): those
  // before it are in place, the rest are gone, and the code says why.
  BeginFileBatch();
  make("F.TEX");
  make("G.TEX");
  make("H.TEX");
  fs::create_directory(dir.File("G.TEX"));
  WriteFile(dir.File("G.TEX/inside"), "");
  EXPECT_EQ(CommitFileBatch(), fileerr::kAccessDenied);
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"A.TEX", "B.TEX", "D.DAT", "F.TEX", "G.TEX"}));

  // The end of the program: what was closed goes in place, the rest goes.
  BeginFileBatch();
  make("I.TEX");
  TextFile open;
  ASSERT_EQ(CreateTextFile(open, "J.TEX"), 0);
  DiscardUnfinishedFiles();
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"A.TEX", "B.TEX", "D.DAT", "F.TEX", "G.TEX", "I.TEX"}));
  make("K.TEX");  // the batch is over: a file goes in place at its close
  EXPECT_TRUE(fs::exists(dir.File("K.TEX")));
}

TEST(Files, CreatingOverLinksAndSpecialFiles) {
  TempDir dir;
  fs::create_directory(dir.File("elsewhere"));
  WriteFile(dir.File("elsewhere/notes.txt"), "notes");
  fs::create_symlink("elsewhere/notes.txt", dir.File("ADR.1ID"));
  fs::create_symlink("elsewhere/none.txt", dir.File("OUT.TXT"));
  ASSERT_EQ(::mkfifo(dir.File("PIPE.TXT").c_str(), 0644), 0);
  WriteFile(dir.File("KEPT.TXT"), "x");
  ::chmod(dir.File("KEPT.TXT").c_str(), 0640);
  fs::create_directory(dir.File("SUB.TXT"));

  // Links are replaced by the new file; what they point to stays as it was.
  BlockFile b;
  ASSERT_EQ(CreateBlockFile(b, "ADR.1ID", 4), 0);
  ASSERT_EQ(WriteBlock(b, 0, "page"), 0);
  ASSERT_EQ(CloseBlockFile(b), 0);
  EXPECT_FALSE(fs::is_symlink(dir.File("ADR.1ID")));
  EXPECT_EQ(test::ReadFile(dir.File("ADR.1ID")), "page");
  EXPECT_EQ(test::ReadFile(dir.File("elsewhere/notes.txt")), "notes");
  TextFile t;
  ASSERT_EQ(CreateTextFile(t, "OUT.TXT"), 0);
  CloseTextFile(t);
  EXPECT_FALSE(fs::is_symlink(dir.File("OUT.TXT")));
  EXPECT_FALSE(fs::exists(dir.File("elsewhere/none.txt")));
  // A replaced file keeps its permissions.
  ASSERT_EQ(CreateTextFile(t, "KEPT.TXT"), 0);
  CloseTextFile(t);
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("KEPT.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A FIFO is refused without being opened (an open could wait for the
  // other end for ever), for writing and for reading; so is a directory.
  EXPECT_EQ(CreateTextFile(t, "PIPE.TXT"), fileerr::kAccessDenied);
  EXPECT_EQ(CreateBlockFile(b, "PIPE.TXT", 4), fileerr::kAccessDenied);
  EXPECT_EQ(OpenTextFile(t, "PIPE.TXT"), fileerr::kAccessDenied);
  EXPECT_EQ(OpenBlockFile(b, "PIPE.TXT", 4, Access::kReadOnly), fileerr::kAccessDenied);
  EXPECT_EQ(CreateTextFile(t, "SUB.TXT"), fileerr::kAccessDenied);
  EXPECT_TRUE(fs::is_fifo(dir.File("PIPE.TXT")));
  if (::geteuid() != 0) {  // root may write any file
    ::chmod(dir.File("KEPT.TXT").c_str(), 0440);
    EXPECT_EQ(CreateTextFile(t, "KEPT.TXT"), fileerr::kAccessDenied);
  }
  EXPECT_EQ(Entries(dir.path()),
            (std::vector<std::string>{"ADR.1ID", "KEPT.TXT", "OUT.TXT", "PIPE.TXT", "SUB.TXT", "elsewhere"}));
}

TEST(Files, ReplaceFilePutsAFileInPlaceOfAnother) {
  TempDir dir;
  fs::create_directory(dir.File("disk2"));
  WriteFile(dir.File("disk2/ADR.DTA"), "old");
  ::chmod(dir.File("disk2/ADR.DTA").c_str(), 0600);
  fs::create_symlink("disk2/ADR.DTA", dir.File("ADR.DTA"));
  WriteFile(dir.File("ADR.NEW"), "sorted");
  // Through the link: the data stays on its disk, with its permissions.
  ASSERT_EQ(ReplaceFile("adr.new", "ADR.DTA"), 0);
  EXPECT_TRUE(fs::is_symlink(dir.File("ADR.DTA")));
  EXPECT_EQ(test::ReadFile(dir.File("disk2/ADR.DTA")), "sorted");
  EXPECT_FALSE(fs::exists(dir.File("ADR.NEW")));
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("disk2/ADR.DTA").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A missing target is simply the new name; a FIFO is refused.
  WriteFile(dir.File("B.NEW"), "b");
  ASSERT_EQ(ReplaceFile("B.NEW", "B.DTA"), 0);
  EXPECT_EQ(test::ReadFile(dir.File("B.DTA")), "b");
  ASSERT_EQ(::mkfifo(dir.File("P.DTA").c_str(), 0644), 0);
  WriteFile(dir.File("P.NEW"), "p");
  EXPECT_EQ(ReplaceFile("P.NEW", "P.DTA"), fileerr::kAccessDenied);
  EXPECT_EQ(ReplaceFile("FEHLT.NEW", "B.DTA"), fileerr::kFileNotFound);
}

TEST(Files, BlockReadsBeyondTheEndFail) {
  TempDir dir;
  BlockFile f;
  ASSERT_EQ(CreateBlockFile(f, "R.DAT", 3), 0);
  ASSERT_EQ(WriteBlock(f, 1, "xyz"), 0);
  char buf[3];
  EXPECT_EQ(ReadBlock(f, 1, buf), 0);
  EXPECT_EQ(std::string(buf, 3), "xyz");
  EXPECT_EQ(ReadBlock(f, 2, buf), fileerr::kReadError);
  int64_t bytes = 0;
  EXPECT_EQ(BlockFileBytes(f, bytes), 0);
  EXPECT_EQ(bytes, 6);
  CloseBlockFile(f);
  EXPECT_EQ(ReadBlock(f, 0, buf), fileerr::kNotOpen);
}

TEST(Files, CachedReadsSeeEveryWriteThroughAnyDescriptor) {
  TempDir dir;
  BlockFile a;
  BlockFile b;
  ASSERT_EQ(CreateBlockFile(a, "C.DAT", 4), 0);
  for (int32_t r = 0; r < 5000; ++r) ASSERT_EQ(WriteBlock(a, r, "abcd"), 0);
  ASSERT_EQ(CloseBlockFile(a), 0);
  ASSERT_EQ(OpenBlockFile(a, "C.DAT", 4), 0);
  ASSERT_EQ(OpenBlockFile(b, "c.dat", 4), 0);
  char buf[4];
  ASSERT_EQ(ReadBlock(a, 10, buf), 0);  // a now holds the chunk in memory
  ASSERT_EQ(ReadBlock(b, 10, buf), 0);
  ASSERT_EQ(WriteBlock(b, 11, "WXYZ"), 0);
  ASSERT_EQ(ReadBlock(a, 11, buf), 0);
  EXPECT_EQ(std::string(buf, 4), "WXYZ");
  ASSERT_EQ(WriteBlock(a, 12, "1234"), 0);
  ASSERT_EQ(ReadBlock(a, 12, buf), 0);
  EXPECT_EQ(std::string(buf, 4), "1234");
  ASSERT_EQ(ReadBlock(b, 12, buf), 0);
  EXPECT_EQ(std::string(buf, 4), "1234");
  // Records appended after a chunk was read are found; beyond them nothing.
  ASSERT_EQ(ReadBlock(a, 4999, buf), 0);
  ASSERT_EQ(WriteBlock(a, 5000, "last"), 0);
  ASSERT_EQ(ReadBlock(b, 3000, buf), 0);  // a chunk b had not read
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_EQ(ReadBlock(a, 5001, buf), fileerr::kReadError);
  // A create leaves the file as it is until its close puts the new one in
  // its place; descriptors of the old file go on reading that.
  BlockFile c;
  ASSERT_EQ(CreateBlockFile(c, "C.DAT", 4), 0);
  EXPECT_EQ(test::ReadFile(dir.File("C.DAT")).size(), 5001u * 4);
  ASSERT_EQ(CloseBlockFile(c), 0);
  EXPECT_EQ(test::ReadFile(dir.File("C.DAT")), "");
  ASSERT_EQ(ReadBlock(b, 3000, buf), 0);  // a chunk b had not read
  EXPECT_EQ(std::string(buf, 4), "abcd");
}

// A large file opened for reading only is read from the file mapped into
// memory: every record as the file holds it, the short last chunk too, and
// what another descriptor writes.
TEST(Files, ALargeFileReadOnlyIsReadAsItStandsAndSeesWrites) {
  TempDir dir;
  constexpr int kSize = 256;
  constexpr int32_t kCount = 8200;  // past 2 MiB, ending in part of a chunk
  auto record = [](int32_t r, char mark) {
    std::string text(kSize, mark);
    std::memcpy(text.data(), &r, sizeof r);
    return text;
  };
  BlockFile w;
  ASSERT_EQ(CreateBlockFile(w, "GROSS.DTA", kSize), 0);
  for (int32_t r = 0; r < kCount; ++r) ASSERT_EQ(WriteBlock(w, r, record(r, 'a').data()), 0);
  ASSERT_EQ(CloseBlockFile(w), 0);
  BlockFile f;
  ASSERT_EQ(OpenBlockFile(f, "GROSS.DTA", kSize, Access::kReadOnly), 0);
  ASSERT_EQ(OpenBlockFile(w, "gross.dta", kSize), 0);
  char buf[kSize];
  for (int32_t r : {0, 4000, 8191, 8192, kCount - 1, 255, 256, 7}) {
    ASSERT_EQ(ReadBlock(f, r, buf), 0) << r;
    EXPECT_EQ(std::string(buf, kSize), record(r, 'a')) << r;
  }
  EXPECT_EQ(ReadBlock(f, kCount, buf), fileerr::kReadError);
  // Written through the other descriptor, in a chunk read and past the end.
  ASSERT_EQ(WriteBlock(w, 4001, record(4001, 'b').data()), 0);
  ASSERT_EQ(WriteBlock(w, kCount, record(kCount, 'c').data()), 0);
  ASSERT_EQ(ReadBlock(f, 4001, buf), 0);
  EXPECT_EQ(std::string(buf, kSize), record(4001, 'b'));
  ASSERT_EQ(ReadBlock(f, kCount, buf), 0);
  EXPECT_EQ(std::string(buf, kSize), record(kCount, 'c'));
  EXPECT_EQ(WriteBlock(f, 1, buf), fileerr::kAccessDenied);
  ASSERT_EQ(CloseBlockFile(f), 0);
}

TEST(Files, RecordsAppendedReachTheFileWhateverComesNext) {
  TempDir dir;
  WriteFile(dir.File("A.DAT"), "head");
  BlockFile a;
  BlockFile b;
  ASSERT_EQ(OpenBlockFile(a, "A.DAT", 4), 0);
  ASSERT_EQ(OpenBlockFile(b, "A.DAT", 4), 0);
  for (int32_t r = 1; r <= 100; ++r) ASSERT_EQ(WriteBlock(a, r, "rec_"), 0);
  // Another descriptor reads and measures what was appended.
  char buf[4];
  ASSERT_EQ(ReadBlock(b, 100, buf), 0);
  EXPECT_EQ(std::string(buf, 4), "rec_");
  ASSERT_EQ(WriteBlock(a, 101, "last"), 0);
  int64_t bytes = 0;
  ASSERT_EQ(BlockFileBytes(b, bytes), 0);
  EXPECT_EQ(bytes, 102 * 4);
  // The end of the program, without a close.
  ASSERT_EQ(WriteBlock(a, 102, "more"), 0);
  DiscardUnfinishedFiles();
  EXPECT_EQ(test::ReadFile(dir.File("A.DAT")).size(), 103u * 4);
}

TEST(Files, AFailedAppendIsTheWriteThatFailed) {
  TempDir dir;
  WriteFile(dir.File("ALT.DAT"), "");
  WriteFile(dir.File("DEFEKT.DAT"), "");
  std::string tenRecords;
  for (int i = 0; i < 10; ++i) tenRecords += "wxyz";
  {
    // The file may not grow past 10 records and a half (a full disk fails
    // the same way): the eleventh append fails itself, not a later call,
    // and the ten before it are in the file.
    test::FileSizeLimit limit(42);
    BlockFile f;
    ASSERT_EQ(OpenBlockFile(f, "ALT.DAT", 4), 0);
    std::vector<int> codes;
    for (int32_t r = 0; r < 12; ++r) codes.push_back(WriteBlock(f, r, "wxyz"));
    EXPECT_EQ(codes, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, fileerr::kWriteError, fileerr::kWriteError}));
    (void)CloseBlockFile(f);
  }
  EXPECT_EQ(test::ReadFile(dir.File("ALT.DAT")).substr(0, 40), tenRecords);
  // A device fault when gathered records are written: the failure is told,
  // and no record is left in part.
  BlockFile g;
  ASSERT_EQ(OpenBlockFile(g, "DEFEKT.DAT", 4), 0);
  for (int32_t r = 0; r < 10; ++r) ASSERT_EQ(WriteBlock(g, r, "wxyz"), 0);
  InjectFault(FileOp::kWrite, 1, EIO);
  EXPECT_NE(CloseBlockFile(g), 0);
  DisarmFaultSeam();
  EXPECT_EQ(test::ReadFile(dir.File("DEFEKT.DAT")).size() % 4, 0u);
}

TEST(Files, WildcardsMatchAsDosMatches) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.*", "ADRESSEN.DTA", true}, {"*.*", "README", true},        {"*", "a.b.c", true},
      {"*.DTA", "adressen.dta", true}, {"*.DTA", "ADRESSEN.DTX", false}, {"*.DTA", "DTA", false},
      {"**.TXT", "export.txt", true}, {"A?R.*", "ADR.DTA", true},     {"A?R.*", "AR.DTA", false},
      {"*.", "README", true},        {"*.", "README.TXT", false},     {"ADR.DTA", "adr.dta", true},
      {"*.0\\A.DTA", "A.DTA", false}, {"K*N.MSK", "KUNDEN.MSK", true},
  };
  for (const Case& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Files, FindFirstListsPlainFilesWithDosResultCodes) {
  TempDir dir;
  WriteFile(dir.File("B.DTA"), "");
  WriteFile(dir.File("a.dta"), "");
  WriteFile(dir.File(".hidden.dta"), "");
  WriteFile(dir.File("C.TXT"), "");
  fs::create_directory(dir.File("D.DTA"));
  FindState st;
  std::string name;
  ASSERT_EQ(FindFirst("*.DTA", kAttrArchive, st, name), 0);
  EXPECT_EQ(name, "B.DTA");  // byte order; the picker sorts without case itself
  ASSERT_EQ(FindNext(st, name), 0);
  EXPECT_EQ(name, "a.dta");
  EXPECT_EQ(FindNext(st, name), fileerr::kNoMoreFiles);
  EXPECT_EQ(FindFirst("*.DTA", kAttrArchive | kAttrHidden, st, name), 0);
  EXPECT_EQ(st.names.size(), 3u);
  EXPECT_EQ(FindFirst("c.txt", kAttrSystem, st, name), 0);
  EXPECT_EQ(name, "C.TXT");
  EXPECT_EQ(FindFirst("D.DTA", kAttrSystem, st, name), fileerr::kNoMoreFiles);  // a directory
  EXPECT_EQ(FindFirst("X.DTA", kAttrSystem, st, name), fileerr::kNoMoreFiles);
  EXPECT_EQ(FindFirst("nodir/X.DTA", kAttrSystem, st, name), fileerr::kPathNotFound);
  EXPECT_EQ(FindFirst("", kAttrSystem, st, name), fileerr::kFileNotFound);
  if (::geteuid() != 0) {  // root reads every directory
    fs::create_directory(dir.File("locked"));
    ::chmod(dir.File("locked").c_str(), 0);
    EXPECT_EQ(FindFirst("locked/*.*", kAttrSystem, st, name), fileerr::kAccessDenied);
    ::chmod(dir.File("locked").c_str(), 0755);
  }
}

TEST(Files, ANameByItselfFindsAFileThatListingsHide) {
  // An empty name with an extension added is a name of its own: the file
  // is there, and a create must not take it for absent.
  TempDir dir;
  WriteFile(dir.File(".MSK"), "mask");
  FindState st;
  std::string name;
  EXPECT_EQ(FindFirst(".MSK", kAttrSystem, st, name), 0);
  EXPECT_EQ(name, ".MSK");
  EXPECT_EQ(FindFirst(".msk", kAttrSystem, st, name), 0);
  EXPECT_EQ(FindFirst("*.MSK", kAttrSystem, st, name), fileerr::kNoMoreFiles);
  // The files being created are hidden files too, but never listed.
  BlockFile pending;
  ASSERT_EQ(CreateBlockFile(pending, "NEU.1ID", 4), 0);
  ASSERT_EQ(FindFirst("*.*", kAttrSystem | kAttrHidden, st, name), 0);
  EXPECT_EQ(st.names, std::vector<std::string>{".MSK"});
  DiscardBlockFile(pending);
}

TEST(Files, TextLinesEndInCrLfAndCtrlZEndsTheFile) {
  TempDir dir;
  WriteFile(dir.File("T.TXT"), "eins\r\nzwei\ndrei\rvier\r\n\x1Anach dem Ende\r\n");
  TextFile t;
  ASSERT_EQ(OpenTextFile(t, "t.txt"), 0);
  std::vector<std::string> lines;
  while (!TextEof(t)) lines.push_back(ReadTextLine(t));
  CloseTextFile(t);
  EXPECT_EQ(lines, (std::vector<std::string>{"eins", "zwei", "drei", "vier"}));

  TextFile w;
  ASSERT_EQ(CreateTextFile(w, "OUT.TXT"), 0);
  WriteTextLine(w, "a;b;");
  WriteTextLine(w, "");
  CloseTextFile(w);
  EXPECT_EQ(test::ReadFile(dir.File("OUT.TXT")), "a;b;\r\n\r\n");
  EXPECT_EQ(OpenTextFile(t, "missing.txt"), fileerr::kFileNotFound);
}

TEST(Files, LongLinesAreReadWithinTheirCut) {
  TempDir dir;
  // A line across the read chunks, and a file that ends without a line end.
  WriteFile(dir.File("LANG.TXT"), std::string(200000, 'a') + "\r\nzwei\r\n" + std::string(70000, 'b'));
  TextFile t;
  ASSERT_EQ(OpenTextFile(t, "LANG.TXT"), 0);
  EXPECT_EQ(ReadTextLine(t, 80), std::string(80, 'a'));
  EXPECT_EQ(ReadTextLine(t, 3), "zwe");
  EXPECT_EQ(ReadTextLine(t, 0), "");
  EXPECT_TRUE(TextEof(t));
  CloseTextFile(t);
  // A CR LF split by the end of a read chunk; a Ctrl-Z inside the part of a
  // line that is passed over.
  WriteFile(dir.File("RAND.TXT"), std::string(65535, 'x') + "\r\ny\r\n" + std::string(100, 'z') + "\x1A" + "danach\r\n");
  ASSERT_EQ(OpenTextFile(t, "RAND.TXT"), 0);
  EXPECT_EQ(ReadTextLine(t, 5), "xxxxx");
  EXPECT_EQ(ReadTextLine(t, 5), "y");
  EXPECT_EQ(ReadTextLine(t, 5), "zzzzz");
  EXPECT_TRUE(TextEof(t));
  CloseTextFile(t);
}

TEST(Files, ADirectoryReadOnceTellsWhichNamesMayExist) {
  TempDir dir;
  fs::create_directory(dir.File("Texte"));
  WriteFile(dir.File("Texte/ADR00001.TEX"), "alt");
  DirectoryNames names;
  ASSERT_EQ(ReadDirectoryNames("texte/ADRESSEN.DTA", names), 0);
  EXPECT_TRUE(MayExist(names, "texte/adr00001.tex"));
  EXPECT_FALSE(MayExist(names, "texte/ADR00002.TEX"));
  // A known name in another spelling replaces that file; a new one is made
  // as given, and is known from then on.
  TextFile t;
  ASSERT_EQ(CreateTextFileIn(names, t, "texte/adr00001.tex"), 0);
  WriteTextLine(t, "neu");
  CloseTextFile(t);
  ASSERT_EQ(CreateTextFileIn(names, t, "texte/adr00002.tex"), 0);
  CloseTextFile(t);
  EXPECT_TRUE(MayExist(names, "texte/ADR00002.TEX"));
  ASSERT_EQ(CreateTextFileIn(names, t, "texte/ADR00002.TEX"), 0);
  CloseTextFile(t);
  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator(dir.File("Texte"))) entries.push_back(e.path().filename().string());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"ADR00001.TEX", "adr00002.tex"}));
  EXPECT_EQ(test::ReadFile(dir.File("Texte/ADR00001.TEX")), "neu\r\n");
  EXPECT_EQ(ReadDirectoryNames("fehlt/ADRESSEN.DTA", names), fileerr::kPathNotFound);
}

TEST(Files, CurrentDirectoryEndsInASlash) {
  TempDir dir;
  EXPECT_EQ(CurrentDirectory(), fs::current_path().string() + "/");
  fs::current_path("/");
  EXPECT_EQ(CurrentDirectory(), "/");
  fs::current_path(dir.path());
}

}  // namespace
}  // namespace kalvost::host
