// The drawing rules of the terminal console that need no terminal: how an
// attribute byte is shown at each colour depth, which colour pair it takes,
// and what of the grid fits a terminal of a given size.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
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
                                                {ColourDepth::kBold8, 63}};
  for (auto [depth, highest] : depths) {
    SCOPED_TRACE(static_cast<int>(depth));
    std::map<int, std::pair<int, int>> coloursOfPair;
    for (int attr = 0; attr < 256; ++attr) {
      CellLook look = LookOf(static_cast<uint8_t>(attr), depth);
      int pair = PairOf(look, depth);
      EXPECT_GE(pair, 1) << "attr " << attr;
      EXPECT_LE(pair, highest) << "attr " << attr;
      auto [it, inserted] = coloursOfPair.emplace(pair, std::make_pair(look.fg, look.bg));
      if (!inserted) {
        EXPECT_EQ(it->second, std::make_pair(look.fg, look.bg)) << "attr " << attr;
      }
    }
  }
  EXPECT_EQ(PairOf(LookOf(0x7F, ColourDepth::kMono), ColourDepth::kMono), 0);
}

TEST(TerminalLook, DepthFromColoursAndPairs) {
  struct Case {
    int colours, pairs;
    bool noColour;
    ColourDepth want;
  };
  const Case cases[] = {
      {256, 65536, false, ColourDepth::kBright16},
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
    Layout want;
  };
  const Case cases[] = {
      {25, 80, {25, 80, -1}},
      {30, 100, {25, 80, -1}},
      {24, 80, {23, 80, 23}},  // one row short: the notice takes the last row
      {25, 79, {24, 79, 24}},
      {20, 60, {19, 60, 19}},
      {40, 60, {25, 60, 39}},  // narrow but tall: the notice goes below the grid
      {1, 1, {0, 1, 0}},
      {0, 0, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    Layout got = LayoutFor(c.rows, c.cols);
    EXPECT_EQ(got.gridRows, c.want.gridRows) << c.cols << "x" << c.rows;
    EXPECT_EQ(got.gridCols, c.want.gridCols) << c.cols << "x" << c.rows;
    EXPECT_EQ(got.noticeRow, c.want.noticeRow) << c.cols << "x" << c.rows;
  }
}

}  // namespace
}  // namespace kalvost::host::terminal
