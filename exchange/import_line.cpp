#include "exchange/import_line.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "schema/mask.h"

namespace kalvost {

namespace exchange {

namespace {

std::string_view TrimTrailingSpaces(std::string_view s) {
  std::size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

}  // namespace

void CutColumns(std::string_view line, char separator, LineColumns& columns) {
  columns.count = 0;
  std::string_view rest = TrimTrailingSpaces(line);
  while (!rest.empty() && columns.count < kMaxColumns) {
    std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    std::size_t at = rest.find(separator);
    // Text after the last separator (a line of another program that does
    // not close its last column) is a column like the others.
    std::string_view value = rest.substr(0, at);
    columns.value[static_cast<std::size_t>(++columns.count)] = value.substr(0, kMaxColumnLength);
    rest.remove_prefix(at == std::string_view::npos ? rest.size() : at + 1);
  }
}

int CountLineColumns(std::string_view line, char separator) {
  // Every separator closes a column; text after the last one is one more.
  auto count = static_cast<int>(std::count(line.begin(), line.end(), separator));
  std::string_view trimmed = TrimTrailingSpaces(line);
  std::size_t last = trimmed.rfind(separator);
  std::string_view tail = last == std::string_view::npos ? trimmed : trimmed.substr(last + 1);
  if (tail.find_first_not_of(' ') != std::string_view::npos) ++count;
  return count;
}

ColumnPlaces PlanColumns(int columnCount, const std::array<int16_t, kMaxColumns + 1>& map, const MaskTable& mask) {
  ColumnPlaces places;
  places.columnCount = std::clamp(columnCount, 0, kMaxColumns);
  for (int k = 1; k <= places.columnCount; ++k) {
    int j = map[static_cast<std::size_t>(k)];
    if (j >= 1 && j <= mask.fieldCount) places.field[static_cast<std::size_t>(k)] = FieldSpan(mask.fields[static_cast<std::size_t>(j)]);
  }
  return places;
}

void PlaceColumns(const LineColumns& columns, const ColumnPlaces& places, char* recordText) {
  // Columns the line lacks put nothing into their fields: those stay NUL.
  int present = std::min(places.columnCount, columns.count);
  for (int k = 1; k <= present; ++k) {
    const TextSpan span = places.field[static_cast<std::size_t>(k)];
    if (span.count <= 0) continue;
    std::string_view value = columns.value[static_cast<std::size_t>(k)];
    std::size_t n = std::min(value.size(), static_cast<std::size_t>(span.count));
    // The whole field is set, so two columns mapped to one field leave the
    // later one alone in it rather than a mix of both.
    std::memset(recordText + span.start, 0, static_cast<std::size_t>(span.count));
    std::memcpy(recordText + span.start, value.data(), n);
  }
}

void PlaceColumns(const LineColumns& columns, int columnCount, const std::array<int16_t, kMaxColumns + 1>& map,
                  const MaskTable& mask, char* recordText) {
  PlaceColumns(columns, PlanColumns(columnCount, map, mask), recordText);
}

}  // namespace exchange

}  // namespace kalvost
