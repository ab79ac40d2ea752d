#include "exchange/table_import.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "console/answers.h"
#include "console/file_lookup.h"
#include "console/file_status.h"
#include "console/message_wait.h"
#include "console/screen_writer.h"
#include "console/title_line.h"
#include "exchange/csv_reader.h"
#include "exchange/data_set.h"
#include "exchange/exchange_text.h"
#include "exchange/import_write.h"
#include "exchange/jsonl_reader.h"
#include "maintenance/stopped_jobs.h"
#include "platform/cp437.h"
#include "platform/disk_faults.h"
#include "platform/dos_path.h"
#include "platform/program_end.h"
#include "platform/file_results.h"
#include "platform/text_files.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "run/shell_state.h"
#include "schema/data_set_lock.h"
#include "schema/mask.h"
#include "storage/index_file.h"
#include "storage/storage_state.h"

namespace kalvost::exchange {

namespace {

// What a column (a key) of the input is for.
enum class ColumnKind { kNone, kField, kRecord, kText };
struct Column {
  ColumnKind kind = ColumnKind::kNone;
  int field = 0;  // kField: 1..fieldCount
};

// A record made from a row, with its text, waiting until every row is good.
struct PreparedRecord {
  DataRecord record{};
  std::vector<std::string> text;
};

struct TableImportState {
  std::string inputName;
  std::array<std::string, kMaxFields + 1> labels;  // [1..fieldCount], folded
  std::vector<PreparedRecord> records;
  std::size_t next = 0;  // the record the writing takes next
  long valuesCut = 0;
  bool recordColumn = false;  // the input has record numbers (not kept)
  bool anyText = false;
};

TableImportState table;

// The input cannot be taken: said on the message row, and the run's error
// with the input's name. Nothing has changed.
void Refuse(const std::string& text) {
  ShowTextAndWait(text);
  ReportError(text, table.inputName);
}

std::string Shown(std::string_view utf8) { return host::Utf8ToCp437(utf8); }

// The file's text from UTF-8 into code page 437, every line checked before
// any is taken, as the delimited text import reads UTF-8: false (the first
// line that cannot be taken refused) when one has a byte that is no UTF-8
// or a character the code page lacks.
bool ToCodePage(std::string_view utf8, std::string& out) {
  if (host::Utf8TextToCp437(utf8, out) == host::TextConversion::kOk) return true;
  std::string scratch;
  long lineNo = 1;
  for (std::size_t at = 0; at <= utf8.size();) {
    std::size_t stop = utf8.find_first_of("\r\n", at);
    if (stop == std::string_view::npos) stop = utf8.size();
    host::TextConversion why = host::Utf8TextToCp437(utf8.substr(at, stop - at), scratch);
    if (why != host::TextConversion::kOk) {
      Refuse(RefusedLineText(why, lineNo));
      return false;
    }
    if (stop + 1 < utf8.size() && utf8[stop] == '\r' && utf8[stop + 1] == '\n') ++stop;
    at = stop + 1;
    ++lineNo;
  }
  Refuse(RefusedLineText(host::TextConversion::kNotUtf8, 1));  // not reached: some line failed
  return false;
}

// The column a name stands for, the fields already named (`taken`) passed
// over: a mask may have two fields of one label, and the columns of that
// label go to them in their order. Then "record" and "text", each once.
// False (refused) for a name that is none of these.
bool MatchName(std::string_view name, long line, std::array<bool, kMaxFields + 1>& taken, bool& recordSeen,
               bool& textSeen, Column& column) {
  const std::string folded = FoldedLabel(name);
  bool labelled = false;
  for (int j = 1; j <= schema.currentMask.fieldCount; ++j) {
    if (table.labels[static_cast<std::size_t>(j)] != folded) continue;
    labelled = true;
    if (taken[static_cast<std::size_t>(j)]) continue;
    taken[static_cast<std::size_t>(j)] = true;
    column = {ColumnKind::kField, j};
    return true;
  }
  if (folded == "RECORD" && !recordSeen) {
    recordSeen = true;
    column = {ColumnKind::kRecord, 0};
    return true;
  }
  if (folded == "TEXT" && !textSeen) {
    textSeen = true;
    column = {ColumnKind::kText, 0};
    return true;
  }
  const bool twice = labelled || folded == "RECORD" || folded == "TEXT";
  Refuse(ResultTextOf(twice ? kColumnTwice : kUnknownColumn, {line, name}));
  return false;
}

// A value (code page 437) into the prepared record: a field's characters
// cut to its length (counted when cut), the text's lines.
void PlaceValue(PreparedRecord& r, const Column& column, std::string_view value) {
  switch (column.kind) {
    case ColumnKind::kField: {
      const TextSpan span = FieldSpan(schema.currentMask.fields[static_cast<std::size_t>(column.field)]);
      const auto room = static_cast<std::size_t>(std::max(span.count, 0));
      if (value.size() > room) ++table.valuesCut;
      if (room == 0) return;
      std::memset(r.record.recordText + span.start, 0, room);
      std::memcpy(r.record.recordText + span.start, value.data(), std::min(value.size(), room));
      return;
    }
    case ColumnKind::kText:
      r.text = TextLines(value);
      table.anyText = table.anyText || !r.text.empty();
      return;
    case ColumnKind::kRecord:
      table.recordColumn = true;
      return;
    case ColumnKind::kNone:
      return;
  }
}

// ---- CSV ---------------------------------------------------------------------

// The header's columns: the ones --map names go to its fields (0: none),
// the others by their names.
bool PlanCsvColumns(const CsvRow& header, std::vector<Column>& columns) {
  std::array<bool, kMaxFields + 1> taken{};
  columns.assign(header.fields.size(), Column{});
  std::vector<bool> mapped(header.fields.size(), false);
  for (auto [k, field] : answers.columnMap) {
    if (field > schema.currentMask.fieldCount) {
      ReportError(ResultTextOf(kNoSuchField, {field}), shell.maskName.view());
      return false;
    }
    if (k < 1 || static_cast<std::size_t>(k) > columns.size()) continue;
    mapped[static_cast<std::size_t>(k - 1)] = true;
    if (field == 0) continue;
    columns[static_cast<std::size_t>(k - 1)] = {ColumnKind::kField, field};
    taken[static_cast<std::size_t>(field)] = true;
  }
  bool recordSeen = false;
  bool textSeen = false;
  for (std::size_t k = 0; k < columns.size(); ++k)
    if (!mapped[k] && !MatchName(header.fields[k], header.line, taken, recordSeen, textSeen, columns[k])) return false;
  return true;
}

bool PrepareCsv(std::string_view text) {
  std::vector<CsvRow> rows;
  CsvError error;
  const char separator = answers.importSeparator;
  if (!ReadCsv(text, separator, rows, error)) {
    Refuse(ResultTextOf(error.fault == CsvFault::kQuoteNotClosed ? kQuoteNotClosed : kTextAfterQuote, {error.line}));
    return false;
  }
  // Empty lines before the header are passed over.
  std::size_t first = 0;
  while (first < rows.size() && rows[first].blank) ++first;
  if (first == rows.size()) {
    Refuse(ResultTextOf(kNoHeaderLine, {}));
    return false;
  }
  std::vector<Column> columns;
  if (!PlanCsvColumns(rows[first], columns)) return false;
  // An empty line is a row of one empty value in a table of one column
  // (the way such a table writes an empty value), and no row in others.
  const bool blankIsRow = columns.size() == 1;
  table.records.reserve(rows.size() - first - 1);
  for (std::size_t i = first + 1; i < rows.size(); ++i) {
    const CsvRow& row = rows[i];
    if (row.blank && !blankIsRow) continue;
    PreparedRecord& record = table.records.emplace_back();
    if (row.fields.size() != columns.size()) {
      Refuse(ResultTextOf(kColumnCount, {row.line, static_cast<long>(row.fields.size()), static_cast<long>(columns.size())}));
      return false;
    }
    for (std::size_t k = 0; k < columns.size(); ++k) PlaceValue(record, columns[k], row.fields[k]);
  }
  return true;
}

// ---- JSON Lines ----------------------------------------------------------------

bool PrepareJsonLines(std::string_view text) {
  std::vector<JsonRow> rows;
  JsonError error;
  if (!ReadJsonLines(text, rows, error)) {
    const ResultText id = error.fault == JsonFault::kNotJson     ? kNotJson
                          : error.fault == JsonFault::kNotObject ? kNotJsonObject
                                                                 : kNotTextOrNumber;
    Refuse(ResultTextOf(id, {error.line, Shown(error.key)}));
    return false;
  }
  // The keys are the same line after line: each is matched once.
  std::unordered_map<std::string, Column> known;
  std::string value;
  table.records.resize(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const JsonRow& row = rows[i];
    std::array<bool, kMaxFields + 1> taken{};
    bool recordSeen = false;
    bool textSeen = false;
    for (const auto& [key, utf8] : row.values) {
      auto it = known.find(key);
      if (it == known.end()) {
        std::array<bool, kMaxFields + 1> none{};
        bool r = false;
        bool t = false;
        Column column;
        if (!MatchName(Shown(key), row.line, none, r, t, column)) return false;
        it = known.emplace(key, column).first;
      }
      const Column& column = it->second;
      // Two keys of one line for one field (or two "text"s): which wins
      // would be a guess.
      bool& seen = column.kind == ColumnKind::kField  ? taken[static_cast<std::size_t>(column.field)]
                   : column.kind == ColumnKind::kText ? textSeen
                                                      : recordSeen;
      if (seen) {
        Refuse(ResultTextOf(kColumnTwice, {row.line, Shown(key)}));
        return false;
      }
      seen = true;
      host::TextConversion why = host::Utf8TextToCp437(utf8, value);
      if (why != host::TextConversion::kOk) {
        Refuse(RefusedLineText(why, row.line));
        return false;
      }
      PlaceValue(table.records[i], column, value);
    }
  }
  return true;
}

// ---- The job -----------------------------------------------------------------

// The input's bytes; false (reported) when it cannot be read.
bool ReadInput(std::string& bytes) {
  host::TextFile file;
  int code = host::OpenTextFile(file, table.inputName);
  if (code != host::fileerr::kOk) {
    // A disk fault is told, not taken for a file that is not there.
    if (host::IsDeviceFault(code)) host::ThrowRunError(code, table.inputName);
    ReportError(Message(FileStatusMessage(code)), table.inputName);
    return false;
  }
  bytes = host::ReadRestOfText(file);
  host::CloseTextFile(file);
  return true;
}

// The whole input into prepared records; false when any row is refused.
bool PrepareRecords() {
  std::string bytes;
  if (!ReadInput(bytes)) return false;
  // A Ctrl-Z that an old copy tool put at the end is no part of the text.
  if (!bytes.empty() && bytes.back() == '\x1A') bytes.pop_back();
  const bool csv = answers.importFormat == "csv";
  std::string_view text = bytes;
  if (answers.importCp437) return PrepareCsv(text);  // only CSV takes code page 437 as it is
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string converted;
  if (!ToCodePage(text, converted)) return false;
  return csv ? PrepareCsv(converted) : PrepareJsonLines(text);
}

bool NextPrepared(DataRecord& record, std::vector<std::string>& text) {
  if (table.next >= table.records.size()) return false;
  PreparedRecord& r = table.records[table.next++];
  record = r.record;
  text = std::move(r.text);
  return true;
}

}  // namespace

std::string FoldedLabel(std::string_view cp437) {
  const std::size_t first = cp437.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  std::string s(cp437.substr(first, cp437.find_last_not_of(' ') - first + 1));
  for (char& c : s) {
    const auto b = static_cast<unsigned char>(c);
    unsigned char up = b;
    if (b >= 'a' && b <= 'z') up = static_cast<unsigned char>(b - 'a' + 'A');
    switch (b) {
      case 0x81: up = 0x9A; break;  // ü
      case 0x84: up = 0x8E; break;  // ä
      case 0x94: up = 0x99; break;  // ö
      case 0x82: up = 0x90; break;  // é
      case 0x86: up = 0x8F; break;  // å
      case 0x91: up = 0x92; break;  // æ
      case 0xA4: up = 0xA5; break;  // ñ
      case 0x87: up = 0x80; break;  // ç
      default: break;
    }
    c = static_cast<char>(up);
  }
  return s;
}

std::vector<std::string> TextLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t stop = text.find_first_of("\r\n", at);
    if (stop == std::string_view::npos) stop = text.size();
    lines.emplace_back(text.substr(at, stop - at));
    if (stop + 1 < text.size() && text[stop] == '\r' && text[stop + 1] == '\n') ++stop;
    at = stop + 1;
  }
  return lines;
}

void RunTableImport() {
  table = TableImportState{};
  table.inputName = answers.importFile;
  if (!CheckFileStatus(expectExists, table.inputName)) return;
  shell.maskName = SiblingName(answers.importData, ext::kMask);
  if (!CheckFileStatus(expectExists, shell.maskName.view())) return;
  // A stopped job of the data file is undone or finished first, and the
  // command ends: it then says what it did.
  const std::string target = SiblingName(shell.maskName.view(), ext::kData);
  if (!LockDataSetIfThere(target, LockKind::kExclusive)) return;
  if (FinishStoppedJob(target)) return;
  ReadCurrentMask();
  const MaskTable& mask = schema.currentMask;
  for (int j = 1; j <= mask.fieldCount; ++j)
    table.labels[static_cast<std::size_t>(j)] = FoldedLabel(mask.fields[static_cast<std::size_t>(j)].label.view());
  if (!PrepareRecords()) return;

  CloseDataSet();
  shell.dataName = target;
  InitPageCache();
  ClearWorkArea();
  // The indexes are not opened: the rebuild at the end makes them anew.
  if (!OpenDataFile()) {
    ReportError(Message(17), shell.dataName.view());
    return;
  }
  ShowTitleLine(shell.dataName.view());
  ShowCurrentMask();
  ImportPlan plan;
  if (table.anyText) {
    plan.texts = TextFormOf(target);
    plan.withText.reserve(table.records.size());
    for (const PreparedRecord& r : table.records) plan.withText.push_back(!r.text.empty());
  }
  const ImportSource source{NextPrepared, nullptr};
  const ImportWritten written = WriteImportedRecords(source, plan);
  if (!written.rebuilt || ErrorReported()) return;
  ReportDone(table.recordColumn ? kTableImportedRenumbered : kTableImported,
             {written.imported, shell.dataName.view(), table.valuesCut + written.textsCut});
}

void ResetTableImportState() { table = TableImportState{}; }

}  // namespace kalvost::exchange
