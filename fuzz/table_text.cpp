// Table text: bytes of any kind cut into CSV rows (with a separator taken
// from the input) and read as JSON Lines, as the table import reads them.
#include <string>
#include <vector>

#include "exchange/csv_reader.h"
#include "exchange/jsonl_reader.h"
#include "exchange/table_import.h"
#include "fuzz/fuzz_target.h"

using namespace kalvost;

KALVOST_FUZZ_TARGET("table_text") {
  fuzz::Input in{data, size};
  const char separator = static_cast<char>(in.Byte());
  const std::string_view text = in.Rest();
  std::vector<exchange::CsvRow> rows;
  exchange::CsvError csvError;
  const bool csv = exchange::ReadCsv(text, separator, rows, csvError);
  long line = 0;
  for (const exchange::CsvRow& row : rows) {
    // Rows come in the order of their lines, each with a field at least.
    if (row.line < line || row.fields.empty()) __builtin_trap();
    line = row.line;
    for (const std::string& field : row.fields) (void)exchange::TextLines(field);
  }
  if (!csv && csvError.line < 1) __builtin_trap();
  std::vector<exchange::JsonRow> objects;
  exchange::JsonError jsonError;
  if (!exchange::ReadJsonLines(text, objects, jsonError) && jsonError.line < 1) __builtin_trap();
  for (const exchange::JsonRow& row : objects)
    for (const auto& [key, value] : row.values) (void)exchange::FoldedLabel(key);
}
