// The CSV form of an export (RFC 4180): a header line of the column names,
// then one line per record in use, each line ended by CR LF. A field is
// quoted when it holds the separator, a quote, CR or LF, and a quote inside
// it is doubled; nothing is cut, no separator closes the line.
#pragma once

#include <string>
#include <string_view>

#include "exchange/record_values.h"
#include "platform/text_files.h"

namespace kalvost::exchange {

struct CsvForm {
  char separator = ',';
  bool header = true;
  bool utf8 = true;  // false: the code page 437 bytes as they are
};

// Appends one field (already in the file's encoding) to a line, quoted
// when it must be.
void AppendCsvField(std::string& line, std::string_view value, char separator);
// Writes the header (when asked for) and every record in use of the open
// data file; `texts` is needed only with columns.withTexts. The number of
// records written. A failed write is a run-time error.
long WriteCsv(host::TextFile& out, const ExportColumns& columns, const CsvForm& form, RecordTexts* texts);

}  // namespace kalvost::exchange
