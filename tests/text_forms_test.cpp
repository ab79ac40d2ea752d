// The per-record texts in their two storage forms: the names, the
// extension-file test, the space tests, and both conversions end to end on
// data files, extension files and text files built byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "console/console_state.h"
#include "exchange_fixtures.h"
#include "maintenance/text_forms.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "platform/strings.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "shell/startup.h"
#include "storage/storage_state.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using test::ExtFileImage;
using test::ExtRecordImage;
using test::PaddedLines;
using test::ReadFile;
using test::RecordImage;
using test::TempDir;
using test::Type;
using test::WriteFile;

const std::string kNul(1, '\0');

// ---- Names ------------------------------------------------------------------------

TEST(TextNames, FollowTheDataName) {
  struct Case {
    std::string dataName;
    int record;
    std::string textName, textPath, extName;
  } cases[] = {
      {"C:\\DATA\\ADRESSEN.DTA", 12, "C:\\DATA\\ADR00012", "C:\\DATA\\ADR00012.TEX", "C:\\DATA\\ADRESSEN.EXT"},
      {"AB.DTA", 7, "AB00007", "AB00007.TEX", "AB.EXT"},
      {"X.DTA", 123, "X00123", "X00123.TEX", "X.EXT"},
      {"X.DTA", 32766, "X32766", "X32766.TEX", "X.EXT"},  // five digits: no zero in front
      {"adr.dta", 5, "adr00005", "adr00005.tex", "adr.ext"},
      {"ADRESSEN", 5, "ADR00005", "ADR00005.TEX", "ADRESSEN.EXT"},
      // A "." in a directory never ends the name.
      {"kunden.archiv/v1.0/Adressen.dta", 5, "kunden.archiv/v1.0/Adr00005", "kunden.archiv/v1.0/Adr00005.tex",
       "kunden.archiv/v1.0/Adressen.ext"},
      {"../daten/KUNDEN.ALT.DTA", 40, "../daten/KUN00040", "../daten/KUN00040.TEX", "../daten/KUNDEN.EXT"},
  };
  test::StartHeadless("");
  for (const Case& c : cases) {
    EXPECT_EQ(TextFileName(c.dataName, c.record), c.textName) << c.dataName;
    EXPECT_EQ(TextFilePath(c.dataName, c.record), c.textPath) << c.dataName;
    EXPECT_EQ(ExtFileName(c.dataName), c.extName) << c.dataName;
    // The title line shows the extension-file name as it is named.
    EXPECT_EQ(host::TextAt(1, 1, static_cast<int>(c.extName.size())), c.extName) << c.dataName;
  }
}

TEST(TextNames, ExtFileAbsentFindsTheFileInAnyCase) {
  TempDir dir;
  test::StartHeadless("");
  EXPECT_TRUE(ExtFileAbsent("ADR.DTA"));
  WriteFile("adr.ext", "");
  EXPECT_FALSE(ExtFileAbsent("ADR.DTA"));
  EXPECT_FALSE(ExtFileAbsent("adr"));
  EXPECT_TRUE(ExtFileAbsent("ADRESSEN.DTA"));
  fs::create_directory("sub.d");
  WriteFile("sub.d/.ext", "");  // a hidden file is there all the same
  EXPECT_FALSE(ExtFileAbsent("sub.d/.DTA"));
}

// ---- Fixtures ---------------------------------------------------------------------

// Runs one command in-process after the start-up, and leaves the screen as
// the command left it (no final banner), or as an end inside it is shown.
void RunInProcess(void (*command)(), const std::string& keys) {
  test::StartHeadless(keys);
  FindProgramBase();
  InitConsole();
  (void)test::EndsAndIsPainted(command);
}

std::set<std::string> DirectoryNames() {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
  return names;
}

// A data record whose text is its number, so that every record differs.
std::string Data(int16_t status, int16_t link, int no) {
  return RecordImage(status, "Satz " + std::to_string(no), link);
}

std::string TextLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

class TextForms : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InstallResources(dir.path());
    resourceFiles = DirectoryNames();
  }
  // The files of the directory besides the resource files.
  std::set<std::string> Files() {
    std::set<std::string> names = DirectoryNames();
    for (const std::string& r : resourceFiles) names.erase(r);
    return names;
  }
  std::string Screen(const char* keyword, const std::string& dataName) {
    return test::RunProgramHeadless({keyword}, Type(dataName));
  }

  TempDir dir;
  std::set<std::string> resourceFiles;
};

// ---- Extension file -> text files ---------------------------------------------------

// The limited form as the database keeps it: ExtRecords padded with lines
// of length 0, extension record 5 free, data records 2 and 6 free.
struct LimitedFixture {
  std::string ext = ExtFileImage({ExtRecordImage(0, {"Eins"}),
                                  ExtRecordImage(0, PaddedLines({"A", "", "B"})),
                                  ExtRecordImage(0, {std::string(80, 'x'), "zwei", kNul, "", {255, std::string(80, 'y')},
                                                     "sechs", "sieben", "acht", std::string(3, '\0'), "zehn"}),
                                  ExtRecordImage(0, {"Frei"}),
                                  ExtRecordImage(-1, {"alt"})},
                                 5, 1);
  std::vector<std::string> records = {
      Data(0, 0, 1),
      Data(-1, 5, 2),  // deleted with its text: the link leads to a free ExtRecord
      Data(0, 2, 3),
      Data(0, 1, 4),
      Data(0, 3, 5),
      Data(2, 4, 6),  // deleted, its text still there: converted like the others
      Data(0, 0, 7),
  };
  std::string data() const { return test::DataFileImage(records, 6, 2); }
};

TEST_F(TextForms, LimitedToUnlimitedWritesOneTextFilePerLinkedRecord) {
  LimitedFixture f;
  WriteFile("ADRESSEN.DTA", f.data());
  WriteFile("ADRESSEN.EXT", f.ext);
  Screen("LIMITEDTOUNLIMITEDFILES", "ADRESSEN.DTA");

  // Each record with a text points at its own text file; the stale link of
  // the deleted record is gone, the others keep 0.
  std::vector<std::string> records = f.records;
  records[1] = Data(-1, 0, 2);
  records[2] = Data(0, 3, 3);
  records[3] = Data(0, 4, 4);
  records[4] = Data(0, 5, 5);
  records[5] = Data(2, 6, 6);
  EXPECT_EQ(ReadFile("ADRESSEN.DTA"), test::DataFileImage(records, 6, 2));
  EXPECT_EQ(Files(), (std::set<std::string>{"ADRESSEN.DTA", "ADR00003.TEX", "ADR00004.TEX", "ADR00005.TEX",
                                            "ADR00006.TEX"}));
  // An empty line between lines is kept; the padding after the last line
  // is not written; a NUL-only line inside the text becomes an empty line;
  // a length byte above 80 counts as 80.
  EXPECT_EQ(ReadFile("ADR00003.TEX"), "A\r\n\r\nB\r\n");
  EXPECT_EQ(ReadFile("ADR00004.TEX"), "Eins\r\n");
  EXPECT_EQ(ReadFile("ADR00005.TEX"), TextLines({std::string(80, 'x'), "zwei", "", "", std::string(80, 'y'), "sechs",
                                                 "sieben", "acht", "", "zehn"}));
  EXPECT_EQ(ReadFile("ADR00006.TEX"), "Frei\r\n");
}

TEST_F(TextForms, LimitedToUnlimitedStopsOnABadLinkBeforeAnyRecordChanges) {
  // Record 3 converts first; record 5 then points outside the extension
  // file, at a free ExtRecord, or before its first record.
  for (int16_t bad : {6, 99, 5, -3}) {
    LimitedFixture f;
    f.records[4] = Data(0, bad, 5);
    WriteFile("ADRESSEN.DTA", f.data());
    WriteFile("ADRESSEN.EXT", f.ext);
    // A text file of record 7, which has no text: the user's, never removed.
    WriteFile("ADR00007.TEX", "eigener Text\r\n");
    test::StartRecording(Type("ADRESSEN.DTA"));
    RunProgram({"/UNLIMITED"});
    EXPECT_EQ(host::ScreenLine(23), "  Databank Error: [190] ADRESSEN.DTA") << bad;
    EXPECT_EQ(ReadFile("ADRESSEN.DTA"), f.data()) << bad;
    EXPECT_EQ(ReadFile("ADRESSEN.EXT"), f.ext) << bad;
    EXPECT_EQ(ReadFile("ADR00007.TEX"), "eigener Text\r\n") << bad;
    EXPECT_EQ(Files(), (std::set<std::string>{"ADRESSEN.DTA", "ADRESSEN.EXT", "ADR00007.TEX"})) << bad;
  }
}

TEST_F(TextForms, LimitedToUnlimitedNeverWritesOverATextFileThatIsThere) {
  // The text names come from the first three letters: ADRKOPIE's text of
  // its record 5 has the name ADRESSEN's record 5 would get. So does a
  // name in another case, and a directory of that name.
  struct Case {
    const char* name;
    bool directory;
  } cases[] = {{"ADR00005.TEX", false}, {"adr00005.tex", false}, {"ADR00005.TEX", true}};
  for (const Case& c : cases) {
    fs::remove_all(c.name);
    LimitedFixture f;
    WriteFile("ADRESSEN.DTA", f.data());
    WriteFile("ADRESSEN.EXT", f.ext);
    WriteFile("ADRKOPIE.DTA", test::DataFileImage({Data(0, 0, 1)}));
    if (c.directory) {
      fs::create_directory(c.name);
    } else {
      WriteFile(c.name, "Text von ADRKOPIE\r\n");
    }
    const std::set<std::string> before = Files();
    test::StartRecording(Type("ADRESSEN.DTA") + test::keys::kEsc);
    RunProgram({"/UNLIMITED"});
    // Refused before anything changed: the record's links, the extension
    // file and the other data set's text are as they were, and no text file
    // of ADRESSEN's was made.
    EXPECT_EQ(ReadFile("ADRESSEN.DTA"), f.data()) << c.name;
    EXPECT_EQ(ReadFile("ADRESSEN.EXT"), f.ext) << c.name;
    if (!c.directory) {
      EXPECT_EQ(ReadFile(c.name), "Text von ADRKOPIE\r\n") << c.name;
    }
    EXPECT_EQ(Files(), before) << c.name;
    // Named as the job would have written it.
    EXPECT_EQ(ResultLine(), "kalvost: /UNLIMITED: ADR00005.TEX: gibt es schon: wohl Text anderer ADR...-Daten") << c.name;
    EXPECT_TRUE(std::any_of(test::Snapshots().begin(), test::Snapshots().end(), [&](const host::ScreenGrid& g) {
      return test::SnapshotText(g, 24, 1, 80) == "ADR00005.TEX gibt es schon: wohl Text anderer ADR...-Daten" +
                                                    std::string(8, ' ') + "weiter mit ESC";
    })) << c.name;
    fs::remove_all(c.name);
  }
}

// ---- Text files -> extension file ---------------------------------------------------

// The unlimited form, named in lower case: text files for records 1, 3, 5,
// 6 (deleted), 7, 8, 9 and 10; none for 2 and 4; a stray one for 99.
struct UnlimitedFixture {
  std::vector<std::string> records = {Data(0, 1, 1), Data(-1, 0, 2), Data(0, 0, 3), Data(0, 4, 4),  Data(0, 5, 5),
                                      Data(2, 6, 6), Data(0, 7, 7),  Data(0, 8, 8), Data(0, 9, 9), Data(0, 10, 10)};
  std::vector<std::string> twelve;
  std::string binary = std::string("\0\x01\x02\xfe\xff", 5) + "\r" + "zwei" + "\x1a" + "nach dem Ende\r\n";
  UnlimitedFixture() {
    for (int i = 1; i <= 12; ++i) twelve.push_back("Zeile " + std::to_string(i));
    twelve[1] = std::string(100, 'h');
  }
  std::string data() const { return test::DataFileImage(records, 6, 2); }
  void Write() const {
    WriteFile("adr.dta", data());
    WriteFile("adr00001.tex", "Eins\r\n");
    WriteFile("adr00003.tex", "A\r\n\r\nB\r\n");
    WriteFile("adr00005.tex", TextLines(twelve));
    WriteFile("adr00006.tex", "Frei");  // no line end at the end
    WriteFile("adr00007.tex", binary);
    WriteFile("adr00008.tex", "");
    WriteFile("adr00009.tex", std::string(100000, 'z'));  // one line of 100 KB, no line end
    WriteFile("adr00010.tex", TextLines({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    WriteFile("adr00099.tex", "Niemandes\r\n");
  }
  // The extension file the conversion makes, in the order of the records.
  std::string ext() const {
    std::vector<test::ExtLineDef> first10(twelve.begin(), twelve.begin() + 10);
    first10[1] = std::string(80, 'h');
    return ExtFileImage({
        ExtRecordImage(0, PaddedLines({"Eins"})),
        ExtRecordImage(0, PaddedLines({"A", "", "B"})),
        ExtRecordImage(0, first10),
        ExtRecordImage(0, PaddedLines({"Frei"})),
        ExtRecordImage(0, PaddedLines({std::string("\0\x01\x02\xfe\xff", 5), "zwei"})),
        ExtRecordImage(0, PaddedLines({})),
        ExtRecordImage(0, PaddedLines({std::string(80, 'z')})),
        ExtRecordImage(0, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}),
    });
  }
  std::string linkedData() const {
    std::vector<std::string> r = records;
    r[0] = Data(0, 1, 1);
    r[2] = Data(0, 2, 3);
    r[3] = Data(0, 0, 4);
    r[4] = Data(0, 3, 5);
    r[5] = Data(2, 4, 6);
    r[6] = Data(0, 5, 7);
    r[7] = Data(0, 6, 8);
    r[8] = Data(0, 7, 9);
    r[9] = Data(0, 8, 10);
    return test::DataFileImage(r, 6, 2);
  }
};

TEST_F(TextForms, UnlimitedToLimitedAndBackAndAgain) {
  UnlimitedFixture f;
  f.Write();
  Screen("UNLIMITEDTOLIMITEDFILES", "adr.dta");
  // One ExtRecord per text file found, numbered in record order; at most
  // 10 lines of at most 80 characters; a missing line holds one NUL.
  EXPECT_EQ(ReadFile("adr.ext"), f.ext());
  EXPECT_EQ(ReadFile("adr.dta"), f.linkedData());
  EXPECT_EQ(Files(), (std::set<std::string>{"adr.dta", "adr.ext", "adr00099.tex"}));

  Screen("LIMITEDTOUNLIMITEDFILES", "adr.dta");
  EXPECT_EQ(Files(), (std::set<std::string>{"adr.dta", "adr00001.tex", "adr00003.tex", "adr00005.tex",
                                            "adr00006.tex", "adr00007.tex", "adr00008.tex", "adr00009.tex",
                                            "adr00010.tex", "adr00099.tex"}));
  std::vector<std::string> tenLines(f.twelve.begin(), f.twelve.begin() + 10);
  tenLines[1] = std::string(80, 'h');
  struct Text {
    const char* name;
    std::string content;
  } texts[] = {
      {"adr00001.tex", "Eins\r\n"},
      {"adr00003.tex", "A\r\n\r\nB\r\n"},  // the empty middle line is kept
      {"adr00005.tex", TextLines(tenLines)},
      {"adr00006.tex", "Frei\r\n"},
      {"adr00007.tex", TextLines({std::string("\0\x01\x02\xfe\xff", 5), "zwei"})},
      {"adr00008.tex", ""},  // a text of empty lines only: a file without lines
      {"adr00009.tex", TextLines({std::string(80, 'z')})},
      {"adr00010.tex", TextLines({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"})},
  };
  for (const Text& t : texts) EXPECT_EQ(ReadFile(t.name), t.content) << t.name;
  std::vector<std::string> ownLinks = f.records;
  for (int r : {1, 3, 5, 7, 8, 9, 10}) ownLinks[static_cast<std::size_t>(r - 1)] = Data(0, static_cast<int16_t>(r), r);
  ownLinks[3] = Data(0, 0, 4);
  ownLinks[5] = Data(2, 6, 6);
  EXPECT_EQ(ReadFile("adr.dta"), test::DataFileImage(ownLinks, 6, 2));

  // And back: the same extension file again.
  Screen("/LIMITED", "adr.dta");
  EXPECT_EQ(ReadFile("adr.ext"), f.ext());
  EXPECT_EQ(ReadFile("adr.dta"), f.linkedData());
  EXPECT_EQ(Files(), (std::set<std::string>{"adr.dta", "adr.ext", "adr00099.tex"}));
}

TEST_F(TextForms, NothingChangesWhenTheOtherFormIsNotThereOrTheUserCancels) {
  UnlimitedFixture f;
  f.Write();
  const std::set<std::string> files = Files();
  struct Case {
    const char* keyword;
    std::string keys;
    int message;  // 0: none
  } cases[] = {
      {"/UNLIMITED", Type("adr.dta"), 8},  // no extension file
      {"/LIMITED", Type("fehlt.dta"), 0},  // the picker takes no missing file
      {"/LIMITED", test::keys::kEsc, 0},
      {"/UNLIMITED", test::keys::kEsc, 0},
  };
  for (const Case& c : cases) {
    test::StartRecording(c.keys);
    RunProgram({c.keyword});
    EXPECT_EQ(ReadFile("adr.dta"), f.data()) << c.keyword;
    EXPECT_EQ(Files(), files) << c.keyword;
    bool shown = c.message != 0 && std::any_of(test::Snapshots().begin(), test::Snapshots().end(),
                                               [&](const host::ScreenGrid& g) {
                                                 return test::SnapshotText(g, 24, 1, static_cast<int>(Message(c.message).size())) ==
                                                        Message(c.message);
                                               });
    EXPECT_EQ(shown, c.message != 0) << c.keyword;
  }
  // An extension file already there: message 9, and neither it nor a text
  // file is touched.
  WriteFile("ADR.EXT", "alt");
  test::StartRecording(Type("adr.dta"));
  RunProgram({"/LIMITED"});
  EXPECT_EQ(ReadFile("ADR.EXT"), "alt");
  EXPECT_EQ(ReadFile("adr.dta"), f.data());
  EXPECT_EQ(ReadFile("adr00003.tex"), "A\r\n\r\nB\r\n");
  EXPECT_TRUE(std::any_of(test::Snapshots().begin(), test::Snapshots().end(), [](const host::ScreenGrid& g) {
    return test::SnapshotText(g, 24, 1, static_cast<int>(Message(9).size())) == Message(9);
  }));
}

TEST_F(TextForms, ScreenShowsProgressNameAndText) {
  LimitedFixture f;
  WriteFile("ADRESSEN.DTA", f.data());
  WriteFile("ADRESSEN.EXT", f.ext);
  RunInProcess(RunLimitedToUnlimited, Type("ADRESSEN.DTA"));
  // The last text written: its name on the title line, the progress line,
  // its lines on rows 17-23 in the title colour the storage calls leave.
  EXPECT_EQ(host::TextAt(1, 1, 12), "ADR00006.TEX");
  EXPECT_EQ(host::ScreenLine(2), "Record: 6");
  EXPECT_EQ(host::ScreenLine(17), "  Frei");
  EXPECT_EQ(host::ScreenLine(18), "");
  EXPECT_EQ(host::AttrAt(17, 3), console.titleAttr);

  RunInProcess(RunUnlimitedToLimited, Type("ADRESSEN.DTA"));
  // The text files deleted last; the texts shown in the credit colour.
  EXPECT_EQ(host::TextAt(1, 1, 12), "ADR00006.TEX");
  EXPECT_EQ(host::ScreenLine(2), "Record: 6");
  EXPECT_EQ(host::ScreenLine(17), "  Frei");
  EXPECT_EQ(host::AttrAt(17, 3), console.creditAttr);
  EXPECT_EQ(host::AttrAt(23, 78), console.creditAttr);  // the row cleared in 76 blanks
  EXPECT_EQ(host::AttrAt(23, 79), console.normalAttr);
}

// ---- Space tests ----------------------------------------------------------------------

TEST_F(TextForms, SpaceTestsCountTheLinkedRecords) {
  LimitedFixture f;
  WriteFile("ADRESSEN.DTA", f.data());
  test::StartHeadless("");
  storage.storageOk = true;
  // The free space of any test machine holds a few texts; the count of the
  // records with a link (the deleted ones too) is the last progress shown.
  EXPECT_TRUE(EnoughSpaceForTexts("ADRESSEN.DTA"));
  EXPECT_EQ(host::ScreenLine(2), "Record: 5");
  EXPECT_TRUE(EnoughSpaceForExt("ADRESSEN.DTA"));
  EXPECT_EQ(ReadFile("ADRESSEN.DTA"), f.data());
  // A data file that does not open (a directory of that name).
  fs::create_directory("ORDNER.DTA");
  EXPECT_FALSE(EnoughSpaceForTexts("ORDNER.DTA"));
  EXPECT_FALSE(EnoughSpaceForExt("ORDNER.DTA"));
}

}  // namespace
}  // namespace kalvost
