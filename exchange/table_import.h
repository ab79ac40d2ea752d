// The import of a table in the forms other programs read and write: CSV
// (RFC 4180, its first line a header of the mask's labels) or JSON Lines
// (one object per line, its keys the labels), UTF-8 or code page 437. The
// columns go to the fields whose labels they name, case aside; "record"
// (the record number another data set had: the new records take free
// numbers, as every import does) is passed over, and "text" becomes the
// record's per-record text. The whole file is read and checked before
// anything is written: a row that is refused (with its line number) adds
// nothing. The records then go in through the import's writing
// (import_write.h). Reached from the command line (IMPORT DATA --format).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kalvost::exchange {

// IMPORT --format: the job as answers.import* give it (console/answers.h).
// REQUIRES: answers.importFormat is "csv" or "jsonl".
void RunTableImport();

// A name as columns are matched by it: blanks at both ends dropped, a-z
// and the accented letters of the code page that have a capital (ä, ö, ü,
// é, å, æ, ñ, ç) in upper case.
std::string FoldedLabel(std::string_view cp437);

// The lines of a per-record text: cut at CR LF, LF or CR; a line end at
// the very end closes the last line. An empty text has no lines.
std::vector<std::string> TextLines(std::string_view text);

// The state of a table import, back to program start.
void ResetTableImportState();

}  // namespace kalvost::exchange
