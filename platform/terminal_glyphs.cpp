// The locale and the glyphs of the terminal console: how each CP437 code
// is drawn (the locale's character, a line-drawing shape or an ASCII
// stand-in), and how typed bytes of a single-byte character set become
// CP437 codes.
#include <langinfo.h>

#include <array>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/terminal_console.h"  // last: the curses macros
#include "platform/terminal_look.h"

namespace kalvost::host::terminal {

// Numbers keep the C form whatever the user's language, as the program
// formats them itself.
void SetUpLocale() {
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
}

namespace {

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

const cchar_t* AcsCell(LineGlyph glyph) {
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

}  // namespace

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
    const cchar_t* acs = AcsCell(LineDrawingOf(byte));
    std::array<wchar_t, CCHARW_MAX + 1> text{};
    attr_t attrs = A_NORMAL;
    short pair = 0;
    if (acs != nullptr && getcchar(acs, text.data(), &attrs, &pair, nullptr) == OK && text[0] != L'\0') {
      glyph.ch = text[0];
      glyph.attrs = attrs & A_ALTCHARSET;
      continue;
    }
    glyph.ch = static_cast<wchar_t>(AsciiStandIn(byte));
  }
}

// The cell that shows code with attrs in colour pair `pair`.
cchar_t TerminalConsole::GlyphCell(uint8_t code, attr_t attrs, int pair) const {
  const Glyph& glyph = glyphs_[code];
  std::array<wchar_t, 2> text = {glyph.ch, L'\0'};
  cchar_t out{};
  setcchar(&out, text.data(), attrs | glyph.attrs, 0, &pair);
  return out;
}

}  // namespace kalvost::host::terminal
