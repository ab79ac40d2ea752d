// The JSON Lines form of an export: one JSON object per record in use, one
// per line (LF), UTF-8. Its keys, in order: "record" (the record number, a
// number), the column names (string values), and "text" (a string, empty
// when the record has none) when the texts are asked for.
#pragma once

#include "exchange/record_values.h"
#include "platform/text_files.h"

namespace kalvost::exchange {

// Writes every record in use of the open data file; `texts` is needed only
// with columns.withTexts. The number of records written. A failed write is
// a run-time error.
long WriteJsonLines(host::TextFile& out, const ExportColumns& columns, RecordTexts* texts);

}  // namespace kalvost::exchange
