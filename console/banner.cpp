// The title banner: the banner word in block letters, one text cell per
// pixel of an 8x8 glyph, with the credit line under it.
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen_writer.h"

namespace kalvost {

const char kBannerWord[9] = "KALVOST\x04";
const char kCreditLine[] = "Wartungswerkzeug f\x81r Flachdatei-Datenbanken";

namespace {

// Our own 8x8 glyphs in the manner of the PC's ROM font: 8 bytes a
// character, top row first, bit 7 the leftmost pixel.
struct Glyph {
  char ch;
  uint8_t rows[8];
};

constexpr Glyph kGlyphs[] = {
    {'K', {0xC6, 0xCC, 0xD8, 0xF0, 0xD8, 0xCC, 0xC6, 0x00}},
    {'A', {0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0x00}},
    {'L', {0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xFE, 0x00}},
    {'V', {0xC6, 0xC6, 0xC6, 0xC6, 0x6C, 0x38, 0x10, 0x00}},
    {'O', {0x7C, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0x7C, 0x00}},
    {'S', {0x7C, 0xC6, 0xC0, 0x7C, 0x06, 0xC6, 0x7C, 0x00}},
    {'T', {0xFE, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x00}},
    {'\x04', {0x10, 0x38, 0x7C, 0xFE, 0x7C, 0x38, 0x10, 0x00}},
};

const uint8_t* GlyphRows(char ch) {
  static constexpr uint8_t kBlank[8] = {};
  for (const Glyph& g : kGlyphs)
    if (g.ch == ch) return g.rows;
  return kBlank;
}

}  // namespace

void DrawBanner() {
  ClearWorkArea();
  console.currentAttr = console.normalAttr;
  for (int i = 1; i <= 8; ++i) {
    const uint8_t* rows = GlyphRows(kBannerWord[i - 1]);
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c)
        if (rows[r] & (0x80 >> c)) WriteAt(9 + r, 8 * i + 1 + c, "\xDB");
  }
  console.currentAttr = console.creditAttr;
  std::string_view credit = kCreditLine;
  WriteAt(16, 72 - static_cast<int>(credit.size()), credit);
}

}  // namespace kalvost
