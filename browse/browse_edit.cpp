/*
 * Edits the visible fields of one record in memory and leaves saving to the caller. The texts are
 * copied out of the record, the loop passes them one at a time through the line editor, and the
 * key that ended each edit picks the next step. The record itself is written only after F4, so Esc
 * needs no undo. The loop relies on at least one visible field, which is checked before it starts.
 */
#include "browse/browse_edit.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "browse/browse_screen.h"
#include "console/console_state.h"
#include "console/line_editor.h"
#include "console/screen_writer.h"
#include "maintenance/index_rebuild.h"
#include "platform/dos_string.h"
#include "platform/key_decoder.h"
#include "run/result_line.h"
#include "schema/record_display.h"

namespace kalvost {

namespace {

constexpr uint8_t kF4 = host::scan::kF1 + 3;
// The field types whose fields take digits only.
constexpr int16_t kNumericField = 2;
// Character set 4: every character but "@", which ends a mask's item.
constexpr int kTextSet = 4;
constexpr int kDigitSet = 5;

// The fields that are on the screen, in screen order.
std::vector<int> ScreenOrder() {
  const MaskTable& mask = schema.currentMask;
  std::vector<int> fields;
  for (int n = 1; n <= mask.fieldCount; ++n) {
    const MaskField& f = mask.fields[static_cast<std::size_t>(n)];
    if (f.row >= 1 && f.row <= 24 && f.dataColumn >= 1 && f.dataColumn <= 80 && FieldSpan(f).count > 0)
      fields.push_back(n);
  }
  // Fields are pushed in mask number order; the stable sort keeps that order for two that share a
  // row and column.
  std::stable_sort(fields.begin(), fields.end(), [&](int a, int b) {
    const MaskField& fa = mask.fields[static_cast<std::size_t>(a)];
    const MaskField& fb = mask.fields[static_cast<std::size_t>(b)];
    return fa.row != fb.row ? fa.row < fb.row : fa.dataColumn < fb.dataColumn;
  });
  return fields;
}

// The text of a field as the editor shows it: up to its first NUL.
std::string EditedText(const char* recordText, int n) {
  std::string_view text = ExtractFieldKey(recordText, n);
  // Without a NUL, find gives npos, and substr then takes the whole field.
  std::size_t nul = text.find('\0');
  return std::string(text.substr(0, nul));
}

}  // namespace

bool EditBrowseRecord(DataRecord& record) {
  const MaskTable& mask = schema.currentMask;
  const std::vector<int> fields = ScreenOrder();
  if (fields.empty()) return false;
  std::vector<std::string> texts;
  for (int n : fields) texts.push_back(EditedText(record.recordText, n));
  const std::vector<std::string> before = texts;
  CodeSet exits = PromptExitKeys() | TabKeySet();
  exits.set(host::scan::kUp);
  exits.set(host::scan::kDown);
  exits.set(kF4);
  std::size_t i = 0;
  for (;;) {
    const MaskField& f = mask.fields[static_cast<std::size_t>(fields[i])];
    // The smallest of field width, editor buffer and cells left on the row: a field of 30 at
    // column 70 gets 81 - 70 = 11.
    const int room = std::min<int>({FieldSpan(f).count, 80, 81 - f.dataColumn});
    DosString<80> text = texts[i].substr(0, static_cast<std::size_t>(room));
    // Row 25 is the line editor's; the keys of the edit mode stand on row 24.
    ShowBrowseKeys("");
    ShowMessageLine(ResultTextOf(kBrowseEditKeys, {}));
    console.currentAttr = console.entryAttr;
    EditLine(f.row, f.dataColumn, room, text, CharacterSet(f.fieldType == kNumericField ? kDigitSet : kTextSet),
             exits);
    // Compared against the same cut, so merely passing through a field wider than room does not
    // shorten its text.
    if (text.str() != texts[i].substr(0, static_cast<std::size_t>(room))) texts[i] = text.str();
    const host::KeyEvent key = console.keyEvent;
    if (key.keyChar == 27) {
      ShowMessageLine("");
      ShowRecordFields(record.recordText);
      return false;
    }
    // The scan code counts only with keyChar 0, the mark of a key without a character.
    if (key.keyChar == 0 && key.keyScan == kF4) break;
    if (key.keyChar == 0 && key.keyScan == host::scan::kUp) {
      i = i == 0 ? fields.size() - 1 : i - 1;
    } else {
      i = i + 1 == fields.size() ? 0 : i + 1;
    }
  }
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (texts[k] == before[k]) continue;
    const TextSpan span = FieldSpan(mask.fields[static_cast<std::size_t>(fields[k])]);
    // The whole span is zeroed first, so a shorter text leaves no tail of the old one: ABC in a
    // span of 10 becomes ABC and seven NULs.
    std::memset(record.recordText + span.start, 0, static_cast<std::size_t>(span.count));
    std::memcpy(record.recordText + span.start, texts[k].data(),
                std::min(texts[k].size(), static_cast<std::size_t>(span.count)));
  }
  ShowMessageLine("");
  ShowRecordFields(record.recordText);
  return true;
}

}  // namespace kalvost
