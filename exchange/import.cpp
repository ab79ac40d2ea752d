#include "exchange/import.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "console/answers.h"
#include "console/file_lookup.h"
#include "console/file_picker.h"
#include "console/file_status.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/message_wait.h"
#include "console/screen_writer.h"
#include "console/title_line.h"
#include "console/walk_display.h"
#include "exchange/data_set.h"
#include "exchange/exchange_text.h"
#include "exchange/import_line.h"
#include "exchange/import_write.h"
#include "exchange/table_import.h"
#include "maintenance/index_rebuild.h"
#include "maintenance/stopped_jobs.h"
#include "platform/block_files.h"
#include "platform/disk_faults.h"
#include "platform/dos_path.h"
#include "platform/file_ops.h"
#include "platform/file_results.h"
#include "platform/journal.h"
#include "platform/program_end.h"
#include "platform/strings.h"
#include "platform/text_files.h"
#include "run/exits.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "run/shell_state.h"
#include "schema/data_set_lock.h"
#include "schema/mask.h"
#include "schema/record_display.h"
#include "storage/index_file.h"
#include "storage/record_file.h"
#include "storage/storage_state.h"

namespace kalvost {


namespace {

// A line is read as this many characters; the rest of it is passed over.
constexpr std::size_t kLineLength = 255;

// The state of one import run.
struct ImportRun {
  FileName importName;
  char separator = ';';
  int columnCount = 0;
  std::array<int16_t, exchange::kMaxColumns + 1> map{};  // [1..20]
  exchange::LineColumns firstColumns;
  std::string firstLine;
  host::TextFile input;
  exchange::LineColumns columns;
  exchange::ColumnPlaces places;
  std::string line;
  long lineNo = 0;  // of the line read last
};

ImportRun run;

// The line the columns are taken from: the first that holds a separator,
// so that a blank line or a heading without one at the top does not leave
// every line without columns. A file with no separator at all gives its
// first line that holds anything (one column); none, an empty line.
std::string FirstLine(std::string_view fileName, char separator) {
  host::TextFile file;
  if (!host::OpenTextFileIfThere(file, fileName)) return {};
  std::string line;
  std::string firstText;
  bool found = false;
  for (long lineNo = 1; !found && !host::TextEof(file); ++lineNo) {
    if (exchange::ReadExchangeLine(file, lineNo, kLineLength, line) != host::TextConversion::kOk) break;
    found = line.find(separator) != std::string::npos;
    if (firstText.empty() && line.find_first_not_of(' ') != std::string::npos) firstText = line;
  }
  host::CloseTextFile(file);
  return found ? line : firstText;
}

void DrawMappingScreen() {
  ClearWorkArea();
  console.currentAttr = console.normalAttr;
  const MaskTable& mask = schema.currentMask;
  for (int i = 1; i <= exchange::kMaxColumns; ++i) {
    std::string n = RightAligned(i, 2);
    if (i <= mask.fieldCount) {
      WriteAt(i + 3, 32, n + ".");
      // Cut so that a long label never runs into the arrow or the next row.
      WriteAt(i + 3, 36, Cut(mask.fields[static_cast<std::size_t>(i)].label.view(), 28));
      WriteAt(i + 3, 64, " --> " + n);
    }
    if (i <= run.columnCount) {
      WriteAt(i + 3, 2, n + ".");
      // The column text as it will be imported, kept left of the labels.
      std::string_view text = i <= run.firstColumns.count ? run.firstColumns.value[static_cast<std::size_t>(i)]
                                                          : std::string_view();
      WriteAt(i + 3, 6, Cut(text, 25));
      WriteAt(i + 3, 62, n);
    }
  }
  console.separatorRow = std::max(mask.lastRow + 2, run.columnCount + 2);
  WriteAt(23, 3, ShownPath(run.importName.view(), 78));
  WriteAt(24, 3, "--> " + ShownPath(shell.maskName.view(), 74));
}

void RunMappingDialogue() {
  const int fieldCount = schema.currentMask.fieldCount;
  CodeSet exits = PromptExitKeys() | ListExitKeys();
  int i = 1;
  for (;;) {
    console.currentAttr = console.entryAttr;
    // Every visit starts from the entry's own number.
    DosString<80> text = IntToStr(i);
    EditLine(i + 3, 69, 2, text, CharacterSet(5), exits);
    run.map[static_cast<std::size_t>(i)] = StrToInt(text.view());
    if (console.keyEvent.keyChar == 27) break;
    i = console.keyEvent.keyChar == 13 ? i + 1 : StepSelection(i, fieldCount);
    if (i > fieldCount || i < 1) i = 1;
  }
}

// The next line of the import file into `line`; false at its end.
bool NextLine(std::string& line) {
  if (host::TextEof(run.input)) return false;
  host::TextConversion why = exchange::ReadExchangeLine(run.input, ++run.lineNo, kLineLength, line);
  if (why == host::TextConversion::kOk) return true;
  // The file was read through before it was taken; one changed since ends
  // here, with what came in before kept.
  ReportError(exchange::RefusedLineText(why, run.lineNo), run.importName.view());
  return false;
}

// The next record of the source: one per line that holds more than
// spaces. A wholly empty line (spaces at most) adds nothing. Every other
// line adds a record, one that holds nothing included: the line of an empty
// record that the export wrote is all separators.
bool NextRecord(DataRecord& record, std::vector<std::string>& /*text*/) {
  std::string& line = run.line;
  while (NextLine(line)) {
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    exchange::CutColumns(line, run.separator, run.columns);
    exchange::PlaceColumns(run.columns, run.places, record.recordText);
    return true;
  }
  return false;
}

void CloseInput() { host::CloseTextFile(run.input); }

}  // namespace

int CountColumns(std::string_view fileName, char separator) {
  return exchange::CountLineColumns(FirstLine(fileName, separator), separator);
}

void RunImport() {
  run = ImportRun{};
  // IMPORT --format: a table, which has no dialogue.
  if (answers.active && !answers.importFormat.empty()) {
    exchange::RunTableImport();
    return;
  }
  console.preselectedName.clear();
  console.defaultExtension = "*.TXT";
  PickFile(39);
  run.importName = console.pickedPath;
  if (!CheckFileStatus(expectExists, run.importName.view())) return;
  if (!exchange::ExchangeFileReadable(run.importName.view(), kLineLength)) return;

  console.preselectedName.clear();
  console.defaultExtension = ext::kMask;
  PickFile(16);
  shell.maskName = console.pickedPath;
  if (!CheckFileStatus(expectExists, shell.maskName.view())) return;
  // A stopped job of the target data file (an import killed half-way, one
  // killed during its index rebuild) is undone or finished first, and the
  // command ends: it then says what it did.
  const std::string target = SiblingName(shell.maskName.view(), ext::kData);
  if (!LockDataSetIfThere(target, LockKind::kExclusive)) return;
  if (FinishStoppedJob(target)) return;

  DosString<80> separator = ";";
  PromptLine(38, 4, 2, separator);  // Esc here keeps what was typed
  std::string typed = separator.str();
  std::erase(typed, ' ');
  // Without any separator no line could be cut: the default stands, and the
  // mapping screen shows what it gives before anything is imported.
  run.separator = typed.empty() ? ';' : typed[0];

  ReadCurrentMask();
  // The map and the screen hold 20 columns (a mask has at most 20 fields):
  // columns after the 20th of any line are not imported.
  // The first line with columns is read once, for the count and for the
  // mapping screen.
  run.firstLine = FirstLine(run.importName.view(), run.separator);
  run.columnCount = std::min(exchange::CountLineColumns(run.firstLine, run.separator), exchange::kMaxColumns);
  exchange::CutColumns(run.firstLine, run.separator, run.firstColumns);
  run.map.fill(0);
  for (int k = 1; k <= run.columnCount; ++k) run.map[static_cast<std::size_t>(k)] = static_cast<int16_t>(k);
  DrawMappingScreen();
  RunMappingDialogue();
  // Run from its arguments: the map given (IMPORT --map).
  for (auto [column, field] : answers.columnMap) {
    if (field > schema.currentMask.fieldCount) {
      ReportError(ResultTextOf(kNoSuchField, {field}), shell.maskName.view());
      return;
    }
    if (column <= run.columnCount) run.map[static_cast<std::size_t>(column)] = static_cast<int16_t>(field);
  }
  ChoiceLine(Message(49));
  if (console.keyEvent.keyChar == 27) return;

  CloseDataSet();
  ReadCurrentMask();
  shell.dataName = SiblingName(shell.maskName.view(), ext::kData);
  InitPageCache();
  ClearWorkArea();
  // The indexes are not opened: the rebuild at the end makes them anew,
  // so a data file without them (or with damaged ones) imports.
  if (!exchange::OpenDataFile()) {
    ReportError(Message(17), shell.dataName.view());
    return;
  }
  ShowTitleLine(shell.dataName.view());
  ShowCurrentMask();

  int code = host::OpenTextFile(run.input, run.importName.view());
  if (code != host::fileerr::kOk) {
    CloseDataSet();  // the data set is open by now; it is not left so
    // A disk fault is told, not taken for a file that is not there.
    if (host::IsDeviceFault(code)) host::ThrowRunError(code, run.importName.view());
    ReportError(Message(FileStatusMessage(code)), run.importName.view());
    return;
  }
  run.places = exchange::PlanColumns(run.columnCount, run.map, schema.currentMask);
  const exchange::ImportSource source{NextRecord, CloseInput};
  const exchange::ImportWritten written = exchange::WriteImportedRecords(source, exchange::ImportPlan{});
  host::CloseTextFile(run.input);
  if (written.rebuilt && !ErrorReported()) ReportDone(kRecordsImported, {written.imported, shell.dataName.view()});
}

}  // namespace kalvost
