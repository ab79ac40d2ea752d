/*
 * Edits a map from the fields of one mask to the field numbers of another and keeps it as a text
 * file of "source:target" lines. RunTransferFile picks the two masks, reads them, then loads,
 * draws, edits and saves the map in that order. The map is shared state, indexed by source field
 * number, where 0 means the field is not transferred. Both masks have to be read first, because
 * the loops over the map and the layout of the screen take their bounds from them.
 */
#include "exchange/transfer.h"

#include <algorithm>
#include <string>

#include "console/file_lookup.h"
#include "console/file_picker.h"
#include "console/file_status.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/screen_writer.h"
#include "platform/cp437.h"
#include "platform/file_ops.h"
#include "platform/file_results.h"
#include "platform/program_end.h"
#include "platform/strings.h"
#include "platform/text_files.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "run/shell_state.h"

namespace kalvost {

TransferState transfer;

void ResetTransferState() { transfer = TransferState{}; }

namespace {

constexpr std::size_t kLineLength = 66;
constexpr int kLargestValue = 99;  // values are typed as two digits

int16_t& Entry(int k) { return transfer.transferMap[static_cast<std::size_t>(k)]; }

// Held within 0..kMaxFields because the count bounds loops that index both the map and the mask's
// fields.
int SourceFieldCount() { return std::clamp<int>(schema.currentMask.fieldCount, 0, kMaxFields); }

}  // namespace

// Without a file each source field maps to its own number. With one, fields it does not mention
// stay 0, and of two lines for the same field the later wins. "3:12" sets entry 3 to 12.
void ReadTransferMap() {
  transfer.transferMap.fill(0);
  host::TextFile file;
  if (!host::OpenTextFileIfThere(file, shell.transferName.view())) {
    for (int k = 1; k <= SourceFieldCount(); ++k) Entry(k) = static_cast<int16_t>(k);
    return;
  }
  while (!host::TextEof(file)) {
    // Cut while reading, so a file of junk costs no more than its lines' starts.
    std::string line = host::ReadTextLine(file, kLineLength);
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    int k = StrToInt(std::string_view(line).substr(0, colon));
    // The limit is the map's size, not the mask's field count: an entry past the current mask's
    // fields is loaded, but it is not drawn and the next save leaves it out.
    if (k < 1 || k > kMaxFields) continue;
    int value = StrToInt(std::string_view(line).substr(colon + 1, 2));
    // Two characters hold at most 99; a "-1" transfers nothing, like a 0.
    Entry(k) = static_cast<int16_t>(value < 0 || value > kLargestValue ? 0 : value);
  }
  host::CloseTextFile(file);
}

// A map with no positive entry is stored as no file at all, so the next ReadTransferMap starts
// again from the one-to-one map.
void WriteTransferMap() {
  const int count = SourceFieldCount();
  bool any = false;
  for (int k = 1; k <= count; ++k) any = any || Entry(k) > 0;
  const std::string hostName = host::Cp437TextToUtf8(shell.transferName.view());
  if (!any) {
    int code = host::DeleteFile(shell.transferName.view());
    // A file that is not there is as good as deleted; one that stays is not.
    if (code != host::fileerr::kOk && code != host::fileerr::kFileNotFound && code != host::fileerr::kPathNotFound)
      host::ThrowRunError(code, hostName);
    ReportDone(kFileDeleted, {shell.transferName.view()});
    return;
  }
  host::TextFile file;
  int code = host::CreateTextFile(file, shell.transferName.view());
  if (code != host::fileerr::kOk) host::ThrowRunError(code, hostName);
  int mapped = 0;
  for (int k = 1; k <= count; ++k) {
    if (Entry(k) <= 0) continue;
    host::WriteTextLine(file, IntToStr(k) + ":" + IntToStr(Entry(k)));
    ++mapped;
  }
  host::CloseTextFile(file);
  ReportDone(kTransferSaved, {shell.transferName.view(), mapped});
}

namespace {

// Labels are cut so that neither runs into the next column of the screen
// (a label may be as long as 80 characters).
constexpr int kLabelWidth = 26;

std::string FieldLabel(const MaskTable& mask, int k) {
  const MaskField& field = mask.fields[static_cast<std::size_t>(k)];
  return field.length == 0 ? std::string("------") : Cut(field.label.view(), kLabelWidth);
}

void WriteSourceLabel(int k) {
  if (k <= SourceFieldCount()) WriteAt(k + 3, 6, FieldLabel(schema.currentMask, k));
}

// A text from `column` to the end of the row, never on into the next one.
void WriteInRow(int row, int column, std::string_view text) { WriteAt(row, column, Cut(text, 81 - column)); }

void DrawTransferScreen() {
  console.currentAttr = console.normalAttr;
  const MaskTable& target = schema.targetMask;
  const int targetCount = std::clamp<int>(target.fieldCount, 0, kMaxFields);
  for (int k = 1; k <= kMaxFields; ++k) {
    std::string n = RightAligned(k, 2);
    if (k <= SourceFieldCount()) {
      WriteAt(k + 3, 2, n + ".");
      WriteSourceLabel(k);
      WriteAt(k + 3, 62, n + " --> " + RightAligned(Entry(k), 3));
    }
    if (k <= targetCount) {
      WriteAt(k + 3, 32, n + ".");
      WriteAt(k + 3, 36, FieldLabel(target, k));
    }
  }
  // Fields end on row c + 3, and the names go where room is left. With 17 or more they share row
  // 3, above the first field; with 16 they share row 23, below the separator on 22; with 10 the
  // separator is on 16 and they take rows 20 and 21.
  const int c = std::max(SourceFieldCount(), targetCount);
  console.separatorRow = c + 6;
  const std::string both = shell.dataName + " --> " + shell.targetDataName.str();
  if (c + 6 >= 23) {
    WriteInRow(3, 2, both);
  } else if (c + 6 == 22) {
    WriteInRow(23, 2, both);
  } else {
    int row = (c + 30) / 2;
    WriteInRow(row, 3, shell.dataName.view());
    WriteInRow(row + 1, 3, "--> " + shell.targetDataName.str());
  }
}

void EditTransferMap() {
  const int count = SourceFieldCount();
  const CodeSet exits = PromptExitKeys() | ListExitKeys();
  int k = 1;
  for (;;) {
    console.currentAttr = console.entryAttr;
    WriteSourceLabel(k);
    DosString<80> text = IntToStr(Entry(k));
    EditLine(k + 3, 70, 2, text, CharacterSet(5), exits);
    // Stored before the key is looked at, so a value ended with Esc counts too. The clamp keeps it
    // to the two digits that ReadTransferMap takes after the colon.
    Entry(k) = static_cast<int16_t>(std::clamp<int>(StrToInt(text.view()), 0, kLargestValue));
    WriteSourceLabel(k);
    if (console.keyEvent.keyChar == 27) return;
    k = console.keyEvent.keyChar == 13 ? k + 1 : StepSelection(k, count);
    // Stepping past either end lands on field 1: with 5 fields, Enter on the fifth gives 6, then
    // 1.
    if (k > count || k < 1) k = 1;
  }
}

}  // namespace

void RunTransferFile() {
  console.preselectedName.clear();
  console.defaultExtension = ext::kMask;
  PickFile(16);
  shell.maskName = console.pickedPath;
  if (!CheckFileStatus(expectExists, shell.maskName.view())) return;
  DeriveDataNames(shell.maskName.view());

  console.preselectedName.clear();
  PickFile(15);
  FileName target = console.pickedPath;
  if (!CheckFileStatus(expectExists, target.view())) return;
  DeriveTargetNames(target.view());

  ReadCurrentMask();
  ReadTargetMask();
  ClearWorkArea();
  // A mask is not mapped onto itself; the run stops before the map is loaded or drawn.
  if (shell.maskName == shell.targetMaskName.view()) {
    ReportError(ResultTextOf(kSameMask, {}), shell.maskName.view());
    return;
  }
  ReadTransferMap();
  ShowKeyHelp();
  DrawTransferScreen();
  EditTransferMap();
  ChoiceLine(Message(49));
  // Esc here leaves the file as it was; the edits stay in memory until the next read refills the
  // map.
  if (console.keyEvent.keyChar != 27) WriteTransferMap();
}

}  // namespace kalvost
