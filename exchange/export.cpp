#include "exchange/export.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "console/file_picker.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/screen_writer.h"
#include "console/strings.h"
#include "console/windows.h"
#include "exchange/exchange_internal.h"
#include "maintenance/index_rebuild.h"
#include "maintenance/stopped_jobs.h"
#include "platform/block_files.h"
#include "platform/dos_path.h"
#include "platform/file_results.h"
#include "platform/program_end.h"
#include "platform/text_files.h"
#include "schema/data_set_lock.h"
#include "schema/mask.h"
#include "shell/resources.h"
#include "shell/result_line.h"
#include "shell/exits.h"
#include "shell/shell_state.h"
#include "storage/index_file.h"
#include "storage/record_file.h"
#include "storage/storage_state.h"

namespace kalvost {

namespace exchange {

namespace {

// Which indexes the open data set holds, so that closing it closes exactly
// those (an index that did not open is never closed).
std::array<bool, kMaxFields + 1> indexOpen{};

}  // namespace

void AppendExportField(std::string& line, std::string_view value, std::string_view joiner) {
  // Taken run by run (the NULs fill the end of most fields), not character
  // by character: this runs for every field of every record exported.
  bool first = true;
  auto put = [&](std::string_view run) {
    if (run.empty()) return;
    if (first) {
      first = false;
      if (run.front() == ' ') run.remove_prefix(1);  // one leading space of the value (or joiner) goes
    }
    const std::size_t room = kMaxLineLength - std::min(line.size(), kMaxLineLength);
    line.append(run.data(), std::min(run.size(), room));
  };
  const char* at = value.data();
  const char* end = at + value.size();
  while (at < end) {
    // Past the NULs, eight at a time where there are as many.
    for (uint64_t word = 0; end - at >= 8 && (std::memcpy(&word, at, 8), word == 0);) at += 8;
    while (at < end && *at == '\0') ++at;
    const auto* nul = static_cast<const char*>(std::memchr(at, '\0', static_cast<std::size_t>(end - at)));
    const char* runEnd = nul != nullptr ? nul : end;
    put(std::string_view(at, static_cast<std::size_t>(runEnd - at)));
    at = runEnd;
  }
  put(joiner);
  if (line.size() >= 2 && line[line.size() - 2] == ' ') line.erase(line.size() - 2, 1);
}

namespace {

// What a template asks for, in order: the field number at each "+" or "/"
// and whether that joins with a space. It depends on the template alone,
// so it is worked out once for all the lines of an export.
struct TemplateStep {
  int field;
  bool space;
};

const std::vector<TemplateStep>& TemplateSteps(std::string_view templateText) {
  static std::string known;
  static std::vector<TemplateStep> steps;
  static bool made = false;
  if (made && known == templateText) return steps;
  known.assign(templateText);
  steps.clear();
  made = true;
  // The field number starts at 0 on every line, so a "+" or "/" at the
  // start of the template (or one before any digit) stands for an empty
  // value on every line alike, instead of repeating whatever number the
  // previous line ended with.
  int field = 0;
  std::size_t numberStart = std::string_view::npos;
  for (std::size_t i = 0; i < templateText.size(); ++i) {
    char c = templateText[i];
    if (c >= '0' && c <= '9') {
      if (numberStart == std::string_view::npos) numberStart = i;
      field = StrToInt(templateText.substr(numberStart, i - numberStart + 1));
      continue;
    }
    if (c != '+' && c != '/') continue;
    numberStart = std::string_view::npos;
    steps.push_back({field, c == '+'});
  }
  return steps;
}

}  // namespace

void BuildExportLine(std::string& line, std::string_view templateText, std::string_view separator,
                     const MaskTable& mask, const char* recordText) {
  line.clear();
  // Numbers that name no field of the mask (0, above fieldCount, too large
  // for 16 bits) give an empty value: the line keeps the columns the
  // template asks for.
  for (const TemplateStep& step : TemplateSteps(templateText)) {
    std::string_view value;
    if (step.field >= 1 && step.field <= mask.fieldCount)
      value = FieldView(mask.fields[static_cast<std::size_t>(step.field)], recordText);
    AppendExportField(line, value, step.space ? std::string_view(" ") : separator);
  }
}

RangeResult TestRange(std::string_view value, std::string_view lower, std::string_view upper) {
  if (CompareNoCase(value, lower) == -1) return RangeResult::kBelow;
  return CompareNoCase(value.substr(0, upper.size()), upper) == 1 ? RangeResult::kAbove : RangeResult::kInside;
}

bool KeyPassedUpperBound(std::string_view key, std::string_view upper, int keyLength) {
  // The key as the index holds it: at most 66 and then keyLength characters
  // of the field's text; a-z count as A-Z in CompareNoCase as they do in the
  // upper-cased keys.
  auto common = std::min({static_cast<std::size_t>(std::max(keyLength, 0)), std::size_t{66}, upper.size()});
  return CompareNoCase(key.substr(0, common), upper.substr(0, common)) == 1;
}

bool OpenDataFile(host::Access access) {
  indexOpen.fill(false);
  OpenRecordFile(storage.dataFile, shell.dataName.view(), 256, access);
  if (!storage.storageOk) return false;
  storage.dataFileOpen = true;
  return true;
}

bool OpenDataFileAndIndexes(host::Access access) {
  if (!OpenDataFile(access)) return false;
  const MaskTable& mask = schema.currentMask;
  for (int n = 1; n <= mask.fieldCount && storage.storageOk; ++n) {
    if (mask.fields[static_cast<std::size_t>(n)].keyLength <= 0) continue;
    BuildIndexName(n);
    OpenFieldIndex(n, access);
    indexOpen[static_cast<std::size_t>(n)] = storage.storageOk;
  }
  return true;
}

bool FieldIndexOpen(int n) { return n >= 1 && n <= kMaxFields && indexOpen[static_cast<std::size_t>(n)]; }

}  // namespace exchange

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
  std::string line;  // reused for every record
  DataRecord record{};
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

// Shows and tests the record in run.record (in use) and writes its line
// when it is in the range; false when an index walk has passed the range.
bool VisitRecord(int16_t recordNo) {
  ShowWalkRecord(recordNo, run.record.recordText);
  const MaskTable& mask = schema.currentMask;
  std::string_view value = FieldView(mask.fields[static_cast<std::size_t>(run.field)], run.record.recordText);
  RangeResult result = exchange::TestRange(value, run.lowerBound.view(), run.upperBound.view());
  if (result == RangeResult::kInside) {
    exchange::BuildExportLine(run.line, run.templateText.view(), run.separator.view(), mask, run.record.recordText);
    exchange::WriteExchangeLine(run.output, run.line);
    ++run.linesWritten;
    return true;
  }
  // The walk ends on the index key, not on the whole value: with a key
  // shorter than the upper bound, entries of one key stand in record-number
  // order, and a value above the bound may come before one inside it.
  return !(run.indexed && result == RangeResult::kAbove &&
           exchange::KeyPassedUpperBound(ExtractFieldKey(run.record.recordText, run.field), run.upperBound.view(),
                                         run.keyLength));
}

// Reads the record into run.record; true when it is in use.
bool ReadInUse(int16_t recordNo) {
  ReadRecord(storage.dataFile, recordNo, &run.record);
  return run.record.status == 0;
}

void WalkRecords() {
  ShowPleaseWait();
  run.searchKey = UpperCase(run.searchKey);
  const int last = RecordFileLength(storage.dataFile) - 1;
  if (!run.indexed) {
    for (int r = 1; r <= last; ++r)
      if (ReadInUse(static_cast<int16_t>(r))) VisitRecord(static_cast<int16_t>(r));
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
  const bool withoutEntries = !run.lowerBound.empty() && Byte(run.lowerBound.view().front()) < 32;
  if (withoutEntries) {
    for (int r = 1; r <= last; ++r) {
      auto recordNo = static_cast<int16_t>(r);
      if (ReadInUse(recordNo) && WithoutIndexEntry(run.record.recordText, run.field)) (void)VisitRecord(recordNo);
    }
  }
  int16_t recordNo = 0;
  RewindFieldIndex(run.field);
  SeekFieldKey(run.field, recordNo, run.searchKey);
  while (storage.storageOk) {
    // An entry for a record that has none by now (an index older than the
    // data) would give its line twice.
    if (ReadInUse(recordNo) && !(withoutEntries && WithoutIndexEntry(run.record.recordText, run.field)) &&
        !VisitRecord(recordNo))
      break;
    NextFieldKey(run.field, recordNo);
  }
  DrawPendingWalk();
}

void ExportToFile() {
  DosString<80> name;
  PromptLine(15, 2, 66, name);
  run.outputName = name;
  run.outputName = WithDefaultExtension(run.outputName.view(), ext::kExport);
  if (!CheckFileStatus(expectAbsent, name.empty() ? std::string_view() : run.outputName.view())) return;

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
  int code = host::CreateTextFile(run.output, run.outputName.view());
  if (code != host::fileerr::kOk) {
    ReportFileFailure(code, run.outputName.view());
    return;
  }
  // A write that fails (a full disk) is a run-time error: the program ends
  // with "DOS Fehler: " and the code; the data set is closed first.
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

bool OpenDataSet(host::Access access) {
  console.defaultExtension = ext::kData;
  console.preselectedName = shell.dataName;
  PickFile(14);
  shell.dataName = console.pickedPath;
  // Names on this system may be in lower case: ".dta" counts as ".DTA".
  if (UpperCase(shell.dataName.view()).find(ext::kData) == std::string::npos) return false;
  if (!CheckFileStatus(expectExists, shell.dataName.view())) return false;
  // Read only: other readers may read beside it, no job may change it.
  if (!LockDataSet(shell.dataName.view(), LockKind::kShared)) return false;
  // A stopped job of the data set is finished (or its half-made files
  // removed) first; the command then ends, having said so.
  if (FinishStoppedJob(shell.dataName.view())) return false;
  DeriveDataNames(shell.dataName.view());
  if (!CheckFileStatus(expectExists, shell.maskName.view())) return false;
  CloseDataSet();
  ReadCurrentMask();
  InitPageCache();
  ClearWorkArea();
  if (!exchange::OpenDataFileAndIndexes(access)) {
    ReportError(Message(17), shell.dataName.view());
    return false;
  }
  ClearWorkArea();
  ShowTitleLine(shell.dataName.view());
  ShowCurrentMask();
  return storage.dataFileOpen;
}

void CloseDataSet() {
  if (!storage.dataFileOpen) return;
  ShowPleaseWait();
  CloseRecordFile(storage.dataFile);
  storage.dataFileOpen = false;
  for (int n = 1; n <= kMaxFields; ++n) {
    if (!exchange::FieldIndexOpen(n)) continue;
    exchange::indexOpen[static_cast<std::size_t>(n)] = false;
    CloseFieldIndex(n);
  }
}

void RunExport() {
  if (!OpenDataSet(host::Access::kReadOnly)) return;
  run = ExportRun{};
  try {
    ExportToFile();
  } catch (const host::RunError&) {
    CloseDataSet();
    throw;
  }
  CloseDataSet();
}

}  // namespace kalvost
