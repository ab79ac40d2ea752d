/*
 * Walks the records in use of the open data file and gives their fields, column names and texts as
 * an export needs them. TemplateFields turns a list into field numbers and NameColumns finds their
 * names; StartExportWalk must come before the first NextExportRecord. OpenRecordTexts settles once
 * whether texts come from the extension file or from one file per record, and ReadRecordText
 * follows that choice. Values stay in the code page until AppendText converts them.
 */
#include "exchange/record_values.h"

#include <algorithm>
#include <array>

#include "maintenance/text_forms.h"
#include "platform/cp437.h"
#include "platform/dos_path.h"
#include "platform/strings.h"
#include "platform/text_files.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "run/shell_state.h"
#include "storage/storage_state.h"

namespace kalvost::exchange {

namespace {

constexpr int kExtRecordSize = 812;
constexpr std::size_t kExtLineLength = 80;

std::string_view BeforeNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// Appends a line to the text being built; the empty lines are held back
// until a line with characters follows them.
void AddLine(std::string& text, std::size_t& kept, bool& any, std::string_view line) {
  // The flag, not an empty text, tells the first line, so that leading empty lines survive. Lines
  // "A", "", "B", "" build "A\n\nB\n" with kept at 4, and the caller's cut to 4 leaves "A\n\nB".
  if (any) text += '\n';
  any = true;
  text += line;
  if (!line.empty()) kept = text.size();
}

// The UTF-8 form of each code, made once with the exchange files' converter.
const std::array<std::string, 256>& Utf8Codes() {
  static const std::array<std::string, 256> codes = [] {
    std::array<std::string, 256> table;
    for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = host::Cp437TextToUtf8(std::string(1, static_cast<char>(c)));
    return table;
  }();
  return codes;
}

}  // namespace

void AppendText(std::string& out, std::string_view cp437, bool utf8) {
  if (!utf8) {
    out += cp437;
    return;
  }
  // ASCII, control codes included, stays itself: it goes in runs.
  const auto& codes = Utf8Codes();
  std::size_t run = 0;
  for (std::size_t i = 0; i < cp437.size(); ++i) {
    auto c = static_cast<unsigned char>(cp437[i]);
    if (c < 0x80) continue;
    out.append(cp437.data() + run, i - run);
    out += codes[c];
    run = i + 1;
  }
  out.append(cp437.data() + run, cp437.size() - run);
}

bool NameColumns(ExportColumns& columns, bool numberColumn, bool textColumn) {
  const MaskTable& mask = schema.currentMask;
  columns.names.clear();
  std::vector<std::string> taken;  // upper-cased (a-z), every column so far
  // The extra columns count as taken, so a field labelled like one of them is refused, but only
  // when that column is exported.
  if (numberColumn) taken.push_back(UpperCase(kNumberColumn));
  if (textColumn) taken.push_back(UpperCase(kTextColumn));
  for (int n : columns.fields) {
    std::string name = ColumnName(mask.fields[static_cast<std::size_t>(n)]);
    if (name.empty()) {
      ReportError(ResultTextOf(kFieldWithoutLabel, {n}), shell.maskName.view());
      return false;
    }
    std::string key = UpperCase(name);
    if (std::find(taken.begin(), taken.end(), key) != taken.end()) {
      ReportError(ResultTextOf(kColumnNamedTwice, {name}), shell.maskName.view());
      return false;
    }
    taken.push_back(key);
    columns.names.push_back(name);
  }
  return true;
}

void StartExportWalk(ExportWalk& walk) {
  // Record 0 is the header, so a length of 5 means records 1 to 4. The end is fixed here: records
  // appended later are not visited.
  walk.last = static_cast<int16_t>(RecordFileLength(storage.dataFile) - 1);
  walk.recordNo = 0;
}

bool NextExportRecord(ExportWalk& walk, RecordTexts* texts) {
  while (walk.recordNo < walk.last) {
    ++walk.recordNo;
    ReadRecord(storage.dataFile, walk.recordNo, &walk.record);
    // A free record keeps its link to the next free one in the status, so only zero means in use.
    if (walk.record.status != 0) continue;
    if (texts != nullptr) walk.hasText = ReadRecordText(*texts, walk.recordNo, walk.record.textLink, walk.text);
    return true;
  }
  return false;
}

// The result is a view into the record's bytes; the next NextExportRecord on the same walk
// overwrites them.
std::string_view FieldValue(const MaskField& field, const char* recordText) {
  return BeforeNul(FieldView(field, recordText));
}

std::string ColumnName(const MaskField& field) {
  std::string name = field.label.str();
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

bool TemplateFields(std::string_view text, int fieldCount, std::vector<int>& fields) {
  fields.clear();
  if (text.empty()) {
    for (int n = 1; n <= fieldCount; ++n) fields.push_back(n);
    return true;
  }
  // One closing slash is allowed: "3,1/12/" gives 3, 1 and 12, while "3//" still ends in an empty
  // number and is refused.
  if (text.back() == '/') text.remove_suffix(1);
  std::size_t at = 0;
  // Equality is let in so that the empty piece after a last comma, as in "3,", is seen and
  // refused.
  while (at <= text.size()) {
    std::size_t end = text.find_first_of("/,", at);
    std::string_view number = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (number.empty() || number.size() > 2 || number.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    fields.push_back(std::stoi(std::string(number)));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return !fields.empty();
}

bool OpenRecordTexts(RecordTexts& texts, std::string_view dataName) {
  CloseRecordTexts(texts);
  texts.dataName = std::string(dataName);
  texts.limited = !ExtFileAbsent(dataName);
  if (!texts.limited) return true;
  const std::string extName = SiblingName(dataName, ext::kExtension);
  OpenRecordFile(texts.ext, extName, kExtRecordSize, host::Access::kReadOnly);
  if (storage.storageOk) return true;
  // The flag is shared storage state; it is set back so that this failure is told by the return
  // value alone.
  storage.storageOk = true;
  ReportError(Message(17), extName);
  return false;
}

void CloseRecordTexts(RecordTexts& texts) {
  if (host::BlockFileOpen(texts.ext.file)) CloseRecordFile(texts.ext);
}

bool ReadRecordText(RecordTexts& texts, int16_t recordNo, int16_t textLink, std::string& text) {
  text.clear();
  if (textLink == 0) return false;
  std::size_t kept = 0;
  bool any = false;
  if (texts.limited) {
    // A link outside the file is damage: the storage error exit names it.
    ReadRecord(texts.ext, textLink, &texts.text);
    // Unused lines are stored as length 1 with a NUL; BeforeNul makes them empty, and the final
    // cut drops those after the last filled line.
    for (const ExtLine& line : texts.text.lines)
      AddLine(text, kept, any, BeforeNul({line.text, std::min<std::size_t>(line.length, kExtLineLength)}));
  } else {
    host::TextFile file;
    // The file is found by the record number; the link only tells that there is a text.
    if (!host::OpenTextFileIfThere(file, TextFilePath(texts.dataName, recordNo))) return false;
    while (!host::TextEof(file)) AddLine(text, kept, any, BeforeNul(host::ReadTextLine(file)));
    host::CloseTextFile(file);
  }
  text.resize(kept);
  return true;
}

}  // namespace kalvost::exchange
