// The display of a walk over the records of a file: the progress line
// ("Record: " and the number, on the header bar) and the record's fields.
// Drawn for every record they would cost more than the walk itself, so
// these keep only what was asked for last and draw it when the terminal is
// due to be redrawn (at most every 30 ms), before anything else is written
// to the screen or a key is read, and at DrawPendingWalk: the screen always
// shows what showing every record would have left. All leave currentAttr
// at normalAttr, as drawing would.
//
// The fields are drawn in the layout of a mask, which this layer does not
// know: the caller hands in the function that draws them
// (schema/record_display.h holds the usual calls).
#pragma once

#include <cstdint>
#include <string_view>

namespace kalvost {

// Draws the fields of a record text of 252 characters.
using WalkFieldsDrawer = void (*)(const char* recordText);

void ShowWalkProgress(int32_t n);
// Another text on the header bar in the progress line's place, drawn the
// same way (the sort's page).
void ShowWalkHeader(std::string_view text);
// The fields of recordText (252 characters, copied), drawn by draw.
// REQUIRES: draw is not null.
void ShowWalkFieldsBy(WalkFieldsDrawer draw, const char* recordText);
// Both, the progress first.
void ShowWalkRecordBy(WalkFieldsDrawer draw, int32_t n, const char* recordText);
void DrawPendingWalk();

}  // namespace kalvost
