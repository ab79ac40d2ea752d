#include "exchange/csv_export.h"

#include "platform/strings.h"
#include "schema/mask.h"

namespace kalvost::exchange {

namespace {

// Whether a value must stand in quotes (a loop: find_first_of would look
// the four characters up once for every character of the value).
bool NeedsQuotes(std::string_view value, char separator) {
  for (char c : value)
    if (c == separator || c == '"' || c == '\r' || c == '\n') return true;
  return false;
}

}  // namespace

void AppendCsvField(std::string& line, std::string_view value, char separator) {
  if (!NeedsQuotes(value, separator)) {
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
  // The characters that call for quotes are ASCII, the same in both
  // encodings: a value without them is converted straight into the line.
  auto add = [&](std::string_view cp437, bool first) {
    if (!first) line += form.separator;
    if (!NeedsQuotes(cp437, form.separator)) {
      AppendText(line, cp437, form.utf8);
      return;
    }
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
