#include "exchange/csv_export.h"

#include "platform/strings.h"
#include "schema/mask.h"

namespace kalvost::exchange {

void AppendCsvField(std::string& line, std::string_view value, char separator) {
  const char special[] = {separator, '"', '\r', '\n'};
  if (value.find_first_of(std::string_view(special, sizeof special)) == std::string_view::npos) {
    line += value;
    return;
  }
  line += '"';
  for (char c : value) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

long WriteCsv(host::TextFile& out, const ExportColumns& columns, const CsvForm& form, RecordTexts* texts) {
  std::string line;
  std::string value;
  auto add = [&](std::string_view cp437, bool first) {
    if (!first) line += form.separator;
    value.clear();
    AppendText(value, cp437, form.utf8);
    AppendCsvField(line, value, form.separator);
  };
  if (form.header) {
    bool first = true;
    if (columns.withNumber) {
      add(kNumberColumn, first);
      first = false;
    }
    for (const std::string& name : columns.names) {
      add(name, first);
      first = false;
    }
    if (columns.withTexts) add(kTextColumn, first);
    line += "\r\n";
    host::WriteText(out, line);
  }
  const MaskTable& mask = schema.currentMask;
  ExportWalk walk;
  StartExportWalk(walk);
  long written = 0;
  while (NextExportRecord(walk, columns.withTexts ? texts : nullptr)) {
    line.clear();
    bool first = true;
    if (columns.withNumber) {
      line += IntToStr(walk.recordNo);
      first = false;
    }
    for (int n : columns.fields) {
      add(FieldValue(mask.fields[static_cast<std::size_t>(n)], walk.record.recordText), first);
      first = false;
    }
    if (columns.withTexts) add(walk.hasText ? std::string_view(walk.text) : std::string_view(), first);
    line += "\r\n";
    host::WriteText(out, line);
    ++written;
  }
  return written;
}

}  // namespace kalvost::exchange
