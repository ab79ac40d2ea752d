#include "schema/data_set_lock.h"
#include "schema/mask_editor.h"

#include <string>

#include "console/file_status.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/padded_writes.h"
#include "console/quicksort.h"
#include "console/screen_writer.h"
#include "platform/file_ops.h"
#include "platform/file_results.h"
#include "platform/key_decoder.h"
#include "platform/strings.h"
#include "platform/text_files.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "run/shell_state.h"
#include "schema/mask.h"

namespace kalvost {

MaskEditorState maskEditor;

void ResetMaskEditorState() { maskEditor = MaskEditorState{}; }

void ClearFieldLines() {
  for (auto& line : maskEditor.fieldLines) line.clear();
}

namespace {

constexpr char kBar = '\xB3';  // the cell frame
constexpr int kLabelWidth = 49;
constexpr int kHexWidth = 63;
constexpr int kHexColumn = 8;

MaskField& Field(int i) { return schema.currentMask.fields[static_cast<std::size_t>(i)]; }
bool Labelled(int i) { return !Field(i).label.empty(); }

// The six number columns of the table: where their edit fields lie, how
// wide they are, their help message and the value they edit.
struct NumberColumn {
  int column;
  int width;
  int help;
  int16_t MaskField::*value;
};
const NumberColumn kNumberColumns[6] = {
    {57, 2, 31, &MaskField::row},    {61, 2, 32, &MaskField::labelColumn}, {65, 2, 33, &MaskField::dataColumn},
    {68, 3, 34, &MaskField::length}, {74, 1, 35, &MaskField::fieldType},   {77, 2, 36, &MaskField::keyLength},
};

// A number right-aligned in its three-character cell, NUL-padded (shown
// blank). A number of four or more characters, only possible in a mask
// written elsewhere, would push the frame aside; it shows as "***".
std::string CellText(int16_t value) {
  std::string digits = IntToStr(value);
  if (digits.size() > 3) return "***";
  return std::string(3 - digits.size(), '\0') + digits;
}

std::string Padded(std::string_view text, long width) {
  std::string out = Cut(text, width);
  return out + Spaces(width - static_cast<long>(out.size()));
}

const CodeSet& TableExitKeys() {
  static const CodeSet keys = TabKeySet() | PromptExitKeys() | ListExitKeys();
  return keys;
}

bool IsTab() { return console.keyEvent.keyChar == 9 || console.keyEvent.keyChar == 13; }

// Edits the cell at the editor's position. A cell of a row without a label
// is not edited: keyEvent keeps the key that ended the last edit, and the
// editor handles it again.
void EditCell() {
  const int i = maskEditor.tableRow;
  const int row = i + 3;
  MaskField& f = Field(i);
  const int column = maskEditor.tableColumn;
  if (column == 1) {
    ShowColumnHelp(3, 30);
    EditLine(row, 6, kLabelWidth, f.label, CharacterSet(4), TableExitKeys());
    return;
  }
  if (!Labelled(i)) return;
  if (column < kHexColumn) {
    const NumberColumn& c = kNumberColumns[column - 2];
    ShowColumnHelp(3, c.help);
    const DosString<80> shown = Cut(IntToStr(f.*c.value), 3);
    DosString<80> text = shown;
    EditLine(row, c.column, c.width, text, CharacterSet(5), TableExitKeys());
    // Only an edited cell takes a new value: passing over a number too long
    // for its cell keeps it as it is.
    if (!(text.view() == shown.view())) f.*c.value = StrToInt(text.view());
    return;
  }
  ShowColumnHelp(3, 26);
  ShowHexView();
  ShowRowNumber(i, true);
  EditLine(row, 16, kHexWidth, f.hexString, CharacterSet(11), TableExitKeys());
  f.hexString = UpperCase(f.hexString.view());
  if (console.keyEvent.keyChar == 27) console.keyEvent = {9, host::scan::kTab};  // Esc counts as Tab here
}

// PgUp or PgDn in a number or hex column onto a row without a label would
// be handled again on the same row for ever: it comes to rest on the first
// (PgUp) or last (PgDn) row that has one.
void RestOnLabelledRow() {
  if (maskEditor.tableColumn == 1 || Labelled(maskEditor.tableRow)) return;
  const host::KeyEvent key = console.keyEvent;
  if (key.keyChar != 0 || (key.keyScan != host::scan::kPgUp && key.keyScan != host::scan::kPgDn)) return;
  bool up = key.keyScan == host::scan::kPgUp;
  for (int n = 0; n < kMaxFields; ++n) {
    int i = up ? 1 + n : kMaxFields - n;
    if (Labelled(i)) {
      maskEditor.tableRow = i;
      return;
    }
  }
  maskEditor.tableColumn = 1;  // no row has a label: only the label column is left
}

}  // namespace

void ShowColumnHelp(int row, int n) {
  if (n > 0) {
    console.currentAttr = console.markAttr;
    WriteAt(row, 1, PadTo80(Message(n)));
  }
  console.currentAttr = console.plainAttr;
}

void ShowRowNumber(int i, bool current) {
  std::string number = IntToStr(i) + ".";
  if (i < 10) number = " " + number;
  console.currentAttr = current ? console.entryAttr : console.plainAttr;
  WriteAt(i + 3, 2, number);
  console.currentAttr = console.plainAttr;
}

void ShowNumberCells(int i) {
  const MaskField& f = Field(i);
  std::string cells(1, kBar);
  for (const NumberColumn& c : kNumberColumns) {
    cells += Labelled(i) ? CellText(f.*c.value) : "   ";
    cells += kBar;
  }
  WriteAt(i + 3, 55, cells);
}

void ShowMaskTable() {
  ShowKeyHelp();
  for (int i = 1; i <= kMaxFields; ++i) {
    ShowRowNumber(i, false);
    WriteAt(i + 3, 6, Padded(Field(i).label.view(), kLabelWidth));
    ShowNumberCells(i);
  }
}

void ShowHexView() {
  ShowKeyHelp();
  for (int i = 1; i <= kMaxFields; ++i) {
    ShowRowNumber(i, false);
    const MaskField& f = Field(i);
    WriteAt(i + 3, 6, Padded(f.label.view(), 9));
    // Rows without a label are blanked, so that no cell of the table shows
    // through the view.
    std::string box = Labelled(i) ? kBar + Padded(f.hexString.view(), kHexWidth) + kBar : Spaces(kHexWidth + 2);
    WriteAt(i + 3, 15, box);
  }
}

void EditMaskTable() {
  maskEditor.tableRow = 1;
  maskEditor.tableColumn = 1;
  ClearWorkArea();
  do {
    ShowMaskTable();
    ShowRowNumber(maskEditor.tableRow, true);
    EditCell();
    ShowRowNumber(maskEditor.tableRow, false);
    maskEditor.tableRow = StepSelection(maskEditor.tableRow, kMaxFields);
    RestOnLabelledRow();
    if (IsTab()) {
      if (maskEditor.tableColumn < kHexColumn) {
        ++maskEditor.tableColumn;
        SaveScreen();
      } else {
        maskEditor.tableColumn = 1;
        maskEditor.tableRow = maskEditor.tableRow % kMaxFields + 1;
        RestoreScreen();
      }
    }
    if (maskEditor.tableColumn < kHexColumn && Labelled(maskEditor.tableRow)) ShowNumberCells(maskEditor.tableRow);
  } while (console.keyEvent.keyChar != 27);
  console.currentAttr = console.normalAttr;
  WriteAt(3, 1, Spaces(80));
}

// ---- Writing masks ---------------------------------------------------------

namespace {

std::string ComposeFieldLine(const MaskField& f) {
  return f.label + "@" + IntToStr(f.row) + "@" + IntToStr(f.labelColumn) + "@" + IntToStr(f.dataColumn) + "@" +
         IntToStr(f.length) + "@" + IntToStr(f.fieldType) + "@" + IntToStr(f.keyLength) + "@" + f.hexString.str() +
         "@";
}

// Writes maskName: the header lines, then fieldLines[i] for each i that
// `include` takes. A file that cannot be made is reported (false).
template <class Include>
bool WriteMaskLines(Include include) {
  host::TextFile file;
  int code = host::CreateTextFile(file, shell.maskName.view());
  if (code != host::fileerr::kOk) {
    ReportFileFailure(code, shell.maskName.view());
    return false;
  }
  for (std::size_t h = 1; h <= 4; ++h) host::WriteTextLine(file, schema.maskHeaderLines[h].view());
  for (int i = 1; i <= kMaxFields; ++i)
    if (include(i)) host::WriteTextLine(file, maskEditor.fieldLines[static_cast<std::size_t>(i)].view());
  // The saved mask takes the place of the one this run holds: it is held
  // before it has the name, so no other run gets in between two saves.
  (void)LockMadeFile(file.fd, shell.maskName.view());
  host::CloseTextFile(file);
  return true;
}

// A field's sort key: the row followed by the label column as two digits,
// read as one number (100 * row + labelColumn for columns 0 to 99).
int16_t SortKey(const MaskField& f) {
  std::string column = IntToStr(f.labelColumn);
  if (column.size() == 1) column = "0" + column;
  return StrToInt(IntToStr(f.row) + column);
}

struct SortItem {
  int16_t key;
  DosString<255> line;
  int field;
};

}  // namespace

void ComposeFieldLines() {
  for (int i = 1; i <= kMaxFields; ++i) {
    maskEditor.fieldLines[static_cast<std::size_t>(i)] = ComposeFieldLine(Field(i));
    maskEditor.lineField[static_cast<std::size_t>(i)] = i;
  }
}

bool RemoveEmptyMask(std::string_view name) {
  host::TextFile file;
  if (!host::OpenTextFileIfThere(file, name)) return false;
  bool holdsText = false;
  while (!host::TextEof(file))
    if (!host::ReadTextLine(file).empty()) holdsText = true;
  host::CloseTextFile(file);
  if (!holdsText) host::DeleteFile(name);
  return holdsText;
}

bool WriteMask() {
  if (!WriteMaskLines([](int i) { return Labelled(i); })) return false;
  return RemoveEmptyMask(shell.maskName.view());
}

bool WriteFieldsWithRows() {
  bool anyLabel = false;
  for (int i = 1; i <= kMaxFields; ++i) anyLabel = anyLabel || Labelled(i);
  if (anyLabel && !WriteMaskLines([](int i) {
        const MaskField& owner = Field(maskEditor.lineField[static_cast<std::size_t>(i)]);
        return !owner.label.empty() && owner.row > 0;
      }))
    return false;
  return RemoveEmptyMask(shell.maskName.view());
}

void SaveSortedMask() {
  if (!WriteMask()) return;
  for (int i = 1; i <= kMaxFields; ++i) {
    auto at = static_cast<std::size_t>(i);
    Field(i).row = 0;
    maskEditor.sortKeys[at] = 0;
    maskEditor.fieldLines[at].clear();
    maskEditor.lineField[at] = i;
  }
  // The fields exactly as written, in file order.
  ReadCurrentMask();
  const int count = schema.currentMask.fieldCount;
  if (count == 0) return;
  std::array<SortItem, kMaxFields + 1> items;
  for (int i = 1; i <= count; ++i)
    items[static_cast<std::size_t>(i)] = {SortKey(Field(i)), ComposeFieldLine(Field(i)), i};
  MiddlePivotQuicksort(items, 1, count, [](const SortItem& a, const SortItem& b) {
    return a.key < b.key ? -1 : a.key > b.key ? 1 : 0;
  });
  for (int i = 1; i <= count; ++i) {
    auto at = static_cast<std::size_t>(i);
    maskEditor.sortKeys[at] = items[at].key;
    maskEditor.fieldLines[at] = items[at].line;
    maskEditor.lineField[at] = items[at].field;
  }
  ClearWorkArea();
  WriteFieldsWithRows();
  ReadCurrentMask();
  ShowCurrentMask();
}

MaskPlan PlanMaskSave(bool sorted) {
  // The save writes the labelled fields and reads them back; that round
  // trip changes no value of a labelled field (no label or hex string
  // holds an "@", no line reaches 255 characters), so the plan can follow
  // the table.
  MaskPlan plan;
  int count = 0;
  std::array<SortItem, kMaxFields + 1> items;
  for (int i = 1; i <= kMaxFields; ++i) {
    if (!Labelled(i)) continue;
    ++count;
    items[static_cast<std::size_t>(count)] = {SortKey(Field(i)), DosString<255>(), i};
  }
  if (sorted)
    MiddlePivotQuicksort(items, 1, count, [](const SortItem& a, const SortItem& b) {
      return a.key < b.key ? -1 : a.key > b.key ? 1 : 0;
    });
  int16_t offset = 1;
  for (int n = 1; n <= count; ++n) {
    const int i = items[static_cast<std::size_t>(n)].field;
    if (sorted && Field(i).row <= 0) continue;
    PlannedField& p = plan.fields[static_cast<std::size_t>(++plan.count)];
    p.tableRow = i;
    p.field = Field(i);
    p.field.textOffset = offset;
    offset = static_cast<int16_t>(offset + Field(i).length);
  }
  return plan;
}

std::string MaskFault(const MaskPlan& plan) {
  for (int n = 1; n <= plan.count; ++n) {
    const PlannedField& p = plan.fields[static_cast<std::size_t>(n)];
    const MaskField& f = p.field;
    // A long label would push the reason off the message row.
    const std::string label = Cut(f.label.view(), 20);
    if (f.row < 1 || f.row > 24) return ResultTextOf(kMaskRowOutside, {p.tableRow, label, f.row});
    const long end = static_cast<long>(f.textOffset) + f.length - 1;
    if (end > kRecordTextLength) return ResultTextOf(kMaskFieldPastRecord, {p.tableRow, label, end});
    if (f.keyLength > f.length) return ResultTextOf(kMaskKeyTooLong, {p.tableRow, label, f.keyLength, f.length});
  }
  return {};
}

}  // namespace kalvost
