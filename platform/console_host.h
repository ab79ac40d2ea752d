// The console host: the keyboard, and the drawing of the screen grid.
//
// Two consoles exist. The terminal console draws the grid through ncursesw
// and reads the keyboard of the terminal; the headless console draws nothing,
// reads its keys as bytes (from standard input or from a test's string) and,
// at the end, prints the last screen. Both decode key bytes with the same
// decoder (key_decoder.h) into PC key events as the keyboard BIOS gives them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace kalvost::host {

// One key as the keyboard BIOS reports it: the character code (0 for an
// extended key) and the scan code.
struct KeyEvent {
  uint8_t keyChar = 0;
  uint8_t keyScan = 0;
};

// Keyboard flag bits, as in the BIOS keyboard flag byte.
constexpr uint8_t kInsertFlag = 0x80;
constexpr uint8_t kCapsLockFlag = 0x40;
constexpr uint8_t kNumLockFlag = 0x20;

// What a console backend does; chosen once at start (or by a test).
class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Switches the display into full-screen mode (the terminal only).
  virtual void Start() {}
  // Whether drawing means anything; the headless console says no, so the
  // writers need not look at the clock.
  virtual bool Draws() const { return false; }
  // Draws the cells that changed since the last call.
  virtual void Present(const ScreenGrid&) {}
  // Fewer than 8 colours, or NO_COLOR set.
  virtual bool Monochrome() const { return false; }
  // Waits up to waitMs for a key; true when one is waiting.
  virtual bool KeyWaiting(int waitMs) = 0;
  // Waits for a key and takes it.
  virtual KeyEvent ReadKey() = 0;
  // Whether the key ReadKey gave last was pressed by no one: the Esc that
  // stands for a headless input used up.
  virtual bool LastKeyEndedInput() const { return false; }
  // Drops the keys typed ahead.
  virtual void Flush() {}
  // Keys typed for the program (the answers of a job run from its
  // arguments); only a headless console takes them.
  virtual void Feed(std::string_view /*keyBytes*/) {}
  // Caps Lock and Num Lock as the host knows them.
  virtual uint8_t LockFlags() { return 0; }
  // Whether LockFlags tells the truth. A script has no lock keys, so for
  // it they are off; a terminal other than the Linux console cannot say.
  virtual bool LockKeysKnown() { return true; }
  // The text of the notice that the terminal is too small (CP437; the
  // terminal's size is put after it).
  virtual void SetNotice(const std::string& /*cp437Text*/) {}
  virtual void Bell() {}
  // The end of the program: last drawing, terminal restored; the headless
  // console prints the screen.
  virtual void End(const ScreenGrid&) {}
  // Whether the last screen was drawn on the terminal that fd writes to
  // and stays on view there after End.
  virtual bool ShowsLastScreenOn(int /*fd*/) const { return false; }
};

// Console selection. The default is a headless console without keys.
void UseConsole(std::unique_ptr<ConsoleBackend> backend);
// Headless, keys given as the bytes an xterm sends; nothing is printed at
// the end. This is the console of the in-process tests.
void UseHeadlessConsole(std::string keyBytes);
// Headless, keys read from standard input; the last screen goes to standard
// output at the end.
void UseHeadlessStdinConsole();
// The real terminal (standard input is a terminal).
void UseTerminalConsole();
ConsoleBackend& Console();
// Whether the program is being run by script rather than by hand.
bool IsHeadless();

// Start of the display (the video mode set): full-screen mode begins.
void StartDisplay();
bool DisplayIsMonochrome();
// Draws the grid now.
void PresentScreen();
// Whether the terminal is due to be drawn again (never for a headless
// console): a writer that skips work between drawings asks this.
bool PresentDue();
// The end: draws the last screen and hands the terminal back.
void EndDisplay();
// The notice a terminal too small for the grid shows on its last row.
void SetSmallTerminalNotice(const std::string& cp437Text);
// The console bell (used by Beep).
void SoundBell();

// The keyboard BIOS. ReadKey draws the screen first, toggles the Insert
// flag on Ins, and when a headless input is used up gives Esc for ever.
bool KeyWaiting(int waitMs);
KeyEvent ReadKey();
void FlushKeys();
// Puts key bytes (as an xterm sends them) into the headless console's
// input, after what it still holds; a terminal ignores them.
void FeedKeys(std::string_view keyBytes);
// Whether the last key ReadKey gave was the Esc of an input used up (a
// script's keys ran out), not one pressed: a script that ran out of keys
// did not choose to stop.
bool LastKeyEndedInput();
uint8_t KeyboardFlags();
// Whether the Caps Lock and Num Lock bits of KeyboardFlags are known.
bool LockKeysKnown();
// Back to the state at program start (Insert off).
void ResetKeyboard();

// Writes one line to standard output; the no-argument start uses it, and
// clears the terminal first when asked and there is one.
void PrintPlainLine(const std::string& utf8Line, bool clearTerminalFirst);
// Writes one line to standard error.
void PrintErrorLine(const std::string& utf8Line);
// Clears a terminal on standard output (terminal_console.cpp).
void ClearTerminal();

}  // namespace kalvost::host
