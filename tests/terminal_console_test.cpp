// The drawing rules of the terminal console that need no terminal: how an
// attribute byte is shown at each colour depth, which colour pair it takes,
// and what of the grid fits a terminal of a given size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "platform/screen.h"
#include "platform/terminal_look.h"

namespace kalvost::host::terminal {
namespace {

struct LookCase {
  uint8_t attr;
  ColourDepth depth;
  CellLook want;
};

TEST(TerminalLook, AttributesAtEachDepth) {
  using D = ColourDepth;
  // Curses colours: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta,
  // 6 cyan, 7 white; 8-15 their bright forms.
  const LookCase cases[] = {
      {0x07, D::kBright16, {7, 0, false, false, false, false}},
      {0x1E, D::kBright16, {11, 4, false, false, false, false}},  // yellow on blue
      {0x3F, D::kBright16, {15, 6, false, false, false, false}},
      {0x4C, D::kBright16, {9, 1, false, false, false, false}},   // light red on red
      {0x8E, D::kBright16, {11, 0, false, false, true, false}},
      {0x00, D::kBright16, {0, 0, false, false, false, false}},   // a pair of its own
      {0x1E, D::kBold8, {3, 4, true, false, false, false}},
      {0x7F, D::kBold8, {7, 7, true, false, false, false}},
      {0x00, D::kBold8, {7, 0, false, false, false, true}},       // no pair: a blank
      {0x08, D::kBold8, {7, 0, false, false, false, false}},      // dark grey stays visible
      {0x07, D::kMono, {7, 0, false, false, false, false}},
      {0x0F, D::kMono, {7, 0, true, false, false, false}},
      {0x70, D::kMono, {7, 0, false, true, false, false}},
      {0x7F, D::kMono, {7, 0, true, true, false, false}},
      {0xF0, D::kMono, {7, 0, false, true, true, false}},
      {0x3C, D::kMono, {7, 0, true, true, false, false}},
      {0x00, D::kMono, {7, 0, false, false, false, true}},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "attr " << std::hex << int{c.attr} << " depth "
                                    << static_cast<int>(c.depth));
    CellLook got = LookOf(c.attr, c.depth);
    if (c.depth != D::kMono) {
      EXPECT_EQ(got.fg, c.want.fg);
      EXPECT_EQ(got.bg, c.want.bg);
    }
    EXPECT_EQ(got.bold, c.want.bold);
    EXPECT_EQ(got.reverse, c.want.reverse);
    EXPECT_EQ(got.blink, c.want.blink);
    EXPECT_EQ(got.blank, c.want.blank);
  }
}

// Every attribute gets a pair within what the terminal offers, and one pair
// never stands for two colour combinations (the 8-colour terminals offer
// exactly 64 pairs, pair 0 being the terminal's own).
TEST(TerminalLook, PairsFitAndNeverCollide) {
  const std::pair<ColourDepth, int> depths[] = {{ColourDepth::kBright16, 128},
                                                {ColourDepth::kPalette256, 128},
                                                {ColourDepth::kDirect, 128},
                                                {ColourDepth::kBold8, 63}};
  for (auto [depth, highest] : depths) {
    SCOPED_TRACE(static_cast<int>(depth));
    std::map<int, std::pair<int, int>> coloursOfPair;
    for (int attr = 0; attr < 256; ++attr) {
      CellLook look = LookOf(static_cast<uint8_t>(attr), depth);
      int pair = look.pair;
      EXPECT_GE(pair, 1) << "attr " << attr;
      EXPECT_LE(pair, highest) << "attr " << attr;
      auto [it, inserted] = coloursOfPair.emplace(pair, std::make_pair(look.fg, look.bg));
      if (!inserted) {
        EXPECT_EQ(it->second, std::make_pair(look.fg, look.bg)) << "attr " << attr;
      }
    }
  }
  EXPECT_EQ(LookOf(0x7F, ColourDepth::kMono).pair, 0);
}

int ChannelGap(uint32_t a, uint32_t b) {
  int gap = 0;
  for (int shift = 0; shift <= 16; shift += 8)
    gap = std::max(gap, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return gap;
}

// With 256 colours the PC's own colours are drawn, from the cube and the
// grey ramp, never from the basic 16 that themes change; with direct
// colour exactly.
TEST(TerminalLook, ThePcPaletteOnTerminalsWithManyColours) {
  CellLook list = LookOf(0x7F, ColourDepth::kPalette256);
  EXPECT_EQ(Xterm256Rgb(list.fg), 0xFFFFFFU);
  EXPECT_LE(ChannelGap(Xterm256Rgb(list.bg), 0xAAAAAA), 4);
  EXPECT_NE(LookOf(0x07, ColourDepth::kPalette256).fg, LookOf(0x0F, ColourDepth::kPalette256).fg);
  for (int pc = 0; pc < 16; ++pc) {
    CellLook look = LookOf(static_cast<uint8_t>(pc), ColourDepth::kPalette256);
    EXPECT_GE(look.fg, 16) << pc;
    EXPECT_LE(ChannelGap(Xterm256Rgb(look.fg), PcColourRgb(pc)), 10) << pc;
  }
  CellLook direct = LookOf(0x7F, ColourDepth::kDirect);
  EXPECT_EQ(direct.fg, 0xFFFFFF);
  EXPECT_EQ(direct.bg, 0xAAAAAA);
  EXPECT_EQ(LookOf(0x06, ColourDepth::kDirect).fg, 0xAA5500);  // brown, not dark yellow
  EXPECT_GE(LookOf(0x00, ColourDepth::kDirect).bg, 8);          // not the terminal's own black
}

// Where the character set lacks a CP437 character: boxes and blocks take
// the line-drawing set, the rest one ASCII character each.
TEST(TerminalLook, StandInsForMissingCharacters) {
  struct Case {
    uint8_t code;
    LineGlyph shape;
  };
  const Case shapes[] = {
      {0xD5, LineGlyph::kULCorner}, {0xB8, LineGlyph::kURCorner}, {0xD4, LineGlyph::kLLCorner},
      {0xBE, LineGlyph::kLRCorner}, {0xCD, LineGlyph::kHLine},    {0xC4, LineGlyph::kHLine},
      {0xB3, LineGlyph::kVLine},    {0xBA, LineGlyph::kVLine},    {0xC3, LineGlyph::kLTee},
      {0xB9, LineGlyph::kRTee},     {0xD1, LineGlyph::kTTee},     {0xCA, LineGlyph::kBTee},
      {0xCE, LineGlyph::kPlus},     {0xDB, LineGlyph::kBlock},    {0xB1, LineGlyph::kCheckerBoard},
      {0x84, LineGlyph::kNone},     {'A', LineGlyph::kNone},
  };
  for (const Case& c : shapes) EXPECT_EQ(LineDrawingOf(c.code), c.shape) << int{c.code};
  const std::pair<uint8_t, char> letters[] = {{0x84, 'a'}, {0x8E, 'A'}, {0x94, 'o'}, {0x99, 'O'},
                                              {0x81, 'u'}, {0x9A, 'U'}, {0xE1, 's'}, {0x82, 'e'},
                                              {0xAF, '>'}, {0xFF, ' '}, {0x01, '?'}, {'x', 'x'}};
  for (auto [code, want] : letters) EXPECT_EQ(AsciiStandIn(code), want) << int{code};
  for (int code = 0; code < 256; ++code) {
    char c = AsciiStandIn(static_cast<uint8_t>(code));
    EXPECT_TRUE(c >= ' ' && c < 127) << code;
  }
}

TEST(TerminalLook, DepthFromColoursAndPairs) {
  struct Case {
    int colours, pairs;
    bool noColour;
    ColourDepth want;
  };
  const Case cases[] = {
      {256, 65536, false, ColourDepth::kPalette256},
      {0x1000000, 65536, false, ColourDepth::kDirect},
      {88, 256, false, ColourDepth::kBright16},
      {256, 64, false, ColourDepth::kBold8},
      {16, 256, false, ColourDepth::kBright16},
      {16, 128, false, ColourDepth::kBold8},  // 128 pairs leave 127 beside pair 0
      {8, 64, false, ColourDepth::kBold8},
      {8, 63, false, ColourDepth::kMono},
      {2, 0, false, ColourDepth::kMono},
      {256, 65536, true, ColourDepth::kMono},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DepthFor(c.colours, c.pairs, c.noColour), c.want) << c.colours << " colours, " << c.pairs
                                                                << " pairs, NO_COLOR " << c.noColour;
}

TEST(TerminalLook, CursorShapeVisibility) {
  EXPECT_TRUE(CursorShapeVisible(0x0607));
  EXPECT_TRUE(CursorShapeVisible(0x000D));  // a block cursor
  EXPECT_FALSE(CursorShapeVisible(0x2607));
  EXPECT_FALSE(CursorShapeVisible(0x2000));
  EXPECT_FALSE(CursorShapeVisible(0x5000));  // start below end
}

TEST(TerminalLayout, WhatFitsAndWhereTheNoticeGoes) {
  struct Case {
    int rows, cols;
    bool bottomWanted;
    Layout want;
  };
  const Case cases[] = {
      {25, 80, false, {1, 25, 80, -1}},
      {25, 80, true, {1, 25, 80, -1}},
      {30, 100, false, {1, 25, 80, -1}},
      {24, 80, false, {1, 24, 80, -1}},  // one row short: row 25 is left out, no notice
      {24, 80, true, {2, 24, 80, -1}},   // a choice waits on row 25: row 1 is left out
      {23, 80, false, {1, 22, 80, 22}},  // below 24 rows: the notice takes the last row
      {25, 79, false, {1, 24, 79, 24}},
      {20, 70, false, {1, 19, 70, 19}},
      {20, 70, true, {7, 19, 70, 19}},
      {40, 60, false, {1, 25, 60, 39}},  // narrow but tall: the notice goes below the grid
      {1, 1, false, {1, 0, 1, 0}},
      {0, 0, false, {1, 0, 0, -1}},
  };
  for (const Case& c : cases) {
    Layout got = LayoutFor(c.rows, c.cols, c.bottomWanted);
    std::string size = std::to_string(c.cols) + "x" + std::to_string(c.rows) + (c.bottomWanted ? " +25" : "");
    EXPECT_EQ(got.firstRow, c.want.firstRow) << size;
    EXPECT_EQ(got.gridRows, c.want.gridRows) << size;
    EXPECT_EQ(got.gridCols, c.want.gridCols) << size;
    EXPECT_EQ(got.noticeRow, c.want.noticeRow) << size;
  }
}

// After the end the shell's prompt starts on a clean line and never
// writes over the last screen's text.
TEST(TerminalLayout, WhereTheShellPromptGoes) {
  struct Case {
    int rows, cols;
    bool lastRowBlank;
    int row;
    bool scroll;
  };
  const Case cases[] = {
      {25, 80, true, 24, false},   // row 25, blank after the final banner
      {24, 80, true, 23, false},   // row 24 of the grid is blank
      {24, 80, false, 23, true},   // row 24 holds the last message: a new line below it
      {20, 70, false, 19, false},  // the cleared notice row
      {30, 80, false, 25, false},  // a row below the grid
  };
  for (const Case& c : cases) {
    PromptPlace got = PromptPlaceFor(LayoutFor(c.rows, c.cols, false), c.rows, c.lastRowBlank);
    EXPECT_EQ(got.row, c.row) << c.cols << "x" << c.rows;
    EXPECT_EQ(got.scroll, c.scroll) << c.cols << "x" << c.rows;
  }
}

}  // namespace
}  // namespace kalvost::host::terminal
