// What a record of the open data set gives the exports for other tools
// (CSV, JSON Lines, SQLite): its columns and their names, the value of a
// field, and the record's per-record text, read from whichever form the
// data set keeps its texts in. Everything here is code page 437, as the
// database has it; the writers convert.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "schema/mask.h"
#include "storage/record_file.h"

namespace kalvost::exchange {

// The characters of the field before its first NUL: the rest of a field is
// padding. Trailing blanks stay, so the value is exactly what was stored.
std::string_view FieldValue(const MaskField& field, const char* recordText);
// The label as the name of its column: trailing blanks removed.
std::string ColumnName(const MaskField& field);

// The fields a --template names, "1/2/5" or "1,2,5" (a closing "/" is
// allowed), in that order; empty text gives every field 1..fieldCount.
// False when the text is no such list (a "+" included: a column is one
// field); the fields are then undefined.
bool TemplateFields(std::string_view text, int fieldCount, std::vector<int>& fields);

// The columns of an export: the record number first when asked for, then
// the fields, then the per-record text when asked for.
struct ExportColumns {
  std::vector<int> fields;         // field numbers, in column order
  std::vector<std::string> names;  // their column names (CP437), by fields
  bool withNumber = false;
  bool withTexts = false;
};
inline constexpr std::string_view kNumberColumn = "record";
inline constexpr std::string_view kTextColumn = "text";

// The fields as columns of the current mask, named by their labels. A
// field without a label, or two columns of one name (letters a-z in either
// case count as one, as SQLite and most tools take names), is the run's
// error: false. `numberColumn` and `textColumn` tell which of the two
// further columns the form has.
bool NameColumns(ExportColumns& columns, bool numberColumn, bool textColumn);

// Code page 437 text appended as UTF-8 (each code as the exchange files
// convert it: host::Cp437TextToUtf8), or as it is.
void AppendText(std::string& out, std::string_view cp437, bool utf8);

// The per-record texts of a data set. Limited form: the extension file
// (".EXT") is there, and textLink names the ExtRecord. Unlimited form: no
// extension file, and a record with a textLink other than 0 has its text
// in its ".TEX" file.
struct RecordTexts {
  std::string dataName;
  bool limited = false;
  RecordFile ext;  // open in the limited form
  ExtRecord text{};
};

// Finds the form of the data set's texts and, in the limited form, opens
// the extension file for reading. False when it is there but does not
// open (the run's error is then reported).
bool OpenRecordTexts(RecordTexts& texts, std::string_view dataName);
void CloseRecordTexts(RecordTexts& texts);
// The text of record recordNo with that textLink: its lines, each up to
// its first NUL, without the empty lines at its end (an extension record
// pads a short text with them), joined with LF. False when the record has
// no text (textLink 0, or no text file in the unlimited form).
bool ReadRecordText(RecordTexts& texts, int16_t recordNo, int16_t textLink, std::string& text);

// A walk over the records in use of the open data file (storage.dataFile),
// in record order; the free records are left out.
struct ExportWalk {
  int16_t last = 0;
  int16_t recordNo = 0;  // the record read last
  DataRecord record{};
  bool hasText = false;  // with texts: the record has one, in `text`
  std::string text;
};
void StartExportWalk(ExportWalk& walk);
// The next record in use into walk.record, and, when texts is not null, its
// text; false at the end.
bool NextExportRecord(ExportWalk& walk, RecordTexts* texts);

}  // namespace kalvost::exchange
