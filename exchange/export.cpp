#include "exchange/data_set.h"
#include "exchange/export.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "console/answers.h"
#include "console/file_lookup.h"
#include "console/file_status.h"
#include "console/fixed_rows.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/screen_writer.h"
#include "console/walk_display.h"
#include "exchange/exchange_text.h"
#include "exchange/export_line.h"
#include "exchange/formatted_export.h"
#include "maintenance/index_rebuild.h"
#include "platform/block_files.h"
#include "platform/dos_path.h"
#include "platform/file_results.h"
#include "platform/program_end.h"
#include "platform/strings.h"
#include "platform/text_files.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "run/shell_state.h"
#include "schema/mask.h"
#include "schema/record_display.h"
#include "storage/btree.h"
#include "storage/index_file.h"
#include "storage/record_file.h"
#include "storage/storage_state.h"

namespace kalvost {


namespace {

using exchange::RangeResult;

// The state of one export run.
struct ExportRun {
  FileName outputName;
  DosString<80> templateText;
  DosString<25> separator;
  int field = 0;  // the selection field
  bool indexed = false;
  int keyLength = 0;  // of the selection field's index
  DosString<25> lowerBound;
  DosString<25> upperBound;
  std::string searchKey;
  host::TextFile output;
  exchange::ExportPlan plan;   // the template's values of a record
  exchange::ExportLine line;  // reused for every record
  long linesWritten = 0;
};

ExportRun run;

bool RunSelectionDialogue() {
  const MaskTable& mask = schema.currentMask;
  DosString<80> number;
  for (int i = 1; i <= mask.fieldCount; ++i) {
    if (mask.fields[static_cast<std::size_t>(i)].length != 0) {
      number = IntToStr(i);
      break;
    }
  }
  PromptLine(19, 5, 2, number);
  if (!NotCancelled()) return false;
  run.field = StrToInt(number.view());
  if (run.field < 1 || run.field > mask.fieldCount) {
    ReportError(ResultTextOf(kNoSuchField, {run.field}), shell.maskName.view());
    return false;
  }
  HighlightFieldLabel(run.field);
  // A field whose index did not open is walked in record order.
  run.indexed = mask.fields[static_cast<std::size_t>(run.field)].keyLength > 0 && exchange::FieldIndexOpen(run.field);
  // Run from its arguments without a selection field: every record, in
  // record order.
  if (answers.active && answers.recordOrder) run.indexed = false;
  run.keyLength = run.indexed ? storage.fieldIndex[static_cast<std::size_t>(run.field)].keyLength : 0;

  DosString<80> bound = "0";
  PromptLine(21, 4, 25, bound);
  if (!NotCancelled()) return false;
  run.lowerBound = bound.empty() ? std::string(1, '\0') : bound.str();
  bound = "\x9A";  // CP437 "Ü"
  PromptLine(22, 4, 25, bound);
  if (!NotCancelled()) return false;
  run.upperBound = bound.empty() ? std::string(1, '\xFF') : bound.str();

  run.searchKey = run.lowerBound.str();
  ShowPleaseWait();
  run.lowerBound = UpperCase(run.lowerBound.view());
  run.upperBound = UpperCase(run.upperBound.view());
  // Byte by byte, as unsigned codes.
  auto lower = run.lowerBound.view();
  auto upper = run.upperBound.view();
  if (std::lexicographical_compare(upper.begin(), upper.end(), lower.begin(), lower.end(),
                                   [](char a, char b) { return Byte(a) < Byte(b); })) {
    ReportError(ResultTextOf(kBoundsReversed, {}), "");
    return false;
  }
  return true;
}

// Whether the index of field n holds no entry for a record in use: the
// rebuild (maintenance/index_rebuild.cpp) gives none to a record without
// content, nor for a field whose text is empty (its first character is NUL,
// or the field has no length).
bool WithoutIndexEntry(const char* recordText, int n) {
  if (!RecordHasContent(recordText)) return true;
  std::string_view key = ExtractFieldKey(recordText, n);
  return key.empty() || key.front() == '\0';
}

// Shows and tests a record in use (its record text) and writes its line
// when it is in the range; false when an index walk has passed the range.
bool VisitRecord(int16_t recordNo, const char* recordText) {
  ShowWalkRecord(recordNo, recordText);
  const MaskTable& mask = schema.currentMask;
  std::string_view value = FieldView(mask.fields[static_cast<std::size_t>(run.field)], recordText);
  RangeResult result = exchange::TestRange(value, run.lowerBound.view(), run.upperBound.view());
  if (result == RangeResult::kInside) {
    exchange::WriteExchangeLine(run.output, exchange::BuildExportLine(run.line, run.plan, recordText));
    ++run.linesWritten;
    return true;
  }
  // The walk ends on the index key, not on the whole value: with a key
  // shorter than the upper bound, entries of one key stand in record-number
  // order, and a value above the bound may come before one inside it.
  return !(run.indexed && result == RangeResult::kAbove &&
           exchange::KeyPassedUpperBound(ExtractFieldKey(recordText, run.field), run.upperBound.view(),
                                         run.keyLength));
}

// The record text of a record in use, or nullptr for a free one: the
// bytes in the data file's cache, not copied (each record is looked at once
// and only until the next read of the file).
const char* RecordTextInUse(int16_t recordNo) {
  const char* bytes = ViewRecord(storage.dataFile, recordNo);
  int16_t status = 0;  // the record's first word: 0 in use
  std::memcpy(&status, bytes, sizeof status);
  return status == 0 ? bytes + offsetof(DataRecord, recordText) : nullptr;
}

void WalkRecords() {
  ShowPleaseWait();
  run.searchKey = UpperCase(run.searchKey);
  const int last = RecordFileLength(storage.dataFile) - 1;
  if (!run.indexed) {
    for (int r = 1; r <= last; ++r)
      if (const char* text = RecordTextInUse(static_cast<int16_t>(r))) VisitRecord(static_cast<int16_t>(r), text);
    DrawPendingWalk();
    return;
  }
  // The records the index has no entry for: their field is empty (or the
  // record holds nothing), so they come first, as the empty key would, in
  // record order. Their value begins with NUL or holds only codes below 32
  // and "@", so in practice only a cleared lower bound (code 0; a typed
  // bound is printable) takes them, and any other bound keeps the walk to
  // the index instead of reading the whole file. The one record that the
  // walk in record order would take and this one not: a field of "@" in a
  // record that holds nothing else, with a typed lower bound below "@".
  // Which records they are is kept for the walk of the index, which skips
  // them: an entry for a record that has none by now (an index older than
  // the data) would give its line twice.
  const bool withoutEntries = !run.lowerBound.empty() && Byte(run.lowerBound.view().front()) < 32;
  std::vector<bool> visited;
  if (withoutEntries) {
    visited.assign(static_cast<std::size_t>(std::max(last, 0)) + 1, false);
    for (int r = 1; r <= last; ++r) {
      auto recordNo = static_cast<int16_t>(r);
      const char* text = RecordTextInUse(recordNo);
      if (text != nullptr && WithoutIndexEntry(text, run.field)) {
        visited[static_cast<std::size_t>(r)] = true;
        (void)VisitRecord(recordNo, text);
      }
    }
  }
  // False once the walk has passed the range.
  auto visit = [&visited](int16_t recordNo) {
    if (recordNo >= 0 && static_cast<std::size_t>(recordNo) < visited.size() &&
        visited[static_cast<std::size_t>(recordNo)])
      return true;
    const char* text = RecordTextInUse(recordNo);
    return text == nullptr || VisitRecord(recordNo, text);
  };
  int16_t recordNo = 0;
  RewindFieldIndex(run.field);
  SeekFieldKey(run.field, recordNo, run.searchKey);
  IndexFile& index = storage.fieldIndex[static_cast<std::size_t>(run.field)];
  while (storage.storageOk) {
    // The entries of the rest of a leaf are taken from its page at once,
    // and their records, which lie in no order in the file, are fetched
    // together, so that their reads overlap instead of waiting one by one.
    std::array<int16_t, kPageItems> next{};
    const int n = EntriesAhead(index, next.data(), static_cast<int>(next.size()));
    for (int i = 0; i < n; ++i) host::PrefetchBlock(storage.dataFile.file, next[static_cast<std::size_t>(i)]);
    if (!visit(recordNo)) break;
    int taken = 0;
    while (taken < n && visit(next[static_cast<std::size_t>(taken)])) ++taken;
    if (taken < n) break;
    SkipEntriesAhead(index, n);
    NextFieldKey(run.field, recordNo);
  }
  DrawPendingWalk();
}

void ExportToFile() {
  FileName name;
  PromptFileName(15, name);
  run.outputName = name;
  // A job run from its arguments may write to standard output ("-").
  const bool toStandardOutput = answers.active && name.view() == "-";
  if (!toStandardOutput) {
    run.outputName = WithDefaultExtension(run.outputName.view(), ext::kExport);
    if (!CheckFileStatus(expectAbsent, name.empty() ? std::string_view() : run.outputName.view())) return;
  }

  ShowHelpRow(27);
  run.templateText.clear();
  PromptLine(38, 10, 80, run.templateText);
  ClearHelpRow();
  if (!NotCancelled()) return;
  if (run.templateText.empty() || run.templateText.view().back() != '/') run.templateText = run.templateText + "/";

  ShowHelpRow(41);
  DosString<80> separator = ";";
  PromptLine(38, 4, 80, separator);
  ClearHelpRow();
  if (!NotCancelled()) return;
  run.separator = separator;

  if (!RunSelectionDialogue()) return;

  // The name was free a moment ago; when the file still cannot be made
  // (a directory of that name, no right to write) the user is told so with
  // the file check's own numbers, and nothing counts as exported.
  int code = toStandardOutput ? host::CreateStandardOutput(run.output)
                              : host::CreateTextFile(run.output, run.outputName.view());
  if (code != host::fileerr::kOk) {
    ReportFileFailure(code, run.outputName.view());
    return;
  }
  // A write that fails (a full disk) is a run-time error: the program ends
  // with "DOS Fehler: " and the code; the data set is closed first.
  run.plan = exchange::MakeExportPlan(run.templateText.view(), run.separator.view(), schema.currentMask);
  WalkRecords();
  host::CloseTextFile(run.output);
  // A range that left records out says how many are in use, so that a
  // script sees it without counting them.
  const long inUse = LiveRecordCount(storage.dataFile);
  if (run.linesWritten < inUse) {
    ReportDone(kLinesExportedOfInUse, {run.linesWritten, run.outputName.view(), inUse});
  } else {
    ReportDone(kLinesExported, {run.linesWritten, run.outputName.view()});
  }
}

}  // namespace


void RunExport() {
  if (!OpenDataSet(host::Access::kReadOnly)) return;
  run = ExportRun{};
  try {
    // From the command line with --format: a file for other tools.
    if (exchange::formattedExport.requested) {
      exchange::ExportFormatted();
    } else {
      ExportToFile();
    }
  } catch (const host::RunError&) {
    CloseDataSet();
    throw;
  }
  CloseDataSet();
}

}  // namespace kalvost
