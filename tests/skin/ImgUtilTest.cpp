// The skins' bitmap and colour routines, on memory bitmaps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/Surface.h"
#include "classlib/Bitmap.h"
#include "skin/ImgUtil.h"

using testsupport::MarkedSurface;

namespace {

// A 24-bit bitmap of rows of colours.
TOwned<TBitmap> BitmapOf(const std::vector<std::vector<TColor>>& rows) {
  // The width comes from the first row alone, so there must be at least one row and the others
  // should be as long; a shorter row would leave black pixels at its end.
  auto b = MarkedSurface(int(rows[0].size()), int(rows.size()), clBlack);
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x) b->GetCanvas()->SetPixels(int(x), int(y), rows[y][x]);
  return b;
}

// The outer index is y and the inner one x, the same layout BitmapOf takes, so a result compares
// directly with a literal written as it looks.
std::vector<std::vector<TColor>> RowsOf(TBitmap* b) {
  std::vector<std::vector<TColor>> rows(size_t(b->GetHeight()));
  for (int y = 0; y < b->GetHeight(); ++y)
    for (int x = 0; x < b->GetWidth(); ++x) rows[size_t(y)].push_back(b->GetCanvas()->GetPixels(x, y));
  return rows;
}

constexpr TColor Rgb(int r, int g, int b) { return TColor(RGB(r, g, b)); }

// Six different colours, so a pixel that lands in the wrong place always shows. The red byte is
// the lowest: A is red 17, B green 34, C blue 51.
constexpr TColor A = 0x000011, B = 0x002200, C = 0x330000, D = 0x444444, E = 0x555555, F = 0x666666;
constexpr TColor Fuchsia = 0xFF00FF;

}  // namespace

TEST(ImgUtil, MirrorsFlipsAndRotatesPixelsExactly) {
  // Three wide and two high, so a rotation has to exchange width and height: turned left, the
  // right column C, F becomes the top row.
  const std::vector<std::vector<TColor>> source = {{A, B, C}, {D, E, F}};
  struct Case {
    const char* what;
    void (*transform)(TBitmap*);
    std::vector<std::vector<TColor>> expected;
  } cases[] = {
      {"mirror", MirrorBitmap, {{C, B, A}, {F, E, D}}},
      {"flip", FlipBitmap, {{D, E, F}, {A, B, C}}},
      {"left", RotateBitmapLeft, {{C, F}, {B, E}, {A, D}}},
      {"right", RotateBitmapRight, {{D, A}, {E, B}, {F, C}}},
  };
  for (const Case& c : cases) {
    auto b = BitmapOf(source);
    c.transform(b.get());
    EXPECT_EQ(b->GetPixelFormat(), pf24bit) << c.what;
    EXPECT_EQ(RowsOf(b.get()), c.expected) << c.what;
  }
  auto odd = BitmapOf({{A}, {B}, {C}});
  FlipBitmap(odd.get());
  EXPECT_EQ(RowsOf(odd.get()), (std::vector<std::vector<TColor>>{{C}, {B}, {A}})) << "the middle row of three stays";
}

TEST(ImgUtil, GreysAndReplacesOnlyExactFuchsia) {
  auto b = BitmapOf({{Rgb(30, 60, 90), Fuchsia, Rgb(255, 1, 255)}});
  ReplaceFuchsia(b.get(), Rgb(1, 2, 3));
  EXPECT_EQ(RowsOf(b.get()), (std::vector<std::vector<TColor>>{{Rgb(30, 60, 90), Rgb(1, 2, 3), Rgb(255, 1, 255)}}));
  // The first call left no exact fuchsia, so this one, given a system colour, must not touch the
  // pixels checked below. The first then greys to (30 + 60 + 90) / 3 = 60.
  ReplaceFuchsia(b.get(), clBtnFace);
  GrayBitmap(b.get());
  EXPECT_EQ(RowsOf(b.get())[0][0], Rgb(60, 60, 60));
  EXPECT_EQ(RowsOf(b.get())[0][2], Rgb(170, 170, 170)) << "(255 + 1 + 255) div 3";
}

TEST(ImgUtil, BlendsByPercentBelowAHundredAndPerMilleFromAHundred) {
  struct Case {
    TColor c1, c2;
    int weight;
    TColor expected;
  } cases[] = {
      {clWhite, clBlack, 50, Rgb(128, 128, 128)},   // half up
      {clWhite, clBlack, 500, Rgb(128, 128, 128)},  // the same in per mille
      {clWhite, clBlack, 100, Rgb(26, 26, 26)},     // 100 is per mille: a tenth, 25.5 up
      {clWhite, clBlack, 99, Rgb(252, 252, 252)},
      {Rgb(200, 0, 10), Rgb(0, 100, 10), 25, Rgb(50, 75, 10)},
      {clBtnFace, clBtnFace, 30, TColor(GetSysColor(COLOR_BTNFACE))},
  };
  // The weight is the share of the first colour: at 25 percent, red is 200 * 0.25 = 50 and green
  // 100 * 0.75 = 75, while the equal blue stays 10. The button face case expects the system colour
  // resolved to its real value.
  for (const Case& c : cases) EXPECT_EQ(BlendColor(c.c1, c.c2, c.weight), c.expected) << c.weight;
}

TEST(ImgUtil, GradientsAreCachedAndFillOnlyTheClippedStrips) {
  const auto& g = GetGradient(3, clBlack, clWhite);
  EXPECT_EQ(g, (std::vector<TColor>{0, Rgb(128, 128, 128), Rgb(255, 255, 255)}));
  EXPECT_EQ(&GetGradient(3, clBlack, clWhite), &g) << "from the cache";
  // A single step has no two ends to show, so it is the middle of both colours, cut down: 255 / 2
  // gives 127 and 11 / 2 gives 5.
  EXPECT_EQ(GetGradient(1, clBlack, Rgb(255, 11, 0)), (std::vector<TColor>{Rgb(127, 5, 0)}));
  // Each step is cut toward zero, so a falling channel ends one above its target.
  const auto& falling = GetGradient(5, Rgb(0, 40, 0), Rgb(8, 0, 0));
  // Green fits -39 * i / 4 cut toward zero: -9, -19, -29 and -39 taken from 40 leave 31, 21, 11
  // and 1.
  EXPECT_EQ(falling, (std::vector<TColor>{Rgb(0, 40, 0), Rgb(2, 31, 0), Rgb(4, 21, 0), Rgb(6, 11, 0), Rgb(8, 1, 0)}));
  // The last colour stored is not the one asked for (green 1, not 0), so the lookup has to go by
  // the requested ends.
  EXPECT_EQ(&GetGradient(5, Rgb(0, 40, 0), Rgb(8, 0, 0)), &falling) << "found by what was asked";

  for (bool vertical : {true, false}) {
    const TColor marker = Rgb(1, 2, 3);
    auto b = MarkedSurface(20, 20, marker);
    HDC dc = b->GetCanvas()->GetHandle();
    SaveDC(dc);
    IntersectClipRect(dc, 0, 5, 20, 8);  // rows 5..7
    if (!vertical) {
      // Intersecting can only narrow a clip, so the row clip is dropped first; otherwise just a 3
      // by 3 square would remain.
      RestoreDC(dc, -1);
      SaveDC(dc);
      IntersectClipRect(dc, 5, 0, 8, 20);  // columns 5..7
    }
    const RECT r = {0, 2, 20, 12};  // ten strips
    GradientFillRect(dc, r, clBlack, vertical, Rgb(90, 90, 90));
    // The clip is lifted before reading back, as GDI's GetPixel gives CLR_INVALID outside it.
    RestoreDC(dc, -1);
    const auto& colors = GetGradient(vertical ? 10 : 20, clBlack, Rgb(90, 90, 90));
    for (int i = 0; i < 20; ++i) {
      const bool inClip = i >= 5 && i <= 7;
      const int x = vertical ? 10 : i, y = vertical ? i : 6;
      const bool inRect = vertical ? (i >= 2 && i < 12) : true;
      // Strips count from the rectangle's edge, not from the clip's: row 5 is strip 3. Rows 0 and
      // 1 give a negative strip, which is never used as an index because inRect is false there.
      const int strip = vertical ? i - 2 : i;
      const TColor expected = inClip && inRect ? colors[size_t(strip)] : marker;
      EXPECT_EQ(b->GetCanvas()->GetPixels(x, y), expected) << (vertical ? "row " : "column ") << i;
    }
  }
}

TEST(ImgUtil, SaturationOfBrightColoursAndTwoHundredForDarkOnes) {
  struct Case {
    TColor color;
    int expected;
  } cases[] = {
      {Rgb(255, 0, 0), 255}, {Rgb(200, 100, 100), 128}, {Rgb(160, 160, 160), 0},
      {Rgb(159, 0, 0), 200}, {clBlack, 200},
  };
  // The bright cases fit (max - min) * 255 / max, rounded: for 200, 100, 100 that is 127.5, so
  // 128. A largest channel of 159 already counts as dark, 160 does not.
  for (const Case& c : cases) EXPECT_EQ(ColorSaturation(c.color), c.expected) << std::hex << c.color;
}
