// The text form of the export and import files: code page 437 as the
// database has it, or UTF-8 (KALVOST_TEXT=utf-8), converted at the file and
// nowhere else.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/disk_faults.h"
#include "platform/text_files.h"

namespace kalvost::exchange {

// The export writes and the import reads code page 437, or UTF-8 when
// shell.exchangeUtf8 is set (KALVOST_TEXT=utf-8); the records stay code
// page 437 either way, so the text is converted here and nowhere else.
void WriteExchangeLine(host::TextFile& file, std::string_view line);
// The next line, in code page 437, its first `keep` characters (the rest
// is read and dropped); lineNo is its number (1 for the first, whose byte
// order mark, if any, is dropped). Anything but kOk: the line cannot be
// taken, and `line` is empty.
host::TextConversion ReadExchangeLine(host::TextFile& file, long lineNo, std::size_t keep, std::string& line);
// Reads the whole file as ReadExchangeLine does before anything is taken
// from it: true when every line can be; otherwise the user is told which
// line cannot, and it is the run's error.
bool ExchangeFileReadable(std::string_view fileName, std::size_t keep);
// The text of the refusal of line lineNo.
std::string RefusedLineText(host::TextConversion why, long lineNo);

}  // namespace kalvost::exchange
