// Comma-separated values as RFC 4180 has them, cut into rows of fields:
// fields closed by the separator, rows by CR LF, LF or CR; a field that
// starts with a double quote runs to the closing one and may hold the
// separator, line ends and doubled quotes (one quote each). Works on the
// text alone, so that each rule can be tested by itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kalvost::exchange {

struct CsvRow {
  long line = 0;  // the line the row starts on (1 for the first)
  std::vector<std::string> fields;
  // An empty line (no character between its line ends): one empty field.
  // In a table of one column it is a row whose value is empty; in one of
  // more it is no row at all (the reader of the table decides).
  bool blank = false;
};

enum class CsvFault {
  kNone,
  kQuoteNotClosed,  // a quoted field runs to the end of the text
  kTextAfterQuote,  // a closing quote followed by neither separator nor line end
};

struct CsvError {
  CsvFault fault = CsvFault::kNone;
  long line = 0;  // where the quote opened; where the text after it stands
};

// Cuts text into rows, appended to `rows`. A quote inside a field that did not
// start with one is a character like any other. False at the first fault,
// which `error` then names; the rows before it are kept.
bool ReadCsv(std::string_view text, char separator, std::vector<CsvRow>& rows, CsvError& error);

}  // namespace kalvost::exchange
