// One record shown in the layout of the current mask: every field at its
// data position, at once or as the record of a walk (console/walk_display.h
// says when a walk's record is drawn).
#pragma once

#include <cstdint>

#include "console/walk_display.h"

namespace kalvost {

// Every field of the current mask at its data position (recordText holds
// exactly 252 characters).
void ShowRecordFields(const char* recordText);
// ShowRecordFields for the record of a walk, drawn when the walk's display
// is due.
void ShowWalkFields(const char* recordText);
// The walk's progress number and its record, the progress first.
void ShowWalkRecord(int32_t n, const char* recordText);

}  // namespace kalvost
