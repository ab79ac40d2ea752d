#include "exchange/jsonl_export.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "schema/mask.h"

namespace kalvost::exchange {

namespace {

std::string Utf8(std::string_view cp437) {
  std::string text;
  AppendText(text, cp437, true);
  return text;
}

}  // namespace

long WriteJsonLines(host::TextFile& out, const ExportColumns& columns, RecordTexts* texts) {
  const MaskTable& mask = schema.currentMask;
  std::vector<std::string> keys;
  for (const std::string& name : columns.names) keys.push_back(Utf8(name));
  ExportWalk walk;
  StartExportWalk(walk);
  long written = 0;
  // Keys in column order, as the CSV header has them.
  nlohmann::ordered_json object;
  while (NextExportRecord(walk, columns.withTexts ? texts : nullptr)) {
    object = nlohmann::ordered_json::object();
    object[std::string(kNumberColumn)] = walk.recordNo;
    for (std::size_t i = 0; i < columns.fields.size(); ++i)
      object[keys[i]] = Utf8(FieldValue(mask.fields[static_cast<std::size_t>(columns.fields[i])], walk.record.recordText));
    if (columns.withTexts) object[std::string(kTextColumn)] = walk.hasText ? Utf8(walk.text) : std::string();
    // Every text is converted from the code page, so it is valid UTF-8:
    // the strict handler never throws.
    host::WriteText(out, object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict) + "\n");
    ++written;
  }
  return written;
}

}  // namespace kalvost::exchange
