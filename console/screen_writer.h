// The screen writer, the colour scheme and the fixed-row helpers.
//
// WriteAt puts a text in one attribute into the screen grid at a row and a
// column (both from 1). Like the direct writer of a PC text screen it does
// not clip: a text running past column 80 goes on at column 1 of the next
// row, and cells beyond row 25 are not on the screen.
#pragma once

#include <string_view>

#include "console/console_state.h"

namespace kalvost {

// Writes text (cut to 80 characters) in currentAttr and remembers row,
// column and text in writeRow, writeCol and writeText; an empty text writes
// nothing.
void WriteAt(int row, int column, std::string_view text);
// Rows workTop..workBottom := spaces in normalAttr.
void ClearWorkArea();
// Row 24 := text padded to 80, in messageAttr.
void ShowMessageLine(std::string_view text);
// Message 6 at row 25 in alertAttr, not padded.
void ShowKeyHelp();
// The "please wait" text on the message line.
void ShowPleaseWait();
// 80 horizontal lines at separatorRow, when that row is above 2.
void DrawSeparator();
// Clears the work area and draws the banner word and the credit line;
// leaves currentAttr at creditAttr.
void DrawBanner();
// Classifies the display, fills the colour scheme and clears the screen.
void InitVideo();

uint16_t GetCursorShape();
void SetCursorShape(uint16_t shape);
// Places the text cursor (the console's GotoXY).
void SetConsoleCursor(int row, int column);
// Rows 1-24 into savedScreen and back; one level only.
void SaveScreen();
void RestoreScreen();
// The same for a window that may open over another one: each OpenWindow
// keeps rows 1-24 on a small stack, each CloseWindow puts back the last.
void OpenWindow();
void CloseWindow();
void Beep();

// The banner word (8 characters) and the credit line.
extern const char kBannerWord[9];
extern const char kCreditLine[];

}  // namespace kalvost
