// The mask editor: the full-screen table of a mask's fields, the hex view
// of their hex strings, and the writing side of the mask format (composing
// field lines, writing the mask, removing an empty one, the sorted save).
//
// The editor changes currentMask in place; nothing reaches the disk until a
// command composes the field lines and writes the mask.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_string.h"
#include "schema/mask.h"

namespace kalvost {

struct MaskEditorState {
  // fieldLines[i] is the composed line of field lineField[i] (1..20); the
  // sorted save reorders both together.
  std::array<DosString<255>, 21> fieldLines;
  std::array<int, 21> lineField{};
  std::array<int16_t, 21> sortKeys{};
  // Editor position: the field (1..20) and the column (1 label, 2-7 the
  // six numbers, 8 the hex string).
  int tableRow = 1;
  int tableColumn = 1;
  // The entries of the header line being edited (1..7).
  std::array<DosString<80>, 8> headerItems;
};

extern MaskEditorState maskEditor;

void ResetMaskEditorState();
// Empties fieldLines (part of clearing the current mask).
void ClearFieldLines();

// Runs the editor on currentMask until Esc.
void EditMaskTable();
// fieldLines[1..20] from currentMask, each field in its own place.
void ComposeFieldLines();
// Writes maskName: the header lines and the lines of all labelled fields in
// field order. True when the file exists afterwards and holds text; a file
// that cannot be made is reported with its numbered message (false), a
// failed write is a run-time error.
bool WriteMask();
// Like WriteMask, only lines whose field has a row above 0; leaves the file
// alone when no field has a label.
bool WriteFieldsWithRows();
// Deletes the file when none of its lines holds a character; true when it
// holds one.
bool RemoveEmptyMask(std::string_view name);
// WriteMask, then the mask rewritten with its fields in screen order (by
// 100 * row + labelColumn) and without fields on row 0.
void SaveSortedMask();

// A field as a save of currentMask will write it: the table row it stands
// on in the editor, and the field with its place in the record
// (textOffset) in the new order.
struct PlannedField {
  int tableRow = 0;
  MaskField field;
};
struct MaskPlan {
  std::array<PlannedField, kMaxFields + 1> fields;  // [1..count]
  int count = 0;
};
// The fields a save of currentMask writes, in the order it writes them,
// without writing anything: WriteMask's labelled fields in field order, or
// (sorted) SaveSortedMask's, sorted by the same quicksort and without those
// on row 0 or less. The commands ask with it whether a save moves fields.
MaskPlan PlanMaskSave(bool sorted);
// Why a mask of these fields cannot work, as a text that names the field
// (its table row and label) and what is wrong; empty when it can. A field
// running past the record text's 252 characters would lose its characters
// beyond them in every record; a row outside 1-24 is off the screen; a key
// longer than its field would index characters of the next field.
std::string MaskFault(const MaskPlan& plan);

void ShowMaskTable();
void ShowRowNumber(int i, bool current);
void ShowNumberCells(int i);
void ShowHexView();
// When n > 0, message n padded to 80 columns at column 1 of `row` in
// markAttr; always leaves currentAttr at plainAttr. The envelope editor
// uses it too.
void ShowColumnHelp(int row, int n);

}  // namespace kalvost
