// The terminal console: draws the screen grid through ncursesw and reads
// the keyboard as raw bytes, which the key decoder turns into PC keys.
//
// ncurses is used for what it is good at, the terminal description and the
// optimised update of the screen. The keyboard bypasses it (its key
// decoding off, the bytes read with read(2)) so that the terminal and the
// headless consoles decode keys alike. The program draws on the normal
// screen rather than the alternate one, so that its last screen, with the
// error text on row 24, stays readable after it has ended.
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/console_host.h"
#include "platform/cp437.h"
#include "platform/dos_string.h"
#include "platform/key_decoder.h"
#include "platform/screen.h"
#include "platform/terminal_console.h"
#include "platform/terminal_look.h"

namespace kalvost::host {

namespace terminal {

namespace {

// A lone Esc is decided after this pause without further bytes; long enough
// for an escape sequence to arrive whole over ssh, short enough to feel
// instant.
constexpr int kEscapePauseMs = 40;

// tputs hands out characters one at a time; they are collected here.
std::string* tputsTarget = nullptr;

int CollectChar(int c) {
  if (tputsTarget != nullptr) tputsTarget->push_back(static_cast<char>(c));
  return c;
}

bool NoColourAsked() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

}  // namespace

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

void TerminalConsole::Start() {
  if (started_) return;
  started_ = true;
  // Ctrl-C and Ctrl-Break are keys here, never the end of the program.
  std::signal(SIGINT, SIG_IGN);
  haveTermios_ = ::tcgetattr(inFd_, &savedTermios_) == 0;
  // The lock keys can be read on the Linux console only; a pseudo-terminal
  // refuses the request.
  char leds = 0;
  ledsReadable_ = ::ioctl(inFd_, KDGKBLED, &leds) == 0 || ::ioctl(inFd_, KDGETLED, &leds) == 0;
  SetUpLocale();
  decoder_.SetTerminalInput(true);
  TakeInputCharset();
  // Our handlers go in before newterm, so that ncurses keeps its own out.
  InstallSignals();
  if (!OpenScreen()) {
    StartWithoutScreen();
    return;
  }
  drawing_ = true;
  BuildGlyphs();
  // The keypad sends its own sequences (the keypad "*" is not the main
  // keyboard's), as the PC keyboard told them apart.
  keypadOn_ = TermText(keypad_xmit);
  keypadOff_ = TermText(keypad_local);
  WriteAll(outFd_, keypadOn_);
  haveProgramTermios_ = ::tcgetattr(inFd_, &programTermios_) == 0;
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
  // Meta mode stays off: Alt then arrives as an Esc before the key, which
  // the decoder drops, and never as a character with the high bit set.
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
  if (!NoColourAsked() && has_colors() && start_color() == OK)
    depth_ = DepthFor(COLORS, COLOR_PAIRS, false);
  monochrome_ = depth_ == ColourDepth::kMono;
  for (int attr = 0; attr < 256; ++attr) {
    CellLook look = LookOf(static_cast<uint8_t>(attr), depth_);
    looks_[static_cast<std::size_t>(attr)] = look;
    // The blink bit changes no colour: attributes 00h-7Fh name every pair.
    if (attr < 0x80 && look.pair > 0) init_extended_pair(look.pair, look.fg, look.bg);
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
    programTermios_ = rawMode;
    haveProgramTermios_ = true;
  }
  RestoreTtyOnSignal();
}

cchar_t TerminalConsole::CellChar(Cell cell) const {
  const CellLook& look = looks_[cell.attr];
  attr_t attrs = A_NORMAL;
  if (look.bold) attrs |= A_BOLD;
  if (look.reverse) attrs |= A_REVERSE;
  if (look.blink) attrs |= A_BLINK;
  return GlyphCell(look.blank ? ' ' : cell.ch, attrs, look.pair);
}

// The notice text of the resource files and the terminal's size, over the
// whole row in inverse video, which stands out in colour and in monochrome
// alike. Drawn once a text is known.
void TerminalConsole::DrawNotice(int row) {
  if (noticeText_.empty()) return;
  std::string text = " " + noticeText_ + std::to_string(COLS) + "x" + std::to_string(LINES);
  std::array<cchar_t, 512> cells{};
  int width = std::min(COLS, static_cast<int>(cells.size()));
  for (int col = 0; col < width; ++col) {
    auto at = static_cast<std::size_t>(col);
    cells[at] = GlyphCell(at < text.size() ? Byte(text[at]) : uint8_t{' '}, A_REVERSE, 0);
  }
  mvadd_wchnstr(row, 0, cells.data(), width);
}

// The notice row back to the terminal's own blank, so that nothing of it
// is left for the shell to write over.
void TerminalConsole::ClearNotice() {
  if (layout_.noticeRow < 0) return;
  std::array<cchar_t, 512> cells{};
  int width = std::min(COLS, static_cast<int>(cells.size()));
  for (int col = 0; col < width; ++col) cells[static_cast<std::size_t>(col)] = GlyphCell(' ', A_NORMAL, 0);
  mvadd_wchnstr(layout_.noticeRow, 0, cells.data(), width);
  noticeShown_ = false;
}

// A row of spaces on the black background: the shell's prompt may take it.
bool TerminalConsole::GridRowBlank(const ScreenGrid& grid, int gridRow, int cols) const {
  for (int col = 0; col < cols; ++col) {
    const Cell& cell = grid.cells[static_cast<std::size_t>((gridRow - 1) * kScreenCols + col)];
    bool space = cell.ch == ' ' || cell.ch == 0 || cell.ch == 255;
    if (!space || (cell.attr & 0x70) != 0) return false;
  }
  return true;
}

void TerminalConsole::Draw(const ScreenGrid& grid) {
  Layout layout = LayoutFor(LINES, COLS, grid.bottomRowWanted);
  if (layout.firstRow != layout_.firstRow || layout.noticeRow != layout_.noticeRow) {
    // The rows moved on the terminal: what it shows no longer matches.
    shadowValid_ = false;
    noticeShown_ = false;
  }
  layout_ = layout;
  bool changed = false;
  std::array<cchar_t, kScreenCols> run{};
  for (int row = 0; row < layout.gridRows; ++row) {
    auto base = static_cast<std::size_t>((layout.firstRow - 1 + row) * kScreenCols);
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

  int cursorRow = grid.cursorRow - layout.firstRow;  // on the terminal, 0-based
  bool visible = CursorShapeVisible(grid.cursorShape) && cursorRow >= 0 && cursorRow < layout.gridRows &&
                 grid.cursorCol >= 1 && grid.cursorCol <= layout.gridCols;
  if (visible) {
    if (cursorRow != cursorRow_ || grid.cursorCol != cursorCol_) changed = true;
    cursorRow_ = cursorRow;
    cursorCol_ = grid.cursorCol;
    wmove(stdscr, cursorRow, grid.cursorCol - 1);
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
  if (ResizePending()) ApplyResize();
  if (ContinuePending()) ApplyContinue();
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
    if (ContinuePending()) {
      ApplyContinue();
      if (drawing_ && haveGrid_) Draw(lastGrid_);
    }
    if (ResizePending() && drawing_) {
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

// The lock keys as the Linux console's LEDs show them; no other terminal
// can tell (see Start).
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
    // The last screen from its first row, and no notice left behind.
    ScreenGrid last = grid;
    last.bottomRowWanted = false;
    Present(last);
    ClearNotice();
    wnoutrefresh(stdscr);
    doupdate();
    // endwin leaves the cursor in the terminal's last row; the shell's
    // prompt belongs at the start of a clean line.
    bool blank = layout_.gridRows > 0 &&
                 GridRowBlank(last, layout_.firstRow + layout_.gridRows - 1, layout_.gridCols);
    PromptPlace place = PromptPlaceFor(layout_, LINES, blank);
    std::string tail =
        CursorTo(place.row, 0) + (place.scroll ? "\r\n" : "") + TermText(cursor_normal) + keypadOff_;
    // With colours of its own, endwin would blank the terminal's last row,
    // part of the last screen on a 25-row terminal.
    if (depth_ != ColourDepth::kMono) use_default_colors();
    endwin();
    WriteAll(outFd_, tail);
    drawing_ = false;
    struct stat st {};
    if (::fstat(outFd_, &st) == 0) {
      terminalDevice_ = st.st_rdev;
      lastScreenShown_ = true;
    }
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

bool TerminalConsole::ShowsLastScreenOn(int fd) const {
  struct stat st {};
  return lastScreenShown_ && ::isatty(fd) != 0 && ::fstat(fd, &st) == 0 && st.st_rdev == terminalDevice_;
}

}  // namespace terminal

std::unique_ptr<ConsoleBackend> MakeTerminalConsole() { return std::make_unique<terminal::TerminalConsole>(); }

void ClearTerminal() {
  if (::isatty(STDOUT_FILENO) == 0) return;
  bool own = false;
  if (cur_term == nullptr) {
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return;
    own = true;
  }
  std::string text = terminal::TermText(tigetstr("clear"));
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  if (own) {
    del_curterm(cur_term);
  }
}

}  // namespace kalvost::host
