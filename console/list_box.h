// The framed list box of the file picker: the names of the picker's
// listing (ConsoleState::fileList) in a frame, one of them highlighted,
// and the edit line that holds the highlighted path.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kalvost {

// The frame around rows top..top + span, from column left, `width` inside.
void DrawListFrame(int top, int left, int span, int width);
// The names of the listing from number firstShown on, one a row of the
// frame of the current run.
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
