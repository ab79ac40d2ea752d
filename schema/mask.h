// Masks and record layouts.
//
// A mask (".MSK") is a text file: four header lines, then one line per field
// (at most 20) of eight "@"-terminated items:
//   label@row@labelColumn@dataColumn@length@fieldType@keyLength@hexString@
// e.g. "Name@3@2@15@30@0@10@@". The fields lie one after another in the
// 252-character record text, in field order: field 1 at text position 1,
// field i right behind field i-1.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_string.h"

namespace kalvost {

static_assert(std::endian::native == std::endian::little, "records are read and written as little-endian images");

constexpr int kMaxFields = 20;
constexpr int kRecordTextLength = 252;

struct MaskField {
  DosString<80> label;
  int16_t row = 0;
  int16_t labelColumn = 0;
  int16_t dataColumn = 0;
  int16_t length = 0;
  int16_t fieldType = 0;
  int16_t keyLength = 0;
  DosString<80> hexString;
  int16_t textOffset = 0;  // computed: 1-based position in the record text
};

struct MaskTable {
  std::array<MaskField, kMaxFields + 1> fields;  // fields[1..20]; [0] unused
  int16_t fieldCount = 0;
  int16_t maxDataEnd = 0;
  int16_t lastRow = 0;
};

// A data file's record, 256 bytes.
struct DataRecord {
  int16_t status;                    // 0 in use; else the free-list link
  char recordText[kRecordTextLength];
  int16_t textLink;                  // 0 none; else the number of its text
};
static_assert(sizeof(DataRecord) == 256);

// An extension file's record: ten lines of String[80], 812 bytes.
struct ExtLine {
  uint8_t length;
  char text[80];
};
struct ExtRecord {
  int16_t status;
  ExtLine lines[10];
};
static_assert(sizeof(ExtRecord) == 812);

struct SchemaState {
  MaskTable currentMask;
  MaskTable targetMask;
  std::array<DosString<80>, 5> maskHeaderLines;  // [1..4]
};

extern SchemaState schema;

void ResetSchemaState();

// The part of the record text a field occupies, cut to the text's 252
// characters: `start` is 0-based, `count` may be 0. Nonsense lengths and
// offsets of a mask written elsewhere never reach outside the record.
struct TextSpan {
  int start;
  int count;
};
TextSpan FieldSpan(const MaskField& field);
// The field's characters as stored (NULs included), cut as FieldSpan says.
std::string FieldText(const MaskField& field, const char* recordText);
std::string_view FieldView(const MaskField& field, const char* recordText);

// Names derived from a typed name (nothing happens after Esc).
void DeriveDataNames(std::string_view name);
void DeriveTargetNames(std::string_view name);

// Reads maskName into currentMask. The result is that of opening it: 0
// when it was read; otherwise (not there, not readable, a directory) the
// table keeps what it held. A disk fault, or a read that fails once the
// file is open, is a run-time error.
int ReadCurrentMask();
void ReadTargetMask();
void ClearCurrentMask();
void ShowCurrentMask();
void ShowTargetMask();
void HighlightFieldLabel(int n);
bool HasIndexedField();

// Reads one field line into a field (shared by both readers).
void ReadFieldLine(MaskTable& table, int i, std::string_view line);

}  // namespace kalvost
