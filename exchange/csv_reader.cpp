/*
 * Cuts a text into rows of fields in one forward pass. ReadCsv keeps a position and a line
 * counter: each turn of the outer loop makes one row, each turn of the inner one a field, and
 * PastLineEnd carries the position over the end of a row. Fields are filled inside the row already
 * appended, so after a fault the row it struck is still the last of `rows`.
 */
#include "exchange/csv_reader.h"

#include <string>

namespace kalvost::exchange {

namespace {

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// Passes over the line end at `at` (CR LF, LF or CR).
std::size_t PastLineEnd(std::string_view text, std::size_t at) {
  // CR LF is taken as one line end; otherwise its LF would give a blank row.
  if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') return at + 2;
  return at + 1;
}

}  // namespace

bool ReadCsv(std::string_view text, char separator, std::vector<CsvRow>& rows, CsvError& error) {
  error = CsvError{};
  std::size_t at = 0;
  long line = 1;
  const std::size_t end = text.size();
  while (at < end) {
    CsvRow& row = rows.emplace_back();
    row.line = line;
    if (IsLineEnd(text[at])) {
      row.fields.emplace_back();
      row.blank = true;
      at = PastLineEnd(text, at);
      ++line;
      continue;
    }
    for (;;) {
      std::string& field = row.fields.emplace_back();
      if (at < end && text[at] == '"') {
        const long opened = line;
        ++at;
        for (;;) {
          std::size_t quote = text.find('"', at);
          if (quote == std::string_view::npos) {
            error = {CsvFault::kQuoteNotClosed, opened};
            return false;
          }
          // Line ends inside the field count as the file's lines.
          for (std::size_t i = at; i < quote; ++i)
            if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= end || text[i + 1] != '\n'))) ++line;
          // For "a""b" the first turn appends a and one quote, the second appends b, and the quote
          // after that closes the field.
          field.append(text.substr(at, quote - at));
          at = quote + 1;
          if (at < end && text[at] == '"') {
            field.push_back('"');
            ++at;
            continue;
          }
          break;
        }
        if (at < end && text[at] != separator && !IsLineEnd(text[at])) {
          error = {CsvFault::kTextAfterQuote, line};
          return false;
        }
      } else {
        std::size_t stop = at;
        while (stop < end && text[stop] != separator && !IsLineEnd(text[stop])) ++stop;
        field.assign(text.substr(at, stop - at));
        at = stop;
      }
      if (at < end && text[at] == separator) {
        ++at;
        continue;  // a separator at the end of a line opens one more, empty field
      }
      break;
    }
    // A line end that closes the text brings the position to its end, so no empty row follows.
    if (at < end) {
      at = PastLineEnd(text, at);
      ++line;
    }
  }
  return true;
}

}  // namespace kalvost::exchange
