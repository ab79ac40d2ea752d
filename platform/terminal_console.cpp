// The terminal console: draws the screen grid through ncursesw and reads
// the keyboard as raw bytes, which the key decoder turns into PC keys.
//
// ncurses is used for what it is good at, the terminal description and the
// optimised update of the screen. The keyboard bypasses it (its key
// decoding off, the bytes read with read(2)) so that the terminal and the
// headless consoles decode keys alike. The program draws on the normal
// screen rather than the alternate one, so that its last screen, with the
// error text on row 24, stays readable after it has ended.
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
#include "platform/dos_string.h"
#include "platform/key_decoder.h"
#include "platform/screen.h"
#include "platform/temporaries.h"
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

// The colours of the PC's text screen, in PC order.
constexpr std::array<uint32_t, 16> kPcRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

uint32_t PcColourRgb(int pcColour) { return kPcRgb[static_cast<std::size_t>(pcColour & 15)]; }

uint32_t Xterm256Rgb(int index) {
  if (index < 16) {
    // The basic colours as xterm shows them by default (users change them).
    constexpr std::array<uint32_t, 16> kBasic = {
        0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
        0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    return kBasic[static_cast<std::size_t>(std::clamp(index, 0, 15))];
  }
  if (index >= 232) {
    auto grey = static_cast<uint32_t>(8 + 10 * (std::min(index, 255) - 232));
    return grey << 16 | grey << 8 | grey;
  }
  constexpr std::array<uint32_t, 6> kLevel = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
  int n = index - 16;
  return kLevel[static_cast<std::size_t>(n / 36)] << 16 | kLevel[static_cast<std::size_t>(n / 6 % 6)] << 8 |
         kLevel[static_cast<std::size_t>(n % 6)];
}

namespace {

int Distance(uint32_t a, uint32_t b) {
  int total = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    total += d * d;
  }
  return total;
}

// The nearest entry of the colour cube and grey ramp (16-255); the basic
// 16 are left out, as every user's theme changes them.
int Nearest256(uint32_t rgb) {
  int best = 16;
  for (int index = 17; index < 256; ++index)
    if (Distance(Xterm256Rgb(index), rgb) < Distance(Xterm256Rgb(best), rgb)) best = index;
  return best;
}

// A direct-colour terminal takes numbers below 8 as its basic colours, so
// black goes as the nearest colour that is not one of them.
int DirectColour(uint32_t rgb) { return rgb == 0 ? 0x010101 : static_cast<int>(rgb); }

}  // namespace

LineGlyph LineDrawingOf(uint8_t code) {
  if (code >= 179 && code <= 218) {
    // The arms of each box character, 179-218: Up, Down, Left, Right.
    enum : uint8_t { U = 1, D = 2, L = 4, R = 8 };
    constexpr std::array<uint8_t, 40> kArms = {
        U | D,     U | D | L, U | D | L, U | D | L, D | L,     D | L,     U | D | L, U | D,
        D | L,     U | L,     U | L,     U | L,     D | L,     U | R,     U | L | R, D | L | R,
        U | D | R, L | R,     U | D | L | R, U | D | R, U | D | R, U | R, D | R,     U | L | R,
        D | L | R, U | D | R, L | R,     U | D | L | R, U | L | R, U | L | R, D | L | R, D | L | R,
        U | R,     U | R,     D | R,     D | R,     U | D | L | R, U | D | L | R, U | L, D | R};
    switch (kArms[static_cast<std::size_t>(code - 179)]) {
      case U | D: return LineGlyph::kVLine;
      case L | R: return LineGlyph::kHLine;
      case D | R: return LineGlyph::kULCorner;
      case D | L: return LineGlyph::kURCorner;
      case U | R: return LineGlyph::kLLCorner;
      case U | L: return LineGlyph::kLRCorner;
      case U | D | R: return LineGlyph::kLTee;
      case U | D | L: return LineGlyph::kRTee;
      case D | L | R: return LineGlyph::kTTee;
      case U | L | R: return LineGlyph::kBTee;
      default: return LineGlyph::kPlus;
    }
  }
  switch (code) {
    case 176: case 177: case 178: return LineGlyph::kCheckerBoard;
    case 219: case 220: case 221: case 222: case 223: case 254: return LineGlyph::kBlock;
    case 248: return LineGlyph::kDegree;
    case 241: return LineGlyph::kPlusMinus;
    case 7: case 249: case 250: return LineGlyph::kBullet;
    case 4: return LineGlyph::kDiamond;
    case 24: return LineGlyph::kUArrow;
    case 25: return LineGlyph::kDArrow;
    case 26: return LineGlyph::kRArrow;
    case 27: return LineGlyph::kLArrow;
    case 242: return LineGlyph::kGreaterEqual;
    case 243: return LineGlyph::kLessEqual;
    case 227: return LineGlyph::kPi;
    case 156: return LineGlyph::kSterling;
    default: return LineGlyph::kNone;
  }
}

char AsciiStandIn(uint8_t code) {
  if (code >= 32 && code < 127) return static_cast<char>(code);
  // 128-175: the accented letters and the signs after them; 224-255: Greek
  // letters and mathematical signs.
  constexpr const char* kHigh = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--?" "?!<>";
  constexpr const char* kGreek = "asGpSsutFOOd?fe?=+><?" "?/~o..vn2# ";
  if (code >= 128 && code <= 175) return kHigh[code - 128];
  if (code >= 224) return kGreek[code - 224];
  if (code >= 176 && code <= 178) return '#';
  if (code >= 219 && code <= 223) return '#';
  if (code >= 179 && code <= 218) return '+';
  switch (code) {
    case 0: return ' ';
    case 16: return '>';
    case 17: return '<';
    case 30: return '^';
    case 31: return 'v';
    case 18: return '|';
    case 29: return '-';
    case 19: return '!';
    case 24: return '^';
    case 25: return 'v';
    case 26: return '>';
    case 27: return '<';
    case 7: return 'o';
    default: return '?';
  }
}

ColourDepth DepthFor(int colours, int pairs, bool noColour) {
  // Pair 0 is the terminal's default; the 8-colour scheme needs pairs 1-63,
  // the others 1-128.
  if (noColour || colours < 8 || pairs < 64) return ColourDepth::kMono;
  if (pairs < 129 || colours < 16) return ColourDepth::kBold8;
  if (colours >= 0x1000000) return ColourDepth::kDirect;
  if (colours >= 256) return ColourDepth::kPalette256;
  return ColourDepth::kBright16;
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
      look.pair = 1 + look.bg * 16 + look.fg;
      break;
    case ColourDepth::kPalette256:
      look.fg = Nearest256(kPcRgb[static_cast<std::size_t>(fg)]);
      look.bg = Nearest256(kPcRgb[static_cast<std::size_t>(bg)]);
      look.pair = 1 + bg * 16 + fg;
      break;
    case ColourDepth::kDirect:
      look.fg = DirectColour(kPcRgb[static_cast<std::size_t>(fg)]);
      look.bg = DirectColour(kPcRgb[static_cast<std::size_t>(bg)]);
      look.pair = 1 + bg * 16 + fg;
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
      look.pair = look.bg * 8 + look.fg;
      break;
  }
  return look;
}

Layout LayoutFor(int termRows, int termCols, bool bottomRowWanted) {
  Layout layout;
  bool tooSmall = termRows < kScreenRows - 1 || termCols < kScreenCols;
  int usableRows = tooSmall ? termRows - 1 : termRows;
  layout.gridRows = std::clamp(usableRows, 0, kScreenRows);
  layout.gridCols = std::clamp(termCols, 0, kScreenCols);
  if (bottomRowWanted && layout.gridRows > 0) layout.firstRow = kScreenRows - layout.gridRows + 1;
  layout.noticeRow = tooSmall && termRows > 0 && termCols > 0 ? termRows - 1 : -1;
  return layout;
}

PromptPlace PromptPlaceFor(const Layout& layout, int termRows, bool lastShownRowBlank) {
  // The last row of the grid when it is blank (row 25 after the final
  // banner); else the row below the grid (the cleared notice row, or rows
  // the program never drew on).
  PromptPlace place;
  place.row = layout.gridRows;
  if (layout.gridRows > 0 && lastShownRowBlank) {
    place.row = layout.gridRows - 1;
  } else if (place.row >= termRows) {
    place.row = std::max(termRows - 1, 0);
    place.scroll = true;
  }
  return place;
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

// Removes the files still being created, hands the terminal back as it
// was before the program, then dies of the signal as it would have without
// us (SA_RESETHAND restored the default).
void OnFatalSignal(int sig) {
  UnlinkUnfinishedFilesNow();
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

// The terminal speaks the character set of the user's locale. Numbers keep
// the C form whatever the user's language, as the program formats them
// itself.
void SetUpLocale() {
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
}

bool CodesetIs(const char* name) {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, name) == 0;
}

// Whether the locale can show ch in one cell.
bool LocaleShows(wchar_t ch) {
  std::array<char, MB_LEN_MAX> bytes{};
  std::mbstate_t state{};
  return std::wcrtomb(bytes.data(), ch, &state) != static_cast<std::size_t>(-1) && ::wcwidth(ch) == 1;
}

const cchar_t* AcsCell(terminal::LineGlyph glyph) {
  using terminal::LineGlyph;
  switch (glyph) {
    case LineGlyph::kNone: break;
    case LineGlyph::kHLine: return WACS_HLINE;
    case LineGlyph::kVLine: return WACS_VLINE;
    case LineGlyph::kULCorner: return WACS_ULCORNER;
    case LineGlyph::kURCorner: return WACS_URCORNER;
    case LineGlyph::kLLCorner: return WACS_LLCORNER;
    case LineGlyph::kLRCorner: return WACS_LRCORNER;
    case LineGlyph::kLTee: return WACS_LTEE;
    case LineGlyph::kRTee: return WACS_RTEE;
    case LineGlyph::kTTee: return WACS_TTEE;
    case LineGlyph::kBTee: return WACS_BTEE;
    case LineGlyph::kPlus: return WACS_PLUS;
    case LineGlyph::kBlock: return WACS_BLOCK;
    case LineGlyph::kCheckerBoard: return WACS_CKBOARD;
    case LineGlyph::kDegree: return WACS_DEGREE;
    case LineGlyph::kPlusMinus: return WACS_PLMINUS;
    case LineGlyph::kBullet: return WACS_BULLET;
    case LineGlyph::kDiamond: return WACS_DIAMOND;
    case LineGlyph::kLArrow: return WACS_LARROW;
    case LineGlyph::kRArrow: return WACS_RARROW;
    case LineGlyph::kUArrow: return WACS_UARROW;
    case LineGlyph::kDArrow: return WACS_DARROW;
    case LineGlyph::kLessEqual: return WACS_LEQUAL;
    case LineGlyph::kGreaterEqual: return WACS_GEQUAL;
    case LineGlyph::kPi: return WACS_PI;
    case LineGlyph::kSterling: return WACS_STERLING;
  }
  return nullptr;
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
  void RestoreTty();
  void ApplyResize();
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
};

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
  PrepareSignalRestore();
}

// Typed bytes of a single-byte character set become their CP437 codes.
// UTF-8 needs no table, and a locale of plain ASCII (no locale set up at
// all) keeps the UTF-8 reading, as its terminal most likely speaks that.
void TerminalConsole::TakeInputCharset() {
  if (CodesetIs("UTF-8") || CodesetIs("ANSI_X3.4-1968") || MB_CUR_MAX != 1) return;
  HighByteTable table{};
  for (int b = 0x80; b <= 0xFF; ++b) {
    char byte = static_cast<char>(b);
    wchar_t ch = 0;
    std::mbstate_t state{};
    std::size_t n = std::mbrtowc(&ch, &byte, 1, &state);
    table[static_cast<std::size_t>(b - 0x80)] =
        n == 1 ? static_cast<int16_t>(UnicodeToCp437(static_cast<char32_t>(ch))) : int16_t{-1};
  }
  decoder_.UseSingleByteCharset(table);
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
    depth_ = terminal::DepthFor(COLORS, COLOR_PAIRS, false);
  monochrome_ = depth_ == ColourDepth::kMono;
  for (int attr = 0; attr < 256; ++attr) {
    CellLook look = terminal::LookOf(static_cast<uint8_t>(attr), depth_);
    looks_[static_cast<std::size_t>(attr)] = look;
    // The blink bit changes no colour: attributes 00h-7Fh name every pair.
    if (attr < 0x80 && look.pair > 0) init_extended_pair(look.pair, look.fg, look.bg);
  }
}

// Each code as the locale's character where it has one that takes one
// cell; otherwise box and block shapes from the line-drawing set, and for
// the rest a close ASCII letter or '?'. Needs the screen (the WACS table).
void TerminalConsole::BuildGlyphs() {
  for (int code = 0; code < 256; ++code) {
    auto byte = static_cast<uint8_t>(code);
    Glyph& glyph = glyphs_[static_cast<std::size_t>(code)];
    glyph = Glyph{};
    auto ch = static_cast<wchar_t>(Cp437ToUnicode(byte));
    if (code == 0) continue;
    if (LocaleShows(ch)) {
      glyph.ch = ch;
      continue;
    }
    const cchar_t* acs = AcsCell(terminal::LineDrawingOf(byte));
    std::array<wchar_t, CCHARW_MAX + 1> text{};
    attr_t attrs = A_NORMAL;
    short pair = 0;
    if (acs != nullptr && getcchar(acs, text.data(), &attrs, &pair, nullptr) == OK && text[0] != L'\0') {
      glyph.ch = text[0];
      glyph.attrs = attrs & A_ALTCHARSET;
      continue;
    }
    glyph.ch = static_cast<wchar_t>(terminal::AsciiStandIn(byte));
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

// The text a fatal signal writes: attributes off, the keypad back in its
// normal mode, the cursor visible at the start of a clean line (the notice
// row cleared, or a new line below the grid). Worked out in advance, since
// the handler may not call into ncurses.
void TerminalConsole::PrepareSignalRestore() {
  restoreOnSignal = 0;
  Layout layout = terminal::LayoutFor(LINES, COLS, false);
  std::string line = layout.gridRows < LINES ? CursorTo(layout.gridRows, 0) + TermText(clr_eol)
                                             : CursorTo(LINES - 1, 0) + "\r\n";
  std::string text = TermText(exit_attribute_mode) + TermText(orig_pair) + line + TermText(cursor_normal) +
                     keypadOff_;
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

cchar_t TerminalConsole::GlyphCell(uint8_t code, attr_t attrs, int pair) const {
  const Glyph& glyph = glyphs_[code];
  std::array<wchar_t, 2> text = {glyph.ch, L'\0'};
  cchar_t out{};
  setcchar(&out, text.data(), attrs | glyph.attrs, 0, &pair);
  return out;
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
  Layout layout = terminal::LayoutFor(LINES, COLS, grid.bottomRowWanted);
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
    terminal::PromptPlace place = terminal::PromptPlaceFor(layout_, LINES, blank);
    std::string tail =
        CursorTo(place.row, 0) + (place.scroll ? "\r\n" : "") + TermText(cursor_normal) + keypadOff_;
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
