// The look of the terminal console's cells, computed without a terminal:
// the PC's colours and their nearest terminal colours, the colour pair of
// each attribute byte, what of the grid fits a terminal, where the shell's
// prompt goes, and the line-drawing shapes and ASCII stand-ins of CP437.
#include "platform/terminal_look.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/screen.h"

namespace kalvost::host::terminal {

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

}  // namespace kalvost::host::terminal
