/*
 * Draws a browse from the browse state, without reading or changing a record. The full draw clears
 * the work area and puts down title and mask before the record, since the fields are shown in the
 * mask; a move within the order needs only the record part.
 */
#include "browse/browse_screen.h"

#include <string>

#include "browse/browse_state.h"
#include "console/fixed_rows.h"
#include "console/padded_writes.h"
#include "console/screen_writer.h"
#include "console/title_line.h"
#include "platform/strings.h"
#include "run/result_line.h"
#include "run/shell_state.h"
#include "schema/mask.h"
#include "schema/record_display.h"

namespace kalvost {

namespace {

std::string OrderName() {
  if (browse.orderField == 0) return ResultTextOf(kBrowseRecordOrder, {});
  return schema.currentMask.fields[static_cast<std::size_t>(browse.orderField)].label.str();
}

}  // namespace

void ShowBrowseKeys(std::string_view text) {
  console.currentAttr = console.alertAttr;
  WriteLineAt(25, 1, text);
  // Later writes take their colour from currentAttr, so the alert colour must not stay set.
  console.currentAttr = console.normalAttr;
}

void DrawBrowseRecord() {
  if (browse.shownNo == 0) {
    ShowHeaderBar(" " + ResultTextOf(kBrowseNoRecords, {}) + "   " + OrderName());
  } else {
    // browse.at counts from 0 and the header from 1: position 0 reads as 1.
    ShowHeaderBar(" " + ResultTextOf(kBrowseHeader, {static_cast<int>(browse.shownNo), static_cast<long>(browse.at + 1),
                                                     static_cast<long>(browse.order.size()), OrderName()}));
  }
  ShowRecordFields(browse.shown.recordText);
  ShowBrowseKeys(ResultTextOf(kBrowseKeys, {}));
}

void DrawBrowseScreen() {
  ClearWorkArea();
  ShowTitleLine(shell.dataName.view());
  ShowCurrentMask();
  DrawBrowseRecord();
}

}  // namespace kalvost
