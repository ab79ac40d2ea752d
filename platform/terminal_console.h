// The terminal console's struct and what its files share; internal to
// them (terminal_console.cpp: starting, drawing, keys and the end;
// terminal_glyphs.cpp: the locale and how each CP437 code is drawn;
// terminal_signals.cpp: signals, resizes and the terminal handed back).
//
// Include it last: curses.h and term.h define many short macros (move,
// clear, lines...).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/console_host.h"
#include "platform/key_decoder.h"
#include "platform/screen.h"
#include "platform/terminal_look.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>

namespace kalvost::host::terminal {

// The signals after which the terminal is handed back before the program
// dies of them.
inline constexpr std::array<int, 6> kFatalSignals = {SIGTERM, SIGHUP, SIGSEGV, SIGBUS, SIGFPE, SIGABRT};

// A terminfo string with its padding worked out; empty when absent.
// REQUIRES: a terminal description is set up (setupterm or newterm).
std::string TermText(const char* capability);
// The text that moves the cursor to (row, col), 0-based; empty without one.
std::string CursorTo(int row, int col);
// All of text to fd, again after an interruption; gives up on an error.
void WriteAll(int fd, const std::string& text);

// The terminal speaks the character set of the user's locale; numbers keep
// the C form (terminal_glyphs.cpp).
void SetUpLocale();

// Whether a resize has arrived that ApplyResize has not yet taken
// (terminal_signals.cpp).
bool ResizePending();
// Whether the program was continued after a stop and ApplyContinue has not
// yet set the terminal's modes again (terminal_signals.cpp).
bool ContinuePending();

// The console on a real terminal. One at a time: the signal handlers keep
// their state at file scope (terminal_signals.cpp).
class TerminalConsole final : public ConsoleBackend {
 public:
  TerminalConsole() = default;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  ~TerminalConsole() override {
    // An end that bypassed End (an escaping exception): still hand back a
    // usable terminal.
    if (started_ && !ended_) {
      if (drawing_) {
        endwin();
        WriteAll(outFd_, keypadOff_);
      }
      RestoreTty();
    }
  }

  void Start() override;
  bool Draws() const override { return drawing_; }
  void Present(const ScreenGrid& grid) override;
  bool Monochrome() const override { return monochrome_; }
  bool KeyWaiting(int waitMs) override { return WaitForKey(waitMs); }
  KeyEvent ReadKey() override;
  void Flush() override;
  uint8_t LockFlags() override;
  bool LockKeysKnown() override { return ledsReadable_; }
  void SetNotice(const std::string& cp437Text) override {
    noticeText_ = cp437Text;
    noticeShown_ = false;
  }
  void Bell() override {
    if (drawing_) beep();
  }
  void End(const ScreenGrid& grid) override;
  bool ShowsLastScreenOn(int fd) const override;

 private:
  bool OpenScreen();
  void StartWithoutScreen();
  void KeepNormalScreen();
  void SetUpColours();
  void BuildGlyphs();
  void TakeInputCharset();
  void InstallSignals();
  void RemoveSignals();
  void PrepareSignalRestore();
  void RestoreTtyOnSignal();
  void RestoreTty();
  void ApplyResize();
  void ApplyContinue();
  void Draw(const ScreenGrid& grid);
  void DrawNotice(int row);
  void ClearNotice();
  bool GridRowBlank(const ScreenGrid& grid, int gridRow, int cols) const;
  cchar_t CellChar(Cell cell) const;
  cchar_t GlyphCell(uint8_t code, attr_t attrs, int pair) const;
  bool WaitForKey(int waitMs);
  void ReadInput();
  void DrainWakePipe();
  static int MsSince(std::chrono::steady_clock::time_point t);

  bool started_ = false;
  bool lastScreenShown_ = false;  // End drew it on the terminal
  dev_t terminalDevice_ = 0;      // of outFd_
  bool ended_ = false;
  bool drawing_ = false;
  SCREEN* screen_ = nullptr;
  std::FILE* outFile_ = nullptr;
  bool ownsOutFile_ = false;
  int inFd_ = STDIN_FILENO;
  int outFd_ = STDOUT_FILENO;
  bool haveTermios_ = false;
  struct termios savedTermios_ {};
  bool haveProgramTermios_ = false;
  struct termios programTermios_ {};  // the modes the screen runs in
  ColourDepth depth_ = ColourDepth::kMono;
  bool monochrome_ = false;
  std::array<CellLook, 256> looks_{};  // of every attribute at depth_
  // How each CP437 code is drawn: a character of the locale, with
  // A_ALTCHARSET for a shape of the line-drawing set.
  struct Glyph {
    wchar_t ch = L' ';
    attr_t attrs = A_NORMAL;
  };
  std::array<Glyph, 256> glyphs_{};
  std::string keypadOn_;   // application keypad mode, and back
  std::string keypadOff_;
  std::string noticeText_;  // CP437, the terminal's size follows it

  // What the terminal shows of the grid; invalid after a resize.
  std::array<Cell, kScreenCells> shadow_{};
  bool shadowValid_ = false;
  bool noticeShown_ = false;
  Layout layout_{};  // of the last drawing
  int cursorState_ = -1;  // curs_set state; -1 unknown
  int cursorRow_ = -1;
  int cursorCol_ = -1;
  ScreenGrid lastGrid_{};
  bool haveGrid_ = false;

  KeyDecoder decoder_;
  std::optional<KeyEvent> ready_;
  bool inputEnded_ = false;
  std::chrono::steady_clock::time_point lastByte_{};
  int wakeReadFd_ = -1;
  bool ledsReadable_ = false;

  std::array<struct sigaction, kFatalSignals.size()> oldFatal_{};
  struct sigaction oldResize_ {};
  struct sigaction oldContinue_ {};
  struct sigaction oldStop_ {};
};

}  // namespace kalvost::host::terminal
