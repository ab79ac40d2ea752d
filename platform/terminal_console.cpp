// The terminal console: draws the screen grid through ncursesw and reads
// the keyboard as raw bytes, which the key decoder turns into PC keys.
//
// ncurses is used for what it is good at, the terminal description and the
// optimised update of the screen. The keyboard bypasses it (keypad off, the
// bytes read with read(2)) so that the terminal and the headless consoles
// decode keys exactly alike. The program draws on the normal screen rather
// than the alternate one, so that its last screen, with the error text on
// row 24, stays readable after it has ended.
#include <fcntl.h>
#include <langinfo.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>

#include "platform/console_host.h"
#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/screen.h"
#include "platform/terminal_look.h"

// Last: curses.h and term.h define many short macros (move, clear, lines...).
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>

namespace kalvost::host {

// Pure helpers of the drawing, with external linkage so that the tests can
// reach them.
namespace terminal {

// PC colour order (blue first) to curses order (red first).
constexpr std::array<int, 8> kCursesColour = {0, 4, 2, 6, 1, 5, 3, 7};

ColourDepth DepthFor(int colours, int pairs, bool noColour) {
  // Pair 0 is the terminal's default; the 8-colour scheme needs pairs 1-63.
  if (noColour || colours < 8 || pairs < 64) return ColourDepth::kMono;
  if (colours >= 16 && pairs >= 129) return ColourDepth::kBright16;
  return ColourDepth::kBold8;
}

CellLook LookOf(uint8_t attr, ColourDepth depth) {
  CellLook look;
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  bool bright = (fg & 0x08) != 0;
  look.blink = (attr & 0x80) != 0;
  switch (depth) {
    case ColourDepth::kMono:
      // As on a monochrome adapter: a background means inverse video, and
      // black on black hides the text.
      look.reverse = bg != 0;
      look.bold = bright;
      look.blank = bg == 0 && fg == 0;
      break;
    case ColourDepth::kBright16:
      look.fg = kCursesColour[static_cast<std::size_t>(fg & 7)] + (bright ? 8 : 0);
      look.bg = kCursesColour[static_cast<std::size_t>(bg)];
      break;
    case ColourDepth::kBold8:
      look.fg = kCursesColour[static_cast<std::size_t>(fg & 7)];
      look.bg = kCursesColour[static_cast<std::size_t>(bg)];
      look.bold = bright;
      if (look.fg == 0 && look.bg == 0) {
        // Black on black has no pair of its own (pair 0 is the terminal's
        // default colours): a blank on black, or dark grey as light grey.
        look.fg = 7;
        look.blank = !bright;
        look.bold = false;
      }
      break;
  }
  return look;
}

int PairOf(const CellLook& look, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::kBright16: return 1 + look.bg * 16 + look.fg;
    case ColourDepth::kBold8: return look.bg * 8 + look.fg;
    case ColourDepth::kMono: break;
  }
  return 0;
}

Layout LayoutFor(int termRows, int termCols) {
  Layout layout;
  bool tooSmall = termRows < kScreenRows || termCols < kScreenCols;
  int usableRows = tooSmall ? termRows - 1 : termRows;
  layout.gridRows = std::clamp(usableRows, 0, kScreenRows);
  layout.gridCols = std::clamp(termCols, 0, kScreenCols);
  layout.noticeRow = tooSmall && termRows > 0 && termCols > 0 ? termRows - 1 : -1;
  return layout;
}

}  // namespace terminal

namespace {

using terminal::CellLook;
using terminal::ColourDepth;
using terminal::Layout;

// A lone Esc is decided after this pause without further bytes; long enough
// for an escape sequence to arrive whole over ssh, short enough to feel
// instant.
constexpr int kEscapePauseMs = 40;

// State the signal handlers use: only plain data, written before the
// handlers may run.
volatile std::sig_atomic_t resizePending = 0;
volatile std::sig_atomic_t restoreOnSignal = 0;
int wakeWriteFd = -1;
int signalInFd = STDIN_FILENO;
int signalOutFd = STDOUT_FILENO;
struct termios signalTermios {};
char signalRestoreText[128];
std::size_t signalRestoreLength = 0;

constexpr std::array<int, 6> kFatalSignals = {SIGTERM, SIGHUP, SIGSEGV, SIGBUS, SIGFPE, SIGABRT};

void OnResize(int /*sig*/) {
  int savedErrno = errno;
  resizePending = 1;
  if (wakeWriteFd >= 0) {
    char byte = 0;
    ssize_t ignored = ::write(wakeWriteFd, &byte, 1);
    (void)ignored;
  }
  errno = savedErrno;
}

// Hands the terminal back as it was before the program, then dies of the
// signal as it would have without us (SA_RESETHAND restored the default).
void OnFatalSignal(int sig) {
  if (restoreOnSignal != 0) {
    ::tcsetattr(signalInFd, TCSANOW, &signalTermios);
    ssize_t ignored = ::write(signalOutFd, signalRestoreText, signalRestoreLength);
    (void)ignored;
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// tputs hands out characters one at a time; they are collected here.
std::string* tputsTarget = nullptr;

int CollectChar(int c) {
  if (tputsTarget != nullptr) tputsTarget->push_back(static_cast<char>(c));
  return c;
}

// A terminfo string with its padding worked out; empty when absent.
std::string TermText(const char* capability) {
  std::string out;
  if (capability == nullptr || capability == reinterpret_cast<const char*>(-1)) return out;
  tputsTarget = &out;
  tputs(capability, 1, CollectChar);
  tputsTarget = nullptr;
  return out;
}

std::string CursorTo(int row, int col) {
  if (cursor_address == nullptr) return {};
  return TermText(tparm(cursor_address, row, col));
}

void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

// ncursesw needs a UTF-8 character type for the CP437 glyphs. Numbers keep
// the C form whatever the user's language, as the program formats them
// itself.
void SetUpLocale() {
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr && std::strcmp(codeset, "ANSI_X3.4-1968") == 0) {
    // No locale configured at all (common in containers and under su):
    // today's terminals speak UTF-8, so that is the better guess.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "en_US.UTF-8");
  }
}

// What to show for a glyph the locale cannot print: box drawing becomes
// ASCII lines, blocks become '#', anything else '?'.
wchar_t AsciiStandIn(uint8_t code) {
  if (code >= 0xB0 && code <= 0xB2) return L'#';
  if (code >= 0xDB && code <= 0xDF) return L'#';
  if (code == 0xB3 || code == 0xBA) return L'|';
  if (code == 0xC4) return L'-';
  if (code == 0xCD) return L'=';
  if (code > 0xB2 && code < 0xDB) return L'+';
  return L'?';
}

bool NoColourAsked() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

class TerminalConsole final : public ConsoleBackend {
 public:
  TerminalConsole() = default;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  ~TerminalConsole() override {
    // An end that bypassed End (an escaping exception): still hand back a
    // usable terminal.
    if (started_ && !ended_) {
      if (drawing_) endwin();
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
  void Bell() override {
    if (drawing_) beep();
  }
  void End(const ScreenGrid& grid) override;

 private:
  bool OpenScreen();
  void StartWithoutScreen();
  void KeepNormalScreen();
  void SetUpColours();
  void BuildGlyphs();
  void InstallSignals();
  void RemoveSignals();
  void PrepareSignalRestore();
  void RestoreTty();
  void ApplyResize();
  void Draw(const ScreenGrid& grid);
  void DrawNotice(int row);
  cchar_t CellChar(Cell cell) const;
  bool WaitForKey(int waitMs);
  void ReadInput();
  void DrainWakePipe();
  static int MsSince(std::chrono::steady_clock::time_point t);

  bool started_ = false;
  bool ended_ = false;
  bool drawing_ = false;
  SCREEN* screen_ = nullptr;
  std::FILE* outFile_ = nullptr;
  bool ownsOutFile_ = false;
  int inFd_ = STDIN_FILENO;
  int outFd_ = STDOUT_FILENO;
  bool haveTermios_ = false;
  struct termios savedTermios_ {};
  ColourDepth depth_ = ColourDepth::kMono;
  bool monochrome_ = false;
  std::array<wchar_t, 256> glyphs_{};

  // What the terminal shows of the grid; invalid after a resize.
  std::array<Cell, kScreenCells> shadow_{};
  bool shadowValid_ = false;
  bool noticeShown_ = false;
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
  bool ledsReadable_ = true;

  std::array<struct sigaction, kFatalSignals.size()> oldFatal_{};
  struct sigaction oldResize_ {};
};

void TerminalConsole::Start() {
  if (started_) return;
  started_ = true;
  // Ctrl-C and Ctrl-Break are keys here, never the end of the program.
  std::signal(SIGINT, SIG_IGN);
  haveTermios_ = ::tcgetattr(inFd_, &savedTermios_) == 0;
  SetUpLocale();
  BuildGlyphs();
  // Our handlers go in before newterm, so that ncurses keeps its own out.
  InstallSignals();
  if (!OpenScreen()) {
    StartWithoutScreen();
    return;
  }
  drawing_ = true;
  PrepareSignalRestore();
}

bool TerminalConsole::OpenScreen() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    std::fprintf(stderr, "kalvost: TERM ist nicht gesetzt; ohne Bildschirmdarstellung weiter.\n");
    return false;
  }
  outFile_ = stdout;
  if (::isatty(STDOUT_FILENO) == 0) {
    // Output redirected: the screen still belongs on the terminal.
    outFile_ = std::fopen("/dev/tty", "w");
    ownsOutFile_ = outFile_ != nullptr;
    if (outFile_ == nullptr) {
      std::fprintf(stderr, "kalvost: kein Terminal zur Ausgabe; ohne Bildschirmdarstellung weiter.\n");
      return false;
    }
  }
  const char* problem = nullptr;
  // Asked before newterm, which would accept a terminal that cannot place
  // its cursor (TERM=dumb) and draw garbage on it.
  int error = 0;
  if (setupterm(nullptr, fileno(outFile_), &error) != OK) {
    problem = "unbekannt";
  } else {
    const char* address = tigetstr("cup");
    if (address == nullptr || address == reinterpret_cast<const char*>(-1)) problem = "ohne Cursorsteuerung";
    del_curterm(cur_term);
  }
  if (problem == nullptr) {
    screen_ = newterm(nullptr, outFile_, stdin);
    if (screen_ == nullptr) problem = "unbekannt";
  }
  if (problem != nullptr) {
    std::fprintf(stderr, "kalvost: Terminaltyp \"%s\" %s; ohne Bildschirmdarstellung weiter.\n", term,
                 problem);
    if (ownsOutFile_) std::fclose(outFile_);
    outFile_ = nullptr;
    ownsOutFile_ = false;
    return false;
  }
  set_term(screen_);
  outFd_ = fileno(outFile_);
  KeepNormalScreen();
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);
  intrflush(stdscr, FALSE);
  meta(stdscr, TRUE);
  // The keys are read past ncurses; it must not look at the input itself.
  typeahead(-1);
  SetUpColours();
  return true;
}

// newterm has asked for the alternate screen (still in ncurses' buffer):
// send that, then return to the normal screen at once and have the first
// update repaint everything there. endwin must not switch again, which
// would hide (on some terminals clear) the last screen.
void TerminalConsole::KeepNormalScreen() {
  std::string leave = TermText(exit_ca_mode);
  if (leave.empty()) return;
  refresh();
  // Leaving restores the cursor and attributes saved on entering: put both
  // back where ncurses believes them.
  WriteAll(outFd_, leave + TermText(exit_attribute_mode) + CursorTo(0, 0));
  clearok(curscr, TRUE);
  // ncurses reads its own copy of the description (tigetstr answers from
  // it), while the public names point at another: empty the shared text.
  for (const char* name : {"smcup", "rmcup"}) {
    char* text = tigetstr(name);
    if (text != nullptr && text != reinterpret_cast<char*>(-1)) text[0] = '\0';
  }
  enter_ca_mode = nullptr;
  exit_ca_mode = nullptr;
}

void TerminalConsole::SetUpColours() {
  depth_ = ColourDepth::kMono;
  monochrome_ = true;
  if (NoColourAsked() || !has_colors() || start_color() != OK) return;
  depth_ = terminal::DepthFor(COLORS, COLOR_PAIRS, false);
  monochrome_ = depth_ == ColourDepth::kMono;
  if (monochrome_) return;
  int fgCount = depth_ == ColourDepth::kBright16 ? 16 : 8;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < fgCount; ++fg) {
      CellLook look;
      look.fg = fg;
      look.bg = bg;
      int pair = terminal::PairOf(look, depth_);
      if (pair > 0) init_pair(static_cast<short>(pair), static_cast<short>(fg), static_cast<short>(bg));
    }
  }
}

void TerminalConsole::BuildGlyphs() {
  for (int code = 0; code < 256; ++code) {
    auto byte = static_cast<uint8_t>(code);
    auto ch = static_cast<wchar_t>(Cp437ToUnicode(byte));
    if (code == 0) ch = L' ';
    else if (ch >= 0x80 && ::wcwidth(ch) != 1) ch = AsciiStandIn(byte);
    glyphs_[static_cast<std::size_t>(code)] = ch;
  }
}

// Without a usable terminal description: nothing is drawn, keys come raw
// from the terminal, and the last screen is printed at the end, as the
// headless console does.
void TerminalConsole::StartWithoutScreen() {
  drawing_ = false;
  monochrome_ = NoColourAsked();
  if (haveTermios_) {
    struct termios rawMode = savedTermios_;
    rawMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    rawMode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | BRKINT | ISTRIP);
    rawMode.c_cc[VMIN] = 1;
    rawMode.c_cc[VTIME] = 0;
    ::tcsetattr(inFd_, TCSANOW, &rawMode);
  }
  signalRestoreLength = 0;
  restoreOnSignal = haveTermios_ ? 1 : 0;
}

void TerminalConsole::InstallSignals() {
  signalInFd = inFd_;
  signalTermios = savedTermios_;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeReadFd_ = fds[0];
    wakeWriteFd = fds[1];
  }
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnResize;
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &action, &oldResize_);
  action.sa_handler = OnFatalSignal;
  action.sa_flags = SA_RESETHAND;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) ::sigaction(kFatalSignals[i], &action, &oldFatal_[i]);
}

void TerminalConsole::RemoveSignals() {
  restoreOnSignal = 0;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) ::sigaction(kFatalSignals[i], &oldFatal_[i], nullptr);
  ::sigaction(SIGWINCH, &oldResize_, nullptr);
  if (wakeWriteFd >= 0) ::close(wakeWriteFd);
  if (wakeReadFd_ >= 0) ::close(wakeReadFd_);
  wakeWriteFd = -1;
  wakeReadFd_ = -1;
}

// The text a fatal signal writes: attributes off, the cursor visible in
// the first column of the last grid row. Worked out in advance, since the
// handler may not call into ncurses.
void TerminalConsole::PrepareSignalRestore() {
  restoreOnSignal = 0;
  int row = std::clamp(std::min(LINES, kScreenRows) - 1, 0, kScreenRows - 1);
  std::string text = TermText(exit_attribute_mode) + TermText(orig_pair) + CursorTo(row, 0) +
                     TermText(cursor_normal);
  std::size_t n = std::min(text.size(), sizeof signalRestoreText);
  std::memcpy(signalRestoreText, text.data(), n);
  signalRestoreLength = n;
  signalOutFd = outFd_;
  restoreOnSignal = haveTermios_ ? 1 : 0;
}

void TerminalConsole::RestoreTty() {
  if (haveTermios_) ::tcsetattr(inFd_, TCSADRAIN, &savedTermios_);
}

void TerminalConsole::DrainWakePipe() {
  if (wakeReadFd_ < 0) return;
  char buf[64];
  while (::read(wakeReadFd_, buf, sizeof buf) > 0) {
  }
}

void TerminalConsole::ApplyResize() {
  resizePending = 0;
  DrainWakePipe();
  struct winsize size {};
  if (::ioctl(outFd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resizeterm(size.ws_row, size.ws_col);
  // Whatever the terminal kept (or reflowed) is unknown: draw it all anew.
  werase(stdscr);
  clearok(curscr, TRUE);
  shadowValid_ = false;
  noticeShown_ = false;
  cursorRow_ = -1;
  PrepareSignalRestore();
}

cchar_t TerminalConsole::CellChar(Cell cell) const {
  CellLook look = terminal::LookOf(cell.attr, depth_);
  std::array<wchar_t, 2> text = {look.blank ? L' ' : glyphs_[cell.ch], L'\0'};
  attr_t attrs = A_NORMAL;
  if (look.bold) attrs |= A_BOLD;
  if (look.reverse) attrs |= A_REVERSE;
  if (look.blink) attrs |= A_BLINK;
  cchar_t out{};
  setcchar(&out, text.data(), attrs, static_cast<short>(terminal::PairOf(look, depth_)), nullptr);
  return out;
}

void TerminalConsole::DrawNotice(int row) {
  std::array<wchar_t, 96> text{};
  std::swprintf(text.data(), text.size(), L" Terminal zu klein: 80x25 ben\u00F6tigt, jetzt %dx%d ",
                COLS, LINES);
  std::array<cchar_t, 512> cells{};
  int width = std::min(COLS, static_cast<int>(cells.size()));
  int length = static_cast<int>(std::wcslen(text.data()));
  // Inverse video stands out in colour and in monochrome alike.
  for (int col = 0; col < width; ++col) {
    std::array<wchar_t, 2> ch = {col < length ? text[static_cast<std::size_t>(col)] : L' ', L'\0'};
    if (ch[0] >= 0x80 && ::wcwidth(ch[0]) != 1) ch[0] = L'o';
    setcchar(&cells[static_cast<std::size_t>(col)], ch.data(), A_REVERSE, 0, nullptr);
  }
  mvadd_wchnstr(row, 0, cells.data(), width);
}

void TerminalConsole::Draw(const ScreenGrid& grid) {
  Layout layout = terminal::LayoutFor(LINES, COLS);
  bool changed = false;
  std::array<cchar_t, kScreenCols> run{};
  for (int row = 0; row < layout.gridRows; ++row) {
    auto base = static_cast<std::size_t>(row * kScreenCols);
    int first = -1;
    int last = -1;
    for (int col = 0; col < layout.gridCols; ++col) {
      const Cell& want = grid.cells[base + static_cast<std::size_t>(col)];
      const Cell& have = shadow_[base + static_cast<std::size_t>(col)];
      if (!shadowValid_ || want.ch != have.ch || want.attr != have.attr) {
        if (first < 0) first = col;
        last = col;
      }
    }
    if (first < 0) continue;
    // One span per row from the first to the last change; ncurses sends
    // only the cells in it that differ from what the terminal shows.
    for (int col = first; col <= last; ++col) {
      auto i = base + static_cast<std::size_t>(col);
      run[static_cast<std::size_t>(col - first)] = CellChar(grid.cells[i]);
      shadow_[i] = grid.cells[i];
    }
    mvadd_wchnstr(row, first, run.data(), last - first + 1);
    changed = true;
  }
  shadowValid_ = true;
  if (layout.noticeRow >= 0 && !noticeShown_) {
    DrawNotice(layout.noticeRow);
    noticeShown_ = true;
    changed = true;
  }

  bool visible = CursorShapeVisible(grid.cursorShape) && grid.cursorRow >= 1 &&
                 grid.cursorRow <= layout.gridRows && grid.cursorCol >= 1 &&
                 grid.cursorCol <= layout.gridCols;
  if (visible) {
    if (grid.cursorRow != cursorRow_ || grid.cursorCol != cursorCol_) changed = true;
    cursorRow_ = grid.cursorRow;
    cursorCol_ = grid.cursorCol;
    wmove(stdscr, grid.cursorRow - 1, grid.cursorCol - 1);
    leaveok(stdscr, FALSE);
  } else {
    // A hidden cursor need not be carried around by every update.
    leaveok(stdscr, TRUE);
    if (cursorState_ != 0) {
      curs_set(0);
      cursorState_ = 0;
    }
  }
  if (changed) {
    wnoutrefresh(stdscr);
    doupdate();
  }
  if (visible && cursorState_ != 1) {
    // Shown only once it stands in its place.
    curs_set(1);
    cursorState_ = 1;
    doupdate();
  }
}

void TerminalConsole::Present(const ScreenGrid& grid) {
  lastGrid_ = grid;
  haveGrid_ = true;
  if (!drawing_) return;
  if (resizePending != 0) ApplyResize();
  Draw(grid);
}

int TerminalConsole::MsSince(std::chrono::steady_clock::time_point t) {
  auto elapsed = std::chrono::steady_clock::now() - t;
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void TerminalConsole::ReadInput() {
  char buf[256];
  for (;;) {
    ssize_t n = ::read(inFd_, buf, sizeof buf);
    if (n > 0) {
      decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
      lastByte_ = std::chrono::steady_clock::now();
      return;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // The terminal has gone (hang-up): from now on every key is Esc, so
    // every dialogue ends instead of waiting for ever.
    inputEnded_ = true;
    return;
  }
}

bool TerminalConsole::WaitForKey(int waitMs) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (ready_) return true;
    if (resizePending != 0 && drawing_) {
      ApplyResize();
      if (haveGrid_) Draw(lastGrid_);
    }
    KeyEvent key;
    if (decoder_.Next(key, inputEnded_)) {
      ready_ = key;
      return true;
    }
    if (inputEnded_) {
      ready_ = KeyEvent{27, scan::kEsc};
      return true;
    }
    int timeout = -1;
    if (decoder_.HasPending()) {
      // An incomplete sequence: once the input has paused it is decided
      // (a lone ESC is the Esc key).
      int quiet = MsSince(lastByte_);
      if (quiet >= kEscapePauseMs) {
        if (decoder_.Next(key, true)) {
          ready_ = key;
          return true;
        }
        continue;
      }
      timeout = kEscapePauseMs - quiet;
    }
    if (waitMs >= 0) {
      // Even with no time left, look once at what has arrived.
      int left = std::max(waitMs - MsSince(start), 0);
      timeout = timeout < 0 ? left : std::min(timeout, left);
    }
    std::array<struct pollfd, 2> fds{};
    fds[0].fd = inFd_;
    fds[0].events = POLLIN;
    fds[1].fd = wakeReadFd_;
    fds[1].events = POLLIN;
    nfds_t count = wakeReadFd_ >= 0 ? 2 : 1;
    int ready = ::poll(fds.data(), count, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      inputEnded_ = true;
      continue;
    }
    if (ready == 0 && waitMs >= 0 && MsSince(start) >= waitMs) return false;
    if (count == 2 && (fds[1].revents & POLLIN) != 0) DrainWakePipe();
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) ReadInput();
    if ((fds[0].revents & POLLNVAL) != 0) inputEnded_ = true;
  }
}

KeyEvent TerminalConsole::ReadKey() {
  while (!WaitForKey(-1)) {
  }
  KeyEvent key = *ready_;
  ready_.reset();
  return key;
}

void TerminalConsole::Flush() {
  if (drawing_) flushinp();
  else if (haveTermios_) ::tcflush(inFd_, TCIFLUSH);
  decoder_.Clear();
  ready_.reset();
}

// The lock keys are known only on the Linux console; a pseudo-terminal
// refuses the request, and is not asked again.
uint8_t TerminalConsole::LockFlags() {
  if (!ledsReadable_) return 0;
  char leds = 0;
  if (::ioctl(inFd_, KDGKBLED, &leds) != 0 && ::ioctl(inFd_, KDGETLED, &leds) != 0) {
    ledsReadable_ = false;
    return 0;
  }
  uint8_t flags = 0;
  if ((leds & LED_CAP) != 0) flags |= kCapsLockFlag;
  if ((leds & LED_NUM) != 0) flags |= kNumLockFlag;
  return flags;
}

void TerminalConsole::End(const ScreenGrid& grid) {
  if (!started_ || ended_) return;
  if (drawing_) {
    Present(grid);
    // endwin leaves the cursor in the terminal's last row; it belongs in
    // column 1 of row 25 (or the last row of a smaller terminal).
    int row = std::clamp(std::min(LINES, kScreenRows) - 1, 0, kScreenRows - 1);
    std::string tail = CursorTo(row, 0) + TermText(cursor_normal);
    // With colours of its own, endwin would blank the terminal's last row,
    // part of the last screen on a 25-row terminal.
    if (depth_ != ColourDepth::kMono) use_default_colors();
    endwin();
    WriteAll(outFd_, tail);
    drawing_ = false;
  } else {
    // The headless form of the end: the last screen as text.
    RestoreTty();
    std::string dump;
    for (int row = 1; row <= kScreenRows; ++row) {
      std::string bytes;
      for (int col = 0; col < kScreenCols; ++col)
        bytes += static_cast<char>(grid.cells[static_cast<std::size_t>((row - 1) * kScreenCols + col)].ch);
      std::string line = Cp437ToUtf8(bytes, true);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      dump += line;
      dump += '\n';
    }
    std::fwrite(dump.data(), 1, dump.size(), stdout);
  }
  RestoreTty();
  RemoveSignals();
  if (ownsOutFile_) std::fclose(outFile_);
  ownsOutFile_ = false;
  std::fflush(stdout);
  ended_ = true;
}

}  // namespace

std::unique_ptr<ConsoleBackend> MakeTerminalConsole() { return std::make_unique<TerminalConsole>(); }

void ClearTerminal() {
  if (::isatty(STDOUT_FILENO) == 0) return;
  bool own = false;
  if (cur_term == nullptr) {
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return;
    own = true;
  }
  std::string text = TermText(tigetstr("clear"));
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  if (own) {
    del_curterm(cur_term);
  }
}

}  // namespace kalvost::host
