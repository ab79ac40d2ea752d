// The edit mode of a browse: the fields of the record in screen order
// (by row, then column), each in the line editor at its data position,
// as wide as the field (and the screen) allow, a numeric field taking
// digits only.
#pragma once

#include "schema/mask.h"

namespace kalvost {

// Edits the fields of `record` in place. Enter, Tab and Down go to the next
// field, Up to the one before (both wrap round); F4 ends and asks for the
// save: true. Esc ends without a change: false, and record is as it was.
// Only a field whose text was changed is written into the record: the
// bytes of the others (after a NUL, say) stay as they were.
bool EditBrowseRecord(DataRecord& record);

}  // namespace kalvost
