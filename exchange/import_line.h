// The import's reading of one line: its columns cut at the separator and
// placed into the fields of a record text by the column map. Works on
// texts alone, so that each rule can be tested by itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "schema/mask.h"

namespace kalvost::exchange {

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

// The same in two steps, for many lines under one map and mask: where each
// column goes is worked out once (an empty span: nowhere).
struct ColumnPlaces {
  std::array<TextSpan, kMaxColumns + 1> field{};  // [1..columnCount]
  int columnCount = 0;
};
ColumnPlaces PlanColumns(int columnCount, const std::array<int16_t, kMaxColumns + 1>& map, const MaskTable& mask);
void PlaceColumns(const LineColumns& columns, const ColumnPlaces& places, char* recordText);

}  // namespace kalvost::exchange
