// The pieces of the export and the import that work on texts alone (the
// line builder, the range test, the column cutter), and the opening of the
// current data file with its indexes that both commands share. Kept apart
// from the dialogues so that each rule can be tested by itself.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/block_files.h"
#include "platform/cp437.h"
#include "platform/text_files.h"
#include "schema/mask.h"

namespace kalvost::exchange {

// ---- Export ----------------------------------------------------------------

// The longest output line; a longer one is cut.
constexpr std::size_t kMaxLineLength = 255;

// Appends one field value to the line under construction, with its joiner
// (" " for "+", the separator for "/"): the value loses its NULs, gets the
// joiner, loses one leading space; the line is cut at 255 characters and
// then loses its second-to-last character when that is a space.
void AppendExportField(std::string& line, std::string_view value, std::string_view joiner);

// The whole line of one record by the template (which ends in "/"). A field
// number that names no field of the mask gives an empty value.
void BuildExportLine(std::string& line, std::string_view templateText, std::string_view separator,
                     const MaskTable& mask, const char* recordText);

enum class RangeResult { kBelow, kInside, kAbove };
// The range test of one selection-field value (NULs included) against the
// upper-cased bounds: below the lower bound, inside, or above the upper
// bound on the upper bound's length.
RangeResult TestRange(std::string_view value, std::string_view lower, std::string_view upper);

// In an index walk: true when the record's index key (the field's text as
// ExtractFieldKey gives it, upper-cased, cut to keyLength) is above the upper
// bound on their common length. Every later entry of the index is then
// above the range as well, so the walk can end.
bool KeyPassedUpperBound(std::string_view key, std::string_view upper, int keyLength);

// ---- Import ----------------------------------------------------------------

constexpr int kMaxColumns = 20;
constexpr std::size_t kMaxColumnLength = 80;

// Up to 20 column values of one line, views into the line.
struct LineColumns {
  std::array<std::string_view, kMaxColumns + 1> value;  // [1..count]
  int count = 0;
};

// Cuts a line into columns: spaces at its end are dropped; then, again and
// again, leading spaces are dropped and the text up to the next separator
// (cut to 80 characters) is the next column. Text after the last separator
// counts as one more column. Columns after the 20th are not taken.
void CutColumns(std::string_view line, char separator, LineColumns& columns);

// The number of columns the first line of a file holds (see CountColumns).
int CountLineColumns(std::string_view line, char separator);

// Writes the columns into a record text by the column map (map[k] is the
// field that receives column k, for k = 1..columnCount): each mapped field
// gets the column's characters, cut to its length, and NULs after them.
void PlaceColumns(const LineColumns& columns, int columnCount, const std::array<int16_t, kMaxColumns + 1>& map,
                  const MaskTable& mask, char* recordText);

// ---- The text form of the files -------------------------------------------

// The export writes and the import reads code page 437, or UTF-8 when
// shell.exchangeUtf8 is set (KALVOST_TEXT=utf-8); the records stay code
// page 437 either way, so the text is converted here and nowhere else.
void WriteExchangeLine(host::TextFile& file, std::string_view line);
// The next line, in code page 437, its first `keep` characters (the rest
// is read and dropped); lineNo is its number (1 for the first, whose byte
// order mark, if any, is dropped). Anything but kOk: the line cannot be
// taken, and `line` is empty.
host::TextConversion ReadExchangeLine(host::TextFile& file, long lineNo, std::size_t keep, std::string& line);
// Reads the whole file as ReadExchangeLine does before anything is taken
// from it: true when every line can be; otherwise the user is told which
// line cannot, and it is the run's error.
bool ExchangeFileReadable(std::string_view fileName, std::size_t keep);
// The text of the refusal of line lineNo.
std::string RefusedLineText(host::TextConversion why, long lineNo);

// ---- The data set ----------------------------------------------------------

// Opens the current data file (shell.dataName) as dataFile and sets
// dataFileOpen; no index is open then. False when it did not open.
bool OpenDataFile(host::Access access = host::Access::kReadWrite);
// OpenDataFile, then the index of every indexed field of the current mask
// while storageOk holds, all for reading and writing or all for reading
// only. False when the data file did not open.
bool OpenDataFileAndIndexes(host::Access access = host::Access::kReadWrite);
// True when the index of field n was opened by OpenDataFileAndIndexes.
bool FieldIndexOpen(int n);

}  // namespace kalvost::exchange
