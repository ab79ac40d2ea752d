// Windows and field display: the header bar, the help row, padded writes,
// the item marker, one record shown in the layout of the current mask, the
// case-insensitive comparison, and the framed list box of the file picker.
#pragma once

#include <string>
#include <string_view>

namespace kalvost {

std::string PadTo80(std::string_view text);
void WritePadded(int row, int column, int width, std::string_view text);
void WriteLineAt(int row, int column, std::string_view text);
void ShowHeaderBar(std::string_view text);
void ShowHelpRow(int n);
void ClearHelpRow();
void ToggleMarker(int row);
// Every field of the current mask at its data position (recordText holds
// exactly 252 characters).
void ShowRecordFields(const char* recordText);

// The display of a walk over the records of a file: the progress line
// ("Record: " and the number, on the header bar) and the record's fields.
// Drawn for every record they would cost more than the walk itself, so
// these keep only what was asked for last and draw it when the terminal is
// due to be redrawn (at most every 30 ms), before anything else is written
// to the screen or a key is read, and at DrawPendingWalk: the screen always
// shows what showing every record would have left. Both leave currentAttr
// at normalAttr, as drawing would.
void ShowWalkProgress(int32_t n);
void ShowWalkFields(const char* recordText);
// Both, the progress first.
void ShowWalkRecord(int32_t n, const char* recordText);
// Another text on the header bar in the progress line's place, drawn the
// same way (the sort's page).
void ShowWalkHeader(std::string_view text);
void DrawPendingWalk();
// -1, 0 or 1; a-z count as A-Z, every other code by its value; a prefix is
// smaller than the longer text.
int CompareNoCase(std::string_view a, std::string_view b);
void DrawListFrame(int top, int left, int span, int width);
void DrawListEntries(int firstShown);
// Runs the list of fileList; the edited path ends in editedPath. The edit
// line holds the title and the highlighted name; a path too long for it is
// shown by its end after "...", drawn by the editor for the part out of
// view (EditScrolledLine), so the line always edits the path itself.
void RunListBox(std::string_view title, std::string_view preselect, int message);
// The width of the list box's edit line (before the row cuts it).
constexpr int kPathFieldWidth = 66;
// The form in which the edit line of `width` shows a path: the path itself,
// or, when it is too long, "..." and its end from a directory separator on,
// short enough to leave room for typing another name.
std::string EditLineForm(std::string_view full, std::size_t width);
// The longest path the edit line takes (a host's PATH_MAX).
constexpr std::size_t kPathCapacity = 4096;

}  // namespace kalvost
