#include "console/padded_writes.h"

#include <algorithm>
#include <cstddef>

#include "console/screen_writer.h"

namespace kalvost {

namespace {

// text cut to 80 and padded with blanks to `width` (at most 80) characters,
// in a buffer of the caller's: the writers run for every record of a walk.
std::string_view Padded(char (&buffer)[80], std::string_view text, long width) {
  std::size_t n = std::min<std::size_t>(text.size(), 80);
  std::size_t total = static_cast<std::size_t>(std::clamp(width, static_cast<long>(n), 80L));
  std::copy_n(text.data(), n, buffer);
  std::fill(buffer + n, buffer + total, ' ');
  return std::string_view(buffer, total);
}

}  // namespace

std::string PadTo80(std::string_view text) {
  char buffer[80];
  return std::string(Padded(buffer, text, 80));
}

void WritePadded(int row, int column, int width, std::string_view text) {
  // WriteAt keeps 80 characters at most, so no more padding than that is
  // built (a mask may declare a width of thousands).
  char buffer[80];
  WriteAt(row, column, Padded(buffer, text, width));
}

void WriteLineAt(int row, int column, std::string_view text) {
  char buffer[80];
  WriteAt(row, column, Padded(buffer, text, 80));
}

}  // namespace kalvost
