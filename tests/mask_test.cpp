// Masks: field lines, offsets, name derivation, the readers and the
// record layout, also for masks with nonsense values.
#include <gtest/gtest.h>

#include <filesystem>

#include "console/screen_writer.h"
#include "maintenance/index_rebuild.h"
#include "platform/file_results.h"
#include "platform/screen.h"
#include "schema/mask.h"
#include "schema/record_display.h"
#include "shell/startup.h"
#include "storage/storage_state.h"
#include "test_support.h"

namespace kalvost {
namespace {

using test::TempDir;
using test::WriteFile;

// A field line is split at each "@" into label, row, labelColumn, dataColumn, length, fieldType,
// keyLength and hexString, in that order, and the cases below pin what happens when parts are
// missing or malformed.
TEST(Mask, FieldLines) {
  struct Case {
    const char* line;
    const char* label;
    int row, labelColumn, dataColumn, length, type, keyLength;
    const char* hex;
  };
  // "ohne Klammeraffen" holds no "@" and gives an empty label instead of taking the whole line as
  // one. The "x" in "Ort@x@2@..." reads as row 0 without shifting the parts after it, and
  // "PLZ@7@3@" leaves the numbers after labelColumn at 0.
  const Case cases[] = {
      {"Name@3@2@15@30@0@10@@", "Name", 3, 2, 15, 30, 0, 10, ""},
      {"ohne Klammeraffen", "", 0, 0, 0, 0, 0, 0, ""},
      {"Ort@x@2@15@20@0@5@0A1B@", "Ort", 0, 2, 15, 20, 0, 5, "0A1B"},
      {"PLZ@7@3@", "PLZ", 7, 3, 0, 0, 0, 0, ""},
      {"@@@@@@@@", "", 0, 0, 0, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    // Each line gets a fresh table, so no value can linger from the case before.
    MaskTable t;
    t.fields[1].textOffset = 1;
    ReadFieldLine(t, 1, c.line);
    const MaskField& f = t.fields[1];
    EXPECT_EQ(f.label.str(), c.label) << c.line;
    EXPECT_EQ(f.row, c.row) << c.line;
    EXPECT_EQ(f.labelColumn, c.labelColumn) << c.line;
    EXPECT_EQ(f.dataColumn, c.dataColumn) << c.line;
    EXPECT_EQ(f.length, c.length) << c.line;
    EXPECT_EQ(f.fieldType, c.type) << c.line;
    EXPECT_EQ(f.keyLength, c.keyLength) << c.line;
    EXPECT_EQ(f.hexString.str(), c.hex) << c.line;
  }
}

TEST(Mask, ReadingSetsOffsetsKeyLengthsAndTheSeparatorRow) {
  TempDir dir;
  test::StartHeadless("");
  std::string text = "H1@\r\nH2@\r\nH3@\r\nH4@\r\nA@3@1@10@30@0@8@@\r\nB@4@1@10@20@0@0@@\r\nC@6@1@10@5@2@3@@\r\n";
  WriteFile(dir.File("K.MSK"), text);
  // The file was written as K.MSK, so the read must also find it under a name in the other case.
  shell.maskName = "k.msk";
  ReadCurrentMask();
  const MaskTable& m = schema.currentMask;
  EXPECT_EQ(m.fieldCount, 3);
  EXPECT_EQ(m.fields[1].textOffset, 1);
  // Offsets count from 1, and each adds the length of the field before: 1 + 30 = 31 for B, 31 + 20
  // = 51 for C.
  EXPECT_EQ(m.fields[2].textOffset, 31);
  EXPECT_EQ(m.fields[3].textOffset, 51);
  // The largest dataColumn plus length wins: A gives 10 + 30 = 40, B 30 and C 15.
  EXPECT_EQ(m.maxDataEnd, 40);
  EXPECT_EQ(m.lastRow, 6);
  // Two rows below the last field row: 6 + 2 = 8.
  EXPECT_EQ(console.separatorRow, 8);
  // The key lengths are indexed by field number, so C's 3 stands in slot 3 although B before it
  // has key length 0.
  EXPECT_EQ(storage.indexKeyLength[1], 8);
  EXPECT_EQ(storage.indexKeyLength[3], 3);
  EXPECT_EQ(schema.maskHeaderLines[4].str(), "H4@");
  // The second field's text starts at record byte 32.
  DataRecord rec{};
  // textOffset is 1-based and the array 0-based: offset 31 is index 30. Two bytes stand before
  // recordText in the record, which makes it byte 32 there.
  rec.recordText[30] = 'x';
  EXPECT_EQ(FieldText(m.fields[2], rec.recordText)[0], 'x');
  EXPECT_EQ(reinterpret_cast<const char*>(&rec) + 32, &rec.recordText[30]);

  // More than 20 field lines: only 20 are read.
  std::string many = "@\r\n@\r\n@\r\n@\r\n";
  for (int i = 0; i < 25; ++i) many += "F@1@1@1@1@0@0@@\r\n";
  WriteFile(dir.File("K.MSK"), many);
  EXPECT_EQ(ReadCurrentMask(), host::fileerr::kOk);
  EXPECT_EQ(schema.currentMask.fieldCount, 20);

  // A mask that cannot be opened says why and leaves the table as it was,
  // so that no caller takes it for an empty mask.
  shell.maskName = "FEHLT.MSK";
  EXPECT_EQ(ReadCurrentMask(), host::fileerr::kFileNotFound);
  std::filesystem::create_directory(dir.File("ORDNER.MSK"));
  shell.maskName = "ORDNER.MSK";
  EXPECT_EQ(ReadCurrentMask(), host::fileerr::kAccessDenied);
  // This is still the count from the 25-line file above, so the two failing reads have to follow
  // that successful one.
  EXPECT_EQ(schema.currentMask.fieldCount, 20);
}

TEST(Mask, NamesDerivedFromATypedName) {
  test::StartHeadless("");
  struct Case {
    const char* typed;
    const char* data;
    const char* mask;
  };
  // The base ends at the first "." of the last part only, and the derived
  // extensions take the case of the name chosen.
  const Case cases[] = {{"ADR", "ADR.DTA", "ADR.MSK"},
                        {"adr", "adr.dta", "adr.msk"},
                        {"daten/kunden.dta", "daten/kunden.dta", "daten/kunden.msk"},
                        {"daten/Kunden.DTA", "daten/Kunden.DTA", "daten/Kunden.MSK"},
                        {"kunden.archiv/KOPIE.DTA", "kunden.archiv/KOPIE.DTA", "kunden.archiv/KOPIE.MSK"},
                        {"../kalvost-0.1/examples/ADRESSEN", "../kalvost-0.1/examples/ADRESSEN.DTA",
                         "../kalvost-0.1/examples/ADRESSEN.MSK"},
                        {"./A.B.C", "./A.DTA", "./A.MSK"},
                        {"C:\\V1.0\\ADR.DTA", "C:\\V1.0\\ADR.DTA", "C:\\V1.0\\ADR.MSK"}};
  for (const Case& c : cases) {
    DeriveDataNames(c.typed);
    EXPECT_EQ(shell.dataName.str(), c.data);
    EXPECT_EQ(shell.maskName.str(), c.mask);
  }
  shell.dataName = "ADR.DTA";
  // The name typed equals dataName, so the target data file gets the extension .NEW and does not
  // coincide with the source.
  DeriveTargetNames("ADR.DTA");
  EXPECT_EQ(shell.targetDataName.str(), "ADR.NEW");
  EXPECT_EQ(shell.targetMaskName.str(), "ADR.MSK");
  EXPECT_EQ(shell.transferName.str(), "ADR.TRF");
  DeriveTargetNames("ADR");
  EXPECT_EQ(shell.targetDataName.str(), "ADR.DTA");
  // After Esc nothing changes.
  console.keyEvent.keyChar = 27;
  // DeriveDataNames looks at the last key in the global console state. Setting 27 any earlier
  // would stop the derivations above as well.
  DeriveDataNames("ANDERS");
  EXPECT_EQ(shell.dataName.str(), "ADR.DTA");
}

TEST(Mask, AMissingTargetMaskStartsAsACopyOfTheCurrentOne) {
  TempDir dir;
  test::StartHeadless("");
  WriteFile(dir.File("A.MSK"), "h1\r\nh2\r\nh3\r\nh4\r\nX@3@1@10@5@0@0@@\r\nY@4@1@10@5@0@0@@\r\nnicht kopiert\r\n");
  shell.maskName = "A.MSK";
  ReadCurrentMask();
  schema.currentMask.fieldCount = 1;  // only the first field line is copied then
  shell.targetMaskName = "B.MSK";
  // B.MSK does not exist yet, so this call creates it from the four header lines and the first
  // fieldCount field lines, here one, and fills targetMask to match.
  ReadTargetMask();
  EXPECT_EQ(test::ReadFile(dir.File("B.MSK")), "h1\r\nh2\r\nh3\r\nh4\r\nX@3@1@10@5@0@0@@\r\n");
  EXPECT_EQ(schema.targetMask.fieldCount, 1);
  EXPECT_EQ(schema.targetMask.fields[1].label.str(), "X");
}

TEST(Mask, RecordContent) {
  DataRecord rec{};
  EXPECT_FALSE(RecordHasContent(rec.recordText));
  for (char& c : rec.recordText) c = '@';
  EXPECT_FALSE(RecordHasContent(rec.recordText));
  // One space among the "@" is enough: a blank counts as content, while a record full of NUL or
  // full of "@" counts as empty.
  rec.recordText[100] = ' ';
  EXPECT_TRUE(RecordHasContent(rec.recordText));
}

TEST(Mask, NonsenseValuesNeverReachOutsideTheRecordOrTheScreen) {
  TempDir dir;
  test::StartHeadless("");
  WriteFile(dir.File("X.MSK"),
            "@\r\n@\r\n@\r\n@\r\n"
            "A@-5@-3@-100@-40@0@10@@\r\n"        // negative everything
            "B@30000@200@32000@32000@0@40@@\r\n" // huge
            "C@24@70@75@200@0@99@@\r\n"          // runs past the record and the row
            "D@3@1@1@10@0@5@@\r\n");
  shell.maskName = "X.MSK";
  ReadCurrentMask();
  DataRecord rec{};
  // With "z" in every byte, any record text drawn where none belongs becomes visible on the
  // screen.
  for (char& c : rec.recordText) c = 'z';
  for (int i = 1; i <= 4; ++i) {
    // Start is 0-based here, and start plus count may equal the text length but not pass it,
    // whatever offset and length the mask gives.
    TextSpan span = FieldSpan(schema.currentMask.fields[static_cast<std::size_t>(i)]);
    EXPECT_GE(span.start, 0);
    EXPECT_LE(span.start + span.count, kRecordTextLength);
    EXPECT_LE(ExtractFieldKey(rec.recordText, i).size(), static_cast<std::size_t>(kRecordTextLength));
  }
  // The drawing calls have to cope with rows such as -5 and 30000 and with columns off the screen.
  ShowCurrentMask();
  ShowRecordFields(rec.recordText);
  HighlightFieldLabel(2);
  // Field C starts at offset -45 + 32000 and lies beyond the record: no text.
  EXPECT_EQ(FieldSpan(schema.currentMask.fields[3]).count, 0);
  // Field C has its data column at 75 on row 24, so its text would appear in these last six cells
  // of the row.
  EXPECT_EQ(host::TextAt(24, 75, 6), "      ");
}

}  // namespace
}  // namespace kalvost
