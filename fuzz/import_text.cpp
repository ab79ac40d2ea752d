// Import text: lines of any bytes counted, cut into columns and placed into
// records by a column map, as the import does.
#include <algorithm>
#include <array>
#include <cstring>

#include "exchange/exchange_text.h"
#include "exchange/import.h"
#include "exchange/import_line.h"
#include "fuzz/fuzz_target.h"
#include "platform/file_results.h"
#include "platform/text_files.h"
#include "run/shell_state.h"
#include "schema/mask.h"

using namespace kalvost;

KALVOST_FUZZ_TARGET("import_text") {
  fuzz::Input in{data, size};
  const uint8_t mode = in.Byte();
  const char separator = static_cast<char>(in.Byte());
  std::array<int16_t, exchange::kMaxColumns + 1> map{};
  for (std::size_t k = 1; k < map.size(); ++k) map[k] = static_cast<int16_t>(in.Byte() % 24);
  const std::string path = fuzz::ScratchFile("F.TXT", in.Rest());
  fuzz::Fresh();
  shell.exchangeUtf8 = (mode & 1) != 0;  // the text in UTF-8 instead of code page 437
  // A mask of short and long fields, one of them running past the record.
  MaskTable& mask = schema.currentMask;
  const int lengths[] = {1, 30, 80, 0, 25, 200};
  mask.fieldCount = 6;
  int offset = 1;
  for (int i = 1; i <= mask.fieldCount; ++i) {
    MaskField& field = mask.fields[static_cast<std::size_t>(i)];
    field.length = static_cast<int16_t>(lengths[i - 1]);
    field.textOffset = static_cast<int16_t>(offset);
    offset += field.length;
  }
  fuzz::Guarded([&] {
    if (!exchange::ExchangeFileReadable(path, 255)) return;
    int columnCount = std::min(CountColumns(path, separator), exchange::kMaxColumns);
    host::TextFile file;
    if (host::OpenTextFile(file, path) != host::fileerr::kOk) return;
    exchange::LineColumns columns;
    char recordText[kRecordTextLength];
    std::string line;
    for (long lineNo = 1; !host::TextEof(file); ++lineNo) {
      // The whole file was found readable a moment ago.
      if (exchange::ReadExchangeLine(file, lineNo, 255, line) != host::TextConversion::kOk) __builtin_trap();
      if (line.size() > 255) __builtin_trap();
      exchange::CutColumns(line, separator, columns);
      std::memset(recordText, 0, sizeof recordText);
      (void)exchange::PlaceColumns(columns, columnCount, map, schema.currentMask, recordText);
    }
    host::CloseTextFile(file);
  });
}
