// The exports for today's tools, run from the command line
// (EXPORT DATA --format csv|jsonl|sqlite): every record in use of the data
// set, in record order, with the fields of the mask (or of a template) as
// named columns, the record number and the per-record texts when asked
// for. The delimited text of the dialogue's export stays as it is; these
// forms need no prompt.
#pragma once

#include <string>

namespace kalvost::exchange {

enum class ExportFormat { kCsv, kJsonLines, kSqlite };

// What the arguments asked for; `requested` makes EXPORT write this form
// instead of the delimited text.
struct FormattedExportState {
  bool requested = false;
  ExportFormat format = ExportFormat::kCsv;
  std::string out;           // the file; "-" standard output (CSV, JSON Lines)
  std::string templateText;  // the fields, "1/2/5" or "1,2,5"; empty: all
  char separator = ',';      // CSV
  bool header = true;        // CSV
  bool utf8 = true;          // CSV: false keeps the code page 437 bytes
  bool withNumber = false;   // CSV: the record number as the first column
  bool withTexts = false;    // CSV, JSON Lines: the per-record text last
};

extern FormattedExportState formattedExport;

void ResetFormattedExportState();

// The export of formattedExport from the open data set (the caller opened
// it and closes it). The result line says how many records were written,
// or what was wrong (a template field the mask lacks, an output that
// exists and no --force, a file of the data set itself, a column without
// a name or one name twice, a database with its journal or log beside it).
// REQUIRES: formattedExport.requested; storage.dataFileOpen.
void ExportFormatted();

}  // namespace kalvost::exchange
