/*
 * Draws the fields of one record at their mask positions, either at once or by handing
 * ShowRecordFields to the walk display as the routine to call.
 */
#include "schema/record_display.h"

#include <cstddef>
#include <tuple>

#include "console/padded_writes.h"
#include "console/screen_writer.h"
#include "schema/mask.h"

namespace kalvost {

// The walk keeps a copy of the record text for the drawing it defers.
static_assert(std::tuple_size_v<decltype(ConsoleState::walkText)> == kRecordTextLength);

void ShowRecordFields(const char* recordText) {
  console.currentAttr = console.normalAttr;
  const MaskTable& mask = schema.currentMask;
  // Fields count from 1, so slot 0 of the array is passed over; a field count of 0 draws nothing.
  for (int i = 1; i <= mask.fieldCount; ++i) {
    const MaskField& f = mask.fields[static_cast<std::size_t>(i)];
    WritePadded(f.row, f.dataColumn, f.length, FieldView(f, recordText));
  }
}

void ShowWalkFields(const char* recordText) { ShowWalkFieldsBy(ShowRecordFields, recordText); }

void ShowWalkRecord(int32_t n, const char* recordText) { ShowWalkRecordBy(ShowRecordFields, n, recordText); }

}  // namespace kalvost
