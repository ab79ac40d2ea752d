/*
 * Reads and writes exchange lines, with shell.exchangeUtf8 deciding at each call whether they are
 * converted. A line that cannot be converted comes back as a result code, which RefusedLineText
 * turns into words. ExchangeFileReadable runs the same reader over the file through a handle of
 * its own and stops at the first refused line.
 */
#include "exchange/exchange_text.h"

#include <string>

#include "console/message_wait.h"
#include "platform/file_results.h"
#include "run/result_line.h"
#include "run/shell_state.h"

namespace kalvost::exchange {

void WriteExchangeLine(host::TextFile& file, std::string_view line) {
  if (shell.exchangeUtf8) {
    host::WriteTextLine(file, host::Cp437TextToUtf8(line));
  } else {
    host::WriteTextLine(file, line);
  }
}

host::TextConversion ReadExchangeLine(host::TextFile& file, long lineNo, std::size_t keep, std::string& line) {
  if (!shell.exchangeUtf8) {
    line = host::ReadTextLine(file, keep);
    return host::TextConversion::kOk;
  }
  // A character of the code page takes at most three bytes, so the first
  // `keep` of them lie within these (a mark before them included).
  std::string text = host::ReadTextLine(file, keep * 3 + 3);
  std::string_view view = text;
  // Dropped before the conversion, so that the mark does not use up one of the `keep` characters.
  if (lineNo == 1 && view.starts_with("\xEF\xBB\xBF")) view.remove_prefix(3);
  host::TextConversion why = host::Utf8TextToCp437(view, line, keep);
  if (why != host::TextConversion::kOk) line.clear();
  return why;
}

std::string RefusedLineText(host::TextConversion why, long lineNo) {
  // Any result but kNotUtf8 gets the code page wording, so pass only the result of a refused line.
  return ResultTextOf(why == host::TextConversion::kNotUtf8 ? kLineNotUtf8 : kLineOutsideCodePage, {lineNo});
}

bool ExchangeFileReadable(std::string_view fileName, std::size_t keep) {
  // Without a conversion ReadExchangeLine refuses no line, so the pass over the file is saved.
  if (!shell.exchangeUtf8) return true;
  host::TextFile file;
  if (host::OpenTextFile(file, fileName) != host::fileerr::kOk) return true;  // the reader says so
  std::string line;
  for (long lineNo = 1; !host::TextEof(file); ++lineNo) {
    host::TextConversion why = ReadExchangeLine(file, lineNo, keep, line);
    if (why == host::TextConversion::kOk) continue;
    host::CloseTextFile(file);
    std::string text = RefusedLineText(why, lineNo);
    ShowTextAndWait(text);
    ReportError(text, fileName);
    return false;
  }
  host::CloseTextFile(file);
  return true;
}

}  // namespace kalvost::exchange
