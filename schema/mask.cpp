#include "schema/data_set_lock.h"
#include "schema/mask.h"

#include <algorithm>

#include "console/file_status.h"
#include "console/keyboard.h"
#include "console/screen_writer.h"
#include "console/title_line.h"
#include "platform/disk_faults.h"
#include "platform/dos_path.h"
#include "platform/file_results.h"
#include "platform/program_end.h"
#include "platform/strings.h"
#include "platform/text_files.h"
#include "run/result_line.h"
#include "run/shell_state.h"
#include "schema/mask_editor.h"
#include "storage/storage_state.h"

namespace kalvost {

SchemaState schema;

void ResetSchemaState() { schema = SchemaState{}; }

TextSpan FieldSpan(const MaskField& field) {
  // Offsets and lengths come from a text file and may be anything; the span
  // is their overlap with positions 1..252.
  long first = field.textOffset;
  long last = first + static_cast<long>(field.length) - 1;
  first = std::max(first, 1L);
  last = std::min(last, static_cast<long>(kRecordTextLength));
  if (field.length <= 0 || last < first) return TextSpan{0, 0};
  return TextSpan{static_cast<int>(first - 1), static_cast<int>(last - first + 1)};
}

std::string_view FieldView(const MaskField& field, const char* recordText) {
  TextSpan span = FieldSpan(field);
  return std::string_view(recordText + span.start, static_cast<std::size_t>(span.count));
}

std::string FieldText(const MaskField& field, const char* recordText) {
  return std::string(FieldView(field, recordText));
}

void DeriveDataNames(std::string_view name) {
  if (!NotCancelled()) return;
  std::string s = WithDefaultExtension(name, ext::kData);
  shell.dataName = SiblingName(s, ext::kData);
  shell.maskName = SiblingName(s, ext::kMask);
}

void DeriveTargetNames(std::string_view name) {
  if (!NotCancelled()) return;
  std::string_view extension = name == shell.dataName.view() ? ".NEW" : ext::kData;
  std::string s = WithDefaultExtension(name, extension);
  shell.targetDataName = SiblingName(s, extension);
  shell.targetMaskName = SiblingName(s, ext::kMask);
  shell.transferName = SiblingName(s, ext::kTransfer);
}

void ReadFieldLine(MaskTable& table, int i, std::string_view line) {
  MaskField& f = table.fields[static_cast<std::size_t>(i)];
  std::string rest(line);
  // Each value is the text before the next "@"; once no "@" is left every
  // further value is empty.
  auto next = [&rest]() {
    std::size_t at = rest.find('@');
    if (at == std::string::npos) {
      rest.clear();
      return std::string();
    }
    std::string value = rest.substr(0, at);
    rest.erase(0, at + 1);
    return value;
  };
  f.label = next();
  f.row = StrToInt(next());
  f.labelColumn = StrToInt(next());
  f.dataColumn = StrToInt(next());
  f.length = StrToInt(next());
  f.fieldType = StrToInt(next());
  f.keyLength = StrToInt(next());
  f.hexString = next();
  int end = f.dataColumn + f.length;
  if (end > table.maxDataEnd) table.maxDataEnd = static_cast<int16_t>(end);
  if (i > 1) {
    const MaskField& before = table.fields[static_cast<std::size_t>(i - 1)];
    // Kept in 16 bits as the file format has it; FieldSpan cuts it to the record.
    f.textOffset = static_cast<int16_t>(before.textOffset + before.length);
  }
  table.lastRow = f.row;
}

// Reads header lines and field lines of an open mask file into a table.
static void ReadMaskLines(host::TextFile& file, MaskTable& table) {
  for (std::size_t h = 1; h <= 4 && !host::TextEof(file); ++h) schema.maskHeaderLines[h] = host::ReadTextLine(file);
  table.fieldCount = 0;
  table.fields[1].textOffset = 1;
  for (int i = 1; i <= kMaxFields && !host::TextEof(file); ++i) {
    DosString<255> line = host::ReadTextLine(file);
    table.fieldCount = static_cast<int16_t>(i);
    ReadFieldLine(table, i, line.view());
  }
}

int ReadCurrentMask() {
  MaskTable& mask = schema.currentMask;
  mask.maxDataEnd = 0;
  mask.lastRow = 0;
  host::TextFile file;
  const int code = host::OpenTextFile(file, shell.maskName.view());
  // A disk fault is no absent mask: nothing may be made from a mask that
  // could not be read.
  if (host::IsDeviceFault(code)) host::ThrowRunError(code, shell.maskName.view());
  if (code != host::fileerr::kOk) return code;
  ShowTitleLine(shell.maskName.view());
  ReadMaskLines(file, mask);
  host::CloseTextFile(file);
  // The current mask's key lengths are those the index files are made with.
  for (int i = 1; i <= mask.fieldCount; ++i)
    storage.indexKeyLength[static_cast<std::size_t>(i)] = mask.fields[static_cast<std::size_t>(i)].keyLength;
  console.separatorRow = mask.lastRow + 2;
  return code;
}

void ReadTargetMask() {
  MaskTable& mask = schema.targetMask;
  for (std::size_t h = 1; h <= 4; ++h) schema.maskHeaderLines[h] = "@@@@@@";
  for (std::size_t i = 1; i <= kMaxFields; ++i) mask.fields[i].label.clear();
  mask.maxDataEnd = 0;
  mask.lastRow = 0;
  mask.fieldCount = 0;
  host::TextFile file;
  if (!host::OpenTextFileIfThere(file, shell.targetMaskName.view())) {
    // No target mask yet: it starts as a copy of the current one.
    host::TextFile source;
    host::TextFile copy;
    if (host::OpenTextFileIfThere(source, shell.maskName.view())) {
      int code = host::CreateTextFile(copy, shell.targetMaskName.view());
      if (code == host::fileerr::kOk) {
        for (int n = 0; n < schema.currentMask.fieldCount + 4 && !host::TextEof(source); ++n) {
          DosString<255> line = host::ReadTextLine(source);
          host::WriteTextLine(copy, line.view());
        }
        // The new mask is held by this run before it has its name.
        (void)LockMadeFile(copy.fd, shell.targetMaskName.view());
        host::CloseTextFile(copy);
      } else {
        // A copy that cannot be made is said, not passed over.
        ReportFileFailure(code, shell.targetMaskName.view());
      }
    }
    host::CloseTextFile(source);
    if (!host::OpenTextFileIfThere(file, shell.targetMaskName.view())) return;
  }
  ShowTitleLine(shell.targetMaskName.view());
  ReadMaskLines(file, mask);
  host::CloseTextFile(file);
}

void ClearCurrentMask() {
  MaskTable& mask = schema.currentMask;
  for (std::size_t i = 1; i <= kMaxFields; ++i) {
    MaskField& f = mask.fields[i];
    f.label.clear();
    f.hexString.clear();
    f.row = f.labelColumn = f.dataColumn = f.length = f.fieldType = f.keyLength = 0;
  }
  mask.fieldCount = 0;
  ClearFieldLines();
}

static void ShowMask(const MaskTable& mask) {
  console.currentAttr = console.creditAttr;
  for (int i = 1; i <= mask.fieldCount; ++i) {
    const MaskField& f = mask.fields[static_cast<std::size_t>(i)];
    WriteAt(f.row, f.labelColumn, f.label.view());
  }
  DrawSeparator();
}

void ShowCurrentMask() { ShowMask(schema.currentMask); }
void ShowTargetMask() { ShowMask(schema.targetMask); }

void HighlightFieldLabel(int n) {
  if (n < 1 || n > kMaxFields) return;
  const MaskField& f = schema.currentMask.fields[static_cast<std::size_t>(n)];
  console.currentAttr = console.selectAttr;
  WriteAt(f.row, f.labelColumn, f.label.view());
  console.currentAttr = console.plainAttr;
}

bool HasIndexedField() {
  ReadCurrentMask();
  const MaskTable& mask = schema.currentMask;
  for (int i = 1; i <= mask.fieldCount; ++i)
    if (mask.fields[static_cast<std::size_t>(i)].keyLength > 0) return true;
  return false;
}

}  // namespace kalvost
