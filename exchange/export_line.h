// The export's line of one record: the template's fields joined by the
// separator, and the tests of a value against the selection's bounds. Works
// on texts alone, so that each rule can be tested by itself.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "schema/mask.h"

namespace kalvost::exchange {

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
// The same line built in place (no allocation: it runs for every record);
// the view is into `line`.
using ExportLine = std::array<char, kMaxLineLength>;
std::string_view BuildExportLine(ExportLine& line, std::string_view templateText, std::string_view separator,
                                 const MaskTable& mask, const char* recordText);

// What a template asks of every record, worked out once for an export: the
// place of each value in the record text (empty for a number that names no
// field) and whether it is joined by a space or the separator.
struct ExportPlan {
  struct Step {
    int start = 0;
    int count = 0;
    bool space = false;
  };
  std::vector<Step> steps;
  std::string separator;
};
ExportPlan MakeExportPlan(std::string_view templateText, std::string_view separator, const MaskTable& mask);
// The line of one record by the plan, as the calls above build it.
std::string_view BuildExportLine(ExportLine& line, const ExportPlan& plan, const char* recordText);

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

}  // namespace kalvost::exchange
